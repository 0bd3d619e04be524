// Inside the window system: the menu mode, the strip and the pop-ups drawn
// over a window.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

struct RawInput;

bool MenuTracking();
Wnd* MenuTrackingWindow();
// Input while a menu is open; consumed.
void MenuInput(const RawInput& in);
// Opens the strip item under the screen point (mouse) or by mnemonic (keys).
void MenuStartMouse(Wnd* w, PlatPoint screen);
void MenuStartKey(Wnd* w, uint32_t ch);
void MenuCancel();
void DrawMenuBar(Wnd* w);
// Pop-ups are open over the window, or were until the last presentation.
bool MenuOverlayOn(Wnd* w);
// Grows the area by where pop-ups are and were drawn over the window.
void MenuOverlayArea(Wnd* w, PlatRect* area);
// Draws the open pop-ups over the window's frame.
void DrawMenuOverlay(Wnd* w, uint32_t* frame);
void ForgetWindowMenu(Wnd* w);

}  // namespace winimpl
