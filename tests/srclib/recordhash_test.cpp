/*
 * Checks three 16-bit text hashes and the record table built on such a hash. Records are raw bytes
 * that begin with their zero-terminated key; Insert copes with slots already taken, and ForEach
 * visits the records from newest to oldest. The tests cover the answer codes, removal, capacity
 * limits and lack of memory, then run random operations against a plain vector that must agree
 * after every step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/data/recordhash.h"

namespace {

TEST(Hash16, KnownValues)
{
    // An empty text gives back the start value. Sums wrap at 16 bits: HashSum16 of "ab" from
    // 0xFFFF is 65535 + 195 = 65730, which leaves 194.
    struct Case {
        u16 (*fn)(const char*, u16);
        const char* text;
        u16 start;
        u16 want;
    } cases[] = {
        {HashRotate16, "", 5, 5},
        {HashRotate16, "a", 0, 194},               // 0 + 0 + 2 * 97
        {HashRotate16, "ab", 0, 97 + 194 + 196},   // ror(194) + 194 + 2 * 98
        {HashRotate16, "\x80", 0, 0xFFFF},         // a byte from 0x80 up adds 0xFFFF
        {HashRotate16, "\x80\x80", 0, 0xFFFD},     // 0xFFFF: ror 0xFFFF + 0xFFFF + 0xFFFF
        {HashRotate16, "", 0xBEEF, 0xBEEF},
        {HashSum16, "", 7, 7},
        {HashSum16, "\xFF", 1, 0},                 // signed bytes: -1
        {HashSum16, "ab", 0xFFFF, 97 + 98 - 1},
        {HashMul31_16, "ab", 0, 31 * 97 + 98},
        {HashMul31_16, "\xFF", 0, 0xFFFF},
        {HashMul31_16, "zzzz", 0, static_cast<u16>(((122 * 31 + 122) * 31 + 122) * 31 + 122)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fn(c.text, c.start), c.want) << c.text << " start " << c.start;
}

// 8-byte records: a key of up to 5 characters, then a u16 value.
struct Rec {
    char key[6];
    u16 value;
};
Rec R(const char* k, u16 v = 0)
{
    // Zeroed first, and strncpy copies at most 5 characters, so key[5] stays 0 and ends even the
    // longest key.
    Rec r{};
    std::strncpy(r.key, k, 5);
    r.value = v;
    return r;
}

std::vector<std::string> Keys(CRecordHashTable& t)
{
    std::vector<std::string> out;
    // The callback gets just one integer besides the record, so the address of the vector travels
    // through it and the lambda captures nothing. The record can be read as text because the key
    // is its first member.
    t.ForEach([](void* rec, uintptr_t arg) { reinterpret_cast<std::vector<std::string>*>(arg)->push_back(static_cast<char*>(rec)); },
              reinterpret_cast<uintptr_t>(&out));
    return out;  // newest first
}

TEST(RecordHashTable, FullExistingAndNoArray)
{
    CRecordHashTable t(sizeof(Rec), 3, 0);
    for (const char* k : {"a", "b", "c"}) {
        Rec r = R(k);
        EXPECT_EQ(t.Insert(&r, nullptr), RHT_OK);
    }
    Rec d = R("d"), a = R("a");
    // Three records fill the table. RemoveNewest(2) then keeps two, so "c" goes and "a" stays.
    EXPECT_EQ(t.Insert(&d, nullptr), RHT_FULL);
    EXPECT_EQ(t.RemoveNewest(2), RHT_OK);
    EXPECT_EQ(t.Insert(&a, nullptr), RHT_EXISTS);  // even with room
    EXPECT_EQ(t.Find("c", nullptr, nullptr), RHT_NOTFOUND);
    EXPECT_EQ(t.Find("A", nullptr, nullptr), RHT_NOTFOUND);  // case-sensitive

    // Three shapes for which the table gets no array. The object can still be called: the
    // operations answer RHT_NOARRAY, and Hash gives 0.
    for (auto [size, cap] : {std::pair<u16, u16>{0, 10}, {8, 0}, {0xFFFE, 2}}) {
        CRecordHashTable none(size, cap, 0);
        EXPECT_FALSE(none.HasArray());
        EXPECT_EQ(none.Insert(&a, nullptr), RHT_NOARRAY);
        EXPECT_EQ(none.Find("a", nullptr, nullptr), RHT_NOARRAY);
        EXPECT_EQ(none.RemoveNewest(0), RHT_NOARRAY);
        EXPECT_EQ(none.Rebuild(), RHT_NOARRAY);
        EXPECT_EQ(none.Hash("a"), 0);
    }
    CRecordHashTable empty(8, 4, 0);
    EXPECT_EQ(empty.Find("a", nullptr, nullptr), RHT_NOTFOUND);
    // An empty table answers RHT_NOTFOUND, although a call that removes nothing from a filled one
    // is RHT_OK.
    EXPECT_EQ(empty.RemoveNewest(0), RHT_NOTFOUND);
    EXPECT_EQ(empty.Rebuild(), RHT_OK);
}

TEST(RecordHashTable, RemoveNewestKeepsTheOldest)
{
    CRecordHashTable t(sizeof(Rec), 10, 0);
    for (const char* k : {"a", "b", "c"}) {
        Rec r = R(k);
        ASSERT_EQ(t.Insert(&r, nullptr), RHT_OK);
    }
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"c", "b", "a"}));
    // The argument is the number of records to keep, not to remove: 1 of 3 leaves just the oldest.
    EXPECT_EQ(t.RemoveNewest(1), RHT_OK);
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(Keys(t), std::vector<std::string>{"a"});
    EXPECT_EQ(t.RemoveNewest(1), RHT_OK);  // at the count: nothing
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(t.RemoveNewest(5), RHT_OK);  // above it: everything
    EXPECT_EQ(t.GetCount(), 0);
}

TEST(RecordHashTable, ARemovedSlotDoesNotHideTheRecordBehindIt)
{
    const u16 cap = 13;
    CRecordHashTable t(sizeof(Rec), cap, 0);
    // Two keys with the same hash slot: the second lies behind the first.
    std::string first, second;
    // Searches for the colliding pair through Hash, so the test does not depend on which keys the
    // default hash happens to put together.
    for (int i = 0; second.empty(); ++i) {
        std::string k = "k" + std::to_string(i);
        if (first.empty())
            first = k;
        else if (t.Hash(k.c_str()) == t.Hash(first.c_str()))
            second = k;
    }
    Rec r1 = R(first.c_str(), 1), r2 = R(second.c_str(), 2);
    u16 s1 = 0, s2 = 0;
    ASSERT_EQ(t.Insert(&r1, &s1), RHT_OK);
    ASSERT_EQ(t.Insert(&r2, &s2), RHT_OK);
    // Slot numbers count from 1, hence the + 1 on the hash. The second key finds that slot taken
    // and lands in the next one.
    EXPECT_EQ(s1, t.Hash(first.c_str()) + 1);
    EXPECT_EQ(s2 % cap, s1 % cap + 1u);
    ASSERT_EQ(t.Remove(first.c_str()), RHT_OK);
    void* rec = nullptr;
    u16 slot = 0;
    // The search starts at the slot just vacated and has to go on past it. If it took that slot
    // for a never used one, it would stop there and miss the second record. Without the rebuild
    // flag the record keeps its slot.
    ASSERT_EQ(t.Find(second.c_str(), &rec, &slot), RHT_OK);
    EXPECT_EQ(slot, s2);
    EXPECT_EQ(static_cast<Rec*>(rec)->value, 2);
    // With the rebuild flag the record moves back to its hash slot.
    CRecordHashTable rb(sizeof(Rec), cap, 1);
    ASSERT_EQ(rb.Insert(&r1, nullptr), RHT_OK);
    ASSERT_EQ(rb.Insert(&r2, nullptr), RHT_OK);
    ASSERT_EQ(rb.Remove(first.c_str()), RHT_OK);
    ASSERT_EQ(rb.Find(second.c_str(), nullptr, &slot), RHT_OK);
    EXPECT_EQ(slot, s1);
}

// Hashes a decimal key to its own number. The 65534 keys below then spread over the slots without
// collisions, which keeps filling the table quick. The start value is ignored.
u16 HashByNumber(const char* text, u16) { return static_cast<u16>(TextToNum(text)); }

TEST(RecordHashTable, Capacity65535HoldsAtMost65534)
{
    CRecordHashTable t(8, 0xFFFF, 0, HashByNumber);
    ASSERT_TRUE(t.HasArray());
    // The requested 65535 is lowered by one.
    EXPECT_EQ(t.GetCapacity(), 0xFFFE);
    char rec[8] = {};
    for (u32 i = 0; i < 0xFFFE; ++i) {
        NumToText(static_cast<i32>(i), rec);
        ASSERT_EQ(t.Insert(rec, nullptr), RHT_OK) << i;
    }
    EXPECT_EQ(t.GetCount(), 0xFFFE);
    // 65534 is a key not yet held, so the refusal comes from the full table and not from a
    // duplicate.
    NumToText(0xFFFE, rec);
    EXPECT_EQ(t.Insert(rec, nullptr), RHT_FULL);
    EXPECT_EQ(t.Find("65533", nullptr, nullptr), RHT_OK);
}

TEST(RecordHashTable, ARebuildWithoutMemoryChangesNothing)
{
    CRecordHashTable t(sizeof(Rec), 20, 0);
    for (const char* k : {"a", "b", "c"}) {
        Rec r = R(k);
        ASSERT_EQ(t.Insert(&r, nullptr), RHT_OK);
    }
    u32 old = g_dwPtrMemLimit;
    // With the limit at the amount in use, the next allocation must fail. The limit is global, so
    // it is put back before the checks and before the second Rebuild, which needs memory.
    g_dwPtrMemLimit = g_dwPtrMemUsed;
    u32 code = t.Rebuild();
    g_dwPtrMemLimit = old;
    EXPECT_EQ(code, RHT_NOMEM);
    // The failed rebuild must leave records and order intact, and a successful one must keep the
    // order too.
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(t.Rebuild(), RHT_OK);
    EXPECT_EQ(Keys(t), (std::vector<std::string>{"c", "b", "a"}));
}

// Random operations against a plain model: the records in insertion order.
TEST(RecordHashTable, HoldsAgainstAPlainModel)
{
    // Both settings of the rebuild flag run the same mix. The seeds are fixed, so a failing step
    // can be repeated.
    for (u32 rebuild : {0u, 1u}) {
        std::mt19937 rng(1234 + rebuild);
        const u16 cap = 31;
        CRecordHashTable t(sizeof(Rec), cap, rebuild);
        std::vector<Rec> model;  // oldest first
        // 8 letters times 6 digits make 48 keys for 31 places, so the table can fill up, and
        // lookups both hit and miss.
        auto randomKey = [&] { return std::string(1, static_cast<char>('a' + rng() % 8)) + std::to_string(rng() % 6); };
        for (int step = 0; step < 20000; ++step) {
            std::string k = randomKey();
            auto it = std::find_if(model.begin(), model.end(), [&](const Rec& r) { return k == r.key; });
            switch (rng() % 6) {
            case 0:
            case 1: {
                Rec r = R(k.c_str(), static_cast<u16>(step));
                // The order matters: a full table answers RHT_FULL even for a key it already
                // holds.
                u32 want = model.size() == cap ? RHT_FULL : it != model.end() ? RHT_EXISTS : RHT_OK;
                ASSERT_EQ(t.Insert(&r, nullptr), want) << step;
                if (want == RHT_OK)
                    model.push_back(r);
                break;
            }
            case 2: {
                void* rec = nullptr;
                u32 code = t.Find(k.c_str(), &rec, nullptr);
                ASSERT_EQ(code, it != model.end() ? RHT_OK : RHT_NOTFOUND) << step;
                if (code == RHT_OK) {
                    // The value is the step at which the record went in, so a stale record with
                    // the same key would be noticed.
                    ASSERT_EQ(static_cast<Rec*>(rec)->value, it->value);
                }
                break;
            }
            case 3:
                ASSERT_EQ(t.Remove(k.c_str()), it != model.end() ? RHT_OK : RHT_NOTFOUND) << step;
                if (it != model.end())
                    model.erase(it);
                break;
            case 4:
                if (rng() % 8 == 0) {
                    // n runs from 0 to 32, which covers counts below, at and above the number
                    // held, even for a full table.
                    u16 n = static_cast<u16>(rng() % (cap + 2));
                    ASSERT_EQ(t.RemoveNewest(n), model.empty() ? RHT_NOTFOUND : RHT_OK);
                    // The newest records are at the back of the model, so resize drops just those
                    // and keeps the n oldest. An equal count changes nothing.
                    if (n < model.size())
                        model.resize(n);
                    else if (n > model.size())
                        model.clear();
                }
                break;
            case 5:
                ASSERT_EQ(t.Rebuild(), RHT_OK);
                break;
            }
            ASSERT_EQ(t.GetCount(), model.size());
            std::vector<std::string> want;
            // Read backwards to match the newest-first order of ForEach. Comparing the whole list
            // after each step also proves that Remove and Rebuild leave the order of the other
            // records alone.
            for (auto r = model.rbegin(); r != model.rend(); ++r)
                want.push_back(r->key);
            ASSERT_EQ(Keys(t), want) << step;
        }
    }
}

}  // namespace
