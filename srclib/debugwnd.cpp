/*
 * Draws a dotted rectangle outline pixel by pixel, one loop per edge, each edge starting where the
 * overshoot of the one before leaves it.
 */
#include "srclib/debugwnd.h"

#include <utility>

void DrawDottedRect(CDC* dc, const TRect& rect, i16 phase, u32 a, u32 b)
{
    if (!dc)
        return;
    int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    auto set = [dc](int x, int y, u32 pixel) { dc->SetPixel(static_cast<i16>(x), static_cast<i16>(y), pixel); };
    // Each edge's walk ends at or past its corner, so the carried
    // remainders are never negative.
    int x = left + phase;
    for (; x < right; x += 4) {
        set(x, top, a);
        set(x + 1, top, b);
    }
    // With left 0, right 10 and phase 0, x stops at 12, so the right edge starts 2 pixels below
    // the top.
    int y = top + (x - right) % 4;
    for (; y < bottom; y += 4) {
        set(right, y, a);
        set(right, y + 1, b);
    }
    x = right - (y - bottom) % 4;
    for (; x > left; x -= 4) {
        set(x, bottom, a);
        set(x - 1, bottom, b);
    }
    y = bottom - (left - x) % 4;
    for (; y > top; y -= 4) {
        set(left, y, a);
        set(left, y - 1, b);
    }
}
