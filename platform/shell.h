// The shell's folders and links.
//
// Folders (host paths, no closing '/'):
//   system folder  PLAT_SYSDIR, else the Windows folder's SYSTEM
//   Programs       PLAT_PROGRAMS, else $XDG_DATA_HOME/applications (the menu's
//                  launchers), else ~/.local/share/applications
//   Desktop        PLAT_DESKTOP, else XDG_DESKTOP_DIR of the user's
//                  user-dirs.dirs (what xdg-user-dir answers), else ~/Desktop
// Programs and Desktop are made only when a link needs them; folders made so
// (and those of their path made with them) go again when the removal of a
// desktop link or of a group with its parents leaves them empty.
//
// A link is a freedesktop launcher "<name>.desktop": a program as
// Type=Application with its Exec line, anything else as Type=Link with its
// file URL. The link file's texts come from the installer's script, so every
// field is escaped as the Desktop Entry rules say: a target with blanks and
// arguments with ';', '$', '%' or quotes stay plain text, never shell syntax
// or field codes. Under a drive map (PLAT_DRIVES set) the program is started
// through env with the map and the folder variables, so it sees the same
// drives as the program that made the link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PlatShellFolder {
    System,
    Programs,
    Desktop,
};

// The folder's host path; with make, the folder is made when missing (and
// for the system folder the Windows folder too). Empty, with the reason in
// *why, when it has no place or cannot be made.
std::string PlatGetShellFolder(PlatShellFolder which, bool make, std::string* why = nullptr);

struct TPlatLink {
    std::string name;       // Name=
    std::string comment;    // Comment= (left out when empty)
    std::string target;     // Windows path of what the link opens
    std::string arguments;  // arguments of a program, split as a Windows command line
    std::string workDir;    // Windows path of the working folder, or empty
    std::string icon;       // Windows path of the icon file, or empty
};

// The launcher's text (what PlatCreateShellLink writes), or the error:
// PLATERR_PATH_NOT_FOUND when the target, working folder or icon has no host
// path.
uint32_t PlatLinkText(const TPlatLink& link, std::string* text);

// Links are host files the platform makes in the shell's folders, wherever
// the drive map puts those folders (inside a drive or outside every one).
// A group is a path below Programs, names separated by '\\' or '/' (empty:
// Programs itself); its names and the file name are checked by the caller
// (install/shortcut.h) and refused here when "." or "..". Every folder is
// entered by the resolver's name rule without passing a link, and the file
// is written or removed relative to the folder held (platform/remover.h).

// Makes Programs (when missing) and every folder of the group in it.
// PLATERR_ALREADY_EXISTS when the group's last folder was there already.
uint32_t PlatMakeShellGroup(const std::string& group);
// Removes the group's last folder when empty, and with parents each folder
// above it that is left empty, up to (not including) Programs and keeping
// the group's first keep folders (those that were there before an
// installation made the rest). True when the last folder was removed.
bool PlatRemoveShellGroup(const std::string& group, bool parents, size_t keep = 0);
// How many of the group's folders, from the first below Programs, are
// there now (each a real folder, not a link).
size_t PlatShellGroupFoldersThere(const std::string& group);
// The launcher file in Desktop (group ignored) or in the group's folder of
// Programs, made in one atomic replace beside it; the folders must exist
// (PlatMakeShellGroup), except Desktop, which is made when missing.
// executable marks it trusted (desktop launchers). PlatLinkText's errors,
// else those of the folders and the write.
uint32_t PlatCreateShellLink(PlatShellFolder where, const std::string& group, const std::string& file,
                             const TPlatLink& link, bool executable);
uint32_t PlatDeleteShellLink(PlatShellFolder where, const std::string& group, const std::string& file);
// The names of the real folders in Programs that a user may change (not
// hidden, not links, not read-only), in the folder's order.
uint32_t PlatListShellGroups(std::vector<std::string>* names);
// Makes and at once removes the first free folder "d<n>" in Programs, which
// makes menus look at the folder again. Nothing when Programs is missing.
void PlatTouchPrograms();
