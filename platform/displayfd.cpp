// SDL's display connection, for a wait that sleeps on it itself and asks it
// only when it may hold something, and the note that it broke. Apart from
// the rest of the window system because the X headers that SDL's
// window-manager record brings along define common names.
#include "platform/video.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "platform/wndtable.h"

namespace winimpl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

bool g_displayLost = false;
int (*g_ioErrorBefore)(Display*) = nullptr;

// Xlib ends the program when the connection breaks (the server went away),
// by exit, so the exit handlers run: those that would speak to the server
// must know it is gone, or each of their requests fails with a message and
// SDL's waits for an answer never end.
int DisplayLost(Display* d)
{
    g_displayLost = true;
    return g_ioErrorBefore ? g_ioErrorBefore(d) : 0;
}

}  // namespace
#endif

bool HostDisplayLost()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    return g_displayLost;
#else
    return false;
#endif
}

HostDisplay* FindHostDisplay()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return nullptr;
    for (Wnd* w : Windows()) {
        if (!w->sdl)
            continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
            static bool watched = false;
            if (!watched) {
                watched = true;
                g_ioErrorBefore = XSetIOErrorHandler(DisplayLost);
            }
            return reinterpret_cast<HostDisplay*>(info.info.x11.display);
        }
    }
#endif
    return nullptr;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

Display* Xlib(const HostDisplay* d) { return reinterpret_cast<Display*>(const_cast<HostDisplay*>(d)); }

}  // namespace

int HostDisplayFd(const HostDisplay* d) { return d ? ConnectionNumber(Xlib(d)) : -1; }

uint64_t HostDisplayRequests(const HostDisplay* d) { return d ? NextRequest(Xlib(d)) : 0; }
#else
int HostDisplayFd(const HostDisplay*) { return -1; }
uint64_t HostDisplayRequests(const HostDisplay*) { return 0; }
#endif

}  // namespace winimpl
