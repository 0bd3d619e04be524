#include "script/arena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/addrrange.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HAVE_ASAN 1
#endif

namespace {

constexpr u32 kSpan = CScriptArena::SPAN;

TEST(ScriptArena, AddressesOutsideWhatIsHandedOutGiveNull)
{
    CScriptArena a(4 * kSpan, 4 * kSpan);
    ASSERT_TRUE(a.IsValid());
    const SRef blk = a.Alloc(100, AK_OTHER);
    const SRef freed = a.Alloc(100, AK_OTHER);
    a.Free(freed);
    const SRef big = a.Alloc(3 * kSpan / 2, AK_OTHER);  // a head span and a tail span
    const SRef stk = a.Push(60);
    ASSERT_NE(blk, 0u);
    ASSERT_NE(stk, 0u);
    ASSERT_NE(big, 0u);
    const u32 page = static_cast<u32>(PlatPageSize());
    struct Case {
        SRef ref;
        u32 bytes;
        bool ok;
    } cases[] = {
        {0, 0, false},           {0, 4, false},
        {1, 4, false},           {page - 1, 4, false},
        {blk, 100, true},        {stk, 64, true},
        {blk + 96, 4, true},
        // A block's class size is handed out whole; the next block is not.
        {blk + 108, 4, true},    {blk + 112, 4, false},
        {freed, 1, false},       {big + kSpan + 10, 100, true},
        {big + 3 * kSpan / 2 - 4, 4, true}, {big + 3 * kSpan / 2 - 4, 5, false},
        // The stack below its top (padding included), not the committed rest.
        {stk + 60, 4, true},     {stk + 64, 1, false},
        {2 * kSpan - 4, 4, false},
        // Past the heap's committed part and past the reservation.
        {blk + 0x3FFFFu, 2, false}, {9 * kSpan, 1, false},
        {0xFFFFFFF0u, 32, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.Ptr(c.ref, c.bytes) != nullptr, c.ok) << c.ref << "+" << c.bytes;
    EXPECT_EQ(a.RefOf(a.Ptr(blk, 1)), blk);
    int local = 0;
    EXPECT_EQ(a.RefOf(&local), 0u);
}

TEST(ScriptArena, BlocksStayPutWhileTheHeapGrows)
{
    CScriptArena a(kSpan, 64 * kSpan);
    const SRef first = a.Alloc(40, AK_STRING);
    u8* p = static_cast<u8*>(a.Ptr(first, 40));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "stays", 6);
    std::vector<SRef> more;
    for (int i = 0; i < 200; ++i)
        more.push_back(a.Alloc(20000, AK_ARRAY));  // commits many steps
    EXPECT_EQ(a.Ptr(first, 40), p);
    EXPECT_STREQ(reinterpret_cast<char*>(p), "stays");
    for (SRef r : more)
        EXPECT_EQ(r % 16, 0u);
}

TEST(ScriptArena, OnlyTheStartOfALiveBlockHasAKind)
{
    CScriptArena a(kSpan, 16 * kSpan);
    const SRef s = a.Alloc(21, AK_STRING);
    const SRef big = a.Alloc(3 * kSpan, AK_ARRAY);
    const SRef gone = a.Alloc(21, AK_ITEM);
    a.Free(gone);
    const SRef stack = a.Push(32);
    struct Case {
        SRef ref;
        u8 kind;
        u32 size;
    } cases[] = {
        {s, AK_STRING, 32},          // usable size is the class size
        {s + 4, AK_FREE, 0},         // inside a block
        {s + 32 * 500, AK_FREE, 0},  // never carved
        {big, AK_ARRAY, 3 * kSpan},
        {big + kSpan, AK_FREE, 0},   // a later span of a large block
        {gone, AK_FREE, 0},
        {stack, AK_FREE, 0},
        {0, AK_FREE, 0},
        {0xFFFFFFF0u, AK_FREE, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.GetKind(c.ref), c.kind) << c.ref;
        EXPECT_EQ(a.GetBlockSize(c.ref), c.size) << c.ref;
    }
    // Freeing what is not a live block changes nothing.
    const u32 used = a.GetHeapUsed();
    for (SRef r : {gone, s + 4, big + kSpan, stack, SRef(0)})
        a.Free(r);
    EXPECT_EQ(a.GetHeapUsed(), used);
    EXPECT_EQ(a.GetKind(s), AK_STRING);
}

// Blocks looked up or made last are answered without the side tables: a
// freed block, its address handed out again as another kind, and a reset
// heap must still answer as the tables do.
TEST(ScriptArena, LookUpsFollowFreesAndReuse)
{
    CScriptArena a(kSpan, 16 * kSpan);
    SRef refs[20];
    for (SRef& r : refs)
        r = a.Alloc(1200, AK_STRING);
    for (SRef r : refs)
        ASSERT_EQ(a.GetKind(r), AK_STRING);
    for (u32 i = 0; i < 20; i += 2)
        a.Free(refs[i]);
    for (u32 i = 0; i < 20; ++i)
        EXPECT_EQ(a.GetKind(refs[i]), i % 2 ? AK_STRING : AK_FREE) << i;
    // The last freed comes back first, now of another kind.
    const SRef again = a.Alloc(1200, AK_ARRAY);
    EXPECT_EQ(again, refs[18]);
    EXPECT_EQ(a.GetKind(again), AK_ARRAY);
    const SRef big = a.Alloc(2 * kSpan, AK_ITEM);
    EXPECT_EQ(a.GetBlockSize(big), 2 * kSpan);
    a.Free(big);
    EXPECT_EQ(a.GetKind(big), AK_FREE);
    a.ResetHeap();
    EXPECT_EQ(a.GetHeapBlocks(), 0u);
    for (SRef r : refs)
        EXPECT_EQ(a.GetKind(r), AK_FREE);
}

TEST(ScriptArena, UseReturnsToZeroAndFreedRunsAreReused)
{
    CScriptArena a(kSpan, 8 * kSpan);
    EXPECT_EQ(a.GetHeapUsed(), 0u);
    const SRef x = a.Alloc(2 * kSpan, AK_ARRAY);
    const SRef y = a.Alloc(2 * kSpan, AK_ARRAY);
    const SRef z = a.Alloc(2 * kSpan, AK_ARRAY);
    ASSERT_NE(z, 0u);
    EXPECT_EQ(a.Alloc(3 * kSpan, AK_ARRAY), 0u);  // 2 spans left
    a.Free(x);
    a.Free(y);
    // The two freed neighbours merged into one run.
    const SRef w = a.Alloc(4 * kSpan, AK_ARRAY);
    EXPECT_EQ(w, x);
    a.Free(w);
    a.Free(z);
    EXPECT_EQ(a.GetHeapUsed(), 0u);
    EXPECT_EQ(a.GetHeapBlocks(), 0u);
    // Everything given back: the whole heap is one block again.
    EXPECT_EQ(a.Alloc(8 * kSpan, AK_ARRAY), x);
}

TEST(ScriptArena, SmallBlocksAreReusedAndTheHeapCanFill)
{
    CScriptArena a(kSpan, 2 * kSpan);
    std::vector<SRef> got;
    for (SRef r; (r = a.Alloc(kSpan / 2, AK_OTHER)) != 0;)
        got.push_back(r);
    EXPECT_EQ(got.size(), 4u);  // two per span
    EXPECT_EQ(a.Alloc(16, AK_OTHER), 0u);  // no span left for another class
    a.Free(got[1]);
    EXPECT_EQ(a.Alloc(kSpan / 2 - 100, AK_OTHER), got[1]);
    EXPECT_EQ(a.Alloc(10, AK_FREE), 0u);  // no block may be made free
}

TEST(ScriptArena, StackMarksGiveBackAbandonedRuns)
{
    CScriptArena a(2 * kSpan, kSpan);
    const u32 outer = a.GetMark();
    const SRef s1 = a.Push(100);
    const u32 nested = a.GetMark();
    const SRef s2 = a.Push(5);
    const SRef s3 = a.Push(7);  // a run that never released its part
    EXPECT_EQ(s2, s1 + 112);
    EXPECT_EQ(s3, s2 + 16);
    a.Release(nested);
    EXPECT_EQ(a.GetMark(), nested);
    EXPECT_EQ(a.Push(8), s2);
    a.Release(outer);
    EXPECT_EQ(a.Push(1), s1);
    a.Release(outer);
    // A mark above the top or outside the region changes nothing.
    a.Release(outer + 4096);
    a.Release(0);
    EXPECT_EQ(a.GetMark(), outer);
    // A nested run that commits more of the region leaves the outer
    // run's host addresses as they were.
    const SRef frame = a.Push(16);
    u8* p = static_cast<u8*>(a.Ptr(frame, 16));
    p[0] = 0x5A;
    ASSERT_NE(a.Push(kSpan + 100), 0u);
    EXPECT_EQ(a.Ptr(frame, 16), p);
    EXPECT_EQ(p[0], 0x5A);
    a.Release(outer);
    EXPECT_EQ(a.Push(2 * kSpan + 1), 0u);
    // Sizes that round past 4 GiB do not fit either.
    EXPECT_EQ(a.Push(0xFFFFFFFFu), 0u);
    EXPECT_EQ(a.Push(0xFFFFFFF1u), 0u);
    EXPECT_EQ(a.GetMark(), outer);
    EXPECT_NE(a.Push(2 * kSpan), 0u);
    EXPECT_EQ(a.Push(1), 0u);
}

// AllocPast against the steps it stands for, on two arenas made alike: the
// same blocks, the same bytes in the held one, and the same blocks handed
// out after it, for each way the held block and the second one can come.
TEST(ScriptArena, AllocPastLeavesWhatItsStepsLeave)
{
    const struct {
        const char* name;
        u32 heap;     // spans
        u32 freed;    // blocks of 16 bytes made and freed before
        bool filled;  // the spans left taken by a block of another class
        u32 held, second;
    } cases[] = {
        {"held block from its list", 4, 3, false, 7, 48},
        {"both of one class", 4, 3, false, 7, 9},
        {"one of one class on the list", 4, 1, false, 7, 9},
        {"held block carved", 4, 0, false, 7, 48},
        {"second block large", 4, 2, false, 7, 3 * kSpan / 2},
        {"no room for the second block", 2, 2, true, 7, 48},
        {"no room for either", 1, 0, true, 7, 48},
    };
    const char head[] = {1, 2, 3, 4}, tail[] = "abc";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptArena steps(kSpan, c.heap * kSpan), past(kSpan, c.heap * kSpan);
        for (CScriptArena* a : {&steps, &past}) {
            std::vector<SRef> made;
            for (u32 i = 0; i < c.freed; ++i)
                made.push_back(a->Alloc(16, AK_STRING));
            if (c.filled) {
                ASSERT_NE(a->Alloc(1000, AK_OTHER), 0u);
            }
            for (SRef r : made)
                a->Free(r);
        }
        // The steps.
        SRef held = steps.Alloc(c.held, AK_STRING), second = 0;
        u8* p = nullptr;
        if (held) {
            std::memcpy(steps.Ptr(held, 4), head, 4);
            std::memcpy(static_cast<u8*>(steps.Ptr(held, 8)) + 4, tail, 4);
            second = steps.AllocBytes(c.second, AK_STRING, &p);
            steps.FreeLive(held);
        }
        SRef pastHeld = 1;
        u8* q = reinterpret_cast<u8*>(1);
        EXPECT_EQ(past.AllocPast(c.held, head, 4, tail, 4, c.second, AK_STRING, &pastHeld, &q), second);
        EXPECT_EQ(pastHeld, held);
        EXPECT_EQ(q ? q - static_cast<u8*>(past.Ptr(second, 1)) : 0, 0);
        EXPECT_EQ(past.GetHeapUsed(), steps.GetHeapUsed());
        EXPECT_EQ(past.GetHeapBlocks(), steps.GetHeapBlocks());
        EXPECT_EQ(past.GetKind(held), AK_FREE);
        // What comes next, the held block's bytes with it.
        for (u32 bytes : {c.held, c.held, c.second, 16u}) {
            const SRef a = steps.Alloc(bytes, AK_OTHER), b = past.Alloc(bytes, AK_OTHER);
            ASSERT_EQ(a, b) << bytes;
            if (a && a == held) {
                EXPECT_EQ(std::memcmp(steps.Ptr(a, 8), past.Ptr(b, 8), 8), 0);
            }
        }
    }
}

#ifdef HAVE_ASAN
TEST(ScriptArena, FreeBytesArePoisoned)
{
    CScriptArena a(kSpan, 4 * kSpan);
    const SRef s = a.Alloc(24, AK_STRING);
    u8* p = static_cast<u8*>(a.Ptr(s, 24));
    EXPECT_FALSE(__asan_address_is_poisoned(p + 31));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 32));  // not handed out
    a.Free(s);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    const u32 mark = a.GetMark();
    u8* q = static_cast<u8*>(a.Ptr(a.Push(40), 40));
    EXPECT_FALSE(__asan_address_is_poisoned(q + 39));
    a.Release(mark);
    EXPECT_TRUE(__asan_address_is_poisoned(q));
}
#endif

TEST(ScriptArena, TheProgramsArenaServesScriptPtr)
{
    CScriptArena* a = ScriptArena();
    ASSERT_NE(a, nullptr);
    const SRef r = a->Alloc(8, AK_VARS);
    EXPECT_EQ(ScriptPtr(r, 8), a->Ptr(r, 8));
    EXPECT_EQ(ScriptPtr(0, 1), nullptr);
    a->Free(r);
}

}  // namespace
