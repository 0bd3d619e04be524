#include "platform/hostpath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/beneath.h"
#include "platform/process.h"

namespace {

thread_local uint32_t t_lastError = PLATERR_NONE;

char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ---------------------------------------------------------------------------
// Drive table

std::mutex g_drivesLock;
bool g_drivesLoaded = false;
std::vector<TPlatDrive> g_drives;
std::string g_drivesError;  // why the table is missing a drive or empty
// Each drive's folder, held open (O_PATH) once it was found, so that a name
// below it costs one lookup from there and never a look at the root.
struct TRootFd {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string_view host;
};
std::vector<TRootFd> g_rootFds;  // by index in g_drives
// The held folders of the drives that stay where they are (not media that
// come and go), by letter: every open asks for its drive's folder, and these
// answer without the table's lock. Set under the lock; a root is there once
// its descriptor is.
struct TSteadyRoot {
    std::atomic<int> fd{-1};
    uint32_t type = PLAT_DRIVE_UNKNOWN;
    std::string_view host;
};
TSteadyRoot g_steadyRoots[26];
// Every drive folder the tables named, kept for the life of the process: a
// root handed out names its folder without a copy of the path for each
// open, and stays valid when the table is read again.
std::unordered_set<std::string> g_hosts;

uint32_t DriveTypeFromWord(const std::string& w, bool* known)
{
    static const struct {
        const char* word;
        uint32_t type;
    } kTypes[] = {
        {"removable", PLAT_DRIVE_REMOVABLE}, {"fixed", PLAT_DRIVE_FIXED},   {"remote", PLAT_DRIVE_REMOTE},
        {"network", PLAT_DRIVE_REMOTE},      {"cdrom", PLAT_DRIVE_CDROM},   {"ramdisk", PLAT_DRIVE_RAMDISK},
    };
    for (const auto& t : kTypes)
        if (PlatFold(w) == t.word) {
            *known = true;
            return t.type;
        }
    *known = false;
    return PLAT_DRIVE_FIXED;
}

// The names of a host path, without empty ones.
std::vector<std::string> SplitHost(const std::string& path)
{
    std::vector<std::string> names;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/')
            ++i;
        size_t j = i;
        while (j < path.size() && path[j] != '/')
            ++j;
        if (j > i)
            names.push_back(path.substr(i, j - i));
        i = j;
    }
    return names;
}

// "/a/./b/../c/" -> "/a/c"; the host root becomes "".
std::string NormaliseHostFolder(const std::string& path, bool resolveLinks = true)
{
    char real[PATH_MAX];
    std::string src = path;
    if (resolveLinks && realpath(path.c_str(), real))
        src = real;
    std::vector<std::string> parts;
    for (auto& name : SplitHost(src)) {
        if (name == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (name != ".") {
            parts.push_back(name);
        }
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out;
}

// The table without configuration: C: is a private folder of the user's, so
// an unconfigured installer never writes into the host's own tree, and Z:
// is the host's root, as Windows compatibility layers show it.
std::vector<TPlatDrive> DefaultDrives(std::string* error)
{
    std::vector<TPlatDrive> drives;
    std::string why;
    std::string data = PlatDataFolder(&why);
    std::string c = data.empty() ? data : data + "/drive_c";
    if (!c.empty() && !PlatMakeFolders(c)) {
        why = "cannot make the folder " + c + ": " + std::strerror(errno);
        c.clear();
    }
    if (!c.empty())
        drives.push_back({'C', PLAT_DRIVE_FIXED, NormaliseHostFolder(c)});
    else
        *error = "drive C: is missing: " + why;
    drives.push_back({'Z', PLAT_DRIVE_FIXED, ""});
    return drives;
}

// "C=/srv/c:fixed;D=/media/cd:cdrom". An entry that cannot be read refuses the
// whole table: a drive quietly missing or pointing elsewhere would send files
// to places the user did not name.
std::vector<TPlatDrive> ParseDrives(const char* list, std::string* error)
{
    error->clear();
    if (!list || !*list)
        return DefaultDrives(error);
    std::vector<TPlatDrive> drives;
    std::string s = list;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        std::string entry = s.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;  // "a;;b" and a closing ';' name nothing
        auto bad = [&](const char* why) {
            *error = "PLAT_DRIVES entry \"" + entry + "\": " + why;
            return std::vector<TPlatDrive>();
        };
        if (entry.size() < 2 || !IsLetter(entry[0]) || entry[1] != '=')
            return bad("expected a drive letter, '=' and a folder (C=/srv/c:fixed)");
        std::string folder = entry.substr(2);
        uint32_t type = PLAT_DRIVE_FIXED;
        size_t colon = folder.rfind(':');
        if (colon != std::string::npos) {
            bool known = false;
            type = DriveTypeFromWord(folder.substr(colon + 1), &known);
            if (!known)
                return bad("unknown drive type after ':' (removable, fixed, remote, network, cdrom, ramdisk)");
            folder.resize(colon);
        }
        if (folder.empty() || folder[0] != '/')
            return bad("the folder must be an absolute host path");
        char letter = UpperChar(entry[0]);
        for (const auto& old : drives)
            if (old.letter == letter)
                return bad("the drive letter is given twice");
        drives.push_back({letter, type, NormaliseHostFolder(folder)});
    }
    return drives;
}

void CloseRootsLocked()
{
    for (auto& steady : g_steadyRoots)
        steady.fd.store(-1, std::memory_order_relaxed);
    for (auto& r : g_rootFds)
        if (r.fd >= 0)
            close(r.fd);
    g_rootFds.clear();
}

void SetDrivesLocked(std::vector<TPlatDrive> drives, std::string error)
{
    CloseRootsLocked();
    g_drives = std::move(drives);
    g_drivesError = std::move(error);
    g_rootFds.assign(g_drives.size(), TRootFd{});
    for (size_t i = 0; i < g_drives.size(); ++i)
        g_rootFds[i].host = *g_hosts.insert(g_drives[i].root).first;
    g_drivesLoaded = true;
}

void LoadDrivesLocked()
{
    if (!g_drivesLoaded) {
        std::string error;
        std::vector<TPlatDrive> drives = ParseDrives(std::getenv("PLAT_DRIVES"), &error);
        if (!error.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        SetDrivesLocked(std::move(drives), std::move(error));
    }
}

bool FindDrive(char letter, TPlatDrive* out)
{
    std::lock_guard<std::mutex> lock(g_drivesLock);
    LoadDrivesLocked();
    letter = UpperChar(letter);
    for (const auto& d : g_drives)
        if (d.letter == letter) {
            *out = d;
            return true;
        }
    return false;
}

// The folder of drive record i, opened when it was not yet (or, for media
// that come and go, when another folder now stands at its place).
uint32_t RootLocked(size_t i, TPlatRoot* out)
{
    const TPlatDrive& d = g_drives[i];
    TRootFd& r = g_rootFds[i];
    const bool media = d.type == PLAT_DRIVE_CDROM || d.type == PLAT_DRIVE_REMOVABLE;
    const uint32_t missing = media ? PLATERR_NOT_READY : PLATERR_PATH_NOT_FOUND;
    const char* host = d.root.empty() ? "/" : d.root.c_str();
    if (r.fd >= 0 && media) {
        struct stat st;
        if (stat(host, &st) != 0 || st.st_dev != r.dev || st.st_ino != r.ino) {
            close(r.fd);
            r.fd = -1;
        }
    }
    if (r.fd < 0) {
        int fd = open(host, O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd < 0)
            return missing;
        if (fstat(fd, &st) != 0) {
            close(fd);
            return missing;
        }
        r.fd = fd;
        r.dev = st.st_dev;
        r.ino = st.st_ino;
        if (!media) {
            TSteadyRoot& steady = g_steadyRoots[d.letter - 'A'];
            steady.type = d.type;
            steady.host = r.host;
            steady.fd.store(fd, std::memory_order_release);
        }
    }
    out->fd = r.fd;
    out->host = r.host;
    out->type = d.type;
    return PLATERR_NONE;
}

std::string HostDir(std::string_view root) { return root.empty() ? std::string("/") : std::string(root); }
std::string HostJoin(const std::string& dir, const std::string& name)
{
    return (dir == "/" ? std::string() : dir) + "/" + name;
}

// ---------------------------------------------------------------------------
// Folder listings, cached by folder

struct TListing {
    timespec mtime{};
    bool stable = false;  // read long enough after the last change to be trusted
    struct TName {
        std::string name;
        unsigned char type;  // DT_... as the folder reports it (DT_UNKNOWN where it does not)
    };
    // Folded name -> the names that fold to it, in byte order.
    std::unordered_map<std::string, std::vector<TName>> byFold;
};

// Listings are kept by the folder's identity, not its path: a folder that
// moves keeps a listing that is still right, and one whose path now names
// another folder is never answered from the old one.
struct TFolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const TFolderId&) const = default;
};
struct TFolderIdHash {
    size_t operator()(const TFolderId& id) const
    {
        return std::hash<uint64_t>()(static_cast<uint64_t>(id.ino) * 0x9E3779B97F4A7C15ull ^ id.dev);
    }
};
std::mutex g_cacheLock;
std::unordered_map<TFolderId, TListing, TFolderIdHash> g_cache;
constexpr size_t kMaxListings = 256;
// File systems stamp folder changes with a coarse clock: a listing read
// within this long of the folder's last change may miss a change made in the
// same tick, so it is read again next time.
constexpr long kSettleNs = 100L * 1000 * 1000;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool ReadListing(int dirFd, TListing* out)
{
    std::vector<TPlatDirName> all;
    if (!PlatReadFolder(dirFd, &all))
        return false;
    for (auto& e : all) {
        auto& names = out->byFold[PlatFold(e.name)];
        TListing::TName rec{std::move(e.name), e.type};
        auto at = std::lower_bound(names.begin(), names.end(), rec,
                                   [](const TListing::TName& a, const TListing::TName& b) { return a.name < b.name; });
        names.insert(at, std::move(rec));
    }
    return true;
}

// What the listing of a folder says of a name.
enum class Listed { Unknown, Missing, Found };

// Looks name up in the listing of the folder whose status is st (openDir
// gives a descriptor to read it by): the exact spelling when the folder has it, else the
// smallest name equal without regard to ASCII case, whatever order the
// folder lists them in. A listing that is not known to be current is read
// again only when readIfStale; Unknown otherwise (or when it cannot be read).
template <class OpenFn>
Listed FindNameIn(const struct stat& st, OpenFn openDir, const std::string& name, bool readIfStale, std::string* real,
                  unsigned char* type)
{
    const TFolderId id{st.st_dev, st.st_ino};
    std::lock_guard<std::mutex> lock(g_cacheLock);
    auto it = g_cache.find(id);
    if (it == g_cache.end() || !it->second.stable || !SameTime(it->second.mtime, st.st_mtim)) {
        if (!readIfStale)
            return Listed::Unknown;
        TListing listing;
        listing.mtime = st.st_mtim;
        int dirFd = openDir();
        if (dirFd < 0 || !ReadListing(dirFd, &listing))
            return Listed::Unknown;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        long long age = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL +
                        (now.tv_nsec - st.st_mtim.tv_nsec);
        listing.stable = age > kSettleNs;
        if (g_cache.size() >= kMaxListings)
            g_cache.clear();
        it = g_cache.insert_or_assign(id, std::move(listing)).first;
    }
    auto found = it->second.byFold.find(PlatFold(name));
    if (found == it->second.byFold.end())
        return Listed::Missing;
    const TListing::TName* pick = &found->second.front();
    for (const auto& n : found->second)
        if (n.name == name)
            pick = &n;
    *real = pick->name;
    *type = pick->type;
    return Listed::Found;
}

}  // namespace

// ---------------------------------------------------------------------------

uint32_t PlatGetLastError() { return t_lastError; }
// [[gnu::hot]] here: on the path of every open of a file, kept beside the
// rest of it (see PlatCreateFile).
[[gnu::hot]] void PlatSetLastError(uint32_t err) { t_lastError = err; }

uint32_t PlatErrorFromErrno(int e)
{
    switch (e) {
    case 0: return PLATERR_NONE;
    case ENOENT: return PLATERR_FILE_NOT_FOUND;
    case ENOTDIR: return PLATERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return PLATERR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return PLATERR_ACCESS_DENIED;
    case EEXIST: return PLATERR_FILE_EXISTS;
    case ENOTEMPTY: return PLATERR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return PLATERR_DISK_FULL;
    case EROFS: return PLATERR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return PLATERR_SHARING_VIOLATION;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return PLATERR_NOT_READY;
    case EMEDIUMTYPE: return PLATERR_BAD_MEDIA;
    case EXDEV: return PLATERR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return PLATERR_FILENAME_TOO_LONG;
    case EINVAL: return PLATERR_INVALID_PARAMETER;
    case EIO: return PLATERR_READ_FAULT;
    default: return PLATERR_ACCESS_DENIED;
    }
}

[[gnu::hot]] uint32_t PlatDriveRoot(char letter, TPlatRoot* out)
{
    letter = UpperChar(letter);
    if (letter >= 'A' && letter <= 'Z') {
        const TSteadyRoot& steady = g_steadyRoots[letter - 'A'];
        const int fd = steady.fd.load(std::memory_order_acquire);
        if (fd >= 0) {
            out->fd = fd;
            out->host = steady.host;
            out->type = steady.type;
            return PLATERR_NONE;
        }
    }
    std::lock_guard<std::mutex> lock(g_drivesLock);
    LoadDrivesLocked();
    for (size_t i = 0; i < g_drives.size(); ++i)
        if (g_drives[i].letter == letter)
            return RootLocked(i, out);
    return PLATERR_PATH_NOT_FOUND;
}

namespace {

// A new table: every cached listing goes with the old one.
template <class Fn>
void ChangeDrives(Fn change)
{
    {
        std::lock_guard<std::mutex> lock(g_drivesLock);
        change();
    }
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_cache.clear();
}

}  // namespace

void PlatReloadDrives()
{
    ChangeDrives([] {
        g_drivesLoaded = false;
        LoadDrivesLocked();
    });
}

void PlatUseHostRootOnly()
{
    ChangeDrives([] { SetDrivesLocked({{'Z', PLAT_DRIVE_FIXED, ""}}, std::string()); });
}

std::string PlatDriveTableError()
{
    std::lock_guard<std::mutex> lock(g_drivesLock);
    LoadDrivesLocked();
    return g_drivesError;
}

std::vector<TPlatDrive> PlatGetDrives()
{
    std::lock_guard<std::mutex> lock(g_drivesLock);
    LoadDrivesLocked();
    return g_drives;
}

std::string PlatShownPath(const std::string& winPath)
{
    const char* map = std::getenv("PLAT_DRIVES");
    if (map && *map)
        return winPath;
    const TPlatNames n = PlatSplitNames(winPath.c_str());
    TPlatDrive d;
    if (!n.drive || !n.rooted || !FindDrive(n.drive, &d) || d.root.empty())
        return winPath;
    std::string host = d.root;
    for (const auto& name : n.names)
        host += "/" + name;
    if (!winPath.empty() && (winPath.back() == '\\' || winPath.back() == '/'))
        host += '/';
    return host;
}

uint32_t PlatGetDriveType(const char* root)
{
    if (!root || !IsLetter(root[0]) || root[1] != ':')
        return PLAT_DRIVE_NO_ROOT;
    TPlatDrive d;
    if (!FindDrive(root[0], &d))
        return PLAT_DRIVE_NO_ROOT;
    struct stat st;
    if (stat(HostDir(d.root).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return PLAT_DRIVE_NO_ROOT;
    return d.type;
}

std::string PlatFold(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = FoldChar(c);
    return out;
}

bool PlatNameLess(const std::string& a, const std::string& b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(FoldChar(a[i]));
        unsigned char y = static_cast<unsigned char>(FoldChar(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

PlatNameFault PlatCheckNewNames(const char* path, std::string* pWhat)
{
    pWhat->clear();
    const char* p = path ? path : "";
    for (const char* c = p; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || std::strchr(PLAT_NAME_FORBIDDEN, *c)) {
            *pWhat = std::string(1, *c);
            return PlatNameFault::Character;
        }
    for (const std::string& name : PlatSplitNames(p).names)
        if (name == "." || name == "..") {
            *pWhat = name;
            return PlatNameFault::DotName;
        }
    return PlatNameFault::None;
}

bool PlatMatchWild(const char* pattern, const char* name)
{
    if (std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0)
        return true;
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && FoldChar(*p) == FoldChar(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

// ---------------------------------------------------------------------------
// Lexical step

size_t PlatNameLength(const char* p, size_t len)
{
    size_t n = 0;
    while (n < len && p[n] && !PlatIsSep(p[n]))
        ++n;
    return n;
}

size_t PlatLastNameAt(const char* p, size_t len)
{
    while (len > 0 && !PlatIsSep(p[len - 1]))
        --len;
    return len;
}

TPlatNames PlatSplitNames(const char* path)
{
    TPlatNames out;
    if (!path)
        return out;
    const char* s = path;
    if (IsLetter(s[0]) && s[1] == ':') {
        out.drive = UpperChar(s[0]);
        s += 2;
    }
    out.rooted = PlatIsSep(*s);
    // Every file call splits a path: the names are counted first so that
    // the list is allocated once.
    size_t count = 0;
    for (const char* t = s; *t;) {
        while (PlatIsSep(*t))
            ++t;
        count += *t != 0;
        while (*t && !PlatIsSep(*t))
            ++t;
    }
    out.names.reserve(count);
    while (*s) {
        while (PlatIsSep(*s))
            ++s;
        const char* e = s;
        while (*e && !PlatIsSep(*e))
            ++e;
        if (e > s)
            out.names.emplace_back(s, static_cast<size_t>(e - s));
        s = e;
    }
    return out;
}

uint32_t PlatSplitPath(const char* path, const TPathContext& ctx, bool allowWildLast, TPlatPath* out)
{
    *out = TPlatPath{};
    if (!path || !*path)
        return PLATERR_PATH_NOT_FOUND;
    if (!(IsLetter(path[0]) && path[1] == ':') && PlatIsSep(path[0]) && PlatIsSep(path[1]))
        return PLATERR_PATH_NOT_FOUND;  // network paths are not served
    TPlatNames names = PlatSplitNames(path);
    char drive = 0;
    bool fromCwd = false;
    if (names.drive) {
        // "C:x" is relative to C's current folder
        fromCwd = !names.rooted && ctx.cwd.drive == names.drive;
        drive = names.drive;
    } else if (names.rooted) {
        // Rooted: the root of the current drive, whatever the host holds.
        drive = ctx.cwd.drive;
    } else {
        fromCwd = true;
        drive = ctx.cwd.drive;
    }

    // The names become the parts where they stand, behind the current
    // folder's when the path starts there: parts[0, kept) is the folder
    // reached so far.
    std::vector<std::string> parts = std::move(names.names);
    if (fromCwd)
        parts.insert(parts.begin(), ctx.cwd.parts.begin(), ctx.cwd.parts.end());
    size_t kept = fromCwd ? ctx.cwd.parts.size() : 0;
    for (size_t i = kept; i < parts.size(); ++i) {
        std::string& name = parts[i];
        const bool last = i + 1 == parts.size();
        if (name == "..") {
            if (kept > 0)
                --kept;  // a root has no parent
            continue;
        }
        // Windows drops trailing dots and blanks ("trail." is "trail"); a
        // name of nothing else ("...") is the folder itself. A pattern keeps
        // them: "*." means names without an extension.
        if (!(allowWildLast && last && name.find_first_of("*?") != std::string::npos))
            while (!name.empty() && (name.back() == '.' || name.back() == ' '))
                name.pop_back();
        if (name.empty())
            continue;
        if (name.size() > 255)
            return PLATERR_FILENAME_TOO_LONG;
        for (char c : name) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || c == ':')
                return PLATERR_INVALID_NAME;
            if ((c == '*' || c == '?') && !(allowWildLast && last))
                return PLATERR_INVALID_NAME;
        }
        if (i != kept)
            parts[kept] = std::move(name);
        ++kept;
    }
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(kept), parts.end());
    out->drive = drive;
    out->parts = std::move(parts);
    return PLATERR_NONE;
}

namespace {

// The drive whose folder holds the host path, and the names below it
// (links resolved first unless the path is known to be real already).
TPlatPath HostToParts(const std::string& host, bool resolveLinks)
{
    TPlatPath best;
    size_t bestLen = 0;
    bool found = false;
    std::string norm = NormaliseHostFolder(host, resolveLinks);
    for (const auto& d : PlatGetDrives()) {
        const std::string& r = d.root;
        bool inside = norm.compare(0, r.size(), r) == 0 && (norm.size() == r.size() || norm[r.size()] == '/');
        if (inside && (!found || r.size() > bestLen)) {
            found = true;
            bestLen = r.size();
            best.drive = d.letter;
        }
    }
    best.parts = SplitHost(found ? norm.substr(bestLen) : norm);
    return best;
}

}  // namespace

TPathContext PlatCurrentContext(const char* forPath)
{
    TPathContext ctx;
    char buf[PATH_MAX];
    // A path with a drive and a root needs nothing of the current folder.
    bool rooted = forPath && IsLetter(forPath[0]) && forPath[1] == ':' && PlatIsSep(forPath[2]);
    if (!rooted && getcwd(buf, sizeof(buf)))
        ctx.cwd = HostToParts(buf, false);
    return ctx;
}

std::string PlatJoinWinPath(const TPlatPath& p)
{
    std::string out;
    if (p.drive) {
        out.assign(1, p.drive);
        out += ":\\";
        for (size_t i = 0; i < p.parts.size(); ++i) {
            if (i)
                out += '\\';
            out += p.parts[i];
        }
    } else if (p.parts.empty()) {
        out.push_back('/');
    } else {
        for (const auto& part : p.parts) {
            out += '/';
            out += part;
        }
    }
    return out;
}

std::string PlatHostToWin(const std::string& host) { return PlatJoinWinPath(HostToParts(host, true)); }

std::string PlatHostToZ(const std::string& host)
{
    std::string abs = host;
    char cwd[PATH_MAX];
    if (abs.empty() || abs[0] != '/')
        abs = std::string(getcwd(cwd, sizeof(cwd)) ? cwd : "") + "/" + abs;
    char letter = 'Z';
    {
        std::lock_guard<std::mutex> lock(g_drivesLock);
        LoadDrivesLocked();
        bool hasZ = false;
        for (const auto& d : g_drives)
            hasZ = hasZ || (d.letter == 'Z' && d.root.empty());
        if (!hasZ)
            for (const auto& d : g_drives)
                if (d.root.empty()) {
                    letter = d.letter;
                    break;
                }
    }
    std::string out = std::string(1, letter) + ":";
    for (auto& name : SplitHost(abs))
        out += "\\" + name;
    return out.size() == 2 ? out + "\\" : out;
}

// ---------------------------------------------------------------------------
// Resolution

void PlatForgetFolder(const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return;  // gone, and so is any use of its listing
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_cache.erase(TFolderId{st.st_dev, st.st_ino});
}

bool PlatReadFolder(int dirFd, std::vector<TPlatDirName>* names)
{
    int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names->push_back({std::move(name), e->d_type});
    }
    closedir(d);
    return true;
}

void PlatForgetFolderAt(int dirFd)
{
    struct stat st;
    if (fstat(dirFd, &st) != 0)
        return;
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_cache.erase(TFolderId{st.st_dev, st.st_ino});
}

uint32_t PlatFindNameAt(int dirFd, const std::string& name, std::string* real)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *real = name;
        return PLATERR_NONE;
    }
    if (errno != ENOENT)
        return PlatErrorFromErrno(errno);
    struct stat dst;
    unsigned char type = DT_UNKNOWN;
    if (fstat(dirFd, &dst) != 0)
        return PlatErrorFromErrno(errno);
    auto openDir = [dirFd] { return dirFd; };
    return FindNameIn(dst, openDir, name, true, real, &type) == Listed::Found ? PLATERR_NONE : PLATERR_FILE_NOT_FOUND;
}

uint32_t PlatResolve(const char* path, PlatFind how, TResolved* out)
{
    *out = TResolved{};
    TPlatPath p;
    uint32_t err = PlatSplitPath(path, PlatCurrentContext(path), false, &p);
    if (err != PLATERR_NONE)
        return err;
    return PlatResolveParts(p, how, out);
}

std::string PlatRelPath(const TPlatPath& p)
{
    size_t size = 0;
    for (const auto& part : p.parts)
        size += part.size() + 1;
    std::string rel;
    rel.reserve(size);
    for (const auto& part : p.parts) {
        if (!rel.empty())
            rel += '/';
        rel += part;
    }
    return rel;
}

namespace {

// What a byte is to a plain path: part of a name, a separator, or something
// only the full split may judge (the end, control characters, ':' and
// wildcards).
enum : unsigned char { kPlainName, kPlainSep, kPlainOther };
constexpr auto kPlainClass = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = kPlainOther;
    t[':'] = t['*'] = t['?'] = kPlainOther;
    t['\\'] = t['/'] = kPlainSep;
    return t;
}();

}  // namespace

namespace {

// The length of the names after "X:\" of a plain path, or npos for a path
// the split must take.
[[gnu::hot]] size_t PlainNamesLength(const char* path)
{
    if (!path || !IsLetter(path[0]) || path[1] != ':' || !PlatIsSep(path[2]))
        return std::string::npos;
    const char* names = path + 3;
    const char* s = names;
    const char* start = s;
    for (;; ++s) {
        const unsigned char kind = kPlainClass[static_cast<unsigned char>(*s)];
        if (kind == kPlainName)
            continue;
        // An empty name (doubled or closing separator), one the split
        // would refuse or trim, ".", "..": the split decides.
        if (s == start || s - start > 255 || s[-1] == '.' || s[-1] == ' ')
            return std::string::npos;
        if (kind == kPlainOther)
            return *s == 0 ? static_cast<size_t>(s - names) : std::string::npos;
        start = s + 1;
    }
}

void CopyPlainNames(const char* names, size_t n, char* out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = names[i] == '\\' ? '/' : names[i];
}

}  // namespace

bool PlatPlainRelPath(const char* path, char* drive, std::string* rel)
{
    const size_t n = PlainNamesLength(path);
    if (n == std::string::npos)
        return false;
    rel->resize(n);
    CopyPlainNames(path + 3, n, rel->data());
    *drive = UpperChar(path[0]);
    return true;
}

[[gnu::hot]] size_t PlatPlainRelPath(const char* path, char* drive, char* buf, size_t cap)
{
    const size_t n = PlainNamesLength(path);
    if (n == std::string::npos || n >= cap)
        return 0;
    CopyPlainNames(path + 3, n, buf);
    buf[n] = 0;
    *drive = UpperChar(path[0]);
    return n;
}

uint32_t PlatResolveParts(const TPlatPath& p, PlatFind how, TResolved* out, bool openedBeneath)
{
    *out = TResolved{};
    // A path outside every drive (the current folder lies outside them all)
    // has nowhere to go: the host is reached only through a drive.
    if (!p.drive)
        return PLATERR_PATH_NOT_FOUND;
    uint32_t err = PlatDriveRoot(p.drive, &out->root);
    if (err != PLATERR_NONE)
        return err;
    const TPlatRoot& root = out->root;
    const std::string rootDir = HostDir(root.host);

    // Each folder is entered beneath the drive's folder, so a link that leads
    // out of it stops the walk. A name is the exact spelling when the folder
    // has it, else one equal without regard to case; a folder's listing that
    // is known to be current answers at once, else the exact name is asked
    // for first and the listing read only when it is missing.
    //
    // The folder being looked in is held as a descriptor, or, when it is a
    // real folder (no link) named in a folder already held, by that name
    // alone until a descriptor is needed: its status and a current listing
    // are all most lookups need.
    struct Folder {
        int fd = -1;
        int parent = -1;
        std::string name;  // below parent, while fd is not open
        std::string rel;
        int root;
        const TPlatRoot* drive;
        ~Folder() { Close(); }
        void Close()
        {
            if (fd >= 0 && fd != root)
                close(fd);
            if (parent >= 0 && parent != root)
                close(parent);
            fd = parent = -1;
        }
        bool Stat(struct stat* st)
        {
            if (fd >= 0)
                return fstat(fd, st) == 0;
            return fstatat(parent, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st->st_mode);
        }
        int Open()
        {
            if (fd < 0) {
                fd = openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0)
                    fd = PlatOpenBeneath(root, drive->host, rel, O_PATH | O_DIRECTORY);
                if (parent != root)
                    close(parent);
                parent = -1;
            }
            return fd;
        }
    } cur;
    cur.root = cur.fd = root.fd;
    cur.drive = &root;
    for (size_t i = 0; i < p.parts.size(); ++i) {
        const bool last = i + 1 == p.parts.size();
        std::string name = p.parts[i];
        std::string real;
        unsigned char type = DT_UNKNOWN;
        bool there = false;
        struct stat dst;
        auto openDir = [&] { return cur.Open(); };
        Listed listed = cur.Stat(&dst) ? FindNameIn(dst, openDir, name, false, &real, &type) : Listed::Unknown;
        if (listed == Listed::Found) {
            there = true;
            name = real;
        } else if (listed == Listed::Unknown) {
            if (cur.Open() < 0)
                return (errno == ENOENT || errno == ENOTDIR) ? PLATERR_PATH_NOT_FOUND : PlatErrorFromErrno(errno);
            struct stat st;
            there = fstatat(cur.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (there) {
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
            } else if (errno != ENOENT) {
                return PlatErrorFromErrno(errno);
            } else if (fstat(cur.fd, &dst) == 0 &&
                       FindNameIn(dst, openDir, name, true, &real, &type) == Listed::Found) {
                there = true;
                name = real;
            }
        }
        std::string next = cur.rel.empty() ? name : cur.rel + "/" + name;
        if (last) {
            if (there && !openedBeneath) {
                // A link is a name only when it leads inside the drive (or
                // nowhere yet: a dangling link inside is still a name).
                struct stat st;
                if (cur.Open() >= 0 && fstatat(cur.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode)) {
                    int fd = PlatOpenBeneath(root.fd, root.host, next, O_PATH);
                    if (fd >= 0)
                        close(fd);
                    else if (errno != ENOENT)
                        return PlatErrorFromErrno(errno);
                }
            }
            out->rel = next;
            out->host = HostJoin(rootDir, next);
            out->exists = there;
            out->regular = there && type == DT_REG;
            if (!there && how == PlatFind::Existing)
                return PLATERR_FILE_NOT_FOUND;
            return PLATERR_NONE;
        }
        if (!there)
            return PLATERR_PATH_NOT_FOUND;
        if (type == DT_DIR && cur.Open() >= 0) {
            // A real folder: held by its name in the folder held now.
            int parent = cur.fd;
            cur.fd = -1;
            if (cur.parent >= 0 && cur.parent != cur.root)
                close(cur.parent);
            cur.parent = parent;
            cur.name = name;
        } else {
            int sub = PlatOpenBeneath(root.fd, root.host, next, O_PATH | O_DIRECTORY);
            if (sub < 0)
                return (errno == ENOENT || errno == ENOTDIR) ? PLATERR_PATH_NOT_FOUND : PlatErrorFromErrno(errno);
            cur.Close();
            cur.fd = sub;
        }
        cur.rel = std::move(next);
    }
    out->rel.clear();
    out->host = rootDir;
    out->exists = true;
    return PLATERR_NONE;
}

std::string PlatPercentEncode(const std::string& text, const char* keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     (c && std::strchr(keep, c));
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
