// Inside the window system: each window's picture, handed to its host window,
// and the display modes it is shown in.
#pragma once

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

// The picture follows the window rectangle's size.
void ResizeImage(Wnd* w);
void MarkDirty(Wnd* w, const PlatRect& imageRect);
// Hands what changed to the host.
void Present(Wnd* w);
void PresentAll();
// Makes the host window follow the window's rectangle, style and mode.
void SyncHost(Wnd* w);
void SyncAllHosts();
// A host window point to screen coordinates.
PlatPoint HostToScreen(Wnd* w, int hx, int hy);
bool ScreenIsVirtual();
int ScreenWidth();
int ScreenHeight();
void ForgetWindowScreen(Wnd* w);
// Automation's reset: display modes back to the host's, the pointer record
// cleared.
void ScreenReset();

}  // namespace winimpl
