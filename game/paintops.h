// The pixel work of the paint object on plain bitmaps: its tools
// recoloured from their key colour, the brush anchored to the picture, the
// line its strokes follow and the fill of a region of the region map.
//
// Pixel values are palette indexes compared as whole numbers, so a key or
// colour of -1 (none) matches no pixel.
#pragma once

#include "srclib/gfx/graphics.h"

// v modulo m in [0, m) also for negative v (m > 0): points left of or above
// the picture take the brush's texture where it repeats there.
inline i16 PaintFloorMod(int v, int m)
{
    const int r = v % m;
    return static_cast<i16>(r < 0 ? r + m : r);
}

// Writes the tool src into dst (8-bit, with bits): pixels equal to key
// become colour, every other pixel is copied. With bTile2x2 dst is twice
// src's width and height and gets four copies side by side. BADPARAMS when
// the sizes do not fit so.
ERR PaintRecolor(CBitmap* pSrc, CBitmap* pDst, i32 nKey, i32 nColor, bool bTile2x2);

// The brush (tiled 2 x 2, one tile w by h) drawn at (x, y) of the DC's
// bitmap, w by h, from source position (x mod w, y mod h), the transparent
// colour not drawn: the texture stays aligned to the picture's origin
// wherever a stroke starts.
void PaintBrushAt(CDC* pDC, CBitmap* pBrush, i16 w, i16 h, i16 x, i16 y, u32 dwTransparent);

// A horizontal (bVertical false) or vertical strip of the brush texture from
// (x, y) over length pixels (a negative length runs back from x or y), in
// pieces of at most one tile, each from its own anchored source position.
void PaintBrushStrip(CDC* pDC, CBitmap* pBrush, i16 w, i16 h, i16 x, i16 y, i16 length, bool bVertical,
                     u32 dwTransparent);

// The points of a stroke from (x0, y0) to (x1, y1), both ends included: a
// Bresenham walk along the longer axis whose error starts at minus the
// major length, grows by twice the minor length before each point and drops
// by twice the major one (stepping the minor coordinate) while it is not
// negative after it. One point when both ends are equal.
template <typename F>
void PaintLinePoints(i16 x0, i16 y0, i16 x1, i16 y1, F point)
{
    int dx = x1 - x0, dy = y1 - y0;
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    dx = dx < 0 ? -dx : dx;
    dy = dy < 0 ? -dy : dy;
    const bool xMajor = dx >= dy;
    const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int x = x0, y = y0, err = -major;
    for (int i = 0; i <= major; ++i) {
        err += 2 * minor;
        point(static_cast<i16>(x), static_cast<i16>(y));
        while (err >= 0 && minor) {
            err -= 2 * major;
            if (xMajor)
                y += sy;
            else
                x += sx;
        }
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

// Every picture pixel (x, y) whose region-map pixel at (x, y mod map
// height) is region becomes the pattern's pixel at (x mod pattern width,
// y mod pattern height). Outside the map's width there is no region.
void PaintFillRegion(CBitmap* pPicture, CBitmap* pMap, CBitmap* pPattern, u8 region);
