// Inside the window system: the display mode in force and the desktop's own.
#pragma once

#include "platform/screen.h"

namespace winimpl {

// The virtual 640 x 480 x 8 mode is in force.
bool ScreenIsVirtual();
int ScreenWidth();
int ScreenHeight();
PlatDisplayMode CurrentDisplayMode();
PlatDisplayMode DesktopMode();
// Automation's reset: the modes back to the host's.
void DisplayModesReset();

}  // namespace winimpl
