// The shell's folders and links.
//
// Folders (host paths, no closing '/'):
//   system folder  PLAT_SYSDIR, else the Windows folder's SYSTEM
//   Programs       PLAT_PROGRAMS, else $XDG_DATA_HOME/applications (the menu's
//                  launchers), else ~/.local/share/applications
//   Desktop        PLAT_DESKTOP, else XDG_DESKTOP_DIR of the user's
//                  user-dirs.dirs (what xdg-user-dir answers), else ~/Desktop
// Programs and Desktop are made only when a link needs them.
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

enum class PlatShellFolder {
    System,
    Programs,
    Desktop,
};

// The folder's host path; with make, the folder is made when missing (the
// system folder always is). Empty, with the reason in *why, when it has no
// place or cannot be made.
std::string PlatGetShellFolder(PlatShellFolder which, bool make, std::string* why = nullptr);

struct TPlatLink {
    std::string name;       // Name=
    std::string comment;    // Comment= (left out when empty)
    std::string target;     // Windows path of what the link opens
    std::string arguments;  // blank-separated arguments of a program
    std::string workDir;    // Windows path of the working folder, or empty
    std::string icon;       // Windows path of the icon file, or empty
};

// Writes the launcher at linkPath (a Windows path, normally "...\name.desktop")
// in one atomic replace; executable marks it trusted (desktop launchers).
// PLATERR_PATH_NOT_FOUND when the target, working folder or icon has no
// host path, else the file service's errors.
uint32_t PlatCreateLink(const char* linkPath, const TPlatLink& link, bool executable);

// The launcher's text (what PlatCreateLink writes), or the error.
uint32_t PlatLinkText(const TPlatLink& link, std::string* text);
