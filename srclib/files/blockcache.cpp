#include "srclib/files/blockcache.h"

#include "srclib/core/primitives.h"

#include <algorithm>

namespace {

constexpr u32 kNoSkip = 0xFFFFFFFF;
constexpr u32 kMaxPos = 0xFFFFFFFF;

// Of dwValid bytes to load, the part a caller is about to overwrite need not
// be read: a skip at the start reads only what lies behind it, one reaching
// the end only what lies before it, one in the middle everything. *pStart is
// where the read begins, *pCount how much it reads.
void SkipRange(u32 dwValid, u32 dwSkipStart, u32 dwSkipLength, u32* pStart, u32* pCount)
{
    *pStart = 0;
    *pCount = dwValid;
    if (dwSkipStart == kNoSkip)
        return;
    u64 end = static_cast<u64>(dwSkipStart) + dwSkipLength;
    if (dwSkipStart == 0) {
        u32 e = static_cast<u32>(std::min<u64>(end, dwValid));
        *pStart = e;
        *pCount = dwValid - e;
    } else if (dwSkipStart < dwValid && end >= dwValid) {
        *pCount = dwSkipStart;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

CBlockCacheFile::CLock::CLock(CBlockCacheFile* f) : m_f(f)
{
    f->m_pData = static_cast<u8*>(HLock(f->m_hData));
    if (!f->m_pData) {
        m_err = LOCKFAIL;
        return;
    }
    f->m_pSlots = static_cast<TSlot*>(HLock(f->m_hSlots));
    if (!f->m_pSlots) {
        HUnlock(f->m_hData);
        m_err = LOCKFAIL;
    }
}

CBlockCacheFile::CLock::~CLock()
{
    if (m_err)
        return;
    HUnlock(m_f->m_hSlots);
    HUnlock(m_f->m_hData);
}

// ---------------------------------------------------------------------------

CBlockCacheFile::CBlockCacheFile(CFile* pFile, u32 dwBlockSize, u32 dwSlots, BOOL bWriteThrough, u32 dwRangeStart,
                                 u32 dwRangeLength, BOOL bOwnFile)
    : CFile(pFile, bOwnFile), m_dwBlockSize(dwBlockSize), m_dwSlots(dwSlots), m_bWriteThrough(bWriteThrough)
{
    if (!pFile || dwBlockSize == 0 || dwSlots == 0)
        return;
    m_wMode = pFile->m_wMode;
    m_dwSize = pFile->GetSize();
    // The block that holds byte range start + range length.
    m_dwFirstBlock = dwRangeStart / dwBlockSize;
    u64 last = (static_cast<u64>(dwRangeLength % dwBlockSize) + dwRangeStart) / dwBlockSize + dwRangeLength / dwBlockSize;
    m_dwLastBlock = static_cast<u32>(std::min<u64>(last, kMaxPos - 1));
    u64 dataBytes = static_cast<u64>(dwBlockSize) * dwSlots;
    u64 tableBytes = static_cast<u64>(sizeof(TSlot)) * dwSlots;
    if (dataBytes > kMaxPos || tableBytes > kMaxPos)
        return;
    m_hData = HAlloc(static_cast<u32>(dataBytes));
    m_hSlots = m_hData ? HAlloc(static_cast<u32>(tableBytes)) : 0;
    if (m_hSlots) {
        CLock lock(this);
        if (!lock.Error()) {
            for (u32 i = 0; i < dwSlots; ++i)
                m_pSlots[i] = {kFree, i + 1 < dwSlots ? i + 1 : kEnd, FALSE};
            m_dwFront = 0;
            m_dwInUse = 0;
            m_bOpen = 1;
            return;
        }
    }
    if (m_hSlots)
        HFree(m_hSlots);
    if (m_hData)
        HFree(m_hData);
    m_hSlots = m_hData = 0;
}

CBlockCacheFile::~CBlockCacheFile()
{
    // A destructor cannot report: callers that care call Flush first.
    Flush();
    if (m_hSlots)
        HFree(m_hSlots);
    if (m_hData)
        HFree(m_hData);
}

u32 CBlockCacheFile::ValidLength(u32 b, u32 dwSize) const
{
    u64 start = static_cast<u64>(b) * m_dwBlockSize;
    if (start >= dwSize)
        return 0;
    return static_cast<u32>(std::min<u64>(m_dwBlockSize, dwSize - start));
}

// ---------------------------------------------------------------------------
// The slot list: the slots in use first, most recently used first, then the
// free slots.

void CBlockCacheFile::Unlink(u32 prev, u32 slot)
{
    if (prev == kEnd)
        m_dwFront = m_pSlots[slot].dwNext;
    else
        m_pSlots[prev].dwNext = m_pSlots[slot].dwNext;
}

void CBlockCacheFile::LinkAfter(u32 prev, u32 slot)
{
    if (prev == kEnd) {
        m_pSlots[slot].dwNext = m_dwFront;
        m_dwFront = slot;
    } else {
        m_pSlots[slot].dwNext = m_pSlots[prev].dwNext;
        m_pSlots[prev].dwNext = slot;
    }
}

u32 CBlockCacheFile::SlotAtPlace(u32 place, u32* pPrev) const
{
    u32 prev = kEnd, s = m_dwFront;
    for (u32 i = 0; i < place && s != kEnd; ++i) {
        prev = s;
        s = m_pSlots[s].dwNext;
    }
    if (pPrev)
        *pPrev = prev;
    return s;
}

void CBlockCacheFile::DropFront(u32 n)
{
    n = std::min(n, m_dwInUse);
    u32 dropped[2];
    for (u32 i = 0; i < n; ++i) {
        dropped[i] = m_dwFront;
        Unlink(kEnd, m_dwFront);
        m_pSlots[dropped[i]].dwBlock = kFree;
        m_pSlots[dropped[i]].bChanged = FALSE;
    }
    m_dwInUse -= n;
    // Behind the last slot in use: the first free slots again.
    u32 prev = m_dwInUse ? SlotAtPlace(m_dwInUse - 1, nullptr) : kEnd;
    for (u32 i = 0; i < n; ++i) {
        LinkAfter(prev, dropped[i]);
        prev = dropped[i];
    }
}

void CBlockCacheFile::SwapFrontWithNext()
{
    u32 next = m_pSlots[m_dwFront].dwNext;
    Unlink(m_dwFront, next);
    LinkAfter(kEnd, next);
    if (m_dwInUse < 2) {
        // It was the first free slot.
        m_pSlots[next].dwBlock = kFree;
        m_pSlots[next].bChanged = FALSE;
        m_dwInUse = 2;
    }
}

BOOL CBlockCacheFile::FindBlock(u32 b, BOOL bInsert)
{
    if (m_dwInUse == 0) {
        if (bInsert) {
            m_pSlots[m_dwFront].dwBlock = kFree;
            m_pSlots[m_dwFront].bChanged = FALSE;
            m_dwInUse = 1;
        }
        return FALSE;
    }
    if (m_pSlots[m_dwFront].dwBlock == b)
        return TRUE;
    if (m_dwSlots == 1)
        return FALSE;
    u32 before = kEnd, prev = m_dwFront, s = m_pSlots[prev].dwNext;
    for (u32 i = 1; i < m_dwInUse; ++i) {
        if (m_pSlots[s].dwBlock == b) {
            Unlink(prev, s);
            LinkAfter(kEnd, s);
            return TRUE;
        }
        before = prev;
        prev = s;
        s = m_pSlots[s].dwNext;
    }
    if (!bInsert)
        return FALSE;
    if (m_dwInUse < m_dwSlots) {
        // s is the first free slot, prev the last in use.
        Unlink(prev, s);
        LinkAfter(kEnd, s);
        m_pSlots[s].dwBlock = kFree;
        m_pSlots[s].bChanged = FALSE;
        ++m_dwInUse;
    } else {
        // The least recently used slot keeps its block and changes for
        // LoadBlock to write back.
        Unlink(before, prev);
        LinkAfter(kEnd, prev);
    }
    return FALSE;
}

ERR CBlockCacheFile::FlushBlock(u32 slot)
{
    if (slot >= m_dwSlots)
        return ERR_NOERR;
    TSlot& s = m_pSlots[slot];
    if (!s.bChanged || s.dwBlock == kFree)
        return ERR_NOERR;
    u32 n = ValidLength(s.dwBlock, m_dwSize);
    if (n) {
        if (ERR err = m_pMedia->WriteAt(SlotData(slot), s.dwBlock * m_dwBlockSize, n, nullptr))
            return err;
    }
    s.bChanged = FALSE;
    return ERR_NOERR;
}

ERR CBlockCacheFile::LoadBlock(u32 b, u32 dwSkipStart, u32 dwSkipLength)
{
    const u32 slot = m_dwFront;
    if (ERR err = FlushBlock(slot))
        return err;
    u32 start, n;
    SkipRange(ValidLength(b, m_pMedia->GetSize()), dwSkipStart, dwSkipLength, &start, &n);
    u8* p = SlotData(slot);
    u32 got = 0;
    if (n) {
        if (ERR err = m_pMedia->ReadAt(p + start, b * m_dwBlockSize + start, n, &got)) {
            DropFront(1);
            return err;
        }
    }
    // Whatever the file did not supply reads as zeros, never as what the
    // slot held before.
    MemSet(p + start + got, 0, m_dwBlockSize - start - got);
    m_pSlots[slot].dwBlock = b;
    m_pSlots[slot].bChanged = FALSE;
    return ERR_NOERR;
}

ERR CBlockCacheFile::LoadAdjacent(u32 b, u32 dwSkipStart, u32 dwSkipLength)
{
    if (m_dwSlots > 2 && m_dwInUse >= 1) {
        // With the cache full the two least recently used slots, otherwise
        // the first two free ones.
        u32 k = std::min(m_dwInUse, m_dwSlots - 2);
        u32 prevK;
        u32 sK = SlotAtPlace(k, &prevK);
        u32 sK1 = m_pSlots[sK].dwNext;
        Unlink(sK, sK1);
        Unlink(prevK, sK);
        LinkAfter(kEnd, sK1);
        LinkAfter(kEnd, sK);
    }
    u32 f = m_dwFront;
    u32 s = m_pSlots[f].dwNext;
    if (ERR err = FlushBlock(f))
        return err;
    if (ERR err = FlushBlock(s))
        return err;
    if (f > s) {
        Unlink(f, s);
        LinkAfter(kEnd, s);
        std::swap(f, s);
    }
    if (s - f > 1) {
        // The two blocks must lie in neighbouring slots: slot f + 1's block
        // moves into slot s (whose own block was just written back), and the
        // two slots change places in the list.
        u32 g = f + 1;
        m_pSlots[s].dwBlock = m_pSlots[g].dwBlock;
        m_pSlots[s].bChanged = m_pSlots[g].bChanged;
        MemCpy(SlotData(s), SlotData(g), m_dwBlockSize);
        Unlink(f, s);
        u32 gPrev = f;
        while (m_pSlots[gPrev].dwNext != g)
            gPrev = m_pSlots[gPrev].dwNext;
        Unlink(gPrev, g);
        LinkAfter(gPrev, s);
        LinkAfter(f, g);
    }
    m_pSlots[f].dwBlock = b;
    m_pSlots[f].bChanged = FALSE;
    m_pSlots[f + 1].dwBlock = b + 1;
    m_pSlots[f + 1].bChanged = FALSE;
    m_dwInUse = std::min(m_dwInUse + 2, m_dwSlots);

    u32 usz = m_pMedia->GetSize();
    u32 start, n;
    SkipRange(ValidLength(b, usz) + ValidLength(b + 1, usz), dwSkipStart, dwSkipLength, &start, &n);
    u8* p = SlotData(f);
    u32 got = 0;
    if (n) {
        if (ERR err = m_pMedia->ReadAt(p + start, b * m_dwBlockSize + start, n, &got)) {
            DropFront(2);
            return err;
        }
    }
    MemSet(p + start + got, 0, 2 * m_dwBlockSize - start - got);
    return ERR_NOERR;
}

template <class Fn>
void CBlockCacheFile::ForEachCachedPart(u32 dwPos, u32 dwCount, Fn fn)
{
    const u64 lo = dwPos, hi = lo + dwCount;
    u32 s = m_dwFront;
    for (u32 i = 0; i < m_dwInUse && s != kEnd; ++i, s = m_pSlots[s].dwNext) {
        if (m_pSlots[s].dwBlock == kFree)
            continue;
        u64 start = static_cast<u64>(m_pSlots[s].dwBlock) * m_dwBlockSize;
        u64 from = std::max(start, lo), to = std::min(start + m_dwBlockSize, hi);
        if (from < to)
            fn(s, static_cast<u32>(from - start), static_cast<u32>(from - lo), static_cast<u32>(to - from));
    }
}

ERR CBlockCacheFile::ReadFile(u8* p, u32 dwPos, u32 dwCount, u32* pGot)
{
    // The cache may hold the file's new end before it was written back: past
    // the underlying file's end lie only bytes never written. Its end shows
    // as a short read, which saves asking for its size on every transfer.
    u32 got = 0;
    ERR err = m_pMedia->ReadAt(p, dwPos, dwCount, &got);
    got = std::min(got, dwCount);
    if (err && err != ERR_EOF) {
        *pGot = got;
        return err;
    }
    MemSet(p + got, 0, dwCount - got);
    *pGot = dwCount;
    return ERR_NOERR;
}

// ---------------------------------------------------------------------------

CBlockCacheFile::TSpan CBlockCacheFile::SpanOf(u32 dwCount) const
{
    u32 o = m_dwPos % m_dwBlockSize;
    return {m_dwPos / m_dwBlockSize, static_cast<u32>((static_cast<u64>(m_dwPos) + dwCount - 1) / m_dwBlockSize), o,
            m_dwBlockSize - o};
}

ERR CBlockCacheFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    if (dwCount == 0)
        return ERR_NOERR;
    if (m_dwPos > m_dwSize)
        return ERR_EOF;
    u32 count = std::min(dwCount, m_dwSize - m_dwPos);
    if (count == 0)
        return ERR_NOERR;
    CLock lock(this);
    if (ERR err = lock.Error())
        return err;
    u8* p = static_cast<u8*>(pBuf);
    const auto [b1, b2, o, first] = SpanOf(count);
    u32 done = count;
    ERR err = ERR_NOERR;

    auto direct = [&]() {
        err = ReadFile(p, m_dwPos, count, &done);
        if (done == 0)
            return;
        // Unwritten changes are seen.
        ForEachCachedPart(m_dwPos, done, [&](u32 s, u32 inBlock, u32 inRange, u32 n) {
            if (m_pSlots[s].bChanged)
                MemCpy(p + inRange, SlotData(s) + inBlock, n);
        });
    };

    if (b2 - b1 > 1 || b1 < m_dwFirstBlock || b2 > m_dwLastBlock) {
        direct();
    } else if (b1 == b2) {
        if (!FindBlock(b1, TRUE) && (err = LoadBlock(b1, kNoSkip, 0)) != ERR_NOERR)
            return err;
        MemCpy(p, SlotData(m_dwFront) + o, count);
    } else if (FindBlock(b1, FALSE)) {
        MemCpy(p, SlotData(m_dwFront) + o, first);
        if (!FindBlock(b2, TRUE) && (err = LoadBlock(b2, kNoSkip, 0)) != ERR_NOERR) {
            done = first;
        } else {
            MemCpy(p + first, SlotData(m_dwFront), count - first);
        }
    } else if (FindBlock(b2, FALSE)) {
        MemCpy(p + first, SlotData(m_dwFront), count - first);
        if (m_dwSlots > 1)
            SwapFrontWithNext();
        if ((err = LoadBlock(b1, kNoSkip, 0)) != ERR_NOERR)
            return err;
        MemCpy(p, SlotData(m_dwFront) + o, first);
    } else if (m_dwSlots == 1) {
        direct();
    } else {
        if ((err = LoadAdjacent(b1, kNoSkip, 0)) != ERR_NOERR)
            return err;
        MemCpy(p, SlotData(m_dwFront) + o, count);
    }
    m_dwPos += done;
    if (pRead)
        *pRead = done;
    return err;
}

ERR CBlockCacheFile::ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead)
{
    m_dwPos = dwPos;
    return Read(pBuf, dwCount, pRead);
}

ERR CBlockCacheFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    if (dwCount == 0)
        return ERR_NOERR;
    // Positions are 32-bit: nothing is written past the last one.
    const u32 count = std::min(dwCount, kMaxPos - m_dwPos);
    if (count == 0)
        return DISKFULL;
    CLock lock(this);
    if (ERR err = lock.Error())
        return err;
    const u8* p = static_cast<const u8*>(pBuf);
    const auto [b1, b2, o, first] = SpanOf(count);
    u32 done = count;
    ERR err = ERR_NOERR;

    if (b2 - b1 > 1 || m_bWriteThrough || m_dwSlots < 2 || b1 < m_dwFirstBlock || b2 > m_dwLastBlock) {
        u32 put = 0;
        err = m_pMedia->WriteAt(p, m_dwPos, count, &put);
        done = err ? std::min(put, count) : count;
        // Cached copies of the blocks written keep up; whether they hold
        // changes of their own is not altered.
        ForEachCachedPart(m_dwPos, done, [&](u32 s, u32 inBlock, u32 inRange, u32 n) {
            MemCpy(SlotData(s) + inBlock, p + inRange, n);
        });
    } else if (b1 == b2) {
        if (!FindBlock(b1, TRUE) && (err = LoadBlock(b1, o, count)) != ERR_NOERR)
            return err;
        MemCpy(SlotData(m_dwFront) + o, p, count);
        m_pSlots[m_dwFront].bChanged = TRUE;
    } else if (FindBlock(b1, FALSE)) {
        MemCpy(SlotData(m_dwFront) + o, p, first);
        m_pSlots[m_dwFront].bChanged = TRUE;
        if (!FindBlock(b2, TRUE) && (err = LoadBlock(b2, 0, count - first)) != ERR_NOERR) {
            done = first;
        } else {
            MemCpy(SlotData(m_dwFront), p + first, count - first);
            m_pSlots[m_dwFront].bChanged = TRUE;
        }
    } else if (FindBlock(b2, FALSE)) {
        MemCpy(SlotData(m_dwFront), p + first, count - first);
        m_pSlots[m_dwFront].bChanged = TRUE;
        SwapFrontWithNext();
        if ((err = LoadBlock(b1, o, first)) != ERR_NOERR)
            return err;
        MemCpy(SlotData(m_dwFront) + o, p, first);
        m_pSlots[m_dwFront].bChanged = TRUE;
    } else {
        if ((err = LoadAdjacent(b1, o, count)) != ERR_NOERR)
            return err;
        MemCpy(SlotData(m_dwFront) + o, p, count);
        m_pSlots[m_dwFront].bChanged = TRUE;
        m_pSlots[m_dwFront + 1].bChanged = TRUE;
    }
    m_dwPos += done;
    if (m_dwPos > m_dwSize)
        m_dwSize = m_dwPos;
    if (pWritten)
        *pWritten = done;
    if (!err && count < dwCount)
        err = DISKFULL;
    return err;
}

ERR CBlockCacheFile::WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten)
{
    m_dwPos = dwPos;
    return Write(pBuf, dwCount, pWritten);
}

ERR CBlockCacheFile::Seek(i32 lOffset, u16 wOrigin)
{
    return FileSeekPos(lOffset, wOrigin, m_dwPos, m_dwSize, &m_dwPos);
}

u32 CBlockCacheFile::GetSize() { return m_dwSize; }

u32 CBlockCacheFile::GetPos() { return m_dwPos; }

ERR CBlockCacheFile::Flush()
{
    if (m_dwInUse == 0)
        return ERR_NOERR;
    CLock lock(this);
    if (ERR err = lock.Error())
        return err;
    ERR result = ERR_NOERR;
    struct TPair {
        u32 dwBlock, dwSlot;
    };
    TPair* pairs = static_cast<TPair*>(g_pPtrPool->Alloc(m_dwSlots * sizeof(TPair)));
    if (!pairs) {
        u32 s = m_dwFront;
        for (u32 i = 0; i < m_dwInUse && s != kEnd; ++i, s = m_pSlots[s].dwNext)
            if (ERR err = FlushBlock(s))
                result = err;
        return result;
    }
    u32 n = 0;
    for (u32 s = 0; s < m_dwSlots; ++s)
        if (m_pSlots[s].bChanged && m_pSlots[s].dwBlock != kFree)
            pairs[n++] = {m_pSlots[s].dwBlock, s};
    std::sort(pairs, pairs + n, [](const TPair& a, const TPair& b) { return a.dwBlock < b.dwBlock; });
    for (u32 i = 0; i < n; ++i)
        if (ERR err = FlushBlock(pairs[i].dwSlot))
            result = err;
    g_pPtrPool->Free(pairs);
    return result;
}

ERR CBlockCacheFile::Truncate()
{
    if (m_dwPos == m_dwSize)
        return ERR_NOERR;
    CLock lock(this);
    if (ERR err = lock.Error())
        return err;
    if (ERR err = FileTruncateAt(m_pMedia, m_dwPos))
        return err;
    m_dwSize = m_dwPos;
    const u64 k = (static_cast<u64>(m_dwPos) + m_dwBlockSize - 1) / m_dwBlockSize;
    // One walk: the slots of blocks below the cut keep their order; the
    // others become free, behind them, in the reverse order of the walk.
    u32 keptHead = kEnd, keptTail = kEnd, dropped = kEnd;
    u32 s = m_dwFront;
    for (u32 i = 0; i < m_dwSlots && s != kEnd; ++i) {
        u32 next = m_pSlots[s].dwNext;
        TSlot& slot = m_pSlots[s];
        if (slot.dwBlock != kFree && slot.dwBlock < k) {
            if (keptTail == kEnd)
                keptHead = s;
            else
                m_pSlots[keptTail].dwNext = s;
            keptTail = s;
            // What the cut took off the block's end must not come back
            // when the file grows again.
            u32 cut = m_dwPos % m_dwBlockSize;
            if (cut && slot.dwBlock == k - 1)
                MemSet(SlotData(s) + cut, 0, m_dwBlockSize - cut);
        } else {
            slot.dwBlock = kFree;
            slot.bChanged = FALSE;
            slot.dwNext = dropped;
            dropped = s;
        }
        s = next;
    }
    if (keptTail == kEnd) {
        m_dwFront = dropped;
    } else {
        m_pSlots[keptTail].dwNext = dropped;
        m_dwFront = keptHead;
    }
    return ERR_NOERR;
}

ERR CBlockCacheFile::GetMemImage(u32 dwPos, u32 dwSize, void** ppImage)
{
    // The file's own image would not show the changes still in the cache.
    if (ERR err = Flush()) {
        if (ppImage)
            *ppImage = nullptr;
        return err;
    }
    return m_pMedia->GetMemImage(dwPos, dwSize, ppImage);
}

ERR CBlockCacheFile::ReleaseMemImage(void* pImage) { return m_pMedia->ReleaseMemImage(pImage); }

u32 CBlockCacheFile::QueryBase() { return m_pMedia->QueryBase(); }

BOOL CBlockCacheFile::CheckList()
{
    CLock lock(this);
    if (lock.Error())
        return FALSE;
    u8* seen = static_cast<u8*>(g_pPtrPool->Alloc(m_dwSlots));
    u32* blocks = static_cast<u32*>(g_pPtrPool->Alloc(m_dwSlots * sizeof(u32)));
    BOOL ok = seen && blocks;
    u32 nBlocks = 0;
    if (ok) {
        MemSet(seen, 0, m_dwSlots);
        u32 s = m_dwFront;
        for (u32 i = 0; i < m_dwSlots && ok; ++i) {
            if (s >= m_dwSlots || seen[s]) {
                ok = FALSE;
                break;
            }
            seen[s] = 1;
            if (m_pSlots[s].dwBlock != kFree)
                blocks[nBlocks++] = m_pSlots[s].dwBlock;
            s = m_pSlots[s].dwNext;
        }
        ok = ok && s == kEnd;
        std::sort(blocks, blocks + nBlocks);
        ok = ok && std::adjacent_find(blocks, blocks + nBlocks) == blocks + nBlocks;
    }
    g_pPtrPool->Free(blocks);
    g_pPtrPool->Free(seen);
    return ok;
}
