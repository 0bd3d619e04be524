// Sorting, searching, comparators and string hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "srclib/core/primitives.h"
#include "srclib/data/containers.h"
#include "srclib/data/quicksort.h"

namespace {

// A record of an odd size, so that swaps move whole records of any length.
struct Rec {
    i32 key;
    u16 seq;  // original position, to see stability
    u8 pad;
};
static_assert(sizeof(Rec) == 8);

struct Odd {
    u8 bytes[7];  // key in bytes 0..3, the rest a checksum of the key
};

i16 CmpRec(const void* a, const void* b) { return CmpLong(&static_cast<const Rec*>(a)->key, &static_cast<const Rec*>(b)->key); }
i16 CmpOdd(const void* a, const void* b) { return CmpDword(a, b); }

Odd MakeOdd(u32 key)
{
    Odd o;
    std::memcpy(o.bytes, &key, 4);
    o.bytes[4] = static_cast<u8>(key * 7);
    o.bytes[5] = static_cast<u8>(key >> 5);
    o.bytes[6] = static_cast<u8>(~key);
    return o;
}

TEST(Sorting, SortsAgreeWithStdSortOnRandomArraysWithDuplicates)
{
    std::mt19937 rng(20000718);
    for (int round = 0; round < 3000; ++round) {
        u32 count = rng() % (round < 2000 ? 40 : 600);
        // Small key ranges give many duplicates; some rounds use the full range.
        bool full = round % 3 == 0;
        i32 range = 1 + static_cast<i32>(rng() % 16);
        std::vector<i32> keys(count);
        for (auto& k : keys)
            k = full ? static_cast<i32>(rng()) : static_cast<i32>(rng() % range) - range / 2;

        std::vector<i32> want = keys;
        std::sort(want.begin(), want.end());

        std::vector<i32> q = keys;
        QuickSort(q.data(), sizeof(i32), count, CmpLong);
        ASSERT_EQ(q, want) << "quick, round " << round;
        ASSERT_TRUE(IsSorted(q.data(), sizeof(i32), count, CmpLong));

        // Bubble sort is stable: compare with std::stable_sort on records.
        std::vector<Rec> recs(count);
        for (u32 i = 0; i < count; ++i)
            recs[i] = {keys[i], static_cast<u16>(i), 0};
        std::vector<Rec> stable = recs;
        std::stable_sort(stable.begin(), stable.end(), [](const Rec& a, const Rec& b) { return a.key < b.key; });
        if (count <= 200) {
            BubbleSort(recs.data(), sizeof(Rec), count, CmpRec);
            for (u32 i = 0; i < count; ++i)
                ASSERT_TRUE(recs[i].key == stable[i].key && recs[i].seq == stable[i].seq) << "bubble, round " << round;
        }

        // Records of 7 bytes stay whole through quick sort's swaps.
        std::vector<Odd> odd(count);
        for (u32 i = 0; i < count; ++i)
            odd[i] = MakeOdd(static_cast<u32>(keys[i]));
        QuickSort(odd.data(), sizeof(Odd), count, CmpOdd);
        std::vector<u32> ukeys(keys.begin(), keys.end());
        std::sort(ukeys.begin(), ukeys.end());
        for (u32 i = 0; i < count; ++i) {
            Odd w = MakeOdd(ukeys[i]);
            ASSERT_EQ(std::memcmp(&odd[i], &w, sizeof w), 0) << "odd records, round " << round;
        }
    }
}

TEST(Sorting, BinarySearchFindsAMatchOrTheInsertionPoint)
{
    std::mt19937 rng(20000817);
    for (int round = 0; round < 3000; ++round) {
        u32 count = rng() % 100;
        std::vector<i32> v(count);
        for (auto& k : v)
            k = static_cast<i32>(rng() % 40);
        std::sort(v.begin(), v.end());
        for (i32 key = -2; key < 42; ++key) {
            u32 got = BinarySearch(v.data(), sizeof(i32), count, &key, CmpLong);
            auto lo = std::lower_bound(v.begin(), v.end(), key);
            auto hi = std::upper_bound(v.begin(), v.end(), key);
            if (lo == hi) {
                ASSERT_EQ(got, static_cast<u32>(lo - v.begin())) << "key " << key;
            } else {
                ASSERT_GE(got, static_cast<u32>(lo - v.begin()));
                ASSERT_LT(got, static_cast<u32>(hi - v.begin()));
            }
            // The position form answers the same.
            struct Ctx {
                const std::vector<i32>* v;
            } ctx{&v};
            u32 byIndex = BinarySearchIndex(
                count, &ctx,
                [](u32 i, void* c, const void* k) -> i16 {
                    return CmpLong(k, &(*static_cast<Ctx*>(c)->v)[i]);
                },
                &key);
            ASSERT_EQ(byIndex, got);
        }
    }
}

TEST(Sorting, SearchEdges)
{
    i32 v[] = {10, 20, 30};
    struct Case {
        i32 key;
        u32 binary, linear;
    } cases[] = {{5, 0, 3}, {10, 0, 0}, {25, 2, 3}, {30, 2, 2}, {99, 3, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(BinarySearch(v, sizeof(i32), 3, &c.key, CmpLong), c.binary) << c.key;
        EXPECT_EQ(LinearSearch(v, sizeof(i32), 3, &c.key, CmpLong), c.linear) << c.key;
    }
    i32 key = 1;
    EXPECT_EQ(BinarySearch(v, sizeof(i32), 0, &key, CmpLong), 0u);
    EXPECT_TRUE(IsSorted(v, sizeof(i32), 1, CmpLong));
    i32 down[] = {2, 1};
    EXPECT_FALSE(IsSorted(down, sizeof(i32), 2, CmpLong));
}

// The comparator calls of a sort, as pairs of values.
std::vector<std::pair<i32, i32>> g_calls;
i16 CmpLogged(const void* a, const void* b)
{
    g_calls.emplace_back(*static_cast<const i32*>(a), *static_cast<const i32*>(b));
    return CmpLong(a, b);
}

TEST(Sorting, QuickSortHandsSevenItemsToBubbleSortAndPartitionsEight)
{
    std::vector<i32> seven = {5, 3, 7, 1, 6, 2, 4};
    std::vector<i32> a = seven, b = seven;
    g_calls.clear();
    QuickSort(a.data(), sizeof(i32), 7, CmpLogged);
    auto quick = g_calls;
    g_calls.clear();
    BubbleSort(b.data(), sizeof(i32), 7, CmpLogged);
    EXPECT_EQ(quick, g_calls);
    EXPECT_EQ(a, b);

    // Eight items: the first comparison is against the middle item (index 4).
    std::vector<i32> eight = {8, 3, 7, 1, 6, 2, 4, 5};
    g_calls.clear();
    QuickSort(eight.data(), sizeof(i32), 8, CmpLogged);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[0].second, 6);
    EXPECT_EQ(eight, (std::vector<i32>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Sorting, LargeOrderedAndUniformInputs)
{
    // Ordered, reversed and uniform arrays are the classic traps for a
    // partition scheme; the recursion must stay shallow and the result right.
    const u32 n = 200000;
    std::vector<i32> up(n), down(n), same(n, 7);
    for (u32 i = 0; i < n; ++i) {
        up[i] = static_cast<i32>(i);
        down[i] = static_cast<i32>(n - i);
    }
    for (auto* v : {&up, &down, &same}) {
        QuickSort(v->data(), sizeof(i32), n, CmpLong);
        EXPECT_TRUE(std::is_sorted(v->begin(), v->end()));
    }
}

// Items named by letters after their first position; the key is the digit.
struct Named {
    i32 key;
    char name;
};
i16 CmpNamed(const void* a, const void* b)
{
    return CmpLong(&static_cast<const Named*>(a)->key, &static_cast<const Named*>(b)->key);
}

std::vector<Named> NamedItems(const std::string& keys)
{
    std::vector<Named> items;
    for (size_t i = 0; i < keys.size(); ++i)
        items.push_back({keys[i] - '0', static_cast<char>('a' + i)});
    return items;
}

std::string Names(const std::vector<Named>& items)
{
    std::string s;
    for (const Named& n : items)
        s += n.name;
    return s;
}

TEST(Sorting, QuickSortLeavesEqualItemsInTheDefinedOrder)
{
    // Worked from the partition's definition (tests/data/sort/defined_order.py
    // does the same steps). For "11110000": the key is e; a stops the left
    // scan, the right scan reaches the key; a and e swap and the key moves to
    // the front; the right scan then meets it, so e stands alone on the left
    // and "bcdafgh" is bubble sorted: e f g h b c d a.
    struct Case {
        const char* keys;
        const char* order;
    } cases[] = {
        {"10101010", "bdhfacge"},     {"11110000", "efghbcda"},         {"100000001", "ebcdfghai"},
        {"2100210021", "hcdgbfjeai"}, {"012012012012", "agjdehbkficl"}, {"1111111100", "ijbcdaghef"},
        {"000111000111", "abcgihfdejkl"}, {"20202020211", "fbhdjkeciag"},
    };
    for (const Case& c : cases) {
        std::vector<Named> items = NamedItems(c.keys);
        QuickSort(items.data(), sizeof(Named), static_cast<u32>(items.size()), CmpNamed);
        EXPECT_EQ(Names(items), c.order) << c.keys;
        items = NamedItems(c.keys);
        QuickSortOf(items.data(), static_cast<u32>(items.size()),
                    [](const Named* a, const Named* b) { return a->key - b->key; });
        EXPECT_EQ(Names(items), c.order) << c.keys << ", template";
    }
}

TEST(Sorting, TemplateQuickSortGivesTheFunctionsPermutation)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 400; ++round) {
        const u32 count = rng() % 700;
        const u32 range = round % 2 ? 4 : 1000;
        std::vector<Rec> a(count);
        for (u32 i = 0; i < count; ++i)
            a[i] = {static_cast<i32>(rng() % range), static_cast<u16>(i), 0};
        std::vector<Rec> b = a;
        QuickSort(a.data(), sizeof(Rec), count, CmpRec);
        QuickSortOf(b.data(), count, [](const Rec* x, const Rec* y) { return x->key < y->key ? -1 : x->key > y->key; });
        for (u32 i = 0; i < count; ++i)
            ASSERT_EQ(a[i].seq, b[i].seq) << "round " << round << ", position " << i;
    }
}

// The deepest stack seen by the comparator, as bytes below a mark.
uintptr_t g_stackMark, g_stackLow;
i16 CmpStack(const void* a, const void* b)
{
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < g_stackLow)
        g_stackLow = here;
    return CmpLong(a, b);
}

TEST(Sorting, QuickSortStackStaysShallowOnItsWorstInputs)
{
    // Two keys at random: whichever of them the key is, a pass splits off
    // little more than the run of its equals at one end. Sorting both parts
    // recursively would go a thousand calls deep; the smaller part first
    // keeps to about log2(n) frames.
    const u32 n = 3000;
    std::mt19937 rng(3);
    std::vector<i32> v(n);
    for (auto& x : v)
        x = static_cast<i32>(rng() % 2);
    g_stackMark = g_stackLow = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    QuickSort(v.data(), sizeof(i32), n, CmpStack);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_LT(g_stackMark - g_stackLow, 32u * 1024);
}

TEST(Comparators, SignAndWidth)
{
    u32 d1 = 0xFFFFFFFFu, d2 = 1;
    u16 w1 = 0xFFFF, w2 = 1;
    EXPECT_EQ(CmpDword(&d1, &d2), 1);
    EXPECT_EQ(CmpLong(&d1, &d2), -1);
    EXPECT_EQ(CmpWord(&w1, &w2), 1);
    EXPECT_EQ(CmpShort(&w1, &w2), -1);
    EXPECT_EQ(CmpDword(&d2, &d2), 0);
    EXPECT_EQ(CmpShort(&w2, &w1), 1);
}

TEST(Hashes, VersionStampsOfTheScriptRuntime)
{
    struct Case {
        const char* text;
        u32 stamp;
    } cases[] = {
        {"Tue Jul 18 21:01:04 2000", 1440},
        {"Thu Aug 17 11:46:38 2000", 1443},
        {"Wed Aug 23 17:10:22 2000", 1413},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashSum(c.text, 0x10000000), c.stamp) << c.text;
}

TEST(Hashes, BytesFromHex80AreSigned)
{
    // Expected values worked out independently (bytes as int8_t, 32-bit wrap).
    struct Case {
        const char* text;
        u32 modulus;
        u32 sum, sumI, mul31, mul31I, rotate;
    } cases[] = {
        {"\x80", 0x10000000, 268435328, 268435328, 268435328, 268435328, 268435455},
        {"\x80", 1000, 168, 168, 168, 168, 295},
        {"\xff", 0x10000000, 268435455, 268435455, 268435455, 268435455, 268435455},
        {"A\x80", 0x10000000, 268435393, 268435393, 1887, 1887, 194},
        {"A\x80", 1000, 233, 233, 887, 887, 194},
        {"a\xe4", 1000, 69, 37, 979, 987, 290},  // only a-z are upper-cased
        {"\xe4" "a", 0x10000000, 69, 37, 268434685, 268434653, 192},
        {"Caf\xe9", 0x10000000, 243, 179, 2092353, 2060609, 1193},
        {"Caf\xe9", 1000, 243, 179, 353, 609, 665},
        {"\xff\x01", 1000, 0, 0, 266, 266, 0},
        {"abc", 0x10000000, 294, 198, 96354, 64578, 928},
        {"", 7, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashSum(c.text, c.modulus), c.sum) << c.text;
        EXPECT_EQ(HashSumI(c.text, c.modulus), c.sumI) << c.text;
        EXPECT_EQ(HashMul31(c.text, c.modulus), c.mul31) << c.text;
        EXPECT_EQ(HashMul31I(c.text, c.modulus), c.mul31I) << c.text;
        EXPECT_EQ(HashRotate(c.text, c.modulus), c.rotate) << c.text;
    }
    u32 d = 1000003;
    EXPECT_EQ(HashDword(&d, 1000), 3u);
}

TEST(NameTables, LookupFallsBackToTheDefaultPair)
{
    const TNameValue table[] = {{"ALPHA", 1}, {"BETA", 2}, {"GAMMA", 3}, {"", 99}};
    struct Case {
        const char* name;
        uintptr_t want;
    } cases[] = {{"ALPHA", 1}, {"BETA", 2}, {"GAMMA", 3}, {"alpha", 99}, {"DELTA", 99}, {"", 99}, {"A", 99}};
    for (const Case& c : cases) {
        EXPECT_EQ(LookupNameLinear(c.name, table, 3), c.want) << c.name;
        EXPECT_EQ(LookupNameBinary(c.name, table, 3), c.want) << c.name;
    }
}

}  // namespace
