// System pointer shapes made from the engine's cursors.
#pragma once

#include "srclib/gfx/graphics.h"

struct PlatCursor;

// A system pointer shape from an 8-bit cursor bitmap: value 0 black, the
// transparent value shows the screen, any other value white. The shape has
// the bitmap's size. The standard arrow for a null cursor, a cursor without
// bitmap or a bitmap that is not 8 bits a pixel; null when the system cannot
// make the shape.
PlatCursor* CreateCursorFromBitmap(CCursor* cursor);

// Makes the system shape of a cursor when it is not the current one (giving
// back the old shape) and shows it.
void ShowCursorShape(CCursor* cursor, CCursor** current, PlatCursor** shape);
