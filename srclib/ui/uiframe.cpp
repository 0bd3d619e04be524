/*
 * Draws two passive decorations: a nine-piece picture cut from one frame of a bitmap strip, and a
 * rectangle with a fill, a frame or both. For the picture, SetImage stores the strip, its key
 * colour and the cut, SetFrame picks the frame, and Draw and HitTest derive their place in the
 * strip from those numbers. For the rectangle, SetColors stores colour records and Draw turns them
 * into pixel values before painting. Constants in kUI select the behaviour where the game and the
 * installer differ.
 */
#include "srclib/ui/uiframe.h"

#include "srclib/core/debug.h"
#include "srclib/gfx/graphics.h"

IMPLEMENT_CLASS(CUIFrame, CUIControl)
IMPLEMENT_CLASS(CUIBkgnd, CUIControl)

namespace {

// The game's background keeps its mapped colours until COLORUPDATE asks for
// them again, and its fill decides whether it covers what lies behind; the
// installer's maps at every draw and never touches its style.
constexpr bool kBkgndUsesStyle = kUI.bkgndUsesStyle;

// One axis of the nine-piece cut: the first piece may take the whole cell,
// and the middle piece never reaches past it.
void CutAxis(i16 cell, i16 first, i16 mid, i16* outFirst, i16* outMid)
{
    // With a cell of 32, first 10 and mid 30 give 10 and 22, because 10 + 30 passes the cell;
    // first 40 gives 32 and 0. The sum is taken in 32 bits, so two large i16 values cannot wrap.
    if (first >= cell) {
        *outFirst = cell;
        *outMid = 0;
    } else {
        *outFirst = first;
        *outMid = static_cast<i32>(first) + mid >= cell ? static_cast<i16>(cell - first) : mid;
    }
}

}  // namespace

CUIFrame::CUIFrame(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr)
{
}

CUIFrame::~CUIFrame() = default;

ERR CUIFrame::SetImage(CBitmap* bitmap, i16 x, i16 y, i16 frames, i16 leftW, i16 midW, i16 topH, i16 midH)
{
    if (kUI.frameAssertsImage) {
        CBitmap* pBmp = bitmap;
        ASSERT(pBmp);
    }
    if (!bitmap)
        return BADPARAMS;
    m_pBitmap = bitmap;
    m_dwTransparent = bitmap->GetPixel(x, y);
    // A count below 1 becomes 1, which keeps the division below and the remainder in SetFrame from
    // dividing by zero.
    m_nFrames = frames < 1 ? 1 : frames;
    m_nCellWidth = bitmap->GetWidth();
    // The division drops the remainder: a strip 100 high with 3 frames has cells of 33, and its
    // last row belongs to no frame.
    m_nCellHeight = static_cast<i16>(bitmap->GetHeight() / m_nFrames);
    m_nFrame = 0;
    GrowEmpty(m_nCellWidth, m_nCellHeight);
    CutAxis(m_nCellWidth, leftW, midW, &m_nLeftWidth, &m_nMidWidth);
    CutAxis(m_nCellHeight, topH, midH, &m_nTopHeight, &m_nMidHeight);
    return ERR_NOERR;
}

void CUIFrame::SetFrame(i16 frame, bool redraw)
{
    if (!redraw)
        return;
    // In a strip of 4 frames, 5 selects frame 1; if that one is already shown, nothing is
    // invalidated.
    const i16 f = static_cast<i16>(frame % m_nFrames);
    if (f != m_nFrame) {
        m_nFrame = f;
        Invalidate(nullptr, false);
    }
}

void CUIFrame::Draw(CDC* dc, const TRect*)
{
    if (!m_pBitmap)
        return;
    TRect src;
    src.left = 0;
    // Both corners are part of the rectangle, hence the - 1 below: frame 2 of cells 20 high covers
    // rows 40 to 59.
    src.top = static_cast<i16>(m_nFrame * m_nCellHeight);
    src.right = static_cast<i16>(m_pBitmap->GetWidth() - 1);
    src.bottom = static_cast<i16>(src.top + m_nCellHeight - 1);
    dc->DrawSlicedBitmap(&Rect(), m_pBitmap, &src, m_nLeftWidth, m_nMidWidth, m_nTopHeight, m_nMidHeight,
                         m_dwTransparent, TColorMap::None());
}

bool CUIFrame::HitTest(const TPoint& pt)
{
    // Unless hit by its pixels, the pointer goes to whatever lies behind a
    // frame.
    if (!kUI.frameHitByPixels || !CWindow::HitTest(pt))
        return false;
    // Without a key colour or a bitmap there are no pixels to tell apart, so the rectangle test
    // alone decides.
    if (m_dwTransparent == 0xFFFFFFFF || !m_pBitmap)
        return true;
    const TRect& r = Rect();
    // The point is moved into the strip at the current frame: 5 rows below the control's top, with
    // frame 2 of cells 20 high, reads row 45.
    return m_pBitmap->GetPixel(static_cast<i16>(pt.x - r.left),
                               static_cast<i16>(pt.y - r.top + m_nFrame * m_nCellHeight)) != m_dwTransparent;
}

uintptr_t CUIFrame::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_FRAMESHOW:
        ModifyStyle(WS_VISIBLE, 0, true);
        break;
    case MSG_FRAMEHIDE:
        ModifyStyle(0, WS_VISIBLE, true);
        break;
    case MSG_FRAMETOFRONT:
        if (CWindow* parent = GetParent())
            parent->BringChildToFront(this, true);
        break;
    default:
        break;
    }
    // The base class gets the frame messages too, after they have taken effect here.
    return CUIControl::HandleMessage(msg);
}

// ---- CUIBkgnd ---------------------------------------------------------------------

CUIBkgnd::CUIBkgnd(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr)
{
}

CUIBkgnd::~CUIBkgnd() = default;

ERR CUIBkgnd::SetColors(const TColorRec* fill, const TColorRec* frame1, const TColorRec* frame2)
{
    if (fill) {
        m_FillColor = *fill;
        m_bFill = 1;
        if (kBkgndUsesStyle)
            ModifyStyle(0, WS_TRANSPARENT, true);
    } else if (kBkgndUsesStyle) {
        ModifyStyle(WS_TRANSPARENT, 0, true);
    }
    // Colour 1 goes into both records first, so this has to run before the frame2 block, which
    // then replaces only the second.
    if (frame1) {
        m_bFrame = 1;
        m_FrameColor1 = *frame1;
        m_FrameColor2 = *frame1;
    }
    if (frame2) {
        m_bFrame = 1;
        m_FrameColor2 = *frame2;
    }
    return ERR_NOERR;
}

void CUIBkgnd::Draw(CDC* dc, const TRect*)
{
    if (!kBkgndUsesStyle || (GetStyle() & WS_COLORUPDATE)) {
        if (m_bFill)
            dc->MapColor(&m_FillColor, &m_dwFillPixel);
        if (m_bFrame) {
            dc->MapColor(&m_FrameColor1, &m_dwFramePixel1);
            // Equal colours share one mapped pixel and save the second mapping; only red, green
            // and blue are compared.
            if (m_FrameColor2.blue == m_FrameColor1.blue && m_FrameColor2.green == m_FrameColor1.green &&
                m_FrameColor2.red == m_FrameColor1.red)
                m_dwFramePixel2 = m_dwFramePixel1;
            else
                dc->MapColor(&m_FrameColor2, &m_dwFramePixel2);
        }
        // The request is cleared once served, so later draws reuse the stored pixels.
        if (kBkgndUsesStyle)
            ModifyStyle(0, WS_COLORUPDATE, false);
    }
    if (m_bFill)
        dc->FillRect(&Rect(), m_dwFillPixel);
    // Fill and frame use the same rectangle, so the frame comes second or the fill would cover it.
    if (m_bFrame)
        dc->FrameRect2(&Rect(), m_dwFramePixel1, m_dwFramePixel2);
}
