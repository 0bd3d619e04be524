/*
 * Checks three handle pools: one that lends aligned copies of stored blocks, one that keeps its
 * handles fixed over an inner pool whose handles move, and one whose blocks know their size.
 * CMapHandlePool and CMovingPool keep blocks in ordinary maps, so a test can look past the pool at
 * what was really stored. A locked copy reaches the map at the last unlock if an unlock reported a
 * change; the table of fixed handles reaches it on a flush or on destruction.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "srclib/core/handlepool.h"

namespace {

// Blocks kept in a map, as a file-backed pool keeps them in its file; counts
// the writes that reach the store.
class CMapHandlePool : public CPtrHandlePool {
public:
    CMapHandlePool() : CPtrHandlePool(nullptr, FALSE) {}
    u32 Alloc(u32 dwSize) override
    {
        // last is raised before it is used, so handles start at 1 and not at 0.
        store[++last].assign(dwSize, 0);
        return last;
    }
    u32 Realloc(u32 h, u32 dwSize) override
    {
        store[h].resize(dwSize);
        return h;
    }
    void Free(u32 h) override { store.erase(h); }
    u32 GetSize(u32 h) override { return store.count(h) ? static_cast<u32>(store[h].size()) : 0; }
    ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize) override
    {
        // While a block is locked its copy may hold changes the store lacks, so reads go to the
        // copy.
        if (GetPtr(h))
            return CPtrHandlePool::Read(h, pBuf, dwOffset, dwSize);
        std::vector<u8>& b = store[h];
        // 0xFFFFFFFF asks for everything from the offset to the end of the block.
        if (dwSize == 0xFFFFFFFF)
            dwSize = static_cast<u32>(b.size()) - dwOffset;
        std::memcpy(pBuf, b.data() + dwOffset, dwSize);
        return ERR_NOERR;
    }
    ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize) override
    {
        // Unlike Read, this goes to the store even while a copy is locked: the base class saves a
        // changed copy through it, and that saving is what the count measures.
        ++writes;
        std::vector<u8>& b = store[h];
        if (dwSize == 0xFFFFFFFF)
            dwSize = static_cast<u32>(b.size()) - dwOffset;
        std::memcpy(b.data() + dwOffset, pBuf, dwSize);
        return ERR_NOERR;
    }
    // These two reach the base class versions, which the overrides above hide.
    ERR LockedRead(u32 h, void* p, u32 o, u32 n) { return CPtrHandlePool::Read(h, p, o, n); }
    ERR LockedWrite(u32 h, const void* p, u32 o, u32 n) { return CPtrHandlePool::Write(h, p, o, n); }

    std::map<u32, std::vector<u8>> store;
    u32 last = 0;
    int writes = 0;
};

TEST(PtrHandlePool, OneCopyPerLockedBlockWrittenBackOnceWhenChanged)
{
    // first and second are the changed flags given to the two unlocks; one TRUE in either place is
    // enough for a single write.
    struct Case {
        const char* what;
        BOOL first, second;
        int writes;
    };
    const Case cases[] = {
        {"changed, then not", TRUE, FALSE, 1},
        {"not, then changed", FALSE, TRUE, 1},
        {"never changed", FALSE, FALSE, 0},
    };
    for (const Case& c : cases) {
        CMapHandlePool pool;
        u32 h = pool.Alloc(6);
        std::memcpy(pool.store[h].data(), "hello", 6);
        auto* a = static_cast<char*>(pool.Lock(h));
        auto* b = static_cast<char*>(pool.Lock(h));
        ASSERT_EQ(a, b) << c.what;
        EXPECT_STREQ(a, "hello");
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % POOL_ALIGN, 0u);
        EXPECT_EQ(pool.GetHandle(a), h);
        // The copy is altered in every case, so the last one shows that a change no unlock reports
        // is dropped: the store still holds "hello".
        a[0] = 'j';
        pool.Unlock(h, c.first);
        EXPECT_EQ(pool.writes, 0) << c.what << ": nothing before the last unlock";
        EXPECT_EQ(pool.GetPtr(h), a);
        pool.Unlock(h, c.second);
        EXPECT_EQ(pool.writes, c.writes) << c.what;
        EXPECT_EQ(pool.GetPtr(h), nullptr);
        EXPECT_EQ(pool.GetLockedCount(), 0u);
        EXPECT_STREQ(reinterpret_cast<char*>(pool.store[h].data()), c.writes ? "jello" : "hello") << c.what;
    }
}

TEST(PtrHandlePool, BaseReadAndWriteReachLockedCopiesOnly)
{
    CMapHandlePool pool;
    u32 h = pool.Alloc(8);
    char buf[16] = {};
    EXPECT_EQ(pool.LockedRead(h, buf, 0, 4), NOTLOCKED);
    EXPECT_EQ(pool.GetLastError(), NOTLOCKED);
    ASSERT_NE(pool.Lock(h), nullptr);
    struct Case {
        u32 offset, size;
        ERR err;
        u32 moved;
    };
    // Sizes are cut at the end of the 8-byte block, and an offset equal to the size is refused.
    // The writes build on each other: ABCDEFGH, then AB at 6 gives ABCDEFAB, then AB at 3 gives
    // ABCABFAB.
    const Case cases[] = {
        {0, 0xFFFFFFFF, ERR_NOERR, 8}, {6, 100, ERR_NOERR, 2}, {8, 1, OVERMAXSIZE, 0}, {3, 2, ERR_NOERR, 2}};
    for (const Case& c : cases) {
        std::memset(buf, '.', sizeof buf);
        EXPECT_EQ(pool.LockedWrite(h, "ABCDEFGHIJKLMNOP", c.offset, c.size), c.err) << c.offset;
        std::memset(buf, 0, sizeof buf);
        EXPECT_EQ(pool.LockedRead(h, buf, c.offset, c.size), c.err) << c.offset;
        EXPECT_EQ(std::strlen(buf), c.moved) << c.offset;
    }
    pool.Unlock(h, TRUE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pool.store[h].data()), 8), "ABCABFAB");
}

// ---------------------------------------------------------------------------

// What an inner pool keeps; it outlives the pool objects, as a file does.
struct TMovingStore {
    std::map<u32, std::vector<u8>> blocks;
    u32 next = 100;
    u32 root = 0;
};

// An inner pool with a root handle whose handles change on every resize, as
// the "POOL" file's do.
class CMovingPool : public CHandlePool {
public:
    explicit CMovingPool(TMovingStore* s) : s(s) {}
    u32 Alloc(u32 dwSize) override
    {
        s->blocks[s->next] = std::vector<u8>(dwSize);
        return s->next++;
    }
    u32 Realloc(u32 h, u32 dwSize) override
    {
        if (!s->blocks.count(h))
            return 0;
        // The owner is told of the new handle before the block moves, so a refusal leaves the
        // block under its old one.
        if (m_pfnMove && m_pfnMove(h, s->next, m_uCallbackArg) != ERR_NOERR)
            return 0;
        std::vector<u8> b = std::move(s->blocks[h]);
        s->blocks.erase(h);
        b.resize(dwSize);
        s->blocks[s->next] = std::move(b);
        return s->next++;
    }
    void Free(u32 h) override { s->blocks.erase(h); }
    void* Lock(u32 h) override { return s->blocks.count(h) ? s->blocks[h].data() : nullptr; }
    void Unlock(u32, BOOL) override {}
    u32 GetHandle(void* p) override
    {
        for (auto& [h, b] : s->blocks)
            if (b.data() == p)
                return h;
        return 0;
    }
    u32 GetSize(u32 h) override { return s->blocks.count(h) ? static_cast<u32>(s->blocks[h].size()) : 0; }
    ERR Read(u32 h, void* p, u32 o, u32 n) override
    {
        std::memcpy(p, s->blocks[h].data() + o, n);
        return ERR_NOERR;
    }
    ERR Write(u32 h, const void* p, u32 o, u32 n) override
    {
        std::memcpy(s->blocks[h].data() + o, p, n);
        return ERR_NOERR;
    }
    void SetRoot(u32 h) override { s->root = h; }
    u32 GetRoot() override { return s->root; }

    TMovingStore* s;
};

TEST(CacheHandlePool, StableHandlesOverMovingOnes)
{
    TMovingStore store;
    auto* inner = new CMovingPool(&store);
    CCacheHandlePool pool(inner);
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_EQ(pool.Flush(), ERR_NOERR);
    EXPECT_EQ(store.root, 0u) << "nothing changed: no table block";
    ASSERT_NE(inner->m_pfnIndex, nullptr);

    u32 a = pool.Alloc(4), b = pool.Alloc(4), c = pool.Alloc(4);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    pool.Write(b, "bbb", 0, 4);
    EXPECT_EQ(pool.Realloc(b, 400), b) << "the inner handle moved, ours did not";
    char buf[4];
    EXPECT_EQ(pool.Read(b, buf, 0, 4), ERR_NOERR);
    EXPECT_STREQ(buf, "bbb");
    EXPECT_EQ(pool.GetSize(b), 400u);
    EXPECT_EQ(pool.GetHandle(pool.Lock(b)), b);
    pool.Unlock(b, FALSE);
    // The inner blocks were numbered 100 to 102, and the resize moved the one behind b to 103, now
    // the highest key in the store. The callback must turn the outer handle 2 into that one, and
    // an unknown handle into 0.
    EXPECT_EQ(inner->m_pfnIndex(2, inner->m_uCallbackArg), store.blocks.rbegin()->first);
    EXPECT_EQ(inner->m_pfnIndex(99, inner->m_uCallbackArg), 0u);

    pool.Free(b);
    EXPECT_EQ(pool.Alloc(8), 2u) << "the lowest free handle is reused";
    EXPECT_EQ(pool.GetCount(), 3u);

    // Handles that are not there.
    for (u32 h : {0u, 4u, 1000u}) {
        // 0 is no handle, 4 is the first past the three in use and 1000 is far outside. Write
        // reports a different error from Read here.
        EXPECT_EQ(pool.Realloc(h, 1), 0u);
        EXPECT_EQ(pool.GetLastError(), BADPARAMS);
        EXPECT_EQ(pool.Read(h, buf, 0, 1), BADPARAMS);
        EXPECT_EQ(pool.Write(h, buf, 0, 1), ERR_UNKNOWN);
        EXPECT_EQ(pool.Lock(h), nullptr);
    }
}

TEST(CacheHandlePool, TheTableGrowsAndIsStoredInTheInnerRootBlock)
{
    TMovingStore store;
    {
        CCacheHandlePool pool(new CMovingPool(&store));
        for (u32 i = 1; i <= 257; ++i)
            ASSERT_EQ(pool.Alloc(1), i);
        // This root is the caller's own value, kept in the first four bytes of the table;
        // store.root belongs to the inner pool and names the table block.
        pool.SetRoot(77);
        EXPECT_EQ(pool.Flush(), ERR_NOERR);
        ASSERT_NE(store.root, 0u);
        const std::vector<u8>& t = store.blocks[store.root];
        // There is one 4-byte slot for the root and one per handle, so handle n sits at byte 4n
        // and the whole takes 1032 bytes.
        ASSERT_EQ(t.size(), 4u * 257 + 4);
        EXPECT_EQ(ReadU32LE(t.data()), 77u);
        EXPECT_EQ(ReadU32LE(t.data() + 4), 100u) << "handle 1 is the first inner block";
        pool.Free(5);
    }
    // A new table pool over the same store reads it back, with the change
    // the destructor flushed.
    CCacheHandlePool pool(new CMovingPool(&store));
    // The count covers the slots of the table and not the live blocks, so the freed handle 5 is
    // still among the 257.
    EXPECT_EQ(pool.GetCount(), 257u);
    EXPECT_EQ(pool.GetRoot(), 77u);
    EXPECT_EQ(pool.GetSize(5), 0u);
    EXPECT_EQ(pool.GetLastError(), BADPARAMS);
    EXPECT_EQ(pool.GetSize(6), 1u);
}

// ---------------------------------------------------------------------------

TEST(SizedHandlePool, BlocksKnowTheirSizeAndCopiesStayInside)
{
    CSizedHandlePool pool;
    u32 h = pool.Alloc(10);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(pool.GetSize(h), 10u);
    EXPECT_EQ(pool.GetLockCount(h), 0);
    auto* p = static_cast<char*>(pool.Lock(h));
    EXPECT_EQ(pool.GetLockCount(h), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % POOL_ALIGN, 0u);
    pool.Unlock(h, TRUE);
    // A write past the end is cut and not refused: from offset 6, just 4 of the 16 bytes fit into
    // 10.
    EXPECT_EQ(pool.Write(h, "0123456789ABCDEF", 6, 16), ERR_NOERR);
    char buf[17] = {};
    EXPECT_EQ(pool.Read(h, buf, 0, 16), ERR_NOERR);
    EXPECT_EQ(std::memcmp(buf + 6, "0123", 4), 0) << "cut at the stored size";
    EXPECT_EQ(buf[10], 0);
    EXPECT_EQ(pool.Read(h, buf, 50, 4), ERR_NOERR) << "an offset past the end reads nothing";
    EXPECT_EQ(pool.Realloc(h, 3), h);
    EXPECT_EQ(pool.GetSize(h), 3u);
    // A size of 0xFFFFFFFF makes Alloc use the default size set here.
    pool.m_dwDefaultSize = 2;
    u32 d = pool.Alloc(0xFFFFFFFF);
    EXPECT_EQ(pool.GetSize(d), 2u);
    pool.Free(h);
    pool.Free(d);
}

}  // namespace
