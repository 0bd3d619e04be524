/*
 * Exercises a memory layer from the outside: movable handles, the pointer and handle pools beneath
 * them, byte counters with limits and peaks, and a debug pool that watches freed blocks. A handle
 * is a position in a table of records; the table is itself a block of g_pHandlePool, and each
 * record names the pool block that holds the data. Pools, table and counters are global, so a test
 * must give back what it takes, and the MemHandles fixture compares the counters before and after
 * to enforce this. The load callback tests also share globals, which they set before use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"

namespace {

// A static object elsewhere may use the pools from its constructor: they are
// built before any other static object.
struct TEarlyUser {
    // Results are kept as flags and checked later by a test, because the constructor runs before
    // any test does.
    bool bHandle = false, bPointer = false;
    TEarlyUser()
    {
        // Handle and pointer are both given back at once, since later tests require an empty
        // handle table.
        HMEM h = HAlloc(32);
        void* p = HLock(h);
        bHandle = p != nullptr;
        HUnlock(h);
        HFree(h);
        p = g_pPtrPool->Alloc(16);
        bPointer = p != nullptr;
        g_pPtrPool->Free(p);
    }
};
TEarlyUser s_early;

TEST(MemPools, UsableFromStaticConstructors)
{
    EXPECT_TRUE(s_early.bHandle);
    EXPECT_TRUE(s_early.bPointer);
}

// The pool block behind a movable handle.
u32 DataOf(HMEM h)
{
    // Handles count from 1 and records from 0, hence h - 1 below.
    THandleInfo info{};
    GetHandleInfo(g_hHandleInfo, h - 1, &info);
    return info.hData;
}

// Every test leaves the handle table as it found it; most expect it empty.
class MemHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        baseCount = g_dwHandleInfoCount;
        // Order is total, pointer pool, handle pool; TearDown and the random mix test index it
        // that way.
        used = {g_dwMemUsed, g_dwPtrMemUsed, g_dwHandleMemUsed};
    }
    void TearDown() override
    {
        // Limits are lifted before the checks, so a test that lowered one and stopped early cannot
        // starve the tests after it.
        g_dwMemLimit = g_dwPtrMemLimit = g_dwHandleMemLimit = 0xFFFFFFFF;
        EXPECT_EQ(g_dwHandleInfoCount, baseCount);
        EXPECT_EQ(g_dwMemUsed, used[0]);
        EXPECT_EQ(g_dwPtrMemUsed, used[1]);
        EXPECT_EQ(g_dwHandleMemUsed, used[2]);
    }
    static u32 Capacity()
    {
        // There is a table block only while the table has records, so a zero handle means room for
        // none.
        return g_hHandleInfo ? g_pHandlePool->GetSize(g_hHandleInfo) / u32(sizeof(THandleInfo)) : 0;
    }
    u32 baseCount = 0;
    std::vector<u32> used;
};

TEST_F(MemHandles, ZeroSizeAllocatesNothing)
{
    u32 before = g_dwHandleMemUsed;
    EXPECT_EQ(HAlloc(0), 0u);
    EXPECT_EQ(g_dwHandleMemUsed, before);
    EXPECT_EQ(g_dwHandleInfoCount, baseCount);
}

// Handles are table positions: a freed number comes back, the last record
// leaves the table, and the table goes with the last handle.
TEST_F(MemHandles, NumbersAreReusedAndTheTableShrinks)
{
    ASSERT_EQ(g_dwHandleInfoCount, 0u) << "another test left handles behind";
    HMEM h[5];
    for (HMEM& x : h)
        x = HAlloc(8);
    // In an empty table numbers run up from 1. The steps below rely on this, as they name handles
    // by plain numbers.
    for (u32 i = 0; i < 5; i++)
        EXPECT_EQ(h[i], i + 1);

    // Freed numbers come back last in, first out: after 3 and then 4 are freed, the next two
    // allocations return 4 and 3, and only the one after that a new 6. The count is the length of
    // the table, not the number of live handles, so freeing 2 out of 5 leaves it at 5.
    struct Step {
        const char* what;
        HMEM freed;       // 0: allocate instead
        HMEM expectNew;   // the number the allocation returns
        u32 count;        // table count afterwards
    };
    const Step steps[] = {
        {"free a middle handle", 2, 0, 5},
        {"its number comes back", 0, 2, 5},
        {"free two middles", 3, 0, 5},
        {"", 4, 0, 5},
        {"the latest freed comes back first", 0, 4, 5},
        {"", 0, 3, 5},
        {"a new number after the free ones", 0, 6, 6},
        {"freeing the highest shrinks by one", 6, 0, 5},
        {"", 5, 0, 4},
    };
    for (const Step& s : steps) {
        if (s.freed) {
            HFree(s.freed);
        } else {
            EXPECT_EQ(HAlloc(4), s.expectNew) << s.what;
        }
        EXPECT_EQ(g_dwHandleInfoCount, s.count) << s.what;
    }
    // Going upwards, 1 to 3 are freed while 4 still holds the end of the table. Freeing 4 must
    // therefore drop the free records below it as well, or the count would not reach 0.
    for (HMEM x = 1; x <= 4; x++)
        HFree(x);
    EXPECT_EQ(g_dwHandleInfoCount, 0u);
    EXPECT_EQ(g_hHandleInfo, 0u) << "the table block goes with the last handle";
}

// Whatever the order of freeing, the table empties and goes; numbers handed
// out meanwhile are always inside the table.
TEST_F(MemHandles, AnyFreeOrderEmptiesTheTable)
{
    ASSERT_EQ(g_dwHandleInfoCount, 0u);
    // Positions in h, not handle numbers.
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 0, 3, 1}, {0, 3, 1, 2},
    };
    for (const auto& order : orders) {
        HMEM h[4];
        for (HMEM& x : h)
            x = HAlloc(4);
        for (size_t k = 0; k < order.size(); k++) {
            HFree(h[order[k]]);
            // Between the frees one extra handle is allocated, used and freed, which catches free
            // numbers that point past a table that has shrunk. It is left out after the last free,
            // which has to remove the table by itself.
            if (k + 1 < order.size()) {
                // A number handed out now lies within the table and works.
                HMEM t = HAlloc(4);
                EXPECT_LE(t, g_dwHandleInfoCount);
                EXPECT_NE(HLock(t), nullptr);
                HUnlock(t);
                HFree(t);
            }
        }
        EXPECT_EQ(g_dwHandleInfoCount, 0u) << "order starting " << order[0];
        EXPECT_EQ(g_hHandleInfo, 0u);
    }
}

TEST_F(MemHandles, InvalidHandlesDoNothing)
{
    HMEM live = HAlloc(16);
    HMEM freed = HAlloc(16);
    HMEM keep = HAlloc(16);
    HFree(freed);
    // freed has a live handle above it, so its record is still in the table, marked free. keep + 1
    // is the first number past the end, and 0 would turn into record 0xFFFFFFFF if h - 1 were
    // taken without a check.
    const HMEM bad[] = {0, freed, keep + 1, 0xFFFFFFFF};
    for (HMEM h : bad) {
        SCOPED_TRACE(h);
        EXPECT_EQ(HLock(h), nullptr);
        EXPECT_EQ(HGetLockCount(h), 0);
        EXPECT_EQ(HGetPtr(h), nullptr);
        EXPECT_EQ(HGetData(h), nullptr);
        EXPECT_FALSE(HRealloc(h, 32));
        HUnlock(h);
        HFree(h);
    }
    // A resize to 0 is refused and does not act as a free.
    EXPECT_FALSE(HRealloc(live, 0));
    EXPECT_NE(HLock(live), nullptr) << "the live handle is untouched";
    HUnlock(live);
    HFree(live);
    HFree(keep);
}

TEST_F(MemHandles, NestedLocksShareTheAddress)
{
    HMEM h = HAlloc(64);
    ASSERT_NE(h, 0u);
    // HGetPtr answers only while a lock is held, whereas HGetData keeps giving the last address
    // afterwards. Code that needs to know whether the block is pinned has to ask HGetPtr or the
    // lock count.
    EXPECT_EQ(HGetPtr(h), nullptr) << "not locked yet";
    void* p1 = HLock(h);
    void* p2 = HLock(h);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(HGetLockCount(h), 2);
    HUnlock(h);
    EXPECT_EQ(HGetPtr(h), p1) << "one lock still holds it";
    HUnlock(h);
    EXPECT_EQ(HGetPtr(h), nullptr);
    EXPECT_EQ(HGetData(h), p1) << "the last address stays in the record";
    EXPECT_EQ(HGetLockCount(h), 0);
    HUnlock(h);
    EXPECT_EQ(HGetLockCount(h), 0) << "an extra unlock does not wrap the count";
    HFree(h);
}

TEST_F(MemHandles, LockCountStopsAtItsByte)
{
    HMEM h = HAlloc(4);
    // The count is one byte, so 255 is its ceiling. The refused lock must not be counted: exactly
    // 255 unlocks then bring it back to 0.
    for (int i = 0; i < 255; i++)
        ASSERT_NE(HLock(h), nullptr);
    EXPECT_EQ(HLock(h), nullptr) << "a 256th lock would wrap to unlocked";
    EXPECT_EQ(HGetLockCount(h), 255);
    for (int i = 0; i < 255; i++)
        HUnlock(h);
    EXPECT_EQ(HGetLockCount(h), 0);
    HFree(h);
}

TEST_F(MemHandles, ResizeKeepsContentsAndRefusesLockedBlocks)
{
    HMEM h = HAlloc(8);
    // The lock stays held on purpose, for the refused resize on the next line.
    std::memcpy(HLock(h), "ABCDEFGH", 8);
    EXPECT_FALSE(HRealloc(h, 100000)) << "moving a locked block would strand its holder";
    HUnlock(h);
    ASSERT_TRUE(HRealloc(h, 100000));
    // The pool is asked with the block number from the record, because h is a position in the
    // handle table and means nothing to the pool.
    EXPECT_EQ(g_pHandlePool->GetSize(DataOf(h)), 100000u);
    EXPECT_EQ(std::memcmp(HLock(h), "ABCDEFGH", 8), 0);
    HUnlock(h);
    ASSERT_TRUE(HRealloc(h, 3));
    EXPECT_EQ(std::memcmp(HLock(h), "ABC", 3), 0);
    HUnlock(h);
    HFree(h);
}

// --- load callback ---------------------------------------------------------

struct TCall {
    u32 code;
    u32 arg;
};
std::vector<TCall> g_calls;
// The address the callback supplies. Getting it back from HLock shows that the callback's pointer
// is used and not the pool block.
u8 g_loadBlock[32];
BOOL g_refuseLoad = FALSE;
std::vector<HMEM> g_extraHandles;  // allocated by a callback
u32 g_extraCount = 0;

// Logs each call and then answers by code: a load may allocate more handles, be refused or supply
// g_loadBlock, a resize is accepted below 1000 bytes, and other codes succeed. info is written
// after the allocations, so the caller must pass a record that stays valid when the table moves.
BOOL RecordingLoad(u32 code, THandleInfo* info, u32 arg)
{
    g_calls.push_back({code, arg});
    if (code == HLOAD_LOAD) {
        // Allocating handles here may move the table under the caller.
        for (u32 i = 0; i < g_extraCount; i++)
            g_extraHandles.push_back(HAlloc(4));
        if (g_refuseLoad)
            return FALSE;
        info->pData = g_loadBlock;
    }
    return code == HLOAD_RESIZE ? arg < 1000 : TRUE;
}

void InstallLoad(HMEM h)
{
    // Works on a copy of the record, which has to be written back to take effect. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    THandleInfo info;
    ASSERT_TRUE(GetHandleInfo(g_hHandleInfo, h - 1, &info));
    info.pfnLoad = RecordingLoad;
    ASSERT_TRUE(SetHandleInfo(g_hHandleInfo, g_dwHandleInfoCount, h - 1, &info));
}

// HFree leaves the pool block to the free callback; the test gives it back.
void FreeLoaded(HMEM h)
{
    // Must be read before HFree, because afterwards the record no longer leads to the block.
    u32 hData = DataOf(h);
    HFree(h);
    g_pHandlePool->Free(hData);
}

TEST_F(MemHandles, LoadCallbackSeesEachCodeOnce)
{
    HMEM h = HAlloc(16);
    InstallLoad(h);
    // Fetched now for the last line of the test: the FREE step gives up the record but not this
    // block.
    u32 hData = DataOf(h);
    g_calls.clear();
    g_refuseLoad = FALSE;

    enum Op { LOCK, UNLOCK, REALLOC_OK, REALLOC_REFUSED, FREE };
    struct Step {
        Op op;
        std::vector<u32> codes;  // callback codes seen by this step
        u8 count;                // lock count afterwards
    };
    // The first lock loads and the last unlock releases, while nested ones stay silent. A resize
    // is put to the callback, which accepts 500 and refuses 5000. The second LOCK after a release
    // has to load again.
    const Step steps[] = {
        {LOCK, {HLOAD_LOAD}, 1}, {LOCK, {}, 2},      {UNLOCK, {}, 1},
        {UNLOCK, {HLOAD_RELEASE}, 0}, {REALLOC_OK, {HLOAD_RESIZE}, 0},
        {REALLOC_REFUSED, {HLOAD_RESIZE}, 0}, {LOCK, {HLOAD_LOAD}, 1}, {UNLOCK, {HLOAD_RELEASE}, 0},
        {FREE, {HLOAD_FREE}, 0},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        g_calls.clear();
        switch (s.op) {
        case LOCK: EXPECT_EQ(HLock(h), g_loadBlock); break;
        case UNLOCK: HUnlock(h); break;
        case REALLOC_OK: EXPECT_TRUE(HRealloc(h, 500)); break;
        case REALLOC_REFUSED: EXPECT_FALSE(HRealloc(h, 5000)); break;
        case FREE: HFree(h); break;
        }
        // An ASSERT, because the loop below indexes g_calls by the expected number of codes.
        ASSERT_EQ(g_calls.size(), s.codes.size());
        for (size_t k = 0; k < s.codes.size(); k++)
            EXPECT_EQ(g_calls[k].code, s.codes[k]);
        if (s.op == REALLOC_OK) {
            EXPECT_EQ(g_calls[0].arg, 500u);
        }
        EXPECT_EQ(HGetLockCount(h), s.count);
    }
    // The free callback owns the block: the pool block is left to it.
    g_pHandlePool->Free(hData);
}

TEST_F(MemHandles, RefusedLoadLeavesTheHandleUnlocked)
{
    HMEM h = HAlloc(16);
    InstallLoad(h);
    g_calls.clear();
    g_refuseLoad = TRUE;
    EXPECT_EQ(HLock(h), nullptr);
    EXPECT_EQ(HGetLockCount(h), 0);
    EXPECT_EQ(HGetPtr(h), nullptr);
    // With no lock held this must not reach the callback, since exactly two calls, both loads, are
    // expected below.
    HUnlock(h);
    g_refuseLoad = FALSE;
    EXPECT_EQ(HLock(h), g_loadBlock) << "the next lock loads again";
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].code, HLOAD_LOAD);
    EXPECT_EQ(g_calls[1].code, HLOAD_LOAD);
    HUnlock(h);
    FreeLoaded(h);
}

TEST_F(MemHandles, LoadCallbackMayAllocateHandles)
{
    ASSERT_EQ(g_dwHandleInfoCount, 0u);
    HMEM h = HAlloc(16);
    InstallLoad(h);
    g_extraHandles.clear();
    g_extraCount = 5000;  // moves the table across a capacity step
    // With h that makes 5001 records, more than 4096, so the table grows to 8192 while this call
    // is still inside the callback. The lock count and pointer have to end up in the moved table,
    // which the next checks confirm.
    EXPECT_EQ(HLock(h), g_loadBlock);
    // Reset, or later loads would allocate handles as well.
    g_extraCount = 0;
    EXPECT_EQ(HGetLockCount(h), 1);
    EXPECT_EQ(HGetPtr(h), g_loadBlock);
    EXPECT_EQ(Capacity(), 8192u);
    HUnlock(h);
    for (HMEM x : g_extraHandles)
        HFree(x);
    FreeLoaded(h);
}

TEST_F(MemHandles, TableCapacityStepsAt4096)
{
    ASSERT_EQ(g_dwHandleInfoCount, 0u);
    std::vector<HMEM> hs;
    struct Step {
        u32 live;      // live handles after the step
        u32 capacity;  // records the table block has room for
    };
    // Capacity is the live count rounded up to a multiple of 4096, growing and shrinking alike:
    // 4097 handles need 8192 records, and going from 8193 down to 4097 gives one step back.
    const Step steps[] = {{1, 4096}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {8192, 8192},
                          {8193, 12288}, {4097, 8192}, {4096, 4096}, {1, 4096}, {0, 0}};
    for (const Step& s : steps) {
        while (hs.size() < s.live)
            hs.push_back(HAlloc(1));
        // Frees from the highest number down, so that the table gets shorter with each one.
        // Freeing a lower handle would leave the count as it is.
        while (hs.size() > s.live) {
            HFree(hs.back());
            hs.pop_back();
        }
        EXPECT_EQ(g_dwHandleInfoCount, s.live);
        EXPECT_EQ(Capacity(), s.capacity) << s.live << " live handles";
    }
}

// --- counters --------------------------------------------------------------

TEST(MemAccount, ChangesUsedTotalAndPeaks)
{
    // No fixture guards this test, so the real counters are put back by hand at the end; otherwise
    // later checks would run against the numbers made up here.
    u32 savedTotal = g_dwMemUsed, savedMax = g_dwMaxMemUsed, savedLimit = g_dwMemLimit;
    struct Case {
        u32 used, max, limit;
        i64 change;
        BOOL ok;
        u32 usedAfter, maxAfter;
    };
    // A refusal must leave both the caller's pair and the total as they were. In the no-wrap case
    // 0xFFFFFF00 + 0x100 is 2^32, which in 32 bits would become 0 and seem to fit any limit.
    const Case cases[] = {
        {10, 10, 100, 90, TRUE, 100, 100},           // up to the limit
        {10, 10, 100, 91, FALSE, 10, 10},            // one past it
        {50, 80, 100, -20, TRUE, 30, 80},            // a decrease keeps the peak
        {150, 150, 100, -20, TRUE, 130, 150},        // a decrease under a lowered limit
        {0xFFFFFF00, 0xFFFFFF00, 0xFFFFFFFF, 0x100, FALSE, 0xFFFFFF00, 0xFFFFFF00},  // no wrap
        {5, 5, 0xFFFFFFFF, 0x80000000, TRUE, 0x80000005, 0x80000005},  // beyond i32
    };
    for (const Case& c : cases) {
        // The total starts at 1000 with its limit out of the way, so the case's own limit decides.
        // A change of -20 takes the total to 980.
        g_dwMemUsed = 1000;
        g_dwMaxMemUsed = 1000;
        g_dwMemLimit = 0xFFFFFFFF;
        u32 used = c.used, max = c.max;
        EXPECT_EQ(MemAccount(&used, &max, c.limit, c.change), c.ok) << c.used << " + " << c.change;
        EXPECT_EQ(used, c.usedAfter);
        EXPECT_EQ(max, c.maxAfter);
        EXPECT_EQ(g_dwMemUsed, c.ok ? u32(1000 + c.change) : 1000u);
    }
    // The total has its own limit.
    g_dwMemUsed = 1000;
    g_dwMaxMemUsed = 1000;
    g_dwMemLimit = 1050;
    u32 used = 0, max = 0;
    // 1000 + 51 passes the total's limit of 1050 although the caller's own limit would allow it.
    // The next call reaches exactly 1050, which also shows that the refusal added nothing.
    EXPECT_FALSE(MemAccount(&used, &max, 0xFFFFFFFF, 51));
    EXPECT_TRUE(MemAccount(&used, &max, 0xFFFFFFFF, 50));
    EXPECT_EQ(g_dwMaxMemUsed, 1050u);
    g_dwMemUsed = savedTotal;
    g_dwMaxMemUsed = savedMax;
    g_dwMemLimit = savedLimit;
}

// Counters come back exactly after any mix of allocations, resizes and
// frees; each block keeps its own bytes through it all.
TEST_F(MemHandles, CountersReturnExactlyAfterARandomMix)
{
    // The seed is fixed, so a failing mix can be repeated.
    std::mt19937 rng(20240611);
    struct TPtr {
        u8* p;
        u32 size;
        u8 fill;
    };
    struct THandle {
        HMEM h;
        u32 size;
        u8 fill;
    };
    std::vector<TPtr> ptrs;
    std::vector<THandle> handles;
    // About a third of the sizes range up to 70000 and the others up to 300. The + 1 keeps out 0,
    // for which HAlloc gives no handle.
    auto sizeOf = [&] { return u32(rng() % 3 == 0 ? rng() % 70000 : rng() % 300) + 1; };
    auto check = [](const u8* p, u32 n, u8 fill) {
        for (u32 i = 0; i < n; i++)
            if (p[i] != fill)
                return false;
        return true;
    };
    for (int step = 0; step < 3000; step++) {
        // 0 to 2 work on pointers, 3 to 5 on handles. An empty list turns the step into an
        // allocation, so rng() % size() never divides by 0.
        u32 op = rng() % 6;
        // The low byte of the step number, so blocks filled in neighbouring steps hold different
        // bytes and an overlap shows up.
        u8 fill = u8(step);
        if (op == 0 || ptrs.empty()) {
            u32 n = sizeOf();
            u8* p = static_cast<u8*>(g_pPtrPool->Alloc(n));
            ASSERT_NE(p, nullptr);
            std::memset(p, fill, n);
            ptrs.push_back({p, n, fill});
        } else if (op == 1) {
            TPtr& t = ptrs[rng() % ptrs.size()];
            u32 n = sizeOf();
            u8* p = static_cast<u8*>(g_pPtrPool->Realloc(t.p, n));
            ASSERT_NE(p, nullptr);
            // Only the smaller of the old and new sizes has to survive a resize. The whole block
            // is then refilled, ready for its next check.
            ASSERT_TRUE(check(p, std::min(n, t.size), t.fill));
            EXPECT_EQ(g_pPtrPool->GetSize(p), n);
            std::memset(p, fill, n);
            t = {p, n, fill};
        } else if (op == 2) {
            size_t i = rng() % ptrs.size();
            ASSERT_TRUE(check(ptrs[i].p, ptrs[i].size, ptrs[i].fill));
            g_pPtrPool->Free(ptrs[i].p);
            ptrs.erase(ptrs.begin() + long(i));
        } else if (op == 3 || handles.empty()) {
            u32 n = sizeOf();
            HMEM h = HAlloc(n);
            ASSERT_NE(h, 0u);
            std::memset(HLock(h), fill, n);
            HUnlock(h);
            handles.push_back({h, n, fill});
        } else if (op == 4) {
            THandle& t = handles[rng() % handles.size()];
            u32 n = sizeOf();
            // The resize comes before the lock, as a locked block would be refused.
            ASSERT_TRUE(HRealloc(t.h, n));
            u8* p = static_cast<u8*>(HLock(t.h));
            ASSERT_TRUE(check(p, std::min(n, t.size), t.fill));
            std::memset(p, fill, n);
            HUnlock(t.h);
            t.size = n;
            t.fill = fill;
        } else {
            size_t i = rng() % handles.size();
            ASSERT_TRUE(check(static_cast<u8*>(HLock(handles[i].h)), handles[i].size, handles[i].fill));
            HUnlock(handles[i].h);
            HFree(handles[i].h);
            handles.erase(handles.begin() + long(i));
        }
    }
    EXPECT_GT(g_dwMaxMemUsed, used[0]);
    for (TPtr& t : ptrs)
        g_pPtrPool->Free(t.p);
    for (THandle& t : handles)
        HFree(t.h);
    // TearDown checks that every counter is back where it started.
}

TEST_F(MemHandles, PeaksFollowTheLargestUse)
{
    // Peaks left by earlier tests may be higher than anything reached here, so they restart from
    // the current use.
    g_dwMaxPtrMemUsed = g_dwPtrMemUsed;
    g_dwMaxHandleMemUsed = g_dwHandleMemUsed;
    g_dwMaxMemUsed = g_dwMemUsed;
    u32 p0 = g_dwPtrMemUsed, h0 = g_dwHandleMemUsed, t0 = g_dwMemUsed;

    void* a = g_pPtrPool->Alloc(1000);
    EXPECT_EQ(g_dwMaxPtrMemUsed, p0 + 1000) << "reached by an allocation";
    // A resize is charged as the difference: 1000 bytes becoming 3000 give a peak of p0 + 3000,
    // not p0 + 4000.
    a = g_pPtrPool->Realloc(a, 3000);
    EXPECT_EQ(g_dwMaxPtrMemUsed, p0 + 3000) << "reached by a resize";
    a = g_pPtrPool->Realloc(a, 10);
    EXPECT_EQ(g_dwPtrMemUsed, p0 + 10);
    EXPECT_EQ(g_dwMaxPtrMemUsed, p0 + 3000);

    u32 hPool = g_pHandlePool->Alloc(5000);
    EXPECT_EQ(g_dwMaxHandleMemUsed, h0 + 5000);
    hPool = g_pHandlePool->Realloc(hPool, 7000);
    EXPECT_EQ(g_dwMaxHandleMemUsed, h0 + 7000);
    g_pHandlePool->Free(hPool);
    EXPECT_EQ(g_dwHandleMemUsed, h0);
    EXPECT_EQ(g_dwMaxHandleMemUsed, h0 + 7000);
    // The pointer block was down to 10 bytes before the handle block grew to 7000, so the total
    // peaked at 7010 and not at 10000, the sum of the two separate peaks.
    EXPECT_EQ(g_dwMaxMemUsed, t0 + 10 + 7000) << "the total's peak counts both pools";
    g_pPtrPool->Free(a);
}

TEST_F(MemHandles, LimitsRefuseAllocations)
{
    struct Case {
        const char* what;
        u32* limit;
        u32 room;  // bytes allowed beyond the current use
    };
    Case cases[] = {
        {"pointer limit", &g_dwPtrMemLimit, 100},
        {"total limit", &g_dwMemLimit, 100},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        *c.limit = (c.limit == &g_dwMemLimit ? g_dwMemUsed : g_dwPtrMemUsed) + c.room;
        // With room for 100 bytes, 101 are refused and 60 fit. Growing those 60 to 101 is refused,
        // while growing them to 100 lands exactly on the limit.
        EXPECT_EQ(g_pPtrPool->Alloc(c.room + 1), nullptr);
        u8* p = static_cast<u8*>(g_pPtrPool->Alloc(60));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, 60);
        EXPECT_EQ(g_pPtrPool->Realloc(p, 101), nullptr);
        EXPECT_EQ(p[59], 0x5A) << "a refused resize leaves the block alone";
        EXPECT_EQ(g_pPtrPool->GetSize(p), 60u);
        u8* q = static_cast<u8*>(g_pPtrPool->Realloc(p, 100));
        ASSERT_NE(q, nullptr);
        *c.limit = 0;  // below current use: shrinking and freeing still work
        q = static_cast<u8*>(g_pPtrPool->Realloc(q, 20));
        ASSERT_NE(q, nullptr);
        g_pPtrPool->Free(q);
        *c.limit = 0xFFFFFFFF;
    }
    // With no room at all even one byte fails, and the failed call must not leave a record in the
    // table. TearDown lifts this limit again.
    g_dwHandleMemLimit = g_dwHandleMemUsed;
    EXPECT_EQ(HAlloc(1), 0u) << "the handle limit refuses movable blocks";
    EXPECT_EQ(g_dwHandleInfoCount, baseCount);
}

// --- pools -----------------------------------------------------------------

TEST(MemPools, ClassRecords)
{
    EXPECT_STREQ(g_pPtrPool->GetClass(), "CPtrPool");
    EXPECT_STREQ(g_pHandlePool->GetClass(), "CHandlePool");
    // KindCast gives null for a class the object does not belong to and succeeds for its own class
    // or a base, as the debug pool further down shows by passing for a CPtrPool.
    EXPECT_NE(KindCast<CHandlePool>(g_pHandlePool), nullptr);
    EXPECT_EQ(KindCast<CPtrPool>(g_pHandlePool), nullptr);
    CDbgPtrPool dbg(g_pPtrPool, 0, 1);
    EXPECT_STREQ(dbg.GetClass(), "CDbgPtrPool");
    EXPECT_EQ(KindCast<CPtrPool>(&dbg), static_cast<CPtrPool*>(&dbg));
    EXPECT_EQ(g_pPtrPool->GetLastError(), ERR_NOERR);
    EXPECT_EQ(g_pPtrPool->Compact(nullptr, 0), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(g_pHandlePool->Compact(), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(g_pHandlePool->Flush(), ERR_NOERR);
    EXPECT_EQ(g_pHandlePool->GetRoot(), 0u);
}

// Both handle pools answer small index numbers that survive any address,
// and map them back and forth.
void CheckHandlePool(CHandlePool& pool, const char* name)
{
    SCOPED_TRACE(name);
    // All three blocks are freed at the end, so callers can compare counters around this function.
    u32 h[3];
    for (u32& x : h) {
        x = pool.Alloc(10);
        ASSERT_NE(x, 0u);
        EXPECT_LT(x, 0x100000u) << "a handle is a table index, not an address";
    }
    pool.Free(h[1]);
    u32 again = pool.Alloc(4);
    EXPECT_EQ(again, h[1]) << "freed numbers are reused";

    u8* p = static_cast<u8*>(pool.Lock(h[0]));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.GetPtr(h[0]), p);
    EXPECT_EQ(pool.GetHandle(p), h[0]);
    EXPECT_EQ(pool.GetHandle(nullptr), 0u);
    pool.Unlock(h[0], TRUE);

    // Writes are clipped at the end of the block and still report success: at offset 8 two of the
    // ten bytes arrive, at offset 10 none. For the last case offset + size wraps to 84 in 32 bits,
    // so the offset has to be tested by itself.
    struct Copy {
        u32 offset, size;
        const char* expect;  // the block's 10 bytes after writing "0123456789" there
    };
    const Copy copies[] = {
        {0, 10, "0123456789"}, {4, 3, "....012..."}, {8, 10, "........01"}, {10, 5, ".........."},
        {0xFFFFFFF0, 100, ".........."},
    };
    for (const Copy& c : copies) {
        // Resets all ten bytes, so traces of the previous case cannot hide a wrong write.
        EXPECT_EQ(pool.Write(h[0], "..........", 0, 10), ERR_NOERR);
        EXPECT_EQ(pool.Write(h[0], "0123456789", c.offset, c.size), ERR_NOERR);
        char out[11] = {};
        EXPECT_EQ(pool.Read(h[0], out, 0, 10), ERR_NOERR);
        EXPECT_STREQ(out, c.expect) << c.offset << "+" << c.size;
    }
    pool.Write(h[0], "0123456789", 0, 10);
    // Three bytes lie between offset 7 and the end of the block, so the fourth 'x' has to survive.
    char tail[4] = {'x', 'x', 'x', 'x'};
    pool.Read(h[0], tail, 7, 4);
    EXPECT_EQ(std::memcmp(tail, "789x", 4), 0) << "a read stops at the block's end";
    EXPECT_NE(pool.Read(0, tail, 0, 1), ERR_NOERR);
    EXPECT_NE(pool.Write(h[1] + 100, tail, 0, 1), ERR_NOERR);

    // The number stays the same when the size changes, so holders of h[0] need no update.
    EXPECT_EQ(pool.Realloc(h[0], 50000), h[0]);
    EXPECT_EQ(pool.GetSize(h[0]), 50000u);
    char out[10];
    pool.Read(h[0], out, 0, 10);
    EXPECT_EQ(std::memcmp(out, "0123456789", 10), 0) << "a resize keeps the bytes";
    EXPECT_EQ(pool.Realloc(0, 5), 0u);
    pool.Free(h[0]);
    EXPECT_EQ(pool.Lock(h[0]), nullptr);
    EXPECT_EQ(pool.GetSize(h[0]), 0u);
    // This number was given out a second time above, so it is live and needs its own free.
    pool.Free(h[1]);
    pool.Free(h[2]);
}

TEST(MemPools, SystemHandlePool)
{
    u32 used = g_dwHandleMemUsed;
    CheckHandlePool(*g_pHandlePool, "CSysHandlePool");
    EXPECT_EQ(g_dwHandleMemUsed, used);
}

TEST(MemPools, DirectHandlePool)
{
    u32 used = g_dwPtrMemUsed;
    {
        // This pool takes its blocks from the pointer pool, so its use shows in the pointer
        // counter. The 300-byte block is not freed here: the destructor must return it at the end
        // of the scope, before the last check.
        CDirectHandlePool pool(g_pPtrPool);
        CheckHandlePool(pool, "CDirectHandlePool");
        EXPECT_NE(pool.Alloc(300), 0u);
        EXPECT_EQ(g_dwPtrMemUsed, used + 300);
    }
    EXPECT_EQ(g_dwPtrMemUsed, used) << "the pool gives back what it still holds";
}

// --- debug pool ------------------------------------------------------------

std::string BadBlockText(const void* p, u32 size, u32 offset)
{
    // The report expected in g_chDebugBuf, compared character by character. Any change to the
    // pool's wording has to be made here too.
    char text[100];
    std::snprintf(text, sizeof text, "Bad block at %08llx size %d at offset %d\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), int(size), int(offset));
    return text;
}

TEST(MemDbgPool, WritesIntoFreedBlocksAreReported)
{
    // In a 10-byte block offsets 0 to 7 make up two four-byte words and 8 and 9 the tail. A block
    // of 1 byte is all tail, and offset 63 of 64 is the very last byte of the word part.
    struct Case {
        u32 size;
        u32 offset;  // the byte written after the free
    };
    // Offsets in the word-wise part, at a word's last byte and in the tail.
    const Case cases[] = {{10, 0}, {10, 3}, {10, 4}, {10, 7}, {10, 9}, {1, 0}, {64, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        u32 used = g_dwPtrMemUsed;
        {
            // The ring has room for 2 blocks, so the one under test stays held until two more have
            // been freed.
            CDbgPtrPool pool(g_pPtrPool, 1000, 2);
            u8* p = static_cast<u8*>(pool.Alloc(c.size));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(pool.GetSize(p), c.size);
            pool.Free(p);
            EXPECT_EQ(p[0], 0xCE) << "freed blocks are filled";
            p[c.offset] = 0x11;  // the block is still held by the pool
            // Emptied first, so that text from an earlier report cannot pass for a new one.
            g_chDebugBuf[0] = 0;
            EXPECT_FALSE(pool.CheckAll());
            EXPECT_EQ(std::string(g_chDebugBuf), BadBlockText(p, c.size, c.offset));
            EXPECT_FALSE(pool.IsIntact());
            EXPECT_EQ(p[c.offset], 0xCE) << "the block is refilled after the report";
            EXPECT_TRUE(pool.CheckAll());

            // Damage seen only when the block leaves the ring.
            p[c.offset] = 0x22;
            g_chDebugBuf[0] = 0;
            // This free makes two held blocks, and the damage goes unnoticed. The next one pushes
            // out the oldest, which is checked as it leaves and reported.
            pool.Free(pool.Alloc(5));
            EXPECT_EQ(std::string(g_chDebugBuf), "") << "still in the ring";
            pool.Free(pool.Alloc(5));
            EXPECT_EQ(std::string(g_chDebugBuf), BadBlockText(p, c.size, c.offset));
            EXPECT_EQ(pool.GetHeldCount(), 2u);
        }
        EXPECT_EQ(g_dwPtrMemUsed, used);
    }
}

TEST(MemDbgPool, HoldsBlocksWithinItsLimits)
{
    u32 used = g_dwPtrMemUsed;
    {
        CDbgPtrPool pool(g_pPtrPool, 100, 4);
        struct Step {
            u32 freeSize;
            u32 heldCount;
            u32 heldBytes;
        };
        // Limits are 100 bytes and 4 blocks. Freeing 30 would make 120, so the first 40 leaves and
        // 40 + 10 + 30 = 80 remain. The second 5 would be a fifth block, so the other 40 leaves
        // and 10 + 30 + 5 + 5 = 50 remain.
        const Step steps[] = {
            {40, 1, 40}, {40, 2, 80}, {10, 3, 90},
            {30, 3, 80},    // 90 + 30 passes 100: the oldest goes
            {5, 4, 85},
            {5, 4, 50},     // the ring holds at most 4: the oldest goes
            {500, 1, 500},  // larger than the limit: held alone
        };
        for (const Step& s : steps) {
            void* p = pool.Alloc(s.freeSize);
            // Writing to a block before its free is normal use and must not be taken for damage,
            // which the IsIntact check after the loop confirms.
            std::memset(p, 0, s.freeSize);
            pool.Free(p);
            EXPECT_EQ(pool.GetHeldCount(), s.heldCount) << s.freeSize;
            EXPECT_EQ(pool.GetHeldBytes(), s.heldBytes) << s.freeSize;
        }
        EXPECT_TRUE(pool.IsIntact());

        // A resize through the debug pool has to keep the contents and must not cause a false
        // report either.
        u8* p = static_cast<u8*>(pool.Alloc(8));
        std::memcpy(p, "abcdefgh", 8);
        u8* q = static_cast<u8*>(pool.Realloc(p, 20));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(std::memcmp(q, "abcdefgh", 8), 0);
        EXPECT_EQ(pool.GetSize(q), 20u);
        pool.Free(q);
        EXPECT_TRUE(pool.IsIntact());
    }
    EXPECT_EQ(g_dwPtrMemUsed, used) << "held blocks and the ring go back to the parent";
}

}  // namespace
