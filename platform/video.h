// Inside the window system: SDL's video, started once when the first window
// or display question needs it.
#pragma once

namespace winimpl {

// Starts SDL's video once; false when there is no display at all.
bool EnsureVideo();
// Whether it was started and works, without trying.
bool VideoOk();
// The descriptor of the connection to an X display, where SDL talks to one
// and a window of ours is open on it; -1 otherwise.
int HostDisplayFd();

}  // namespace winimpl
