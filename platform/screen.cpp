// Device contexts on window pictures, logical palettes, drawing and
// pixel-block copies.
#include "platform/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dispmode.h"
#include "platform/pixconv.h"
#include "platform/present.h"
#include "platform/wndtable.h"

struct PlatPalette {
    std::vector<PlatPaletteEntry> entries;
    uint64_t serial = 0;  // never the same for two palettes, 0 for none
};

// Drawing calls add the origin to client coordinates and then cut the result to the clip, so both
// must come from the same client rectangle. The palette is borrowed: releasing the context does
// not delete it.
struct PlatDC {
    PlatWindow* window = nullptr;  // null: the screen, which draws nothing
    PlatRect clip;                 // image coordinates
    int originX = 0, originY = 0;  // image position of client 0, 0
    PlatPalette* palette = nullptr;
    bool paint = false;
    winimpl::DirtyRects dirty;     // what was drawn, image coordinates
};

namespace winimpl {
namespace {

// Repeats the top bits at the bottom, so that 31 reaches 255 and 0 stays 0; 16 becomes 128 | 4 =
// 132.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// A channel from a bit-field mask, widened to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Finds the lowest set bit, then counts the run of ones from there: 0x07E0 gives shift 5 and 6
    // bits. A zero mask leaves early, because the search for a set bit would never end.
    void Set(uint32_t m)
    {
        mask = m;
        shift = 0;
        bits = 0;
        if (!m)
            return;
        while (!((m >> shift) & 1))
            ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1))
            ++bits;
    }
    // Wide channels lose their low bits; narrow ones repeat their pattern until 8 bits are filled.
    // With 5 bits, 16 starts as 128 and gains 128 >> 5 = 4, which makes 132, the same as Expand5.
    // An absent channel reads as 0.
    uint32_t Get(uint32_t v) const
    {
        if (!bits)
            return 0;
        uint32_t x = (v & mask) >> shift;
        if (bits >= 8)
            return x >> (bits - 8);
        uint32_t out = x << (8 - bits);
        for (int have = bits; have < 8; have += bits)
            out |= x << (8 - bits) >> have;
        return out & 0xFF;
    }
};

// What a context drew is presented when it is released. What it drew into
// the image is also marked on the window at once, so that the window knows
// every change its host surface does not show yet, whichever context made
// it.
void AddDirty(PlatDC* dc, Wnd* w, const PlatRect& r)
{
    if (r.Empty())
        return;
    dc->dirty.Add(r);
    MarkDirty(w, r);
}

// A block goes straight to the host surface, where the part of the surface
// ahead of the image grows to the box around it and the block. That is
// right only where the surface shows what the image holds: nothing drawn
// into the image and not yet presented may lie in the box outside the
// block. Otherwise the image is brought up to date first, and the block
// starts a new part ahead.
void PrepareAhead(Wnd* w, const PlatRect& block)
{
    if (!w->hasAhead)
        return;
    // With the part ahead at (0, 0, 10, 10) and a block at (20, 0, 30, 10), the box is (0, 0, 30,
    // 10). A pending change at (12, 0, 15, 5) lies in the gap between them and forces the image up
    // to date.
    const PlatRect grown = Union(w->ahead, block);
    for (const PlatRect& pending : w->dirty) {
        // A pending change that survives the cut whole lies inside the block, which is about to
        // overwrite it, so it does no harm.
        PlatRect inBlock = Intersect(pending, block);
        bool covered = inBlock.left == pending.left && inBlock.top == pending.top &&
                       inBlock.right == pending.right && inBlock.bottom == pending.bottom;
        if (!Intersect(pending, grown).Empty() && !covered) {
            SyncImage(w);
            return;
        }
    }
}

// Turns a colour value into an image pixel, 0x00RRGGBB. A top byte of 1 marks a palette index:
// without a palette the answer is black, and an index past the end falls back to entry 0. Other
// values have red and blue swapped, so 0x00332211 becomes 0x00112233.
uint32_t ResolveColor(const PlatDC* dc, PlatColor c)
{
    if ((c >> 24) == 1) {
        uint32_t index = c & 0xFFFF;
        if (!dc->palette || dc->palette->entries.empty())
            return 0;
        if (index >= dc->palette->entries.size())
            index = 0;
        const PlatPaletteEntry& e = dc->palette->entries[index];
        return (static_cast<uint32_t>(e.red) << 16) | (static_cast<uint32_t>(e.green) << 8) | e.blue;
    }
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The pixels of an 8-bit block's 256 colours. A frame hands over many
// blocks with the same colours through the same palette, so the last table
// is kept and made anew only when what it was made from changed (palettes
// never change their entries, and each has a serial of its own).
const PixelTable& ColorTable(const PlatDC* dc, const PlatBitmapInfo* info, uint32_t usage, uint32_t alpha)
{
    struct Table {
        bool made = false;
        uint64_t palette = 0;
        uint32_t usage = 0, alpha = 0;
        uint32_t colors[256];
        PixelTable pixels;
    };
    // One table per thread. The reference handed out sees new contents as soon as the same thread
    // asks with other colours, so it must be used before the next call.
    static thread_local Table t;
    // The serial is compared, not the address, since a new palette may be allocated where a
    // deleted one was. With DIB_RGB_COLORS the palette has no influence and counts as 0, so
    // selecting another one does not force a new table.
    const uint64_t palette = usage == DIB_PAL_COLORS && dc->palette ? dc->palette->serial : 0;
    if (t.made && t.palette == palette && t.usage == usage && t.alpha == alpha &&
        std::memcmp(t.colors, info->colors, sizeof t.colors) == 0)
        return t.pixels;
    std::memcpy(t.colors, info->colors, sizeof t.colors);
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = info->colors[i];
        // RGB entries already have the image's channel order and only lose their top byte, unlike
        // a PlatColor, which needs its red and blue swapped.
        lut[i] = (usage == DIB_PAL_COLORS ? ResolveColor(dc, PlatPaletteIndex(c & 0xFFFF)) : c & 0xFFFFFF) | alpha;
    }
    MakePixelTable(lut, &t.pixels);
    t.made = true;
    t.palette = palette;
    t.usage = usage;
    t.alpha = alpha;
    return t.pixels;
}

}  // namespace
}  // namespace winimpl

using namespace winimpl;

// ---- Device contexts

PlatDC* PlatGetDC(PlatWindow* hWnd)
{
    if (!hWnd)
        return new PlatDC;  // the screen: asked about, never drawn on
    Wnd* w = Rec(hWnd);
    if (!w)
        return nullptr;
    PlatDC* dc = new PlatDC;
    // Clip and origin are taken once, here; the context does not follow a later change of the
    // client area.
    PlatRect c = ClientInImage(w);
    dc->window = hWnd;
    dc->clip = c;
    dc->originX = c.left;
    dc->originY = c.top;
    return dc;
}

int PlatReleaseDC(PlatWindow*, PlatDC* dc)
{
    if (!dc)
        return 0;
    // The window is looked up again because it may have gone while the context was held. Then
    // nothing is presented, but the context is still freed.
    Wnd* w = Rec(dc->window);
    if (!dc->dirty.Empty() && w) {
        // What a context drew lies inside the window's picture.
        if (w->dirty.Empty())
            w->dirty = dc->dirty;
        else
            for (const PlatRect& r : dc->dirty)
                MarkDirty(w, r);
        Present(w);
    }
    delete dc;
    return 1;
}

PlatDC* PlatBeginPaint(PlatWindow* hWnd, PlatPaint* paint)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !paint)
        return nullptr;
    PlatDC* dc = PlatGetDC(Handle(w));
    paint->dc = dc;
    // Without a pending update the rectangle is empty, so the clip below becomes empty too and
    // drawing through this context changes nothing.
    paint->paint = w->hasUpdate ? w->update : PlatRect{};
    paint->erase = w->hasUpdate && w->eraseUpdate;
    // Cleared before the erase message goes out, so that an area the handler invalidates stays
    // pending for the next paint instead of being wiped here.
    w->hasUpdate = false;
    w->eraseUpdate = false;
    PlatRect u = paint->paint;
    dc->clip = Intersect(dc->clip, PlatRect{u.left + dc->originX, u.top + dc->originY, u.right + dc->originX,
                                            u.bottom + dc->originY});
    dc->paint = true;
    // The handler draws through the same clipped context. An answer of 0 means it did not erase,
    // so erase stays true and the caller has to do it.
    if (paint->erase)
        paint->erase = Send(w, WM_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0) == 0;
    return dc;
}

bool PlatEndPaint(PlatWindow* hWnd, const PlatPaint* paint)
{
    Wnd* w = Rec(hWnd);
    if (!paint)
        return false;
    // Releasing presents what was drawn and deletes the context, so paint->dc must not be used
    // afterwards. The window presented is the one stored in the context.
    PlatReleaseDC(Handle(w), paint->dc);
    return true;
}

int PlatGetDeviceCaps(PlatDC*, int index)
{
    // The context is not looked at: the answers follow the mode in force and change when the mode
    // is switched.
    PlatDisplayMode m = CurrentDisplayMode();
    switch (index) {
    case HORZRES: return m.width;
    case VERTRES: return m.height;
    case BITSPIXEL: return m.bitsPerPixel;
    case PLANES: return 1;
    case RASTERCAPS: return 0;  // no RC_PALETTE: the screen is true colour, even in the 8-bit mode
    case SIZEPALETTE: return 0;
    case VREFRESH: return m.refresh;
    default: return 0;
    }
}

// ---- Palettes

PlatPalette* PlatCreatePalette(const PlatPaletteEntry* entries, int count)
{
    if (!entries || count <= 0 || count > 4096)
        return nullptr;
    static uint64_t made = 0;
    PlatPalette* p = new PlatPalette;
    p->entries.assign(entries, entries + count);
    // Counting starts at 1, which leaves 0 free to mean no palette in the colour table's key.
    p->serial = ++made;
    return p;
}

bool PlatDeletePalette(PlatPalette* palette)
{
    // Contexts hold a plain pointer to their palette, so another one has to be selected before
    // this one is deleted and the context used again.
    delete palette;
    return palette != nullptr;
}

bool PlatUnrealizePalette(PlatPalette* palette) { return palette != nullptr; }

// A null out only asks for the number of entries. Otherwise the copy stops at the palette's end:
// of 256 entries, first 250 and count 10 copy 6, and a first past the end copies none.
int PlatGetPaletteEntries(PlatPalette* palette, int first, int count, PlatPaletteEntry* out)
{
    if (!palette || first < 0 || count < 0)
        return 0;
    int size = static_cast<int>(palette->entries.size());
    if (!out)
        return size;
    int n = std::max(0, std::min(count, size - first));
    for (int i = 0; i < n; ++i)
        out[i] = palette->entries[static_cast<size_t>(first + i)];
    return n;
}

PlatPalette* PlatSelectPalette(PlatDC* dc, PlatPalette* palette, bool)
{
    if (!dc)
        return nullptr;
    PlatPalette* old = dc->palette;
    dc->palette = palette;
    return old;
}

int PlatRealizePalette(PlatDC* dc)
{
    // A true-colour screen maps every entry as it is.
    return dc && dc->palette ? static_cast<int>(dc->palette->entries.size()) : 0;
}

int PlatGetSystemPaletteEntries(PlatDC*, int, int, PlatPaletteEntry*) { return 0; }

// ---- Drawing

bool PlatSetPixel(PlatDC* dc, int x, int y, PlatColor color)
{
    Wnd* w = dc ? Rec(dc->window) : nullptr;
    if (!w)
        return false;
    // An 8-bit block may have reached only the host surface. The image has to catch up before
    // anything is drawn into it, or the new pixel would join an outdated picture.
    SyncImage(w);
    int ix = dc->originX + x, iy = dc->originY + y;
    // A pixel outside the clip is not an error; the call still succeeds.
    if (!dc->clip.Contains(ix, iy))
        return true;
    w->image[static_cast<size_t>(iy) * w->imageW + ix] = ResolveColor(dc, color);
    AddDirty(dc, w, PlatRect{ix, iy, ix + 1, iy + 1});
    return true;
}

bool PlatFillRect(PlatDC* dc, const PlatRect* rect, PlatColor color)
{
    Wnd* w = dc ? Rec(dc->window) : nullptr;
    if (!w || !rect)
        return false;
    SyncImage(w);
    // When nothing is left after the cut, the loop does not run and AddDirty ignores the empty
    // rectangle.
    PlatRect r = Intersect(PlatRect{rect->left + dc->originX, rect->top + dc->originY, rect->right + dc->originX,
                                    rect->bottom + dc->originY},
                           dc->clip);
    uint32_t c = ResolveColor(dc, color);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(&w->image[static_cast<size_t>(y) * w->imageW + r.left], r.Width(), c);
    AddDirty(dc, w, r);
    return true;
}

bool PlatLine(PlatDC* dc, int x1, int y1, int x2, int y2, PlatColor color, bool dotted)
{
    Wnd* w = dc ? Rec(dc->window) : nullptr;
    if (!w)
        return false;
    SyncImage(w);
    uint32_t c = ResolveColor(dc, color);
    x1 += dc->originX;
    x2 += dc->originX;
    y1 += dc->originY;
    y2 += dc->originY;
    // Bresenham's method with dy kept negative, so that one error term serves all directions. From
    // (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2; the pixels drawn are (0, 0), (1, 0)
    // and (2, 1), and the loop ends on reaching (3, 1). Two equal points draw nothing.
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int n = 0;
    PlatRect drawn;
    while (x1 != x2 || y1 != y2) {
        // Steps outside the clip are counted as well, so the dots of a line keep their places
        // however much of it is clipped.
        if ((!dotted || !(n & 1)) && dc->clip.Contains(x1, y1)) {
            w->image[static_cast<size_t>(y1) * w->imageW + x1] = c;
            // Grows one box around the pixels really drawn; a diagonal line therefore marks its
            // whole bounding box.
            drawn = Union(drawn, PlatRect{x1, y1, x1 + 1, y1 + 1});
        }
        ++n;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    AddDirty(dc, w, drawn);
    return true;
}

bool PlatClipBlit(PlatBlit* b, int sourceWidth, int sourceHeight, const PlatRect& clip)
{
    // A start before the source's edge shortens the copy and moves its destination by the same
    // amount: sx -5, width 20, x 100 become sx 0, width 15, x 105.
    if (b->sx < 0) {
        b->width += b->sx;
        b->x -= b->sx;
        b->sx = 0;
    }
    if (b->sy < 0) {
        b->height += b->sy;
        b->y -= b->sy;
        b->sy = 0;
    }
    // The width can turn negative here, when the start lies past the source's edge. The later
    // steps can only lower it further, so the test at the end catches it.
    b->width = std::min(b->width, sourceWidth - b->sx);
    b->height = std::min(b->height, sourceHeight - b->sy);
    // The source start moves as far as the destination does, so the pixels that remain land where
    // they would have without the clip.
    if (b->x < clip.left) {
        b->sx += clip.left - b->x;
        b->width -= clip.left - b->x;
        b->x = clip.left;
    }
    if (b->y < clip.top) {
        b->sy += clip.top - b->y;
        b->height -= clip.top - b->y;
        b->y = clip.top;
    }
    b->width = std::min(b->width, clip.right - b->x);
    b->height = std::min(b->height, clip.bottom - b->y);
    return b->width > 0 && b->height > 0;
}

int PlatSetDIBitsToDevice(PlatDC* dc, int x, int y, int width, int height, int xSrc, int ySrc, int startScan,
                          int scanLines, const void* bits, const PlatBitmapInfo* info, uint32_t usage)
{
    Wnd* win = dc ? Rec(dc->window) : nullptr;
    if (!win || !bits || !info)
        return 0;
    int bw = info->width;
    int bh = info->height < 0 ? -info->height : info->height;
    bool topDown = info->height < 0;
    int bpp = info->bitCount;
    if (bw <= 0 || bh <= 0 || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return 0;
    // Channel masks are accepted only for 16 and 32 bits a pixel.
    if (info->compression != BI_RGB && !(info->compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return 0;
    if (startScan != 0 || scanLines < bh)
        return 0;
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 gives 16 bytes.
    size_t stride = (static_cast<size_t>(bw) * bpp + 31) / 32 * 4;

    // The source rectangle in rows from the top.
    PlatBlit blit{x + dc->originX, y + dc->originY, width, height, xSrc, bh - ySrc - height};
    // ySrc counts from the bottom, so in a block of 100 rows, ySrc 10 and height 20 begin at row
    // 100 - 10 - 20 = 70 from the top. From here on the rows count downwards.
    if (!PlatClipBlit(&blit, bw, bh, dc->clip))
        return 0;
    const int sx = blit.sx, sy = blit.sy, dx = blit.x, dy = blit.y, w = blit.width, h = blit.height;

    const uint8_t* base = static_cast<const uint8_t*>(bits);
    if (bpp == 8) {
        // Rows from the top; a block stored bottom-up walks backwards.
        const uint8_t* first = base + stride * static_cast<size_t>(topDown ? sy : bh - 1 - sy) + sx;
        // The step is signed so that one conversion loop serves both row orders.
        const ptrdiff_t srcStride = topDown ? static_cast<ptrdiff_t>(stride) : -static_cast<ptrdiff_t>(stride);
        const PlatRect drawn{dx, dy, dx + w, dy + h};
        int pitch = 0;
        uint32_t alpha = 0;
        // Asked for before the colour table, which needs the surface's alpha bits. Pixels that go
        // into the image carry 0 there.
        uint32_t* host = HostPixels(win, &pitch, &alpha);
        const PixelTable& lut = ColorTable(dc, info, usage, host ? alpha : 0);
        if (host) {
            // Has to run before the block is noted as ahead, because it compares the old part
            // ahead with the new block.
            PrepareAhead(win, drawn);
            IndexedToPixels(first, srcStride, host + static_cast<ptrdiff_t>(dy) * pitch + dx, pitch, w, h, lut);
            NoteHostAhead(win, drawn);
            // Only the context records the block, since the window's own list is for changes the
            // host surface does not show yet. On release it joins that list and gets presented.
            dc->dirty.Add(drawn);
        } else {
            SyncImage(win);
            IndexedToPixels(first, srcStride, &win->image[static_cast<size_t>(dy) * win->imageW + dx], win->imageW, w,
                            h, lut);
            AddDirty(dc, win, drawn);
        }
        return h;
    }
    // The other formats are converted into the image, never straight to the host surface.
    SyncImage(win);
    Field fr, fg, fb;
    bool is565 = false, is555 = false;
    if (info->compression == BI_BITFIELDS) {
        fr.Set(info->colors[0]);
        fg.Set(info->colors[1]);
        fb.Set(info->colors[2]);
        // These two layouts take fixed shifts in the loop below; other masks go through Field.
        is565 = bpp == 16 && info->colors[0] == 0xF800 && info->colors[1] == 0x07E0 && info->colors[2] == 0x001F;
        is555 = bpp == 16 && info->colors[0] == 0x7C00 && info->colors[1] == 0x03E0 && info->colors[2] == 0x001F;
    } else if (bpp == 16) {
        // Without masks, 16-bit pixels are 5-5-5 with the top bit unused.
        is555 = true;
    }
    for (int r = 0; r < h; ++r) {
        int row = sy + r;
        const uint8_t* src = base + stride * static_cast<size_t>(topDown ? row : bh - 1 - row);
        uint32_t* dst = &win->image[static_cast<size_t>(dy + r) * win->imageW + dx];
        switch (bpp) {
        case 16: {
            const uint8_t* p = src + static_cast<size_t>(sx) * 2;
            for (int i = 0; i < w; ++i) {
                // Put together from single bytes, low byte first, so neither alignment nor the
                // machine's byte order matters.
                uint32_t v = static_cast<uint32_t>(p[2 * i]) | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
                // Green has 6 bits here, so its top two are repeated at the bottom: 63 becomes 252
                // | 3 = 255.
                if (is565)
                    dst[i] = (Expand5(v >> 11) << 16) | ((((v >> 5) & 0x3F) << 2 | ((v >> 9) & 3)) << 8) |
                             Expand5(v & 0x1F);
                else if (is555)
                    dst[i] = (Expand5((v >> 10) & 0x1F) << 16) | (Expand5((v >> 5) & 0x1F) << 8) | Expand5(v & 0x1F);
                else
                    dst[i] = (fr.Get(v) << 16) | (fg.Get(v) << 8) | fb.Get(v);
            }
            break;
        }
        case 24: {
            // The bytes of a pixel are stored blue, green, red.
            const uint8_t* p = src + static_cast<size_t>(sx) * 3;
            for (int i = 0; i < w; ++i)
                dst[i] = (static_cast<uint32_t>(p[3 * i + 2]) << 16) | (static_cast<uint32_t>(p[3 * i + 1]) << 8) |
                         p[3 * i];
            break;
        }
        default: {
            const uint8_t* p = src + static_cast<size_t>(sx) * 4;
            if (info->compression == BI_BITFIELDS) {
                for (int i = 0; i < w; ++i) {
                    uint32_t v;
                    // Copied rather than read through a cast, as the caller's bits need not be
                    // aligned for 32-bit access.
                    std::memcpy(&v, p + 4 * i, 4);
                    dst[i] = (fr.Get(v) << 16) | (fg.Get(v) << 8) | fb.Get(v);
                }
            } else {
                std::memcpy(dst, p, static_cast<size_t>(w) * 4);
                // The fourth byte carries no colour in this format; it is cleared so that image
                // pixels keep a zero top byte, as on the other paths.
                for (int i = 0; i < w; ++i)
                    dst[i] &= 0xFFFFFF;
            }
            break;
        }
        }
    }
    AddDirty(dc, win, PlatRect{dx, dy, dx + w, dy + h});
    return h;
}
