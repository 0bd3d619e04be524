/*
 * Hands out and accounts for memory through raw pointers, numbered slots and movable handles.
 * Handle pools keep a slot table that maps a small number to a block address, and derived pools
 * supply the hooks that create, resize and delete the blocks. The debug pool wraps a parent pool,
 * fills freed blocks with a pattern and holds them for a while, so that late writes show up when a
 * block is finally let go. Movable handles are numbers of records in one global table, which is
 * locked only while a record is used and is unlocked around load callbacks. A pointer from HLock
 * must be balanced by HUnlock, because the lock count decides when the data may move.
 */
#include "srclib/core/memalloc.h"

#include <cstdlib>
#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/memheap.h"

using namespace memheap;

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

// Copies between a caller's buffer and a block, cut at the block's end.
void CopyWithin(u8* pBlock, u32 dwBlockSize, void* pBuf, u32 dwOffset, u32 dwSize, bool bToBlock)
{
    // Besides copying nothing past the end, this keeps the subtraction below from wrapping. Read
    // and Write still answer ERR_NOERR in this case.
    if (dwOffset >= dwBlockSize)
        return;
    // Compares with what is left instead of adding offset and size, which could overflow. For a
    // block of 10, offset 6 and size 0xFFFFFFFF, 4 bytes are left and n is 4.
    u32 n = dwBlockSize - dwOffset < dwSize ? dwBlockSize - dwOffset : dwSize;
    if (bToBlock)
        std::memcpy(pBlock + dwOffset, pBuf, n);
    else
        std::memcpy(pBuf, pBlock + dwOffset, n);
}

}  // namespace

// Both the category's limit and the overall limit are tested before either counter changes, so a
// refused request leaves both pairs as they were.
BOOL MemAccount(u32* pdwUsed, u32* pdwMax, u32 dwLimit, i64 lChange)
{
    if (!Fits(*pdwUsed, dwLimit, lChange) || !Fits(g_dwMemUsed, g_dwMemLimit, lChange))
        return FALSE;
    Apply(pdwUsed, pdwMax, lChange);
    Apply(&g_dwMemUsed, &g_dwMaxMemUsed, lChange);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Pool defaults.

u32 CPtrPool::GetSize(void*) { return 0; }
ERR CPtrPool::GetLastError() { return m_errLast; }
ERR CPtrPool::Compact(PFNPTRMOVE, uintptr_t) { return ERR_NOTIMPLEMENTED; }

void* CHandlePool::GetPtr(u32) { return nullptr; }
u32 CHandlePool::GetHandle(void*) { return 0; }
u32 CHandlePool::GetSize(u32) { return 0; }
// The defaults of Read and Write report success without touching the buffer, so a pool with
// reachable contents has to override them.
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

void* CSysPtrPool::Alloc(u32 dwSize, TSrcLoc loc) { return BlockAlloc(kKindPointer, dwSize, loc); }
void* CSysPtrPool::Realloc(void* p, u32 dwSize, TSrcLoc loc)
{
    return BlockRealloc(kKindPointer, p, dwSize, loc);
}

void* CSysHandlePool::BlockNew(u32 dwSize) { return BlockAlloc(kKindHandle, dwSize, NoLoc()); }
void* CSysHandlePool::BlockResize(void* p, u32 dwSize) { return BlockRealloc(kKindHandle, p, dwSize, NoLoc()); }
void CSysHandlePool::BlockDelete(void* p) { BlockFree(kKindHandle, p); }
u32 CSysHandlePool::BlockBytes(void* p) { return BlockSize(p); }
// The number is kept with the block, so GetHandle can read it back directly instead of searching
// the slots as the base BlockNumber does.
void CSysHandlePool::BlockNumbered(void* p, u32 h) { BlockHandle(p) = h; }
u32 CSysHandlePool::BlockNumber(void* p) { return BlockHandle(p); }

// The global pools are built by the earliest static initialisation (the
// pointer pool first) and their destructors release nothing, so code in any
// other static constructor or destructor may use them.
namespace {
__attribute__((init_priority(101))) CSysPtrPool s_sysPtrPool;
__attribute__((init_priority(102))) CSysHandlePool s_sysHandlePool;
}  // namespace

CSysPtrPool* const g_pPtrPool = &s_sysPtrPool;
CHandlePool* const g_pHandlePool = &s_sysHandlePool;

// ---------------------------------------------------------------------------
// Slot table.

u32 CSlotTable::Add(void* p)
{
    // Free slots form a list of handle numbers linked through dwNext, with 0 as its end. The slot
    // freed last is reused first: after Remove(3) and Remove(5), Add returns 5 and then 3.
    if (m_dwFree) {
        u32 h = m_dwFree;
        m_dwFree = m_pSlots[h - 1].dwNext;
        m_pSlots[h - 1] = {p, 0};
        return h;
    }
    if (m_dwCount == m_dwCapacity) {
        // Capacity doubles from 64 and stops at 0x40000000 slots, before doubling could wrap a u32
        // to 0.
        if (m_dwCapacity >= 0x40000000)
            return 0;
        u32 dwCapacity = m_dwCapacity ? m_dwCapacity * 2 : 64;
        // The result goes to a local first, because a failed realloc leaves the old table valid
        // and m_pSlots must keep pointing to it.
        auto* pSlots = static_cast<Slot*>(std::realloc(m_pSlots, size_t(dwCapacity) * sizeof(Slot)));
        if (!pSlots)
            return 0;
        m_pSlots = pSlots;
        m_dwCapacity = dwCapacity;
    }
    m_pSlots[m_dwCount] = {p, 0};
    // Slot index 0 becomes handle 1, which leaves 0 free to mean failure.
    return ++m_dwCount;
}

void CSlotTable::Remove(u32 h)
{
    // Ignoring an empty slot matters here: linking the same slot twice would make the free list
    // hand one number to two blocks.
    if (!Get(h))
        return;
    m_pSlots[h - 1] = {nullptr, m_dwFree};
    m_dwFree = h;
}

// Frees the table only. The blocks it names must be released beforehand, as the destructor of
// CDirectHandlePool does.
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
    // With no slot the block could never be reached again, so it is deleted before failure is
    // reported.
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
    // Only the slot changes, so the caller's handle survives a move of the block. The number is
    // not written again, so a pool that stores it in the block relies on BlockResize to carry it
    // over.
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

// No count is kept: locking just looks up the address, which holds until Realloc or Free of the
// handle.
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

// Linear search for pools that store no number in the block. It must not be given null, which
// would match the first freed slot; GetHandle filters that out.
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
    // The cast only lets both directions share one parameter; with true as the last argument the
    // buffer is read, not written.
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
        // Computed in 64 bits because the parent takes a u32 size. With 8-byte pointers, a ring of
        // 0x20000000 entries needs 0x100000000 bytes and is refused instead of wrapping to 0.
        u64 qwBytes = u64(m_dwRingSize) * sizeof(u8*);
        m_ppRing = qwBytes <= 0xFFFFFFFF ? static_cast<u8**>(m_pParent->Alloc(static_cast<u32>(qwBytes))) : nullptr;
        if (!m_ppRing) {
            // Without a ring nothing is held: freed blocks go back at once.
            m_dwRingSize = 0;
            m_errLast = ALLOCFAIL;
        }
    }
}

// The held blocks go back first, since the ring is the only record of them.
CDbgPtrPool::~CDbgPtrPool()
{
    if (!Trim(0, 0))
        m_bIntact = FALSE;
    m_pParent->Free(m_ppRing);
}

void* CDbgPtrPool::Alloc(u32 dwSize)
{
    // The largest size accepted is 0xFFFFFFEF; one more plus the 16 header bytes would wrap to 0.
    if (dwSize > 0xFFFFFFFF - kDbgHdr)
        return nullptr;
    auto* b = static_cast<u8*>(m_pParent->Alloc(dwSize + kDbgHdr));
    if (!b)
        return nullptr;
    WriteU32LE(b, dwSize);
    return b + kDbgHdr;
}

u32 CDbgPtrPool::GetSize(void* p) { return p ? DbgSize(static_cast<u8*>(p) - kDbgHdr) : 0; }

// Always moves to a new block, so the old one passes through Free and a stale pointer to it can be
// noticed. If the allocation fails, the old block is left untouched.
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
    // Makes room before adding, for one more entry and dwSize more bytes. With a limit of 100 and
    // a block of 30, the held bytes are trimmed to 70 at most. A block of 150 trims them to 0 and
    // is then held although it exceeds the limit alone.
    if (!Trim(m_dwMaxHeld > dwSize ? m_dwMaxHeld - dwSize : 0, m_dwRingSize - 1))
        m_bIntact = FALSE;
    // The trim above left at most m_dwRingSize - 1 entries, so this position is free. In a ring of
    // 4 with oldest 3 and two held, the new block goes to index 1.
    m_ppRing[(m_dwOldest + m_dwHeldCount) % m_dwRingSize] = b;
    m_dwHeldCount++;
    m_dwHeldBytes += dwSize;
}

ERR CDbgPtrPool::Compact(PFNPTRMOVE pfnMoved, uintptr_t value) { return m_pParent->Compact(pfnMoved, value); }

// Releases blocks oldest first until both limits are met. A damaged block is released too and only
// changes the answer to FALSE.
BOOL CDbgPtrPool::Trim(u32 dwMaxBytes, u32 dwMaxCount)
{
    BOOL bIntact = TRUE;
    while (m_dwHeldCount && (m_dwHeldCount > dwMaxCount || m_dwHeldBytes > dwMaxBytes)) {
        u8* b = m_ppRing[m_dwOldest];
        if (!CheckBlock(b))
            bIntact = FALSE;
        // The size lives in the block's header, so it has to be read before the parent takes the
        // block back.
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
    // Compares whole words for speed; the byte loop after it handles the tail and pins down the
    // exact offset. In a block of 10 with byte 6 changed, the word at 4 fails and the byte loop
    // stops at 6.
    for (; i + 4 <= dwSize; i += 4) {
        u32 w;
        std::memcpy(&w, p + i, 4);
        if (w != 0xCECECECEu)
            break;
    }
    for (; i < dwSize && p[i] == kDbgFill; i++) {}
    if (i == dwSize)
        return TRUE;
    // Restores the pattern so that the same damage is not reported again by a later check.
    std::memset(p, kDbgFill, dwSize);
    TracePrintf("Bad block at %08llx size %d at offset %d\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)), static_cast<int>(dwSize),
                static_cast<int>(i));
    return FALSE;
}

// Stops at the first damaged block. As that block has been refilled, another call gets past it and
// can find the next one.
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

// The locked-memory counter; taking more than its limit allows is refused.
bool LockTake(u32 dwSize)
{
    if (!Fits(g_dwHLockedMem, g_dwHLockedMemLimit, dwSize))
        return false;
    Apply(&g_dwHLockedMem, &g_dwMaxHLockedMem, dwSize);
    return true;
}
// The cast comes before the minus because negating a u32 would wrap: 4 would become 4294967292
// instead of -4.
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
    // The number may have been freed and given to another block during the callback. A different
    // data handle reveals that, and the stale copy is then not written over the new record.
    if (r && r->hData != hBefore) {
        UnlockTable(g_hHandleInfo);
        r = nullptr;
    }
    if (r && bWriteBack) {
        // The lock count comes from the live record, since the callback may itself have locked or
        // unlocked this handle.
        copy.btRefCon = r->btRefCon;
        // A record without a data handle counts as free, so a callback that cleared the field must
        // not make the handle vanish.
        if (!copy.hData)
            copy.hData = hBefore;
        *r = copy;
    }
    return bOk;
}

}  // namespace

HMEM HAlloc(u32 dwSize, TSrcLoc loc)
{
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

BOOL HRealloc(HMEM h, u32 dwSize, TSrcLoc loc)
{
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
    // After a callback r can be null, and then the table is already unlocked.
    if (r)
        UnlockTable(g_hHandleInfo);
    return bOk;
}

void HFree(HMEM h)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return;
    // A handle freed while locked still has its size in the locked total, which is returned while
    // the data handle can still be measured.
    if (r->btRefCon)
        LockGive(LockedSize(r->hData));
    if (r->pfnLoad)
        CallLoad(h, r, HLOAD_FREE, 0, false);
    else
        DataFree(r->hData);
    if (!r)
        return;
    UnlockTable(g_hHandleInfo);
    // Done after unlocking, with the record's index, which is one less than the handle.
    RemoveHandleInfo(&g_hHandleInfo, &g_dwHandleInfoCount, h - 1);
}

void* HLock(HMEM h, TSrcLoc loc)
{
    THandleInfo* r = LockRecord(h);
    if (!r)
        return nullptr;
    // The count is a byte: a 256th lock would wrap it to "unlocked".
    if (r->btRefCon == 0xFF) {
        UnlockTable(g_hHandleInfo);
        return nullptr;
    }
    if (r->btRefCon == 0) {
        // Kept in a local because the callback may free the handle, and a failed lock must give
        // back exactly what was taken.
        u32 dwLockSize = LockedSize(r->hData);
        if (!LockTake(dwLockSize)) {
            UnlockTable(g_hHandleInfo);
            return nullptr;
        }
        if (r->pfnLoad) {
            // Clearing the pointer sends a failed load through the shared failure path below, even
            // if the callback left an address behind.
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
    // Only the last unlock releases the data. Until then HRealloc refuses the handle, so the block
    // stays where its holders expect it.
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

// Gives an address only while the handle is locked, unlike HGetData, which returns whatever the
// record holds: null before the first lock, and possibly an old address after the last unlock.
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

BOOL GetHandleInfo(THandleTable hTable, u32 dwIndex, THandleInfo* pInfo)
{
    if (!IsTable(hTable) || dwIndex >= g_dwHandleInfoCount)
        return FALSE;
    *pInfo = LockTable(hTable)[dwIndex];
    UnlockTable(hTable);
    return TRUE;
}

// Replaces the whole record, lock count included. The index must lie within both the caller's
// count and the real one.
BOOL SetHandleInfo(THandleTable hTable, u32 dwCount, u32 dwIndex, const THandleInfo* pInfo)
{
    if (!IsTable(hTable) || dwIndex >= dwCount || dwIndex >= g_dwHandleInfoCount)
        return FALSE;
    LockTable(hTable)[dwIndex] = *pInfo;
    UnlockTable(hTable);
    return TRUE;
}

// Answers a zero-based index, so the matching handle is one higher, or -1 if nothing matches. A
// zero hData is refused because it would match free records.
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

// The record is found by the data handle in pInfo, so this can change the other fields but not
// that one.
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
