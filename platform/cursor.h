// Pointer shapes and the pointer's show count.
//
// A shape is made from two one-bit masks, as the system's cursors are: per
// pixel, AND 0 and XOR 0 is black, AND 0 and XOR 1 white, AND 1 and XOR 0 the
// screen shows through, AND 1 and XOR 1 inverts the screen where the host can
// (else it shows through). Each mask row is (width + 7) / 8 bytes, the left
// pixel in bit 0x80.
#pragma once

#include <cstdint>

struct PlatCursor;
struct PlatModule;
struct PlatWindow;

PlatCursor* PlatCreateCursor(PlatModule* module, int hotX, int hotY, int width, int height, const uint8_t* andMask,
                             const uint8_t* xorMask);
// The standard arrow; shared, destroying it does nothing.
PlatCursor* PlatLoadArrowCursor();
bool PlatDestroyCursor(PlatCursor* cursor);
// Shows the shape over the program's windows; answers the one shown before.
// A null cursor hides the pointer until another shape is set.
PlatCursor* PlatSetCursor(PlatCursor* cursor);
PlatCursor* PlatGetCursor();
// Counts up (show) or down (hide); the pointer is shown while the count is
// not negative. Answers the new count.
int PlatShowCursor(bool show);
// Hides the pointer over the window's client area alone (hidden true), where
// the window draws a pointer of its own, or shows it there again. Everywhere
// else the pointer shows as the count says: over the window's menu strip and
// scroll bars, the bars around its picture where it is shown scaled, an open
// menu, the window's frame while it is dragged, and other windows.
void PlatHideCursorOver(PlatWindow* window, bool hidden);
