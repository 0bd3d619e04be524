// The heap under the system pools and the store of the movable handles'
// records, which each variant of the library builds its own way: the game's
// in memalloc_game.cpp, the setup's tracking heap in memalloc_setup.cpp. The
// pools and the handle functions in memalloc.cpp stand on these calls only.
// Nothing outside the memory module includes this.
#pragma once

#include "srclib/core/memalloc.h"

namespace memheap {

// A decrease is always accepted, even under a limit lowered below the
// current use; an increase must stay within the limit (and so within u32).
inline bool Fits(u32 dwUsed, u32 dwLimit, i64 lChange)
{
    return lChange <= 0 || static_cast<i64>(dwUsed) + lChange <= static_cast<i64>(dwLimit);
}

inline void Apply(u32* pdwUsed, u32* pdwMax, i64 lChange)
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

inline constexpr TCounter kPtrMem = {&g_dwPtrMemUsed, &g_dwMaxPtrMemUsed, &g_dwPtrMemLimit};
inline constexpr TCounter kHandleMem = {&g_dwHandleMemUsed, &g_dwMaxHandleMemUsed, &g_dwHandleMemLimit};

enum EKind : u8 { kKindNew, kKindObject, kKindPointer, kKindHandle };

inline TSrcLoc NoLoc() { return TSrcLoc{nullptr, 0}; }

// Heap blocks of the system pools. Each block has a header in front that
// keeps the requested size and, for handle pools, the block's handle; its
// size keeps the caller's bytes aligned as the heap aligns them. The source
// line is the caller's, for the setup's leak report.
void* BlockAlloc(EKind kind, u32 dwSize, TSrcLoc loc);
void* BlockRealloc(EKind kind, void* p, u32 dwSize, TSrcLoc loc);
void BlockFree(EKind kind, void* p);
u32 BlockSize(void* p);
u32& BlockHandle(void* p);

// The record table behind the movable handles, and the blocks they name.
THandleInfo* LockTable(THandleTable hTable);
void UnlockTable(THandleTable hTable);
THandleData DataAlloc(u32 dwSize, TSrcLoc loc);
THandleData DataRealloc(THandleData h, u32 dwSize, TSrcLoc loc);
void DataFree(THandleData h);
void* DataLock(THandleData h, TSrcLoc loc);
void DataUnlock(THandleData h);
// The bytes a lock of the block counts as locked memory (none in the game's
// library), and the lock count the block's report shows.
u32 LockedSize(THandleData h);
void NoteLocks(THandleData h, u8 btLocks);

}  // namespace memheap
