// SDL's video, started on first need with the hints the window system
// relies on.
#include "platform/video.h"

#include <SDL.h>

namespace winimpl {
namespace {

struct Video {
    bool tried = false;
    bool ok = false;
};

Video& V()
{
    static Video* v = new Video;
    return *v;
}

}  // namespace

bool EnsureVideo()
{
    Video& s = V();
    if (!s.tried) {
        s.tried = true;
        // The platform decides when the screen saver may run and what a
        // close means; a click that activates a window is also delivered,
        // as the system does.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
        // Window pictures reach the screen as a plain window surface (under
        // X our own shared-memory image, see xshmimage.h) and only their
        // changed rectangles travel. A texture behind the surface sends the whole picture each
        // time, through software GL where there is no GPU: several times
        // the processor time a frame. The variable SDL_FRAMEBUFFER_ACCELERATION
        // in the environment still chooses otherwise.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        s.ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (s.ok)
            SDL_StartTextInput();
    }
    return s.ok;
}

bool VideoOk() { return V().ok; }

}  // namespace winimpl
