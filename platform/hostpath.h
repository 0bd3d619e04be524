// Windows-form paths on the host: the drive table, lexical normalisation and
// finding names without regard to ASCII case.
//
// Programs keep paths in Windows form ("C:\Games\Product\x.ini"). Both '\'
// and '/' separate; a drive letter maps to a host folder through the drive
// table that PLAT_DRIVES names ("C=/srv/c:fixed;D=/media/cd:cdrom"). Without
// it C: is a private folder of the user's ($XDG_DATA_HOME/Marbleby/drive_c)
// and Z: is the host's root. A rooted path ("\x" or "/x") is x at the root of
// the current drive, whatever the host holds; the host's own tree is reached
// only through a drive mapped to "/". ".." never climbs above a drive's root,
// and names drop trailing dots and blanks as Windows does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Error codes of the file service: the numbers the file layer's error map
// expects (the values Windows gives the same failures).
enum : uint32_t {
    PLATERR_NONE = 0,
    PLATERR_FILE_NOT_FOUND = 2,
    PLATERR_PATH_NOT_FOUND = 3,
    PLATERR_TOO_MANY_OPEN_FILES = 4,
    PLATERR_ACCESS_DENIED = 5,
    PLATERR_INVALID_DRIVE = 15,
    PLATERR_NO_MORE_FILES = 18,
    PLATERR_WRITE_PROTECT = 19,
    PLATERR_NOT_READY = 21,
    PLATERR_BAD_MEDIA = 26,
    PLATERR_READ_FAULT = 30,
    PLATERR_WRITE_FAULT = 29,
    PLATERR_SHARING_VIOLATION = 32,
    PLATERR_NOT_SAME_DEVICE = 17,
    PLATERR_FILE_EXISTS = 80,
    PLATERR_INVALID_PARAMETER = 87,
    PLATERR_DISK_FULL = 112,
    PLATERR_INVALID_NAME = 123,
    PLATERR_NEGATIVE_SEEK = 131,
    PLATERR_DIR_NOT_EMPTY = 145,
    PLATERR_ALREADY_EXISTS = 183,
    PLATERR_FILE_TOO_LARGE = 223,
    PLATERR_FILENAME_TOO_LONG = 206,
    PLATERR_DIRECTORY = 267,
};

// The calling thread's last error of the file service.
uint32_t PlatGetLastError();
void PlatSetLastError(uint32_t err);
// The service's code for an errno value.
uint32_t PlatErrorFromErrno(int e);

// Drive types (the values the drive table reports).
enum : uint32_t {
    PLAT_DRIVE_UNKNOWN = 0,
    PLAT_DRIVE_NO_ROOT = 1,
    PLAT_DRIVE_REMOVABLE = 2,
    PLAT_DRIVE_FIXED = 3,
    PLAT_DRIVE_REMOTE = 4,
    PLAT_DRIVE_CDROM = 5,
    PLAT_DRIVE_RAMDISK = 6,
};

struct TPlatDrive {
    char letter;       // 'A' to 'Z'
    uint32_t type;     // PLAT_DRIVE_...
    std::string root;  // host folder, absolute, no trailing '/' (empty for "/")
};

// Why the drive table lacks a drive or is empty: a malformed PLAT_DRIVES
// entry (named in the text; the whole table is refused then) or a default C:
// that has no place. Empty when the table is whole. The text also goes to
// stderr when the table is read.
std::string PlatDriveTableError();
// Reads PLAT_DRIVES again and forgets every cached folder listing (tests give
// each run its own drive map).
void PlatReloadDrives();
// For host command-line tools, whose arguments are host paths: the drive
// table becomes Z: alone, the host's root, whatever PLAT_DRIVES says (a map
// left set for the installer must not hide the host's files from them).
void PlatUseHostRootOnly();
// The drive table as read from the configuration.
std::vector<TPlatDrive> PlatGetDrives();
// PLAT_DRIVE_NO_ROOT for a letter without a drive or whose folder is missing.
uint32_t PlatGetDriveType(const char* root);
// A Windows path as a user finds it on this machine. Without a drive map C:
// is a private folder that no file manager shows by that name, so a path on
// a drive of a folder (not the host's root) is named by its host path
// instead ("/home/ann/.local/share/Marbleby/drive_c/Games/Prod/"). With a
// map (the user named the folders) and for anything else the path stays as
// it is.
std::string PlatShownPath(const std::string& winPath);

// Where a drive's names start: its folder, held open by the drive table
// until the table is read again (so reloading it while other threads use
// files is not supported).
struct TPlatRoot {
    int fd = -1;            // O_PATH descriptor of the drive's folder
    std::string_view host;  // its host path ("" for "/"), valid for the life of the process
    uint32_t type = PLAT_DRIVE_UNKNOWN;
};
// PLATERR_PATH_NOT_FOUND for a letter without a drive or a fixed drive whose
// folder is missing, PLATERR_NOT_READY for removable media that are not there.
uint32_t PlatDriveRoot(char letter, TPlatRoot* out);

// A path taken apart: a drive letter (or 0 outside every drive) and the
// folder and file names below it, with "." and ".." already applied.
struct TPlatPath {
    char drive = 0;
    std::vector<std::string> parts;
};

// What the lexical step needs to know of the process: its current folder as
// drive + parts (drive 0 when it lies outside every drive).
struct TPathContext {
    TPlatPath cwd;
};

// The one separator test of Windows-form paths: '\' and '/' both separate.
inline bool PlatIsSep(char c) { return c == '\\' || c == '/'; }
// The length of the name that starts at p (up to the next separator or len).
size_t PlatNameLength(const char* p, size_t len);
// Where the last name of the first len bytes starts (0 without a separator).
size_t PlatLastNameAt(const char* p, size_t len);

// A path as written, taken apart and nothing applied: the drive letter (0
// without "X:"), whether a separator follows it (or starts the path), and
// the names between separators (doubled separators count as one; "." and
// ".." stay names for the caller to judge).
struct TPlatNames {
    char drive = 0;
    bool rooted = false;
    std::vector<std::string> names;
};
TPlatNames PlatSplitNames(const char* path);

// Lexical normalisation. Returns PLATERR_NONE or the error for a malformed
// path (PLATERR_PATH_NOT_FOUND for an empty path or a network path,
// PLATERR_INVALID_NAME for wildcards or a ':' inside a name unless
// allowWildLast lets the last name hold '*' and '?').
uint32_t PlatSplitPath(const char* path, const TPathContext& ctx, bool allowWildLast, TPlatPath* out);

// The context of this process for splitting forPath (a path with a drive and
// a root needs no current folder); 0 asks for the whole context.
TPathContext PlatCurrentContext(const char* forPath = nullptr);

// The Windows form of a normalised path ("C:\a\b", "C:\" for a root, or the
// host form for a path outside every drive, which names no file).
std::string PlatJoinWinPath(const TPlatPath& p);
// The Windows form of a host path: the drive whose folder holds it, or the
// host path unchanged.
std::string PlatHostToWin(const std::string& host);

// The Windows form of a host file for tools and tests that name host files:
// through the drive mapped to the host's root ("Z:\tmp\x" for "/tmp/x" by
// default). A relative host path counts from the current folder.
std::string PlatHostToZ(const std::string& host);

// How a path is resolved on the host.
enum class PlatFind {
    Existing,   // every name must exist
    NewLeaf,    // the folder must exist; the last name may be new
};

struct TResolved {
    std::string host;  // host path (the last name as given when it is new)
    TPlatRoot root;    // the drive it lies on
    std::string rel;   // below the drive's folder, '/' between names ("" for the folder itself)
    bool exists = false;
    // The last name was a regular file when it was found (as its folder's
    // current listing, or a look at the name, said).
    bool regular = false;
};

// Maps a Windows-form path to the file it names, finding each name without
// regard to ASCII case (exact first, then the folder's listing), beneath the
// drive's folder: a link that leads outside the drive is refused
// (PLATERR_ACCESS_DENIED), wherever it stands in the path. Errors:
// PLATERR_PATH_NOT_FOUND for a missing folder or drive (or a path outside
// every drive), PLATERR_FILE_NOT_FOUND for a missing last name (Existing),
// the lexical errors of PlatSplitPath.
uint32_t PlatResolve(const char* path, PlatFind how, TResolved* out);
// The same for a path already taken apart. openedBeneath: the caller opens
// the result beneath the drive itself, so a link as the last name need not
// be looked at here.
uint32_t PlatResolveParts(const TPlatPath& p, PlatFind how, TResolved* out, bool openedBeneath = false);
// The names of p joined by '/', as a path below its drive's folder.
std::string PlatRelPath(const TPlatPath& p);
// PlatSplitPath and PlatRelPath in one pass, for a path that the split
// would give back as written: "X:\" and valid names, none of them "." or
// ".." nor ending in a dot or a blank, one separator between names and none
// at the end. *drive gets the letter in upper case, *rel the names joined
// by '/'. False, with nothing set, for every other path: those go through
// PlatSplitPath.
bool PlatPlainRelPath(const char* path, char* drive, std::string* rel);
// The same into buf (cap bytes, the names ended by a 0): their length, or 0
// for a path that is not plain or whose names do not fit.
size_t PlatPlainRelPath(const char* path, char* drive, char* buf, size_t cap);

// Folder listings are cached by the folder's identity; PlatForgetFolder drops
// the one of a host folder after a change made through the service (or of
// the folder open as dirFd). Changes by others are noticed through the
// folder's modification time.
void PlatForgetFolder(const std::string& dir);
void PlatForgetFolderAt(int dirFd);

// The names in the folder open as dirFd ("." and ".." left out), read at
// once, with the type the folder reports for each (DT_..., DT_UNKNOWN where
// it reports none). False when the folder cannot be read.
struct TPlatDirName {
    std::string name;
    unsigned char type;
};
bool PlatReadFolder(int dirFd, std::vector<TPlatDirName>* names);

// The name rule of the resolver, for a folder held open as dirFd: the entry
// spelled exactly as name when the folder has one, else the smallest name
// equal to it without regard to ASCII case. Every question about a name
// (exists, is a link, open, remove) is answered through this one rule, so
// "lnk" and "LNK" side by side can never be taken one for the other.
// PLATERR_FILE_NOT_FOUND when no name matches; *real gets the name on disk.
uint32_t PlatFindNameAt(int dirFd, const std::string& name, std::string* real);

// The text with every byte that is not an ASCII letter or digit or one of
// keep spelled as %XX (upper-case hex digits).
std::string PlatPercentEncode(const std::string& text, const char* keep);

// ASCII case folding and the order enumerations use (folded, then bytes).
std::string PlatFold(const std::string& s);
bool PlatNameLess(const std::string& a, const std::string& b);
// Windows wildcard match of one name ('*', '?'; "*.*" matches every name),
// without regard to ASCII case.
bool PlatMatchWild(const char* pattern, const char* name);

// What keeps the names of a path below a folder, as a user typed them,
// from being folders one can make: a character that no name may hold (a
// control character or one of < > : " | ? *, which Windows keeps out of
// every name, where a path would otherwise name another place or a pattern),
// else a name "." or ".." (which names no new folder but one that is there).
// The first character of that kind (in *pWhat) is told before a dot name.
enum class PlatNameFault { None, Character, DotName };
inline constexpr char PLAT_NAME_FORBIDDEN[] = "<>:\"|?*";
PlatNameFault PlatCheckNewNames(const char* path, std::string* pWhat);
