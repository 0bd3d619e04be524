// Each window's picture and its hand-over to the host window: the picture
// follows the window's size, changes are collected as a short list of
// rectangles (DirtyRects) and presented into the host's surface, scaled
// where the picture is shown in the virtual mode or full screen.
//
// A picture drawn as a whole block of 8-bit pixels is converted straight
// into the host surface (see HostPixels): the surface then holds what the
// image does not yet, and the image is brought up to date only when
// something else draws on it or reads it. So a frame of the 8-bit mode is
// written once, not converted into the image and copied again.
#include "platform/present.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/automation.h"
#include "platform/canvas.h"
#include "platform/dispmode.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/hostmove.h"
#include "platform/scrollbar.h"
#include "platform/video.h"
#include "platform/wndtable.h"
#include "platform/xshmimage.h"

namespace winimpl {
namespace {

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

// The surface the host shows the window in; null when it has none. Under X
// an image shared with the server (see xshmimage.h), else SDL's window
// surface. A surface about to be made anew (the host window changed size,
// the shared image was given up) first gives back what was drawn straight
// into it.
SDL_Surface* HostSurface(Wnd* w)
{
    if (!w->sdl)
        return nullptr;
    int hw = 0, hh = 0;
    SDL_GetWindowSizeInPixels(w->sdl, &hw, &hh);
    if (w->hasAhead && (hw != w->aheadSurface->w || hh != w->aheadSurface->h || !XShmKeeps(w->shm, hw, hh)))
        SyncImage(w);
    const bool shared = w->shm != nullptr;
    if (SDL_Surface* s = XShmSurface(w->sdl, &w->shm, hw, hh))
        return s;
    // SDL's surface starts blank: the next present brings all of the
    // picture.
    if (shared)
        MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
    return SDL_GetWindowSurface(w->sdl);
}

// Hands the rectangles of the host surface to the screen.
void ShowHost(Wnd* w, const SDL_Rect* rects, int n)
{
    if (w->shm)
        XShmShow(w->shm, rects, n);
    else
        SDL_UpdateWindowSurfaceRects(w->sdl, rects, n);
}

bool Is32Bit(const SDL_Surface* s)
{
    uint32_t f = s->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

std::vector<AutoPoint>& Warps()
{
    static auto* v = new std::vector<AutoPoint>;
    return *v;
}

uint32_t AlphaOf(const SDL_Surface* s) { return s->format->format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0; }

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

// Copies the image's rectangle into the surface, leaving out the part the
// surface already holds ahead of the image.
void ImageToSurface(Wnd* w, SDL_Surface* surf, const uint32_t* shown, const PlatRect& d)
{
    PlatRect ahead = w->hasAhead ? Intersect(w->ahead, d) : PlatRect{};
    if (ahead.Empty()) {
        ToSurface(surf, shown, w->imageW, d.left, d.top, d.Width(), d.Height());
        return;
    }
    const PlatRect parts[4] = {{d.left, d.top, d.right, ahead.top},
                               {d.left, ahead.bottom, d.right, d.bottom},
                               {d.left, ahead.top, ahead.left, ahead.bottom},
                               {ahead.right, ahead.top, d.right, ahead.bottom}};
    for (const PlatRect& p : parts)
        if (!p.Empty())
            ToSurface(surf, shown, w->imageW, p.left, p.top, p.Width(), p.Height());
}

// The host columns (or rows) whose nearest picture pixel lies in [from, to)
// of a picture of size scaled onto view host pixels.
void HostSpan(int from, int to, int size, int view, int* first, int* end)
{
    auto firstAt = [&](int p) {
        return static_cast<int>((static_cast<long long>(p) * view + size - 1) / size);
    };
    *first = std::clamp(firstAt(from), 0, view);
    *end = std::clamp(firstAt(to), 0, view);
}

// Scaled: the host rectangles that show the picture's dirty parts, nearest
// pixel, straight into the surface; the bars around the picture only when
// the view changed.
void PresentScaled(Wnd* w, SDL_Surface* surf, const uint32_t* shown, const DirtyRects& rects)
{
    SDL_Rect v = ViewIn(w, surf->w, surf->h);
    const bool whole = w->hostW != surf->w || w->hostH != surf->h || w->view.x != v.x || w->view.y != v.y ||
                       w->view.w != v.w || w->view.h != v.h;
    w->hostW = surf->w;
    w->hostH = surf->h;
    w->view = v;
    const uint32_t alpha = AlphaOf(surf);
    const bool direct = Is32Bit(surf);
    std::vector<uint32_t> row;
    auto put = [&](int hx, int hy, const uint32_t* px, int n) {
        if (n <= 0)
            return;
        uint8_t* base = static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(hy) * surf->pitch;
        if (direct) {
            uint32_t* out = reinterpret_cast<uint32_t*>(base) + hx;
            for (int i = 0; i < n; ++i)
                out[i] = px[i] | alpha;
        } else {
            SDL_ConvertPixels(n, 1, SDL_PIXELFORMAT_RGB888, px, n * 4, surf->format->format,
                              base + hx * surf->format->BytesPerPixel, surf->pitch);
        }
    };
    if (whole) {
        std::vector<uint32_t> black(static_cast<size_t>(surf->w), 0);
        for (int y = 0; y < surf->h; ++y) {
            if (y < v.y || y >= v.y + v.h) {
                put(0, y, black.data(), surf->w);
            } else {
                put(0, y, black.data(), v.x);
                put(v.x + v.w, y, black.data(), surf->w - v.x - v.w);
            }
        }
    }
    // One part of the picture into its host rectangle; answers that
    // rectangle (empty when it covers no host pixel).
    std::vector<int> xs;
    auto scale = [&](const PlatRect& p) {
        int x0, x1, y0, y1;
        HostSpan(p.left, p.right, w->imageW, v.w, &x0, &x1);
        HostSpan(p.top, p.bottom, w->imageH, v.h, &y0, &y1);
        if (w->imageW <= 0 || w->imageH <= 0 || x1 <= x0 || y1 <= y0)
            return SDL_Rect{0, 0, 0, 0};
        xs.resize(static_cast<size_t>(x1 - x0));
        for (int i = x0; i < x1; ++i)
            xs[static_cast<size_t>(i - x0)] = static_cast<int>(static_cast<long long>(i) * w->imageW / v.w);
        row.resize(xs.size());
        int lastSy = -1;
        uint8_t* lastRow = nullptr;
        const size_t rowBytes = xs.size() * 4;
        for (int j = y0; j < y1; ++j) {
            int sy = static_cast<int>(static_cast<long long>(j) * w->imageH / v.h);
            uint8_t* hostRow = static_cast<uint8_t*>(surf->pixels) + static_cast<ptrdiff_t>(v.y + j) * surf->pitch;
            if (direct) {
                // Rows shown twice are copied from the host row above.
                uint32_t* out = reinterpret_cast<uint32_t*>(hostRow) + v.x + x0;
                if (sy == lastSy) {
                    std::memcpy(out, lastRow, rowBytes);
                    continue;
                }
                const uint32_t* src = shown + static_cast<size_t>(sy) * w->imageW;
                for (size_t i = 0; i < xs.size(); ++i)
                    out[i] = src[xs[i]] | alpha;
                lastSy = sy;
                lastRow = reinterpret_cast<uint8_t*>(out);
                continue;
            }
            const uint32_t* src = shown + static_cast<size_t>(sy) * w->imageW;
            for (size_t i = 0; i < xs.size(); ++i)
                row[i] = src[xs[i]];
            put(v.x + x0, v.y + j, row.data(), x1 - x0);
        }
        return SDL_Rect{v.x + x0, v.y + y0, x1 - x0, y1 - y0};
    };
    if (whole) {
        scale(PlatRect{0, 0, w->imageW, w->imageH});
        const SDL_Rect all{0, 0, surf->w, surf->h};
        ShowHost(w, &all, 1);
        return;
    }
    SDL_Rect host[DirtyRects::kMax];
    int n = 0;
    for (const PlatRect& d : rects)
        if (const SDL_Rect r = scale(d); r.w > 0 && r.h > 0)
            host[n++] = r;
    if (n)
        ShowHost(w, host, n);
}

}  // namespace

void ResizeImage(Wnd* w)
{
    SyncImage(w);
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
    w->dirty.Add(Intersect(r, PlatRect{0, 0, w->imageW, w->imageH}));
}

void Present(Wnd* w)
{
    if (!IsLive(w))
        return;
    DirtyRects rects = w->dirty;
    w->dirty.Clear();
    bool overlay = MenuOverlayOn(w);
    if (overlay) {
        PlatRect menus{};
        MenuOverlayArea(w, &menus);
        rects.Add(Intersect(menus, PlatRect{0, 0, w->imageW, w->imageH}));
    }
    if (rects.Empty())
        return;
    // Open menus are drawn over a copy of the picture; without them the
    // picture is handed over as it is.
    const uint32_t* shown = w->image.data();
    if (overlay) {
        SyncImage(w);
        w->frame.resize(w->image.size());
        if (!w->framed)
            w->frame = w->image;
        for (const PlatRect& d : rects)
            for (int y = d.top; y < d.bottom; ++y)
                std::memcpy(&w->frame[static_cast<size_t>(y) * w->imageW + d.left],
                            &w->image[static_cast<size_t>(y) * w->imageW + d.left],
                            static_cast<size_t>(d.Width()) * 4);
        DrawMenuOverlay(w, w->frame.data());
        w->framed = MenuOverlayOn(w);
        shown = w->framed ? w->frame.data() : w->image.data();
    }
    ++w->presents;
    autoimpl::FramePresented();
    if (!w->visible || !w->sdl)
        return;
    SDL_Surface* surf = HostSurface(w);
    if (!surf || SDL_BYTESPERPIXEL(surf->format->format) < 2)
        return;
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0)
        return;
    if (surf->w == w->imageW && surf->h == w->imageH) {
        SDL_Rect host[DirtyRects::kMax];
        int n = 0;
        for (const PlatRect& d : rects) {
            ImageToSurface(w, surf, shown, d);
            host[n++] = SDL_Rect{d.left, d.top, d.Width(), d.Height()};
        }
        if (SDL_MUSTLOCK(surf))
            SDL_UnlockSurface(surf);
        ShowHost(w, host, n);
        w->hostW = 0;  // a later scaled view starts whole
        return;
    }
    SyncImage(w);
    PresentScaled(w, surf, shown, rects);
    if (SDL_MUSTLOCK(surf))
        SDL_UnlockSurface(surf);
}

uint32_t* HostPixels(Wnd* w, int* pitchPixels, uint32_t* alpha)
{
    // A window scaled to a host of the picture's own size (windowed play at
    // one to one) shows it unscaled: the size check below decides.
    if (!w->visible || w->framed || MenuOverlayOn(w))
        return nullptr;
    SDL_Surface* surf = HostSurface(w);
    if (!surf || !Is32Bit(surf) || SDL_MUSTLOCK(surf) || surf->w != w->imageW || surf->h != w->imageH ||
        surf->pitch % 4 != 0)
        return nullptr;
    *pitchPixels = surf->pitch / 4;
    *alpha = AlphaOf(surf);
    return static_cast<uint32_t*>(surf->pixels);
}

void NoteHostAhead(Wnd* w, const PlatRect& r)
{
    if (r.Empty())
        return;
    w->aheadSurface = w->shm ? XShmCurrent(w->shm) : SDL_GetWindowSurface(w->sdl);
    w->ahead = w->hasAhead ? Union(w->ahead, r) : r;
    w->hasAhead = true;
}

void SyncImage(Wnd* w)
{
    if (!w->hasAhead)
        return;
    w->hasAhead = false;
    const SDL_Surface* s = w->aheadSurface;
    const PlatRect a = Intersect(w->ahead, PlatRect{0, 0, std::min(w->imageW, s->w), std::min(w->imageH, s->h)});
    for (int y = a.top; y < a.bottom; ++y) {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                                 static_cast<ptrdiff_t>(y) * s->pitch);
        uint32_t* to = &w->image[static_cast<size_t>(y) * w->imageW];
        for (int x = a.left; x < a.right; ++x)
            to[x] = from[x] & 0xFFFFFF;
    }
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
    // The host window may change its size or scaling here.
    SyncImage(w);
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
                PlatDisplayMode desk = DesktopMode();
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
                HostMove(w, w->rect.left, w->rect.top);
            if (hw != std::max(1, w->imageW) || hh != std::max(1, w->imageH))
                SDL_SetWindowSize(w->sdl, std::max(1, w->imageW), std::max(1, w->imageH));
        }
    }
    flags = SDL_GetWindowFlags(w->sdl);
    if (w->visible && !(flags & SDL_WINDOW_SHOWN)) {
        w->framing = !w->scaled && (w->style & WS_CAPTION) == WS_CAPTION;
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

PlatPoint HostToScreen(Wnd* w, int hx, int hy, bool* inPicture)
{
    int hw, hh;
    HostSize(w, &hw, &hh);
    SDL_Rect v = ViewIn(w, hw, hh);
    int ix = hx, iy = hy;
    if (inPicture)
        *inPicture = true;
    if (v.w != w->imageW || v.h != w->imageH || v.x || v.y) {
        if (inPicture)
            *inPicture = hx >= v.x && hx < v.x + v.w && hy >= v.y && hy < v.y + v.h;
        ix = static_cast<int>(static_cast<long long>(hx - v.x) * w->imageW / v.w);
        iy = static_cast<int>(static_cast<long long>(hy - v.y) * w->imageH / v.h);
        // The bars around a scaled picture belong to its edges.
        ix = std::clamp(ix, 0, std::max(w->imageW - 1, 0));
        iy = std::clamp(iy, 0, std::max(w->imageH - 1, 0));
    }
    return PlatPoint{w->rect.left + ix, w->rect.top + iy};
}

PlatPoint ImageToHost(Wnd* w, int ix, int iy)
{
    int hw, hh;
    HostSize(w, &hw, &hh);
    SDL_Rect v = ViewIn(w, hw, hh);
    if (v.w == w->imageW && v.h == w->imageH && !v.x && !v.y)
        return PlatPoint{ix, iy};
    // The first host pixel whose scaled position reaches the picture pixel:
    // HostToScreen rounds down, so rounding up here meets it exactly.
    auto up = [](int i, int view, int image) {
        return image > 0 ? static_cast<int>((static_cast<long long>(i) * view + image - 1) / image) : i;
    };
    return PlatPoint{v.x + up(ix, v.w, w->imageW), v.y + up(iy, v.h, w->imageH)};
}

Canvas ImageCanvas(Wnd* w)
{
    SyncImage(w);
    Canvas c;
    c.px = w->image.data();
    c.w = w->imageW;
    c.h = w->imageH;
    c.clip = PlatRect{0, 0, w->imageW, w->imageH};
    return c;
}

void ForgetWindowScreen(Wnd* w)
{
    w->hasAhead = false;
    // The server must be done with the shared image before its window goes.
    XShmForget(&w->shm);
    if (w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
}

}  // namespace winimpl

using namespace winimpl;

bool PlatSetCursorPos(int x, int y)
{
    Warps().push_back(AutoPoint{x, y});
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

void winimpl::PresentReset() { Warps().clear(); }

bool AutoGetWindowPicture(int window, AutoWindowPicture* out)
{
    Wnd* w = FromNumber(window);
    if (!w || !out)
        return false;
    SyncImage(w);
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

bool AutoGetHostPixels(int window, std::vector<uint32_t>* pixels, int* width, int* height)
{
    Wnd* w = FromNumber(window);
    SDL_Surface* s = w ? HostSurface(w) : nullptr;
    if (!s || !pixels || !width || !height)
        return false;
    *width = s->w;
    *height = s->h;
    pixels->assign(static_cast<size_t>(s->w) * s->h, 0);
    SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888, pixels->data(),
                      s->w * 4);
    for (uint32_t& p : *pixels)
        p &= 0xFFFFFF;
    return true;
}

bool AutoHostShared(int window)
{
    const Wnd* w = FromNumber(window);
    return w && w->shm;
}

std::vector<AutoPoint> AutoCursorWarps() { return Warps(); }
