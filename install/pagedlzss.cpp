/*
 * Presents a CFile whose contents sit on another CFile, the media, as separately compressed pages.
 * The media holds a header, a table of page offsets and the packed pages back to back, so a page's
 * packed length follows from its neighbour's offset. Read and Write go through Walk, which cuts a
 * request into whole and partial pages; LoadPage and StorePage carry these, with or without the
 * cache, to ReadPage and WritePage, which work at m_dwCurPage. Flush writes changed cache entries
 * before the header, since they can shift the table. The service at the end falls back to the
 * plain file.
 */
#include "install/pagedlzss.h"

#include <cstring>

#include "srclib/files/lzssfunc.h"

IMPLEMENT_CLASS(CPagedLzssFile, CFile)
IMPLEMENT_CLASS(CPagedLzssService, CFileService)

namespace {

u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// Whether the codec takes the mode byte: it judges the mode before it looks
// at the (here empty) input.
bool CodecKnows(u8 btCodec)
{
    u32 none = 0;
    return LzssDecompress(nullptr, 0, nullptr, &none, btCodec) != NOSUCHBITLENGTHS;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening, the header and the table

CPagedLzssFile::CPagedLzssFile(CFile* pMedia, BOOL bOwnMedia, u16 wMode, ERR* pErr, u32 dwCachePages,
                               u32 dwPageSize, u32 dwCapacity, u8 btCodec)
    : CFile(pMedia, bOwnMedia), m_wOpenMode(wMode)
{
    m_wMode = wMode;
    // With no media this value stands, so the object ends up invalid. Read, Write, Seek, Flush and
    // Truncate then answer LZP_NOTVALID.
    ERR err = LZP_NOTVALID;
    if (pMedia) {
        // An empty media becomes a new paged file at once, header included; one with contents must
        // pass ReadHeader.
        if (pMedia->GetSize() == 0)
            err = InitNew(dwCachePages, dwPageSize, dwCapacity, btCodec);
        else
            err = OpenExisting(dwCachePages);
    }
    m_bValid = err == ERR_NOERR;
    m_bOpen = m_bValid ? 1 : 0;
    if (pErr)
        *pErr = err;
}

CPagedLzssFile::~CPagedLzssFile()
{
    // FreeCache drops changed pages without writing them, so the flush has to come first. Its
    // result is lost here; a caller who needs it calls Flush before deleting.
    if (m_bValid && m_bDirty && !IsReadOnly())
        Flush();
    FreeCache();
    FreeBuffers();
}

void CPagedLzssFile::FreeBuffers()
{
    g_pPtrPool->Free(m_pdwTable);
    g_pPtrPool->Free(m_pWork);
    g_pPtrPool->Free(m_pPacked);
    m_pdwTable = nullptr;
    m_pWork = m_pPacked = nullptr;
    m_dwWork = m_dwPacked = 0;
}

// Hands the media back so that deleting this object leaves it alone. With m_bDirty cleared the
// destructor skips its flush.
CFile* CPagedLzssFile::TakeMedia()
{
    m_bOwnMedia = FALSE;
    m_bDirty = FALSE;  // the media is no longer ours to write
    return m_pMedia;
}

// Sets up an empty file: a zeroed table, no pages, size 0, and a header written to the media.
// Truncate uses it too when cutting to nothing.
ERR CPagedLzssFile::InitNew(u32 dwCachePages, u32 dwPageSize, u32 dwCapacity, u8 btCodec)
{
    // The sum is taken in 64 bits because the data start must fit a u32; in 32 bits a huge
    // capacity would wrap to a small, plausible value.
    if (dwPageSize == 0 || dwPageSize > LZP_PAGE_MAX || dwCapacity == 0 || !CodecKnows(btCodec) ||
        static_cast<u64>(LZP_HEADER_SIZE) + 4ull * dwCapacity > 0xFFFFFFFFull)
        return BADPARAMS;
    if (ERR err = FreeCache())
        return err;
    u32* table = static_cast<u32*>(g_pPtrPool->Alloc(dwCapacity * 4));
    if (!table)
        return LZP_NOMEMORY;
    // A zero offset marks the end of the pages in use. No page can start at 0, where the header
    // lies.
    std::memset(table, 0, dwCapacity * 4);
    g_pPtrPool->Free(m_pdwTable);
    m_pdwTable = table;
    m_dwSize = m_dwPos = 0;
    m_dwPagesUsed = m_dwCurPage = 0;
    m_dwPageSize = dwPageSize;
    m_dwCapacity = dwCapacity;
    m_btCodec = btCodec;
    m_dwDataStart = LZP_HEADER_SIZE + 4 * dwCapacity;
    // SetCache multiplies by m_dwPageSize, so the page size has to be in place before this call.
    if (ERR err = SetCache(dwCachePages))
        return err;
    return WriteHeader();
}

ERR CPagedLzssFile::OpenExisting(u32 dwCachePages)
{
    if (ERR err = ReadHeader())
        return err;
    m_dwPos = 0;
    m_dwCurPage = 0;
    return SetCache(dwCachePages);
}

// Checks the header and the table completely before any member changes, so a refused file leaves
// the object as it was.
ERR CPagedLzssFile::ReadHeader()
{
    if (!m_pMedia)
        return LZP_NOTVALID;
    const u64 media = m_pMedia->GetSize();
    u8 head[LZP_HEADER_SIZE];
    u32 got = 0;
    if (media < LZP_HEADER_SIZE || m_pMedia->ReadAt(head, 0, LZP_HEADER_SIZE, &got) != ERR_NOERR ||
        got != LZP_HEADER_SIZE || std::memcmp(head, "LZSS", 4) != 0)
        return LZP_BADHEADER;
    const u32 size = ReadU32LE(head + 4), pageSize = ReadU32LE(head + 8), capacity = ReadU32LE(head + 12);
    // Computed in 64 bits: a damaged capacity cannot wrap and slip under the comparison with the
    // media size.
    const u64 dataStart = LZP_HEADER_SIZE + 4ull * capacity;
    if (pageSize == 0 || pageSize > LZP_PAGE_MAX || capacity == 0 || dataStart > media || !CodecKnows(head[16]))
        return LZP_BADHEADER;

    // The table lies inside the media, so its allocation is bounded by it.
    u8* raw = static_cast<u8*>(g_pPtrPool->Alloc(capacity * 4));
    if (!raw)
        return LZP_NOMEMORY;
    ERR err = m_pMedia->ReadAt(raw, LZP_HEADER_SIZE, capacity * 4, &got);
    if (err == ERR_NOERR && got != capacity * 4)
        err = LZP_BADHEADER;
    u32 used = 0;
    if (err == ERR_NOERR) {
        // In place: entry i is read before it is stored.
        u32* table = reinterpret_cast<u32*>(raw);
        for (u32 i = 0; i < capacity; ++i)
            table[i] = ReadU32LE(raw + 4 * i);
        // Counts the entries before the first zero. With 1000, 1400, 0, 77 two pages are in use,
        // and the 77 is cleared below.
        while (used < capacity && table[used] != 0)
            ++used;
        // Entries behind the first zero mean nothing; kept, they would join
        // the pages in use once the gap is filled.
        for (u32 i = used; i < capacity; ++i)
            table[i] = 0;
        // Pages ascend from the data start and each has a byte inside the
        // media; the writer grows the table before it fills; the pages
        // hold the whole size.
        u64 prev = dataStart;
        // Setting prev to the offset plus one forces strictly rising offsets, so no page has an
        // empty extent. After a page at 1000 the next may start at 1001 but not at 1000.
        for (u32 i = 0; i < used && err == ERR_NOERR; ++i) {
            if (table[i] < prev || table[i] >= media)
                err = LZP_BADHEADER;
            prev = static_cast<u64>(table[i]) + 1;
        }
        // At least one zero entry must remain behind the pages, which WritePage ensures by growing
        // a full table. With pages of 100 bytes and a size of 250, two pages are refused and three
        // pass.
        if (used >= capacity || static_cast<u64>(used) * pageSize < size)
            err = LZP_BADHEADER;
    }
    if (err != ERR_NOERR) {
        g_pPtrPool->Free(raw);
        return err;
    }
    g_pPtrPool->Free(m_pdwTable);
    m_pdwTable = reinterpret_cast<u32*>(raw);
    m_dwSize = size;
    m_dwPageSize = pageSize;
    m_dwCapacity = capacity;
    m_btCodec = head[16];
    m_dwDataStart = static_cast<u32>(dataStart);
    m_dwPagesUsed = used;
    return ERR_NOERR;
}

// Builds header and table in one block of m_dwDataStart bytes, which equals LZP_HEADER_SIZE plus
// four bytes per entry, and writes it at offset 0. It does not touch the pages; changed cache
// entries should be flushed before it, or their later flush makes the written table stale.
ERR CPagedLzssFile::WriteHeader()
{
    if (IsReadOnly())
        return LZP_READONLY;
    const u32 bytes = m_dwDataStart;
    u8* out = static_cast<u8*>(g_pPtrPool->Alloc(bytes));
    if (!out)
        return LZP_NOMEMORY;
    std::memcpy(out, "LZSS", 4);
    WriteU32LE(out + 4, m_dwSize);
    WriteU32LE(out + 8, m_dwPageSize);
    WriteU32LE(out + 12, m_dwCapacity);
    out[16] = m_btCodec;
    out[17] = 0;
    for (u32 i = 0; i < m_dwCapacity; ++i)
        WriteU32LE(out + LZP_HEADER_SIZE + 4 * i, m_pdwTable[i]);
    u32 put = 0;
    ERR err = m_pMedia->WriteAt(out, 0, bytes, &put);
    if (err == ERR_NOERR && put != bytes)
        err = LZP_SHORTWRITE;
    g_pPtrPool->Free(out);
    return err;
}

// Resizes the table, which sits in front of the pages, by shifting the whole packed area. Going
// from 100 to 150 entries moves it 200 bytes up. A capacity below the pages in use is refused.
ERR CPagedLzssFile::SetTableCapacity(u32 dwCapacity)
{
    if (!m_pdwTable)
        return LZP_NOTVALID;
    if (IsReadOnly())
        return LZP_READONLY;
    if (dwCapacity < m_dwPagesUsed)
        return LZP_BEYOND;
    if (dwCapacity == m_dwCapacity)
        return ERR_NOERR;
    const u64 newStart = LZP_HEADER_SIZE + 4ull * dwCapacity;
    if (newStart > 0xFFFFFFFFull)
        return LZP_BEYOND;
    // Flushing a changed page may alter offsets and the media size, so it has to happen before the
    // table is copied and the move is measured.
    if (ERR err = FlushCache())
        return err;
    u32* table = static_cast<u32*>(g_pPtrPool->Alloc(dwCapacity * 4));
    if (!table)
        return LZP_NOMEMORY;
    std::memset(table, 0, dwCapacity * 4);
    std::memcpy(table, m_pdwTable, m_dwPagesUsed * 4);

    // Every page moves by the change of the data start.
    const u32 oldStart = m_dwDataStart, start = static_cast<u32>(newStart);
    u32 end = start;
    if (m_dwPagesUsed) {
        const u32 mediaSize = m_pMedia->GetSize();
        const u32 bytes = mediaSize - oldStart;
        // The media is moved before the new table is adopted; if the move fails, the old table and
        // capacity stay in the object.
        if (ERR err = m_pMedia->CopyWithin(start, oldStart, bytes, LZP_MOVE_BUFFER, nullptr)) {
            g_pPtrPool->Free(table);
            return err;
        }
        for (u32 i = 0; i < m_dwPagesUsed; ++i)
            table[i] = table[i] - oldStart + start;
        end = start + bytes;
    }
    g_pPtrPool->Free(m_pdwTable);
    m_pdwTable = table;
    m_dwCapacity = dwCapacity;
    m_dwDataStart = start;
    // After shrinking, the old tail still lies behind the moved pages. The last page runs to the
    // end of the media, so that tail would count as part of it.
    if (ERR err = CutMedia(end))
        return err;
    return WriteHeader();
}

// ---------------------------------------------------------------------------
// Pages

u32 CPagedLzssFile::PageLength(u32 p) const
{
    const u64 from = static_cast<u64>(p) * m_dwPageSize;
    return from >= m_dwSize ? 0 : static_cast<u32>(Min(m_dwPageSize, static_cast<u32>(m_dwSize - from)));
}

// Finds the packed bytes of page p, which must be below m_dwPagesUsed: they run to the next page's
// offset, or to the end of the media for the last page.
ERR CPagedLzssFile::PageExtent(u32 p, u32* pdwOffset, u32* pdwLen)
{
    const u32 offset = m_pdwTable[p];
    const u32 end = p + 1 < m_dwPagesUsed ? m_pdwTable[p + 1] : m_pMedia->GetSize();
    if (end <= offset)
        return LZP_BADHEADER;  // the media was cut under us
    *pdwOffset = offset;
    *pdwLen = end - offset;
    return ERR_NOERR;
}

// Grows a work buffer to at least dwBytes and never shrinks it. On failure the caller's pointer
// and size keep their values.
ERR CPagedLzssFile::Reserve(u8** ppBuf, u32* pdwHave, u32 dwBytes)
{
    if (*pdwHave >= dwBytes)
        return ERR_NOERR;
    u8* p = static_cast<u8*>(g_pPtrPool->Realloc(*ppBuf, dwBytes));
    if (!p)
        return LZP_NOMEMORY;
    *ppBuf = p;
    *pdwHave = dwBytes;
    return ERR_NOERR;
}

// Page m_dwPagesUsed itself is allowed: it is the place where WritePage appends and where ReadPage
// reports LZP_EOF.
ERR CPagedLzssFile::SeekPage(u32 dwPage)
{
    if (dwPage > m_dwPagesUsed)
        return LZP_PAGERANGE;
    m_dwCurPage = dwPage;
    return ERR_NOERR;
}

ERR CPagedLzssFile::Compress(const void* pSrc, u32 dwLen, void* pDst, u32* pdwDst)
{
    return LzssCompress(pSrc, dwLen, pDst, pdwDst, m_btCodec, nullptr);
}

// Unpacks exactly dwLen bytes. A stream that yields fewer is an error, so a page that disagrees
// with the stored size is caught here.
ERR CPagedLzssFile::Decompress(const void* pSrc, u32 dwSrcLen, void* pDst, u32 dwLen)
{
    // What a skip token leaves is defined: zeros.
    std::memset(pDst, 0, dwLen);
    u32 got = dwLen;
    if (ERR err = LzssDecompress(pSrc, dwSrcLen, pDst, &got, m_btCodec))
        return err;
    return got == dwLen ? ERR_NOERR : INVALIDFORMAT;
}

// Unpacks the page at m_dwCurPage into pDst, which needs room for PageLength of it. The page
// number advances only on success, which AtPages relies on to count what was moved.
ERR CPagedLzssFile::ReadPage(void* pDst)
{
    if (!m_pdwTable)
        return LZP_NOTVALID;
    const u32 p = m_dwCurPage;
    if (p == m_dwPagesUsed)
        return LZP_EOF;
    if (p > m_dwPagesUsed)
        return LZP_BEYOND;
    u32 offset, len;
    if (ERR err = PageExtent(p, &offset, &len))
        return err;
    if (ERR err = Reserve(&m_pPacked, &m_dwPacked, len))
        return err;
    u32 got = 0;
    ERR err = m_pMedia->ReadAt(m_pPacked, offset, len, &got);
    if (err == ERR_NOERR && got != len)
        err = LZP_SHORTREAD;
    if (err == ERR_NOERR)
        err = Decompress(m_pPacked, len, pDst, PageLength(p));
    if (err == ERR_NOERR)
        ++m_dwCurPage;
    return err;
}

// Packs dwLen bytes and stores them as page m_dwCurPage, either replacing that page or appending
// one. Pages have no slack between them, so a replacement of a different packed length shifts the
// pages behind it.
ERR CPagedLzssFile::WritePage(const void* pSrc, u32 dwLen)
{
    if (!m_pdwTable)
        return LZP_NOTVALID;
    if (IsReadOnly())
        return LZP_READONLY;
    const u32 p = m_dwCurPage;
    if (p > m_dwPagesUsed)
        return LZP_BEYOND;
    // Leaves room for data that grows when packed: the larger of twice the page and the page plus
    // 200. A page of 100 bytes gets 300, one of 1000 gets 2000.
    const u32 cap = m_dwPageSize * 2 > m_dwPageSize + 200 ? m_dwPageSize * 2 : m_dwPageSize + 200;
    if (ERR err = Reserve(&m_pPacked, &m_dwPacked, cap))
        return err;
    u32 packed = cap;
    if (ERR err = Compress(pSrc, dwLen, m_pPacked, &packed))
        return err;

    u32 offset;
    // An appended page starts at the end of the media, except the first, which starts at the data
    // start whatever lies there.
    if (p == m_dwPagesUsed) {
        offset = p == 0 ? m_dwDataStart : m_pMedia->GetSize();
    } else {
        u32 oldLen;
        if (ERR err = PageExtent(p, &offset, &oldLen))
            return err;
        // Signed 64-bit, as the new packed form may be shorter. If a page at 500 goes from 120 to
        // 150 bytes, the next moves from 620 to 650 and later offsets rise by 30 as well.
        const i64 diff = static_cast<i64>(packed) - oldLen;
        if (p + 1 < m_dwPagesUsed && diff != 0) {
            // The later pages move by the change of length.
            const u32 from = m_pdwTable[p + 1];
            const u32 rest = m_pMedia->GetSize() - from;
            const u32 to = static_cast<u32>(from + diff);
            ERR err = m_pMedia->CopyWithin(to, from, rest, LZP_MOVE_BUFFER, nullptr);
            // When the pages moved down, the old tail is cut off; otherwise the last page would
            // seem to reach over it.
            if (err == ERR_NOERR && diff < 0)
                err = CutMedia(to + rest);
            if (err != ERR_NOERR)
                return err;
            for (u32 i = p + 1; i < m_dwPagesUsed; ++i)
                m_pdwTable[i] = static_cast<u32>(m_pdwTable[i] + diff);
        }
    }
    u32 put = 0;
    ERR err = m_pMedia->WriteAt(m_pPacked, offset, packed, &put);
    if (err == ERR_NOERR && put != packed)
        err = LZP_SHORTWRITE;
    // The last page's compressed bytes run to the end of the media: whatever
    // lies behind them (a longer old page, bytes a foreign writer left)
    // would decode as more data.
    if (err == ERR_NOERR && p + 1 >= m_dwPagesUsed && m_pMedia->GetSize() > offset + packed)
        err = CutMedia(offset + packed);
    if (err != ERR_NOERR)
        return err;
    // The offset is recorded only once the bytes are on the media. The header there is still the
    // old one, hence m_bDirty.
    m_pdwTable[p] = offset;
    m_bDirty = TRUE;
    // Only an append takes the page number past m_dwPagesUsed. If that fills the table it is
    // enlarged right away, keeping the zero entry that ReadHeader insists on.
    if (++m_dwCurPage > m_dwPagesUsed) {
        m_dwPagesUsed = m_dwCurPage;
        if (m_dwPagesUsed == m_dwCapacity)
            return SetTableCapacity(m_dwCapacity + LZP_TABLE_STEP);
    }
    return ERR_NOERR;
}

// Relies on LoadPage to advance m_dwCurPage, with the cache or without, and steps the output by a
// full page. Walk asks only for pages that lie wholly inside the contents.
ERR CPagedLzssFile::ReadPages(void* pDst, u32 dwPages)
{
    u8* out = static_cast<u8*>(pDst);
    for (u32 i = 0; i < dwPages; ++i, out += m_dwPageSize)
        if (ERR err = LoadPage(m_dwCurPage, out))
            return err;
    return ERR_NOERR;
}

ERR CPagedLzssFile::WritePages(const void* pSrc, u32 dwPages)
{
    const u8* in = static_cast<const u8*>(pSrc);
    for (u32 i = 0; i < dwPages; ++i, in += m_dwPageSize)
        if (ERR err = StorePage(m_dwCurPage, in, m_dwPageSize))
            return err;
    return ERR_NOERR;
}

// Fetches page p through the cache if there is one, else directly. Either way success leaves
// m_dwCurPage at p + 1.
ERR CPagedLzssFile::LoadPage(u32 p, void* pDst)
{
    if (m_dwCachePages)
        return ReadPageCached(p, pDst);
    if (ERR err = SeekPage(p))
        return err;
    return ReadPage(pDst);
}

ERR CPagedLzssFile::StorePage(u32 p, const void* pSrc, u32 dwLen)
{
    if (m_dwCachePages)
        return WritePageCached(p, pSrc, dwLen);
    if (ERR err = SeekPage(p))
        return err;
    return WritePage(pSrc, dwLen);
}

ERR CPagedLzssFile::CutMedia(u32 dwEnd)
{
    if (ERR err = m_pMedia->Seek(static_cast<i32>(dwEnd), 0))
        return err;
    return m_pMedia->Truncate();
}

// ---------------------------------------------------------------------------
// The CFile operations

template <class Io>
ERR CPagedLzssFile::AtPages(u32 p, u32* pMoved, Io io)
{
    // Derives the bytes moved from how far m_dwCurPage got, so partial success is counted.
    // Starting at page 2 and failing on page 4 leaves m_dwCurPage at 4, which makes two pages.
    ERR e = SeekPage(p);
    if (e == ERR_NOERR)
        e = io();
    *pMoved = m_dwCurPage > p ? (m_dwCurPage - p) * m_dwPageSize : 0;
    return e;
}

// Splits a transfer at m_dwPos into runs of whole pages and single partial ones, and moves the
// position and the size along. With pages of 100 bytes, 300 bytes from position 150 become 50
// bytes of page 1, pages 2 and 3 in one call, then 50 bytes of page 4.
template <class Whole, class Part>
ERR CPagedLzssFile::Walk(u32 dwCount, u32* pdwDone, Whole whole, Part part)
{
    u32 done = 0;
    ERR err = ERR_NOERR;
    while (done < dwCount && err == ERR_NOERR) {
        const u32 p = m_dwPos / m_dwPageSize, o = m_dwPos % m_dwPageSize;
        const u32 n = Min(m_dwPageSize - o, dwCount - done);
        u32 moved = 0;
        if (o == 0 && n == m_dwPageSize)
            err = whole(p, (dwCount - done) / m_dwPageSize, done, &moved);
        else
            err = part(p, o, n, done, &moved);
        // What moved before a failure counts.
        done += moved;
        m_dwPos += moved;
        // Reached only when writing, as Read limits its count to the contents. The size grows step
        // by step, so PageLength is right for the next page.
        if (m_dwPos > m_dwSize) {
            m_dwSize = m_dwPos;
            m_bDirty = TRUE;
        }
    }
    *pdwDone = done;
    return err;
}

// A request that crosses the end delivers what is there and returns LZP_SHORTREAD, with the count
// in pRead. Starting exactly at the end gives LZP_EOF, and past it LZP_BEYOND.
ERR CPagedLzssFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    if (!m_bValid)
        return LZP_NOTVALID;
    if (dwCount == 0)
        return ERR_NOERR;
    if (m_dwPos > m_dwSize)
        return LZP_BEYOND;
    if (m_dwPos == m_dwSize)
        return LZP_EOF;
    u8* out = static_cast<u8*>(pBuf);
    u32 done = 0;
    const ERR err = Walk(
        Min(dwCount, m_dwSize - m_dwPos), &done,
        [&](u32 p, u32 pages, u32 at, u32* pMoved) {
            // Whole pages go straight into the caller's buffer.
            return AtPages(p, pMoved, [&] { return ReadPages(out + at, pages); });
        },
        [&](u32 p, u32 o, u32 n, u32 at, u32* pMoved) {
            // A page can only be unpacked as a whole, so it goes to m_pWork and the wanted n bytes
            // are copied from offset o.
            ERR e = Reserve(&m_pWork, &m_dwWork, m_dwPageSize);
            if (e == ERR_NOERR)
                e = LoadPage(p, m_pWork);
            if (e == ERR_NOERR) {
                std::memcpy(out + at, m_pWork + o, n);
                *pMoved = n;
            }
            return e;
        });
    if (pRead)
        *pRead = done;
    if (err != ERR_NOERR)
        return err;
    return done < dwCount ? LZP_SHORTREAD : ERR_NOERR;
}

ERR CPagedLzssFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    if (!m_bValid)
        return LZP_NOTVALID;
    if (IsReadOnly())
        return LZP_READONLY;
    // Refusing a position past the end keeps holes out of the contents. Truncate at such a
    // position fills the gap with zeros first.
    if (m_dwPos > m_dwSize)
        return LZP_BEYOND;
    const u8* in = static_cast<const u8*>(pBuf);
    u32 done = 0;
    const ERR err = Walk(
        Min(dwCount, 0xFFFFFFFFu - m_dwPos), &done,
        [&](u32 p, u32 pages, u32 at, u32* pMoved) {
            // Pages written before a failure stay written.
            return AtPages(p, pMoved, [&] { return WritePages(in + at, pages); });
        },
        [&](u32 p, u32 o, u32 n, u32 at, u32* pMoved) {
            // A partial page: what it holds (nothing past the contents) with
            // the new bytes laid over it.
            const u32 have = PageLength(p);
            ERR e = Reserve(&m_pWork, &m_dwWork, m_dwPageSize);
            if (e == ERR_NOERR && have)
                e = LoadPage(p, m_pWork);
            if (e == ERR_NOERR) {
                std::memcpy(m_pWork + o, in + at, n);
                // Keeps the longer of old and new length. In a page holding 80 bytes, 10 bytes at
                // 30 leave 80, while 10 bytes at 75 make 85. As the position is not past the size,
                // o is at most have, so no undefined bytes lie between.
                e = StorePage(p, m_pWork, have > o + n ? have : o + n);
            }
            if (e == ERR_NOERR)
                *pMoved = n;
            return e;
        });
    if (pWritten)
        *pWritten = done;
    if (err != ERR_NOERR)
        return err;
    return done < dwCount ? LZP_SHORTWRITE : ERR_NOERR;
}

// Origins 0, 1 and 2 count from the start, the position and the end. The sum is made in 64 bits to
// catch both limits. Positions past the end are accepted, but Read and Write refuse them.
ERR CPagedLzssFile::Seek(i32 lOffset, u16 wOrigin)
{
    if (!m_bValid)
        return LZP_NOTVALID;
    i64 base;
    switch (wOrigin) {
    case 0: base = 0; break;
    case 1: base = m_dwPos; break;
    case 2: base = m_dwSize; break;
    default: return LZP_BADORIGIN;
    }
    const i64 pos = base + lOffset;
    if (pos < 0)
        return LZP_BEFORESTART;
    if (pos > 0xFFFFFFFFll)
        return LZP_BEYOND;
    m_dwPos = static_cast<u32>(pos);
    return ERR_NOERR;
}

ERR CPagedLzssFile::Flush()
{
    if (!m_bValid)
        return LZP_NOTVALID;
    if (IsReadOnly())
        return LZP_READONLY;
    // Writing cached pages can change offsets in the table, so the header that stores the table
    // comes after them. m_bDirty is cleared only when the media's own flush has worked too.
    if (ERR err = FlushCache())
        return err;
    if (ERR err = WriteHeader())
        return err;
    if (ERR err = m_pMedia->Flush())
        return err;
    m_bDirty = FALSE;
    return ERR_NOERR;
}

// Appends dwCount zeros through Write, using a buffer of one page. With pages of 100 bytes, 230
// zeros go out as 100, 100 and 30.
ERR CPagedLzssFile::WriteZeros(u32 dwCount)
{
    u8* zeros = static_cast<u8*>(g_pPtrPool->Alloc(m_dwPageSize));
    if (!zeros)
        return LZP_NOMEMORY;
    std::memset(zeros, 0, m_dwPageSize);
    ERR err = ERR_NOERR;
    while (dwCount && err == ERR_NOERR) {
        const u32 n = Min(dwCount, m_dwPageSize);
        err = Write(zeros, n, nullptr);
        dwCount -= n;
    }
    g_pPtrPool->Free(zeros);
    return err;
}

// Makes the current position the end of the file, cutting or extending with zeros as needed.
ERR CPagedLzssFile::Truncate()
{
    if (!m_bValid)
        return LZP_NOTVALID;
    if (IsReadOnly())
        return LZP_READONLY;
    const u32 pos = m_dwPos;
    if (pos == m_dwSize)
        return ERR_NOERR;
    if (pos > m_dwSize) {
        // Write starts at m_dwPos and refuses a position past the end, so it is set back to the
        // old end for the filling. The caller's position is restored even on failure.
        m_dwPos = m_dwSize;
        const ERR err = WriteZeros(pos - m_dwSize);
        m_dwPos = pos;
        return err;
    }
    if (pos == 0) {
        // FreeCache zeroes m_dwCachePages, so the count is kept for InitNew to build a cache of
        // the same size.
        const u32 cachePages = m_dwCachePages;
        if (ERR err = FreeCache())
            return err;
        if (ERR err = InitNew(cachePages, m_dwPageSize, m_dwCapacity, m_btCodec))
            return err;
        return CutMedia(m_dwDataStart);
    }
    // The last kept page is written again with only its kept bytes, as the
    // last page, so nothing behind it moves and the media ends behind it.
    const u32 last = (pos - 1) / m_dwPageSize, keep = pos - last * m_dwPageSize;
    if (ERR err = Reserve(&m_pWork, &m_dwWork, m_dwPageSize))
        return err;
    if (ERR err = LoadPage(last, m_pWork))
        return err;
    // Changed pages must be written while their table entries still exist. The flush uses
    // m_pPacked and not m_pWork, so the page just loaded survives it.
    if (ERR err = FlushCache())
        return err;
    for (u32 i = last + 1; i < m_dwCapacity; ++i)
        m_pdwTable[i] = 0;
    if (m_dwPagesUsed > last + 1)
        m_dwPagesUsed = last + 1;
    // Cached pages past the end are gone with it.
    for (u32 i = 0; i < m_dwCachePages; ++i)
        if (m_pCache[i].btState && m_pCache[i].dwPage > last)
            m_pCache[i].btState = 0;
    // The flush may have moved m_dwCurPage, so the page is sought again before it is written.
    if (ERR err = SeekPage(last))
        return err;
    const u32 oldSize = m_dwSize;
    m_dwSize = pos;
    const ERR err = WritePage(m_pWork, keep);
    if (err != ERR_NOERR) {
        m_dwSize = oldSize;
        return err;
    }
    // A cached copy of the kept page holds bytes past the new end.
    for (u32 i = 0; i < m_dwCachePages; ++i)
        if (m_pCache[i].btState && m_pCache[i].dwPage == last)
            m_pCache[i].dwLen = keep;
    m_bDirty = TRUE;
    return Flush();
}

// ---------------------------------------------------------------------------
// The page cache

ERR CPagedLzssFile::SetCache(u32 dwPages)
{
    if (ERR err = FreeCache())
        return err;
    if (dwPages == 0)
        return ERR_NOERR;
    const u64 bytes = static_cast<u64>(dwPages) * m_dwPageSize;
    if (bytes > 0xFFFFFFFFull)
        return LZP_NOMEMORY;
    m_pCache = static_cast<TCacheEntry*>(g_pPtrPool->Alloc(dwPages * sizeof(TCacheEntry)));
    m_hCache = HAlloc(static_cast<u32>(bytes));
    if (!m_pCache || !m_hCache) {
        g_pPtrPool->Free(m_pCache);
        if (m_hCache)
            HFree(m_hCache);
        m_pCache = nullptr;
        m_hCache = 0;
        return LZP_NOMEMORY;
    }
    std::memset(m_pCache, 0, dwPages * sizeof(TCacheEntry));
    m_dwCachePages = dwPages;
    return ERR_NOERR;
}

// Counts nested locks; the address is fetched by the first and dropped by the last. They do nest:
// WritePageCached holds one while an append may enlarge the table, which flushes changed entries
// under a lock of their own.
ERR CPagedLzssFile::LockCache()
{
    if (m_nCacheLocks == 0) {
        m_pCacheAddr = static_cast<u8*>(HLock(m_hCache));
        if (!m_pCacheAddr)
            return LZP_CACHELOCKFAIL;
    }
    ++m_nCacheLocks;
    return ERR_NOERR;
}

void CPagedLzssFile::UnlockCache()
{
    if (m_nCacheLocks && --m_nCacheLocks == 0) {
        HUnlock(m_hCache);
        m_pCacheAddr = nullptr;
    }
}

u8* CPagedLzssFile::CacheEntryAddress(u32 dwEntry) const
{
    return m_pCacheAddr ? m_pCacheAddr + static_cast<size_t>(dwEntry) * m_dwPageSize : nullptr;
}

// Writes an entry back only if it is CACHE_CHANGED. This moves m_dwCurPage, so callers must seek
// again or set it before relying on it.
ERR CPagedLzssFile::FlushCacheEntry(u32 dwEntry)
{
    TCacheEntry& e = m_pCache[dwEntry];
    if (e.btState != CACHE_CHANGED)
        return ERR_NOERR;
    if (ERR err = LockCache())
        return err;
    ERR err = SeekPage(e.dwPage);
    if (err == ERR_NOERR)
        err = WritePage(CacheEntryAddress(dwEntry), e.dwLen);
    UnlockCache();
    e.btState = err == ERR_NOERR ? CACHE_VALID : CACHE_FAILED;
    return err;
}

// Tries every entry even after a failure and returns the first error.
ERR CPagedLzssFile::FlushCache()
{
    ERR first = ERR_NOERR;
    for (u32 i = 0; i < m_dwCachePages; ++i) {
        const ERR err = FlushCacheEntry(i);
        if (first == ERR_NOERR)
            first = err;
    }
    return first;
}

ERR CPagedLzssFile::FreeCache()
{
    if (!m_dwCachePages)
        return ERR_NOERR;
    if (m_nCacheLocks)
        return LZP_CACHELOCKED;
    g_pPtrPool->Free(m_pCache);
    HFree(m_hCache);
    m_pCache = nullptr;
    m_hCache = 0;
    m_dwCachePages = 0;
    return ERR_NOERR;
}

// Finds the entry for page p, or frees one for it. On a miss the chosen entry has been flushed if
// it was changed, and the caller fills it.
ERR CPagedLzssFile::CacheSlot(u32 p, u32* pdwEntry, BOOL* pbHit)
{
    for (u32 i = 0; i < m_dwCachePages; ++i) {
        const TCacheEntry& e = m_pCache[i];
        if ((e.btState == CACHE_VALID || e.btState == CACHE_CHANGED) && e.dwPage == p) {
            *pdwEntry = i;
            *pbHit = TRUE;
            return ERR_NOERR;
        }
    }
    // The first entry that holds nothing, else the least used one; the
    // others age so that pages used long ago give way.
    u32 victim = m_dwCachePages;
    for (u32 i = 0; i < m_dwCachePages && victim == m_dwCachePages; ++i)
        if (m_pCache[i].btState != CACHE_VALID && m_pCache[i].btState != CACHE_CHANGED)
            victim = i;
    if (victim == m_dwCachePages) {
        victim = 0;
        for (u32 i = 1; i < m_dwCachePages; ++i)
            if (m_pCache[i].wUse < m_pCache[victim].wUse)
                victim = i;
        // Ageing happens only when a full cache needs room. A count of 50 falls to 44 and one of 2
        // to 1; 1 stays, so no count reaches 0 this way.
        for (u32 i = 0; i < m_dwCachePages; ++i)
            if (i != victim && m_pCache[i].wUse > 1)
                m_pCache[i].wUse = static_cast<u16>(m_pCache[i].wUse - (m_pCache[i].wUse / 10 + 1));
    }
    *pdwEntry = victim;
    *pbHit = FALSE;
    return FlushCacheEntry(victim);
}

ERR CPagedLzssFile::ReadPageCached(u32 dwPage, void* pDst)
{
    u32 i;
    BOOL hit;
    if (ERR err = CacheSlot(dwPage, &i, &hit))
        return err;
    if (ERR err = LockCache())
        return err;
    TCacheEntry& e = m_pCache[i];
    ERR err = ERR_NOERR;
    if (!hit) {
        // Marked CACHE_FAILED until the read succeeds, so a failed read cannot later be taken for
        // a hit on this page.
        e = {dwPage, PageLength(dwPage), 0, CACHE_FAILED};
        err = SeekPage(dwPage);
        if (err == ERR_NOERR)
            err = ReadPage(CacheEntryAddress(i));
        if (err == ERR_NOERR)
            e.btState = CACHE_VALID;
    }
    if (err == ERR_NOERR) {
        if (e.wUse < 0xFFFF)
            ++e.wUse;
        std::memcpy(pDst, CacheEntryAddress(i), e.dwLen);
        // A hit does not go through ReadPage, so the page number is advanced here for ReadPages
        // and AtPages.
        m_dwCurPage = dwPage + 1;
    }
    UnlockCache();
    return err;
}

// Copies the page into the cache. An existing page stays there as CACHE_CHANGED until a flush or
// until its entry is needed for another page.
ERR CPagedLzssFile::WritePageCached(u32 dwPage, const void* pSrc, u32 dwLen)
{
    if (IsReadOnly())
        return LZP_READONLY;
    if (dwPage > m_dwPagesUsed)
        return LZP_BEYOND;
    u32 i;
    BOOL hit;
    if (ERR err = CacheSlot(dwPage, &i, &hit))
        return err;
    if (ERR err = LockCache())
        return err;
    TCacheEntry& e = m_pCache[i];
    std::memmove(CacheEntryAddress(i), pSrc, dwLen);
    e.dwPage = dwPage;
    e.dwLen = dwLen;
    if (e.wUse < 0xFFFF)
        ++e.wUse;
    ERR err = ERR_NOERR;
    if (dwPage == m_dwPagesUsed) {
        // An appended page goes out at once: the pages behind it need its place.
        err = SeekPage(dwPage);
        if (err == ERR_NOERR)
            err = WritePage(CacheEntryAddress(i), dwLen);
        e.btState = err == ERR_NOERR ? CACHE_VALID : CACHE_FAILED;
    } else {
        e.btState = CACHE_CHANGED;
        m_dwCurPage = dwPage + 1;
        m_bDirty = TRUE;
    }
    UnlockCache();
    return err;
}

// ---------------------------------------------------------------------------
// The service

CFile* CPagedLzssService::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    ERR err = ERR_NOERR;
    CFile* media = g_pfnFileOpen(pPath, wMode, &err);
    if (!media) {
        if (pErr)
            *pErr = err;
        return nullptr;
    }
    CPagedLzssFile* paged = new CPagedLzssFile(media, TRUE, wMode, &err, 0, LZP_PAGE_SIZE, LZP_CAPACITY, LZP_CODEC);
    if (!paged) {
        delete media;
        if (pErr)
            *pErr = LZP_NOMEMORY;
        return nullptr;
    }
    if (paged->IsValid()) {
        if (pErr)
            *pErr = ERR_NOERR;
        return paged;
    }
    // Not a paged file: the plain file itself, from its start.
    paged->TakeMedia();
    delete paged;
    media->Seek(0, 0);
    if (pErr)
        *pErr = ERR_NOERR;
    return media;
}

namespace {

CPagedLzssService* g_pLzssService = nullptr;

}  // namespace

// Mounts the service under LZSS_PREFIX; a second call does nothing. On failure the pointer is
// cleared again, so mounting can be retried.
ERR MountLzss()
{
    if (g_pLzssService)
        return ERR_NOERR;
    g_pLzssService = new CPagedLzssService;
    if (!g_pLzssService)
        return LZP_NOMEMORY;
    ERR err = FSMount(LZSS_PREFIX, g_pLzssService, 0);
    if (err != ERR_NOERR) {
        delete g_pLzssService;
        g_pLzssService = nullptr;
    }
    return err;
}

ERR UnmountLzss()
{
    if (!g_pLzssService)
        return ERR_NOERR;
    // The prefix is unmounted before the service behind it is deleted, so the mount does not
    // outlive its object.
    FSUnmount(LZSS_PREFIX);
    delete g_pLzssService;
    g_pLzssService = nullptr;
    return ERR_NOERR;
}
