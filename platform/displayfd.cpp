// The descriptor of the display connection, for a wait that sleeps on it
// itself. Apart from the rest of the window system because the X headers
// that SDL's window-manager record brings along define common names.
#include "platform/video.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "platform/wndtable.h"

namespace winimpl {

int HostDisplayFd()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0)
        return -1;
    for (Wnd* w : Windows()) {
        if (!w->sdl)
            continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
            return ConnectionNumber(info.info.x11.display);
    }
#endif
    return -1;
}

}  // namespace winimpl
