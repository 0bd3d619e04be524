#include "srclib/memalloc.h"

#include <cstdlib>
#include <cstring>

#include "srclib/debug.h"

IMPLEMENT_CLASS(CPtrPool, CObject)
IMPLEMENT_CLASS(CHandlePool, CObject)
IMPLEMENT_CLASS(CDbgPtrPool, CPtrPool)

// ---------------------------------------------------------------------------
// Counters. Plain constants, so they are ready before any static constructor.

u32 g_dwMemUsed = 0, g_dwMaxMemUsed = 0, g_dwMemLimit = 0xFFFFFFFF;
u32 g_dwPtrMemUsed = 0, g_dwMaxPtrMemUsed = 0, g_dwPtrMemLimit = 0xFFFFFFFF;
u32 g_dwHandleMemUsed = 0, g_dwMaxHandleMemUsed = 0, g_dwHandleMemLimit = 0xFFFFFFFF;
u32 g_dwNewMemUsed = 0, g_dwMaxNewMemUsed = 0, g_dwNewMemLimit = 0xFFFFFFFF;
u32 g_dwHLockedMem = 0, g_dwMaxHLockedMem = 0, g_dwHLockedMemLimit = 0xFFFFFFFF;

namespace {

// A decrease is always accepted, even under a limit lowered below the
// current use; an increase must stay within the limit (and so within u32).
bool Fits(u32 dwUsed, u32 dwLimit, i64 lChange)
{
    return lChange <= 0 || static_cast<i64>(dwUsed) + lChange <= static_cast<i64>(dwLimit);
}

void Apply(u32* pdwUsed, u32* pdwMax, i64 lChange)
{
    *pdwUsed = static_cast<u32>(static_cast<u64>(*pdwUsed) + static_cast<u64>(lChange));
    if (*pdwUsed > *pdwMax)
        *pdwMax = *pdwUsed;
}

// The counters of one class of memory.
struct TCounter {
    u32* pdwUsed;
    u32* pdwMax;
    u32* pdwLimit;
    bool CanTake(i64 lChange) const { return Fits(*pdwUsed, *pdwLimit, lChange) && Fits(g_dwMemUsed, g_dwMemLimit, lChange); }
    void Take(i64 lChange) const { MemAccount(pdwUsed, pdwMax, *pdwLimit, lChange); }
};

const TCounter kPtrMem = {&g_dwPtrMemUsed, &g_dwMaxPtrMemUsed, &g_dwPtrMemLimit};
const TCounter kHandleMem = {&g_dwHandleMemUsed, &g_dwMaxHandleMemUsed, &g_dwHandleMemLimit};

// Copies between a caller's buffer and a block, cut at the block's end.
void CopyWithin(u8* pBlock, u32 dwBlockSize, void* pBuf, u32 dwOffset, u32 dwSize, bool bToBlock)
{
    if (dwOffset >= dwBlockSize)
        return;
    u32 n = dwBlockSize - dwOffset < dwSize ? dwBlockSize - dwOffset : dwSize;
    if (bToBlock)
        std::memcpy(pBlock + dwOffset, pBuf, n);
    else
        std::memcpy(pBuf, pBlock + dwOffset, n);
}

}  // namespace

BOOL MemAccount(u32* pdwUsed, u32* pdwMax, u32 dwLimit, i64 lChange)
{
    if (!Fits(*pdwUsed, dwLimit, lChange) || !Fits(g_dwMemUsed, g_dwMemLimit, lChange))
        return FALSE;
    Apply(pdwUsed, pdwMax, lChange);
    Apply(&g_dwMemUsed, &g_dwMaxMemUsed, lChange);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Heap blocks of the system pools. Each block has a header in front that
// keeps the requested size and, for handle pools, the block's handle; its
// size keeps the caller's bytes aligned as the heap aligns them.

namespace {

enum EKind : u8 { kKindNew, kKindObject, kKindPointer, kKindHandle };

TSrcLoc NoLoc() { return TSrcLoc{nullptr, 0}; }

#ifndef VARIANT_SETUP

struct alignas(16) THeapHdr {
    u32 dwSize;
    u32 dwHandle;
};
constexpr size_t kHdr = sizeof(THeapHdr);

THeapHdr* HdrOf(void* p) { return reinterpret_cast<THeapHdr*>(static_cast<u8*>(p) - kHdr); }
const TCounter& CounterOf(EKind kind) { return kind == kKindHandle ? kHandleMem : kPtrMem; }

void* BlockAlloc(EKind kind, u32 dwSize, TSrcLoc)
{
    const TCounter& c = CounterOf(kind);
    if (!c.CanTake(dwSize))
        return nullptr;
    auto* h = static_cast<THeapHdr*>(std::malloc(kHdr + dwSize));
    if (!h)
        return nullptr;
    h->dwSize = dwSize;
    h->dwHandle = 0;
    c.Take(dwSize);
    return reinterpret_cast<u8*>(h) + kHdr;
}

void* BlockRealloc(EKind kind, void* p, u32 dwSize, TSrcLoc loc)
{
    if (!p)
        return BlockAlloc(kind, dwSize, loc);
    const TCounter& c = CounterOf(kind);
    i64 lChange = static_cast<i64>(dwSize) - HdrOf(p)->dwSize;
    if (!c.CanTake(lChange))
        return nullptr;
    auto* h = static_cast<THeapHdr*>(std::realloc(HdrOf(p), kHdr + dwSize));
    if (!h)
        return nullptr;
    h->dwSize = dwSize;
    c.Take(lChange);
    return reinterpret_cast<u8*>(h) + kHdr;
}

void BlockFree(EKind kind, void* p)
{
    if (!p)
        return;
    CounterOf(kind).Take(-static_cast<i64>(HdrOf(p)->dwSize));
    std::free(HdrOf(p));
}

u32 BlockSize(void* p) { return p ? HdrOf(p)->dwSize : 0; }
u32& BlockHandle(void* p) { return HdrOf(p)->dwHandle; }

#else  // VARIANT_SETUP

// The setup's tracking heap. Every block is on one list (for the end report),
// carries 4 guard bytes of 0xFD on each side, is filled with 0xCD when new and
// 0xDD when freed, and remembers the source lines that allocated,
// reallocated and last locked it.
//
// Objects are counted only when the library allocates them through its own
// class-level operators (CObject and TCountedNew): replacing the global
// operator new would also count the C++ runtime's and the test framework's
// allocations, and hand their memory to a report that knows nothing of them.

constexpr u8 kGuard = 0xFD, kFillNew = 0xCD, kFillFree = 0xDD;
constexpr u32 kGuardSize = 4;

struct TMemBlock {
    TMemBlock* pNext;  // towards newer blocks
    TMemBlock* pPrev;  // towards older blocks
    TMemBlock* pNextPending;
    CObject* pObject;
    TSrcLoc alloc, realloc, lock;
    u32 dwSize;
    u32 dwHandle;
    u8 bKind;
    u8 btLocks;
};
// The front guard takes the last 4 bytes of the header.
constexpr size_t kHdr = (sizeof(TMemBlock) + kGuardSize + 15) & ~size_t(15);

TMemBlock* s_pOldest = nullptr;
TMemBlock* s_pNewest = nullptr;
TMemBlock* s_pPending = nullptr;  // object blocks whose object is not built yet

TMemBlock* HdrOf(void* p) { return reinterpret_cast<TMemBlock*>(static_cast<u8*>(p) - kHdr); }
u8* DataOf(TMemBlock* b) { return reinterpret_cast<u8*>(b) + kHdr; }

const TCounter kNewMem = {&g_dwNewMemUsed, &g_dwMaxNewMemUsed, &g_dwNewMemLimit};
const TCounter& CounterOf(u8 kind)
{
    return kind == kKindHandle ? kHandleMem : kind == kKindPointer ? kPtrMem : kNewMem;
}

bool GuardsIntact(TMemBlock* b)
{
    const u8* d = DataOf(b);
    for (u32 i = 0; i < kGuardSize; i++)
        if (d[-1 - static_cast<i32>(i)] != kGuard || d[b->dwSize + i] != kGuard)
            return false;
    return true;
}

void SetGuards(TMemBlock* b)
{
    u8* d = DataOf(b);
    std::memset(d - kGuardSize, kGuard, kGuardSize);
    std::memset(d + b->dwSize, kGuard, kGuardSize);
}

void Link(TMemBlock* b)
{
    b->pPrev = s_pNewest;
    b->pNext = nullptr;
    (s_pNewest ? s_pNewest->pNext : s_pOldest) = b;
    s_pNewest = b;
}

void Unlink(TMemBlock* b)
{
    (b->pPrev ? b->pPrev->pNext : s_pOldest) = b->pNext;
    (b->pNext ? b->pNext->pPrev : s_pNewest) = b->pPrev;
    for (TMemBlock** pp = &s_pPending; *pp; pp = &(*pp)->pNextPending)
        if (*pp == b) {
            *pp = b->pNextPending;
            break;
        }
}

const char* FileText(const char* psz) { return psz ? psz : "?"; }

// One report entry: the block's kind, size and source lines, then its first
// bytes in hexadecimal and as characters.
void DumpBlock(TMemBlock* b, bool bDamaged)
{
    TracePrintf("-> %s", bDamaged ? "DAMAGED " : "");
    switch (b->bKind) {
    case kKindNew:
        TracePrintf("Pointer allocated with new, Size: %lu", static_cast<unsigned long>(b->dwSize));
        break;
    case kKindObject:
        TracePrintf("CObject, Size: %lu", static_cast<unsigned long>(b->dwSize));
        if (b->pObject)
            b->pObject->Dump();
        break;
    default:
        TracePrintf("%s, Size: %lu, Allocated: %s(%lu)", b->bKind == kKindHandle ? "Handle" : "Pointer",
                    static_cast<unsigned long>(b->dwSize), FileText(b->alloc.pszFile),
                    static_cast<unsigned long>(b->alloc.dwLine));
        if (b->realloc.pszFile)
            TracePrintf(", Reallocated: %s(%lu)", b->realloc.pszFile, static_cast<unsigned long>(b->realloc.dwLine));
        if (b->lock.pszFile)
            TracePrintf(", Locked: %s(%lu), Lock count: %d", b->lock.pszFile,
                        static_cast<unsigned long>(b->lock.dwLine), b->btLocks);
        break;
    }
    TracePrintf("\n");
    const u8* d = DataOf(b);
    u32 n = b->dwSize < 16 ? b->dwSize : 16;
    char text[17];
    for (u32 i = 0; i < n; i++) {
        TracePrintf("%02X ", d[i]);
        text[i] = d[i] < 32 || d[i] > 127 ? '.' : static_cast<char>(d[i]);
    }
    text[n] = 0;
    TracePrintf("%s\n", text);
}

// Freeing or resizing a block whose guard bytes changed: something wrote
// outside it. The block is still released; the report names it.
void CheckOnRelease(TMemBlock* b)
{
    if (GuardsIntact(b))
        return;
    DumpBlock(b, true);
    AssertFailed("memory block guard bytes intact", FileText(b->alloc.pszFile), static_cast<int>(b->alloc.dwLine));
}

void* BlockAlloc(EKind kind, u32 dwSize, TSrcLoc loc)
{
    const TCounter& c = CounterOf(kind);
    if (!c.CanTake(dwSize))
        return nullptr;
    auto* b = static_cast<TMemBlock*>(std::malloc(kHdr + dwSize + kGuardSize));
    if (!b)
        return nullptr;
    std::memset(b, 0, sizeof(TMemBlock));
    b->alloc = loc;
    b->dwSize = dwSize;
    b->bKind = kind;
    SetGuards(b);
    std::memset(DataOf(b), kFillNew, dwSize);
    Link(b);
    c.Take(dwSize);
    return DataOf(b);
}

void* BlockRealloc(EKind kind, void* p, u32 dwSize, TSrcLoc loc)
{
    if (!p)
        return BlockAlloc(kind, dwSize, loc);
    TMemBlock* b = HdrOf(p);
    CheckOnRelease(b);
    const TCounter& c = CounterOf(b->bKind);
    i64 lChange = static_cast<i64>(dwSize) - b->dwSize;
    if (!c.CanTake(lChange))
        return nullptr;
    auto* n = static_cast<TMemBlock*>(std::malloc(kHdr + dwSize + kGuardSize));
    if (!n)
        return nullptr;
    std::memcpy(n, b, kHdr);
    u32 dwKeep = b->dwSize < dwSize ? b->dwSize : dwSize;
    std::memcpy(DataOf(n), DataOf(b), dwKeep);
    std::memset(DataOf(n) + dwKeep, kFillNew, dwSize - dwKeep);
    n->dwSize = dwSize;
    n->realloc = loc;
    SetGuards(n);
    // The new block takes the old one's place in the list.
    (n->pPrev ? n->pPrev->pNext : s_pOldest) = n;
    (n->pNext ? n->pNext->pPrev : s_pNewest) = n;
    std::memset(b, kFillFree, kHdr + b->dwSize + kGuardSize);
    std::free(b);
    c.Take(lChange);
    return DataOf(n);
}

void BlockFree(EKind, void* p)
{
    if (!p)
        return;
    TMemBlock* b = HdrOf(p);
    CheckOnRelease(b);
    Unlink(b);
    CounterOf(b->bKind).Take(-static_cast<i64>(b->dwSize));
    std::memset(b, kFillFree, kHdr + b->dwSize + kGuardSize);
    std::free(b);
}

u32 BlockSize(void* p) { return p ? HdrOf(p)->dwSize : 0; }
u32& BlockHandle(void* p) { return HdrOf(p)->dwHandle; }

void* ObjectAlloc(std::size_t size, EKind kind)
{
    if (size > 0xFFFFFFFF)
        return nullptr;
    void* p = BlockAlloc(kind, static_cast<u32>(size), NoLoc());
    if (p && kind == kKindObject) {
        HdrOf(p)->pNextPending = s_pPending;
        s_pPending = HdrOf(p);
    }
    return p;
}

#endif  // VARIANT_SETUP

}  // namespace

#ifdef VARIANT_SETUP

void* CObject::operator new(std::size_t size) noexcept { return ObjectAlloc(size, kKindObject); }
void* CObject::operator new[](std::size_t size) noexcept { return ObjectAlloc(size, kKindObject); }
void CObject::operator delete(void* p) noexcept { BlockFree(kKindObject, p); }
void CObject::operator delete[](void* p) noexcept { BlockFree(kKindObject, p); }

// The object being built lies inside one of the blocks just handed out by
// the operators above (its CObject part is built first, or nearly so). A
// copy-constructed object is counted but not named in the report: a copy
// constructor of CObject's own would make every derived copy constructor
// spell out its CObject part.
CObject::CObject()
{
    const u8* self = reinterpret_cast<const u8*>(this);
    for (TMemBlock** pp = &s_pPending; *pp; pp = &(*pp)->pNextPending) {
        TMemBlock* b = *pp;
        if (self >= DataOf(b) && self < DataOf(b) + b->dwSize) {
            b->pObject = this;
            *pp = b->pNextPending;
            return;
        }
    }
}

void* TCountedNew::operator new(std::size_t size) noexcept { return ObjectAlloc(size, kKindNew); }
void* TCountedNew::operator new[](std::size_t size) noexcept { return ObjectAlloc(size, kKindNew); }
void TCountedNew::operator delete(void* p) noexcept { BlockFree(kKindNew, p); }
void TCountedNew::operator delete[](void* p) noexcept { BlockFree(kKindNew, p); }

BOOL MemCheckAll()
{
    BOOL bIntact = TRUE;
    for (TMemBlock* b = s_pOldest; b; b = b->pNext)
        if (!GuardsIntact(b)) {
            if (bIntact)
                TracePrintf("Detected memory damage! Dumping objects:\n");
            DumpBlock(b, true);
            bIntact = FALSE;
        }
    return bIntact;
}

BOOL MemDumpLeaks()
{
    if (!s_pOldest)
        return FALSE;
    TracePrintf("Detected memory leaks! Dumping objects:\n");
    for (TMemBlock* b = s_pOldest; b; b = b->pNext)
        if (!GuardsIntact(b)) {
            TracePrintf("Detected memory damage! Dumping objects:\n");
            break;
        }
    for (TMemBlock* b = s_pOldest; b; b = b->pNext)
        DumpBlock(b, !GuardsIntact(b));
    return TRUE;
}

#else

BOOL MemCheckAll() { return TRUE; }
BOOL MemDumpLeaks() { return FALSE; }

#endif

// ---------------------------------------------------------------------------
// Pool defaults.

u32 CPtrPool::GetSize(void*) { return 0; }
ERR CPtrPool::GetLastError() { return m_errLast; }
ERR CPtrPool::Compact(PFNPTRMOVE, uintptr_t) { return ERR_NOTIMPLEMENTED; }

void* CHandlePool::GetPtr(u32) { return nullptr; }
u32 CHandlePool::GetHandle(void*) { return 0; }
u32 CHandlePool::GetSize(u32) { return 0; }
ERR CHandlePool::Read(u32, void*, u32, u32) { return ERR_NOERR; }
ERR CHandlePool::Write(u32, const void*, u32, u32) { return ERR_NOERR; }
ERR CHandlePool::GetLastError() { return m_errLast; }
ERR CHandlePool::Compact() { return ERR_NOTIMPLEMENTED; }
ERR CHandlePool::Flush() { return ERR_NOERR; }
void CHandlePool::SetRoot(u32) {}
u32 CHandlePool::GetRoot() { return 0; }

// ---------------------------------------------------------------------------
// System pools.

void* CSysPtrPoolBase::Alloc(u32 dwSize) { return BlockAlloc(kKindPointer, dwSize, NoLoc()); }
void* CSysPtrPoolBase::Realloc(void* p, u32 dwSize) { return BlockRealloc(kKindPointer, p, dwSize, NoLoc()); }
void CSysPtrPoolBase::Free(void* p) { BlockFree(kKindPointer, p); }
u32 CSysPtrPoolBase::GetSize(void* p) { return BlockSize(p); }

#ifdef VARIANT_SETUP
void* CSysPtrPool::Alloc(u32 dwSize, TSrcLoc loc) { return BlockAlloc(kKindPointer, dwSize, loc); }
void* CSysPtrPool::Realloc(void* p, u32 dwSize, TSrcLoc loc)
{
    return BlockRealloc(kKindPointer, p, dwSize, loc);
}
#endif

void* CSysHandlePool::BlockNew(u32 dwSize) { return BlockAlloc(kKindHandle, dwSize, NoLoc()); }
void* CSysHandlePool::BlockResize(void* p, u32 dwSize) { return BlockRealloc(kKindHandle, p, dwSize, NoLoc()); }
void CSysHandlePool::BlockDelete(void* p) { BlockFree(kKindHandle, p); }
u32 CSysHandlePool::BlockBytes(void* p) { return BlockSize(p); }
void CSysHandlePool::BlockNumbered(void* p, u32 h) { BlockHandle(p) = h; }
u32 CSysHandlePool::BlockNumber(void* p) { return BlockHandle(p); }

// The global pools are built by the earliest static initialisation (the
// pointer pool first) and their destructors release nothing, so code in any
// other static constructor or destructor may use them.
namespace {
__attribute__((init_priority(101))) CSysPtrPool s_sysPtrPool;
__attribute__((init_priority(102))) CSysHandlePool s_sysHandlePool;
}  // namespace

#ifndef VARIANT_SETUP
CPtrPool* const g_pPtrPool = &s_sysPtrPool;
#else
CSysPtrPool* const g_pPtrPool = &s_sysPtrPool;
#endif
CHandlePool* const g_pHandlePool = &s_sysHandlePool;

// ---------------------------------------------------------------------------
// Slot table.

u32 CSlotTable::Add(void* p)
{
    if (m_dwFree) {
        u32 h = m_dwFree;
        m_dwFree = m_pSlots[h - 1].dwNext;
        m_pSlots[h - 1] = {p, 0};
        return h;
    }
    if (m_dwCount == m_dwCapacity) {
        if (m_dwCapacity >= 0x40000000)
            return 0;
        u32 dwCapacity = m_dwCapacity ? m_dwCapacity * 2 : 64;
        auto* pSlots = static_cast<Slot*>(std::realloc(m_pSlots, size_t(dwCapacity) * sizeof(Slot)));
        if (!pSlots)
            return 0;
        m_pSlots = pSlots;
        m_dwCapacity = dwCapacity;
    }
    m_pSlots[m_dwCount] = {p, 0};
    return ++m_dwCount;
}

void CSlotTable::Remove(u32 h)
{
    if (!Get(h))
        return;
    m_pSlots[h - 1] = {nullptr, m_dwFree};
    m_dwFree = h;
}

void CSlotTable::Release()
{
    std::free(m_pSlots);
    m_pSlots = nullptr;
    m_dwCount = m_dwCapacity = m_dwFree = 0;
}

// ---------------------------------------------------------------------------
// Handle pools over slot tables.

u32 CSlotHandlePool::Alloc(u32 dwSize)
{
    void* p = BlockNew(dwSize);
    if (!p)
        return 0;
    u32 h = m_slots.Add(p);
    if (!h) {
        BlockDelete(p);
        return 0;
    }
    BlockNumbered(p, h);
    return h;
}

u32 CSlotHandlePool::Realloc(u32 h, u32 dwSize)
{
    void* p = m_slots.Get(h);
    if (!p)
        return 0;
    void* n = BlockResize(p, dwSize);
    if (!n)
        return 0;
    m_slots.Set(h, n);
    return h;
}

void CSlotHandlePool::Free(u32 h)
{
    if (void* p = m_slots.Get(h)) {
        BlockDelete(p);
        m_slots.Remove(h);
    }
}

void* CSlotHandlePool::Lock(u32 h) { return m_slots.Get(h); }
void CSlotHandlePool::Unlock(u32, BOOL) {}
void* CSlotHandlePool::GetPtr(u32 h) { return m_slots.Get(h); }

// A number read from a block counts only when its slot still names that very
// block.
u32 CSlotHandlePool::GetHandle(void* p)
{
    if (!p)
        return 0;
    u32 h = BlockNumber(p);
    return m_slots.Get(h) == p ? h : 0;
}

u32 CSlotHandlePool::BlockNumber(void* p)
{
    for (u32 h = 1; h <= m_slots.GetCount(); h++)
        if (m_slots.Get(h) == p)
            return h;
    return 0;
}

u32 CSlotHandlePool::GetSize(u32 h)
{
    void* p = m_slots.Get(h);
    return p ? BlockBytes(p) : 0;
}

ERR CSlotHandlePool::Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize)
{
    void* p = m_slots.Get(h);
    if (!p)
        return BADPARAMS;
    CopyWithin(static_cast<u8*>(p), BlockBytes(p), pBuf, dwOffset, dwSize, false);
    return ERR_NOERR;
}

ERR CSlotHandlePool::Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize)
{
    void* p = m_slots.Get(h);
    if (!p)
        return BADPARAMS;
    CopyWithin(static_cast<u8*>(p), BlockBytes(p), const_cast<void*>(pBuf), dwOffset, dwSize, true);
    return ERR_NOERR;
}

CDirectHandlePool::~CDirectHandlePool()
{
    for (u32 h = 1; h <= m_slots.GetCount(); h++)
        if (void* p = m_slots.Get(h))
            m_pPool->Free(p);
    m_slots.Release();
}

// ---------------------------------------------------------------------------
// Debug pointer pool. A block is a header holding the size, then the
// caller's bytes; the header is a full alignment unit so that the caller's
// bytes stay aligned as the parent aligns them.

namespace {
constexpr u32 kDbgHdr = 16;
constexpr u8 kDbgFill = 0xCE;
u32 DbgSize(const u8* pBlock) { return ReadU32LE(pBlock); }
}  // namespace

CDbgPtrPool::CDbgPtrPool(CPtrPool* pParent, u32 dwMaxHeld, u32 dwRingSize)
    : m_pParent(pParent), m_dwMaxHeld(dwMaxHeld), m_dwRingSize(dwRingSize)
{
    if (m_dwRingSize) {
        u64 qwBytes = u64(m_dwRingSize) * sizeof(u8*);
        m_ppRing = qwBytes <= 0xFFFFFFFF ? static_cast<u8**>(m_pParent->Alloc(static_cast<u32>(qwBytes))) : nullptr;
        if (!m_ppRing) {
            // Without a ring nothing is held: freed blocks go back at once.
            m_dwRingSize = 0;
            m_errLast = ALLOCFAIL;
        }
    }
}

CDbgPtrPool::~CDbgPtrPool()
{
    if (!Trim(0, 0))
        m_bIntact = FALSE;
    m_pParent->Free(m_ppRing);
}

void* CDbgPtrPool::Alloc(u32 dwSize)
{
    if (dwSize > 0xFFFFFFFF - kDbgHdr)
        return nullptr;
    auto* b = static_cast<u8*>(m_pParent->Alloc(dwSize + kDbgHdr));
    if (!b)
        return nullptr;
    WriteU32LE(b, dwSize);
    return b + kDbgHdr;
}

u32 CDbgPtrPool::GetSize(void* p) { return p ? DbgSize(static_cast<u8*>(p) - kDbgHdr) : 0; }

void* CDbgPtrPool::Realloc(void* p, u32 dwSize)
{
    void* n = Alloc(dwSize);
    if (!n)
        return nullptr;
    if (p) {
        u32 dwOld = GetSize(p);
        std::memcpy(n, p, dwOld < dwSize ? dwOld : dwSize);
        Free(p);
    }
    return n;
}

void CDbgPtrPool::Free(void* p)
{
    if (!p)
        return;
    u8* b = static_cast<u8*>(p) - kDbgHdr;
    u32 dwSize = DbgSize(b);
    std::memset(p, kDbgFill, dwSize);
    if (!m_dwRingSize) {
        m_pParent->Free(b);
        return;
    }
    if (!Trim(m_dwMaxHeld > dwSize ? m_dwMaxHeld - dwSize : 0, m_dwRingSize - 1))
        m_bIntact = FALSE;
    m_ppRing[(m_dwOldest + m_dwHeldCount) % m_dwRingSize] = b;
    m_dwHeldCount++;
    m_dwHeldBytes += dwSize;
}

ERR CDbgPtrPool::Compact(PFNPTRMOVE pfnMoved, uintptr_t value) { return m_pParent->Compact(pfnMoved, value); }

BOOL CDbgPtrPool::Trim(u32 dwMaxBytes, u32 dwMaxCount)
{
    BOOL bIntact = TRUE;
    while (m_dwHeldCount && (m_dwHeldCount > dwMaxCount || m_dwHeldBytes > dwMaxBytes)) {
        u8* b = m_ppRing[m_dwOldest];
        if (!CheckBlock(b))
            bIntact = FALSE;
        m_dwHeldBytes -= DbgSize(b);
        m_pParent->Free(b);
        m_dwOldest = m_dwOldest + 1 == m_dwRingSize ? 0 : m_dwOldest + 1;
        m_dwHeldCount--;
    }
    return bIntact;
}

BOOL CDbgPtrPool::CheckBlock(u8* pBlock)
{
    u8* p = pBlock + kDbgHdr;
    u32 dwSize = DbgSize(pBlock);
    u32 i = 0;
    for (; i + 4 <= dwSize; i += 4) {
        u32 w;
        std::memcpy(&w, p + i, 4);
        if (w != 0xCECECECEu)
            break;
    }
    for (; i < dwSize && p[i] == kDbgFill; i++) {}
    if (i == dwSize)
        return TRUE;
    std::memset(p, kDbgFill, dwSize);
    TracePrintf("Bad block at %08llx size %d at offset %d\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), static_cast<int>(dwSize),
                static_cast<int>(i));
    return FALSE;
}

BOOL CDbgPtrPool::CheckAll()
{
    for (u32 i = 0; i < m_dwHeldCount; i++)
        if (!CheckBlock(m_ppRing[(m_dwOldest + i) % m_dwRingSize])) {
            m_bIntact = FALSE;
            return FALSE;
        }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Movable handles.

THandleTable g_hHandleInfo = 0;
u32 g_dwHandleInfoCount = 0;
u32 g_dwFreeHandleInfo = HANDLE_INFO_END;

namespace {

#ifndef VARIANT_SETUP

THandleInfo* LockTable(THandleTable hTable) { return static_cast<THandleInfo*>(g_pHandlePool->Lock(hTable)); }
void UnlockTable(THandleTable hTable) { g_pHandlePool->Unlock(hTable, TRUE); }

THandleData DataAlloc(u32 dwSize, TSrcLoc) { return g_pHandlePool->Alloc(dwSize); }
THandleData DataRealloc(THandleData h, u32 dwSize, TSrcLoc) { return g_pHandlePool->Realloc(h, dwSize); }
void DataFree(THandleData h) { g_pHandlePool->Free(h); }
void* DataLock(THandleData h, TSrcLoc) { return g_pHandlePool->Lock(h); }
void DataUnlock(THandleData h) { g_pHandlePool->Unlock(h, TRUE); }
// Locked memory is counted by the setup's library only.
u32 LockedSize(THandleData) { return 0; }
void NoteLocks(THandleData, u8) {}

#else

THandleInfo* LockTable(THandleTable hTable) { return hTable; }
void UnlockTable(THandleTable) {}

THandleData DataAlloc(u32 dwSize, TSrcLoc loc) { return BlockAlloc(kKindHandle, dwSize, loc); }
THandleData DataRealloc(THandleData h, u32 dwSize, TSrcLoc loc) { return BlockRealloc(kKindHandle, h, dwSize, loc); }
void DataFree(THandleData h) { BlockFree(kKindHandle, h); }
void* DataLock(THandleData h, TSrcLoc loc)
{
    HdrOf(h)->lock = loc;
    return h;
}
void DataUnlock(THandleData) {}

// A locked handle counts its whole block as locked memory.
u32 LockedSize(THandleData h) { return BlockSize(h); }
void NoteLocks(THandleData h, u8 btLocks)
{
    if (h)
        HdrOf(h)->btLocks = btLocks;
}

#endif

// The locked-memory counter; taking more than its limit allows is refused.
bool LockTake(u32 dwSize)
{
    if (!Fits(g_dwHLockedMem, g_dwHLockedMemLimit, dwSize))
        return false;
    Apply(&g_dwHLockedMem, &g_dwMaxHLockedMem, dwSize);
    return true;
}
void LockGive(u32 dwSize) { Apply(&g_dwHLockedMem, &g_dwMaxHLockedMem, -static_cast<i64>(dwSize)); }

// The record of a valid handle in use, with the table locked; null (and the
// table unlocked) otherwise.
THandleInfo* LockRecord(HMEM h)
{
    if (h == 0 || h > g_dwHandleInfoCount)
        return nullptr;
    THandleInfo* r = LockTable(g_hHandleInfo) + (h - 1);
    if (!r->hData) {
        UnlockTable(g_hHandleInfo);
        return nullptr;
    }
    return r;
}

// Calls a handle's load callback on a copy of its record with the table
// unlocked (the callback may allocate handles and so move the table), then
// puts the copy back when asked to. Answers the callback's result; the record
// is null (and the table unlocked) when the handle was freed meanwhile.
BOOL CallLoad(HMEM h, THandleInfo*& r, u32 dwCode, u32 dwArg, bool bWriteBack)
{
    THandleInfo copy = *r;
    THandleData hBefore = r->hData;
    UnlockTable(g_hHandleInfo);
    BOOL bOk = copy.pfnLoad(dwCode, &copy, dwArg);
    r = LockRecord(h);
    if (r && r->hData != hBefore) {
        UnlockTable(g_hHandleInfo);
        r = nullptr;
    }
    if (r && bWriteBack) {
        copy.btRefCon = r->btRefCon;
        if (!copy.hData)
            copy.hData = hBefore;
        *r = copy;
    }
    return bOk;
}

}  // namespace

#ifndef VARIANT_SETUP
HMEM HAlloc(u32 dwSize)
{
    TSrcLoc loc = NoLoc();
#else
HMEM HAlloc(u32 dwSize, TSrcLoc loc)
{
#endif
    if (dwSize == 0)
        return 0;
    THandleData hData = DataAlloc(dwSize, loc);
    if (!hData)
        return 0;
    THandleInfo info = {hData, nullptr, 0, nullptr};
    i32 index = AddHandleInfo(&g_hHandleInfo, &g_dwHandleInfoCount, &info);
    if (index < 0) {
        DataFree(hData);
        return 0;
    }
    return static_cast<HMEM>(index) + 1;
}

#ifndef VARIANT_SETUP
BOOL HRealloc(HMEM h, u32 dwSize)
{
    TSrcLoc loc = NoLoc();
#else
BOOL HRealloc(HMEM h, u32 dwSize, TSrcLoc loc)
{
#endif
    if (dwSize == 0)
        return FALSE;
    THandleInfo* r = LockRecord(h);
    if (!r)
        return FALSE;
    // A locked block is in use at its address: moving it would leave the
    // holder writing into freed memory.
    if (r->btRefCon) {
        UnlockTable(g_hHandleInfo);
        return FALSE;
    }
    BOOL bOk = FALSE;
    if (r->pfnLoad) {
        bOk = CallLoad(h, r, HLOAD_RESIZE, dwSize, true);
    } else if (THandleData n = DataRealloc(r->hData, dwSize, loc)) {
        r->hData = n;
        bOk = TRUE;
    }
    if (r)
        UnlockTable(g_hHandleInfo);
    return bOk;
}

void HFree(HMEM h)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return;
    if (r->btRefCon)
        LockGive(LockedSize(r->hData));
    if (r->pfnLoad)
        CallLoad(h, r, HLOAD_FREE, 0, false);
    else
        DataFree(r->hData);
    if (!r)
        return;
    UnlockTable(g_hHandleInfo);
    RemoveHandleInfo(&g_hHandleInfo, &g_dwHandleInfoCount, h - 1);
}

#ifndef VARIANT_SETUP
void* HLock(HMEM h)
{
    TSrcLoc loc = NoLoc();
#else
void* HLock(HMEM h, TSrcLoc loc)
{
#endif
    THandleInfo* r = LockRecord(h);
    if (!r)
        return nullptr;
    // The count is a byte: a 256th lock would wrap it to "unlocked".
    if (r->btRefCon == 0xFF) {
        UnlockTable(g_hHandleInfo);
        return nullptr;
    }
    if (r->btRefCon == 0) {
        u32 dwLockSize = LockedSize(r->hData);
        if (!LockTake(dwLockSize)) {
            UnlockTable(g_hHandleInfo);
            return nullptr;
        }
        if (r->pfnLoad) {
            if (!CallLoad(h, r, HLOAD_LOAD, 0, true) && r)
                r->pData = nullptr;
        } else {
            r->pData = DataLock(r->hData, loc);
        }
        if (!r || !r->pData) {
            LockGive(dwLockSize);
            if (r)
                UnlockTable(g_hHandleInfo);
            return nullptr;
        }
    }
    r->btRefCon++;
    NoteLocks(r->hData, r->btRefCon);
    void* p = r->pData;
    UnlockTable(g_hHandleInfo);
    return p;
}

void HUnlock(HMEM h)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return;
    // An unlock without a lock would wrap the count to 255.
    if (r->btRefCon == 0) {
        UnlockTable(g_hHandleInfo);
        return;
    }
    if (--r->btRefCon == 0) {
        LockGive(LockedSize(r->hData));
        if (r->pfnLoad)
            CallLoad(h, r, HLOAD_RELEASE, 0, true);
        else
            DataUnlock(r->hData);
    }
    if (!r)
        return;
    NoteLocks(r->hData, r->btRefCon);
    UnlockTable(g_hHandleInfo);
}

u8 HGetLockCount(HMEM h)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return 0;
    u8 n = r->btRefCon;
    UnlockTable(g_hHandleInfo);
    return n;
}

void* HGetPtr(HMEM h)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return nullptr;
    void* p = r->btRefCon ? r->pData : nullptr;
    UnlockTable(g_hHandleInfo);
    return p;
}

void* HGetData(HMEM h)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return nullptr;
    void* p = r->pData;
    UnlockTable(g_hHandleInfo);
    return p;
}

// ---------------------------------------------------------------------------
// Record table.

namespace {

// Only the one global table exists; any other table argument is refused
// rather than read blindly.
bool IsTable(THandleTable hTable) { return hTable && hTable == g_hHandleInfo; }

}  // namespace

#ifndef VARIANT_SETUP

namespace {
// A free record keeps the index of the next free one in pData.
void* FreeLink(u32 dwIndex) { return reinterpret_cast<void*>(static_cast<uintptr_t>(dwIndex)); }
u32 FreeNext(const THandleInfo& r) { return static_cast<u32>(reinterpret_cast<uintptr_t>(r.pData)); }

// Records the table has room for: the smallest multiple of 4096 that holds
// them, so the block moves only when the count crosses such a multiple.
u64 Capacity(u32 dwCount) { return (u64(dwCount) + 4095) / 4096 * 4096; }
}  // namespace

BOOL GrowHandleInfo(THandleTable* phTable, u32* pdwCount, u32 dwNewCount)
{
    if (dwNewCount == 0) {
        if (*phTable)
            g_pHandlePool->Free(*phTable);
        *phTable = 0;
        *pdwCount = 0;
        return TRUE;
    }
    u64 qwBytes = Capacity(dwNewCount) * sizeof(THandleInfo);
    if (qwBytes > 0xFFFFFFFF)
        return FALSE;
    if (!*phTable) {
        THandleTable h = g_pHandlePool->Alloc(static_cast<u32>(qwBytes));
        if (!h)
            return FALSE;
        *phTable = h;
    } else if (Capacity(*pdwCount) != Capacity(dwNewCount)) {
        THandleTable h = g_pHandlePool->Realloc(*phTable, static_cast<u32>(qwBytes));
        if (!h)
            return FALSE;
        *phTable = h;
    }
    *pdwCount = dwNewCount;
    return TRUE;
}

i32 AddHandleInfo(THandleTable* phTable, u32* pdwCount, const THandleInfo* pInfo)
{
    if (*pdwCount == 0)
        g_dwFreeHandleInfo = HANDLE_INFO_END;
    u32 dwIndex;
    if (g_dwFreeHandleInfo != HANDLE_INFO_END) {
        dwIndex = g_dwFreeHandleInfo;
        THandleInfo* t = LockTable(*phTable);
        g_dwFreeHandleInfo = FreeNext(t[dwIndex]);
        t[dwIndex] = *pInfo;
        UnlockTable(*phTable);
        return static_cast<i32>(dwIndex);
    }
    dwIndex = *pdwCount;
    if (dwIndex >= 0x7FFFFFFF || !GrowHandleInfo(phTable, pdwCount, dwIndex + 1))
        return -1;
    LockTable(*phTable)[dwIndex] = *pInfo;
    UnlockTable(*phTable);
    return static_cast<i32>(dwIndex);
}

namespace {
void PushFree(THandleInfo* t, u32 dwIndex)
{
    t[dwIndex] = THandleInfo{0, FreeLink(g_dwFreeHandleInfo), 0, nullptr};
    g_dwFreeHandleInfo = dwIndex;
}

// Takes every record from dwFirst up off the free list, in one pass.
void DropFreeFrom(THandleInfo* t, u32 dwFirst)
{
    u32 dwPrev = HANDLE_INFO_END;
    for (u32 i = g_dwFreeHandleInfo; i != HANDLE_INFO_END;) {
        u32 dwNext = FreeNext(t[i]);
        if (i < dwFirst)
            dwPrev = i;
        else if (dwPrev == HANDLE_INFO_END)
            g_dwFreeHandleInfo = dwNext;
        else
            t[dwPrev].pData = FreeLink(dwNext);
        i = dwNext;
    }
}
}  // namespace

BOOL RemoveHandleInfo(THandleTable* phTable, u32* pdwCount, u32 dwIndex)
{
    if (dwIndex >= *pdwCount)
        return FALSE;
    THandleInfo* t = LockTable(*phTable);
    BOOL bInUse = t[dwIndex].hData != 0;
    if (dwIndex + 1 < *pdwCount) {
        // A record that is free already stays as it is: pushing it a second
        // time would make the free list loop and hand it out twice.
        if (bInUse)
            PushFree(t, dwIndex);
        UnlockTable(*phTable);
        return bInUse;
    }
    // The last record leaves the table, and so do the free records right
    // below it: otherwise freeing handles in the order they were made would
    // keep the table (and its count) at its largest with nothing in it.
    u32 dwNewCount = dwIndex;
    while (dwNewCount > 0 && t[dwNewCount - 1].hData == 0)
        dwNewCount--;
    if (dwNewCount < dwIndex || !bInUse)
        DropFreeFrom(t, dwNewCount);
    UnlockTable(*phTable);
    if (!GrowHandleInfo(phTable, pdwCount, dwNewCount)) {
        // The table could not shrink: its top records stay, as free ones.
        t = LockTable(*phTable);
        for (u32 i = dwNewCount; i <= dwIndex; i++)
            PushFree(t, i);
        UnlockTable(*phTable);
    }
    if (*pdwCount == 0)
        g_dwFreeHandleInfo = HANDLE_INFO_END;
    return bInUse;
}

#else  // VARIANT_SETUP: the table grows by 100 records; a new handle takes the first free one.

namespace {
constexpr u32 kSetupTableStep = 100;
}

BOOL GrowHandleInfo(THandleTable* phTable, u32* pdwCount, u32 dwNewCount)
{
    if (dwNewCount == 0) {
        std::free(*phTable);
        *phTable = nullptr;
        *pdwCount = 0;
        return TRUE;
    }
    auto* t = static_cast<THandleInfo*>(std::realloc(*phTable, size_t(dwNewCount) * sizeof(THandleInfo)));
    if (!t)
        return FALSE;
    for (u32 i = *pdwCount; i < dwNewCount; i++)
        t[i] = THandleInfo{nullptr, nullptr, 0, nullptr};
    *phTable = t;
    *pdwCount = dwNewCount;
    return TRUE;
}

i32 AddHandleInfo(THandleTable* phTable, u32* pdwCount, const THandleInfo* pInfo)
{
    for (u32 i = 0; i < *pdwCount; i++)
        if (!(*phTable)[i].hData) {
            (*phTable)[i] = *pInfo;
            return static_cast<i32>(i);
        }
    u32 dwIndex = *pdwCount;
    if (dwIndex >= 0x7FFFFFFF - kSetupTableStep || !GrowHandleInfo(phTable, pdwCount, dwIndex + kSetupTableStep))
        return -1;
    (*phTable)[dwIndex] = *pInfo;
    return static_cast<i32>(dwIndex);
}

BOOL RemoveHandleInfo(THandleTable* phTable, u32* pdwCount, u32 dwIndex)
{
    if (dwIndex >= *pdwCount)
        return FALSE;
    BOOL bInUse = (*phTable)[dwIndex].hData != nullptr;
    (*phTable)[dwIndex] = THandleInfo{nullptr, nullptr, 0, nullptr};
    // With no record left in use the table goes, so nothing stays behind.
    for (u32 i = 0; i < *pdwCount; i++)
        if ((*phTable)[i].hData)
            return bInUse;
    GrowHandleInfo(phTable, pdwCount, 0);
    return bInUse;
}

#endif

BOOL GetHandleInfo(THandleTable hTable, u32 dwIndex, THandleInfo* pInfo)
{
    if (!IsTable(hTable) || dwIndex >= g_dwHandleInfoCount)
        return FALSE;
    *pInfo = LockTable(hTable)[dwIndex];
    UnlockTable(hTable);
    return TRUE;
}

BOOL SetHandleInfo(THandleTable hTable, u32 dwCount, u32 dwIndex, const THandleInfo* pInfo)
{
    if (!IsTable(hTable) || dwIndex >= dwCount || dwIndex >= g_dwHandleInfoCount)
        return FALSE;
    LockTable(hTable)[dwIndex] = *pInfo;
    UnlockTable(hTable);
    return TRUE;
}

i32 FindHandleInfo(THandleTable hTable, u32 dwCount, THandleData hData, THandleInfo* pInfo)
{
    if (!IsTable(hTable) || !hData)
        return -1;
    if (dwCount > g_dwHandleInfoCount)
        dwCount = g_dwHandleInfoCount;
    const THandleInfo* t = LockTable(hTable);
    i32 found = -1;
    for (u32 i = 0; i < dwCount && found < 0; i++)
        if (t[i].hData == hData) {
            found = static_cast<i32>(i);
            if (pInfo)
                *pInfo = t[i];
        }
    UnlockTable(hTable);
    return found;
}

BOOL UpdateHandleInfo(THandleTable hTable, u32 dwCount, const THandleInfo* pInfo)
{
    i32 index = FindHandleInfo(hTable, dwCount, pInfo->hData, nullptr);
    return index >= 0 && SetHandleInfo(hTable, dwCount, static_cast<u32>(index), pInfo);
}

BOOL RemoveHandleInfoByData(THandleTable* phTable, u32* pdwCount, THandleData hData)
{
    i32 index = FindHandleInfo(*phTable, *pdwCount, hData, nullptr);
    return index >= 0 && RemoveHandleInfo(phTable, pdwCount, static_cast<u32>(index));
}
