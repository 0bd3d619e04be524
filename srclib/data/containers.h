// This folder, srclib/data/, holds tables and containers: lists, arrays, hash
// tables and heaps, sorting, hashed ini files, the word dictionary, the
// record hash and the tables with their sets and text form. The library's
// other areas, each a folder of srclib/: core/ (memory and pools, and the
// base every module stands on), files/ (files and mounts), gfx/ (drawing and
// images), win/ (windows and desktop), ui/ (controls and dialogs).
//
// Generic containers and algorithms: intrusive lists, a growable array
// record, a chained hash table of intrusive items, typed comparators, string
// hashes, sorting and searching, and two growable-memory helpers.
//
// Comparators answer a 16-bit value of which only the sign counts: negative
// when the first argument orders first. String hashes take the bytes as
// signed 8-bit values, so texts with bytes from 0x80 up hash to the values
// that stored version stamps and name tables were made with.
// All storage comes from g_pPtrPool; lists and the hash table never allocate
// per item: the links live inside the items at offsets given by offsetof.
#pragma once

#include <cstddef>

#include "srclib/core/object.h"

using TCompareFunc = i16 (*)(const void* a, const void* b);
using TFreeFunc = void (*)(void* item, uintptr_t arg);
using TForEachFunc = void (*)(void* item, uintptr_t arg);
using THashFunc = u32 (*)(const void* key, u32 buckets);

// ---------------------------------------------------------------- lists

// Singly linked list; the next-pointer lives at m_dwLinkOffset in each item.
// Items belong to the caller until inserted; once in the list, removing them
// or emptying the list hands them to the free callback when one is set.
class CList {
public:
    CList(TFreeFunc pfnFree, u32 linkOffset);
    virtual ~CList();
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    virtual void RemoveAll();
    // A null position appends at the end.
    virtual ERR InsertAfter(void* item, void* pos);
    // A null position prepends; a position not in the list is BADPARAMS.
    virtual ERR InsertBefore(void* item, void* pos);
    // Removes the item behind the position (the first item for null) and
    // hands it to the free callback. BADPARAMS when there is no such item.
    virtual ERR RemoveAfter(void* pos);
    virtual void* GetPrev(void* item);
    virtual void* GetNext(void* item);
    // Sorts the items by the comparator (called on two item addresses).
    // OUTOFRANGE when the chain does not hold m_dwCount items; ALLOCFAIL.
    // Not re-entrant: the comparator is kept in a global while it runs.
    virtual ERR Sort(TCompareFunc pfnCompare);
    // After every item has moved by the same distance in memory.
    virtual void Relocate(ptrdiff_t distance);

    u32 m_dwCount;
    void* m_pFirst;
    void* m_pLast;
    TFreeFunc m_pfnFree;
    u32 m_dwLinkOffset;
    uintptr_t m_dwArg;

protected:
    void*& Next(void* item) const { return *reinterpret_cast<void**>(static_cast<u8*>(item) + m_dwLinkOffset); }
    void Release(void* item)
    {
        if (m_pfnFree)
            m_pfnFree(item, m_dwArg);
    }
    // The items in chain order in an array from g_pPtrPool, sorted.
    ERR SortedItems(TCompareFunc pfnCompare, void*** pppItems);
};

// Doubly linked list; the previous-pointer lives at m_dwBackOffset.
class CDList : public CList {
public:
    CDList(TFreeFunc pfnFree, u32 nextOffset, u32 backOffset);

    ERR InsertAfter(void* item, void* pos) override;
    ERR InsertBefore(void* item, void* pos) override;
    // Goes through Remove so that the back links stay right.
    ERR RemoveAfter(void* pos) override;
    void* GetPrev(void* item) override;
    ERR Sort(TCompareFunc pfnCompare) override;
    void Relocate(ptrdiff_t distance) override;

    // Unlinks the item and hands it to the free callback.
    ERR Remove(void* item);
    // Exchanges the positions of two items of the list (neighbours too).
    void Swap(void* a, void* b);

    u32 m_dwBackOffset;

protected:
    void*& Prev(void* item) const { return *reinterpret_cast<void**>(static_cast<u8*>(item) + m_dwBackOffset); }
    void Unlink(void* item);
    void Splice(void* item, void* prev, void* next);
};

// ---------------------------------------------------------------- array

// A plain growable array record: no constructor work beyond zeroing, no
// destructor; whoever creates it calls Free.
struct CArray {
    u32 m_dwItemSize = 0;
    u32 m_dwCount = 0;
    void* m_pData = nullptr;
    TFreeFunc m_pfnFree = nullptr;
    uintptr_t m_dwArg = 0;

    void Init();
    // Frees earlier data first, then count zeroed items. ALLOCFAIL.
    ERR Create(u32 count, u32 itemSize, TFreeFunc pfnFree);
    // Changes the count by delta; new items are zeroed, the data may move.
    // Items cut off by a negative delta are not handed to the free callback.
    // ERR_UNKNOWN when not created, BADPARAMS for a resulting count below 1,
    // REALLOCFAIL (the array is then unchanged).
    ERR Grow(i32 delta);
    // Hands each item to the free callback, frees the data, clears the record.
    void Free();
    void* GetAt(u32 index) const;
    // 0xFFFFFFFF when the address is not inside the items.
    u32 IndexOf(const void* item) const;
    ERR Sort(TCompareFunc pfnCompare);
    // Index of the first item for which cmp(item, key) is 0, or the count.
    u32 FindIf(const void* key, TCompareFunc pfnCompare) const;
    // BinarySearch with cmp(key, item).
    u32 Search(const void* key, TCompareFunc pfnCompare) const;
};

// ---------------------------------------------------------------- hash table

// Chained hash table of intrusive items. The hash and compare callbacks get
// the item's address plus m_dwKeyOffset. Equal keys are allowed: the newest
// is found first.
class CHashTable {
public:
    CHashTable(u32 buckets, THashFunc pfnHash, TCompareFunc pfnCompare, TFreeFunc pfnFree, u32 linkOffset,
               u32 keyOffset);
    virtual ~CHashTable();
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    // ERR_UNKNOWN for a null item or a table without buckets.
    virtual ERR Insert(void* item);
    // The first item whose key compares equal, or null; *pppLink (when
    // given) receives the address of the link that refers to the item.
    virtual void* Find(const void* key, void*** pppLink = nullptr);
    virtual void* FindInBucket(const void* key, u32 bucket, void*** pppLink = nullptr);
    // Unlinks the first match without the free callback. NOTFOUND.
    virtual ERR Detach(const void* key, void** ppItem);
    // Unlinks the first match and hands it to the free callback. NOTFOUND.
    virtual ERR Remove(const void* key);
    // After every item has moved by the same distance in memory.
    virtual void Relocate(ptrdiff_t distance);

    void RemoveAll();
    // The callback must not remove the item it is given.
    void ForEach(TForEachFunc pfn, uintptr_t arg);

    void** m_ppBuckets;
    u32 m_dwBuckets;
    u32 m_dwCount;
    THashFunc m_pfnHash;
    TCompareFunc m_pfnCompare;
    TFreeFunc m_pfnFree;
    u32 m_dwLinkOffset;
    u32 m_dwKeyOffset;
    u32 m_dwLookups;  // for tuning bucket counts
    u32 m_dwProbes;
    uintptr_t m_dwArg;

private:
    void*& Next(void* item) const { return *reinterpret_cast<void**>(static_cast<u8*>(item) + m_dwLinkOffset); }
    const void* KeyOf(void* item) const { return static_cast<u8*>(item) + m_dwKeyOffset; }
    u32 BucketOf(const void* key) const { return m_pfnHash(key, m_dwBuckets) % m_dwBuckets; }
};

// ---------------------------------------------------------------- comparators and hashes

i16 CmpDword(const void* a, const void* b);  // u32
i16 CmpLong(const void* a, const void* b);   // i32
i16 CmpWord(const void* a, const void* b);   // u16
i16 CmpShort(const void* a, const void* b);  // i16

// The modulus must not be 0. Sums are 32-bit with wrap-around.
u32 HashDword(const void* key, u32 modulus);
u32 HashSum(const void* text, u32 modulus);
u32 HashSumI(const void* text, u32 modulus);  // after ASCII upper-casing
u32 HashMul31(const void* text, u32 modulus);
u32 HashMul31I(const void* text, u32 modulus);
u32 HashRotate(const void* text, u32 modulus);

// ---------------------------------------------------------------- sorting and searching

// Stable: neighbours are swapped only when they compare positive.
void BubbleSort(void* base, u32 size, u32 count, TCompareFunc cmp);
// The library's partition, which fixes the order of equal items (see
// quicksort.h); the stack stays logarithmic.
void QuickSort(void* base, u32 size, u32 count, TCompareFunc cmp);
BOOL IsSorted(const void* base, u32 size, u32 count, TCompareFunc cmp);
// Index of the first item for which cmp(item, key) is 0, or the count.
u32 LinearSearch(const void* base, u32 size, u32 count, const void* key, TCompareFunc cmp);
// cmp(key, item): the index of a match, or where the key would be inserted.
u32 BinarySearch(const void* base, u32 size, u32 count, const void* key, TCompareFunc cmp);
using TIndexCompareFunc = i16 (*)(u32 index, void* context, const void* key);
u32 BinarySearchIndex(u32 count, void* context, TIndexCompareFunc cmp, const void* key);

// Name tables: count pairs plus a default pair at index count.
struct TNameValue {
    const char* pszName;
    uintptr_t value;
};
uintptr_t LookupNameLinear(const char* name, const TNameValue* table, u32 count);
// The table is sorted by StrCmp.
uintptr_t LookupNameBinary(const char* name, const TNameValue* table, u32 count);

// ---------------------------------------------------------------- growable memory

// Keeps the block while both counts round up to the same number of granules
// (a power of two), frees it for a new count of 0, else allocates or resizes
// to the new count rounded up. Null when that fails (the old block stays).
void* ResizeGranular(void* data, u32 oldCount, u32 newCount, u32 granule, u32 itemSize);
// The same through a pointer to the data; answers how far the block moved.
// On failure *ppData stays and *pErr (when given) is ALLOCFAIL/REALLOCFAIL.
ptrdiff_t ResizeGranularAt(void** ppData, u32 oldCount, u32 newCount, u32 granule, u32 itemSize,
                           ERR* pErr = nullptr);
// Grows the data by one item and counts it. ALLOCFAIL, REALLOCFAIL.
ERR AppendGranular(void** ppData, u32* pCount, u32 granule, u32 itemSize);

class CGrowBuffer {
public:
    explicit CGrowBuffer(u32 granule) : m_pData(nullptr), m_dwSize(0), m_dwGranule(granule ? granule : 1) {}
    ~CGrowBuffer() { Free(); }
    CGrowBuffer(const CGrowBuffer&) = delete;
    CGrowBuffer& operator=(const CGrowBuffer&) = delete;

    // Resizes in granule steps; 0 frees. ALLOCFAIL, REALLOCFAIL.
    ERR SetSize(u32 size);
    void Free();

    void* m_pData;
    u32 m_dwSize;
    u32 m_dwGranule;
};

// Hands out pieces of larger chunks; everything is released at once.
class CChunkHeap {
public:
    struct TChunk {
        u32 dwSize;  // payload bytes
        u32 dwUsed;
        TChunk* pNext;
        u8* Data() { return reinterpret_cast<u8*>(this + 1); }
    };

    CChunkHeap(u32 defaultPayload, BOOL bNoSearch);
    ~CChunkHeap() { FreeAll(); }
    CChunkHeap(const CChunkHeap&) = delete;
    CChunkHeap& operator=(const CChunkHeap&) = delete;

    // Null when memory runs out. Pieces are 8-byte aligned.
    void* Alloc(u32 size);
    void FreeAll();
    // Offsets count the used bytes of all chunks in chain order.
    ERR Locate(u32 offset, void** ppData, u32* pOffsetInChunk) const;
    ERR OffsetOf(const void* p, u32* pOffset) const;

    u32 m_dwDefaultPayload;
    TChunk* m_pFirst;
    TChunk* m_pCurrent;
    BOOL m_bNoSearch;

private:
    TChunk* NewChunk(u32 payload);
};
