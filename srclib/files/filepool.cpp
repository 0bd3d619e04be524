/*
 * Keeps variable-sized blocks inside one file. A block is a 4-byte size word followed by its data,
 * rounded up to the pool's granule, and its handle is the file offset of the data. The free space
 * is held in memory as a table of extents sorted by offset, the last one open-ended, and what lies
 * between the extents is blocks. Create or Load must succeed first; then Alloc, Free, Realloc and
 * Compact change the table, and Flush writes it with the header into free space of the file. Lock
 * gives out a memory copy that the last Unlock writes back, and Read and Write use that copy while
 * it exists.
 */
#include "srclib/files/filepool.h"

#include <cstring>

IMPLEMENT_CLASS(CFileHandlePool, CHandlePool)

namespace {

constexpr u32 kEnd = 0xFFFFFFFF;   // size of the last extent
constexpr u32 kTableStep = 32;     // extents and lock records grow by this many
constexpr u32 kCopyBuffer = 32768;
constexpr u32 kStepBlocks = 64;    // a compaction step moves at most this many blocks
constexpr u32 kStepBytes = 1024;   // ... and stops once it has moved this many bytes

}  // namespace

// Flush writes the header and table but no locked copies, and Drop frees those unwritten, so
// callers must Unlock changed blocks before the pool goes.
CFileHandlePool::~CFileHandlePool()
{
    Flush();
    // Drop clears m_pFile without deleting the file, so the pointer is kept here for the delete.
    CFile* pFile = m_pFile;
    Drop();
    delete pFile;
}

// Forgets the file, the table and every locked copy.
void CFileHandlePool::Drop()
{
    g_pPtrPool->Free(m_pExtents);
    m_pExtents = nullptr;
    m_dwExtents = m_dwExtentCap = 0;
    for (u32 i = 0; i < m_dwLocks; ++i)
        g_pPtrPool->Free(m_pLocks[i].pCopy);
    g_pPtrPool->Free(m_pLocks);
    m_pLocks = nullptr;
    m_dwLocks = m_dwLockCap = 0;
    m_pFile = nullptr;
    m_bChanged = FALSE;
}

// Bytes a block of dwSize takes in the file, size word included. With a granule of 16, 12 bytes
// take 16 and 13 take 32. The sum is 64-bit so that a size near 4 GiB does not wrap to a small
// one.
u64 CFileHandlePool::Total(u32 dwSize) const
{
    return (static_cast<u64>(dwSize) + 4 + m_dwGranule - 1) / m_dwGranule * m_dwGranule;
}

ERR CFileHandlePool::Create(CFile* pFile, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, u32 dwGranule,
                            u32 dwDefaultSize)
{
    if (!pFile || !dwGranule)
        return m_errLast = BADPARAMS;
    CFile* pOld = m_pFile;
    Drop();
    if (pOld != pFile)
        delete pOld;
    // A failure from here on leaves the pool without a file, and pFile still belongs to the
    // caller, which is why CreatePath deletes it on error.
    auto* pTable = static_cast<TExtent*>(g_pPtrPool->Alloc(kTableStep * sizeof(TExtent)));
    if (!pTable)
        return m_errLast = ALLOCFAIL;
    ERR err = pFile->Seek(0, 0);
    if (err == ERR_NOERR)
        err = pFile->Truncate();
    if (err != ERR_NOERR) {
        g_pPtrPool->Free(pTable);
        return m_errLast = err;
    }
    m_pFile = pFile;
    m_pExtents = pTable;
    m_dwExtentCap = kTableStep;
    // An empty pool is one open-ended extent that begins right behind the header.
    m_pExtents[0] = {POOL_HEADER, kEnd};
    m_dwExtents = 1;
    m_bReadOnly = FALSE;
    m_dwGranule = dwGranule;
    m_dwDefaultSize = dwDefaultSize;
    m_dwBlocks = 0;
    m_dwCursor = 0;
    m_dwBoundary = POOL_HEADER;
    m_hRoot = 0;
    m_pfnMove = pfnMove;
    m_pfnIndex = pfnIndex;
    // Nothing has been written yet; this makes the first Flush write the header and table.
    m_bChanged = TRUE;
    return m_errLast = ERR_NOERR;
}

ERR CFileHandlePool::Load(CFile* pFile, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, BOOL bReadOnly)
{
    if (!pFile)
        return m_errLast = BADPARAMS;
    // Flushing comes before the header is read, so that loading the file the pool already holds
    // sees its latest table.
    ReplaceOwnedFile(m_pFile, pFile, [this] { Flush(); }, [this] { Drop(); });

    u8 h[POOL_HEADER];
    u32 got = 0;
    ERR err = pFile->ReadAt(h, 0, POOL_HEADER, &got);
    if (err != ERR_NOERR)
        return m_errLast = err;
    if (std::memcmp(h, "POOL", 4) != 0)
        return m_errLast = NOTPOOLFILE;
    const u32 dwTable = ReadU32LE(h + 4), dwCount = ReadU32LE(h + 8), dwGranule = ReadU32LE(h + 28);
    const u64 qwFile = pFile->GetSize();
    // The sum is 64-bit so that a huge count cannot wrap past the test. Once it passes, the
    // entries lie inside the file and dwCount * 8 fits in 32 bits.
    if (!dwGranule || !dwCount || dwTable < POOL_HEADER || dwTable + static_cast<u64>(dwCount) * 8 > qwFile)
        return m_errLast = INVALIDFORMAT;
    // Rounded up to whole steps, as InsertExtent grows the table: 33 entries get room for 64.
    const u32 dwCap = (dwCount + kTableStep - 1) / kTableStep * kTableStep;
    auto* pTable = static_cast<TExtent*>(g_pPtrPool->Alloc(dwCap * static_cast<u32>(sizeof(TExtent))));
    auto* pRaw = static_cast<u8*>(g_pPtrPool->Alloc(dwCount * 8));
    if (!pTable || !pRaw) {
        g_pPtrPool->Free(pTable);
        g_pPtrPool->Free(pRaw);
        return m_errLast = ALLOCFAIL;
    }
    err = pFile->ReadAt(pRaw, dwTable, dwCount * 8, nullptr);
    for (u32 i = 0; i < dwCount; ++i)
        pTable[i] = {ReadU32LE(pRaw + 8 * i), ReadU32LE(pRaw + 8 * i + 4)};
    g_pPtrPool->Free(pRaw);
    // The searches in Alloc and Flush have no bound but the open-ended entry, so a table without
    // one at its end would send them past the array.
    if (err == ERR_NOERR && pTable[dwCount - 1].dwSize != kEnd)
        err = ERR_UNKNOWN;
    // Every flush leaves the file reaching the end entry at least, so no
    // block claims space past the file's end.
    if (err == ERR_NOERR && pTable[dwCount - 1].dwOffset > qwFile)
        err = INVALIDFORMAT;
    // Extents in ascending order, apart (touching ones are always merged),
    // granule-aligned and behind the header.
    u64 qwPrevEnd = POOL_HEADER;
    for (u32 i = 0; i < dwCount && err == ERR_NOERR; ++i) {
        const TExtent& e = pTable[i];
        const bool bLast = i + 1 == dwCount;
        // The first extent may touch the header, later ones may not touch their predecessor. The
        // order of the tests matters: the first one rules out an offset below the header before
        // the subtraction could wrap. A size of kEnd is accepted in the last entry alone.
        if (e.dwOffset < qwPrevEnd || (i > 0 && e.dwOffset == qwPrevEnd) || (e.dwOffset - POOL_HEADER) % dwGranule ||
            (!bLast && (!e.dwSize || e.dwSize == kEnd)))
            err = INVALIDFORMAT;
        qwPrevEnd = static_cast<u64>(e.dwOffset) + e.dwSize;
    }
    if (err != ERR_NOERR) {
        g_pPtrPool->Free(pTable);
        return m_errLast = err;
    }
    m_pFile = pFile;
    m_pExtents = pTable;
    m_dwExtents = dwCount;
    m_dwExtentCap = dwCap;
    m_bReadOnly = bReadOnly;
    m_dwGranule = dwGranule;
    m_dwBlocks = ReadU32LE(h + 12);
    m_dwCursor = ReadU32LE(h + 16);
    m_dwBoundary = ReadU32LE(h + 20);
    m_dwDefaultSize = ReadU32LE(h + 24);
    m_hRoot = ReadU32LE(h + 32);
    m_pfnMove = pfnMove;
    m_pfnIndex = pfnIndex;
    u32 dwRootSize;
    // CheckBlock works on the members, so the root can be checked only after they are set. Drop
    // then forgets the file without deleting it, and the caller keeps it as after the other
    // failures.
    if (m_hRoot && CheckBlock(m_hRoot, &dwRootSize) != ERR_NOERR) {
        Drop();
        return m_errLast = INVALIDFORMAT;
    }
    return m_errLast = ERR_NOERR;
}

ERR CFileHandlePool::CreatePath(const char* pPath, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, u32 dwGranule,
                                u32 dwDefaultSize)
{
    ERR err = ERR_NOERR;
    // 0xCF is read, write, create and truncate (0x0F) plus both share bits (0xC0), so an existing
    // file is overwritten.
    CFile* f = g_pfnFileOpen(pPath, 0xCF, &err);
    // A failed open that gives no reason must not come back as ERR_NOERR.
    if (!f)
        return m_errLast = err ? err : ERR_UNKNOWN;
    err = Create(f, pfnMove, pfnIndex, dwGranule, dwDefaultSize);
    if (err != ERR_NOERR)
        delete f;
    return err;
}

ERR CFileHandlePool::LoadPath(const char* pPath, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, BOOL bReadOnly)
{
    ERR err = ERR_NOERR;
    // Both modes share reading and writing (0xC0); 0xC1 opens for reading, 0xC3 adds writing.
    // Neither creates a missing file.
    CFile* f = g_pfnFileOpen(pPath, bReadOnly ? 0xC1 : 0xC3, &err);
    if (!f)
        return m_errLast = err ? err : ERR_UNKNOWN;
    err = Load(f, pfnMove, pfnIndex, bReadOnly);
    if (err != ERR_NOERR)
        delete f;
    return err;
}

// ---------------------------------------------------------------------------
// The free-extent table.

u32 CFileHandlePool::FirstAtOrAfter(u32 dwOffset) const
{
    u32 lo = 0, hi = m_dwExtents;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (m_pExtents[mid].dwOffset < dwOffset)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

ERR CFileHandlePool::InsertExtent(u32 i, TExtent e)
{
    if (m_dwExtents == m_dwExtentCap) {
        const u32 dwCap = m_dwExtentCap + kTableStep;
        // The table may move here, so references into it, such as the one GiveBack holds, must not
        // be used after this call.
        auto* p = static_cast<TExtent*>(g_pPtrPool->Realloc(m_pExtents, dwCap * static_cast<u32>(sizeof(TExtent))));
        if (!p)
            return REALLOCFAIL;
        m_pExtents = p;
        m_dwExtentCap = dwCap;
    }
    std::memmove(m_pExtents + i + 1, m_pExtents + i, (m_dwExtents - i) * sizeof(TExtent));
    m_pExtents[i] = e;
    ++m_dwExtents;
    return ERR_NOERR;
}

void CFileHandlePool::RemoveExtent(u32 i)
{
    std::memmove(m_pExtents + i, m_pExtents + i + 1, (m_dwExtents - i - 1) * sizeof(TExtent));
    --m_dwExtents;
}

// Returns n bytes at o to the table and joins them with free neighbours, because Load refuses
// extents that touch. The range must be free of entries and end at or before the open-ended
// extent. The block count is left to the callers.
ERR CFileHandlePool::GiveBack(u32 o, u32 n)
{
    m_bChanged = TRUE;
    if (o < m_dwBoundary) {
        m_dwBoundary = o;
        m_dwCursor = n ? kEnd : m_dwCursor - 1;
    }
    u32 i = FirstAtOrAfter(o);
    TExtent& e = m_pExtents[i];
    // With {100,20} and {160,40} in the table, giving back 40 bytes at 120 first turns the second
    // entry into {120,80}; the join below then makes {100,100} of both.
    if (static_cast<u64>(o) + n == e.dwOffset) {
        e.dwOffset = o;
        // kEnd is a marker and not a length, so it is kept as it is instead of being added to.
        if (e.dwSize != kEnd)
            e.dwSize += n;
    } else if (i > 0 && static_cast<u64>(m_pExtents[i - 1].dwOffset) + m_pExtents[i - 1].dwSize == o) {
        m_pExtents[i - 1].dwSize += n;
    } else {
        ERR err = InsertExtent(i, {o, n});
        if (err != ERR_NOERR)
            return err;
        ++i;
    }
    // This joins two entries when the returned range closed the whole gap between them. After the
    // other two branches the neighbours do not touch and nothing happens.
    if (i > 0 && static_cast<u64>(m_pExtents[i - 1].dwOffset) + m_pExtents[i - 1].dwSize == m_pExtents[i].dwOffset) {
        m_pExtents[i - 1].dwSize = m_pExtents[i].dwSize == kEnd ? kEnd : m_pExtents[i - 1].dwSize + m_pExtents[i].dwSize;
        RemoveExtent(i);
    }
    return ERR_NOERR;
}

ERR CFileHandlePool::ReadFile(u32 dwPos, void* pBuf, u32 dwCount)
{
    u32 got = 0;
    ERR err = m_pFile->ReadAt(pBuf, dwPos, dwCount, &got);
    if (err == ERR_EOF || (err == ERR_NOERR && got < dwCount)) {
        // Space grown into at the end is written only when first needed.
        std::memset(static_cast<u8*>(pBuf) + got, 0, dwCount - got);
        err = ERR_NOERR;
    }
    return err;
}

// Tests whether h can be a block and reads its size. The offset must be granule-aligned, outside
// the free extents and before the open-ended one, and the size in the file must not reach into the
// next extent. *pSize is 0 on failure, which GetSize returns as it is.
ERR CFileHandlePool::CheckBlock(u32 h, u32* pSize)
{
    *pSize = 0;
    if (!m_pFile)
        return NOTCREATED;
    if (h < POOL_HEADER + 4 || (h - 4 - POOL_HEADER) % m_dwGranule)
        return BADPARAMS;
    const u32 o = h - 4;
    const u32 i = FirstAtOrAfter(o);
    if (i == m_dwExtents || (i > 0 && static_cast<u64>(m_pExtents[i - 1].dwOffset) + m_pExtents[i - 1].dwSize > o))
        return BADPARAMS;
    u8 w[4];
    ERR err = ReadFile(o, w, 4);
    if (err != ERR_NOERR)
        return err;
    const u32 dwSize = ReadU32LE(w);
    if (o + Total(dwSize) > m_pExtents[i].dwOffset)
        return BADPARAMS;
    *pSize = dwSize;
    return ERR_NOERR;
}

// The pointer holds until the next Lock or Unlock, since both can move or reorder the records.
CFileHandlePool::TLock* CFileHandlePool::FindLock(u32 h)
{
    for (u32 i = 0; i < m_dwLocks; ++i)
        if (m_pLocks[i].h == h)
            return &m_pLocks[i];
    return nullptr;
}

// ---------------------------------------------------------------------------
// Blocks.

u32 CFileHandlePool::Alloc(u32 dwSize)
{
    if (!m_pFile || m_bReadOnly) {
        m_errLast = m_pFile ? WRITEPROTECTED : NOTCREATED;
        return 0;
    }
    if (dwSize == 0xFFFFFFFF)
        dwSize = m_dwDefaultSize;
    const u64 t = Total(dwSize);
    u32 i = 0;
    // The open-ended extent stops the search, so i is a valid index afterwards.
    while (m_pExtents[i].dwSize != kEnd && m_pExtents[i].dwSize < t)
        ++i;
    TExtent& e = m_pExtents[i];
    // Handles are 32-bit file offsets, so a block may not end beyond that range.
    if (e.dwOffset + t > 0xFFFFFFFF) {
        m_errLast = ALLOCFAIL;
        return 0;
    }
    const u32 o = e.dwOffset;
    ERR err = ERR_NOERR;
    if (e.dwSize == kEnd) {
        const u8 zero = 0;
        // Writing the block's last byte first makes the file reach that far. If it cannot grow,
        // the error shows here while the table is still unchanged.
        err = m_pFile->WriteAt(&zero, static_cast<u32>(o + t - 1), 1, nullptr);
    }
    u8 w[4];
    WriteU32LE(w, dwSize);
    if (err == ERR_NOERR)
        err = m_pFile->WriteAt(w, o, 4, nullptr);
    if (err != ERR_NOERR) {
        m_errLast = err;
        return 0;
    }
    if (t < e.dwSize || e.dwSize == kEnd) {
        e.dwOffset += static_cast<u32>(t);
        if (e.dwSize != kEnd)
            e.dwSize -= static_cast<u32>(t);
    } else {
        RemoveExtent(i);
    }
    ++m_dwBlocks;
    m_bChanged = TRUE;
    ResetCompaction();
    m_errLast = ERR_NOERR;
    return o + 4;
}

void CFileHandlePool::Free(u32 h)
{
    if (m_bReadOnly) {
        m_errLast = WRITEPROTECTED;
        return;
    }
    u32 dwSize;
    // A locked block cannot be freed: its last Unlock would write the copy into space that may by
    // then belong to another block.
    ERR err = CheckBlock(h, &dwSize);
    if (err == ERR_NOERR && FindLock(h))
        err = BADPARAMS;
    if (err != ERR_NOERR) {
        m_errLast = err;
        return;
    }
    --m_dwBlocks;
    if (h == m_hRoot)
        m_hRoot = 0;
    m_errLast = GiveBack(h - 4, static_cast<u32>(Total(dwSize)));
}

ERR CFileHandlePool::MoveBlock(u32 dwFrom, u32 dwTo, u32 dwCount)
{
    // What lies past the file's end reads as zeros and need not be copied.
    const u32 dwFile = m_pFile->GetSize();
    if (dwFrom >= dwFile)
        return ERR_NOERR;
    if (dwCount > dwFile - dwFrom)
        dwCount = dwFile - dwFrom;
    return m_pFile->CopyWithin(dwTo, dwFrom, dwCount, kCopyBuffer, nullptr);
}

// Tries the cheapest way first: keep the block and rewrite its size word, then grow into free
// space right behind it, and last move it to a new block. The returned handle replaces h and
// differs from it only after a move. On 0 the old block stays in use.
u32 CFileHandlePool::Realloc(u32 h, u32 dwSize)
{
    if (!m_pFile || m_bReadOnly) {
        m_errLast = m_pFile ? WRITEPROTECTED : NOTCREATED;
        return 0;
    }
    if (dwSize == 0xFFFFFFFF)
        dwSize = m_dwDefaultSize;
    u32 dwOld;
    ERR err = CheckBlock(h, &dwOld);
    if (err == ERR_NOERR && FindLock(h))
        err = BADPARAMS;  // its copy would be written back over the new layout
    if (err != ERR_NOERR) {
        m_errLast = err;
        return 0;
    }
    m_errLast = ERR_NOERR;
    if (dwSize == dwOld)
        return h;
    const u32 o = h - 4;
    const u64 tOld = Total(dwOld), tNew = Total(dwSize);
    if (tNew != tOld && o < m_dwBoundary) {
        m_dwBoundary = o;
        m_dwCursor = kEnd;
    }
    u8 w[4];
    WriteU32LE(w, dwSize);
    if (tNew <= tOld) {
        if ((err = m_pFile->WriteAt(w, o, 4, nullptr)) != ERR_NOERR) {
            m_errLast = err;
            return 0;
        }
        // With a granule of 16, going from 40 to 10 bytes shrinks the block from 48 to 16 and
        // returns 32 bytes at o + 16. Sizes that round to the same total change the size word
        // alone.
        if (tNew < tOld)
            m_errLast = GiveBack(static_cast<u32>(o + tNew), static_cast<u32>(tOld - tNew));
        return h;
    }
    // CheckBlock has shown that an extent begins at or behind the block's end, so i is a valid
    // index.
    const u32 i = FirstAtOrAfter(static_cast<u32>(o + tOld));
    TExtent& e = m_pExtents[i];
    const u64 grow = tNew - tOld;
    if (e.dwOffset == o + tOld && (e.dwSize == kEnd || e.dwSize >= grow) && e.dwOffset + grow <= 0xFFFFFFFF) {
        if ((err = m_pFile->WriteAt(w, o, 4, nullptr)) != ERR_NOERR) {
            m_errLast = err;
            return 0;
        }
        e.dwOffset += static_cast<u32>(grow);
        if (e.dwSize != kEnd) {
            e.dwSize -= static_cast<u32>(grow);
            // An extent used up exactly must go, because Load refuses empty ones.
            if (!e.dwSize)
                RemoveExtent(i);
        }
        m_bChanged = TRUE;
        return h;
    }
    const u32 hNew = Alloc(dwSize);
    if (!hNew)
        return 0;
    // The callback hears of both handles before the data is copied, and an error from it cancels
    // the move. Without a callback the move still takes place, as the caller gets the new handle
    // back.
    err = m_pfnMove ? m_pfnMove(h, hNew, m_uCallbackArg) : ERR_NOERR;
    if (err == ERR_NOERR)
        err = MoveBlock(h, hNew, static_cast<u32>(tOld - 4));
    if (err != ERR_NOERR) {
        Free(hNew);
        m_errLast = err;
        return 0;
    }
    if (h == m_hRoot)
        m_hRoot = hNew;
    // Alloc has counted the new block and GiveBack counts nothing, so the old one is taken off
    // here.
    --m_dwBlocks;
    m_errLast = GiveBack(o, static_cast<u32>(tOld));
    return hNew;
}

// Repeated locks of a handle share one copy and raise its count, so each Lock needs its own
// Unlock. Like the other errors, a failed read leaves no record behind.
void* CFileHandlePool::Lock(u32 h)
{
    if (!m_pFile)
        return nullptr;
    if (TLock* l = FindLock(h)) {
        ++l->dwLocks;
        return l->pCopy;
    }
    u32 dwSize;
    ERR err = CheckBlock(h, &dwSize);
    if (err != ERR_NOERR) {
        m_errLast = err;
        return nullptr;
    }
    if (m_dwLocks == m_dwLockCap) {
        const u32 dwCap = m_dwLockCap + kTableStep;
        auto* p = static_cast<TLock*>(g_pPtrPool->Realloc(m_pLocks, dwCap * static_cast<u32>(sizeof(TLock))));
        if (!p) {
            m_errLast = ALLOCFAIL;
            return nullptr;
        }
        m_pLocks = p;
        m_dwLockCap = dwCap;
    }
    // An empty block still gets one byte, so that its pointer differs from the null of a failure.
    auto* pCopy = static_cast<u8*>(g_pPtrPool->Alloc(dwSize ? dwSize : 1));
    if (!pCopy) {
        m_errLast = ALLOCFAIL;
        return nullptr;
    }
    if (dwSize && (err = ReadFile(h, pCopy, dwSize)) != ERR_NOERR) {
        g_pPtrPool->Free(pCopy);
        m_errLast = err;
        return nullptr;
    }
    m_pLocks[m_dwLocks++] = {h, pCopy, 1, dwSize};
    m_errLast = ERR_NOERR;
    return pCopy;
}

void CFileHandlePool::Unlock(u32 h, BOOL)
{
    TLock* l = FindLock(h);
    if (!l) {
        m_errLast = NOTFOUND;
        return;
    }
    m_errLast = ERR_NOERR;
    if (--l->dwLocks)
        return;
    // Written back whatever the flag says: callers of this pool do not
    // always say when they changed a block.
    if (!m_bReadOnly && l->dwSize)
        m_errLast = m_pFile->WriteAt(l->pCopy, h, l->dwSize, nullptr);
    g_pPtrPool->Free(l->pCopy);
    *l = m_pLocks[--m_dwLocks];
    // Shrinks the records once 64 or more are unused: 32 locks in room for 96 cut it to 32. The
    // wide margin keeps a single Lock and Unlock from resizing the array each time. If Realloc
    // fails, the larger array stays in use.
    if (m_dwLockCap - m_dwLocks >= 64) {
        const u32 dwCap = (m_dwLocks + kTableStep - 1) / kTableStep * kTableStep;
        if (!dwCap) {
            g_pPtrPool->Free(m_pLocks);
            m_pLocks = nullptr;
            m_dwLockCap = 0;
        } else if (auto* p = static_cast<TLock*>(g_pPtrPool->Realloc(m_pLocks, dwCap * static_cast<u32>(sizeof(TLock))))) {
            m_pLocks = p;
            m_dwLockCap = dwCap;
        }
    }
}

// Looks up an existing copy without locking or reading, so a block that is not locked gives null.
void* CFileHandlePool::GetPtr(u32 h)
{
    TLock* l = FindLock(h);
    return l ? l->pCopy : nullptr;
}

u32 CFileHandlePool::GetHandle(void* p)
{
    for (u32 i = 0; i < m_dwLocks; ++i)
        if (m_pLocks[i].pCopy == p)
            return m_pLocks[i].h;
    return 0;
}

u32 CFileHandlePool::GetSize(u32 h)
{
    if (TLock* l = FindLock(h))
        return l->dwSize;
    u32 dwSize;
    m_errLast = CheckBlock(h, &dwSize);
    return dwSize;
}

// Shared path of Read and Write. A locked block is served from its copy: a read then sees changes
// not yet in the file, and a write is not undone when the last Unlock writes the copy back.
ERR CFileHandlePool::Transfer(u32 h, u8* pBuf, u32 dwOffset, u32 dwSize, bool bWrite)
{
    if (!m_pFile)
        return NOTCREATED;
    if (bWrite && m_bReadOnly)
        return WRITEPROTECTED;
    if (bWrite && !dwSize)
        return ERR_NOERR;
    TLock* l = FindLock(h);
    u32 dwBlock;
    if (l) {
        dwBlock = l->dwSize;
    } else {
        ERR err = CheckBlock(h, &dwBlock);
        if (err != ERR_NOERR)
            return err;
    }
    if (dwOffset > dwBlock)
        return OUTOFRANGE;
    if (dwSize == 0xFFFFFFFF)
        dwSize = dwBlock - dwOffset;
    ERR cut = ERR_NOERR;
    // A request past the block's end is carried out as far as it goes and still reports
    // OUTOFRANGE: 20 bytes at offset 90 of a 100-byte block move 10.
    if (dwSize > dwBlock - dwOffset) {
        dwSize = dwBlock - dwOffset;
        cut = OUTOFRANGE;
    }
    ERR err = ERR_NOERR;
    if (l) {
        if (bWrite)
            std::memcpy(l->pCopy + dwOffset, pBuf, dwSize);
        else
            std::memcpy(pBuf, l->pCopy + dwOffset, dwSize);
    } else if (dwSize) {
        err = bWrite ? m_pFile->WriteAt(pBuf, h + dwOffset, dwSize, nullptr) : ReadFile(h + dwOffset, pBuf, dwSize);
    }
    return err != ERR_NOERR ? err : cut;
}

ERR CFileHandlePool::Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize)
{
    return m_errLast = Transfer(h, static_cast<u8*>(pBuf), dwOffset, dwSize, false);
}

ERR CFileHandlePool::Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize)
{
    return m_errLast = Transfer(h, static_cast<u8*>(const_cast<void*>(pBuf)), dwOffset, dwSize, true);
}

// The handle is not checked here, but Load refuses a file whose root is not a block, so h must be
// a live handle or 0.
void CFileHandlePool::SetRoot(u32 h)
{
    if (m_pFile && !m_bReadOnly && h != m_hRoot) {
        m_hRoot = h;
        m_bChanged = TRUE;
    }
}

u32 CFileHandlePool::GetRoot() { return m_hRoot; }

void CFileHandlePool::ResetCompaction()
{
    m_dwCursor = 0;
    m_dwBoundary = POOL_HEADER;
}

// m_bChanged covers the header and table; block data goes to the file directly in Write and
// Unlock.
ERR CFileHandlePool::Flush()
{
    if (!m_pFile || !m_bChanged || m_bReadOnly)
        return m_errLast = ERR_NOERR;
    const u32 dwBytes = m_dwExtents * 8;
    u32 i = 0;
    // The table has no reserved place. It goes into the first extent that can hold it and is
    // listed as free there, so a later Alloc may take that space and the next Flush picks a place
    // again. Three extents need 24 bytes: with {100,16}, {200,48} and an open end at 400 the table
    // goes to 200.
    while (m_pExtents[i].dwSize != kEnd && m_pExtents[i].dwSize < dwBytes)
        ++i;
    const u32 dwTable = m_pExtents[i].dwOffset;
    const bool bAtEnd = m_pExtents[i].dwSize == kEnd;
    u8 h[POOL_HEADER];
    std::memcpy(h, "POOL", 4);
    WriteU32LE(h + 4, dwTable);
    WriteU32LE(h + 8, m_dwExtents);
    WriteU32LE(h + 12, m_dwBlocks);
    WriteU32LE(h + 16, m_dwCursor);
    WriteU32LE(h + 20, m_dwBoundary);
    WriteU32LE(h + 24, m_dwDefaultSize);
    WriteU32LE(h + 28, m_dwGranule);
    WriteU32LE(h + 32, m_hRoot);
    auto* pRaw = static_cast<u8*>(g_pPtrPool->Alloc(dwBytes));
    if (!pRaw)
        return m_errLast = ALLOCFAIL;
    for (u32 k = 0; k < m_dwExtents; ++k) {
        WriteU32LE(pRaw + 8 * k, m_pExtents[k].dwOffset);
        WriteU32LE(pRaw + 8 * k + 4, m_pExtents[k].dwSize);
    }
    ERR err = m_pFile->WriteAt(h, 0, POOL_HEADER, nullptr);
    if (err == ERR_NOERR)
        err = m_pFile->WriteAt(pRaw, dwTable, dwBytes, nullptr);
    g_pPtrPool->Free(pRaw);
    if (err == ERR_NOERR) {
        // The file is cut behind the table if that lies in the open end, otherwise where the open
        // end begins. This meets Load's rule that the file reaches the last entry's offset.
        const u32 dwEnd = bAtEnd ? dwTable + dwBytes : m_pExtents[m_dwExtents - 1].dwOffset;
        err = m_pFile->Seek(static_cast<i32>(dwEnd), 0);
        if (err == ERR_NOERR)
            err = m_pFile->Truncate();
    }
    if (err == ERR_NOERR)
        err = m_pFile->Flush();
    // After a failure the flag stays set, so the next Flush tries again.
    if (err == ERR_NOERR)
        m_bChanged = FALSE;
    return m_errLast = err;
}

// Moves the blocks that follow a gap down into it, so the gap travels to
// the end of the file. Users learn of every move through the move callback
// first; without one no block can move.
ERR CFileHandlePool::Compact()
{
    if (!m_pFile || m_bReadOnly || !m_dwBlocks || !m_pfnMove)
        return COMPACTED;
    u32 dwMoved = 0, dwBytes = 0;
    u32 i = 0;
    // The open-ended extent has no block behind it and is left out. The limits are tested before
    // each move, so one large block is still moved whole. ERR_NOERR means blocks were moved and
    // another call may find more; COMPACTED means there was nothing to move.
    while (i + 1 < m_dwExtents && dwMoved < kStepBlocks && dwBytes < kStepBytes) {
        TExtent& gap = m_pExtents[i];
        // Extents do not touch, so a block starts right where the gap ends.
        const u32 o = gap.dwOffset + gap.dwSize;
        u32 dwSize;
        if (FindLock(o + 4) || CheckBlock(o + 4, &dwSize) != ERR_NOERR) {
            ++i;  // a locked block stays where it is
            continue;
        }
        const u32 t = static_cast<u32>(Total(dwSize));
        ERR err = m_pfnMove(o + 4, gap.dwOffset + 4, m_uCallbackArg);
        if (err != ERR_NOERR)
            return m_errLast = err;
        if ((err = MoveBlock(o, gap.dwOffset, t)) != ERR_NOERR)
            return m_errLast = err;
        if (m_hRoot == o + 4)
            m_hRoot = gap.dwOffset + 4;
        // The gap keeps its size and moves behind the block: a 48-byte block at 132 goes into
        // {100,32}, which becomes {148,32}. If the next extent starts at 180, the two now touch
        // and are joined.
        gap.dwOffset += t;
        TExtent& next = m_pExtents[i + 1];
        if (gap.dwOffset + gap.dwSize == next.dwOffset) {
            gap.dwSize = next.dwSize == kEnd ? kEnd : gap.dwSize + next.dwSize;
            RemoveExtent(i + 1);
        }
        if (i == 0)
            m_dwBoundary = m_pExtents[0].dwOffset;
        m_bChanged = TRUE;
        ++dwMoved;
        dwBytes += t;
    }
    return m_errLast = dwMoved ? ERR_NOERR : COMPACTED;
}
