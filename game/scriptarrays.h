// Script arrays: named arrays of int, str, TPoint or TRect elements that
// live for the whole run in one registry, newest first. Scripts define them
// by name, read and write elements by index, search and shuffle them, fill
// them from ini tables, and a savegame keeps every array.
//
// Elements sit in the script arena, one block of kind AK_ARRAY per array
// (count times the element size plus 16 spare bytes, zeroed when defined):
//   int     i32
//   str     SRef of a ScriptStr the array holds a reference of (0 unset)
//   TPoint  i16 x, i16 y
//   TRect   i16 left, top, right, bottom
//
// Ini form of one array, in a section named after it: "Count" (decimal),
// "Type" ("int", "str", "TPoint" or "TRect"), then one entry per element in
// index order, keyed by the index: an int in decimal, a str as its text (an
// unset one has no entry), a TPoint "x, y", a TRect "l, t, r, b". A
// savegame lists the arrays in its section "Arrays" (name = empty value), in
// registry order, and gives each its section.
//
// Where trust ends: a savegame is a file of the player's folder and an ini
// table one of the content, so their sections are read as text only: counts
// and indexes outside the array are refused, numbers saturate instead of
// wrapping, and values that do not read are skipped. The element block lies
// in memory that scripts can write, so a str element is used only after the
// arena confirms it names a live string.
#pragma once

#include <memory>

#include "script/arena.h"
#include "srclib/core/random.h"
#include "srclib/data/hashini.h"
#include "srclib/gfx/rect.h"

// The element type codes (the script language's codes of these types).
inline constexpr u32 ARRTYPE_INT = 1;
inline constexpr u32 ARRTYPE_TPOINT = 6;
inline constexpr u32 ARRTYPE_TRECT = 8;
inline constexpr u32 ARRTYPE_STR = 11;
inline constexpr u32 ARRAY_MAX_COUNT = 65535;
inline constexpr u32 ARRAY_SPARE_BYTES = 16;
inline constexpr u32 SCRAMBLE_TABLE_SIZE = 64;

struct TScriptArray {
    TScriptArray* m_pNext = nullptr;
    std::unique_ptr<char[]> m_pszName;
    u32 m_nType = 0;
    u16 m_wCount = 0;
    u8* m_pData = nullptr;  // host address of the arena block
    SRef m_refData = 0;     // the block itself

    const char* GetName() const { return m_pszName.get(); }
    u32 ElementSize() const { return m_nType == ARRTYPE_TRECT ? 8 : 4; }
    u8* Element(u32 index) const { return m_pData + index * ElementSize(); }
    i32 GetInt(u32 index) const { return ReadI32LE(Element(index)); }
    void PutInt(u32 index, i32 value) { WriteI32LE(Element(index), value); }
    TPoint GetPoint(u32 index) const;
    void PutPoint(u32 index, const TPoint& pt);
    TRect GetRect(u32 index) const;
    void PutRect(u32 index, const TRect& rc);
    // A str element's string, or 0 when it is unset or names no live string.
    SRef GetStr(u32 index) const;
    // Stores the string (taking over the caller's reference) and releases
    // the element's old one.
    void PutStr(u32 index, SRef s);
    // The first element from *pIndex on that equals the value (a str: a set
    // element with exactly that text); its number goes to *pIndex. False,
    // *pIndex unchanged, when there is none, the start lies outside
    // 0..65535 or the array has another type.
    bool FindInt(i32 value, i32* pIndex) const;
    bool FindStr(const char* pszText, i32* pIndex) const;
};

// The newest array, the head of the registry (null when there is none).
TScriptArray* FirstArray();

// The first array of exactly that name (case counts), with the record
// before it in *ppPrev when asked (null for the head); null when none.
TScriptArray* FindArray(const char* pszName, TScriptArray** ppPrev = nullptr);
// A new array at the head of the registry, its elements zero; null when
// the name is null or taken, the type name (exact case) none of the four,
// the count outside 1..65535 or memory short (nothing is left behind).
TScriptArray* DefineArray(const char* pszName, const char* pszType, i32 nCount);
// Releases the string elements, frees the block and the name, and takes
// the record out of the registry (pPrev: the record before it, or null
// for the head).
void FreeArray(TScriptArray* pArray, TScriptArray* pPrev);
void FreeAllArrays();

// The array of that name for a script's access to one element: it must
// have that element type and the index must lie inside it. When the array
// exists but the type or index does not fit, the error line is reported;
// null then, and null without a report when there is no such array.
TScriptArray* AccessArray(const char* pszName, u32 nType, i32 nIndex);
// The error line "Arr <name>, type <code>, size <count>, idx <index>".
void ReportArrayError(const TScriptArray* pArray, i32 nIndex);

// The ini form (see above). ArrayToIni answers the ini's first error.
ERR ArrayToIni(const TScriptArray* pArray, CHashIni* pIni, const char* pszSection);
// A new array named like the section from its "Count" and "Type", filled
// from its entries; null when it cannot be defined.
TScriptArray* ArrayFromIni(CHashIni* pIni, const char* pszSection);
// Stores every entry of the section keyed by an index (file order, a later
// one winning); an index outside the array is reported and skipped, and a
// value that does not read as the element type is skipped. True when at
// least one element was stored.
bool LoadArrayFromIni(TScriptArray* pArray, CHashIni* pIni, const char* pszSection);

// The savegame's part: SaveArrays writes "Arrays" and a section per array
// (the ini's first error); LoadArrays frees every array and defines them
// again from "Arrays", in its order.
ERR SaveArrays(CHashIni* pIni);
void LoadArrays(CHashIni* pIni);

// Shuffles `groups` consecutive groups of `length` elements from `start`
// (element bytes moved as they are, string references with them): false,
// nothing moved, unless the array exists and start, groups and length are
// not negative with start + groups * length within the count. Fewer than
// two groups move nothing.
bool ArrScramble(TScriptArray* pArray, i32 nStart, i32 nGroups, i32 nLength, CRandom& rnd);
// Shuffles the `count` elements at start, start + stride, ... so that no
// two that stood side by side land on the two places 2m and 2m + 1 of one
// m (count 3 to 63; with 2 the pair stays as shuffled). False, nothing
// moved, unless count is 0..63, start and stride are not negative and
// start + count * stride lies within the array.
bool ArrScramble2(TScriptArray* pArray, i32 nStart, i32 nCount, i32 nStride, CRandom& rnd);
// Where ArrScramble2's k-th element went: the table of its last shuffle.
extern u16 g_awScramble[SCRAMBLE_TABLE_SIZE];
