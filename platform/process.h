// The running process: its start, its command line, where it lives, where
// its Windows folder is, how it ends, and which system it reports itself as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The product name, used for the per-user folders of the platform.
inline constexpr char PLAT_PRODUCT[] = "Marbleby";

// Called first by every program's main: keeps the arguments and starts the
// clocks, so that they count from program start; ignores SIGXFSZ, so that a
// write past the file-size limit fails as on a full disk (endsignal.h).
void PlatStart(int argc, char** argv);

// The arguments after the program's name, joined by single blanks ("" when
// there are none), so a caller can compare the whole line. The text belongs
// to the platform and lives as long as the process; callers may change it in
// place within its length.
char* PlatCommandLine();

// A loaded program module; the running program is the only one.
struct PlatModule;
PlatModule* PlatProgramModule();
// Full path of the module's file (the running executable for null).
std::string PlatModuleFileName(PlatModule* module);
// The folder of the running executable, without a closing separator.
std::string PlatProgramFolder();

// The product's per-user data folder: $XDG_DATA_HOME/Marbleby, or
// $HOME/.local/share/Marbleby when XDG_DATA_HOME is unset or not absolute.
// Folders it makes are private to the user (0700). Empty, with the reason in
// *why (may be 0), when HOME is unset too or the folder cannot be made.
std::string PlatDataFolder(std::string* why = nullptr);

// mkdir -p of a host folder, each folder it makes private to the user
// (0700); true when the folder exists afterwards.
bool PlatMakeFolders(const std::string& path);
// The host folders this process made through PlatMakeFolders (the data,
// Windows and registry folders, the private C: drive's folder), oldest
// first: what a program that changes nothing must take away again.
std::vector<std::string> PlatFoldersMade();
// Counts a host folder (there now) as made by this process: one that a
// killed run of the same program made and listed, taken over so that it
// is listed and removed with this run's.
void PlatAdoptFolderMade(const std::string& host);
// Removes, newest first, each folder of PlatFoldersMade that is empty now
// (one that holds anything stays, and so do the folders above it).
void PlatRemoveEmptyFoldersMade();
// Whether the host folder is one of the platform's own places, which it
// makes when they are missing: the data folder, the private C: drive's
// folder in it, the Windows and system folders and the registry's folder;
// or a folder below the home folder that holds one of them (~/.local/share,
// ~/.config), made with it where it was missing.
bool PlatIsOwnFolder(const std::string& host);
// Removes the host folder when it is one of those places and empty (a
// program that made it for an installation takes it away with the
// installation). True when it was removed.
bool PlatRemoveOwnFolderIfEmpty(const std::string& host);
// The folder a host path names its last name in: "/" for a name in the root,
// "." for a bare name.
std::string PlatHostFolderOf(const std::string& path);

// The "Windows folder": PLAT_WINDIR when set, else PlatDataFolder()/windows.
// Made when missing (0700) unless make is false (a remover asks where it is
// and makes nothing). No closing separator. Empty, with the reason in *why,
// when it has no place.
std::string PlatWindowsFolder(std::string* why = nullptr, bool make = true);

// Ends the process at once with the code: buffered output is flushed, but no
// static object is destroyed (the program may be in a broken state).
[[noreturn]] void PlatExitProcess(int code);

// A host file this process is making that must not outlive it when a
// terminating signal (SIGHUP, SIGINT, SIGTERM) ends it: the handler removes
// the file, then the process ends as the signal ends it. One file at a
// time; an empty path forgets it. A kill that cannot be caught leaves the
// file, so its name should say it is unfinished.
void PlatRemoveAtSignal(const std::string& hostPath);

// Stops in the debugger when one is attached; without one it does nothing.
void PlatDebugBreak();

// The system version the program sees.
struct PlatOSVersion {
    uint32_t platform;       // 2: the Windows 95/98 family, 3: the NT family
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    char servicePack[128];   // zero-terminated
};
void PlatGetOSVersion(PlatOSVersion* out);
