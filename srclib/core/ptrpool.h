// Pointer pools on top of g_pPtrPool (or a parent pool), each for one pattern
// of use: blocks that know their size, fixed-size records in chunks, a cache
// of small freed blocks, and small blocks carved from large chunks.
//
// Every block handed out is aligned as g_pPtrPool aligns its own (16 bytes):
// where a pool keeps a word in front of a block, that word takes a whole
// alignment unit, and links kept inside free blocks are full pointers. So
// the smallest real footprint of a block is larger than the stored sizes say,
// but every size a caller asks for or is told stays the same.
#pragma once

#include "srclib/core/memalloc.h"

// Errors of the pool modules (pointer pools, handle pools, pool files).
// COMPACTED is no failure: a compaction pass has finished.
DECLARE_ERR(COMPACTED, "COMPACTED", 0x05070001)
DECLARE_ERR(OVERMAXSIZE, "OVERMAXSIZE", 0x05070002)
DECLARE_ERR(NOTCREATED, "NOTCREATED", 0x05070003)
DECLARE_ERR(NOTPOOLFILE, "NOTPOOLFILE", 0x05070004)
DECLARE_ERR(ZEROSIZE, "ZEROSIZE", 0x05070005)
DECLARE_ERR(NOTENOUGHMEMORY, "NOTENOUGHMEMORY", 0x05070006)
DECLARE_ERR(NULLPOINTER, "NULLPOINTER", 0x05070007)
DECLARE_ERR(SIZEOUTOFRANGE, "SIZEOUTOFRANGE", 0x05070008)

// The alignment g_pPtrPool gives its blocks; pools that sub-allocate keep it.
inline constexpr u32 POOL_ALIGN = 16;

inline constexpr u32 kClsAlignedPtrPool = 0x05070101;

// Size-prefixed blocks: any block's size can be asked for. Reports the
// CPtrPool record.
class CSizedPtrPool : public CPtrPool {
public:
    CSizedPtrPool() = default;

    // 0 bytes gives ZEROSIZE and null; no memory gives NOTENOUGHMEMORY.
    void* Alloc(u32 dwSize) override;
    // ZEROSIZE / NULLPOINTER and null, the block left alone; on
    // NOTENOUGHMEMORY the old block stays valid.
    void* Realloc(void* p, u32 dwSize) override;
    void Free(void* p) override;  // null gives NULLPOINTER
    u32 GetSize(void* p) override;
};

// Blocks of one fixed size handed out from chunks, with a free list and a
// compaction that empties the first chunk in small steps. Reports the
// CPtrPool record.
class FSPtrPool : public CPtrPool {
public:
    FSPtrPool() = default;
    ~FSPtrPool() override;

    // A request for more than the block size gives OVERMAXSIZE and null
    // (0xFFFFFFFF asks for the block size).
    void* Alloc(u32 dwSize) override;
    // The same block while the size fits; OVERMAXSIZE and null beyond it.
    void* Realloc(void* p, u32 dwSize) override;
    void Free(void* p) override;
    u32 GetSize(void* p) override;
    // One step of a compaction pass; COMPACTED when the pass is over.
    ERR Compact(PFNPTRMOVE pfnMoved, uintptr_t value) override;

    // Sizes below 5 become 4, counts below 17 become 16.
    virtual void Setup(u32 dwBlockSize, u32 dwBlocksPerChunk);
    // Compaction steps until the pass is over; the first other error ends it.
    virtual ERR CompactAll(PFNPTRMOVE pfnMoved, uintptr_t value);

    BOOL IsAllocated(void* p);

    u32 GetBlockSize() const { return m_dwBlockSize; }
    u32 GetBlocksPerChunk() const { return m_dwPerChunk; }
    u32 GetChunkCount() const { return m_dwChunks; }
    u32 GetBytesInUse() const { return m_dwInUse; }

private:
    struct TFree {
        TFree* pNext;
    };
    u8* ChunkHolding(void* p, u32* pIndex);
    BOOL AddChunk();
    void RemoveFirstChunk();
    u32 Stride() const;

    u32 m_dwBlockSize = 0;
    u32 m_dwPerChunk = 0;
    u8** m_ppChunks = nullptr;
    u32 m_dwChunks = 0;
    u32 m_dwCapacity = 0;
    TFree* m_pFree = nullptr;
    u32 m_dwStep = 0xFFFFFFFF;
    u32 m_dwInUse = 0;
    u32 m_dwPeak = 0;
};

// Keeps freed blocks of small sizes on one list per size for reuse, within
// limits of count and bytes. Reports the CPtrPool record.
class CachePtrPool : public CPtrPool {
public:
    // The smallest cached size is raised to the size of a pointer, which a
    // cached block holds.
    CachePtrPool(CPtrPool* pParent, BOOL bOwnParent, u32 dwMinSize, u32 dwMaxSize, u32 dwMaxBlocks,
                 u32 dwMaxBytes);
    ~CachePtrPool() override;

    void* Alloc(u32 dwSize) override;
    void* Realloc(void* p, u32 dwSize) override;
    void Free(void* p) override;
    u32 GetSize(void* p) override;

    // Gives the cached blocks of one size (0xFFFFFFFF: all) back to the parent.
    virtual void Flush(u32 dwSize);

    u32 GetHits() const { return m_dwHits; }
    u32 GetMisses() const { return m_dwMisses; }
    u32 GetCachedBlocks() const { return m_dwCachedBlocks; }
    u32 GetCachedBytes() const { return m_dwCachedBytes; }

private:
    struct TFree {
        TFree* pNext;
    };
    BOOL Cached(u32 dwSize) const { return m_ppHeads && dwSize >= m_dwMinSize && dwSize <= m_dwMaxSize; }

    CPtrPool* m_pParent;
    BOOL m_bOwnParent;
    u32 m_dwMinSize, m_dwMaxSize;
    TFree** m_ppHeads = nullptr;
    u32 m_dwMaxBlocks, m_dwMaxBytes;
    u32 m_dwCachedBlocks = 0, m_dwCachedBytes = 0;
    u32 m_dwHits = 0, m_dwMisses = 0;
};

// Small blocks carved first-fit from large chunks; freed blocks are merged
// only by compaction steps. Block sizes keep to 16 bits (with the header), so
// a request above ALIGNED_MAX gives SIZEOUTOFRANGE.
inline constexpr u32 ALIGNED_MAX = 0xFFFF - POOL_ALIGN;

class CAlignedPtrPool : public CPtrPool {
    DECLARE_CLASS(CAlignedPtrPool, kClsAlignedPtrPool)
public:
    explicit CAlignedPtrPool(u32 dwMinChunk);
    ~CAlignedPtrPool() override;

    void* Alloc(u32 dwSize) override;
    void* Realloc(void* p, u32 dwSize) override;
    void Free(void* p) override;
    u32 GetSize(void* p) override;
    ERR Compact(PFNPTRMOVE pfnMoved, uintptr_t value) override;

    virtual ERR AddChunk(u32 dwSize);

private:
    struct TChunk {
        TChunk* pNext;
        u32 dwSize;  // bytes of data behind the chunk's header
    };
    struct TFree {
        u32 dwSize;  // the whole free block
        TFree* pNext;
    };
    static u8* DataOf(TChunk* c);

    TChunk* m_pChunks = nullptr;
    TFree* m_pFree = nullptr;
    u32 m_dwMinChunk;
    TChunk* m_pCursor = nullptr;
};
