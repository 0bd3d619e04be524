// Click outlines of visual objects: a closed polygon of up to 15 vertices in
// view coordinates, with the point-in-polygon test behind every click and
// rollover on such an object, the edits the tool's edit mode makes with the
// mouse, and the outline and vertex marks drawn in edit mode.
//
// The record keeps a closing copy of the first vertex after the last one,
// so an edge is always entry i to entry i + 1.
#pragma once

#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"

inline constexpr u32 POLY_MAX_VERTICES = 15;
inline constexpr u16 POLY_NO_VERTEX = 0xFFFF;
// How near (exclusive) a point must be to a vertex, on each axis, to grab it.
inline constexpr i32 POLY_GRAB_DISTANCE = 5;

// True when r lies on the negative side of the line from q through p:
// (p.x - q.x) * (r.y - q.y) - (p.y - q.y) * (r.x - q.x) < 0.
bool PolySide(const TPoint* p, const TPoint* q, const TPoint* r);
// True when segment a1-a2 and segment b1-b2 cross. An end lying exactly on
// the other segment's line counts as lying on its non-negative side.
bool SegmentsCross(const TPoint* a1, const TPoint* a2, const TPoint* b1, const TPoint* b2);
// A filled 7 by 7 square centred on (x, y): an edit-mode grab handle.
void DrawVertexMark(CDC* dc, u32 pixel, i16 x, i16 y);
// Grows the rectangle just enough to hold the point.
void ExtendRect(TRect* r, const TPoint* p);

struct TPolygon {
    TPoint m_aPoints[POLY_MAX_VERTICES + 1];
    u32 m_dwCount;  // 0 (no polygon) or 3 to 15

    void Clear() { m_dwCount = 0; }
    // n vertices at (0, 0); BADPARAMS (nothing changed) unless 3 <= n <= 15.
    ERR Init(u32 n);
    // The rectangle's corners clockwise from the top-left.
    void SetRect(const TRect* r);
    // BADPARAMS when the source has no vertices.
    ERR Copy(const TPolygon* src);
    // Appends a last vertex; BUFFERTOOSMALL (nothing changed) at 15.
    ERR AddVertex(TPoint pt);
    // A triangle loses every vertex (no polygon is left); an index past the
    // last vertex changes nothing.
    void RemoveVertex(u32 i);
    void MoveVertex(u32 i, i16 dx, i16 dy);
    void Offset(i16 dx, i16 dy);
    // The first vertex within POLY_GRAB_DISTANCE on both axes, else
    // POLY_NO_VERTEX.
    u16 FindVertex(TPoint pt) const;
    // The smallest rectangle (inclusive edges) holding every vertex.
    void GetBounds(TRect* out) const;
    // Inside by the parity of the edges that a segment from the point to a
    // place outside the polygon crosses; a polygon without vertices holds
    // nothing.
    bool Contains(TPoint pt) const;
    // The outline with the 16-bit dash pattern (from bit 15 on).
    void Draw(CDC* dc, u32 pixel, u16 pattern) const { DrawOffset(dc, 0, 0, pixel, pattern); }
    void DrawOffset(CDC* dc, i16 dx, i16 dy, u32 pixel, u16 pattern) const;
    void DrawVertexMarks(CDC* dc, u32 pixel) const;
};
