// Inside the window system: the active window, the keyboard focus, the mouse
// capture and the screen saver's question to the active window.
#pragma once

#include <cstdint>

namespace winimpl {

struct Wnd;

Wnd* ActiveWindow();  // whether or not the program is the active application
Wnd* FocusWindow();
Wnd* CaptureWindow();
bool AppActive();

void Activate(Wnd* w, uint32_t how, bool fromHost);
void DeactivateApp();
// Takes activation, focus, capture, an open menu and a drag away from a
// window that is hidden or going.
void LeaveWindow(Wnd* w);
// Forgets a window that is gone without telling anyone.
void ForgetWindowFocus(const Wnd* w);

// Asks the active window whether the screen saver may run (at most once a
// second) and lets SDL know the answer.
void AskScreenSaver();
// The default handling of the screen-saver command was reached.
void NoteScreenSaverDefault();
bool ScreenSaverAllowed();
// Automation's reset: the next idle pass asks again.
void FocusReset();

}  // namespace winimpl
