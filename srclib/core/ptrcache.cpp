/*
 * Keeps a user's loaded objects as pool entries, each in a data index and, while it is named, in a
 * name index; unlocked ones are also on the LRU list. Insert fills an entry and AddEntry links it,
 * FindLock takes it off the list and raises its count, and Unlock puts it back or releases it.
 * Entries leave through Release, whether pushed out by Purge or removed by key. The total covers
 * locked and kept entries alike, the unlocked figure just those on the list, so list and figure
 * must change together.
 */
#include "srclib/core/ptrcache.h"

#include "srclib/core/primitives.h"
#include "srclib/files/file.h"

IMPLEMENT_CLASS(CPtrCache, CObject)

namespace {

// Characters without the terminator. The constructor's clamp and the stack buffer in FindByKey
// both rest on this value and must stay in step.
constexpr u32 kNameMax = 255;

const TCacheEntry* AsEntry(const void* p) { return static_cast<const TCacheEntry*>(p); }

// Names hash after case folding, as they compare without regard to case, so
// that two spellings of one name land in one chain.
u32 HashName(const void* key, u32 buckets)
{
    const TCacheEntry* e = AsEntry(key);
    return (HashSumI(e->pszName, buckets) + e->dwId + e->dwType) % buckets;
}

i16 CompareName(const void* a, const void* b)
{
    const TCacheEntry* x = AsEntry(a);
    const TCacheEntry* y = AsEntry(b);
    if (x->dwType != y->dwType)
        return x->dwType < y->dwType ? -1 : 1;
    if (x->dwId != y->dwId)
        return x->dwId < y->dwId ? -1 : 1;
    return StrCmpI(x->pszName, y->pszName);
}

// The data are addresses: a plain sum with the type would leave the buckets
// that alignment skips empty (three of four with 16-byte aligned objects), so
// the address is mixed first, high half included.
u32 HashData(const void* key, u32 buckets)
{
    const TCacheEntry* e = AsEntry(key);
    // Addresses 0x1000 and 0x1010 become 0x100 and 0x101 here, so neighbours differ in their
    // lowest bit. Widening to u64 first keeps the shift by 32 defined where an address has only 32
    // bits.
    u32 x = static_cast<u32>(e->data >> 4) ^ static_cast<u32>(static_cast<u64>(e->data) >> 32);
    x *= 0x9E3779B1u;
    x ^= x >> 15;
    return (x + e->dwType) % buckets;
}

i16 CompareData(const void* a, const void* b)
{
    const TCacheEntry* x = AsEntry(a);
    const TCacheEntry* y = AsEntry(b);
    if (x->dwType != y->dwType)
        return x->dwType < y->dwType ? -1 : 1;
    if (x->data != y->data)
        return x->data < y->data ? -1 : 1;
    return 0;
}

template <class Match>
TCacheEntry* FindInChain(const CHashTable& index, const TCacheEntry* key, Match match)
{
    if (!index.m_ppBuckets)
        return nullptr;
    // The bucket is computed exactly as in Unlink; both must agree with where the index puts an
    // item, or entries would be missed. The link is read at the index's own offset, since one
    // entry sits in two chains.
    void* item = index.m_ppBuckets[index.m_pfnHash(key, index.m_dwBuckets) % index.m_dwBuckets];
    while (item) {
        auto* e = static_cast<TCacheEntry*>(item);
        if (match(e))
            return e;
        item = *reinterpret_cast<void**>(static_cast<u8*>(item) + index.m_dwLinkOffset);
    }
    return nullptr;
}

}  // namespace

// A bucket count of 0 becomes 1, so the hash never divides by zero. The name size is held to 1
// through 256, where 1 leaves room for the terminator alone.
CPtrCache::CPtrCache(u32 dwBuckets, u32 dwByteLimit, u32 dwKeepLimit, u32 dwNameSize, TCacheReleaseFunc pfnRelease)
    : m_lru(nullptr, offsetof(TCacheEntry, pNext), offsetof(TCacheEntry, pPrev)),
      m_nameIndex(dwBuckets ? dwBuckets : 1, HashName, CompareName, nullptr, offsetof(TCacheEntry, pNameLink), 0),
      m_dataIndex(dwBuckets ? dwBuckets : 1, HashData, CompareData, nullptr, offsetof(TCacheEntry, pDataLink), 0),
      m_dwLimit(dwByteLimit), m_dwKeepLimit(dwKeepLimit), m_pfnRelease(pfnRelease),
      m_dwNameSize(dwNameSize ? (dwNameSize > kNameMax + 1 ? kNameMax + 1 : dwNameSize) : 1)
{
    // The name is stored in the entry's own block, past the end of the one-character array, so the
    // block size has to include the full name size.
    m_pool.Setup(static_cast<u32>(offsetof(TCacheEntry, szName)) + m_dwNameSize, 50);
}

CPtrCache::~CPtrCache()
{
    while (m_lru.m_pFirst)
        Release(static_cast<TCacheEntry*>(m_lru.m_pFirst), TRUE);
    // Locked entries stay their users' business; their blocks go with the pool.
}

void CPtrCache::Unlink(CHashTable& index, TCacheEntry* e)
{
    if (!index.m_ppBuckets)
        return;
    // link points at the pointer that leads to the current item, so the chain's head and its later
    // items are unhooked the same way. Items are matched by address, as another entry may have an
    // equal key.
    void** link = &index.m_ppBuckets[index.m_pfnHash(e, index.m_dwBuckets) % index.m_dwBuckets];
    while (*link) {
        void* item = *link;
        void** next = reinterpret_cast<void**>(static_cast<u8*>(item) + index.m_dwLinkOffset);
        if (item == e) {
            *link = *next;
            *next = nullptr;
            --index.m_dwCount;
            return;
        }
        link = next;
    }
}

// bKept must be TRUE exactly when the entry is on the LRU list, since it decides whether list and
// unlocked bytes are adjusted.
void CPtrCache::Release(TCacheEntry* e, BOOL bKept)
{
    if (bKept) {
        m_lru.Remove(e);
        m_dwUnlocked -= e->dwSize;
    }
    Unlink(m_nameIndex, e);
    Unlink(m_dataIndex, e);
    m_dwTotal -= e->dwSize;
    // Type and data are copied out because the entry's block is gone before the routine runs. By
    // then the cache no longer holds the entry in its indexes or totals.
    u32 type = e->dwType;
    uintptr_t data = e->data;
    m_pool.Free(e);
    if (m_pfnRelease)
        m_pfnRelease(type, data);
}

ERR CPtrCache::Insert(u32 dwType, u32 dwId, const char* pszName, uintptr_t data, u32 dwSize, u16 wFlags,
                      u16 wLocks)
{
    auto* e = static_cast<TCacheEntry*>(m_pool.Alloc(0xFFFFFFFF));
    if (!e)
        return NOTENOUGHMEM;
    e->dwType = dwType;
    e->dwId = dwId;
    e->data = data;
    e->dwSize = dwSize;
    e->wFlags = wFlags;
    e->wLocks = wLocks;
    e->pNext = e->pPrev = nullptr;
    e->pNameLink = e->pDataLink = nullptr;
    u32 n = 0;
    // With a name size of 4, "abcdef" is stored as "abc". A null name is stored as an empty one.
    if (pszName)
        for (; n + 1 < m_dwNameSize && pszName[n]; ++n)
            e->szName[n] = pszName[n];
    e->szName[n] = 0;
    e->pszName = e->szName;
    AddEntry(e);
    return ERR_NOERR;
}

void CPtrCache::AddEntry(TCacheEntry* e)
{
    m_dwTotal += e->dwSize;
    if (!(e->wFlags & PCF_UNNAMED))
        m_nameIndex.Insert(e);
    // Unlock finds entries by their data, so every entry goes into the data
    // index, also one that arrives unlocked.
    m_dataIndex.Insert(e);
    // A locked newcomer pushes nothing out, so the total may pass the byte limit here.
    if (e->wLocks > 0)
        return;
    m_lru.InsertAfter(e, nullptr);
    m_dwUnlocked += e->dwSize;
    // Limit less total plus unlocked is the limit less the locked bytes: 1000 - 700 + 200 = 500.
    // The purge below may release the new entry itself, so e must not be used after it.
    i32 room = static_cast<i32>(m_dwLimit - m_dwTotal + m_dwUnlocked);
    if (room > 0)
        Purge(static_cast<u32>(room) < m_dwKeepLimit ? static_cast<u32>(room) : m_dwKeepLimit);
    else
        Purge(0);
}

TCacheEntry* CPtrCache::FindByKey(u32 dwType, u32 dwId, const char* pszName)
{
    // The name is cut as Insert cuts it, so that an entry is found under the
    // name it was inserted with.
    char name[kNameMax + 1];
    u32 n = 0;
    if (pszName)
        for (; n + 1 < m_dwNameSize && pszName[n]; ++n)
            name[n] = pszName[n];
    name[n] = 0;
    // Only the fields the name hash reads are filled in; the rest of this key stays unset and must
    // not be read.
    TCacheEntry key;
    key.dwType = dwType;
    key.dwId = dwId;
    key.pszName = name;
    // The chain is walked here with the comparison inline: the same first
    // match as the index's own Find, without a call per entry.
    return FindInChain(m_nameIndex, &key, [&](const TCacheEntry* e) {
        // A lookup without a name matches only an entry whose name is empty, not just any entry
        // with that type and id.
        return e->dwType == dwType && e->dwId == dwId &&
               (name[0] ? StrCmpI(e->pszName, name) == 0 : e->pszName[0] == 0);
    });
}

TCacheEntry* CPtrCache::FindByData(u32 dwType, uintptr_t data)
{
    TCacheEntry key;
    key.dwType = dwType;
    key.data = data;
    return FindInChain(m_dataIndex, &key, [&](const TCacheEntry* e) { return e->data == data && e->dwType == dwType; });
}

ERR CPtrCache::LockEntry(TCacheEntry* e, uintptr_t* pData)
{
    if (!e)
        return NOTFOUND;
    // The first lock takes the entry off the LRU list, which puts it out of Purge's reach.
    if (e->wLocks == 0) {
        m_lru.Remove(e);
        m_dwUnlocked -= e->dwSize;
    }
    // The count stops at 0xFFFF, because wrapping to 0 would make a locked entry look kept.
    if (e->wLocks != 0xFFFF)
        ++e->wLocks;
    if (pData)
        *pData = e->data;
    return ERR_NOERR;
}

ERR CPtrCache::FindLock(u32 dwType, u32 dwId, const char* pszName, uintptr_t* pData)
{
    return LockEntry(FindByKey(dwType, dwId, pszName), pData);
}

ERR CPtrCache::Unlock(u32 dwType, uintptr_t data)
{
    TCacheEntry* e = FindByData(dwType, data);
    // A kept entry holds no lock that could be dropped.
    if (!e || e->wLocks == 0)
        return NOTFOUND;
    if (--e->wLocks > 0)
        return ERR_NOERR;
    if (m_dwLimit > m_dwTotal && m_dwKeepLimit > e->dwSize && !(e->wFlags & (PCF_UNNAMED | PCF_RELEASE))) {
        // The purge runs while the entry is still off the LRU list, so it cannot release the very
        // entry being kept.
        Purge(m_dwKeepLimit - e->dwSize);
        m_lru.InsertAfter(e, nullptr);
        m_dwUnlocked += e->dwSize;
        return ERR_NOERR;
    }
    // FALSE, because a locked entry was neither on the list nor in the unlocked bytes.
    Release(e, FALSE);
    return ERR_NOERR;
}

ERR CPtrCache::Purge(u32 dwLimit)
{
    // With 900 bytes in total, 600 of them locked, and kept entries of 100 and then 200, a limit
    // of 700 releases both: 900, 800, 600. The list is read afresh each round, as Release changes
    // it.
    while (m_dwTotal > dwLimit && m_lru.m_pFirst)
        Release(static_cast<TCacheEntry*>(m_lru.m_pFirst), TRUE);
    return ERR_NOERR;
}

ERR CPtrCache::RemoveEntry(TCacheEntry* e)
{
    if (!e)
        return NOTFOUND;
    // A locked entry loses its name at once, so lookups by key miss it, but it stays in the data
    // index for its holders' Unlock. The flags then make the last unlock release it.
    if (e->wLocks > 0) {
        Unlink(m_nameIndex, e);
        e->wFlags |= PCF_UNNAMED | PCF_RELEASE;
        return ERR_NOERR;
    }
    Release(e, TRUE);
    return ERR_NOERR;
}

ERR CPtrCache::FindRemove(u32 dwType, u32 dwId, const char* pszName)
{
    return RemoveEntry(FindByKey(dwType, dwId, pszName));
}

void CPtrCache::ForEach(TCacheEntryFunc pfn, uintptr_t arg)
{
    for (void* p = m_lru.m_pFirst; p; p = static_cast<TCacheEntry*>(p)->pNext)
        pfn(static_cast<TCacheEntry*>(p), arg);
    // The index passes its callback a single word, so routine and argument travel together behind
    // the address of this local.
    struct Call {
        TCacheEntryFunc pfn;
        uintptr_t arg;
    } call{pfn, arg};
    m_dataIndex.ForEach(
        [](void* item, uintptr_t c) {
            const Call* k = reinterpret_cast<const Call*>(c);
            k->pfn(static_cast<TCacheEntry*>(item), k->arg);
        },
        reinterpret_cast<uintptr_t>(&call));
}
