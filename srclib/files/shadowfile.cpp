#include "srclib/files/shadowfile.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_GAME_CLASS(CShadowFile, CFile)

namespace {

constexpr u32 kTableStep = 256;
constexpr u32 kCommitBuffer = 32768;
constexpr u32 kMaxPos = 0xFFFFFFFF;

// A transfer that moved fewer bytes than asked without saying why still
// failed: the caller counted on all of them.
ERR ReadAll(CFile* f, void* p, u32 dwPos, u32 dwCount)
{
    u32 got = 0;
    ERR err = f->ReadAt(p, dwPos, dwCount, &got);
    return err ? err : got == dwCount ? ERR_NOERR : READFAIL;
}

ERR WriteAll(CFile* f, const void* p, u32 dwPos, u32 dwCount)
{
    u32 put = 0;
    ERR err = f->WriteAt(p, dwPos, dwCount, &put);
    return err ? err : put == dwCount ? ERR_NOERR : WRITEFAIL;
}

}  // namespace

CShadowFile::CShadowFile(CFile* pStore, CFile* pBase, u32 dwBlockSize, BOOL bOwnBase)
    : CFile(pBase, bOwnBase), m_pStore(pStore), m_dwBlockSize(dwBlockSize)
{
    if (!pStore || !pBase)
        return;
    m_dwBaseSize = pBase->GetSize();
    m_dwBaseVisible = m_dwBaseSize;
    m_dwSize = m_dwBaseSize;
    m_dwPos = pBase->GetPos();
    m_pExtents = static_cast<TShadowExtent*>(g_pPtrPool->Alloc(kTableStep * sizeof(TShadowExtent)));
    if (!m_pExtents)
        return;
    m_dwRoom = kTableStep;
    if (dwBlockSize > 1) {
        m_pBlock = static_cast<u8*>(g_pPtrPool->Alloc(dwBlockSize));
        if (!m_pBlock)
            return;
    }
    m_bOpen = 1;
}

CShadowFile::~CShadowFile()
{
    g_pPtrPool->Free(m_pExtents);
    delete m_pStore;
    g_pPtrPool->Free(m_pBlock);
}

u32 CShadowFile::FindExtent(u32 dwPos) const
{
    // Records are sorted and disjoint, so their ends rise with their offsets.
    u32 lo = 0, hi = m_dwCount;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        const TShadowExtent& e = m_pExtents[mid];
        if (static_cast<u64>(e.dwOffset) + e.dwLength > dwPos)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

ERR CShadowFile::ReadGap(u8* p, u32 dwPos, u32 dwCount)
{
    u32 dwFromBase = dwPos < m_dwBaseVisible ? std::min(dwCount, m_dwBaseVisible - dwPos) : 0;
    if (dwFromBase) {
        if (!m_pMedia)
            return ERR_FILE;
        ++m_dwBaseAccesses;
        if (ERR err = ReadAll(m_pMedia, p, dwPos, dwFromBase))
            return err;
    }
    MemSet(p + dwFromBase, 0, dwCount - dwFromBase);
    return ERR_NOERR;
}

ERR CShadowFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    ++m_dwReadCalls;
    if (pRead)
        *pRead = 0;
    if (dwCount == 0)
        return ERR_NOERR;
    if (!m_bOpen)
        return ERR_FILE;
    if (m_dwPos >= m_dwSize)
        return ERR_EOF;
    const u32 dwWanted = std::min(dwCount, m_dwSize - m_dwPos);
    u8* p = static_cast<u8*>(pBuf);
    u32 remaining = dwWanted;
    ERR err = ERR_NOERR;
    u32 e = FindExtent(m_dwPos);
    while (remaining) {
        u32 n;
        if (e == m_dwCount || m_dwPos < m_pExtents[e].dwOffset) {
            n = e == m_dwCount ? remaining : std::min(remaining, m_pExtents[e].dwOffset - m_dwPos);
            err = ReadGap(p, m_dwPos, n);
        } else {
            const TShadowExtent& x = m_pExtents[e];
            n = std::min(remaining, x.dwOffset + x.dwLength - m_dwPos);
            ++m_dwStoreAccesses;
            err = ReadAll(m_pStore, p, x.dwStoreOffset + (m_dwPos - x.dwOffset), n);
            ++e;
        }
        if (err)
            break;
        m_dwPos += n;
        p += n;
        remaining -= n;
    }
    if (pRead)
        *pRead = dwWanted - remaining;
    if (!err && dwWanted < dwCount)
        err = ERR_EOF;
    return err;
}

ERR CShadowFile::AddExtent(u32* pIndex, u32 dwOffset, u32 dwLength, TUndo* pUndo)
{
    const u32 e = *pIndex;
    u32 dwHead = 0, dwTail = 0;
    if (m_dwBlockSize > 1) {
        // Widen to the block grid, but never back over the record before
        // nor on over the record after: a truncation inside a block leaves a
        // record's end off the grid, and its bytes must keep their value.
        u32 lo = e > 0 ? m_pExtents[e - 1].dwOffset + m_pExtents[e - 1].dwLength : 0;
        u32 start = std::max(dwOffset - dwOffset % m_dwBlockSize, lo);
        u64 end = static_cast<u64>(dwOffset) + dwLength;
        u64 blockEnd = (end + m_dwBlockSize - 1) / m_dwBlockSize * m_dwBlockSize;
        u64 hi = e < m_dwCount ? m_pExtents[e].dwOffset : kMaxPos;
        dwHead = dwOffset - start;
        dwTail = static_cast<u32>(std::min(blockEnd, hi) - end);
    }
    const u64 total = static_cast<u64>(dwHead) + dwLength + dwTail;
    if (static_cast<u64>(m_dwStoreEnd) + total > kMaxPos)
        return DISKFULL;
    // The widening is filled with what the file shows there now; the caller
    // writes its own bytes in between.
    if (dwHead) {
        if (ERR err = ReadGap(m_pBlock, dwOffset - dwHead, dwHead))
            return err;
        ++m_dwStoreAccesses;
        if (ERR err = WriteAll(m_pStore, m_pBlock, m_dwStoreEnd, dwHead))
            return err;
    }
    if (dwTail) {
        if (ERR err = ReadGap(m_pBlock, dwOffset + dwLength, dwTail))
            return err;
        ++m_dwStoreAccesses;
        if (ERR err = WriteAll(m_pStore, m_pBlock, m_dwStoreEnd + dwHead + dwLength, dwTail))
            return err;
    }
    m_dwWidened += dwHead + dwTail;
    dwOffset -= dwHead;
    dwLength = static_cast<u32>(total);

    pUndo->dwStoreEnd = m_dwStoreEnd;
    pUndo->dwLength = dwLength;
    if (e > 0) {
        TShadowExtent& prev = m_pExtents[e - 1];
        if (prev.dwOffset + prev.dwLength == dwOffset && prev.dwStoreOffset + prev.dwLength == m_dwStoreEnd) {
            prev.dwLength += dwLength;
            m_dwStoreEnd += dwLength;
            *pIndex = e - 1;
            pUndo->dwIndex = e - 1;
            pUndo->bMerged = TRUE;
            return ERR_NOERR;
        }
    }
    if (m_dwCount + 1 >= m_dwRoom) {
        // Grow by half at least, so that building a large table copies it
        // a logarithmic number of times.
        u64 room = std::max<u64>(m_dwRoom + kTableStep, m_dwRoom + m_dwRoom / 2);
        if (room * sizeof(TShadowExtent) > kMaxPos)
            return ALLOCFAIL;
        void* p = g_pPtrPool->Realloc(m_pExtents, static_cast<u32>(room * sizeof(TShadowExtent)));
        if (!p)
            return ALLOCFAIL;
        m_pExtents = static_cast<TShadowExtent*>(p);
        m_dwRoom = static_cast<u32>(room);
    }
    MemMove(&m_pExtents[e + 1], &m_pExtents[e], (m_dwCount - e) * sizeof(TShadowExtent));
    m_pExtents[e] = {dwOffset, dwLength, m_dwStoreEnd};
    m_dwStoreEnd += dwLength;
    ++m_dwCount;
    pUndo->dwIndex = e;
    pUndo->bMerged = FALSE;
    return ERR_NOERR;
}

void CShadowFile::UndoExtent(const TUndo& undo)
{
    if (undo.bMerged) {
        m_pExtents[undo.dwIndex].dwLength -= undo.dwLength;
    } else {
        MemMove(&m_pExtents[undo.dwIndex], &m_pExtents[undo.dwIndex + 1],
                (m_dwCount - undo.dwIndex - 1) * sizeof(TShadowExtent));
        --m_dwCount;
    }
    m_dwStoreEnd = undo.dwStoreEnd;
}

ERR CShadowFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    ++m_dwWriteCalls;
    if (pWritten)
        *pWritten = 0;
    if (dwCount == 0)
        return ERR_NOERR;
    if (!m_bOpen)
        return ERR_FILE;
    // Positions are 32-bit: nothing is written past the last one.
    const u32 dwWanted = std::min(dwCount, kMaxPos - m_dwPos);
    const u8* p = static_cast<const u8*>(pBuf);
    u32 remaining = dwWanted;
    ERR err = ERR_NOERR;
    u32 e = FindExtent(m_dwPos);
    while (remaining) {
        BOOL bAdded = FALSE;
        TUndo undo{};
        if (e == m_dwCount || m_dwPos < m_pExtents[e].dwOffset) {
            u32 len = e == m_dwCount ? remaining : std::min(remaining, m_pExtents[e].dwOffset - m_dwPos);
            err = AddExtent(&e, m_dwPos, len, &undo);
            if (err)
                break;
            bAdded = TRUE;
        }
        const TShadowExtent& x = m_pExtents[e];
        u32 n = std::min(remaining, x.dwOffset + x.dwLength - m_dwPos);
        ++m_dwStoreAccesses;
        err = WriteAll(m_pStore, p, x.dwStoreOffset + (m_dwPos - x.dwOffset), n);
        if (err) {
            // A new record whose bytes did not reach the store would show
            // whatever the store held there in place of the file's bytes.
            if (bAdded)
                UndoExtent(undo);
            break;
        }
        ++e;
        m_dwPos += n;
        p += n;
        remaining -= n;
    }
    if (pWritten)
        *pWritten = dwWanted - remaining;
    if (m_dwPos > m_dwSize)
        m_dwSize = m_dwPos;
    if (!err && dwWanted < dwCount)
        err = DISKFULL;
    return err;
}

ERR CShadowFile::Seek(i32 lOffset, u16 wOrigin)
{
    i64 base;
    switch (wOrigin) {
    case 0: base = 0; break;
    case 1: base = m_dwPos; break;
    case 2: base = m_dwSize; break;
    default: return ERR_NOERR;
    }
    m_dwPos = static_cast<u32>(std::clamp<i64>(base + lOffset, 0, kMaxPos));
    return ERR_NOERR;
}

u32 CShadowFile::GetSize() { return m_dwSize; }

u32 CShadowFile::GetPos() { return m_dwPos; }

ERR CShadowFile::Flush() { return m_pStore ? m_pStore->Flush() : ERR_NOERR; }

ERR CShadowFile::Truncate()
{
    u32 e = FindExtent(m_dwPos);
    if (e < m_dwCount && m_pExtents[e].dwOffset < m_dwPos) {
        m_pExtents[e].dwLength = m_dwPos - m_pExtents[e].dwOffset;
        ++e;
    }
    m_dwCount = e;
    m_dwSize = m_dwPos;
    // The base is not touched until a commit, but what lies beyond the cut
    // is gone: growing the file again must not bring it back.
    m_dwBaseVisible = std::min(m_dwBaseVisible, m_dwPos);
    return ERR_NOERR;
}

ERR CShadowFile::SetBase(CFile* pNewBase, BOOL bOwnNewBase)
{
    if (!pNewBase || !pNewBase->m_bOpen || pNewBase->GetSize() != m_dwBaseSize || (m_dwCount != 0 && m_pMedia))
        return BADPARAMS;
    PutBase(pNewBase, bOwnNewBase);
    return ERR_NOERR;
}

void CShadowFile::PutBase(CFile* pBase, BOOL bOwn)
{
    if (pBase != m_pMedia && m_bOwnMedia)
        delete m_pMedia;
    m_pMedia = pBase;
    m_bOwnMedia = bOwn;
}

void CShadowFile::EmptyStore()
{
    m_dwCount = 0;
    m_dwStoreEnd = 0;
    // The store only needs to be short again; one that cannot be cut is
    // simply overwritten from the start.
    if (m_pStore->Seek(0, 0) == ERR_NOERR)
        m_pStore->Truncate();
}

void CShadowFile::CloseBase() { PutBase(nullptr, FALSE); }

ERR CShadowFile::TakeCopy(CFile* pCopy, BOOL bOwnCopy)
{
    if (!m_bOpen || !pCopy || !pCopy->m_bOpen || pCopy->GetSize() != m_dwSize)
        return BADPARAMS;
    PutBase(pCopy, bOwnCopy);
    m_dwBaseSize = m_dwSize;
    m_dwBaseVisible = m_dwSize;
    EmptyStore();
    return ERR_NOERR;
}

void CShadowFile::DropEmptyExtents()
{
    u32 kept = 0;
    for (u32 i = 0; i < m_dwCount; ++i)
        if (m_pExtents[i].dwLength)
            m_pExtents[kept++] = m_pExtents[i];
    m_dwCount = kept;
}

bool CShadowFile::DiffersFromBase()
{
    if (!m_bOpen)
        return false;
    if (m_dwSize != m_dwBaseSize || m_dwBaseVisible < m_dwBaseSize)
        return true;
    if (m_dwCount == 0)
        return false;
    if (!m_pMedia)
        return true;
    constexpr u32 kPiece = kCommitBuffer / 2;
    u8* buf = static_cast<u8*>(g_pPtrPool->Alloc(kCommitBuffer));
    if (!buf)
        return true;
    bool differs = false;
    for (u32 i = 0; i < m_dwCount && !differs; ++i) {
        const TShadowExtent& x = m_pExtents[i];
        // A record widened to its block may reach past the end, where
        // nothing is shown.
        const u32 length = x.dwOffset >= m_dwSize ? 0 : std::min(x.dwLength, m_dwSize - x.dwOffset);
        for (u32 done = 0; done < length && !differs;) {
            const u32 n = std::min(length - done, kPiece);
            differs = ReadAll(m_pStore, buf, x.dwStoreOffset + done, n) != ERR_NOERR ||
                      ReadAll(m_pMedia, buf + kPiece, x.dwOffset + done, n) != ERR_NOERR ||
                      std::memcmp(buf, buf + kPiece, n) != 0;
            done += n;
        }
    }
    g_pPtrPool->Free(buf);
    return differs;
}

ERR CShadowFile::Commit()
{
    if (!m_bOpen || !m_pMedia)
        return ERR_FILE;
    u8* buf = static_cast<u8*>(g_pPtrPool->Alloc(kCommitBuffer));
    if (!buf)
        return ALLOCFAIL;
    // Cut what a truncation took away first, so that the base keeps no
    // stale bytes in the gaps between the extents written back.
    if (m_dwBaseVisible < m_dwBaseSize) {
        if (ERR err = FileTruncateAt(m_pMedia, m_dwBaseVisible)) {
            g_pPtrPool->Free(buf);
            return err;
        }
        m_dwBaseSize = m_dwBaseVisible;
    }
    ERR err = ERR_NOERR;
    for (u32 i = 0; i < m_dwCount && !err; ++i) {
        TShadowExtent& x = m_pExtents[i];
        while (x.dwLength) {
            u32 n = std::min(x.dwLength, kCommitBuffer);
            err = ReadAll(m_pStore, buf, x.dwStoreOffset, n);
            if (!err)
                err = WriteAll(m_pMedia, buf, x.dwOffset, n);
            if (err)
                break;
            x.dwOffset += n;
            x.dwStoreOffset += n;
            x.dwLength -= n;
            // The base now holds these bytes (and, in front of them, zeros
            // where it grew), so a failure from here on leaves reads right.
            m_dwBaseSize = std::max(m_dwBaseSize, x.dwOffset);
            m_dwBaseVisible = std::min(m_dwSize, std::max(m_dwBaseVisible, x.dwOffset));
        }
    }
    if (!err) {
        err = FileTruncateAt(m_pMedia, m_dwSize);
        if (!err) {
            m_dwBaseSize = m_dwSize;
            m_dwBaseVisible = m_dwSize;
            err = m_pMedia->Flush();
        }
    }
    if (err) {
        // Records written back whole are dropped; the rest keep what is left.
        DropEmptyExtents();
        g_pPtrPool->Free(buf);
        return err;
    }
    EmptyStore();
    g_pPtrPool->Free(buf);
    return ERR_NOERR;
}
