/*
 * Moves script values wider than four bytes, and those needing conversion, between host variables
 * and packed little-endian bytes. Pushes and skips advance the caller's cursor by the value's
 * fixed size; gets leave it alone, so a reader pairs a get with the matching skip. A str slot
 * holds only a reference, so its text must be read before the skip releases it.
 */
#include "script/values.h"

#include <algorithm>
#include <cstring>

#include "script/scriptstr.h"

void ScriptPushFloat(u8** pp, double value)
{
    // Low word first: 1.0 is 0x3FF0000000000000, so 0 goes at *pp and 0x3FF00000 at *pp + 4.
    const u64 bits = std::bit_cast<u64>(value);
    WriteU32LE(*pp, static_cast<u32>(bits));
    WriteU32LE(*pp + 4, static_cast<u32>(bits >> 32));
    *pp += 8;
}
double ScriptGetFloat(const u8* p)
{
    return std::bit_cast<double>(static_cast<u64>(ReadU32LE(p)) | static_cast<u64>(ReadU32LE(p + 4)) << 32);
}
void ScriptSkipFloat(u8** pp) { *pp += 8; }

void ScriptPushPstr(u8** pp, const char* text)
{
    u8* p = *pp;
    // The cap of 255 keeps the length within its byte; null text counts as empty.
    const size_t len = text ? strnlen(text, PSTR_SIZE - 1) : 0;
    p[0] = static_cast<u8>(len);
    if (len)
        std::memcpy(p + 1, text, len);
    std::memset(p + 1 + len, 0, PSTR_SIZE - 1 - len);
    *pp += PSTR_SIZE;
}
void ScriptGetPstr(const u8* p, char* buf, u32 size)
{
    // With size 0, size - 1 would wrap and unbound the copy.
    if (size == 0)
        return;
    const u32 n = std::min<u32>(p[0], size - 1);
    std::memcpy(buf, p + 1, n);
    buf[n] = 0;
}
void ScriptSkipPstr(u8** pp) { *pp += PSTR_SIZE; }

void ScriptPushStr(u8** pp, const char* text)
{
    WriteU32LE(*pp, ScriptStrCreate(text));
    *pp += 4;
}
void ScriptGetStr(const u8* p, char* buf, u32 size)
{
    if (size == 0)
        return;
    const char* text = ScriptStrText(ReadU32LE(p));
    const size_t n = strnlen(text, size - 1);
    std::memcpy(buf, text, n);
    // n is at most size - 1, so this writes at least the terminator.
    std::memset(buf + n, 0, size - n);
}
void ScriptSkipStr(u8** pp)
{
    ScriptStrRelease(ReadU32LE(*pp));
    *pp += 4;
}

void ScriptPushBool(u8** pp, u32 value)
{
    **pp = value ? 1 : 0;
    *pp += 1;
}
u8 ScriptGetBool(const u8* p) { return *p; }
void ScriptSkipBool(u8** pp) { *pp += 1; }

void ScriptPushPoint(u8** pp, u32 word)
{
    WriteU32LE(*pp, word);
    *pp += 4;
}
// Halves are signed: word 0x0005FFFF reads as x = -1, y = 5.
TPoint ScriptGetPoint(const u8* p) { return {ReadI16LE(p), ReadI16LE(p + 2)}; }
void ScriptSkipPoint(u8** pp) { *pp += 4; }

void ScriptPushRect(u8** pp, u32 leftTop, u32 rightBottom)
{
    WriteU32LE(*pp, leftTop);
    WriteU32LE(*pp + 4, rightBottom);
    *pp += 8;
}
TRect ScriptGetRect(const u8* p) { return {ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6)}; }
void ScriptSkipRect(u8** pp) { *pp += 8; }
