/*
 * Builds windows from ini sections through a TTmplContext. TmplGetValue looks a key up in the
 * selected object section, falls back to its template section and expands %key% references; the
 * parsers turn the text into numbers, points, colours and style bits. TmplLoadObjects drives a
 * load: TmplCreateObject matches the object's type to a row of a kind table and calls that row's
 * reader, and TmplCreateChildren does the same for the listed children. Parameters have to be
 * selected before an object, and TmplClose gives back the template inis the context holds.
 */
#include "srclib/ui/uitmpl.h"

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/resload.h"

// ---- Style tables ------------------------------------------------------------------

#define TMPL_WINDOW_ROWS                                                                       \
    {"TRANSPARENT", 0x1}, {"HIDDEN", 0x2}, {"SETCURSOR", 0x4}, {"FORCECURSOR", 0x8},           \
        {"COLORUPDATE", 0x10}, { "COLORAWARE", 0x20 }
#define TMPL_CONTROL_ROWS {"DISABLED", 0x200}, {"INACTIVE", 0x100}, { "TABSTOP", 0x400 }

const TTmplStyle g_aTmplStylesWindow[] = {TMPL_WINDOW_ROWS, {nullptr, 0}};
const TTmplStyle g_aTmplStylesControl[] = {TMPL_WINDOW_ROWS, TMPL_CONTROL_ROWS, {nullptr, 0}};
const TTmplStyle g_aTmplStylesDialog[] = {TMPL_WINDOW_ROWS, TMPL_CONTROL_ROWS, {"MODAL", 0x400}, {nullptr, 0}};
const TTmplStyle g_aTmplStylesButton[] = {
    TMPL_WINDOW_ROWS,          TMPL_CONTROL_ROWS,         {"AUTOREPEAT", 0x1000000}, {"TOGGLE", 0x2000000},
    {"MOVETOHEAD", 0x4000000}, {"DBLCLICK", 0x8000000}, {nullptr, 0}};
const TTmplStyle g_aTmplStylesScroll[] = {
    TMPL_WINDOW_ROWS,         TMPL_CONTROL_ROWS,      {"AUTOMOVE", 0x10000}, {"AUTOREPEAT", 0x20000},
    {"AUTODISABLE", 0x40000}, {"AUTOHIDE", 0x100000}, {"VSCROLL", 0x80000},  {"HSCROLL", 0},
    {nullptr, 0}};
const TTmplStyle g_aTmplStylesList[] = {
    TMPL_WINDOW_ROWS,         TMPL_CONTROL_ROWS,         {"SINGLE", 0x10000},      {"ROWS", 0x20000},
    {"MULTISEL", 0x40000},    {"FIXED", 0x80000},        {"TIGHTSCROLL", 0x280000}, {"ICONONLY", 0x1000000},
    {"TEXTONLY", 0x2000000},  {"AUTOCALC", 0x4000000},   {"SELIMAGE", 0x8000000},  {"ICONSONTOP", 0x10000000},
    {nullptr, 0}};
// Some names cover others: EDIT, 0x580000, holds the bits of SELECTION (0x80000) and CURSOR
// (0x100000) plus 0x400000, and ALIGN_CENTER is ALIGN_LEFT and ALIGN_RIGHT together.
// "EDIT,!CURSOR" therefore leaves 0x480000.
const TTmplStyle g_aTmplStylesText[] = {
    TMPL_WINDOW_ROWS,           TMPL_CONTROL_ROWS,         {"SECURE", 0x10000},         {"TIGHTHSCROLL", 0x20000},
    {"TIGHTVSCROLL", 0x40000},  {"SELECTION", 0x80000},    {"CURSOR", 0x100000},        {"CURSORVISIBLE", 0x200000},
    {"EDIT", 0x580000},         {"MULTILINE", 0x800000},   {"NUMBER", 0x4000000},       {"ALIGN_LEFT", 0x1000000},
    {"ALIGN_RIGHT", 0x2000000}, {"ALIGN_CENTER", 0x3000000}, {"AUTOWIDTH", 0x8000000}, {"UNDO", 0x20000000},
    {nullptr, 0}};
const TTmplStyle g_aTmplStylesTree[] = {
    TMPL_WINDOW_ROWS,
    TMPL_CONTROL_ROWS,
    {"DRAWLINE", 0x10000000},
    {"DRAWSELECTION", 0x20000000},
    {"SORTEDALPHABETICAL", 0x80000000},
    {"SORTEDFOLDERSFILES", 0x1000000},
    {"SORTEDFILESFOLDERS", 0x2000000},
    {nullptr, 0}};

#undef TMPL_WINDOW_ROWS
#undef TMPL_CONTROL_ROWS

namespace {

// ---- Numbers as scanf reads them ------------------------------------------------------

// A digit of a decimal or hexadecimal number; -1 for any other byte.
int DigitValue(u8 c, int base) { return base == 16 ? AsciiHexValue(c) : AsciiIsDigit(c) ? c - '0' : -1; }

struct TScanned {
    u32 value;   // the low 32 bits, the sign applied
    bool small;  // the number itself lies in 0..255
};

// One %x or %u conversion: blanks, a sign, (for hex) an optional "0x" before
// a digit, digits. False when no digit was read.
bool ScanConversion(const char* p, int base, TScanned* out)
{
    while (AsciiIsBlank(static_cast<u8>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Without a hex digit after it the "0x" is not a prefix: "0xg" reads as the number 0 and stops
    // at the "x". Testing from left to right keeps p[2] inside the text, at worst on its
    // terminator.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(static_cast<u8>(p[2]), 16) >= 0)
        p += 2;
    u32 value = 0;
    u32 magnitude = 0;  // saturates, to tell a small number from a wrapped one
    bool any = false;
    for (int d; (d = DigitValue(static_cast<u8>(*p), base)) >= 0; ++p) {
        any = true;
        value = value * static_cast<u32>(base) + static_cast<u32>(d);
        // Growth stops past 0xFFFF, so this sum cannot wrap itself. For "4294967297" value wraps
        // to 1 while magnitude stops at 429496, and the number is not taken for a small one.
        magnitude = magnitude > 0xFFFF ? magnitude : magnitude * static_cast<u32>(base) + static_cast<u32>(d);
    }
    if (!any)
        return false;
    out->value = negative ? 0u - value : value;
    out->small = magnitude < 256 && (!negative || magnitude == 0);
    return true;
}

// "0x%x", else "%u": the literal "0x" must stand at the very start.
bool ScanNumber(const char* pText, TScanned* out)
{
    if (!pText)
        return false;
    // When no hex digit follows, the decimal reading takes over, so a bare "0x" gives 0. A blank
    // in front hides the prefix: " 0x10" also reads as 0.
    if (pText[0] == '0' && pText[1] == 'x' && ScanConversion(pText + 2, 16, out))
        return true;
    return ScanConversion(pText, 10, out);
}

// ---- Lookups ----------------------------------------------------------------------------

const char* SectionName(CHashIni* ini, const char* pName)
{
    // The returned name is the ini's own, not pName: a context keeps it after the caller's buffer,
    // such as the one in TmplGetId, has gone.
    THashIniSection* s = ini->FindSection(pName);
    return s ? ini->GetSectionName(s) : nullptr;
}

const char* LookupParam(TTmplContext* ctx, const char* pKey)
{
    const char* v = nullptr;
    if (ctx->pParams)
        v = ctx->ini->GetString(ctx->pParams, pKey);
    if (!v && ctx->pParamsTmplSection)
        v = (ctx->pParamsTmplIni ? ctx->pParamsTmplIni : ctx->ini)->GetString(ctx->pParamsTmplSection, pKey);
    return v;
}

void ReleaseIni(CHashIni** ppIni)
{
    if (*ppIni && g_pRLCache)
        g_pRLCache->Unload(RT_INI, reinterpret_cast<void**>(ppIni));
    *ppIni = nullptr;
}

// A "Template" value (expanded): "section", or "ini locator, section".
ERR ResolveTemplate(TTmplContext* ctx, const char* pValue, CHashIni** ppIni, const char** ppSection)
{
    char token[TMPL_VALUE_SIZE];
    const char* rest = nullptr;
    TmplNextToken(pValue, token, sizeof token, &rest);
    CHashIni* ini = ctx->ini;
    const char* name = pValue;
    // Text after a separator makes the first token an ini locator and the rest the section name.
    // Otherwise the whole value names a section of the context's own ini.
    if (rest && *rest) {
        if (!g_pRLCache)
            return ERR_UNKNOWN;
        void* loaded = nullptr;
        if (ERR err = g_pRLCache->Load(RT_INI, token, &loaded, -1))
            return err;
        ini = static_cast<CHashIni*>(loaded);
        name = rest;
    }
    const char* section = SectionName(ini, name);
    // A file loaded just for this section goes back at once when the section is missing, so a
    // failure leaves the caller's pointers as they were.
    if (!section) {
        if (ini != ctx->ini)
            ReleaseIni(&ini);
        return NOTFOUND;
    }
    if (ini != ctx->ini)
        *ppIni = ini;
    *ppSection = section;
    return ERR_NOERR;
}

bool GetValue(TTmplContext* ctx, const char* pKey, char* pBuf)
{
    return TmplGetValue(ctx, pKey, pBuf, TMPL_VALUE_SIZE) == ERR_NOERR;
}

}  // namespace

// ---- Context ----------------------------------------------------------------------------

void TmplOpen(TTmplContext* ctx, CHashIni* ini, const char* pParams, const char* pObject)
{
    *ctx = TTmplContext{};
    // The reset above forgets inis held from an earlier load without giving them back, so a
    // context that was in use has to go through TmplClose first.
    ctx->ini = ini;
    // Parameters come first, because selecting the object expands its "Template" value with them.
    TmplSelectParams(ctx, pParams);
    TmplSelectObject(ctx, pObject);
}

void TmplClose(TTmplContext* ctx)
{
    ReleaseIni(&ctx->pObjTmplIni);
    ReleaseIni(&ctx->pParamsTmplIni);
    ctx->pObjTmplSection = nullptr;
    ctx->pParamsTmplSection = nullptr;
}

ERR TmplSelectParams(TTmplContext* ctx, const char* pName)
{
    if (!ctx->ini)
        return ERR_UNKNOWN;
    // The old selection goes before the new name is looked at, so an empty or unknown name leaves
    // the context without parameters.
    ctx->pParams = nullptr;
    ctx->pParamsTmplSection = nullptr;
    ReleaseIni(&ctx->pParamsTmplIni);
    if (!pName || !*pName)
        return ERR_NOERR;
    const char* section = SectionName(ctx->ini, pName);
    if (!section)
        return NOTFOUND;
    // Set before the template is resolved, so that "Template" can refer to other keys of this same
    // section: Template=%Skin% with Skin=Dark selects the section Dark.
    ctx->pParams = section;
    const char* v = ctx->ini->GetString(section, "Template");
    if (!v || !*v)
        return ERR_NOERR;
    char buf[TMPL_VALUE_SIZE];
    if (StrLen(v) >= sizeof buf)
        return BUFFERTOOSMALL;
    StrCpy(buf, v);
    if (ERR err = TmplExpand(ctx, buf, sizeof buf))
        return err;
    return ResolveTemplate(ctx, buf, &ctx->pParamsTmplIni, &ctx->pParamsTmplSection);
}

ERR TmplSelectObject(TTmplContext* ctx, const char* pName)
{
    if (!ctx->ini || !pName)
        return ERR_UNKNOWN;
    // The lookup comes before the first change, so a missing section leaves the previous object
    // selected.
    const char* section = SectionName(ctx->ini, pName);
    if (!section)
        return NOTFOUND;
    ctx->pObject = section;
    // The old template must be gone before "Template" is read below; TmplGetValue would otherwise
    // fall back to the previous object's template and take its value.
    ctx->pObjTmplSection = nullptr;
    ReleaseIni(&ctx->pObjTmplIni);
    char buf[TMPL_VALUE_SIZE];
    ERR err = TmplGetValue(ctx, "Template", buf, sizeof buf);
    // An object without a template is complete as it is. One level is resolved: a "Template" key
    // inside the template section is not followed.
    if (err == NOTFOUND || (!err && !*buf))
        return ERR_NOERR;
    if (err)
        return err;
    return ResolveTemplate(ctx, buf, &ctx->pObjTmplIni, &ctx->pObjTmplSection);
}

ERR TmplGetValue(TTmplContext* ctx, const char* pKey, char* pBuf, u32 dwSize)
{
    if (!ctx->ini || !ctx->pObject)
        return ERR_UNKNOWN;
    if (!pBuf || !dwSize)
        return BADPARAMS;
    pBuf[0] = 0;
    const char* v = ctx->ini->GetString(ctx->pObject, pKey);
    if (!v && ctx->pObjTmplSection)
        v = (ctx->pObjTmplIni ? ctx->pObjTmplIni : ctx->ini)->GetString(ctx->pObjTmplSection, pKey);
    if (!v)
        return NOTFOUND;
    if (StrLen(v) >= dwSize)
        return BUFFERTOOSMALL;
    StrCpy(pBuf, v);
    ERR err = TmplExpand(ctx, pBuf, dwSize);
    // TmplExpand can stop halfway with part of the text replaced; the caller gets an empty buffer
    // instead.
    if (err)
        pBuf[0] = 0;
    return err;
}

ERR TmplExpand(TTmplContext* ctx, char* pBuf, u32 dwSize)
{
    if (!pBuf || !dwSize)
        return BADPARAMS;
    u32 len = StrLen(pBuf);
    if (len >= dwSize)
        return BUFFERTOOSMALL;
    u32 substitutions = 0;
    u32 i = 0;
    // i stays put after an insertion, so the inserted text is scanned in turn, together with what
    // follows it. With A set to "%", the text "%A%B%" becomes "%B%" and then the value of B.
    while (pBuf[i]) {
        if (pBuf[i] != '%') {
            ++i;
            continue;
        }
        if (pBuf[i + 1] == '%') {
            i += 2;
            continue;
        }
        char* end = StrChr(pBuf + i + 1, '%');
        if (!end)
            break;
        // The key is looked up in place: its closing '%' is the terminator
        // for as long as the lookup takes.
        *end = 0;
        const char* v = LookupParam(ctx, pBuf + i + 1);
        *end = '%';
        if (!v)
            v = "";
        u32 refLen = static_cast<u32>(end - (pBuf + i)) + 1;
        u32 valueLen = StrLen(v);
        // A value that refers to itself at its own length never grows, so
        // the size alone would not stop it.
        if (len - refLen + valueLen >= dwSize || ++substitutions > TMPL_MAX_SUBST)
            return BUFFERTOOSMALL;
        // The tail moves first, terminator included, so that a longer value does not overwrite it.
        // For "a%K%b" with K as "xy", len is 5, i is 1 and end is at 3: two bytes move from 4 to
        // 3, the result is "axyb" and len becomes 4.
        MemMove(pBuf + i + valueLen, end + 1, len - static_cast<u32>(end + 1 - pBuf) + 1);
        MemCpy(pBuf + i, v, valueLen);
        len = len - refLen + valueLen;
    }
    return ERR_NOERR;
}

bool TmplNextToken(const char* pText, char* pToken, u32 dwSize, const char** ppRest)
{
    if (!pText) {
        if (dwSize)
            pToken[0] = 0;
        *ppRest = nullptr;
        return true;
    }
    const char* p = pText;
    while (*p == ' ' || *p == '\t')
        ++p;
    u32 n = 0;
    bool whole = true;
    for (; *p && *p != ',' && *p != ';'; ++p) {
        // A token too long for the buffer is cut, but the loop still runs on to the separator, so
        // the next call starts at the right place.
        if (n + 1 < dwSize)
            pToken[n++] = *p;
        else
            whole = false;
    }
    if (dwSize)
        pToken[n] = 0;
    if (*p == ',' || *p == ';')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    *ppRest = p;
    return whole;
}

// ---- Parsers ------------------------------------------------------------------------------

bool TmplParseU32(const char* pText, u32* pValue)
{
    TScanned s;
    if (!ScanNumber(pText, &s))
        return false;
    *pValue = s.value;
    return true;
}

bool TmplParseI32(const char* pText, i32* pValue)
{
    TScanned s;
    if (!ScanNumber(pText, &s))
        return false;
    *pValue = static_cast<i32>(s.value);
    return true;
}

// Keeps the low 16 bits: "70000" gives 4464 and "65535" gives -1.
bool TmplParseI16(const char* pText, i16* pValue)
{
    TScanned s;
    if (!ScanNumber(pText, &s))
        return false;
    *pValue = static_cast<i16>(s.value);
    return true;
}

// Refuses instead of cutting: "256" and "-1" both fail and leave *pValue alone.
bool TmplParseU8(const char* pText, u8* pValue)
{
    TScanned s;
    if (!ScanNumber(pText, &s) || !s.small)
        return false;
    *pValue = static_cast<u8>(s.value);
    return true;
}

bool TmplParsePoint(const char* pText, TPoint* pPoint)
{
    char token[TMPL_VALUE_SIZE];
    const char* rest = nullptr;
    TmplNextToken(pText, token, sizeof token, &rest);
    return TmplParseI16(token, &pPoint->x) && TmplParseI16(rest, &pPoint->y);
}

bool TmplParseRect(const char* pText, TRect* pRect)
{
    char token[TMPL_VALUE_SIZE];
    const char* p = pText;
    // The first three numbers are cut out as tokens; the fourth is parsed straight from the rest,
    // so "1,2,3,4,5" still reads, with bottom 4.
    i16* fields[3] = {&pRect->left, &pRect->top, &pRect->right};
    for (i16* f : fields) {
        TmplNextToken(p, token, sizeof token, &p);
        if (!TmplParseI16(token, f))
            return false;
    }
    return TmplParseI16(p, &pRect->bottom);
}

bool TmplParseColor(const char* pText, TColorRec* pColor)
{
    char token[TMPL_VALUE_SIZE];
    const char* p = pText;
    pColor->reserved = 0;
    TmplNextToken(p, token, sizeof token, &p);
    if (!TmplParseU8(token, &pColor->red))
        return false;
    TmplNextToken(p, token, sizeof token, &p);
    if (!TmplParseU8(token, &pColor->green))
        return false;
    return TmplParseU8(p, &pColor->blue);
}

bool TmplParseStyle(const char* pText, u32* pStyle, const TTmplStyle* pTable)
{
    if (!pText)
        return false;
    char token[TMPL_VALUE_SIZE];
    for (const char* p = pText; p && *p;) {
        TmplNextToken(p, token, sizeof token, &p);
        bool clear = token[0] == '!';
        const char* name = token + (clear ? 1 : 0);
        u32 mask = 0;
        for (const TTmplStyle* row = pTable; row && row->pName; ++row)
            if (StrCmpI(row->pName, name) == 0)
                mask = row->dwMask;
        // A token that names no row may be a number, as in "0x200" or "!0x200". Zero counts as
        // unknown, having no bits to set or clear.
        if (!mask && !TmplParseU32(name, &mask))
            mask = 0;
        if (!mask) {
            TracePrintf("Unknown style: %s\n", token);
            continue;
        }
        // Tokens act in order on the bits the caller passed in, so a later one can undo an earlier
        // one.
        if (clear)
            *pStyle &= ~mask;
        else
            *pStyle |= mask;
    }
    return true;
}

// ---- Getters ---------------------------------------------------------------------------------

#define TMPL_GETTER(Name, Parse, T)                                  \
    bool Name(TTmplContext* ctx, const char* pKey, T* pValue)       \
    {                                                                \
        char buf[TMPL_VALUE_SIZE];                                   \
        return GetValue(ctx, pKey, buf) && Parse(buf, pValue);       \
    }
// The number getters leave *pValue untouched on failure, which lets the readers preset a default
// and ignore the result. Points, rectangles and colours can be changed in part by a malformed
// value.
TMPL_GETTER(TmplGetU32, TmplParseU32, u32)
TMPL_GETTER(TmplGetI32, TmplParseI32, i32)
TMPL_GETTER(TmplGetI16, TmplParseI16, i16)
TMPL_GETTER(TmplGetU8, TmplParseU8, u8)
TMPL_GETTER(TmplGetPoint, TmplParsePoint, TPoint)
TMPL_GETTER(TmplGetRect, TmplParseRect, TRect)
TMPL_GETTER(TmplGetColor, TmplParseColor, TColorRec)
#undef TMPL_GETTER

bool TmplGetStyle(TTmplContext* ctx, const char* pKey, u32* pStyle)
{
    char buf[TMPL_VALUE_SIZE];
    return ctx->pKind && GetValue(ctx, pKey, buf) && TmplParseStyle(buf, pStyle, ctx->pKind->pStyles);
}

bool TmplGetId(TTmplContext* ctx, const char* pKey, u32* pId)
{
    char buf[TMPL_VALUE_SIZE];
    if (!GetValue(ctx, pKey, buf))
        return false;
    // The number is tried first, so a section whose name starts with a digit cannot be referred
    // to: "2nd" reads as 2.
    if (TmplParseU32(buf, pId))
        return true;
    // A second context on the same ini and parameters leaves the caller's selection as it is. "Id"
    // is read with TmplGetU32, so names do not chain. TmplClose is due even on failure, for a
    // template ini may have been loaded.
    TTmplContext other;
    TmplOpen(&other, ctx->ini, ctx->pParams, buf);
    bool ok = other.pObject && TmplGetU32(&other, "Id", pId);
    TmplClose(&other);
    return ok;
}

bool TmplGetFont(TTmplContext* ctx, const char* pKey, u32 dwType, void** ppResource)
{
    *ppResource = nullptr;
    char buf[TMPL_VALUE_SIZE];
    return GetValue(ctx, pKey, buf) && g_pRLCache && g_pRLCache->Load(dwType, buf, ppResource, -1) == ERR_NOERR;
}

bool TmplGetImage(TTmplContext* ctx, const char* pKey, CBitmap** ppBitmap, TPoint* pPoint)
{
    *ppBitmap = nullptr;
    char buf[TMPL_VALUE_SIZE];
    if (!GetValue(ctx, pKey, buf) || !g_pRLCache)
        return false;
    void* bmp = nullptr;
    if (g_pRLCache->Load(RT_IMAGE, buf, &bmp, -1) != ERR_NOERR)
        return false;
    *ppBitmap = static_cast<CBitmap*>(bmp);
    char token[TMPL_VALUE_SIZE];
    const char* rest = nullptr;
    TmplNextToken(buf, token, sizeof token, &rest);
    // The result is ignored, as a bitmap needs no point. With a single number x changes and y
    // keeps the caller's value, so callers preset both to mark a point not given.
    TmplParsePoint(rest, pPoint);
    return true;
}

// ---- Objects ------------------------------------------------------------------------------------

ERR TmplCreateObject(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx, const TTmplKind* pKinds)
{
    if (!ctx->ini || !ctx->pObject || !pKinds)
        return BADPARAMS;
    char type[TMPL_VALUE_SIZE];
    if (!GetValue(ctx, "Type", type))
        return NOTFOUND;
    for (const TTmplKind* k = pKinds; k->pName; ++k) {
        if (StrCmpI(k->pName, type) == 0) {
            // The reader depends on this: TmplGetStyle takes its table from the kind, and
            // TmplReadControl the destroy callback.
            ctx->pKind = k;
            return k->pfnRead(ppObject, pParent, ctx);
        }
    }
    return NOTFOUND;
}

ERR TmplCreateChildren(CWindow* pParent, TTmplContext* ctx, const char* pSection, PFNTMPLCALLBACK pfnCallback,
                       const TTmplKind* pKinds)
{
    if (!ctx->ini)
        return BADPARAMS;
    ERR last = ERR_NOERR;
    for (THashIniEntry* e = ctx->ini->GetFirstEntryOf(pSection); e; e = ctx->ini->GetNextEntry(e)) {
        const char* key = ctx->ini->GetEntryName(e);
        // An entry whose object section or template section is missing is passed over without a
        // callback.
        if (!key || !*key || TmplSelectObject(ctx, key) != ERR_NOERR)
            continue;
        CWindow* object = nullptr;
        ERR err = TmplCreateObject(&object, pParent, ctx, pKinds);
        // The callback runs for failures too, where the object may be null or made but partly
        // read. The context still has the child selected at this point.
        if (pfnCallback)
            pfnCallback(object, ctx, err);
        if (err)
            last = err;
    }
    return last;
}

ERR TmplLoadObjects(CWindow* pObject, TTmplContext* ctx, PFNTMPLCALLBACK pfnCallback, const TTmplKind* pKinds)
{
    if (!pObject)
        return BADPARAMS;
    CWindow* object = pObject;
    if (ERR err = TmplCreateObject(&object, pObject->GetParent(), ctx, pKinds))
        return err;
    // The name has to be built before the children are read, since they change ctx->pObject. A
    // section name longer than 55 characters is cut there, and its list is looked up under the cut
    // name.
    char name[56 + sizeof " Objects"];
    StrNCpy(name, ctx->pObject, 55);
    name[55] = 0;
    StrAppend(name, " Objects");
    return TmplCreateChildren(pObject, ctx, name, pfnCallback, pKinds);
}

// ---- The window reader ------------------------------------------------------------------------------

ERR TmplReadWindow(CWindow** ppObject, CWindow* pParent, TTmplContext* ctx)
{
    if (!ctx || !ctx->ini || !ctx->pObject)
        return BADPARAMS;
    if (!*ppObject) {
        if (!pParent)
            return BADPARAMS;
        *ppObject = new CWindow(pParent, nullptr, WS_VISIBLE);
    }
    CWindow* w = *ppObject;
    // Templates name the visible bit by its opposite, HIDDEN.
    u32 style = w->GetStyle() ^ WS_VISIBLE;
    // The style starts from the window's current bits with the visible one inverted, so bits the
    // template does not name survive. HIDDEN sets the inverted bit, and the second XOR turns that
    // into a window without WS_VISIBLE.
    if (TmplGetStyle(ctx, "Style", &style))
        w->SetStyle(style ^ WS_VISIBLE, false);
    TRect r = w->Rect();
    bool have = false;
    // The third and fourth numbers are a width and a height, and edges are inclusive: left 10 and
    // width 100 give right 109.
    if (TmplGetRect(ctx, "RectWH", &r)) {
        r.right = static_cast<i16>(r.left + r.right - 1);
        r.bottom = static_cast<i16>(r.top + r.bottom - 1);
        have = true;
    } else {
        // A malformed "RectWH" may have stored some of its numbers already, so r starts afresh.
        r = w->Rect();
        have = TmplGetRect(ctx, "Rect", &r);
    }
    if (have) {
        CWindow* parent = pParent ? pParent : w->GetParent();
        if (parent) {
            const TRect& pr = parent->Rect();
            // The parent's corner is added to both edges: a child at 10 to 109 in a parent whose
            // left is 50 ends up at 60 to 159. The parent's own rectangle therefore has to be set
            // first.
            r = TRect{static_cast<i16>(r.left + pr.left), static_cast<i16>(r.top + pr.top),
                      static_cast<i16>(r.right + pr.left), static_cast<i16>(r.bottom + pr.top)};
        }
        w->SetRect(&r, false, false);
    }
    return ERR_NOERR;
}
