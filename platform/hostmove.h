// Inside the window system: moving host windows, and the pointer's place on
// the host's screen.
//
// Under a window manager a host window moves when the manager gets to it:
// the program asks, and the host reports each place the window reached,
// late, while the program may have asked for the next ones already. A report
// of a place the program asked for is one of its own moves arriving, not the
// user moving the window; taken for the user's, it would put the window back
// where it was a step ago. And pointer positions given relative to a window
// that is moving are stale, so a drag that moves a window asks the host where
// the pointer is on the screen.
#pragma once

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

// Asks the host to show the window with its corner at x, y (screen).
void HostMove(Wnd* w, int x, int y);
// The host reports the window at x, y: true when the program asked for that
// place (the request and those before it are done), false when the host or
// the user put it there.
bool HostMoveArrived(Wnd* w, int x, int y);
// Where the host shows the window's corner, as far as the program has heard.
PlatPoint HostPlace(Wnd* w);
// The pointer's place on the host's screen, asked of the host now; false
// where the host cannot say, and for a screen shown scaled (the virtual
// mode), whose points only the events carry.
bool HostPointerOnScreen(PlatPoint* pt);
void ForgetWindowMoves(const Wnd* w);
// Automation's reset: moves arrive at once again, none waits.
void HostMovesReset();

}  // namespace winimpl
