/*
 * Checks the string, memory, scaled-division and number-text helpers against tables of inputs and
 * exact results. The comparison helpers are held to exactly -1, 0 or 1, not just to a sign, and
 * bytes count as unsigned whatever the platform's char is. Where a surplus or missing byte must
 * show, the buffer is filled with '#' first. Bulk memory calls and number conversion are also
 * swept over many lengths, offsets and values, with the standard library giving the expected
 * result. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "srclib/core/primitives.h"

namespace {

TEST(Primitives, StrCmpComparesUnsignedBytes)
{
    // The "\x80" row catches a signed comparison: as a signed char the byte is -128 and would sort
    // below 'z' (122), giving -1 instead of 1.
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"a", "a\x80", -1},   // the shorter text is smaller
        {"\x80", "z", 1},     // bytes from 0x80 sort after ASCII
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"", "", 0},
        {"", "a", -1},
        {"\xff", "\xfe", 1},
        {"same", "same", 0},
        {"Zebra", "apple", -1},  // no folding
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(Primitives, StrCmpIFoldsOnlyLetters)
{
    // The direction of the fold is part of the contract. '[' is 0x5B: against 'A' folded down to
    // 0x61 it is smaller, but folding up would leave 'A' at 0x41 and turn the result into 1. Sort
    // orders built on this function would change with it.
    struct Case {
        const char* a;
        const char* b;
        int want;
    } cases[] = {
        {"HELLO", "hello", 0},
        {"Hello", "hELLO", 0},
        {"[", "a", -1},        // 0x5B stays 0x5B, below 'a'
        {"[", "A", -1},        // 'A' folds to 0x61
        {"_", "a", -1},        // 0x5F stays
        {"a", "[", 1},
        {"abc", "ABCD", -1},   // ends first: smaller
        {"ABCD", "abc", 1},
        {"\xc4", "\xe4", -1},  // bytes above 0x7F never fold
        {"\xe4", "a", 1},      // and compare unsigned
        {"", "", 0},
        {"@", "`", -1},        // neighbours of the letter ranges stay apart
        {"Z", "{", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCmpI(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(Primitives, StrNCmpIStopsAtCountOrTerminator)
{
    // The count is an upper bound, not a promised length. "abcdef" and "ABCxyz" agree for 3
    // characters, and at 4 'd' against 'x' decides. With a count of 10 the terminator ends the
    // comparison of "abc" with itself.
    struct Case {
        const char* a;
        const char* b;
        u32 count;
        int want;
    } cases[] = {
        {"abcdef", "ABCxyz", 3, 0},
        {"abcdef", "ABCxyz", 4, -1},
        {"abc", "abc", 10, 0},
        {"abcd", "abc", 10, 1},   // a has characters left
        {"abc", "abcd", 10, -1},  // b has characters left
        {"abcd", "abc", 3, 0},    // count exhausted first
        {"abc", "abd", 0, 0},
        {"", "", 5, 0},
        {"", "x", 5, -1},
        {"x", "", 5, 1},
        {"[", "a", 1, -1},
        {"\x80", "a", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrNCmpI(c.a, c.b, c.count), c.want) << c.a << " vs " << c.b << " n=" << c.count;
}

TEST(Primitives, MemCmpAndMemCmpICompareUnsigned)
{
    EXPECT_EQ(MemCmp("ab\x80", "ab\x7f", 3), 1);
    EXPECT_EQ(MemCmp("ab\x80", "ab\x7f", 2), 0);
    EXPECT_EQ(MemCmp("a\0b", "a\0c", 3), -1);  // runs past zero bytes
    EXPECT_EQ(MemCmp("x", "y", 0), 0);
    // Seven bytes are five letters, the zero and the X, so folding has to go on behind the zero
    // byte.
    EXPECT_EQ(MemCmpI("HeLLo\0X", "hello\0x", 7), 0);
    EXPECT_EQ(MemCmpI("[", "a", 1), -1);
    EXPECT_EQ(MemCmpI("\xc4", "\xe4", 1), -1);
    EXPECT_EQ(MemCmpI("abc", "abD", 3), -1);
}

TEST(Primitives, StrNCpyTerminatesOnlyWhenShort)
{
    // The result points behind the last character copied, which is at the terminator if one was
    // written. For "abcdef", count 6 writes no terminator and count 7 writes one, yet both advance
    // by 6. Unlike the C library's strncpy, the rest of the count is not padded with zeros: ""
    // with count 4 changes one byte.
    struct Case {
        const char* src;
        u32 count;
        const char* want;  // buffer contents, '#' marks untouched bytes
        u32 advance;
    } cases[] = {
        {"abcdef", 3, "abc#########", 3},
        {"abcdef", 6, "abcdef######", 6},
        {"abcdef", 7, "abcdef\0#####", 6},
        {"abcdef", 10, "abcdef\0#####", 6},
        {"", 4, "\0###########", 0},
        {"abc", 0, "############", 0},
    };
    for (const Case& c : cases) {
        char buf[12];
        std::memset(buf, '#', sizeof buf);
        char* end = StrNCpy(buf, c.src, c.count);
        EXPECT_EQ(end, buf + c.advance) << c.src << " n=" << c.count;
        // memcmp over the whole buffer is needed because a string comparison would stop at the
        // embedded zero and miss stray writes after it. Each expected text therefore spells out 12
        // bytes.
        EXPECT_EQ(std::memcmp(buf, c.want, sizeof buf), 0) << c.src << " n=" << c.count;
    }
}

TEST(Primitives, StrChrFindsTerminatorStrRChrDoesNot)
{
    const char* s = "a/b/c";
    EXPECT_EQ(StrChr(s, '/'), s + 1);
    EXPECT_EQ(StrRChr(s, '/'), s + 3);
    EXPECT_EQ(StrChr(s, 'x'), nullptr);
    EXPECT_EQ(StrRChr(s, 'x'), nullptr);
    // The terminator counts as part of the text for StrChr, so searching for 0 gives the end of
    // the string, while StrRChr answers null.
    EXPECT_EQ(StrChr(s, 0), s + 5);
    EXPECT_EQ(StrRChr(s, 0), nullptr);
    const char* hi = "ab\xe9";
    // The character arrives as the int 0xE9, while the byte in the text may be a negative char. It
    // is found only if both are brought to the same unsigned form.
    EXPECT_EQ(StrChr(hi, 0xE9), hi + 2);
    const char block[] = "ab\0cd";
    EXPECT_EQ(MemChr(block, 'c', 5), block + 3);
    // Three bytes cover indexes 0 to 2, and the 'c' sits at 3, just outside.
    EXPECT_EQ(MemChr(block, 'c', 3), nullptr);
}

TEST(Primitives, CaseConversionTouchesOnlyLetters)
{
    // '@', '[', '`' and '{' are the codes directly beside the two letter ranges, so a range test
    // off by one would change them.
    char s[] = "aZ[`{@\xe4\xc4-09";
    EXPECT_EQ(StrUpr(s), s);
    EXPECT_STREQ(s, "AZ[`{@\xe4\xc4-09");
    EXPECT_EQ(StrLwr(s), s);
    EXPECT_STREQ(s, "az[`{@\xe4\xc4-09");
}

TEST(Primitives, CopyAppendAndLength)
{
    char buf[16];
    EXPECT_EQ(StrCpy(buf, "abc"), buf);
    // StrAppend returns the start of the buffer, as StrCpy does, and not the new end as StrNCpy
    // does.
    EXPECT_EQ(StrAppend(buf, "de"), buf);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(StrLen(buf), 5u);
    EXPECT_EQ(StrLen(""), 0u);
}

TEST(Primitives, MemMoveHandlesOverlapAndNoOps)
{
    char buf[] = "0123456789";
    // The destination overlaps the source from above, so the bytes must be taken from the end
    // first. A plain forward byte copy would reread what it had just written and give
    // "0101010189". The next call overlaps the other way.
    MemMove(buf + 2, buf, 6);
    EXPECT_STREQ(buf, "0101234589");
    MemMove(buf, buf + 2, 6);
    EXPECT_STREQ(buf, "0123454589");
    // Equal addresses and a zero count touch nothing (an invalid address is
    // safe with count 0).
    MemMove(buf, buf, 10);
    MemMove(buf + 3, reinterpret_cast<const void*>(16), 0);
    EXPECT_STREQ(buf, "0123454589");
}

TEST(Primitives, MemSetMemCpyAndMemSwapOverOddLengthsAndAlignments)
{
    // Every start offset and length around the word size, so that the bulk
    // and the tail paths both run.
    for (u32 off = 0; off < 8; ++off)
        for (u32 len = 0; len < 40; ++len) {
            // The furthest byte touched is below 7 + 3 + 39 = 49, so the rest of the 64 bytes
            // shows any overrun.
            u8 a[64], b[64], wantA[64], wantB[64];
            for (u32 i = 0; i < 64; ++i) {
                a[i] = static_cast<u8>(i);
                // a holds 0 to 63 and b holds 137 to 200. The ranges do not meet, so a byte from
                // the wrong buffer is recognised.
                b[i] = static_cast<u8>(200 - i);
            }
            std::memcpy(wantA, a, 64);
            std::memcpy(wantB, b, 64);
            for (u32 i = 0; i < len; ++i)
                std::swap(wantA[off + i], wantB[off + 3 + i]);
            // The extra 3 gives the two blocks different alignments at every offset.
            MemSwap(a + off, b + off + 3, len);
            ASSERT_EQ(std::memcmp(a, wantA, 64), 0) << off << "/" << len;
            ASSERT_EQ(std::memcmp(b, wantB, 64), 0) << off << "/" << len;

            MemSet(a + off, 0xAB, len);
            for (u32 i = 0; i < 64; ++i)
                ASSERT_EQ(a[i], (i >= off && i < off + len) ? 0xAB : wantA[i]);
            // The source is wantA because a was overwritten by MemSet just above.
            MemCpy(b + off, wantA, len);
            for (u32 i = 0; i < 64; ++i)
                ASSERT_EQ(b[i], (i >= off && i < off + len) ? wantA[i - off] : wantB[i]);
        }
}

TEST(Primitives, MulDivTruncatesTowardZero)
{
    // -7 * 3 / 2 is -10.5 and becomes -10; rounding down would give -11.
    struct Case32 {
        i32 a, b, c, want;
    } cases32[] = {
        {-7, 3, 2, -10},
        {7, 3, 2, 10},
        {7, -3, -2, 10},
        {-7, -3, 2, 10},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},  // needs the 64-bit intermediate
        {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {INT32_MIN, 1, 1, INT32_MIN},
        {100000, 100000, 300000, 33333},
        {0, 123, 7, 0},
    };
    for (const Case32& c : cases32)
        EXPECT_EQ(MulDiv32(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
    EXPECT_EQ(MulDivU32(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(MulDivU32(3000000000u, 3u, 4u), 2250000000u);
    EXPECT_EQ(MulDiv16(-7, 3, 2), -10);
    EXPECT_EQ(MulDiv16(30000, 30000, 30000), 30000);  // needs the 32-bit intermediate
    EXPECT_EQ(MulDiv16(-32768, 2, 4), -16384);
    // 60000 * 60000 is 3600000000, which fits 32 bits only as an unsigned product.
    EXPECT_EQ(MulDivU16(60000, 60000, 60000), 60000);
    EXPECT_EQ(MulDivU16(65535, 3, 4), 49151);
}

TEST(Primitives, NumToTextWritesDecimal)
{
    struct Case {
        i32 n;
        const char* want;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {10, "10"}, {-10, "-10"},
        {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}, {1000000000, "1000000000"},
    };
    for (const Case& c : cases) {
        // NUMTEXT_MAX has to hold the longest result, "-2147483648" with its terminator, which is
        // 12 bytes.
        char buf[NUMTEXT_MAX];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(NumToText(c.n, buf), buf);
        EXPECT_STREQ(buf, c.want);
    }
}

TEST(Primitives, TextToNumReadsLikeTheCLibraryAndWrapsOnOverflow)
{
    // Digits are read until the first other character, and text without any gives 0 instead of an
    // error. As an example of the wrap, 99999999999 less 23 times 2^32 leaves 1215752191.
    struct Case {
        const char* text;
        i32 want;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  \t\n\v\f\r42", 42},
        {"+42", 42},
        {"-42", -42},
        {"-0", 0},
        {"12abc", 12},
        {"1 2", 1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"--3", 0},
        {" - 3", 0},   // no blank between sign and digits
        {"0x1F", 0},   // decimal only
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        // Overflow wraps modulo 2^32.
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", 0},
        {"-4294967295", 1},
        {"99999999999", static_cast<i32>(static_cast<u32>(99999999999ull & 0xFFFFFFFFu))},
        {"\xa0" "5", 0},  // byte 0xA0 is no blank
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToNum(c.text), c.want) << '"' << c.text << '"';
}

TEST(Primitives, NumberTextRoundTrips)
{
    // A spread over the whole range, both signs, with the edges.
    u32 v = 1;
    for (int i = 0; i < 2000; ++i) {
        v = v * 1664525u + 1013904223u;
        // The shift runs from 0 to 30 and fills with zeros, so shorter positive numbers are
        // covered as well as ten-digit ones.
        i32 samples[] = {static_cast<i32>(v), static_cast<i32>(v >> (i % 31)), INT32_MIN, INT32_MAX, -1};
        for (i32 n : samples) {
            char ours[NUMTEXT_MAX], lib[32];
            NumToText(n, ours);
            std::snprintf(lib, sizeof lib, "%d", n);
            ASSERT_STREQ(ours, lib);
            ASSERT_EQ(TextToNum(ours), n);
        }
    }
}

}  // namespace
