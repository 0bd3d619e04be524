/*
 * Checks a dictionary that keeps its sorted words front coded in one memory block, where a record
 * stores how many leading bytes it shares with the word before. The helpers build such lists byte
 * by byte; the tests hand them to CDiction, change it and compare the block with a fresh coding of
 * the same words. Where many words are involved a std::map serves as the model, since its order is
 * the order the list must have. Further tests cover the optional index over words a fixed step
 * apart, damaged lists and indexes, and growth that fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "srclib/core/memalloc.h"
#include "srclib/data/diction.h"
#include "support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records as they are stored: length, shared, tail, user data.
struct Rec {
    // The full word, shared part included; Records leaves that part out when it writes the tail.
    std::string word;
    // Taken as given, not computed, so a test can also describe a record with a wrong count.
    u8 shared;
    u32 user;  // 4 bytes of user data in these tests
};

// Lays the records end to end. {"ANIM\\X.ANI", 1, 11} becomes 10, 1, the nine bytes from N on, and
// 11 as four bytes, lowest first: 15 bytes in all. shared must not exceed the word's length, or
// the tail would start beyond its end.
Bytes Records(const std::vector<Rec>& recs)
{
    Bytes b;
    for (const Rec& r : recs) {
        b.push_back(static_cast<u8>(r.word.size()));
        b.push_back(r.shared);
        b.insert(b.end(), r.word.begin() + r.shared, r.word.end());
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<u8>(r.user >> (8 * i)));
    }
    return b;
}

// The canonical list of sorted words (the longest shared counts).
Bytes Canonical(const std::map<std::string, u32>& words)
{
    std::vector<Rec> recs;
    std::string prev;
    for (const auto& [w, user] : words) {
        // Counts the leading bytes w has in common with its neighbour in sorted order. For the
        // first word prev is empty, so the count is 0.
        size_t s = 0;
        while (s < w.size() && s < prev.size() && w[s] == prev[s])
            ++s;
        recs.push_back({w, static_cast<u8>(s), user});
        prev = w;
    }
    return Records(recs);
}

// Where each record of a list starts.
std::vector<u32> Offsets(const Bytes& list)
{
    std::vector<u32> offs;
    // A record takes two head bytes, its tail and four bytes of user data. Length 10 with 5 shared
    // gives 2 + 10 - 5 + 4 = 11 bytes to the next record. The list must be well formed, as nothing
    // here checks that a head lies within it.
    for (u32 off = 0; off < list.size(); off += 2 + list[off] - list[off + 1] + 4)
        offs.push_back(off);
    return offs;
}

// The caller must free the new block or hand it over. An empty list still gets one byte, so there
// is a handle to work with.
HMEM Block(const Bytes& b)
{
    HMEM h = HAlloc(b.empty() ? 1 : static_cast<u32>(b.size()));
    void* p = HLock(h);
    if (!b.empty())
        std::memcpy(p, b.data(), b.size());
    HUnlock(h);
    return h;
}

// Reads only the first n bytes; the callers pass the size they expect, as the block may be larger
// than the list.
Bytes Contents(HMEM h, size_t n)
{
    const u8* p = static_cast<const u8*>(HLock(h));
    Bytes b(p, p + n);
    HUnlock(h);
    return b;
}

// Made over a copy of the list; the test keeps the block to look at it.
struct Dict {
    // Declared before d, because members are initialised in this order and d's constructor takes
    // the handle.
    HMEM h;
    CDiction d;
    Dict(const Bytes& list, u32 count, u32 step)
        : h(Block(list)), d(4, 4, h, static_cast<u32>(list.size()), count, 0, 0, step)
    {
        // The destructor's body frees h before d is destroyed, so d must not treat the block as
        // its own.
        d.SetOwnsData(FALSE);
    }
    ~Dict() { HFree(h); }
};

// 9 gives DIR2\FILE009.BMP. The remainder comes first, so sorted neighbours within a directory are
// 7 apart in i and share long beginnings.
std::string Path(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "DIR%d\\FILE%03d.BMP", i % 7, i);
    return buf;
}

// The user value differs for each word, so a lookup that lands on a neighbour shows up as a wrong
// number.
std::map<std::string, u32> ManyWords(int n)
{
    std::map<std::string, u32> m;
    for (int i = 0; i < n; ++i)
        m[Path(i)] = static_cast<u32>(i * 1000 + 7);
    return m;
}

TEST(Diction, InsertFrontCodesAgainstNeighbours)
{
    Dict t(Records({{"B.WAV", 0, 3}}), 1, 0);
    ASSERT_TRUE(t.d.IsValid());
    const u32 x = 1, y = 2, a = 4;
    EXPECT_TRUE(t.d.Insert("ANIM\\Y.ANI", &y));
    EXPECT_TRUE(t.d.Insert("ANIM\\X.ANI", &x));  // before Y: Y's record now shares 5
    EXPECT_TRUE(t.d.Insert("A.BMP", &a));
    // Must also leave the old user data alone: the expected list below still has 1 for this word.
    EXPECT_FALSE(t.d.Insert("ANIM\\X.ANI", &a));  // already there
    const Bytes want =
        Records({{"A.BMP", 0, 4}, {"ANIM\\X.ANI", 1, 1}, {"ANIM\\Y.ANI", 5, 2}, {"B.WAV", 0, 3}});
    EXPECT_EQ(want, Contents(t.h, want.size()));
    EXPECT_EQ(4u, t.d.GetCount());
}

TEST(Diction, LookupsOnASmallList)
{
    const Bytes list = Records({{"A.BMP", 0, 10}, {"ANIM\\X.ANI", 1, 11}, {"ANIM\\Y.ANI", 5, 12}, {"B.WAV", 0, 13}});
    // Step 0 makes no index, 1 indexes each word and 2 every other one; the answers must be the
    // same.
    for (u32 step : {0u, 1u, 2u}) {
        // A fresh copy for each step, because SetUserData below writes into the list.
        Dict t(list, 4, step);
        CDiction& d = t.d;
        u32 user = 0;
        EXPECT_TRUE(d.Find("ANIM\\Y.ANI", &user));
        EXPECT_EQ(12u, user);
        EXPECT_TRUE(d.Find("A.BMP", &user));
        EXPECT_EQ(10u, user);
        EXPECT_FALSE(d.Find("ANIM", &user));  // only a prefix of a word
        EXPECT_FALSE(d.Find("ANIM\\Z.ANI", &user));
        EXPECT_FALSE(d.Find("", &user));
        EXPECT_FALSE(d.Find("C", &user));

        struct Prefix {
            const char* text;
            const char* word;  // null: none
            u32 ordinal;
        };
        // The answer is the first word that starts with the text, and its position. An empty text
        // therefore gives word 0, a whole word finds itself, and B.WAVE finds nothing although
        // B.WAV is its beginning.
        const Prefix prefixes[] = {
            {"ANIM", "ANIM\\X.ANI", 1}, {"ANIM\\Y", "ANIM\\Y.ANI", 2}, {"", "A.BMP", 0},
            {"A.BMP", "A.BMP", 0},      {"B", "B.WAV", 3},             {"ANIMX", nullptr, 0},
            {"C", nullptr, 0},          {"B.WAVE", nullptr, 0},
        };
        for (const Prefix& p : prefixes) {
            char word[256] = "";
            // 99 is no position in this list, so an ordinal left unset fails the comparison.
            u32 ordinal = 99;
            EXPECT_EQ(p.word != nullptr, d.FindPrefix(p.text, word, &ordinal)) << p.text << " step " << step;
            if (p.word) {
                EXPECT_STREQ(p.word, word) << p.text;
                EXPECT_EQ(p.ordinal, ordinal) << p.text;
            }
        }

        char word[256];
        // Null asks for the first word; otherwise the given word must itself be in the list.
        ASSERT_TRUE(d.NextWord(nullptr, word));
        EXPECT_STREQ("A.BMP", word);
        ASSERT_TRUE(d.NextWord("ANIM\\X.ANI", word));
        EXPECT_STREQ("ANIM\\Y.ANI", word);
        EXPECT_FALSE(d.NextWord("B.WAV", word));
        EXPECT_FALSE(d.NextWord("ANIM", word));  // not in the list
        const char* order[] = {"A.BMP", "ANIM\\X.ANI", "ANIM\\Y.ANI", "B.WAV"};
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_TRUE(d.GetWord(i, word));
            EXPECT_STREQ(order[i], word);
        }
        EXPECT_FALSE(d.GetWord(4, word));

        const u32 changed = 77;
        EXPECT_TRUE(d.SetUserData("ANIM\\X.ANI", &changed));
        EXPECT_TRUE(d.Find("ANIM\\X.ANI", &user));
        EXPECT_EQ(77u, user);
        EXPECT_FALSE(d.SetUserData("ANIM\\", &changed));
    }
}

TEST(Diction, IndexedLookupsAgreeWithTheWalk)
{
    const std::map<std::string, u32> words = ManyWords(250);
    const Bytes list = Canonical(words);
    Dict plain(list, 250, 0);
    Dict indexed(list, 0, 100);  // counts its own records
    EXPECT_EQ(250u, indexed.d.GetCount());

    // Step 100 over 250 words: entries for words 0 and 100.
    u32 size = 0;
    // The saved form is a count, then for each entry a length byte, the whole word and the offset
    // of its record, with numbers lowest byte first. Word 200 has no entry: 250 / 100 is rounded
    // down to 2.
    HMEM saved = indexed.d.SaveIndex(&size);
    ASSERT_NE(0u, saved);
    const Bytes block = Contents(saved, size);
    ASSERT_GE(block.size(), 4u);
    EXPECT_EQ(2u, ReadU32LE(block.data()));
    auto it = words.begin();
    const std::string w0 = it->first;
    std::advance(it, 100);
    const std::string w100 = it->first;
    EXPECT_EQ(4 + 1 + w0.size() + 4 + 1 + w100.size() + 4, block.size());
    // The first word starts at 5, after the count and its length byte. The second starts at 10 +
    // w0.size(), after the first offset and another length byte.
    EXPECT_EQ(w0, std::string(block.begin() + 5, block.begin() + 5 + w0.size()));
    EXPECT_EQ(0u, ReadU32LE(block.data() + 5 + w0.size()));
    EXPECT_EQ(w100, std::string(block.begin() + 10 + w0.size(), block.begin() + 10 + w0.size() + w100.size()));
    EXPECT_EQ(Offsets(list)[100], ReadU32LE(block.data() + 10 + w0.size() + w100.size()));
    // Without an index there is nothing to save and the handle is 0.
    EXPECT_EQ(0u, plain.d.SaveIndex(&size));

    u32 i = 0;
    char prevWord[256] = "";
    for (const auto& [w, user] : words) {
        for (CDiction* d : {&plain.d, &indexed.d}) {
            u32 got = 0;
            ASSERT_TRUE(d->Find(w.c_str(), &got)) << w;
            EXPECT_EQ(user, got);
            char word[256];
            ASSERT_TRUE(d->GetWord(i, word));
            EXPECT_EQ(w, word);
            u32 ordinal = 0;
            // Cutting two characters leaves, for example, DIR0\FILE007.B, which still holds the
            // whole number and so fits this one word.
            ASSERT_TRUE(d->FindPrefix(w.substr(0, w.size() - 2).c_str(), word, &ordinal));
            EXPECT_EQ(w, word);
            EXPECT_EQ(i, ordinal);
            // prevWord trails one word behind, so this steps from the word before to w.
            ASSERT_TRUE(d->NextWord(i ? prevWord : nullptr, word));
            EXPECT_EQ(w, word);
            // Missing words next to it are not found.
            EXPECT_FALSE(d->Find((w + "X").c_str(), nullptr));
            EXPECT_FALSE(d->Find(w.substr(0, w.size() - 1).c_str(), nullptr));
        }
        std::strcpy(prevWord, w.c_str());
        ++i;
    }
    HFree(saved);
}

TEST(Diction, SavedIndexLoadsAndBadOnesAreRefused)
{
    const std::map<std::string, u32> words = ManyWords(60);
    const Bytes list = Canonical(words);
    Dict source(list, 60, 0);
    // Step 7 over 60 words gives 8 entries, for words 0, 7 and so on up to 49.
    ASSERT_TRUE(source.d.BuildIndex(7));
    u32 size = 0;
    HMEM saved = source.d.SaveIndex(&size);
    ASSERT_NE(0u, saved);
    const Bytes good = Contents(saved, size);

    // Given to the constructor, the saved index is used for lookups by position.
    {
        // SetOwnsData(FALSE) is not called here and the test does not free data. The index block
        // stays with the test, which frees it at the end.
        HMEM data = Block(list);
        CDiction d(4, 4, data, static_cast<u32>(list.size()), 60, saved, size, 0);
        char word[256];
        // Word 59 lies ten words past the last entry, while word 14 below is an entry itself.
        ASSERT_TRUE(d.GetWord(59, word));
        EXPECT_EQ(words.rbegin()->first, word);
        ASSERT_TRUE(d.GetWord(14, word));
        EXPECT_EQ(std::next(words.begin(), 14)->first, word);
        u32 again = 0;
        HMEM copy = d.SaveIndex(&again);
        EXPECT_EQ(good, Contents(copy, again));
        HFree(copy);
    }

    struct Bad {
        const char* what;
        Bytes block;
    };
    const std::string w0 = words.begin()->first;
    Bytes wrongOffset = good;
    WriteU32LE(wrongOffset.data() + 5 + w0.size(), 1);  // inside the first record
    Bytes wrongWord = good;
    wrongWord[5] ^= 1;
    Bytes tooMany = good;
    // One more than the 8 entries that follow.
    WriteU32LE(tooMany.data(), 9);
    // Leaves one of the four bytes of the last offset.
    Bytes cut(good.begin(), good.end() - 3);
    Bytes longWord = good;
    // Byte 4 is the length of the first word, which is 16; 200 reaches beyond the block's 172
    // bytes.
    longWord[4] = 200;
    // Words 0, 7 and 21: not steps of one width.
    Bytes unevenSteps(4);
    WriteU32LE(unevenSteps.data(), 3);
    const std::vector<u32> offs = Offsets(list);
    // Each entry is right by itself; only the gaps, 7 and then 14 words, differ.
    for (u32 n : {0u, 7u, 21u}) {
        const std::string w = std::next(words.begin(), n)->first;
        unevenSteps.push_back(static_cast<u8>(w.size()));
        unevenSteps.insert(unevenSteps.end(), w.begin(), w.end());
        for (int b = 0; b < 4; ++b)
            unevenSteps.push_back(static_cast<u8>(offs[n] >> (8 * b)));
    }
    const Bad bad[] = {
        {"offset inside a record", wrongOffset}, {"word differs", wrongWord},   {"more entries than held", tooMany},
        {"cut short", cut},                      {"word runs past the end", longWord},
        {"uneven steps", unevenSteps},           {"no entries", Bytes{0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Bad& b : bad) {
        HMEM h = Block(b.block);
        // The first refusal must also drop the index built above. From then on there is none, and
        // Find has to manage without it.
        EXPECT_FALSE(source.d.LoadIndex(h, static_cast<u32>(b.block.size()))) << b.what;
        EXPECT_EQ(0u, source.d.SaveIndex(&size)) << b.what;  // no index left behind
        u32 user = 0;
        EXPECT_TRUE(source.d.Find(std::next(words.begin(), 30)->first.c_str(), &user)) << b.what;
        HFree(h);
    }
    HFree(saved);
}

TEST(Diction, DeleteRecodesTheNextWord)
{
    Dict t(Records({{"A.BMP", 0, 1}, {"ANIM\\X.ANI", 1, 2}, {"ANIM\\Y.ANI", 5, 3}, {"B.WAV", 0, 4}}), 4, 0);
    EXPECT_TRUE(t.d.Delete("ANIM\\X.ANI"));  // Y now shares 1 with A.BMP
    EXPECT_FALSE(t.d.Delete("ANIM\\X.ANI"));
    // Y's tail grows from 5 bytes to 9, as four bytes it had shared with X must now be stored.
    Bytes want = Records({{"A.BMP", 0, 1}, {"ANIM\\Y.ANI", 1, 3}, {"B.WAV", 0, 4}});
    EXPECT_EQ(want, Contents(t.h, want.size()));
    EXPECT_TRUE(t.d.Delete("A.BMP"));  // the first word: Y shares nothing now
    want = Records({{"ANIM\\Y.ANI", 0, 3}, {"B.WAV", 0, 4}});
    EXPECT_EQ(want, Contents(t.h, want.size()));
    EXPECT_TRUE(t.d.Delete("B.WAV"));
    EXPECT_TRUE(t.d.Delete("ANIM\\Y.ANI"));
    EXPECT_EQ(0u, t.d.GetCount());
    char word[256];
    EXPECT_FALSE(t.d.NextWord(nullptr, word));
    // An emptied dictionary can be filled again, and null user data is accepted.
    EXPECT_TRUE(t.d.Insert("AGAIN", nullptr));
    EXPECT_TRUE(t.d.GetWord(0, word));
    EXPECT_STREQ("AGAIN", word);
}

TEST(Diction, ChangesKeepTheCanonicalList)
{
    // Random inserts and deletes against a model; after each, the stored list
    // is the canonical coding of the model and every lookup agrees.
    corpus::Rng r(42);
    std::map<std::string, u32> model;
    // The test rereads this block after each change, so the handle must stay valid while the list
    // grows and shrinks.
    HMEM h = Block({});
    CDiction d(4, 4, h, 0, 0, 0, 0, 0);
    d.SetOwnsData(FALSE);
    // Parts that begin with one another give shared prefixes. \xE9 tests the order of bytes above
    // 127: std::string compares them as unsigned, so it sorts after Z.
    const char* parts[] = {"A", "AB", "ABC", "B", "BA", "\\", "X.BMP", "\xE9", "Z"};
    for (int step = 0; step < 600; ++step) {
        std::string w;
        const u32 n = 1 + r.Next() % 4;
        for (u32 i = 0; i < n; ++i)
            w += parts[r.Next() % 9];
        if (r.Next() % 3) {
            const u32 user = r.Next();
            EXPECT_EQ(model.count(w) == 0, d.Insert(w.c_str(), &user) != FALSE) << w;
            // emplace keeps the value of a word already present, just as a refused Insert must.
            model.emplace(w, user);
        } else {
            EXPECT_EQ(model.erase(w) == 1, d.Delete(w.c_str()) != FALSE) << w;
        }
        // Later changes then run on a dictionary that has been indexed. The result is not checked,
        // as the model may hold fewer than 3 words.
        if (step % 50 == 49)
            d.BuildIndex(3);
        ASSERT_EQ(model.size(), d.GetCount());
        const Bytes want = Canonical(model);
        ASSERT_EQ(want, Contents(h, want.size())) << "after " << w;
    }
    ASSERT_TRUE(d.BuildIndex(5));
    char word[256];
    u32 i = 0;
    for (const auto& [w, user] : model) {
        u32 got = 0;
        ASSERT_TRUE(d.Find(w.c_str(), &got));
        EXPECT_EQ(user, got);
        ASSERT_TRUE(d.GetWord(i++, word));
        EXPECT_EQ(w, word);
    }
    HFree(h);
}

TEST(Diction, InsertManyStopsAtTheFirstFailure)
{
    // A zero handle with size 0 is an empty dictionary that inserts can fill.
    CDiction d(4, 4, 0, 0, 0, 0, 0, 0);
    const u32 v = 5;
    const TDictItem items[] = {{"ONE", &v}, {"TWO", &v}, {"ONE", &v}, {"THREE", &v}};
    // The second ONE fails, so the call returns FALSE; ONE and TWO stay in and THREE is not tried.
    EXPECT_FALSE(d.InsertMany(items, 4));
    EXPECT_EQ(2u, d.GetCount());
    EXPECT_FALSE(d.Find("THREE", nullptr));
    EXPECT_TRUE(d.InsertMany(items + 3, 1));
    const std::string tooLong(256, 'W');
    EXPECT_FALSE(d.Insert(tooLong.c_str(), &v));
    // 255 characters still fit, as the length takes one byte of the record.
    EXPECT_TRUE(d.Insert(tooLong.substr(1).c_str(), &v));
    EXPECT_TRUE(d.Find(tooLong.substr(1).c_str(), nullptr));
}

TEST(Diction, BuildIndexLimits)
{
    Dict t(Canonical(ManyWords(10)), 10, 0);
    EXPECT_FALSE(t.d.BuildIndex(0));
    // Ten words do not fill a step of 11, which would leave no entry; a step of 10 gives exactly
    // one.
    EXPECT_FALSE(t.d.BuildIndex(11));
    EXPECT_TRUE(t.d.BuildIndex(10));
    u32 size = 0;
    HMEM h = t.d.SaveIndex(&size);
    EXPECT_EQ(1u, ReadU32LE(Contents(h, 4).data()));
    HFree(h);
}

TEST(Diction, CorruptListsAreRefused)
{
    struct Bad {
        const char* what;
        Bytes list;
        u32 count;
    };
    Bytes cutUser = Records({{"A", 0, 1}, {"B", 0, 2}});
    cutUser.pop_back();
    Bytes cutHeader = Records({{"A", 0, 1}});
    cutHeader.push_back(3);
    // A count of 0 lets the dictionary count for itself, so the refusal comes from the damage
    // alone. The one case with a count claims 3 words where there are 2.
    const Bad bad[] = {
        {"shares more than the previous word has", Records({{"AB", 0, 1}, {"ABCD", 3, 2}}), 0},
        {"first record shares", Records({{"AB", 1, 1}}), 0},
        {"shared longer than the word", Bytes{1, 2, 0, 0, 0, 0}, 0},
        {"record past the end", cutUser, 0},
        {"lone byte at the end", cutHeader, 0},
        {"tail runs past the end", Bytes{200, 0, 'A', 'B'}, 0},
        {"out of order", Records({{"B", 0, 1}, {"A", 0, 2}}), 0},
        {"duplicate", Records({{"A", 0, 1}, {"A", 1, 2}}), 0},
        {"prefix after its extension", Records({{"AB", 0, 1}, {"A", 1, 2}}), 0},
        {"shared count not the longest", Records({{"AB", 0, 1}, {"AC", 0, 2}}), 0},
        {"word count differs", Records({{"A", 0, 1}, {"B", 0, 2}}), 3},
        {"zero byte in a word", Records({{"A", 0, 1}, {std::string("B\0C", 3), 0, 2}}), 0},
    };
    for (const Bad& b : bad) {
        Dict t(b.list, b.count, 100);
        EXPECT_FALSE(t.d.IsValid()) << b.what;
        EXPECT_EQ(0u, t.d.GetCount()) << b.what;
        char word[256];
        EXPECT_FALSE(t.d.NextWord(nullptr, word)) << b.what;
        EXPECT_FALSE(t.d.FindPrefix("", word, nullptr)) << b.what;
        EXPECT_FALSE(t.d.Find("A", nullptr)) << b.what;
        // Insert must not start a new list in place of the refused one.
        EXPECT_FALSE(t.d.Insert("C", nullptr)) << b.what;
        EXPECT_FALSE(t.d.GetWord(0, word)) << b.what;
    }
    // The same lists, mended, are taken.
    Dict ok(Records({{"AB", 0, 1}, {"ABCD", 2, 2}, {"AC", 1, 3}}), 3, 100);
    // AC follows ABCD and shares only the A with it, so 1 is its longest count. Step 100 exceeds
    // the 3 words, which does not make the list invalid.
    EXPECT_TRUE(ok.d.IsValid());
    EXPECT_TRUE(ok.d.Find("AC", nullptr));
}

}  // namespace

namespace {

TEST(Diction, NoMemoryToGrowLeavesTheListAsItWas)
{
    const Bytes list = Records({{"A", 0, 1}, {"C", 0, 3}});
    Dict t(list, 2, 0);
    const u32 saved = g_dwHandleMemLimit;
    g_dwHandleMemLimit = g_dwHandleMemUsed;  // the block cannot grow
    const u32 v = 2;
    // B belongs between A and C, so if C's record were moved before the block had grown, the
    // comparison of bytes below would show it.
    EXPECT_FALSE(t.d.Insert("B", &v));
    // Restored at once, since the limit is global and later allocations depend on it.
    g_dwHandleMemLimit = saved;
    EXPECT_EQ(2u, t.d.GetCount());
    EXPECT_EQ(list, Contents(t.h, list.size()));
    EXPECT_FALSE(t.d.Find("B", nullptr));
    EXPECT_TRUE(t.d.Find("C", nullptr));
    // With room again the word goes in.
    EXPECT_TRUE(t.d.Insert("B", &v));
    const Bytes want = Records({{"A", 0, 1}, {"B", 0, 2}, {"C", 0, 3}});
    EXPECT_EQ(want, Contents(t.h, want.size()));
}

}  // namespace
