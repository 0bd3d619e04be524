// Helpers of the debugging windows.
#pragma once

#include "srclib/graphics.h"
#include "srclib/rect.h"

// A rectangle's outline as marching dots: walked clockwise from the top
// left in steps of 4 pixels, each step sets one pixel in a and the next in
// b and leaves two alone; the period carries around the corners. Raising
// the phase by one each tick makes the dots run clockwise. A reversed
// rectangle is ordered first.
void DrawDottedRect(CDC* dc, const TRect& rect, i16 phase, u32 a, u32 b);
