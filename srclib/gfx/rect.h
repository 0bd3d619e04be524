// Screen geometry: points, rectangles with inclusive right and bottom edges,
// rectangle lists, the colour record and the hue-saturation-value form.
//
// Coordinates are signed 16-bit everywhere. Sums and differences are taken in
// int and cast back to 16 bits on purpose: a rectangle that runs off the
// coordinate range wraps exactly as the stored values do.
#pragma once

#include "srclib/core/object.h"

struct TPoint {
    i16 x;
    i16 y;
};

struct TRect {
    i16 left;
    i16 top;
    i16 right;   // inclusive
    i16 bottom;  // inclusive
};

// Four bytes in memory order blue, green, red and a spare byte (0 in every
// colour the library makes). Palette entries are these records.
struct TColorRec {
    u8 blue;
    u8 green;
    u8 red;
    u8 reserved;
};
static_assert(sizeof(TColorRec) == 4);

// Hue: a full turn is 4096, one sixth 682, 0xFFFF when the colour has none.
// Saturation 0..4096; value = largest channel * 16 (0..4080).
struct THSVColor {
    u16 hue;
    u16 saturation;
    u16 value;
};

inline constexpr u16 HSV_NOHUE = 0xFFFF;

// ---- Basic operations --------------------------------------------------

inline TPoint* SetPoint(TPoint* p, i16 x, i16 y)
{
    p->x = x;
    p->y = y;
    return p;
}

inline TRect* SetRect(TRect* r, i16 left, i16 top, i16 right, i16 bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
    return r;
}

// From a position and a size: right = x + width - 1, bottom = y + height - 1.
inline TRect* SetRectWH(TRect* r, i16 x, i16 y, i16 width, i16 height)
{
    return SetRect(r, x, y, static_cast<i16>(x + width - 1), static_cast<i16>(y + height - 1));
}

// The canonical empty rectangle 1, 1, 0, 0.
inline TRect* SetRectEmpty(TRect* r) { return SetRect(r, 1, 1, 0, 0); }

inline TRect* OffsetRect(TRect* r, i16 dx, i16 dy)
{
    r->left = static_cast<i16>(r->left + dx);
    r->right = static_cast<i16>(r->right + dx);
    r->top = static_cast<i16>(r->top + dy);
    r->bottom = static_cast<i16>(r->bottom + dy);
    return r;
}

// Moves the edges out by the four amounts (negative amounts move them in).
inline TRect* InflateRect(TRect* r, i16 l, i16 t, i16 rr, i16 b)
{
    r->left = static_cast<i16>(r->left - l);
    r->top = static_cast<i16>(r->top - t);
    r->right = static_cast<i16>(r->right + rr);
    r->bottom = static_cast<i16>(r->bottom + b);
    return r;
}

inline i16 RectWidth(const TRect& r) { return static_cast<i16>(r.right - r.left + 1); }
inline i16 RectHeight(const TRect& r) { return static_cast<i16>(r.bottom - r.top + 1); }
inline bool IsRectEmpty(const TRect& r) { return r.right < r.left || r.bottom < r.top; }
// Pixels covered; 0 for an empty rectangle.
inline i32 RectArea(const TRect& r)
{
    return IsRectEmpty(r) ? 0 : (i32(r.right) - r.left + 1) * (i32(r.bottom) - r.top + 1);
}

// The common part of a and b (may be empty); true when it is not empty.
inline bool IntersectRect(TRect* out, const TRect& a, const TRect& b)
{
    TRect r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    *out = r;
    return !IsRectEmpty(r);
}

// The smallest rectangle holding both; an empty one does not count.
inline TRect* UnionRect(TRect* out, const TRect& a, const TRect& b)
{
    if (IsRectEmpty(a)) {
        *out = b;
        return out;
    }
    if (IsRectEmpty(b)) {
        *out = a;
        return out;
    }
    TRect r;
    r.left = a.left < b.left ? a.left : b.left;
    r.top = a.top < b.top ? a.top : b.top;
    r.right = a.right > b.right ? a.right : b.right;
    r.bottom = a.bottom > b.bottom ? a.bottom : b.bottom;
    *out = r;
    return out;
}

inline bool EqualPoint(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool EqualRect(const TRect& a, const TRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// The spare byte does not take part.
inline bool EqualColor(const TColorRec& a, const TColorRec& b)
{
    return a.blue == b.blue && a.green == b.green && a.red == b.red;
}
// Inclusive on all four edges.
inline bool PtInRect(const TRect& r, const TPoint& p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
inline bool RectsOverlap(const TRect& a, const TRect& b)
{
    return !(a.left > b.right || a.right < b.left || a.top > b.bottom || a.bottom < b.top);
}

// ---- Rectangle operations ----------------------------------------------

// x = (left + right) / 2, y = (top + bottom) / 2, rounded toward zero.
TPoint* GetRectCenter(TPoint* out, const TRect& r);
// Moves the rectangle, size unchanged, so that GetRectCenter of it is pt.
TRect* CenterRectAt(TRect* r, const TPoint& pt);
TRect* CenterRectIn(TRect* r, const TRect& ref);
// True when inner lies inside outer (an empty inner with edges inside counts).
bool RectContains(const TRect& inner, const TRect& outer);
// The parts of a outside b as four bands (any may be empty).
void SplitRectAround(const TRect& a, const TRect& b, TRect* left, TRect* top, TRect* right, TRect* bottom);
// Moves the point into the rectangle; true when it was inside already.
bool ClampPointToRect(TPoint* p, const TRect& r);
// Shifts the rectangle so its left, then right, then top, then bottom edge
// lies inside the bounds; true when nothing moved.
bool MoveRectInside(TRect* r, const TRect& bounds);
void NormalizeRect(TRect* r);

// ---- Rectangle lists ---------------------------------------------------
// A caller-owned array with a signed 16-bit count and a fixed capacity.

// Intersects every rectangle with the clip and drops the empty results.
void ClipRectList(TRect* list, i16* count, const TRect& clip);
// Removes the area of sub[0..n-1] from the list. BUFFERTOOSMALL when the
// pieces do not fit: the list then holds the pieces made so far followed by
// the entries not yet cut; parts of the entry being cut may be missing.
ERR SubtractRects(TRect* list, i16* count, i16 capacity, const TRect* sub, i16 n);
// Adds rectangles to a disjoint list, keeping it disjoint.
ERR AddRectsDisjoint(TRect* list, i16* count, i16 capacity, const TRect* add, i16 n);
// Writes into dst a disjoint cover of the union of src, band by band from the
// top. *capacity: dst's capacity on entry, the number written on return. The
// source array is reordered; empty source rectangles are ignored.
ERR RectListToBands(TRect* src, i16 count, TRect* dst, i16* capacity);
// Orderings of RectListToBands on two TRect addresses (the comparator form
// of the sorts); only the sign counts.
i16 CompareRectTop(const void* a, const void* b);
i16 CompareRectLeft(const void* a, const void* b);
// Every rectangle cuts the ones before it and then stays whole. The buffer
// needs room for twice the list.
ERR MakeRectsDisjoint(TRect* list, i16* count, i16 capacity);
// Each new rectangle is cut out of the list and then appended whole.
ERR InsertRectsOnTop(TRect* list, i16* count, i16 capacity, const TRect* add, i16 n);
bool RectListIntersects(const TRect* list, i16 count, const TRect& r);
void OffsetRectList(TRect* list, i16 count, i16 dx, i16 dy);
bool PointInRectList(const TPoint& p, const TRect* list, i16 count);

// ---- Colours -----------------------------------------------------------

THSVColor* RGBToHSV(THSVColor* out, const TColorRec& c);
TColorRec* HSVToRGB(TColorRec* out, const THSVColor& hsv);
THSVColor* SetHSVColor(THSVColor* out, u16 hue, u16 saturation, u16 value);
