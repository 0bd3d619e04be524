// "HPFS" block files: a handle pool whose blocks live in a file of fixed-size
// blocks. The game's projects are such files (256-byte blocks), and the [FS]
// mounts serve them as folder trees.
//
// Layout (all u32 little-endian; B = block size, F = B / 4):
//   header, in the first 32 bytes of block 0:
//     0 "HPFS"   4 B   8 block count (header block included; the next block
//     to append)   12 maximum block count (0xFFFFFFFF: none)   16 free block
//     count (free-list blocks included)   20 current free-list block
//     24 head size (8)   28 root handle (0: none)
//   head block of a handle (the handle is its block number):
//     0 data size   4 u16 depth d (0..5)   6 u16 0   8 (F - 2) top slots
//   index block: F block numbers; data block: B bytes of the handle.
//   Data block n of a handle, written in base F with d + 1 digits p0..pd, is
//   reached from head word p0 + 2 through index words p1..pd.
//   free-list block: word 0 names the previous free-list block, words
//   1..F-1 free block numbers; the current one holds (count - 1) mod F
//   entries and is itself the next block taken when that is 0.
//
// The file comes from outside: the header is checked when the file is opened
// (block size at least 32 and a multiple of 4, counts that fit the file's
// 32-bit offsets and a block count whose last block begins inside the file,
// which a flush keeps true), every head as it is loaded (depth at most 5 and deep
// enough for its size) and every block number as it is followed (a block
// after the header and below the block count). A damaged file answers
// INVALIDFORMAT, never reads outside its buffers.
#pragma once

#include "srclib/core/handlepool.h"
#include "srclib/files/file.h"

inline constexpr u32 kClsBFHP = 0x05070201;

// The largest block size a file may have: seven blocks are kept in memory.
inline constexpr u32 BFHP_MAXBLOCK = 0x100000;
inline constexpr u32 BFHP_MAXDEPTH = 5;

class CBFHP : public CPtrHandlePool {
    DECLARE_CLASS(CBFHP, kClsBFHP)
public:
    // pPool 0: a CSizedPtrPool of its own for the locked copies.
    CBFHP(CPtrPool* pPool, BOOL bOwnPool);
    ~CBFHP() override;

    // A new, empty pool on pFile, which the pool owns from then on. A block
    // size below 32, not a multiple of 4 or above BFHP_MAXBLOCK gives
    // BADPARAMS; on any failure the caller keeps the file.
    ERR Create(CFile* pFile, u32 dwBlockSize, u32 dwMaxBlocks);
    // Takes an existing pool file. INVALIDFORMAT for another signature or a
    // damaged header; on any failure the caller keeps the file.
    ERR Open(CFile* pFile);
    // The same through g_pfnFileOpen (mode 0xCF to create, 0xC3 to open);
    // the file object is deleted again when the pool does not take it.
    ERR CreatePath(const char* pPath, u32 dwBlockSize, u32 dwMaxBlocks);
    ERR OpenPath(const char* pPath);

    // 0 on failure (also when the growth would pass the maximum block count,
    // index blocks included).
    u32 Alloc(u32 dwSize) override;
    u32 Realloc(u32 h, u32 dwSize) override;
    void Free(u32 h) override;
    u32 GetSize(u32 h) override;
    // BADPARAMS for an offset at or past the handle's size; the amount is cut
    // at its end. Bytes of blocks past the end of the file read as zeros.
    ERR Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize) override;
    ERR Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize) override;
    ERR Flush() override;
    void SetRoot(u32 h) override;
    u32 GetRoot() override;

    CFile* GetFile() const { return m_pFile; }
    u32 GetBlockSize() const { return m_dwBlock; }
    u32 GetBlockCount() const { return m_dwCount; }
    u32 GetFreeCount() const { return m_dwFreeCount; }
    u32 GetDepth(u32 h);

private:
    enum : u32 { kFreeBuf = 0, kHeadBuf = 1, kBuffers = 7 };
    struct TBuffer {
        u8* p;
        BOOL bChanged;
        u32 dwBlock;  // 0: none
    };

    void Drop();  // forgets file and buffers without writing
    ERR TakeBuffers();
    ERR Load(u32 k, u32 b, BOOL bRead);
    ERR WriteBuffer(u32 k);
    void Forget(u32 b);  // no buffer holds b any longer
    u32 Word(u32 k, u32 i) const { return ReadU32LE(m_buf[k].p + 4 * i); }
    void SetWord(u32 k, u32 i, u32 v);
    BOOL ValidBlock(u32 b) const { return b >= m_dwHdrBlocks && b < m_dwCount; }
    u32 Limit() const;
    ERR LoadHead(u32 h);
    ERR TakeBlock(u32* pb);
    ERR GiveBack(u32 b);
    // Loads the index blocks on the way to data block n of the head in
    // buffer 1 and answers the data block's number.
    ERR PathTo(u32 n, u32* pData);
    ERR Grow(u32 nOld, u32 nNew);
    ERR Shrink(u32 nOld, u32 nNew);
    u32 Resize(u32 h, u32 dwSize, ERR* pErr);
    ERR Transfer(u32 h, u8* pBuf, u32 dwOffset, u32 dwSize, bool bWrite);
    ERR ReadSpan(u32 dwPos, u8* pBuf, u32 dwCount);

    // Runs of one read waiting to be read together.
    struct TGather {
        static constexpr u32 kSpan = 0x11000;  // 64 KB and the index blocks between
        static constexpr u32 kMaxRuns = 64;
        struct TRun {
            u32 dwPos;
            u8* pDest;
            u32 dwCount;
        };
        explicit TGather(CBFHP* p) : self(p) {}
        ERR Add(u32 dwPos, u8* pDest, u32 dwCount);
        ERR Flush();

        CBFHP* self;
        TRun runs[kMaxRuns];
        u32 nRuns = 0;
        u32 dwStart = 0, dwEnd = 0;
    };
    u64 IndexBlocks(u32 nData, u32 dwDepth) const;
    u32 DepthFor(u32 nData) const;

    CFile* m_pFile = nullptr;
    BOOL m_bHeaderChanged = FALSE;
    u32 m_dwBlock = 0, m_dwCount = 0, m_dwMax = 0, m_dwFreeCount = 0, m_dwCurFree = 0, m_dwHeadSize = 8,
        m_hRootBlock = 0;
    u32 m_dwHdrBlocks = 1;
    u32 m_dwF = 0;      // words per block
    u32 m_dwSlots = 0;  // top-level slots of a head
    TBuffer m_buf[kBuffers] = {};
    u32 m_digit[BFHP_MAXDEPTH + 1] = {};
    u32 m_dwDepth = 0;  // of the head in buffer 1, while a walk runs
    u8* m_pScratch = nullptr;  // TGather::kSpan bytes once reads were gathered
};
