/*
 * Works on raw bytes, zero-terminated text and decimal numbers in buffers the caller supplies, and
 * keeps no state between calls. The plain fill, copy, compare and search of ranges go to the C
 * library once an empty range has been dealt with, while the case-blind comparisons walk byte by
 * byte through the ASCII folding helpers.
 */
#include "srclib/core/primitives.h"

#include <cstring>
#include <type_traits>

#include "srclib/ui/uivariant.h"

namespace {

// memcmp promises only the sign of its result, so a bare cast to 16 bits could turn 0x10000 into
// 0. Here -7 gives 0 - 1 = -1.
inline i16 Sign(int d) { return static_cast<i16>((d > 0) - (d < 0)); }

}  // namespace

void MemSet(void* dst, u8 value, u32 count)
{
    // The C library wants valid pointers even for a length of zero, so an empty range is kept away
    // from it.
    if (count)
        std::memset(dst, value, count);
}

void MemCpy(void* dst, const void* src, u32 count)
{
    if (count)
        std::memcpy(dst, src, count);
}

void MemMove(void* dst, const void* src, u32 count)
{
    if (count == 0 || dst == src)
        return;
    std::memmove(dst, src, count);
}

void MemSwap(void* a, void* b, u32 count)
{
    u8* p = static_cast<u8*>(a);
    u8* q = static_cast<u8*>(b);
    // Word-sized exchanges for the bulk; record sizes are rarely tiny.
    while (count >= sizeof(u64)) {
        u64 x, y;
        // Both words are read before either is written, and memcpy lets the ranges have any
        // alignment. With a count of 20, two rounds exchange 16 bytes and the byte loop below does
        // the last 4.
        std::memcpy(&x, p, sizeof x);
        std::memcpy(&y, q, sizeof y);
        std::memcpy(p, &y, sizeof y);
        std::memcpy(q, &x, sizeof x);
        p += sizeof(u64);
        q += sizeof(u64);
        count -= sizeof(u64);
    }
    while (count--) {
        u8 t = *p;
        *p++ = *q;
        *q++ = t;
    }
}

i16 MemCmp(const void* a, const void* b, u32 count)
{
    if (count == 0)
        return 0;
    return Sign(std::memcmp(a, b, count));
}

i16 MemCmpI(const void* a, const void* b, u32 count)
{
    const u8* p = static_cast<const u8*>(a);
    const u8* q = static_cast<const u8*>(b);
    for (u32 i = 0; i < count; ++i) {
        u8 x = AsciiToLower(p[i]), y = AsciiToLower(q[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void* MemChr(const void* block, u8 value, u32 count)
{
    if (count == 0)
        return nullptr;
    return const_cast<void*>(std::memchr(block, value, count));
}

char* StrUpr(char* s)
{
    for (char* p = s; *p; ++p)
        *p = static_cast<char>(AsciiToUpper(static_cast<u8>(*p)));
    return s;
}

char* StrLwr(char* s)
{
    for (char* p = s; *p; ++p)
        *p = static_cast<char>(AsciiToLower(static_cast<u8>(*p)));
    return s;
}

u32 StrLen(const char* s) { return static_cast<u32>(std::strlen(s)); }

char* StrCpy(char* dst, const char* src)
{
    std::memcpy(dst, src, std::strlen(src) + 1);
    return dst;
}

char* StrAppend(char* dst, const char* src)
{
    StrCpy(dst + std::strlen(dst), src);
    return dst;
}

i16 StrCmp(const char* a, const char* b)
{
    using Byte = std::conditional_t<kUI.signedStrCmp, i8, u8>;
    for (;; ++a, ++b) {
        // The byte type decides the order of characters above 0x7F: 0xE9 against 'z' (0x7A) gives
        // 1 unsigned (233 > 122) but -1 signed (-23 < 122).
        Byte x = static_cast<Byte>(*a), y = static_cast<Byte>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        // x equals y here, so one test covers both ends.
        if (x == 0)
            return 0;
    }
}

char* StrChr(const char* s, u8 c)
{
    for (;; ++s) {
        // This test must precede the one for the terminator, or a search for 0 would answer null.
        if (static_cast<u8>(*s) == c)
            return const_cast<char*>(s);
        if (*s == 0)
            return nullptr;
    }
}

char* StrRChr(const char* s, u8 c)
{
    const char* found = nullptr;
    if (c == 0)
        return nullptr;
    for (; *s; ++s)
        if (static_cast<u8>(*s) == c)
            found = s;
    return const_cast<char*>(found);
}

i16 StrCmpI(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        u8 x = AsciiToLower(static_cast<u8>(*a)), y = AsciiToLower(static_cast<u8>(*b));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

i16 StrNCmpI(const char* a, const char* b, u32 count)
{
    for (; count && *a && *b; --count, ++a, ++b) {
        u8 x = AsciiToLower(static_cast<u8>(*a)), y = AsciiToLower(static_cast<u8>(*b));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The count is tested before the texts, because with it used up a and b may already point past
    // the caller's buffers.
    if (count == 0)
        return 0;
    if (*a)
        return 1;
    return *b ? -1 : 0;
}

char* StrNCpy(char* dst, const char* src, u32 count)
{
    u32 n = 0;
    while (n < count && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    // With "abc", a count of 4 writes the terminator and a count of 3 does not; both answer dst +
    // 3.
    if (n < count)
        dst[n] = 0;
    return dst + n;
}

i16 MulDiv16(i16 a, i16 b, i16 c) { return static_cast<i16>(static_cast<i32>(a) * b / c); }

// The cast also avoids signed overflow: u16 operands promote to int, and 65535 * 65535 does not
// fit one.
u16 MulDivU16(u16 a, u16 b, u16 c) { return static_cast<u16>(static_cast<u32>(a) * b / c); }

i32 MulDiv32(i32 a, i32 b, i32 c) { return static_cast<i32>(static_cast<i64>(a) * b / c); }

u32 MulDivU32(u32 a, u32 b, u32 c) { return static_cast<u32>(static_cast<u64>(a) * b / c); }

char* NumToText(i32 number, char* buffer)
{
    char digits[10];
    int n = 0;
    // Work on the magnitude as unsigned so the smallest i32 needs no care.
    u32 v = number < 0 ? 0u - static_cast<u32>(number) : static_cast<u32>(number);
    // Digits come out lowest first, so 305 is stored as 5, 0, 3 and copied back in reverse.
    // Testing at the end gives 0 its one digit.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    char* p = buffer;
    if (number < 0)
        *p++ = '-';
    while (n)
        *p++ = digits[--n];
    *p = 0;
    return buffer;
}

i32 TextToNum(const char* text)
{
    const u8* p = reinterpret_cast<const u8*>(text);
    while (AsciiIsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    u32 v = 0;
    for (; AsciiIsDigit(*p); ++p)
        v = v * 10u + static_cast<u32>(*p - '0');
    // Negating while unsigned lets "-2147483648" come out as the smallest i32 without signed
    // overflow.
    return static_cast<i32>(negative ? 0u - v : v);
}
