// The open pop-ups of a window's menu in host windows of their own, in front
// of every other window on the screen, as the system's menus are. Drawn only
// over their window's picture, they would lie under the windows that lie over
// it: the authoring tool's palettes, owned by the game's window, stay in
// front of it, so a menu opened from the game's strip under a palette showed
// only in part. The picture keeps its own copy for whatever reads it.
//
// Under X the host windows are override-redirect (SDL's pop-up menu kind):
// the window manager neither frames nor moves them, and they take no focus.
// Elsewhere (no X server, the dummy driver of the tests) nothing is made.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/menutrack.h"
#include "platform/wndtable.h"

namespace winimpl {

namespace {

struct Host {
    SDL_Window* sdl = nullptr;
    uint32_t id = 0;
    PlatRect screen;                // where it lies
    std::vector<uint32_t> shown;    // 0x00RRGGBB, what it shows
};

struct Hosts {
    Wnd* owner = nullptr;
    std::vector<Host> open;
};

Hosts& H()
{
    static auto* h = new Hosts;
    return *h;
}

bool OnX()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

void Destroy(Host& host)
{
    if (host.sdl)
        SDL_DestroyWindow(host.sdl);
    host = Host{};
}

// Hands the host's pixels to its window.
void Upload(Host& host)
{
    SDL_Surface* surf = host.sdl ? SDL_GetWindowSurface(host.sdl) : nullptr;
    if (!surf || surf->w != host.screen.Width() || surf->h != host.screen.Height())
        return;
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0)
        return;
    SDL_ConvertPixels(surf->w, surf->h, SDL_PIXELFORMAT_RGB888, host.shown.data(), surf->w * 4, surf->format->format,
                      surf->pixels, surf->pitch);
    if (SDL_MUSTLOCK(surf))
        SDL_UnlockSurface(surf);
    SDL_UpdateWindowSurface(host.sdl);
}

// A borderless host window in front of all others at the rectangle, shown.
bool Make(Host& host, const PlatRect& screen)
{
    host.sdl = SDL_CreateWindow("", screen.left, screen.top, screen.Width(), screen.Height(),
                                SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR |
                                    SDL_WINDOW_HIDDEN);
    if (!host.sdl)
        return false;
    host.id = SDL_GetWindowID(host.sdl);
    host.screen = screen;
    SDL_ShowWindow(host.sdl);
    return true;
}

Host* Find(uint32_t sdlId)
{
    for (Host& host : H().open)
        if (sdlId && host.id == sdlId)
            return &host;
    return nullptr;
}

}  // namespace

void ShowMenuHosts(Wnd* w, const uint32_t* frame, const std::vector<PlatRect>& popups)
{
    Hosts& h = H();
    // Another window's pop-ups stay.
    if (popups.empty() && h.owner != w && IsLive(h.owner))
        return;
    // On the screen at the picture's own size only: a picture scaled over
    // the whole screen has nothing of the program's over it.
    const bool shown = IsLive(w) && w->visible && w->sdl && !w->scaled && !w->minimized && OnX();
    if (h.owner != w || !shown || popups.empty())
        DropMenuHosts();
    if (!shown || popups.empty())
        return;
    h.owner = w;
    const PlatRect picture{0, 0, w->imageW, w->imageH};
    size_t n = 0;
    for (const PlatRect& p : popups) {
        const PlatRect r = Intersect(p, picture);
        if (r.Empty())
            continue;
        const PlatRect screen{w->rect.left + r.left, w->rect.top + r.top, w->rect.left + r.right,
                              w->rect.top + r.bottom};
        if (n == h.open.size())
            h.open.emplace_back();
        Host& host = h.open[n++];
        std::vector<uint32_t> pixels(static_cast<size_t>(r.Width()) * r.Height());
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y - r.top) * r.Width()],
                        &frame[static_cast<size_t>(y) * w->imageW + r.left], static_cast<size_t>(r.Width()) * 4);
        // Another pop-up at this level (the strip moved on), or the same one
        // moved with its window.
        if (host.sdl && (host.screen.Width() != screen.Width() || host.screen.Height() != screen.Height()))
            Destroy(host);
        if (!host.sdl) {
            if (!Make(host, screen))
                continue;  // the picture's own copy still shows it
        } else if (host.screen.left != screen.left || host.screen.top != screen.top) {
            SDL_SetWindowPosition(host.sdl, screen.left, screen.top);
            host.screen = screen;
        } else if (pixels == host.shown) {
            continue;
        }
        host.shown.swap(pixels);
        Upload(host);
    }
    // The pop-ups closed since.
    while (h.open.size() > n) {
        Destroy(h.open.back());
        h.open.pop_back();
    }
}

void DropMenuHosts()
{
    Hosts& h = H();
    for (Host& host : h.open)
        Destroy(host);
    h.open.clear();
    h.owner = nullptr;
}

Wnd* MenuHostPoint(uint32_t sdlId, int x, int y, PlatPoint* screen)
{
    const Host* host = Find(sdlId);
    if (!host || !IsLive(H().owner))
        return nullptr;
    *screen = PlatPoint{host->screen.left + x, host->screen.top + y};
    return H().owner;
}

bool MenuHostEvent(uint32_t sdlId, bool exposed)
{
    Host* host = Find(sdlId);
    if (host && exposed)
        Upload(*host);
    return host != nullptr;
}

}  // namespace winimpl
