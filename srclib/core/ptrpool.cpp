/*
 * Sub-allocators that trade one large request for many small blocks and keep their bookkeeping in
 * memory the caller does not see: in a unit in front of a block, or inside a block while it is
 * free. CSizedPtrPool, FSPtrPool and CAlignedPtrPool draw on g_pPtrPool, CachePtrPool on the
 * parent it is given. Alloc takes from a free list first and goes to the lower pool when the list
 * has nothing that fits; Free puts the block back at the head of a list. Compact returns whole
 * chunks to g_pPtrPool, one step per call. Outcomes are left in m_errLast, and a block must go
 * back to the pool that gave it.
 */
#include "srclib/core/ptrpool.h"

#include <cstring>

#include "srclib/core/debug.h"

IMPLEMENT_CLASS(CAlignedPtrPool, CPtrPool)

namespace {

// Integer division drops the remainder, so 17 with unit 16 gives 32 / 16 * 16 = 32, while 16 stays
// 16. The sum n + unit - 1 has to fit in 32 bits, or the result wraps to a small number.
constexpr u32 RoundUp(u32 n, u32 unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

// ---------------------------------------------------------------------------
// Sized blocks: the size word takes a whole alignment unit in front.

namespace {

// Resizes (p given) or makes a block of dwSize bytes with its size word.
void* SizedBlock(void* p, u32 dwSize, ERR* pErr)
{
    u8* b = nullptr;
    // The unit in front is added to the size, so a size within POOL_ALIGN of the 32-bit limit
    // would wrap to a tiny block. Such a request leaves b null and ends as NOTENOUGHMEMORY.
    if (dwSize <= 0xFFFFFFFF - POOL_ALIGN)
        b = static_cast<u8*>(p ? g_pPtrPool->Realloc(static_cast<u8*>(p) - POOL_ALIGN, dwSize + POOL_ALIGN)
                               : g_pPtrPool->Alloc(dwSize + POOL_ALIGN));
    if (!b) {
        *pErr = NOTENOUGHMEMORY;
        return nullptr;
    }
    // Written after a resize too, since the word carried over from the old block still holds the
    // old size.
    WriteU32LE(b, dwSize);
    *pErr = ERR_NOERR;
    return b + POOL_ALIGN;
}

}  // namespace

void* CSizedPtrPool::Alloc(u32 dwSize)
{
    if (!dwSize) {
        m_errLast = ZEROSIZE;
        return nullptr;
    }
    return SizedBlock(nullptr, dwSize, &m_errLast);
}

void* CSizedPtrPool::Realloc(void* p, u32 dwSize)
{
    // The size is tested first, so a null pointer with size 0 reports ZEROSIZE, not NULLPOINTER.
    if (!dwSize || !p) {
        m_errLast = !dwSize ? ZEROSIZE : NULLPOINTER;
        return nullptr;
    }
    return SizedBlock(p, dwSize, &m_errLast);
}

void CSizedPtrPool::Free(void* p)
{
    if (!p) {
        m_errLast = NULLPOINTER;
        return;
    }
    m_errLast = ERR_NOERR;
    // The caller's pointer lies one unit inside the real block; g_pPtrPool must get the address it
    // handed out.
    g_pPtrPool->Free(static_cast<u8*>(p) - POOL_ALIGN);
}

u32 CSizedPtrPool::GetSize(void* p)
{
    if (!p) {
        m_errLast = NULLPOINTER;
        return 0;
    }
    return ReadU32LE(static_cast<u8*>(p) - POOL_ALIGN);
}

// ---------------------------------------------------------------------------
// Fixed-size blocks. A block occupies a stride of its size raised to hold the
// free-list link and rounded to the alignment unit.

FSPtrPool::~FSPtrPool()
{
    // Blocks still held by callers go with their chunks, so none may be used after this.
    for (u32 i = 0; i < m_dwChunks; ++i)
        g_pPtrPool->Free(m_ppChunks[i]);
    g_pPtrPool->Free(m_ppChunks);
    TracePrintf("FSPtrPool %08llx, block size %d, max blocks %d, max mem %d\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(m_dwBlockSize),
                static_cast<int>(m_dwBlockSize ? m_dwPeak / m_dwBlockSize : 0), static_cast<int>(m_dwPeak));
}

// Belongs before the first Alloc. Chunks record neither their stride nor their block count, so new
// values would make the pool misjudge the bounds of chunks it already has.
void FSPtrPool::Setup(u32 dwBlockSize, u32 dwBlocksPerChunk)
{
    m_dwBlockSize = dwBlockSize < 5 ? 4 : dwBlockSize;
    m_dwPerChunk = dwBlocksPerChunk < 17 ? 16 : dwBlocksPerChunk;
}

// With 8-byte pointers a block size of 4 is raised to 8 and rounded to a stride of 16; a size of
// 20 gives 32. Callers still see the size from Setup.
u32 FSPtrPool::Stride() const
{
    u32 n = m_dwBlockSize < sizeof(TFree) ? static_cast<u32>(sizeof(TFree)) : m_dwBlockSize;
    return RoundUp(n, POOL_ALIGN);
}

BOOL FSPtrPool::AddChunk()
{
    // Multiplied in 64 bits because a stride of 65536 times 65536 blocks would be 0 in 32.
    const u64 qwBytes = static_cast<u64>(Stride()) * m_dwPerChunk;
    if (qwBytes > 0xFFFFFFFF)
        return FALSE;
    // The pointer array grows before the chunk is allocated, so a failure here leaves no chunk
    // without a slot to record it. If the chunk itself then fails, the larger array simply stays
    // for the next try.
    if (m_dwChunks == m_dwCapacity) {
        u32 dwCapacity = m_dwCapacity + 16;
        auto** pp = static_cast<u8**>(m_ppChunks ? g_pPtrPool->Realloc(m_ppChunks, dwCapacity * sizeof(u8*))
                                                 : g_pPtrPool->Alloc(dwCapacity * sizeof(u8*)));
        if (!pp)
            return FALSE;
        m_ppChunks = pp;
        m_dwCapacity = dwCapacity;
    }
    auto* c = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(qwBytes)));
    if (!c)
        return FALSE;
    const u32 stride = Stride();
    // Links the new blocks in address order and hangs the old free list behind the last one, so a
    // fresh chunk is handed out from its lowest address upwards.
    for (u32 i = 0; i + 1 < m_dwPerChunk; ++i)
        reinterpret_cast<TFree*>(c + i * stride)->pNext = reinterpret_cast<TFree*>(c + (i + 1) * stride);
    reinterpret_cast<TFree*>(c + (m_dwPerChunk - 1) * stride)->pNext = m_pFree;
    m_pFree = reinterpret_cast<TFree*>(c);
    m_ppChunks[m_dwChunks++] = c;
    return TRUE;
}

void* FSPtrPool::Alloc(u32 dwSize)
{
    // A pool used before it was set up gets the smallest blocks.
    if (!m_dwBlockSize)
        Setup(0, 0);
    if (dwSize != 0xFFFFFFFF && dwSize > m_dwBlockSize) {
        m_errLast = OVERMAXSIZE;
        return nullptr;
    }
    // AddChunk puts its blocks at the head of the list, so after a success m_pFree is not null and
    // can be read below.
    if (!m_pFree && !AddChunk()) {
        m_errLast = ALLOCFAIL;
        return nullptr;
    }
    TFree* b = m_pFree;
    m_pFree = b->pNext;
    // Usage is counted in block sizes, not strides, so the padding of each block is left out of
    // the totals and the peak.
    m_dwInUse += m_dwBlockSize;
    if (m_dwInUse > m_dwPeak)
        m_dwPeak = m_dwInUse;
    m_errLast = ERR_NOERR;
    return b;
}

// Every block has the full block size, so nothing needs to be copied or moved; a request that is
// too large leaves the block as it was.
void* FSPtrPool::Realloc(void* p, u32 dwSize)
{
    if (dwSize != 0xFFFFFFFF && dwSize > m_dwBlockSize) {
        m_errLast = OVERMAXSIZE;
        return nullptr;
    }
    m_errLast = ERR_NOERR;
    return p;
}

void FSPtrPool::Free(void* p)
{
    if (!p)
        return;
    auto* b = static_cast<TFree*>(p);
    b->pNext = m_pFree;
    m_pFree = b;
    // A freed block may make a chunk removable, so the next Compact starts a new pass. Until the
    // first Free, m_dwStep stays at 0xFFFFFFFF and Compact answers COMPACTED at once.
    m_dwStep = 0;
    m_dwInUse -= m_dwBlockSize;
}

u32 FSPtrPool::GetSize(void*) { return m_dwBlockSize; }

// Returns the start of the chunk that p lies in, but only when p is the first byte of a block; a
// pointer into the middle of one gives null.
u8* FSPtrPool::ChunkHolding(void* p, u32* pIndex)
{
    const u32 stride = Stride();
    const u8* b = static_cast<const u8*>(p);
    for (u32 i = 0; i < m_dwChunks; ++i) {
        u8* c = m_ppChunks[i];
        if (b >= c && b < c + static_cast<size_t>(stride) * m_dwPerChunk) {
            if (pIndex)
                *pIndex = static_cast<u32>((b - c) / stride);
            return (b - c) % stride ? nullptr : c;
        }
    }
    return nullptr;
}

// Walks the whole free list, so the cost grows with the number of free blocks.
BOOL FSPtrPool::IsAllocated(void* p)
{
    if (!ChunkHolding(p, nullptr))
        return FALSE;
    for (TFree* f = m_pFree; f; f = f->pNext)
        if (f == p)
            return FALSE;
    return TRUE;
}

// The last chunk takes the vacated slot, so chunk order is not kept and the next step works on
// another chunk. The caller must have taken this chunk's blocks off the free list already, or
// Alloc would hand out released memory.
void FSPtrPool::RemoveFirstChunk()
{
    g_pPtrPool->Free(m_ppChunks[0]);
    m_ppChunks[0] = m_ppChunks[m_dwChunks - 1];
    --m_dwChunks;
}

ERR FSPtrPool::Compact(PFNPTRMOVE pfnMoved, uintptr_t value)
{
    // Steps are compared with the current chunk count, which shrinks as chunks go. With 4 chunks
    // and a removal in each step, step 1 leaves 3 and step 2 leaves 2, and the third call finds 2
    // >= 2 and ends the pass.
    if (m_dwStep >= m_dwChunks) {
        m_dwStep = 0xFFFFFFFF;
        return COMPACTED;
    }
    ++m_dwStep;
    if (m_dwChunks < 2 || !m_pFree)
        return ERR_NOERR;

    // The free blocks outside the chunk being emptied go first, those inside
    // it last, each group in its old order.
    u8* const first = m_ppChunks[0];
    const u32 stride = Stride();
    const u8* const firstEnd = first + static_cast<size_t>(stride) * m_dwPerChunk;
    auto inFirst = [&](const TFree* f) {
        const u8* b = reinterpret_cast<const u8*>(f);
        return b >= first && b < firstEnd;
    };
    // The tail pointers address the link to be filled next, so the first block of a group needs no
    // special case.
    TFree* outHead = nullptr;
    TFree** outTail = &outHead;
    TFree* inHead = nullptr;
    TFree** inTail = &inHead;
    u32 nOut = 0, nIn = 0;
    for (TFree* f = m_pFree; f;) {
        // Read before the block is relinked, because appending a later block to either group
        // overwrites pNext.
        TFree* next = f->pNext;
        if (inFirst(f)) {
            *inTail = f;
            inTail = &f->pNext;
            ++nIn;
        } else {
            *outTail = f;
            outTail = &f->pNext;
            ++nOut;
        }
        f = next;
    }
    *inTail = nullptr;
    *outTail = inHead;
    m_pFree = outHead;

    // The whole first chunk is free: cutting the list at the end of the outside group drops its
    // blocks, and no callback is needed.
    if (nIn == m_dwPerChunk) {
        *outTail = nullptr;
        // Set again on purpose: with no outside blocks, outTail pointed at outHead itself, and
        // m_pFree still holds the inside blocks that were just cut off.
        m_pFree = outHead;
        RemoveFirstChunk();
        return ERR_NOERR;
    }
    if (!pfnMoved)
        return ERR_NOERR;
    // Blocks that have to move. With 16 per chunk and 10 of them free, 6 are in use and at least 6
    // free blocks are needed in other chunks.
    const u32 used = m_dwPerChunk - nIn;
    if (used > nOut || used > (static_cast<u64>(m_dwPerChunk) * m_dwChunks - nOut) / m_dwPerChunk)
        return ERR_NOERR;
    auto* map = static_cast<u8*>(g_pPtrPool->Alloc(m_dwPerChunk));
    if (!map)
        return ERR_NOERR;
    // One byte per block of the first chunk: 1 means in use. The free ones are then cleared, their
    // index being the distance from the chunk's start divided by the stride.
    std::memset(map, 1, m_dwPerChunk);
    for (TFree* f = inHead; f; f = f->pNext)
        map[(reinterpret_cast<u8*>(f) - first) / stride] = 0;

    // The outside blocks are at the head of the list: each move takes one.
    TFree* vacated = nullptr;
    BOOL bRefused = FALSE;
    for (u32 i = 0; i < m_dwPerChunk && !bRefused; ++i) {
        if (!map[i])
            continue;
        u8* pOld = first + static_cast<size_t>(i) * stride;
        TFree* pNew = m_pFree;
        m_pFree = pNew->pNext;
        // The pool copies no contents itself; the callback gets the old address, the new one and
        // the caller's value. Anything but ERR_NOERR refuses the move, and the new block goes back
        // to the head of the list.
        if (pfnMoved(pOld, pNew, value) != ERR_NOERR) {
            pNew->pNext = m_pFree;
            m_pFree = pNew;
            bRefused = TRUE;
            break;
        }
        // The link overwrites the start of the old block, so this must wait until the callback has
        // accepted the move.
        auto* v = reinterpret_cast<TFree*>(pOld);
        v->pNext = vacated;
        vacated = v;
    }
    g_pPtrPool->Free(map);
    // All blocks have left the chunk. The vacated ones need no place in the free list, since their
    // memory goes away with the chunk.
    if (!bRefused) {
        // Only the first chunk's free blocks are left behind the outside ones.
        TFree** pp = &m_pFree;
        while (*pp && !inFirst(*pp))
            pp = &(*pp)->pNext;
        *pp = nullptr;
        RemoveFirstChunk();
        return ERR_NOERR;
    }
    // Blocks moved before the refusal stay moved. Their old places join the end of the list, so
    // Alloc reaches them last and the first chunk tends to stay sparse.
    if (vacated) {
        TFree** pp = &m_pFree;
        while (*pp)
            pp = &(*pp)->pNext;
        *pp = vacated;
    }
    return ERR_NOERR;
}

ERR FSPtrPool::CompactAll(PFNPTRMOVE pfnMoved, uintptr_t value)
{
    ERR err;
    // Compact raises m_dwStep on every call that returns ERR_NOERR, and this is what brings the
    // loop to an end.
    while ((err = Compact(pfnMoved, value)) == ERR_NOERR) {
    }
    return err == COMPACTED ? ERR_NOERR : err;
}

// ---------------------------------------------------------------------------
// Cache of small freed blocks.

CachePtrPool::CachePtrPool(CPtrPool* pParent, BOOL bOwnParent, u32 dwMinSize, u32 dwMaxSize, u32 dwMaxBlocks,
                           u32 dwMaxBytes)
    : m_pParent(pParent), m_bOwnParent(bOwnParent), m_dwMinSize(dwMinSize < sizeof(TFree) ? sizeof(TFree) : dwMinSize),
      m_dwMaxSize(dwMaxSize), m_dwMaxBlocks(dwMaxBlocks), m_dwMaxBytes(dwMaxBytes)
{
    // One list head per size: 16 to 64 needs 49. If the range is empty, its table would pass 32
    // bits or the table cannot be allocated, m_ppHeads stays null, Cached refuses each size and
    // all requests go straight to the parent.
    if (m_dwMaxSize >= m_dwMinSize && static_cast<u64>(m_dwMaxSize - m_dwMinSize + 1) * sizeof(TFree*) <= 0xFFFFFFFF) {
        const u32 n = m_dwMaxSize - m_dwMinSize + 1;
        m_ppHeads = static_cast<TFree**>(m_pParent->Alloc(n * static_cast<u32>(sizeof(TFree*))));
        if (m_ppHeads)
            for (u32 i = 0; i < n; ++i)
                m_ppHeads[i] = nullptr;
    }
}

CachePtrPool::~CachePtrPool()
{
    // The order matters: the flush walks the heads and gives blocks to the parent, so the table
    // goes after it and the parent last.
    Flush(0xFFFFFFFF);
    if (m_ppHeads)
        m_pParent->Free(m_ppHeads);
    if (m_bOwnParent)
        delete m_pParent;
    TracePrintf("CachePtrPool %08llx hits %d, misses %d\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)), static_cast<int>(m_dwHits),
                static_cast<int>(m_dwMisses));
}

void* CachePtrPool::Alloc(u32 dwSize)
{
    if (!Cached(dwSize)) {
        void* p = m_pParent->Alloc(dwSize);
        m_errLast = p ? ERR_NOERR : m_pParent->GetLastError();
        return p;
    }
    // Lists are indexed by exact size, with no search for a larger block. The head is a reference,
    // so popping changes the table itself.
    TFree*& head = m_ppHeads[dwSize - m_dwMinSize];
    if (head) {
        TFree* b = head;
        head = b->pNext;
        --m_dwCachedBlocks;
        // Must equal what Free added. The parent therefore has to know the size of a block whose
        // first bytes now hold a link.
        m_dwCachedBytes -= m_pParent->GetSize(b);
        ++m_dwHits;
        m_errLast = ERR_NOERR;
        return b;
    }
    ++m_dwMisses;
    void* p = m_pParent->Alloc(dwSize);
    m_errLast = p ? ERR_NOERR : m_pParent->GetLastError();
    return p;
}

void* CachePtrPool::Realloc(void* p, u32 dwSize)
{
    if (!p) {
        m_errLast = NULLPOINTER;
        return nullptr;
    }
    const u32 dwOld = m_pParent->GetSize(p);
    if (dwOld == dwSize) {
        ++m_dwHits;
        m_errLast = ERR_NOERR;
        return p;
    }
    // A different size always means a new block and a copy of the smaller length, even when
    // shrinking. If Alloc fails, the old block stays valid and its error stands.
    void* n = Alloc(dwSize);
    if (!n)
        return nullptr;
    std::memcpy(n, p, dwOld < dwSize ? dwOld : dwSize);
    Free(p);
    return n;
}

void CachePtrPool::Free(void* p)
{
    if (!p)
        return;
    const u32 dwSize = m_pParent->GetSize(p);
    // Size 0 selects no list, so the parent decides what to do with the pointer and its error is
    // passed on.
    if (!dwSize) {
        m_pParent->Free(p);
        m_errLast = m_pParent->GetLastError();
        return;
    }
    // Both limits are tested before this block is counted, so a pool at its limit passes further
    // blocks on to the parent.
    if (Cached(dwSize) && m_dwCachedBlocks < m_dwMaxBlocks && m_dwCachedBytes < m_dwMaxBytes) {
        auto* b = static_cast<TFree*>(p);
        TFree*& head = m_ppHeads[dwSize - m_dwMinSize];
        b->pNext = head;
        head = b;
        ++m_dwCachedBlocks;
        m_dwCachedBytes += dwSize;
    } else {
        m_pParent->Free(p);
    }
    m_errLast = ERR_NOERR;
}

u32 CachePtrPool::GetSize(void* p) { return m_pParent->GetSize(p); }

void CachePtrPool::Flush(u32 dwSize)
{
    u32 lo = dwSize, hi = dwSize;
    if (dwSize == 0xFFFFFFFF) {
        lo = m_dwMinSize;
        hi = m_dwMaxSize;
    } else if (!Cached(dwSize)) {
        return;
    }
    if (!m_ppHeads)
        return;
    // If hi is 0xFFFFFFFF, s <= hi holds for every s; the increment then wraps to 0, and s >= lo
    // ends the loop.
    for (u32 s = lo; s >= lo && s <= hi; ++s) {
        TFree*& head = m_ppHeads[s - m_dwMinSize];
        while (head) {
            TFree* b = head;
            head = b->pNext;
            --m_dwCachedBlocks;
            m_dwCachedBytes -= m_pParent->GetSize(b);
            m_pParent->Free(b);
        }
    }
}

// ---------------------------------------------------------------------------
// Blocks carved from chunks. A chunk is its header (one alignment unit) and
// its data; a block is a header unit holding (requested size + header) in its
// low 16 bits, then the caller's bytes, rounded to the alignment unit.

CAlignedPtrPool::CAlignedPtrPool(u32 dwMinChunk) : m_dwMinChunk(dwMinChunk) {}

CAlignedPtrPool::~CAlignedPtrPool()
{
    for (TChunk* c = m_pChunks; c;) {
        // Read first, because the link lies in the memory being released.
        TChunk* next = c->pNext;
        g_pPtrPool->Free(c);
        c = next;
    }
}

u8* CAlignedPtrPool::DataOf(TChunk* c) { return reinterpret_cast<u8*>(c) + POOL_ALIGN; }

ERR CAlignedPtrPool::AddChunk(u32 dwSize)
{
    // Leaves room for both the rounding and the header unit, so neither sum below can wrap.
    if (dwSize > 0xFFFFFFFF - 2 * POOL_ALIGN)
        return ALLOCFAIL;
    const u32 dwData = RoundUp(dwSize, POOL_ALIGN);
    auto* c = static_cast<TChunk*>(g_pPtrPool->Alloc(dwData + POOL_ALIGN));
    if (!c)
        return ALLOCFAIL;
    // Chunk header and free-block record must each fit in one unit: the smallest piece Alloc can
    // split off is a single unit and has to hold a TFree.
    static_assert(sizeof(TChunk) <= POOL_ALIGN && sizeof(TFree) <= POOL_ALIGN);
    c->pNext = m_pChunks;
    c->dwSize = dwData;
    m_pChunks = c;
    // The chunk's data starts as one free block at the head of the list, where Alloc looks for it
    // right after the call.
    auto* f = reinterpret_cast<TFree*>(DataOf(c));
    f->dwSize = dwData;
    f->pNext = m_pFree;
    m_pFree = f;
    return ERR_NOERR;
}

void* CAlignedPtrPool::Alloc(u32 dwSize)
{
    if (dwSize > ALIGNED_MAX) {
        m_errLast = SIZEOUTOFRANGE;
        return nullptr;
    }
    // A request for 20 bytes needs 36 with its header and takes 48 from the list. The word in
    // front stores 36, so that GetSize can answer 20 exactly.
    const u32 dwNeed = dwSize + POOL_ALIGN;
    const u32 dwTake = RoundUp(dwNeed, POOL_ALIGN);
    TFree** pp = &m_pFree;
    // First fit. Free sizes are multiples of 16, so testing against 36 rejects 32 and accepts 48,
    // just as testing against 48 would.
    while (*pp && (*pp)->dwSize < dwNeed)
        pp = &(*pp)->pNext;
    if (!*pp) {
        ERR err = AddChunk(dwNeed > m_dwMinChunk ? dwNeed : m_dwMinChunk);
        m_errLast = err;
        if (err != ERR_NOERR)
            return nullptr;
        pp = &m_pFree;
    }
    TFree* f = *pp;
    // The remainder takes the place of the block in the list: 48 out of 4096 leaves 4048 there.
    // Both links are read from f before the size word overwrites its start.
    if (RoundUp(f->dwSize, POOL_ALIGN) > dwTake) {
        auto* rest = reinterpret_cast<TFree*>(reinterpret_cast<u8*>(f) + dwTake);
        rest->dwSize = f->dwSize - dwTake;
        rest->pNext = f->pNext;
        *pp = rest;
    } else {
        *pp = f->pNext;
    }
    u8* b = reinterpret_cast<u8*>(f);
    WriteU32LE(b, dwNeed & 0xFFFF);
    m_errLast = ERR_NOERR;
    return b + POOL_ALIGN;
}

void CAlignedPtrPool::Free(void* p)
{
    if (!p)
        return;
    u8* b = static_cast<u8*>(p) - POOL_ALIGN;
    auto* f = reinterpret_cast<TFree*>(b);
    // The free-block record lies over the header, so the stored word is read before dwSize
    // replaces it. Rounding 36 gives back the 48 that Alloc took. Neighbours are not joined here.
    f->dwSize = RoundUp(ReadU32LE(b) & 0xFFFF, POOL_ALIGN);
    f->pNext = m_pFree;
    m_pFree = f;
}

u32 CAlignedPtrPool::GetSize(void* p)
{
    if (!p)
        return 0;
    return (ReadU32LE(static_cast<u8*>(p) - POOL_ALIGN) & 0xFFFF) - POOL_ALIGN;
}

void* CAlignedPtrPool::Realloc(void* p, u32 dwSize)
{
    if (!p) {
        m_errLast = NULLPOINTER;
        return nullptr;
    }
    void* n = Alloc(dwSize);
    if (!n)
        return nullptr;
    const u32 dwOld = GetSize(p);
    std::memcpy(n, p, dwOld < dwSize ? dwOld : dwSize);
    Free(p);
    return n;
}

// Handles one chunk per call and moves no block in use, so the callback is ignored. m_pCursor
// remembers the next chunk and goes back to the first after the last.
ERR CAlignedPtrPool::Compact(PFNPTRMOVE, uintptr_t)
{
    if (!m_pChunks)
        return COMPACTED;
    TChunk* c = m_pCursor ? m_pCursor : m_pChunks;
    u8* lo = DataOf(c);
    u8* hi = lo + c->dwSize;

    // Take this chunk's free blocks out of the list, keeping their order.
    TFree* mine = nullptr;
    TFree** mineTail = &mine;
    u64 qwSum = 0;
    for (TFree** pp = &m_pFree; *pp;) {
        TFree* f = *pp;
        u8* b = reinterpret_cast<u8*>(f);
        if (b >= lo && b < hi) {
            *pp = f->pNext;
            *mineTail = f;
            mineTail = &f->pNext;
            qwSum += f->dwSize;
        } else {
            pp = &f->pNext;
        }
    }
    *mineTail = nullptr;
    TChunk* const after = c->pNext;

    // Free bytes equal to the chunk's data mean nothing in it is in use. Its blocks are already
    // off the list, so the chunk can be unlinked and released.
    if (qwSum == c->dwSize) {
        TChunk** pc = &m_pChunks;
        while (*pc != c)
            pc = &(*pc)->pNext;
        *pc = after;
        g_pPtrPool->Free(c);
        m_pCursor = after ? after : m_pChunks;
        return ERR_NOERR;
    }
    // With under a quarter free, the pieces go unmerged to the end of the list, where first fit
    // reaches them last. For 1024 bytes of data, 240 free go there and 256 do not.
    if (qwSum < c->dwSize / 4) {
        TFree** pp = &m_pFree;
        while (*pp)
            pp = &(*pp)->pNext;
        *pp = mine;
    } else if (mine) {
        // Merge blocks that touch until none does; then put them in front.
        BOOL bMerged = TRUE;
        // The list is not sorted by address, so each block is compared with all others, and the
        // search restarts after each merge because the grown block may now touch another.
        while (bMerged) {
            bMerged = FALSE;
            for (TFree* a = mine; a && !bMerged; a = a->pNext)
                for (TFree** pp = &mine; *pp; pp = &(*pp)->pNext) {
                    TFree* b = *pp;
                    if (reinterpret_cast<u8*>(a) + a->dwSize == reinterpret_cast<u8*>(b)) {
                        a->dwSize += b->dwSize;
                        *pp = b->pNext;
                        bMerged = TRUE;
                        break;
                    }
                }
        }
        TFree* last = mine;
        while (last->pNext)
            last = last->pNext;
        last->pNext = m_pFree;
        m_pFree = mine;
    }
    m_pCursor = after ? after : m_pChunks;
    return ERR_NOERR;
}
