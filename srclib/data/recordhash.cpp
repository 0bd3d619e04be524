/*
 * Hashes zero-terminated keys to 16 bits and stores records in a fixed array, probed slot by slot
 * from the hash position and wrapping at the end. Insertion looks the key up first, takes the next
 * free slot and makes it the head of the insertion chain; removal mends that chain and marks the
 * slot free. A rebuild replays the chain from its oldest end through insertion into a fresh array,
 * which also works out the probe limit anew.
 */
#include "srclib/data/recordhash.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

namespace {

// Sign-extends whether or not plain char is signed: byte 0xE9 becomes 0xFFE9, which adds as -23.
inline u16 Signed(const char* p) { return static_cast<u16>(static_cast<i16>(static_cast<i8>(*p))); }

}  // namespace

u16 HashSum16(const char* text, u16 start)
{
    u16 h = start;
    for (; *text; ++text)
        h = static_cast<u16>(h + Signed(text));
    return h;
}

u16 HashMul31_16(const char* text, u16 start)
{
    u16 h = start;
    for (; *text; ++text)
        h = static_cast<u16>(31u * h + Signed(text));
    return h;
}

u16 HashRotate16(const char* text, u16 start)
{
    u32 h = start;
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; ++p) {
        u32 a = *p < 0x80 ? 2u * *p : 0xFFFFu;
        // The mask cuts what the left shift leaves above bit 15. From start 0, "ab" gives 194,
        // then 97 + 194 + 196 = 487.
        h = (((h >> 1) | (h << 15)) + h + a) & 0xFFFFu;
    }
    return static_cast<u16>(h);
}

CRecordHashTable::CRecordHashTable(u16 wRecordSize, u16 wCapacity, u32 dwRebuild, THash16Func pfnHash)
    : m_dwRebuild(dwRebuild), m_pfnHash(pfnHash ? pfnHash : HashRotate16)
{
    if (wCapacity == 0xFFFF)
        wCapacity = 0xFFFE;
    // Above 0xFFFD the record plus its 2 link bytes would overflow the u16 slot size.
    if (wRecordSize == 0 || wCapacity == 0 || wRecordSize > 0xFFFD)
        return;
    m_wSlotSize = static_cast<u16>(wRecordSize + 2);
    u32 bytes = static_cast<u32>(m_wSlotSize) * wCapacity;  // below 2^32 for every u16 pair
    m_pSlots = static_cast<u8*>(g_pPtrPool->Alloc(bytes));
    if (!m_pSlots)
        return;
    // Gives every slot the link 0xFFFF, the free mark.
    MemSet(m_pSlots, 0xFF, bytes);
    m_wCapacity = wCapacity;
}

CRecordHashTable::~CRecordHashTable() { g_pPtrPool->Free(m_pSlots); }

u16 CRecordHashTable::Hash(const char* pKey)
{
    return m_wCapacity ? static_cast<u16>(m_pfnHash(pKey, 0) % m_wCapacity) : 0;
}

u16 CRecordHashTable::GetCount() { return m_wCount; }

u32 CRecordHashTable::Find(const char* pKey, void** ppRecord, u16* pSlot)
{
    if (!m_pSlots)
        return RHT_NOARRAY;
    if (!m_wCount)
        return RHT_NOTFOUND;
    // Free slots do not end the probe (removals leave no marks). Keys are
    // unique and every record lies within m_wMaxDistance of its hash slot, so
    // a miss stops there, or once every record has been looked at, instead
    // of going round the whole array.
    u32 seen = 0;
    u32 i = Hash(pKey);
    for (u32 n = 0; n <= m_wMaxDistance && seen < m_wCount; ++n, i = i + 1 == m_wCapacity ? 0 : i + 1) {
        if (LinkAt(i) == 0xFFFF)
            continue;
        ++seen;
        const char* key = reinterpret_cast<const char*>(SlotAt(i) + 2);
        if (StrCmp(pKey, key) == 0) {
            if (ppRecord)
                *ppRecord = SlotAt(i) + 2;
            if (pSlot)
                *pSlot = static_cast<u16>(i + 1);
            return RHT_OK;
        }
    }
    return RHT_NOTFOUND;
}

u32 CRecordHashTable::Insert(const void* pRecord, u16* pSlot)
{
    if (!m_pSlots)
        return RHT_NOARRAY;
    // Tested before the lookup, so a full table answers RHT_FULL even for a key it already holds.
    if (m_wCount == m_wCapacity)
        return RHT_FULL;
    const char* key = static_cast<const char*>(pRecord);
    if (Find(key, nullptr, nullptr) == RHT_OK)
        return RHT_EXISTS;
    u32 i = Hash(key);
    for (u32 n = 0; n < m_wCapacity; ++n, i = i + 1 == m_wCapacity ? 0 : i + 1) {
        if (LinkAt(i) != 0xFFFF)
            continue;
        // Find gives up beyond this distance, so it must cover every placement: at capacity 5, a
        // key hashed to index 4 that lands at index 0 lies at distance 1.
        if (n > m_wMaxDistance)
            m_wMaxDistance = static_cast<u16>(n);
        MemCpy(SlotAt(i) + 2, pRecord, m_wSlotSize - 2u);
        // The link takes the old head before the head moves on. Filling slot 3, then slot 1 of an
        // empty table leaves links 0 and 3, newest 1.
        SetLink(i, m_wNewest);
        m_wNewest = static_cast<u16>(i + 1);
        ++m_wCount;
        if (pSlot)
            *pSlot = m_wNewest;
        return RHT_OK;
    }
    return RHT_FULL;
}

u32 CRecordHashTable::Remove(const char* pKey)
{
    u16 slot = 0;
    u32 code = Find(pKey, nullptr, &slot);
    if (code != RHT_OK)
        return code;
    u16 link = LinkAt(slot - 1u);
    if (m_wNewest == slot) {
        m_wNewest = link;
    } else {
        // Links lead only to older records, so the one pointing at this slot must be found by a
        // walk from the newest.
        for (u16 cur = m_wNewest; cur; cur = LinkAt(cur - 1u))
            if (LinkAt(cur - 1u) == slot) {
                SetLink(cur - 1u, link);
                break;
            }
    }
    MemSet(SlotAt(slot - 1u), 0xFF, m_wSlotSize);
    if (--m_wCount == 0)
        m_wMaxDistance = 0;
    // The record is already gone here, whatever code the rebuild answers.
    return m_dwRebuild ? Rebuild() : RHT_OK;
}

u32 CRecordHashTable::RemoveNewest(u16 wCount)
{
    if (!m_pSlots)
        return RHT_NOARRAY;
    if (!m_wCount)
        return RHT_NOTFOUND;
    while (m_wCount != wCount && m_wCount != 0) {
        u16 slot = m_wNewest;
        m_wNewest = LinkAt(slot - 1u);
        MemSet(SlotAt(slot - 1u), 0xFF, m_wSlotSize);
        --m_wCount;
    }
    if (m_wCount == 0)
        m_wMaxDistance = 0;
    return m_dwRebuild ? Rebuild() : RHT_OK;
}

u32 CRecordHashTable::Rebuild()
{
    if (!m_pSlots)
        return RHT_NOARRAY;
    if (!m_wCount)
        return RHT_OK;
    u32 bytes = static_cast<u32>(m_wSlotSize) * m_wCapacity;
    u16* order = static_cast<u16*>(g_pPtrPool->Alloc(2u * m_wCount));
    u8* fresh = order ? static_cast<u8*>(g_pPtrPool->Alloc(bytes)) : nullptr;
    if (!fresh) {
        g_pPtrPool->Free(order);
        return RHT_NOMEM;
    }
    MemSet(fresh, 0xFF, bytes);
    u16 count = m_wCount;
    u32 k = count;
    // Filled from the back because the chain runs newest first. Testing k keeps a chain longer
    // than the count from writing before the array; a k left above 0 shows a short one.
    for (u16 cur = m_wNewest; cur && k; cur = LinkAt(cur - 1u))
        order[--k] = cur;  // oldest first

    u8* old = m_pSlots;
    u16 oldNewest = m_wNewest, oldDistance = m_wMaxDistance;
    // Insert works on the members, so the table must look empty over the fresh array while records
    // are still read from the old one.
    m_pSlots = fresh;
    m_wCount = 0;
    m_wNewest = 0;
    m_wMaxDistance = 0;
    u32 code = RHT_OK;
    for (u32 j = k; j < count && code == RHT_OK; ++j)
        if (Insert(old + (order[j] - 1u) * m_wSlotSize + 2, nullptr) != RHT_OK)
            code = RHT_REINSERT;
    if (code == RHT_OK && k != 0)
        code = RHT_REINSERT;  // the chain held fewer records than the count
    if (code != RHT_OK) {
        m_pSlots = old;
        m_wCount = count;
        m_wNewest = oldNewest;
        m_wMaxDistance = oldDistance;
        g_pPtrPool->Free(fresh);
    } else {
        g_pPtrPool->Free(old);
    }
    g_pPtrPool->Free(order);
    return code;
}

void CRecordHashTable::ForEach(TRecordFunc pfn, uintptr_t arg)
{
    if (!m_pSlots)
        return;
    for (u16 cur = m_wNewest; cur;) {
        // Read before the call, because removing the record overwrites its link with 0xFFFF.
        u16 next = LinkAt(cur - 1u);
        pfn(SlotAt(cur - 1u) + 2, arg);
        cur = next;
    }
}
