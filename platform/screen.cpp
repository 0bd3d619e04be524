// Window pictures, device contexts, palettes, pixel-block copies, presenting
// to SDL and the display modes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "platform/canvas.h"
#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/scrollbar.h"
#include "platform/video.h"
#include "platform/wndtable.h"

struct PlatPalette {
    std::vector<PlatPaletteEntry> entries;
};

struct PlatDC {
    PlatWindow* window = nullptr;  // null: the screen, which draws nothing
    PlatRect clip;                 // image coordinates
    int originX = 0, originY = 0;  // image position of client 0, 0
    PlatPalette* palette = nullptr;
    bool paint = false;
    PlatRect dirty;                // what was drawn, image coordinates
    bool drew = false;
};

namespace winimpl {
namespace {

struct Display {
    std::vector<PlatDisplayMode> autoModes;  // the desktop's modes as automation gives them
    size_t current = 0;                      // index into Modes()
    bool exitHooked = false;
    std::vector<AutoPoint> warps;
};

Display& D()
{
    static Display* d = new Display;
    return *d;
}

PlatDisplayMode HostDesktopMode()
{
    PlatDisplayMode m{1024, 768, 32, 60};
    SDL_DisplayMode dm;
    if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
        m.width = dm.w;
        m.height = dm.h;
        int bytes = SDL_BYTESPERPIXEL(dm.format);
        m.bitsPerPixel = bytes >= 4 ? 32 : bytes * 8;
        if (m.bitsPerPixel <= 0)
            m.bitsPerPixel = 32;
        m.refresh = dm.refresh_rate > 0 ? dm.refresh_rate : 60;
    }
    return m;
}

// The desktop's own mode first, then any other the desktop has, then the
// virtual 640 x 480 x 8 mode.
std::vector<PlatDisplayMode> Modes()
{
    Display& d = D();
    std::vector<PlatDisplayMode> list = d.autoModes;
    if (list.empty())
        list.push_back(HostDesktopMode());
    bool has = false;
    for (const PlatDisplayMode& m : list)
        has = has || (m.width == 640 && m.height == 480 && m.bitsPerPixel == 8);
    if (!has)
        list.push_back(PlatDisplayMode{640, 480, 8, list[0].refresh});
    return list;
}

PlatDisplayMode CurrentMode()
{
    std::vector<PlatDisplayMode> list = Modes();
    return list[std::min(D().current, list.size() - 1)];
}

bool Covers(const Wnd* w)
{
    return (w->style & WS_CAPTION) != WS_CAPTION && w->rect.left <= 0 && w->rect.top <= 0 &&
           w->rect.right >= ScreenWidth() && w->rect.bottom >= ScreenHeight();
}

bool WindowedPlay()
{
    const char* v = std::getenv("PLAT_WINDOWED");
    return v && v[0] == '1';
}

// Where the picture lies in a host window of the size: itself when the sizes
// agree, else scaled to fit, keeping its shape, centred.
SDL_Rect ViewIn(const Wnd* w, int hostW, int hostH)
{
    if (w->imageW <= 0 || w->imageH <= 0 || hostW <= 0 || hostH <= 0 ||
        (hostW == w->imageW && hostH == w->imageH))
        return SDL_Rect{0, 0, w->imageW, w->imageH};
    long long sx = static_cast<long long>(hostW) * w->imageH;
    long long sy = static_cast<long long>(hostH) * w->imageW;
    int vw, vh;
    if (sx <= sy) {
        vw = hostW;
        vh = static_cast<int>(static_cast<long long>(hostW) * w->imageH / w->imageW);
    } else {
        vh = hostH;
        vw = static_cast<int>(static_cast<long long>(hostH) * w->imageW / w->imageH);
    }
    return SDL_Rect{(hostW - vw) / 2, (hostH - vh) / 2, std::max(vw, 1), std::max(vh, 1)};
}

void HostSize(const Wnd* w, int* hw, int* hh)
{
    *hw = w->imageW;
    *hh = w->imageH;
    if (w->sdl && w->scaled)
        SDL_GetWindowSize(w->sdl, hw, hh);
}

uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// A channel from a bit-field mask, widened to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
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

void AddDirty(PlatDC* dc, const PlatRect& r)
{
    if (r.Empty())
        return;
    dc->dirty = dc->drew ? Union(dc->dirty, r) : r;
    dc->drew = true;
}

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

// Keeps the scratch of a scaled presentation.
std::vector<uint32_t>& Scratch()
{
    static std::vector<uint32_t>* v = new std::vector<uint32_t>;
    return *v;
}

void ToSurface(SDL_Surface* surf, const uint32_t* src, int srcPitchPixels, int x, int y, int w, int h)
{
    uint8_t* dst = static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(y) * surf->pitch + x * 4;
    const uint32_t* s = src + static_cast<ptrdiff_t>(y) * srcPitchPixels + x;
    uint32_t fmt = surf->format->format;
    if (fmt == SDL_PIXELFORMAT_RGB888 || fmt == SDL_PIXELFORMAT_ARGB8888) {
        uint32_t alpha = fmt == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0;
        for (int r = 0; r < h; ++r) {
            uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(r) * surf->pitch);
            const uint32_t* row = s + static_cast<ptrdiff_t>(r) * srcPitchPixels;
            if (!alpha) {
                std::memcpy(d, row, static_cast<size_t>(w) * 4);
            } else {
                for (int i = 0; i < w; ++i)
                    d[i] = row[i] | alpha;
            }
        }
        return;
    }
    dst = static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(y) * surf->pitch +
          x * surf->format->BytesPerPixel;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, s, srcPitchPixels * 4, fmt, dst, surf->pitch);
}

}  // namespace

bool ScreenIsVirtual() { return D().current != 0; }
int ScreenWidth() { return CurrentMode().width; }
int ScreenHeight() { return CurrentMode().height; }

void ResizeImage(Wnd* w)
{
    int nw = std::max(w->rect.Width(), 0), nh = std::max(w->rect.Height(), 0);
    if (nw != w->imageW || nh != w->imageH) {
        std::vector<uint32_t> img(static_cast<size_t>(nw) * nh, 0);
        int cw = std::min(nw, w->imageW), ch = std::min(nh, w->imageH);
        for (int y = 0; y < ch; ++y)
            std::memcpy(&img[static_cast<size_t>(y) * nw], &w->image[static_cast<size_t>(y) * w->imageW],
                        static_cast<size_t>(cw) * 4);
        w->image.swap(img);
        w->framed = false;
        w->imageW = nw;
        w->imageH = nh;
    }
    DrawMenuBar(w);
    DrawScrollBars(w);
    PlatInvalidateRect(Handle(w), nullptr, true);
    MarkDirty(w, PlatRect{0, 0, nw, nh});
}

void MarkDirty(Wnd* w, const PlatRect& r)
{
    PlatRect d = Intersect(r, PlatRect{0, 0, w->imageW, w->imageH});
    if (d.Empty())
        return;
    w->dirty = w->hasDirty ? Union(w->dirty, d) : d;
    w->hasDirty = true;
}

void Present(Wnd* w)
{
    if (!IsLive(w))
        return;
    PlatRect d = w->hasDirty ? w->dirty : PlatRect{};
    bool overlay = MenuOverlayOn(w);
    if (overlay)
        MenuOverlayArea(w, &d);
    d = Intersect(d, PlatRect{0, 0, w->imageW, w->imageH});
    w->hasDirty = false;
    if (d.Empty())
        return;
    // Open menus are drawn over a copy of the picture; without them the
    // picture is handed over as it is.
    const uint32_t* shown = w->image.data();
    if (overlay) {
        w->frame.resize(w->image.size());
        if (!w->framed)
            w->frame = w->image;
        for (int y = d.top; y < d.bottom; ++y)
            std::memcpy(&w->frame[static_cast<size_t>(y) * w->imageW + d.left],
                        &w->image[static_cast<size_t>(y) * w->imageW + d.left], static_cast<size_t>(d.Width()) * 4);
        DrawMenuOverlay(w, w->frame.data());
        w->framed = MenuOverlayOn(w);
        shown = w->framed ? w->frame.data() : w->image.data();
    }
    ++w->presents;
    if (!w->visible || !w->sdl)
        return;
    SDL_Surface* surf = SDL_GetWindowSurface(w->sdl);
    if (!surf || SDL_BYTESPERPIXEL(surf->format->format) < 2)
        return;
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0)
        return;
    if (surf->w == w->imageW && surf->h == w->imageH) {
        ToSurface(surf, shown, w->imageW, d.left, d.top, d.Width(), d.Height());
        if (SDL_MUSTLOCK(surf))
            SDL_UnlockSurface(surf);
        SDL_Rect r{d.left, d.top, d.Width(), d.Height()};
        SDL_UpdateWindowSurfaceRects(w->sdl, &r, 1);
        return;
    }
    // Scaled: the whole host window, black around the picture.
    SDL_Rect v = ViewIn(w, surf->w, surf->h);
    std::vector<uint32_t>& buf = Scratch();
    buf.assign(static_cast<size_t>(surf->w) * surf->h, 0);
    if (w->imageW > 0 && w->imageH > 0) {
        std::vector<int> xs(static_cast<size_t>(v.w));
        for (int i = 0; i < v.w; ++i)
            xs[static_cast<size_t>(i)] = static_cast<int>(static_cast<long long>(i) * w->imageW / v.w);
        for (int j = 0; j < v.h; ++j) {
            int sy = static_cast<int>(static_cast<long long>(j) * w->imageH / v.h);
            const uint32_t* src = shown + static_cast<size_t>(sy) * w->imageW;
            uint32_t* dst = &buf[static_cast<size_t>(v.y + j) * surf->w + v.x];
            for (int i = 0; i < v.w; ++i)
                dst[i] = src[xs[static_cast<size_t>(i)]];
        }
    }
    ToSurface(surf, buf.data(), surf->w, 0, 0, surf->w, surf->h);
    if (SDL_MUSTLOCK(surf))
        SDL_UnlockSurface(surf);
    SDL_UpdateWindowSurface(w->sdl);
}

void PresentAll()
{
    std::vector<Wnd*> all = Windows();
    for (Wnd* w : all) {
        MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
        Present(w);
    }
}

void SyncHost(Wnd* w)
{
    if (!w->sdl)
        return;
    bool cover = Covers(w);
    bool windowed = cover && ScreenIsVirtual() && WindowedPlay();
    Uint32 flags = SDL_GetWindowFlags(w->sdl);
    bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (cover && !windowed) {
        if (!full && w->visible)
            SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        w->scaled = true;
    } else {
        if (full)
            SDL_SetWindowFullscreen(w->sdl, 0);
        if (windowed) {
            if (!w->scaled) {
                // Windowed play: a window of a whole multiple of the picture
                // that fits the desktop, which the user may resize.
                PlatDisplayMode desk = Modes()[0];
                int k = std::max(1, std::min(desk.width * 3 / 4 / std::max(w->imageW, 1),
                                             desk.height * 3 / 4 / std::max(w->imageH, 1)));
                SDL_SetWindowBordered(w->sdl, SDL_TRUE);
                SDL_SetWindowResizable(w->sdl, SDL_TRUE);
                SDL_SetWindowSize(w->sdl, std::max(1, w->imageW * k), std::max(1, w->imageH * k));
                SDL_SetWindowPosition(w->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            }
            w->scaled = true;
        } else {
            bool captioned = (w->style & WS_CAPTION) == WS_CAPTION;
            if (w->scaled) {
                SDL_SetWindowBordered(w->sdl, captioned ? SDL_TRUE : SDL_FALSE);
                SDL_SetWindowResizable(w->sdl, captioned && (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
            }
            w->scaled = false;
            int x, y, hw, hh;
            SDL_GetWindowPosition(w->sdl, &x, &y);
            SDL_GetWindowSize(w->sdl, &hw, &hh);
            if (x != w->rect.left || y != w->rect.top)
                SDL_SetWindowPosition(w->sdl, w->rect.left, w->rect.top);
            if (hw != std::max(1, w->imageW) || hh != std::max(1, w->imageH))
                SDL_SetWindowSize(w->sdl, std::max(1, w->imageW), std::max(1, w->imageH));
        }
    }
    flags = SDL_GetWindowFlags(w->sdl);
    if (w->visible && !(flags & SDL_WINDOW_SHOWN)) {
        SDL_ShowWindow(w->sdl);
        if (cover && !windowed && !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN))
            SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (!w->visible && (flags & SDL_WINDOW_SHOWN)) {
        SDL_HideWindow(w->sdl);
    }
}

void SyncAllHosts()
{
    // A host window's change may reach a procedure that changes the table.
    std::vector<Wnd*> all = Windows();
    for (Wnd* w : all)
        if (IsLive(w))
            SyncHost(w);
}

PlatPoint HostToScreen(Wnd* w, int hx, int hy)
{
    int hw, hh;
    HostSize(w, &hw, &hh);
    SDL_Rect v = ViewIn(w, hw, hh);
    int ix = hx, iy = hy;
    if (v.w != w->imageW || v.h != w->imageH || v.x || v.y) {
        ix = static_cast<int>(static_cast<long long>(hx - v.x) * w->imageW / v.w);
        iy = static_cast<int>(static_cast<long long>(hy - v.y) * w->imageH / v.h);
        // The bars around a scaled picture belong to its edges.
        ix = std::clamp(ix, 0, std::max(w->imageW - 1, 0));
        iy = std::clamp(iy, 0, std::max(w->imageH - 1, 0));
    }
    return PlatPoint{w->rect.left + ix, w->rect.top + iy};
}

Canvas ImageCanvas(Wnd* w)
{
    Canvas c;
    c.px = w->image.data();
    c.w = w->imageW;
    c.h = w->imageH;
    c.clip = PlatRect{0, 0, w->imageW, w->imageH};
    return c;
}

void ForgetWindowScreen(Wnd* w)
{
    if (w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
}

void ScreenReset()
{
    Display& d = D();
    d.warps.clear();
    bool changed = !d.autoModes.empty() || d.current != 0;
    d.autoModes.clear();
    d.current = 0;
    if (changed && VideoOk())
        SyncAllHosts();
}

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
    Wnd* w = Rec(dc->window);
    if (dc->drew && w) {
        MarkDirty(w, dc->dirty);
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
    paint->paint = w->hasUpdate ? w->update : PlatRect{};
    paint->erase = w->hasUpdate && w->eraseUpdate;
    w->hasUpdate = false;
    w->eraseUpdate = false;
    PlatRect u = paint->paint;
    dc->clip = Intersect(dc->clip, PlatRect{u.left + dc->originX, u.top + dc->originY, u.right + dc->originX,
                                            u.bottom + dc->originY});
    dc->paint = true;
    if (paint->erase)
        paint->erase = Send(w, WM_ERASEBKGND, reinterpret_cast<uintptr_t>(dc), 0) == 0;
    return dc;
}

bool PlatEndPaint(PlatWindow* hWnd, const PlatPaint* paint)
{
    Wnd* w = Rec(hWnd);
    if (!paint)
        return false;
    PlatReleaseDC(Handle(w), paint->dc);
    return true;
}

int PlatGetDeviceCaps(PlatDC*, int index)
{
    PlatDisplayMode m = CurrentMode();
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
    PlatPalette* p = new PlatPalette;
    p->entries.assign(entries, entries + count);
    return p;
}

bool PlatDeletePalette(PlatPalette* palette)
{
    delete palette;
    return palette != nullptr;
}

bool PlatUnrealizePalette(PlatPalette* palette) { return palette != nullptr; }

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
    int ix = dc->originX + x, iy = dc->originY + y;
    if (!dc->clip.Contains(ix, iy))
        return true;
    w->image[static_cast<size_t>(iy) * w->imageW + ix] = ResolveColor(dc, color);
    AddDirty(dc, PlatRect{ix, iy, ix + 1, iy + 1});
    return true;
}

bool PlatFillRect(PlatDC* dc, const PlatRect* rect, PlatColor color)
{
    Wnd* w = dc ? Rec(dc->window) : nullptr;
    if (!w || !rect)
        return false;
    PlatRect r = Intersect(PlatRect{rect->left + dc->originX, rect->top + dc->originY, rect->right + dc->originX,
                                    rect->bottom + dc->originY},
                           dc->clip);
    uint32_t c = ResolveColor(dc, color);
    for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(&w->image[static_cast<size_t>(y) * w->imageW + r.left], r.Width(), c);
    AddDirty(dc, r);
    return true;
}

bool PlatLine(PlatDC* dc, int x1, int y1, int x2, int y2, PlatColor color, bool dotted)
{
    Wnd* w = dc ? Rec(dc->window) : nullptr;
    if (!w)
        return false;
    uint32_t c = ResolveColor(dc, color);
    x1 += dc->originX;
    x2 += dc->originX;
    y1 += dc->originY;
    y2 += dc->originY;
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int n = 0;
    PlatRect drawn;
    while (x1 != x2 || y1 != y2) {
        if ((!dotted || !(n & 1)) && dc->clip.Contains(x1, y1)) {
            w->image[static_cast<size_t>(y1) * w->imageW + x1] = c;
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
    AddDirty(dc, drawn);
    return true;
}

bool PlatClipBlit(PlatBlit* b, int sourceWidth, int sourceHeight, const PlatRect& clip)
{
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
    b->width = std::min(b->width, sourceWidth - b->sx);
    b->height = std::min(b->height, sourceHeight - b->sy);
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
    if (info->compression != BI_RGB && !(info->compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return 0;
    if (startScan != 0 || scanLines < bh)
        return 0;
    size_t stride = (static_cast<size_t>(bw) * bpp + 31) / 32 * 4;

    // The source rectangle in rows from the top.
    PlatBlit blit{x + dc->originX, y + dc->originY, width, height, xSrc, bh - ySrc - height};
    if (!PlatClipBlit(&blit, bw, bh, dc->clip))
        return 0;
    const int sx = blit.sx, sy = blit.sy, dx = blit.x, dy = blit.y, w = blit.width, h = blit.height;

    uint32_t lut[256];
    Field fr, fg, fb;
    bool is565 = false, is555 = false;
    if (bpp == 8) {
        for (int i = 0; i < 256; ++i) {
            uint32_t c = info->colors[i];
            lut[i] = usage == DIB_PAL_COLORS ? ResolveColor(dc, PlatPaletteIndex(c & 0xFFFF)) : c & 0xFFFFFF;
        }
    } else if (info->compression == BI_BITFIELDS) {
        fr.Set(info->colors[0]);
        fg.Set(info->colors[1]);
        fb.Set(info->colors[2]);
        is565 = bpp == 16 && info->colors[0] == 0xF800 && info->colors[1] == 0x07E0 && info->colors[2] == 0x001F;
        is555 = bpp == 16 && info->colors[0] == 0x7C00 && info->colors[1] == 0x03E0 && info->colors[2] == 0x001F;
    } else if (bpp == 16) {
        is555 = true;
    }
    const uint8_t* base = static_cast<const uint8_t*>(bits);
    for (int r = 0; r < h; ++r) {
        int row = sy + r;
        const uint8_t* src = base + stride * static_cast<size_t>(topDown ? row : bh - 1 - row);
        uint32_t* dst = &win->image[static_cast<size_t>(dy + r) * win->imageW + dx];
        switch (bpp) {
        case 8: {
            // Four indices per load: the table lookups are what costs.
            const uint8_t* p = src + sx;
            int i = 0;
            for (; i + 4 <= w; i += 4) {
                uint32_t four;
                std::memcpy(&four, p + i, 4);
                dst[i] = lut[four & 0xFF];
                dst[i + 1] = lut[(four >> 8) & 0xFF];
                dst[i + 2] = lut[(four >> 16) & 0xFF];
                dst[i + 3] = lut[four >> 24];
            }
            for (; i < w; ++i)
                dst[i] = lut[p[i]];
            break;
        }
        case 16: {
            const uint8_t* p = src + static_cast<size_t>(sx) * 2;
            for (int i = 0; i < w; ++i) {
                uint32_t v = static_cast<uint32_t>(p[2 * i]) | (static_cast<uint32_t>(p[2 * i + 1]) << 8);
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
                    std::memcpy(&v, p + 4 * i, 4);
                    dst[i] = (fr.Get(v) << 16) | (fg.Get(v) << 8) | fb.Get(v);
                }
            } else {
                std::memcpy(dst, p, static_cast<size_t>(w) * 4);
                for (int i = 0; i < w; ++i)
                    dst[i] &= 0xFFFFFF;
            }
            break;
        }
        }
    }
    AddDirty(dc, PlatRect{dx, dy, dx + w, dy + h});
    return h;
}

// ---- Display modes

bool PlatEnumDisplayMode(int index, PlatDisplayMode* mode)
{
    std::vector<PlatDisplayMode> list = Modes();
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !mode)
        return false;
    *mode = list[static_cast<size_t>(index)];
    return true;
}

bool PlatGetCurrentDisplayMode(PlatDisplayMode* mode)
{
    if (!mode)
        return false;
    *mode = CurrentMode();
    return true;
}

namespace {
void RestoreAtExit() { PlatRestoreDisplay(); }
}  // namespace

int PlatChangeDisplayMode(const PlatDisplayMode* mode)
{
    Display& d = D();
    std::vector<PlatDisplayMode> list = Modes();
    size_t index = 0;
    if (mode) {
        index = list.size();
        for (size_t i = 0; i < list.size(); ++i) {
            const PlatDisplayMode& m = list[i];
            if (m.width == mode->width && m.height == mode->height && m.bitsPerPixel == mode->bitsPerPixel &&
                (mode->refresh == 0 || m.refresh == 0 || m.refresh == mode->refresh)) {
                index = i;
                break;
            }
        }
        if (index == list.size())
            return DISP_CHANGE_BADMODE;
    }
    if (index == d.current)
        return DISP_CHANGE_SUCCESSFUL;
    d.current = index;
    if (index != 0 && !d.exitHooked) {
        d.exitHooked = true;
        std::atexit(RestoreAtExit);
    }
    SyncAllHosts();
    PresentAll();
    const PlatDisplayMode& m = list[index];
    std::vector<Wnd*> all = Windows();
    for (Wnd* w : all)
        Send(w, WM_DISPLAYCHANGE, static_cast<uintptr_t>(m.bitsPerPixel),
             static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height))));
    return DISP_CHANGE_SUCCESSFUL;
}

void PlatRestoreDisplay()
{
    Display& d = D();
    if (d.current == 0)
        return;
    d.current = 0;
    if (!VideoOk() || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SyncAllHosts();
}

// ---- The pointer's position

bool PlatSetCursorPos(int x, int y)
{
    D().warps.push_back(AutoPoint{x, y});
    MovePointer(PlatPoint{x, y});
    if (!VideoOk())
        return true;
    if (Wnd* w = PointerOver()) {
        int hw, hh;
        HostSize(w, &hw, &hh);
        SDL_Rect v = ViewIn(w, hw, hh);
        int hx = v.x + static_cast<int>(static_cast<long long>(x - w->rect.left) * v.w / std::max(w->imageW, 1));
        int hy = v.y + static_cast<int>(static_cast<long long>(y - w->rect.top) * v.h / std::max(w->imageH, 1));
        SDL_WarpMouseInWindow(w->sdl, hx, hy);
    } else if (!ScreenIsVirtual()) {
        SDL_WarpMouseGlobal(x, y);
    }
    return true;
}

// ---- Automation

void AutoDisplayModes(const std::vector<AutoDisplayMode>& modes)
{
    Display& d = D();
    d.autoModes.clear();
    for (const AutoDisplayMode& m : modes)
        d.autoModes.push_back(PlatDisplayMode{m.width, m.height, m.bitsPerPixel, m.refresh});
    d.current = 0;
    SyncAllHosts();
}

bool AutoGetWindowPicture(int window, AutoWindowPicture* out)
{
    Wnd* w = FromNumber(window);
    if (!w || !out)
        return false;
    *out = AutoWindowPicture{};
    out->width = w->imageW;
    out->height = w->imageH;
    PlatRect c = ClientInImage(w);
    out->clientX = c.left;
    out->clientY = c.top;
    out->clientWidth = c.Width();
    out->clientHeight = c.Height();
    out->pixels = w->framed ? w->frame : w->image;
    out->pixels.resize(static_cast<size_t>(w->imageW) * w->imageH);
    out->presents = w->presents;
    int hw = w->imageW, hh = w->imageH;
    if (w->sdl) {
        Uint32 flags = SDL_GetWindowFlags(w->sdl);
        out->shown = (flags & SDL_WINDOW_SHOWN) != 0;
        out->fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_GetWindowSize(w->sdl, &hw, &hh);
    }
    SDL_Rect v = ViewIn(w, hw, hh);
    out->viewX = v.x;
    out->viewY = v.y;
    out->viewWidth = v.w;
    out->viewHeight = v.h;
    out->hostWidth = hw;
    out->hostHeight = hh;
    return true;
}

std::vector<AutoPoint> AutoCursorWarps() { return D().warps; }

bool AutoScreenSaverAllowed() { return ScreenSaverAllowed(); }
