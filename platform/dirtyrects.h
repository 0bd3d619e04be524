// The parts of a picture that changed and are still to be shown, as a short
// list of rectangles. Handing a rectangle to the host costs a fixed amount
// beside its pixels, so two rectangles become their bounding box only where
// the box costs no more than the two apart: where they overlap or nearly
// touch. Sprites spread over a picture stay apart, and the host gets their
// own pixels rather than the box around them all. Every pixel added stays
// covered until Clear.
#pragma once

#include <cstddef>

#include "platform/winmsg.h"

namespace winimpl {

class DirtyRects {
public:
    // At most this many rectangles are kept; one more joins the one whose
    // box with it wastes least.
    static constexpr int kMax = 32;
    // What handing one more rectangle over costs, in pixels.
    static constexpr long long kRectCost = 1024;

    void Add(const PlatRect& r);
    void Clear() { m_count = 0; }
    bool Empty() const { return m_count == 0; }
    int Count() const { return m_count; }
    const PlatRect* begin() const { return m_rects; }
    const PlatRect* end() const { return m_rects + m_count; }
    const PlatRect& operator[](int i) const { return m_rects[i]; }
    // The box around them all (empty when there are none).
    PlatRect Bounds() const;

private:
    void RemoveAt(int i) { m_rects[i] = m_rects[--m_count]; }
    PlatRect m_rects[kMax];
    int m_count = 0;
};

}  // namespace winimpl
