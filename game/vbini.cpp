/*
 * Turns a tree of value base containers into ini sections and back. ValueBaseFromIni walks a
 * section's keys and hands each value text to the reader whose prefix in kTypes matches;
 * ValueBaseToIni walks a container's records and picks the writer by type. Both recurse into child
 * containers and pass the path down as the section name. Scripts and records without a text form
 * of their own use a second section, named without the trailing slash that marks a child
 * container's. The first error ends the run, and what was stored before it stays.
 */
#include "game/vbini.h"

#include <cstdio>
#include <cstring>

#include "game/valuebase.h"
#include "srclib/core/primitives.h"

namespace {

using TReader = ERR (*)(CHashIni*, const char*, const char*, const char*, CContainer*);

// The prefix is compared over its own length, so "script" also accepts a value with more text
// behind the word.
struct TIniType {
    const char* pszPrefix;
    u16 wType;  // 0: any other
    TReader pfnRead;
};

// Reading takes the first prefix that matches; writing goes by the type.
const TIniType kTypes[] = {
    {"long:", VBT_LONG, ReadIniLong},     {"str:", VBT_STRING, ReadIniString},
    {"rect:", VBT_RECT, ReadIniRect},     {"point:", VBT_POINT, ReadIniPoint},
    {"script", VBT_SCRIPT, ReadIniScript}, {"other", 0, ReadIniOther},
};

// "%hd, %hd, ..." into n 16-bit fields (the low 16 bits of each 32-bit
// number); fields that do not scan stay 0.
void ScanI16List(const char* p, i16* pFields, u32 n)
{
    // Cleared first, because the scan may stop at any field: "10, 20" read into four fields gives
    // 10, 20, 0, 0.
    for (u32 i = 0; i < n; ++i)
        pFields[i] = 0;
    for (u32 i = 0; i < n && p; ++i) {
        i32 v;
        p = ScanI32(p, &v);
        if (!p)
            return;
        // Cutting to 16 bits wraps: 65535 becomes -1 and 70000 becomes 4464.
        pFields[i] = static_cast<i16>(static_cast<u16>(static_cast<u32>(v)));
        if (i + 1 < n) {
            // The comma must follow the digits directly, so "10 ,20" ends the list after 10.
            if (*p != ',')
                return;
            ++p;
        }
    }
}

// section + key (+ "/"), at most VBINI_SECTION_MAX characters.
ERR SubSection(char (&out)[VBINI_SECTION_MAX + 1], const char* pszSection, const char* pszKey, bool bSlash)
{
    const size_t a = std::strlen(pszSection);
    size_t b = std::strlen(pszKey);
    // The buffer has one byte beyond this limit for the zero. "/World/" with the key "Hall" and a
    // slash takes 7 + 4 + 1 = 12 characters.
    if (a + b + (bSlash ? 1 : 0) > VBINI_SECTION_MAX)
        return BUFFERTOOSMALL;
    std::memcpy(out, pszSection, a);
    std::memcpy(out + a, pszKey, b);
    if (bSlash)
        out[a + b++] = '/';
    out[a + b] = 0;
    return ERR_NOERR;
}

CValueBase* ValueBaseOf(CContainer* c)
{
    CVBContainer* v = KindCast<CVBContainer>(c);
    return v ? v->GetValueBase() : nullptr;
}

// A value set under a key, refused when the ini reader would not read its
// line back whole.
ERR SetValue(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszValue)
{
    const size_t n = std::strlen(pszKey) + 1 + std::strlen(pszValue);
    // The length counts key, separator and value. A line end inside the value would break it into
    // two ini lines.
    if (n > HASHINI_LINE_MAX || std::strpbrk(pszValue, "\r\n"))
        return BADPARAMS;
    return pIni->SetString(pszSection, pszKey, pszValue);
}

}  // namespace

// Leaves *pValue alone when it returns null. Blanks may stand before the sign but not after it: "-
// 5" has no digit where one is needed.
const char* ScanDecimal(const char* p, i64* pValue)
{
    while (AsciiIsBlank(static_cast<u8>(*p)))
        ++p;
    const bool neg = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return nullptr;
    i64 v = 0;
    // Every digit is stepped over, but v stops growing once it is above 2^31. Its last step starts
    // from 2^31 at most and ends at 21474836489 at most, so the i64 cannot overflow.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= 0x80000000LL)
            v = v * 10 + (*p - '0');
    *pValue = neg ? -v : v;
    return p;
}

const char* ScanI32(const char* p, i32* pValue)
{
    i64 v = 0;
    p = ScanDecimal(p, &v);
    if (!p)
        return nullptr;
    *pValue = v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x80000000LL ? static_cast<i32>(-0x7FFFFFFF - 1) : static_cast<i32>(v);
    return p;
}


// ---------------------------------------------------------------- readers

ERR ReadIniLong(CHashIni*, const char*, const char* pszKey, const char* pszValue, CContainer* c)
{
    // This 0 is stored when no number follows the prefix, since ScanI32 then leaves v untouched.
    // The 5 skips "long:".
    i32 v = 0;
    ScanI32(pszValue + 5, &v);
    return c->SetByName(pszKey, TVBRecordBuf::Long(v));
}

// Builds the record by hand: 16-bit size, 16-bit type, the text and its zero. The size counts all
// of it, so "str:abc" gives 4 + 3 + 1 = 8.
ERR ReadIniString(CHashIni*, const char*, const char* pszKey, const char* pszValue, CContainer* c)
{
    const char* text = pszValue + 4;
    const size_t n = std::strlen(text);
    if (n > VBINI_STRING_MAX)
        return BADPARAMS;
    u8 rec[4 + VBINI_STRING_MAX + 1];
    WriteU16LE(rec, static_cast<u16>(n + 5));
    WriteU16LE(rec + 2, VBT_STRING);
    std::memcpy(rec + 4, text, n + 1);
    return c->SetByName(pszKey, reinterpret_cast<const TVBRecord*>(rec));
}

ERR ReadIniRect(CHashIni*, const char*, const char* pszKey, const char* pszValue, CContainer* c)
{
    i16 f[4];
    ScanI16List(pszValue + 5, f, 4);
    return c->SetByName(pszKey, TVBRecordBuf::Rect(f[0], f[1], f[2], f[3]));
}

ERR ReadIniPoint(CHashIni*, const char*, const char* pszKey, const char* pszValue, CContainer* c)
{
    i16 f[2];
    // The 6 skips "point:"; "point:7" becomes (7, 0).
    ScanI16List(pszValue + 6, f, 2);
    return c->SetByName(pszKey, TVBRecordBuf::Point(f[0], f[1]));
}

// Gathers the text from the numbered lines of the script's own section, decodes it into a block of
// the value base's storage and stores a record that refers to the block by handle.
ERR ReadIniScript(CHashIni* pIni, const char* pszSection, const char* pszKey, const char*, CContainer* c)
{
    char s[VBINI_SECTION_MAX + 1];
    ERR err = SubSection(s, pszSection, pszKey, false);
    if (err != ERR_NOERR)
        return err;
    i32 type, textSize;
    if ((err = pIni->GetInt(s, "Type", &type)) != ERR_NOERR)
        return err;
    if (type != VBT_SCRIPT)
        return ERR_NOERR;
    if ((err = pIni->GetInt(s, "TextSize", &textSize)) != ERR_NOERR)
        return err;
    // TextSize counts the closing zero, so 1 is an empty script.
    if (textSize < 1)
        return ERR_BADFORMAT;
    CValueBase* vb = ValueBaseOf(c);
    if (!vb)
        return ERR_NOTIMPLEMENTED;
    CHandlePool* pool = vb->GetStorage();
    const u32 limit = static_cast<u32>(textSize) - 1;
    const u32 h = pool->Alloc(static_cast<u32>(textSize));
    if (!h)
        return ALLOCFAIL;
    char* out = static_cast<char*>(pool->Lock(h));
    if (!out) {
        pool->Free(h);
        return LOCKFAIL;
    }
    std::memset(out, 0, static_cast<u32>(textSize));
    u32 n = 0;
    // Lines are asked for by number from 1, so a gap in the numbering ends the text.
    for (i32 line = 1; n < limit; ++line) {
        char key[NUMTEXT_MAX];
        const char* t = pIni->GetString(s, NumToText(line, key));
        if (!t)
            break;
        // One dot is the marker; a text line that itself starts with a dot is stored with two.
        if (*t == '.')
            ++t;
        bool bContinued = false;
        while (*t && n < limit) {
            const char ch = *t++;
            // Undoes the escapes of WriteIniScript: a\sb\\c becomes a;b\c.
            if (ch != '\\') {
                out[n++] = ch;
            } else if (*t == '\\') {
                out[n++] = '\\';
                ++t;
            } else if (*t == 's') {
                out[n++] = ';';
                ++t;
            } else if (!*t) {
                // The backslash ends the line, so the writer split a long one here: no line end is
                // added and the next numbered line carries on.
                bContinued = true;
            }
            // A backslash before any other character is dropped.
        }
        // A full buffer gets no line end, which is how the last line comes back without an extra
        // one: for "ab" TextSize is 3, limit is 2, and both places are taken.
        if (!bContinued && n < limit)
            out[n++] = '\n';
    }
    out[n] = 0;
    out[limit] = 0;
    pool->Unlock(h, TRUE);
    err = c->SetByName(pszKey, TVBRecordBuf::Script(h, 0));
    // Until the record is stored nothing refers to the block, so a refusal must free it here.
    if (err != ERR_NOERR)
        pool->Free(h);
    return err;
}

// Rebuilds a raw record from hex lines. Unlike a script's text, the payload must be complete: a
// missing line, or one that ends early, is ERR_BADFORMAT.
ERR ReadIniOther(CHashIni* pIni, const char* pszSection, const char* pszKey, const char*, CContainer* c)
{
    char s[VBINI_SECTION_MAX + 1];
    ERR err = SubSection(s, pszSection, pszKey, false);
    if (err != ERR_NOERR)
        return err;
    i32 type, size;
    if ((err = pIni->GetInt(s, "Type", &type)) != ERR_NOERR || (err = pIni->GetInt(s, "Size", &size)) != ERR_NOERR)
        return err;
    // The export writes no record of a known type here: such a section
    // would forge a handle or a record of a wrong size.
    if (size < 4 || size > static_cast<i32>(VBINI_OTHER_MAX) || type < 0 || type > 0xFFFF ||
        (type >= VBT_CONTAINER && type <= VBT_RECT) || type == VBT_SCRIPT)
        return ERR_BADFORMAT;
    u8 rec[4 + VBINI_OTHER_MAX];
    WriteU16LE(rec, static_cast<u16>(size));
    WriteU16LE(rec + 2, static_cast<u16>(type));
    const u32 n = static_cast<u32>(size) - 4;
    for (u32 at = 0, line = 1; at < n; ++line) {
        char key[NUMTEXT_MAX];
        const char* t = pIni->GetString(s, NumToText(static_cast<i32>(line), key));
        if (!t)
            return ERR_BADFORMAT;
        for (u32 k = 0; k < 16 && at < n; ++k) {
            while (*t == ' ' || *t == '\t')
                ++t;
            // The second digit is looked at only after a valid first one, so the scan does not
            // pass the text's closing zero.
            const int hi = AsciiHexValue(static_cast<u8>(t[0])), lo = hi < 0 ? -1 : AsciiHexValue(static_cast<u8>(t[1]));
            if (hi < 0 || lo < 0)
                return ERR_BADFORMAT;
            rec[4 + at++] = static_cast<u8>(hi * 16 + lo);
            t += 2;
        }
    }
    return c->SetByName(pszKey, reinterpret_cast<const TVBRecord*>(rec));
}

ERR ValueBaseFromIni(CHashIni* pIni, const char* pszSection, CContainer* pContainer)
{
    if (!pContainer || !pIni || !pszSection)
        return BADPARAMS;
    for (THashIniEntry* e = pIni->GetFirstEntryOf(pszSection); e; e = pIni->GetNextEntry(e)) {
        const char* key = pIni->GetEntryName(e);
        const char* value = pIni->GetEntryValue(e);
        if (!*key || !*value)
            continue;
        ERR err;
        if (StrCmpI(value, "container") == 0) {
            char child[VBINI_SECTION_MAX + 1];
            // Built before the container is made, so a path that is too long leaves nothing to
            // undo. Each level adds at least one key character and a slash, so an import from "/"
            // can nest at most 63 levels deep.
            if ((err = SubSection(child, pszSection, key, true)) != ERR_NOERR)
                return err;
            CValueBase* vb = ValueBaseOf(pContainer);
            if (!vb)
                return ERR_NOTIMPLEMENTED;
            const u32 h = vb->NewContainer();
            if (!h)
                return ERR_UNKNOWN;
            if ((err = pContainer->SetByName(key, TVBRecordBuf::Container(h))) != ERR_NOERR) {
                // No record holds the new container yet, so its handle is freed here.
                vb->GetStorage()->Free(h);
                return err;
            }
            if ((err = vb->AddRef(h)) != ERR_NOERR)
                return err;
            CContainer* c = vb->GetContainer(h);
            if (!c)
                return ERR_UNKNOWN;
            err = ValueBaseFromIni(pIni, child, c);
            // Released before err is tested, so a failed import below does not keep the container
            // held.
            vb->ReleaseContainer(c);
            if (err != ERR_NOERR)
                return err;
            continue;
        }
        const TIniType* t = nullptr;
        for (const TIniType& k : kTypes)
            if (StrNCmpI(value, k.pszPrefix, static_cast<u32>(std::strlen(k.pszPrefix))) == 0) {
                t = &k;
                break;
            }
        if (!t)
            return NOTFOUND;
        if ((err = t->pfnRead(pIni, pszSection, key, value, pContainer)) != ERR_NOERR)
            return err;
    }
    return ERR_NOERR;
}

ERR ImportVBIni(CContainer* pContainer, CHashIni* pIni)
{
    // For a container of another kind the purge is passed over. Plain values can still be imported
    // into it, but container keys end in ERR_NOTIMPLEMENTED.
    if (CValueBase* vb = ValueBaseOf(pContainer))
        vb->GetCache()->Purge(0);
    return ValueBaseFromIni(pIni, "/", pContainer);
}

// ---------------------------------------------------------------- writers

ERR WriteIniLong(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec)
{
    char text[32];
    std::snprintf(text, sizeof text, "long:%d", ReadI32LE(pRec->Payload()));
    return SetValue(pIni, pszSection, pszName, text);
}

ERR WriteIniString(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec)
{
    const char* text = reinterpret_cast<const char*>(pRec->Payload());
    const size_t n = std::strlen(text);
    // The same limit as in ReadIniString, so that a string written here is not too long to be read
    // again.
    if (n > VBINI_STRING_MAX)
        return BADPARAMS;
    char value[4 + VBINI_STRING_MAX + 1] = "str:";
    std::memcpy(value + 4, text, n + 1);
    return SetValue(pIni, pszSection, pszName, value);
}

ERR WriteIniRect(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec)
{
    const u8* p = pRec->Payload();
    char text[64];
    // The longest text, with -32768 in all four fields, has 35 characters.
    std::snprintf(text, sizeof text, "rect:%d, %d, %d, %d", ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4),
                  ReadI16LE(p + 6));
    return SetValue(pIni, pszSection, pszName, text);
}

ERR WriteIniPoint(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec)
{
    char text[32];
    std::snprintf(text, sizeof text, "point:%d, %d", ReadI16LE(pRec->Payload()), ReadI16LE(pRec->Payload() + 2));
    return SetValue(pIni, pszSection, pszName, text);
}

ERR WriteIniScript(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec,
                   CHandlePool* pStorage)
{
    char s[VBINI_SECTION_MAX + 1];
    ERR err = SubSection(s, pszSection, pszName, false);
    if (err != ERR_NOERR)
        return err;
    if (pRec->Type() != VBT_SCRIPT)
        return ERR_BADFORMAT;
    const u32 h = pRec->Handle();
    const u32 dwSize = h ? pStorage->GetSize(h) : 0;
    const char* text = h ? static_cast<const char*>(pStorage->Lock(h)) : nullptr;
    if (!text)
        return LOCKFAIL;
    // The source block comes from the file: its text ends with its zero or
    // at the block's end.
    const char* zero = static_cast<const char*>(std::memchr(text, 0, dwSize));
    const u32 len = zero ? static_cast<u32>(zero - text) : dwSize;

    // The dot stays in line[0] for every line, and n restarts behind it. An escape can take n from
    // 252 to 254, the splitting backslash makes it 255, and the zero then goes to line[255], the
    // last byte.
    char line[256] = ".";
    u32 n = 1, lineNo = 0;
    auto put = [&]() {
        line[n] = 0;
        char key[NUMTEXT_MAX];
        ERR e = pIni->SetEntry(s, NumToText(static_cast<i32>(++lineNo), key), line, nullptr, nullptr);
        n = 1;
        return e;
    };
    for (u32 i = 0; i < len && err == ERR_NOERR;) {
        const char ch = text[i];
        const bool bEnd = ch == '\n' || ch == '\r';
        if (n >= VBINI_SCRIPT_LINE && !bEnd) {
            // Split: the character goes to the next line.
            line[n++] = '\\';
            err = put();
            continue;
        }
        ++i;
        if (bEnd) {
            // CR LF and LF CR are one line end.
            if (i < len && (text[i] == '\n' || text[i] == '\r') && text[i] != ch)
                ++i;
            err = put();
        } else if (ch == ';') {
            line[n++] = '\\';
            line[n++] = 's';
        } else if (ch == '\\') {
            line[n++] = '\\';
            line[n++] = '\\';
        } else {
            line[n++] = ch;
        }
    }
    if (err == ERR_NOERR)
        err = put();
    // Errors in the loop come through here too, so the lock is given back either way.
    pStorage->Unlock(h, FALSE);
    if (err == ERR_NOERR)
        err = pIni->SetInt(s, "Size", 12);
    if (err == ERR_NOERR)
        err = pIni->SetInt(s, "Type", VBT_SCRIPT);
    // The length before escaping, plus the zero, because the reader counts decoded characters:
    // "a;b" is written as ".a\sb" with TextSize 4.
    if (err == ERR_NOERR)
        err = pIni->SetInt(s, "TextSize", static_cast<i32>(len + 1));
    // The key comes last, so it is added only once its section is complete.
    return err != ERR_NOERR ? err : SetValue(pIni, pszSection, pszName, "script");
}

ERR WriteIniOther(CHashIni* pIni, const char* pszSection, const char* pszName, const TVBRecord* pRec)
{
    char s[VBINI_SECTION_MAX + 1];
    ERR err = SubSection(s, pszSection, pszName, false);
    if (err != ERR_NOERR)
        return err;
    const u32 n = pRec->PayloadSize();
    const u8* p = pRec->Payload();
    for (u32 at = 0, lineNo = 1; at < n && err == ERR_NOERR; ++lineNo) {
        static const char kHex[] = "0123456789ABCDEF";
        // Room for 32 digits, 15 blanks and the zero: 48 bytes.
        char line[16 * 3];
        u32 pos = 0;
        for (u32 k = 0; k < 16 && at < n; ++k, ++at) {
            if (k)
                line[pos++] = ' ';
            line[pos++] = kHex[p[at] >> 4];
            line[pos++] = kHex[p[at] & 15];
        }
        line[pos] = 0;
        char key[NUMTEXT_MAX];
        err = pIni->SetEntry(s, NumToText(static_cast<i32>(lineNo), key), line, nullptr, nullptr);
    }
    if (err == ERR_NOERR)
        err = pIni->SetInt(s, "Size", pRec->Size());
    if (err == ERR_NOERR)
        err = pIni->SetInt(s, "Type", pRec->Type());
    return err != ERR_NOERR ? err : SetValue(pIni, pszSection, pszName, "other");
}

ERR ValueBaseToIni(CHashIni* pIni, const char* pszSection, CContainer* pContainer)
{
    if (!pContainer || !pIni || !pszSection)
        return BADPARAMS;
    CValueBase* vb = ValueBaseOf(pContainer);
    CHashDict* names = KindCast<CHashDict>(pContainer->GetNameTable());
    if (!vb || !names)
        return ERR_NOTIMPLEMENTED;
    TVBRecord* r = nullptr;
    u32 id;
    // Any result of Next other than ERR_NOERR counts as the end of the records, not as a failed
    // export.
    while (pContainer->Next(&r, &id) == ERR_NOERR) {
        char name[128];
        LookupVBName(names, id, name);
        ERR err;
        switch (r->Type()) {
        case VBT_CONTAINER: {
            char child[VBINI_SECTION_MAX + 1];
            // The key is written before the child's section, so an empty child is still recorded
            // and made again on import.
            if ((err = SetValue(pIni, pszSection, name, "container")) != ERR_NOERR ||
                (err = SubSection(child, pszSection, name, true)) != ERR_NOERR)
                return err;
            CContainer* c = vb->GetContainer(r->Handle());
            if (!c)
                return NOTFOUND;
            err = ValueBaseToIni(pIni, child, c);
            vb->ReleaseContainer(c);
            break;
        }
        case VBT_LONG:
            err = WriteIniLong(pIni, pszSection, name, r);
            break;
        case VBT_STRING:
            err = WriteIniString(pIni, pszSection, name, r);
            break;
        case VBT_RECT:
            err = WriteIniRect(pIni, pszSection, name, r);
            break;
        case VBT_POINT:
            err = WriteIniPoint(pIni, pszSection, name, r);
            break;
        case VBT_SCRIPT:
            err = WriteIniScript(pIni, pszSection, name, r, vb->GetStorage());
            break;
        default:
            err = WriteIniOther(pIni, pszSection, name, r);
        }
        if (err != ERR_NOERR)
            return err;
    }
    return ERR_NOERR;
}

ERR ExportVBIni(CContainer* pContainer, CHashIni* pIni) { return ValueBaseToIni(pIni, "/", pContainer); }
