// The anti-aliased font is the game's only.
#include "srclib/gfx/fontaa.h"

#include <algorithm>
#include <cstring>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

// Draws text whose glyph pixels are coverage levels by blending the text colour into the target
// through precomputed tables. Drawing clips each glyph, asks the shared cache for the table of the
// colour and pixel format, and runs a loop specialised for that format. The cache stamps entries
// with a use clock and refills the least recently used one on a miss, so a table pointer may only
// be used until the next request or clearing. The cache has to be created before drawing, which
// otherwise does nothing, and a font read from a file has its levels checked first.
CAAFontCache* g_pAAFontCache = nullptr;

namespace {

// One channel of background v laid toward the text value c at level k of 7,
// at the fixed-point scale s; level 0 gives v and level 7 gives c exactly.
// The sum is never negative (q >= -s * v), so the division floors.
inline int Blend(int v, int c, int k, int s)
{
    // With v 0, c 255, k 3 and s 16, q is 12240 / 7 = 1748 and the result (8 + 1748) / 16 = 109,
    // for an exact 109.29. The cut in q costs less than 1/s, while sevenths come no closer to a
    // half than 1/14, so scales from 16 up round to the nearest value.
    const int q = s * k * (c - v) / 7;
    return (s * v + s / 2 + q) / s;
}

void FillTable(u8* t, i16 format, const TColorRec& c, const u8* entries, u32 count, const u8* inverse)
{
    switch (format) {
    case PF_8:
        for (u32 p = 0; p < 256; ++p) {
            // Indices past the palette's count stand for black.
            const u8* e = p < count ? entries + p * 4 : nullptr;
            // Palette entries are four bytes each, with blue first, then green and red.
            const int b = e ? e[0] : 0, g = e ? e[1] : 0, r = e ? e[2] : 0;
            for (int k = 0; k < 8; ++k) {
                const int br = Blend(r, c.red, k, 1024), bg = Blend(g, c.green, k, 32), bb = Blend(b, c.blue, k, 32);
                // The inverse table is indexed by five bits per channel. Blended red 109, green 0
                // and blue 255 give 13 << 10 | 0 | 31 = 13343, whose byte is the palette index to
                // store.
                t[p * 8 + k] = inverse[(br >> 3) << 10 | (bg >> 3) << 5 | (bb >> 3)];
            }
        }
        break;
    case PF_555:
    case PF_565: {
        const bool is565 = format == PF_565;
        u16* red = reinterpret_cast<u16*>(t);
        // The 256 red words come first. Red and green-blue parts occupy separate bits, so a lookup
        // in each and an OR make the whole pixel.
        u16* gb = red + 32 * 8;
        // The text colour is cut to the target's depth before blending, so level 7 yields exactly
        // the pixel of the cut colour.
        const int cr = c.red >> 3, cg = is565 ? c.green >> 2 : c.green >> 3, cb = c.blue >> 3;
        for (int r = 0; r < 32; ++r)
            for (int k = 0; k < 8; ++k)
                red[r * 8 + k] = static_cast<u16>(Blend(r, cr, k, 16) << (is565 ? 11 : 10));
        const int n = is565 ? 2048 : 1024;
        for (int v = 0; v < n; ++v)
            for (int k = 0; k < 8; ++k)
                gb[v * 8 + k] = static_cast<u16>(Blend(v >> 5, cg, k, 32) << 5 | Blend(v & 31, cb, k, 16));
        break;
    }
    case PF_24: {
        const int channel[3] = {c.red, c.green, c.blue};
        for (int part = 0; part < 3; ++part)
            for (int k = 0; k < 8; ++k)
                for (int v = 0; v < 256; ++v)
                    t[part * 2048 + k * 256 + v] = static_cast<u8>(Blend(v, channel[part], k, 16));
        break;
    }
    default: break;
    }
}

}  // namespace

// ---- Cache ------------------------------------------------------------------

CAAFontCache::CAAFontCache() = default;

CAAFontCache::~CAAFontCache() { Clear(); }

u32 CAAFontCache::TableSize(i16 format)
{
    switch (format) {
    case PF_8: return 2048;
    case PF_555: return 16896;
    case PF_24:
    case PF_32: return 6144;
    case PF_565: return 33280;
    default: return 0;
    }
}

void CAAFontCache::FreeEntry(Entry& e)
{
    // Tables come from g_pPtrPool, so the pool has to outlive the cache, whose destructor also
    // ends up here.
    if (e.pTable)
        g_pPtrPool->Free(e.pTable);
    e = Entry();
    // The shortcut must not keep pointing at an entry that has just been emptied.
    if (m_pLast == &e)
        m_pLast = nullptr;
}

void CAAFontCache::Clear()
{
    for (Entry& e : m_aEntries)
        FreeEntry(e);
    m_pLast = nullptr;
}

void CAAFontCache::ClearPalettized()
{
    for (Entry& e : m_aEntries)
        if (e.nFormat == PF_8)
            FreeEntry(e);
}

bool CAAFontCache::Matches(const Entry& e, const TColorRec& c, i16 format, const CPalette* palette) const
{
    // Stamp 0 marks a free entry, which must not match whatever its other fields hold.
    if (e.dwStamp == 0 || e.nFormat != format || !EqualColor(e.color, c))
        return false;
    // An 8-bit table holds indices of one palette in one state.
    return format != PF_8 ||
           (palette && e.dwPalette == palette->GetIdentity() && e.dwPaletteStamp == palette->GetStamp());
}

const u8* CAAFontCache::GetTable(const TColorRec* color, i16 format, CPalette* palette)
{
    // Done before the size and the match are worked out, so that both formats find the same entry.
    if (format == PF_32)
        format = PF_24;  // one table serves both
    const u32 size = TableSize(format);
    if (!color || !size || (format == PF_8 && !palette))
        return nullptr;
    // The stamp needs no renewal here: the entry found last already carries the newest clock
    // value.
    if (m_pLast && Matches(*m_pLast, *color, format, palette))
        return m_pLast->pTable;
    Entry* found = nullptr;
    for (Entry& e : m_aEntries)
        if (Matches(e, *color, format, palette)) {
            found = &e;
            break;
        }
    if (!found) {
        // The least recently used entry, the first among equals: free
        // entries (stamp 0) go first, in order.
        Entry* oldest = &m_aEntries[0];
        // With all 16 entries in use and stamps 25 to 40, the entry stamped 25 is refilled and
        // then stamped 41.
        for (Entry& e : m_aEntries)
            if (e.dwStamp < oldest->dwStamp)
                oldest = &e;
        // The evicted block is resized in place of a fresh allocation; its old contents do not
        // matter, since the fill writes the table anew.
        u8* table = static_cast<u8*>(oldest->pTable ? g_pPtrPool->Realloc(oldest->pTable, size)
                                                    : g_pPtrPool->Alloc(size));
        // A failed Realloc leaves the old block, which goes with the entry.
        if (table)
            oldest->pTable = table;
        TLockedBlock entries, inverse;
        if (table && format == PF_8) {
            entries.Lock(palette->m_hColors);
            // Clearing the local pointer sends a failed lock down the same path as a failed
            // allocation. The block is already stored in the entry, so FreeEntry releases it.
            if (!entries || palette->LockInverseTable(&inverse) != ERR_NOERR)
                table = nullptr;
        }
        if (!table) {
            FreeEntry(*oldest);
            return nullptr;
        }
        FillTable(table, format, *color, entries.get(), palette ? palette->GetCount() : 0, inverse.get());
        oldest->color = *color;
        oldest->color.reserved = 0;
        oldest->nFormat = format;
        // Identity and stamp are recorded for 8-bit tables, so a later palette change makes the
        // entry stop matching; it then ages out like the others.
        oldest->dwPalette = format == PF_8 ? palette->GetIdentity() : 0;
        oldest->dwPaletteStamp = format == PF_8 ? palette->GetStamp() : 0;
        found = oldest;
    }
    found->dwStamp = ++m_dwClock;
    m_pLast = found;
    return found->pTable;
}

void AAFontCacheInit()
{
    // A repeated call keeps the existing cache. If the allocation fails the pointer stays null,
    // and DrawText returns without drawing.
    if (!g_pAAFontCache)
        g_pAAFontCache = new (std::nothrow) CAAFontCache;
}

void AAFontCacheTerm()
{
    delete g_pAAFontCache;
    // Resetting the pointer makes later text drawing a no-op and lets the cache be created again.
    g_pAAFontCache = nullptr;
}

// ---- Font -------------------------------------------------------------------

CAAFont::CAAFont() = default;

ERR CAAFont::Read(CFile* file)
{
    // The base read also guarantees an 8-bit bitmap, which is what lets the scan below take one
    // byte per pixel.
    ERR e = CBMPFont::Read(file);
    if (e)
        return e;
    // The levels index the blend tables: a value above 7 would read past
    // a table's row.
    const u8* top = m_pFontImage->LockBits();
    if (!top)
        return LOCKFAIL;
    bool ok = true;
    for (int y = 0; y < m_pFontImage->GetHeight() && ok; ++y) {
        const u8* row = top + static_cast<ptrdiff_t>(y) * m_pFontImage->GetPitch();
        for (int x = 0; x < m_pFontImage->GetWidth() && ok; ++x)
            ok = row[x] <= 7;
    }
    // The lock is released before ReplaceGlyphs may delete the bitmap.
    m_pFontImage->UnlockBits();
    if (!ok) {
        ReplaceGlyphs(nullptr);
        return BADFILEFORMAT;
    }
    return ERR_NOERR;
}

namespace {

// One glyph's visible rectangle, already clipped: both pointers stand at its first pixel, cols
// counts pixels and the pitches are in bytes. The drawing loop does no clipping of its own.
struct AADraw {
    const u8* table;
    u8* dst;        // target pixel (left, top)
    int dstPitch;
    const u8* src;  // glyph pixel of the same place
    int srcPitch;
    int cols, rows;
};

// The blend of one pixel by format: Blend(d, g) for levels 1 to 6, Ink(d)
// for level 7.
struct Blend8 {
    static constexpr int kBytes = 1;
    u8 ink;
    // Level 7 ignores the background, so the row of entry 0 already holds the final ink.
    explicit Blend8(const u8* t) : ink(t[7]) {}
    void Ink(u8* d) const { *d = ink; }
    static void Mix(const u8* t, u8* d, int g) { *d = t[*d * 8 + g]; }
};

// The shift and mask split a pixel into red and green-blue: 10 with 0x3FF for 5-5-5, 11 with 0x7FF
// for 5-6-5. Masking red with 31 drops bit 15 of a 5-5-5 pixel, so a blended one has it clear.
template <int kRedShift, unsigned kGbMask>
struct Blend16 {
    static constexpr int kBytes = 2;
    u16 ink;
    explicit Blend16(const u8* t)
    {
        const u16* red = reinterpret_cast<const u16*>(t);
        ink = static_cast<u16>(red[7] | red[32 * 8 + 7]);
    }
    void Ink(u8* d) const { std::memcpy(d, &ink, 2); }
    static void Mix(const u8* t, u8* d, int g)
    {
        const u16* red = reinterpret_cast<const u16*>(t);
        u16 p;
        std::memcpy(&p, d, 2);
        p = static_cast<u16>(red[((p >> kRedShift) & 31) * 8 + g] | red[32 * 8 + (p & kGbMask) * 8 + g]);
        std::memcpy(d, &p, 2);
    }
};

template <int kStride>
struct Blend24 {
    // At a stride of 4 the fourth byte of each pixel is left as it was.
    static constexpr int kBytes = kStride;
    u8 b, g, r;
    explicit Blend24(const u8* t) : b(t[2 * 2048 + 7 * 256]), g(t[2048 + 7 * 256]), r(t[7 * 256]) {}
    void Ink(u8* d) const
    {
        d[0] = b;
        d[1] = g;
        d[2] = r;
    }
    static void Mix(const u8* t, u8* d, int k)
    {
        d[0] = t[2 * 2048 + k * 256 + d[0]];
        d[1] = t[2048 + k * 256 + d[1]];
        d[2] = t[k * 256 + d[2]];
    }
};

template <class B>
void DrawAA(const AADraw& a)
{
    const B ink(a.table);
    u8* dst = a.dst;
    const u8* src = a.src;
    for (int r = 0; r < a.rows; ++r, dst += a.dstPitch, src += a.srcPitch) {
        u8* d = dst;
        for (int c = 0; c < a.cols; ++c, d += B::kBytes) {
            // Most of a glyph is background: eight empty levels at a time.
            if (c + 8 <= a.cols) {
                // The bound above keeps this eight-byte read inside the clipped columns. Seven are
                // added here and the loop's own step makes the eighth.
                u64 eight;
                std::memcpy(&eight, src + c, 8);
                if (eight == 0) {
                    c += 7;
                    d += 7 * B::kBytes;
                    continue;
                }
            }
            const int g = src[c];
            if (g == 0)
                continue;
            if (g == 7)
                ink.Ink(d);
            else
                B::Mix(a.table, d, g);
        }
    }
}

}  // namespace

void CAAFont::DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors, u32)
{
    const i32 n = FontTextLength(text, length);
    CBitmap* target = dc ? dc->GetBitmap() : nullptr;
    CBitmap* glyphs = m_pFontImage;
    // Everything is checked before a lock is taken, so these exits have nothing to release.
    if (!target || !colors || !glyphs || glyphs->GetFormat() != PF_8 || n == 0 || !g_pAAFontCache)
        return;
    void (*draw)(const AADraw&) = nullptr;
    switch (target->GetFormat()) {
    case PF_8: draw = DrawAA<Blend8>; break;
    case PF_555: draw = DrawAA<Blend16<10, 0x3FF>>; break;
    case PF_565: draw = DrawAA<Blend16<11, 0x7FF>>; break;
    case PF_24: draw = DrawAA<Blend24<3>>; break;
    case PF_32: draw = DrawAA<Blend24<4>>; break;
    default: return;
    }
    TPoint origin;
    TRect clip;
    dc->GetOrigin(&origin);
    dc->GetClipRect(&clip);
    // Surface coordinates, and never past the target's pixels.
    const int cl = std::max(clip.left + origin.x, 0);
    const int ct = std::max(clip.top + origin.y, 0);
    const int cr = std::min(clip.right + origin.x, target->GetWidth() - 1);
    const int cb = std::min(clip.bottom + origin.y, target->GetHeight() - 1);
    int px = x + origin.x;
    const int py = y + origin.y;
    const int height = m_Header.wHeight;
    const int top = std::max(ct, py);
    const int bottom = std::min(cb, py + height - 1);
    if (top > bottom || px > cr || cl > cr)
        return;
    // Rows cut off above: text at row -3 with the clip at 0 starts at row 3 of each cell.
    const int skipped = top - py;
    // Fetched before either bitmap is locked, and no other request follows in this call, so the
    // pointer holds for the whole text.
    const u8* table = g_pAAFontCache->GetTable(&colors[0], target->GetFormat(), target->GetPalette());
    if (!table)
        return;
    u8* dstTop = target->LockBits();
    if (!dstTop)
        return;
    u8* srcTop = glyphs->LockBits();
    if (!srcTop) {
        target->UnlockBits();
        return;
    }
    const int bytes = target->GetBytesPerPixel();
    AADraw a;
    a.table = table;
    a.dstPitch = target->GetPitch();
    a.srcPitch = glyphs->GetPitch();
    a.rows = bottom - top + 1;
    for (i32 i = 0; i < n; ++i) {
        const u8 c = static_cast<u8>(text[i]);
        if (!m_Header.HasGlyph(c))
            continue;  // as in the bitmap font: not drawn, the pen stays
        const int w = GetCharWidth(c);
        if (px + w < cl) {
            px += w - m_Header.nSpacing;
            continue;
        }
        if (px > cr)
            break;  // nothing further is visible
        const int left = std::max(px, cl);
        const int right = std::min(px + w - 1, cr);
        // Can be 0 when a glyph ends right at the clip's left edge or has no width; the pen still
        // moves on.
        a.cols = right - left + 1;
        if (a.cols > 0) {
            a.dst = dstTop + static_cast<ptrdiff_t>(top) * a.dstPitch + static_cast<ptrdiff_t>(left) * bytes;
            // For a 6-wide glyph at px -2 with cl 0, left is 0 and right 3, so 4 columns are drawn
            // from glyph column 2. Cell 5 of height 12 with 3 rows skipped starts at row 63.
            a.src = srcTop + static_cast<ptrdiff_t>(m_Header.abCell[c] * height + skipped) * a.srcPitch + (left - px);
            draw(a);
        }
        px += w - m_Header.nSpacing;
    }
    glyphs->UnlockBits();
    target->UnlockBits();
}

// The pixel is turned back into a colour because the tables are looked up by colour, so the ink is
// whatever the DC reports for that pixel.
void CAAFont::DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32)
{
    if (!dc || !pixels)
        return;
    TColorRec c{};
    dc->UnmapColor(&pixels[0], &c);
    DrawText(dc, x, y, text, length, &c, 1);
}
