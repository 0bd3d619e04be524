// Block-cached files: a CFile over another file that keeps a fixed number of
// fixed-size blocks of it in one movable memory block, most recently used
// first.
//
// Reads and writes that touch at most two neighbouring blocks inside the
// cached range of blocks are served from the cache; larger transfers go
// straight to the underlying file, with the cache's unwritten changes laid
// over what a direct read brings. Changed blocks are written back on Flush
// (in ascending block order, so the file is written front to back), when
// their slot is reused, and at destruction. A transfer that crosses one block
// border is copied in one piece: two neighbouring blocks are loaded into two
// neighbouring slots.
//
// Bytes below the size that were never written (a gap left by writing past
// the end, or what a truncation inside a block cut off before the file grew
// again) read as zeros.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"

// Reports the class record of CFile: a block-cached file has none of its own.
class CBlockCacheFile : public CFile {
public:
    // Caches blocks of dwBlockSize bytes of pFile in dwSlots slots; only the
    // blocks that hold bytes dwRangeStart .. dwRangeStart + dwRangeLength are
    // ever cached. With bWriteThrough every write reaches the file at once.
    // m_bOpen stays 0 when the cache cannot be set up (a block size or slot
    // count of 0, or no memory); the caller tests it and deletes the object.
    CBlockCacheFile(CFile* pFile, u32 dwBlockSize, u32 dwSlots, BOOL bWriteThrough, u32 dwRangeStart,
                    u32 dwRangeLength, BOOL bOwnFile);
    ~CBlockCacheFile() override;

    // A read starting at the size moves nothing and answers 0; one starting
    // beyond it answers EOF; one passing it delivers the bytes up to it.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead) override;
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    ERR WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten) override;
    // SEEKFAIL for an unknown origin or a result outside 0 .. 4 GiB - 1.
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    // Writes the changed blocks back, lowest first; an error does not stop
    // the others and the last one is the result. The file itself is not
    // flushed.
    ERR Flush() override;
    // Cuts the file at the position; cached blocks past it are dropped with
    // their unwritten changes.
    ERR Truncate() override;
    // Writes the changes back first; an image of stale bytes is refused.
    ERR GetMemImage(u32 dwPos, u32 dwSize, void** ppImage) override;
    ERR ReleaseMemImage(void* pImage) override;
    u32 QueryBase() override;

    // TRUE when the slot list holds every slot once and no block twice.
    BOOL CheckList();

private:
    static constexpr u32 kEnd = 0xFFFFFFFF;   // end of the list
    static constexpr u32 kFree = 0xFFFFFFFF;  // block number of a free slot

    struct TSlot {
        u32 dwBlock;
        u32 dwNext;
        u32 bChanged;
    };

    // Holds the data block and the slot table locked for one operation.
    class CLock {
    public:
        explicit CLock(CBlockCacheFile* f);
        ~CLock();
        ERR Error() const { return m_err; }

    private:
        CBlockCacheFile* m_f;
        ERR m_err = ERR_NOERR;
    };

    // TRUE when block b is cached; it is then the front slot. With bInsert a
    // missing block gets the front slot (free, or the least recently used
    // one still holding its old block for LoadBlock to write back).
    BOOL FindBlock(u32 b, BOOL bInsert);
    ERR FlushBlock(u32 slot);
    // Loads block b into the front slot; the skipped range (kNoSkip for
    // none) is left for the caller to overwrite.
    ERR LoadBlock(u32 b, u32 dwSkipStart, u32 dwSkipLength);
    // Loads b and b + 1 into two neighbouring slots at the front.
    ERR LoadAdjacent(u32 b, u32 dwSkipStart, u32 dwSkipLength);
    // Reads the file's bytes at dwPos; what lies past its end reads as zeros.
    ERR ReadFile(u8* p, u32 dwPos, u32 dwCount, u32* pGot);
    // Calls fn(slot, offset in its block, offset in the range, length) for
    // each part of bytes dwPos .. dwPos + dwCount that a slot in use holds.
    template <class Fn>
    void ForEachCachedPart(u32 dwPos, u32 dwCount, Fn fn);
    // The blocks of dwCount bytes from the position: first and last, the
    // offset in the first and the bytes of the transfer that lie in it.
    struct TSpan {
        u32 b1, b2, o, first;
    };
    TSpan SpanOf(u32 dwCount) const;
    // The bytes of block b below dwSize.
    u32 ValidLength(u32 b, u32 dwSize) const;
    u8* SlotData(u32 slot) const { return m_pData + static_cast<size_t>(slot) * m_dwBlockSize; }
    // List surgery.
    u32 After(u32 slot) const { return slot == kEnd ? m_dwFront : m_pSlots[slot].dwNext; }
    void Unlink(u32 prev, u32 slot);
    void LinkAfter(u32 prev, u32 slot);  // kEnd: at the front
    u32 SlotAtPlace(u32 place, u32* pPrev) const;
    // Takes a front slot whose load failed out of use.
    void DropFront(u32 n);
    // Makes the slot behind the front the front, to receive another block.
    void SwapFrontWithNext();

    u8* m_pData = nullptr;
    TSlot* m_pSlots = nullptr;
    HMEM m_hData = 0;
    HMEM m_hSlots = 0;
    u32 m_dwPos = 0;
    u32 m_dwSize = 0;
    u32 m_dwBlockSize;
    u32 m_dwInUse = 0;
    u32 m_dwSlots;
    u32 m_dwFirstBlock = 0;
    u32 m_dwLastBlock = 0;
    u32 m_dwFront = 0;
    BOOL m_bWriteThrough;
};
