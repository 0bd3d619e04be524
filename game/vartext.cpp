#include "game/vartext.h"

#include <cstdio>
#include <cstring>

#include "game/world.h"
#include "script/values.h"
#include "srclib/core/primitives.h"

namespace {

char s_szText[VARTEXT_MAX];

// One "%hd" of the C library's scanner: blanks, an optional sign and at
// least one digit; the number is kept modulo 2^16 as a short takes it.
bool ScanShort(const u8** pp, i16* pValue)
{
    const u8* p = *pp;
    while (AsciiIsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (!AsciiIsDigit(*p))
        return false;
    u32 v = 0;
    for (; AsciiIsDigit(*p); ++p)
        v = v * 10u + static_cast<u32>(*p - '0');
    *pValue = static_cast<i16>(static_cast<u16>(negative ? 0u - v : v));
    *pp = p;
    return true;
}

// The scan "%hd, %hd ... %s" of n numbers: true only when all n are read
// and no further word follows. A comma must follow a number at once; blanks
// may follow the comma. Nothing is stored unless the whole text fits.
bool ScanShorts(const char* pszText, i16* pValues, u32 n)
{
    const u8* p = reinterpret_cast<const u8*>(pszText);
    i16 v[4];
    for (u32 i = 0; i < n; ++i) {
        if (i && *p++ != ',')
            return false;
        if (!ScanShort(&p, &v[i]))
            return false;
    }
    while (AsciiIsBlank(*p))
        ++p;
    if (*p)
        return false;
    std::memcpy(pValues, v, n * sizeof *v);
    return true;
}

// The name and a tab at the start of the buffer when asked: their length.
u32 PutName(const GameVarRecord* pVar, int withName)
{
    return withName ? static_cast<u32>(std::snprintf(s_szText, sizeof s_szText, "%.31s\t", pVar->szName)) : 0;
}

// Name and tab (when asked) in front of the formatted rest.
template <typename... Args>
const char* Format(const GameVarRecord* pVar, int withName, const char* pszFormat, Args... args)
{
    const u32 n = PutName(pVar, withName);
    std::snprintf(s_szText + n, sizeof s_szText - n, pszFormat, args...);
    return s_szText;
}

}  // namespace

const char* VarToText(const GameVarRecord* pVar, int withName)
{
    if (!pVar)
        return nullptr;
    switch (pVar->wType) {
    case STYPE_INT:
        if (const u8* p = GameVarValue(pVar, 4))
            return Format(pVar, withName, "%d", ReadI32LE(p));
        return nullptr;
    case STYPE_TINVITEM:
        if (const u8* p = GameVarValue(pVar, 8)) {
            const char* yes = (ReadU32LE(p) & INVITEM_IN_INVENTORY) ? "YES" : "NO";
            if (withName)
                std::snprintf(s_szText, sizeof s_szText, "%.31s(item)\tIn inventory: %s", pVar->szName, yes);
            else
                std::snprintf(s_szText, sizeof s_szText, "item\tIn inventory: %s", yes);
            return s_szText;
        }
        return nullptr;
    case STYPE_TPOINT:
        if (const u8* p = GameVarValue(pVar, 4))
            return Format(pVar, withName, "%d, %d", ReadI16LE(p), ReadI16LE(p + 2));
        return nullptr;
    case STYPE_TRECT:
        if (const u8* p = GameVarValue(pVar, 8))
            return Format(pVar, withName, "%d, %d, %d, %d", ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4),
                          ReadI16LE(p + 6));
        return nullptr;
    case STYPE_STR:
        if (const u8* p = GameVarValue(pVar, 4)) {
            // Copied, not formatted: a script string may be longer than any
            // fixed line, and the buffer holds the longest whole.
            const u32 n = PutName(pVar, withName);
            u32 len = 0;
            const char* text = ScriptStrTextLen(ReadU32LE(p), &len);
            if (len > sizeof s_szText - 1 - n)
                len = sizeof s_szText - 1 - n;
            std::memcpy(s_szText + n, text, len);
            s_szText[n + len] = 0;
            return s_szText;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

int TextToVar(const char* pszText, GameVarRecord* pVar)
{
    if (!pVar)
        return 0;
    if (!pszText)
        pszText = "";
    switch (pVar->wType) {
    case STYPE_INT:
        if (u8* p = GameVarValue(pVar, 4)) {
            WriteI32LE(p, TextToNum(pszText));
            return 1;
        }
        return 0;
    case STYPE_TINVITEM:
        if (u8* p = GameVarValue(pVar, 8)) {
            const u32 flags = ReadU32LE(p);
            WriteU32LE(p, TextToNum(pszText) ? flags | INVITEM_IN_INVENTORY : flags & ~INVITEM_IN_INVENTORY);
            return 1;
        }
        return 0;
    case STYPE_TPOINT:
    case STYPE_TRECT: {
        const u32 n = pVar->wType == STYPE_TPOINT ? 2 : 4;
        u8* p = GameVarValue(pVar, n * 2);
        if (!p)
            return 0;
        i16 v[4];
        if (ScanShorts(pszText, v, n))
            for (u32 i = 0; i < n; ++i)
                WriteI16LE(p + 2 * i, v[i]);
        return 1;
    }
    case STYPE_STR: {
        u8* p = GameVarValue(pVar, 4);
        if (!p)
            return 0;
        // A text that no string block can hold leaves the variable as it
        // was: its length + 5 would wrap the block's 16-bit size.
        const u32 len = StrLen(pszText);
        if (len > SCRIPTSTR_MAXLEN)
            return 1;
        // A resize that copies releases the block it was given, also when
        // the copy fails, and the text may be that block's own. So the
        // variable's block gets a reference of ours for the call: a failure
        // leaves the variable holding it, and the text lives while copied.
        const SRef old = ReadU32LE(p);
        const bool inPlace = ScriptStrCount(old) == 1 && len + 5 < ScriptStrSize(old);
        if (!inPlace)
            ScriptStrAddRef(old);
        const SRef s = ScriptStrResize(old, static_cast<u16>(len + 5));
        if (!s)
            return 1;
        if (void* dst = ScriptPtr(s + SCRIPTSTR_HEAD, len + 1))
            std::memmove(dst, pszText, len + 1);
        if (!inPlace)
            ScriptStrRelease(old);
        WriteU32LE(p, s);
        return 1;
    }
    default:
        return 0;
    }
}
