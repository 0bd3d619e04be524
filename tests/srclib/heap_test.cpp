// Heaps of pointers and of records, and the growable-memory helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "srclib/core/memalloc.h"
#include "srclib/data/heap.h"

namespace {

// Fits CmpLong to the comparator type of the heaps; the arguments point at the i32 values
// themselves.
i16 CmpInt(const void* a, const void* b) { return CmpLong(a, b); }

// The heap takes a plain function, so the freed values have to go into a global. A test that uses
// it must clear it first.
std::vector<i32> g_freed;
void FreeInt(void* p, uintptr_t arg)
{
    EXPECT_EQ(arg, 0u);
    g_freed.push_back(*static_cast<i32*>(p));
}

TEST(PtrHeap, PopsInComparatorOrder)
{
    // The fixed seed makes a failing round come back in the next run.
    std::mt19937 rng(1);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 0 to 119 and the values below only from -25 to 24, so empty heaps and
        // many equal values occur.
        u32 n = rng() % 120;
        std::vector<i32> vals(n);
        for (auto& v : vals)
            v = static_cast<i32>(rng() % 50) - 25;
        CPtrHeap heap(n ? n : 1, CmpInt, nullptr);
        // The heap holds pointers into vals, not copies, so the vector must not be resized or
        // sorted before the last Pop.
        for (auto& v : vals) {
            ASSERT_EQ(heap.Push(&v), ERR_NOERR);
            ASSERT_TRUE(heap.IsHeap());
        }
        std::vector<i32> got;
        while (void* p = heap.Pop()) {
            got.push_back(*static_cast<i32*>(p));
            ASSERT_TRUE(heap.IsHeap());
        }
        std::sort(vals.begin(), vals.end());
        ASSERT_EQ(got, vals) << "round " << round;
    }
}

TEST(PtrHeap, FullEmptyAndDestructor)
{
    i32 vals[] = {5, 1, 4};
    g_freed.clear();
    {
        // The inner block ends the heap's life before g_freed is checked, because the destructor
        // calls FreeInt.
        CPtrHeap heap(3, CmpInt, FreeInt);
        EXPECT_EQ(heap.Pop(), nullptr);
        for (i32& v : vals)
            EXPECT_EQ(heap.Push(&v), ERR_NOERR);
        i32 extra = 0;
        // The capacity is fixed at 3, and a refused Push must leave the count unchanged.
        EXPECT_EQ(heap.Push(&extra), ERR_UNKNOWN);
        EXPECT_EQ(heap.m_dwCount, 3u);
        // Positions count from 1, and the smallest value is at the top.
        EXPECT_EQ(heap.GetAt(1), &vals[1]);
        EXPECT_EQ(heap.Pop(), &vals[1]);
    }
    std::sort(g_freed.begin(), g_freed.end());
    // Only the two items still in the heap were freed. The popped 1 belongs to the caller again,
    // and the refused 0 was never taken in.
    EXPECT_EQ(g_freed, (std::vector<i32>{4, 5}));
}

TEST(PtrHeap, RebuildDropsNullSlots)
{
    std::mt19937 rng(2);
    for (int round = 0; round < 200; ++round) {
        std::vector<i32> vals(64);
        for (auto& v : vals)
            v = static_cast<i32>(rng() % 30);
        CPtrHeap heap(64, CmpInt, nullptr);
        for (auto& v : vals)
            heap.Push(&v);
        std::vector<i32> kept;
        // GetAt counts from 1 but m_ppSlots from 0, hence the pos - 1. Clearing slots directly
        // breaks the heap order until Rebuild has run.
        for (u32 pos = 1; pos <= heap.m_dwCount; ++pos) {
            if (rng() % 3 == 0)
                heap.m_ppSlots[pos - 1] = nullptr;  // cancelled
            else
                kept.push_back(*static_cast<i32*>(heap.GetAt(pos)));
        }
        heap.Rebuild();
        // Rebuild closes the gaps, so the count falls to the number of items kept, and restores
        // the order among them.
        ASSERT_EQ(heap.m_dwCount, kept.size());
        ASSERT_TRUE(heap.IsHeap());
        std::vector<i32> got;
        while (void* p = heap.Pop())
            got.push_back(*static_cast<i32*>(p));
        std::sort(kept.begin(), kept.end());
        ASSERT_EQ(got, kept);
    }
}

// The tail is derived from the key, so a move that copies only part of a record is noticed.
struct Rec {
    i32 key;
    u8 tail[3];
};
// Passing whole records to CmpLong works only because key is the first member; it must stay there.
i16 CmpRec(const void* a, const void* b) { return CmpLong(a, b); }

TEST(RecordHeap, BuildSiftAndCheck)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        u32 n = 1 + rng() % 80;
        std::vector<Rec> recs(n);
        for (auto& r : recs) {
            r.key = static_cast<i32>(rng() % 40);
            r.tail[0] = static_cast<u8>(r.key);
            r.tail[1] = static_cast<u8>(~r.key);
            r.tail[2] = 0x5A;
        }
        std::vector<i32> want;
        for (auto& r : recs)
            want.push_back(r.key);
        std::sort(want.begin(), want.end());

        ASSERT_EQ(HeapBuild(recs.data(), sizeof(Rec), n, CmpRec), ERR_NOERR);
        ASSERT_TRUE(HeapIsHeap(recs.data(), sizeof(Rec), n, CmpRec));
        // Heap sort: take the first record out to the end, sift down the rest.
        std::vector<i32> got;
        // The sorted part grows at the end while the heap shrinks to m - 1 records. In the last
        // step m is 1: the record is swapped with itself and sifting has to accept a count of 0.
        for (u32 m = n; m > 0; --m) {
            got.push_back(recs[0].key);
            ASSERT_EQ(HeapSwapRecords(&recs[0], &recs[m - 1], sizeof(Rec)), ERR_NOERR);
            ASSERT_EQ(HeapSiftDown(recs.data(), sizeof(Rec), 1, m - 1, CmpRec), ERR_NOERR);
            ASSERT_TRUE(HeapIsHeap(recs.data(), sizeof(Rec), m - 1, CmpRec));
        }
        ASSERT_EQ(got, want);
        for (auto& r : recs)  // records travelled whole
            ASSERT_TRUE(r.tail[0] == static_cast<u8>(r.key) && r.tail[1] == static_cast<u8>(~r.key) && r.tail[2] == 0x5A);

        // Building by sifting up each new last record gives a heap too.
        for (u32 m = 1; m <= n; ++m)
            ASSERT_EQ(HeapSiftUp(recs.data(), sizeof(Rec), m, CmpRec), ERR_NOERR);
        ASSERT_TRUE(HeapIsHeap(recs.data(), sizeof(Rec), n, CmpRec));
    }
}

TEST(RecordHeap, RefusesNullArrayAndZeroSize)
{
    // The two records are out of order, so a call that moved them in spite of its bad arguments
    // would show in r[0]. They also serve as the array that is no heap.
    Rec r[2] = {{2, {}}, {1, {}}};
    EXPECT_EQ(HeapBuild(nullptr, sizeof(Rec), 2, CmpRec), BADPARAMS);
    EXPECT_EQ(HeapBuild(r, 0, 2, CmpRec), BADPARAMS);
    EXPECT_EQ(HeapSiftDown(nullptr, sizeof(Rec), 1, 2, CmpRec), BADPARAMS);
    EXPECT_EQ(HeapSiftUp(r, 0, 2, CmpRec), BADPARAMS);
    EXPECT_EQ(HeapSwapRecords(nullptr, r, sizeof(Rec)), BADPARAMS);
    EXPECT_EQ(HeapSwapRecords(r, r + 1, 0), BADPARAMS);
    EXPECT_FALSE(HeapIsHeap(nullptr, sizeof(Rec), 2, CmpRec));
    EXPECT_FALSE(HeapIsHeap(r, sizeof(Rec), 2, CmpRec));
    EXPECT_EQ(r[0].key, 2);  // nothing moved
}

// ---------------------------------------------------------------- growable memory

TEST(Granular, ResizeKeepsTheBlockWithinAGranule)
{
    // With a granule of 8, counts 1 to 8 share one block size and 9 to 16 the next. So 9 to 16
    // keeps the block, while 16 to 17 and 17 to 3 cross a border.
    struct Case {
        u32 oldCount, newCount;
        bool sameBlock;
    } cases[] = {
        {1, 8, true}, {8, 1, true}, {8, 9, false}, {9, 16, true}, {16, 17, false}, {17, 3, false}, {0, 5, false},
    };
    for (const Case& c : cases) {
        void* data = c.oldCount ? ResizeGranular(nullptr, 0, c.oldCount, 8, 4) : nullptr;
        void* got = ResizeGranular(data, c.oldCount, c.newCount, 8, 4);
        ASSERT_NE(got, nullptr);
        // Only staying in place is checked. When the size class changes, the allocator may still
        // return the same address, so a different one cannot be demanded.
        if (c.sameBlock) {
            EXPECT_EQ(got, data) << c.oldCount << "->" << c.newCount;
        }
        // The block must hold the new count whatever happened to it.
        std::memset(got, 0xA5, c.newCount * 4);
        EXPECT_EQ(ResizeGranular(got, c.newCount, 0, 8, 4), nullptr);  // frees
    }
}

TEST(Granular, ResizeAtReportsTheDistanceAndAppendCounts)
{
    void* data = nullptr;
    u32 count = 0;
    for (u32 i = 0; i < 100; ++i) {
        // Adds one element at a time with a granule of 4, so the block grows many times and the
        // values have to survive each move.
        ASSERT_EQ(AppendGranular(&data, &count, 4, sizeof(u32)), ERR_NOERR);
        ASSERT_EQ(count, i + 1);
        static_cast<u32*>(data)[i] = i * 3;
    }
    for (u32 i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<u32*>(data)[i], i * 3);
    void* before = data;
    ERR err = WHATAMESS;
    // Returns how many bytes the block moved, so a caller can shift its own pointers into it. The
    // old address is used only for arithmetic, never read.
    ptrdiff_t moved = ResizeGranularAt(&data, 100, 5000, 4, sizeof(u32), &err);
    EXPECT_EQ(err, ERR_NOERR);
    EXPECT_EQ(static_cast<u8*>(before) + moved, static_cast<u8*>(data));
    EXPECT_EQ(static_cast<u32*>(data)[99], 297u);
    // The error argument can be left out. A new count of 0 frees the block and sets the pointer to
    // null.
    ResizeGranularAt(&data, 5000, 0, 4, sizeof(u32));
    EXPECT_EQ(data, nullptr);
}

TEST(Granular, GrowBufferKeepsItsContent)
{
    CGrowBuffer buf(16);
    ASSERT_EQ(buf.SetSize(5), ERR_NOERR);
    std::memcpy(buf.m_pData, "hello", 5);
    void* first = buf.m_pData;
    // Sizes 5 and 16 both fit into one granule of 16, so the block must not move.
    ASSERT_EQ(buf.SetSize(16), ERR_NOERR);
    EXPECT_EQ(buf.m_pData, first);  // same granule
    ASSERT_EQ(buf.SetSize(1000), ERR_NOERR);
    EXPECT_EQ(std::memcmp(buf.m_pData, "hello", 5), 0);
    EXPECT_EQ(buf.m_dwSize, 1000u);
    ASSERT_EQ(buf.SetSize(0), ERR_NOERR);
    EXPECT_EQ(buf.m_pData, nullptr);
    // A buffer emptied by size 0 can be filled again.
    ASSERT_EQ(buf.SetSize(3), ERR_NOERR);
}

TEST(ChunkHeap, PiecesOffsetsAndSearch)
{
    for (BOOL noSearch : {FALSE, TRUE}) {
        CChunkHeap heap(64, noSearch);
        u8* a = static_cast<u8*>(heap.Alloc(40));  // chunk 1: 40 of 64
        u8* b = static_cast<u8*>(heap.Alloc(64));  // no room: chunk 2, now full
        u8* big = static_cast<u8*>(heap.Alloc(200));  // a chunk of its own
        u8* c = static_cast<u8*>(heap.Alloc(16));  // chunk 1 has 24 left
        ASSERT_TRUE(a && b && big && c);
        std::memset(a, 1, 40);
        std::memset(b, 2, 64);
        std::memset(big, 3, 200);
        std::memset(c, 4, 16);
        if (noSearch)
            EXPECT_NE(c, a + 40);  // a new chunk
        else
            EXPECT_EQ(c, a + 40);  // the first older chunk with room
        // With searching, the 8 bytes follow the 16 in chunk 1, at 40 + 16 = 56, and fill its 64
        // bytes exactly. Without it they follow c in the newest chunk.
        EXPECT_EQ(heap.Alloc(8), noSearch ? c + 16 : a + 56);  // the same chunk again

        // The first and last byte of each piece, where an offset that is wrong by one would land
        // in another piece or outside.
        struct Case {
            u8* p;
        } pieces[] = {{a}, {a + 39}, {b}, {b + 63}, {big}, {big + 199}, {c}, {c + 15}};
        for (const Case& k : pieces) {
            u32 off = 0xFFFFFFFF;
            ASSERT_EQ(heap.OffsetOf(k.p, &off), ERR_NOERR);
            void* chunk = nullptr;
            u32 within = 0;
            // Locate must undo OffsetOf for pieces in different chunks, including the one larger
            // than the chunk size.
            ASSERT_EQ(heap.Locate(off, &chunk, &within), ERR_NOERR);
            EXPECT_EQ(static_cast<u8*>(chunk) + within, k.p);
        }
        u8 outside = 0;
        u32 off;
        EXPECT_EQ(heap.OffsetOf(&outside, &off), NOTFOUND);
        // Offsets run over the bytes handed out, 328 in all, so 328 is the first one past the end.
        // Both outputs may be null.
        EXPECT_EQ(heap.Locate(40 + 64 + 200 + 16 + 8, nullptr, nullptr), OUTOFRANGE);
        // Afterwards not even offset 0 is valid, but the heap can allocate again.
        heap.FreeAll();
        EXPECT_EQ(heap.Locate(0, nullptr, nullptr), OUTOFRANGE);
        EXPECT_NE(heap.Alloc(8), nullptr);
    }
}

}  // namespace
