// Handle pools over other stores: a base for pools whose blocks live where a
// pointer cannot reach (a file), a table of stable handles in front of a pool
// whose handles move, and size-prefixed blocks on the movable handles.
//
// Handles stay u32 numbers here too: they are stored in pool files.
#pragma once

#include "srclib/core/ptrpool.h"

// Blocks kept elsewhere (the derived pool says where): a lock makes one copy
// of the block in a pointer pool, shared by all lockers, and the last unlock
// writes it back when any unlock said it was changed. The base's Read and
// Write reach locked copies only; derived pools reach the store. Reports the
// CHandlePool record.
class CPtrHandlePool : public CHandlePool {
public:
    // pPool 0: a CSizedPtrPool of its own.
    CPtrHandlePool(CPtrPool* pPool, BOOL bOwnPool);
    ~CPtrHandlePool() override;

    void* Lock(u32 h) override;
    void Unlock(u32 h, BOOL bChanged) override;
    void* GetPtr(u32 h) override;
    u32 GetHandle(void* p) override;
    // NOTLOCKED for a block that is not locked; OVERMAXSIZE for an offset at
    // or past its end; the amount (0xFFFFFFFF: all) is cut at the end.
    ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize) override;
    ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize) override;

    u32 GetLockedCount() const;

protected:
    // The record in front of each copy; a whole number of alignment units,
    // so the copy is aligned as the pointer pool aligns.
    struct alignas(POOL_ALIGN) TLockRec {
        u32 h;
        u32 dwLocks;
        u32 bChanged;
        TLockRec* pNext;
    };
    TLockRec* Find(u32 h) const;
    static u8* CopyOf(TLockRec* r) { return reinterpret_cast<u8*>(r) + sizeof(TLockRec); }
    // Drops the copies without writing them back.
    void DropLocks();
    // Copies between the locked copy of h and pBuf.
    ERR CopyLocked(u32 h, void* pBuf, u32 dwOffset, u32 dwSize, bool bToCopy);

    CPtrPool* m_pPool;
    BOOL m_bOwnPool;
    TLockRec* m_pLocked = nullptr;
};

// Stable handles 1..count in front of an inner pool whose handles change. The
// table lives in the inner pool's root block: the user's root handle, then the
// inner handle behind each handle (0: free). Owns the inner pool. Reports the
// CHandlePool record.
class CCacheHandlePool : public CHandlePool {
public:
    explicit CCacheHandlePool(CHandlePool* pInner);
    ~CCacheHandlePool() override;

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
    ERR GetLastError() override;
    ERR Compact() override;
    ERR Flush() override;
    void SetRoot(u32 h) override;
    u32 GetRoot() override;

    CHandlePool* GetInner() const { return m_pInner; }
    u32 GetCount() const { return m_dwCount; }

private:
    BOOL Valid(u32 h) const { return m_pTable && h >= 1 && h <= m_dwCount && m_pTable[h]; }
    static u32 IndexOf(u32 dwIndex, uintptr_t arg);
    static ERR Moved(u32 hOld, u32 hNew, uintptr_t arg);

    CHandlePool* m_pInner;
    u32* m_pTable = nullptr;  // entries 0..count; entry 0 is the inner root handle
    u32 m_dwCount = 0;
    u32 m_dwCapacity = 0;
    u32 m_hRoot = 0;
    BOOL m_bDirty = FALSE;
};

// Movable handles (HAlloc ...) whose blocks hold a size word, then the
// caller's bytes. Nothing in the system makes one. Reports the CHandlePool
// record.
class CSizedHandlePool : public CHandlePool {
public:
    CSizedHandlePool() = default;

    u32 Alloc(u32 dwSize) override;
    u32 Realloc(u32 h, u32 dwSize) override;
    void Free(u32 h) override;
    void* Lock(u32 h) override;
    void Unlock(u32 h, BOOL bChanged) override;
    u32 GetSize(u32 h) override;
    ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize) override;
    ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize) override;
    virtual u8 GetLockCount(u32 h);
};
