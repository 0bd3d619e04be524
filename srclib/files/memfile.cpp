/*
 * Keeps a file's whole content in one resizable memory block and serves reads, writes, seeks and
 * truncation from it. A write goes through Reserve, which may resize the block, then ZeroGap, and
 * only then takes the address from Held, because resizing drops the lock that address depends on.
 * Position, content size and block size are separate: the position may lie past the content, and
 * the block is usually larger than it. With write-back, writes also widen one changed range, which
 * Flush later copies to the underlying file. Images handed out pin the block, so operations that
 * must resize it fail until they are released.
 */
#include "srclib/files/memfile.h"

#include "srclib/core/primitives.h"

#include <algorithm>
#include <cstring>

#include "srclib/core/zpvmerr.h"

namespace {

// The first memory file made registers the module's texts.
void RegisterMemFileErrTexts()
{
    // The initialiser of a local static runs once, so later constructions skip the registry
    // altogether.
    static const bool s_bDone = [] {
        // The module number is the high word of its error numbers: 0x0501 shifted by 16 gives
        // 0x05010000, and MEM_EXCEEDMAXSIZE is 0x05010001.
        if (!ErrGetModule(static_cast<u32>(MEMFILE_ERR_MODULE) << 16)) {
            ErrRegisterModule(MEMFILE_ERR_MODULE, MEMFILE_ERR_MODULE_NAME);
            ErrRegisterText(MEM_EXCEEDMAXSIZE, MEMFILE_ERR_EXCEEDMAXSIZE_TEXT);
        }
        return true;
    }();
    (void)s_bDone;
}

}  // namespace

CMemFile::CMemFile(CFile* pMedia, BOOL bOwnMedia, BOOL bWriteBack, u32 dwStep)
    : CFile(pMedia, bOwnMedia), m_dwStep(dwStep ? dwStep : 1), m_bWriteBack(bWriteBack), m_bOwnBlock(TRUE)
{
    RegisterMemFileErrTexts();
    if (!pMedia)
        return;
    m_wMode = pMedia->m_wMode;
    u32 dwSize = pMedia->GetSize();
    u32 dwBlock = static_cast<u32>(std::min<u64>(StepSize(dwSize), 0xFFFFFFFF));
    // The exact size is the fallback when the stepped one cannot be had. An empty medium has no
    // fallback, since ResizeBlock refuses 0 bytes.
    if (!ResizeBlock(dwBlock) && (dwSize == 0 || !ResizeBlock(dwSize)))
        return;
    if (dwSize) {
        u8* p = Held();
        if (!p || pMedia->ReadAt(p, 0, dwSize, nullptr))
            return;
    }
    // Set only after the read succeeded, so a failed load leaves size 0 and m_bOpen 0.
    m_dwFileSize = dwSize;
    m_bOpen = 1;
}

CMemFile::CMemFile(HMEM hData, u32 dwSize, u32 dwMaxSize, u32 dwStep, BOOL bOwnBlock)
    : CFile(nullptr, FALSE), m_dwMaxSize(dwMaxSize), m_dwStep(dwStep ? dwStep : 1), m_bOwnBlock(bOwnBlock)
{
    RegisterMemFileErrTexts();
    m_wMode = FM_READ | FM_WRITE;
    if (hData) {
        m_hData = hData;
        m_dwFileSize = dwSize;
        // The block is taken to be exactly as large as its content, so the first write past dwSize
        // has to resize it.
        m_dwAllocedFileSize = dwSize;
        m_bOpen = 1;
        return;
    }
    // dwSize only says how much room to start with: the content is empty.
    m_bOwnBlock = TRUE;
    u32 dwBlock = static_cast<u32>(std::min<u64>(StepSize(dwSize), dwMaxSize));
    if (!ResizeBlock(dwBlock) && (dwSize == 0 || !ResizeBlock(dwSize)))
        return;
    m_bOpen = 1;
}

CMemFile* CMemFile::CMemFile2(HMEM hData, u32 dwSize, u32 dwMaxSize, u32 dwStep, BOOL bOwnBlock)
{
    return new CMemFile(hData, dwSize, dwMaxSize, dwStep, bOwnBlock);
}

CMemFile::~CMemFile()
{
    // A destructor cannot report: callers that care about the write-back
    // call Flush first.
    if (m_bWriteBack && m_bChanged)
        Flush();
    // Each image took a lock of its own, so each is undone separately; the file's own lock goes
    // next, and the block is freed last.
    while (m_nImages) {
        HUnlock(m_hData);
        --m_nImages;
    }
    Release();
    if (m_bOwnBlock && m_hData)
        HFree(m_hData);
}

u64 CMemFile::StepSize(u64 dwWanted) const
{
    // With a step of 100, 250 gives 300, 300 gives 400 and 0 gives 100, so the result is never 0.
    return (dwWanted / m_dwStep + 1) * m_dwStep;
}

u8* CMemFile::Held()
{
    if (!m_pHeld && m_hData) {
        m_pHeld = static_cast<u8*>(HLock(m_hData));
        // The short path in Write does not call MarkChanged, so a write-back file keeps the limit
        // at 0 and its writes go through WriteGrowing.
        if (m_pHeld && !m_bWriteBack)
            m_dwShortEnd = std::min(m_dwAllocedFileSize, m_dwMaxSize);
    }
    return m_pHeld;
}

void CMemFile::Release()
{
    if (m_pHeld) {
        HUnlock(m_hData);
        m_pHeld = nullptr;
        // Without a lock m_pHeld is null; a limit of 0 sends every write that has bytes to
        // WriteGrowing, which locks again.
        m_dwShortEnd = 0;
    }
}

BOOL CMemFile::ResizeBlock(u32 dwBytes)
{
    if (dwBytes == 0)
        return FALSE;
    // Images point into the block: moving it would leave them dangling.
    if (m_nImages)
        return FALSE;
    // A locked block cannot move; the next access locks it again.
    Release();
    if (!m_hData) {
        m_hData = HAlloc(dwBytes);
        if (!m_hData)
            return FALSE;
    } else if (!HRealloc(m_hData, dwBytes)) {
        // The handle and the recorded size are unchanged here, so the caller can try again with a
        // smaller size.
        return FALSE;
    }
    m_dwAllocedFileSize = dwBytes;
    return TRUE;
}

// With a block of 100, a step of 64 and dwEnd 101, half as much again is 150, so 192 bytes are
// tried first, then 128, then 101. While an image is held all of these are refused and the result
// is REALLOCFAIL.
ERR CMemFile::Reserve(u32 dwEnd)
{
    if (dwEnd <= m_dwAllocedFileSize && m_hData)
        return ERR_NOERR;
    if (dwEnd > m_dwMaxSize)
        return MEM_EXCEEDMAXSIZE;
    // Grow by half the block at least, so that many small writes copy the
    // content a logarithmic number of times rather than once per step.
    u64 qwWanted = std::max<u64>(dwEnd, static_cast<u64>(m_dwAllocedFileSize) + m_dwAllocedFileSize / 2);
    u64 qwBlock = std::min<u64>(StepSize(qwWanted), m_dwMaxSize);
    if (ResizeBlock(static_cast<u32>(qwBlock)))
        return ERR_NOERR;
    // Less generous sizes before giving up: the step's size for the end,
    // then the end exactly.
    u64 qwRule = std::min<u64>(StepSize(dwEnd), m_dwMaxSize);
    if (qwRule < qwBlock && ResizeBlock(static_cast<u32>(qwRule)))
        return ERR_NOERR;
    if (dwEnd < qwRule && ResizeBlock(dwEnd))
        return ERR_NOERR;
    return REALLOCFAIL;
}

// The block must already reach dwEnd. The content size is left alone; the caller raises it once
// its own step has succeeded.
ERR CMemFile::ZeroGap(u32 dwEnd)
{
    if (dwEnd <= m_dwFileSize)
        return ERR_NOERR;
    u8* p = Held();
    if (!p)
        return LOCKFAIL;
    MemSet(p + m_dwFileSize, 0, dwEnd - m_dwFileSize);
    return ERR_NOERR;
}

void CMemFile::MarkChanged(u32 dwStart, u32 dwEnd)
{
    // One range covers all changes: writes to 10-20 and 100-110 leave 10-110, and the untouched
    // bytes between are written back too.
    m_bChanged = TRUE;
    m_dwChangeStart = std::min(m_dwChangeStart, dwStart);
    m_dwChangeEnd = std::max(m_dwChangeEnd, dwEnd);
}

ERR CMemFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    if (dwCount == 0)
        return ERR_NOERR;
    if (m_dwPos >= m_dwFileSize)
        return ERR_EOF;
    // A read across the end delivers what there is and still returns ERR_EOF: with size 10,
    // position 8 and count 5, it copies 2 bytes and moves to 10.
    u32 dwCopy = std::min(dwCount, m_dwFileSize - m_dwPos);
    const u8* p = Held();
    if (!p)
        return LOCKFAIL;
    MemCpy(pBuf, p + m_dwPos, dwCopy);
    m_dwPos += dwCopy;
    if (pRead)
        *pRead = dwCopy;
    return dwCopy < dwCount ? ERR_EOF : ERR_NOERR;
}

ERR CMemFile::ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead)
{
    m_dwPos = dwPos;
    return Read(pBuf, dwCount, pRead);
}

ERR CMemFile::WriteGrowing(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    if (dwCount == 0)
        return ERR_NOERR;
    // Summed in 64 bits, because a position near 4 GB plus the count would wrap and pass the limit
    // check.
    u64 qwEnd = static_cast<u64>(m_dwPos) + dwCount;
    if (qwEnd > m_dwMaxSize)
        return MEM_EXCEEDMAXSIZE;
    u32 dwEnd = static_cast<u32>(qwEnd);
    if (ERR err = Reserve(dwEnd))
        return err;
    // Bytes between the old end and a write beyond it become zeros, never
    // whatever the block held before.
    if (ERR err = ZeroGap(m_dwPos))
        return err;
    u8* p = Held();
    if (!p)
        return LOCKFAIL;
    std::memcpy(p + m_dwPos, pBuf, dwCount);
    if (m_bWriteBack)
        MarkChanged(m_dwPos, dwEnd);
    // Size and position move only after the copy, so every error return above leaves both as they
    // were.
    if (dwEnd > m_dwFileSize)
        m_dwFileSize = dwEnd;
    m_dwPos = dwEnd;
    if (pWritten)
        *pWritten = dwCount;
    return ERR_NOERR;
}

ERR CMemFile::WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten)
{
    m_dwPos = dwPos;
    return Write(pBuf, dwCount, pWritten);
}

ERR CMemFile::Seek(i32 lOffset, u16 wOrigin)
{
    return FileSeekPos(lOffset, wOrigin, m_dwPos, m_dwFileSize, &m_dwPos);
}

u32 CMemFile::GetSize() { return m_dwFileSize; }

u32 CMemFile::GetPos() { return m_dwPos; }

ERR CMemFile::Flush()
{
    if (!(m_bWriteBack && m_bChanged))
        return ERR_NOERR;
    if (m_pMedia) {
        // The range is never reset, so every flush writes all that was
        // written since the copy was made; a later truncation may have cut
        // its tail.
        u32 dwEnd = std::min(m_dwChangeEnd, m_dwFileSize);
        // After changes in 100-200, a cut to 150 writes 100-150; a cut to 80 writes nothing and
        // leaves only the shortening below.
        if (m_dwChangeStart < dwEnd) {
            const u8* p = Held();
            if (!p)
                return LOCKFAIL;
            if (ERR err = m_pMedia->WriteAt(p + m_dwChangeStart, m_dwChangeStart, dwEnd - m_dwChangeStart, nullptr))
                return err;
        }
        if (m_pMedia->GetSize() > m_dwFileSize) {
            // Seek takes a signed 32-bit offset, which cannot express a larger size.
            if (m_dwFileSize > 0x7FFFFFFF)
                return SEEKFAIL;
            if (ERR err = m_pMedia->Seek(static_cast<i32>(m_dwFileSize), 0))
                return err;
            if (ERR err = m_pMedia->Truncate())
                return err;
        }
        if (ERR err = m_pMedia->Flush())
            return err;
    }
    // Cleared last, so a flush that failed part way is repeated in full by the next one.
    m_bChanged = FALSE;
    return ERR_NOERR;
}

ERR CMemFile::Truncate()
{
    if (m_dwPos == m_dwFileSize)
        return ERR_NOERR;
    if (m_dwPos > m_dwMaxSize)
        return MEM_EXCEEDMAXSIZE;
    if (m_dwPos > m_dwFileSize) {
        // Moving the end forward: the new bytes read as zeros.
        if (ERR err = Reserve(m_dwPos))
            return err;
        if (ERR err = ZeroGap(m_dwPos))
            return err;
    } else {
        u32 dwBlock = static_cast<u32>(std::min<u64>(StepSize(m_dwPos), m_dwMaxSize));
        // At position 0 the fallback asks for 1 byte, as ResizeBlock refuses 0. The content size
        // has not changed yet, so a failure keeps the old end.
        if (dwBlock < m_dwAllocedFileSize && !ResizeBlock(dwBlock) && !ResizeBlock(std::max<u32>(m_dwPos, 1)))
            return REALLOCFAIL;
    }
    // When the end moves back, the flag alone brings Flush to the step that cuts the medium, even
    // if nothing was written.
    m_bChanged = TRUE;
    m_dwFileSize = m_dwPos;
    return ERR_NOERR;
}

// Works directly in the block, so the caller's buffer is ignored and the position stays put. The
// source is clipped to the content: with size 100, copying 20 bytes from 90 to 95 moves 10 and
// ends at 105.
ERR CMemFile::CopyWithin(u32 dwDest, u32 dwSrc, u32 dwSize, u32, void*)
{
    if (dwSrc >= m_dwFileSize)
        return ERR_NOERR;
    dwSize = std::min(dwSize, m_dwFileSize - dwSrc);
    if (dwSize == 0)
        return ERR_NOERR;
    u64 qwEnd = static_cast<u64>(dwDest) + dwSize;
    if (qwEnd > m_dwMaxSize)
        return MEM_EXCEEDMAXSIZE;
    u32 dwEnd = static_cast<u32>(qwEnd);
    if (dwEnd > m_dwFileSize) {
        if (ERR err = Reserve(dwEnd))
            return err;
        if (ERR err = ZeroGap(dwDest))
            return err;
    }
    u8* p = Held();
    if (!p)
        return LOCKFAIL;
    // The two ranges may overlap, hence a move rather than a copy.
    MemMove(p + dwDest, p + dwSrc, dwSize);
    if (dwEnd > m_dwFileSize)
        m_dwFileSize = dwEnd;
    if (m_bWriteBack)
        MarkChanged(dwDest, dwEnd);
    return ERR_NOERR;
}

ERR CMemFile::GetMemImage(u32 dwPos, u32 dwSize, void** ppImage)
{
    *ppImage = nullptr;
    // An image past the content would let the caller read or write beyond
    // the block.
    if (static_cast<u64>(dwPos) + dwSize > m_dwFileSize)
        return ERR_EOF;
    // A lock separate from the one Held keeps, counted so that ReleaseMemImage and the destructor
    // can undo it.
    u8* p = static_cast<u8*>(HLock(m_hData));
    if (!p)
        return LOCKFAIL;
    ++m_nImages;
    *ppImage = p + dwPos;
    return ERR_NOERR;
}

ERR CMemFile::ReleaseMemImage(void*)
{
    // The pointer is not examined, only the count. A surplus call does nothing and so cannot drop
    // the file's own lock.
    if (m_nImages) {
        HUnlock(m_hData);
        --m_nImages;
    }
    return ERR_NOERR;
}

u32 CMemFile::QueryBase() { return m_pMedia ? m_pMedia->QueryBase() : 0; }

ERR CMemFile::SaveAs(const char* pPath)
{
    if (!m_hData)
        return ERR_UNKNOWN;
    ERR err = ERR_FILE;  // what stays when no file system takes the path
    CFile* pFile = g_pfnFileOpen(pPath, FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    if (!pFile)
        return err ? err : ERR_FILE;
    const u8* p = Held();
    if (!p) {
        delete pFile;
        return LOCKFAIL;
    }
    u32 dwWritten = 0;
    err = m_dwFileSize ? pFile->Write(p, m_dwFileSize, &dwWritten) : ERR_NOERR;
    // A short write reported without an error still counts as a failure.
    if (!err && dwWritten != m_dwFileSize)
        err = WRITEFAIL;
    // Flushed explicitly so that a late error reaches the caller; deleting the file returns none.
    if (!err)
        err = pFile->Flush();
    delete pFile;
    return err;
}
