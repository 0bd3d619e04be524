/*
 * Does the pixel work for painting with a tool. A tool bitmap is recoloured first, tiled two by
 * two if it is to be a brush, and the drawing functions then take their source offsets from the
 * picture coordinates, so separate dabs, strips and fills join without a seam. No state is kept
 * between calls, and the drawing functions return silently when they cannot work.
 */
#include "game/paintops.h"


namespace {

bool Is8Bit(const CBitmap* b) { return b && b->GetFormat() == PF_8 && b->HasBits(); }

}  // namespace

ERR PaintRecolor(CBitmap* pSrc, CBitmap* pDst, i32 nKey, i32 nColor, bool bTile2x2)
{
    if (!Is8Bit(pSrc) || !Is8Bit(pDst))
        return BADPARAMS;
    const int w = pSrc->GetWidth(), h = pSrc->GetHeight(), n = bTile2x2 ? 2 : 1;
    // Sizes are checked before the target's bits are touched, so a mismatch leaves it as it was.
    if (pDst->GetWidth() != w * n || pDst->GetHeight() != h * n)
        return BADPARAMS;
    if (pDst->MakeBitsPlain() != ERR_NOERR)
        return LOCKFAIL;
    CBitmapPixels src(pSrc), dst(pDst);
    if (!src || !dst)
        return LOCKFAIL;
    for (int y = 0; y < h; ++y) {
        const u8* s = src.Row(y);
        for (int ty = 0; ty < n; ++ty) {
            u8* d = dst.Row(y + ty * h);
            for (int x = 0; x < w; ++x) {
                const u8 v = static_cast<i32>(s[x]) == nKey ? static_cast<u8>(nColor) : s[x];
                // With a 3 by 2 source, pixel (1, 0) lands at (1, 0), (4, 0), (1, 2) and (4, 2).
                for (int tx = 0; tx < n; ++tx)
                    d[x + tx * w] = v;
            }
        }
    }
    return ERR_NOERR;
}

void PaintBrushAt(CDC* pDC, CBitmap* pBrush, i16 w, i16 h, i16 x, i16 y, u32 dwTransparent)
{
    if (!pDC || !pBrush || w <= 0 || h <= 0)
        return;
    // The doubled bitmap lets one draw cross a tile edge: with w 8 and x -3 the source starts at 5
    // and ends at 12, inside the 16 columns.
    pDC->DrawBitmap(pBrush, x, y, w, h, PaintFloorMod(x, w), PaintFloorMod(y, h), dwTransparent, TColorMap::None());
}

void PaintBrushStrip(CDC* pDC, CBitmap* pBrush, i16 w, i16 h, i16 x, i16 y, i16 length, bool bVertical,
                     u32 dwTransparent)
{
    if (!pDC || !pBrush || w <= 0 || h <= 0)
        return;
    int pos = bVertical ? y : x, left = length;
    // Length -10 from x 4 starts at -6 and ends at 3, so the starting pixel itself is left out.
    if (left < 0) {
        pos += left;
        left = -left;
    }
    const int tile = bVertical ? h : w;
    while (left > 0) {
        const int piece = left < tile ? left : tile;
        const i16 px = bVertical ? x : static_cast<i16>(pos), py = bVertical ? static_cast<i16>(pos) : y;
        pDC->DrawBitmap(pBrush, px, py, bVertical ? w : static_cast<i16>(piece), bVertical ? static_cast<i16>(piece) : h,
                        PaintFloorMod(px, w), PaintFloorMod(py, h), dwTransparent, TColorMap::None());
        pos += piece;
        left -= piece;
    }
}

void PaintFillRegion(CBitmap* pPicture, CBitmap* pMap, CBitmap* pPattern, u8 region)
{
    if (!pPicture || !pMap || !pPattern || !pPicture->HasBits() || !pMap->HasBits() || !pPattern->HasBits())
        return;
    const int w = pPicture->GetWidth(), h = pPicture->GetHeight();
    const int mw = pMap->GetWidth(), mh = pMap->GetHeight();
    const int pw = pPattern->GetWidth(), ph = pPattern->GetHeight();
    if (w <= 0 || h <= 0 || mw <= 0 || mh <= 0 || pw <= 0 || ph <= 0)
        return;
    // The map is never read past its width: the rest of a wider picture
    // lies in no region.
    const int cols = w < mw ? w : mw;
    // Other depths go pixel by pixel through the bitmaps' own access; the row pointers below hold
    // only for one byte a pixel.
    if (!Is8Bit(pPicture) || !Is8Bit(pMap) || !Is8Bit(pPattern)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cols; ++x)
                if (pMap->GetPixel(static_cast<i16>(x), static_cast<i16>(y % mh)) == region)
                    pPicture->SetPixel(static_cast<i16>(x), static_cast<i16>(y),
                                       pPattern->GetPixel(static_cast<i16>(x % pw), static_cast<i16>(y % ph)));
        return;
    }
    if (pPicture->MakeBitsPlain() != ERR_NOERR)
        return;
    CBitmapPixels pic(pPicture), map(pMap), pat(pPattern);
    if (!pic || !map || !pat)
        return;
    for (int y = 0; y < h; ++y) {
        u8* d = pic.Row(y);
        // The map repeats downwards but not across.
        const u8* m = map.Row(y % mh);
        const u8* p = pat.Row(y % ph);
        for (int x = 0, px = 0; x < cols; ++x) {
            if (m[x] == region)
                d[x] = p[px];
            // Keeps px equal to x mod pw without a division for each pixel; it must advance on
            // unmatched pixels too, or the pattern would shift.
            if (++px == pw)
                px = 0;
        }
    }
}
