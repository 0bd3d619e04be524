// Program groups and links in the Programs folder and on the desktop, the
// uninstall entry in the registry, and starting programs. The installer makes
// them; the uninstaller removes them with the same functions.
//
// Group and link names come from install.ini and, in the uninstaller, from
// zuninst.ini, which anyone can edit: they are checked before they become
// paths. A link name is one name (no '\', '/' or ':', not "." or "..", not
// empty); a group is a path below the Programs folder (leading backslashes
// skipped, no ':' and no ".." component). Anything else is refused, so no
// folder outside Programs and Desktop is ever made, written or removed.
#pragma once

#include <string>

#include "srclib/core/types.h"

inline constexpr u32 SCT_FAILED = 0xFFFE;    // not initialised, refused or failed
inline constexpr u32 SCT_NOROOM = 0xFF22;    // ShortcutListGroups: the buffer is too small
inline constexpr u32 SCT_PATH_MAX = 260;     // folder paths and link files
inline constexpr char SCT_LINK_EXT[] = ".desktop";

// The shortcut record. Empty texts are empty strings.
struct TShortcut {
    char chArgs[256];      // arguments
    char chDescr[256];     // link name, also its description
    char chIcon[256];      // icon file
    u16 wIconIndex;
    char chPath[256];      // target path
    char chWorkDir[256];   // working folder
    char chGroup[256];     // group folder below the Programs folder
    char chSpare[256];
    u32 dwDesktop;         // non-zero: the link goes on the desktop
    u32 dwSpare;
};

// The Programs and Desktop folders: 0 when both have a place, wherever the
// drive map puts them (links are host files the platform makes, even in
// folders no drive reaches); else SCT_FAILED.
u32 ShortcutInit();
// Not initialised: SCT_FAILED. Else clears the module, then makes and at once
// removes the first free folder "d<n>" in Programs, which makes the menu look
// at the folder again; 0.
u32 ShortcutDone();
// Makes the group's folders below Programs and keeps its path for
// ShortcutCreate. An empty group (or a module that is not initialised) keeps
// Programs itself and gives SCT_FAILED; otherwise the result of making the
// last folder (SCT_FAILED when it existed already, or the group is refused).
u32 ShortcutMakeGroup(const char* pGroup);
// Removes the group's folder, with bParents its parents up to Programs
// (exclusive) while they are empty. True when the group's folder went;
// SCT_FAILED when not initialised, without a group, or for a refused group.
u32 ShortcutRemoveGroup(const char* pGroup, BOOL bParents);
// The same with parents, keeping the group's first nKept folders (those
// that were there before setup made the others): nKept 0 is
// ShortcutRemoveGroup with parents, a group's whole depth removes nothing.
u32 ShortcutRemoveGroupKeeping(const char* pGroup, u32 nKept);
// How many of the group's folders, from the first, are there now.
u32 ShortcutGroupFoldersThere(const char* pGroup);
// Writes the link "<name>.desktop" on the desktop (desktop flag) or in the
// folder of the last ShortcutMakeGroup. 0, or SCT_FAILED when refused or not
// written.
u32 ShortcutCreate(const TShortcut* pSct);
// Deletes the desktop link (desktop flag), then the group's link; true when
// the group's link was deleted.
BOOL ShortcutDelete(const TShortcut* pSct);
// The groups of Programs (folders whose names do not begin with '.'), each
// with a NUL, then a closing NUL. 0, SCT_NOROOM or SCT_FAILED.
u32 ShortcutListGroups(char* pBuf, u32 dwSize);

// The file ShortcutCreate writes for the record (the desktop's or the last
// group's), for messages.
std::string ShortcutLinkPath(const TShortcut* pSct);

// A link name / group that the functions above accept.
BOOL ShortcutNameValid(const char* pName);
BOOL ShortcutGroupValid(const char* pGroup);
