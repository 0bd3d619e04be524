#include "platform/dirtyrects.h"

#include <algorithm>

#include "platform/wndtable.h"

namespace winimpl {
namespace {

long long Area(const PlatRect& r) { return r.Empty() ? 0 : static_cast<long long>(r.Width()) * r.Height(); }

// What showing the box costs beyond showing the two apart (negative: the
// box is cheaper).
long long Waste(const PlatRect& a, const PlatRect& b)
{
    return Area(Union(a, b)) - (Area(a) + Area(b) - Area(Intersect(a, b))) - DirtyRects::kRectCost;
}

bool Inside(const PlatRect& inner, const PlatRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

void DirtyRects::Add(const PlatRect& add)
{
    if (add.Empty())
        return;
    PlatRect r = add;
    // One look at each, the latest first (a frame's pieces of one area come
    // together); a box grown on the way may leave an earlier neighbour
    // apart that it would now join, which costs a rectangle, not a pixel.
    for (int i = m_count - 1; i >= 0; --i) {
        if (Inside(r, m_rects[i]))
            return;
        if (Inside(m_rects[i], r) || Waste(m_rects[i], r) <= 0) {
            r = Union(r, m_rects[i]);
            RemoveAt(i);
        }
    }
    if (m_count < kMax) {
        m_rects[m_count++] = r;
        return;
    }
    // Full: it joins the rectangle whose box wastes least, and the box is
    // added anew, as it may now hold others whole.
    int best = 0;
    long long least = Waste(m_rects[0], r);
    for (int i = 1; i < m_count; ++i)
        if (const long long waste = Waste(m_rects[i], r); waste < least) {
            least = waste;
            best = i;
        }
    r = Union(r, m_rects[best]);
    RemoveAt(best);
    Add(r);
}

PlatRect DirtyRects::Bounds() const
{
    if (m_count == 0)
        return PlatRect{};
    PlatRect b = m_rects[0];
    for (int i = 1; i < m_count; ++i)
        b = Union(b, m_rects[i]);
    return b;
}

}  // namespace winimpl
