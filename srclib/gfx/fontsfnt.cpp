/*
 * Draws one-colour text by writing runs of pixels straight into a locked bitmap, and loads, saves
 * and builds the span data this needs. Glyph data comes in through Read, which checks it with
 * CheckGlyphs, or through Encode, which makes it from a bitmap font; drawing relies on block,
 * header, offsets and size agreeing. The three text calls differ in how they set the stored pixel,
 * then share Draw, which picks a pixel writer for the whole string and walks the spans of each
 * glyph. ConvertFontToSFNT chains loading, encoding and writing.
 */
#include "srclib/gfx/fontsfnt.h"

#include <algorithm>
#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"

IMPLEMENT_GAME_CLASS(CSFont, CFont)

namespace {

// 1082 bytes in all: 4 + 562 + 512 + 4. Read and Write lay this part out in one buffer, so its
// positions must stay the same in both.
constexpr u32 kFixedSize = 4 + FONT_HEADER_SIZE + 512 + 4;  // everything before the glyph data
constexpr char kSignature[4] = {'S', 'F', 'N', 'T'};

// The clip rectangle in surface coordinates, cut to the target bitmap: the
// spans are written without further tests inside it.
bool SurfaceClip(CDC* dc, CBitmap* target, TRect* clip, TPoint* origin)
{
    // GetClipRect answers in the DC's own coordinates, so the origin is added back. The sums are
    // cut to the bitmap before they are narrowed to 16 bits: with an origin of 10, a clip from -15
    // to 400 on a bitmap 320 wide becomes 0 to 319.
    dc->GetOrigin(origin);
    dc->GetClipRect(clip);
    int l = std::max(clip->left + origin->x, 0);
    int t = std::max(clip->top + origin->y, 0);
    int r = std::min(clip->right + origin->x, target->GetWidth() - 1);
    int b = std::min(clip->bottom + origin->y, target->GetHeight() - 1);
    if (l > r || t > b)
        return false;
    *clip = TRect{i16(l), i16(t), i16(r), i16(b)};
    return true;
}

// Pixel writers of the target formats: Set fills n pixels from dst.
struct Put8 {
    static constexpr int kBytes = 1;
    // Runs are at most 15 pixels: a loop beats a call.
    static void Set(u8* dst, int n, u32 px)
    {
        const u8 v = static_cast<u8>(px);
        for (int i = 0; i < n; ++i)
            dst[i] = v;
    }
};
// Serves 5-5-5 and 5-6-5 targets alike, as the value already has the target's layout; memcpy asks
// nothing of the alignment of dst.
struct Put16 {
    static constexpr int kBytes = 2;
    static void Set(u8* dst, int n, u32 px)
    {
        const u16 v = static_cast<u16>(px);
        for (int i = 0; i < n; ++i, dst += 2)
            std::memcpy(dst, &v, 2);
    }
};
struct Put24 {
    static constexpr int kBytes = 3;
    static void Set(u8* dst, int n, u32 px)
    {
        for (int i = 0; i < n; ++i, dst += 3) {
            dst[0] = static_cast<u8>(px);
            dst[1] = static_cast<u8>(px >> 8);
            dst[2] = static_cast<u8>(px >> 16);
        }
    }
};
struct Put32 {
    static constexpr int kBytes = 4;
    static void Set(u8* dst, int n, u32 px)
    {
        for (int i = 0; i < n; ++i, dst += 4)
            std::memcpy(dst, &px, 4);
    }
};

struct GlyphTarget {
    u8* top;     // surface row 0
    int pitch;
    TRect clip;  // surface coordinates, inside the bitmap
    u32 pixel;
};

// One glyph at surface (x, y), cell w by h; the glyph's spans were checked
// against the data and the cell width when the font was read.
template <class P>
void RenderGlyph(const GlyphTarget& t, const u8* g, int x, int y, int w, int h)
{
    // Rows have no fixed length, so the first visible row is reached through the count byte of
    // each row before it. With y = -2 and a clip top of 0, two rows are passed over, h loses 2 and
    // y becomes 0.
    if (y < t.clip.top) {
        const int skip = t.clip.top - y;
        if (skip >= h)
            return;
        for (int r = 0; r < skip; ++r)
            g += 1 + g[0];  // rows above the clip: walked, not drawn
        h -= skip;
        y = t.clip.top;
    }
    if (y + h - 1 > t.clip.bottom)
        h = t.clip.bottom - y + 1;
    if (h <= 0)
        return;
    u8* row = t.top + static_cast<ptrdiff_t>(y) * t.pitch;
    // The test takes the whole cell, because that is what the spans were checked against; a cell
    // between the clip edges needs no cutting of runs.
    if (x >= t.clip.left && x + w - 1 <= t.clip.right) {
        u8* left = row + static_cast<ptrdiff_t>(x) * P::kBytes;
        for (int r = 0; r < h; ++r, left += t.pitch) {
            const int n = *g++;
            int pos = 0;
            for (int s = 0; s < n; ++s) {
                const u8 span = *g++;
                // 0x35 moves on 3 pixels, sets 5 and leaves pos 8 further on.
                pos += span >> 4;
                const int run = span & 15;
                // CheckGlyphs limits pos only where pixels are set, so a bare skip may lead past
                // the cell; no address is formed for it.
                if (run) {
                    P::Set(left + pos * P::kBytes, run, t.pixel);
                    pos += run;
                }
            }
        }
        return;
    }
    if (x > t.clip.right || x + w - 1 < t.clip.left)
        return;
    // Here the cell crosses a side of the clip. Whatever is cut, pos advances by the full span and
    // g passes every span byte, or the next row would be read from the wrong place.
    for (int r = 0; r < h; ++r, row += t.pitch) {
        const int n = *g++;
        int pos = x;
        for (int s = 0; s < n; ++s) {
            const u8 span = *g++;
            pos += span >> 4;
            // With the clip starting at 0, a run of 5 at pos -2 gives from 0 and to 3. A span
            // without ink gives to no larger than from and writes nothing.
            const int from = std::max(pos, int(t.clip.left));
            const int to = std::min(pos + (span & 15), t.clip.right + 1);
            if (from < to)
                P::Set(row + static_cast<ptrdiff_t>(from) * P::kBytes, to - from, t.pixel);
            pos += span & 15;
        }
    }
}

}  // namespace

CSFont::CSFont() = default;

CSFont::~CSFont() { FreeData(); }

void CSFont::FreeData()
{
    if (m_pImageData)
        g_pPtrPool->Free(m_pImageData);
    m_pImageData = nullptr;
}

void CSFont::SetImage(u8* data, const TFontHeader* header)
{
    // The block already held must not be freed, which lets a caller replace the header alone.
    if (data != m_pImageData)
        FreeData();
    m_pImageData = data;
    if (header)
        m_Header = *header;
}

// Follows the same path through the data as RenderGlyph, so a change of the span format concerns
// both. Block, size and header have to be set before the call.
ERR CSFont::CheckGlyphs() const
{
    const u32 end = m_dwDataSize;
    for (int c = 0; c < 256; ++c) {
        if (m_Header.abWidth[c] == 0)
            continue;
        if (m_anOffsets[c] < 0)
            return BADFILEFORMAT;
        u32 p = static_cast<u32>(m_anOffsets[c]);
        for (u32 r = 0; r < m_Header.wHeight; ++r) {
            if (p >= end)
                return BADFILEFORMAT;
            const u32 n = m_pImageData[p++];
            if (n > end - p)
                return BADFILEFORMAT;
            u32 pos = 0;
            for (u32 s = 0; s < n; ++s) {
                const u8 span = m_pImageData[p++];
                pos += span >> 4;
                // In a cell 8 wide, 0x35 ends at 8 and passes, while 0x36 ends at 9 and refuses
                // the font.
                if (span & 15) {
                    pos += span & 15;
                    if (pos > m_Header.wCellWidth)
                        return BADFILEFORMAT;
                }
            }
        }
    }
    return ERR_NOERR;
}

ERR CSFont::Read(CFile* file)
{
    u8 fixed[kFixedSize];
    u32 got = 0;
    // The signature is compared before FreeData, so a file of another kind leaves the font held so
    // far intact; a later failure leaves no glyph data.
    ERR e = file->Read(fixed, 4, &got);
    if (e)
        return e;
    if (got != 4 || std::memcmp(fixed, kSignature, 4) != 0)
        return BADFILEFORMAT;
    FreeData();
    m_dwDataSize = 0;
    e = file->Read(fixed + 4, kFixedSize - 4, &got);
    if (e)
        return e;
    if (got != kFixedSize - 4)
        return ERR_EOF;
    m_Header.Load(fixed + 4);
    for (int c = 0; c < 256; ++c)
        m_anOffsets[c] = ReadI16LE(fixed + 4 + FONT_HEADER_SIZE + 2 * c);
    const u32 size = ReadU32LE(fixed + kFixedSize - 4);
    // The size comes from outside: never ask for more than the file holds.
    const u32 pos = file->GetPos(), fileSize = file->GetSize();
    if (fileSize >= pos && size > fileSize - pos)
        return BADFILEFORMAT;
    // Size 0 still gets a block, because a null m_pImageData means that there is no font.
    u8* data = static_cast<u8*>(g_pPtrPool->Alloc(size ? size : 1));
    if (!data)
        return ALLOCFAIL;
    e = size ? file->Read(data, size, &got) : ERR_NOERR;
    if (!e && size && got != size)
        e = ERR_EOF;
    // CheckGlyphs works on the members, so they are set before it and taken back when it fails.
    m_pImageData = data;
    m_dwDataSize = size;
    if (!e)
        e = CheckGlyphs();
    if (e) {
        FreeData();
        m_dwDataSize = 0;
    }
    return e;
}

ERR CSFont::Write(CFile* file)
{
    if (!m_pImageData)
        return ERR_UNKNOWN;
    u8 fixed[kFixedSize];
    std::memcpy(fixed, kSignature, 4);
    m_Header.Store(fixed + 4);
    for (int c = 0; c < 256; ++c)
        WriteI16LE(fixed + 4 + FONT_HEADER_SIZE + 2 * c, m_anOffsets[c]);
    WriteU32LE(fixed + kFixedSize - 4, m_dwDataSize);
    u32 put = 0;
    ERR e = file->Write(fixed, kFixedSize, &put);
    if (!e && put != kFixedSize)
        e = WRITEFAIL;
    if (!e && m_dwDataSize) {
        e = file->Write(m_pImageData, m_dwDataSize, &put);
        if (!e && put != m_dwDataSize)
            e = WRITEFAIL;
    }
    return e;
}

CSFont* CSFont::Load(const char* path) { return LoadFontFile<CSFont>(path); }

void CSFont::DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map)
{
    if (const u8* m = map.GetTable())
        m_dwPixel = m[1];
    Draw(dc, x, y, text, length);
}

void CSFont::DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors, u32 count)
{
    if (dc && colors && count)
        dc->MapColor(&colors[0], &m_dwPixel);
    Draw(dc, x, y, text, length);
}

void CSFont::DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count)
{
    if (pixels && count)
        m_dwPixel = pixels[0];
    Draw(dc, x, y, text, length);
}

void CSFont::Draw(CDC* dc, i16 x, i16 y, const char* text, i32 length)
{
    ASSERT_SETUP_AS(text && m_pImageData, "pText && m_pImageData");
    const i32 n = FontTextLength(text, length);
    if (!dc || !m_pImageData || n == 0)
        return;
    CBitmap* target = dc->GetBitmap();
    if (!target)
        return;
    void (*render)(const GlyphTarget&, const u8*, int, int, int, int) = nullptr;
    switch (target->GetFormat()) {
    case PF_8: render = RenderGlyph<Put8>; break;
    case PF_555:
    case PF_565: render = RenderGlyph<Put16>; break;
    case PF_24: render = RenderGlyph<Put24>; break;
    case PF_32: render = RenderGlyph<Put32>; break;
    default: return;
    }
    GlyphTarget t;
    TPoint origin;
    if (!SurfaceClip(dc, target, &t.clip, &origin))
        return;
    // Each way out after this has to pass UnlockBits; the tests that can end the call therefore
    // come first.
    u8* top = target->LockBits();
    if (!top)
        return;
    t.top = top;
    t.pitch = target->GetPitch();
    t.pixel = m_dwPixel;
    int px = x + origin.x;
    const int py = y + origin.y;
    const int w = m_Header.wCellWidth, h = m_Header.wHeight;
    for (i32 i = 0; i < n; ++i) {
        const u8 c = static_cast<u8>(text[i]);
        const int width = m_Header.abWidth[c];
        if (width == 0)
            continue;
        render(t, m_pImageData + m_anOffsets[c], px, py, w, h);
        // A width of 9 and a spacing of 1 move the pen 8 pixels; the cell width plays no part.
        px += width - m_Header.nSpacing;
    }
    target->UnlockBits();
}

// ---- Encoding -----------------------------------------------------------------

bool CSFont::Encode(CBMPFont* source)
{
    // Works on a local block and local offsets and hands them over at the end, so a failure leaves
    // this font as it was.
    CBitmap* glyphs = source ? source->GetGlyphBitmap() : nullptr;
    if (!glyphs || glyphs->GetFormat() != PF_8)
        return false;
    const TFontHeader& h = source->GetHeader();
    const u32 width = h.wCellWidth, height = h.wHeight;
    if (width > u32(glyphs->GetWidth()))
        return false;
    // The first guess at the size is the header's estimate per row; only
    // the bytes the rows take are ever used.
    u64 guess = u64(std::max<i32>(h.nEstimate, 1)) * std::max<u32>(height, 1) * 256;
    u32 capacity = static_cast<u32>(std::min<u64>(guess, 1u << 16));
    u8* data = static_cast<u8*>(g_pPtrPool->Alloc(capacity));
    const u8* top = glyphs->LockBits();
    bool ok = data && top;
    u32 size = 0;
    i16 offsets[256] = {};
    for (int c = 0; c < 256 && ok; ++c) {
        if (h.abWidth[c] == 0)
            continue;  // no glyph, offset 0
        // Offsets are 16-bit: a glyph that would begin past their reach
        // cannot be stored.
        if (size > 0x7FFF) {
            ok = false;
            break;
        }
        offsets[c] = static_cast<i16>(size);
        // A character with a width but no cell gets empty rows: it draws
        // nothing, as in the bitmap font.
        const bool hasCell = h.HasGlyph(static_cast<u8>(c)) &&
                             (u32(h.abCell[c]) + 1) * height <= u32(glyphs->GetHeight());
        for (u32 r = 0; r < height && ok; ++r) {
            // A row takes its count byte and at most one span per pixel.
            if (size + width + 1 > capacity) {
                const u32 want = (size + width + 1 + 255) & ~255u;
                u8* grown = static_cast<u8*>(g_pPtrPool->Realloc(data, want));
                if (!grown) {
                    ok = false;
                    break;
                }
                data = grown;
                capacity = want;
            }
            u8* count = data + size;
            u8* out = count + 1;
            u32 kept = 0, spans = 0;
            if (hasCell) {
                const u8* px = top + static_cast<ptrdiff_t>(h.abCell[c] * height + r) * glyphs->GetPitch();
                u32 i = 0;
                // Each pass takes up to 15 blank pixels, then up to 15 with ink, where any nonzero
                // value is ink. 20 blank and 3 inked pixels become 0xF0 and 0x53. A pass uses up
                // at least one pixel, so a row never needs more than width spans.
                while (i < width) {
                    u32 skip = 0, run = 0;
                    while (skip < 15 && i < width && px[i] == 0)
                        ++skip, ++i;
                    while (run < 15 && i < width && px[i] != 0)
                        ++run, ++i;
                    out[spans++] = static_cast<u8>(skip << 4 | run);
                    if (run)
                        kept = spans;  // trailing spans without ink are dropped
                }
            }
            if (kept > 255) {
                ok = false;
                break;
            }
            *count = static_cast<u8>(kept);
            size += kept + 1;
        }
    }
    if (top)
        glyphs->UnlockBits();
    if (!ok) {
        if (data)
            g_pPtrPool->Free(data);
        return false;
    }
    // These three steps belong together: in between, the new block is paired with old offsets and
    // size.
    SetImage(data, &h);
    std::memcpy(m_anOffsets, offsets, sizeof offsets);
    m_dwDataSize = size;
    return true;
}

BOOL ConvertFontToSFNT(const char* source, const char* destination)
{
    CBMPFont* font = CBMPFont::Load(source);
    if (!font)
        return FALSE;
    CSFont sfont;
    const bool encoded = sfont.Encode(font);
    // Encode has copied the header and built its own data, so the source font is no longer needed.
    delete font;
    // Nothing is created for a font that could not be encoded: an older
    // file of that name stays.
    if (!encoded)
        return FALSE;
    ERR e = ERR_NOERR;
    CFile* file = g_pfnFileOpen(destination, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &e);
    if (!file)
        return FALSE;
    e = sfont.Write(file);
    delete file;
    return e ? FALSE : TRUE;
}
