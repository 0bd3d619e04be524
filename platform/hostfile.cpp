#include "platform/hostfile.h"

#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

bool Fail(uint32_t err)
{
    PlatSetLastError(err);
    return false;
}

bool FailErrno() { return Fail(PlatErrorFromErrno(errno)); }

bool Succeed()
{
    PlatSetLastError(PLATERR_NONE);
    return true;
}

std::string ParentOf(const std::string& host)
{
    size_t slash = host.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : host.substr(0, slash);
}

std::string LeafOf(const std::string& host)
{
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Sharing within the process: every open of a regular file, by file identity.

struct TOpenRec {
    int fd;
    uint32_t access;
    uint32_t share;
};
using TFileKey = std::pair<dev_t, ino_t>;

std::mutex g_openLock;
std::map<TFileKey, std::vector<TOpenRec>> g_openFiles;
std::unordered_map<int, TFileKey> g_openByFd;

bool SharesWith(uint32_t access, uint32_t share, const TOpenRec& other)
{
    if ((access & PLAT_ACCESS_READ) && !(other.share & PLAT_SHARE_READ))
        return false;
    if ((access & PLAT_ACCESS_WRITE) && !(other.share & PLAT_SHARE_WRITE))
        return false;
    if ((other.access & PLAT_ACCESS_READ) && !(share & PLAT_SHARE_READ))
        return false;
    if ((other.access & PLAT_ACCESS_WRITE) && !(share & PLAT_SHARE_WRITE))
        return false;
    return true;
}

bool OpenInProcess(const TFileKey& key)
{
    std::lock_guard<std::mutex> lock(g_openLock);
    auto it = g_openFiles.find(key);
    return it != g_openFiles.end() && !it->second.empty();
}

// ---------------------------------------------------------------------------
// Sharing across processes. Each open holds shared locks on marker bytes far
// beyond any data: one for each access it has and one for each kind of access
// it refuses to others. A new open takes its own markers, then asks whether a
// lock that would exclude a conflicting marker could be placed; locks of the
// same open file description never conflict with themselves.

constexpr off_t kLockBase = 0x7FFFFFFF00000000LL;
// The order puts the markers a common open sets (reading, refusing writers)
// side by side, and those it asks about too, so each is one call.
enum Marker { HAS_READ = 0, DENY_WRITE = 1, HAS_WRITE = 2, DENY_READ = 3, MARKERS = 4 };

// Calls fn(first, count) for each run of set bits in mask.
template <class Fn>
bool ForRuns(unsigned mask, Fn fn)
{
    for (int i = 0; i < MARKERS;) {
        if (!(mask & (1u << i))) {
            ++i;
            continue;
        }
        int j = i;
        while (j < MARKERS && (mask & (1u << j)))
            ++j;
        if (!fn(i, j - i))
            return false;
        i = j;
    }
    return true;
}

bool MarkerCall(int fd, int cmd, struct flock* fl, short type, int first, int count)
{
    *fl = {};
    fl->l_type = type;
    fl->l_whence = SEEK_SET;
    fl->l_start = kLockBase + first;
    fl->l_len = count;
    return fcntl(fd, cmd, fl) == 0;
}

// True when another open file description holds a marker in [first, first+count).
bool MarkersHeld(int fd, int first, int count)
{
    struct flock fl;
    if (!MarkerCall(fd, F_OFD_GETLK, &fl, F_WRLCK, first, count))
        return false;
    return fl.l_type != F_UNLCK;
}

void DropMarkers(int fd)
{
    struct flock fl;
    MarkerCall(fd, F_OFD_SETLK, &fl, F_UNLCK, 0, MARKERS);
}

// False when another process's open conflicts. A file system without such
// locks is shared freely.
bool ClaimAcrossProcesses(int fd, uint32_t access, uint32_t share)
{
    unsigned mine = 0, others = 0;
    if (access & PLAT_ACCESS_READ) {
        mine |= 1u << HAS_READ;
        others |= 1u << DENY_READ;
    }
    if (access & PLAT_ACCESS_WRITE) {
        mine |= 1u << HAS_WRITE;
        others |= 1u << DENY_WRITE;
    }
    if (!(share & PLAT_SHARE_READ)) {
        mine |= 1u << DENY_READ;
        others |= 1u << HAS_READ;
    }
    if (!(share & PLAT_SHARE_WRITE)) {
        mine |= 1u << DENY_WRITE;
        others |= 1u << HAS_WRITE;
    }
    for (int attempt = 0;; ++attempt) {
        struct flock fl;
        if (!ForRuns(mine, [&](int first, int count) {
                return MarkerCall(fd, F_OFD_SETLK, &fl, F_RDLCK, first, count);
            })) {
            DropMarkers(fd);
            return true;
        }
        if (ForRuns(others, [&](int first, int count) { return !MarkersHeld(fd, first, count); }))
            return true;
        DropMarkers(fd);
        // Two opens racing each other both see the other's markers; back off
        // a little so that one of them gets through.
        if (attempt == 2)
            return false;
        timespec pause{0, static_cast<long>(500000 + (std::rand() % 2000000))};
        nanosleep(&pause, nullptr);
    }
}

// Whether some other process (or another open of ours) has the file open.
bool OpenAnywhere(const std::string& host, const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return false;
    if (OpenInProcess({st.st_dev, st.st_ino}))
        return true;
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = MarkersHeld(fd, 0, MARKERS);
    close(fd);
    return held;
}

bool WriteAll(int fd, const void* buf, uint32_t count, uint32_t* written)
{
    const char* p = static_cast<const char*>(buf);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *written = done;
            return FailErrno();
        }
        if (n == 0) {
            *written = done;
            return Fail(PLATERR_DISK_FULL);
        }
        done += static_cast<uint32_t>(n);
    }
    *written = done;
    return true;
}

// ---------------------------------------------------------------------------
// Moving across file systems: copy to a hidden name beside the target, link
// it under the target name (which never replaces), then delete the source.

std::atomic<unsigned> g_tempCounter{0};

bool PlaceWithoutReplacing(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: a hard link never
    // replaces; without links, check and rename.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool CopyAcross(const std::string& from, const std::string& to, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return Fail(PLATERR_NOT_SAME_DEVICE);
    std::string tmp = ParentOf(to) + "/.~mv" + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter++) +
                      "-" + LeafOf(to);
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t n = readlink(from.c_str(), target, sizeof(target) - 1);
        if (n < 0)
            return FailErrno();
        target[n] = 0;
        if (symlink(target, to.c_str()) != 0)
            return errno == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : FailErrno();
        if (unlink(from.c_str()) != 0) {
            int e = errno;
            unlink(to.c_str());
            errno = e;
            return FailErrno();
        }
        return Succeed();
    }
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FailErrno();
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return FailErrno();
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = FailErrno();
            break;
        }
        if (n == 0)
            break;
        uint32_t written = 0;
        if (!WriteAll(out, buf.data(), static_cast<uint32_t>(n), &written)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // The copy keeps the source's mode (its execute bits included) and times.
        fchmod(out, st.st_mode & 07777);
        timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        if (fsync(out) != 0 && errno != EINVAL)
            ok = FailErrno();
    }
    close(in);
    if (close(out) != 0 && ok)
        ok = FailErrno();
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    if (!PlaceWithoutReplacing(tmp, to)) {
        int e = errno;
        unlink(tmp.c_str());
        return e == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : Fail(PlatErrorFromErrno(e));
    }
    if (unlink(from.c_str()) != 0) {
        // Leave things as they were rather than with two copies.
        int e = errno;
        unlink(to.c_str());
        return Fail(PlatErrorFromErrno(e));
    }
    return Succeed();
}

// ---------------------------------------------------------------------------

uint32_t AttributesOf(const std::string& name, const struct stat& st)
{
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= PLAT_ATTR_DIRECTORY;
    else if (S_ISREG(st.st_mode))
        a |= PLAT_ATTR_ARCHIVE;
    else
        a |= PLAT_ATTR_SYSTEM;
    if (!(st.st_mode & 0222))
        a |= PLAT_ATTR_READONLY;
    if (name.size() > 1 && name[0] == '.' && name != "..")
        a |= PLAT_ATTR_HIDDEN;
    return a;
}

}  // namespace

struct TPlatFind {
    std::vector<TPlatFindData> entries;
    size_t next = 0;
};

// ---------------------------------------------------------------------------
// Files

PLATFILE PlatCreateFile(const char* path, uint32_t access, uint32_t share, uint32_t creation, uint32_t hint)
{
    if (creation != PLAT_CREATE_NEW && creation != PLAT_CREATE_ALWAYS && creation != PLAT_OPEN_EXISTING) {
        Fail(PLATERR_INVALID_PARAMETER);
        return PLATFILE_INVALID;
    }
    TResolved r;
    uint32_t err = PlatResolve(path, creation == PLAT_OPEN_EXISTING ? PlatFind::Existing : PlatFind::NewLeaf, &r);
    if (err != PLATERR_NONE) {
        Fail(err);
        return PLATFILE_INVALID;
    }
    if (creation == PLAT_CREATE_NEW && r.exists) {
        Fail(PLATERR_FILE_EXISTS);
        return PLATFILE_INVALID;
    }
    int flags = O_CLOEXEC | ((access & PLAT_ACCESS_WRITE) ? O_RDWR : O_RDONLY);
    if (creation != PLAT_OPEN_EXISTING)
        flags |= O_CREAT;
    if (creation == PLAT_CREATE_NEW)
        flags |= O_EXCL;
    bool markers = true;
    int fd = open(r.host.c_str(), flags, 0666);
    if (fd < 0 && errno == EACCES && access == PLAT_ACCESS_WRITE) {
        // Writable but not readable: no markers can be placed on such a handle.
        fd = open(r.host.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
        markers = false;
    }
    if (fd < 0) {
        Fail(PlatErrorFromErrno(errno));
        return PLATFILE_INVALID;
    }
    const bool created = !r.exists;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        Fail(PLATERR_ACCESS_DENIED);
        return PLATFILE_INVALID;
    }
    if (S_ISREG(st.st_mode)) {
        TFileKey key{st.st_dev, st.st_ino};
        std::lock_guard<std::mutex> lock(g_openLock);
        auto& opens = g_openFiles[key];
        bool ok = std::all_of(opens.begin(), opens.end(),
                              [&](const TOpenRec& o) { return SharesWith(access, share, o); });
        if (ok && markers)
            ok = ClaimAcrossProcesses(fd, access, share);
        if (!ok) {
            if (opens.empty())
                g_openFiles.erase(key);
            close(fd);
            Fail(PLATERR_SHARING_VIOLATION);
            return PLATFILE_INVALID;
        }
        opens.push_back({fd, access, share});
        g_openByFd[fd] = key;
    }
    // Emptying waits until the sharing check has passed: a file someone else
    // holds must not lose its contents to an open that then fails.
    if (creation == PLAT_CREATE_ALWAYS && !created && S_ISREG(st.st_mode) && st.st_size != 0) {
        int rc = (access & PLAT_ACCESS_WRITE) ? ftruncate(fd, 0) : truncate(r.host.c_str(), 0);
        if (rc != 0) {
            int e = errno;
            PlatCloseFile(fd);
            Fail(PlatErrorFromErrno(e));
            return PLATFILE_INVALID;
        }
    }
    if (hint == PLAT_HINT_SEQUENTIAL)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (hint == PLAT_HINT_RANDOM)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (created)
        PlatForgetFolder(ParentOf(r.host));
    Succeed();
    return fd;
}

namespace {

// Reads until count bytes or the end; readSome(p, n, done) is one system
// call for at most n bytes into p, done bytes having arrived before it.
template <class ReadSome>
bool ReadUntil(void* buf, uint32_t count, uint32_t* read, ReadSome readSome)
{
    char* p = static_cast<char*>(buf);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = readSome(p + done, count - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (read)
                *read = done;
            return FailErrno();
        }
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    if (read)
        *read = done;
    return Succeed();
}

}  // namespace

bool PlatReadFile(PLATFILE f, void* buf, uint32_t count, uint32_t* read)
{
    return ReadUntil(buf, count, read, [f](char* p, uint32_t n, uint32_t) { return ::read(f, p, n); });
}

bool PlatReadFileAt(PLATFILE f, uint64_t pos, void* buf, uint32_t count, uint32_t* read)
{
    return ReadUntil(buf, count, read, [f, pos](char* p, uint32_t n, uint32_t done) {
        return ::pread(f, p, n, static_cast<off_t>(pos + done));
    });
}

bool PlatWriteFile(PLATFILE f, const void* buf, uint32_t count, uint32_t* written)
{
    uint32_t done = 0;
    bool ok = WriteAll(f, buf, count, &done);
    if (written)
        *written = done;
    return ok ? Succeed() : false;
}

uint32_t PlatSetFilePointer(PLATFILE f, int32_t distance, uint32_t origin)
{
    off_t base = 0;
    if (origin == 1) {
        base = lseek(f, 0, SEEK_CUR);
    } else if (origin == 2) {
        struct stat st;
        base = fstat(f, &st) == 0 ? st.st_size : -1;
    } else if (origin != 0) {
        Fail(PLATERR_INVALID_PARAMETER);
        return 0xFFFFFFFFu;
    }
    if (base < 0) {
        FailErrno();
        return 0xFFFFFFFFu;
    }
    long long target = static_cast<long long>(base) + distance;
    if (target < 0) {
        Fail(PLATERR_NEGATIVE_SEEK);
        return 0xFFFFFFFFu;
    }
    if (target > 0xFFFFFFFELL) {
        Fail(PLATERR_INVALID_PARAMETER);
        return 0xFFFFFFFFu;
    }
    if (lseek(f, static_cast<off_t>(target), SEEK_SET) < 0) {
        FailErrno();
        return 0xFFFFFFFFu;
    }
    Succeed();
    return static_cast<uint32_t>(target);
}

uint32_t PlatGetFileSize(PLATFILE f)
{
    struct stat st;
    if (fstat(f, &st) != 0) {
        FailErrno();
        return 0xFFFFFFFFu;
    }
    Succeed();
    return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

bool PlatFlushFile(PLATFILE f)
{
    if (fsync(f) != 0 && errno != EINVAL)
        return FailErrno();  // devices and pipes have nothing to flush
    return Succeed();
}

bool PlatSetEndOfFile(PLATFILE f)
{
    off_t pos = lseek(f, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f, pos) != 0)
        return FailErrno();
    return Succeed();
}

bool PlatCloseFile(PLATFILE f)
{
    {
        std::lock_guard<std::mutex> lock(g_openLock);
        auto it = g_openByFd.find(f);
        if (it != g_openByFd.end()) {
            auto& opens = g_openFiles[it->second];
            opens.erase(std::remove_if(opens.begin(), opens.end(), [f](const TOpenRec& o) { return o.fd == f; }),
                        opens.end());
            if (opens.empty())
                g_openFiles.erase(it->second);
            g_openByFd.erase(it);
        }
    }
    if (close(f) != 0 && errno != EINTR)
        return FailErrno();
    return Succeed();
}

// ---------------------------------------------------------------------------
// Names

bool PlatFileExists(const char* path)
{
    TResolved r;
    if (PlatResolve(path, PlatFind::Existing, &r) != PLATERR_NONE)
        return false;
    struct stat st;
    return stat(r.host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// The host name of an existing entry and what it is (a link is not followed).
bool ResolveEntry(const char* path, TResolved* r, struct stat* st)
{
    uint32_t err = PlatResolve(path, PlatFind::Existing, r);
    if (err != PLATERR_NONE)
        return Fail(err);
    if (lstat(r->host.c_str(), st) != 0)
        return FailErrno();
    return true;
}

}  // namespace

bool PlatDeleteFile(const char* path)
{
    TResolved r;
    struct stat st;
    if (!ResolveEntry(path, &r, &st))
        return false;
    if (S_ISDIR(st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    if (OpenAnywhere(r.host, st))
        return Fail(PLATERR_SHARING_VIOLATION);
    if (unlink(r.host.c_str()) != 0)
        return FailErrno();
    PlatForgetFolder(ParentOf(r.host));
    return Succeed();
}

bool PlatMoveFile(const char* from, const char* to)
{
    TResolved src, dst;
    uint32_t err = PlatResolve(from, PlatFind::Existing, &src);
    if (err != PLATERR_NONE)
        return Fail(err);
    err = PlatResolve(to, PlatFind::NewLeaf, &dst);
    if (err != PLATERR_NONE)
        return Fail(err);
    struct stat st;
    if (lstat(src.host.c_str(), &st) != 0)
        return FailErrno();
    if (dst.exists) {
        struct stat dt;
        bool same = lstat(dst.host.c_str(), &dt) == 0 && dt.st_dev == st.st_dev && dt.st_ino == st.st_ino;
        if (!same)
            return Fail(PLATERR_ALREADY_EXISTS);
        // Only the case of the name changes: spell the new name as given.
        TPlatPath parts;
        PlatSplitPath(to, PlatCurrentContext(to), false, &parts);
        dst.host = ParentOf(dst.host) + "/" + (parts.parts.empty() ? LeafOf(dst.host) : parts.parts.back());
        if (src.host == dst.host)
            return Succeed();
    }
    if (S_ISDIR(st.st_mode)) {
        std::string below = src.host + "/";
        if (dst.host.compare(0, below.size(), below) == 0)
            return Fail(PLATERR_ACCESS_DENIED);  // a folder cannot move into itself
    }
    if (OpenAnywhere(src.host, st))
        return Fail(PLATERR_SHARING_VIOLATION);
    bool ok;
    if (renameat2(AT_FDCWD, src.host.c_str(), AT_FDCWD, dst.host.c_str(), RENAME_NOREPLACE) == 0) {
        ok = Succeed();
    } else if (errno == EXDEV) {
        ok = CopyAcross(src.host, dst.host, st);
    } else if (errno == EEXIST) {
        // On a file system that ignores case the old and new spellings are one name.
        if (src.host != dst.host && PlatFold(src.host) == PlatFold(dst.host) &&
            rename(src.host.c_str(), dst.host.c_str()) == 0)
            ok = Succeed();
        else
            ok = Fail(PLATERR_ALREADY_EXISTS);
    } else if (errno == EINVAL || errno == ENOSYS) {
        ok = PlaceWithoutReplacing(src.host, dst.host) ? Succeed()
                                                       : (errno == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : FailErrno());
    } else {
        ok = FailErrno();
    }
    PlatForgetFolder(ParentOf(src.host));
    PlatForgetFolder(ParentOf(dst.host));
    if (S_ISDIR(st.st_mode))
        PlatForgetFolder(src.host);
    return ok;
}

namespace {

// Brings a file's or a folder's data and entries to the disk; file systems
// that cannot (EINVAL) have nothing to wait for.
bool SyncPath(const std::string& host, int flags)
{
    int fd = open(host.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    int e = errno;
    close(fd);
    errno = e;
    return ok;
}

}  // namespace

bool PlatReplaceFile(const char* from, const char* to)
{
    TResolved src, dst;
    uint32_t err = PlatResolve(from, PlatFind::Existing, &src);
    if (err != PLATERR_NONE)
        return Fail(err);
    err = PlatResolve(to, PlatFind::NewLeaf, &dst);
    if (err != PLATERR_NONE)
        return Fail(err);
    struct stat st;
    if (lstat(src.host.c_str(), &st) != 0)
        return FailErrno();
    if (!S_ISREG(st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    if (dst.exists) {
        struct stat dt;
        if (lstat(dst.host.c_str(), &dt) != 0)
            return FailErrno();
        if (S_ISDIR(dt.st_mode))
            return Fail(PLATERR_ACCESS_DENIED);
        if (OpenAnywhere(dst.host, dt))
            return Fail(PLATERR_SHARING_VIOLATION);
    }
    if (!SyncPath(src.host, O_RDONLY))
        return FailErrno();
    if (rename(src.host.c_str(), dst.host.c_str()) != 0)
        return FailErrno();
    PlatForgetFolder(ParentOf(src.host));
    PlatForgetFolder(ParentOf(dst.host));
    // The rename is only lasting once the folder is: a crash before that may
    // bring back the old entry, which is still a whole file.
    if (!SyncPath(ParentOf(dst.host), O_RDONLY | O_DIRECTORY))
        return FailErrno();
    return Succeed();
}

bool PlatCreateDir(const char* path)
{
    TResolved r;
    uint32_t err = PlatResolve(path, PlatFind::NewLeaf, &r);
    if (err != PLATERR_NONE)
        return Fail(err);
    if (r.exists)
        return Fail(PLATERR_ALREADY_EXISTS);
    if (mkdir(r.host.c_str(), 0777) != 0)
        return errno == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : FailErrno();
    PlatForgetFolder(ParentOf(r.host));
    return Succeed();
}

bool PlatRemoveDir(const char* path)
{
    TResolved r;
    struct stat st;
    if (!ResolveEntry(path, &r, &st))
        return false;
    if (!S_ISDIR(st.st_mode))
        return Fail(PLATERR_DIRECTORY);
    if (rmdir(r.host.c_str()) != 0)
        return (errno == ENOTEMPTY || errno == EEXIST) ? Fail(PLATERR_DIR_NOT_EMPTY) : FailErrno();
    PlatForgetFolder(r.host);
    PlatForgetFolder(ParentOf(r.host));
    return Succeed();
}

// ---------------------------------------------------------------------------
// Enumeration

PLATFIND PlatFindFirst(const char* pattern, TPlatFindData* data)
{
    TPlatPath p;
    uint32_t err = PlatSplitPath(pattern, PlatCurrentContext(pattern), true, &p);
    if (err != PLATERR_NONE || p.parts.empty()) {
        Fail(err != PLATERR_NONE ? err : PLATERR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string wild = p.parts.back();
    p.parts.pop_back();
    TResolved folder;
    err = PlatResolveParts(p, PlatFind::Existing, &folder);
    struct stat st;
    if (err == PLATERR_FILE_NOT_FOUND)
        err = PLATERR_PATH_NOT_FOUND;
    if (err == PLATERR_NONE && (stat(folder.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        err = PLATERR_PATH_NOT_FOUND;
    if (err != PLATERR_NONE) {
        Fail(err);
        return nullptr;
    }
    DIR* d = opendir(folder.host.c_str());
    if (!d) {
        FailErrno();
        return nullptr;
    }
    auto* h = new TPlatFind;
    std::vector<TPlatFindData> dots;
    int dfd = dirfd(d);
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (!PlatMatchWild(wild.c_str(), name) || std::strlen(name) >= sizeof(TPlatFindData::name))
            continue;
        struct stat es;
        if (fstatat(dfd, name, &es, 0) != 0 && fstatat(dfd, name, &es, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        TPlatFindData fd{};
        fd.attrib = AttributesOf(name, es);
        fd.size = S_ISDIR(es.st_mode) ? 0 : static_cast<uint64_t>(es.st_size);
        std::strcpy(fd.name, name);
        bool dot = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        (dot ? dots : h->entries).push_back(fd);
    }
    closedir(d);
    std::sort(dots.begin(), dots.end(),
              [](const TPlatFindData& a, const TPlatFindData& b) { return std::strlen(a.name) < std::strlen(b.name); });
    std::sort(h->entries.begin(), h->entries.end(),
              [](const TPlatFindData& a, const TPlatFindData& b) { return PlatNameLess(a.name, b.name); });
    h->entries.insert(h->entries.begin(), dots.begin(), dots.end());
    if (h->entries.empty()) {
        delete h;
        Fail(PLATERR_FILE_NOT_FOUND);
        return nullptr;
    }
    *data = h->entries[0];
    h->next = 1;
    Succeed();
    return h;
}

bool PlatFindNext(PLATFIND h, TPlatFindData* data)
{
    if (!h)
        return Fail(PLATERR_INVALID_PARAMETER);
    if (h->next >= h->entries.size())
        return Fail(PLATERR_NO_MORE_FILES);
    *data = h->entries[h->next++];
    return Succeed();
}

bool PlatFindClose(PLATFIND h)
{
    if (!h)
        return Fail(PLATERR_INVALID_PARAMETER);
    delete h;
    return Succeed();
}

// ---------------------------------------------------------------------------
// Special folders and volumes

uint32_t PlatGetFullPath(const char* path, std::string* out)
{
    TPlatPath p;
    uint32_t err = PlatSplitPath(path, PlatCurrentContext(path), true, &p);
    if (err != PLATERR_NONE)
        return err;
    *out = PlatJoinWinPath(p);
    size_t len = std::strlen(path);
    bool trailing = len > 0 && (path[len - 1] == '\\' || path[len - 1] == '/');
    if (trailing && !p.parts.empty())
        *out += p.drive ? '\\' : '/';
    return PLATERR_NONE;
}

std::string PlatGetWindowsDir()
{
    std::string why;
    std::string host = PlatWindowsFolder(&why);
    if (host.empty()) {
        std::fprintf(stderr, "The Windows folder has no place: %s\n", why.c_str());
        return host;
    }
    return PlatHostToWin(host);
}

std::string PlatGetCurrentDir()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) ? PlatHostToWin(buf) : std::string();
}

std::string PlatGetModuleFileName()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    buf[n] = 0;
    return PlatHostToWin(buf);
}

bool PlatGetDiskFree(const char* root, TPlatDiskFree* out)
{
    if (PlatGetDriveType(root) == PLAT_DRIVE_NO_ROOT)
        return Fail(PLATERR_PATH_NOT_FOUND);
    TResolved r;
    uint32_t err = PlatResolve(root, PlatFind::Existing, &r);
    if (err != PLATERR_NONE)
        return Fail(err);
    struct statvfs vfs;
    if (statvfs(r.host.c_str(), &vfs) != 0)
        return FailErrno();
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    out->bytesPerCluster = unit;
    out->freeClusters = vfs.f_bavail;
    out->totalClusters = vfs.f_blocks;
    out->availBytes = static_cast<uint64_t>(vfs.f_bavail) * unit;
    out->totalBytes = static_cast<uint64_t>(vfs.f_blocks) * unit;
    return Succeed();
}
