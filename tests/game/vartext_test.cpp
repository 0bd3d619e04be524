// Game variables as text: the line of each type with and without its name,
// texts that set a variable or leave it as it was, and strings longer than
// any fixed line.
#include "game/vartext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "script/values.h"

namespace {

// One variable of each kind in a block of the arena, as the project lays
// them out: int, TInvItem, TPoint, TRect, str, and a float without a text.
class VarText : public ::testing::Test {
protected:
    enum { INT, ITEM, POINT, RECT, STR, FLOAT, COUNT };

    void SetUp() override
    {
        ASSERT_NE(ScriptArena(), nullptr);
        m_block = ScriptArena()->AllocBytes(40, AK_VARS, &m_p);
        ASSERT_NE(m_block, 0u);
        std::memset(m_p, 0, 40);
        const struct {
            const char* name;
            u16 type;
            u32 offset;
        } defs[COUNT] = {{"Score", STYPE_INT, 0},    {"Key", STYPE_TINVITEM, 4}, {"Spot", STYPE_TPOINT, 12},
                         {"Area", STYPE_TRECT, 16}, {"Hero", STYPE_STR, 24},    {"Speed", STYPE_FLOAT, 28}};
        for (int i = 0; i < COUNT; ++i) {
            std::memset(&v[i], 0, sizeof v[i]);
            std::strcpy(v[i].szName, defs[i].name);
            v[i].wType = defs[i].type;
            v[i].address = m_block + defs[i].offset;
        }
    }
    void TearDown() override
    {
        ScriptStrRelease(Str());
        ScriptArena()->Free(m_block);
    }

    i32 Int() const { return ReadI32LE(m_p); }
    u32 Flags() const { return ReadU32LE(m_p + 4); }
    u32 ItemId() const { return ReadU32LE(m_p + 8); }
    i16 Short(u32 offset) const { return ReadI16LE(m_p + offset); }
    SRef Str() const { return ReadU32LE(m_p + 24); }
    void SetStr(SRef s) { WriteU32LE(m_p + 24, s); }

    GameVarRecord v[COUNT];
    SRef m_block = 0;
    u8* m_p = nullptr;
};

TEST_F(VarText, EachTypeWithAndWithoutItsName)
{
    WriteI32LE(m_p, 42);
    WriteU32LE(m_p + 4, 0x10003);
    WriteI16LE(m_p + 12, -3);
    WriteI16LE(m_p + 14, 4);
    const i16 rect[4] = {1, -2, 300, 32767};
    for (int i = 0; i < 4; ++i)
        WriteI16LE(m_p + 16 + 2 * i, rect[i]);
    SetStr(ScriptStrCreate("Mia"));

    const struct {
        int var;
        const char* named;
        const char* bare;
    } cases[] = {
        {INT, "Score\t42", "42"},
        {ITEM, "Key(item)\tIn inventory: YES", "item\tIn inventory: YES"},
        {POINT, "Spot\t-3, 4", "-3, 4"},
        {RECT, "Area\t1, -2, 300, 32767", "1, -2, 300, 32767"},
        {STR, "Hero\tMia", "Mia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(v[c.var].szName);
        EXPECT_STREQ(VarToText(&v[c.var], 1), c.named);
        EXPECT_STREQ(VarToText(&v[c.var], 0), c.bare);
    }

    // An item out of the inventory, a str without a string, a negative int.
    WriteU32LE(m_p + 4, 0x2FFFF);
    EXPECT_STREQ(VarToText(&v[ITEM], 1), "Key(item)\tIn inventory: NO");
    ScriptStrRelease(Str());
    SetStr(0);
    EXPECT_STREQ(VarToText(&v[STR], 1), "Hero\t");
    EXPECT_STREQ(VarToText(&v[STR], 0), "");
    WriteI32LE(m_p, INT32_MIN);
    EXPECT_STREQ(VarToText(&v[INT], 0), "-2147483648");

    // Types without a text form, and a record whose value is not in the arena.
    EXPECT_EQ(VarToText(&v[FLOAT], 1), nullptr);
    for (u16 type : {STYPE_BOOL, STYPE_ITEM, STYPE_PSTR}) {
        v[FLOAT].wType = type;
        EXPECT_EQ(VarToText(&v[FLOAT], 0), nullptr) << type;
        EXPECT_EQ(TextToVar("1", &v[FLOAT]), 0) << type;
    }
    EXPECT_EQ(ReadU32LE(m_p + 28), 0u);
    GameVarRecord stray = v[INT];
    stray.address = 8;  // the never-used first page
    EXPECT_EQ(VarToText(&stray, 1), nullptr);
    EXPECT_EQ(TextToVar("5", &stray), 0);
}

TEST_F(VarText, LongStringsComeWhole)
{
    // Far beyond the 8,192 bytes a line once had, up to the longest string.
    for (u32 len : {8191u, 8192u, 20000u, SCRIPTSTR_MAXLEN}) {
        SCOPED_TRACE(len);
        const std::string text(len, 'x');
        ScriptStrRelease(Str());
        SetStr(ScriptStrCreate(text.c_str()));
        ASSERT_NE(Str(), 0u);
        EXPECT_EQ(VarToText(&v[STR], 1), "Hero\t" + text);
        EXPECT_EQ(VarToText(&v[STR], 0), text);
    }
}

TEST_F(VarText, NumbersAsAtolReadsThem)
{
    WriteU32LE(m_p + 8, 0x1234);  // the item id
    const struct {
        const char* text;
        i32 value;
    } ints[] = {{"  -7xyz", -7}, {"abc", 0}, {"", 0}, {"+12", 12}, {"\t\n 5 6", 5}, {"4294967295", -1}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c.text);
        WriteI32LE(m_p, 99);
        EXPECT_EQ(TextToVar(c.text, &v[INT]), 1);
        EXPECT_EQ(Int(), c.value);
    }

    // The in-inventory flag follows the number; the examine count, the
    // used flag and the item id stay.
    WriteU32LE(m_p + 4, 0x20005);
    EXPECT_EQ(TextToVar("1", &v[ITEM]), 1);
    EXPECT_EQ(Flags(), 0x30005u);
    EXPECT_EQ(TextToVar("0", &v[ITEM]), 1);
    EXPECT_EQ(Flags(), 0x20005u);
    EXPECT_EQ(TextToVar(" -3", &v[ITEM]), 1);
    EXPECT_EQ(Flags(), 0x30005u);
    EXPECT_EQ(TextToVar("no", &v[ITEM]), 1);
    EXPECT_EQ(Flags(), 0x20005u);
    EXPECT_EQ(ItemId(), 0x1234u);
}

// Points and rectangles take a text only when it holds all their numbers
// and nothing more, as the C library's "%hd, %hd %s" scan decides; the scan
// itself is the peer of every case.
TEST_F(VarText, PointsAndRectsAsTheScanReadsThem)
{
    const char* texts[] = {
        "3, 4", " 3,4 ", "-3,\t+4\n", "3, 4, 5", "3", "3 , 4", "3, 4 x", "3, 4,", "a, 4", "3, -", "",
        "70000, -70000", "3,  4", "1, 2, 3, 4", "1,2,3,4", "1, 2, 3", "1, 2, 3, 4 5", "-1, -2, -3, -4\r\n",
        "1, 2, 3, 4;", "99999999999, 1, 2, 3", "1,2,,3,4",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        short a, b, c, d;
        char word[2];
        const bool point = std::sscanf(text, "%hd, %hd %1s", &a, &b, word) == 2;
        WriteI16LE(m_p + 12, 111);
        WriteI16LE(m_p + 14, 222);
        EXPECT_EQ(TextToVar(text, &v[POINT]), 1);
        if (point) {
            EXPECT_EQ(Short(12), a);
            EXPECT_EQ(Short(14), b);
        } else {
            EXPECT_EQ(Short(12), 111);
            EXPECT_EQ(Short(14), 222);
        }

        const bool rect = std::sscanf(text, "%hd, %hd, %hd, %hd %1s", &a, &b, &c, &d, word) == 4;
        for (u32 i = 0; i < 4; ++i)
            WriteI16LE(m_p + 16 + 2 * i, 7);
        EXPECT_EQ(TextToVar(text, &v[RECT]), 1);
        const short want[4] = {a, b, c, d};
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(Short(16 + 2 * i), rect ? want[i] : 7) << i;
    }
    // The scan's own cases, beside the peer's answer.
    EXPECT_EQ(TextToVar("3, 4", &v[POINT]), 1);
    EXPECT_EQ(Short(12), 3);
    EXPECT_EQ(Short(14), 4);
    EXPECT_EQ(TextToVar("5, 6, 7", &v[POINT]), 1);
    EXPECT_EQ(Short(12), 3);
}

TEST_F(VarText, StringsBecomePrivateCopies)
{
    // A string shared with a script's copy: the variable gets its own, the
    // script's copy keeps the old text.
    const SRef shared = ScriptStrCreate("old");
    ScriptStrAddRef(shared);
    SetStr(shared);
    EXPECT_EQ(TextToVar("new text", &v[STR]), 1);
    EXPECT_NE(Str(), shared);
    EXPECT_STREQ(ScriptStrText(Str()), "new text");
    EXPECT_EQ(ScriptStrCount(Str()), 1);
    EXPECT_STREQ(ScriptStrText(shared), "old");
    EXPECT_EQ(ScriptStrRelease(shared), 0);

    // A private block large enough is written in place; a null one is made.
    const SRef own = Str();
    EXPECT_EQ(TextToVar("short", &v[STR]), 1);
    EXPECT_EQ(Str(), own);
    EXPECT_STREQ(ScriptStrText(Str()), "short");
    ScriptStrRelease(Str());
    SetStr(0);
    EXPECT_EQ(TextToVar("", &v[STR]), 1);
    EXPECT_NE(Str(), 0u);
    EXPECT_STREQ(ScriptStrText(Str()), "");

    // Its own text set again; then the longest text that fits, and one more
    // character, which no string can hold: the variable stays as it was.
    ScriptStrRelease(Str());
    SetStr(ScriptStrCreate("same"));
    EXPECT_EQ(TextToVar(ScriptStrText(Str()), &v[STR]), 1);
    EXPECT_STREQ(ScriptStrText(Str()), "same");
    std::string text(SCRIPTSTR_MAXLEN, 'y');
    EXPECT_EQ(TextToVar(text.c_str(), &v[STR]), 1);
    EXPECT_EQ(ScriptStrText(Str()), text);
    const SRef kept = Str();
    text += 'z';
    EXPECT_EQ(TextToVar(text.c_str(), &v[STR]), 1);
    EXPECT_EQ(Str(), kept);
    EXPECT_EQ(ScriptStrText(Str()), std::string(SCRIPTSTR_MAXLEN, 'y'));
    // The text of a long string read back sets the same string.
    const std::string line = VarToText(&v[STR], 0);
    EXPECT_EQ(TextToVar(line.c_str(), &v[STR]), 1);
    EXPECT_EQ(ScriptStrText(Str()), line);
}

}  // namespace
