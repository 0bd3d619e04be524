// Three small services of the game's main module.
//
// The file-open hook sits in front of the file layer's open function for
// the whole run: it opens plain names in the program folder (with one sound
// name replaced), lets loose files override those packed in pack files, and
// logs every file that cannot be found.
//
// The lock file ("Marbleby.mtx" in the Windows folder, shared only for
// reading its holder's name, srclib/files/productlock.h) keeps a second copy
// of the game, and the installer, from running at the same time.
//
// GetMessageText turns a start-up message key into the text the engine
// configuration gives for it.
#pragma once

#include <string>

#include "srclib/files/file.h"
#include "srclib/files/productlock.h"

extern CFile* g_pLockFile;

void InstallOpenFileHook();
void RemoveOpenFileHook();
CFile* OpenFileHook(const char* pPath, u16 wMode, ERR* pErr);
// The path an open of pPath reaches while the hook is installed: a plain
// name (no drive, not rooted) in the program folder; any other path, and
// every path while no hook is installed, as it is. Whoever deletes or
// replaces a file it opened by a plain name names it so.
std::string OpenedPath(const char* pPath);
// Opens through the function the hook stands in front of (the file layer's
// own open while no hook is installed): no loose-file tries, nothing logged.
CFile* OpenPastHook(const char* pPath, u16 wMode, ERR* pErr);

// True when the lock is now held; false when another program holds it or
// the Windows folder is unknown.
bool CreateLockFile();
// The program that holds the lock another program of the product took
// (Unknown when none can be told).
EProductProgram LockHolder();
// Closes the held lock and deletes the file by name (a file another program
// holds open cannot be deleted, so its lock survives).
void DeleteLockFile();

// The configured text of [Messages] <key> (the key itself when missing)
// followed by a line feed, in a buffer of 256 bytes that the next call
// overwrites. A longer text is cut to fit, keeping its line feed.
inline constexpr u32 MESSAGE_TEXT_SIZE = 256;
const char* GetMessageText(const char* pszKey);
