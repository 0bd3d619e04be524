// Inside the window system: each window's picture, handed to its host window,
// and the display modes it is shown in.
#pragma once

#include "platform/window.h"

namespace winimpl {

// The picture follows the window rectangle's size.
void ResizeImage(PlatWindow* w);
void MarkDirty(PlatWindow* w, const PlatRect& imageRect);
// Hands what changed to the host.
void Present(PlatWindow* w);
void PresentAll();
// Makes the host window follow the window's rectangle, style and mode.
void SyncHost(PlatWindow* w);
void SyncAllHosts();
// A host window point to screen coordinates.
PlatPoint HostToScreen(PlatWindow* w, int hx, int hy);
bool ScreenIsVirtual();
int ScreenWidth();
int ScreenHeight();
void ForgetWindowScreen(PlatWindow* w);
// Automation's reset: display modes back to the host's, the pointer record
// cleared.
void ScreenReset();

}  // namespace winimpl
