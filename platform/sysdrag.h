// Inside the window system: a drag run by the system's default handling:
// moving or sizing a window from its hit-test code, or a scroll bar's thumb
// or arrows.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

struct RawInput;

// The hit-test code and the screen point start the system's own drag.
void StartDrag(Wnd* w, intptr_t hit, PlatPoint screen);
bool DragRunning();
// Input during a drag; false when no drag runs.
bool DragInput(const RawInput& in);
// Ends any drag without telling the window.
void CancelDrag();
// Ends the drag when it is of that window.
void ForgetWindowDrag(const Wnd* w);

}  // namespace winimpl
