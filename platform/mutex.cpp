#include "platform/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/hostpath.h"
#include "platform/process.h"

struct PlatMutex {
    int fd;
};

namespace {

// A folder we may keep lock files in: ours, a real folder (not a link), and
// nobody else may write into it.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string EnsurePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return IsPrivateFolder(path) ? path : std::string();
}

// Mutex names may hold any character; file names keep letters, digits and
// "_-" and spell every other byte as %XX.
std::string FileNameOf(const char* name)
{
    return PlatPercentEncode(name, "_-") + ".mutex";
}

int OpenLockFile(const std::string& path)
{
    int fd;
    do
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int Flock(int fd, int op)
{
    int r;
    do
        r = flock(fd, op);
    while (r != 0 && errno == EINTR);
    return r;
}

// The guard serialises the test-and-hold of every opener, so that the brief
// exclusive lock an opener takes to see whether it is alone never meets
// another opener's test. It is held for a few system calls; a stopped holder
// makes others give up after about two seconds rather than hang.
int TakeGuard(const std::string& folder)
{
    int fd = OpenLockFile(folder + "/mutex.guard");
    if (fd < 0)
        return -1;
    for (int tries = 0; tries < 2000; ++tries) {
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK) {
            break;
        }
        usleep(1000);
    }
    close(fd);
    return -1;
}

}  // namespace

std::string PlatRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return EnsurePrivateFolder(std::string(runtime) + "/" + PLAT_PRODUCT);
    return EnsurePrivateFolder(std::string("/tmp/") + PLAT_PRODUCT + "-" + std::to_string(getuid()));
}

PlatMutex* PlatOpenMutex(const char* name, bool* alreadyExists)
{
    if (alreadyExists)
        *alreadyExists = false;
    if (!name)
        name = "";
    std::string folder = PlatRuntimeFolder();
    if (folder.empty())
        return nullptr;
    int guard = TakeGuard(folder);
    if (guard < 0)
        return nullptr;
    int fd = OpenLockFile(folder + "/" + FileNameOf(name));
    bool existed = false;
    if (fd >= 0) {
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Alone: keep only a shared hold so later openers can join.
            if (Flock(fd, LOCK_SH) != 0) {
                close(fd);
                fd = -1;
            }
        } else if (errno == EWOULDBLOCK && Flock(fd, LOCK_SH | LOCK_NB) == 0) {
            existed = true;
        } else {
            close(fd);
            fd = -1;
        }
    }
    close(guard);
    if (fd < 0)
        return nullptr;
    if (alreadyExists)
        *alreadyExists = existed;
    return new PlatMutex{fd};
}

void PlatCloseMutex(PlatMutex* mutex)
{
    if (!mutex)
        return;
    close(mutex->fd);
    delete mutex;
}
