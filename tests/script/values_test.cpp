/*
 * Checks the script value accessors on small hand-laid byte buffers. A push stores a value at a
 * cursor and advances it, a get reads at an address without moving anything, and a skip moves the
 * cursor past a stored value. Pushes, skips and gets must therefore agree on the packed size of
 * each type, which the tests check through cursor positions, fixed offsets and fill bytes around
 * the data. A str slot differs from the plain values: it holds a reference to an arena block,
 * which its skip releases.
 */
#include "script/values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/scriptstr.h"

namespace {

std::vector<u8> Hex(std::initializer_list<int> b) { return std::vector<u8>(b.begin(), b.end()); }

TEST(ScriptValues, PushesStorePackedLittleEndianBytes)
{
    // Each push at an odd cursor (after a bool), its bytes, and the skip that
    // goes with it.
    struct Case {
        const char* name;
        void (*push)(u8**);
        void (*skip)(u8**);
        std::vector<u8> bytes;
    } cases[] = {
        {"int", [](u8** p) { ScriptPushInt(p, -2); }, ScriptSkipInt, Hex({0xFE, 0xFF, 0xFF, 0xFF})},
        {"addr", [](u8** p) { ScriptPushAddr(p, 0x12345678); }, ScriptSkipAddr, Hex({0x78, 0x56, 0x34, 0x12})},
        {"float", [](u8** p) { ScriptPushFloat(p, 1.5); }, ScriptSkipFloat,
         Hex({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"bool", [](u8** p) { ScriptPushBool(p, 2); }, ScriptSkipBool, Hex({1})},
        {"bool0", [](u8** p) { ScriptPushBool(p, 0); }, ScriptSkipBool, Hex({0})},
        {"point", [](u8** p) { ScriptPushPoint(p, 0xFFFE0003); }, ScriptSkipPoint, Hex({3, 0, 0xFE, 0xFF})},
        {"rect", [](u8** p) { ScriptPushRect(p, 0x00020001, 0x0004FFFD); }, ScriptSkipRect,
         Hex({1, 0, 2, 0, 0xFD, 0xFF, 4, 0})},
    };
    // The expected bytes also show two conversions: a bool pushed as 2 is stored as 1, and the
    // point 0xFFFE0003 puts x = 3 in the low word, first in memory, and y = -2 in the high word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8 buf[32];
        // The fill makes a store past the value visible: the byte at the advanced cursor must
        // still be 0xAA.
        std::memset(buf, 0xAA, sizeof buf);
        u8* cur = buf;
        ScriptPushBool(&cur, 1);
        c.push(&cur);
        EXPECT_EQ(cur - buf, static_cast<long>(1 + c.bytes.size()));
        EXPECT_EQ(std::vector<u8>(buf + 1, cur), c.bytes);
        EXPECT_EQ(*cur, 0xAA);
        u8* skip = buf + 1;
        c.skip(&skip);
        EXPECT_EQ(skip, cur);
    }
}

TEST(ScriptValues, GetsReadWhatPushesStored)
{
    u8 buf[64];
    u8* cur = buf;
    ScriptPushBool(&cur, 7);
    ScriptPushInt(&cur, -123456);
    ScriptPushFloat(&cur, -0.1);
    ScriptPushPoint(&cur, 0x8000FFFF);
    ScriptPushRect(&cur, 0x0002FFFF, 0x7FFF8000);
    ScriptPushAddr(&cur, 0xCAFE0000);
    // The reads use fixed offsets, so a wrong stored size shows up too: bool at 0 (1 byte), int at
    // 1 (4), float at 5 (8), point at 13 (4), rect at 17 (8), addr at 25.
    const u8* p = buf;
    EXPECT_EQ(ScriptGetBool(p), 1);
    EXPECT_EQ(ScriptGetInt(p + 1), -123456);
    EXPECT_EQ(ScriptGetFloat(p + 5), -0.1);
    // Coordinates are signed words: 0x8000FFFF gives x = 0xFFFF = -1 and y = 0x8000 = -32768.
    const TPoint pt = ScriptGetPoint(p + 13);
    EXPECT_EQ(pt.x, -1);
    EXPECT_EQ(pt.y, -32768);
    const TRect r = ScriptGetRect(p + 17);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, -32768);
    EXPECT_EQ(r.bottom, 32767);
    EXPECT_EQ(ScriptGetAddr(p + 25), 0xCAFE0000u);
}

TEST(ScriptValues, PstrHoldsAtMost255Characters)
{
    const struct {
        size_t len;
        u8 lengthByte;
    } cases[] = {{0, 0}, {3, 3}, {255, 255}, {300, 255}};
    // The record is a length byte, the characters, then zeros up to PSTR_SIZE. Of 300 characters
    // the first 255 are kept and the length byte says 255.
    for (const auto& c : cases) {
        std::string text(c.len, 'p');
        for (size_t i = 0; i < c.len; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        // One byte more than the record, to catch padding that runs over its end.
        std::vector<u8> rec(PSTR_SIZE + 1, 0xEE);
        u8* cur = rec.data();
        ScriptPushPstr(&cur, text.c_str());
        EXPECT_EQ(cur, rec.data() + PSTR_SIZE);
        EXPECT_EQ(rec[0], c.lengthByte);
        EXPECT_EQ(std::string(rec.begin() + 1, rec.begin() + 1 + c.lengthByte), text.substr(0, c.lengthByte));
        for (size_t i = 1 + c.lengthByte; i < PSTR_SIZE; ++i)
            ASSERT_EQ(rec[i], 0) << i;
        EXPECT_EQ(rec[PSTR_SIZE], 0xEE);
    }
}

TEST(ScriptValues, GetPstrAndGetStrStayInsideTheBuffer)
{
    u8 pstr[PSTR_SIZE];
    u8* cur = pstr;
    ScriptPushPstr(&cur, "abcdefghijklmnop");
    u8 slot[4];
    cur = slot;
    ScriptPushStr(&cur, "abcdefghijklmnop");
    u8 nullSlot[4] = {0, 0, 0, 0};
    // buffer size -> text read
    const struct {
        u32 size;
        const char* text;
    } cases[] = {{10, "abcdefghi"}, {1, ""}, {17, "abcdefghijklmnop"}, {40, "abcdefghijklmnop"}};
    for (const auto& c : cases) {
        char buf[48];
        std::memset(buf, 'X', sizeof buf);
        // Reading to buf + 1 leaves an untouched X on each side of the buffer. Size 10 yields nine
        // characters and the terminator; size 17 is the exact fit for all sixteen.
        ScriptGetPstr(pstr, buf + 1, c.size);
        EXPECT_STREQ(buf + 1, c.text);
        EXPECT_EQ(buf[0], 'X');
        EXPECT_EQ(buf[1 + c.size], 'X');
        std::memset(buf, 'X', sizeof buf);
        ScriptGetStr(slot, buf + 1, c.size);
        EXPECT_STREQ(buf + 1, c.text);
        EXPECT_EQ(buf[0], 'X');
        EXPECT_EQ(buf[c.size], 0);  // always ends at size - 1
        EXPECT_EQ(buf[1 + c.size], 'X');
        // A slot holding address 0 reads as the empty string.
        ScriptGetStr(nullSlot, buf + 1, c.size);
        EXPECT_STREQ(buf + 1, "");
    }
    // A buffer of size 0 gets nothing written, not even a terminator.
    char none = 'X';
    ScriptGetPstr(pstr, &none + 1, 0);
    ScriptGetStr(slot, &none + 1, 0);
    ScriptGetPstr(pstr, &none, 0);
    ScriptGetStr(slot, &none, 0);
    EXPECT_EQ(none, 'X');
    // The block's reference is taken from the slot before the skip, so its state can be checked
    // afterwards. The count is still 1 because the reads above took no reference of their own.
    const SRef s = ScriptGetAddr(slot);
    EXPECT_EQ(ScriptStrCount(s), 1);
    cur = slot;
    ScriptSkipStr(&cur);  // releases the block
    EXPECT_EQ(cur, slot + 4);
    EXPECT_EQ(ScriptArena()->GetKind(s), AK_FREE);
}

TEST(ScriptValues, TypeCodes)
{
    EXPECT_EQ(STYPE_STR | STYPE_ADDR, 267);
    EXPECT_EQ((STYPE_TRECT + STYPE_ADDR) & STYPE_VALUE_MASK, STYPE_TRECT);
}

}  // namespace
