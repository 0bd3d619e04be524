// Value names: a dictionary of names to fixed-size values. The value base
// keeps one with 4-byte values (the name ids) in its root block; containers
// turn names into ids through it, and walkers, the ini form and the editor
// turn ids back into names.
//
// Entry slot (value size + 70 bytes), in memory as stored:
//   0 u32 chain link (stored as 0; the chains live beside the slots)
//   4 64 bytes of name, zero-terminated, the rest zero
//   68 u16 in-use flag (1)   70 the value
// The entries in use are the first count slots, without gaps; the slots up
// to the capacity are zero. Names are at most 63 characters, each at most
// once, compared byte for byte.
//
// "HDIC" block, little-endian, at the file's current position:
//   0 "HDIC"   4 u32 header size (16)   8 u32 entry size   12 u32 count n
//   16 n entries, each laid out as the slot above
//
// The block comes from a project file: Load refuses an entry size below 70,
// a count that the bytes left in the file cannot hold, an empty name, a name
// that fills its field without a terminator and a name that occurs twice
// (INVALIDFORMAT),
// and keeps the earlier contents on any failure.
#pragma once

#include "srclib/core/object.h"
#include "srclib/files/file.h"

inline constexpr u32 HDIC_HEADER = 16;
inline constexpr u32 HDIC_NAMEFIELD = 64;  // the name's field; 63 characters at most
inline constexpr u32 HDIC_OVERHEAD = 70;   // slot bytes before the value
inline constexpr u32 HDIC_NAMEOFS = 4;
inline constexpr u32 HDIC_FLAGOFS = 68;

// Called per entry by Enumerate; nonzero stops the walk there.
using TDictEnumFunc = int (*)(const char* pszName, const void* pValue, uintptr_t arg);

class CDict : public virtual CObject {
    DECLARE_CLASS(CDict, 0)
public:
    virtual ~CDict() = default;

    // Overwrites the value of a present name (its old value copied to
    // pOldValue when given) or adds the name.
    virtual ERR Put(const char* pszName, const void* pValue, void* pOldValue) = 0;
    // NOTFOUND when the name is absent.
    virtual ERR Set(const char* pszName, const void* pValue) = 0;
    virtual ERR Get(const char* pszName, void* pValue) = 0;
    virtual ERR Remove(const char* pszName) = 0;
    // From the entry after the name in pszName (the first when it is empty):
    // without a callback one entry per call, with one until it answers
    // nonzero. The entry's name goes to pszName (cut to nNameSize bytes with
    // its terminator), its value to pValue. NOTFOUND at the end.
    virtual ERR Enumerate(char* pszName, u32 nNameSize, void* pValue, TDictEnumFunc pfn, uintptr_t arg) = 0;

    u32 GetValueSize() const { return m_dwValueSize; }
    u32 GetCount() const { return m_dwCount; }

protected:
    CDict() = default;

    u32 m_dwValueSize = 0;
    u32 m_dwCount = 0;
};

class CHashDict : public CDict {
    DECLARE_CLASS(CHashDict, 0)
public:
    CHashDict(u32 dwBuckets, u32 dwGrowStep);
    ~CHashDict() override;
    CHashDict(const CHashDict&) = delete;
    CHashDict& operator=(const CHashDict&) = delete;

    // Empty names and names of 64 characters or more are refused
    // (BADPARAMS): the field could not hold the latter with a terminator.
    // ERR_UNKNOWN before Init or Load.
    ERR Put(const char* pszName, const void* pValue, void* pOldValue) override;
    ERR Set(const char* pszName, const void* pValue) override;
    ERR Get(const char* pszName, void* pValue) override;
    // The last entry takes the removed one's place.
    ERR Remove(const char* pszName) override;
    ERR Enumerate(char* pszName, u32 nNameSize, void* pValue, TDictEnumFunc pfn, uintptr_t arg) override;

    // Empties the dictionary for values of dwValueSize bytes.
    virtual ERR Init(u32 dwValueSize);
    virtual ERR Load(CFile* pFile);
    virtual ERR Save(CFile* pFile);

    // The first entry in array order whose value equals pValue (what a walk
    // of the whole table with a comparing callback finds, kept in an index
    // so that it costs no walk), or 0xFFFFFFFF.
    u32 FindValue(const void* pValue) const;
    // Index of the name's entry, or 0xFFFFFFFF.
    u32 IndexOf(const char* pszName) const;
    const char* NameAt(u32 i) const { return reinterpret_cast<const char*>(Slot(i) + HDIC_NAMEOFS); }
    const u8* ValueAt(u32 i) const { return Slot(i) + HDIC_OVERHEAD; }
    u32 GetCapacity() const { return m_dwCapacity; }
    u32 GetGrowStep() const { return m_dwGrow; }

private:
    static constexpr u32 kNone = 0xFFFFFFFF;

    u8* Slot(u32 i) const { return m_pSlots + static_cast<size_t>(i) * SlotSize(); }
    u32 SlotSize() const { return m_dwValueSize + HDIC_OVERHEAD; }
    u32 NameBucket(const char* pszName) const;
    u32 ValueBucket(const void* pValue) const;
    void Link(u32 i);
    void Unlink(u32 i);
    // False when a name occurs twice.
    bool Reindex();
    // Capacity becomes dwSlots; new slots are zero. The dictionary is
    // unchanged on failure.
    ERR Resize(u32 dwSlots);
    void Release();

    u32 m_dwBuckets;
    u32 m_dwBucketMask;  // buckets - 1 for a power of two, else 0
    u32 m_dwGrow;
    u32 m_dwCapacity = 0;
    BOOL m_bCreated = FALSE;
    u8* m_pSlots = nullptr;
    // Chains by name and by value: bucket heads and per-slot links hold
    // 1 + slot index (0 ends a chain), so moving the slots moves no link.
    u32* m_pNameHead = nullptr;
    u32* m_pValueHead = nullptr;
    u32* m_pNameNext = nullptr;
    u32* m_pValueNext = nullptr;
};
