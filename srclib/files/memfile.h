// Memory files: a CFile whose whole content lives in one movable memory block.
//
// Two ways to make one: as a copy of another file, loaded whole at
// construction and optionally writing its changes back to that file on Flush
// and destruction; or over a block of its own (or one the caller hands in)
// that grows in steps up to a maximum size.
#pragma once

#include <cstring>

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"

// Growth past the maximum size given at construction.
DECLARE_ERR(MEM_EXCEEDMAXSIZE, "MEM_EXCEEDMAXSIZE", 0x5010001)

// What the installer's error registry shows for the memory file's numbers.
inline constexpr u16 MEMFILE_ERR_MODULE = 0x0501;
inline constexpr const char MEMFILE_ERR_MODULE_NAME[] = "Memory file";
inline constexpr const char MEMFILE_ERR_EXCEEDMAXSIZE_TEXT[] = "Exceeded given maximum size of the file";

// Reports the class record of CFile: a memory file has none of its own.
class CMemFile : public CFile {
public:
    // A copy of pMedia, read whole now. With bWriteBack, Flush and the
    // destructor write what changed back to pMedia. m_bOpen stays 0 when the
    // copy could not be made; the caller tests it and deletes the object.
    CMemFile(CFile* pMedia, BOOL bOwnMedia, BOOL bWriteBack, u32 dwStep);

    // The block form (CMemFile2): over hData holding dwSize bytes, or, with
    // hData 0, an empty content in a new block sized for dwSize. Read and
    // write; the block never grows past dwMaxSize.
    CMemFile(HMEM hData, u32 dwSize, u32 dwMaxSize, u32 dwStep, BOOL bOwnBlock);
    // The block form as a new object, for callers that keep a CFile pointer.
    static CMemFile* CMemFile2(HMEM hData, u32 dwSize, u32 dwMaxSize, u32 dwStep, BOOL bOwnBlock);

    ~CMemFile() override;

    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead) override;
    // Most writes are short and land inside the locked block, at or before
    // the end of the content, in a file that writes nothing back: they cost
    // a copy and no call (none at all where the caller knows the type).
    // Everything else takes WriteGrowing.
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override
    {
        const u32 dwPos = m_dwPos;
        const u64 qwEnd = static_cast<u64>(dwPos) + dwCount;
        if (dwCount > kShortWrite || qwEnd > m_dwShortEnd || dwPos > m_dwFileSize)
            return WriteGrowing(pBuf, dwCount, pWritten);
        CopyShort(m_pHeld + dwPos, static_cast<const u8*>(pBuf), dwCount);
        const u32 dwEnd = static_cast<u32>(qwEnd);
        m_dwPos = dwEnd;
        if (dwEnd > m_dwFileSize)
            m_dwFileSize = dwEnd;
        if (pWritten)
            *pWritten = dwCount;
        return ERR_NOERR;
    }
    ERR WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten) override;
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    ERR Flush() override;
    ERR Truncate() override;
    ERR CopyWithin(u32 dwDest, u32 dwSrc, u32 dwSize, u32 dwBufSize, void* pBuf) override;
    // A pointer into the block itself, valid until ReleaseMemImage; the
    // block cannot be resized while an image is held.
    ERR GetMemImage(u32 dwPos, u32 dwSize, void** ppImage) override;
    ERR ReleaseMemImage(void* pImage) override;
    u32 QueryBase() override;

    // Writes the whole content into a new file at pPath.
    virtual ERR SaveAs(const char* pPath);

    // The file holds a lock on its block from its first access until it
    // resizes the block or goes.
    HMEM GetBlock() const { return m_hData; }

    HMEM m_hData = 0;
    u32 m_dwPos = 0;
    u32 m_dwFileSize = 0;
    u32 m_dwMaxSize = 0xFFFFFFFF;
    u32 m_dwAllocedFileSize = 0;
    u32 m_dwStep = 1;
    BOOL m_bWriteBack = FALSE;
    BOOL m_bChanged = FALSE;
    u32 m_dwChangeStart = 0xFFFFFFFF;
    u32 m_dwChangeEnd = 0;
    BOOL m_bOwnBlock = FALSE;

private:
    // The block size for a wanted size: the next multiple of the step
    // strictly above it (may pass 32 bits; callers cap it).
    u64 StepSize(u64 dwWanted) const;
    // Makes the block hold at least dwEnd bytes.
    ERR Reserve(u32 dwEnd);
    // Resizes (or first allocates) the block to exactly dwBytes.
    BOOL ResizeBlock(u32 dwBytes);
    // Zeroes the content bytes from the size up to dwEnd (the gap a write
    // beyond the end leaves).
    ERR ZeroGap(u32 dwEnd);
    void MarkChanged(u32 dwStart, u32 dwEnd);
    // Write for every case the short path of Write does not take; out of
    // line, so that the short path keeps no registers for it.
    [[gnu::noinline]] ERR WriteGrowing(const void* pBuf, u32 dwCount, u32* pWritten);

    // The longest write the short path takes: it copies without a call.
    static constexpr u32 kShortWrite = 16;
    static void CopyShort(u8* dst, const u8* src, u32 count)
    {
        if (count >= 8) {
            u64 a, b;
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + count - 8, 8);
            std::memcpy(dst, &a, 8);
            std::memcpy(dst + count - 8, &b, 8);
        } else if (count >= 4) {
            u32 a, b;
            std::memcpy(&a, src, 4);
            std::memcpy(&b, src + count - 4, 4);
            std::memcpy(dst, &a, 4);
            std::memcpy(dst + count - 4, &b, 4);
        } else {
            for (u32 i = 0; i < count; ++i)
                dst[i] = src[i];
        }
    }
    // The block's address, locking it on first use. The file keeps that lock
    // until the block must move or the file goes: a lock per small read or
    // write costs more than the copy itself.
    u8* Held();
    void Release();

    u16 m_nImages = 0;  // memory images held: the block is locked for each
    u8* m_pHeld = nullptr;  // the file's own lock on the block, while it has one
    // How far a write may reach and still take the short path: the held
    // block's size within the maximum; 0 without a lock or with write-back.
    u32 m_dwShortEnd = 0;
};
