// The device context that draws into a CBitmap in memory. Every frame is
// composed through it, so it keeps its target locked for its whole life,
// clips once per call and hands whole rows to the pixel converters.
#pragma once

#include "srclib/gfx/copyxtoy.h"
#include "srclib/gfx/graphics.h"

// The converter table of DrawBitmap and TileBitmap. The first memory DC made
// while it is null fills a static table and points it there; whoever sets it
// earlier keeps their table in force.
extern PIXELCONV* g_pDefConverters;

class CMemoryDC : public CDC {
    DECLARE_CLASS(CMemoryDC, 0xDCE1160)
public:
    explicit CMemoryDC(CBitmap* target);
    ~CMemoryDC() override;

    void MapColor(const TColorRec* c, u32* pixel) override;
    void UnmapColor(const u32* pixel, TColorRec* c) override;
    // Inside the bounds, not only the clip.
    u32 GetPixel(i16 x, i16 y) override;
    void SetPixel(i16 x, i16 y, u32 pixel) override;
    void Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern) override;
    void FillRect(const TRect* r, u32 pixel) override;
    // Drawn on 16-bit targets only (a radius of 0 sets one pixel anywhere).
    void DrawCircle(i16 cx, i16 cy, i16 radius, u32 pixel) override;
    void CopyBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 bx, i16 by) override;
    void DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32 transparent,
                    TColorMap map) override;
    void DrawBitmapConv(CBitmap* bitmap, PIXELCONV* table, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy,
                        u32 transparent, TColorMap map) override;
    CBitmap* GetBitmap() override;
    void TileBitmap(TRect dst, CBitmap* bitmap, const TRect* src, u32 transparent, TColorMap map, i16 offsetX,
                    i16 offsetY) override;

private:
    // Address of surface pixel (x, y).
    u8* At(int x, int y) const
    {
        return m_pTop + static_cast<ptrdiff_t>(y) * m_nPitch + static_cast<ptrdiff_t>(x) * m_nBytes;
    }

    CBitmap* m_pTarget;  // not owned
    HMEM m_hLocked;      // the target's block as it was locked
    u8* m_pBits;         // the locked block, null when the lock failed
    u8* m_pTop;          // address of surface row 0
    int m_nPitch;
    int m_nBytes;        // bytes per pixel
};
