// Reading install.ini (plain or packed) and saving the installer's ini texts
// (zuninst.ini, Tool.ini, the product-path ini). Each is written beside the
// old file and takes its place by one atomic replace, so a failure or a kill
// leaves the old file (or none) and never a cut one; a packed text goes out
// in the paged LZSS form.
#pragma once

#include <string>

#include "install/initext.h"

// The text into pPath, packed when bPacked. The error of the step that
// failed (a folder or drive that takes no files, a full disk, a text that
// cannot be packed).
ERR SaveSetupIni(CIniText* pIni, const char* pPath, bool bPacked);

// install.ini from the current folder, packed (first four bytes "LZSS") or
// plain, into pIni, opened for reading only. *pbPacked (when given): it was
// packed. 0, or the message shown: ERR_NOINI, ERR_CANNOTREAD,
// ERR_CORRUPTEDINI. Without bReport nothing is shown (the lock's box reads
// its texts before anything else runs).
u32 LoadInstallIni(const char* pName, CIniText* pIni, bool* pbPacked = nullptr, bool bReport = true);

// What is wrong with install.ini, in words, and what to do, for a box
// about it: what (a section or an entry that is not there, a file its lists
// lack) and the remedy. InstallIniShownPath is its path as the parent finds
// it.
std::string DamagedInstallIniWhy(const std::string& what);
std::string InstallIniShownPath();

// The name of a file that lies in a given folder: not empty, no separator,
// no drive colon, not "." or "..".
bool IsPlainFileName(const char* pName);

// Adds to a zuninst.ini text the [FILES], [SHORTCUTS] and [FOLDERS] values
// of an earlier list (one found in the installation folder: an
// installation, or the list of a run that was cut short) that it does not
// hold yet (without regard to case), numbered past its own keys, so that
// nothing an earlier run made is left behind. Files in the players' folder
// (players, empty for none) are the players' own, whatever an earlier list
// named there (a CD that brought a list of players once), and are not
// carried. A null earlier list adds nothing.
void AddEarlierList(CIniText* pList, CIniText* pEarlier, const std::string& players = std::string());
// Adds a file that the run made besides its copies to a zuninst.ini text's
// [FILES], numbered past its keys, unless the list holds it already
// (without regard to case). False when the text cannot take it.
bool AddListedFile(CIniText* pList, const std::string& path);
// The same in [FOLDERS], for a folder of the platform's own places that the
// run made (platform/process.h).
bool AddListedFolder(CIniText* pList, const std::string& path);
