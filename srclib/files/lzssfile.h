// Compressed files: a file's content in fixed-size blocks, each compressed on
// its own, so that any position can be read or written by decompressing only
// the block it lies in. And the open hook that hands out files beginning with
// "LZSS" or "LZIS" already wrapped.
//
// Layout (numbers little-endian):
//   0   4   "LZSS" or "LZIS"
//   4   4   plain size: bytes of uncompressed content
//   8   4   block size: uncompressed bytes per block
//   12  1   codec parameter (LZSS mode byte, or LZIS level 1-3)
//   13  1   reserved
//   14  4n  offset of each block's stored data from the start of the file
//   then    the blocks' stored data in block order, without gaps
// n = (plain size - 1) / block size + 1, and 1 for an empty file. A block's
// stored length runs to the next block's offset (the last one to the end of
// the file): equal to its plain length means raw, smaller means compressed
// (0: all zeros), larger is invalid.
//
// The header comes from outside: a block size of 0 or above
// LZFILE_MAXBLOCK, an offset table that does not fit the file or offsets that
// fall inside the table, run backwards or pass the end make the open fail.
#pragma once

#include "srclib/files/file.h"

// The largest block size accepted: a block is held whole in memory.
inline constexpr u32 LZFILE_MAXBLOCK = 0x1000000;

inline constexpr u32 kClsCompressedFile = 0x30100002;
inline constexpr u32 kClsLzssFile = 0x30100003;
inline constexpr u32 kClsLzisFile = 0x30100004;

class CCompressedFile : public CFile {
    DECLARE_CLASS(CCompressedFile, kClsCompressedFile)
public:
    // Opens the compressed file held by pMedia. pSig is the class's
    // 4-character signature; the compress destination is block size x a / b
    // + c bytes. m_bOpen stays 0 when the file cannot be used.
    CCompressedFile(const char* pSig, CFile* pMedia, BOOL bOwnMedia, u32 a, u32 b, u32 c);
    // Makes pMedia a new, empty compressed file (what it held is cut off).
    CCompressedFile(const char* pSig, CFile* pMedia, u32 dwBlockSize, u32 dwSpare, u8 btParam, BOOL bOwnMedia, u32 a,
                    u32 b, u32 c);
    ~CCompressedFile() override;

    // Cut to what remains when pRead is given, else EOF and nothing read.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    // Past the end the content grows (a gap reads as zeros).
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // Below 0 becomes 0; past the end is allowed.
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    // Writes the held block, the header and the offset table; the first
    // error is the result.
    ERR Flush() override;
    ERR Truncate() override;

    virtual ERR SetBlockCount(u32 n);
    virtual ERR SetSize(u32 dwSize);
    // Writes the current block back when it changed, then makes block b
    // current, loading it when bLoad is set.
    virtual ERR SelectBlock(u32 b, BOOL bLoad);
    // *pdwDst: the destination's capacity in, the bytes produced out.
    virtual ERR CompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst) = 0;
    virtual ERR DecompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst) = 0;

    u32 GetBlockSize() const { return m_dwBlockSize; }
    u8 GetParam() const { return m_btParam; }
    u32 GetBlockCount() const { return m_dwBlockCount; }
    // Entry i of the offset table (i up to the block count: the end of the data).
    u32 GetBlockOffset(u32 i) const { return m_pdwTable[i]; }

protected:
    static constexpr u32 kNoBlock = 0xFFFFFFFF;

    // Header as stored.
    u32 m_dwSig = 0;
    u32 m_dwPlainSize = 0;
    u32 m_dwBlockSize = 0;
    u8 m_btParam = 0;
    u8 m_btReserved = 0;

    BOOL m_bHeaderChanged = FALSE;  // header or table differ from the file
    u32* m_pdwTable = nullptr;      // block count + 1 entries: the last is the end of the data
    u32 m_dwTableCap = 0;
    u32 m_dwBlockCount = 0;
    u32 m_dwCurBlock = kNoBlock;
    BOOL m_bBlockChanged = FALSE;
    u32 m_dwWorkSize = 0;           // compress destination: block size x a / b + c
    u8* m_pWork = nullptr;          // the current block's plain bytes, then room for its stored bytes
    u32 m_dwPos = 0;
    const char* m_pszSig;

private:
    BOOL Setup(u32 a, u32 b, u32 c);
    u32 PlainLength(u32 block) const;
    ERR WriteBack();
    ERR LoadBlock(u32 block);
};

class CLzssFile : public CCompressedFile {
    DECLARE_CLASS(CLzssFile, kClsLzssFile)
public:
    CLzssFile(CFile* pMedia, BOOL bOwnMedia);
    // btParam: the LZSS mode byte.
    CLzssFile(CFile* pMedia, u32 dwBlockSize, u32 dwSpare, u8 btParam, BOOL bOwnMedia);
    ~CLzssFile() override;

    ERR CompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst) override;
    ERR DecompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst) override;
};

class CLzisFile : public CCompressedFile {
    DECLARE_CLASS(CLzisFile, kClsLzisFile)
public:
    CLzisFile(CFile* pMedia, BOOL bOwnMedia);
    // btParam: the LZIS level, 1 to 3.
    CLzisFile(CFile* pMedia, u32 dwBlockSize, u32 dwSpare, u8 btParam, BOOL bOwnMedia);
    ~CLzisFile() override;

    ERR CompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst) override;
    ERR DecompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst) override;
};

// The open function the hook passes on to.
extern PFNFILEOPEN g_pfnPrevFileOpen;

// Puts LzssOpenHook in g_pfnFileOpen (keeping what was there) / puts the
// kept function back. Installing twice changes nothing.
ERR LzssHookInstall();
ERR LzssHookRemove();
// Opens through the kept function; a file that begins with "LZSS" or "LZIS"
// comes back wrapped (the wrapper owns it; its m_bOpen tells whether the
// content could be read), any other at position 0 as it was.
CFile* LzssOpenHook(const char* pPath, u16 wMode, ERR* pErr);
