/*
 * Keeps handles of any size in a file of fixed-size blocks, with seven blocks buffered: the
 * current free-list block, the head being worked on and one index block for each level below it.
 * Resizing, reading and writing start from the loaded head; PathTo then sets m_digit and the index
 * buffers, which Grow, Shrink and Transfer step along. TakeBlock and GiveBack move blocks between
 * handles, the free list and the end of the file. Transfer writes data directly, while changed
 * buffers wait until they are reused or flushed and the header waits for Flush.
 */
#include "srclib/files/bfhp.h"

#include <cstring>

IMPLEMENT_CLASS(CBFHP, CHandlePool)

namespace {

constexpr u32 kHeaderSize = 32;
constexpr u32 kHeadSize = 8;

// Rounds up without adding to dwSize first, so sizes near 2^32 do not wrap: with 256-byte blocks,
// 256 gives 1 and 257 gives 2.
u32 BlocksFor(u32 dwSize, u32 dwBlock) { return dwSize ? (dwSize - 1) / dwBlock + 1 : 0; }

// a * b, held at 2^63 so that deep capacities compare without overflow.
u64 MulSat(u64 a, u64 b)
{
    // Dividing keeps the test itself from overflowing. The ceiling of 2^63 leaves IndexBlocks room
    // to add a block count to it in 64 bits.
    if (a && b > (u64(1) << 63) / a)
        return u64(1) << 63;
    return a * b;
}

// From 32 bytes on, the header fits into block 0; a multiple of 4 makes every block hold whole
// words.
BOOL BlockSizeOk(u32 b) { return b >= 32 && b % 4 == 0 && b <= BFHP_MAXBLOCK; }

}  // namespace

CBFHP::CBFHP(CPtrPool* pPool, BOOL bOwnPool) : CPtrHandlePool(pPool, bOwnPool) {}

CBFHP::~CBFHP()
{
    if (m_pFile)
        Flush();
    // Drop clears m_pFile, so the pointer is set aside first. Flush has to come before both, as it
    // needs the file and the buffers.
    CFile* pFile = m_pFile;
    Drop();
    delete pFile;
}

void CBFHP::Drop()
{
    // All buffers lie in one allocation that starts at buffer 0. Grow exchanges the memory of
    // buffers 2 and up only, so this pointer stays the start of the allocation.
    if (m_buf[0].p)
        g_pPtrPool->Free(m_buf[0].p);
    g_pPtrPool->Free(m_pScratch);
    m_pScratch = nullptr;
    for (TBuffer& b : m_buf)
        b = {};
    m_pFile = nullptr;
    m_bHeaderChanged = FALSE;
}

ERR CBFHP::TakeBuffers()
{
    // One block of memory for all seven buffers.
    auto* p = static_cast<u8*>(g_pPtrPool->Alloc(kBuffers * m_dwBlock));
    if (!p)
        return ALLOCFAIL;
    std::memset(p, 0, kBuffers * m_dwBlock);
    for (u32 k = 0; k < kBuffers; ++k)
        m_buf[k] = {p + k * m_dwBlock, FALSE, 0};
    // With 256-byte blocks an index block has 64 words and a head 62 slots.
    m_dwF = m_dwBlock / 4;
    m_dwSlots = (m_dwBlock - kHeadSize) / 4;
    m_dwHdrBlocks = (kHeaderSize - 1) / m_dwBlock + 1;
    return ERR_NOERR;
}

ERR CBFHP::Create(CFile* pFile, u32 dwBlockSize, u32 dwMaxBlocks)
{
    if (!pFile || !BlockSizeOk(dwBlockSize))
        return m_errLast = BADPARAMS;
    CFile* pOld = m_pFile;
    Drop();
    if (pOld != pFile)
        delete pOld;
    m_dwBlock = dwBlockSize;
    ERR err = TakeBuffers();
    if (err != ERR_NOERR) {
        m_dwBlock = 0;
        return m_errLast = err;
    }
    err = pFile->Seek(0, 0);
    if (err == ERR_NOERR)
        err = pFile->Truncate();
    if (err != ERR_NOERR) {
        Drop();
        return m_errLast = err;
    }
    // The file is taken over only here, after every step that can fail, so that a failed call
    // leaves it with the caller.
    m_pFile = pFile;
    // The header's block counts as taken, so block 0 is never handed out and 0 can mean no block
    // in handles, buffers and the root.
    m_dwCount = m_dwHdrBlocks;
    m_dwMax = dwMaxBlocks;
    m_dwFreeCount = m_dwCurFree = 0;
    m_dwHeadSize = kHeadSize;
    m_hRootBlock = 0;
    m_bHeaderChanged = TRUE;
    return m_errLast = ERR_NOERR;
}

ERR CBFHP::Open(CFile* pFile)
{
    if (!pFile)
        return m_errLast = BADPARAMS;
    ReplaceOwnedFile(m_pFile, pFile, [this] { Flush(); }, [this] { Drop(); });

    u8 h[kHeaderSize];
    u32 got = 0;
    ERR err = pFile->ReadAt(h, 0, kHeaderSize, &got);
    if (err != ERR_NOERR)
        return m_errLast = err;
    if (std::memcmp(h, "HPFS", 4) != 0)
        return m_errLast = INVALIDFORMAT;
    const u32 dwBlock = ReadU32LE(h + 4), dwCount = ReadU32LE(h + 8), dwFree = ReadU32LE(h + 16),
              dwCur = ReadU32LE(h + 20), hRoot = ReadU32LE(h + 28);
    if (!BlockSizeOk(dwBlock))
        return m_errLast = INVALIDFORMAT;
    const u32 dwHdr = (kHeaderSize - 1) / dwBlock + 1;
    auto inFile = [&](u32 b) { return b >= dwHdr && b < dwCount; };
    // The limit on the count keeps every block's byte offset within 32 bits, so later products of
    // block number and block size cannot wrap. The current free block is checked only when the
    // free count is not 0, since it is not used otherwise.
    if (dwCount < dwHdr || dwCount > 0xFFFFFFFF / dwBlock || dwFree > dwCount - dwHdr ||
        (dwFree && !inFile(dwCur)) || (hRoot && !inFile(hRoot)))
        return m_errLast = INVALIDFORMAT;
    // The file holds every block it counts, the last perhaps short (a kill
    // while it was written). A count past its end is damage, and the next
    // block would be appended there: a save would write the whole gap.
    if (dwCount > dwHdr && u64(dwCount - 1) * dwBlock >= pFile->GetSize())
        return m_errLast = INVALIDFORMAT;
    m_dwBlock = dwBlock;
    err = TakeBuffers();
    if (err != ERR_NOERR) {
        m_dwBlock = 0;
        return m_errLast = err;
    }
    m_pFile = pFile;
    m_dwCount = dwCount;
    m_dwMax = ReadU32LE(h + 12);
    m_dwFreeCount = dwFree;
    m_dwCurFree = dwCur;
    m_dwHeadSize = ReadU32LE(h + 24);
    m_hRootBlock = hRoot;
    return m_errLast = ERR_NOERR;
}

ERR CBFHP::CreatePath(const char* pPath, u32 dwBlockSize, u32 dwMaxBlocks)
{
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen(pPath, 0xCF, &err);
    if (!f)
        return m_errLast = err ? err : ERR_UNKNOWN;
    err = Create(f, dwBlockSize, dwMaxBlocks);
    if (err != ERR_NOERR)
        delete f;
    return err;
}

ERR CBFHP::OpenPath(const char* pPath)
{
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen(pPath, 0xC3, &err);
    if (!f)
        return m_errLast = err ? err : ERR_UNKNOWN;
    err = Open(f);
    if (err != ERR_NOERR)
        delete f;
    return err;
}

// ---------------------------------------------------------------------------
// Buffers.

ERR CBFHP::WriteBuffer(u32 k)
{
    TBuffer& b = m_buf[k];
    if (!b.bChanged || !b.dwBlock)
        return ERR_NOERR;
    ERR err = m_pFile->WriteAt(b.p, b.dwBlock * m_dwBlock, m_dwBlock, nullptr);
    // After a failed write the buffer stays marked as changed, so a later flush tries again.
    if (err == ERR_NOERR)
        b.bChanged = FALSE;
    return err;
}

ERR CBFHP::Load(u32 k, u32 b, BOOL bRead)
{
    TBuffer& buf = m_buf[k];
    // A block already held is used as it is, with its unsaved changes. Without bRead the buffer
    // only takes the new number and keeps its old bytes, so the caller must set every word that
    // will be used.
    if (buf.dwBlock == b && bRead)
        return ERR_NOERR;
    ERR err = WriteBuffer(k);
    if (err != ERR_NOERR)
        return err;
    buf.dwBlock = b;
    buf.bChanged = FALSE;
    if (!b || !bRead)
        return ERR_NOERR;
    // Blocks taken at the end are written only when first needed.
    err = ReadSpan(b * m_dwBlock, buf.p, m_dwBlock);
    // A failed read may have filled part of the buffer; without this a later Load would take it
    // for block b.
    if (err != ERR_NOERR)
        buf.dwBlock = 0;
    return err;
}

void CBFHP::Forget(u32 b)
{
    // The changes are dropped on purpose: written later, they would overwrite whatever the block
    // holds in its next use.
    for (TBuffer& buf : m_buf)
        if (buf.dwBlock == b) {
            buf.dwBlock = 0;
            buf.bChanged = FALSE;
        }
}

void CBFHP::SetWord(u32 k, u32 i, u32 v)
{
    WriteU32LE(m_buf[k].p + 4 * i, v);
    m_buf[k].bChanged = TRUE;
}

u32 CBFHP::Limit() const
{
    const u32 dwAddressable = 0xFFFFFFFF / m_dwBlock;
    return m_dwMax < dwAddressable ? m_dwMax : dwAddressable;
}

// ---------------------------------------------------------------------------
// Free blocks.

ERR CBFHP::TakeBlock(u32* pb)
{
    *pb = 0;
    u32 b;
    if (m_dwFreeCount) {
        if (!ValidBlock(m_dwCurFree))
            return INVALIDFORMAT;
        ERR err = Load(kFreeBuf, m_dwCurFree, TRUE);
        if (err != ERR_NOERR)
            return err;
        // With 64 words per block and 66 free blocks, k is 1 and the block named in word 1 is
        // taken. With 65, k is 0: the current free-list block has no entries left, so it is taken
        // itself and word 0 leads back to the previous one.
        const u32 k = (m_dwFreeCount - 1) % m_dwF;
        if (k) {
            b = Word(kFreeBuf, k);
            if (!ValidBlock(b))
                return INVALIDFORMAT;
        } else {
            b = m_dwCurFree;
            m_dwCurFree = Word(kFreeBuf, 0);
        }
        --m_dwFreeCount;
    } else {
        if (m_dwCount >= Limit())
            return ALLOCFAIL;
        // Only the count grows here; the file itself gets longer when something is written to the
        // block.
        b = m_dwCount++;
    }
    // A damaged free list may name a head or index block being worked on.
    for (u32 k = kHeadBuf; k < kBuffers; ++k)
        if (m_buf[k].dwBlock == b)
            return INVALIDFORMAT;
    // Only the free-list buffer can still hold b, as when the current free-list block itself was
    // taken. Its unsaved changes must not land on b's new contents.
    Forget(b);
    m_bHeaderChanged = TRUE;
    *pb = b;
    return ERR_NOERR;
}

ERR CBFHP::GiveBack(u32 b)
{
    if (!ValidBlock(b))
        return INVALIDFORMAT;
    Forget(b);
    m_bHeaderChanged = TRUE;
    // The last block is cut off the file instead of being listed; free blocks lying just before it
    // stay in the list.
    if (b == m_dwCount - 1) {
        --m_dwCount;
        ERR err = m_pFile->Seek(static_cast<i32>(m_dwCount * m_dwBlock), 0);
        return err == ERR_NOERR ? m_pFile->Truncate() : err;
    }
    if (!m_dwFreeCount) {
        // Word 0 of this block is left as it was. It is never followed as a link, because once
        // this block is taken the free count is 0.
        m_dwCurFree = b;
    } else if ((m_dwFreeCount - 1) % m_dwF == m_dwF - 1) {
        // The current free-list block is full: b starts the next one.
        ERR err = Load(kFreeBuf, b, FALSE);
        if (err != ERR_NOERR)
            return err;
        SetWord(kFreeBuf, 0, m_dwCurFree);
        m_dwCurFree = b;
    } else {
        if (!ValidBlock(m_dwCurFree))
            return INVALIDFORMAT;
        ERR err = Load(kFreeBuf, m_dwCurFree, TRUE);
        if (err != ERR_NOERR)
            return err;
        // With 3 free blocks b goes into word 3, where TakeBlock looks when the count is 4.
        SetWord(kFreeBuf, (m_dwFreeCount - 1) % m_dwF + 1, b);
    }
    ++m_dwFreeCount;
    return ERR_NOERR;
}

// ---------------------------------------------------------------------------
// Heads and paths.

u32 CBFHP::DepthFor(u32 nData) const
{
    u32 d = 0;
    u64 cap = m_dwSlots;
    // Each level multiplies the capacity by the words of a block. With 256-byte blocks 62 data
    // blocks need depth 0, 63 need depth 1 and 3969 need depth 2.
    while (cap < nData) {
        cap = MulSat(cap, m_dwF);
        ++d;
    }
    return d;
}

u64 CBFHP::IndexBlocks(u32 nData, u32 dwDepth) const
{
    u64 n = 0, span = 1;
    for (u32 j = 1; j <= dwDepth; ++j) {
        span = MulSat(span, m_dwF);
        // Counts one level's index blocks, rounded up, starting with the lowest. With 64 words per
        // block, 5000 data blocks at depth 2 need 79 + 2 = 81.
        n += (nData + span - 1) / span;
    }
    return n;
}

ERR CBFHP::LoadHead(u32 h)
{
    if (!m_pFile)
        return NOTCREATED;
    if (!ValidBlock(h))
        return BADPARAMS;
    ERR err = Load(kHeadBuf, h, TRUE);
    if (err != ERR_NOERR)
        return err;
    const u32 dwDepth = ReadU16LE(m_buf[kHeadBuf].p + 4);
    // A depth greater than the size needs is accepted, because Shrink keeps the depth until the
    // handle is empty. One too small would let PathTo compute a slot past the end of the head.
    if (dwDepth > BFHP_MAXDEPTH || DepthFor(BlocksFor(Word(kHeadBuf, 0), m_dwBlock)) > dwDepth)
        return INVALIDFORMAT;
    m_dwDepth = dwDepth;
    return ERR_NOERR;
}

u32 CBFHP::GetDepth(u32 h) { return LoadHead(h) == ERR_NOERR ? m_dwDepth : 0; }

ERR CBFHP::PathTo(u32 n, u32* pData)
{
    const u32 d = m_dwDepth;
    u32 rest = n;
    // Splits n into base-F digits, the lowest level first. With F = 64 and depth 1, block 200
    // gives m_digit[1] = 8 and a rest of 3, so head word 5 names the index block and its word 8
    // the data block.
    for (u32 k = d; k >= 1; --k) {
        m_digit[k] = rest % m_dwF;
        rest /= m_dwF;
    }
    m_digit[0] = rest + 2;
    u32 b = Word(kHeadBuf, m_digit[0]);
    for (u32 k = 1; k <= d; ++k) {
        if (!ValidBlock(b))
            return INVALIDFORMAT;
        ERR err = Load(k + 1, b, TRUE);
        if (err != ERR_NOERR)
            return err;
        // The index block of level k stays in buffer k + 1 and its digit in m_digit[k], so callers
        // can step on to the neighbouring block without a new walk.
        b = Word(k + 1, m_digit[k]);
    }
    if (!ValidBlock(b))
        return INVALIDFORMAT;
    *pData = b;
    return ERR_NOERR;
}

// The head is in buffer 1. New data blocks are hung in at the end of the
// path; a full index block gets a sibling, a full head one more level.
ERR CBFHP::Grow(u32 nOld, u32 nNew)
{
    ERR err;
    u32 b;
    if (!nOld) {
        if ((err = TakeBlock(&b)) != ERR_NOERR)
            return err;
        SetWord(kHeadBuf, 2, b);
        SetWord(kHeadBuf, 1, 0);
        m_dwDepth = 0;
        m_digit[0] = 2;
        // The first block is in place, so the loop goes on with the second. In either case the
        // path now stands at the last data block.
        nOld = 1;
    } else if ((err = PathTo(nOld - 1, &b)) != ERR_NOERR) {
        return err;
    }
    for (u32 i = nOld; i < nNew; ++i) {
        u32 carried;
        if ((err = TakeBlock(&carried)) != ERR_NOERR)
            return err;
        u32 level = m_dwDepth;
        for (;;) {
            if (level >= 1) {
                // The digit stands at the last word, so a new index block takes the carried number
                // in its word 0. The new block's own number is then carried one level up, like a
                // carry in addition.
                if (m_digit[level] == m_dwF - 1) {
                    u32 nb;
                    if ((err = TakeBlock(&nb)) != ERR_NOERR || (err = Load(level + 1, nb, FALSE)) != ERR_NOERR)
                        return err;
                    SetWord(level + 1, 0, carried);
                    m_digit[level] = 0;
                    carried = nb;
                    --level;
                    continue;
                }
                ++m_digit[level];
                SetWord(level + 1, m_digit[level], carried);
                break;
            }
            if (m_digit[0] == m_dwF - 1) {
                // The head is full: its slots move into a new level-1 block.
                const u32 d = m_dwDepth;
                if (d == BFHP_MAXDEPTH)
                    return OVERMAXSIZE;
                // A path of depth d uses buffers 2 to d + 1, so buffer d + 2 is spare. Its changes
                // are saved before its memory becomes the new level-1 buffer; the others move down
                // one level with their digits.
                if ((err = WriteBuffer(d + 2)) != ERR_NOERR)
                    return err;
                TBuffer spare = m_buf[d + 2];
                for (u32 k = d + 2; k > 2; --k)
                    m_buf[k] = m_buf[k - 1];
                for (u32 k = d; k >= 1; --k)
                    m_digit[k + 1] = m_digit[k];
                m_buf[2] = {spare.p, FALSE, 0};
                u32 nb;
                if ((err = TakeBlock(&nb)) != ERR_NOERR || (err = Load(2, nb, FALSE)) != ERR_NOERR)
                    return err;
                std::memcpy(m_buf[2].p, m_buf[kHeadBuf].p + kHeadSize, m_dwSlots * 4);
                std::memset(m_buf[2].p + m_dwSlots * 4, 0, m_dwBlock - m_dwSlots * 4);
                m_buf[2].bChanged = TRUE;
                SetWord(kHeadBuf, 2, nb);
                // The path is made to stand at the last slot moved. With 62 slots that is word 61
                // of the new block, and the carried number, not yet placed, goes into word 62 in
                // the next round.
                m_digit[1] = m_dwSlots - 1;
                m_digit[0] = 2;
                ++m_dwDepth;
                SetWord(kHeadBuf, 1, m_dwDepth);
                level = 1;
                continue;
            }
            ++m_digit[0];
            SetWord(kHeadBuf, m_digit[0], carried);
            break;
        }
    }
    return ERR_NOERR;
}

// Gives back data blocks from the end, and every index block emptied on the
// way; the depth stays until the handle is empty.
ERR CBFHP::Shrink(u32 nOld, u32 nNew)
{
    u32 b;
    ERR err = PathTo(nOld - 1, &b);
    if (err != ERR_NOERR)
        return err;
    const u32 d = m_dwDepth;
    for (u32 i = nOld; i > nNew; --i) {
        b = d ? Word(d + 1, m_digit[d]) : Word(kHeadBuf, m_digit[0]);
        if ((err = GiveBack(b)) != ERR_NOERR)
            return err;
        u32 level = d;
        // A digit of 0 means the entry just removed was the only one left, so the index block goes
        // too. The walk then borrows from the level above: the sibling before it is full and its
        // last word, F - 1, comes next.
        while (level >= 1 && m_digit[level] == 0) {
            if ((err = GiveBack(m_buf[level + 1].dwBlock)) != ERR_NOERR)
                return err;
            m_digit[level] = m_dwF - 1;
            --level;
        }
        --m_digit[level];
        // The index blocks below the level borrowed from have changed and are loaded anew, but
        // only if another data block is to be removed.
        if (i - 1 > nNew)
            for (u32 k = level + 1; k <= d; ++k) {
                b = k == 1 ? Word(kHeadBuf, m_digit[0]) : Word(k, m_digit[k - 1]);
                if (!ValidBlock(b))
                    return INVALIDFORMAT;
                if ((err = Load(k + 1, b, TRUE)) != ERR_NOERR)
                    return err;
            }
    }
    if (!nNew) {
        m_dwDepth = 0;
        SetWord(kHeadBuf, 1, 0);
    }
    return ERR_NOERR;
}

u32 CBFHP::Resize(u32 h, u32 dwSize, ERR* pErr)
{
    ERR err = LoadHead(h);
    if (err != ERR_NOERR) {
        *pErr = err;
        return 0;
    }
    const u32 dwOld = Word(kHeadBuf, 0);
    *pErr = ERR_NOERR;
    if (dwSize == dwOld)
        return h;
    const u32 nNew = BlocksFor(dwSize, m_dwBlock), nOld = BlocksFor(dwOld, m_dwBlock);
    if (nNew > nOld) {
        // Index blocks count against the maximum too, so the growth is
        // measured whole before anything is taken.
        const u32 dOld = nOld ? m_dwDepth : 0;
        const u32 dNeed = DepthFor(nNew);
        // A handle that once was larger may be deeper than its new size needs, and that depth
        // stays.
        const u32 dNew = dNeed > dOld ? dNeed : dOld;
        if (dNew > BFHP_MAXDEPTH) {
            *pErr = OVERMAXSIZE;
            return 0;
        }
        // With 256-byte blocks, growing from 62 to 63 data blocks needs 2 blocks: the data block
        // and the first index block.
        const u64 need = nNew + IndexBlocks(nNew, dNew) - nOld - IndexBlocks(nOld, dOld);
        const u32 dwLimit = Limit();
        const u64 avail = static_cast<u64>(dwLimit > m_dwCount ? dwLimit - m_dwCount : 0) + m_dwFreeCount;
        if (need > avail) {
            *pErr = ALLOCFAIL;
            return 0;
        }
    }
    SetWord(kHeadBuf, 0, dwSize);
    if (nNew != nOld) {
        err = nNew > nOld ? Grow(nOld, nNew) : Shrink(nOld, nNew);
        if (err != ERR_NOERR) {
            *pErr = err;
            return 0;
        }
    }
    return h;
}

// ---------------------------------------------------------------------------
// Handle operations.

u32 CBFHP::Alloc(u32 dwSize)
{
    if (!m_pFile) {
        m_errLast = NOTCREATED;
        return 0;
    }
    if (dwSize == 0xFFFFFFFF)
        dwSize = 0;
    u32 h;
    ERR err = TakeBlock(&h);
    if (err == ERR_NOERR)
        err = Load(kHeadBuf, h, FALSE);
    if (err != ERR_NOERR) {
        m_errLast = err;
        return 0;
    }
    // The buffer still has the bytes of an earlier block. Zeros make the head a valid empty one,
    // size 0 and depth 0, which Resize then loads from the buffer without a file read.
    std::memset(m_buf[kHeadBuf].p, 0, m_dwBlock);
    m_buf[kHeadBuf].bChanged = TRUE;
    if (!Resize(h, dwSize, &err)) {
        // The head goes back rather than staying lost in the file.
        GiveBack(h);
        m_errLast = err;
        return 0;
    }
    m_errLast = ERR_NOERR;
    return h;
}

u32 CBFHP::Realloc(u32 h, u32 dwSize)
{
    if (dwSize == 0xFFFFFFFF)
        dwSize = 0;
    ERR err;
    u32 r = Resize(h, dwSize, &err);
    m_errLast = err;
    return r;
}

void CBFHP::Free(u32 h)
{
    ERR err;
    // Resizing to 0 gives back the data and index blocks; the head must stay until then, as it
    // leads to them.
    if (!Resize(h, 0, &err)) {
        m_errLast = err;
        return;
    }
    m_errLast = GiveBack(h);
}

u32 CBFHP::GetSize(u32 h)
{
    ERR err = LoadHead(h);
    m_errLast = err;
    // An empty handle and a failure both answer 0; m_errLast tells them apart.
    return err == ERR_NOERR ? Word(kHeadBuf, 0) : 0;
}

ERR CBFHP::Transfer(u32 h, u8* pBuf, u32 dwOffset, u32 dwSize, bool bWrite)
{
    ERR err = LoadHead(h);
    if (err != ERR_NOERR)
        return err;
    const u32 dwData = Word(kHeadBuf, 0);
    if (dwOffset >= dwData)
        return BADPARAMS;
    // Comparing with what is left avoids the sum of offset and size, which could wrap.
    if (dwSize > dwData - dwOffset)
        dwSize = dwData - dwOffset;
    // With 256-byte blocks, offset 600 lies in data block 2 at byte 88.
    u32 n = dwOffset / m_dwBlock;
    u32 within = dwOffset % m_dwBlock;
    u32 next;
    if ((err = PathTo(n, &next)) != ERR_NOERR)
        return err;
    TGather gather(this);
    while (dwSize) {
        // One run of blocks whose numbers follow each other. The path stays
        // on the lowest level's block while it can: the next data block is
        // its next word.
        const u32 first = next;
        u32 len = m_dwBlock - within < dwSize ? m_dwBlock - within : dwSize;
        u32 blocks = 1;
        while (len < dwSize) {
            const u32 d = m_dwDepth;
            if (m_digit[d] + 1 < m_dwF) {
                ++m_digit[d];
                next = d ? Word(d + 1, m_digit[d]) : Word(kHeadBuf, m_digit[0]);
                if (!ValidBlock(next))
                    return INVALIDFORMAT;
            } else if ((err = PathTo(n + blocks, &next)) != ERR_NOERR) {
                return err;
            }
            // The run ends here, but the path already stands at next, which is where the outer
            // loop begins its next run.
            if (next != first + blocks)
                break;
            len += m_dwBlock < dwSize - len ? m_dwBlock : dwSize - len;
            ++blocks;
        }
        const u32 pos = first * m_dwBlock + within;
        if (bWrite)
            err = m_pFile->WriteAt(pBuf, pos, len, nullptr);
        else
            err = gather.Add(pos, pBuf, len);
        if (err != ERR_NOERR)
            return err;
        pBuf += len;
        dwSize -= len;
        n += blocks;
        within = 0;
    }
    // Add only queues runs, so the caller's buffer is not complete until this last flush.
    return bWrite ? ERR_NOERR : gather.Flush();
}

// Reads a span of the file; what lies past its end reads as zeros.
ERR CBFHP::ReadSpan(u32 dwPos, u8* pBuf, u32 dwCount)
{
    u32 got = 0;
    ERR err = m_pFile->ReadAt(pBuf, dwPos, dwCount, &got);
    if (err == ERR_EOF || (err == ERR_NOERR && got < dwCount)) {
        std::memset(pBuf + got, 0, dwCount - got);
        err = ERR_NOERR;
    }
    return err;
}

// Runs of a handle's data blocks are cut by the index blocks taken between
// them as the handle grew. Runs that lie close together are read with one
// file read into a scratch span and copied out; one run alone goes straight
// into the caller's buffer.
ERR CBFHP::TGather::Add(u32 dwPos, u8* pDest, u32 dwCount)
{
    // A run that begins before dwEnd makes the unsigned difference wrap to a very large number and
    // so starts a new batch as well. With 256-byte blocks, gaps of up to 512 bytes are read along
    // and skipped when copying.
    if (nRuns && (dwPos < dwStart || dwPos - dwEnd > 2 * self->m_dwBlock ||
                  static_cast<u64>(dwPos) + dwCount - dwStart > kSpan || nRuns == kMaxRuns)) {
        ERR err = Flush();
        if (err != ERR_NOERR)
            return err;
    }
    // The first run may be of any length. One longer than kSpan lets no other join it and is read
    // alone, so the scratch memory is never overrun.
    if (!nRuns)
        dwStart = dwPos;
    runs[nRuns++] = {dwPos, pDest, dwCount};
    dwEnd = dwPos + dwCount;
    return ERR_NOERR;
}

ERR CBFHP::TGather::Flush()
{
    ERR err = ERR_NOERR;
    if (nRuns == 1) {
        err = self->ReadSpan(runs[0].dwPos, runs[0].pDest, runs[0].dwCount);
    } else if (nRuns > 1) {
        if (!self->m_pScratch)
            self->m_pScratch = static_cast<u8*>(g_pPtrPool->Alloc(kSpan));
        if (!self->m_pScratch) {
            // Without scratch memory each run is read on its own, with the same result.
            for (u32 i = 0; i < nRuns && err == ERR_NOERR; ++i)
                err = self->ReadSpan(runs[i].dwPos, runs[i].pDest, runs[i].dwCount);
        } else if ((err = self->ReadSpan(dwStart, self->m_pScratch, dwEnd - dwStart)) == ERR_NOERR) {
            for (u32 i = 0; i < nRuns; ++i)
                std::memcpy(runs[i].pDest, self->m_pScratch + (runs[i].dwPos - dwStart), runs[i].dwCount);
        }
    }
    nRuns = 0;
    return err;
}

ERR CBFHP::Read(u32 h, void* pBuf, u32 dwOffset, u32 dwSize)
{
    return m_errLast = Transfer(h, static_cast<u8*>(pBuf), dwOffset, dwSize, false);
}

ERR CBFHP::Write(u32 h, const void* pBuf, u32 dwOffset, u32 dwSize)
{
    return m_errLast = Transfer(h, static_cast<u8*>(const_cast<void*>(pBuf)), dwOffset, dwSize, true);
}

ERR CBFHP::Flush()
{
    if (!m_pFile)
        return m_errLast = ERR_UNKNOWN;
    // Every write is tried even after a failure, and the first error is the one reported.
    ERR first = ERR_NOERR;
    if (m_bHeaderChanged) {
        u8 h[kHeaderSize];
        std::memcpy(h, "HPFS", 4);
        WriteU32LE(h + 4, m_dwBlock);
        WriteU32LE(h + 8, m_dwCount);
        WriteU32LE(h + 12, m_dwMax);
        WriteU32LE(h + 16, m_dwFreeCount);
        WriteU32LE(h + 20, m_dwCurFree);
        WriteU32LE(h + 24, m_dwHeadSize);
        WriteU32LE(h + 28, m_hRootBlock);
        first = m_pFile->WriteAt(h, 0, kHeaderSize, nullptr);
        if (first == ERR_NOERR)
            m_bHeaderChanged = FALSE;
    }
    for (u32 k = 0; k < kBuffers; ++k) {
        ERR err = WriteBuffer(k);
        if (first == ERR_NOERR)
            first = err;
    }
    // Blocks taken but never written (a handle grown and not filled) may
    // leave the file short of its count, which Open takes for damage: the
    // last block gets its first byte, a zero as it reads.
    const u32 dwLast = (m_dwCount - 1) * m_dwBlock;
    // This comes after the buffers, whose writes may already have made the file long enough. With
    // 256-byte blocks and a count of 5, a file of 1024 bytes or less gets a byte at offset 1024,
    // which is just enough for Open.
    if (first == ERR_NOERR && m_dwCount > m_dwHdrBlocks && m_pFile->GetSize() <= dwLast) {
        const u8 zero = 0;
        first = m_pFile->WriteAt(&zero, dwLast, 1, nullptr);
    }
    ERR err = m_pFile->Flush();
    if (first == ERR_NOERR)
        first = err;
    return m_errLast = first;
}

void CBFHP::SetRoot(u32 h)
{
    // Setting the same root again does not mark the header, so it causes no write at the next
    // Flush.
    if (h != m_hRootBlock) {
        m_hRootBlock = h;
        m_bHeaderChanged = TRUE;
    }
}

u32 CBFHP::GetRoot() { return m_hRootBlock; }
