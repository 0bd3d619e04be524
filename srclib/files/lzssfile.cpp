/*
 * Gives random access to content that another CFile stores as separately compressed blocks, with
 * one block at a time held decompressed. Read and Write walk over the blocks they touch and swap
 * them in through SelectBlock, which first writes back a changed one. WriteBack and SetSize move
 * or cut stored data and keep the offset table in step, but only in memory: header and table reach
 * the media in Flush, so both codec classes call it in their destructors. The open hook at the end
 * wraps files by their first four bytes.
 */
#include "srclib/files/lzssfile.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/files/lzis.h"
#include "srclib/files/lzssfunc.h"

IMPLEMENT_CLASS(CCompressedFile, CFile)
IMPLEMENT_CLASS(CLzssFile, CCompressedFile)
IMPLEMENT_CLASS(CLzisFile, CCompressedFile)

namespace {

constexpr u32 kHeaderSize = 14;
constexpr u32 kMoveBuffer = 32768;
// (a, b, c) of the compress destination size: LZSS spends at most 9 bits on
// a byte, LZIS's tables take room of their own.
constexpr u32 kLzssA = 9, kLzssB = 8, kLzssC = 2;
constexpr u32 kLzisA = 4, kLzisB = 3, kLzisC = 218;

// Reads the characters the way the header field is read, so both compare as numbers: "LZSS" gives
// 0x53535A4C. pSig needs at least four characters.
u32 SigValue(const char* pSig) { return ReadU32LE(reinterpret_cast<const u8*>(pSig)); }

u64 DataStart(u32 n) { return kHeaderSize + 4ull * n; }

// Blocks needed for a plain size.
u32 BlocksFor(u32 dwSize, u32 dwBlockSize) { return dwSize ? (dwSize - 1) / dwBlockSize + 1 : 1; }

}  // namespace

// ---------------------------------------------------------------------------
// CCompressedFile

CCompressedFile::CCompressedFile(const char* pSig, CFile* pMedia, BOOL bOwnMedia, u32 a, u32 b, u32 c)
    : CFile(pMedia, bOwnMedia), m_pszSig(pSig)
{
    if (!pMedia)
        return;
    pMedia->Seek(0, 0);
    u8 header[kHeaderSize];
    if (pMedia->ReadAt(header, 0, kHeaderSize, nullptr) != ERR_NOERR)
        return;
    m_dwSig = ReadU32LE(header);
    if (m_dwSig != SigValue(pSig))
        return;
    m_dwPlainSize = ReadU32LE(header + 4);
    m_dwBlockSize = ReadU32LE(header + 8);
    m_btParam = header[12];
    m_btReserved = header[13];
    if (!Setup(a, b, c))
        return;

    const u32 n = BlocksFor(m_dwPlainSize, m_dwBlockSize);
    const u32 fileSize = pMedia->GetSize();
    // Compared in 64 bits before the table is allocated, so an oversized claim in the header stops
    // here. Once this passes, 4 * n fits in 32 bits because fileSize does.
    if (DataStart(n) > fileSize)
        return;
    if (SetBlockCount(n) != ERR_NOERR)
        return;
    // The entries are read over the table and decoded in place, each before
    // it is overwritten.
    u8* raw = reinterpret_cast<u8*>(m_pdwTable);
    if (pMedia->ReadAt(raw, kHeaderSize, 4 * n, nullptr) != ERR_NOERR)
        return;
    // Every block's data lies after the table and before the end, in order.
    u64 prev = DataStart(n);
    for (u32 i = 0; i < n; ++i) {
        const u32 v = ReadU32LE(raw + 4ull * i);
        // Equal offsets pass: they mean a block without stored bytes.
        if (v < prev)
            return;
        m_pdwTable[i] = v;
        prev = v;
    }
    if (fileSize < prev)
        return;
    m_pdwTable[n] = fileSize;
    m_bOpen = 1;
}

CCompressedFile::CCompressedFile(const char* pSig, CFile* pMedia, u32 dwBlockSize, u32, u8 btParam, BOOL bOwnMedia,
                                 u32 a, u32 b, u32 c)
    : CFile(pMedia, bOwnMedia), m_pszSig(pSig)
{
    if (!pMedia)
        return;
    if (pMedia->Seek(0, 0) != ERR_NOERR || pMedia->Truncate() != ERR_NOERR)
        return;
    m_dwSig = SigValue(pSig);
    m_dwPlainSize = 0;
    m_dwBlockSize = dwBlockSize;
    m_btParam = btParam;
    m_btReserved = 0;
    m_bHeaderChanged = TRUE;
    if (!Setup(a, b, c))
        return;
    // An empty file still has one block, so the table starts as two entries of 18 (14 + 4).
    if (SetBlockCount(1) != ERR_NOERR)
        return;
    m_bOpen = 1;
}

// The work buffer: the block's plain bytes, then room for its stored bytes,
// so a decoder never reads what it has already overwritten.
BOOL CCompressedFile::Setup(u32 a, u32 b, u32 c)
{
    if (m_dwBlockSize == 0 || m_dwBlockSize > LZFILE_MAXBLOCK || b == 0)
        return FALSE;
    // For blocks of 4096 bytes LZSS gets 4096 * 9 / 8 + 2 = 4610 bytes and LZIS 4096 * 4 / 3 + 218
    // = 5679.
    const u64 work = static_cast<u64>(m_dwBlockSize) * a / b + c;
    if (work < m_dwBlockSize || work > 0xFFFFFFFF)
        return FALSE;
    m_dwWorkSize = static_cast<u32>(work);
    // Two block sizes are enough whatever m_dwWorkSize is: LoadBlock refuses stored data longer
    // than the plain data, and WriteBack compresses into a buffer of its own.
    m_pWork = static_cast<u8*>(g_pPtrPool->Alloc(2 * m_dwBlockSize));
    if (!m_pWork)
        return FALSE;
    MemSet(m_pWork, 0, 2 * m_dwBlockSize);
    m_dwCurBlock = kNoBlock;
    m_bBlockChanged = FALSE;
    m_dwPos = 0;
    return TRUE;
}

CCompressedFile::~CCompressedFile()
{
    // Nothing is written here, because the derived class's CompressBlock is already gone. A new
    // codec class must call Flush in its own destructor.
    g_pPtrPool->Free(m_pdwTable);
    g_pPtrPool->Free(m_pWork);
}

u32 CCompressedFile::PlainLength(u32 block) const
{
    if (block + 1 < m_dwBlockCount)
        return m_dwBlockSize;
    // The last block takes the rest: 10000 bytes in blocks of 4096 make 3 blocks, the last with
    // 10000 - 2 * 4096 = 1808. This holds only while block count and plain size agree.
    return m_dwPlainSize - (m_dwBlockCount - 1) * m_dwBlockSize;
}

ERR CCompressedFile::SetBlockCount(u32 n)
{
    if (n == m_dwBlockCount && m_pdwTable)
        return ERR_NOERR;
    // Rounds up to a multiple of 16 and leaves room for entry n, the end of the data: n = 15 gives
    // 16, n = 16 gives 32.
    const u64 cap = (static_cast<u64>(n) / 16 + 1) * 16;
    if (cap * 4 > 0xFFFFFFFF)
        return NOTENOUGHMEM;
    if (cap != m_dwTableCap || !m_pdwTable) {
        void* p = m_pdwTable ? g_pPtrPool->Realloc(m_pdwTable, static_cast<u32>(cap * 4))
                             : g_pPtrPool->Alloc(static_cast<u32>(cap * 4));
        if (!p)
            return NOTENOUGHMEM;
        m_pdwTable = static_cast<u32*>(p);
        m_dwTableCap = static_cast<u32>(cap);
    }
    if (m_dwBlockCount == 0)
        m_pdwTable[0] = static_cast<u32>(DataStart(1));
    // Added blocks begin and end at the old end of the data, so they have no stored bytes and read
    // as zeros. When the count shrinks, entry n already holds the start of the first dropped
    // block, which is the new end.
    while (m_dwBlockCount < n) {
        m_pdwTable[m_dwBlockCount + 1] = m_pdwTable[m_dwBlockCount];
        ++m_dwBlockCount;
    }
    if (n < m_dwBlockCount)
        m_dwBlockCount = n;
    return ERR_NOERR;
}

ERR CCompressedFile::SetSize(u32 dwSize)
{
    if (dwSize == m_dwPlainSize)
        return ERR_NOERR;
    const BOOL grow = dwSize > m_dwPlainSize;
    const u32 m = BlocksFor(dwSize, m_dwBlockSize);
    // The last block that exists under both sizes must be in memory, because its plain length may
    // change and its stored length is judged against that. Say 100 bytes are stored raw and the
    // block size is 4096: after growing to 5000 the block would have 100 stored bytes for 4096
    // plain ones and be taken for compressed. Marking it changed gets it stored anew.
    const u32 hold = grow ? m_dwBlockCount - 1 : m - 1;
    ERR err;
    // Must come before the count and size change: writing back the block held so far takes its
    // length from the old values.
    if (hold != m_dwCurBlock && (err = SelectBlock(hold, TRUE)) != ERR_NOERR)
        return err;
    if ((err = SetBlockCount(m)) != ERR_NOERR)
        return err;
    m_bBlockChanged = TRUE;
    m_dwPlainSize = dwSize;
    m_bHeaderChanged = TRUE;
    if (grow)
        return ERR_NOERR;
    // What was cut from the held block must read as zeros if the file grows
    // again.
    const u32 keep = PlainLength(hold);
    MemSet(m_pWork + keep, 0, m_dwBlockSize - keep);
    if ((err = m_pMedia->Seek(static_cast<i32>(m_pdwTable[m_dwBlockCount]), 0)) != ERR_NOERR)
        return err;
    return m_pMedia->Truncate();
}

ERR CCompressedFile::WriteBack()
{
    const u32 cur = m_dwCurBlock;
    const u32 plain = PlainLength(cur);
    u8* tmp = static_cast<u8*>(g_pPtrPool->Alloc(m_dwWorkSize));
    if (!tmp)
        return NOTENOUGHMEM;
    u32 stored = m_dwWorkSize;
    ERR err = CompressBlock(m_pWork, plain, tmp, &stored);
    // A block that does not shrink is stored as it is.
    if (err == BUFFERTOOSMALL) {
        err = ERR_NOERR;
        stored = plain;
    }
    if (err != ERR_NOERR) {
        g_pPtrPool->Free(tmp);
        return err;
    }
    const u8* data = tmp;
    // LoadBlock takes equal lengths for raw, so a compressed result exactly as long as the plain
    // bytes has to be dropped as well.
    if (stored >= plain) {
        data = m_pWork;
        stored = plain;
    }

    const u32 oldEnd = m_pdwTable[cur + 1];
    const u64 newEnd = static_cast<u64>(m_pdwTable[cur]) + stored;
    // The blocks behind are moved before this one is written, or a longer block would overwrite
    // its neighbour. If a block at 1000 to 1400 now needs 500 bytes, the rest moves up to 1500; if
    // it needs 300, down to 1300.
    if (newEnd != oldEnd) {
        const u64 last = static_cast<u64>(m_pdwTable[m_dwBlockCount]) + (newEnd - oldEnd);
        if (newEnd > 0xFFFFFFFF || last > 0xFFFFFFFF)
            err = WRITEFAIL;
        if (err == ERR_NOERR)
            err = m_pMedia->CopyWithin(static_cast<u32>(newEnd), oldEnd, FILE_TO_END, kMoveBuffer, nullptr);
        if (err != ERR_NOERR) {
            g_pPtrPool->Free(tmp);
            return err;
        }
        // In the 300-byte case this is 0xFFFFFF9C, and adding it in 32 bits takes 100 off each
        // later offset.
        const u32 delta = static_cast<u32>(newEnd) - oldEnd;  // wraps when moving down
        for (u32 i = cur + 1; i <= m_dwBlockCount; ++i)
            m_pdwTable[i] += delta;
        m_bHeaderChanged = TRUE;
        // Bytes left behind the moved data would count as part of the last block at the next open,
        // where the file size is its end.
        if (newEnd < oldEnd) {
            err = m_pMedia->Seek(static_cast<i32>(m_pdwTable[m_dwBlockCount]), 0);
            if (err == ERR_NOERR)
                err = m_pMedia->Truncate();
        }
    }
    if (err == ERR_NOERR && stored > 0)
        err = m_pMedia->WriteAt(data, m_pdwTable[cur], stored, nullptr);
    g_pPtrPool->Free(tmp);
    // After an error the mark stays, so the next SelectBlock or Flush tries again.
    if (err == ERR_NOERR)
        m_bBlockChanged = FALSE;
    return err;
}

ERR CCompressedFile::LoadBlock(u32 block)
{
    const u32 start = m_pdwTable[block];
    const u32 stored = m_pdwTable[block + 1] - start;
    const u32 plain = PlainLength(block);
    if (stored > plain)
        return INVALIDFORMAT;
    // From here on the buffer no longer holds the block that was current.
    m_dwCurBlock = kNoBlock;
    u32 got = 0;
    ERR err = ERR_NOERR;
    if (stored == plain) {
        if (plain > 0)
            err = m_pMedia->ReadAt(m_pWork, start, plain, nullptr);
        got = plain;
    } else if (stored > 0) {
        u8* in = m_pWork + m_dwBlockSize;
        err = m_pMedia->ReadAt(in, start, stored, nullptr);
        got = m_dwBlockSize;
        // A stream may skip over bytes and leave them as they were: they must
        // not depend on which block was held before.
        MemSet(m_pWork, 0, m_dwBlockSize);
        if (err == ERR_NOERR)
            err = DecompressBlock(in, stored, m_pWork, &got);
    }
    if (err != ERR_NOERR)
        return err;
    // Also makes a block without stored bytes all zeros, and lets later growth inside the block
    // uncover zeros.
    if (got < m_dwBlockSize)
        MemSet(m_pWork + got, 0, m_dwBlockSize - got);
    m_dwCurBlock = block;
    return ERR_NOERR;
}

ERR CCompressedFile::SelectBlock(u32 b, BOOL bLoad)
{
    if (m_dwCurBlock != kNoBlock && m_bBlockChanged) {
        ERR err = WriteBack();
        if (err != ERR_NOERR)
            return err;
    }
    // The buffer keeps its old bytes under the new number. The caller must therefore overwrite the
    // whole block at once, as Write does, or name the block already held, as Flush does.
    if (!bLoad) {
        m_dwCurBlock = b;
        return ERR_NOERR;
    }
    if (b >= m_dwBlockCount)
        return BADPARAMS;
    return LoadBlock(b);
}

ERR CCompressedFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    if (!m_bOpen)
        return READFAIL;
    if (m_dwPos > m_dwPlainSize)
        return ERR_EOF;
    // At position 90 of 100, a request for 20 bytes delivers 10 when pRead is given, and ERR_EOF
    // with nothing copied when it is not.
    if (static_cast<u64>(m_dwPos) + dwCount > m_dwPlainSize) {
        if (!pRead)
            return ERR_EOF;
        dwCount = m_dwPlainSize - m_dwPos;
    }
    u8* out = static_cast<u8*>(pBuf);
    u32 block = m_dwPos / m_dwBlockSize;
    u32 offset = m_dwPos % m_dwBlockSize;
    while (dwCount > 0) {
        if (block != m_dwCurBlock) {
            ERR err = SelectBlock(block, TRUE);
            if (err != ERR_NOERR)
                return err;
        }
        // With blocks of 4096, reading 200 bytes at 4000 takes 96 from block 0, then 104 from the
        // start of block 1.
        const u32 n = dwCount < m_dwBlockSize - offset ? dwCount : m_dwBlockSize - offset;
        MemCpy(out, m_pWork + offset, n);
        out += n;
        dwCount -= n;
        m_dwPos += n;
        if (pRead)
            *pRead += n;
        offset = 0;
        ++block;
    }
    return ERR_NOERR;
}

ERR CCompressedFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    if (!m_bOpen)
        return WRITEFAIL;
    const u64 end = static_cast<u64>(m_dwPos) + dwCount;
    if (end > 0xFFFFFFFF)
        return OUTOFRANGE;
    // Growing comes first so that a block written back during the loop has its new length. Even a
    // write of 0 bytes beyond the end extends the content to the position.
    if (end > m_dwPlainSize) {
        ERR err = SetSize(static_cast<u32>(end));
        if (err != ERR_NOERR)
            return err;
    }
    const u8* in = static_cast<const u8*>(pBuf);
    u32 block = m_dwPos / m_dwBlockSize;
    u32 offset = m_dwPos % m_dwBlockSize;
    while (dwCount > 0) {
        if (block != m_dwCurBlock) {
            // A block written whole need not be read first.
            const BOOL whole = offset == 0 && dwCount >= m_dwBlockSize;
            ERR err = SelectBlock(block, !whole);
            if (err != ERR_NOERR)
                return err;
        }
        const u32 n = dwCount < m_dwBlockSize - offset ? dwCount : m_dwBlockSize - offset;
        MemCpy(m_pWork + offset, in, n);
        m_bBlockChanged = TRUE;
        in += n;
        dwCount -= n;
        m_dwPos += n;
        if (pWritten)
            *pWritten += n;
        offset = 0;
        ++block;
    }
    return ERR_NOERR;
}

ERR CCompressedFile::Seek(i32 lOffset, u16 wOrigin)
{
    i64 base;
    switch (wOrigin) {
    case 0: base = 0; break;
    case 1: base = m_dwPos; break;
    case 2: base = m_dwPlainSize; break;
    // An unknown origin leaves the position alone and still reports success.
    default: return ERR_NOERR;
    }
    i64 pos = base + lOffset;
    if (pos < 0)
        pos = 0;
    if (pos > 0xFFFFFFFF)
        return SEEKFAIL;
    m_dwPos = static_cast<u32>(pos);
    return ERR_NOERR;
}

u32 CCompressedFile::GetSize() { return m_dwPlainSize; }
u32 CCompressedFile::GetPos() { return m_dwPos; }

ERR CCompressedFile::Flush()
{
    if (!m_bOpen)
        return ERR_NOERR;
    // Has to run first, since writing the block back can shift offsets and set m_bHeaderChanged.
    // The block stays current.
    ERR err = SelectBlock(m_dwCurBlock, FALSE);
    if (err != ERR_NOERR || !m_bHeaderChanged)
        return err;

    const u32 n = m_dwBlockCount;
    const u64 start = DataStart(n);
    // Going from 1 block to 3 moves the table's end from 18 to 26, so the stored data must move up
    // 8 bytes before the longer table is written over its old place.
    if (m_pdwTable[0] != start) {
        const u64 last = static_cast<u64>(m_pdwTable[n]) + start - m_pdwTable[0];
        if (start > 0xFFFFFFFF || last > 0xFFFFFFFF)
            return WRITEFAIL;
        err = m_pMedia->CopyWithin(static_cast<u32>(start), m_pdwTable[0], FILE_TO_END, kMoveBuffer, nullptr);
        if (err != ERR_NOERR)
            return err;
        const u32 delta = static_cast<u32>(start) - m_pdwTable[0];  // wraps when moving down
        for (u32 i = 0; i <= n; ++i)
            m_pdwTable[i] += delta;
        err = m_pMedia->Seek(static_cast<i32>(m_pdwTable[n]), 0);
        if (err == ERR_NOERR)
            err = m_pMedia->Truncate();
        if (err != ERR_NOERR)
            return err;
    }

    u8 header[kHeaderSize];
    WriteU32LE(header, m_dwSig);
    WriteU32LE(header + 4, m_dwPlainSize);
    WriteU32LE(header + 8, m_dwBlockSize);
    header[12] = m_btParam;
    header[13] = m_btReserved;
    err = m_pMedia->WriteAt(header, 0, kHeaderSize, nullptr);
    if (err != ERR_NOERR)
        return err;
    u8* table = static_cast<u8*>(g_pPtrPool->Alloc(4 * n));
    if (!table)
        return NOTENOUGHMEM;
    // Entry n is not stored: the open takes it from the media's size.
    for (u32 i = 0; i < n; ++i)
        WriteU32LE(table + 4ull * i, m_pdwTable[i]);
    err = m_pMedia->WriteAt(table, kHeaderSize, 4 * n, nullptr);
    g_pPtrPool->Free(table);
    if (err == ERR_NOERR)
        m_bHeaderChanged = FALSE;
    return err;
}

// With the position past the end, this grows the content instead.
ERR CCompressedFile::Truncate() { return m_bOpen ? SetSize(m_dwPos) : WRITEFAIL; }

// ---------------------------------------------------------------------------
// The two codecs

CLzssFile::CLzssFile(CFile* pMedia, BOOL bOwnMedia)
    : CCompressedFile("LZSS", pMedia, bOwnMedia, kLzssA, kLzssB, kLzssC)
{
}

CLzssFile::CLzssFile(CFile* pMedia, u32 dwBlockSize, u32 dwSpare, u8 btParam, BOOL bOwnMedia)
    : CCompressedFile("LZSS", pMedia, dwBlockSize, dwSpare, btParam, bOwnMedia, kLzssA, kLzssB, kLzssC)
{
}

// Written out while this class's compressor still exists.
CLzssFile::~CLzssFile() { Flush(); }

ERR CLzssFile::CompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst)
{
    // Without a reference block the compressor emits no offset-0 tokens, the ones that make the
    // decoder skip bytes.
    return LzssCompress(pSrc, dwSrcLen, pDst, pdwDst, m_btParam, nullptr);
}

ERR CLzssFile::DecompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst)
{
    return LzssDecompress(pSrc, dwSrcLen, pDst, pdwDst, m_btParam);
}

CLzisFile::CLzisFile(CFile* pMedia, BOOL bOwnMedia)
    : CCompressedFile("LZIS", pMedia, bOwnMedia, kLzisA, kLzisB, kLzisC)
{
}

CLzisFile::CLzisFile(CFile* pMedia, u32 dwBlockSize, u32 dwSpare, u8 btParam, BOOL bOwnMedia)
    : CCompressedFile("LZIS", pMedia, dwBlockSize, dwSpare, btParam, bOwnMedia, kLzisA, kLzisB, kLzisC)
{
}

CLzisFile::~CLzisFile() { Flush(); }

ERR CLzisFile::CompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst)
{
    // The level selects a table entry, 1 being entry 0. The constructors do not check it, so a bad
    // level shows up when a block is written back.
    if (m_btParam < 1 || m_btParam > 3)
        return BADPARAMS;
    const TLzisLevel& l = g_LzisLevels[m_btParam - 1];
    return LzisCompress(pSrc, dwSrcLen, pDst, pdwDst, l.btChainBits, l.btGoodLength, l.btLazyLimit);
}

ERR CLzisFile::DecompressBlock(const void* pSrc, u32 dwSrcLen, void* pDst, u32* pdwDst)
{
    // Decoding takes no level, so the header's level matters only for writing.
    return LzisDecompress(pSrc, dwSrcLen, pDst, pdwDst);
}

// ---------------------------------------------------------------------------
// The open hook

PFNFILEOPEN g_pfnPrevFileOpen = nullptr;

ERR LzssHookInstall()
{
    // A second install would make the hook its own predecessor.
    if (g_pfnFileOpen == LzssOpenHook)
        return ERR_NOERR;
    g_pfnPrevFileOpen = g_pfnFileOpen;
    g_pfnFileOpen = LzssOpenHook;
    return ERR_NOERR;
}

ERR LzssHookRemove()
{
    // Whatever stands in g_pfnFileOpen now is replaced, so a hook installed later must be removed
    // before this one.
    if (g_pfnPrevFileOpen) {
        g_pfnFileOpen = g_pfnPrevFileOpen;
        g_pfnPrevFileOpen = nullptr;
    }
    return ERR_NOERR;
}

CFile* LzssOpenHook(const char* pPath, u16 wMode, ERR* pErr)
{
    PFNFILEOPEN open = g_pfnPrevFileOpen ? g_pfnPrevFileOpen : FSOpen;
    CFile* f = open(pPath, wMode, pErr);
    if (!f)
        return nullptr;
    u8 sig[4];
    CFile* wrapped = f;
    // A file that cannot deliver four bytes has no signature and is handed out unwrapped, not
    // treated as an error.
    if (f->ReadAt(sig, 0, 4, nullptr) != ERR_NOERR) {
        f->Seek(0, 0);
        return f;
    }
    const u32 v = ReadU32LE(sig);
    if (v == SigValue("LZSS"))
        wrapped = new (std::nothrow) CLzssFile(f, TRUE);
    else if (v == SigValue("LZIS"))
        wrapped = new (std::nothrow) CLzisFile(f, TRUE);
    else
        f->Seek(0, 0);
    // The wrapper would have owned f; as none was created, f must be deleted here.
    if (!wrapped) {
        delete f;
        if (pErr)
            *pErr = ALLOCFAIL;
    }
    return wrapped;
}
