#include "srclib/gfx/bmp.h"

#include <cstdlib>

#include "srclib/core/primitives.h"
#include "srclib/files/lzssfunc.h"
#include "srclib/files/replacefile.h"

namespace {

// The compression code of LZSS pixels is written as these four characters in
// file order, as the compressed files' own signature is. Whether the code
// was ever meant as the number 'LZSS' (which would put "SSZL" into the file)
// is not settled, so the reader takes both orders.
constexpr u8 kLzssCode[4] = {'L', 'Z', 'S', 'S'};
#ifndef VARIANT_SETUP
// The installer's variant reads no LZSS pixels.
constexpr u8 kLzssCodeSwapped[4] = {'S', 'S', 'Z', 'L'};
constexpr u8 kDefaultLzssMode = 0xC4;
// In front of the compressed bytes of an LZSS pixel handle: compressed size,
// pixel data size, mode.
constexpr u32 kLzssHead = 12;
// One LZSS token of at least 16 bits yields at most 33 bytes, so a stream
// cannot give more than this many bytes per byte (plus one last token).
constexpr u64 kLzssMaxGrowth = 17;
constexpr u64 kLzssMaxTail = 64;
#endif

// Compression codes of the format that this reader knows by number.
constexpr u32 kBiRle8 = 1;
constexpr u32 kBiRle4 = 2;
constexpr u32 kBiBitfields = 3;
// The bit masks of 16-bit pixels: red, green, blue.
constexpr u32 kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr u32 kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr u32 kMaskBytes = 12;
// Where a 40-byte info header keeps none, the masks follow it; longer
// headers hold them from this offset on.
constexpr u32 kMaskOffset = 40;

constexpr u16 kBmpReadMode = FM_READ | FM_SHAREREAD | FM_SHAREWRITE;
constexpr u16 kBmpWriteMode = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;

u32 BytesLeft(CFile* pFile)
{
    u32 size = pFile->GetSize(), pos = pFile->GetPos();
    return size > pos ? size - pos : 0;
}

i16 FormatOfBits(u32 bits)
{
    switch (bits) {
    case 8: return PF_8;
    case 16: return PF_555;
    case 24: return PF_24;
    default: return PF_NONE;
    }
}

// What the headers say, checked.
struct TBmpInfo {
    i16 width;
    i16 height;
    i16 bits;
    i16 format;
    i16 layout;
    u32 rowBytes;
    u32 colors;       // colour-table entries
    bool lzss;
    u32 packedSize;   // LZSS: the compressed byte count
    u32 mode;         // LZSS: the mode field
};

ERR ReadHeaders(CFile* pFile, TBmpInfo* pInfo)
{
    // Both headers in one read; a file too short for them is judged by what
    // it has, so that a wrong signature or a short info header is named as
    // such.
    u8 head[BMP_FILEHEADER + BMP_MAXINFOHEADER];
    u32 got = 0;
    if (ERR err = pFile->Read(head, BMP_FILEHEADER + BMP_INFOHEADER, &got))
        return err;
    if (got >= 2 && !((head[0] == 'B' && head[1] == 'M') || (head[0] == 'M' && head[1] == 'B')))
        return BMP_BADFILEFORMAT;
    const u8* fh = head;
    u8* ih = head + BMP_FILEHEADER;
    // The 12-byte core header and anything shorter than the 40 bytes whose
    // fields are read here are another format.
    u32 infoSize = got >= BMP_FILEHEADER + 4 ? ReadU32LE(ih) : BMP_INFOHEADER;
    if (infoSize < BMP_INFOHEADER || infoSize > BMP_MAXINFOHEADER)
        return BMP_BADFILEFORMAT;
    if (got < BMP_FILEHEADER + BMP_INFOHEADER)
        return ERR_EOF;
    if (infoSize > BMP_INFOHEADER)
        if (ERR err = FSReadAll(pFile, ih + BMP_INFOHEADER, infoSize - BMP_INFOHEADER))
            return err;

    i32 width = ReadI32LE(ih + 4), height = ReadI32LE(ih + 8);
    u32 bits = ReadU16LE(ih + 14);
    // The bitmap's sizes are 16-bit.
    if (width < 1 || width > BMP_MAXSIZE || height < -BMP_MAXSIZE || height > BMP_MAXSIZE || height == 0)
        return BMP_BADFILEFORMAT;
    pInfo->format = FormatOfBits(bits);
    if (pInfo->format == PF_NONE)
        return BMPBADTYPE;
    // Run-length pixels read as plain rows would be garbage, and there is no
    // decoder for them here.
    const u32 compression = ReadU32LE(ih + 16);
    if (compression == kBiRle8 || compression == kBiRle4)
        return BMPBADTYPE;
    // 16-bit pixels are 5-5-5 unless masks say otherwise.
    bool masksBehind = false;
    if (bits == 16 && compression == kBiBitfields) {
        const u8* m = ih + kMaskOffset;
        u8 behind[kMaskBytes];
        if (infoSize < kMaskOffset + kMaskBytes) {
            if (ERR err = FSReadAll(pFile, behind, kMaskBytes))
                return err;
            m = behind;
            masksBehind = true;
        }
        const u32 masks[3] = {ReadU32LE(m), ReadU32LE(m + 4), ReadU32LE(m + 8)};
        if (MemCmp(masks, kMasks565, sizeof masks) == 0)
            pInfo->format = PF_565;
        else if (MemCmp(masks, kMasks555, sizeof masks) != 0)
            return BMPBADTYPE;
    }
    pInfo->width = static_cast<i16>(width);
    pInfo->height = static_cast<i16>(std::abs(height));
    pInfo->bits = static_cast<i16>(bits);
    pInfo->layout = height < 0 ? BL_FORWARD : BL_BACKWARD;
    pInfo->rowBytes = BitmapRowBytes(bits, static_cast<u32>(width));
    // The bitmap's pitch is 16-bit as well (CBitmap::Create refuses the same).
    if (pInfo->rowBytes > 0x7FFF)
        return BADPARAMS;

    // The colour table is whatever lies between the headers and the pixels.
    u32 offset = ReadU32LE(fh + 10);
    if (offset < BMP_FILEHEADER + infoSize)
        return BMP_BADFILEFORMAT;
    pInfo->colors = (offset - BMP_FILEHEADER - infoSize) / 4;
    // Masks behind the header stand where the colour table would.
    if (masksBehind)
        pInfo->colors = pInfo->colors > kMaskBytes / 4 ? pInfo->colors - kMaskBytes / 4 : 0;
    if (bits == 8 && pInfo->colors > 256)
        return BMP_BADFILEFORMAT;

    pInfo->lzss = false;
#ifndef VARIANT_SETUP
    pInfo->lzss = MemCmp(ih + 16, kLzssCode, 4) == 0 || MemCmp(ih + 16, kLzssCodeSwapped, 4) == 0;
#endif
    pInfo->packedSize = ReadU32LE(ih + 20);
    pInfo->mode = ReadU32LE(ih + 24);
    return ERR_NOERR;
}

// The fields of the bitmap as Create sets them, without a pixel block.
void SetFields(CBitmap* pBitmap, const TBmpInfo& info)
{
    pBitmap->m_nWidth = info.width;
    pBitmap->m_nHeight = info.height;
    pBitmap->m_nBitsPerPixel = info.bits;
    pBitmap->m_nFormat = info.format;
    pBitmap->m_nPitch = static_cast<i16>(info.layout * static_cast<i32>(info.rowBytes));
    pBitmap->m_dwSize = info.rowBytes * static_cast<u32>(info.height);
}

ERR ReadPalette(CFile* pFile, u32 dwColors, CPalette** ppPalette)
{
    auto* pPalette = new CPalette;
    if (!pPalette)
        return NOTENOUGHMEM;
    ERR err = pPalette->SetSize(dwColors);
    if (!err) {
        TLockedBlock entries(pPalette->m_hColors);
        err = entries ? FSReadAll(pFile, entries.get(), 4 * dwColors) : LOCKFAIL;
    }
    if (err) {
        delete pPalette;
        return err;
    }
    *ppPalette = pPalette;
    return ERR_NOERR;
}

#ifndef VARIANT_SETUP
ERR ReadLzssPixels(CFile* pFile, CBitmap* pBitmap, const TBmpInfo& info)
{
    u32 packed = info.packedSize;
    if (packed > BytesLeft(pFile))
        return ERR_EOF;
    if (pBitmap->m_dwSize > kLzssMaxGrowth * packed + kLzssMaxTail)
        return BMP_BADFILEFORMAT;
    HMEM h = HAlloc(packed + kLzssHead);
    if (!h)
        return BMPNOMEM;
    u8* p = static_cast<u8*>(HLock(h));
    if (!p) {
        HFree(h);
        return LOCKFAIL;
    }
    WriteU32LE(p, packed);
    WriteU32LE(p + 4, pBitmap->m_dwSize);
    WriteU32LE(p + 8, info.mode ? info.mode : kDefaultLzssMode);
    ERR err = FSReadAll(pFile, p + kLzssHead, packed);
    HUnlock(h);
    THandleInfo rec;
    if (!GetHandleInfo(g_hHandleInfo, h - 1, &rec)) {
        HFree(h);
        return LOCKFAIL;
    }
    rec.pfnLoad = BMPLzssCallback;
    SetHandleInfo(g_hHandleInfo, g_dwHandleInfoCount, h - 1, &rec);
    pBitmap->m_hBits = h;
    return err;
}
#endif

ERR ReadBitmap(CFile* pFile, BOOL bHeaderOnly, CBitmap** ppBitmap)
{
    TBmpInfo info;
    if (ERR err = ReadHeaders(pFile, &info))
        return err;

    CPalette* pPalette = nullptr;
    if (info.colors && !bHeaderOnly) {
        if (info.bits == 8) {
            if (ERR err = ReadPalette(pFile, info.colors, &pPalette))
                return err;
        } else {
            if (4 * info.colors > BytesLeft(pFile))
                return ERR_EOF;
            if (ERR err = pFile->Seek(static_cast<i32>(4 * info.colors), 1))
                return err;
        }
    }

    auto* pBitmap = new CBitmap;
    if (!pBitmap) {
        delete pPalette;
        return NOTENOUGHMEM;
    }
    ERR err = ERR_NOERR;
    if (bHeaderOnly) {
        SetFields(pBitmap, info);
#ifndef VARIANT_SETUP
    } else if (info.lzss) {
        SetFields(pBitmap, info);
        pBitmap->m_pPalette = pPalette;
        err = ReadLzssPixels(pFile, pBitmap, info);
#endif
    } else {
        u32 size = info.rowBytes * static_cast<u32>(info.height);
        // Nothing is allocated for pixels the file cannot hold.
        if (size > BytesLeft(pFile)) {
            delete pPalette;
            err = ERR_EOF;
        } else {
            err = pBitmap->Create(info.width, info.height, info.format, pPalette, info.layout);
        }
        if (!err) {
            TLockedBlock bits(pBitmap->m_hBits);
            err = bits ? FSReadAll(pFile, bits.get(), size) : LOCKFAIL;
        }
    }
    if (err) {
        delete pBitmap;
        return err;
    }
    *ppBitmap = pBitmap;
    return ERR_NOERR;
}

// A 5-6-5 bitmap says so with its masks: without them every reader takes
// 16-bit pixels as 5-5-5.
bool NeedsMasks(const CBitmap* pBitmap) { return pBitmap->m_nFormat == PF_565 && pBitmap->m_nBitsPerPixel == 16; }

// Answers the bytes it put: the two headers and the masks that follow them.
u32 PutHeaders(u8* p, CBitmap* pBitmap, u32 dwColors, const u8* pCompression, u32 dwImageSize, u32 dwXRes)
{
    const bool masks = !pCompression && NeedsMasks(pBitmap);
    const u32 headBytes = BMP_FILEHEADER + BMP_INFOHEADER + (masks ? kMaskBytes : 0);
    const u32 offset = headBytes + 4 * dwColors;
    MemSet(p, 0, BMP_FILEHEADER + BMP_INFOHEADER);
    p[0] = 'B';
    p[1] = 'M';
    WriteU32LE(p + 2, offset + pBitmap->m_dwSize);
    WriteU32LE(p + 10, offset);
    u8* ih = p + BMP_FILEHEADER;
    WriteU32LE(ih, BMP_INFOHEADER);
    WriteU32LE(ih + 4, static_cast<u32>(static_cast<i32>(pBitmap->m_nWidth)));
    i32 height = pBitmap->m_nPitch >= 0 ? -pBitmap->m_nHeight : pBitmap->m_nHeight;
    WriteU32LE(ih + 8, static_cast<u32>(height));
    WriteU16LE(ih + 12, 1);
    WriteU16LE(ih + 14, static_cast<u16>(pBitmap->m_nBitsPerPixel));
    if (pCompression) {
        MemCpy(ih + 16, pCompression, 4);
    } else if (masks) {
        WriteU32LE(ih + 16, kBiBitfields);
        for (u32 i = 0; i < 3; ++i)
            WriteU32LE(p + BMP_FILEHEADER + BMP_INFOHEADER + 4 * i, kMasks565[i]);
    }
    WriteU32LE(ih + 20, dwImageSize);
    WriteU32LE(ih + 24, dwXRes);
    WriteU32LE(ih + 32, dwColors);
    WriteU32LE(ih + 36, dwColors);
    return headBytes;
}

// The headers, the colour table and then the packed pixels when given, the
// bitmap's own pixels otherwise.
ERR WriteBitmap(CFile* pFile, CBitmap* pBitmap, const u8* pPacked, u32 dwPacked, u8 btMode)
{
    CPalette* pPalette = pBitmap->m_pPalette;
    u32 colors = pPalette ? pPalette->GetCount() : 0;
    u8 head[BMP_FILEHEADER + BMP_INFOHEADER + kMaskBytes];
    const u32 headBytes = pPacked ? PutHeaders(head, pBitmap, colors, kLzssCode, dwPacked, btMode)
                                  : PutHeaders(head, pBitmap, colors, nullptr, 0, 0);
    if (ERR err = FSWriteAll(pFile, head, headBytes))
        return err;
    if (colors) {
        TLockedBlock entries(pPalette->m_hColors);
        if (!entries)
            return LOCKFAIL;
        if (ERR err = FSWriteAll(pFile, entries.get(), 4 * colors))
            return err;
    }
    if (pPacked)
        return FSWriteAll(pFile, pPacked, dwPacked);
    TLockedBlock bits(pBitmap->m_hBits);
    if (!bits)
        return LOCKFAIL;
    return FSWriteAll(pFile, bits.get(), pBitmap->m_dwSize);
}

ERR StartWrite(CFile* pFile, CBitmap* pBitmap, i16 nLayout)
{
    if (!pFile)
        return NOBMPFILE;
    if (!pBitmap)
        return BADPARAMS;
    if (nLayout)
        return pBitmap->SetBitsLayout(nLayout);
    return ERR_NOERR;
}

struct TSaveArgs {
    CBitmap* pBitmap;
    i16 nLayout;
    bool lzss;
    u8 btMode;
};

ERR SaveWriter(CFile* pFile, void* pArg)
{
    auto* a = static_cast<TSaveArgs*>(pArg);
#ifndef VARIANT_SETUP
    if (a->lzss)
        return BMPWriteLzss(pFile, a->pBitmap, a->nLayout, a->btMode);
#endif
    return BMPWrite(pFile, a->pBitmap, a->nLayout);
}

ERR Save(const char* pPath, TSaveArgs args)
{
    // Checked before anything is written, so that a save without a bitmap
    // leaves no file behind.
    if (!args.pBitmap)
        return BADPARAMS;
    return FSWriteReplacing(pPath, kBmpWriteMode, SaveWriter, &args);
}

}  // namespace

CBitmap* BMPRead(CFile* pFile, ERR* pErr, BOOL bHeaderOnly)
{
    CBitmap* pBitmap = nullptr;
    ERR err = pFile ? ReadBitmap(pFile, bHeaderOnly, &pBitmap) : NOBMPFILE;
    if (pErr)
        *pErr = err;
    return pBitmap;
}

CBitmap* BMPLoad(const char* pPath, ERR* pErr, BOOL bHeaderOnly)
{
    ERR err = ERR_FILE;
    CFile* pFile = g_pfnFileOpen(pPath, kBmpReadMode, &err);
    if (!pFile) {
        if (pErr)
            *pErr = err ? err : ERR_FILE;
        return nullptr;
    }
    CBitmap* pBitmap = BMPRead(pFile, pErr, bHeaderOnly);
    delete pFile;
    return pBitmap;
}

ERR BMPWrite(CFile* pFile, CBitmap* pBitmap, i16 nLayout)
{
    if (ERR err = StartWrite(pFile, pBitmap, nLayout))
        return err;
    return WriteBitmap(pFile, pBitmap, nullptr, 0, 0);
}

ERR BMPSave(const char* pPath, CBitmap* pBitmap, i16 nLayout)
{
    return Save(pPath, {pBitmap, nLayout, false, 0});
}

ERR BMPGetSize(const char* pPath, u16* pwWidth, u16* pwHeight)
{
    ERR err = ERR_NOERR;
    CBitmap* pBitmap = BMPLoad(pPath, &err, TRUE);
    if (!pBitmap)
        return err;
    if (pwWidth)
        *pwWidth = static_cast<u16>(pBitmap->m_nWidth);
    if (pwHeight)
        *pwHeight = static_cast<u16>(pBitmap->m_nHeight);
    delete pBitmap;
    return ERR_NOERR;
}

#ifndef VARIANT_SETUP
ERR BMPWriteLzss(CFile* pFile, CBitmap* pBitmap, i16 nLayout, u8 btMode)
{
    if (ERR err = StartWrite(pFile, pBitmap, nLayout))
        return err;
    // 5-6-5 pixels are written plain: the compression field cannot say
    // "LZSS" and name their masks at once.
    if (NeedsMasks(pBitmap))
        return WriteBitmap(pFile, pBitmap, nullptr, 0, 0);
    TLockedBlock bits(pBitmap->m_hBits);
    if (!bits)
        return LOCKFAIL;
    u32 size = pBitmap->m_dwSize;
    auto* pPacked = static_cast<u8*>(g_pPtrPool->Alloc(size));
    if (!pPacked)
        return ALLOCFAIL;
    u32 packed = size;
    ERR err = LzssCompress(bits.get(), size, pPacked, &packed, btMode, nullptr);
    bits.Unlock();
    // Pixels that do not get smaller (noise) are written plain.
    if (err)
        err = WriteBitmap(pFile, pBitmap, nullptr, 0, 0);
    else
        err = WriteBitmap(pFile, pBitmap, pPacked, packed, btMode);
    g_pPtrPool->Free(pPacked);
    return err;
}

ERR BMPSaveLzss(const char* pPath, CBitmap* pBitmap, i16 nLayout, u8 btMode)
{
    return Save(pPath, {pBitmap, nLayout, true, btMode});
}

BOOL BMPLzssCallback(u32 dwCode, THandleInfo* pInfo, u32)
{
    switch (dwCode) {
    case HLOAD_LOAD: {
        auto* p = static_cast<u8*>(g_pHandlePool->Lock(pInfo->hData));
        if (!p)
            return FALSE;
        // The stream is bounded by the block that holds it and decoded with
        // the pixel size as capacity; what a damaged stream leaves is zero.
        u32 have = g_pHandlePool->GetSize(pInfo->hData);
        have = have > kLzssHead ? have - kLzssHead : 0;
        u32 packed = ReadU32LE(p), size = ReadU32LE(p + 4), mode = ReadU32LE(p + 8);
        auto* pPixels = static_cast<u8*>(g_pPtrPool->Alloc(size ? size : 1));
        if (!pPixels) {
            g_pHandlePool->Unlock(pInfo->hData, FALSE);
            return FALSE;
        }
        MemSet(pPixels, 0, size);
        u32 len = size;
        // A mode past a byte is no mode: the decoder refuses 0.
        LzssDecompress(p + kLzssHead, packed < have ? packed : have, pPixels, &len,
                       static_cast<u8>(mode <= 0xFF ? mode : 0));
        g_pHandlePool->Unlock(pInfo->hData, TRUE);
        pInfo->pData = pPixels;
        return TRUE;
    }
    case HLOAD_RELEASE:
        g_pPtrPool->Free(pInfo->pData);
        pInfo->pData = nullptr;
        return TRUE;
    case HLOAD_FREE:
        // A handle freed while locked takes its pixel copy with it, as a
        // plain block would.
        if (pInfo->btRefCon)
            g_pPtrPool->Free(pInfo->pData);
        pInfo->pData = nullptr;
        g_pHandlePool->Free(pInfo->hData);
        return TRUE;
    default:
        return FALSE;
    }
}
#endif
