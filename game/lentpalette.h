// Pictures the engine draws itself (paint pictures, decorations, texts)
// have no palette of their own: their indices mean the view's colours.
// Whoever hands such a picture to something that reads colours (a BMP
// writer, the printer) lends it the view's palette for that long.
#pragma once

#include "game/planeview.h"
#include "game/visobj.h"
#include "srclib/gfx/graphics.h"

// The palette of the view's background picture, null without one.
inline CPalette* BackgroundPalette(CVPlaneViewWindow* pView)
{
    CZObj* bg = pView ? pView->GetBackground() : nullptr;
    return bg && bg->GetImage() ? bg->GetImage()->GetPalette() : nullptr;
}

// Lends the palette to a bitmap without one until the holder goes; a
// bitmap with its own palette keeps it. The bitmap never owns the loan.
class CLentPalette {
public:
    CLentPalette(CBitmap* pBitmap, CPalette* pPalette)
        : m_pBorrower(pBitmap && !pBitmap->GetPalette() ? pBitmap : nullptr)
    {
        if (m_pBorrower)
            m_pBorrower->m_pPalette = pPalette;
    }
    ~CLentPalette()
    {
        if (m_pBorrower)
            m_pBorrower->m_pPalette = nullptr;
    }
    CLentPalette(const CLentPalette&) = delete;
    CLentPalette& operator=(const CLentPalette&) = delete;

private:
    CBitmap* m_pBorrower;
};
