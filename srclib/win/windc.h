// CWinDC: a CDC that draws on a window's device context and copies bitmaps
// to the screen.
#pragma once

#include "srclib/gfx/graphics.h"

struct PlatDC;

// copies are clipped.
class CWinDC : public CDC {
public:
    // Clip and bounds are the rectangle; the origin 0, 0.
    CWinDC(PlatDC* dc, const TRect* rect);

    void SetPixel(i16 x, i16 y, u32 pixel) override;
    void Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern) override;
    void FillRect(const TRect* r, u32 pixel) override;
    // The transparent colour and the colour map are not used; an 8-bit
    // bitmap shows through the context's palette, index for index.
    void DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32 transparent,
                    TColorMap map) override;

    PlatDC* m_hDC;
};
