/*
 * Runs the script runtime's built-in functions one at a time, by their index in the native table,
 * without compiling any script. Operands are pushed onto a byte stack that grows upward in the
 * script arena, the native runs on that stack, and the test peeks at what it left below sp. The
 * fixture shares sp, a small variable area and the captured output between its helpers.
 * Reference-counted strings need care: a test has to use up or release every reference it makes
 * before teardown, where the heap's block count is compared with the one taken at the start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "script/runtime.h"
#include "script/scriptstr.h"
#include "srclib/core/debug.h"

namespace {

// A stack in the arena with the built-ins registered; every string block a
// test made is given back, so the heap's block count balances.
class BuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
        // The mark is taken before both pushes, so the single Release in TearDown gives back the
        // stack and the variable area together.
        m_dwMark = ScriptArena()->GetMark();
        m_stack = ScriptArena()->Push(1024);
        ASSERT_NE(m_stack, 0u);
        m_base = static_cast<u8*>(ScriptPtr(m_stack, 1024));
        m_var = ScriptArena()->Push(64);
        m_pVar = static_cast<u8*>(ScriptPtr(m_var, 64));
        // Zeroed variables read as null string references, so the first string assignment to one
        // has no old block to release.
        std::memset(m_pVar, 0, 64);
        sp = m_base;
        // A plain callback has no access to the fixture object, which is why the captured lines
        // live in a static vector. It is emptied here because it outlives a single test.
        g_pfnScriptWrite = [](const char* t) { s_lines.push_back(t); };
        s_lines.clear();
    }
    void TearDown() override
    {
        g_pfnScriptWrite = nullptr;
        ScriptArena()->Release(m_dwMark);
        // Compared after the release of the mark but before Stop, while the arena is still there
        // to ask. A string reference left over in a test shows up here as a surplus block.
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks);
        g_ScriptRuntime.Stop();
    }

    // Runs one native and takes over the sp it returns, then compares the distance moved with the
    // registered byte counts. Integer addition, for instance, pops 8 bytes and pushes 4, so sp
    // must drop by 4. The ASSERT leaves only this helper; the calling test goes on.
    void Call(u16 index, ScriptArg arg = {})
    {
        const ScriptNativeSlot& s = g_ScriptRuntime.Natives()[index];
        ASSERT_TRUE(s.btKind == NATIVE_CALL || s.btKind == NATIVE_TEXT) << index;
        u8* before = sp;
        sp = s.pfn(sp, arg);
        // Each native moves sp by what its registration says.
        EXPECT_EQ(sp - before, static_cast<i32>(s.wPushed) - static_cast<i32>(s.wPopped)) << index;
    }
    // The predicate gets the address of sp because it pops its operand itself; the answer comes
    // back as a return value and nothing is pushed.
    BOOL IsTrue(u16 index)
    {
        return g_ScriptRuntime.Slot(index)->pfnIsTrue(&sp);
    }
    void PushI(i32 v) { ScriptPushInt(&sp, v); }
    void PushF(double v) { ScriptPushFloat(&sp, v); }
    void PushB(u8 v) { *sp++ = v; }
    void PushRef(SRef r) { ScriptPushAddr(&sp, r); }
    // Packs x into the low half and y into the high half. Going through u16 first stops the sign
    // of a negative x from spreading into y: (-5, 7) becomes 0x0007FFFB.
    void PushPt(i16 x, i16 y) { ScriptPushPoint(&sp, static_cast<u16>(x) | (static_cast<u32>(static_cast<u16>(y)) << 16)); }
    void PushRc(i16 l, i16 t, i16 r, i16 b)
    {
        ScriptPushRect(&sp, static_cast<u16>(l) | (static_cast<u32>(static_cast<u16>(t)) << 16),
                       static_cast<u16>(r) | (static_cast<u32>(static_cast<u16>(b)) << 16));
    }
    // The Top helpers only peek: they read the value that ends at sp and leave it on the stack.
    // The caller must pick the one that matches the size of what was pushed.
    i32 TopI() { return ReadI32LE(sp - 4); }
    double TopF() { return ScriptGetFloat(sp - 8); }
    u8 TopB() { return sp[-1]; }
    SRef TopS() { return ReadU32LE(sp - 4); }
    // Reads the reference without adding to its count, so the result is valid only while some
    // holder keeps the block.
    SRef VarS() { return ReadU32LE(m_pVar); }

    static inline std::vector<std::string> s_lines;
    u32 m_dwBlocks = 0, m_dwMark = 0;
    SRef m_stack = 0, m_var = 0;
    u8* m_base = nullptr;
    u8* m_pVar = nullptr;
    u8* sp = nullptr;
};

TEST_F(BuiltinsTest, IntArithmeticAndComparisons)
{
    // The extremes pin down wrapping: MAX + 1 gives MIN, and 0x10000 * 0x10000 gives 0. Division
    // truncates toward zero (7 / -2 is -3), and it must survive two operand pairs that are
    // undefined in plain C++: 5 / 0 gives 0 and MIN / -1 gives MIN.
    constexpr i32 MIN = std::numeric_limits<i32>::min(), MAX = std::numeric_limits<i32>::max();
    const struct {
        u16 native;
        i32 a, b, result;
    } cases[] = {
        {11, 2, 3, 5},       {11, MAX, 1, MIN},   {12, 2, 3, -1},     {12, MIN, 1, MAX},  {15, 6, -7, -42},
        {15, 0x10000, 0x10000, 0}, {23, 6, 7, 42}, {16, 7, -2, -3},   {16, -7, 2, -3},    {16, 5, 0, 0},
        {16, MIN, -1, MIN},  {17, 3, 3, 1},       {17, 3, 4, 0},      {18, 3, 4, 1},      {19, -1, 0, 1},
        {19, 0, -1, 0},      {20, 0, -1, 1},      {20, 2, 2, 0},
    };
    for (const auto& c : cases) {
        sp = m_base;
        PushI(c.a);
        PushI(c.b);
        Call(c.native);
        // Natives 17 to 20 are comparisons and leave a one-byte bool; the others in the table
        // leave a four-byte int. The checks on sp tell the two apart.
        if (c.native >= 17 && c.native <= 20) {
            EXPECT_EQ(sp, m_base + 1);
            EXPECT_EQ(TopB(), c.result) << c.native << " " << c.a << " " << c.b;
        } else {
            EXPECT_EQ(sp, m_base + 4);
            EXPECT_EQ(TopI(), c.result) << c.native << " " << c.a << " " << c.b;
        }
    }
    sp = m_base;
    PushI(MIN);
    Call(13);
    // The positive counterpart of MIN does not fit in 32 bits, so negation wraps back to MIN.
    EXPECT_EQ(TopI(), MIN);
    sp = m_base;
    PushI(5);
    EXPECT_TRUE(IsTrue(6));
    EXPECT_EQ(sp, m_base);
    PushI(0);
    EXPECT_FALSE(IsTrue(6));
    // Cast to float, the store, rand's range, Write.
    PushI(-3);
    Call(10);
    EXPECT_EQ(TopF(), -3.0);
    sp = m_base;
    PushRef(m_var);
    PushI(77);
    Call(14);
    EXPECT_EQ(ReadI32LE(m_pVar), 77);
    ScriptArg a;
    a.ref = m_var;
    Call(8, a);  // address constructor
    EXPECT_EQ(TopI(), 77);
    Call(9);
    a.ref = 0;
    Call(0, a);  // load through null: nothing read
    Call(1);
    // The values are random, so only the range is checked. Native 9 drops each result to keep the
    // stack from growing.
    for (int i = 0; i < 50; ++i) {
        Call(21);
        EXPECT_GE(TopI(), 0);
        EXPECT_LE(TopI(), 32767);
        Call(9);
    }
    PushI(-12);
    Call(22);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], "-12");
}

TEST_F(BuiltinsTest, FloatArithmeticAndUnorderedComparisons)
{
    // A NaN operand makes 33 and 35 answer 1 and makes 34 and 36 answer 0. So 33, which also
    // answers 1 for two equal numbers, counts unordered operands as equal, unlike == in C++.
    const double nan = std::nan("");
    const struct {
        u16 native;
        double a, b;
        double result;
    } cases[] = {
        {27, 1.5, 2.25, 3.75}, {28, 1.5, 2.25, -0.75}, {31, 1.5, -2, -3}, {32, 1, 4, 0.25}, {32, 1, 0, INFINITY},
        {33, nan, 1, 1},       {33, 1, 1, 1},          {33, 1, 2, 0},     {34, nan, 1, 0},  {34, 1, 2, 1},
        {35, nan, 1, 1},       {35, 1, 2, 1},          {35, 2, 1, 0},     {36, nan, 1, 0},  {36, 2, 1, 1},
    };
    for (const auto& c : cases) {
        sp = m_base;
        PushF(c.a);
        PushF(c.b);
        Call(c.native);
        if (c.native >= 33) {
            EXPECT_EQ(sp, m_base + 1);
            EXPECT_EQ(TopB(), c.result) << c.native << " " << c.a << " " << c.b;
        } else {
            EXPECT_EQ(sp, m_base + 8);
            // Exact comparison is sound here because the operands and results are all exactly
            // representable in binary, or infinite. Dividing 1 by 0 gives infinity, whereas the
            // integer division above gives 0.
            EXPECT_EQ(TopF(), c.result) << c.native;
        }
    }
    sp = m_base;
    PushF(2.5);
    Call(29);
    EXPECT_EQ(TopF(), -2.5);
    Call(37);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], "-2.500000");
    PushRef(m_var);
    PushF(0.125);
    Call(30);
    EXPECT_EQ(ScriptGetFloat(m_pVar), 0.125);
}

TEST_F(BuiltinsTest, BoolLogicAndCasts)
{
    // The last row tells logical from bitwise AND: 2 & 5 is 0, but both operands are nonzero, so
    // the native must answer 1.
    const struct {
        u16 native;
        u8 a, b, result;
    } cases[] = {{46, 1, 1, 1}, {46, 1, 0, 0}, {47, 0, 0, 0}, {47, 0, 1, 1}, {48, 1, 1, 0}, {48, 0, 1, 1}, {46, 2, 5, 1}};
    for (const auto& c : cases) {
        sp = m_base;
        PushB(c.a);
        PushB(c.b);
        Call(c.native);
        EXPECT_EQ(sp, m_base + 1);
        EXPECT_EQ(TopB(), c.result) << c.native;
    }
    sp = m_base;
    PushB(0);
    Call(45);
    EXPECT_EQ(TopB(), 1);
    Call(43);
    EXPECT_EQ(TopI(), 1);
    sp = m_base;
    for (u8 v : {1, 0}) {
        sp = m_base;
        PushB(v);
        Call(42);
        // A pstr occupies a fixed 256 bytes on the stack whatever its length. Its first byte is
        // the length, hence 4 for "true" and 5 for "false".
        EXPECT_EQ(sp, m_base + 256);
        char buf[16];
        ScriptGetPstr(m_base, buf, sizeof(buf));
        EXPECT_STREQ(buf, v ? "true" : "false");
        EXPECT_EQ(m_base[0], v ? 4 : 5);
    }
    sp = m_base;
    PushB(1);
    EXPECT_TRUE(IsTrue(41));
    EXPECT_EQ(sp, m_base);
}

// Setting sp back to m_base releases nothing, so it is done only once the natives have used up the
// string references and an int, a bool or a null is left. Where a block is still held, a
// destructor native or ScriptStrRelease has to give it back.
TEST_F(BuiltinsTest, StringNativesBalanceTheirCounts)
{
    ScriptArg lit;
    // Literal, equality of separate blocks, null against empty.
    lit.text = "abc";
    Call(4, lit);
    Call(4, lit);
    Call(62);
    EXPECT_EQ(TopB(), 1);
    sp = m_base;
    Call(52);  // null
    lit.text = "";
    Call(4, lit);
    Call(62);
    EXPECT_EQ(TopB(), 0);
    sp = m_base;
    Call(52);
    Call(52);
    Call(62);
    EXPECT_EQ(TopB(), 1);
    sp = m_base;
    Call(4, lit);
    Call(68);
    EXPECT_EQ(TopB(), 0);  // IsNull of ""
    sp = m_base;

    // Comparisons as unsigned bytes, folding only A to Z.
    const struct {
        const char *a, *b;
        u16 native;
        i32 result;
    } cmps[] = {{"abc", "abd", 60, -1}, {"b", "a", 60, 1}, {"\x80", "a", 60, 1}, {"ABC", "abc", 60, -1},
                {"ABC", "abc", 61, 0},  {"", "", 60, 0},   {"x", "", 61, 1}};
    for (const auto& c : cmps) {
        sp = m_base;
        lit.text = c.a;
        Call(4, lit);
        lit.text = c.b;
        Call(4, lit);
        Call(c.native);
        EXPECT_EQ(TopI(), c.result) << c.a << " " << c.b;
    }

    // "+": null on either side passes the other through; else a new block
    // with one spare byte, whose last character GetChr reaches.
    sp = m_base;
    lit.text = "ab";
    Call(4, lit);
    lit.text = "cd";
    Call(4, lit);
    Call(64);
    const SRef sum = TopS();
    EXPECT_STREQ(ScriptStrText(sum), "abcd");
    // Size counts 4 bytes besides the text, its terminator and the spare byte: 4 + 4 + 1 + 1 = 10.
    EXPECT_EQ(ScriptStrSize(sum), 10);
    // GetChr uses up the reference on the stack. This extra one keeps the block alive for the
    // pass-through check below, where it is moved onto the stack and finally released by native
    // 54.
    ScriptStrAddRef(sum);
    PushI(3);
    Call(67);
    EXPECT_EQ(TopI(), 'd');
    sp = m_base;
    Call(52);
    PushRef(sum);  // a str value: the reference moves in
    Call(64);
    EXPECT_EQ(TopS(), sum);
    Call(54);

    // GetChr of a literal: its last character is out of reach.
    const struct {
        i32 index, result;
    } chars[] = {{0, 'x'}, {1, 'y'}, {2, 0}, {-1, 0}, {100, 0}};
    for (const auto& c : chars) {
        sp = m_base;
        lit.text = "xyz";
        Call(4, lit);
        PushI(c.index);
        Call(67);
        EXPECT_EQ(TopI(), c.result) << c.index;
    }
    sp = m_base;
    lit.text = "\xE9";
    Call(4, lit);
    PushI(0);
    Call(67);
    EXPECT_EQ(TopI(), 0);  // size 6: index 0 < 0 fails

    // FindChrPos: first occurrence, 0 finds the end, null reads as "".
    const struct {
        const char* text;
        i32 c, result;
    } finds[] = {{"hello", 'l', 2}, {"hello", 'z', -1}, {"hello", 0, 5}, {"hello", 0x100 + 'e', 1}, {nullptr, 'a', -1},
                 {nullptr, 0, 0}};
    for (const auto& f : finds) {
        sp = m_base;
        if (f.text) {
            lit.text = f.text;
            Call(4, lit);
        } else {
            Call(52);
        }
        PushI(f.c);
        Call(66);
        EXPECT_EQ(TopI(), f.result) << (f.text ? f.text : "null") << " " << f.c;
    }

    // Assignment moves the reference; StrCat onto null keeps the right block.
    sp = m_base;
    lit.text = "one";
    PushRef(m_var);
    Call(4, lit);
    const SRef one = TopS();
    Call(59);
    EXPECT_EQ(VarS(), one);
    PushRef(m_var);
    lit.text = "two";
    Call(4, lit);
    Call(65);
    EXPECT_STREQ(ScriptStrText(VarS()), "onetwo");
    // The old block of "one" and the appended "two" are both given up; the variable is the sole
    // holder of the joined block.
    EXPECT_EQ(ScriptStrCount(VarS()), 1);
    PushRef(m_var);
    Call(52);
    Call(59);  // the variable's block is released
    EXPECT_EQ(VarS(), 0u);
    PushRef(m_var);
    lit.text = "mine";
    Call(4, lit);
    const SRef mine = TopS();
    Call(65);
    EXPECT_EQ(VarS(), mine);

    // ToUpper of a shared string changes only the variable it was called on,
    // and keeps every character, also of literal-made and empty strings.
    ScriptStrAddRef(mine);
    WriteU32LE(m_pVar + 4, mine);  // a second variable holding the same block
    PushRef(m_var);
    Call(69);
    EXPECT_STREQ(ScriptStrText(VarS()), "MINE");
    EXPECT_STREQ(ScriptStrText(mine), "mine");
    EXPECT_EQ(ScriptStrCount(mine), 1);
    PushRef(m_var);
    Call(70);
    EXPECT_STREQ(ScriptStrText(VarS()), "mine");
    PushRef(m_var + 4);
    Call(69);
    EXPECT_STREQ(ScriptStrText(ReadU32LE(m_pVar + 4)), "MINE");
    PushRef(m_var + 8);
    lit.text = "";
    Call(4, lit);
    Call(59);
    PushRef(m_var + 8);
    Call(69);
    EXPECT_STREQ(ScriptStrText(ReadU32LE(m_pVar + 8)), "");
    // Even an empty string needs 4 bytes plus its terminator, so converting it must not shrink the
    // size below 5.
    EXPECT_GE(ScriptStrSize(ReadU32LE(m_pVar + 8)), 5);

    // Write and the str destructor release.
    PushRef(0);
    sp -= 4;
    ScriptArg addr;
    addr.ref = m_var;
    Call(53, addr);  // address constructor adds a reference
    EXPECT_EQ(ScriptStrCount(VarS()), 2);
    Call(58);
    ASSERT_FALSE(s_lines.empty());
    EXPECT_EQ(s_lines.back(), "mine");
    EXPECT_EQ(ScriptStrCount(VarS()), 1);

    // The three variables still hold one reference each, and releasing the arena mark does not
    // give heap strings back.
    for (u32 off : {0u, 4u, 8u}) {
        ScriptStrRelease(ReadU32LE(m_pVar + off));
        WriteU32LE(m_pVar + off, 0);
    }
}

// One string of 40,000 characters fits, two joined do not. The operator then yields null, while
// StrCat leaves its variable untouched; in both cases the operands' references must still be
// released, which the block count at teardown checks.
TEST_F(BuiltinsTest, LongStringsNeverWrapTheSizeField)
{
    const std::string half(40000, 'q');
    ScriptArg lit;
    lit.text = half.c_str();
    Call(4, lit);
    Call(4, lit);
    Call(64);
    EXPECT_EQ(TopS(), 0u);  // 80,006 bytes do not fit
    sp = m_base;
    PushRef(m_var);
    Call(4, lit);
    Call(59);
    const SRef before = VarS();
    PushRef(m_var);
    Call(4, lit);
    Call(65);
    EXPECT_EQ(VarS(), before);
    EXPECT_EQ(std::strlen(ScriptStrText(VarS())), half.size());
    ScriptStrRelease(VarS());
    WriteU32LE(m_pVar, 0);

    // A variable that names the appended block itself with no reference
    // of its own (stale, or forged by a block): the text is read before
    // the block can go.
    sp = m_base;
    lit.text = "ef";
    PushRef(m_var);
    Call(4, lit);
    // Now the stack and the variable name the same block, whose count is only 1. Releasing either
    // one before copying would free the text that is still to be read twice.
    WriteU32LE(m_pVar, TopS());
    Call(65);
    EXPECT_STREQ(ScriptStrText(VarS()), "efef");
    ScriptStrRelease(VarS());
    WriteU32LE(m_pVar, 0);
}

TEST_F(BuiltinsTest, PstrNatives)
{
    Call(49);
    EXPECT_EQ(m_base[0], 0);
    sp = m_base;
    ScriptPushPstr(&sp, "Hello");
    Call(55);
    EXPECT_EQ(sp, m_base + 4);
    EXPECT_STREQ(ScriptStrText(TopS()), "Hello");
    // The cast from pstr also leaves a spare byte: 4 + 5 + 1 + 1 = 11.
    EXPECT_EQ(ScriptStrSize(TopS()), 11);
    Call(54);
    PushRef(m_var);
    ScriptPushPstr(&sp, "Hi");
    Call(57);
    EXPECT_EQ(m_pVar[0], 2);
    EXPECT_EQ(std::memcmp(m_pVar + 1, "Hi", 2), 0);
    ScriptPushPstr(&sp, "line");
    Call(56);
    EXPECT_EQ(s_lines.back(), "line");
}

TEST_F(BuiltinsTest, PointAndRectNatives)
{
    Call(71);
    EXPECT_EQ(ReadU32LE(m_base), 0u);
    sp = m_base;
    PushPt(-5, 7);
    Call(77);
    EXPECT_EQ(TopI(), -5);
    sp = m_base;
    PushPt(-5, 7);
    Call(78);
    EXPECT_EQ(TopI(), 7);
    // All edges belong to the rectangle: (10, 10) is inside, (11, 5) is not.
    const struct {
        i16 x, y;
        u8 inside;
    } pts[] = {{0, 0, 1}, {10, 10, 1}, {11, 5, 0}, {-1, 5, 0}, {5, 10, 1}};
    for (const auto& p : pts) {
        sp = m_base;
        PushPt(p.x, p.y);
        PushRc(0, 0, 10, 10);
        Call(80);
        EXPECT_EQ(TopB(), p.inside) << p.x << "," << p.y;
    }
    const u16 gets[] = {81, 82, 83, 84};
    const i32 want[] = {-1, 2, -3, 4};
    for (u32 i = 0; i < 4; ++i) {
        sp = m_base;
        PushRc(-1, 2, -3, 4);
        Call(gets[i]);
        EXPECT_EQ(TopI(), want[i]);
    }
    sp = m_base;
    PushRc(0, 0, 10, 10);
    PushRc(5, -5, 20, 8);
    // Intersection takes the larger left and top and the smaller right and bottom: max(0, 5) = 5
    // and min(10, 8) = 8. Native 87 does the opposite and gives the bounding rectangle.
    Call(86);
    TRect r = ScriptGetRect(m_base);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 8);
    sp = m_base;
    PushRc(0, 0, 10, 10);
    PushRc(5, -5, 20, 8);
    Call(87);
    r = ScriptGetRect(m_base);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, -5);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 10);
    sp = m_base;
    PushRc(-3, 0, 0, 3);
    Call(88);
    // The centre is truncated toward zero: (-3 + 0) / 2 gives -1, where an arithmetic shift would
    // give -2.
    EXPECT_EQ(ScriptGetPoint(m_base).x, -1);
    EXPECT_EQ(ScriptGetPoint(m_base).y, 1);
    sp = m_base;
    PushRef(m_var);
    PushI(0x12345);
    PushI(-2);
    Call(79);
    // Coordinates are stored as 16 bits, so 0x12345 keeps only its low half.
    EXPECT_EQ(ReadI16LE(m_pVar), 0x2345);
    EXPECT_EQ(ReadI16LE(m_pVar + 2), -2);
    PushRef(m_var);
    PushI(1);
    PushI(2);
    PushI(3);
    PushI(4);
    Call(85);
    // The four coordinates lie two bytes apart in the order left, top, right, bottom, which puts
    // bottom at offset 6.
    EXPECT_EQ(ReadI16LE(m_pVar + 6), 4);
    PushRef(m_var + 16);
    PushRc(9, 8, 7, 6);
    Call(90);
    EXPECT_EQ(ReadI16LE(m_pVar + 16), 9);
    PushRef(m_var + 32);
    PushPt(3, 4);
    Call(89);
    EXPECT_EQ(ReadI16LE(m_pVar + 34), 4);
    ScriptArg a;
    a.ref = m_var + 16;
    Call(75, a);
    EXPECT_EQ(ScriptGetRect(sp - 8).bottom, 6);
}

TEST_F(BuiltinsTest, DumpStackStopsAtSp)
{
    CScriptContext ctx;
    ctx.m_pStackBase = m_base;
    g_pScriptContext = &ctx;
    PushI(0x1234);
    PushB(1);  // a partial word above the last whole one is not read
    testing::internal::CaptureStdout();
    Call(91);
    const std::string out = testing::internal::GetCapturedStdout();
    // The context is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    g_pScriptContext = nullptr;
    EXPECT_EQ(out, "Stack content:\n1234  \n");
}

// One call prints a bounded number of words, the top ones, whatever the
// depth of the stack: a loop that calls it stays inside the time a step
// limit allows.
TEST_F(BuiltinsTest, DumpStackShowsOnlyTheTopWords)
{
    CScriptContext ctx;
    ctx.m_pStackBase = m_base;
    g_pScriptContext = &ctx;
    // The depths sit around the limit of 64 words. The deepest takes 800 of the stack's 1,024
    // bytes.
    for (i32 words : {0, 63, 64, 65, 200}) {
        SCOPED_TRACE(words);
        sp = m_base;
        for (i32 i = 1; i <= words; ++i)
            PushI(i);
        std::string want = "Stack content:\n";
        // With 65 words the first one shown is 65 - 63 = 2, which makes 64 in all. At depth 0 the
        // loop does not run and only the heading and the line end remain.
        for (i32 i = std::max(1, words - 63); i <= words; ++i) {
            char word[16];
            std::snprintf(word, sizeof word, "%x  ", static_cast<unsigned>(i));
            want += word;
        }
        want += "\n";
        testing::internal::CaptureStdout();
        Call(91);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    }
    g_pScriptContext = nullptr;
}

TEST_F(BuiltinsTest, DumpCodeStopsAtTheCodeEnd)
{
    // CALL 9, END: asking for ten instructions dumps the two there are.
    const u8 code[] = {0x0A, 0x09, 0x00, 0x17};
    CScriptContext ctx;
    ctx.m_pCodeStart = code;
    ctx.m_pPc = code;
    ctx.m_header.dwCodeSize = sizeof(code);
    g_pScriptContext = &ctx;
    PushI(10);
    Call(92);
    EXPECT_STREQ(g_chDebugBuf, "Instructions dumped: 2.\n");
    // DROP_CALL has no dump text: the dump ends there.
    const u8 drop[] = {0x1A, 0x01, 0x00, 0x17};
    // dwCodeSize can stay as it is, because both code arrays are four bytes long.
    ctx.m_pCodeStart = drop;
    ctx.m_pPc = drop;
    PushI(10);
    Call(92);
    EXPECT_STREQ(g_chDebugBuf, "Instructions dumped: 0.\n");
    g_pScriptContext = nullptr;
}

}  // namespace
