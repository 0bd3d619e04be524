// Inside the window system: the menu mode, the strip and the pop-ups drawn
// over a window.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

struct PlatWindow;

namespace winimpl {

struct RawInput;

bool MenuTracking();
PlatWindow* MenuTrackingWindow();
// Input while a menu is open; consumed.
void MenuInput(const RawInput& in);
// Opens the strip item under the screen point (mouse) or by mnemonic (keys).
void MenuStartMouse(PlatWindow* w, PlatPoint screen);
void MenuStartKey(PlatWindow* w, uint32_t ch);
void MenuCancel();
void DrawMenuBar(PlatWindow* w);
// Pop-ups are open over the window, or were until the last presentation.
bool MenuOverlayOn(PlatWindow* w);
// Grows the area by where pop-ups are and were drawn over the window.
void MenuOverlayArea(PlatWindow* w, PlatRect* area);
// Draws the open pop-ups over the window's frame.
void DrawMenuOverlay(PlatWindow* w, uint32_t* frame);
void ForgetWindowMenu(PlatWindow* w);

}  // namespace winimpl
