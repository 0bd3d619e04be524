// Resource loaders and their cache.
//
// Resources (ini files, bitmaps, fonts; in the game also animations and
// sounds) are asked for by a type number and a locator string. A chain of
// loaders answers: each CRL makes the types it knows and passes the others
// on. In front of the chain the CRLCache hands out a resource already loaded,
// counts its locks, and keeps resources nobody holds any more up to a byte
// limit, dropping the least recently released first. g_pRLCache is the
// front of the program's chain.
//
// A locator is "scheme:" "//host" "/dir/" "name" "#part", every piece
// optional; the cache matches locators without regard to the case of A-Z.
// Cached locators are kept whole: one of 256 characters or more is refused
// (BUFFERTOOSMALL) rather than cut, so two never share an entry.
#pragma once

#include "srclib/core/object.h"
#include "srclib/core/ptrpool.h"
#include "srclib/data/containers.h"

// Resource types.
inline constexpr u32 RT_INI = 7;      // a CHashIni (never cached)
inline constexpr u32 RT_BITMAP = 9;   // a CBitmap read with BMPLoad
inline constexpr u32 RT_FONT = 10;    // a CFont: anti-aliased, "SFNT" or bitmap font, by the file
inline constexpr u32 RT_IMAGE = 25;   // a CBitmap from "file,parameters"; given back as RT_BITMAP

// The longest locator (and type-25 file name) the cache and loader keep.
inline constexpr u32 RL_MAXLOCATOR = 255;

// Pieces of a locator: pointers into the locator itself, 0 when absent.
struct TRLPiece {
    const char* pText;
    u32 dwLength;
};
struct TRLLocator {
    TRLPiece scheme;  // before the first ':' that comes before any '/' or '#'
    TRLPiece host;    // after "//", up to the next '/', '#' or the end
    TRLPiece dir;     // from the first '/' to the last '/' before the '#', inclusive
    TRLPiece name;    // the rest up to the '#'
    TRLPiece part;    // after the '#'
};

// ---- CRL ----------------------------------------------------------------------

// A CObject in the game's library; in the setup's only counted as object
// memory.
class CRL : public virtual CGameObject<TCountedNew> {
    DECLARE_GAME_CLASS(CRL)
public:
    explicit CRL(CRL* pNext = nullptr) : m_pNext(pNext) {}
    virtual ~CRL() = default;
    CRL(const CRL&) = delete;
    CRL& operator=(const CRL&) = delete;

    // Makes (or, on the cache, locks) the resource; *ppResult receives it.
    // The hint (callers pass -1) travels down the chain unchanged.
    virtual ERR Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint);
    virtual ERR Save(u32 dwType, const char* pLocation, void* pData, i32 nHint);
    // Frees (or, on the cache, releases one lock of) the resource and clears
    // the caller's pointer.
    virtual ERR Unload(u32 dwType, void** ppResource);
    // What the next loader answers; 0 at the end of the chain.
    virtual u32 Forward();

    static TRLLocator ParseLocator(const char* pLocation);

    CRL* m_pNext;  // the loader behind this one
};

// ---- CDefRL -------------------------------------------------------------------

// Ini files, bitmaps and fonts from files; other types go to its own next
// loader (the CRL part's m_pNext stays null).
class CDefRL : public CRL {
public:
    explicit CDefRL(CRL* pNext = nullptr) : CRL(nullptr), m_pNextRL(pNext) {}

    // Inis load whatever the file holds (an unreadable file gives an empty
    // ini); bitmaps give BMPLoad's error; a font file that cannot be opened
    // or read gives that error and no font.
    ERR Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint) override;
    // The path is the locator from its folder on (or the whole locator for a
    // scheme other than "file"). Bitmaps and fonts are written beside the
    // old file and put in its place; every failure is reported.
    ERR Save(u32 dwType, const char* pLocation, void* pData, i32 nHint) override;
    // A type it does not make goes to the next loader; BADPARAMS without one.
    ERR Unload(u32 dwType, void** ppResource) override;

    CRL* GetNextLoader() const { return m_pNextRL; }

private:
    CRL* m_pNextRL;
};

// ---- CRLCache -----------------------------------------------------------------

// Entry flags.
enum : u16 {
    RLF_UNCOUNTED = 1,    // not lock-counted: on the LRU list at once, freed only by purging
    RLF_DROPPED = 2,      // no longer findable by name; gone at its last release
    RLF_UNLOADLAST = 4,   // unloaded at its last release
    RLF_NOSHARE = 8,      // further locks while locked go to the chain
};

// Whether a resource is cached, with the bytes charged and its flags.
using PFNRLSIZE = BOOL (*)(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags);

struct TRLEntry;

class CRLCache : public CRL {
    DECLARE_GAME_CLASS(CRLCache)
public:
    CRLCache(CRL* pChain, u32 dwBuckets, u32 dwLimit, PFNRLSIZE pfnSize);
    // Purges what is unlocked and reports what is still locked to the trace;
    // locked resources belong to their holders. The chain is its owner's.
    ~CRLCache() override;

    ERR Load(u32 dwType, const char* pLocation, void** ppResult, i32 nHint) override;
    // Drops any cached copy, then saves through the chain.
    ERR Save(u32 dwType, const char* pLocation, void* pData, i32 nHint) override;
    // Gives back one lock; the caller's pointer is cleared with the last.
    ERR Unload(u32 dwType, void** ppResource) override;

    // Releases unlocked resources, least recently released first, until at
    // most dwMem bytes are kept.
    ERR Purge(u32 dwMem);
    // Drops one resource now, or at its last release when locked.
    ERR Discard(u32 dwType, const char* pLocation);
    // Enters a resource loaded elsewhere.
    ERR Insert(u32 dwType, const char* pLocation, void** ppResource, u32 dwSize, u16 wFlags, u16 wLockCount);

    // Types 1 and 6: 1 byte, uncounted; 9: the pixel bytes + 26; 10: glyph
    // count x cell width x height + 566; nothing else is cached.
    static BOOL DefaultSize(u32 dwType, void* pResource, u32* pdwSize, u16* pwFlags);

    // Bytes of the unlocked resources kept.
    u32 GetMem() const { return m_dwMem; }
    u32 GetLimit() const { return m_dwLimit; }
    // Lock count and flags of the entry findable by type and locator; false
    // when there is none.
    bool Peek(u32 dwType, const char* pLocation, u16* pwLocks, u16* pwFlags);

private:
    TRLEntry* NewEntry(u32 dwType, const char* pLocation, void* pData, u32 dwSize, u16 wFlags);
    TRLEntry* FindByName(u32 dwType, const char* pLocation);
    // Onto the LRU list after purging room for it.
    void Keep(TRLEntry* e);
    // An unlocked entry out of every list, its resource unloaded.
    void Drop(TRLEntry* e);

    FSPtrPool m_Pool;
    CDList m_Lru;
    CHashTable m_LocTable;
    CHashTable m_DataTable;
    u32 m_dwMem = 0;
    u32 m_dwLimit;
    PFNRLSIZE m_pfnSize;
};

extern CRL* g_pRLCache;
