// The platform's file service: files, folders, enumeration, special folders
// and free space, on Windows-form paths (see hostpath.h for how a path maps
// to the host). Every name is reached beneath its drive's folder
// (beneath.h): a link that leads out of the drive is refused, whatever the
// operation, and only regular files open (folders, FIFOs, sockets and
// devices are PLATERR_ACCESS_DENIED at once).
//
// Failures return false / PLATFILE_INVALID / a null find handle and leave the
// reason in PlatGetLastError(). Sharing is enforced the way the file layer
// expects: within the process by a table of open files, across processes by
// open-file-description locks, so a file opened without share bits is the
// caller's alone until closed; deleting or renaming an open file is refused
// with PLATERR_SHARING_VIOLATION. Every descriptor is close-on-exec. A
// drive of type cdrom is read-only, as a disc is: any open that writes or
// creates, and every change of its folders, is PLATERR_WRITE_PROTECT.
#pragma once

#include "platform/hostpath.h"

#include <cstdint>
#include <string>

using PLATFILE = int;
inline constexpr PLATFILE PLATFILE_INVALID = -1;

enum : uint32_t {
    PLAT_ACCESS_READ = 0x1,
    PLAT_ACCESS_WRITE = 0x2,
};
enum : uint32_t {
    PLAT_SHARE_READ = 0x1,
    PLAT_SHARE_WRITE = 0x2,
};
enum : uint32_t {
    PLAT_CREATE_NEW = 1,      // fails with PLATERR_FILE_EXISTS when the file exists
    PLAT_CREATE_ALWAYS = 2,   // creates or empties
    PLAT_OPEN_EXISTING = 3,
};
enum : uint32_t {
    PLAT_HINT_NONE = 0,
    PLAT_HINT_RANDOM = 1,
    PLAT_HINT_SEQUENTIAL = 2,
};

PLATFILE PlatCreateFile(const char* path, uint32_t access, uint32_t share, uint32_t creation, uint32_t hint);
// Reads until count bytes or the end of the file; *read gets the count.
bool PlatReadFile(PLATFILE f, void* buf, uint32_t count, uint32_t* read);
// The same from byte pos on, in one call and without moving the file
// pointer, so several readers can share one handle.
bool PlatReadFileAt(PLATFILE f, uint64_t pos, void* buf, uint32_t count, uint32_t* read);
// Writes all count bytes or fails; a device that takes no more is
// PLATERR_DISK_FULL. *written gets what did go out.
bool PlatWriteFile(PLATFILE f, const void* buf, uint32_t count, uint32_t* written);
// origin 0 start, 1 current, 2 end. The new position, or 0xFFFFFFFF on
// failure (PLATERR_NEGATIVE_SEEK before the start, PLATERR_INVALID_PARAMETER
// past 4 GB or for another origin).
uint32_t PlatSetFilePointer(PLATFILE f, int32_t distance, uint32_t origin);
// The size; 0xFFFFFFFF on failure, PLATERR_FILE_TOO_LARGE for a file of
// 0xFFFFFFFF bytes or more (never the low 32 bits of a larger size).
uint32_t PlatGetFileSize(PLATFILE f);
// Moves the file pointer to pos, anywhere a 64-bit offset reaches.
bool PlatSetFilePos(PLATFILE f, uint64_t pos);
bool PlatFlushFile(PLATFILE f);
// The file ends at the current position.
bool PlatSetEndOfFile(PLATFILE f);
bool PlatCloseFile(PLATFILE f);
// A copy made through open, read and write ends with this: `to` takes the
// execute bits of `from` (where `to` may be read), the rest of its mode stays.
bool PlatCopyExecBits(PLATFILE from, PLATFILE to);

// A file (not a folder) of that name exists.
bool PlatFileExists(const char* path);
bool PlatDeleteFile(const char* path);
// Whether the regular file called name in the folder dirFd is open, in this
// process or another (the removers ask before they unlink it).
bool PlatFileInUseAt(int dirFd, const char* name);
// Never replaces an existing file (PLATERR_ALREADY_EXISTS); a file moves
// across file systems by copy (keeping its mode and times) and delete.
bool PlatMoveFile(const char* from, const char* to);
// Puts the file `from` in the place of `to` in one step, so that whoever
// looks, and a crash or a kill at any moment, finds either the old `to` or
// the new file whole, never neither: the new file's data reaches the disk
// (fsync) before the rename(2) over `to`, and the folder's entry after it.
// `from` is written beside `to` (same folder, or at least the same file
// system; PLATERR_NOT_SAME_DEVICE otherwise). `to` may be missing; a folder
// there is PLATERR_ACCESS_DENIED, and a `to` open without sharing is
// PLATERR_SHARING_VIOLATION, as for a delete.
bool PlatReplaceFile(const char* from, const char* to);
// Gives the file `from` a second name `to` (a hard link: no copy, no room
// taken), so that a file about to be replaced can be kept aside and put
// back by one PlatReplaceFile. `to` must not exist (PLATERR_ALREADY_EXISTS).
// A file system without links fails (with what it says): the caller copies.
bool PlatLinkFile(const char* from, const char* to);
bool PlatCreateDir(const char* path);
bool PlatRemoveDir(const char* path);

// Enumeration: the entries of a folder matching the pattern's last name,
// "." and ".." first, the rest sorted without regard to ASCII case.
struct TPlatFindData {
    uint32_t attrib;  // PLAT_ATTR_... bits
    uint64_t size;
    char name[260];
};
enum : uint32_t {
    PLAT_ATTR_READONLY = 0x1,
    PLAT_ATTR_HIDDEN = 0x2,
    PLAT_ATTR_SYSTEM = 0x4,
    PLAT_ATTR_DIRECTORY = 0x10,
    PLAT_ATTR_ARCHIVE = 0x20,
    // The entry is a symbolic link (as Windows marks reparse points); the
    // other bits describe what it leads to. Removers delete such an entry
    // itself and never walk into it.
    PLAT_ATTR_REPARSE = 0x400,
};
struct TPlatFind;
using PLATFIND = TPlatFind*;
// Null with PLATERR_PATH_NOT_FOUND for a missing folder, PLATERR_FILE_NOT_FOUND
// when nothing matches.
PLATFIND PlatFindFirst(const char* pattern, TPlatFindData* data);
// False with PLATERR_NO_MORE_FILES after the last entry.
bool PlatFindNext(PLATFIND h, TPlatFindData* data);
bool PlatFindClose(PLATFIND h);

// The absolute Windows form of a path (nothing on disk is looked at).
uint32_t PlatGetFullPath(const char* path, std::string* out);
// The Windows folder (PlatWindowsFolder: PLAT_WINDIR, else
// $XDG_DATA_HOME/Marbleby/windows), created when missing, or empty when it
// has no place; the current folder; the running program's file. Each in
// Windows form, without a trailing separator (except a drive root).
std::string PlatGetWindowsDir();
std::string PlatGetCurrentDir();
std::string PlatGetModuleFileName();

struct TPlatDiskFree {
    uint64_t bytesPerCluster;
    uint64_t freeClusters;   // available to the caller
    uint64_t totalClusters;
    uint64_t availBytes;     // available to the caller
    uint64_t totalBytes;
};
// root: "X:\" of a drive in the table.
bool PlatGetDiskFree(const char* root, TPlatDiskFree* out);
