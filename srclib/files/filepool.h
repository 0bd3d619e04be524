// "POOL" files: a handle pool that keeps every block contiguous in its file,
// with a table of the free extents. A handle is the file offset of its
// block's data, so handles change when blocks move; the [FS] mounts put a
// CCacheHandlePool in front for stable ones.
//
// Layout (all u32 little-endian):
//   header, 36 bytes:
//     0 "POOL"   4 offset of the free-extent table   8 entries in it
//     12 allocated blocks   16 compaction cursor   20 compaction boundary
//     24 default block size   28 granule G   32 root handle (0: none)
//   block: u32 size asked for, then the data; it takes (size + 4) rounded up
//     to a multiple of G bytes; its handle is the offset of the data.
//   free-extent table: {offset, size} in ascending offsets; the last entry
//     has size 0xFFFFFFFF: the file is free from there to its end. The space
//     the table takes when stored counts as free.
//
// The file comes from outside: Load refuses a granule of 0, a table outside
// the file, entries out of order, overlapping or inside the header, and a
// table without its end entry. Handles given by callers are checked before a
// block is freed, resized, locked or written: one on the granule, outside
// the free space and with a size word that keeps the block out of it, so a
// block cannot be freed twice nor reach into free space.
#pragma once

#include "srclib/core/handlepool.h"
#include "srclib/files/file.h"

inline constexpr u32 kClsFileHandlePool = 0x05070301;

inline constexpr u32 POOL_HEADER = 36;

class CFileHandlePool : public CHandlePool {
    DECLARE_CLASS(CFileHandlePool, kClsFileHandlePool)
public:
    CFileHandlePool() = default;
    ~CFileHandlePool() override;

    // A new pool on pFile (owned from then on). BADPARAMS for no file or a
    // granule of 0; on failure the caller keeps the file.
    ERR Create(CFile* pFile, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, u32 dwGranule, u32 dwDefaultSize);
    // An existing pool file (owned from then on). NOTPOOLFILE for another
    // signature, INVALIDFORMAT for a damaged header or table, ERR_UNKNOWN for
    // a table without its end entry; on failure the caller keeps the file.
    ERR Load(CFile* pFile, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, BOOL bReadOnly);
    // The same through g_pfnFileOpen (0xCF to create; 0xC1 read-only or 0xC3
    // to load); the file object is deleted again on failure.
    ERR CreatePath(const char* pPath, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, u32 dwGranule,
                   u32 dwDefaultSize);
    ERR LoadPath(const char* pPath, PFNHANDLEMOVE pfnMove, PFNHANDLEINDEX pfnIndex, BOOL bReadOnly);

    u32 Alloc(u32 dwSize) override;
    // Grows in place into a free neighbour, else moves the block (the move
    // callback may refuse). A locked block is not resized (BADPARAMS).
    u32 Realloc(u32 h, u32 dwSize) override;
    void Free(u32 h) override;
    void* Lock(u32 h) override;
    void Unlock(u32 h, BOOL bChanged) override;
    void* GetPtr(u32 h) override;
    u32 GetHandle(void* p) override;
    u32 GetSize(u32 h) override;
    // Both are cut at the block's stored size: OUTOFRANGE then, after
    // moving what fits.
    ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize) override;
    ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize) override;
    // One step of moving blocks towards the start of the file; COMPACTED
    // when nothing is left to move (or no move callback can be told).
    ERR Compact() override;
    ERR Flush() override;
    void SetRoot(u32 h) override;
    u32 GetRoot() override;

    virtual void ResetCompaction();

    struct TExtent {
        u32 dwOffset;
        u32 dwSize;  // 0xFFFFFFFF in the last entry
    };
    u32 GetExtentCount() const { return m_dwExtents; }
    TExtent GetExtent(u32 i) const { return m_pExtents[i]; }
    u32 GetBlockCount() const { return m_dwBlocks; }
    u32 GetGranule() const { return m_dwGranule; }
    CFile* GetFile() const { return m_pFile; }

private:
    struct TLock {
        u32 h;
        u8* pCopy;
        u32 dwLocks;
        u32 dwSize;
    };
    void Drop();
    u64 Total(u32 dwSize) const;
    u32 FirstAtOrAfter(u32 dwOffset) const;
    ERR InsertExtent(u32 i, TExtent e);
    void RemoveExtent(u32 i);
    ERR GiveBack(u32 dwOffset, u32 dwSize);
    // The stored size of the block of h; BADPARAMS unless h names a block
    // that lies wholly in used space.
    ERR CheckBlock(u32 h, u32* pSize);
    TLock* FindLock(u32 h);
    ERR ReadFile(u32 dwPos, void* pBuf, u32 dwCount);
    ERR Transfer(u32 h, u8* pBuf, u32 dwOffset, u32 dwSize, bool bWrite);
    ERR MoveBlock(u32 dwFrom, u32 dwTo, u32 dwTotal);

    CFile* m_pFile = nullptr;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bChanged = FALSE;
    TExtent* m_pExtents = nullptr;
    u32 m_dwExtents = 0, m_dwExtentCap = 0;
    u32 m_dwGranule = 0, m_dwBlocks = 0, m_dwCursor = 0, m_dwBoundary = POOL_HEADER, m_hRoot = 0;
    TLock* m_pLocks = nullptr;
    u32 m_dwLocks = 0, m_dwLockCap = 0;
};
