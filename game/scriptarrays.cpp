/*
 * Keeps the script arrays in one linked list: the record and its name are on the heap, the
 * elements as little-endian bytes in a block of the script arena. DefineArray makes and links an
 * array, FindArray and AccessArray reach it by name, and FreeArray unlinks it. A string array's
 * elements are references that the array holds and gives back through PutStr. For a savegame
 * SaveArrays lists the names in one section and writes a section per array; LoadArrays drops the
 * current arrays and rebuilds each through ArrayFromIni. The shuffles move raw element bytes, so
 * string references only change places.
 */
#include "game/scriptarrays.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "game/inistr.h"
#include "game/log.h"
#include "game/natives/natives.h"
#include "script/scriptstr.h"
#include "srclib/core/primitives.h"

// ArrScramble2 rewrites the first nCount entries on each call and leaves the later ones as they
// were.
u16 g_awScramble[SCRAMBLE_TABLE_SIZE];

namespace {

// Head of the list, the newest array first. DefineArray and FreeArray are the two places that
// change it.
TScriptArray* g_pArrays = nullptr;

constexpr char kArrays[] = "Arrays";

struct TArrayType {
    const char* pszName;
    u32 nType;
};
// These names are what DefineArray accepts and also what ArrayToIni stores as "Type", so a changed
// name makes saved arrays of that type fail to load.
constexpr TArrayType kTypes[] = {
    {"int", ARRTYPE_INT}, {"str", ARRTYPE_STR}, {"TPoint", ARRTYPE_TPOINT}, {"TRect", ARRTYPE_TRECT}};

const char* TypeName(u32 nType)
{
    for (const TArrayType& t : kTypes)
        if (t.nType == nType)
            return t.pszName;
    return "";
}

// Blanks, an optional '-', then decimal digits: the end of the digits, or
// null when there is none. Outside data may hold any number of digits, so
// the value saturates far beyond what any field takes instead of wrapping
// into a valid index.
const char* ReadNumber(const char* p, i64* pValue)
{
    while (AsciiIsBlank(static_cast<u8>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (!AsciiIsDigit(static_cast<u8>(*p)))
        return nullptr;
    i64 v = 0;
    // The cap is 2^40, and ten times that plus a digit still fits 64 bits, so the sum cannot
    // overflow however long the text is: "99999999999999" reads as 1099511627776.
    for (; AsciiIsDigit(static_cast<u8>(*p)); ++p)
        v = std::min<i64>(v * 10 + (*p - '0'), i64{1} << 40);
    *pValue = negative ? -v : v;
    return p;
}

template <class T>
T Saturate(i64 v)
{
    // Clamps instead of cutting bits off: as an i16, 40000 becomes 32767, where a plain cast would
    // give -25536.
    return static_cast<T>(std::clamp<i64>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// "x, y" (blanks allowed around the comma); the end of y, or null.
const char* ReadPoint(const char* p, i16* pXY)
{
    i64 x = 0, y = 0;
    p = ReadNumber(p, &x);
    if (!p)
        return nullptr;
    while (*p == ' ' || *p == '\t')
        ++p;
    // ReadNumber skips the blanks after the comma itself; those before it had to be skipped above.
    // Text after y is left to the caller, which is how a rectangle's first point reads from a
    // longer text.
    if (*p != ',' || !(p = ReadNumber(p + 1, &y)))
        return nullptr;
    pXY[0] = Saturate<i16>(x);
    pXY[1] = Saturate<i16>(y);
    return p;
}

// The element's value read from an entry's text into bytes of the element
// size; false when it does not read as the type. (str is handled apart: any
// text reads.)
bool ReadElement(u32 nType, const char* pszText, u8* pOut)
{
    switch (nType) {
    case ARRTYPE_INT: {
        i64 v = 0;
        if (!ReadNumber(pszText, &v))
            return false;
        WriteU32LE(pOut, static_cast<u32>(Saturate<i32>(v)));
        return true;
    }
    case ARRTYPE_TPOINT:
    case ARRTYPE_TRECT: {
        i16 xy[4];
        if (!ReadPoint(pszText, xy))
            return false;
        if (nType == ARRTYPE_TRECT) {
            // The second point is what follows the text's second comma.
            const char* comma = std::strchr(pszText, ',');
            // In "1, 2, 3, 4" the second comma is the one after 2, so the second point reads from
            // " 3, 4". A text with just one point has no second comma and is refused.
            comma = comma ? std::strchr(comma + 1, ',') : nullptr;
            if (!comma || !ReadPoint(comma + 1, xy + 2))
                return false;
        }
        // Writes 4 bytes for a point and 8 for a rectangle, in the order GetPoint and GetRect read
        // them back.
        for (int i = 0; i < (nType == ARRTYPE_TRECT ? 4 : 2); ++i)
            WriteU16LE(pOut + 2 * i, static_cast<u16>(xy[i]));
        return true;
    }
    default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Elements

TPoint TScriptArray::GetPoint(u32 index) const
{
    const u8* p = Element(index);
    return TPoint{ReadI16LE(p), ReadI16LE(p + 2)};
}

void TScriptArray::PutPoint(u32 index, const TPoint& pt)
{
    u8* p = Element(index);
    WriteI16LE(p, pt.x);
    WriteI16LE(p + 2, pt.y);
}

TRect TScriptArray::GetRect(u32 index) const
{
    const u8* p = Element(index);
    return TRect{ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6)};
}

void TScriptArray::PutRect(u32 index, const TRect& rc)
{
    u8* p = Element(index);
    WriteI16LE(p, rc.left);
    WriteI16LE(p + 2, rc.top);
    WriteI16LE(p + 4, rc.right);
    WriteI16LE(p + 6, rc.bottom);
}

SRef TScriptArray::GetStr(u32 index) const
{
    // A reference without a size is answered as 0, so callers test for 0 alone before they take
    // the text.
    const SRef s = ReadU32LE(Element(index));
    return ScriptStrSize(s) ? s : 0;
}

void TScriptArray::PutStr(u32 index, SRef s)
{
    // The element takes over the caller's reference; none is added here. The old one is read first
    // and released last, so the element never names a string already given back. Storing 0 empties
    // the element, as FreeArray does.
    u8* p = Element(index);
    const SRef old = ReadU32LE(p);
    WriteU32LE(p, s);
    ScriptStrRelease(old);
}

bool TScriptArray::FindInt(i32 value, i32* pIndex) const
{
    // *pIndex is the first index to look at and, on a match, the index found; without a match it
    // stays as it was. In {5, 7, 5} a search for 5 from 1 answers 2, and the next search has to
    // start at 3. A start past the last element finds nothing.
    if (m_nType != ARRTYPE_INT || *pIndex < 0 || *pIndex > static_cast<i32>(ARRAY_MAX_COUNT))
        return false;
    for (u32 i = static_cast<u32>(*pIndex); i < m_wCount; ++i)
        if (ReadI32LE(Element(i)) == value) {
            *pIndex = static_cast<i32>(i);
            return true;
        }
    return false;
}

bool TScriptArray::FindStr(const char* pszText, i32* pIndex) const
{
    // Works as FindInt does, with an exact comparison that minds upper and lower case. Elements
    // that hold no string are passed over.
    if (m_nType != ARRTYPE_STR || *pIndex < 0 || *pIndex > static_cast<i32>(ARRAY_MAX_COUNT))
        return false;
    for (u32 i = static_cast<u32>(*pIndex); i < m_wCount; ++i) {
        const SRef s = GetStr(i);
        if (s && std::strcmp(ScriptStrText(s), pszText) == 0) {
            *pIndex = static_cast<i32>(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Registry

TScriptArray* FirstArray() { return g_pArrays; }

TScriptArray* FindArray(const char* pszName, TScriptArray** ppPrev)
{
    TScriptArray* prev = nullptr;
    // The predecessor is kept because the list links one way and FreeArray needs it to unlink.
    // *ppPrev is written on a match only, and is null when the match is the head.
    for (TScriptArray* a = g_pArrays; a && pszName; prev = a, a = a->m_pNext)
        if (std::strcmp(a->GetName(), pszName) == 0) {
            if (ppPrev)
                *ppPrev = prev;
            return a;
        }
    return nullptr;
}

TScriptArray* DefineArray(const char* pszName, const char* pszType, i32 nCount)
{
    // A name already in use is refused, not replaced. A null type is let in as far as this test
    // because ArrayFromIni hands over the result of its lookup unchecked.
    if (!pszName || !pszType || nCount < 1 || nCount > static_cast<i32>(ARRAY_MAX_COUNT) || FindArray(pszName))
        return nullptr;
    const TArrayType* type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                          [&](const TArrayType& t) { return std::strcmp(t.pszName, pszType) == 0; });
    CScriptArena* arena = ScriptArena();
    if (type == std::end(kTypes) || !arena)
        return nullptr;

    // The record stays with the unique_ptr until it is linked, so each early return below frees it
    // and its name, and the list never shows a half-made array.
    std::unique_ptr<TScriptArray> a(new (std::nothrow) TScriptArray);
    const size_t len = std::strlen(pszName);
    if (!a || !(a->m_pszName = std::unique_ptr<char[]>(new (std::nothrow) char[len + 1])))
        return nullptr;
    std::memcpy(a->m_pszName.get(), pszName, len + 1);
    a->m_nType = type->nType;
    a->m_wCount = static_cast<u16>(nCount);
    const u32 bytes = static_cast<u32>(nCount) * a->ElementSize() + ARRAY_SPARE_BYTES;
    a->m_refData = arena->AllocBytes(bytes, AK_ARRAY, &a->m_pData);
    if (!a->m_refData)
        return nullptr;
    // The zeros are needed, not just a tidy start: the first PutStr on an element releases the
    // reference it finds there, which must be 0 and not leftover bytes.
    std::memset(a->m_pData, 0, bytes);
    a->m_pNext = g_pArrays;
    g_pArrays = a.release();
    return g_pArrays;
}

void FreeArray(TScriptArray* pArray, TScriptArray* pPrev)
{
    // pPrev must be the array's direct predecessor, as FindArray gives it, and null only for the
    // head. Null for an array further down would move the head past every array in front of it.
    if (!pArray)
        return;
    // The strings are released while the block still exists, since PutStr reads the references out
    // of it.
    if (pArray->m_nType == ARRTYPE_STR)
        for (u32 i = 0; i < pArray->m_wCount; ++i)
            pArray->PutStr(i, 0);
    if (CScriptArena* arena = ScriptArena())
        arena->Free(pArray->m_refData);
    (pPrev ? pPrev->m_pNext : g_pArrays) = pArray->m_pNext;
    delete pArray;
}

void FreeAllArrays()
{
    // It is the head that goes each time, so a null predecessor is right.
    while (g_pArrays)
        FreeArray(g_pArrays, nullptr);
}

void ReportArrayError(const TScriptArray* pArray, i32 nIndex)
{
    ReportScriptError("Arr %s, type %d, size %d, idx %d", pArray->GetName(), static_cast<int>(pArray->m_nType),
                      static_cast<int>(pArray->m_wCount), static_cast<int>(nIndex));
}

TScriptArray* AccessArray(const char* pszName, u32 nType, i32 nIndex)
{
    TScriptArray* a = FindArray(pszName);
    // A wrong type or index is reported, but an unknown name gives null without a report; a caller
    // that wants one must make it itself.
    if (a && (a->m_nType != nType || nIndex < 0 || nIndex >= a->m_wCount)) {
        ReportArrayError(a, nIndex);
        return nullptr;
    }
    return a;
}

// ---------------------------------------------------------------------------
// Ini form

ERR ArrayToIni(const TScriptArray* pArray, CHashIni* pIni, const char* pszSection)
{
    // The longest value is a rectangle of four times -32768, 30 characters with its commas and
    // blanks, so 64 bytes are enough.
    char key[NUMTEXT_MAX], value[64];
    std::snprintf(value, sizeof value, "%u", static_cast<unsigned>(pArray->m_wCount));
    ERR err = pIni->SetEntry(pszSection, "Count", value, nullptr, nullptr);
    if (err == ERR_NOERR)
        err = pIni->SetEntry(pszSection, "Type", TypeName(pArray->m_nType), nullptr, nullptr);
    for (u32 i = 0; i < pArray->m_wCount && err == ERR_NOERR; ++i) {
        std::snprintf(key, sizeof key, "%u", static_cast<unsigned>(i));
        switch (pArray->m_nType) {
        case ARRTYPE_INT: std::snprintf(value, sizeof value, "%d", static_cast<int>(pArray->GetInt(i))); break;
        case ARRTYPE_TPOINT: {
            const TPoint pt = pArray->GetPoint(i);
            std::snprintf(value, sizeof value, "%d, %d", pt.x, pt.y);
            break;
        }
        case ARRTYPE_TRECT: {
            const TRect rc = pArray->GetRect(i);
            std::snprintf(value, sizeof value, "%d, %d, %d, %d", rc.left, rc.top, rc.right, rc.bottom);
            break;
        }
        case ARRTYPE_STR:
            if (const SRef s = pArray->GetStr(i)) {
                u32 kept = 0;
                err = IniPutStr(pIni, pszSection, key, ScriptStrText(s), &kept);
                if (kept < std::strlen(ScriptStrText(s)))
                    LogPrintf(LOG_WARNING, "Array %s element %s cut to %u characters.\n", pArray->GetName(), key,
                              static_cast<unsigned>(kept));
            }
            // IniPutStr has already stored the text, so the SetEntry below is skipped; an error is
            // still seen by the loop's condition. An element without a string gets no key and
            // stays 0 in an array rebuilt from the section.
            continue;
        }
        err = pIni->SetEntry(pszSection, key, value, nullptr, nullptr);
    }
    return err;
}

// Lays the section's entries over the array: elements without a key keep their value. True when at
// least one element was stored.
bool LoadArrayFromIni(TScriptArray* pArray, CHashIni* pIni, const char* pszSection)
{
    bool stored = false;
    for (THashIniEntry* e = pIni->GetFirstEntryOf(pszSection); e; e = pIni->GetNextEntry(e)) {
        i64 index = 0;
        if (!ReadNumber(pIni->GetEntryName(e), &index))
            continue;  // "Count", "Type", comments
        const char* text = pIni->GetEntryValue(e);
        // Eight bytes hold the largest element, a rectangle. Strings do not use this buffer.
        u8 value[8];
        if (pArray->m_nType != ARRTYPE_STR && !ReadElement(pArray->m_nType, text, value))
            continue;
        // The index is compared in 64 bits before it is narrowed: 4294967296 would otherwise turn
        // into element 0.
        if (index < 0 || index >= pArray->m_wCount) {
            ReportArrayError(pArray, Saturate<i32>(index));
            continue;
        }
        if (pArray->m_nType == ARRTYPE_STR) {
            const SRef s = ScriptStrCreate(IniGetStr(pIni, e).c_str());
            if (!s)
                continue;
            // The new reference passes to the element, so it is not released here.
            pArray->PutStr(static_cast<u32>(index), s);
        } else {
            std::memcpy(pArray->Element(static_cast<u32>(index)), value, pArray->ElementSize());
        }
        stored = true;
    }
    return stored;
}

TScriptArray* ArrayFromIni(CHashIni* pIni, const char* pszSection)
{
    i64 count = 0;
    const char* text = pIni->GetString(pszSection, "Count");
    if (!text || !ReadNumber(text, &count))
        count = 0;
    // A missing or unreadable count is 0, which DefineArray refuses, so such a section gives null.
    // Saturating keeps 4294967297 from turning into a count of 1.
    TScriptArray* a = DefineArray(pszSection, pIni->GetString(pszSection, "Type"), Saturate<i32>(count));
    if (a)
        LoadArrayFromIni(a, pIni, pszSection);
    return a;
}

ERR SaveArrays(CHashIni* pIni)
{
    ERR err = ERR_NOERR;
    for (const TScriptArray* a = g_pArrays; a && err == ERR_NOERR; a = a->m_pNext) {
        // LoadArrays finds arrays through this key alone; a section that is not listed here is not
        // loaded.
        err = pIni->SetEntry(kArrays, a->GetName(), "", nullptr, nullptr);
        if (err == ERR_NOERR)
            err = ArrayToIni(a, pIni, a->GetName());
    }
    return err;
}

void LoadArrays(CHashIni* pIni)
{
    // The old arrays must go first, because DefineArray refuses a name that still exists. A
    // savegame that lists no arrays therefore leaves none, and a section that cannot be rebuilt is
    // passed over.
    FreeAllArrays();
    for (THashIniEntry* e = pIni->GetFirstEntryOf(kArrays); e; e = pIni->GetNextEntry(e))
        if (const char* name = pIni->GetEntryName(e); *name)
            ArrayFromIni(pIni, name);
}

// ---------------------------------------------------------------------------
// Shuffles

bool ArrScramble(TScriptArray* pArray, i32 nStart, i32 nGroups, i32 nLength, CRandom& rnd)
{
    // In 64 bits: a product past 32 bits must not wrap into the array.
    if (!pArray || nStart < 0 || nGroups < 0 || nLength < 0 ||
        i64{nStart} + i64{nGroups} * nLength > pArray->m_wCount)
        return false;
    // Groups move whole and keep their inner order: start 2, 3 groups of length 2 shuffles the
    // pairs (2,3), (4,5) and (6,7) and needs at least 8 elements.
    const u32 groupBytes = static_cast<u32>(nLength) * pArray->ElementSize();
    u8* block = pArray->Element(static_cast<u32>(nStart));
    for (i32 i = 0; nGroups >= 2 && i < nGroups; ++i) {
        // Each place draws from the groups not yet placed, itself included. A group drawn for its
        // own place is skipped, since swap_ranges must not be given overlapping ranges.
        const i32 j = rnd.Range(i, nGroups - 1);
        if (j != i)
            std::swap_ranges(block + static_cast<u32>(i) * groupBytes, block + static_cast<u32>(i + 1) * groupBytes,
                             block + static_cast<u32>(j) * groupBytes);
    }
    return true;
}

bool ArrScramble2(TScriptArray* pArray, i32 nStart, i32 nCount, i32 nStride, CRandom& rnd)
{
    if (!pArray || nCount < 0 || nCount >= static_cast<i32>(SCRAMBLE_TABLE_SIZE) || nStart < 0 || nStride < 0 ||
        i64{nStart} + i64{nCount} * nStride > pArray->m_wCount)
        return false;
    const u16 count = static_cast<u16>(nCount);
    u16* t = g_awScramble;
    for (u16 k = 0; k < count; ++k)
        t[k] = k;
    for (u16 i = 0; i + 1 < count; ++i) {
        const i32 j = rnd.Range(i, count - 1);
        if (j != i)
            std::swap(t[i], t[j]);
    }
    // Neighbours that form a pair (2m, 2m + 1) are parted. Two entries are
    // always a pair, so they stay as shuffled; from three on the pass ends.
    for (u16 i = 1; count >= 3 && i < count;) {
        // The exclusive or is 1 just for the two numbers of a pair: 4 and 5 give 1, but 5 and 6
        // give 3.
        if ((t[i - 1] ^ t[i]) != 1) {
            ++i;
        } else if (i + 1 < count) {
            std::swap(t[i], t[i + 1]);
            // Both places are settled by the swap, since the number moved back has its only
            // partner in front of it: 0 1 2 3 becomes 0 2 1 3 and the check goes on at index 3.
            i += 2;
        } else {
            // A pair at the very end has no next entry to trade with, so it trades with the first,
            // and the pass restarts because the front has changed: 2 0 1 becomes 1 0 2, then 1 2
            // 0.
            std::swap(t[i], t[0]);
            i = 1;
        }
    }
    // The element at position k goes to position t[k]; the old elements are
    // read from a copy, so each moves once.
    const u32 size = pArray->ElementSize();
    // Room for the largest element, 8 bytes, times the table size; the check on nCount at the top
    // keeps the copy within it.
    u8 old[SCRAMBLE_TABLE_SIZE * 8];
    // Only every nStride-th element takes part: start 1, count 2 and stride 3 exchange elements 1
    // and 4 at most, and those between stay.
    for (u16 k = 0; k < count; ++k)
        std::memcpy(old + k * size, pArray->Element(static_cast<u32>(nStart + k * nStride)), size);
    for (u16 k = 0; k < count; ++k)
        std::memcpy(pArray->Element(static_cast<u32>(nStart + t[k] * nStride)), old + k * size, size);
    return true;
}
