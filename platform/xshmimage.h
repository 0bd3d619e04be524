// Inside the window system: under X, a window's host surface is an image in
// memory shared with the X server, handed over without waiting for the
// server. SDL's own window surface waits for a round trip after each
// update; an idle game that blinks a caret would wake for every blink
// twice. Apart from the rest of the window system because the X headers
// define common names.
#pragma once

#include <SDL.h>

namespace winimpl {

struct XShmImage;

// The shared image of the host window at width x height pixels, made or
// made anew when the size changed; null where it cannot be had (not X, no
// MIT-SHM, a remote display, PLAT_XSHM=0, a texture asked for by
// SDL_FRAMEBUFFER_ACCELERATION, an attach that failed): SDL's window surface serves then. When it returns, the server
// has read everything handed over from it before, so it may be written.
SDL_Surface* XShmSurface(SDL_Window* window, XShmImage** image, int width, int height);
// The surface of the image as it stands, without any wait; null for none.
SDL_Surface* XShmCurrent(const XShmImage* image);
// False when the next XShmSurface for this size drops the image (its size
// changed, the path was given up), so its pixels must be read first.
bool XShmKeeps(const XShmImage* image, int width, int height);
// Sends the rectangles of the image to the window and returns at once.
void XShmShow(XShmImage* image, const SDL_Rect* rects, int count);
// Waits until the server has read the image, then frees it; null after.
void XShmForget(XShmImage** image);

}  // namespace winimpl
