// What other clients of the X server do to our windows, from connections of
// their own, and a look at SDL's connection from inside. Apart from the
// tests because the X headers define common names.
#pragma once

#include <string>

#include "platform/window.h"

namespace xoutside {

// Asks the window to close as a window manager's close button does (a
// WM_DELETE_WINDOW message); false when it could not be sent.
bool AskToClose(PlatWindow* w);
// The same for any client's window with that title (a message box SDL shows
// from a process of its own); false while there is none.
bool CloseTitled(const std::string& title);
// Whether any client shows a window with that title.
bool HasTitled(const std::string& title);
// Whether the window with that title (any client's) names the window as its
// owner (its WM_TRANSIENT_FOR).
bool TitledOwnedBy(const std::string& title, PlatWindow* owner);
// Whether something the server sent waits unread on SDL's connection to it,
// within ms milliseconds.
bool WaitsOnSdlConnection(PlatWindow* w, int ms);
// A round trip on SDL's connection, as SDL's calls that wait for a reply
// make: what waited on the connection is read into Xlib's queue.
void RoundTripOnSdlConnection(PlatWindow* w);
// Whether the server's window manager named the window's owner (its
// WM_TRANSIENT_FOR) as the other window.
bool OwnedBy(PlatWindow* w, PlatWindow* owner);
// Whether the window, with the frame the window manager put around it, is
// stacked above the other on the screen.
bool StackedAbove(PlatWindow* w, PlatWindow* other);
// The same for the windows with those titles (any client's).
bool TitledStackedAbove(const std::string& upper, const std::string& lower);
// Where the window's drawing area lies on the X server's screen, whatever
// frame the window manager put around it; false when it cannot say.
bool PlaceOnScreen(PlatWindow* w, int* x, int* y);
// Whether a host window of an open menu pop-up (SDL's pop-up menu kind)
// covers the screen point and lies in front of every other window there.
bool MenuHostInFront(int x, int y);
// A press and release of the left button at the screen point, handed on by
// SDL from the pop-up host window that covers it as from the server; false
// when none covers it.
bool ClickMenuHost(int x, int y);
// Ends the X server of DISPLAY (its pid is in its lock file); false when
// it could not be found.
bool EndServer();

}  // namespace xoutside
