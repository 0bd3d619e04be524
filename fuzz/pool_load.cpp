// A "POOL" file comes from the CD or the user's disk: its header and free
// table say where blocks are. Input: the file's bytes. The pool must refuse
// the file or load it; once loaded, every block between the free extents can
// be read, locked and resized, stable handles over it (as the mounts use)
// read their table, and new blocks can be made and freed.
#include <vector>

#include "fuzz/support.h"
#include "srclib/files/filepool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* pool = new CFileHandlePool;
    auto load = [&](CMemFile* f) { return pool->Load(f, nullptr, nullptr, FALSE) == ERR_NOERR; };
    if (!fuzz::OpenPoolInput(data, size, load)) {
        delete pool;
        return 0;
    }
    // The used runs between free extents hold the blocks back to back.
    std::vector<u8> buf;
    u32 walked = 0;
    u32 at = POOL_HEADER;
    for (u32 i = 0; i < pool->GetExtentCount() && walked < 256; ++i) {
        const CFileHandlePool::TExtent e = pool->GetExtent(i);
        while (at < e.dwOffset && walked < 256) {
            const u32 h = at + 4;
            const u32 n = pool->GetSize(h);
            if (pool->GetLastError() != ERR_NOERR)
                break;
            ++walked;
            if (n <= 0x10000) {
                buf.resize(n + 1);
                pool->Read(h, buf.data(), 0, n);
                if (pool->Lock(h))
                    pool->Unlock(h, TRUE);
            }
            at += (n + 4 + pool->GetGranule() - 1) / pool->GetGranule() * pool->GetGranule();
        }
        at = e.dwOffset + e.dwSize;
        if (e.dwSize == 0xFFFFFFFF)
            break;
    }
    const u32 fresh = pool->Alloc(100);
    if (fresh) {
        pool->Realloc(fresh, 3000);
        pool->Compact();
    }
    // Stable handles over the same pool; the table pool takes it over.
    CCacheHandlePool table(pool);
    for (u32 h = 1; h <= table.GetCount() && h < 256; ++h) {
        const u32 n = table.GetSize(h);
        if (n && n <= 0x10000) {
            buf.resize(n);
            table.Read(h, buf.data(), 0, n);
        }
    }
    const u32 mine = table.Alloc(40);
    if (mine)
        table.Free(mine);
    return 0;
}
