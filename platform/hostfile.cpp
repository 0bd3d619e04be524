#include "platform/hostfile.h"

#include "platform/automation.h"
#include "platform/beneath.h"
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_set>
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

// The host path of rel below a drive's folder.
std::string HostOf(const TPlatRoot& root, const char* rel)
{
    if (!*rel)
        return root.host.empty() ? std::string("/") : std::string(root.host);
    return std::string(root.host) + "/" + rel;
}

// A name in a folder opened beneath its drive: what the *at calls take, so
// that no step of an operation goes through a link that leads outside.
struct TEntry {
    TResolved r;
    int dir = -1;      // the folder holding it (closed with the entry unless it is the drive's own)
    std::string leaf;  // its name there
    struct stat st{};  // what it is, links not followed (when r.exists)

    TEntry() = default;
    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;
    ~TEntry()
    {
        if (dir >= 0 && dir != r.root.fd)
            close(dir);
    }
};

// ---------------------------------------------------------------------------
// Sharing within the process. Opens that hold share markers (below) find
// each other through them as they find other processes' opens, so a file's
// identity is needed only for opens without markers (write-only handles,
// file systems without such locks) and, when markers conflict, to tell an
// open of ours from another process's. It is read (fstat) when first needed
// and kept with the open.

using TFileKey = std::pair<dev_t, ino_t>;

struct TOpenRec {
    bool used = false;
    uint32_t access = 0;
    uint32_t share = 0;
    bool markers = false;  // holds share markers
    bool keyed = false;
    TFileKey key{};
};

std::mutex g_openLock;
std::vector<TOpenRec> g_opens;  // every open of a regular file, by descriptor
size_t g_unmarked = 0;          // opens without markers among them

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

// The identity of the file open as fd; false when it cannot be read.
bool KeyOf(int fd, TOpenRec* rec)
{
    if (!rec->keyed) {
        struct stat st;
        if (fstat(fd, &st) != 0)
            return false;
        rec->key = {st.st_dev, st.st_ino};
        rec->keyed = true;
    }
    return true;
}

// Whether an open of ours of the file key refuses an open for access with
// share (only those without markers when unmarkedOnly). g_openLock is held.
[[gnu::noinline]] bool RefusedInProcess(const TFileKey& key, uint32_t access, uint32_t share, bool unmarkedOnly)
{
    for (size_t fd = 0; fd < g_opens.size(); ++fd) {
        TOpenRec& rec = g_opens[fd];
        if (!rec.used || (unmarkedOnly && rec.markers))
            continue;
        if (KeyOf(static_cast<int>(fd), &rec) && rec.key == key && !SharesWith(access, share, rec))
            return true;
    }
    return false;
}

// Drops the record of descriptor fd, if there is one. g_openLock is held.
void ForgetOpenLocked(int fd)
{
    if (fd < 0 || static_cast<size_t>(fd) >= g_opens.size() || !g_opens[static_cast<size_t>(fd)].used)
        return;
    if (!g_opens[static_cast<size_t>(fd)].markers)
        --g_unmarked;
    g_opens[static_cast<size_t>(fd)] = TOpenRec{};
}

// Whether an open of ours without markers has the file open; those with
// markers are seen by their markers.
bool OpenInProcess(const TFileKey& key)
{
    std::lock_guard<std::mutex> lock(g_openLock);
    if (!g_unmarked)
        return false;
    for (const TOpenRec& rec : g_opens)
        if (rec.used && !rec.markers && rec.keyed && rec.key == key)
            return true;
    return false;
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

// Random pauses of the back-off below. Seeded per process from its id and
// the clock: two programs started together (or a seed shared by every
// process, as the C library's rand has) would pause alike and collide again.
uint32_t BackOffRandom()
{
    thread_local uint64_t state = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t seed = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                        (static_cast<uint64_t>(now.tv_sec) << 20);
        return seed | 1;
    }();
    // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
}

enum class Claim { Held, Refused, Unsupported };

// One try: the markers mine are placed, then those of others asked for;
// Refused (with none of mine left) when one of those is held.
Claim ClaimOnce(int fd, unsigned mine, unsigned others)
{
    struct flock fl;
    if (!ForRuns(mine, [&](int first, int count) { return MarkerCall(fd, F_OFD_SETLK, &fl, F_RDLCK, first, count); })) {
        DropMarkers(fd);
        return Claim::Unsupported;
    }
    if (ForRuns(others, [&](int first, int count) { return !MarkersHeld(fd, first, count); }))
        return Claim::Held;
    DropMarkers(fd);
    return Claim::Refused;
}

// After a first try found a conflicting marker: two opens racing each other
// both see the other's markers, so unless the other is an open of ours (no
// race to wait out), back off a little so that one of them gets through.
template <class Ours>
[[gnu::noinline, gnu::cold]] Claim ClaimAfterConflict(int fd, unsigned mine, unsigned others, Ours ours)
{
    if (ours())
        return Claim::Refused;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        timespec pause{0, 500000 + static_cast<long>(BackOffRandom() % 2000000)};
        nanosleep(&pause, nullptr);
        const Claim claim = ClaimOnce(fd, mine, others);
        if (claim != Claim::Refused)
            return claim;
    }
    return Claim::Refused;
}

// Refused when another open conflicts; Unsupported (nothing held) on a file
// system without such locks. ours() tells whether a conflicting open is one
// of this process's.
template <class Ours>
Claim ClaimAcrossProcesses(int fd, uint32_t access, uint32_t share, Ours ours)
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
    const Claim claim = ClaimOnce(fd, mine, others);
    if (claim != Claim::Refused) [[likely]]
        return claim;
    return ClaimAfterConflict(fd, mine, others, ours);
}

// Whether some other process (or another open of ours) has the file open.
bool OpenAnywhere(const TEntry& e)
{
    return e.r.exists && S_ISREG(e.st.st_mode) && PlatFileInUseAt(e.dir, e.leaf.c_str());
}

}  // namespace

bool PlatFileInUseAt(int dirFd, const char* name)
{
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (OpenInProcess({st.st_dev, st.st_ino}))
        return true;
    int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool held = MarkersHeld(fd, 0, MARKERS);
    close(fd);
    return held;
}

namespace {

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
// The hidden name carries the mover's process id, so a copy left behind by a
// mover that was killed is known as such and removed by the next move into
// that folder.

std::atomic<unsigned> g_tempCounter{0};
constexpr char kTempMark[] = ".~mv";

bool PlaceWithoutReplacing(int fromDir, const std::string& from, int toDir, const std::string& to)
{
    if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: a hard link never
    // replaces; without links, check and rename.
    if (linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
        unlinkat(fromDir, from.c_str(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat st;
    if (fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0;
}

// Removes the hidden copies in the folder whose mover no longer runs.
void RemoveStaleTemps(int dir)
{
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0)
            close(fd);
        return;
    }
    const size_t mark = sizeof(kTempMark) - 1;
    std::vector<std::string> stale;
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        if (std::strncmp(name, kTempMark, mark) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name + mark, &end, 10);
        if (end == name + mark || *end != '-' || pid <= 0 || pid == getpid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            stale.emplace_back(name);
    }
    for (const auto& name : stale) {
        struct stat st;
        if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

bool CopyAcross(const TEntry& src, const TEntry& dst)
{
    const struct stat& st = src.st;
    if (S_ISDIR(st.st_mode))
        return Fail(PLATERR_NOT_SAME_DEVICE);
    RemoveStaleTemps(dst.dir);
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t n = readlinkat(src.dir, src.leaf.c_str(), target, sizeof(target) - 1);
        if (n < 0)
            return FailErrno();
        target[n] = 0;
        if (symlinkat(target, dst.dir, dst.leaf.c_str()) != 0)
            return errno == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : FailErrno();
        if (unlinkat(src.dir, src.leaf.c_str(), 0) != 0) {
            int e = errno;
            unlinkat(dst.dir, dst.leaf.c_str(), 0);
            errno = e;
            return FailErrno();
        }
        return Succeed();
    }
    if (!S_ISREG(st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    std::string tmp = std::string(kTempMark) + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter++) +
                      "-" + dst.leaf;
    int in = openat(src.dir, src.leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0)
        return FailErrno();
    int out = openat(dst.dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
        unlinkat(dst.dir, tmp.c_str(), 0);
        return false;
    }
    if (!PlaceWithoutReplacing(dst.dir, tmp, dst.dir, dst.leaf)) {
        int e = errno;
        unlinkat(dst.dir, tmp.c_str(), 0);
        return e == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : Fail(PlatErrorFromErrno(e));
    }
    if (unlinkat(src.dir, src.leaf.c_str(), 0) != 0) {
        // Leave things as they were rather than with two copies.
        int e = errno;
        unlinkat(dst.dir, dst.leaf.c_str(), 0);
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

namespace {

// A socket (or a FIFO without a peer) answers an open with ENXIO: not a
// missing medium, but no file.
uint32_t OpenError(int e) { return e == ENXIO ? PLATERR_ACCESS_DENIED : PlatErrorFromErrno(e); }

// Paths whose names were found only without regard to case, as given (the
// drive letter, then the names below it up to the first that is spelled
// otherwise on disk): an open of a path that starts so asks the folders'
// listings at once instead of first asking for a spelling that is not there.
// It is only a guess of where to look: a listing answers with the exact
// spelling whenever the folder has it.
// Looked up by views of one key string, so asking costs no string per start.
struct TKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};
std::mutex g_blindLock;
std::unordered_set<std::string, TKeyHash, std::equal_to<>> g_caseBlind;
std::atomic<bool> g_anyCaseBlind{false};  // g_caseBlind is not empty
constexpr size_t kMaxCaseBlind = 1024;

// Every open asks whether its path starts with a key, most of them of a
// process that has some keys (a game whose files were named on a system that
// ignores case), and nearly all are told no. The filter tells them without
// the lock: a bit for the hash of each key in the set (FNV-1a, which a path's
// starts give one after the other), set while the key is there and drawn
// again when keys leave. A bit that is set sends the open to the set itself.
std::array<std::atomic<uint64_t>, 64> g_blindFilter{};
constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;

uint64_t FnvStep(uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull; }

uint64_t KeyHash(std::string_view key)
{
    uint64_t h = kFnvBasis;
    for (char c : key)
        h = FnvStep(h, c);
    return h;
}

// The filter's word and bit for a hash (its top 12 bits).
std::atomic<uint64_t>& FilterWord(uint64_t h) { return g_blindFilter[h >> 58]; }
uint64_t FilterBit(uint64_t h) { return 1ull << ((h >> 52) & 63); }

void AddToFilter(std::string_view key)
{
    const uint64_t h = KeyHash(key);
    FilterWord(h).fetch_or(FilterBit(h), std::memory_order_relaxed);
}

// Sets the bit of every key in the set, and no other. g_blindLock is held.
void DrawFilterLocked()
{
    for (auto& word : g_blindFilter)
        word.store(0, std::memory_order_relaxed);
    for (const std::string& key : g_caseBlind)
        AddToFilter(key);
}

// The keys of the path's starts: the drive letter and the names up to each
// separator and to the end, as views of one string.
template <class Fn>
bool AnyStart(char drive, std::string_view rel, Fn fn)
{
    char near[256];
    std::string far;
    char* whole = near;
    if (rel.size() + 1 > sizeof(near)) {
        far.resize(rel.size() + 1);
        whole = far.data();
    }
    whole[0] = drive;
    std::memcpy(whole + 1, rel.data(), rel.size());
    const std::string_view all(whole, rel.size() + 1);
    for (size_t at = 0; at <= rel.size(); ++at)
        if ((at == rel.size() || rel[at] == '/') && fn(all.substr(0, at + 1)))
            return true;
    return false;
}

// Whether the filter has the hash of a key of the path's starts (those of
// AnyStart).
bool AnyStartInFilter(char drive, std::string_view rel)
{
    uint64_t h = FnvStep(kFnvBasis, drive);
    for (size_t at = 0;; ++at) {
        if ((at == rel.size() || rel[at] == '/') &&
            (FilterWord(h).load(std::memory_order_relaxed) & FilterBit(h)))
            return true;
        if (at == rel.size())
            return false;
        h = FnvStep(h, rel[at]);
    }
}

bool WasCaseBlind(char drive, std::string_view rel)
{
    // Most processes never open a name whose case differs.
    if (!g_anyCaseBlind.load(std::memory_order_acquire) || !AnyStartInFilter(drive, rel))
        return false;
    std::lock_guard<std::mutex> lock(g_blindLock);
    return AnyStart(drive, rel, [](std::string_view key) { return g_caseBlind.find(key) != g_caseBlind.end(); });
}

// given: the names as the path spelled them; found: as they are on disk.
void NoteCaseBlind(char drive, std::string_view given, std::string_view found)
{
    std::lock_guard<std::mutex> lock(g_blindLock);
    if (found == given) {
        bool erased = false;
        AnyStart(drive, given, [&](std::string_view key) {
            if (auto it = g_caseBlind.find(key); it != g_caseBlind.end()) {
                g_caseBlind.erase(it);
                erased = true;
            }
            return false;
        });
        if (erased)
            DrawFilterLocked();
        g_anyCaseBlind.store(!g_caseBlind.empty(), std::memory_order_release);
        return;
    }
    size_t end = 0;
    while (end < given.size() && end < found.size() && given[end] == found[end])
        ++end;
    while (end < given.size() && given[end] != '/')
        ++end;
    if (g_caseBlind.size() >= kMaxCaseBlind) {
        g_caseBlind.clear();
        DrawFilterLocked();
    }
    const std::string key = std::string(1, drive).append(given.substr(0, end));
    g_caseBlind.insert(key);
    AddToFilter(key);
    g_anyCaseBlind.store(true, std::memory_order_release);
}

// A path to open: its drive and the names below it as written. It is taken
// apart into names only when they must be looked up without regard to case
// (a plain path is not split for the common open at all). The names of a
// plain path are kept on the stack, which the open touches anyway, rather
// than in a buffer of their own (see PlatCreateFile).
struct TOpenPath {
    const char* given = nullptr;
    char drive = 0;
    const char* rel = "";  // below the drive's folder, '/' between names
    size_t relLen = 0;
    TPlatPath parts;
    bool split = false;
    std::string splitRel;  // rel of a path that was split
    char near[512];

    explicit TOpenPath(const char* path) : given(path) {}
    TOpenPath(const TOpenPath&) = delete;
    TOpenPath& operator=(const TOpenPath&) = delete;

    std::string_view Rel() const { return {rel, relLen}; }

    // The drive and the names below it; the error of a malformed path.
    uint32_t Take()
    {
        relLen = PlatPlainRelPath(given, &drive, near, sizeof(near));
        if (relLen) {
            rel = near;
            return PLATERR_NONE;
        }
        return TakeBySplit();
    }

    const TPlatPath& Parts()
    {
        if (!split)
            PlatSplitPath(given, PlatCurrentContext(given), false, &parts);
        split = true;
        return parts;
    }

private:
    [[gnu::noinline, gnu::cold]] uint32_t TakeBySplit()
    {
        uint32_t err = PlatSplitPath(given, PlatCurrentContext(given), false, &parts);
        split = true;
        drive = parts.drive;
        splitRel = PlatRelPath(parts);
        rel = splitRel.c_str();
        relLen = splitRel.size();
        return err;
    }
};

// The name of p looked up without regard to case (OpenNamed's way when the
// spelling given is not there), and opened or created.
[[gnu::noinline, gnu::cold]] int OpenFound(TOpenPath& p, const TPlatRoot& root, uint32_t creation, int flags,
                                           std::string* found, bool* created, bool* regular)
{
    const bool reading = creation == PLAT_OPEN_EXISTING;
    TResolved r;
    uint32_t err = PlatResolveParts(p.Parts(), reading ? PlatFind::Existing : PlatFind::NewLeaf, &r, true);
    if (reading && err == PLATERR_NONE)
        NoteCaseBlind(p.drive, p.Rel(), r.rel);
    if (err != PLATERR_NONE)
        return Fail(err), -1;
    if (r.exists && creation == PLAT_CREATE_NEW)
        return Fail(PLATERR_FILE_EXISTS), -1;
    *found = std::move(r.rel);
    *regular = r.regular;
    if (!r.exists) {
        flags |= O_CREAT | (creation == PLAT_CREATE_NEW ? O_EXCL : 0);
        *created = true;
    }
    int fd = PlatOpenBeneath(root.fd, root.host, *found, flags, 0666);
    if (fd < 0)
        return Fail(OpenError(errno)), -1;
    return fd;
}

// Opens the file that p names: the spelling given is tried first, and names
// are looked up without regard to case only when it is not there (or was
// not there the last time), so the common open costs one lookup from the
// drive's folder. Beneath that folder in both cases. *found gets the name
// below the drive that the lookup found (empty when the name as given was
// opened), *created whether the file is new, *regular whether the lookup saw
// a regular file there.
[[gnu::hot]] int OpenNamed(TOpenPath& p, const TPlatRoot& root, uint32_t creation, int flags, std::string* found,
                           bool* created, bool* regular)
{
    *created = *regular = false;
    found->clear();
    const bool reading = creation == PLAT_OPEN_EXISTING;
    if (!reading || !WasCaseBlind(p.drive, p.Rel())) {
        int fd = PlatOpenBeneath(root.fd, root.host, p.rel, flags);
        if (fd >= 0 && creation != PLAT_CREATE_NEW) [[likely]]
            return fd;
        if (fd >= 0) {
            close(fd);
            return Fail(PLATERR_FILE_EXISTS), -1;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return Fail(OpenError(errno)), -1;
    }
    return OpenFound(p, root, creation, flags, found, created, regular);
}

[[gnu::noinline, gnu::cold]] void GrowOpens(size_t count) { g_opens.resize(count); }

// Records the open of fd (of a regular file, st its look when keyed) and
// places its share markers; false, with nothing recorded, when an open of
// this process or another refuses it.
[[gnu::hot]] bool Admit(int fd, uint32_t access, uint32_t share, bool markers, bool keyed, const struct stat& st)
{
    std::lock_guard<std::mutex> lock(g_openLock);
    // A record still standing at this descriptor belongs to a handle
    // closed behind the service's back.
    ForgetOpenLocked(fd);
    if (static_cast<size_t>(fd) >= g_opens.size()) [[unlikely]]
        GrowOpens(static_cast<size_t>(fd) + 1);
    TOpenRec rec{true, access, share, markers, keyed, keyed ? TFileKey{st.st_dev, st.st_ino} : TFileKey{}};
    auto refusedHere = [&](bool unmarkedOnly) {
        return KeyOf(fd, &rec) && RefusedInProcess(rec.key, access, share, unmarkedOnly);
    };
    const Claim claim =
        markers ? ClaimAcrossProcesses(fd, access, share, [&] { return refusedHere(false); }) : Claim::Unsupported;
    bool ok = claim != Claim::Refused;
    if (claim == Claim::Held)
        ok = !g_unmarked || !refusedHere(true);
    else if (claim == Claim::Unsupported)
        ok = !refusedHere(false);
    if (!ok)
        return false;
    rec.markers = claim == Claim::Held;
    if (!rec.markers) {
        KeyOf(fd, &rec);
        ++g_unmarked;
    }
    g_opens[static_cast<size_t>(fd)] = rec;
    return true;
}

// Empties the file just opened as fd (rel below root), when it held
// anything; false, with fd closed, when it cannot be emptied.
[[gnu::noinline]] bool EmptyOpened(int fd, const TPlatRoot& root, const char* rel, uint32_t access)
{
    int wfd = (access & PLAT_ACCESS_WRITE) ? fd : PlatOpenBeneath(root.fd, root.host, rel, O_WRONLY | O_NOFOLLOW);
    int rc = wfd >= 0 ? ftruncate(wfd, 0) : -1;
    int e = errno;
    if (wfd >= 0 && wfd != fd)
        close(wfd);
    if (rc != 0) {
        PlatCloseFile(fd);
        return Fail(PlatErrorFromErrno(e));
    }
    return true;
}

// A file was made there: the folder's listing is out of date.
[[gnu::noinline]] void ForgetFolderOf(const TPlatRoot& root, const char* rel)
{
    PlatForgetFolder(PlatHostFolderOf(HostOf(root, rel)));
}

[[gnu::noinline, gnu::cold]] PLATFILE FailOpen(uint32_t err)
{
    Fail(err);
    return PLATFILE_INVALID;
}

}  // namespace

// An open is its system calls and the work between them. A system call leaves
// the processor's caches, buffers and predictors cold for the code after it,
// which therefore costs several times what it costs in a loop, and more for
// every page of code or data it touches: so the common open's path is short,
// its rare cases are out of line (cold), and the functions on it, here and in
// the file layer, are marked hot, which puts them side by side in the hot
// text section.
[[gnu::hot]] PLATFILE PlatCreateFile(const char* path, uint32_t access, uint32_t share, uint32_t creation,
                                     uint32_t hint)
{
    if (creation != PLAT_CREATE_NEW && creation != PLAT_CREATE_ALWAYS && creation != PLAT_OPEN_EXISTING)
        return FailOpen(PLATERR_INVALID_PARAMETER);
    TOpenPath p(path);
    TPlatRoot root;
    uint32_t err = p.Take();
    if (err == PLATERR_NONE)
        err = p.drive ? PlatDriveRoot(p.drive, &root) : PLATERR_PATH_NOT_FOUND;
    if (err == PLATERR_NONE && p.relLen == 0)
        err = PLATERR_ACCESS_DENIED;  // a drive's root is a folder
    // A CD takes nothing: opening for writing or creating fails as it
    // fails on the disc, before the host file system is asked.
    if (err == PLATERR_NONE && root.type == PLAT_DRIVE_CDROM &&
        ((access & PLAT_ACCESS_WRITE) || creation != PLAT_OPEN_EXISTING))
        err = PLATERR_WRITE_PROTECT;
    if (err != PLATERR_NONE) [[unlikely]]
        return FailOpen(err);
    // O_NONBLOCK: opening a FIFO or a device must not wait for a peer; only
    // regular files are kept, and on those the flag changes nothing.
    int flags = O_NONBLOCK | O_NOCTTY | ((access & PLAT_ACCESS_WRITE) ? O_RDWR : O_RDONLY);
    bool markers = true, created = false, regular = false;
    std::string found;
    if (creation != PLAT_OPEN_EXISTING)
        autoimpl::Change("create", path);
    int fd = OpenNamed(p, root, creation, flags, &found, &created, &regular);
    if (fd < 0 && PlatGetLastError() == PLATERR_ACCESS_DENIED && access == PLAT_ACCESS_WRITE) {
        // Writable but not readable: no markers can be placed on such a handle.
        fd = OpenNamed(p, root, creation, (flags & ~O_RDWR) | O_WRONLY, &found, &created, &regular);
        markers = false;
    }
    if (fd < 0)
        return PLATFILE_INVALID;
    const char* rel = found.empty() ? p.rel : found.c_str();
    // Folders, FIFOs, sockets and devices are no files to a program. An
    // existing name that its folder's listing showed as a file was just
    // looked at; every other open looks at what it opened.
    struct stat st;  // filled by the look only: clearing it first is work for nothing
    const bool looked = creation != PLAT_OPEN_EXISTING || !regular;
    if (looked && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) [[unlikely]] {
        close(fd);
        return FailOpen(PLATERR_ACCESS_DENIED);
    }
    if (!Admit(fd, access, share, markers, looked, st)) [[unlikely]] {
        close(fd);
        return FailOpen(PLATERR_SHARING_VIOLATION);
    }
    // Emptying waits until the sharing check has passed: a file someone else
    // holds must not lose its contents to an open that then fails.
    if (creation == PLAT_CREATE_ALWAYS && !created && st.st_size != 0 && !EmptyOpened(fd, root, rel, access))
        return PLATFILE_INVALID;
    if (hint == PLAT_HINT_SEQUENTIAL)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (hint == PLAT_HINT_RANDOM)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (created)
        ForgetFolderOf(root, rel);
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
    autoimpl::ChangeByFd("write", f);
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
    if (static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull) {
        Fail(PLATERR_FILE_TOO_LARGE);
        return 0xFFFFFFFFu;
    }
    Succeed();
    return static_cast<uint32_t>(st.st_size);
}

bool PlatSetFilePos(PLATFILE f, uint64_t pos)
{
    if (pos > static_cast<uint64_t>(INT64_MAX))
        return Fail(PLATERR_INVALID_PARAMETER);
    if (lseek(f, static_cast<off_t>(pos), SEEK_SET) < 0)
        return FailErrno();
    return Succeed();
}

bool PlatFlushFile(PLATFILE f)
{
    if (fsync(f) != 0 && errno != EINVAL)
        return FailErrno();  // devices and pipes have nothing to flush
    return Succeed();
}

bool PlatSetEndOfFile(PLATFILE f)
{
    autoimpl::ChangeByFd("truncate", f);
    off_t pos = lseek(f, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f, pos) != 0)
        return FailErrno();
    return Succeed();
}

bool PlatCopyExecBits(PLATFILE from, PLATFILE to)
{
    struct stat src, dst;
    if (fstat(from, &src) != 0 || fstat(to, &dst) != 0)
        return FailErrno();
    // Execute only where reading is allowed: a program nobody may read
    // cannot run either.
    const mode_t readers = (dst.st_mode & 0444) >> 2;
    const mode_t mode = (dst.st_mode & 07777 & ~0111) | (src.st_mode & 0111 & readers);
    if (mode != (dst.st_mode & 07777) && fchmod(to, mode) != 0)
        return FailErrno();
    return Succeed();
}

[[gnu::hot]] bool PlatCloseFile(PLATFILE f)
{
    {
        std::lock_guard<std::mutex> lock(g_openLock);
        ForgetOpenLocked(f);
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
    int fd = PlatOpenBeneath(r.root.fd, r.root.host, r.rel, O_PATH);
    struct stat st;
    bool file = fd >= 0 && fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (fd >= 0)
        close(fd);
    return file;
}

namespace {

// Resolves path and opens the folder that holds it beneath the drive; the
// entry itself is looked at without following a link. A drive's root has no
// folder to be a name in: PLATERR_ACCESS_DENIED.
bool OpenEntry(const char* path, PlatFind how, TEntry* e)
{
    uint32_t err = PlatResolve(path, how, &e->r);
    if (err != PLATERR_NONE)
        return Fail(err);
    // Every caller changes the folder (delete, move, replace, make or
    // remove a folder), which a CD refuses.
    if (e->r.root.type == PLAT_DRIVE_CDROM)
        return Fail(PLATERR_WRITE_PROTECT);
    const std::string& rel = e->r.rel;
    if (rel.empty())
        return Fail(PLATERR_ACCESS_DENIED);
    size_t slash = rel.rfind('/');
    e->leaf = slash == std::string::npos ? rel : rel.substr(slash + 1);
    if (slash == std::string::npos)
        e->dir = e->r.root.fd;
    else
        e->dir = PlatOpenBeneath(e->r.root.fd, e->r.root.host, rel.substr(0, slash), O_PATH | O_DIRECTORY);
    if (e->dir < 0)
        return FailErrno();
    if (e->r.exists && fstatat(e->dir, e->leaf.c_str(), &e->st, AT_SYMLINK_NOFOLLOW) != 0)
        return FailErrno();
    return true;
}

// Both ends of a move or replace: the source exists, the target may.
bool OpenPair(const char* from, const char* to, TEntry* src, TEntry* dst)
{
    return OpenEntry(from, PlatFind::Existing, src) && OpenEntry(to, PlatFind::NewLeaf, dst);
}

// Brings the folder's entries to the disk; file systems that cannot
// (EINVAL) have nothing to wait for.
bool SyncFolder(int dir)
{
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    int e = errno;
    close(fd);
    errno = e;
    return ok;
}

}  // namespace

bool PlatDeleteFile(const char* path)
{
    TEntry e;
    if (!OpenEntry(path, PlatFind::Existing, &e))
        return false;
    if (S_ISDIR(e.st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    if (OpenAnywhere(e))
        return Fail(PLATERR_SHARING_VIOLATION);
    autoimpl::Change("delete", e.r.host);
    if (unlinkat(e.dir, e.leaf.c_str(), 0) != 0)
        return FailErrno();
    PlatForgetFolder(PlatHostFolderOf(e.r.host));
    return Succeed();
}

bool PlatMoveFile(const char* from, const char* to)
{
    TEntry src, dst;
    if (!OpenPair(from, to, &src, &dst))
        return false;
    const struct stat& st = src.st;
    if (dst.r.exists) {
        bool same = dst.st.st_dev == st.st_dev && dst.st.st_ino == st.st_ino;
        if (!same)
            return Fail(PLATERR_ALREADY_EXISTS);
        // Only the case of the name changes: spell the new name as given.
        TPlatPath parts;
        PlatSplitPath(to, PlatCurrentContext(to), false, &parts);
        if (!parts.parts.empty())
            dst.leaf = parts.parts.back();
        dst.r.host = PlatHostFolderOf(dst.r.host) + "/" + dst.leaf;
        if (src.r.host == dst.r.host)
            return Succeed();
    }
    if (S_ISDIR(st.st_mode)) {
        std::string below = src.r.host + "/";
        if (dst.r.host.compare(0, below.size(), below) == 0)
            return Fail(PLATERR_ACCESS_DENIED);  // a folder cannot move into itself
    }
    if (OpenAnywhere(src))
        return Fail(PLATERR_SHARING_VIOLATION);
    autoimpl::Change("move", dst.r.host);
    bool ok;
    if (renameat2(src.dir, src.leaf.c_str(), dst.dir, dst.leaf.c_str(), RENAME_NOREPLACE) == 0) {
        ok = Succeed();
    } else if (errno == EXDEV) {
        ok = CopyAcross(src, dst);
    } else if (errno == EEXIST) {
        // On a file system that ignores case the old and new spellings are one name.
        if (src.r.host != dst.r.host && PlatFold(src.r.host) == PlatFold(dst.r.host) &&
            renameat(src.dir, src.leaf.c_str(), dst.dir, dst.leaf.c_str()) == 0)
            ok = Succeed();
        else
            ok = Fail(PLATERR_ALREADY_EXISTS);
    } else if (errno == EINVAL || errno == ENOSYS) {
        ok = PlaceWithoutReplacing(src.dir, src.leaf, dst.dir, dst.leaf)
                 ? Succeed()
                 : (errno == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : FailErrno());
    } else {
        ok = FailErrno();
    }
    PlatForgetFolder(PlatHostFolderOf(src.r.host));
    PlatForgetFolder(PlatHostFolderOf(dst.r.host));
    return ok;
}

bool PlatReplaceFile(const char* from, const char* to)
{
    TEntry src, dst;
    if (!OpenPair(from, to, &src, &dst))
        return false;
    if (!S_ISREG(src.st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    if (dst.r.exists && S_ISDIR(dst.st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    if (OpenAnywhere(dst))
        return Fail(PLATERR_SHARING_VIOLATION);
    int fd = openat(src.dir, src.leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return FailErrno();
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    int e = errno;
    close(fd);
    if (!synced)
        return Fail(PlatErrorFromErrno(e));
    autoimpl::Change("replace", dst.r.host);
    if (renameat(src.dir, src.leaf.c_str(), dst.dir, dst.leaf.c_str()) != 0)
        return FailErrno();
    PlatForgetFolder(PlatHostFolderOf(src.r.host));
    PlatForgetFolder(PlatHostFolderOf(dst.r.host));
    // The rename is only lasting once the folder is: a crash before that may
    // bring back the old entry, which is still a whole file.
    if (!SyncFolder(dst.dir))
        return FailErrno();
    return Succeed();
}

bool PlatLinkFile(const char* from, const char* to)
{
    TEntry src, dst;
    if (!OpenPair(from, to, &src, &dst))
        return false;
    if (!S_ISREG(src.st.st_mode))
        return Fail(PLATERR_ACCESS_DENIED);
    if (dst.r.exists)
        return Fail(PLATERR_ALREADY_EXISTS);
    autoimpl::Change("keep", dst.r.host);
    if (linkat(src.dir, src.leaf.c_str(), dst.dir, dst.leaf.c_str(), 0) != 0)
        return FailErrno();
    PlatForgetFolder(PlatHostFolderOf(dst.r.host));
    return SyncFolder(dst.dir) ? Succeed() : FailErrno();
}

bool PlatCreateDir(const char* path)
{
    TEntry e;
    if (!OpenEntry(path, PlatFind::NewLeaf, &e))
        return PlatGetLastError() == PLATERR_ACCESS_DENIED && e.r.rel.empty() && e.r.exists
                   ? Fail(PLATERR_ALREADY_EXISTS)
                   : false;
    if (e.r.exists)
        return Fail(PLATERR_ALREADY_EXISTS);
    autoimpl::Change("mkdir", e.r.host);
    if (mkdirat(e.dir, e.leaf.c_str(), 0777) != 0)
        return errno == EEXIST ? Fail(PLATERR_ALREADY_EXISTS) : FailErrno();
    PlatForgetFolder(PlatHostFolderOf(e.r.host));
    return Succeed();
}

bool PlatRemoveDir(const char* path)
{
    TEntry e;
    if (!OpenEntry(path, PlatFind::Existing, &e))
        return false;
    if (!S_ISDIR(e.st.st_mode))
        return Fail(PLATERR_DIRECTORY);
    autoimpl::Change("rmdir", e.r.host);
    if (unlinkat(e.dir, e.leaf.c_str(), AT_REMOVEDIR) != 0)
        return (errno == ENOTEMPTY || errno == EEXIST) ? Fail(PLATERR_DIR_NOT_EMPTY) : FailErrno();
    PlatForgetFolder(PlatHostFolderOf(e.r.host));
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
    if (err == PLATERR_FILE_NOT_FOUND)
        err = PLATERR_PATH_NOT_FOUND;
    int fd = -1;
    if (err == PLATERR_NONE) {
        fd = PlatOpenBeneath(folder.root.fd, folder.root.host, folder.rel, O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            err = errno == ENOTDIR || errno == ENOENT ? PLATERR_PATH_NOT_FOUND : PlatErrorFromErrno(errno);
    }
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) {
            err = PlatErrorFromErrno(errno);
            close(fd);
        }
        Fail(err);
        return nullptr;
    }
    auto* h = new TPlatFind;
    std::vector<TPlatFindData> dots;
    const bool atRoot = folder.rel.empty();
    while (dirent* e = readdir(d)) {
        const char* name = e->d_name;
        bool dot = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        // A drive's root lists no "." and "..", as on Windows (and its ".."
        // lies outside the drive).
        if ((dot && atRoot) || !PlatMatchWild(wild.c_str(), name) || std::strlen(name) >= sizeof(TPlatFindData::name))
            continue;
        struct stat es;
        if (fstatat(fd, name, &es, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished meanwhile
        const bool link = S_ISLNK(es.st_mode);
        if (link) {
            // A link shows what it leads to inside the drive; one that leads
            // outside is not listed at all, and a dangling one as itself.
            std::string rel = atRoot ? std::string(name) : folder.rel + "/" + name;
            int lfd = PlatOpenBeneath(folder.root.fd, folder.root.host, rel, O_PATH);
            if (lfd >= 0) {
                fstat(lfd, &es);
                close(lfd);
            } else if (errno != ENOENT) {
                continue;
            }
        }
        TPlatFindData fdata{};
        fdata.attrib = AttributesOf(name, es) | (link ? PLAT_ATTR_REPARSE : 0u);
        fdata.size = S_ISDIR(es.st_mode) ? 0 : static_cast<uint64_t>(es.st_size);
        std::strcpy(fdata.name, name);
        (dot ? dots : h->entries).push_back(fdata);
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
    if (fstatvfs(r.root.fd, &vfs) != 0)
        return FailErrno();
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    out->bytesPerCluster = unit;
    out->freeClusters = vfs.f_bavail;
    out->totalClusters = vfs.f_blocks;
    out->availBytes = static_cast<uint64_t>(vfs.f_bavail) * unit;
    out->totalBytes = static_cast<uint64_t>(vfs.f_blocks) * unit;
    TPlatPath split;
    uint64_t freeBytes = 0;
    uint32_t cluster = 0;
    if (PlatSplitPath(root, PlatCurrentContext(root), false, &split) == PLATERR_NONE &&
        autoimpl::DiskFree(split.drive, &freeBytes, &cluster)) {
        out->bytesPerCluster = cluster;
        out->freeClusters = freeBytes / cluster;
        out->availBytes = out->freeClusters * cluster;
        out->totalClusters = std::max<uint64_t>(out->totalBytes / cluster, out->freeClusters);
        out->totalBytes = out->totalClusters * cluster;
    }
    return Succeed();
}
