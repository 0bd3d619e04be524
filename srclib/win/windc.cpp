/*
 * Draws pixels, lines, filled rectangles and bitmap copies on a window's device context, adding
 * the context's origin to the coordinates it is given. Colours of the first three go out as
 * palette indices. Bitmap copies are clipped first, then described in one shared header whose
 * colour table is rewritten only when the pixel format needs another.
 */
#include "srclib/win/windc.h"

#include "platform/screen.h"
#include "srclib/core/memalloc.h"

namespace {

// The header of bitmap copies, shared by all contexts, with a note of what
// its colour table holds.
PlatBitmapInfo s_bmi;
// True while the table maps each index to itself; the three 565 masks overwrite its start and so
// reset it.
bool s_bmiIdentity = false;

}  // namespace

CWinDC::CWinDC(PlatDC* dc, const TRect* rect) : m_hDC(dc)
{
    m_rcClip = *rect;
    m_rcBounds = *rect;
}

void CWinDC::SetPixel(i16 x, i16 y, u32 pixel)
{
    PlatSetPixel(m_hDC, m_ptOrigin.x + x, m_ptOrigin.y + y, PlatPaletteIndex(pixel & 0xFFFF));
}

void CWinDC::Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern)
{
    // Only whether the pattern is 0xFFFF gets through, not its bits.
    PlatLine(m_hDC, m_ptOrigin.x + x1, m_ptOrigin.y + y1, m_ptOrigin.x + x2, m_ptOrigin.y + y2,
             PlatPaletteIndex(pixel), pattern != 0xFFFF);
}

void CWinDC::FillRect(const TRect* r, u32 pixel)
{
    // The engine's right and bottom are inclusive, the system's are not, hence the + 1.
    PlatRect p{m_ptOrigin.x + r->left, m_ptOrigin.y + r->top, m_ptOrigin.x + r->right + 1,
               m_ptOrigin.y + r->bottom + 1};
    PlatFillRect(m_hDC, &p, PlatPaletteIndex(pixel));
}

void CWinDC::DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32, TColorMap)
{
    if (!m_hDC || !bitmap || !bitmap->m_hBits)
        return;
    // Cutting to the bitmap moves x by as much as sx, so it may come after
    // the move by the origin.
    PlatBlit blit{m_ptOrigin.x + x, m_ptOrigin.y + y, w, h, sx, sy};
    PlatRect clip{m_rcClip.left, m_rcClip.top, m_rcClip.right + 1, m_rcClip.bottom + 1};
    if (!PlatClipBlit(&blit, bitmap->GetWidth(), bitmap->GetHeight(), clip))
        return;
    const i16 format = bitmap->GetFormat();
    PlatBitmapInfo& bi = s_bmi;
    bi.size = 40;
    bi.width = bitmap->GetWidth();
    // A negative height tells the system that the rows run from the top down.
    bi.height = bitmap->GetPitch() > 0 ? -bitmap->GetHeight() : bitmap->GetHeight();
    bi.planes = 1;
    bi.bitCount = static_cast<u16>(FormatBits(format));
    bi.compression = format == PF_565 ? BI_BITFIELDS : BI_RGB;
    bi.sizeImage = bitmap->m_dwSize;
    if (format == PF_565) {
        bi.colors[0] = 0xF800;
        bi.colors[1] = 0x07E0;
        bi.colors[2] = 0x001F;
        s_bmiIdentity = false;
    } else if (!s_bmiIdentity) {
        for (u32 i = 0; i < 256; ++i)
            bi.colors[i] = i;
        s_bmiIdentity = true;
    }
    TLockedBlock bits(bitmap->m_hBits);
    if (!bits)
        return;
    // The source row counts from the bottom: height 100, sy 10 and 20 rows give 70.
    PlatSetDIBitsToDevice(m_hDC, blit.x, blit.y, blit.width, blit.height, blit.sx,
                          bitmap->GetHeight() - blit.sy - blit.height, 0, bitmap->GetHeight(), bits.get(), &bi,
                          format == PF_8 ? DIB_PAL_COLORS : DIB_RGB_COLORS);
}
