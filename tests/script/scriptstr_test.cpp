#include "script/scriptstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "support/corpus.h"

namespace {

u8* Bytes(SRef s) { return static_cast<u8*>(ScriptPtr(s, 4)); }
void SetCount(SRef s, u16 count) { WriteU16LE(Bytes(s) + 2, count); }

// Everything a test made is given back, so the arena's use is the same after.
class ScriptStrTest : public ::testing::Test {
protected:
    void SetUp() override { m_dwUsed = ScriptArena()->GetHeapUsed(); }
    void TearDown() override { EXPECT_EQ(ScriptArena()->GetHeapUsed(), m_dwUsed); }
    u32 m_dwUsed = 0;
};

TEST_F(ScriptStrTest, CreateKeepsLengthPlusFive)
{
    const std::string longest(SCRIPTSTR_MAXLEN, 'w');
    const struct {
        std::string text;
        bool made;
    } cases[] = {{"", true}, {"Hello", true}, {longest, true}, {longest + "x", false}, {std::string(70000, 'y'), false}};
    for (const auto& c : cases) {
        const SRef s = ScriptStrCreate(c.text.c_str());
        ASSERT_EQ(s != 0, c.made) << c.text.size();
        if (!s)
            continue;
        EXPECT_EQ(ScriptStrSize(s), c.text.size() + 5);
        EXPECT_EQ(ScriptStrCount(s), 1);
        EXPECT_EQ(ScriptStrText(s), c.text);
        EXPECT_EQ(ScriptStrRelease(s), 0);
    }
}

TEST_F(ScriptStrTest, ResizeCopiesOnlyWhatIsSharedOrTooSmall)
{
    // source text, extra references, new size -> same block, size, text
    const struct {
        const char* text;  // null: a null string
        u16 refs;
        u16 newSize;
        bool same;
        u16 size;
        const char* result;
    } cases[] = {
        {nullptr, 0, 3, false, 6, ""},         // a null string becomes an empty block of 6
        {nullptr, 0, 40, false, 40, ""},
        {"hello", 0, 0, true, 10, "hello"},    // private: kept as it is
        {"hello", 0, 9, true, 10, "hello"},
        {"hello", 0, 10, false, 10, "hell"},   // not smaller: copied, one spare byte
        {"hello", 0, 20, false, 20, "hello"},
        {"hello", 1, 0, false, 10, "hell"},    // shared: copied at its own size
        {"hello", 1, 8, false, 8, "he"},       // at most size - 6 characters
        {"hello", 1, 3, false, 6, ""},         // never below 6: the header stays whole
        {"hello", 1, 5, false, 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text ? c.text : "null") << " refs " << c.refs << " to " << c.newSize);
        const SRef s = c.text ? ScriptStrCreate(c.text) : 0;
        for (u16 i = 0; i < c.refs; ++i)
            ScriptStrAddRef(s);
        const SRef r = ScriptStrResize(s, c.newSize);
        ASSERT_NE(r, 0u);
        EXPECT_EQ(r == s, c.same);
        EXPECT_EQ(ScriptStrSize(r), c.size);
        EXPECT_EQ(ScriptStrCount(r), 1);
        EXPECT_STREQ(ScriptStrText(r), c.result);
        EXPECT_EQ(Bytes(r)[c.size - 1], 0);
        if (c.refs) {
            EXPECT_EQ(ScriptStrCount(s), c.refs);  // the old block lost one reference
            EXPECT_STREQ(ScriptStrText(s), c.text);
            for (u16 i = 0; i < c.refs; ++i)
                ScriptStrRelease(s);
        }
        EXPECT_EQ(ScriptStrRelease(r), 0);
    }
}

TEST_F(ScriptStrTest, CountStopsAtItsTopInsteadOfWrapping)
{
    const SRef s = ScriptStrCreate("shared");
    SetCount(s, 0xFFFE);
    ScriptStrAddRef(s);
    EXPECT_EQ(ScriptStrCount(s), 0xFFFF);
    ScriptStrAddRef(s);
    EXPECT_EQ(ScriptStrCount(s), 0xFFFF);
    EXPECT_EQ(ScriptStrRelease(s), 1);
    EXPECT_EQ(ScriptStrCount(s), 0xFFFF);
    EXPECT_STREQ(ScriptStrText(s), "shared");
    SetCount(s, 1);
    EXPECT_EQ(ScriptStrRelease(s), 0);
}

TEST_F(ScriptStrTest, ReferencesThatAreNoLiveStringReadAsNull)
{
    const SRef s = ScriptStrCreate("real");
    const SRef freed = ScriptStrCreate("gone");
    ScriptStrRelease(freed);
    const SRef array = ScriptArena()->Alloc(64, AK_ARRAY);
    u8* arrayBytes = Bytes(array);
    WriteU16LE(arrayBytes, 64);  // looks like a string header
    WriteU16LE(arrayBytes + 2, 1);
    arrayBytes[4] = 0;
    for (SRef forged : {SRef(0), SRef(1), s + 4, s + 2, freed, array, SRef(0x7FFFFFF0), SRef(0xFFFFFFFF)}) {
        SCOPED_TRACE(forged);
        ScriptStrAddRef(forged);
        EXPECT_EQ(ScriptStrRelease(forged), 0);
        EXPECT_STREQ(ScriptStrText(forged), "");
        EXPECT_EQ(ScriptStrSize(forged), 0);
        const SRef r = ScriptStrResize(forged, 12);
        ASSERT_NE(r, 0u);
        if (forged != freed) {  // a freed block may well be handed out again
            EXPECT_NE(r, forged);
        }
        EXPECT_EQ(ScriptStrSize(r), 12);
        ScriptStrRelease(r);
    }
    EXPECT_EQ(ScriptStrCount(s), 1);
    EXPECT_EQ(ScriptArena()->GetKind(array), AK_ARRAY);
    ScriptArena()->Free(array);
    ScriptStrRelease(s);
}

TEST_F(ScriptStrTest, AForgedHeaderCannotWidenTheBlock)
{
    const SRef s = ScriptStrCreate("abc");  // 8 bytes asked, 16 usable
    u8* p = Bytes(s);
    WriteU16LE(p, 0xFFFF);
    std::memset(p + 4, 'z', 12);  // no terminator left
    EXPECT_EQ(ScriptStrSize(s), 16);
    EXPECT_EQ(ReadU16LE(p), 16);
    EXPECT_EQ(std::string(ScriptStrText(s)), std::string(11, 'z'));
    // A private block: the caller may now write 16 bytes and no more.
    EXPECT_EQ(ScriptStrResize(s, 15), s);
    ScriptStrRelease(s);
}

// Counted strings as a model: create, resize, add-ref and release in random
// order, every block compared with its model after each step.
// A copy of a held string joined to a literal and let go: the join, the
// held block's count where it was, and the literal's block freed after the
// join was made (so it is the next block of its size handed out). Refused,
// with nothing changed, where the copy's reference would move the count for
// good or the literal cannot be a string.
TEST_F(ScriptStrTest, JoiningALiteralLeavesTheHeldStringAsItWas)
{
    const std::string longest(SCRIPTSTR_MAXLEN, 'w'), longestJoin(SCRIPTSTR_MAXLEN - 1, 'w');
    const struct {
        const char* text;  // null: an int's bytes instead of a string block
        u16 count;
        std::string literal;
        bool joined;        // else refused
        const char* result; // null: the join is the null string
    } cases[] = {
        {"abcd", 1, "ef", true, "abcdef"},
        {"abcd", 2, "ef", true, "abcdef"},
        {"abcd", 0xFFFF, "ef", true, "abcdef"},
        {"", 1, "", true, ""},
        {"abcd", 1, "", true, "abcd"},
        {"", 1, longestJoin, true, longestJoin.c_str()},
        {"a", 1, longestJoin, true, nullptr},  // one character too many for the size field
        {"abcd", 0, "ef", false, nullptr},
        {"abcd", 0xFFFE, "ef", false, nullptr},
        {"abcd", 1, longest + "w", false, nullptr},
        {nullptr, 1, "ef", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text ? c.text : "int") << " count " << c.count << " + "
                                        << c.literal.size() << " characters");
        const SRef s = c.text ? ScriptStrCreate(c.text) : 5;
        if (c.text)
            SetCount(s, c.count);
        const u32 used = ScriptArena()->GetHeapUsed();
        SRef lit = 0, joined = 0;
        ASSERT_EQ(ScriptStrJoinLiteral(s, c.literal.c_str(), static_cast<u32>(c.literal.size()), &lit, &joined),
                  c.joined);
        if (c.text) {
            EXPECT_EQ(ScriptStrCount(s), c.count);
            EXPECT_STREQ(ScriptStrText(s), c.text);
        }
        if (!c.joined) {
            EXPECT_EQ(ScriptArena()->GetHeapUsed(), used);
        } else {
            EXPECT_EQ(ScriptArena()->GetKind(lit), AK_FREE);
            const SRef again = ScriptStrCreate(c.literal.c_str());
            EXPECT_EQ(again, lit);
            ScriptStrRelease(again);
            if (!c.result) {
                EXPECT_EQ(joined, 0u);
            } else {
                EXPECT_STREQ(ScriptStrText(joined), c.result);
                EXPECT_EQ(ScriptStrSize(joined), std::strlen(c.result) + 6);
                EXPECT_EQ(ScriptStrCount(joined), 1);
                ScriptStrRelease(joined);
            }
        }
        if (c.text) {
            SetCount(s, 1);
            ScriptStrRelease(s);
        }
    }
}

TEST_F(ScriptStrTest, RandomOperationsFollowAModel)
{
    struct Model {
        std::string text;
        u16 size;
        u16 count;
    };
    std::map<SRef, Model> live;
    corpus::Rng rng(2026);
    auto randomText = [&] {
        std::string t(rng.Next() % 90, ' ');
        for (char& ch : t)
            ch = static_cast<char>('a' + rng.Next() % 26);
        return t;
    };
    auto pick = [&]() -> SRef {
        if (live.empty())
            return 0;
        auto it = live.begin();
        std::advance(it, rng.Next() % live.size());
        return it->first;
    };
    for (int step = 0; step < 20000; ++step) {
        const u32 op = rng.Next() % 10;
        if (op < 3 || live.empty()) {
            const std::string t = randomText();
            const SRef s = ScriptStrCreate(t.c_str());
            ASSERT_NE(s, 0u);
            ASSERT_EQ(live.count(s), 0u);
            live[s] = {t, static_cast<u16>(t.size() + 5), 1};
        } else if (op < 5) {
            const SRef s = pick();
            ScriptStrAddRef(s);
            ++live[s].count;
        } else if (op < 8) {
            const SRef s = pick();
            const int left = ScriptStrRelease(s);
            if (--live[s].count == 0)
                live.erase(s);
            ASSERT_EQ(left, live.count(s) ? 1 : 0);
        } else {
            const SRef s = rng.Next() % 8 ? pick() : 0;
            const u16 n = static_cast<u16>(rng.Next() % 120);
            const SRef r = ScriptStrResize(s, n);
            ASSERT_NE(r, 0u);
            if (!s) {
                live[r] = {"", static_cast<u16>(std::max<u16>(n, 6)), 1};
                continue;
            }
            Model& m = live[s];
            if (m.count == 1 && (n == 0 || n < m.size)) {
                ASSERT_EQ(r, s);
                continue;
            }
            const u16 target = std::max<u16>(n ? n : m.size, 6);
            Model copy{m.text.substr(0, target - 6), target, 1};
            if (--m.count == 0)
                live.erase(s);
            ASSERT_EQ(live.count(r), 0u);
            live[r] = copy;
        }
        if (step % 97 == 0 || live.size() < 4) {
            for (const auto& [s, m] : live) {
                ASSERT_NE(ScriptPtr(s, m.size), nullptr);
                ASSERT_EQ(ScriptStrText(s), m.text);
                ASSERT_EQ(ScriptStrSize(s), m.size);
                ASSERT_EQ(ScriptStrCount(s), m.count);
            }
        }
    }
    for (auto& [s, m] : live)
        while (m.count--)
            ScriptStrRelease(s);
    // TearDown checks that the arena's use is back where it was.
}

}  // namespace
