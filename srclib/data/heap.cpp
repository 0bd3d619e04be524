/*
 * Keeps binary heaps through one pair of sift routines that know only positions and two callbacks,
 * one for order and one for exchange. The pointer heap supplies the callbacks over its slot array,
 * the record functions over a caller's array, so both treat ties alike. Adding puts an item last
 * and sifts it up; taking one out moves the last item into the gap and sifts it from there. A sift
 * relies on the rest being in heap order already, which a bulk build establishes from the bottom
 * up.
 */
#include "srclib/data/heap.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

namespace {

// The two sifts over 1-based positions; before(a, b) is true when position a
// orders strictly before position b, swap(a, b) exchanges them.
template <class Before, class Swap>
void SiftUpAt(u32 pos, Before before, Swap swap)
{
    while (pos > 1) {
        u32 parent = pos / 2;
        // Only a parent that orders strictly first stops the climb, so an item also passes parents
        // equal to it.
        if (before(parent, pos))
            break;
        swap(parent, pos);
        pos = parent;
    }
}

template <class Before, class Swap>
void SiftDownAt(u32 pos, u32 count, Before before, Swap swap)
{
    for (;;) {
        // Doubled in 64 bits, since position 0x80000000 would wrap to 0 in 32 bits and pass for a
        // child.
        u64 child = static_cast<u64>(pos) * 2;
        if (child > count)
            break;
        u32 c = static_cast<u32>(child);
        // The child that orders first must rise, or it would end up below its sibling; on a tie
        // the left one does.
        if (c + 1 <= count && before(c + 1, c))
            ++c;
        if (!before(c, pos))
            break;
        swap(c, pos);
        pos = c;
    }
}

template <class Before>
BOOL IsHeapAt(u32 count, Before before)
{
    for (u32 pos = 2; pos <= count; ++pos)
        if (before(pos, pos / 2))
            return FALSE;
    return TRUE;
}

}  // namespace

CPtrHeap::CPtrHeap(u32 capacity, TCompareFunc pfnCompare, TFreeFunc pfnFree)
    : m_ppSlots(nullptr), m_dwCapacity(capacity), m_dwCount(0), m_pfnCompare(pfnCompare), m_pfnFree(pfnFree)
{
    u64 bytes = static_cast<u64>(capacity) * sizeof(void*);
    // A byte count beyond 32 bits is refused, as the cast would cut it to a block smaller than the
    // capacity.
    if (capacity && bytes <= 0xFFFFFFFFu)
        m_ppSlots = static_cast<void**>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
    if (!m_ppSlots)
        m_dwCapacity = 0;
}

CPtrHeap::~CPtrHeap()
{
    if (m_pfnFree)
        for (u32 i = 0; i < m_dwCount; ++i)
            if (m_ppSlots[i])
                m_pfnFree(m_ppSlots[i], 0);
    g_pPtrPool->Free(m_ppSlots);
}

void CPtrHeap::SwapSlots(u32 a, u32 b)
{
    void* t = m_ppSlots[a - 1];
    m_ppSlots[a - 1] = m_ppSlots[b - 1];
    m_ppSlots[b - 1] = t;
}

void CPtrHeap::SiftUp(u32 pos)
{
    SiftUpAt(pos, [this](u32 x, u32 y) { return Before(x, y); }, [this](u32 x, u32 y) { SwapSlots(x, y); });
}

void CPtrHeap::SiftDown(u32 pos)
{
    SiftDownAt(pos, m_dwCount, [this](u32 x, u32 y) { return Before(x, y); },
               [this](u32 x, u32 y) { SwapSlots(x, y); });
}

ERR CPtrHeap::Push(void* item)
{
    if (!m_ppSlots)
        return ALLOCFAIL;
    if (m_dwCount >= m_dwCapacity)
        return ERR_UNKNOWN;
    m_ppSlots[m_dwCount++] = item;
    SiftUp(m_dwCount);
    return ERR_NOERR;
}

void* CPtrHeap::Pop() { return RemoveAt(1); }

void* CPtrHeap::RemoveAt(u32 pos)
{
    if (pos < 1 || pos > m_dwCount)
        return nullptr;
    void* item = m_ppSlots[pos - 1];
    // Removing position 2 of 5 moves item 5 there and leaves 4; removing the last position copies
    // it onto itself and needs no sift.
    m_ppSlots[pos - 1] = m_ppSlots[--m_dwCount];
    // The last item may belong above the gap or below it; one sift finds
    // its place, the other then changes nothing.
    if (pos <= m_dwCount) {
        SiftUp(pos);
        SiftDown(pos);
    }
    return item;
}

void CPtrHeap::Rebuild()
{
    // Nulls go out before the sifting, so the comparator is not handed one.
    u32 kept = 0;
    for (u32 i = 0; i < m_dwCount; ++i)
        if (m_ppSlots[i])
            m_ppSlots[kept++] = m_ppSlots[i];
    m_dwCount = kept;
    // Positions above count / 2 have no children: with 5 items the loop runs 2, 1. Going
    // downwards, both subtrees are heaps by the time their parent is sifted.
    for (u32 pos = m_dwCount / 2; pos >= 1; --pos)
        SiftDown(pos);
}

BOOL CPtrHeap::IsHeap() const
{
    return IsHeapAt(m_dwCount, [this](u32 x, u32 y) { return Before(x, y); });
}

// Records: position k (1-based) lives at array + (k - 1) * size.

namespace {

inline u8* Rec(void* array, u32 size, u32 pos) { return static_cast<u8*>(array) + static_cast<size_t>(pos - 1) * size; }

struct RecordOrder {
    void* array;
    u32 size;
    TCompareFunc cmp;
    bool operator()(u32 a, u32 b) const { return cmp(Rec(array, size, a), Rec(array, size, b)) < 0; }
};

struct RecordSwap {
    void* array;
    u32 size;
    void operator()(u32 a, u32 b) const { MemSwap(Rec(array, size, a), Rec(array, size, b), size); }
};

}  // namespace

ERR HeapSwapRecords(void* a, void* b, u32 size)
{
    if (!a || !b || size == 0)
        return BADPARAMS;
    MemSwap(a, b, size);
    return ERR_NOERR;
}

ERR HeapSiftDown(void* array, u32 size, u32 pos, u32 count, TCompareFunc cmp)
{
    if (!array || size == 0)
        return BADPARAMS;
    SiftDownAt(pos, count, RecordOrder{array, size, cmp}, RecordSwap{array, size});
    return ERR_NOERR;
}

ERR HeapSiftUp(void* array, u32 size, u32 count, TCompareFunc cmp)
{
    if (!array || size == 0)
        return BADPARAMS;
    // The last record's position equals the count; with 0 or 1 records there is no parent and
    // nothing moves.
    SiftUpAt(count, RecordOrder{array, size, cmp}, RecordSwap{array, size});
    return ERR_NOERR;
}

ERR HeapBuild(void* array, u32 size, u32 count, TCompareFunc cmp)
{
    if (!array || size == 0)
        return BADPARAMS;
    for (u32 pos = count / 2; pos >= 1; --pos)
        SiftDownAt(pos, count, RecordOrder{array, size, cmp}, RecordSwap{array, size});
    return ERR_NOERR;
}

BOOL HeapIsHeap(const void* array, u32 size, u32 count, TCompareFunc cmp)
{
    if (!array || size == 0)
        return FALSE;
    return IsHeapAt(count, RecordOrder{const_cast<void*>(array), size, cmp});
}
