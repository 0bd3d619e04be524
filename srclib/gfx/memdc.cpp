/*
 * Draws in software into the pixels of a bitmap, which stay locked from the constructor to the
 * destructor. Coordinates come in relative to m_ptOrigin, are moved by it to surface positions and
 * are then cut to m_rcClip, whose right and bottom edges are inclusive; At turns a surface
 * position into an address. Plain shapes write ready pixel values, which MapColor makes from
 * colours. Bitmaps reach the surface through a converter chosen by the pair of source and target
 * formats, with TileBitmap falling back on DrawBitmap for tiles that need cutting. Where the bits
 * could not be locked, drawing does nothing.
 */
#include "srclib/gfx/memdc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/screen.h"
#include "srclib/core/debug.h"

IMPLEMENT_CLASS(CMemoryDC, CDC)

PIXELCONV* g_pDefConverters = nullptr;

namespace {

// Shared by the DCs of this class and filled by the first one constructed; g_pDefConverters stays
// null until then.
PIXELCONV s_aDefConverters[CONV_TABLE_SIZE];

// Writes one pixel of the given size; 24-bit values as blue, green, red.
inline void Put(u8* p, int bytes, u32 v)
{
    // The wider sizes go through memcpy because p need not be aligned for them. At 3 bytes,
    // 0x112233 is stored as 33 22 11 and the top byte of v is dropped.
    switch (bytes) {
    case 1: *p = static_cast<u8>(v); break;
    case 2: {
        u16 w = static_cast<u16>(v);
        std::memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = static_cast<u8>(v);
        p[1] = static_cast<u8>(v >> 8);
        p[2] = static_cast<u8>(v >> 16);
        break;
    case 4: std::memcpy(p, &v, 4); break;
    default: break;
    }
}

inline u32 Get(const u8* p, int bytes)
{
    // Mirror of Put: a 24-bit pixel comes back with its top byte 0. An unsupported size yields
    // 0xFFFFFFFF, the same value GetPixel gives for a position outside the bitmap.
    switch (bytes) {
    case 1: return *p;
    case 2: {
        u16 w;
        std::memcpy(&w, p, 2);
        return w;
    }
    case 3: return p[0] | p[1] << 8 | p[2] << 16;
    case 4: {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: return 0xFFFFFFFF;
    }
}

inline bool Inside(const TRect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// Cuts a copy between a bitmap of the given size and the surface, whose
// clip is inclusive.
bool ClipBlit(PlatBlit* b, const CBitmap* bitmap, const TRect& clip)
{
    // PlatClipBlit gets exclusive right and bottom edges, hence the + 1: a clip of 0..639 is
    // passed as 0..640. Callers take false as nothing left to copy.
    return PlatClipBlit(b, bitmap->m_nWidth, bitmap->m_nHeight,
                        PlatRect{clip.left, clip.top, clip.right + 1, clip.bottom + 1});
}

}  // namespace

// The target is dereferenced at once, so it must not be null, and it must outlive the DC, which
// goes on reading its format and palette.
CMemoryDC::CMemoryDC(CBitmap* target)
    : m_pTarget(target), m_hLocked(0), m_pBits(nullptr), m_pTop(nullptr), m_nPitch(0), m_nBytes(0)
{
    // Drawing into pixels that the next unlock drops would be lost.
    target->MakeBitsPlain();
    // The handle is kept separately so that the destructor unlocks the very block locked here,
    // whatever the target's m_hBits holds by then.
    m_hLocked = target->m_hBits;
    m_pBits = m_hLocked ? static_cast<u8*>(HLock(m_hLocked)) : nullptr;
    // Row 0 has its own pointer because the pitch may be negative, in which case the top row is
    // not at the start of the block.
    if (m_pBits)
        m_pTop = target->TopRow(m_pBits);
    m_nPitch = target->m_nPitch;
    m_nBytes = target->m_nBitsPerPixel / 8;
    target->GetRect(&m_rcBounds);
    m_rcClip = m_rcBounds;
    // Only the first DC pays for building the table; a table already installed is left in place.
    if (!g_pDefConverters) {
        BuildPixelConverters(s_aDefConverters);
        g_pDefConverters = s_aDefConverters;
    }
}

CMemoryDC::~CMemoryDC()
{
    // Null bits mean that no lock was obtained, so there is none to give back.
    if (m_pBits)
        HUnlock(m_hLocked);
}

CBitmap* CMemoryDC::GetBitmap() { return m_pTarget; }

// Packs a colour by dropping the low bits of each channel. Red 255, green 128, blue 0 becomes
// 0xFC00 in PF_565 (31, 32, 0) and 0x7E00 in PF_555 (31, 16, 0). PF_8 searches the palette for the
// nearest entry and gives index 0 without one. An unknown format leaves *pixel as it was.
void CMemoryDC::MapColor(const TColorRec* c, u32* pixel)
{
    u32 r = c->red, g = c->green, b = c->blue;
    switch (m_pTarget->m_nFormat) {
    case PF_8: {
        u32 idx = 0;
        if (m_pTarget->m_pPalette)
            m_pTarget->m_pPalette->FindNearest(c, &idx);
        *pixel = idx;
        break;
    }
    case PF_555: *pixel = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
    case PF_24:
    case PF_32: *pixel = r << 16 | g << 8 | b; break;
    case PF_565: *pixel = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
    default: break;
    }
}

// The bits lost in packing are filled with a middle value, so 5-bit 31 becomes 251 and 0 becomes
// 3. The colour is not the original one, but MapColor packs it to the same 16-bit pixel again. An
// index past the palette gives black; an unknown format leaves c alone.
void CMemoryDC::UnmapColor(const u32* pixel, TColorRec* c)
{
    u32 v = *pixel;
    switch (m_pTarget->m_nFormat) {
    case PF_8: {
        CPalette* pal = m_pTarget->m_pPalette;
        if (pal && v < pal->m_dwColors) {
            pal->GetEntry(v, c);  // leaves c alone without an entries block
        } else {
            c->blue = c->green = c->red = 0;
        }
        break;
    }
    case PF_555:
        c->blue = static_cast<u8>((v & 0x1F) << 3 | 3);
        c->green = static_cast<u8>(((v >> 5) & 0x1F) << 3 | 3);
        c->red = static_cast<u8>(((v >> 10) & 0x1F) << 3 | 3);
        break;
    case PF_565:
        c->blue = static_cast<u8>((v & 0x1F) << 3 | 3);
        c->green = static_cast<u8>(((v >> 5) & 0x3F) << 2 | 1);
        c->red = static_cast<u8>(((v >> 11) & 0x1F) << 3 | 3);
        break;
    case PF_24:
    case PF_32:
        c->blue = static_cast<u8>(v);
        c->green = static_cast<u8>(v >> 8);
        c->red = static_cast<u8>(v >> 16);
        break;
    default: break;
    }
}

u32 CMemoryDC::GetPixel(i16 x, i16 y)
{
    // Reading is limited by the bitmap's bounds, not by the clip, so pixels outside the clip can
    // still be read. The sums are ints and cannot wrap as i16 would.
    int sx = x + m_ptOrigin.x, sy = y + m_ptOrigin.y;
    if (!m_pBits || !Inside(m_rcBounds, sx, sy))
        return 0xFFFFFFFF;
    return Get(At(sx, sy), m_nBytes);
}

void CMemoryDC::SetPixel(i16 x, i16 y, u32 pixel)
{
    int sx = x + m_ptOrigin.x, sy = y + m_ptOrigin.y;
    // The clip is the only limit on this write, so m_rcClip must lie within the bitmap.
    if (m_pBits && Inside(m_rcClip, sx, sy))
        Put(At(sx, sy), m_nBytes, pixel);
}

void CMemoryDC::FillRect(const TRect* r, u32 pixel)
{
    if (!m_pBits || m_nBytes == 0)
        return;
    // Works on a copy, as the move and the cut would otherwise change the caller's rectangle.
    TRect f = *r;
    OffsetRect(&f, m_ptOrigin.x, m_ptOrigin.y);
    if (!IntersectRect(&f, f, m_rcClip))
        return;
    // Edges are inclusive, so columns 3..3 make a width of 1.
    int w = f.right - f.left + 1;
    size_t bytes = static_cast<size_t>(w) * m_nBytes;
    u8* row = At(f.left, f.top);
    const int h = f.bottom - f.top + 1;
    if (m_nBytes == 1) {
        // With a negative pitch the last row has the lowest address, so the single memset has to
        // start there.
        if (static_cast<size_t>(std::abs(m_nPitch)) == bytes) {
            // Whole rows without gaps (a full-width fill): one memset.
            std::memset(m_nPitch < 0 ? At(f.left, f.bottom) : row, static_cast<u8>(pixel), bytes * h);
            return;
        }
        for (int y = 0; y < h; ++y, row += m_nPitch)
            std::memset(row, static_cast<u8>(pixel), bytes);
        return;
    }
    // The first row is laid out pixel by pixel, the others are copies of it.
    u8* first = row;
    for (int x = 0; x < w; ++x)
        Put(first + x * m_nBytes, m_nBytes, pixel);
    for (int y = 1; y < h; ++y) {
        row += m_nPitch;
        std::memcpy(row, first, bytes);
    }
}

namespace {

// The pixel walk of a clipped line: count pixels from p, moving by major
// each step and by minor as well whenever the fraction passes 65,536. The
// cut ends are rounded to just inside the clip, so the fraction can call for
// one minor step more than the ends are apart; at most maxMinor are taken,
// which keeps every pixel between the ends and so inside the clip.
template <int B>
void WalkLine(u8* p, ptrdiff_t major, ptrdiff_t minor, i64 frac, i64 step, i64 count, i64 maxMinor, u32 pixel,
              u16 pattern)
{
    // The pattern's top bit decides whether a pixel is written, and it rotates on every step, so
    // gaps advance too. With step 32768 and frac 32768 the sums run 65536 (no minor step), then
    // 98304 (minor step, back to 32768): two pixels per row. A step is at most 65536, so one minor
    // step per pixel is enough.
    for (i64 i = 0; i < count; ++i) {
        if (pattern & 0x8000)
            Put(p, B, pixel);
        pattern = RotatePattern(pattern, 1);
        frac += step;
        if (frac > 65536) {
            frac -= 65536;
            if (maxMinor > 0) {
                --maxMinor;
                p += minor;
            }
        }
        p += major;
    }
}

}  // namespace

// Cuts the ends to the clip in x, then in y, and hands the remaining stretch to WalkLine, both
// ends included. The walk runs from (x1, y1) towards (x2, y2), which fixes where the pattern
// begins.
void CMemoryDC::Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern)
{
    const TRect& c = m_rcClip;
    if (IsRectEmpty(c))
        return;
    // A single point ignores the pattern. Leaving here also guarantees that dx and dy are not both
    // 0, which the step divisions below rely on.
    if (x1 == x2 && y1 == y2) {
        SetPixel(x1, y1, pixel);
        return;
    }
    if (!m_pBits || m_nBytes == 0)
        return;
    // 16.16 fixed point at pixel centres; 64-bit so that differences of far
    // ends cannot overflow.
    struct P {
        i64 x, y;
    };
    P a{(i64(x1) + m_ptOrigin.x) * 65536 + 32768, (i64(y1) + m_ptOrigin.y) * 65536 + 32768};
    P b{(i64(x2) + m_ptOrigin.x) * 65536 + 32768, (i64(y2) + m_ptOrigin.y) * 65536 + 32768};
    const i64 dx = a.x - b.x, dy = a.y - b.y;
    // The far edges lie one pixel further because a pixel covers a whole unit: a clip of 0..9
    // spans 0 to 655360.
    const i64 left = i64(c.left) * 65536, right = (i64(c.right) + 1) * 65536;
    const i64 top = i64(c.top) * 65536, bottom = (i64(c.bottom) + 1) * 65536;
    if (std::min(a.x, b.x) > right || std::max(a.x, b.x) < left || std::min(a.y, b.y) > bottom ||
        std::max(a.y, b.y) < top)
        return;
    // Taken before the cuts change a, to tell later how many pixels were skipped at the start.
    const i64 majorBefore = (std::llabs(dx) > std::llabs(dy) ? a.x : a.y) >> 16;

    // These point into a and b, so the cuts below move the ends themselves while a remains the
    // start of the walk.
    P* lo = a.x <= b.x ? &a : &b;  // smaller x
    P* hi = lo == &a ? &b : &a;
    P* up = a.y <= b.y ? &a : &b;  // smaller y
    P* dn = up == &a ? &b : &a;
    // The end slides along the line to the edge: from (-10, 0) to (10, 20) with the clip starting
    // at x = 0, it enters at y = 10. dx cannot be 0 here, since the other end would then also be
    // left of the clip and the line already refused. The same reasoning covers the three other
    // cuts.
    if (lo->x < left) {
        lo->y += (left - lo->x) * dy / dx;
        lo->x = left + 1;
    }
    if (hi->x > right) {
        hi->y += (right - hi->x) * dy / dx;
        hi->x = right - 1;
    }
    if (up->y > dn->y)
        return;
    if (up->y < top) {
        up->x += (top - up->y) * dx / dy;
        up->y = top + 1;
    }
    if (dn->y > bottom) {
        dn->x += (bottom - dn->y) * dx / dy;
        dn->y = bottom - 1;
    }
    // If the stretch between left and right lies wholly above or below the clip, the y cut can
    // carry one end past the other. Ends at (0, -10) and (5, -5) with top 0 move the upper one to
    // x = 10, beyond 5.
    if (lo->x > hi->x)
        return;
    // A line that only grazes a corner can leave an end outside after the
    // cuts; such a line misses the clip and draws nothing.
    if (!Inside(c, int(a.x >> 16), int(a.y >> 16)) || !Inside(c, int(b.x >> 16), int(b.y >> 16)))
        return;

    const bool xMajor = std::llabs(dx) > std::llabs(dy);
    const i64 majorAfter = (xMajor ? a.x : a.y) >> 16;
    // Turns the pattern by the pixels cut off, so dashes stay in place when the clip changes: a
    // start at x = -5 cut to 0 rotates by 5. The pattern repeats after 16, hence the mask.
    pattern = RotatePattern(pattern, static_cast<unsigned>(std::llabs(majorAfter - majorBefore) & 15));

    i64 step, frac, count;
    ptrdiff_t major, minor;
    // Directions come from the original arguments. m_nPitch keeps its own sign, so bottom-up
    // bitmaps need no special case.
    const ptrdiff_t xs = x2 < x1 ? -m_nBytes : m_nBytes;
    const ptrdiff_t ys = y2 < y1 ? -m_nPitch : m_nPitch;
    if (xMajor) {
        step = 65536 * std::llabs(dy) / std::llabs(dx);
        major = xs;
        minor = ys;
        // The fraction counts in the direction of travel, so it is mirrored when going up: 16384,
        // a quarter below the row's upper edge, becomes 49152, a quarter short of the next row.
        frac = a.y & 0xFFFF;
        if (y2 < y1)
            frac = 65536 - frac;
        count = (std::llabs(a.x - b.x) >> 16) + 1;
    } else {
        step = 65536 * std::llabs(dx) / std::llabs(dy);
        major = ys;
        minor = xs;
        frac = a.x & 0xFFFF;
        if (x2 < x1)
            frac = 65536 - frac;
        count = (std::llabs(a.y - b.y) >> 16) + 1;
    }
    const i64 maxMinor = xMajor ? std::llabs((a.y >> 16) - (b.y >> 16)) : std::llabs((a.x >> 16) - (b.x >> 16));
    u8* p = At(int(a.x >> 16), int(a.y >> 16));
    // The pixel size is settled once here, so the loop itself runs with a constant size.
    switch (m_nBytes) {
    case 1: WalkLine<1>(p, major, minor, frac, step, count, maxMinor, pixel, pattern); break;
    case 2: WalkLine<2>(p, major, minor, frac, step, count, maxMinor, pixel, pattern); break;
    case 3: WalkLine<3>(p, major, minor, frac, step, count, maxMinor, pixel, pattern); break;
    case 4: WalkLine<4>(p, major, minor, frac, step, count, maxMinor, pixel, pattern); break;
    default: break;
    }
}

void CMemoryDC::DrawCircle(i16 cx, i16 cy, i16 radius, u32 pixel)
{
    if (radius == 0) {
        SetPixel(cx, cy, pixel);
        return;
    }
    if (radius < 0 || !m_pBits)
        return;
    // The put below writes 2 bytes per pixel, so other formats must not get past this point. A
    // radius of 0 has already gone through SetPixel, which handles them.
    if (m_pTarget->m_nFormat != PF_555 && m_pTarget->m_nFormat != PF_565)
        return;
    const int x0 = cx + m_ptOrigin.x, y0 = cy + m_ptOrigin.y, r = radius;
    const TRect& c = m_rcClip;
    // When the bounding square fits in the clip, the test for each pixel can be skipped.
    const bool whole = x0 - r >= c.left && x0 + r <= c.right && y0 - r >= c.top && y0 + r <= c.bottom;
    auto put = [&](int px, int py) {
        if (whole || Inside(c, px, py))
            Put(At(px, py), 2, pixel);
    };
    // The loop raises x before it draws, so the four points on the axes are set here.
    put(x0 + r, y0);
    put(x0 - r, y0);
    put(x0, y0 + r);
    put(x0, y0 - r);
    int x = 0, y = r, d = 0;
    while (x < y) {
        // d holds x*x + y*y - r*r. After each step in x, y drops by one if that brings d nearer to
        // 0. With r = 5 the points are (1, 5), (2, 5), (3, 4), (4, 3), each mirrored into eight;
        // the loop ends once x reaches y.
        d += 2 * x + 1;
        ++x;
        if (std::abs(d - 2 * y + 1) < std::abs(d)) {
            d = d - 2 * y + 1;
            --y;
        }
        put(x0 + x, y0 + y);
        put(x0 - x, y0 + y);
        put(x0 + x, y0 - y);
        put(x0 - x, y0 - y);
        put(x0 + y, y0 + x);
        put(x0 - y, y0 + x);
        put(x0 + y, y0 - x);
        put(x0 - y, y0 - x);
    }
}

// Copies from the surface into the bitmap, the reverse of DrawBitmap. Bytes are moved unconverted
// and only the depths are compared, so pixel values keep the surface's meaning.
void CMemoryDC::CopyBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 bx, i16 by)
{
    if (!bitmap || bitmap->m_nBitsPerPixel != m_pTarget->m_nBitsPerPixel || !m_pBits || !bitmap->m_hBits)
        return;
    // Cut like a drawing the other way: (bx, by) plays the source position.
    PlatBlit b{x + m_ptOrigin.x, y + m_ptOrigin.y, w, h, bx, by};
    if (!ClipBlit(&b, bitmap, m_rcClip))
        return;
    u8* top = bitmap->LockBits();
    if (!top)
        return;
    size_t bytes = static_cast<size_t>(b.width) * m_nBytes;
    // memmove, because source and destination rows can overlap when the bitmap is the DC's own
    // target.
    for (int i = 0; i < b.height; ++i)
        std::memmove(top + static_cast<ptrdiff_t>(b.sy + i) * bitmap->m_nPitch + static_cast<ptrdiff_t>(b.sx) * m_nBytes,
                     At(b.x, b.y + i), bytes);
    bitmap->UnlockBits();
}

void CMemoryDC::DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32 transparent,
                           TColorMap map)
{
    DrawBitmapConv(bitmap, g_pDefConverters, x, y, w, h, sx, sy, transparent, map);
}

// Cuts the copy first, then lets the table's converter for the two formats do the pixels,
// including transparency and colour map. An empty table entry draws nothing.
void CMemoryDC::DrawBitmapConv(CBitmap* bitmap, PIXELCONV* table, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy,
                               u32 transparent, TColorMap map)
{
    if (!bitmap || !bitmap->m_hBits || !m_pBits)
        return;
    ASSERT_SETUP_AS(table, "pList");
    if (!table)
        return;
    // Cutting to the bitmap moves x by as much as sx, so it may come after
    // the move by the origin.
    PlatBlit b{x + m_ptOrigin.x, y + m_ptOrigin.y, w, h, sx, sy};
    if (!ClipBlit(&b, bitmap, m_rcClip))
        return;
    // The cast turns a negative format into a large number, so one comparison keeps both ends of
    // the range out of the table.
    unsigned sf = static_cast<unsigned>(bitmap->m_nFormat), tf = static_cast<unsigned>(m_pTarget->m_nFormat);
    if (sf > 7 || tf > 7)
        return;
    PIXELCONV conv = table[ConvIndex(int(sf), int(tf))];
    if (!conv)
        return;
    // Locked only after the other refusals, so no early return leaves the bitmap locked.
    u8* top = bitmap->LockBits();
    if (!top)
        return;
    const u8* s =
        top + static_cast<ptrdiff_t>(b.sy) * bitmap->m_nPitch + static_cast<ptrdiff_t>(b.sx) * (bitmap->m_nBitsPerPixel / 8);
    conv(s, At(b.x, b.y), bitmap->m_nPitch, static_cast<i16>(m_nPitch), static_cast<i16>(b.width),
         static_cast<i16>(b.height), transparent, map, bitmap->m_pPalette, m_pTarget->m_pPalette);
    bitmap->UnlockBits();
}

// Repeats the inclusive source part across dst. dst is passed by value, so moving it by the origin
// does not reach the caller.
void CMemoryDC::TileBitmap(TRect dst, CBitmap* bitmap, const TRect* src, u32 transparent, TColorMap map,
                           i16 offsetX, i16 offsetY)
{
    const int w = src->right - src->left + 1;
    const int h = src->bottom - src->top + 1;
    if (w <= 0 || h <= 0 || !bitmap || !bitmap->m_hBits || !m_pBits)
        return;
    OffsetRect(&dst, m_ptOrigin.x, m_ptOrigin.y);
    TRect cut;
    if (!IntersectRect(&cut, dst, m_rcClip))
        return;
    unsigned sf = static_cast<unsigned>(bitmap->m_nFormat), tf = static_cast<unsigned>(m_pTarget->m_nFormat);
    PIXELCONV conv = (sf <= 7 && tf <= 7 && g_pDefConverters) ? g_pDefConverters[ConvIndex(int(sf), int(tf))] : nullptr;
    if (!conv)
        return;
    // How far into a tile the visible area starts, with the pattern beginning the offset's
    // magnitude before dst. With dst.left 0, offset 3, width 8 and cut.left 10 this is 13 % 8 = 5,
    // so the first tile starts at x = 5. The cut never begins before dst, so the result is not
    // negative.
    const int px = (cut.left - (dst.left - std::abs(int(offsetX)))) % w;
    const int py = (cut.top - (dst.top - std::abs(int(offsetY)))) % h;
    // Tiles whose source part lies outside the bitmap are cut by DrawBitmap,
    // so only parts wholly inside it go straight to the converter.
    const bool srcInside = src->left >= 0 && src->top >= 0 && src->right < bitmap->m_nWidth &&
                           src->bottom < bitmap->m_nHeight;
    // DrawBitmap locks the same bitmap again inside the loop, so the locks have to nest.
    u8* top = bitmap->LockBits();
    if (!top)
        return;
    const u8* s = srcInside ? top + static_cast<ptrdiff_t>(src->top) * bitmap->m_nPitch +
                                  static_cast<ptrdiff_t>(src->left) * (bitmap->m_nBitsPerPixel / 8)
                            : nullptr;
    const TRect saved = m_rcClip;
    // DrawBitmap cuts to m_rcClip, so narrowing it keeps edge tiles inside dst. The loop must not
    // be left before the saved clip is put back.
    m_rcClip = cut;
    for (int ty = cut.top - py; ty <= cut.bottom; ty += h) {
        const bool rowInner = ty >= cut.top && ty + h - 1 <= cut.bottom;
        for (int tx = cut.left - px; tx <= cut.right; tx += w) {
            // The converter does no clipping of its own here, so it gets only tiles wholly inside
            // the cut. Others go to DrawBitmap, which adds the origin itself; that is why it is
            // subtracted from their position first.
            if (s && rowInner && tx >= cut.left && tx + w - 1 <= cut.right)
                conv(s, At(tx, ty), bitmap->m_nPitch, static_cast<i16>(m_nPitch), static_cast<i16>(w),
                     static_cast<i16>(h), transparent, map, bitmap->m_pPalette, m_pTarget->m_pPalette);
            else
                DrawBitmap(bitmap, static_cast<i16>(tx - m_ptOrigin.x), static_cast<i16>(ty - m_ptOrigin.y),
                           static_cast<i16>(w), static_cast<i16>(h), src->left, src->top, transparent, map);
        }
    }
    m_rcClip = saved;
    bitmap->UnlockBits();
}
