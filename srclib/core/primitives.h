// Memory, string and number-text primitives used by every module.
//
// Comparisons answer -1, 0 or 1 as a 16-bit value, never a byte difference.
// Case folding is ASCII only (A-Z <-> a-z), whatever the host's locale, so
// file names, mount prefixes and keys compare the same on every machine.
// No function accepts a null pointer; buffers are the caller's to size.
#pragma once

#include "srclib/core/types.h"

// ASCII case folding of one byte; bytes outside the letters pass unchanged.
inline constexpr u8 AsciiToLower(u8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<u8>(c + 32) : c; }
inline constexpr u8 AsciiToUpper(u8 c) { return (c >= 'a' && c <= 'z') ? static_cast<u8>(c - 32) : c; }
// Blanks as the number reader skips them: space, tab, line feed, vertical
// tab, form feed, carriage return.
inline constexpr bool AsciiIsBlank(u8 c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline constexpr bool AsciiIsDigit(u8 c) { return c >= '0' && c <= '9'; }
// The value of a hexadecimal digit of either case, -1 for any other byte.
inline constexpr int AsciiHexValue(u8 c)
{
    return AsciiIsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
}

void MemSet(void* dst, u8 value, u32 count);
// The ranges must not overlap; MemMove is the one for overlapping ranges.
void MemCpy(void* dst, const void* src, u32 count);
void MemMove(void* dst, const void* src, u32 count);
// Exchanges the contents of two ranges of count bytes (not overlapping).
void MemSwap(void* a, void* b, u32 count);
i16 MemCmp(const void* a, const void* b, u32 count);
// Compares after ASCII lower-casing each byte; unsigned.
i16 MemCmpI(const void* a, const void* b, u32 count);
void* MemChr(const void* block, u8 value, u32 count);

char* StrUpr(char* s);
char* StrLwr(char* s);
u32 StrLen(const char* s);
char* StrCpy(char* dst, const char* src);
char* StrAppend(char* dst, const char* src);
// Unsigned bytes; the setup's library variant compares them signed.
i16 StrCmp(const char* a, const char* b);
// Searching for 0 finds the terminator (callers that look for the end of a
// text through a character variable rely on it).
char* StrChr(const char* s, u8 c);
// The last occurrence before the terminator; searching for 0 gives null.
char* StrRChr(const char* s, u8 c);
// Only A-Z fold; a text that ends first is smaller.
i16 StrCmpI(const char* a, const char* b);
// At most count characters, stopping at either terminator.
i16 StrNCmpI(const char* a, const char* b, u32 count);
// Copies at most count characters; terminates only when fewer were copied;
// never pads. Answers the address just behind the last character copied.
char* StrNCpy(char* dst, const char* src, u32 count);

// a * b / c with a wider intermediate, truncated toward zero. c must not be
// 0 and the quotient must fit the result.
i16 MulDiv16(i16 a, i16 b, i16 c);
u16 MulDivU16(u16 a, u16 b, u16 c);
i32 MulDiv32(i32 a, i32 b, i32 c);
u32 MulDivU32(u32 a, u32 b, u32 c);

// Longest text NumToText writes, terminator included ("-2147483648").
inline constexpr u32 NUMTEXT_MAX = 12;
// Decimal text of the number, a minus sign for negatives.
char* NumToText(i32 number, char* buffer);
// Leading blanks, an optional sign, then decimal digits up to the first other
// character; 0 when there are none. Digits accumulate modulo 2^32, so a
// number that does not fit wraps like a 32-bit register: "4294967295" reads
// as -1 (the bit pattern an unsigned field expects) and "2147483648" as the
// smallest i32.
i32 TextToNum(const char* text);
