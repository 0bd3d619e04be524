/*
 * Loads, saves and releases inis, bitmaps and fonts by location text, through a chain of loaders
 * in which a type one loader does not handle goes on to the next. CDefRL does the file work;
 * CRLCache stands in front of another loader and remembers what that one made. A cache entry is
 * found by type and name on Load and by type and data pointer on Unload. While locked it is off
 * the m_Lru list and not charged to m_dwMem. Its last release either puts it on that list, where
 * Purge may drop it, or unloads it at once.
 */
#include "srclib/gfx/resload.h"

#include <cstddef>
#include <string>

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/replacefile.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/fontaa.h"
#include "srclib/gfx/fontsfnt.h"

CRL* g_pRLCache = nullptr;

// ---- CRL ----------------------------------------------------------------------

IMPLEMENT_GAME_CLASS(CRL, CObject)
IMPLEMENT_GAME_CLASS(CRLCache, CRL)

ERR CRL::Load(u32, const char*, void**, i32) { return ERR_NOTIMPLEMENTED; }
ERR CRL::Save(u32, const char*, void*, i32) { return ERR_NOTIMPLEMENTED; }
ERR CRL::Unload(u32, void**) { return ERR_NOTIMPLEMENTED; }
// Recurses down the chain until a loader that overrides it answers; the end of the chain gives 0.
u32 CRL::Forward() { return m_pNext ? m_pNext->Forward() : 0; }

TRLLocator CRL::ParseLocator(const char* pLocation)
{
    TRLLocator loc = {};
    if (!pLocation)
        return loc;
    const char* p = pLocation;
    auto piece = [](const char* from, const char* to) { return TRLPiece{from, static_cast<u32>(to - from)}; };
    auto isStop = [](char c, const char* stops) { return c && StrChr(stops, static_cast<u8>(c)); };

    // A colon makes a scheme only when it comes before the first slash or '#': "a/b:c" has none
    // and is all name.
    const char* q = p;
    while (*q && !isStop(*q, ":/#"))
        ++q;
    bool scheme = *q == ':';
    if (scheme) {
        loc.scheme = piece(p, q);
        p = q + 1;
    }
    // Host and folder only after a scheme or at a rooted start: a relative
    // path with folders is all name.
    if (scheme || !*pLocation || isStop(*pLocation, ":/#")) {
        if (p[0] == '/' && p[1] == '/') {
            const char* h = p + 2;
            q = h;
            while (*q && !isStop(*q, "/#"))
                ++q;
            loc.host = piece(h, q);
            p = q;
        }
        if (*p == '/') {
            // The folder runs through the last slash before any '#', so a slash inside the part
            // does not move it, and the name begins right where the folder ends.
            const char* lastSlash = p;
            for (q = p; *q && *q != '#'; ++q)
                if (*q == '/')
                    lastSlash = q;
            loc.dir = piece(p, lastSlash + 1);
            p = lastSlash + 1;
        }
    }
    q = p;
    while (*q && *q != '#')
        ++q;
    loc.name = piece(p, q);
    if (*q == '#')
        loc.part = piece(q + 1, q + 1 + StrLen(q + 1));
    return loc;
}

// ---- CDefRL -------------------------------------------------------------------

namespace {

// The file path of a locator: from its folder on (the host is ignored), or
// the whole locator up to the end of its name for a scheme other than
// "file".
std::string PathOf(const char* pLocation)
{
    TRLLocator loc = CRL::ParseLocator(pLocation);
    const char* end = loc.name.pText + loc.name.dwLength;
    const char* from = loc.dir.pText ? loc.dir.pText : loc.name.pText;
    if (loc.scheme.pText && !(loc.scheme.dwLength == 4 && MemCmp(loc.scheme.pText, "file", 4) == 0))
        from = pLocation;
    return std::string(from, end);
}

bool KnownType(u32 dwType)
{
#ifndef VARIANT_SETUP
    return dwType == RT_INI || dwType == RT_BITMAP || dwType == RT_FONT || dwType == RT_IMAGE;
#else
    return dwType == RT_INI || dwType == RT_BITMAP || dwType == RT_FONT;
#endif
}

ERR LoadFont(const char* pPath, void** ppResult)
{
    // The error starts as ERR_FILE and is checked for zero below, so that a null file is not
    // reported as success.
    ERR err = ERR_FILE;
    CFile* pFile = g_pfnFileOpen(pPath, FM_READ, &err);
    if (!pFile)
        return err ? err : ERR_FILE;
    CFont* pFont = nullptr;
#ifndef VARIANT_SETUP
    // The extension is compared as written: ".AAF" is no anti-aliased font.
    const char* dot = StrRChr(pPath, '.');
    if (dot && StrCmp(dot, ".aaf") == 0)
        pFont = new CAAFont;
#endif
    // Without a class chosen by extension the first four bytes decide. A file shorter than that
    // counts as a bitmap font. The seek back is needed because the font's own Read starts from the
    // file's current position.
    if (!pFont) {
        u8 sig[4] = {};
        u32 got = 0;
        err = pFile->Read(sig, 4, &got);
        if (!err)
            err = pFile->Seek(0, 0);
        if (err) {
            delete pFile;
            return err;
        }
        if (got == 4 && MemCmp(sig, "SFNT", 4) == 0)
            pFont = new CSFont;
        else
            pFont = new CBMPFont;
    }
    err = pFont->Read(pFile);
    delete pFile;
    if (err) {
        delete pFont;
        return err;
    }
    *ppResult = pFont;
    return ERR_NOERR;
}

}  // namespace

ERR CDefRL::Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint)
{
    // Other types go down the chain before the arguments are looked at; the checks below cover
    // only the types handled here.
    if (!KnownType(dwType))
        return m_pNextRL ? m_pNextRL->Load(dwType, pLocation, ppResult, nHint) : ERR_NOERR;
    if (!ppResult || !pLocation)
        return BADPARAMS;
#ifdef VARIANT_SETUP
    // The installer's loader takes "file:" locators as its saver does.
    std::string path = PathOf(pLocation);
    // The string is declared outside the switch because pLocation points into it until the method
    // returns.
    pLocation = path.c_str();
#endif
    switch (dwType) {
    case RT_INI: {
        // The ini's nodes come from a sized pool of its own; a file that
        // cannot be read leaves the ini empty, which is no failure.
        auto* pIni = new CHashIni(100, 1000, CHashIni::NewNodePool(), TRUE);
        *ppResult = pIni;
        pIni->Load(pLocation);
        return ERR_NOERR;
    }
#ifndef VARIANT_SETUP
    case RT_IMAGE: {
        // The file name ends at the parameters.
        const char* end = pLocation;
        // "ui.bmp,2;x" is cut to "ui.bmp" and then loaded as a plain bitmap by the RT_BITMAP case.
        while (*end && *end != ',' && *end != ';')
            ++end;
        if (static_cast<u32>(end - pLocation) > RL_MAXLOCATOR)
            return BUFFERTOOSMALL;
        std::string name(pLocation, end);
        return Load(RT_BITMAP, name.c_str(), ppResult, nHint);
    }
#endif
    case RT_BITMAP: {
        ERR err = ERR_NOERR;
        *ppResult = nullptr;
        *ppResult = BMPLoad(pLocation, &err, FALSE);
        return err;
    }
    default:
        return LoadFont(pLocation, ppResult);
    }
}

ERR CDefRL::Save(u32 dwType, const char* pLocation, void* pData, i32 nHint)
{
    if (dwType != RT_INI && dwType != RT_BITMAP && dwType != RT_FONT)
        return m_pNextRL ? m_pNextRL->Save(dwType, pLocation, pData, nHint) : ERR_NOERR;
    if (!pLocation || !pData)
        return BADPARAMS;
    std::string path = PathOf(pLocation);
    switch (dwType) {
    case RT_INI: return static_cast<CHashIni*>(pData)->Save(path.c_str());
    case RT_BITMAP: return BMPSave(path.c_str(), static_cast<CBitmap*>(pData), BL_BACKWARD);
    default:
        // The lambda captures nothing so that it can pass as a plain function pointer; the font
        // reaches it through the void* argument.
        return FSWriteReplacing(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE,
                                [](CFile* pFile, void* pFont) { return static_cast<CFont*>(pFont)->Write(pFile); },
                                pData);
    }
}

ERR CDefRL::Unload(u32 dwType, void** ppResource)
{
    // Releasing nothing is no error, so callers may unload a pointer that was already cleared.
    if (!ppResource || !*ppResource)
        return ERR_NOERR;
    // The void* carries no class, so dwType alone picks the destructor: it has to be the type the
    // resource was loaded with.
    switch (dwType) {
    case RT_INI: delete static_cast<CHashIni*>(*ppResource); break;
    case RT_BITMAP: delete static_cast<CBitmap*>(*ppResource); break;
    case RT_FONT: delete static_cast<CFont*>(*ppResource); break;
    default:
        // What the next loader made goes back to it.
        return m_pNextRL ? m_pNextRL->Unload(dwType, ppResource) : BADPARAMS;
    }
    *ppResource = nullptr;
    return ERR_NOERR;
}

// ---- CRLCache -----------------------------------------------------------------

struct TRLLocKey {
    u32 dwType;
    const char* pName;
};
struct TRLDataKey {
    u32 dwType;
    void* pData;
};

// An entry carries its own links and keys for the list and both tables, which reach them by
// offset. It must not be copied or moved: loc.pName points into the same entry's szName.
struct TRLEntry {
    u32 dwType;
    u32 dwSize;   // bytes charged, at least 1
    u16 wFlags;
    // 0 means the entry is on the m_Lru list; uncounted entries stay at 0.
    u16 wLockCount;
    void* pData;
    TRLEntry* pLruNext;
    TRLEntry* pLruPrev;
    void* pLocLink;
    void* pDataLink;
    TRLLocKey loc;    // the name points at szName
    TRLDataKey data;
    char szName[RL_MAXLOCATOR + 1];
};

namespace {

// Has to agree with CompareLoc: names that StrCmpI calls equal must land in the same bucket, or
// Find would miss them. The sum is taken in 64 bits so that adding the type cannot wrap; buckets
// must not be 0.
u32 HashLoc(const void* key, u32 buckets)
{
    auto* k = static_cast<const TRLLocKey*>(key);
    return static_cast<u32>((static_cast<u64>(HashSumI(k->pName, buckets)) + k->dwType) % buckets);
}

i16 CompareLoc(const void* a, const void* b)
{
    auto* x = static_cast<const TRLLocKey*>(a);
    auto* y = static_cast<const TRLLocKey*>(b);
    if (x->dwType != y->dwType)
        return x->dwType < y->dwType ? -1 : 1;
    return StrCmpI(x->pName, y->pName);
}

u32 HashData(const void* key, u32 buckets)
{
    auto* k = static_cast<const TRLDataKey*>(key);
    return static_cast<u32>((reinterpret_cast<uintptr_t>(k->pData) + k->dwType) % buckets);
}

// Pointers are compared as integers because ordering unrelated pointers directly is unspecified,
// and compared rather than subtracted because a difference would not fit the i16 result.
i16 CompareData(const void* a, const void* b)
{
    auto* x = static_cast<const TRLDataKey*>(a);
    auto* y = static_cast<const TRLDataKey*>(b);
    if (x->dwType != y->dwType)
        return x->dwType < y->dwType ? -1 : 1;
    if (x->pData != y->pData)
        return reinterpret_cast<uintptr_t>(x->pData) < reinterpret_cast<uintptr_t>(y->pData) ? -1 : 1;
    return 0;
}

bool TooLong(const char* pLocation) { return StrLen(pLocation) > RL_MAXLOCATOR; }

}  // namespace

// The offsets tell the list and the tables where in a TRLEntry their links and keys lie. A null
// pfnSize selects DefaultSize.
CRLCache::CRLCache(CRL* pChain, u32 dwBuckets, u32 dwLimit, PFNRLSIZE pfnSize)
    : CRL(pChain),
      m_Lru(nullptr, offsetof(TRLEntry, pLruNext), offsetof(TRLEntry, pLruPrev)),
      m_LocTable(dwBuckets, HashLoc, CompareLoc, nullptr, offsetof(TRLEntry, pLocLink), offsetof(TRLEntry, loc)),
      m_DataTable(dwBuckets, HashData, CompareData, nullptr, offsetof(TRLEntry, pDataLink),
                  offsetof(TRLEntry, data)),
      m_dwLimit(dwLimit),
      m_pfnSize(pfnSize ? pfnSize : DefaultSize)
{
    m_Pool.Setup(sizeof(TRLEntry), 50);
}

CRLCache::~CRLCache()
{
    Purge(0);
    // After Purge(0) only locked entries are left. They are listed from the data table, since an
    // entry flagged RLF_DROPPED is no longer in the name table.
    m_DataTable.ForEach(
        [](void* item, uintptr_t) {
            auto* e = static_cast<TRLEntry*>(item);
            TracePrintf("Locked resource (0x%08x, %u bytes): %s\n", e->dwType, e->dwSize, e->szName);
        },
        0);
    TracePrintf("RLCache ");
    // The entries go with the pool; the resources still locked are their
    // holders'.
    m_LocTable.RemoveAll();
    m_DataTable.RemoveAll();
    m_Lru.m_pFirst = m_Lru.m_pLast = nullptr;
    m_Lru.m_dwCount = 0;
}

TRLEntry* CRLCache::FindByName(u32 dwType, const char* pLocation)
{
    TRLLocKey key = {dwType, pLocation};
    return static_cast<TRLEntry*>(m_LocTable.Find(&key));
}

// Only looks: it takes no lock and leaves the entry's place in the list alone. The outputs may be
// null and stay untouched on a miss.
bool CRLCache::Peek(u32 dwType, const char* pLocation, u16* pwLocks, u16* pwFlags)
{
    TRLEntry* e = pLocation ? FindByName(dwType, pLocation) : nullptr;
    if (!e)
        return false;
    if (pwLocks)
        *pwLocks = e->wLockCount;
    if (pwFlags)
        *pwFlags = e->wFlags;
    return true;
}

// Fills an entry but links it nowhere; the caller puts it into the tables and, when unlocked, on
// the list. The caller must have refused names that are TooLong, because the copy into szName is
// not bounded.
TRLEntry* CRLCache::NewEntry(u32 dwType, const char* pLocation, void* pData, u32 dwSize, u16 wFlags)
{
    auto* e = static_cast<TRLEntry*>(m_Pool.Alloc(sizeof(TRLEntry)));
    if (!e)
        return nullptr;
    e->dwType = dwType;
    e->dwSize = dwSize ? dwSize : 1;
    e->wFlags = wFlags;
    e->wLockCount = 0;
    e->pData = pData;
    e->pLruNext = e->pLruPrev = nullptr;
    e->pLocLink = e->pDataLink = nullptr;
    StrCpy(e->szName, pLocation);
    // The key uses the entry's own copy of the name, as the caller's text may be gone by the next
    // lookup.
    e->loc = {dwType, e->szName};
    e->data = {dwType, pData};
    return e;
}

// With a limit of 1000 and an entry of 300 bytes the list is first cut to 700. An entry at or
// above the limit empties the list and then stays on it alone.
void CRLCache::Keep(TRLEntry* e)
{
    // Room is made before the entry joins the list, so that it is never
    // dropped by its own arrival.
    Purge(m_dwLimit > e->dwSize ? m_dwLimit - e->dwSize : 0);
    m_Lru.InsertAfter(e, nullptr);
    m_dwMem += e->dwSize;
}

// For unlocked entries only: it expects the entry on the list, charged to m_dwMem and present in
// both tables. The entry is freed last because the keys used for detaching lie inside it.
void CRLCache::Drop(TRLEntry* e)
{
    m_dwMem -= e->dwSize;
    m_Lru.Remove(e);
    m_LocTable.Detach(&e->loc, nullptr);
    m_DataTable.Detach(&e->data, nullptr);
    void* p = e->pData;
    if (m_pNext)
        m_pNext->Unload(e->dwType, &p);
    m_Pool.Free(e);
}

ERR CRLCache::Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint)
{
    if (!pLocation || !ppResult)
        return BADPARAMS;
    if (TooLong(pLocation))
        return BUFFERTOOSMALL;
    if (TRLEntry* e = FindByName(dwType, pLocation)) {
        // A resource that may not be shared and is in use is loaded a second time, past the cache.
        // Unload finds no entry for that copy and sends it down the chain as well.
        if ((e->wFlags & RLF_NOSHARE) && e->wLockCount)
            return m_pNext ? m_pNext->Load(dwType, pLocation, ppResult, nHint) : ERR_NOTIMPLEMENTED;
        *ppResult = e->pData;
        // Uncounted resources are handed out without a lock and stay on the list, so a Purge can
        // release them at any time.
        if (e->wFlags & RLF_UNCOUNTED)
            return ERR_NOERR;
        // The first lock takes the entry off the list and its bytes out of m_dwMem, so Purge can
        // neither see nor count it.
        if (e->wLockCount == 0) {
            m_Lru.Remove(e);
            m_dwMem -= e->dwSize;
        }
        ++e->wLockCount;
        return ERR_NOERR;
    }
    if (!m_pNext)
        return ERR_NOTIMPLEMENTED;
    if (ERR err = m_pNext->Load(dwType, pLocation, ppResult, nHint))
        return err;
    // The hint serves as the size when the size function leaves it unset, as DefaultSize does for
    // a null bitmap or font. A FALSE from that function means the resource is handed out uncached.
    u32 size = static_cast<u32>(nHint);
    u16 flags = 0;
    if (!m_pfnSize(dwType, *ppResult, &size, &flags))
        return ERR_NOERR;
    TRLEntry* e = NewEntry(dwType, pLocation, *ppResult, size, flags);
    if (!e)
        return ERR_NOERR;  // handed out uncached: its release goes to the chain
    if (flags & RLF_UNCOUNTED)
        Keep(e);
    else
        e->wLockCount = 1;
    m_DataTable.Insert(e);
    m_LocTable.Insert(e);
    return ERR_NOERR;
}

ERR CRLCache::Unload(u32 dwType, void** ppResource)
{
    if (!ppResource)
        return BADPARAMS;
    // The same pointer under another type is a different key and would not be found.
    TRLDataKey key = {dwType, *ppResource};
    auto* e = static_cast<TRLEntry*>(m_DataTable.Find(&key));
    if (!e)
        return m_pNext ? m_pNext->Unload(dwType, ppResource) : ERR_NOERR;
    // Uncounted resources stay the cache's until they are purged: a release
    // that freed one would leave the entry handing out freed memory.
    // A release without a lock would put the entry on the list twice.
    if ((e->wFlags & RLF_UNCOUNTED) || e->wLockCount == 0) {
        *ppResource = nullptr;
        return ERR_NOERR;
    }
    if (e->wLockCount > 1) {
        --e->wLockCount;
        return ERR_NOERR;
    }
    e->wLockCount = 0;
    // Too large to keep, asked to go, or dropped from the names while
    // locked: unloaded now.
    if (e->dwSize >= m_dwLimit || (e->wFlags & (RLF_UNLOADLAST | RLF_DROPPED))) {
        // A dropped entry has already left the name table. Detaching its key again could remove a
        // newer entry loaded under the same name.
        if (!(e->wFlags & RLF_DROPPED))
            m_LocTable.Detach(&e->loc, nullptr);
        m_DataTable.Detach(&e->data, nullptr);
        m_Pool.Free(e);
        return m_pNext ? m_pNext->Unload(dwType, ppResource) : ERR_NOERR;
    }
    Keep(e);
    *ppResource = nullptr;
    return ERR_NOERR;
}

// Drops from the front of the list until at most dwMem bytes remain: with three entries of 400
// bytes, Purge(700) goes from 1200 to 800 to 400. Locked entries are not on the list and survive.
// As each entry is charged at least 1 byte, Purge(0) empties the list.
ERR CRLCache::Purge(u32 dwMem)
{
    while (m_dwMem > dwMem && m_Lru.m_pFirst)
        Drop(static_cast<TRLEntry*>(m_Lru.m_pFirst));
    return ERR_NOERR;
}

// The cached copy would be out of date after the write, so it leaves the cache first, whether or
// not the save then succeeds. A locked one only loses its name: its holders keep it until the last
// release unloads it, while the next Load of that name reads the file again.
ERR CRLCache::Save(u32 dwType, const char* pLocation, void* pData, i32 nHint)
{
    if (pLocation && !TooLong(pLocation))
        if (TRLEntry* e = FindByName(dwType, pLocation)) {
            if (e->wLockCount) {
                e->wFlags |= RLF_DROPPED;
                m_LocTable.Detach(&e->loc, nullptr);
            } else {
                Drop(e);
            }
        }
    return m_pNext ? m_pNext->Save(dwType, pLocation, pData, nHint) : ERR_NOERR;
}

// Forgets a name without writing anything. Null, overlong and unknown names all answer NOTFOUND.
ERR CRLCache::Discard(u32 dwType, const char* pLocation)
{
    TRLEntry* e = pLocation && !TooLong(pLocation) ? FindByName(dwType, pLocation) : nullptr;
    if (!e)
        return NOTFOUND;
    if (e->wLockCount) {
        e->wFlags |= RLF_DROPPED | RLF_UNLOADLAST;
        m_LocTable.Detach(&e->loc, nullptr);
    } else {
        Drop(e);
    }
    return ERR_NOERR;
}

// Takes over a resource made elsewhere; when it goes, it is released through the next loader like
// a loaded one. After an error it still belongs to the caller. A wLockCount of 2 needs two Unload
// calls before the entry can be dropped.
ERR CRLCache::Insert(u32 dwType, const char* pLocation, void** ppResource, u32 dwSize, u16 wFlags, u16 wLockCount)
{
    if (!pLocation || !ppResource)
        return BADPARAMS;
    if (TooLong(pLocation))
        return BUFFERTOOSMALL;
    TRLEntry* e = NewEntry(dwType, pLocation, *ppResource, dwSize, wFlags);
    if (!e)
        return ALLOCFAIL;
    e->wLockCount = (wFlags & RLF_UNCOUNTED) ? 0 : wLockCount;
    if (e->wLockCount == 0)
        Keep(e);
    m_LocTable.Insert(e);
    m_DataTable.Insert(e);
    return ERR_NOERR;
}

BOOL CRLCache::DefaultSize(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags)
{
    switch (dwType) {
    // These types are charged a single byte and take no locks, so it is purging, not Unload, that
    // releases them.
    case 1:
    case 6:
        *pdwSize = 1;
        *pwFlags = RLF_UNCOUNTED;
        return TRUE;
    case RT_BITMAP:
        if (pResource)
            *pdwSize = static_cast<CBitmap*>(pResource)->m_dwSize + 26;
        *pwFlags = 0;
        return TRUE;
    case RT_FONT:
        if (pResource) {
            // A font is charged by its cells: 256 glyphs of 8 by 16 give 32768 + 566 = 33334. The
            // glyph count passes through u16 so that a negative stored value cannot turn into a
            // huge one.
            const TFontHeader& h = static_cast<CFont*>(pResource)->GetHeader();
            *pdwSize = static_cast<u32>(static_cast<u16>(h.nGlyphs)) * h.wCellWidth * h.wHeight + 566;
        }
        *pwFlags = 0;
        return TRUE;
    default: return FALSE;
    }
}
