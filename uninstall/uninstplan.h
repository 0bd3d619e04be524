// What an uninstall will remove, read and checked whole before anything is
// removed.
//
// zuninst.ini lies in the installation folder, where anyone who can write
// there can change it; the uninstaller may run with more rights than that
// person (or be started on a folder the user did not mean). So nothing it
// names is taken on trust:
//   - TARGET must be an absolute path equal (ASCII case-blind, doubled
//     separators as one) to the folder zuninst.ini was read from; otherwise,
//     or when it is missing, nothing at all is removed;
//   - a TARGET that is a drive's root, or one of the guarded folders
//     (Windows, system, Programs, Desktop, home, the registry's folder) or
//     an ancestor of one, is never deleted as a tree, and the removal of
//     empty parents stops at every such folder;
//   - a [FILES] path is removed only when it lies below TARGET (a guarded
//     TARGET does not count), the Windows or the system folder, has no "."
//     or ".." name (nor one that the file service would shorten to one) and
//     reaches its file through no link below that folder; others are
//     refused (and named to the user). A link listed itself is removed as
//     a link, never what it leads to; a folder listed is no file and is
//     passed over;
//   - shortcut lines are split whole and each field is at most 255
//     characters; link names and groups must stay in their folders and the
//     registry key name must be one plain name (install/shortcut.h,
//     install/uninstentry.h).
#pragma once

#include <string>
#include <vector>

#include "install/initext.h"
#include "install/shortcut.h"

// A Windows path taken apart: the drive ("C:") and the names below it.
using TUninstParts = std::vector<std::string>;

// False unless the path is absolute ("X:\...") and every name is one the
// file service keeps as it is (no ".", "..", names of dots and blanks only,
// ':' or wildcards). Doubled separators count as one; '/' separates too.
bool UninstSplitPath(const char* pPath, TUninstParts* pParts);
// inner lies in outer (or is it, with orSame), names compared without regard
// to ASCII case.
bool UninstInside(const TUninstParts& inner, const TUninstParts& outer, bool orSame);
std::string UninstJoin(const TUninstParts& parts, size_t count);

struct TUninstFolders {
    std::vector<TUninstParts> allowed;  // where listed files may lie besides TARGET
    std::vector<TUninstParts> guarded;  // never removed, nor their ancestors
};
// The folders of this machine: Windows and system allowed; those two,
// Programs, Desktop, home and the registry's folder guarded (those that a
// drive reaches).
TUninstFolders UninstMachineFolders();
// The folder is a drive root, a guarded folder or an ancestor of one.
bool UninstGuarded(const TUninstParts& folder, const TUninstFolders& f);

// Tells whether the folder path (Windows form) is itself a link.
using TUninstLinkProbe = bool (*)(const std::string& path);
bool UninstIsLink(const std::string& path);

struct TUninstShortcut {
    BOOL bValid;
    TShortcut sct;
    std::string shownName;  // what CANNOTREMOVESHORTCUT names for an invalid line
};

struct TUninstPlan {
    enum { TARGET_OK, TARGET_MISSING, TARGET_BAD } target = TARGET_MISSING;
    std::string targetPath;  // TARGET as written
    TUninstParts targetParts;
    bool treeAllowed = false;
    // How many folders of TARGET's path, counted from its end, go when
    // empty: those setup made ([DESTINATION] MADE), at most those below the
    // drive (a list without the count: the installation folder alone).
    // Folders above them were there before (the parent's own) and stay,
    // empty or not; with 0 the installation folder is the parent's too, and
    // the folder question is about the players' folder alone.
    size_t madeLevels = 1;
    bool TargetMade() const { return madeLevels > 0; }
    // The players' folder inside TARGET ([DESTINATION] PLAYERS, else where
    // TARGET's Tool.ini mounts "/out/"); empty when none is known.
    // playersFromList: the list named it.
    std::string players;
    bool playersFromList = false;
    std::vector<std::string> files;    // to remove, in key order
    std::vector<std::string> fileKeys; // their keys in [FILES]
    // Listed files in the players' folder: the players' own, left to the
    // parent's answer about the folder (never removed one by one).
    std::vector<std::string> playerFiles;
    // [FOLDERS]: folders of the platform's own places that setup made (the
    // Windows folder, the private C: drive's folder); each goes when it is
    // left empty.
    std::vector<std::string> madeFolders;
    std::vector<std::string> skipped;  // refused
    std::vector<std::string> folders;  // naming TARGET or an allowed folder itself: no file
    bool hasKey = false;
    std::string keyName;  // only when valid
    std::vector<TUninstShortcut> shortcuts;
};

// Reads [DESTINATION] TARGET, MADE and PLAYERS, [FILES], [FOLDERS],
// [REGISTER] KEYNAME and [SHORTCUTS] from the text and checks them against the folder zuninst.ini was read from
// (absolute Windows form). ERR_NOERR, or the error of a key list that cannot
// be read.
ERR UninstBuildPlan(CIniText* pIni, const char* pIniFolder, const TUninstFolders& folders, TUninstLinkProbe probe,
                    TUninstPlan* pPlan);

