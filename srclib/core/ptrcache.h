// A cache of objects that its user has loaded, found by a key (type, id,
// name) or by the object itself (type, data). Every entry has a lock count;
// an entry whose last lock goes stays cached, least recently used first,
// while the cache is within its byte budget, and goes back to its user
// through the release routine when it is pushed out. Nothing of it is
// stored: the data words are the user's pointers.
//
// An entry is locked (in both indexes, out of the LRU list), kept (lock
// count 0, in both indexes and in the LRU list) or gone. An entry inserted
// with a lock count of 0 is kept at once, in both indexes like any other, so
// that a later lock can be undone by Unlock; flag bit 0 has no meaning here.
// Names compare without regard to case and hash after case folding, so two
// spellings of a name are one key.
#pragma once

#include "srclib/core/object.h"
#include "srclib/core/ptrpool.h"
#include "srclib/data/containers.h"

// Entry flags.
inline constexpr u16 PCF_UNNAMED = 0x2;   // the entry has left the name index
inline constexpr u16 PCF_RELEASE = 0x4;   // released at its last unlock

// The key part comes first, so an entry's first u32 is its type.
struct TCacheEntry {
    u32 dwType;
    u32 dwId;
    const char* pszName;  // the entry's own copy (szName below)
    uintptr_t data;
    u32 dwSize;  // the object's size as the inserter counts it
    u16 wFlags;
    u16 wLocks;
    TCacheEntry* pNext;  // LRU list
    TCacheEntry* pPrev;
    void* pNameLink;
    void* pDataLink;
    char szName[1];  // name size bytes at most, terminator included
};

using TCacheReleaseFunc = void (*)(u32 dwType, uintptr_t data);
using TCacheEntryFunc = void (*)(TCacheEntry* pEntry, uintptr_t arg);

class CPtrCache : public virtual CObject {
    DECLARE_CLASS(CPtrCache, 0)
public:
    // Names are cut to name size - 1 characters and to 255.
    CPtrCache(u32 dwBuckets, u32 dwByteLimit, u32 dwKeepLimit, u32 dwNameSize, TCacheReleaseFunc pfnRelease);
    // Releases the kept entries; locked ones are not handed to the routine.
    ~CPtrCache();
    CPtrCache(const CPtrCache&) = delete;
    CPtrCache& operator=(const CPtrCache&) = delete;

    // NOTENOUGHMEM when no entry can be had (nothing is cached then and the
    // object stays the caller's).
    ERR Insert(u32 dwType, u32 dwId, const char* pszName, uintptr_t data, u32 dwSize, u16 wFlags, u16 wLocks);
    // NOTFOUND, or the entry's data with its lock count raised.
    ERR FindLock(u32 dwType, u32 dwId, const char* pszName, uintptr_t* pData);
    ERR Unlock(u32 dwType, uintptr_t data);
    // Releases kept entries, least recently used first, until the total is
    // at most the limit or no kept entry is left.
    ERR Purge(u32 dwLimit);
    ERR FindRemove(u32 dwType, u32 dwId, const char* pszName);
    // The LRU list from the least recently used, then the data index: a
    // kept entry is visited twice. The routine must not change the cache.
    void ForEach(TCacheEntryFunc pfn, uintptr_t arg);

    TCacheEntry* FindByKey(u32 dwType, u32 dwId, const char* pszName);
    TCacheEntry* FindByData(u32 dwType, uintptr_t data);

    u32 GetTotalBytes() const { return m_dwTotal; }
    u32 GetUnlockedBytes() const { return m_dwUnlocked; }
    u32 GetKeptCount() const { return m_lru.m_dwCount; }
    u32 GetEntryCount() const { return m_dataIndex.m_dwCount; }
    TCacheEntry* GetFirstKept() const { return static_cast<TCacheEntry*>(m_lru.m_pFirst); }

private:
    void AddEntry(TCacheEntry* e);
    ERR LockEntry(TCacheEntry* e, uintptr_t* pData);
    ERR RemoveEntry(TCacheEntry* e);
    // Out of both indexes (and the LRU list for a kept entry), back to the
    // pool, then to the release routine.
    void Release(TCacheEntry* e, BOOL bKept);
    // Takes exactly this entry out of the index (keys may repeat); nothing
    // when it is not there.
    static void Unlink(CHashTable& index, TCacheEntry* e);

    FSPtrPool m_pool;
    CDList m_lru;
    CHashTable m_nameIndex;
    CHashTable m_dataIndex;
    u32 m_dwTotal = 0;
    u32 m_dwLimit;
    u32 m_dwUnlocked = 0;
    u32 m_dwKeepLimit;
    TCacheReleaseFunc m_pfnRelease;
    u32 m_dwNameSize;
};
