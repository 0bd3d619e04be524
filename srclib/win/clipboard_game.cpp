// The bitmap side of the clipboard, which only the game's library has.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/clipboard.h"
#include "srclib/gfx/copyxtoy.h"
#include "srclib/win/clipboard.h"

namespace {

// Green loses the lowest of its six bits, and red moves down by one place: pure green 0x07E0
// becomes 0x03E0, white 0xFFFF becomes 0x7FFF.
u16 To555(u16 v) { return static_cast<u16>(((v >> 11) << 10) | (((v >> 6) & 31) << 5) | (v & 31)); }

}  // namespace

// The whole size is worked out first, then header, colour table and rows are written in place.
// Each failure once the block is allocated empties it again, so the caller gets no half-written
// block.
ERR BitmapToDIB(CBitmap* bitmap, std::vector<u8>* block)
{
    if (!bitmap || !block)
        return BADPARAMS;
    CPalette* palette = bitmap->GetPalette();
    const bool indexed = bitmap->GetFormat() == PF_8;
    if (indexed && !palette)
        return BADPARAMS;
    const u32 bits = static_cast<u32>(bitmap->m_nBitsPerPixel);
    const u32 w = static_cast<u32>(bitmap->GetWidth()), h = static_cast<u32>(bitmap->GetHeight());
    const u32 colors = indexed ? palette->GetCount() : 0;
    const u32 row = BitmapRowBytes(bits, w);
    const size_t size = DIB_HEADER_SIZE + size_t(colors) * 4 + size_t(row) * h;
    try {
        // The zero fill also supplies the header fields not written below (compression,
        // resolutions, important colours) and the padding at the end of each row.
        block->assign(size, 0);
    } catch (const std::bad_alloc&) {
        block->clear();
        return ALLOCFAIL;
    }
    u8* p = block->data();
    WriteU32LE(p, DIB_HEADER_SIZE);
    WriteI32LE(p + 4, static_cast<i32>(w));
    WriteI32LE(p + 8, static_cast<i32>(h));
    WriteU16LE(p + 12, 1);
    WriteU16LE(p + 14, static_cast<u16>(bits));
    WriteU32LE(p + 20, row * h);
    WriteU32LE(p + 32, colors);
    for (u32 i = 0; i < colors; ++i) {
        TColorRec c{};
        if (palette->GetEntry(i, &c) != ERR_NOERR) {
            block->clear();
            return ERR_UNKNOWN;
        }
        u8* e = p + DIB_HEADER_SIZE + 4 * i;
        e[0] = c.blue;
        e[1] = c.green;
        e[2] = c.red;
        e[3] = c.reserved;
    }
    if (!bitmap->LockBits()) {
        block->clear();
        return ERR_UNKNOWN;
    }
    u8* out = p + DIB_HEADER_SIZE + size_t(colors) * 4;
    // Bytes of real pixels in a row, without the padding: a 24-bit row of 3 pixels uses 9 of its
    // 12 bytes.
    const size_t used = size_t(w) * (bits / 8);
    for (u32 k = 0; k < h; ++k, out += row) {
        // The block starts with the bottom row, so k = 0 reads row h - 1 and the last step reads
        // row 0.
        const u8* in = bitmap->GetPixelAddress(0, static_cast<i16>(h - 1 - k));
        if (bitmap->GetFormat() == PF_565) {
            for (u32 x = 0; x < w; ++x)
                WriteU16LE(out + 2 * x, To555(ReadU16LE(in + 2 * x)));
        } else {
            std::memcpy(out, in, used);
        }
    }
    bitmap->UnlockBits();
    return ERR_NOERR;
}

// Checks the header, picks a converter, checks the block's length, and just then creates the
// bitmap and fills it. A null converter means that the rows are copied as they are. After Create
// has succeeded, an error can still be returned with the bitmap already created, so the caller has
// to discard it, as ClipboardGetBitmap does.
ERR DIBToBitmap(const u8* block, size_t size, CBitmap* bitmap, i16 format, CPalette* palette)
{
    if (!block || !bitmap)
        return BADPARAMS;
    if (format != PF_NONE && format != PF_8 && format != PF_555 && format != PF_24 && format != PF_32 &&
        format != PF_565)
        return BADPARAMS;
    if (size < DIB_HEADER_SIZE)
        return INVALIDFORMAT;
    const i32 width = ReadI32LE(block + 4), height = ReadI32LE(block + 8);
    const u32 bits = ReadU16LE(block + 14);
    if (ReadU32LE(block + 16) != 0)
        return INVALIDFORMAT;
    // Both sizes are later narrowed to i16, hence the limit. It also keeps the negation of a
    // top-first height from overflowing.
    if (width < 0 || width > 32767 || height < -32767 || height > 32767)
        return INVALIDFORMAT;
    const u32 w = static_cast<u32>(width), h = static_cast<u32>(height < 0 ? -height : height);

    // Every depth the converters cannot take is refused before anything is
    // allocated for it.
    PIXELCONV conv = nullptr;  // null: the rows are copied
    bool ok = true;
    switch (bits) {
    case 8: {
        // The index is computed from the format's number, so the table's order is tied to the
        // values of the PF_ constants.
        const PIXELCONV t[] = {nullptr, Copy8To555, Copy8To24, Copy8To32, Copy8To565};
        conv = format == PF_8 || format == PF_NONE ? nullptr : t[format - PF_8 - 1];
        break;
    }
    case 16:
        ok = format != PF_565;
        conv = format == PF_8 ? Copy555To8 : format == PF_24 ? Copy555To24 : format == PF_32 ? Copy555To32 : nullptr;
        break;
    case 24:
        ok = format != PF_565;
        conv = format == PF_8 ? Copy24To8 : format == PF_555 ? Copy24To555 : format == PF_32 ? Copy24To32 : nullptr;
        break;
    // 32-bit pixels are copied or refused; no converter is chosen for them.
    case 32:
        ok = format == PF_32;
        break;
    default:
        ok = false;
        break;
    }
    if (!ok)
        return INVALIDFORMAT;
    // Reducing 16- or 24-bit pixels to 8 bits needs a palette to match them against; an 8-bit
    // block brings its own.
    if ((bits == 16 || bits == 24) && format == PF_8 && !palette)
        return BADPARAMS;

    // The table holds 256 entries unless the header announces fewer;
    // reading the full length would run into the pixels.
    u32 colors = 0;
    if (bits == 8) {
        colors = 256;
        const u32 used = ReadU32LE(block + 32);
        if (used && used < colors)
            colors = used;
    }
    const u32 row = BitmapRowBytes(bits, w);
    // The row length becomes a signed 16-bit pitch below, and is negated for blocks stored top row
    // first.
    if (row > 32767)
        return INVALIDFORMAT;
    // Summed in 64 bits so that large sizes cannot wrap and pass the test. An 8-bit block of 10 x
    // 2 pixels with 16 colours needs 40 + 64 + 2 * 12 = 128 bytes.
    const u64 need = DIB_HEADER_SIZE + u64(colors) * 4 + u64(row) * h;
    if (need > size)
        return INVALIDFORMAT;

    CPalette* target = nullptr;
    if (format == PF_8 && palette) {
        // The bitmap is given a copy, so the caller's palette stays the caller's.
        target = new (std::nothrow) CPalette(*palette);
        if (!target)
            return ALLOCFAIL;
    }
    ERR err = bitmap->Create(static_cast<i16>(w), static_cast<i16>(h), format, target, BL_BACKWARD, 0);
    if (err != ERR_NOERR)
        return err;

    // Holds the block's own colours. The converter reads them, or an 8-bit bitmap takes the
    // palette over at the end; otherwise it is freed here.
    CPalette* source = nullptr;
    if (bits == 8) {
        source = new (std::nothrow) CPalette;
        if (!source)
            return ALLOCFAIL;
        if ((err = source->SetSize(colors)) != ERR_NOERR) {
            delete source;
            return err;
        }
        for (u32 i = 0; i < colors; ++i) {
            const u8* e = block + DIB_HEADER_SIZE + 4 * i;
            const TColorRec c{e[0], e[1], e[2], e[3]};
            source->SetEntry(i, &c);
        }
    }
    const u8* pixels = block + DIB_HEADER_SIZE + size_t(colors) * 4;
    i16 srcPitch = static_cast<i16>(row);
    // With 3 rows of 12 bytes the walk starts at offset 24 and goes on to 12 and 0, so the bottom
    // row still comes first.
    if (height < 0 && h) {
        // Stored top row first: walk it from its last row upwards.
        pixels += size_t(row) * (h - 1);
        srcPitch = static_cast<i16>(-srcPitch);
    }
    if (!bitmap->LockBits()) {
        delete source;
        return LOCKFAIL;
    }
    // An empty bitmap has no row h - 1 to address, so nothing is converted or copied.
    if (h && w) {
        u8* bottom = bitmap->GetPixelAddress(0, static_cast<i16>(h - 1));
        // The negated pitch moves one row up the picture per step, in line with the bottom-first
        // order of the source.
        const i16 dstPitch = static_cast<i16>(-bitmap->GetPitch());
        if (conv) {
            err = conv(pixels, bottom, srcPitch, dstPitch, static_cast<i16>(w), static_cast<i16>(h), NO_TRANSPARENT,
                       TColorMap::None(), source, bitmap->GetPalette());
        } else {
            const size_t used = size_t(w) * (bits / 8);
            for (u32 k = 0; k < h; ++k)
                std::memcpy(bottom + ptrdiff_t(k) * dstPitch, pixels + ptrdiff_t(k) * srcPitch, used);
        }
    }
    bitmap->UnlockBits();
    if (bits == 8 && format == PF_8) {
        // The bitmap takes the block's colours.
        delete bitmap->m_pPalette;
        // Replaces the palette the bitmap had until now. Clearing source keeps the delete below
        // from freeing the one just handed over.
        bitmap->m_pPalette = source;
        source = nullptr;
    }
    delete source;
    return err;
}

bool IsClipboardEmpty() { return PlatClipboardFormats() == 0; }

u8 GetClipboardKind()
{
    const unsigned f = PlatClipboardFormats();
    // A bitmap wins when both kinds are present.
    return (f & PLATCLIP_DIB) ? CLIPKIND_BITMAP : (f & PLATCLIP_TEXT) ? CLIPKIND_TEXT : 0;
}

bool IsClipboardKindAvailable(u8 kind)
{
    const unsigned f = PlatClipboardFormats();
    return (kind == CLIPKIND_TEXT && (f & PLATCLIP_TEXT)) || (kind == CLIPKIND_BITMAP && (f & PLATCLIP_DIB));
}

bool ClipboardPutBitmap(CBitmap* bitmap)
{
    std::vector<u8> block;
    if (!bitmap || BitmapToDIB(bitmap, &block) != ERR_NOERR)
        return false;
    // The block is moved, not copied, so it is not to be used here afterwards.
    return PlatClipboardPutDib(std::move(block));
}

bool ClipboardGetBitmap(CBitmap** out, i16 format, CPalette* palette)
{
    if (!out)
        return false;
    *out = nullptr;
    std::vector<u8> block;
    // The length is tested before the bit count at offset 14 is read.
    if (!PlatClipboardGetDib(&block) || block.size() < DIB_HEADER_SIZE)
        return false;
    if (format == PF_NONE) {
        switch (ReadU16LE(block.data() + 14)) {
        case 1:
        case 4:
        case 8: format = PF_8; break;
        case 16: format = PF_555; break;
        case 24: format = PF_24; break;
        case 32: format = PF_32; break;
        default: return false;
        }
    }
    auto* b = new (std::nothrow) CBitmap;
    if (!b)
        return false;
    // The new bitmap is still owned here; *out is set after the conversion has succeeded, and
    // stays null on failure.
    if (DIBToBitmap(block.data(), block.size(), b, format, palette) != ERR_NOERR) {
        delete b;
        return false;
    }
    *out = b;
    return true;
}
