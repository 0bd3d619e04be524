// An owned window's tie to its owner on the host: under X the window
// manager is told that the window belongs to its owner (WM_TRANSIENT_FOR),
// so that it keeps the owned window above the owner when the owner is
// clicked or raised, as the system keeps a tool's palettes above its main
// window. Apart from the rest of the window system because the X headers
// define common names.
#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

#include <cstring>

#include "platform/video.h"

namespace winimpl {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
bool XWindowOf(SDL_Window* window, Display** display, Window* x)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *x = info.info.x11.window;
    return *display && *x;
}
#endif

}  // namespace

void SetHostOwner(SDL_Window* window, SDL_Window* owner)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return;
    Display* display = nullptr;
    Display* ownerDisplay = nullptr;
    Window x = 0, ownerX = 0;
    if (!XWindowOf(window, &display, &x) || !XWindowOf(owner, &ownerDisplay, &ownerX) || display != ownerDisplay)
        return;
    XSetTransientForHint(display, x, ownerX);
    XFlush(display);
#else
    (void)window;
    (void)owner;
#endif
}

uint64_t HostWindowId(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window x = 0;
    return XWindowOf(window, &display, &x) ? static_cast<uint64_t>(x) : 0;
#else
    (void)window;
    return 0;
#endif
}

}  // namespace winimpl
