// Opening a path beneath a folder and never above it: how a drive keeps every
// name inside its host folder.
//
// A path below a drive comes from outside (a program's data, a user), and
// the folder may hold symbolic links that others made. Lexical ".." handling
// cannot see where a link leads, so every open of a name below a drive goes
// through here: the kernel resolves it beneath the drive's folder (openat2
// with RESOLVE_BENEATH) where it can, else each name is opened on its own
// with O_NOFOLLOW and each link is followed by hand. A link that leads
// inside the drive works, however it is written (relative, or absolute
// through the drive's own host path); one that leads outside is refused.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Opens rel ("a/b/c", names separated by '/', "" for the folder itself)
// beneath the folder `root`, whose host path is rootHost (absolute, with
// links resolved; "" for "/"). flags and mode as for openat; O_CLOEXEC is
// always added, and O_NOFOLLOW applies to the last name only. Answers the
// descriptor, or -1 with errno set: EACCES when the path leads outside
// (through ".." or a link), ELOOP for too many links, else what openat says.
int PlatOpenBeneath(int root, std::string_view rootHost, const char* rel, int flags, mode_t mode = 0);
inline int PlatOpenBeneath(int root, std::string_view rootHost, const std::string& rel, int flags, mode_t mode = 0)
{
    return PlatOpenBeneath(root, rootHost, rel.c_str(), flags, mode);
}

// For tests: resolve by the name-by-name walk that kernels without openat2
// get (true), or let the kernel resolve where it can (false, the default).
void PlatResolveByWalk(bool on);
