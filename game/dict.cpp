/*
 * Keeps named fixed-size values in one gapless slot array and finds them through two sets of hash
 * chains, one over the name and one over the value bytes. Init or Load must succeed before entries
 * can be stored; until then lookups find nothing. Changes to a stored entry are bracketed by
 * Unlink and Link, because both compute the buckets from the slot's current bytes. Load builds a
 * whole new state beside the current one and swaps it in, while Save writes the used slots as they
 * lie in memory.
 */
#include "game/dict.h"

#include <cstring>
#include <type_traits>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/data/containers.h"

IMPLEMENT_CLASS(CDict, CObject)
IMPLEMENT_CLASS(CHashDict, CDict)

namespace {

// A name given from outside, looked up only when it can be a stored name.
bool FitsField(const char* pszName)
{
    // The terminator must lie within the 64 bytes: a 63-character name passes with its zero in the
    // last one, a 64-character name fails.
    return std::memchr(pszName, 0, HDIC_NAMEFIELD) != nullptr;
}

}  // namespace

CHashDict::CHashDict(u32 dwBuckets, u32 dwGrowStep)
    : m_dwBuckets(dwBuckets ? dwBuckets : 1), m_dwGrow(dwGrowStep ? dwGrowStep : 1)
{
    // 8 buckets give mask 7; 12 give 0, which sends ValueBucket to the modulo. A single bucket
    // also gives 0, and h % 1 is still bucket 0.
    m_dwBucketMask = (m_dwBuckets & (m_dwBuckets - 1)) == 0 ? m_dwBuckets - 1 : 0;
    m_pNameHead = static_cast<u32*>(g_pPtrPool->Alloc(m_dwBuckets * 4));
    m_pValueHead = static_cast<u32*>(g_pPtrPool->Alloc(m_dwBuckets * 4));
    // A constructor cannot return an error, so a bucket count of 0 records the failure: Init and
    // Load then answer ALLOCFAIL, Put ERR_UNKNOWN, and lookups find nothing.
    if (!m_pNameHead || !m_pValueHead) {
        g_pPtrPool->Free(m_pNameHead);
        g_pPtrPool->Free(m_pValueHead);
        m_pNameHead = m_pValueHead = nullptr;
        m_dwBuckets = 0;
        return;
    }
    std::memset(m_pNameHead, 0, m_dwBuckets * 4);
    std::memset(m_pValueHead, 0, m_dwBuckets * 4);
}

CHashDict::~CHashDict()
{
    Release();
    g_pPtrPool->Free(m_pNameHead);
    g_pPtrPool->Free(m_pValueHead);
}

void CHashDict::Release()
{
    g_pPtrPool->Free(m_pSlots);
    g_pPtrPool->Free(m_pNameNext);
    g_pPtrPool->Free(m_pValueNext);
    m_pSlots = nullptr;
    m_pNameNext = m_pValueNext = nullptr;
    m_dwCapacity = 0;
    m_dwCount = 0;
    m_bCreated = FALSE;
    // The heads outlive the slots, so they are cleared here; otherwise they would index freed
    // blocks.
    if (m_dwBuckets) {
        std::memset(m_pNameHead, 0, m_dwBuckets * 4);
        std::memset(m_pValueHead, 0, m_dwBuckets * 4);
    }
}

u32 CHashDict::NameBucket(const char* pszName) const { return HashRotate(pszName, m_dwBuckets); }

// The bucket depends on all m_dwValueSize bytes, so a value must not be changed in place while its
// slot is linked.
u32 CHashDict::ValueBucket(const void* pValue) const
{
    // FNV-1a: ids that differ in their low bits alone spread over the buckets.
    u32 h = 2166136261u;
    const u8* p = static_cast<const u8*>(pValue);
    for (u32 i = 0; i < m_dwValueSize; ++i)
        h = (h ^ p[i]) * 16777619u;
    // The low bits of FNV-1a spread well enough for a mask.
    return m_dwBucketMask ? h & m_dwBucketMask : h % m_dwBuckets;
}

// Puts slot i at the front of both chains; its name and value must be in place already. With head
// 3 (slot 2), linking slot 4 stores 3 as its next link and 5 as the head.
void CHashDict::Link(u32 i)
{
    u32 b = NameBucket(NameAt(i));
    m_pNameNext[i] = m_pNameHead[b];
    m_pNameHead[b] = i + 1;
    b = ValueBucket(ValueAt(i));
    m_pValueNext[i] = m_pValueHead[b];
    m_pValueHead[b] = i + 1;
}

// Call this before the slot's name or value changes: with other bytes the search would start in
// the wrong bucket and the old link would stay behind.
void CHashDict::Unlink(u32 i)
{
    // pLink addresses the link that leads to the slot, be it the bucket head or another slot's
    // next link, so the first and later positions need no separate cases.
    auto unchain = [i](u32* pLink, u32* pNext) {
        while (*pLink && *pLink != i + 1)
            pLink = &pNext[*pLink - 1];
        if (*pLink)
            *pLink = pNext[i];
        pNext[i] = 0;
    };
    unchain(&m_pNameHead[NameBucket(NameAt(i))], m_pNameNext);
    unchain(&m_pValueHead[ValueBucket(ValueAt(i))], m_pValueNext);
}

bool CHashDict::Reindex()
{
    std::memset(m_pNameHead, 0, m_dwBuckets * 4);
    std::memset(m_pValueHead, 0, m_dwBuckets * 4);
    bool bUnique = true;
    // Inserted from the last, so that each chain runs in array order.
    for (u32 i = m_dwCount; i-- > 0;) {
        // Only slots above i are linked at this point, so a hit is a second entry of the same
        // name. IndexOf finds nothing unless m_bCreated is set, so the flag must be set before
        // this runs.
        if (IndexOf(NameAt(i)) != kNone)
            bUnique = false;
        Link(i);
    }
    return bUnique;
}

ERR CHashDict::Resize(u32 dwSlots)
{
    const bool bGrow = dwSlots > m_dwCapacity;
    // Each block to dwSlots items (freed at 0). A shrink that the pool could
    // not do leaves a larger block, which is no harm: nothing past the
    // capacity is read.
    auto resize = [&](auto*& p, u32 itemSize) {
        void* q = ResizeGranular(p, m_dwCapacity, dwSlots, 1, itemSize);
        // The new pointer is kept even if a later block fails to grow. The capacity is then still
        // the old one, so the larger blocks do no harm.
        if (q || !dwSlots)
            p = static_cast<std::remove_reference_t<decltype(p)>>(q);
        return q || !dwSlots || !bGrow;
    };
    if (!resize(m_pSlots, SlotSize()) || !resize(m_pNameNext, 4) || !resize(m_pValueNext, 4))
        return REALLOCFAIL;
    if (bGrow) {
        std::memset(Slot(m_dwCapacity), 0, static_cast<size_t>(dwSlots - m_dwCapacity) * SlotSize());
        std::memset(m_pNameNext + m_dwCapacity, 0, static_cast<size_t>(dwSlots - m_dwCapacity) * 4);
        std::memset(m_pValueNext + m_dwCapacity, 0, static_cast<size_t>(dwSlots - m_dwCapacity) * 4);
    }
    m_dwCapacity = dwSlots;
    return ERR_NOERR;
}

ERR CHashDict::Init(u32 dwValueSize)
{
    if (!m_dwBuckets)
        return ALLOCFAIL;
    // Computed in 64 bits so that the first block's byte count fits a u32; 4-byte values with a
    // step of 16 take 74 * 16 = 1184 bytes. A refusal here comes before Release and leaves the
    // contents alone.
    if ((static_cast<u64>(dwValueSize) + HDIC_OVERHEAD) * m_dwGrow > 0xFFFFFFFF)
        return ALLOCFAIL;
    Release();
    m_dwValueSize = dwValueSize;
    if (Resize(m_dwGrow) != ERR_NOERR) {
        Release();
        return ALLOCFAIL;
    }
    m_bCreated = TRUE;
    return ERR_NOERR;
}

// The index holds only until entries are removed or the table is reloaded, since Remove moves the
// last slot.
u32 CHashDict::IndexOf(const char* pszName) const
{
    if (!m_bCreated || !m_dwBuckets || !pszName || !FitsField(pszName))
        return kNone;
    for (u32 k = m_pNameHead[NameBucket(pszName)]; k; k = m_pNameNext[k - 1])
        if (std::strcmp(NameAt(k - 1), pszName) == 0)
            return k - 1;
    return kNone;
}

u32 CHashDict::FindValue(const void* pValue) const
{
    if (!m_bCreated || !m_dwBuckets || !pValue)
        return kNone;
    // Link adds at the front, so chain order is not array order, and the whole chain is searched
    // for the lowest index. If slots 2 and 5 hold the same value, the chain may give 5 first and 2
    // later; 2 is returned. kNone exceeds every index, so the first match is taken.
    u32 best = kNone;
    const u32 head = m_pValueHead[ValueBucket(pValue)];
    if (m_dwValueSize == 4) {
        // The name table's ids: compared as words, without a call per entry.
        const u32 v = ReadU32LE(pValue);
        for (u32 k = head; k; k = m_pValueNext[k - 1])
            if (k - 1 < best && ReadU32LE(ValueAt(k - 1)) == v)
                best = k - 1;
        return best;
    }
    for (u32 k = head; k; k = m_pValueNext[k - 1])
        if (k - 1 < best && std::memcmp(ValueAt(k - 1), pValue, m_dwValueSize) == 0)
            best = k - 1;
    return best;
}

ERR CHashDict::Put(const char* pszName, const void* pValue, void* pOldValue)
{
    if (!m_bCreated || !m_dwBuckets)
        return ERR_UNKNOWN;
    // An empty name could not be stepped past by Enumerate, which takes an
    // empty text as "from the first entry".
    if (!pszName || !pszName[0] || !FitsField(pszName) || std::strlen(pszName) >= HDIC_NAMEFIELD)
        return BADPARAMS;
    u32 i = IndexOf(pszName);
    if (i != kNone) {
        if (pOldValue)
            std::memcpy(pOldValue, ValueAt(i), m_dwValueSize);
        // Unlink needs the old value to find its bucket, so it comes before the copy.
        Unlink(i);
        std::memcpy(Slot(i) + HDIC_OVERHEAD, pValue, m_dwValueSize);
        Link(i);
        return ERR_NOERR;
    }
    // Capacity grows by one step when full, say from 16 to 32 with a step of 16; the check keeps
    // the sum from wrapping.
    if (m_dwCount == m_dwCapacity) {
        if (m_dwCapacity > 0xFFFFFFFF - m_dwGrow)
            return REALLOCFAIL;
        ERR err = Resize(m_dwCapacity + m_dwGrow);
        if (err != ERR_NOERR)
            return err;
    }
    i = m_dwCount;
    // Taken after Resize, which may have moved the block.
    u8* s = Slot(i);
    // Clearing the slot supplies the name's terminator and zero tail, as only the characters
    // themselves are copied.
    std::memset(s, 0, SlotSize());
    std::memcpy(s + HDIC_NAMEOFS, pszName, std::strlen(pszName));
    std::memcpy(s + HDIC_OVERHEAD, pValue, m_dwValueSize);
    WriteU16LE(s + HDIC_FLAGOFS, 1);
    ++m_dwCount;
    Link(i);
    return ERR_NOERR;
}

ERR CHashDict::Set(const char* pszName, const void* pValue)
{
    const u32 i = IndexOf(pszName);
    if (i == kNone)
        return NOTFOUND;
    Unlink(i);
    std::memcpy(Slot(i) + HDIC_OVERHEAD, pValue, m_dwValueSize);
    Link(i);
    return ERR_NOERR;
}

ERR CHashDict::Get(const char* pszName, void* pValue)
{
    const u32 i = IndexOf(pszName);
    if (i == kNone)
        return NOTFOUND;
    std::memcpy(pValue, ValueAt(i), m_dwValueSize);
    return ERR_NOERR;
}

ERR CHashDict::Remove(const char* pszName)
{
    const u32 i = IndexOf(pszName);
    if (i == kNone)
        return NOTFOUND;
    const u32 last = m_dwCount - 1;
    Unlink(i);
    if (i != last) {
        // The last entry is unlinked under its old index before its bytes move, then linked under
        // i. Removing B from A B C D leaves A D C, with the fourth slot zeroed.
        Unlink(last);
        std::memcpy(Slot(i), Slot(last), SlotSize());
        Link(i);
    }
    std::memset(Slot(last), 0, SlotSize());
    --m_dwCount;
    // One step is given back once a full step is free, but the first step is kept. With a step of
    // 16 and capacity 32, dropping from 17 entries to 16 shrinks it to 16.
    if (m_dwCapacity > m_dwGrow && m_dwCapacity - m_dwCount >= m_dwGrow)
        Resize(m_dwCapacity - m_dwGrow);
    return ERR_NOERR;
}

ERR CHashDict::Enumerate(char* pszName, u32 nNameSize, void* pValue, TDictEnumFunc pfn, uintptr_t arg)
{
    if (!m_dwCount)
        return NOTFOUND;
    u32 i = 0;
    if (pszName && nNameSize && pszName[0]) {
        // IndexOf may look through 64 bytes, more than the caller's buffer need hold, so the name
        // is first copied into a full-size field.
        char key[HDIC_NAMEFIELD];
        const u32 n = nNameSize < HDIC_NAMEFIELD ? nNameSize : HDIC_NAMEFIELD;
        const char* end = static_cast<const char*>(std::memchr(pszName, 0, n));
        if (!end)
            return NOTFOUND;
        std::memcpy(key, pszName, static_cast<size_t>(end - pszName) + 1);
        i = IndexOf(key);
        // A name no longer present ends the walk just as the last entry does, so removing the
        // current entry between calls stops a stepwise walk.
        if (i == kNone || i + 1 >= m_dwCount)
            return NOTFOUND;
        ++i;
    }
    for (; i < m_dwCount; ++i) {
        if (pValue)
            std::memcpy(pValue, ValueAt(i), m_dwValueSize);
        if (pszName && nNameSize)
            *StrNCpy(pszName, NameAt(i), nNameSize - 1) = 0;
        if (!pfn || pfn(NameAt(i), ValueAt(i), arg))
            return ERR_NOERR;
    }
    // A callback that never answers nonzero also ends here, after seeing each entry from the
    // starting point on.
    return NOTFOUND;
}

ERR CHashDict::Load(CFile* pFile)
{
    if (!pFile)
        return BADPARAMS;
    if (!m_dwBuckets)
        return ALLOCFAIL;
    u8 head[HDIC_HEADER];
    ERR err = pFile->Read(head, HDIC_HEADER, nullptr);
    if (err != ERR_NOERR)
        return err;
    if (std::memcmp(head, "HDIC", 4) != 0)
        return INVALIDFORMAT;
    const u32 dwEntry = ReadU32LE(head + 8), dwCount = ReadU32LE(head + 12);
    const u32 dwSize = pFile->GetSize(), dwPos = pFile->GetPos();
    const u64 bytes = static_cast<u64>(dwEntry) * dwCount;
    // The position is compared first because dwSize - dwPos would otherwise wrap.
    if (dwEntry < HDIC_OVERHEAD || dwPos > dwSize || bytes > dwSize - dwPos)
        return INVALIDFORMAT;
    // Rounds the count up to whole steps: 17 entries with a step of 16 give (17 + 15) / 16 * 16 =
    // 32. A count of 0 gives capacity 0 and no blocks, and the first Put then grows the table.
    const u64 capacity = (static_cast<u64>(dwCount) + m_dwGrow - 1) / m_dwGrow * m_dwGrow;
    if (capacity * dwEntry > 0xFFFFFFFF)
        return INVALIDFORMAT;

    // Read aside first, so that a bad block leaves the dictionary as it was.
    u8* pSlots = nullptr;
    u32 *pNameNext = nullptr, *pValueNext = nullptr;
    if (capacity) {
        pSlots = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(capacity * dwEntry)));
        pNameNext = static_cast<u32*>(g_pPtrPool->Alloc(static_cast<u32>(capacity * 4)));
        pValueNext = static_cast<u32*>(g_pPtrPool->Alloc(static_cast<u32>(capacity * 4)));
        if (!pSlots || !pNameNext || !pValueNext)
            err = ALLOCFAIL;
        if (err == ERR_NOERR) {
            std::memset(pSlots, 0, static_cast<size_t>(capacity * dwEntry));
            std::memset(pNameNext, 0, static_cast<size_t>(capacity * 4));
            std::memset(pValueNext, 0, static_cast<size_t>(capacity * 4));
            if (bytes)
                err = pFile->Read(pSlots, static_cast<u32>(bytes), nullptr);
        }
        // Names are checked before Reindex, whose hashing and strcmp rely on a terminator.
        for (u32 i = 0; err == ERR_NOERR && i < dwCount; ++i) {
            const u8* name = pSlots + static_cast<size_t>(i) * dwEntry + HDIC_NAMEOFS;
            if (!name[0] || !std::memchr(name, 0, HDIC_NAMEFIELD))
                err = INVALIDFORMAT;
        }
        if (err != ERR_NOERR) {
            g_pPtrPool->Free(pSlots);
            g_pPtrPool->Free(pNameNext);
            g_pPtrPool->Free(pValueNext);
            return err;
        }
    }
    struct TState {
        u8* pSlots;
        u32 *pNameNext, *pValueNext;
        u32 dwValueSize, dwCapacity, dwCount;
        BOOL bCreated;
    };
    // The old blocks stay owned by this copy until the new table proves free of duplicates.
    const TState old = {m_pSlots, m_pNameNext, m_pValueNext, m_dwValueSize, m_dwCapacity, m_dwCount, m_bCreated};
    auto install = [this](const TState& s) {
        m_pSlots = s.pSlots;
        m_pNameNext = s.pNameNext;
        m_pValueNext = s.pValueNext;
        m_dwValueSize = s.dwValueSize;
        m_dwCapacity = s.dwCapacity;
        m_dwCount = s.dwCount;
        m_bCreated = s.bCreated;
    };
    install({pSlots, pNameNext, pValueNext, dwEntry - HDIC_OVERHEAD, static_cast<u32>(capacity), dwCount, TRUE});
    for (u32 i = 0; i < dwCount; ++i)
        WriteU32LE(Slot(i), 0);
    // A name twice would make the step-by-step enumeration run in a circle.
    if (!Reindex()) {
        // The members now point at the new blocks, so Release frees those and not the old ones.
        // The second Reindex is needed because the bucket heads are shared by both states and were
        // overwritten.
        Release();
        install(old);
        Reindex();
        return INVALIDFORMAT;
    }
    g_pPtrPool->Free(old.pSlots);
    g_pPtrPool->Free(old.pNameNext);
    g_pPtrPool->Free(old.pValueNext);
    return ERR_NOERR;
}

ERR CHashDict::Save(CFile* pFile)
{
    if (!pFile)
        return BADPARAMS;
    u8 head[HDIC_HEADER];
    std::memcpy(head, "HDIC", 4);
    WriteU32LE(head + 4, HDIC_HEADER);
    // The value size is stored only as part of the entry size: 4-byte values write 74, from which
    // Load subtracts 70.
    WriteU32LE(head + 8, SlotSize());
    WriteU32LE(head + 12, m_dwCount);
    ERR err = pFile->Write(head, HDIC_HEADER, nullptr);
    // The chain links live beside the slots, so the slots are the stored
    // entries as they stand, their link fields 0.
    if (err == ERR_NOERR && m_dwCount)
        err = pFile->Write(m_pSlots, m_dwCount * SlotSize(), nullptr);
    return err;
}
