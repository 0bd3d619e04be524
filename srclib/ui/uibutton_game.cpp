// The button drawn from an image, which only the game has.
#include "srclib/gfx/image.h"
#include "srclib/ui/uibutton.h"

CUIImageButton::CUIImageButton(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIButton(parent, rect, style, id, targetId)
{
}

CUIImageButton::~CUIImageButton() = default;

// A null image keeps the current one but still takes the new map and resets the press and row. The
// rectangle is left as it is, whatever the cell size.
ERR CUIImageButton::SetImage(CImage* image, const char* map)
{
    ReadStateMap(map);
    if (image) {
        m_pImage = image;
        const i32 rows = image->GetGridY();
        // At least one row is kept because SetRow and the toggle take remainders by m_nRows.
        m_nRows = static_cast<i16>(rows < 1 ? 1 : rows);
        m_nCellWidth = image->GetWidth();
        m_nCellHeight = image->GetHeight();
        if (image->HasTransparency())
            ModifyStyle(WS_TRANSPARENT, 0, false);
        else
            ModifyStyle(0, WS_TRANSPARENT, false);
    }
    ResetPress();
    return ERR_NOERR;
}

void CUIImageButton::Draw(CDC* dc, const TRect*)
{
    const i16 s = DrawState();
    if (!m_pImage)
        return;
    // The cell has to be chosen before drawing, since the Draw call carries no column or row.
    m_pImage->SetCell(m_abStateMap[s], m_nRow);
    const TRect& r = Rect();
    m_pImage->Draw(dc, r.left, r.top, 32000, 32000, 0, 0);
}
