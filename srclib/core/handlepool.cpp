/*
 * Implements three handle pools. CPtrHandlePool keeps a memory copy of each locked block, filled
 * at the first lock and written back at the last unlock. CCacheHandlePool gives out stable
 * handles, which are indexes into a table of an inner pool's handles, so the inner ones may change
 * on Realloc or Compact; the table itself lives in a block of the inner pool, named by that pool's
 * root, and is stored by Flush. CSizedHandlePool puts a size word before each block of the
 * movable-handle heap, so sizes can be asked and copies clipped.
 */
#include "srclib/core/handlepool.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Copies of locked blocks.

CPtrHandlePool::CPtrHandlePool(CPtrPool* pPool, BOOL bOwnPool) : m_pPool(pPool), m_bOwnPool(bOwnPool)
{
    // Without a pool from the caller it makes its own, and then owns it whatever bOwnPool said.
    // The allocation may fail and leave null, which Lock tests for.
    if (!m_pPool) {
        m_pPool = new (std::nothrow) CSizedPtrPool;
        m_bOwnPool = TRUE;
    }
}

CPtrHandlePool::~CPtrHandlePool()
{
    // The lock records were allocated from m_pPool, so they go back before the pool is deleted.
    // Copies still locked at this point are released without being written back.
    DropLocks();
    if (m_bOwnPool)
        delete m_pPool;
}

void CPtrHandlePool::DropLocks()
{
    while (m_pLocked) {
        TLockRec* r = m_pLocked;
        m_pLocked = r->pNext;
        m_pPool->Free(r);
    }
}

CPtrHandlePool::TLockRec* CPtrHandlePool::Find(u32 h) const
{
    for (TLockRec* r = m_pLocked; r; r = r->pNext)
        if (r->h == h)
            return r;
    return nullptr;
}

u32 CPtrHandlePool::GetLockedCount() const
{
    u32 n = 0;
    for (TLockRec* r = m_pLocked; r; r = r->pNext)
        ++n;
    return n;
}

void* CPtrHandlePool::Lock(u32 h)
{
    // A block that is already locked gets no second copy: every holder shares the same memory, and
    // only the count grows.
    if (TLockRec* r = Find(h)) {
        ++r->dwLocks;
        return CopyOf(r);
    }
    const u32 dwSize = GetSize(h);
    // The record and the copy are one allocation, so the size is checked first to keep the sum
    // within 32 bits.
    auto* r = m_pPool && dwSize <= 0xFFFFFFFF - sizeof(TLockRec)
                  ? static_cast<TLockRec*>(m_pPool->Alloc(dwSize + static_cast<u32>(sizeof(TLockRec))))
                  : nullptr;
    if (!r) {
        m_errLast = LOCKFAIL;
        return nullptr;
    }
    if (dwSize) {
        // The size 0xFFFFFFFF asks for everything up to the end of the block. The record is not in
        // the list yet, so CopyLocked would answer NOTLOCKED here; the bytes have to come from an
        // override of Read that fetches the stored block.
        ERR err = Read(h, CopyOf(r), 0, 0xFFFFFFFF);
        if (err != ERR_NOERR) {
            m_pPool->Free(r);
            m_errLast = err;
            return nullptr;
        }
    }
    r->h = h;
    r->dwLocks = 1;
    r->bChanged = FALSE;
    r->pNext = m_pLocked;
    m_pLocked = r;
    m_errLast = ERR_NOERR;
    return CopyOf(r);
}

void CPtrHandlePool::Unlock(u32 h, BOOL bChanged)
{
    TLockRec* r = Find(h);
    if (!r)
        return;
    // The flag is kept across nested locks: if one of several holders reports a change, the last
    // Unlock writes the block back even when that last caller passes FALSE.
    r->bChanged |= bChanged ? TRUE : FALSE;
    if (--r->dwLocks)
        return;
    // Written while the record is still listed and its copy alive, since Write may look the handle
    // up and the bytes are freed just below.
    if (r->bChanged)
        Write(h, CopyOf(r), 0, 0xFFFFFFFF);
    // Walks the links rather than the records, so the head needs no special case. Find has just
    // met r in this list, so the walk ends without a null test.
    TLockRec** pp = &m_pLocked;
    while (*pp != r)
        pp = &(*pp)->pNext;
    *pp = r->pNext;
    m_pPool->Free(r);
}

// Adds no lock: the pointer is good only until the last Unlock of h. Null means that h is not
// locked.
void* CPtrHandlePool::GetPtr(u32 h)
{
    TLockRec* r = Find(h);
    return r ? CopyOf(r) : nullptr;
}

// Matches only the address that Lock returned, not one inside the copy; 0 means no match.
u32 CPtrHandlePool::GetHandle(void* p)
{
    for (TLockRec* r = m_pLocked; r; r = r->pNext)
        if (CopyOf(r) == p)
            return r->h;
    return 0;
}

// Moves bytes between the caller and the locked copy only. An offset at or past the end is
// OVERMAXSIZE, which for an empty block includes offset 0.
ERR CPtrHandlePool::CopyLocked(u32 h, void* pBuf, u32 dwOffset, u32 dwSize, bool bToCopy)
{
    TLockRec* r = Find(h);
    if (!r)
        return m_errLast = NOTLOCKED;
    const u32 dwBlock = GetSize(h);
    if (dwOffset >= dwBlock)
        return m_errLast = OVERMAXSIZE;
    // Compared by subtraction, because offset plus size could wrap. For a block of 100 bytes,
    // offset 90 and size 0xFFFFFFFF copy 10 bytes.
    const u32 n = dwSize > dwBlock - dwOffset ? dwBlock - dwOffset : dwSize;
    if (bToCopy)
        std::memcpy(CopyOf(r) + dwOffset, pBuf, n);
    else
        std::memcpy(pBuf, CopyOf(r) + dwOffset, n);
    return m_errLast = ERR_NOERR;
}

ERR CPtrHandlePool::Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize)
{
    return CopyLocked(h, pBuf, dwOffset, dwSize, false);
}

ERR CPtrHandlePool::Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize)
{
    return CopyLocked(h, const_cast<void*>(pBuf), dwOffset, dwSize, true);
}

// ---------------------------------------------------------------------------
// Stable handles over a pool whose handles move.

namespace {
constexpr u32 kTableStep = 256;
}

CCacheHandlePool::CCacheHandlePool(CHandlePool* pInner) : m_pInner(pInner)
{
    const u32 hInnerRoot = m_pInner->GetRoot();
    if (hInnerRoot) {
        u32 dwBytes = m_pInner->GetSize(hInnerRoot);
        // The stored table is one word for the root and one for each handle: 1028 bytes are 257
        // words, hence 256 handles. A block under 4 bytes counts as a lone root word.
        m_dwCount = (dwBytes < 4 ? 4 : dwBytes) / 4 - 1;
    }
    m_dwCapacity = m_dwCount > kTableStep ? m_dwCount : kTableStep;
    // One entry more than the capacity, because entry 0 is no handle. Entries from 1 up hold inner
    // handles, with 0 marking a free one.
    m_pTable = static_cast<u32*>(g_pPtrPool->Alloc((m_dwCapacity + 1) * 4));
    if (!m_pTable) {
        m_errLast = ALLOCFAIL;
        m_dwCount = m_dwCapacity = 0;
        return;
    }
    std::memset(m_pTable, 0, (m_dwCapacity + 1) * 4);
    if (hInnerRoot) {
        // Stored little-endian, field by field.
        u8 buf[1024];
        for (u32 i = 0; i <= m_dwCount; i += sizeof buf / 4) {
            // Reads 256 words at a time, and the last round takes what is left: 257 words go as
            // 256 and 1.
            const u32 n = m_dwCount + 1 - i < sizeof buf / 4 ? m_dwCount + 1 - i : sizeof buf / 4;
            if (m_pInner->Read(hInnerRoot, buf, i * 4, n * 4) != ERR_NOERR) {
                m_errLast = m_pInner->GetLastError();
                break;
            }
            for (u32 k = 0; k < n; ++k)
                m_pTable[i + k] = ReadU32LE(buf + 4 * k);
        }
        // Entry 0 means different things in the two places: in storage it is the caller's root
        // handle, in memory the inner handle of the table block. The root is therefore saved
        // before the entry is overwritten.
        m_hRoot = m_pTable[0];
    }
    m_pTable[0] = hInnerRoot;
    m_pInner->m_uCallbackArg = reinterpret_cast<uintptr_t>(this);
    m_pInner->m_pfnMove = nullptr;
    m_pInner->m_pfnIndex = IndexOf;
}

CCacheHandlePool::~CCacheHandlePool()
{
    // Flush needs both the table and the inner pool, so it comes before either is released. The
    // inner pool is owned and deleted here.
    Flush();
    g_pPtrPool->Free(m_pTable);
    delete m_pInner;
}

// Lets the inner pool turn a stable handle into its own. When another layer sits on top, that
// layer's callback translates the index first. Index 0 yields the table block's handle, and an
// index past the count yields 0.
u32 CCacheHandlePool::IndexOf(u32 dwIndex, uintptr_t arg)
{
    auto* self = reinterpret_cast<CCacheHandlePool*>(arg);
    if (self->m_pfnIndex)
        dwIndex = self->m_pfnIndex(dwIndex, self->m_uCallbackArg);
    return self->m_pTable && dwIndex <= self->m_dwCount ? self->m_pTable[dwIndex] : 0;
}

u32 CCacheHandlePool::Alloc(u32 dwSize)
{
    if (!m_pTable) {
        m_errLast = ALLOCFAIL;
        return 0;
    }
    // The lowest free entry is reused before the table grows. The search starts at 1, since 0 is
    // the answer for failure.
    u32 h = 1;
    while (h <= m_dwCount && m_pTable[h])
        ++h;
    if (h > m_dwCount) {
        if (m_dwCount == m_dwCapacity) {
            // Keeps the byte count below within 32 bits: the new entry count, capacity plus 257,
            // stays at or under 0x3FFFFFFF, which times 4 still fits.
            if (m_dwCapacity > 0x3FFFFFFF - kTableStep - 1) {
                m_errLast = REALLOCFAIL;
                return 0;
            }
            auto* t = static_cast<u32*>(g_pPtrPool->Realloc(m_pTable, (m_dwCapacity + kTableStep + 1) * 4));
            if (!t) {
                m_errLast = REALLOCFAIL;
                return 0;
            }
            // The old table ended at entry m_dwCapacity, so the new part starts one later: growing
            // from 256 clears entries 257 to 512, making them free.
            std::memset(t + m_dwCapacity + 1, 0, kTableStep * 4);
            m_pTable = t;
            m_dwCapacity += kTableStep;
        }
        ++m_dwCount;
    }
    // The entry is filled only after this succeeds. On failure it stays 0, so the next Alloc finds
    // it free.
    const u32 hInner = m_pInner->Alloc(dwSize);
    m_errLast = m_pInner->GetLastError();
    if (!hInner) {
        if (m_errLast == ERR_NOERR)
            m_errLast = ALLOCFAIL;
        return 0;
    }
    m_pTable[h] = hInner;
    m_bDirty = TRUE;
    return h;
}

u32 CCacheHandlePool::Realloc(u32 h, u32 dwSize)
{
    if (!Valid(h)) {
        m_errLast = BADPARAMS;
        return 0;
    }
    const u32 hInner = m_pInner->Realloc(m_pTable[h], dwSize);
    m_errLast = m_pInner->GetLastError();
    if (!hInner)
        return 0;
    m_pTable[h] = hInner;
    m_bDirty = TRUE;
    return h;
}

void CCacheHandlePool::Free(u32 h)
{
    if (!Valid(h)) {
        m_errLast = BADPARAMS;
        return;
    }
    m_pInner->Free(m_pTable[h]);
    m_pTable[h] = 0;
    m_bDirty = TRUE;
    m_errLast = m_pInner->GetLastError();
}

void* CCacheHandlePool::Lock(u32 h)
{
    if (!Valid(h)) {
        m_errLast = BADPARAMS;
        return nullptr;
    }
    void* p = m_pInner->Lock(m_pTable[h]);
    m_errLast = m_pInner->GetLastError();
    return p;
}

void CCacheHandlePool::Unlock(u32 h, BOOL)
{
    if (!Valid(h)) {
        m_errLast = BADPARAMS;
        return;
    }
    // The caller's flag is not passed on; the inner pool is told of a change each time.
    m_pInner->Unlock(m_pTable[h], TRUE);
    m_errLast = m_pInner->GetLastError();
}

void* CCacheHandlePool::GetPtr(u32 h)
{
    if (!Valid(h)) {
        m_errLast = BADPARAMS;
        return nullptr;
    }
    return m_pInner->GetPtr(m_pTable[h]);
}

// Translates the inner handle back by a linear search from entry 1, so the table's own block is
// never reported as a handle.
u32 CCacheHandlePool::GetHandle(void* p)
{
    const u32 hInner = m_pInner->GetHandle(p);
    if (!hInner)
        return 0;
    for (u32 h = 1; h <= m_dwCount; ++h)
        if (m_pTable[h] == hInner)
            return h;
    return 0;
}

u32 CCacheHandlePool::GetSize(u32 h)
{
    if (!Valid(h)) {
        m_errLast = BADPARAMS;
        return 0;
    }
    u32 n = m_pInner->GetSize(m_pTable[h]);
    m_errLast = m_pInner->GetLastError();
    return n;
}

ERR CCacheHandlePool::Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize)
{
    if (!Valid(h))
        return m_errLast = BADPARAMS;
    return m_errLast = m_pInner->Read(m_pTable[h], pBuf, dwOffset, dwSize);
}

ERR CCacheHandlePool::Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize)
{
    if (!Valid(h))
        return m_errLast = ERR_UNKNOWN;
    return m_errLast = m_pInner->Write(m_pTable[h], pBuf, dwOffset, dwSize);
}

ERR CCacheHandlePool::GetLastError() { return m_errLast; }

// Takes a stable handle and only records it; it reaches the store as word 0 of the table at the
// next Flush.
void CCacheHandlePool::SetRoot(u32 h)
{
    m_hRoot = h;
    m_bDirty = TRUE;
}

u32 CCacheHandlePool::GetRoot() { return m_hRoot; }

ERR CCacheHandlePool::Flush()
{
    if (m_bDirty && m_pTable) {
        const u32 dwBytes = 4 * m_dwCount + 4;
        // Realloc may answer a different handle, so the result is put back into entry 0 and named
        // as the inner root below.
        const u32 hBlock = m_pTable[0] ? m_pInner->Realloc(m_pTable[0], dwBytes) : m_pInner->Alloc(dwBytes);
        if (hBlock) {
            u8 buf[1024];
            ERR err = ERR_NOERR;
            for (u32 i = 0; i <= m_dwCount && err == ERR_NOERR; i += sizeof buf / 4) {
                const u32 n = m_dwCount + 1 - i < sizeof buf / 4 ? m_dwCount + 1 - i : sizeof buf / 4;
                for (u32 k = 0; k < n; ++k)
                    WriteU32LE(buf + 4 * k, i + k == 0 ? m_hRoot : m_pTable[i + k]);
                err = m_pInner->Write(hBlock, buf, i * 4, n * 4);
            }
            m_pTable[0] = hBlock;
            m_pInner->SetRoot(hBlock);
            // A failed write leaves the flag set, so the next Flush writes the whole table again.
            if (err == ERR_NOERR)
                m_bDirty = FALSE;
        } else {
            // The old table block may have moved or gone with the failure;
            // what the inner pool still names as its root stays the truth.
            m_pTable[0] = m_pInner->GetRoot();
        }
    }
    return m_errLast = m_pInner->Flush();
}

ERR CCacheHandlePool::Moved(u32 hOld, u32 hNew, uintptr_t arg)
{
    auto* self = reinterpret_cast<CCacheHandlePool*>(arg);
    // Starts at 0 because the table's own block can be moved as well.
    for (u32 h = 0; h <= self->m_dwCount; ++h)
        if (self->m_pTable[h] == hOld) {
            self->m_pTable[h] = hNew;
            self->m_bDirty = TRUE;
            return ERR_NOERR;
        }
    return ERR_UNKNOWN;
}

ERR CCacheHandlePool::Compact()
{
    // The callback is installed only while compacting. Moves change the table in memory and mark
    // it dirty, so a Flush must follow before the new handles are in the store.
    m_pInner->m_pfnMove = Moved;
    ERR err = m_pInner->Compact();
    m_pInner->m_pfnMove = nullptr;
    return m_errLast = err;
}

// ---------------------------------------------------------------------------
// Size-prefixed movable handles. The size word takes a whole alignment unit so
// that the caller's bytes stay aligned as the handle pool aligns them.

namespace {
constexpr u32 kSizedHdr = POOL_ALIGN;
}

namespace {

// Stores the size word of handle h; the lock's failure is the answer.
ERR StoreSize(HMEM h, u32 dwSize)
{
    auto* p = static_cast<u8*>(HLock(h));
    if (!p)
        return LOCKFAIL;
    WriteU32LE(p, dwSize);
    HUnlock(h);
    return ERR_NOERR;
}

}  // namespace

u32 CSizedHandlePool::Alloc(u32 dwSize)
{
    if (dwSize == 0xFFFFFFFF)
        dwSize = m_dwDefaultSize;
    HMEM h = dwSize <= 0xFFFFFFFF - kSizedHdr ? HAlloc(dwSize + kSizedHdr) : 0;
    if (!h) {
        m_errLast = ALLOCFAIL;
        return 0;
    }
    if ((m_errLast = StoreSize(h, dwSize)) != ERR_NOERR) {
        // A block without its size word would be unusable to GetSize and the copies, so it is not
        // handed out.
        HFree(h);
        return 0;
    }
    return h;
}

u32 CSizedHandlePool::Realloc(u32 h, u32 dwSize)
{
    if (dwSize == 0xFFFFFFFF)
        dwSize = m_dwDefaultSize;
    if (dwSize > 0xFFFFFFFF - kSizedHdr || !HRealloc(h, dwSize + kSizedHdr)) {
        m_errLast = REALLOCFAIL;
        return 0;
    }
    return (m_errLast = StoreSize(h, dwSize)) == ERR_NOERR ? h : 0;
}

void CSizedHandlePool::Free(u32 h) { HFree(h); }

// The pointer skips the size word, so it is not the start of the heap block; unlocking goes by
// handle.
void* CSizedHandlePool::Lock(u32 h)
{
    auto* p = static_cast<u8*>(HLock(h));
    if (!p) {
        m_errLast = LOCKFAIL;
        return nullptr;
    }
    return p + kSizedHdr;
}

void CSizedHandlePool::Unlock(u32 h, BOOL) { HUnlock(h); }

u8 CSizedHandlePool::GetLockCount(u32 h) { return HGetLockCount(h); }

// Answers the caller's size without the size word. An empty block also gives 0, and m_errLast is
// set only when the lock fails.
u32 CSizedHandlePool::GetSize(u32 h)
{
    auto* p = static_cast<u8*>(HLock(h));
    if (!p) {
        m_errLast = LOCKFAIL;
        return 0;
    }
    u32 n = ReadU32LE(p);
    HUnlock(h);
    return n;
}

namespace {

ERR SizedCopy(HMEM h, void* pBuf, u32 dwOffset, u32 dwSize, bool bToBlock, ERR* pLast)
{
    // Nothing to copy succeeds without touching the handle or the last error, so a bad handle goes
    // unnoticed here.
    if (!dwSize)
        return ERR_NOERR;
    auto* p = static_cast<u8*>(HLock(h));
    if (!p)
        return *pLast = LOCKFAIL;
    const u32 dwBlock = ReadU32LE(p);
    // Unlike CopyLocked, an offset past the end is no error: with 100 bytes, offset 120 becomes
    // 100 and nothing is copied, while offset 90 with size 50 copies 10.
    if (dwOffset > dwBlock)
        dwOffset = dwBlock;
    const u32 n = dwSize > dwBlock - dwOffset ? dwBlock - dwOffset : dwSize;
    if (bToBlock)
        std::memcpy(p + kSizedHdr + dwOffset, pBuf, n);
    else
        std::memcpy(pBuf, p + kSizedHdr + dwOffset, n);
    HUnlock(h);
    return *pLast = ERR_NOERR;
}

}  // namespace

ERR CSizedHandlePool::Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize)
{
    // Here 0xFFFFFFFF stands for the pool's default size, not for the rest of the block as in
    // CPtrHandlePool; SizedCopy still clips it to the block.
    if (dwSize == 0xFFFFFFFF)
        dwSize = m_dwDefaultSize;
    return SizedCopy(h, pBuf, dwOffset, dwSize, false, &m_errLast);
}

ERR CSizedHandlePool::Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize)
{
    if (dwSize == 0xFFFFFFFF)
        dwSize = m_dwDefaultSize;
    return SizedCopy(h, const_cast<void*>(pBuf), dwOffset, dwSize, true, &m_errLast);
}
