/*
 * Keeps small closed polygons, tests points against them and draws them. Every geometric test
 * widens its points to 32 bits and comes down to the sign of one cross product, from which a
 * segment crossing and then the point-in-polygon parity are built. The edits keep the entry after
 * the last vertex equal to vertex 0, and the hit test and outline drawing rely on that to walk
 * edges without wrapping the index. The struct has no constructor, so Clear, Init, SetRect or Copy
 * has to set the count before anything else is called.
 */
#include "game/polygon.h"

#include <cstdlib>

namespace {

struct TPt32 {
    i32 x;
    i32 y;
};

// The cross product's sign in 64 bits: with 16-bit coordinates each product
// needs 33 bits, and points far apart (a polygon near one corner of the
// coordinate range, the point near the other) overflow 32.
bool Side(TPt32 p, TPt32 q, TPt32 r)
{
    const i64 v = i64(p.x - q.x) * (r.y - q.y) - i64(p.y - q.y) * (r.x - q.x);
    return v < 0;
}

bool Cross(TPt32 a1, TPt32 a2, TPt32 b1, TPt32 b2)
{
    // Each segment's ends must lie on different sides of the other's line. Zero counts as
    // non-negative, so a vertex exactly on the test line gets the same side in both its edges:
    // passing through it counts once if its neighbours lie on opposite sides, and an even number
    // of times if not.
    return Side(a2, a1, b1) != Side(a2, a1, b2) && Side(b2, b1, a1) != Side(b2, b1, a2);
}

TPt32 Wide(const TPoint& p) { return {p.x, p.y}; }

}  // namespace

bool PolySide(const TPoint* p, const TPoint* q, const TPoint* r) { return Side(Wide(*p), Wide(*q), Wide(*r)); }

bool SegmentsCross(const TPoint* a1, const TPoint* a2, const TPoint* b1, const TPoint* b2)
{
    return Cross(Wide(*a1), Wide(*a2), Wide(*b1), Wide(*b2));
}

void DrawVertexMark(CDC* dc, u32 pixel, i16 x, i16 y)
{
    // Both edges are filled: x = 10 gives columns 7 to 13, seven in all.
    const TRect r{static_cast<i16>(x - 3), static_cast<i16>(y - 3), static_cast<i16>(x + 3),
                  static_cast<i16>(y + 3)};
    dc->FillRect(&r, pixel);
}

void ExtendRect(TRect* r, const TPoint* p)
{
    if (p->x < r->left)
        r->left = p->x;
    if (p->x > r->right)
        r->right = p->x;
    if (p->y < r->top)
        r->top = p->y;
    if (p->y > r->bottom)
        r->bottom = p->y;
}

ERR TPolygon::Init(u32 n)
{
    if (n < 3 || n > POLY_MAX_VERTICES)
        return BADPARAMS;
    m_dwCount = n;
    // Runs through n to set the closing copy too. These vertices already count, so AddVertex after
    // Init(4) makes a fifth.
    for (u32 i = 0; i <= n; ++i)
        m_aPoints[i] = {0, 0};
    return ERR_NOERR;
}

void TPolygon::SetRect(const TRect* r)
{
    m_dwCount = 4;
    m_aPoints[0] = {r->left, r->top};
    m_aPoints[1] = {r->right, r->top};
    m_aPoints[2] = {r->right, r->bottom};
    m_aPoints[3] = {r->left, r->bottom};
    m_aPoints[4] = m_aPoints[0];
}

ERR TPolygon::Copy(const TPolygon* src)
{
    if (!src->m_dwCount)
        return BADPARAMS;
    m_dwCount = src->m_dwCount;
    for (u32 i = 0; i <= m_dwCount; ++i)
        m_aPoints[i] = src->m_aPoints[i];
    return ERR_NOERR;
}

ERR TPolygon::AddVertex(TPoint pt)
{
    if (m_dwCount >= POLY_MAX_VERTICES)
        return BUFFERTOOSMALL;
    m_aPoints[m_dwCount++] = pt;
    // The new vertex has overwritten the closing copy, so it is written again one entry further
    // on; the array's spare entry leaves room for it at 15 vertices.
    m_aPoints[m_dwCount] = m_aPoints[0];
    return ERR_NOERR;
}

void TPolygon::RemoveVertex(u32 i)
{
    if (i >= m_dwCount)
        return;
    if (m_dwCount <= 3) {
        m_dwCount = 0;
        return;
    }
    // The shift takes the closing copy along, which is enough unless vertex 0 goes: removing A
    // from A B C D A leaves B C D A, whose last entry must become B.
    for (u32 k = i; k < m_dwCount; ++k)
        m_aPoints[k] = m_aPoints[k + 1];
    --m_dwCount;
    if (i == 0)
        m_aPoints[m_dwCount] = m_aPoints[0];
}

void TPolygon::MoveVertex(u32 i, i16 dx, i16 dy)
{
    if (i >= m_dwCount)
        return;
    m_aPoints[i].x = static_cast<i16>(m_aPoints[i].x + dx);
    m_aPoints[i].y = static_cast<i16>(m_aPoints[i].y + dy);
    if (i == 0)
        m_aPoints[m_dwCount] = m_aPoints[0];
}

void TPolygon::Offset(i16 dx, i16 dy)
{
    // The closing copy moves too, or the last edge would end at the old place.
    for (u32 i = 0; i <= m_dwCount && i <= POLY_MAX_VERTICES; ++i) {
        m_aPoints[i].x = static_cast<i16>(m_aPoints[i].x + dx);
        m_aPoints[i].y = static_cast<i16>(m_aPoints[i].y + dy);
    }
}

u16 TPolygon::FindVertex(TPoint pt) const
{
    for (u32 i = 0; i < m_dwCount; ++i) {
        if (std::abs(i32(pt.x) - m_aPoints[i].x) < POLY_GRAB_DISTANCE &&
            std::abs(i32(pt.y) - m_aPoints[i].y) < POLY_GRAB_DISTANCE)
            return static_cast<u16>(i);
    }
    return POLY_NO_VERTEX;
}

// Without vertices this yields entry 0 as it stands, so check the count first, as Contains does.
void TPolygon::GetBounds(TRect* out) const
{
    *out = {m_aPoints[0].x, m_aPoints[0].y, m_aPoints[0].x, m_aPoints[0].y};
    for (u32 i = 1; i < m_dwCount; ++i)
        ExtendRect(out, &m_aPoints[i]);
}

bool TPolygon::Contains(TPoint pt) const
{
    if (!m_dwCount)
        return false;
    // The test segment runs from the point to the view's origin, which must
    // lie outside the polygon for the parity to mean anything. A polygon
    // whose bounds reach the origin takes a corner just outside its bounds
    // instead (in 32 bits: the corner may lie past the 16-bit range).
    TRect bounds;
    GetBounds(&bounds);
    TPt32 far{0, 0};
    if (bounds.left <= 0 && bounds.top <= 0)
        far = {bounds.left - 1, bounds.top - 1};
    const TPt32 p = Wide(pt);
    u32 crossings = 0;
    // For a rectangle from (10, 10) to (20, 20), the segment from (15, 12) to the origin crosses
    // only the top edge: odd, inside. From (25, 20) it crosses the right and top edges: even,
    // outside.
    for (u32 i = 0; i < m_dwCount; ++i)
        crossings += Cross(Wide(m_aPoints[i]), Wide(m_aPoints[i + 1]), p, far);
    return (crossings & 1) != 0;
}

void TPolygon::DrawOffset(CDC* dc, i16 dx, i16 dy, u32 pixel, u16 pattern) const
{
    for (u32 i = 0; i < m_dwCount; ++i) {
        const TPoint& a = m_aPoints[i];
        const TPoint& b = m_aPoints[i + 1];
        dc->Line(static_cast<i16>(a.x + dx), static_cast<i16>(a.y + dy), static_cast<i16>(b.x + dx),
                 static_cast<i16>(b.y + dy), pixel, pattern);
    }
}

void TPolygon::DrawVertexMarks(CDC* dc, u32 pixel) const
{
    for (u32 i = 0; i < m_dwCount; ++i)
        DrawVertexMark(dc, pixel, m_aPoints[i].x, m_aPoints[i].y);
}
