/*
 * Turns value-base records into a line of text and back, and holds the naming, signature and
 * import helpers for containers. Formatting fills a static buffer or, for strings, points into the
 * record. Parsing checks the whole text before it stores anything, with number counts and limits
 * taken from one table, and marks the container modified only after a store. Import follows the
 * same order on a larger scale: it reads into a second container and touches the target only once
 * that read has succeeded.
 */
#include "tool/vbvalue.h"

#include <cstdio>
#include <cstring>

#include "game/project.h"
#include "game/valuebase.h"
#include "game/vbini.h"
#include "srclib/core/handlepool.h"
#include "srclib/core/primitives.h"

namespace {

constexpr char kScriptPrefix[] = "Script: ";

// The kinds typed as numbers: how many, and the range each must keep. Point
// and rectangle parts are stored in 16 bits.
struct TNumberKind {
    u16 wType;
    int count;
    i64 lo, hi;
};

constexpr TNumberKind kNumberKinds[] = {
    {VBT_LONG, 1, -0x80000000LL, 0x7FFFFFFF},
    {VBT_POINT, 2, -0x8000, 0x7FFF},
    {VBT_RECT, 4, -0x8000, 0x7FFF},
};

// Null for a kind without a row. ParseVBValue dereferences the result unchecked, so each numeric
// kind it handles needs its row in the table.
const TNumberKind* NumberKind(u16 wType)
{
    for (const TNumberKind& k : kNumberKinds)
        if (k.wType == wType)
            return &k;
    return nullptr;
}

// The kind's numbers separated by a comma right behind each (blanks may
// follow the comma), then nothing but blanks. A number out of the kind's
// range makes the text invalid rather than being cut to fit, so what is
// stored is always what was typed.
bool ReadNumbers(const char* p, const TNumberKind& kind, i32* out)
{
    for (int i = 0; i < kind.count; ++i) {
        if (i) {
            if (*p != ',')
                return false;
            ++p;
        }
        i64 v = 0;
        p = ScanDecimal(p, &v);
        // The check is made in 64 bits, before the cast: 40000 as part of a point exceeds 32767
        // and is refused here instead of turning negative in 16 bits.
        if (!p || v < kind.lo || v > kind.hi)
            return false;
        // Earlier numbers are already in out when a later one fails, so callers may use it only
        // after a true result.
        out[i] = static_cast<i32>(v);
    }
    // Surplus numbers fail here: "10, 20, 30" read as a point leaves ", 30", which is not the end
    // of the text.
    while (AsciiIsBlank(static_cast<u8>(*p)))
        ++p;
    return *p == 0;
}

}  // namespace

const char* FormatVBValue(CValueBase* pVB, const TVBRecord* pRec)
{
    static char s_text[100];
    const u8* p = pRec->Payload();
    switch (pRec->Type()) {
    case VBT_CONTAINER:
        std::snprintf(s_text, sizeof s_text, "Container, handle %d", ReadI32LE(p));
        break;
    case VBT_LONG:
        std::snprintf(s_text, sizeof s_text, "%d", ReadI32LE(p));
        break;
    case VBT_STRING:
        // No copy is made, so a long text is not cut to s_text, and the pointer is good only as
        // long as the record is.
        return reinterpret_cast<const char*>(p);
    case VBT_POINT:
        std::snprintf(s_text, sizeof s_text, "%hd, %hd", ReadI16LE(p), ReadI16LE(p + 2));
        break;
    case VBT_RECT:
        std::snprintf(s_text, sizeof s_text, "%hd, %hd, %hd, %hd", ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4),
                      ReadI16LE(p + 6));
        break;
    case VBT_SCRIPT: {
        // The prefix is written first, so each early break below still leaves a valid text.
        std::strcpy(s_text, kScriptPrefix);
        CHandlePool* storage = pVB ? pVB->GetStorage() : nullptr;
        const u32 h = pRec->Handle();
        if (!storage || !h)
            break;
        const u32 size = storage->GetSize(h);
        const u32 n = size < VBEDIT_SCRIPT_PEEK ? size : VBEDIT_SCRIPT_PEEK;
        char head[VBEDIT_SCRIPT_PEEK];
        // GetSize returns only a number, so its failure is read from GetLastError before anything
        // is read from the storage.
        if (storage->GetLastError() != ERR_NOERR || !n || storage->Read(h, head, 0, n) != ERR_NOERR)
            break;
        char* out = s_text + std::strlen(kScriptPrefix);
        // A newline in the bytes read ends the text with "...", so "f(x)" followed by more lines
        // shows as "Script: f(x)...". At most 8 prefix characters, 63 others, the dots and the
        // terminator are written, 75 of the 100 bytes.
        for (u32 i = 0; i < n && head[i]; ++i) {
            if (head[i] == '\n') {
                std::strcpy(out, "...");
                return s_text;
            }
            *out++ = head[i];
        }
        *out = 0;
        break;
    }
    default:
        std::snprintf(s_text, sizeof s_text, "Type %hd, size %hd", static_cast<i16>(pRec->Type()),
                      static_cast<i16>(pRec->Size()));
        break;
    }
    return s_text;
}

int ParseVBValue(CContainer* pContainer, u32 dwNameId, const char* pszText)
{
    TVBRecord* rec = pContainer ? pContainer->FindById(dwNameId, 0) : nullptr;
    if (!rec || !pszText)
        return 0;
    // Four is the largest count in kNumberKinds, that of a rectangle.
    i32 v[4];
    switch (rec->Type()) {
    case VBT_LONG:
        if (!ReadNumbers(pszText, *NumberKind(VBT_LONG), v))
            return 0;
        // Numbers have a fixed size and are overwritten in place; a string may change its length
        // and so goes through SetById as a new record.
        WriteI32LE(rec->Payload(), v[0]);
        break;
    case VBT_POINT:
    case VBT_RECT: {
        const TNumberKind& kind = *NumberKind(rec->Type());
        if (!ReadNumbers(pszText, kind, v))
            return 0;
        // Part i lies at byte 2 * i, the same layout FormatVBValue reads. The cast loses nothing,
        // since ReadNumbers has kept each part within 16 bits.
        for (int i = 0; i < kind.count; ++i)
            WriteI16LE(rec->Payload() + 2 * i, static_cast<i16>(v[i]));
        break;
    }
    case VBT_STRING: {
        const size_t n = std::strlen(pszText);
        if (n > VBEDIT_STRING_MAX)
            return 0;
        u8 buf[VBEDIT_STRING_MAX + 5];
        // The size counts the 4-byte header, the text and its terminator: "Door" gives 4 + 5 = 9.
        // At 1,023 characters the record fills buf exactly.
        WriteU16LE(buf, static_cast<u16>(n + 5));
        WriteU16LE(buf + 2, VBT_STRING);
        std::memcpy(buf + 4, pszText, n + 1);
        if (pContainer->SetById(dwNameId, reinterpret_cast<const TVBRecord*>(buf)) != ERR_NOERR)
            return 0;
        break;
    }
    default:
        return 0;
    }
    pContainer->SetModified();
    return 1;
}

// These sentences repeat the limits of kNumberKinds and VBEDIT_STRING_MAX by hand, so a change
// there must be made here too.
const char* VBValueForm(u16 wType)
{
    switch (wType) {
    case VBT_LONG: return "An Int is one whole number from -2147483648 to 2147483647, for example 42.";
    case VBT_STRING: return "A Text has at most 1,023 characters.";
    case VBT_POINT: return "A Point is two whole numbers: x, y, each from -32768 to 32767, for example 10, 20.";
    case VBT_RECT:
        return "A Rect is four whole numbers: left, top, right, bottom, each from -32768 to 32767, for example 430, "
               "70, 530, 170.";
    default: return "";
    }
}

void MakeUniqueName(CContainer* pContainer, const char* pszBase, char (&out)[VBNAME_SIZE])
{
    std::snprintf(out, sizeof out, "%s", pszBase);
    // With "Door" and "Door (2)" taken, the result is "Door (3)". Each try is printed from pszBase
    // again, so it must not point into out.
    for (u32 n = 2; pContainer && pContainer->FindByName(out, 0); ++n)
        std::snprintf(out, sizeof out, "%s (%u)", pszBase, n);
}

void MakeUniqueNameSuffix(CContainer* pContainer, char* pszName, u32 dwSize)
{
    // The length is taken once, before any suffix, so each try overwrites the last: "Door(2)"
    // becomes "Door(3)", not "Door(2)(3)".
    const size_t base = std::strlen(pszName);
    if (base >= dwSize)
        return;
    for (u32 n = 2; pContainer && pContainer->FindByName(pszName, 0); ++n)
        if (std::snprintf(pszName + base, dwSize - base, "(%u)", n) >= static_cast<int>(dwSize - base))
            return;
}

const char* GetScriptDescr(CContainer* pContainer, const char* pszName)
{
    static char s_descr[VBEDIT_DESCR_MAX + 1];
    char key[VBNAME_SIZE + 8];
    std::snprintf(key, sizeof key, "%s Descr", pszName);
    // Copies a usable text into s_descr. A missing or too long one leaves the buffer as it was and
    // returns false, which sends the search on to the template.
    auto take = [](const char* text) {
        if (!text || std::strlen(text) > VBEDIT_DESCR_MAX)
            return false;
        std::strcpy(s_descr, text);
        return true;
    };
    s_descr[0] = 0;
    if (!pContainer || take(pContainer->GetString(key)))
        return s_descr;
    CValueBase* vb = g_pProject ? g_pProject->GetValueBase() : nullptr;
    if (CContainer* tmpl = g_pProject ? g_pProject->FindTemplate(pContainer) : nullptr) {
        take(tmpl->GetString(key));
        // Released only after take has copied the text, as the string belongs to the template's
        // container.
        if (vb)
            vb->ReleaseContainer(tmpl);
    }
    return s_descr;
}

ERR ImportVBIniReplacing(CContainer* pContainer, CHashIni* pIni)
{
    CVBContainer* target = KindCast<CVBContainer>(pContainer);
    CValueBase* vb = target ? target->GetValueBase() : nullptr;
    if (!vb || !pIni)
        return BADPARAMS;
    const u32 h = vb->NewContainer();
    if (!h)
        return ALLOCFAIL;
    CContainer* fresh = vb->GetContainer(h);
    if (!fresh) {
        // There is no container object to release yet, so the new handle is freed in the storage
        // directly.
        vb->GetStorage()->Free(h);
        return ALLOCFAIL;
    }
    ERR err = ImportVBIni(fresh, pIni);
    if (err == ERR_NOERR) {
        TVBRecord* r = nullptr;
        u32 id;
        while (target->Next(&r, &id) == ERR_NOERR) {
            target->RemoveById(id);
            // The record r pointed to has just been removed, so the next step starts again from
            // the first one left.
            r = nullptr;
        }
        r = nullptr;
        while (err == ERR_NOERR && fresh->Next(&r, &id) == ERR_NOERR) {
            err = target->SetById(id, r);
            // The fresh container lets go of its reference below; the moved
            // one takes its place.
            if (err == ERR_NOERR && r->Type() == VBT_CONTAINER)
                vb->AddRef(r->Handle());
        }
    }
    // Nothing refers to the fresh container: letting it go frees it with
    // whatever it still holds.
    vb->ReleaseContainer(fresh);
    vb->GetCache()->Purge(0);
    return err;
}
