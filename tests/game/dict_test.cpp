// The name table: entry order under adding and removing, enumeration, the
// "HDIC" block as stored, and what a damaged block is refused for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/dict.h"
#include "support/corpus.h"
#include "support/vecfile.h"

using testsupport::CVecFile;

namespace {

u32 IdOf(CHashDict& d, const char* name)
{
    u8 v[4] = {};
    return d.Get(name, v) == ERR_NOERR ? ReadU32LE(v) : 0;
}

ERR PutId(CHashDict& d, const char* name, u32 id)
{
    u8 v[4];
    WriteU32LE(v, id);
    return d.Put(name, v, nullptr);
}

// The names in array order, stepping with Enumerate one entry per call.
std::vector<std::string> Names(CHashDict& d)
{
    std::vector<std::string> out;
    char name[64] = "";
    u8 v[4];
    while (d.Enumerate(name, sizeof name, v, nullptr, 0) == ERR_NOERR)
        out.push_back(name);
    return out;
}

CHashDict ValueTable() { return CHashDict(4096, 256); }

std::vector<u8> Saved(CHashDict& d)
{
    CVecFile f;
    EXPECT_EQ(d.Save(&f), ERR_NOERR);
    return f.data;
}

// An "HDIC" block of 4-byte values, as a project file holds it.
std::vector<u8> Block(const std::vector<std::pair<std::string, u32>>& entries, u32 entrySize = 74, u32 link = 0)
{
    std::vector<u8> b(16 + entries.size() * entrySize);
    std::memcpy(b.data(), "HDIC", 4);
    WriteU32LE(&b[4], 16);
    WriteU32LE(&b[8], entrySize);
    WriteU32LE(&b[12], static_cast<u32>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        u8* e = &b[16 + i * entrySize];
        WriteU32LE(e, link);
        std::memcpy(e + 4, entries[i].first.data(), entries[i].first.size());
        if (entrySize >= 70)
            WriteU16LE(e + 68, 1);
        if (entrySize >= 74)
            WriteU32LE(e + 70, entries[i].second);
    }
    return b;
}

TEST(HashDict, AddingRemovingAndEnumerating)
{
    CHashDict d(16, 4);
    ASSERT_EQ(d.Init(4), ERR_NOERR);
    EXPECT_EQ(d.GetCapacity(), 4u);
    for (u32 i = 0; i < 6; ++i)
        ASSERT_EQ(PutId(d, ("n" + std::to_string(i)).c_str(), 0x1000 + i), ERR_NOERR);
    EXPECT_EQ(d.GetCapacity(), 8u);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4", "n5"}));

    // Put on a present name overwrites and hands back the old value.
    u8 v[4], old[4];
    WriteU32LE(v, 77);
    ASSERT_EQ(d.Put("n2", v, old), ERR_NOERR);
    EXPECT_EQ(ReadU32LE(old), 0x1002u);
    EXPECT_EQ(IdOf(d, "n2"), 77u);
    EXPECT_EQ(d.GetCount(), 6u);

    // The last entry takes the place of one removed from the middle.
    ASSERT_EQ(d.Remove("n1"), ERR_NOERR);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"n0", "n5", "n2", "n3", "n4"}));
    EXPECT_EQ(IdOf(d, "n5"), 0x1005u);
    EXPECT_EQ(d.Remove("n1"), NOTFOUND);
    EXPECT_EQ(d.Set("n1", v), NOTFOUND);
    EXPECT_EQ(d.Get("n1", v), NOTFOUND);
    // Capacity 8 with 4 in use: one grow step is free, so the array shrinks.
    ASSERT_EQ(d.Remove("n0"), ERR_NOERR);
    EXPECT_EQ(d.GetCapacity(), 4u);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"n4", "n5", "n2", "n3"}));

    // Enumerate after the last entry, or after an absent name: NOTFOUND.
    char name[64] = "n3";
    EXPECT_EQ(d.Enumerate(name, sizeof name, v, nullptr, 0), NOTFOUND);
    std::strcpy(name, "zz");
    EXPECT_EQ(d.Enumerate(name, sizeof name, v, nullptr, 0), NOTFOUND);
    // A callback that never stops runs to the end; the buffer holds the last
    // entry examined.
    int calls = 0;
    name[0] = 0;
    EXPECT_EQ(d.Enumerate(
                  name, sizeof name, v,
                  [](const char*, const void*, uintptr_t a) { return ++*reinterpret_cast<int*>(a), 0; },
                  reinterpret_cast<uintptr_t>(&calls)),
              NOTFOUND);
    EXPECT_EQ(calls, 4);
    EXPECT_STREQ(name, "n3");
    // A short name buffer gets a cut, terminated name.
    char small[2] = "";
    ASSERT_EQ(d.Enumerate(small, sizeof small, v, nullptr, 0), ERR_NOERR);
    EXPECT_STREQ(small, "n");

    // Removing everything leaves an empty dictionary.
    for (const char* n : {"n2", "n3", "n4", "n5"})
        ASSERT_EQ(d.Remove(n), ERR_NOERR);
    EXPECT_EQ(d.GetCount(), 0u);
    name[0] = 0;
    EXPECT_EQ(d.Enumerate(name, sizeof name, v, nullptr, 0), NOTFOUND);
}

TEST(HashDict, NamesAreExactBytesOfAtMost63Characters)
{
    CHashDict d = ValueTable();
    ASSERT_EQ(d.Init(4), ERR_NOERR);
    ASSERT_EQ(PutId(d, "Door", 1), ERR_NOERR);
    ASSERT_EQ(PutId(d, "door", 2), ERR_NOERR);
    EXPECT_EQ(IdOf(d, "Door"), 1u);
    EXPECT_EQ(IdOf(d, "door"), 2u);
    EXPECT_EQ(IdOf(d, "DOOR"), 0u);

    const std::string n63(63, 'x'), n64(64, 'x');
    EXPECT_EQ(PutId(d, n63.c_str(), 3), ERR_NOERR);
    EXPECT_EQ(PutId(d, n64.c_str(), 4), BADPARAMS);
    EXPECT_EQ(PutId(d, "", 4), BADPARAMS);
    EXPECT_EQ(IdOf(d, n63.c_str()), 3u);
    u8 v[4];
    EXPECT_EQ(d.Get(n64.c_str(), v), NOTFOUND);
    EXPECT_EQ(d.GetCount(), 3u);

    CHashDict fresh = ValueTable();  // neither Init nor Load yet
    EXPECT_EQ(PutId(fresh, "a", 1), ERR_UNKNOWN);
}

TEST(HashDict, BlockLoadsAndSavesAsStored)
{
    // 257 names: capacity rounds up to two grow steps, saving writes 257.
    std::vector<std::pair<std::string, u32>> entries;
    for (u32 i = 0; i < 257; ++i)
        entries.push_back({"name" + std::to_string(i), 0x1000 + i});
    // A chain link means nothing once stored.
    CVecFile f(Block(entries, 74, 0xDEADBEEF));
    CHashDict d = ValueTable();
    ASSERT_EQ(d.Load(&f), ERR_NOERR);
    EXPECT_EQ(d.GetCount(), 257u);
    EXPECT_EQ(d.GetCapacity(), 512u);
    EXPECT_EQ(d.GetValueSize(), 4u);
    EXPECT_EQ(IdOf(d, "name200"), 0x1000u + 200);
    EXPECT_EQ(Saved(d), Block(entries));  // links written as 0

    // An empty block loads as an empty table that takes names.
    CVecFile empty(Block({}));
    ASSERT_EQ(d.Load(&empty), ERR_NOERR);
    EXPECT_EQ(d.GetCount(), 0u);
    EXPECT_EQ(d.GetCapacity(), 0u);
    ASSERT_EQ(PutId(d, "first", 0x1000), ERR_NOERR);
    EXPECT_EQ(d.GetCapacity(), 256u);
    EXPECT_EQ(Saved(d), Block({{"first", 0x1000}}));

    // Other value sizes keep their bytes.
    CVecFile wide(Block({{"a", 1}, {"b", 2}}, 80));
    ASSERT_EQ(d.Load(&wide), ERR_NOERR);
    EXPECT_EQ(d.GetValueSize(), 10u);
    std::vector<u8> back = Saved(d);
    EXPECT_EQ(back.size(), 16u + 2 * 80);
}

TEST(HashDict, DamagedBlocksAreRefusedAndKeepTheTable)
{
    std::vector<u8> good = Block({{"keep", 0x1000}});
    std::vector<u8> unterminated = Block({{"a", 1}});
    std::memset(&unterminated[16 + 4], 'x', 64);
    std::vector<u8> shortCount = Block({{"a", 1}, {"b", 2}});
    shortCount.resize(shortCount.size() - 1);
    std::vector<u8> hugeCount = Block({});
    WriteU32LE(&hugeCount[12], 0xFFFFFFFF);
    std::vector<u8> hugeEntry = Block({});
    WriteU32LE(&hugeEntry[8], 0xFFFFFFFF);
    WriteU32LE(&hugeEntry[12], 2);
    std::vector<u8> badSig = Block({});
    badSig[3] = 'X';
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        ERR expect;
    } cases[] = {
        {"signature", badSig, INVALIDFORMAT},
        {"entry size below 70", Block({{"a", 1}}, 69), INVALIDFORMAT},
        {"name without terminator", unterminated, INVALIDFORMAT},
        {"count beyond the bytes", shortCount, INVALIDFORMAT},
        {"empty name", Block({{"a", 1}, {"", 2}}), INVALIDFORMAT},
        {"name twice", Block({{"a", 1}, {"b", 2}, {"a", 3}}), INVALIDFORMAT},
        {"count of 4 billion", hugeCount, INVALIDFORMAT},
        {"entry size of 4 GB", hugeEntry, INVALIDFORMAT},
        {"short header", std::vector<u8>(good.begin(), good.begin() + 10), ERR_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHashDict d = ValueTable();
        CVecFile g(good);
        ASSERT_EQ(d.Load(&g), ERR_NOERR);
        CVecFile f(c.bytes);
        ERR err = d.Load(&f);
        if (c.expect == INVALIDFORMAT)
            EXPECT_EQ(err, INVALIDFORMAT);
        else
            EXPECT_NE(err, ERR_NOERR);
        EXPECT_EQ(IdOf(d, "keep"), 0x1000u);
        EXPECT_EQ(d.GetCount(), 1u);
    }
}

TEST(HashDict, WriteErrorsAreReturned)
{
    CHashDict d = ValueTable();
    ASSERT_EQ(d.Init(4), ERR_NOERR);
    ASSERT_EQ(PutId(d, "a", 0x1000), ERR_NOERR);
    for (int after : {0, 1}) {
        CVecFile f;
        f.failWritesAfter = after;
        EXPECT_NE(d.Save(&f), ERR_NOERR) << after;
    }
}

// Random puts, sets and removes against a plain array that follows the
// stated order rules; both indexes (by name and by value) must agree with a
// walk of that array after every step.
TEST(HashDict, RandomOperationsAgreeWithAPlainArray)
{
    CHashDict d(7, 3);  // few buckets, so chains are long
    ASSERT_EQ(d.Init(4), ERR_NOERR);
    std::vector<std::pair<std::string, u32>> model;
    corpus::Rng rng(5);
    for (int step = 0; step < 4000; ++step) {
        const std::string name = "k" + std::to_string(rng.Next() % 40);
        const u32 value = rng.Next() % 12;  // values repeat across names
        auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == name; });
        switch (rng.Next() % 3) {
        case 0:
            ASSERT_EQ(PutId(d, name.c_str(), value), ERR_NOERR);
            if (it == model.end())
                model.push_back({name, value});
            else
                it->second = value;
            break;
        case 1: {
            u8 v[4];
            WriteU32LE(v, value);
            ASSERT_EQ(d.Set(name.c_str(), v), it == model.end() ? NOTFOUND : ERR_NOERR);
            if (it != model.end())
                it->second = value;
            break;
        }
        default:
            ASSERT_EQ(d.Remove(name.c_str()), it == model.end() ? NOTFOUND : ERR_NOERR);
            if (it != model.end()) {
                *it = model.back();
                model.pop_back();
            }
        }
        ASSERT_EQ(d.GetCount(), model.size());
        ASSERT_EQ(d.GetCapacity() % 3, 0u);
        for (u32 v = 0; v < 12; ++v) {
            u8 key[4];
            WriteU32LE(key, v);
            u32 first = 0xFFFFFFFF;
            for (u32 i = 0; i < model.size() && first == 0xFFFFFFFF; ++i)
                if (model[i].second == v)
                    first = i;
            ASSERT_EQ(d.FindValue(key), first) << "step " << step << " value " << v;
        }
    }
    std::vector<std::string> names;
    for (auto& e : model) {
        names.push_back(e.first);
        EXPECT_EQ(IdOf(d, e.first.c_str()), e.second);
    }
    EXPECT_EQ(Names(d), names);
}

}  // namespace
