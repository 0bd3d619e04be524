// Inside the window system: SDL's video, started once when the first window
// or display question needs it.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace winimpl {

// Starts SDL's video once; false when there is no display at all.
bool EnsureVideo();
// Whether it was started and works, without trying.
bool VideoOk();
// SDL's connection to an X display, where SDL talks to one and a window of
// ours is open on it; null otherwise.
struct HostDisplay;
HostDisplay* FindHostDisplay();
int HostDisplayFd(const HostDisplay* d);
// The number of requests sent on the connection so far. While it stands,
// nothing was read from the connection either: Xlib reads answers and
// events while it waits for a reply, and SDL asks for events only when
// pumped.
uint64_t HostDisplayRequests(const HostDisplay* d);
// Whether the connection to the X display broke (the program is ending).
bool HostDisplayLost();
// Tells the host's window manager that the window belongs to the owner, so
// that it stays above it; nothing where the host has no such notion.
void SetHostOwner(SDL_Window* window, SDL_Window* owner);
// The window's id on an X display (which another client of the display can
// name it by); 0 when it is not shown on one.
uint64_t HostWindowId(SDL_Window* window);

}  // namespace winimpl
