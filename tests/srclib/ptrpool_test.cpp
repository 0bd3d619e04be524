/*
 * Exercises five allocators through their public calls: the sized pool, the pool behind an ini's
 * nodes, the fixed-size block pool, the caching pool and the aligned pool. Most tests follow
 * blocks from allocation through resizing to release and read the pool's last error or counters
 * after a step. The compaction tests also drive a move callback and check that the caller's
 * references still lead to the right records. Some tests read or change the global memory counter
 * and limit, so they compare against a saved value and put the limit back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "srclib/core/ptrpool.h"
#include "srclib/data/hashini.h"

namespace {

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % POOL_ALIGN == 0; }

TEST(SizedPtrPool, KeepsTheSizeAskedForAndRefusesBadArguments)
{
    CSizedPtrPool pool;
    // Baseline for the last check of the test: once p is freed, the global counter must be back at
    // this value.
    const u32 used = g_dwPtrMemUsed;
    void* p = pool.Alloc(13);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned(p));
    EXPECT_EQ(pool.GetSize(p), 13u);
    // Fills all 13 bytes, so that index 12, the last one, shows after the growth to 1000 that the
    // whole old content came along.
    std::memset(p, 0x5A, 13);
    p = pool.Realloc(p, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.GetSize(p), 1000u);
    EXPECT_EQ(static_cast<u8*>(p)[12], 0x5A);
    p = pool.Realloc(p, 3);
    EXPECT_EQ(pool.GetSize(p), 3u);

    struct Case {
        const char* what;
        void* (*call)(CSizedPtrPool&, void*);
        ERR err;
    };
    const Case cases[] = {
        {"alloc 0", [](CSizedPtrPool& s, void*) { return s.Alloc(0); }, ZEROSIZE},
        {"realloc to 0", [](CSizedPtrPool& s, void* b) { return s.Realloc(b, 0); }, ZEROSIZE},
        {"realloc null", [](CSizedPtrPool& s, void*) { return s.Realloc(nullptr, 4); }, NULLPOINTER},
    };
    // Each refused call must return null, set its own error and leave p usable. The size stays 3
    // because that was the last successful resize.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(pool, p), nullptr) << c.what;
        EXPECT_EQ(pool.GetLastError(), c.err) << c.what;
        EXPECT_EQ(pool.GetSize(p), 3u) << c.what << ": the block is left alone";
    }
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetLastError(), NULLPOINTER);
    pool.Free(p);
    // A successful Free also resets the last error, which the Free of null just before had set to
    // NULLPOINTER.
    EXPECT_EQ(pool.GetLastError(), ERR_NOERR);
    EXPECT_EQ(g_dwPtrMemUsed, used);
}

TEST(SizedPtrPool, FailedGrowthKeepsTheOldBlock)
{
    CSizedPtrPool pool;
    void* p = pool.Alloc(8);
    // Eight bytes are the seven letters and the terminator, so the block can be compared as a
    // string later.
    std::memcpy(p, "abcdefg", 8);
    const u32 limit = g_dwPtrMemLimit;
    // Leaves room for 100 more bytes, far too few for 4096, so both requests below must fail. The
    // limit is global, hence the restore right after them; the checks in between are EXPECTs,
    // which do not leave the test early.
    g_dwPtrMemLimit = g_dwPtrMemUsed + 100;
    EXPECT_EQ(pool.Realloc(p, 4096), nullptr);
    EXPECT_EQ(pool.GetLastError(), NOTENOUGHMEMORY);
    EXPECT_EQ(pool.Alloc(4096), nullptr);
    g_dwPtrMemLimit = limit;
    EXPECT_STREQ(static_cast<char*>(p), "abcdefg");
    EXPECT_EQ(pool.GetSize(p), 8u);
    pool.Free(p);
}

TEST(HashIniNodePool, AnIniKeepsItsNodesInASizedPoolOfItsOwn)
{
    CPtrPool* pool = CHashIni::NewNodePool();
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(KindCast<CPtrPool>(pool), nullptr);
    // 21 is deliberately no round number: a pool that rounded sizes up would report something
    // else.
    void* p = pool->Alloc(21);
    EXPECT_EQ(pool->GetSize(p), 21u) << "a sized pool";
    pool->Free(p);
    delete pool;

    // Every node of the ini is released with it.
    const u32 used = g_dwPtrMemUsed;
    {
        CHashIni ini(7, 31);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(ini.SetString("Sec", ("k" + std::to_string(i)).c_str(), "value"), ERR_NOERR);
        EXPECT_GT(g_dwPtrMemUsed, used);
        // Stored as "Sec" and "k49" but looked up as "sec" and "K49", so the lookup must ignore
        // case.
        EXPECT_STREQ(ini.GetString("sec", "K49"), "value");
    }
    EXPECT_EQ(g_dwPtrMemUsed, used);
}

// ---------------------------------------------------------------------------

TEST(FSPtrPool, SetUpSizesAndChunks)
{
    FSPtrPool pool;
    // Both arguments are below what the pool works with: 2 bytes become blocks of 4, and 5 blocks
    // per chunk become 16.
    pool.Setup(2, 5);
    EXPECT_EQ(pool.GetBlockSize(), 4u);
    EXPECT_EQ(pool.GetBlocksPerChunk(), 16u);
    std::vector<void*> blocks;
    std::set<void*> seen;
    // Seventeen allocations are one more than a chunk holds, so the last one (i = 16) must open
    // the second chunk. The set catches an address handed out twice.
    for (int i = 0; i < 17; ++i) {
        blocks.push_back(pool.Alloc(4));
        ASSERT_NE(blocks.back(), nullptr);
        EXPECT_TRUE(Aligned(blocks.back()));
        EXPECT_TRUE(seen.insert(blocks.back()).second);
        EXPECT_EQ(pool.GetChunkCount(), i < 16 ? 1u : 2u) << "after allocation " << i + 1;
    }
    EXPECT_EQ(pool.GetBytesInUse(), 17u * 4);
    EXPECT_EQ(pool.GetSize(blocks[0]), 4u);

    struct Case {
        u32 size;
        bool same;
    };
    // A block cannot change its size, so Realloc either returns the same address or refuses.
    // 0xFFFFFFFF is accepted although it is larger than 4; 5 is an ordinary size beyond the block
    // and fails.
    for (Case c : {Case{0xFFFFFFFF, true}, Case{4, true}, Case{1, true}, Case{5, false}}) {
        void* r = pool.Realloc(blocks[3], c.size);
        EXPECT_EQ(r, c.same ? blocks[3] : nullptr) << c.size;
        EXPECT_EQ(pool.GetLastError(), c.same ? ERR_NOERR : OVERMAXSIZE) << c.size;
    }
    EXPECT_EQ(pool.Alloc(5), nullptr) << "a block of 4 bytes cannot serve 5";
    EXPECT_EQ(pool.GetLastError(), OVERMAXSIZE);

    EXPECT_TRUE(pool.IsAllocated(blocks[5]));
    pool.Free(blocks[5]);
    EXPECT_FALSE(pool.IsAllocated(blocks[5]));
    // An address inside a live block does not count as allocated; only the start of a block does.
    EXPECT_FALSE(pool.IsAllocated(static_cast<u8*>(blocks[6]) + 1));
    int local = 0;
    EXPECT_FALSE(pool.IsAllocated(&local));
    EXPECT_EQ(pool.Alloc(1), blocks[5]) << "last freed, first reused";
}

TEST(FSPtrPool, AFreedChunkGoesInOneStepThenThePassEnds)
{
    FSPtrPool pool;
    pool.Setup(24, 16);
    EXPECT_EQ(pool.CompactAll(nullptr, 0), ERR_NOERR) << "nothing freed: the pass is over at once";
    std::vector<void*> blocks;
    for (int i = 0; i < 32; ++i)
        blocks.push_back(pool.Alloc(24));
    ASSERT_EQ(pool.GetChunkCount(), 2u);
    // The first 16 blocks fill the first chunk, so freeing them empties it completely. No record
    // has to move, which is why the compaction below can do without a callback.
    for (int i = 0; i < 16; ++i)
        pool.Free(blocks[i]);
    EXPECT_EQ(pool.Compact(nullptr, 0), ERR_NOERR);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // ERR_NOERR from the previous step meant that work was done; COMPACTED reports that the pass
    // has nothing left to do.
    EXPECT_EQ(pool.Compact(nullptr, 0), COMPACTED);
    for (int i = 16; i < 32; ++i)
        EXPECT_TRUE(pool.IsAllocated(blocks[i]));
    // The remaining chunk is full: a new allocation needs a new chunk.
    EXPECT_NE(pool.Alloc(24), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

// The records a caller keeps in the pool, with the references that a move
// must re-point.
struct Records {
    FSPtrPool pool;
    std::map<int, void*> where;  // record number -> block
    int refuseAfter = -1;        // moves accepted before one is refused
    int moves = 0;

    // Move callback for the compaction; value carries the Records object as an integer. It copies
    // the whole block and then re-points the map entry that held the old address. A refusal
    // returns before anything is touched, so the record stays valid where it was.
    static ERR Moved(void* pOld, void* pNew, uintptr_t value)
    {
        auto* r = reinterpret_cast<Records*>(value);
        if (r->refuseAfter >= 0 && r->moves >= r->refuseAfter)
            return ERR_UNKNOWN;
        ++r->moves;
        std::memcpy(pNew, pOld, r->pool.GetBlockSize());
        for (auto& [n, p] : r->where)
            if (p == pOld)
                p = pNew;
        return ERR_NOERR;
    }
    // Verifies that each surviving record sits in a live block of its own and still begins with
    // its number, which is what the test writes into it.
    void Check()
    {
        std::set<void*> distinct;
        for (auto& [n, p] : where) {
            ASSERT_TRUE(pool.IsAllocated(p)) << n;
            EXPECT_EQ(std::memcmp(p, &n, sizeof n), 0) << n;
            EXPECT_TRUE(distinct.insert(p).second);
        }
    }
};

TEST(FSPtrPool, CompactionMovesTheFirstChunksRecordsThroughTheCallback)
{
    // -1 accepts each move, 0 refuses the first one, and 1 accepts one and refuses the next, so
    // that the chunk is left half moved.
    for (int refuse : {-1, 0, 1}) {
        Records r;
        r.pool.Setup(8, 16);
        // 64 records fill four chunks of 16 exactly.
        for (int i = 0; i < 64; ++i) {
            void* p = r.pool.Alloc(8);
            std::memcpy(p, &i, sizeof i);
            r.where[i] = p;
        }
        // Two records stay in the first chunk, three in four elsewhere: only
        // then does the pool judge a move worth it.
        for (int i = 0; i < 64; ++i)
            if (i < 16 ? i % 8 != 1 : i % 4 == 0) {
                r.pool.Free(r.where[i]);
                r.where.erase(i);
            }
        r.refuseAfter = refuse;
        // A refusal by the callback is not an error for the caller: CompactAll still returns
        // ERR_NOERR.
        EXPECT_EQ(r.pool.CompactAll(Records::Moved, reinterpret_cast<uintptr_t>(&r)), ERR_NOERR);
        r.Check();
        if (refuse < 0) {
            EXPECT_EQ(r.moves, 2);
            EXPECT_EQ(r.pool.GetChunkCount(), 3u) << "the first chunk was emptied";
        } else {
            EXPECT_EQ(r.moves, refuse);
            EXPECT_EQ(r.pool.GetChunkCount(), 4u) << "a refused move keeps the chunk";
        }
        // Every block the pool holds free is handed out again, exactly once.
        std::set<void*> got;
        // The live addresses go in first, so a block that is handed out while still in use fails
        // the insert below.
        for (auto& [n, p] : r.where)
            got.insert(p);
        const u32 total = r.pool.GetChunkCount() * 16;
        // With three chunks this makes 48 - 38 = 10 allocations, with four chunks 64 - 38 = 26.
        for (u32 i = static_cast<u32>(r.where.size()); i < total; ++i)
            EXPECT_TRUE(got.insert(r.pool.Alloc(8)).second);
        EXPECT_EQ(r.pool.GetChunkCount(), total / 16) << "no chunk added while free blocks remained";
    }
}

// ---------------------------------------------------------------------------

TEST(CachePtrPool, ReusesFreedSmallBlocksWithinItsLimits)
{
    CSizedPtrPool* parent = new CSizedPtrPool;
    {
        // Sizes 16, 24 and 40 used below lie within the range 8 to 64; 100 does not, so that block
        // is neither counted as a miss nor kept when freed.
        CachePtrPool cache(parent, TRUE, 8, 64, 3, 1000);
        void* a = cache.Alloc(16);
        void* b = cache.Alloc(16);
        void* big = cache.Alloc(100);
        EXPECT_EQ(cache.GetMisses(), 2u) << "outside the range goes straight to the parent";
        cache.Free(a);
        cache.Free(big);
        EXPECT_EQ(cache.GetCachedBlocks(), 1u);
        EXPECT_EQ(cache.GetCachedBytes(), 16u);
        EXPECT_EQ(cache.Alloc(16), a);
        EXPECT_EQ(cache.GetHits(), 1u);
        EXPECT_EQ(cache.GetCachedBlocks(), 0u);
        EXPECT_EQ(cache.Realloc(a, 16), a) << "same size: a hit";
        EXPECT_EQ(cache.GetHits(), 2u);
        std::memcpy(a, "0123456789abcde", 16);
        // Growing takes a new block, copies the 16 bytes and puts the old one in the cache. From
        // here on a belongs to the cache and must not be used.
        void* grown = cache.Realloc(a, 40);
        EXPECT_STREQ(static_cast<char*>(grown), "0123456789abcde");
        EXPECT_EQ(cache.GetCachedBlocks(), 1u) << "the old block is cached";
        EXPECT_EQ(cache.Realloc(nullptr, 4), nullptr);
        EXPECT_EQ(cache.GetLastError(), NULLPOINTER);

        // The count limit: three cached at most.
        std::vector<void*> more;
        // One 16-byte block is already cached, so only two of the four freed here fit under the
        // limit of three. Flushing size 24 then leaves that single block.
        for (int i = 0; i < 4; ++i)
            more.push_back(cache.Alloc(24));
        for (void* p : more)
            cache.Free(p);
        EXPECT_EQ(cache.GetCachedBlocks(), 3u);
        cache.Flush(24);
        EXPECT_EQ(cache.GetCachedBlocks(), 1u);
        EXPECT_EQ(cache.GetCachedBytes(), 16u);
        // A size outside the cached range has nothing to flush, and the call must leave the rest
        // alone.
        cache.Flush(5000);
        EXPECT_EQ(cache.GetCachedBlocks(), 1u);
        cache.Free(b);
        cache.Free(grown);
    }
}

// ---------------------------------------------------------------------------

TEST(AlignedPtrPool, CarvesAlignedBlocksAndMergesOnCompaction)
{
    CAlignedPtrPool pool(1024);
    EXPECT_EQ(pool.Compact(nullptr, 0), COMPACTED) << "no chunks";
    u8* a = static_cast<u8*>(pool.Alloc(1));
    u8* b = static_cast<u8*>(pool.Alloc(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b - a, 2 * static_cast<int>(POOL_ALIGN)) << "a header unit and one unit of data each";
    EXPECT_TRUE(Aligned(a) && Aligned(b));
    // GetSize reports the 1 byte asked for, not the unit that the block takes up.
    EXPECT_EQ(pool.GetSize(a), 1u);
    EXPECT_EQ(pool.GetSize(b), 1u);
    u8* c = static_cast<u8*>(pool.Realloc(b, 100));
    EXPECT_EQ(pool.GetSize(c), 100u);
    // ALIGNED_MAX itself is the largest size served, as the allocation further down shows; one
    // byte more is refused.
    EXPECT_EQ(pool.Alloc(ALIGNED_MAX + 1), nullptr);
    EXPECT_EQ(pool.GetLastError(), SIZEOUTOFRANGE);
    u8* huge = static_cast<u8*>(pool.Alloc(ALIGNED_MAX));
    ASSERT_NE(huge, nullptr) << "larger than the chunk size: a chunk of its own";
    EXPECT_EQ(pool.GetSize(huge), ALIGNED_MAX);
    pool.Free(huge);
    EXPECT_EQ(pool.Compact(nullptr, 0), ERR_NOERR) << "the huge chunk is wholly free and goes";

    // Free everything of the first chunk: compaction merges and returns it.
    pool.Free(a);
    pool.Free(c);
    // Compact works in steps, so it is called several times. The results are ignored because the
    // number of steps needed is not what is tested.
    for (int i = 0; i < 4; ++i)
        pool.Compact(nullptr, 0);
    // A block as large as the whole chunk fits only once the pieces merged
    // or the chunk went back; either way the pool still serves it.
    void* whole = pool.Alloc(1024 - POOL_ALIGN);
    // Header unit and data together make up exactly the 1024 bytes given to the pool.
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pool.GetSize(whole), 1024 - POOL_ALIGN);
}

}  // namespace
