#include "platform/remover.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/automation.h"
#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "platform/process.h"

namespace {

constexpr int kHeldFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper trees than this are not walked (each level holds a descriptor).
constexpr int kMaxDepth = 200;

uint32_t LastError(uint32_t fallback = PLATERR_ACCESS_DENIED)
{
    return errno ? PlatErrorFromErrno(errno) : fallback;
}

// The names in the folder, read at once: the walk then changes the folder.
bool ListNames(int dirFd, std::vector<std::string>* names)
{
    std::vector<TPlatDirName> all;
    if (!PlatReadFolder(dirFd, &all))
        return false;
    for (auto& e : all)
        names->push_back(std::move(e.name));
    return true;
}

bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A file or link (st: how it was looked at) called name in dirFd; a file
// open anywhere stays.
uint32_t UnlinkAt(int dirFd, const std::string& name, const struct stat& st)
{
    if (S_ISREG(st.st_mode) && PlatFileInUseAt(dirFd, name.c_str()))
        return PLATERR_SHARING_VIOLATION;
    autoimpl::ChangeByFd("delete", dirFd, name.c_str());
    return unlinkat(dirFd, name.c_str(), 0) == 0 ? PLATERR_NONE : LastError();
}

// The entry called name (as on disk) in dirFd unless it is a folder.
uint32_t RemoveFileAt(int dirFd, const std::string& name)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return LastError();
    return S_ISDIR(st.st_mode) ? PLATERR_ACCESS_DENIED : UnlinkAt(dirFd, name, st);
}

uint32_t RemoveEntryAt(int dirFd, const std::string& name, int depth);

// Everything in the folder dirFd.
uint32_t RemoveAllIn(int dirFd, int depth)
{
    std::vector<std::string> names;
    if (!ListNames(dirFd, &names))
        return LastError();
    uint32_t last = PLATERR_NONE;
    for (const auto& n : names)
        if (uint32_t err = RemoveEntryAt(dirFd, n, depth))
            last = err;
    PlatForgetFolderAt(dirFd);
    return last;
}

// The entry called name (as on disk) in dirFd, whatever it is.
uint32_t RemoveEntryAt(int dirFd, const std::string& name, int depth)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? PLATERR_NONE : LastError();  // gone meanwhile
    if (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode))
        return UnlinkAt(dirFd, name, st);
    if (!S_ISDIR(st.st_mode))
        return PLATERR_ACCESS_DENIED;  // a device, FIFO or socket is no file of ours
    if (depth >= kMaxDepth)
        return PLATERR_FILENAME_TOO_LONG;
    // O_NOFOLLOW: a link put in the folder's place since the look above is
    // not entered.
    int sub = openat(dirFd, name.c_str(), kHeldFlags);
    if (sub < 0)
        return errno == ELOOP || errno == ENOTDIR ? RemoveEntryAt(dirFd, name, depth + 1) : LastError();
    uint32_t err = RemoveAllIn(sub, depth + 1);
    close(sub);
    autoimpl::ChangeByFd("rmdir", dirFd, name.c_str());
    if (unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
        err = errno == ENOTEMPTY || errno == EEXIST ? PLATERR_DIR_NOT_EMPTY : LastError();
    return err;
}

}  // namespace

CPlatHeldFolder::CPlatHeldFolder(CPlatHeldFolder&& other) noexcept { *this = std::move(other); }

CPlatHeldFolder& CPlatHeldFolder::operator=(CPlatHeldFolder&& other) noexcept
{
    if (this != &other) {
        Release();
        m_fds = std::move(other.m_fds);
        m_names = std::move(other.m_names);
        m_base = std::move(other.m_base);
        m_host = other.m_host;
        other.m_fds.clear();
        other.m_names.clear();
    }
    return *this;
}

void CPlatHeldFolder::Release()
{
    for (int fd : m_fds)
        close(fd);
    m_fds.clear();
    m_names.clear();
    m_base.clear();
    m_host = false;
}

uint32_t CPlatHeldFolder::Enter(const std::string& name, bool deepest, bool* stopped)
{
    std::string real;
    uint32_t err = PlatFindNameAt(Fd(), name, &real);
    if (err == PLATERR_FILE_NOT_FOUND) {
        *stopped = deepest;
        return deepest ? PLATERR_NONE : PLATERR_PATH_NOT_FOUND;
    }
    if (err != PLATERR_NONE)
        return err;
    int fd = openat(Fd(), real.c_str(), kHeldFlags);
    if (fd < 0) {
        // O_PATH | O_NOFOLLOW meets a link as ENOTDIR (O_DIRECTORY), others as ELOOP.
        struct stat st;
        if (errno == ELOOP || (errno == ENOTDIR && fstatat(Fd(), real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISLNK(st.st_mode)))
            return PLATERR_ACCESS_DENIED;  // a link: never walked through
        if (errno == ENOENT && deepest) {
            *stopped = true;
            return PLATERR_NONE;
        }
        return errno == ENOTDIR || errno == ENOENT ? PLATERR_PATH_NOT_FOUND : LastError();
    }
    m_fds.push_back(fd);
    m_names.push_back(std::move(real));
    return PLATERR_NONE;
}

uint32_t CPlatHeldFolder::Hold(const char* path, bool deepest)
{
    Release();
    TPlatPath p;
    if (uint32_t err = PlatSplitPath(path, PlatCurrentContext(path), false, &p))
        return err;
    if (!p.drive)
        return PLATERR_PATH_NOT_FOUND;
    TPlatRoot root;
    if (uint32_t err = PlatDriveRoot(p.drive, &root))
        return err;
    if (root.type == PLAT_DRIVE_CDROM)
        return PLATERR_WRITE_PROTECT;
    int fd = openat(root.fd, ".", kHeldFlags & ~O_NOFOLLOW);
    if (fd < 0)
        return LastError(PLATERR_PATH_NOT_FOUND);
    m_fds.push_back(fd);
    m_base = std::string(1, p.drive) + ":";
    return EnterAll(p.parts, deepest);
}

uint32_t CPlatHeldFolder::HoldHost(const std::string& hostFolder)
{
    Release();
    if (hostFolder.empty() || hostFolder[0] != '/')
        return PLATERR_PATH_NOT_FOUND;
    int fd = open(hostFolder.c_str(), kHeldFlags);
    struct stat st;
    if (fd < 0)
        return errno == ELOOP || (errno == ENOTDIR && lstat(hostFolder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                   ? PLATERR_ACCESS_DENIED
                   : LastError(PLATERR_PATH_NOT_FOUND);
    m_fds.push_back(fd);
    m_base = hostFolder;
    m_host = true;
    return PLATERR_NONE;
}

uint32_t CPlatHeldFolder::HoldBelow(const CPlatHeldFolder& base, const std::vector<std::string>& names, bool deepest)
{
    if (&base == this)
        return PLATERR_INVALID_PARAMETER;
    Release();
    if (!base.IsHeld())
        return PLATERR_INVALID_PARAMETER;
    for (int fd : base.m_fds) {
        int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            uint32_t err = LastError();
            Release();
            return err;
        }
        m_fds.push_back(copy);
    }
    m_names = base.m_names;
    m_base = base.m_base;
    m_host = base.m_host;
    return EnterAll(names, deepest);
}

uint32_t CPlatHeldFolder::EnterAll(const std::vector<std::string>& names, bool deepest)
{
    bool stopped = false;
    for (const auto& name : names) {
        const uint32_t err = PlainName(name) ? Enter(name, deepest, &stopped) : PLATERR_INVALID_NAME;
        if (err != PLATERR_NONE) {
            Release();
            return err;
        }
        if (stopped)
            break;
    }
    return PLATERR_NONE;
}

std::string CPlatHeldFolder::Path() const
{
    if (m_host) {
        std::string s = m_base;
        for (const auto& n : m_names)
            s += "/" + n;
        return s;
    }
    std::string s = m_base + "\\";
    for (size_t i = 0; i < m_names.size(); ++i)
        s += (i ? "\\" : "") + m_names[i];
    return s;
}

PlatEntry CPlatHeldFolder::Look(const std::string& name, std::string* real) const
{
    std::string found;
    struct stat st;
    if (Find(name, &found) != PLATERR_NONE ||
        fstatat(Fd(), found.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return PlatEntry::None;
    if (real)
        *real = found;
    if (S_ISLNK(st.st_mode))
        return PlatEntry::Link;
    if (S_ISDIR(st.st_mode))
        return PlatEntry::Folder;
    return S_ISREG(st.st_mode) ? PlatEntry::File : PlatEntry::Other;
}

uint32_t CPlatHeldFolder::List(std::vector<std::string>* names) const
{
    names->clear();
    if (!IsHeld())
        return PLATERR_INVALID_PARAMETER;
    return ListNames(Fd(), names) ? PLATERR_NONE : LastError();
}

uint32_t CPlatHeldFolder::Find(const std::string& name, std::string* real) const
{
    if (!IsHeld())
        return PLATERR_INVALID_PARAMETER;
    if (!PlainName(name))
        return PLATERR_INVALID_NAME;
    return PlatFindNameAt(Fd(), name, real);
}

uint32_t CPlatHeldFolder::MakeFolder(const std::string& name)
{
    std::string real;
    uint32_t err = Find(name, &real);
    if (err == PLATERR_NONE)
        return PLATERR_ALREADY_EXISTS;
    if (err != PLATERR_FILE_NOT_FOUND)
        return err;
    autoimpl::ChangeByFd("mkdir", Fd(), name.c_str());
    if (mkdirat(Fd(), name.c_str(), 0777) != 0)
        return errno == EEXIST ? PLATERR_ALREADY_EXISTS : LastError();
    PlatForgetFolderAt(Fd());
    return PLATERR_NONE;
}

uint32_t CPlatHeldFolder::RemoveFile(const std::string& name)
{
    // The part file first: a kill in between leaves the file, which whoever
    // listed it still removes.
    Remove(name + PLAT_TEMP_SUFFIX, false);
    return Remove(name, false);
}

uint32_t CPlatHeldFolder::RemoveTree(const std::string& name) { return Remove(name, true); }

uint32_t CPlatHeldFolder::Remove(const std::string& name, bool tree)
{
    std::string real;
    if (uint32_t err = Find(name, &real))
        return err;
    const uint32_t err =
        tree ? RemoveEntryAt(Fd(), real, static_cast<int>(m_names.size())) : RemoveFileAt(Fd(), real);
    PlatForgetFolderAt(Fd());
    return err;
}

uint32_t CPlatHeldFolder::RemoveContents()
{
    if (!IsHeld())
        return PLATERR_INVALID_PARAMETER;
    return RemoveAllIn(Fd(), static_cast<int>(m_names.size()));
}

uint32_t CPlatHeldFolder::ReplaceFile(const std::string& name, const std::string& data, unsigned mode)
{
    if (!IsHeld())
        return PLATERR_INVALID_PARAMETER;
    if (!PlainName(name))
        return PLATERR_INVALID_NAME;
    uint32_t err = PlatReplaceFileAt(Fd(), name, data, mode);
    PlatForgetFolderAt(Fd());
    return err;
}

uint32_t CPlatHeldFolder::RemoveEmptyUp(size_t keep)
{
    while (m_names.size() > keep) {
        const int parent = m_fds[m_fds.size() - 2];
        const std::string& name = m_names.back();
        // The name may now stand for something else than the folder held:
        // only that folder goes (AT_REMOVEDIR never removes a link, and an
        // empty folder put there meanwhile is no loss).
        // Gone or replaced, there is nothing of it to remove: go on above.
        struct stat held, now;
        if (fstat(Fd(), &held) == 0 && fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            autoimpl::ChangeByFd("rmdir", parent, name.c_str());
            if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
                return errno == ENOTEMPTY || errno == EEXIST ? PLATERR_DIR_NOT_EMPTY : LastError();
        }
        PlatForgetFolderAt(parent);
        close(m_fds.back());
        m_fds.pop_back();
        m_names.pop_back();
    }
    return PLATERR_NONE;
}

namespace {

// The part file temp written with data and synced: made exclusively
// (O_CREAT | O_EXCL | O_NOFOLLOW) after a stale one that a kill left, or a
// link planted there, was removed as itself; removed again when a step
// fails.
uint32_t WritePartAt(int dirFd, const std::string& temp, const std::string& data, unsigned mode)
{
    // A part file open anywhere is another writer's, at work.
    if (uint32_t err = RemoveFileAt(dirFd, temp); err != PLATERR_NONE && err != PLATERR_FILE_NOT_FOUND)
        return err;
    int fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return LastError();
    bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    for (size_t done = 0; ok && done < data.size();) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && (fsync(fd) == 0 || errno == EINVAL);
    const uint32_t err = ok ? PLATERR_NONE : LastError(PLATERR_WRITE_FAULT);
    close(fd);
    if (err != PLATERR_NONE)
        unlinkat(dirFd, temp.c_str(), 0);
    return err;
}

// The new name is on the disk too.
void SyncFolderAt(int dirFd)
{
    int dir = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Puts the part file temp in the place of name unless something is there
// already (EEXIST): one rename that never replaces, or where the file system
// has none, a link and the part file's removal.
bool PlaceNewAt(int dirFd, const std::string& temp, const std::string& name)
{
    if (renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (linkat(dirFd, temp.c_str(), dirFd, name.c_str(), 0) != 0)
        return false;
    unlinkat(dirFd, temp.c_str(), 0);
    return true;
}

}  // namespace

uint32_t PlatReplaceFileAt(int dirFd, const std::string& name, const std::string& data, unsigned mode)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return PLATERR_ACCESS_DENIED;
    const std::string temp = name + PLAT_TEMP_SUFFIX;
    if (uint32_t err = WritePartAt(dirFd, temp, data, mode))
        return err;
    if (renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        const uint32_t err = LastError();
        unlinkat(dirFd, temp.c_str(), 0);
        return err;
    }
    SyncFolderAt(dirFd);
    return PLATERR_NONE;
}

uint32_t PlatWriteNewFileAt(int dirFd, const std::string& name, const std::string& data, unsigned mode)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return PLATERR_FILE_EXISTS;
    if (errno != ENOENT)
        return LastError();
    const std::string temp = name + PLAT_TEMP_SUFFIX;
    if (uint32_t err = WritePartAt(dirFd, temp, data, mode))
        return err;
    if (!PlaceNewAt(dirFd, temp, name)) {
        const uint32_t err = errno == EEXIST ? PLATERR_FILE_EXISTS : LastError();
        unlinkat(dirFd, temp.c_str(), 0);
        return err;
    }
    SyncFolderAt(dirFd);
    return PLATERR_NONE;
}

uint32_t PlatReplaceHostFile(const std::string& hostPath, const std::string& data, unsigned mode)
{
    const int dir = open(PlatHostFolderOf(hostPath).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return LastError(PLATERR_PATH_NOT_FOUND);
    // npos + 1 is 0: a bare name is its own last name.
    const uint32_t err = PlatReplaceFileAt(dir, hostPath.substr(hostPath.find_last_of('/') + 1), data, mode);
    close(dir);
    return err;
}
