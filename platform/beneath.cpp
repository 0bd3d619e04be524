#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

namespace {

std::atomic<bool> g_noOpenat2{false};  // the kernel has none (or the tests say so)

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// Names of a '/'-separated path, last name first (so the next is at the back).
void PushNames(const std::string& path, std::vector<std::string>* todo)
{
    size_t end = path.size();
    while (end > 0) {
        size_t start = path.rfind('/', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        if (end > start)
            todo->push_back(path.substr(start, end - start));
        end = start > 0 ? start - 1 : 0;
    }
}

// The walk: one openat per folder, each with O_NOFOLLOW, links read and
// followed here. The folders entered stay open, so ".." goes back to the
// folder actually entered and not to whatever a name now points at.
int Walk(int root, std::string_view rootHost, const std::string& rel, int flags, mode_t mode)
{
    std::vector<std::string> todo;
    PushNames(rel, &todo);
    std::vector<int> dirs;
    auto cur = [&] { return dirs.empty() ? root : dirs.back(); };
    auto closeAll = [&] {
        for (int d : dirs)
            close(d);
        dirs.clear();
    };
    int links = 0, result = -1, err = 0;
    // The path ends at a folder already entered ("", ".", "..").
    auto openHere = [&] {
        result = openat(cur(), ".", (flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL)) | O_CLOEXEC, mode);
        err = errno;
    };
    if (todo.empty())
        openHere();
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == "." || name == "..") {
            if (name == "..") {
                if (dirs.empty()) {
                    err = EXDEV;
                    break;
                }
                close(dirs.back());
                dirs.pop_back();
            }
            if (todo.empty())
                openHere();
            continue;
        }
        const bool last = todo.empty();
        struct stat st;
        const bool there = fstatat(cur(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there && errno != ENOENT) {
            err = errno;
            break;
        }
        if (there && S_ISLNK(st.st_mode) && !(last && (flags & O_NOFOLLOW))) {
            char target[PATH_MAX];
            ssize_t n = readlinkat(cur(), name.c_str(), target, sizeof(target) - 1);
            if (n < 0 || ++links > kMaxLinks) {
                err = n < 0 ? errno : ELOOP;
                break;
            }
            std::string t(target, static_cast<size_t>(n));
            if (!t.empty() && t[0] == '/') {
                // Absolute: inside only through the drive's own host path.
                bool inside = rootHost.empty() ||
                              (t.compare(0, rootHost.size(), rootHost) == 0 &&
                               (t.size() == rootHost.size() || t[rootHost.size()] == '/'));
                if (!inside) {
                    err = EXDEV;
                    break;
                }
                closeAll();
                t.erase(0, rootHost.size());
            }
            std::vector<std::string> more;
            PushNames(t, &more);
            if (more.empty())
                more.push_back(".");  // a link to the folder it is in, or to the root
            todo.insert(todo.end(), more.begin(), more.end());
            continue;
        }
        if (last) {
            // O_NOFOLLOW: a link put in its place meanwhile is not followed.
            result = openat(cur(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            err = errno;
            break;
        }
        if (!there) {
            err = ENOENT;
            break;
        }
        int d = openat(cur(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (d < 0) {
            err = errno;
            break;
        }
        dirs.push_back(d);
    }
    closeAll();
    errno = err;
    return result;
}

}  // namespace

void PlatResolveByWalk(bool on) { g_noOpenat2 = on; }

// Hot: on the path of every open of a file (see PlatCreateFile).
[[gnu::hot]] int PlatOpenBeneath(int root, std::string_view rootHost, const char* rel, int flags, mode_t mode)
{
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        long fd = syscall(SYS_openat2, root, *rel ? rel : ".", &how, sizeof(how));
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == ENOSYS)
            g_noOpenat2 = true;
        // EXDEV may be an absolute link that stays inside the drive, and
        // EAGAIN a rename racing the resolution: the walk decides both.
        else if (errno != EXDEV && errno != EAGAIN)
            return -1;
    }
    int fd = Walk(root, rootHost, std::string(rel), flags, mode);
    if (fd < 0 && errno == EXDEV)
        errno = EACCES;
    return fd;
}
