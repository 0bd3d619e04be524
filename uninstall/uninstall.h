// The uninstaller: reads zuninst.ini from the folder named on its command
// line (its own current folder without one), asks the user, and removes the
// installed files, the folders they leave empty, the registry entry,
// zuninst.ini itself, the installation folder (asking when it still holds
// something) and the shortcuts with their empty groups. Every message comes
// from zuninst.ini's [Uninstall] section as a token line (text, caption) and
// is shown in a system-modal box.
//
// zuninst.ini is outside input: what it names is checked whole before
// anything is removed (uninstall/uninstplan.h), and a message text is filled
// as text, never used as a format.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install/initext.h"
#include "platform/remover.h"
#include "uninstall/uninstplan.h"

// The whole run; called by the program entry with the command line. 0 only
// when the removal completed (1 when it was cancelled, refused or left
// anything listed behind). Without a command line the list is zuninst.ini of
// the current folder, else the one beside the uninstaller itself (a launcher
// starts it in any folder).
i16 UninstMain();
// The removal, once the text is loaded; iniPath is the file it came from.
// The installation folder is held (platform/remover.h) from its check to the
// last removal, and the lock the game and setup share (install/
// productlock.h) from before the question until the game's files are gone:
// while another program holds it a box asks with Retry and Cancel, and
// nothing is removed. zuninst.ini goes last: a run that ends early (a kill, files
// that cannot be removed) leaves it to list what is left, files that stayed
// are named in one box, and the registry entry and the links stay with them
// so that a second run finishes. Entries it may not remove (outside the
// folders it removes from) are named in a box of their own; folders listed
// among the files are no files and only noted in the trace output. Where
// the parent keeps what the installation folder still holds, the list stays
// in it cut down to the folders setup made that stay with it, for a setup
// into that folder to take over. True when the removal completed and
// nothing listed was left.
bool UninstRun(CIniText* pIni, const char* pIniPath);
// For tests: called between the question and the first removal.
void UninstSetBeforeRemoval(void (*hook)());

// [Uninstall] key: its first token into pText and its second into pCaption
// (each room for 256 characters). False when missing or with fewer than two
// tokens.
BOOL UninstGetMessage(CIniText* pIni, const char* pKey, char* pText, char* pCaption);
// ERRORNOTSECTION with the name; without it, "Error loading section:" and
// "ERRORNOTSECTION" with the caption "Error".
void UninstShowMissing(CIniText* pIni, const char* pName);
// The message text with pArg in place of its one "%s": used only when it
// holds exactly one "%" followed by "s"; "%%" is then "%" as printf would
// make it, and any other '%' stays as it stands. Other texts are unchanged.
std::string UninstFillMessage(const char* pText, const char* pArg);

// The key names of the section as a NUL-separated list; a missing section
// is an empty list and ERR_NOERR.
ERR UninstGetEntryList(CIniText* pIni, const char* pSection, std::unique_ptr<char[]>* pList);

// Yes to REMOVEDIRECTORY: deletes everything in the held installation folder
// but zuninst.ini and the uninstaller's own file (ownName, folded; empty
// when it lies elsewhere), which go last. Each entry goes as the held-folder
// remover takes a tree: files and links (as links, never what they lead to)
// and the folders they empty, nothing followed out of the folder checked.
// Answers the names of the entries that stayed.
std::vector<std::string> UninstDeleteTree(CPlatHeldFolder* pFolder, const std::string& ownName);
// After a removal at path (its parts: drive, folders, last name): from the
// held folder that holds it upward, removes each folder left empty, up to
// the first that is not; a drive's root, a guarded folder and everything
// above one always stay, and so do the first keep names below the drive.
// pDir then holds the deepest folder that stays.
void UninstRemoveEmptyParents(CPlatHeldFolder* pDir, const TUninstParts& path, size_t keep = 0);

// Appends "\" when the path does not end with one.
void UninstAddBackslash(std::string* pPath);
