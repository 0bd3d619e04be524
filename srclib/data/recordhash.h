// 16-bit string hashes and the record hash table: fixed-size records, each
// beginning with its zero-terminated key, kept in one slot array with open
// addressing and chained in the order of insertion, so that the newest
// records can be dropped again down to an earlier count (the script
// preprocessor's macro table works this way).
//
// A slot is a u16 link followed by the record. 0xFFFF marks a free slot; in
// a slot in use the link names (1-based) the record inserted just before
// it, 0 for the oldest. Nothing of the table is stored in a file.
#pragma once

#include "srclib/core/types.h"

// Each byte is taken as a signed 8-bit value, arithmetic is modulo 65536,
// and an empty text gives the start value.
u16 HashSum16(const char* text, u16 start);     // h = h + c
u16 HashMul31_16(const char* text, u16 start);  // h = 31 h + c
// h = (h rotated right by one within 16 bits) + h + a, where a is 2c for the
// bytes 0x01 to 0x7F and 0xFFFF for the bytes from 0x80 up.
u16 HashRotate16(const char* text, u16 start);

using THash16Func = u16 (*)(const char* text, u16 start);
using TRecordFunc = void (*)(void* record, uintptr_t arg);

// Result codes of the record hash table.
inline constexpr u32 RHT_OK = 0;
inline constexpr u32 RHT_NOARRAY = 0x8040001;
inline constexpr u32 RHT_NOTFOUND = 0x8040002;  // also: the table is empty
inline constexpr u32 RHT_FULL = 0x8040003;
inline constexpr u32 RHT_EXISTS = 0x8040004;
inline constexpr u32 RHT_REINSERT = 0x8040005;  // a record failed to go back in during a rebuild
inline constexpr u32 RHT_NOMEM = 0x8040006;     // a rebuild found no memory; nothing changed

class CRecordHashTable {
public:
    // Capacity 65535 is taken as 65534 (slot numbers and the free mark share
    // 16 bits). A record size or capacity of 0, a record size above 65533,
    // or no memory leave the table without an array. pfnHash (start value
    // 0) replaces HashRotate16 for callers that hash their keys otherwise.
    CRecordHashTable(u16 wRecordSize, u16 wCapacity, u32 dwRebuild = 0, THash16Func pfnHash = nullptr);
    virtual ~CRecordHashTable();
    CRecordHashTable(const CRecordHashTable&) = delete;
    CRecordHashTable& operator=(const CRecordHashTable&) = delete;

    // Copies the record (record size bytes); its key must be terminated
    // within the record. The 1-based slot number goes to *pSlot.
    virtual u32 Insert(const void* pRecord, u16* pSlot);
    // Case-sensitive. The record's address stays valid until a removal with
    // the rebuild flag or a rebuild.
    virtual u32 Find(const char* pKey, void** ppRecord, u16* pSlot);
    virtual u32 Remove(const char* pKey);
    // Drops the newest records until wCount remain (all of them when wCount
    // is above the count).
    virtual u32 RemoveNewest(u16 wCount);
    // Inserts every record again, oldest first, into a new array; on any
    // failure the table stays as it was.
    virtual u32 Rebuild();
    virtual u16 GetCount();
    // The slot where probing for the key starts; 0 for a capacity of 0.
    virtual u16 Hash(const char* pKey);

    // Visits the records from the newest to the oldest. The routine may
    // remove the record it is given unless the table has the rebuild flag.
    void ForEach(TRecordFunc pfn, uintptr_t arg);

    BOOL HasArray() const { return m_pSlots != nullptr; }
    u16 GetCapacity() const { return m_wCapacity; }
    u16 GetNewest() const { return m_wNewest; }
    // The link of a 1-based slot: the slot inserted before it, 0, or 0xFFFF.
    u16 GetLink(u16 wSlot) const { return ReadU16LE(SlotAt(wSlot - 1)); }

private:
    u8* SlotAt(u32 index) const { return m_pSlots + index * m_wSlotSize; }
    u16 LinkAt(u32 index) const { return ReadU16LE(SlotAt(index)); }
    void SetLink(u32 index, u16 link) { WriteU16LE(SlotAt(index), link); }

    u32 m_dwRebuild;
    u16 m_wSlotSize = 0;
    u8* m_pSlots = nullptr;
    u16 m_wCount = 0;
    u16 m_wCapacity = 0;
    u16 m_wNewest = 0;
    // The farthest any record lies from its hash slot since the table was
    // last empty: a key not found within that distance is not there.
    u16 m_wMaxDistance = 0;
    THash16Func m_pfnHash;
};
