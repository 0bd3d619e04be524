/*
 * Implements intrusive lists, a growable array, a chained hash table, searches and growable memory
 * on top of g_pPtrPool. Links live inside the items, so lists and the hash table only chain the
 * caller's memory and pass removed items to a free callback if one is set. List sorting collects
 * item pointers in a temporary array, sorts that and relinks the chain from it, while arrays are
 * sorted in place. The binary searches share Bisect and the granular helpers share ResizeBlock, so
 * their result and failure rules agree.
 */
#include "srclib/data/containers.h"

#include <cstring>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/data/quicksort.h"

namespace {

// Null stays null, so the ends of a chain survive relocation. The sum is done on unsigned
// integers, where a negative distance wraps round to the right address.
inline void* Moved(void* p, ptrdiff_t distance)
{
    return p ? reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(distance)) : nullptr;
}

// The comparator of the list sort in progress: the array holds item
// pointers, the caller's comparator wants the items.
TCompareFunc s_pfnListCompare;

i16 CompareListItems(const void* a, const void* b)
{
    return s_pfnListCompare(*static_cast<void* const*>(a), *static_cast<void* const*>(b));
}

}  // namespace

// ---------------------------------------------------------------- CList

CList::CList(TFreeFunc pfnFree, u32 linkOffset)
    : m_dwCount(0), m_pFirst(nullptr), m_pLast(nullptr), m_pfnFree(pfnFree), m_dwLinkOffset(linkOffset), m_dwArg(0)
{
}

CList::~CList() { CList::RemoveAll(); }

void CList::RemoveAll()
{
    // The list is emptied before the first callback runs, so a callback that looks at it finds no
    // items. The next link is read before Release because the callback may free the memory holding
    // it.
    void* item = m_pFirst;
    m_pFirst = m_pLast = nullptr;
    m_dwCount = 0;
    while (item) {
        void* next = Next(item);
        Release(item);
        item = next;
    }
}

ERR CList::InsertAfter(void* item, void* pos)
{
    if (!pos) {
        Next(item) = nullptr;
        if (m_pLast)
            Next(m_pLast) = item;
        else
            m_pFirst = item;
        m_pLast = item;
    } else {
        Next(item) = Next(pos);
        Next(pos) = item;
        // Inserting behind the tail makes the new item the tail.
        if (pos == m_pLast)
            m_pLast = item;
    }
    ++m_dwCount;
    return ERR_NOERR;
}

ERR CList::InsertBefore(void* item, void* pos)
{
    // The first item has no predecessor to search for, so it is handled like a null position. In
    // an empty list the new item becomes the tail too.
    if (!pos || pos == m_pFirst) {
        Next(item) = m_pFirst;
        m_pFirst = item;
        if (!m_pLast)
            m_pLast = item;
        ++m_dwCount;
        return ERR_NOERR;
    }
    // There are no back links, so the predecessor is found by walking from the head. The item is
    // linked only once that succeeds, so BADPARAMS leaves the list unchanged.
    void* prev = m_pFirst;
    while (prev && Next(prev) != pos)
        prev = Next(prev);
    if (!prev)
        return BADPARAMS;
    Next(item) = pos;
    Next(prev) = item;
    ++m_dwCount;
    return ERR_NOERR;
}

ERR CList::RemoveAfter(void* pos)
{
    void* item = pos ? Next(pos) : m_pFirst;
    if (!item)
        return BADPARAMS;
    if (pos)
        Next(pos) = Next(item);
    else
        m_pFirst = Next(item);
    // If the tail goes, the position becomes the tail. With a null position the removed item was
    // the only one, and m_pLast correctly becomes null.
    if (item == m_pLast)
        m_pLast = pos;
    --m_dwCount;
    Release(item);
    return ERR_NOERR;
}

void* CList::GetNext(void* item) { return Next(item); }

// Walks from the head for the item whose link matches. The first item or a stranger gives null; a
// null argument gives the last item, since its link is null.
void* CList::GetPrev(void* item)
{
    for (void* p = m_pFirst; p; p = Next(p))
        if (Next(p) == item)
            return p;
    return nullptr;
}

ERR CList::SortedItems(TCompareFunc pfnCompare, void*** pppItems)
{
    *pppItems = nullptr;
    // Counting against m_dwCount also ends the walk on a chain that loops back on itself. An empty
    // list succeeds with a null array, which callers must test for; any other array is theirs to
    // free.
    u32 n = 0;
    for (void* p = m_pFirst; p; p = Next(p))
        if (++n > m_dwCount)
            return OUTOFRANGE;
    if (n != m_dwCount)
        return OUTOFRANGE;
    if (n == 0)
        return ERR_NOERR;
    if (static_cast<u64>(n) * sizeof(void*) > 0xFFFFFFFFu)
        return ALLOCFAIL;
    void** items = static_cast<void**>(g_pPtrPool->Alloc(n * static_cast<u32>(sizeof(void*))));
    if (!items)
        return ALLOCFAIL;
    n = 0;
    for (void* p = m_pFirst; p; p = Next(p))
        items[n++] = p;
    // CompareListItems takes no context argument, so the caller's comparator has to be in place
    // before QuickSort starts.
    s_pfnListCompare = pfnCompare;
    QuickSort(items, sizeof(void*), n, CompareListItems);
    s_pfnListCompare = nullptr;
    *pppItems = items;
    return ERR_NOERR;
}

ERR CList::Sort(TCompareFunc pfnCompare)
{
    void** items;
    ERR err = SortedItems(pfnCompare, &items);
    if (err || !items)
        return err;
    // An array is returned only for a non-empty list, so m_dwCount - 1 cannot wrap. With three
    // items the loop links 0 to 1 and 1 to 2, and the last link is then cleared.
    for (u32 i = 0; i + 1 < m_dwCount; ++i)
        Next(items[i]) = items[i + 1];
    Next(items[m_dwCount - 1]) = nullptr;
    m_pFirst = items[0];
    m_pLast = items[m_dwCount - 1];
    g_pPtrPool->Free(items);
    return ERR_NOERR;
}

void CList::Relocate(ptrdiff_t distance)
{
    // The items are already at their new addresses but their links still hold old ones. The head
    // is shifted first, and each link is shifted before the loop follows it.
    m_pFirst = Moved(m_pFirst, distance);
    m_pLast = Moved(m_pLast, distance);
    for (void* p = m_pFirst; p; p = Next(p))
        Next(p) = Moved(Next(p), distance);
}

// ---------------------------------------------------------------- CDList

CDList::CDList(TFreeFunc pfnFree, u32 nextOffset, u32 backOffset) : CList(pfnFree, nextOffset), m_dwBackOffset(backOffset)
{
}

// Links the item between two adjacent neighbours. A null neighbour stands for that end of the
// list, so the head or tail pointer is set in place of a link.
void CDList::Splice(void* item, void* prev, void* next)
{
    Prev(item) = prev;
    Next(item) = next;
    if (prev)
        Next(prev) = item;
    else
        m_pFirst = item;
    if (next)
        Prev(next) = item;
    else
        m_pLast = item;
    ++m_dwCount;
}

ERR CDList::InsertAfter(void* item, void* pos)
{
    // A null position means behind the tail. In an empty list both neighbours come out null, and
    // Splice makes the item head and tail at once.
    void* prev = pos ? pos : m_pLast;
    Splice(item, prev, prev ? Next(prev) : m_pFirst);
    return ERR_NOERR;
}

ERR CDList::InsertBefore(void* item, void* pos)
{
    void* next = pos ? pos : m_pFirst;
    Splice(item, next ? Prev(next) : m_pLast, next);
    return ERR_NOERR;
}

void CDList::Unlink(void* item)
{
    void* prev = Prev(item);
    void* next = Next(item);
    if (prev)
        Next(prev) = next;
    else
        m_pFirst = next;
    if (next)
        Prev(next) = prev;
    else
        m_pLast = prev;
    --m_dwCount;
}

ERR CDList::Remove(void* item)
{
    // Unlinking comes first because the callback may free the memory that holds the links.
    Unlink(item);
    Release(item);
    return ERR_NOERR;
}

ERR CDList::RemoveAfter(void* pos)
{
    void* item = pos ? Next(pos) : m_pFirst;
    if (!item)
        return BADPARAMS;
    return Remove(item);
}

void* CDList::GetPrev(void* item) { return Prev(item); }

// Rewires links and leaves the contents in place, so pointers to the items stay valid. Neighbours
// need their own case: with a directly before b, aNext is b, and the general branch would link b
// to itself.
void CDList::Swap(void* a, void* b)
{
    if (a == b)
        return;
    if (Next(b) == a) {  // make a the earlier one of neighbours
        void* t = a;
        a = b;
        b = t;
    }
    void* aPrev = Prev(a);
    void* aNext = Next(a);
    void* bPrev = Prev(b);
    void* bNext = Next(b);
    if (aNext == b) {
        // ... aPrev a b bNext ...  ->  ... aPrev b a bNext ...
        Prev(b) = aPrev;
        Next(b) = a;
        Prev(a) = b;
        Next(a) = bNext;
        if (aPrev)
            Next(aPrev) = b;
        if (bNext)
            Prev(bNext) = a;
    } else {
        Prev(a) = bPrev;
        Next(a) = bNext;
        Prev(b) = aPrev;
        Next(b) = aNext;
        if (aPrev)
            Next(aPrev) = b;
        if (aNext)
            Prev(aNext) = b;
        if (bPrev)
            Next(bPrev) = a;
        if (bNext)
            Prev(bNext) = a;
    }
    // The else matters: once m_pFirst has changed from a to b, a second independent test would
    // change it back.
    if (m_pFirst == a)
        m_pFirst = b;
    else if (m_pFirst == b)
        m_pFirst = a;
    if (m_pLast == a)
        m_pLast = b;
    else if (m_pLast == b)
        m_pLast = a;
}

ERR CDList::Sort(TCompareFunc pfnCompare)
{
    void** items;
    ERR err = SortedItems(pfnCompare, &items);
    if (err || !items)
        return err;
    // Both links of each item are rewritten from the sorted array, so nothing of the old order
    // remains.
    for (u32 i = 0; i < m_dwCount; ++i) {
        Prev(items[i]) = i ? items[i - 1] : nullptr;
        Next(items[i]) = i + 1 < m_dwCount ? items[i + 1] : nullptr;
    }
    m_pFirst = items[0];
    m_pLast = items[m_dwCount - 1];
    g_pPtrPool->Free(items);
    return ERR_NOERR;
}

void CDList::Relocate(ptrdiff_t distance)
{
    // The base call must come first, because the walk over the back links needs forward links that
    // are already shifted.
    CList::Relocate(distance);
    for (void* p = m_pFirst; p; p = Next(p))
        Prev(p) = Moved(Prev(p), distance);
}

// ---------------------------------------------------------------- CArray

void CArray::Init()
{
    m_dwItemSize = 0;
    m_dwCount = 0;
    m_pData = nullptr;
    m_pfnFree = nullptr;
    m_dwArg = 0;
}

ERR CArray::Create(u32 count, u32 itemSize, TFreeFunc pfnFree)
{
    // Free also clears m_dwArg, so a callback argument has to be set after Create. If Create then
    // fails, the array is left empty and counts as not created.
    Free();
    // The product is taken in 64 bits: 65536 items of 65536 bytes would wrap to 0 in 32 bits, but
    // here they are refused.
    u64 bytes = static_cast<u64>(count) * itemSize;
    if (bytes > 0xFFFFFFFFu)
        return ALLOCFAIL;
    // An empty array still gets a block, so that it counts as created and
    // can grow.
    void* data = g_pPtrPool->Alloc(bytes ? static_cast<u32>(bytes) : 1);
    if (!data)
        return ALLOCFAIL;
    MemSet(data, 0, static_cast<u32>(bytes));
    m_pData = data;
    m_dwCount = count;
    m_dwItemSize = itemSize;
    m_pfnFree = pfnFree;
    return ERR_NOERR;
}

ERR CArray::Grow(i32 delta)
{
    if (!m_pData)
        return ERR_UNKNOWN;
    // Widened so that neither a negative delta nor a large count wraps: 5 items with a delta of -5
    // give 0 and BADPARAMS.
    i64 count = static_cast<i64>(m_dwCount) + delta;
    if (count <= 0)
        return BADPARAMS;
    u64 bytes = static_cast<u64>(count) * m_dwItemSize;
    if (count > 0xFFFFFFFF || bytes > 0xFFFFFFFFu)
        return REALLOCFAIL;
    void* data = g_pPtrPool->Realloc(m_pData, static_cast<u32>(bytes));
    if (!data)
        return REALLOCFAIL;
    // m_dwCount still holds the old count here, so only the added part is cleared. Growing 4 items
    // of 8 bytes by 2 zeroes bytes 32 to 47.
    u32 oldBytes = m_dwCount * m_dwItemSize;
    if (bytes > oldBytes)
        MemSet(static_cast<u8*>(data) + oldBytes, 0, static_cast<u32>(bytes) - oldBytes);
    m_pData = data;
    m_dwCount = static_cast<u32>(count);
    return ERR_NOERR;
}

void CArray::Free()
{
    // Callbacks get addresses inside the block, so they must all run before it is freed.
    if (m_pData && m_pfnFree)
        for (u32 i = 0; i < m_dwCount; ++i)
            m_pfnFree(GetAt(i), m_dwArg);
    g_pPtrPool->Free(m_pData);
    Init();
}

void* CArray::GetAt(u32 index) const
{
    if (index >= m_dwCount)
        return nullptr;
    return static_cast<u8*>(m_pData) + static_cast<size_t>(index) * m_dwItemSize;
}

u32 CArray::IndexOf(const void* item) const
{
    uintptr_t p = reinterpret_cast<uintptr_t>(item), base = reinterpret_cast<uintptr_t>(m_pData);
    if (!m_pData || m_dwItemSize == 0 || p < base)
        return 0xFFFFFFFFu;
    // The division accepts an address in the middle of an item: with 12-byte items, 30 bytes past
    // the base gives index 2.
    uintptr_t index = (p - base) / m_dwItemSize;
    return index < m_dwCount ? static_cast<u32>(index) : 0xFFFFFFFFu;
}

ERR CArray::Sort(TCompareFunc pfnCompare)
{
    QuickSort(m_pData, m_dwItemSize, m_dwCount, pfnCompare);
    return ERR_NOERR;
}

u32 CArray::FindIf(const void* key, TCompareFunc pfnCompare) const
{
    return LinearSearch(m_pData, m_dwItemSize, m_dwCount, key, pfnCompare);
}

u32 CArray::Search(const void* key, TCompareFunc pfnCompare) const
{
    return BinarySearch(m_pData, m_dwItemSize, m_dwCount, key, pfnCompare);
}

// ---------------------------------------------------------------- CHashTable

CHashTable::CHashTable(u32 buckets, THashFunc pfnHash, TCompareFunc pfnCompare, TFreeFunc pfnFree, u32 linkOffset,
                       u32 keyOffset)
    : m_ppBuckets(nullptr), m_dwBuckets(buckets), m_dwCount(0), m_pfnHash(pfnHash), m_pfnCompare(pfnCompare),
      m_pfnFree(pfnFree), m_dwLinkOffset(linkOffset), m_dwKeyOffset(keyOffset), m_dwLookups(0), m_dwProbes(0),
      m_dwArg(0)
{
    u64 bytes = static_cast<u64>(buckets) * sizeof(void*);
    if (buckets && bytes <= 0xFFFFFFFFu)
        m_ppBuckets = static_cast<void**>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
    // Without bucket memory the bucket count becomes 0, so loops over the buckets do nothing and
    // lookups find nothing.
    if (m_ppBuckets)
        MemSet(m_ppBuckets, 0, static_cast<u32>(bytes));
    else
        m_dwBuckets = 0;
}

CHashTable::~CHashTable()
{
    RemoveAll();
    g_pPtrPool->Free(m_ppBuckets);
}

ERR CHashTable::Insert(void* item)
{
    if (!item || !m_ppBuckets)
        return ERR_UNKNOWN;
    // The item goes to the front of its bucket, so no chain is walked and no equal key is looked
    // for.
    u32 b = BucketOf(KeyOf(item));
    Next(item) = m_ppBuckets[b];
    m_ppBuckets[b] = item;
    ++m_dwCount;
    ++m_dwLookups;
    return ERR_NOERR;
}

void* CHashTable::FindInBucket(const void* key, u32 bucket, void*** pppLink)
{
    ++m_dwLookups;
    // One probe counts for the call and one for each mismatch: a hit on the third item adds 3, a
    // miss in a chain of three adds 4.
    ++m_dwProbes;
    if (!m_ppBuckets || bucket >= m_dwBuckets)
        return nullptr;
    // link is the address of the pointer that refers to the current item: the bucket slot first,
    // then the link field of the item before. Detach can so unlink with a single write, even at
    // the head.
    void** link = &m_ppBuckets[bucket];
    for (void* item = *link; item; item = *link) {
        if (m_pfnCompare(key, KeyOf(item)) == 0) {
            if (pppLink)
                *pppLink = link;
            return item;
        }
        ++m_dwProbes;
        link = &Next(item);
    }
    return nullptr;
}

void* CHashTable::Find(const void* key, void*** pppLink)
{
    if (!m_ppBuckets) {
        ++m_dwLookups;
        return nullptr;
    }
    return FindInBucket(key, BucketOf(key), pppLink);
}

ERR CHashTable::Detach(const void* key, void** ppItem)
{
    void** link;
    // link is filled in only on a hit, so it must not be used before the null test.
    void* item = Find(key, &link);
    if (!item)
        return NOTFOUND;
    *link = Next(item);
    --m_dwCount;
    if (ppItem)
        *ppItem = item;
    return ERR_NOERR;
}

ERR CHashTable::Remove(const void* key)
{
    void* item;
    ERR err = Detach(key, &item);
    if (err)
        return err;
    // By now the item is unlinked and no longer counted, so the callback may free it.
    if (m_pfnFree)
        m_pfnFree(item, m_dwArg);
    return ERR_NOERR;
}

void CHashTable::Relocate(ptrdiff_t distance)
{
    for (u32 b = 0; b < m_dwBuckets; ++b) {
        // Only the items have moved; the bucket array stays where it is, and its slots are shifted
        // like any other link.
        m_ppBuckets[b] = Moved(m_ppBuckets[b], distance);
        for (void* p = m_ppBuckets[b]; p; p = Next(p))
            Next(p) = Moved(Next(p), distance);
    }
}

void CHashTable::RemoveAll()
{
    for (u32 b = 0; b < m_dwBuckets; ++b) {
        void* item = m_ppBuckets[b];
        m_ppBuckets[b] = nullptr;
        // Each bucket is cleared before its items are released. Without a callback the items are
        // just let go, their link fields untouched.
        if (m_pfnFree)
            while (item) {
                void* next = Next(item);
                m_pfnFree(item, m_dwArg);
                item = next;
            }
    }
    m_dwCount = 0;
}

void CHashTable::ForEach(TForEachFunc pfn, uintptr_t arg)
{
    for (u32 b = 0; b < m_dwBuckets; ++b)
        for (void* item = m_ppBuckets[b]; item;) {
            // Read before the call, so the following item must still be valid when the callback
            // returns.
            void* next = Next(item);
            pfn(item, arg);
            item = next;
        }
}

// ---------------------------------------------------------------- comparators and hashes

namespace {

// Records are often packed, so values are read without assuming alignment.
template <class T>
inline T Load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
i16 CompareAs(const void* a, const void* b)
{
    // Comparing instead of subtracting keeps the order right over the full range: as u32, 1 minus
    // 0xFFFFFFFF wraps to 2 and would put 1 last.
    T x = Load<T>(a), y = Load<T>(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The text's bytes as signed 8-bit values widened to a 32-bit word.
inline u32 Signed(u8 c) { return static_cast<u32>(static_cast<i32>(static_cast<i8>(c))); }

// Adds up the bytes, so order does not count: "ab" and "ba" both sum to 195. A byte of 0x80 adds
// 0xFFFFFF80, which is -128 with wrap-around.
template <bool kUpper>
u32 Sum(const void* text, u32 modulus)
{
    u32 v = 0;
    for (const u8* p = static_cast<const u8*>(text); *p; ++p)
        v += Signed(kUpper ? AsciiToUpper(*p) : *p);
    return v % modulus;
}

// Multiplying before each addition makes the position count: "ab" gives 97 * 31 + 98 = 3105, "ba"
// gives 3135.
template <bool kUpper>
u32 Mul31(const void* text, u32 modulus)
{
    u32 v = 0;
    for (const u8* p = static_cast<const u8*>(text); *p; ++p)
        v = v * 31u + Signed(kUpper ? AsciiToUpper(*p) : *p);
    return v % modulus;
}

}  // namespace

i16 CmpDword(const void* a, const void* b) { return CompareAs<u32>(a, b); }
i16 CmpLong(const void* a, const void* b) { return CompareAs<i32>(a, b); }
i16 CmpWord(const void* a, const void* b) { return CompareAs<u16>(a, b); }
i16 CmpShort(const void* a, const void* b) { return CompareAs<i16>(a, b); }

u32 HashDword(const void* key, u32 modulus) { return Load<u32>(key) % modulus; }
u32 HashSum(const void* text, u32 modulus) { return Sum<false>(text, modulus); }
u32 HashSumI(const void* text, u32 modulus) { return Sum<true>(text, modulus); }
u32 HashMul31(const void* text, u32 modulus) { return Mul31<false>(text, modulus); }
u32 HashMul31I(const void* text, u32 modulus) { return Mul31<true>(text, modulus); }

u32 HashRotate(const void* text, u32 modulus)
{
    u32 v = 0;
    for (const u8* p = static_cast<const u8*>(text); *p; ++p) {
        // Bytes below 0x80 add twice their value, all others add -1 with wrap-around. For "ab" v
        // becomes 194, then 97 (194 rotated right by one) + 194 + 196 = 487, before the modulus.
        u32 k = *p < 0x80 ? 2u * *p : 0xFFFFFFFFu;
        v = ((v >> 1) | (v << 31)) + v + k;
    }
    return v % modulus;
}

// ---------------------------------------------------------------- sorting and searching

namespace {

inline const u8* At(const void* base, u32 size, u32 index)
{
    return static_cast<const u8*>(base) + static_cast<size_t>(index) * size;
}

}  // namespace

void BubbleSort(void* base, u32 size, u32 count, TCompareFunc cmp)
{
    sortimpl::BubbleSortSpan(sortimpl::TRecordSpan{static_cast<u8*>(base), size}, count, cmp);
}

void QuickSort(void* base, u32 size, u32 count, TCompareFunc cmp)
{
    sortimpl::QuickSortSpan(sortimpl::TRecordSpan{static_cast<u8*>(base), size}, count, cmp);
}

// Equal neighbours count as sorted, and so do zero or one items, for which the comparator is not
// called.
BOOL IsSorted(const void* base, u32 size, u32 count, TCompareFunc cmp)
{
    for (u32 i = 1; i < count; ++i)
        if (cmp(At(base, size, i - 1), At(base, size, i)) > 0)
            return FALSE;
    return TRUE;
}

u32 LinearSearch(const void* base, u32 size, u32 count, const void* key, TCompareFunc cmp)
{
    for (u32 i = 0; i < count; ++i)
        if (cmp(At(base, size, i), key) == 0)
            return i;
    return count;
}

namespace {

// cmpAt(index) compares the key with the item at the index.
template <class CmpAt>
u32 Bisect(u32 count, CmpAt cmpAt)
{
    // Signed 64-bit bounds let high reach -1 for an empty range or a key before the first item.
    // Searching 25 in 10, 20, 30 tries index 1, then 2, and ends with low = 2, the place to
    // insert. Among equal items the first one hit is returned, which need not be the lowest index.
    i64 low = 0, high = static_cast<i64>(count) - 1;
    while (low <= high) {
        i64 middle = (low + high) / 2;
        i16 c = cmpAt(static_cast<u32>(middle));
        if (c == 0)
            return static_cast<u32>(middle);
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return static_cast<u32>(low);
}

}  // namespace

u32 BinarySearch(const void* base, u32 size, u32 count, const void* key, TCompareFunc cmp)
{
    return Bisect(count, [&](u32 i) { return cmp(key, At(base, size, i)); });
}

u32 BinarySearchIndex(u32 count, void* context, TIndexCompareFunc cmp, const void* key)
{
    // Although the index is passed first, the sign must be that of the key against the item:
    // negative when the key orders before it.
    return Bisect(count, [&](u32 i) { return cmp(i, context, key); });
}

uintptr_t LookupNameLinear(const char* name, const TNameValue* table, u32 count)
{
    // A miss leaves i at count, which is the index of the default pair, so the table must hold
    // count + 1 entries.
    u32 i = 0;
    while (i < count && StrCmp(name, table[i].pszName) != 0)
        ++i;
    return table[i].value;
}

namespace {

i16 CompareNameToPair(const void* key, const void* pair)
{
    return StrCmp(static_cast<const char*>(key), static_cast<const TNameValue*>(pair)->pszName);
}

}  // namespace

uintptr_t LookupNameBinary(const char* name, const TNameValue* table, u32 count)
{
    u32 i = BinarySearch(table, sizeof(TNameValue), count, name, CompareNameToPair);
    // The search answers an insertion index on a miss, so the name is compared once more before
    // its value is used.
    if (i < count && StrCmp(name, table[i].pszName) == 0)
        return table[i].value;
    return table[count].value;
}

// ---------------------------------------------------------------- growable memory

namespace {

// Items reserved for a count: the count rounded up to whole granules.
inline u64 Reserved(u32 count, u32 granule)
{
    if (granule == 0)
        granule = 1;
    // Adding granule - 1 before the division rounds up: 5 items in granules of 4 reserve 8, while
    // 0 stays 0. The 64-bit sum cannot wrap for counts near the 32-bit limit.
    return (static_cast<u64>(count) + granule - 1) / granule * granule;
}

ERR ResizeBlock(void** ppData, u32 oldCount, u32 newCount, u32 granule, u32 itemSize)
{
    if (newCount == 0) {
        g_pPtrPool->Free(*ppData);
        *ppData = nullptr;
        return ERR_NOERR;
    }
    // The old reservation is recomputed from the old count, so callers must pass the same granule
    // each time. With a granule of 4, going from 5 to 8 items keeps the block, and 9 resizes it to
    // 12.
    u64 keep = Reserved(oldCount, granule);
    u64 want = Reserved(newCount, granule);
    if (*ppData && keep == want)
        return ERR_NOERR;
    u64 bytes = want * itemSize;
    if (bytes > 0xFFFFFFFFu)
        return *ppData ? REALLOCFAIL : ALLOCFAIL;
    void* data = *ppData ? g_pPtrPool->Realloc(*ppData, static_cast<u32>(bytes))
                         : g_pPtrPool->Alloc(static_cast<u32>(bytes));
    // *ppData is replaced only on success, so after a failure the caller still owns the old block.
    if (!data)
        return *ppData ? REALLOCFAIL : ALLOCFAIL;
    *ppData = data;
    return ERR_NOERR;
}

}  // namespace

void* ResizeGranular(void* data, u32 oldCount, u32 newCount, u32 granule, u32 itemSize)
{
    // Null also comes back for a new count of 0, where the block has been freed. Keep the old
    // pointer until the result is known, since a failed resize leaves that block allocated.
    return ResizeBlock(&data, oldCount, newCount, granule, itemSize) ? nullptr : data;
}

ptrdiff_t ResizeGranularAt(void** ppData, u32 oldCount, u32 newCount, u32 granule, u32 itemSize, ERR* pErr)
{
    // The old address is saved as an integer because the block may move. The difference is the
    // distance Relocate expects for items living in the block.
    uintptr_t before = reinterpret_cast<uintptr_t>(*ppData);
    ERR err = ResizeBlock(ppData, oldCount, newCount, granule, itemSize);
    if (pErr)
        *pErr = err;
    return static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(*ppData) - before);
}

ERR AppendGranular(void** ppData, u32* pCount, u32 granule, u32 itemSize)
{
    // One more would wrap to 0, which ResizeBlock takes as a request to free the data.
    if (*pCount == 0xFFFFFFFFu)
        return *ppData ? REALLOCFAIL : ALLOCFAIL;
    ERR err = ResizeBlock(ppData, *pCount, *pCount + 1, granule, itemSize);
    if (!err)
        ++*pCount;
    return err;
}

ERR CGrowBuffer::SetSize(u32 size)
{
    // An item size of 1 makes the counts bytes. m_dwSize keeps the requested size, not the rounded
    // one, and stays as it was on failure.
    ERR err = ResizeBlock(&m_pData, m_dwSize, size, m_dwGranule, 1);
    if (!err)
        m_dwSize = size;
    return err;
}

void CGrowBuffer::Free()
{
    g_pPtrPool->Free(m_pData);
    m_pData = nullptr;
    m_dwSize = 0;
}

// ---------------------------------------------------------------- CChunkHeap

namespace {

// Rounds up to a multiple of 8: 1 becomes 8, 13 becomes 16.
inline u32 AlignPiece(u32 size) { return (size + 7u) & ~7u; }

}  // namespace

CChunkHeap::CChunkHeap(u32 defaultPayload, BOOL bNoSearch)
    : m_dwDefaultPayload(AlignPiece(defaultPayload ? defaultPayload : 1)), m_pFirst(nullptr), m_pCurrent(nullptr),
      m_bNoSearch(bNoSearch)
{
}

CChunkHeap::TChunk* CChunkHeap::NewChunk(u32 payload)
{
    if (payload > 0xFFFFFFFFu - sizeof(TChunk))
        return nullptr;
    TChunk* c = static_cast<TChunk*>(g_pPtrPool->Alloc(static_cast<u32>(sizeof(TChunk) + payload)));
    if (!c)
        return nullptr;
    c->dwSize = payload;
    c->dwUsed = 0;
    c->pNext = nullptr;
    // New chunks go to the end of the chain, so adding one leaves the offsets of earlier pieces
    // alone.
    TChunk** tail = &m_pFirst;
    while (*tail)
        tail = &(*tail)->pNext;
    *tail = c;
    return c;
}

void* CChunkHeap::Alloc(u32 size)
{
    // The limit keeps the rounding below from wrapping to 0.
    if (size > 0xFFFFFFF0u)
        return nullptr;
    size = AlignPiece(size ? size : 1);
    TChunk* c = nullptr;
    // An oversized request gets a chunk of exactly its size, full at once. It does not become
    // current, so room left in the current chunk stays in use.
    if (size > m_dwDefaultPayload) {
        c = NewChunk(size);
    } else if (m_pCurrent && m_pCurrent->dwSize - m_pCurrent->dwUsed >= size) {
        c = m_pCurrent;
    } else {
        // The first chunk with enough room is taken without becoming current. With m_bNoSearch set
        // the walk is skipped, trading unused room for speed.
        if (!m_bNoSearch)
            for (TChunk* p = m_pFirst; p && !c; p = p->pNext)
                if (p->dwSize - p->dwUsed >= size)
                    c = p;
        if (!c && (c = NewChunk(m_dwDefaultPayload)) != nullptr)
            m_pCurrent = c;
    }
    if (!c)
        return nullptr;
    void* piece = c->Data() + c->dwUsed;
    c->dwUsed += size;
    return piece;
}

void CChunkHeap::FreeAll()
{
    while (m_pFirst) {
        TChunk* next = m_pFirst->pNext;
        g_pPtrPool->Free(m_pFirst);
        m_pFirst = next;
    }
    m_pCurrent = nullptr;
}

ERR CChunkHeap::Locate(u32 offset, void** ppData, u32* pOffsetInChunk) const
{
    for (TChunk* c = m_pFirst; c; c = c->pNext) {
        if (offset < c->dwUsed) {
            if (ppData)
                *ppData = c->Data();
            if (pOffsetInChunk)
                *pOffsetInChunk = offset;
            return ERR_NOERR;
        }
        // Skips the used bytes of each chunk passed: with 24 and 16 bytes used, offset 30 lies at
        // 6 in the second chunk.
        offset -= c->dwUsed;
    }
    return OUTOFRANGE;
}

// Inverse of Locate. An offset holds only until a chunk earlier in the chain hands out another
// piece, which shifts all bytes behind it.
ERR CChunkHeap::OffsetOf(const void* p, u32* pOffset) const
{
    uintptr_t addr = reinterpret_cast<uintptr_t>(p);
    u32 before = 0;
    for (TChunk* c = m_pFirst; c; c = c->pNext) {
        uintptr_t data = reinterpret_cast<uintptr_t>(c->Data());
        // Tested against the used bytes, so an address in a chunk's unused tail gives NOTFOUND.
        if (addr >= data && addr < data + c->dwUsed) {
            if (pOffset)
                *pOffset = before + static_cast<u32>(addr - data);
            return ERR_NOERR;
        }
        before += c->dwUsed;
    }
    return NOTFOUND;
}
