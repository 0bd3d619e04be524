/*
 * Pins exact results of the random generators, Shuffle, the date helpers, the language tables and
 * the extent lists. Rand15 and CRandCRT draw from one shared state, and the Lang tests work on the
 * global g_pLang, so each test seeds or initialises what it relies on before checking. The extent
 * tests run a table of single operations, then the edges of the handle, then a long random run
 * against a simple model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <set>
#include <vector>

#include "srclib/core/random.h"

namespace {

// Walks all raw values from 0 to RAND15_MAX for each span. Raw 0 must give the lower bound and
// RAND15_MAX the upper one, whichever order the bounds come in, and the result may not fall as raw
// rises.
TEST(RandScale, EveryRawValueStaysWithinBothBoundsAndHitsThem)
{
    struct Span {
        i32 a, b;
    };
    const Span spans[] = {
        {0, 1},         {1, 10},         {10, 1},          {-5, 5},         {5, -5},
        {0, 32767},     {-100000, 7},    {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {-2000000000, 2000000000},
        {INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 3},
    };
    for (const Span& s : spans) {
        const i32 lo = std::min(s.a, s.b), hi = std::max(s.a, s.b);
        i32 prev = lo;
        for (u32 raw = 0; raw <= RAND15_MAX; ++raw) {
            const i32 v = RandScale(raw, RAND15_MAX, s.a, s.b);
            ASSERT_GE(v, lo) << s.a << ".." << s.b << " raw " << raw;
            ASSERT_LE(v, hi) << s.a << ".." << s.b << " raw " << raw;
            ASSERT_GE(v, prev) << "not monotonic at raw " << raw;
            prev = v;
        }
        EXPECT_EQ(RandScale(0, RAND15_MAX, s.a, s.b), lo);
        EXPECT_EQ(RandScale(RAND15_MAX, RAND15_MAX, s.a, s.b), hi);
    }
}

TEST(RandScale, RoundsHalfUpAndKeepsWideSpansExact)
{
    struct Case {
        u32 raw;
        i32 a, b, expected;
    };
    // The last three rows need a 64-bit product. For raw 16384 over the whole i32 range, 16384 *
    // 4294967295 = 2147549185 * 32767 + 16385. The remainder rounds up, and INT_MIN + 2147549186
    // is 65538.
    const Case cases[] = {
        // 16384 * 9 = 147456 = 4 * 32767 + 16388: remainder above 16383 rounds up.
        {16384, 1, 10, 6},
        {16383, 1, 10, 5},  // remainder 16379 stays
        {16384, 10, 1, 6},  // the order of the bounds does not matter
        {7, 3, 3, 3},
        // Spans that overflow a 32-bit product.
        {16384, INT_MIN, INT_MAX, 65538},
        {1, INT_MIN, INT_MAX, -2147352572},
        {32766, INT_MAX, INT_MIN, 2147352571},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RandScale(c.raw, RAND15_MAX, c.a, c.b), c.expected) << c.raw << " " << c.a << ".." << c.b;
}

TEST(Rand15, KnownSequenceAndSharedState)
{
    SRand15(1);
    // The first values that rand of the Microsoft C runtime gives after srand(1).
    const u32 expected[] = {41, 18467, 6334, 26500, 19169};
    for (u32 e : expected)
        EXPECT_EQ(Rand15(), e);

    // Seeding one CRandCRT seeds every user of the shared generator.
    CRandCRT a, b;
    a.Seed(1);
    EXPECT_EQ(Rand15(), 41u);
    // b is never seeded itself; it repeats its first value only because Reset puts the seed of a
    // back into the shared state. The extra draw in between moves the state on, so a Reset that
    // did nothing would show.
    a.Seed(99);
    const i32 first = b.Range(0, 1000);
    b.Range(0, 1000);
    a.Reset();
    EXPECT_EQ(b.Range(0, 1000), first);
    EXPECT_EQ(a.GetSeed(), 99u);
}

TEST(CRandCRT, EqualBoundsDrawNothingAndReversedBoundsCoverTheRange)
{
    CRandCRT r;
    r.Seed(1);
    // The next Rand15 still gives 41, the first value after seed 1, which shows that the state did
    // not move.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(Rand15(), 41u) << "Range(5, 5) must not draw";

    r.Seed(12345);
    std::set<i32> seen;
    // Reversed bounds must reach all ten values, both ends included. The fixed seed makes the
    // outcome the same on every run.
    for (int i = 0; i < 2000; ++i) {
        const i32 v = r.Range(10, 1);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 10);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 10u);

    // SetState writes the shared state directly: state 1 continues with 41, just as Seed(1) does.
    u32 state = 1;
    r.SetState(&state, sizeof state);
    EXPECT_EQ(Rand15(), 41u);

    r.Randomize();
    EXPECT_LE(r.GetSeed(), 0xFFFu);
}

TEST(CRandLCG, SequenceSeedAndRange)
{
    CRandLCG r;  // 3x + 7
    r.Seed(0);
    // Raw values 7, 28, 91 of 65535 scaled onto 0..65535 are the values themselves.
    EXPECT_EQ(r.Range(0, 65535), 7);
    EXPECT_EQ(r.Range(0, 65535), 28);
    EXPECT_EQ(r.Range(65535, 0), 91);

    // Multiplier 5, increment 1: the low 16 bits of the seed are 2, and 2 * 5 + 1 = 11. GetSeed
    // still answers the full value given, and Reset starts again from it.
    CRandLCG custom(5, 1);
    custom.Seed(0x10002);  // only the low 16 bits are the state
    EXPECT_EQ(custom.Range(0, 65535), 11);
    EXPECT_EQ(custom.GetSeed(), 0x10002u);
    custom.Reset();
    EXPECT_EQ(custom.Range(0, 65535), 11);

    for (int i = 0; i < 1000; ++i) {
        const i32 v = r.Range(INT_MAX, INT_MIN);
        (void)v;  // any value is in range; UBSan checks the arithmetic
        const i32 w = r.Range(-3, 3);
        ASSERT_GE(w, -3);
        ASSERT_LE(w, 3);
    }
}

TEST(CRandShift, RegisterSequenceAndBounds)
{
    CRandShift r;
    r.Seed(0);
    const u32 expected[] = {0x6, 0x12, 0x6A, 0x17A};
    for (u32 e : expected) {
        EXPECT_EQ(r.Next(), e);
        EXPECT_EQ(r.GetSeed(), e) << "GetSeed answers the register";
    }

    // Reversed bounds give the first argument here, whereas CRandCRT and CRandLCG cover the range
    // between them.
    EXPECT_EQ(r.Range(10, 1), 10);
    EXPECT_EQ(r.Range(4, 4), 4);

    const u32 before = r.GetSeed();
    const u32 state = 777;
    r.SetState(&state, sizeof state);
    EXPECT_EQ(r.GetSeed(), before) << "SetState does nothing";

    for (int i = 0; i < 1000; ++i) {
        const i32 v = r.Range(-7, 7);
        ASSERT_GE(v, -7);
        ASSERT_LE(v, 7);
    }
    // The whole i32 range: the width wraps to 0 and must not divide by it.
    r.Seed(5);
    // Steps a copy, so the register of r stays where it was and the Range call below draws this
    // same value.
    const u32 next = CRandShift(r).Next();
    // With a width of 0 the whole register is the offset from INT_MIN. Adding 0x80000000 in u32 is
    // that same sum modulo 2^32, without signed overflow.
    EXPECT_EQ(r.Range(INT_MIN, INT_MAX), static_cast<i32>(next + 0x80000000u));

    r.Seed(0);
    r.Randomize();
    // 0x6 is the first value after Seed(0) in the sequence above, so Randomize takes its seed from
    // the register here and not from the clock.
    EXPECT_EQ(r.GetSeed(), 0x6u);
    r.Reset();
    EXPECT_EQ(r.GetSeed(), 0x6u) << "Randomize stored its seed";
}

TEST(Shuffle, PermutesReproducibly)
{
    std::vector<u32> a(50), b(50);
    std::iota(a.begin(), a.end(), 0u);
    b = a;
    CRandShift r1, r2;
    r1.Seed(3);
    r2.Seed(3);
    // Equal seeds must give equal orders. The sorted copy then has to be 0 to 49, so no element
    // was lost or doubled, and the is_sorted check catches a shuffle that moves nothing.
    Shuffle(a.data(), 50, sizeof(u32), r1);
    Shuffle(b.data(), 50, sizeof(u32), r2);
    EXPECT_EQ(a, b);
    std::vector<u32> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (u32 i = 0; i < 50; ++i)
        ASSERT_EQ(sorted[i], i);
    EXPECT_FALSE(std::is_sorted(a.begin(), a.end()));

    u32 one = 9;
    Shuffle(&one, 1, sizeof one, r1);
    // A null array is accepted as long as the count is 0.
    Shuffle(nullptr, 0, 4, r1);
    EXPECT_EQ(one, 9u);
}

TEST(Dates, YearsCountFrom1900)
{
    u16 y, m, d;
    // The moment is 26 June 2000, 06:13 UTC. Local time can shift the day, so the check leaves one
    // day on either side. Months count from 1.
    GetDateOf(962000000, &y, &m, &d);  // late June 2000 in every time zone
    EXPECT_EQ(y, 100);
    EXPECT_EQ(m, 6);
    EXPECT_GE(d, 25);
    EXPECT_LE(d, 27);

    GetToday(&y, &m, &d);
    // 123 stands for 2023, so a machine whose clock is set earlier fails here.
    EXPECT_GE(y, 123);
    EXPECT_GE(m, 1);
    EXPECT_LE(m, 12);
    EXPECT_GE(d, 1);
    EXPECT_LE(d, 31);
}

TEST(Lang, TablesAfterInit)
{
    // Clears the global table that all language functions read. It stays blank until LangInit
    // fills it, which is why the next test calls LangInit again and does not count on this one
    // having run.
    std::memset(g_pLang, 0, sizeof *g_pLang);
    // Before set-up every byte weighs the same: only the length orders.
    EXPECT_EQ(LangStrCmp("abc", "xyz"), 0);
    EXPECT_EQ(LangStrCmp("ab", "xyz"), -1);

    LangInit();
    EXPECT_STREQ(g_pLang->szName, "English");
    // The expected classes follow ASCII alone, so every byte from 0x80 up has class 0. The
    // collation table maps each byte to itself, which makes comparison go by byte value.
    for (int c = 0; c < 256; ++c) {
        u8 cls = 0;
        if (c == 9 || c == 10 || c == 13 || c == 32)
            cls = LANG_BLANK;
        else if (c >= '0' && c <= '9')
            cls = LANG_DIGIT;
        else if (c >= 'a' && c <= 'z')
            cls = LANG_LOWER;
        else if (c >= 'A' && c <= 'Z')
            cls = LANG_UPPER;
        ASSERT_EQ(g_pLang->abClass[c], cls) << c;
        ASSERT_EQ(g_pLang->abCollate[c], c);
    }
    EXPECT_EQ(g_pLang->abClass[11], 0) << "vertical tab is not a blank here";
    // These two bytes are the small and capital form of one letter in Latin-1, yet neither is
    // converted.
    EXPECT_EQ(g_pLang->abUpper[0xE9], 0xE9);
    EXPECT_EQ(g_pLang->abLower[0xC9], 0xC9);
}

TEST(Lang, CompareAndConvert)
{
    LangInit();
    struct Case {
        const char* a;
        const char* b;
        i16 cmp, cmpI;
    };
    // Results are exactly -1, 0 or 1. The \xE9 row needs bytes compared as unsigned: as a signed
    // char it would be negative and sort before 'e'.
    const Case cases[] = {
        {"Hello World", "hELLO wORLD", -1, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "", 0, 0},
        {"\xE9", "e", 1, 1},
        {"a[", "A{", 1, -1},  // '[' sorts before '{' but 'a' after 'A'
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LangStrCmp(c.a, c.b), c.cmp) << c.a << " / " << c.b;
        EXPECT_EQ(LangStrCmpI(c.a, c.b), c.cmpI) << c.a << " / " << c.b;
    }

    // The memory forms look past terminators.
    EXPECT_EQ(LangMemCmp("a\0b", "a\0c", 3), -1);
    // Two bytes end before the differing third one.
    EXPECT_EQ(LangMemCmp("a\0b", "a\0c", 2), 0);
    EXPECT_EQ(LangMemCmpI("A\0b", "a\0B", 3), 0);
    EXPECT_EQ(LangMemCmp("x", "y", 0), 0);

    // An array and not a literal, because the conversion works in place and returns its argument.
    char text[] = "Mixed Case 123 \xC9t\xE9";
    EXPECT_EQ(LangStrUpr(text), text);
    EXPECT_STREQ(text, "MIXED CASE 123 \xC9T\xE9");
    LangStrLwr(text);
    EXPECT_STREQ(text, "mixed case 123 \xC9t\xE9");
    char mem[4] = {'a', 0, 'b', 'C'};
    LangMemUpr(mem, 4);
    EXPECT_EQ(std::memcmp(mem, "A\0BC", 4), 0);
    // Length 3 stops before the 'C', which must stay a capital.
    LangMemLwr(mem, 3);
    EXPECT_EQ(std::memcmp(mem, "a\0bC", 4), 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Extent lists

using Pairs = std::vector<std::pair<u32, u32>>;  // start, length

// Owns the handle that AddExtent and RemoveExtent create, resize and free through &h. The value 0
// means an empty list. The destructor frees the handle even when an ASSERT leaves the test early.
struct ExtentList {
    HMEM h = 0;
    u32 count = 0;
    ~ExtentList()
    {
        if (h)
            HFree(h);
    }
    Pairs Read() const
    {
        Pairs out;
        if (!h)
            return out;
        // The pairs are copied out while the handle is locked, so no pointer into it outlives
        // HUnlock.
        const TExtent* p = static_cast<const TExtent*>(HLock(h));
        for (u32 i = 0; i < count; ++i)
            out.push_back({p[i].dwStart, p[i].dwLength});
        HUnlock(h);
        return out;
    }
};

TEST(Extents, AddAndRemoveTable)
{
    struct Case {
        const char* what;
        Pairs before;
        bool add;
        u32 start, length;
        Pairs after;
    };
    // Lists stay sorted by start, and pairs that touch or overlap are joined. In "swallows three",
    // 3 to 23 meets the pairs ending at 5, 15 and 25, so one pair 0 to 25 remains. An extent may
    // end at exactly 4 GiB, where a 32-bit end wraps to 0. A removal that runs past that point is
    // cut off there.
    const Case cases[] = {
        {"fills the gap", {{0, 10}, {20, 10}}, true, 10, 10, {{0, 30}}},
        {"joins the left", {{0, 10}, {30, 10}}, true, 10, 5, {{0, 15}, {30, 10}}},
        {"joins the right", {{0, 10}, {30, 10}}, true, 25, 5, {{0, 10}, {25, 15}}},
        {"inside a pair", {{0, 10}}, true, 2, 3, {{0, 10}}},
        {"apart", {{0, 10}, {30, 10}}, true, 15, 5, {{0, 10}, {15, 5}, {30, 10}}},
        {"in front", {{10, 5}}, true, 0, 3, {{0, 3}, {10, 5}}},
        {"behind", {{10, 5}}, true, 100, 3, {{10, 5}, {100, 3}}},
        {"same start", {{10, 5}, {40, 5}}, true, 10, 20, {{10, 20}, {40, 5}}},
        {"swallows three", {{0, 5}, {10, 5}, {20, 5}, {30, 5}}, true, 3, 20, {{0, 25}, {30, 5}}},
        {"empty extent", {{0, 5}}, true, 20, 0, {{0, 5}}},
        {"up to 4 GiB", {{0, 5}}, true, 0xFFFFFFF0u, 0x10, {{0, 5}, {0xFFFFFFF0u, 0x10}}},
        {"splits", {{0, 30}}, false, 5, 10, {{0, 5}, {15, 15}}},
        {"cuts the front", {{0, 30}}, false, 0, 10, {{10, 20}}},
        {"cuts the back", {{0, 30}}, false, 20, 50, {{0, 20}}},
        {"across pairs", {{0, 10}, {20, 10}, {40, 10}}, false, 5, 40, {{0, 5}, {45, 5}}},
        {"only touching", {{0, 10}, {20, 10}}, false, 10, 10, {{0, 10}, {20, 10}}},
        {"nothing there", {{0, 10}}, false, 50, 10, {{0, 10}}},
        {"past 4 GiB", {{0xFFFFFF00u, 0x100}}, false, 0xFFFFFFF0u, 0x100, {{0xFFFFFF00u, 0xF0}}},
    };
    for (const Case& c : cases) {
        ExtentList list;
        for (auto [s, l] : c.before)
            ASSERT_TRUE(AddExtent(&list.h, &list.count, s, l, 2)) << c.what;
        // Since the start list is built with AddExtent, a row must state it sorted and joined.
        // This check separates a bad start from a bad operation.
        ASSERT_EQ(list.Read(), c.before) << c.what;
        const BOOL ok = c.add ? AddExtent(&list.h, &list.count, c.start, c.length, 2)
                              : RemoveExtent(&list.h, &list.count, c.start, c.length, 2);
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(list.Read(), c.after) << c.what;
    }
}

TEST(Extents, EdgesOfTheHandle)
{
    ExtentList list;
    EXPECT_TRUE(RemoveExtent(&list.h, &list.count, 0, 10, 4)) << "nothing to remove";
    EXPECT_EQ(list.h, 0u);
    // 0xFFFFFFF0 + 0x11 is one unit beyond 4 GiB; the table above accepts 0x10. The refusal must
    // not leave an allocated handle behind.
    EXPECT_FALSE(AddExtent(&list.h, &list.count, 0xFFFFFFF0u, 0x11, 4)) << "ends past 4 GiB";
    EXPECT_EQ(list.h, 0u);

    ASSERT_TRUE(AddExtent(&list.h, &list.count, 10, 10, 4));
    EXPECT_NE(list.h, 0u);
    EXPECT_EQ(list.count, 1u);
    ASSERT_TRUE(RemoveExtent(&list.h, &list.count, 10, 10, 4));
    EXPECT_EQ(list.h, 0u) << "the last pair gone frees the handle";
    EXPECT_EQ(list.count, 0u);

    const TExtent pairs[] = {{0, 1}, {10, 1}, {20, 1}, {30, 1}};
    // FindExtent gives the index of the first pair that starts at or after the value: 29 gives 3,
    // and 31 gives 4, the count, as no such pair exists.
    const struct {
        u32 value, index;
    } finds[] = {{0, 0}, {5, 1}, {10, 1}, {29, 3}, {30, 3}, {31, 4}};
    for (auto f : finds)
        EXPECT_EQ(FindExtent(pairs, 4, f.value), f.index) << f.value;
    EXPECT_EQ(FindExtent(pairs, 0, 7), 0u);
}

// Random adds and removes on a small range, against a bitmap of free units;
// granule 3 makes the handle grow and shrink often.
TEST(Extents, RandomOperationsAgreeWithBitmap)
{
    constexpr u32 kRange = 300;
    // The highest end is 299 + 20 = 319, so the 64 spare units let the loops below run without a
    // range check.
    std::vector<bool> used(kRange + 64, false);
    ExtentList list;
    CRandShift rnd;
    rnd.Seed(17);
    for (int op = 0; op < 20000; ++op) {
        const u32 start = static_cast<u32>(rnd.Range(0, kRange - 1));
        const u32 length = static_cast<u32>(rnd.Range(0, 20));
        // Two of three operations add, so the list fills up while removals keep splitting it.
        const bool add = rnd.Range(0, 2) != 0;
        const BOOL ok = add ? AddExtent(&list.h, &list.count, start, length, 3)
                            : RemoveExtent(&list.h, &list.count, start, length, 3);
        ASSERT_TRUE(ok) << "op " << op;
        for (u32 i = start; i < start + length; ++i)
            used[i] = add;
        Pairs expected;
        for (u32 i = 0; i < used.size(); ++i) {
            if (!used[i])
                continue;
            u32 j = i;
            while (j < used.size() && used[j])
                ++j;
            expected.push_back({i, j - i});
            // Unit j is clear or past the end, so the ++i of the loop may step over it.
            i = j;
        }
        ASSERT_EQ(list.Read(), expected) << "op " << op;
        // The handle must be 0 exactly when no extent is left, at every step and not just at the
        // end.
        ASSERT_EQ(list.h == 0, expected.empty()) << "op " << op;
    }
}

}  // namespace
