// An "HPFS" file comes from the CD or the user's disk, and every block number
// in it is followed. Input: the file's bytes. The pool must refuse the file
// or open it; once open, every handle can be asked for its size and read
// whole, locked, grown, shrunk and freed without reaching outside the file's
// buffers, and the pool writes itself back on destruction.
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "srclib/files/bfhp.h"

namespace {

constexpr u32 kMaxRead = 1 << 20;  // a handle's first bytes; a size may claim 4 GB

void ReadHandle(CBFHP& pool, u32 h, std::vector<u8>& buf)
{
    const u32 size = pool.GetSize(h);
    if (pool.GetLastError() != ERR_NOERR)
        return;
    const u32 n = size < kMaxRead ? size : kMaxRead;
    if (n) {
        buf.resize(n);
        ERR err = pool.Read(h, buf.data(), 0, n);
        (void)err;
    }
    if (size <= 0x10000) {
        if (void* p = pool.Lock(h)) {
            fuzz::Check(pool.GetPtr(h) == p && pool.GetHandle(p) == h);
            pool.Unlock(h, FALSE);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBFHP pool(nullptr, FALSE);
    if (!fuzz::OpenPoolInput(data, size, [&](CMemFile* f) { return pool.Open(f) == ERR_NOERR; }))
        return 0;
    std::vector<u8> buf;
    const u32 count = pool.GetBlockCount();
    for (u32 h = 0; h < count && h < 512; ++h)
        ReadHandle(pool, h, buf);
    ReadHandle(pool, pool.GetRoot(), buf);
    // Changes on top of whatever the file holds.
    const u32 fresh = pool.Alloc(300);
    if (fresh) {
        // A damaged free list may hand out blocks that other handles use, so
        // only the pool's own bounds are promised here.
        u8 bytes[300] = {1, 2, 3};
        pool.Write(fresh, bytes, 0, 300);
        pool.Realloc(fresh, 5000);
        pool.Free(fresh);
    }
    for (u32 h = 1; h < count && h < 8; ++h) {
        pool.Realloc(h, 700);
        pool.Free(h);
    }
    return 0;
}
