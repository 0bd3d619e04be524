// Inside the window system: the menu mode, the strip and the pop-ups drawn
// over a window.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

struct RawInput;

bool MenuTracking();
Wnd* MenuTrackingWindow();
// Input while a menu is open; true when consumed. A press that ends a
// menu whose pop-ups were all closed already is not: it goes on to the
// window as any press.
bool MenuInput(const RawInput& in);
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

// The open pop-ups, at their places on the window's picture (frame holds
// the picture with them drawn over it), shown also in host windows of their
// own in front of every window on the screen, where the window shows on a
// screen at its own size; otherwise none (menuhost.cpp).
void ShowMenuHosts(Wnd* w, const uint32_t* frame, const std::vector<PlatRect>& popups);
void DropMenuHosts();
// A pointer event of a pop-up's host window: the window whose menu it shows
// and the screen point; null for any other host window.
Wnd* MenuHostPoint(uint32_t sdlId, int x, int y, PlatPoint* screen);
// A window event of a pop-up's host window (shown again where it was
// exposed); false for any other host window.
bool MenuHostEvent(uint32_t sdlId, bool exposed);

}  // namespace winimpl
