// Binary heaps: a heap of pointers (the base of the message queue) and the
// same ordering over fixed-size records in place.
//
// Positions are 1-based; the element that the comparator orders first sits at
// position 1. Only the sign of a comparison counts.
#pragma once

#include "srclib/data/containers.h"

class CPtrHeap {
public:
    CPtrHeap(u32 capacity, TCompareFunc pfnCompare, TFreeFunc pfnFree);
    // Hands each present item to the free callback (argument 0).
    virtual ~CPtrHeap();
    CPtrHeap(const CPtrHeap&) = delete;
    CPtrHeap& operator=(const CPtrHeap&) = delete;

    // ALLOCFAIL when the slot array could not be had, ERR_UNKNOWN when full.
    ERR Push(void* item);
    // The first item by the comparator, or null when empty.
    void* Pop();
    // Takes the item at a 1-based position out, keeping heap order; null
    // past the count.
    void* RemoveAt(u32 pos);
    // Drops null slots (keeping the others' order) and restores heap order;
    // a queue that cancels entries nulls their slots and then rebuilds.
    void Rebuild();
    void* GetAt(u32 pos) const { return m_ppSlots[pos - 1]; }
    BOOL IsHeap() const;

    void SiftUp(u32 pos);
    void SiftDown(u32 pos);

    void** m_ppSlots;  // m_dwCapacity slots; position k is m_ppSlots[k - 1]
    u32 m_dwCapacity;
    u32 m_dwCount;
    TCompareFunc m_pfnCompare;
    TFreeFunc m_pfnFree;

private:
    // Strictly orders a before b.
    bool Before(u32 a, u32 b) const { return m_pfnCompare(m_ppSlots[a - 1], m_ppSlots[b - 1]) < 0; }
    void SwapSlots(u32 a, u32 b);
};

// The same heap over an array of count records of size bytes. A null array or
// a record size of 0 gives BADPARAMS (HeapIsHeap: FALSE).
ERR HeapSwapRecords(void* a, void* b, u32 size);
ERR HeapSiftDown(void* array, u32 size, u32 pos, u32 count, TCompareFunc cmp);
// Sifts the last record (position count) up.
ERR HeapSiftUp(void* array, u32 size, u32 count, TCompareFunc cmp);
ERR HeapBuild(void* array, u32 size, u32 count, TCompareFunc cmp);
BOOL HeapIsHeap(const void* array, u32 size, u32 count, TCompareFunc cmp);
