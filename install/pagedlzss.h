// The paged LZSS file: a CFile whose contents live in another file (the
// media) as fixed-size pages, each LZSS-compressed on its own, so any
// position can be read or written by coding only the pages it touches. The
// installer reads a packed install.ini and writes a packed zuninst.ini with
// it; "LZSS:" before a path opens packed and plain files alike.
//
// Layout of the media (numbers little-endian, written field by field):
//   0   4   "LZSS"
//   4   4   u32 uncompressed size of the contents
//   8   4   u32 page size (uncompressed bytes per page; only the last is shorter)
//   12  4   u32 page-table capacity N
//   16  1   codec parameter: LZSS mode byte (0xC4: 12 offset bits, 4 length bits)
//   17  1   reserved, written as 0
//   18  4N  media offset of each page's compressed bytes; 0 = unused
//   then    the pages back to back in page order; a page's compressed
//           length runs to the next page's offset (the last one's to the
//           end of the media)
// The pages in use are the leading non-zero entries. The writer grows the
// table by 128 entries as soon as it is full, moving all page data.
//
// The header comes from outside and is checked whole on open: a page size
// of 1 byte to 16 MB, a codec mode the codec knows, a table inside the
// media and above the pages in use,
// offsets that ascend from the data start and stay inside the media, and
// enough pages for the size; anything else is refused as not an LZSS file.
// A page must decode to exactly its length; decoding never writes past it.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"

// Errors of the paged file (modules 0x0801 and 0x3801).
inline constexpr ERR LZP_NOTVALID = 0x8010001;      // no media, or the open failed
inline constexpr ERR LZP_READONLY = 0x8010002;      // a write operation on a read-only file
inline constexpr ERR LZP_PAGERANGE = 0x8010003;     // page position out of range (SeekPage)
inline constexpr ERR LZP_CACHELOCKFAIL = 0x8010006; // the cache block could not be locked
inline constexpr ERR LZP_CACHELOCKED = 0x8010007;   // the cache is locked
inline constexpr ERR LZP_BADORIGIN = 0x801FF23;     // bad seek origin
inline constexpr ERR LZP_BEYOND = 0x801FF24;        // position beyond the contents
inline constexpr ERR LZP_SHORTREAD = 0x38010003;    // fewer bytes read than asked
inline constexpr ERR LZP_SHORTWRITE = 0x38010004;   // fewer bytes written than asked
inline constexpr ERR LZP_EOF = 0x38010005;          // end of file
inline constexpr ERR LZP_BEFORESTART = 0x38010007;  // seek before the start
inline constexpr ERR LZP_BADHEADER = 0x38010009;    // not an LZSS file
inline constexpr ERR LZP_NOMEMORY = 0x30000001;     // table or work buffer not allocated

inline constexpr u32 LZP_HEADER_SIZE = 18;
inline constexpr u32 LZP_PAGE_MAX = 0x1000000;   // 16 MB: a page is held whole in memory
inline constexpr u32 LZP_TABLE_STEP = 128;        // table growth
inline constexpr u32 LZP_MOVE_BUFFER = 32768;     // block moves inside the media

// What every user in this system passes.
inline constexpr u32 LZP_PAGE_SIZE = 0x8000;
inline constexpr u32 LZP_CAPACITY = 128;
inline constexpr u8 LZP_CODEC = 0xC4;

inline constexpr u32 kClsPagedLzssFile = 0x08010001;
inline constexpr u32 kClsPagedLzssService = 0x08010002;

class CPagedLzssFile : public CFile {
    DECLARE_CLASS(CPagedLzssFile, kClsPagedLzssFile)
public:
    // An empty media becomes a new paged file, any other is opened. *pErr
    // (may be 0) gets the result; the object is usable only when it is 0.
    // wMode without FM_WRITE opens read only.
    CPagedLzssFile(CFile* pMedia, BOOL bOwnMedia, u16 wMode, ERR* pErr, u32 dwCachePages = 0,
                   u32 dwPageSize = LZP_PAGE_SIZE, u32 dwCapacity = LZP_CAPACITY, u8 btCodec = LZP_CODEC);
    ~CPagedLzssFile() override;

    // The CFile operations on the uncompressed contents.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // Past the end is allowed (Truncate then extends with zeros).
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override { return m_dwSize; }
    u32 GetPos() override { return m_dwPos; }
    ERR Flush() override;
    // The contents end at the current position.
    ERR Truncate() override;

    // Page-level access.
    ERR ReadHeader();
    ERR WriteHeader();
    ERR InitNew(u32 dwCachePages, u32 dwPageSize, u32 dwCapacity, u8 btCodec);
    ERR OpenExisting(u32 dwCachePages);
    ERR SetTableCapacity(u32 dwCapacity);
    u32 CurrentPage() const { return m_dwCurPage; }
    ERR SeekPage(u32 dwPage);
    // The current page into pDst (room for its length); the current page
    // advances.
    ERR ReadPage(void* pDst);
    // dwLen bytes as the current page (appended when it is the next one);
    // the current page advances.
    ERR WritePage(const void* pSrc, u32 dwLen);
    ERR ReadPages(void* pDst, u32 dwPages);
    ERR WritePages(const void* pSrc, u32 dwPages);
    ERR Compress(const void* pSrc, u32 dwLen, void* pDst, u32* pdwDst);
    // Exactly dwLen bytes must come out of the dwSrcLen compressed ones.
    ERR Decompress(const void* pSrc, u32 dwSrcLen, void* pDst, u32 dwLen);

    // The page cache (pages held uncompressed, changed ones written back).
    ERR SetCache(u32 dwPages);
    ERR ReadPageCached(u32 dwPage, void* pDst);
    ERR WritePageCached(u32 dwPage, const void* pSrc, u32 dwLen);
    ERR FlushCacheEntry(u32 dwEntry);
    ERR FlushCache();
    ERR FreeCache();
    ERR LockCache();
    void UnlockCache();
    u8* CacheEntryAddress(u32 dwEntry) const;

    // Hands the media back to the caller: the destructor leaves it alone.
    CFile* TakeMedia();

    BOOL IsValid() const { return m_bValid; }
    u32 GetPageSize() const { return m_dwPageSize; }
    u32 GetCapacity() const { return m_dwCapacity; }
    u32 GetPagesUsed() const { return m_dwPagesUsed; }
    u8 GetCodec() const { return m_btCodec; }
    u32 GetDataStart() const { return m_dwDataStart; }
    u32 GetPageOffset(u32 dwPage) const { return dwPage < m_dwCapacity ? m_pdwTable[dwPage] : 0; }

private:
    struct TCacheEntry {
        u32 dwPage;
        u32 dwLen;   // uncompressed length
        u16 wUse;    // use count, at most 0xFFFF
        u8 btState;  // 0 free, CACHE_VALID, CACHE_CHANGED, CACHE_FAILED
    };
    static constexpr u8 CACHE_VALID = 1, CACHE_CHANGED = 3, CACHE_FAILED = 4;

    BOOL IsReadOnly() const { return !(m_wOpenMode & FM_WRITE); }
    // Uncompressed length of page p of the contents.
    u32 PageLength(u32 p) const;
    // The compressed bytes of page p: offset and length.
    ERR PageExtent(u32 p, u32* pdwOffset, u32* pdwLen);
    // A buffer of at least dwBytes from the pointer pool.
    ERR Reserve(u8** ppBuf, u32* pdwHave, u32 dwBytes);
    // Page p whole into pDst / from pSrc, through the cache when there is one.
    ERR LoadPage(u32 p, void* pDst);
    ERR StorePage(u32 p, const void* pSrc, u32 dwLen);
    // Walks dwCount bytes from the position: runs of whole pages go to
    // whole(page, pages, bytes done, moved out), partial pages to
    // part(page, offset, count, bytes done, moved out).
    template <class Whole, class Part>
    ERR Walk(u32 dwCount, u32* pdwDone, Whole whole, Part part);
    // Runs io (whole pages from the current one) after seeking to page p;
    // *pMoved is the bytes of the pages passed, also when io stopped early.
    template <class Io>
    ERR AtPages(u32 p, u32* pMoved, Io io);
    ERR CutMedia(u32 dwEnd);
    ERR WriteZeros(u32 dwCount);
    // The cache entry to hold page p: its own, else a victim (flushed).
    ERR CacheSlot(u32 p, u32* pdwEntry, BOOL* pbHit);
    void FreeBuffers();

    u16 m_wOpenMode = 0;
    BOOL m_bValid = FALSE;
    u32 m_dwPos = 0;
    u32 m_dwSize = 0;
    u32 m_dwPageSize = 0;
    u32 m_dwCapacity = 0;
    u32 m_dwPagesUsed = 0;
    u8 m_btCodec = LZP_CODEC;
    u32 m_dwCurPage = 0;
    u32 m_dwDataStart = 0;
    BOOL m_bDirty = FALSE;
    u32* m_pdwTable = nullptr;
    u8* m_pWork = nullptr;  // one uncompressed page
    u32 m_dwWork = 0;
    u8* m_pPacked = nullptr;  // compressed bytes of one page
    u32 m_dwPacked = 0;

    HMEM m_hCache = 0;
    u32 m_dwCachePages = 0;
    TCacheEntry* m_pCache = nullptr;
    u32 m_nCacheLocks = 0;
    u8* m_pCacheAddr = nullptr;
};

// Opens any path through the file layer and hands it out as a paged file
// when it is one (or the media is empty and writable), else as it is.
class CPagedLzssService : public CFileService {
    DECLARE_CLASS(CPagedLzssService, kClsPagedLzssService)
public:
    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
};

inline constexpr char LZSS_PREFIX[] = "LZSS:";
// Mounts a new service under "LZSS:" / unmounts and deletes it.
ERR MountLzss();
ERR UnmountLzss();
