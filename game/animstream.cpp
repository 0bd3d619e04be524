/*
 * Reads an animation as a chain of key frames with delta frames between them, and keeps one 8-bit
 * bitmap up to date with the time asked for. NextFrame and SeekFrame both end in Go, which jumps
 * along the keys where it can and then applies deltas forwards until the frame covers the time.
 * ReadFrame unpacks each record with the run-length codec at the top. The record buffer is shared
 * by the streams and is filled and used up within one ReadFrame. A read error is held in m_err and
 * stops further reads until a seek overwrites it.
 */
#include "game/animstream.h"

#include <cstring>

#include "srclib/core/memalloc.h"
#include "srclib/files/blockcache.h"
#include "srclib/files/memfile.h"

u8* g_pAnimFrameBuffer = nullptr;
u32 g_dwAnimCacheSize = 32768;
u32 g_dwAnimTotalBytes = 0;
u32 g_dwAnimTotalFrames = 0;
u32 g_dwAnimMaxFrameSize = 0;
u32 g_dwAnimSkippedFrames = 0;
extern u32 g_dwAnimReadLimit;

void FreeAnimFrameBuffer()
{
    // Streams copy this pointer when they are built, so the buffer may go only after the last of
    // them.
    g_pPtrPool->Free(g_pAnimFrameBuffer);
    g_pAnimFrameBuffer = nullptr;
}

// ---- RLE codec -------------------------------------------------------------

namespace {

constexpr u32 kMaxRun = 130;
constexpr u32 kMinRun = 3;
constexpr u32 kMaxLiteral = 128;

// Walks the control bytes only: true when every row is filled exactly and
// nothing is read past size.
bool RleCheck(const u8* data, u32 size, u32 width, u32 height)
{
    u32 pos = 0;
    for (u32 y = 0; y < height; ++y) {
        u32 left = width;
        while (left) {
            if (pos >= size)
                return false;
            const u8 c = data[pos++];
            u32 n;
            u32 bytes;
            if (c < 0x80) {
                n = c + kMinRun;
                bytes = 1;
            } else {
                n = 256u - c;
                bytes = n;
            }
            // pos is at most size here, so the subtraction cannot wrap.
            if (n > left || bytes > size - pos)
                return false;
            pos += bytes;
            left -= n;
        }
    }
    return true;
}

}  // namespace

// The data is checked in full before the first pixel is written, so a record refused by the check
// leaves the frame as it was. Pixels of the transparent value keep what the frame showed before,
// which lets a delta change only part of a picture.
ERR RleDecodeFrame(CBitmap* frame, const u8* data, u32 size, i32 transparent)
{
    if (!frame || frame->GetFormat() != PF_8 || !frame->HasBits())
        return BADPARAMS;
    const u32 width = static_cast<u32>(frame->GetWidth());
    const u32 height = static_cast<u32>(frame->GetHeight());
    if (!RleCheck(data, size, width, height))
        return INVALIDFORMAT;
    u8* block = frame->LockBits();
    if (!block)
        return LOCKFAIL;
    u8* row = frame->TopRow(block);
    const ptrdiff_t pitch = frame->GetPitch();
    const u8* src = data;
    if (transparent == ANIM_NO_TRANSPARENT) {
        for (u32 y = 0; y < height; ++y, row += pitch) {
            u8* out = row;
            u8* const end = row + width;
            while (out < end) {
                const u8 c = *src++;
                if (c < 0x80) {
                    const u32 n = c + kMinRun;
                    std::memset(out, *src++, n);
                    out += n;
                } else {
                    const u32 n = 256u - c;
                    std::memcpy(out, src, n);
                    src += n;
                    out += n;
                }
            }
        }
    } else {
        const u8 t = static_cast<u8>(transparent);
        for (u32 y = 0; y < height; ++y, row += pitch) {
            u8* out = row;
            u8* const end = row + width;
            while (out < end) {
                const u8 c = *src++;
                if (c < 0x80) {
                    const u32 n = c + kMinRun;
                    const u8 v = *src++;
                    if (v != t)
                        std::memset(out, v, n);
                    out += n;
                } else {
                    const u32 n = 256u - c;
                    // Written back whole, the old pixel where the new one
                    // is transparent: a select the compiler makes vector
                    // blends of, where a skipped store mispredicts.
                    for (u32 i = 0; i < n; ++i) {
                        const u8 v = src[i];
                        out[i] = v == t ? out[i] : v;
                    }
                    src += n;
                    out += n;
                }
            }
        }
    }
    frame->UnlockBits();
    return ERR_NOERR;
}

// The worst case is a row of literals: the pixels plus one control byte for every 128 begun, so
// 300 pixels need at most 303 bytes. Runs do not raise it: one takes 2 bytes for at least 3
// pixels, which pays for the control byte of the stretch after it.
u32 RleEncodeBound(u32 width, u32 height)
{
    return (width + (width + kMaxLiteral - 1) / kMaxLiteral) * height;
}

// The best case, rows made of runs of up to 130: 320 pixels take 3 runs of 2 bytes, so 200 such
// rows need 1200 bytes.
u64 RleMinimumSize(u32 width, u32 height)
{
    return static_cast<u64>((width + kMaxRun - 1) / kMaxRun) * 2 * height;
}

// out must hold RleEncodeBound bytes, as its end is not tested here. The row 1 1 2 2 2 2 becomes
// FE 01 01 for the two literals and 01 02 for the run of four.
ERR RleEncodeFrame(CBitmap* frame, u8* out, u32* outSize)
{
    if (!frame || frame->GetFormat() != PF_8 || !frame->HasBits() || !out || !outSize)
        return BADPARAMS;
    u8* block = frame->LockBits();
    if (!block)
        return LOCKFAIL;
    const u32 width = static_cast<u32>(frame->GetWidth());
    const u32 height = static_cast<u32>(frame->GetHeight());
    const u8* row = frame->TopRow(block);
    const ptrdiff_t pitch = frame->GetPitch();
    u8* dst = out;
    for (u32 y = 0; y < height; ++y, row += pitch) {
        u32 litStart = 0;
        u32 litLen = 0;
        // An empty stretch must write nothing: 256 - 0 cut to a byte is 0, which would read as a
        // run of three.
        auto flush = [&] {
            if (!litLen)
                return;
            *dst++ = static_cast<u8>(256u - litLen);
            std::memcpy(dst, row + litStart, litLen);
            dst += litLen;
            litLen = 0;
        };
        u32 x = 0;
        while (x < width) {
            u32 n = 1;
            while (x + n < width && n < kMaxRun && row[x + n] == row[x])
                ++n;
            if (n >= kMinRun) {
                flush();
                *dst++ = static_cast<u8>(n - kMinRun);
                *dst++ = row[x];
                x += n;
                continue;
            }
            // A short run joins the literal stretch byte by byte, so that a
            // stretch never passes 128 bytes.
            for (u32 i = 0; i < n; ++i) {
                if (litLen == kMaxLiteral)
                    flush();
                if (!litLen)
                    litStart = x + i;
                ++litLen;
            }
            x += n;
        }
        // Stretches end with the row, as RleCheck demands.
        flush();
    }
    frame->UnlockBits();
    *outSize = static_cast<u32>(dst - out);
    return ERR_NOERR;
}

// ---- CAnimStream -----------------------------------------------------------

CAnimStream::CAnimStream() : m_dwCacheSize(g_dwAnimCacheSize)
{
    // The first stream allocates for those after it. When that fails m_pBuffer is null, and
    // OpenFile answers ALLOCFAIL instead of reading the header.
    if (!g_pAnimFrameBuffer)
        g_pAnimFrameBuffer = static_cast<u8*>(g_pPtrPool->Alloc(ANIM_BUFFER_SIZE));
    m_pBuffer = g_pAnimFrameBuffer;
}

CAnimStream::~CAnimStream()
{
    delete m_pFile;
    DeleteFrame(true);
    CloseIndexFile();
}

// The bitmap deletes the palette it points to, so one of the two must let go first: the bitmap,
// when the palette is kept for the next frame, or the reader, when both go. A palette without a
// bitmap is deleted directly.
void CAnimStream::DeleteFrame(bool withPalette)
{
    if (m_pFrame) {
        if (!withPalette)
            m_pFrame->m_pPalette = nullptr;
        else
            m_pPalette = nullptr;  // the bitmap deletes it
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    if (withPalette) {
        delete m_pPalette;
        m_pPalette = nullptr;
    }
}

void CAnimStream::Close()
{
    DeleteFrame(false);
    // Without this a time inside the shown frame would answer true with
    // no bitmap at all.
    m_dwCurrent = 0xFFFFFFFF;
}

void CAnimStream::CloseIndexFile()
{
    delete m_pIndexFile;
    m_pIndexFile = nullptr;
}

// The opened file, or null with the open's error.
static CFile* OpenPath(const char* path, u16 mode, ERR* err)
{
    *err = ERR_NOERR;
    CFile* file = g_pfnFileOpen(path, mode, err);
    // Callers get either a file and no error or null and an error, never a mixture.
    if (file && *err) {
        delete file;
        file = nullptr;
    }
    if (!file && !*err)
        *err = ERR_FILE;
    return file;
}

// The whole file as a memory copy that owns it, or null (the file deleted).
static CFile* MemoryCopy(CFile* file)
{
    CFile* mem = new (std::nothrow) CMemFile(file, TRUE, FALSE, 1024);
    if (!mem) {
        delete file;
        return nullptr;
    }
    if (!mem->m_bOpen) {
        delete mem;
        return nullptr;
    }
    return mem;
}

ERR CAnimStream::Open(const char* path)
{
    Close();
    delete m_pFile;
    m_pFile = nullptr;
    ERR err;
    CFile* file = OpenPath(path, FM_READ | FM_SHAREREAD, &err);
    return file ? OpenFile(file) : err;
}

// Takes over the file whatever the result; a failure deletes it. With a cache size of 32768 a file
// of 100000 bytes is read through a block cache, and one of 20000 is copied to memory whole. With
// a cache size of 0 a file that has content is read directly.
ERR CAnimStream::OpenFile(CFile* file)
{
    Close();
    delete m_pFile;
    m_pFile = nullptr;
    m_err = ERR_NOERR;
    const u32 size = file->GetSize();
    if (size > m_dwCacheSize) {
        if (m_dwCacheSize) {
            CFile* cached = new (std::nothrow) CBlockCacheFile(file, m_dwCacheSize, 1, FALSE, 0, 0xFFFFFFFF, TRUE);
            if (!cached) {
                delete file;
                return ALLOCFAIL;
            }
            if (!cached->m_bOpen) {
                delete cached;
                return ALLOCFAIL;
            }
            file = cached;
        }
    } else {
        m_dwCacheSize = size;
        file = MemoryCopy(file);
        if (!file)
            return ALLOCFAIL;
    }
    m_pFile = file;
    // A refused file is not kept: later calls find no file and answer false.
    ERR e = m_pBuffer ? ReadHeader() : ALLOCFAIL;
    if (e) {
        delete m_pFile;
        m_pFile = nullptr;
        m_err = e;
    }
    return e;
}

ERR CAnimStream::ReadHeader()
{

    u8 head[ANIM_HEADER_SIZE];
    if (ERR e = ReadExact(m_pFile, head, sizeof head))
        return e;
    if (head[0] != 'R' || head[1] != 'L' || head[2] != 'M')
        return INVALIDFORMAT;
    const u16 w = ReadU16LE(head + 4);
    const u16 h = ReadU16LE(head + 6);
    // A frame that no record of the shared buffer can hold is refused
    // before anything is allocated for it.
    if (!w || !h || w > 0x7FF0 || h > 0x7FFF || RleMinimumSize(w, h) > ANIM_BUFFER_SIZE)
        return INVALIDFORMAT;
    // The limits above keep both within i16, which the casts for the rectangle and the bitmap rely
    // on.
    m_wWidth = w;
    m_wHeight = h;
    m_dwLength = ReadU32LE(head + 8);
    m_rcDirty = {0, 0, static_cast<i16>(w - 1), static_cast<i16>(h - 1)};

    // Close keeps the palette, so a second file opened by the same stream refills it.
    if (!m_pPalette) {
        m_pPalette = new (std::nothrow) CPalette;
        if (!m_pPalette)
            return ALLOCFAIL;
    }
    if (ERR e = m_pPalette->SetSize(256))
        return e;
    u8 colors[1024];
    if (ERR e = ReadExact(m_pFile, colors, sizeof colors))
        return e;
    for (u32 i = 0; i < 256; ++i) {
        const TColorRec c{colors[4 * i], colors[4 * i + 1], colors[4 * i + 2], colors[4 * i + 3]};
        m_pPalette->SetEntry(i, &c);
    }
    m_dwNextKeyOffset = 0;
    m_dwNextKeyTime = 0;
    m_dwNextTime = 0;
    // Stands for no frame shown: a position below it sends the first Go down the path of a
    // backward jump, which reads the first key.
    m_dwCurrent = 0xFFFFFFFF;
    m_bChanged = 1;
    return ERR_NOERR;
}

ERR CAnimStream::OpenIndexFile(const char* path)
{
    ERR err;
    CFile* file = OpenPath(path, FM_READ, &err);
    return file ? OpenIndexFromFile(file) : err;
}

ERR CAnimStream::OpenIndexFromFile(CFile* file)
{
    CloseIndexFile();
    m_pIndexFile = MemoryCopy(file);
    return m_pIndexFile ? ERR_NOERR : ERR_UNKNOWN;
}

// A short read counts as an error, so callers may parse the buffer without looking at a count.
ERR CAnimStream::ReadExact(CFile* file, void* buf, u32 count)
{
    u32 got = 0;
    ERR e = file->Read(buf, count, &got);
    if (!e && got != count)
        e = ERR_EOF;
    return e;
}

// m_err is overwritten with success too. That is how a jump clears a held error; ReadKey,
// ReadDelta and ReadFrame return at once while one is set.
ERR CAnimStream::SeekMain(u32 pos)
{
    m_err = m_pFile->Seek(static_cast<i32>(pos), 0);
    return m_err;
}

// Scales, then loops, then clamps. With scale 3/2 and length 1000, t = 700 gives 1050, which loops
// to 50 or is clamped to 1000.
u32 CAnimStream::Position(u32 t) const
{
    u32 p = m_dwScaleNum * t;
    // A zero denominator would divide by zero: the scale is then the
    // numerator alone.
    if (m_dwScaleDen)
        p /= m_dwScaleDen;
    if (m_bLooping && m_dwLength)
        p %= m_dwLength;
    return p < m_dwLength ? p : m_dwLength;
}

// base is the time of the key itself. The record's first field is a duration added to it, while
// the next key's time is absolute, with 0 for no further key. The main file is left at the frame
// data behind the record.
ERR CAnimStream::ReadKey(CFile* file, u32 base, u32* dataSize)
{
    if (m_err)
        return m_err;
    u8 rec[ANIM_KEY_RECORD];
    if ((m_err = ReadExact(file, rec, sizeof rec)))
        return m_err;
    const u32 size = ReadU32LE(rec + 4);
    const u32 nextTime = ReadU32LE(rec + 12);
    m_dwNextTime = base + ReadU32LE(rec);
    m_dwNextKeyOffset = ReadU32LE(rec + 8);
    m_dwNextKeyTime = nextTime;
    *dataSize = size;
    // Key times must advance, or a jump would follow the chain forever.
    if (size > ANIM_BUFFER_SIZE || (file == m_pFile && nextTime && nextTime <= base)) {
        // Zero ends the chain, so Go does not follow this record later. The index is spared the
        // test of advancing times because it is read in sequence and runs out by itself.
        m_dwNextKeyTime = 0;
        m_err = INVALIDFORMAT;
    }
    return m_err;
}

// start is the time at which the delta takes effect. Its rectangle is only joined to m_rcDirty and
// does not limit the decoding, which covers the full frame.
ERR CAnimStream::ReadDelta(u32 start)
{
    if (m_err)
        return m_err;
    u8 rec[ANIM_DELTA_RECORD];
    if ((m_err = ReadExact(m_pFile, rec, sizeof rec)))
        return m_err;
    TRect rc{static_cast<i16>(ReadU16LE(rec)), static_cast<i16>(ReadU16LE(rec + 2)),
             static_cast<i16>(ReadU16LE(rec + 4)), static_cast<i16>(ReadU16LE(rec + 6))};
    // An empty rectangle is replaced, not joined: 0, 0, -1, -1 joined with 50, 50, 60, 60 would
    // stretch to the corner at 0, 0. Deltas applied in one Go add up, so the area of skipped ones
    // is redrawn too.
    if (m_rcDirty.right < m_rcDirty.left || m_rcDirty.bottom < m_rcDirty.top) {
        m_rcDirty = rc;
    } else {
        if (rc.left < m_rcDirty.left)
            m_rcDirty.left = rc.left;
        if (rc.top < m_rcDirty.top)
            m_rcDirty.top = rc.top;
        if (rc.right > m_rcDirty.right)
            m_rcDirty.right = rc.right;
        if (rc.bottom > m_rcDirty.bottom)
            m_rcDirty.bottom = rc.bottom;
    }
    m_dwNextTime = start + ReadU32LE(rec + 12);
    return ReadFrame(ReadU32LE(rec + 16), static_cast<i32>(ReadU32LE(rec + 8)));
}

// The main file must stand at the record's data. The bitmap is made on first use and again after
// Close; records are drawn over it, so a delta is right only on top of the frame before it.
ERR CAnimStream::ReadFrame(u32 size, i32 transparent)
{
    if (m_err)
        return m_err;
    if (size > ANIM_BUFFER_SIZE || !m_pBuffer)
        return m_err = INVALIDFORMAT;
    if (!m_pFrame) {
        m_pFrame = new (std::nothrow) CBitmap;
        if (!m_pFrame)
            return m_err = ALLOCFAIL;
        if ((m_err = m_pFrame->Create(static_cast<i16>(m_wWidth), static_cast<i16>(m_wHeight), PF_8, m_pPalette))) {
            m_pFrame->m_pPalette = nullptr;  // the palette stays the reader's
            delete m_pFrame;
            m_pFrame = nullptr;
            return m_err;
        }
    }
    if ((m_err = ReadExact(m_pFile, m_pBuffer, size)))
        return m_err;
    if (size > g_dwAnimMaxFrameSize)
        g_dwAnimMaxFrameSize = size;
    // Go measures its read limit by this total, so it is more than a statistic.
    g_dwAnimTotalBytes += size;
    ++g_dwAnimTotalFrames;
    if (RleDecodeFrame(m_pFrame, m_pBuffer, size, transparent))
        return m_err = INVALIDFORMAT;
    m_bChanged = 1;
    return ERR_NOERR;
}

bool CAnimStream::NextFrame(u32 t)
{
    return Go(t, false);
}

bool CAnimStream::SeekFrame(u32 t)
{
    if (!m_pIndexFile)
        return false;
    return Go(t, true);
}

// False means the end, an error or no open file. With keys at 0 and 5000 and frames of 100 each, p
// = 5200 jumps to the key at 5000 and applies the deltas of 5100 and 5200, the first of which
// counts as skipped.
bool CAnimStream::Go(u32 t, bool viaIndex)
{
    m_bChanged = 0;
    if (!m_pFile)
        return false;
    const u32 p = Position(t);
    // The length grows when the last frame read ends after it; p above was still worked out with
    // the old one.
    if (m_dwNextTime > m_dwLength)
        m_dwLength = m_dwNextTime;
    // A held read error is answered until a jump clears it.
    if (!m_err && m_dwCurrent <= p && p < m_dwNextTime)
        return true;
    m_rcDirty = {0, 0, -1, -1};
    const u32 startBytes = g_dwAnimTotalBytes;
    bool key = false;
    u32 keySize = 0;
    // Deltas lead only forwards, so an earlier time, a loop's wrap included, starts over from the
    // first key.
    if (p < m_dwCurrent) {
        if (viaIndex && m_dwCurrent != 0xFFFFFFFF)
            return true;  // the index is read forwards only
        if (viaIndex) {
            // Nothing shown yet: the index's first record is the first key.
            if ((m_err = m_pIndexFile->Seek(0, 0)))
                return false;
            if (ReadKey(m_pIndexFile, 0, &keySize))
                return false;
            m_dwKeyDataPos = ANIM_FIRST_KEY + ANIM_KEY_RECORD;
        } else {
            if (SeekMain(ANIM_FIRST_KEY) || ReadKey(m_pFile, 0, &keySize))
                return false;
        }
        m_dwCurrent = 0;
        key = true;
    }
    // Only the records of the keys passed are read; picture data is read for the last one reached
    // alone.
    while (m_dwNextKeyTime && m_dwNextKeyTime <= p) {
        m_dwCurrent = m_dwNextKeyTime;
        if (viaIndex) {
            // Saved first, as ReadKey replaces m_dwNextKeyOffset with the offset of the key after
            // this one.
            const u32 offset = m_dwNextKeyOffset;
            if (ReadKey(m_pIndexFile, m_dwCurrent, &keySize))
                return false;
            m_dwKeyDataPos = offset + ANIM_KEY_RECORD;
        } else if (SeekMain(m_dwNextKeyOffset) || ReadKey(m_pFile, m_dwCurrent, &keySize)) {
            return false;
        }
        key = true;
    }
    if (key) {
        if (viaIndex && SeekMain(m_dwKeyDataPos))
            return false;
        // The result needs no test: m_err holds a failure, and the loop below answers false for
        // it.
        ReadFrame(keySize, ANIM_NO_TRANSPARENT);
        m_rcDirty = {0, 0, static_cast<i16>(m_wWidth - 1), static_cast<i16>(m_wHeight - 1)};
    }
    for (;;) {
        if (p < m_dwNextTime)
            return !m_err;
        m_dwCurrent = m_dwNextTime;
        // The last frame stays in the bitmap; only the answer tells that the run is over.
        if (m_dwCurrent >= m_dwLength)
            return false;
        if (ReadDelta(m_dwCurrent))
            return false;
        if (m_dwNextTime <= p)
            ++g_dwAnimSkippedFrames;
        // Bounds the reading of one call. The frame may still lie before p, but m_dwCurrent and
        // m_dwNextTime are kept, so a later call goes on from here.
        if (g_dwAnimTotalBytes - startBytes >= g_dwAnimReadLimit)
            return true;
    }
}
