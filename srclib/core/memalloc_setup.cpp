// The setup's heap under the system pools: every block is tracked for the
// leak report, and the movable handles' record table is a plain block.
#include <cstdlib>
#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/memheap.h"

namespace memheap {

namespace {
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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace memheap

using namespace memheap;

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

// ---------------------------------------------------------------------------
// Record table: it grows by 100 records; a new handle takes the first free
// one.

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
