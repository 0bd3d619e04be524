// Memory pools and movable handles.
//
// All library buffers come from two global pools: g_pPtrPool (plain blocks)
// and g_pHandlePool (blocks named by a u32 pool handle that is locked to be
// used). On top of the handle pool sits the movable-handle API (HAlloc ...):
// every movable block gets a small 1-based number, a lock count and an
// optional load callback. Objects themselves are made with the ordinary new.
//
// Handles of every kind are u32 numbers, never addresses: they are stored in
// files and must survive 64-bit addresses, so the handle pools keep a slot
// table and hand out indexes into it.
//
// The setup's variant has no pools of its own underneath: its allocation
// functions work on the heap and track every block (guard bytes, fill
// patterns, owner's source line, per-class limits, an end report). The pool
// objects below exist there only as the same call surface over that heap.
// Each variant's heap is in a file of its own (memheap.h).
#pragma once

#include <cstddef>

#include "srclib/core/object.h"


// A source line; as a default argument, TSrcLoc::Here() names the caller's.
struct TSrcLoc {
    const char* pszFile;
    u32 dwLine;
    static constexpr TSrcLoc Here(const char* pszFile = __builtin_FILE(), u32 dwLine = __builtin_LINE())
    {
        return {pszFile, dwLine};
    }
};

// Class numbers of the setup variant (memory module 0x0506).
inline constexpr u32 kClsPtrPool = 0x05060001;
inline constexpr u32 kClsHandlePool = 0x05060002;
inline constexpr u32 kClsDbgPtrPool = 0x05060003;

// ---------------------------------------------------------------------------
// Usage counters and limits. "used" counts bytes requested and not yet freed,
// "max" is the peak of used, "limit" refuses allocations that would pass it.

extern u32 g_dwMemUsed, g_dwMaxMemUsed, g_dwMemLimit;                    // all accounted bytes
extern u32 g_dwPtrMemUsed, g_dwMaxPtrMemUsed, g_dwPtrMemLimit;           // pointer pool
extern u32 g_dwHandleMemUsed, g_dwMaxHandleMemUsed, g_dwHandleMemLimit;  // handle pool
extern u32 g_dwNewMemUsed, g_dwMaxNewMemUsed, g_dwNewMemLimit;           // objects (setup only)
extern u32 g_dwHLockedMem, g_dwMaxHLockedMem, g_dwHLockedMemLimit;       // locked handles (setup only)

// Adds a signed change to one counter and to the total. Refuses (returns 0 and
// changes nothing) when either would pass its limit; a counter never wraps
// past 4 GiB, so such a request is refused as well.
BOOL MemAccount(u32* pdwUsed, u32* pdwMax, u32 dwLimit, i64 lChange);

// ---------------------------------------------------------------------------
// Pointer pools.

// Told of each block that a compaction moved; returns ERR_NOERR when it has
// copied the block and re-pointed every reference to it.
using PFNPTRMOVE = ERR (*)(void* pOld, void* pNew, uintptr_t value);

class CPtrPool : public virtual CObject {
    DECLARE_CLASS(CPtrPool, kClsPtrPool)
public:
    CPtrPool() = default;
    virtual ~CPtrPool() = default;
    CPtrPool(const CPtrPool&) = delete;
    CPtrPool& operator=(const CPtrPool&) = delete;

    virtual void* Alloc(u32 dwSize) = 0;
    // The block may move; on failure null is returned and p stays valid.
    virtual void* Realloc(void* p, u32 dwSize) = 0;
    virtual void Free(void* p) = 0;  // null is allowed
    virtual u32 GetSize(void* p);
    virtual ERR GetLastError();
    virtual ERR Compact(PFNPTRMOVE pfnMoved, uintptr_t value);

    ERR m_errLast = ERR_NOERR;
};

// Blocks on the C library heap. The requested size is kept in front of each
// block, so GetSize answers exactly what was asked for and the counters come
// back to zero whatever the heap rounds to.
class CSysPtrPoolBase : public CPtrPool {
public:
    void* Alloc(u32 dwSize) override;
    void* Realloc(void* p, u32 dwSize) override;
    void Free(void* p) override;
    u32 GetSize(void* p) override;
};

// The calls made straight on g_pPtrPool record the caller's source line for
// the setup's leak report; calls through a CPtrPool* reach the same heap
// without it. The hiding is the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
class CSysPtrPool final : public CSysPtrPoolBase {
public:
    void* Alloc(u32 dwSize, TSrcLoc loc = TSrcLoc::Here());
    void* Realloc(void* p, u32 dwSize, TSrcLoc loc = TSrcLoc::Here());
    using CSysPtrPoolBase::Free;
    using CSysPtrPoolBase::GetSize;
};
#pragma GCC diagnostic pop

// A checking layer over a parent pool: freed blocks are filled with 0xCE and
// held in a ring for a while; when a block leaves the ring (or on CheckAll)
// any byte that changed is reported through the trace, so writes through
// stale pointers are caught.
class CDbgPtrPool : public CPtrPool {
    DECLARE_CLASS(CDbgPtrPool, kClsDbgPtrPool)
public:
    CDbgPtrPool(CPtrPool* pParent, u32 dwMaxHeld, u32 dwRingSize);
    ~CDbgPtrPool() override;

    void* Alloc(u32 dwSize) override;
    void* Realloc(void* p, u32 dwSize) override;
    void Free(void* p) override;
    u32 GetSize(void* p) override;
    ERR Compact(PFNPTRMOVE pfnMoved, uintptr_t value) override;

    // Checks the held blocks from the oldest; 0 at the first damaged one.
    BOOL CheckAll();
    BOOL IsIntact() const { return m_bIntact; }
    u32 GetHeldCount() const { return m_dwHeldCount; }
    u32 GetHeldBytes() const { return m_dwHeldBytes; }

private:
    BOOL Trim(u32 dwMaxBytes, u32 dwMaxCount);
    BOOL CheckBlock(u8* pBlock);

    CPtrPool* m_pParent;
    u32 m_dwHeldBytes = 0;
    u32 m_dwMaxHeld;
    u32 m_dwHeldCount = 0;
    u32 m_dwRingSize;
    u32 m_dwOldest = 0;
    u8** m_ppRing = nullptr;  // held blocks (parent's addresses, size header included)
    BOOL m_bIntact = TRUE;
};

// ---------------------------------------------------------------------------
// Handle pools.

// Maps 1-based u32 numbers to addresses in O(1); freed numbers are reused.
class CSlotTable {
public:
    u32 Add(void* p);  // 0 when the table cannot grow
    void* Get(u32 h) const { return h - 1 < m_dwCount ? m_pSlots[h - 1].p : nullptr; }
    void Set(u32 h, void* p) { m_pSlots[h - 1].p = p; }
    void Remove(u32 h);
    u32 GetCount() const { return m_dwCount; }  // highest number handed out so far
    void Release();  // gives the table's own memory back

private:
    struct Slot {
        void* p;    // null in a free slot
        u32 dwNext; // next free number in a free slot, 0 at the end
    };
    Slot* m_pSlots = nullptr;
    u32 m_dwCount = 0;
    u32 m_dwCapacity = 0;
    u32 m_dwFree = 0;
};

// Callbacks of the pools derived elsewhere; the base only stores them.
using PFNHANDLEMOVE = ERR (*)(u32 hOld, u32 hNew, uintptr_t arg);
using PFNHANDLEINDEX = u32 (*)(u32 dwIndex, uintptr_t arg);

class CHandlePool : public virtual CObject {
    DECLARE_CLASS(CHandlePool, kClsHandlePool)
public:
    CHandlePool() = default;
    virtual ~CHandlePool() = default;
    CHandlePool(const CHandlePool&) = delete;
    CHandlePool& operator=(const CHandlePool&) = delete;

    virtual u32 Alloc(u32 dwSize) = 0;
    // Answers the handle of the resized block (it may differ), 0 on failure.
    virtual u32 Realloc(u32 h, u32 dwSize) = 0;
    virtual void Free(u32 h) = 0;
    virtual void* Lock(u32 h) = 0;
    virtual void Unlock(u32 h, BOOL bChanged) = 0;
    virtual void* GetPtr(u32 h);
    virtual u32 GetHandle(void* p);
    virtual u32 GetSize(u32 h);
    virtual ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize);
    virtual ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize);
    virtual ERR GetLastError();
    virtual ERR Compact();
    virtual ERR Flush();
    virtual void SetRoot(u32 h);
    virtual u32 GetRoot();

    ERR m_errLast = ERR_NOERR;
    // Reserved for derived pools; the base never reads them.
    uintptr_t m_uCallbackArg = 0;
    u32 m_dwDefaultSize = 0;
    PFNHANDLEMOVE m_pfnMove = nullptr;
    PFNHANDLEINDEX m_pfnIndex = nullptr;
};

// A handle pool whose handles are slot numbers; the derived pool says where
// the blocks come from.
class CSlotHandlePool : public CHandlePool {
public:
    u32 Alloc(u32 dwSize) override;
    u32 Realloc(u32 h, u32 dwSize) override;
    void Free(u32 h) override;
    void* Lock(u32 h) override;
    void Unlock(u32 h, BOOL bChanged) override;
    void* GetPtr(u32 h) override;
    u32 GetHandle(void* p) override;
    u32 GetSize(u32 h) override;
    ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize) override;
    ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize) override;

protected:
    virtual void* BlockNew(u32 dwSize) = 0;
    virtual void* BlockResize(void* p, u32 dwSize) = 0;
    virtual void BlockDelete(void* p) = 0;
    virtual u32 BlockBytes(void* p) = 0;
    // Tells a block its number, and asks it back; by default nothing is
    // kept with the block and the way back is a search.
    virtual void BlockNumbered(void*, u32) {}
    virtual u32 BlockNumber(void* p);

    CSlotTable m_slots;
};

// Blocks on the C library heap behind index handles. A block never moves
// while it exists except through Realloc, so Lock is a lookup and Unlock does
// nothing. Its destructor releases nothing: it lives until the program ends.
class CSysHandlePool : public CSlotHandlePool {
protected:
    void* BlockNew(u32 dwSize) override;
    void* BlockResize(void* p, u32 dwSize) override;
    void BlockDelete(void* p) override;
    u32 BlockBytes(void* p) override;
    void BlockNumbered(void* p, u32 h) override;
    u32 BlockNumber(void* p) override;
};

// Handles over the blocks of a given pointer pool (not owned); blocks still
// held when the pool goes are given back to it.
class CDirectHandlePool : public CSlotHandlePool {
public:
    explicit CDirectHandlePool(CPtrPool* pPool) : m_pPool(pPool) {}
    ~CDirectHandlePool() override;

protected:
    void* BlockNew(u32 dwSize) override { return m_pPool->Alloc(dwSize); }
    void* BlockResize(void* p, u32 dwSize) override { return m_pPool->Realloc(p, dwSize); }
    void BlockDelete(void* p) override { m_pPool->Free(p); }
    u32 BlockBytes(void* p) override { return m_pPool->GetSize(p); }

private:
    CPtrPool* m_pPool;
};

// The two global pools: built before any other static object and never
// replaced, so static constructors elsewhere may use them.
extern CSysPtrPool* const g_pPtrPool;
extern CHandlePool* const g_pHandlePool;

// ---------------------------------------------------------------------------
// Movable handles.

using HMEM = u32;  // 1-based record number; 0 = no handle

struct THandleInfo;

// Load callback: replaces the pool for one handle. Returns non-zero on success.
using PFNHANDLELOAD = BOOL (*)(u32 dwCode, THandleInfo* pInfo, u32 dwArg);
inline constexpr u32 HLOAD_LOAD = 0;     // first lock: store the block's address in pData
inline constexpr u32 HLOAD_RELEASE = 1;  // last unlock
inline constexpr u32 HLOAD_FREE = 2;     // HFree, in place of freeing the pool block
inline constexpr u32 HLOAD_RESIZE = 3;   // HRealloc, the new size in dwArg

// THandleData names a record's block and THandleTable the record table: the
// block's and the table's handles in g_pHandlePool in the game's library, the
// blocks themselves on the tracked heap in the setup's (variant.h).

struct THandleInfo {
    THandleData hData;  // 0 marks a free record
    void* pData;        // address while locked; in a free record the next free index
    u8 btRefCon;        // lock count
    PFNHANDLELOAD pfnLoad;
};

inline constexpr u32 HANDLE_INFO_END = 0xFFFFFFFF;  // end of the free list

extern THandleTable g_hHandleInfo;
extern u32 g_dwHandleInfoCount;
extern u32 g_dwFreeHandleInfo;

// The source line is the caller's, for the setup's leak report.
HMEM HAlloc(u32 dwSize, TSrcLoc loc = TSrcLoc::Here());
BOOL HRealloc(HMEM h, u32 dwSize, TSrcLoc loc = TSrcLoc::Here());
void* HLock(HMEM h, TSrcLoc loc = TSrcLoc::Here());
void HFree(HMEM h);
void HUnlock(HMEM h);
u8 HGetLockCount(HMEM h);
void* HGetPtr(HMEM h);
void* HGetData(HMEM h);

// The record table behind the handles (the globals above are its usual
// arguments). Indexes are 0-based.
BOOL GrowHandleInfo(THandleTable* phTable, u32* pdwCount, u32 dwNewCount);
i32 AddHandleInfo(THandleTable* phTable, u32* pdwCount, const THandleInfo* pInfo);
BOOL RemoveHandleInfo(THandleTable* phTable, u32* pdwCount, u32 dwIndex);
BOOL GetHandleInfo(THandleTable hTable, u32 dwIndex, THandleInfo* pInfo);
BOOL SetHandleInfo(THandleTable hTable, u32 dwCount, u32 dwIndex, const THandleInfo* pInfo);
i32 FindHandleInfo(THandleTable hTable, u32 dwCount, THandleData hData, THandleInfo* pInfo);
BOOL UpdateHandleInfo(THandleTable hTable, u32 dwCount, const THandleInfo* pInfo);
BOOL RemoveHandleInfoByData(THandleTable* phTable, u32* pdwCount, THandleData hData);

// ---------------------------------------------------------------------------
// End-of-program report. The game's library tracks nothing: it answers 0.
// The setup variant writes every block still allocated to the trace and
// answers non-zero when there was one.
BOOL MemDumpLeaks();

// Checks the guard bytes of every tracked block (setup variant); 1 when all
// are intact. The game's library tracks nothing and answers 1.
BOOL MemCheckAll();
