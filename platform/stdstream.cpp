/*
 * Wraps a file handle of the platform in a stdio stream through glibc's fopencookie. Opening turns
 * the mode into access and creation flags and puts the handle in a small heap cookie; stdio then
 * calls the four hooks with that cookie, and the close hook ends both.
 */
#include "platform/stdstream.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/hostfile.h"

namespace {

struct TStream {
    PLATFILE f;
};

ssize_t StreamRead(void* cookie, char* buf, size_t size)
{
    uint32_t got = 0;
    // The service counts in 32 bits, so a larger request is cut and the returned count tells how
    // much was done.
    const uint32_t n = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    if (!PlatReadFile(static_cast<TStream*>(cookie)->f, buf, n, &got)) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(got);
}

ssize_t StreamWrite(void* cookie, const char* buf, size_t size)
{
    uint32_t put = 0;
    const uint32_t n = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    // A write that fails after some bytes went out is reported as a short write of those bytes.
    if (!PlatWriteFile(static_cast<TStream*>(cookie)->f, buf, n, &put) && put == 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(put);
}

int StreamSeek(void* cookie, off64_t* offset, int whence)
{
    // The pointer call takes a signed 32-bit distance: an offset of 3000000000 is refused here,
    // where the cast would change it.
    if (*offset < INT32_MIN || *offset > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    const uint32_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
    const uint32_t pos = PlatSetFilePointer(static_cast<TStream*>(cookie)->f, static_cast<int32_t>(*offset), origin);
    if (pos == 0xFFFFFFFFu) {
        errno = EINVAL;
        return -1;
    }
    *offset = pos;
    return 0;
}

int StreamClose(void* cookie)
{
    TStream* s = static_cast<TStream*>(cookie);
    const bool ok = PlatCloseFile(s->f);
    // The cookie is freed even when closing fails, as the stream is gone either way.
    delete s;
    return ok ? 0 : EOF;
}

}  // namespace

std::FILE* PlatOpenStream(const char* path, const char* mode)
{
    const bool plus = std::strchr(mode, '+') != nullptr;
    uint32_t access, creation;
    switch (mode[0]) {
    case 'r':
        access = PLAT_ACCESS_READ | (plus ? uint32_t{PLAT_ACCESS_WRITE} : 0u);
        creation = PLAT_OPEN_EXISTING;
        break;
    case 'w':
        access = PLAT_ACCESS_WRITE | (plus ? uint32_t{PLAT_ACCESS_READ} : 0u);
        creation = PLAT_CREATE_ALWAYS;
        break;
    default:
        PlatSetLastError(PLATERR_INVALID_PARAMETER);
        return nullptr;
    }
    const PLATFILE f = PlatCreateFile(path, access, PLAT_SHARE_READ | PLAT_SHARE_WRITE, creation, PLAT_HINT_NONE);
    if (f == PLATFILE_INVALID)
        return nullptr;
    TStream* s = new (std::nothrow) TStream{f};
    std::FILE* stream = s ? fopencookie(s, mode, {StreamRead, StreamWrite, StreamSeek, StreamClose}) : nullptr;
    // Without a stream the close hook never runs, so cookie and handle are released here. The
    // error is set last, so that closing cannot replace it.
    if (!stream) {
        delete s;
        PlatCloseFile(f);
        PlatSetLastError(PLATERR_TOO_MANY_OPEN_FILES);
    }
    return stream;
}
