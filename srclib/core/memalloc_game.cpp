// The game's heap under the system pools: blocks on the C library heap with
// a small header, and the movable handles' record table in the handle pool.
#include <cstdlib>

#include "srclib/core/memheap.h"

namespace memheap {

namespace {
struct alignas(16) THeapHdr {
    u32 dwSize;
    u32 dwHandle;
};
constexpr size_t kHdr = sizeof(THeapHdr);

THeapHdr* HdrOf(void* p) { return reinterpret_cast<THeapHdr*>(static_cast<u8*>(p) - kHdr); }
const TCounter& CounterOf(EKind kind) { return kind == kKindHandle ? kHandleMem : kPtrMem; }
}  // namespace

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

}  // namespace memheap

using namespace memheap;

// The game's library tracks nothing.
BOOL MemCheckAll() { return TRUE; }
BOOL MemDumpLeaks() { return FALSE; }

// ---------------------------------------------------------------------------
// Record table: it grows in steps of 4096 records, and a new handle takes the
// record freed last.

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
