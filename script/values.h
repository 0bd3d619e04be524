// Script type codes and the values on a script stack.
//
// Stack values are packed with no alignment: a bool takes one byte and the
// next value starts right after it, so every value is moved with the
// little-endian helpers. Addresses and str values are 4-byte SRefs into the
// script arena. A push stores a value at a host cursor (into a stack or a
// parameter area) and advances it; a get reads the value stored at an
// address; a skip advances a cursor past a value.
#pragma once

#include "script/arena.h"
#include "srclib/gfx/rect.h"

enum : u16 {
    STYPE_VOID = 0,
    STYPE_INT = 1,
    STYPE_FLOAT = 3,
    STYPE_TINVITEM = 4,
    STYPE_ITEM = 5,
    STYPE_TPOINT = 6,
    STYPE_BOOL = 7,
    STYPE_TRECT = 8,
    STYPE_PSTR = 10,
    STYPE_STR = 11,
    STYPE_ADDR = 0x100,  // added to a code: the address of such a value
};
inline constexpr u16 STYPE_VALUE_MASK = 0xFEFF;  // the pointed-to type of an address code

inline constexpr u32 PSTR_SIZE = 256;  // length byte and up to 255 characters

// The 4-byte kinds are inline: every call and most natives move them.
inline void ScriptPushInt(u8** pp, i32 value)
{
    WriteI32LE(*pp, value);
    *pp += 4;
}
inline i32 ScriptGetInt(const u8* p) { return ReadI32LE(p); }
inline void ScriptSkipInt(u8** pp) { *pp += 4; }

inline void ScriptPushAddr(u8** pp, SRef value)
{
    WriteU32LE(*pp, value);
    *pp += 4;
}
inline SRef ScriptGetAddr(const u8* p) { return ReadU32LE(p); }
inline void ScriptSkipAddr(u8** pp) { *pp += 4; }

void ScriptPushFloat(u8** pp, double value);
double ScriptGetFloat(const u8* p);
void ScriptSkipFloat(u8** pp);

// At most 255 characters; the rest of the record is zero.
void ScriptPushPstr(u8** pp, const char* text);
// At most size - 1 characters and a NUL; nothing at all when size is 0.
void ScriptGetPstr(const u8* p, char* buf, u32 size);
void ScriptSkipPstr(u8** pp);

// Makes a string block of the text and stores it (0 when it cannot be made).
void ScriptPushStr(u8** pp, const char* text);
// From the str slot at p: at most size - 1 characters, the rest of the buffer
// zero; a null or unknown block reads as "". Nothing when size is 0.
void ScriptGetStr(const u8* p, char* buf, u32 size);
// Releases the block of the str slot and moves past it.
void ScriptSkipStr(u8** pp);

// Stores 1 for any non-zero value, else 0, in one byte.
void ScriptPushBool(u8** pp, u32 value);
u8 ScriptGetBool(const u8* p);
void ScriptSkipBool(u8** pp);

// The word holds x in its low and y in its high 16 bits.
void ScriptPushPoint(u8** pp, u32 word);
TPoint ScriptGetPoint(const u8* p);
void ScriptSkipPoint(u8** pp);

// leftTop holds left and top, rightBottom right and bottom, low half first.
void ScriptPushRect(u8** pp, u32 leftTop, u32 rightBottom);
TRect ScriptGetRect(const u8* p);
void ScriptSkipRect(u8** pp);
