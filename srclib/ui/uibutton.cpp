/*
 * Runs a push button as a small state machine: pointer events move m_nState, and Draw turns that
 * state into a strip column through m_abStateMap while m_nRow picks the row. SetImage has to come
 * first, because it sets the map, the rows and the cell size the other methods use. A press takes
 * the mouse capture and Release gives it back, with m_bReleasing hiding the capture-lost call this
 * causes. Clicks and state changes leave through Notify, and a held button repeats through a
 * posted message that HandleMessage checks and posts again.
 */
#include "srclib/ui/uibutton.h"

#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/gfx/graphics.h"

IMPLEMENT_CLASS(CUIButton, CUIControl)

CUIButton::CUIButton(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIControl(parent, rect, style, id, targetId, nullptr)
{
}

CUIButton::~CUIButton() = default;

// The map "12341" gives columns 0, 1, 2, 3, 0 and answers 4. A null or empty map gives column 0
// for each state and answers 1, so SetImage can divide by the result.
i16 UIReadStateMap(const char* map, u8 out[5])
{
    for (int i = 0; i < 5; ++i)
        out[i] = 0;
    i16 columns = 1;
    const size_t len = map ? std::strlen(map) : 0;
    for (size_t i = len; i-- > 0;) {
        const char ch = map[i];
        int col;
        if (ch >= '0' && ch <= '9')
            col = ch - '1';
        else
            col = (ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch) - 'A';
        // '0' and characters below 'A' would point left of the strip.
        if (col < 0)
            col = 0;
        if (col + 1 > columns)
            columns = static_cast<i16>(col + 1);
        if (i < 5)
            out[i] = static_cast<u8>(col);
    }
    return columns;
}

i16 CUIButton::ReadStateMap(const char* map) { return UIReadStateMap(map, m_abStateMap); }

// This also puts the repeat times back to 1000 and 300, so SetRepeat has to be called after
// SetImage to have an effect.
void CUIButton::ResetPress()
{
    m_dwRepeatDelay = 1000;
    m_dwRepeatInterval = 300;
    m_dwRepeatSeq = 0;
    m_nState = BST_NORMAL;
    m_nRow = 0;
}

ERR CUIButton::SetImage(CBitmap* bitmap, i16 x, i16 y, const char* map, i16 rows)
{
    m_pBitmap = bitmap;
    m_dwTransparent = bitmap ? bitmap->GetPixel(x, y) : 0xFFFFFFFF;
    const i16 columns = ReadStateMap(map);
    m_nRows = rows < 1 ? 1 : rows;
    ResetPress();
    if (bitmap) {
        // A strip 200 wide with the map "12341" has 4 columns, so a cell is 50 wide; a remainder
        // is cut off.
        m_nCellWidth = static_cast<i16>(bitmap->GetWidth() / columns);
        m_nCellHeight = static_cast<i16>(bitmap->GetHeight() / m_nRows);
        GrowEmpty(m_nCellWidth, m_nCellHeight);
    }
    // The test comes after GrowEmpty so that it sees the final rectangle. A cell smaller than the
    // rectangle leaves part of it unpainted, so the window counts as transparent even without a
    // transparent colour.
    const bool opaque = m_dwTransparent == 0xFFFFFFFF && RectWidth(Rect()) == m_nCellWidth &&
                        RectHeight(Rect()) == m_nCellHeight;
    if (opaque)
        ModifyStyle(0, WS_TRANSPARENT, false);
    else
        ModifyStyle(WS_TRANSPARENT, 0, false);
    return ERR_NOERR;
}

void CUIButton::SetRow(i16 row, bool redraw)
{
    const i16 old = m_nRow;
    m_nRow = static_cast<i16>(row % m_nRows);
    // With 3 rows and row 1 showing, SetRow(4) lands on row 1 again and repaints nothing.
    if (redraw && m_nRow != old)
        Invalidate(nullptr, false);
}

i16 CUIButton::DrawState()
{
    const bool disabled = (GetStyle() & CTL_DISABLED) != 0;
    if (kUI.buttonDisabledState) {
        // The button keeps the disabled look as its state.
        if (disabled)
            m_nState = BST_DISABLED;
        else if (m_nState == BST_DISABLED)
            m_nState = BST_NORMAL;
    }
    return disabled ? BST_DISABLED : m_nState;
}

void CUIButton::Draw(CDC* dc, const TRect*)
{
    // DrawState comes before the bitmap test because it may also update m_nState, which must
    // happen even when there is nothing to draw.
    const i16 s = DrawState();
    if (!m_pBitmap)
        return;
    const TRect& r = Rect();
    // With cells of 50 by 20, column 3 and row 1 read the strip from x 150, y 20.
    dc->DrawBitmap(m_pBitmap, r.left, r.top, m_nCellWidth, m_nCellHeight,
                   static_cast<i16>(m_abStateMap[s] * m_nCellWidth), static_cast<i16>(m_nRow * m_nCellHeight),
                   m_dwTransparent, TColorMap::None());
}

bool CUIButton::HitTest(const TPoint& pt)
{
    if (!CUIControl::HitTest(pt))
        return false;
    if (m_dwTransparent == 0xFFFFFFFF || !m_pBitmap)
        return true;
    const TRect& r = Rect();
    // Column 0 is read whatever state is drawn, so the clickable shape stays the same while the
    // button changes state.
    const u32 pixel =
        m_pBitmap->GetPixel(static_cast<i16>(pt.x - r.left), static_cast<i16>(m_nRow * m_nCellHeight + pt.y - r.top));
    return pixel != m_dwTransparent;
}

void CUIButton::Release(i16 newState)
{
    // The new state is set before the capture goes, and the flag makes OnMouse ignore the
    // capture-lost call, which would otherwise turn it into BST_NORMAL.
    m_nState = newState;
    if (CDesktop* desktop = GetDesktop()) {
        if (desktop->GetCapture() == this) {
            m_bReleasing = true;
            CWindowRef self(desktop, this);
            desktop->SetCapture(nullptr);
            // Letting go of the capture can run code that deletes the button, so the member is
            // touched only if it still exists.
            if (self.Get())
                m_bReleasing = false;
        }
    }
}

void CUIButton::OnMouse(u32 code, const TPoint& pt)
{
    if (code == MOUSE_CAPTURELOST && m_bReleasing)
        return;
    const bool disabled = (GetStyle() & CTL_DISABLED) != 0;
    if (kUI.buttonDisabledState && disabled) {
        // A button disabled as a state ignores the pointer and lets go.
        if (CDesktop* desktop = GetDesktop())
            if (desktop->GetCapture() == this)
                Release(m_nState);
        return;
    }
    const i16 old = m_nState;
    CDesktop* desktop = GetDesktop();
    switch (code) {
    case MOUSE_ENTER:
    case EV_MOUSEMOVE:
        // Only entering restores a press that had left the button; a plain move does not.
        if (code == MOUSE_ENTER && old == BST_PRESSEDOUT)
            m_nState = BST_PRESSED;
        if (m_nState == BST_NORMAL || (kUI.buttonDisabledState && m_nState == BST_DISABLED))
            m_nState = BST_HOVER;
        // The first sibling is the front-most, so a button without a previous one is already in
        // front.
        if ((GetStyle() & BTN_MOVETOHEAD) && !disabled && PrevSibling())
            if (CWindow* parent = GetParent())
                parent->BringChildToFront(this, true);
        break;
    case MOUSE_LEAVE:
        if (kUI.buttonAssertsStates)
            ASSERT(m_nState == 0 || m_nState == 1 || m_nState == 3);
        if (old == BST_HOVER)
            m_nState = BST_NORMAL;
        // The press stays alive outside the button, but a release there gives no click.
        if (m_nState == BST_PRESSED)
            m_nState = BST_PRESSEDOUT;
        break;
    case MOUSE_CAPTURELOST:
        m_nState = BST_NORMAL;
        break;
    case EV_LBUTTONDOWN:
    case EV_LBUTTONDBLCLK:
        // A press counts only from BST_HOVER, so the pointer must have entered or moved over the
        // button first.
        if (disabled || m_nState != BST_HOVER)
            break;
        if (desktop)
            desktop->SetCapture(this);
        m_nState = BST_PRESSED;
        if (GetStyle() & BTN_AUTOREPEAT) {
            // Each press gets a new number. If press 1 ends and press 2 starts before the first
            // repeat is due, the message carrying 1 no longer matches and dies out.
            ++m_dwRepeatSeq;
            PostMessage(this, MSG_BUTTONREPEAT, m_dwRepeatSeq, 0, m_dwRepeatDelay);
        }
        if (kUI.buttonDblClick && (GetStyle() & BTN_DBLCLICK))
            m_bDblClick = code == EV_LBUTTONDBLCLK;
        break;
    case EV_LBUTTONUP:
        if (disabled)
            break;
        if (kUI.buttonAssertsStates)
            ASSERT(m_nState == 1 || m_nState == 2 || m_nState == 3);
        if (m_nState == BST_PRESSED) {
            CWindowRef self(desktop, this);
            Release(BST_HOVER);
            // Without a desktop Release only sets the state and cannot delete the button, so the
            // reference matters only when there is one.
            if (desktop && !self.Get())
                return;
            // The row steps before the notification, so the target hears the new row: with 2 rows,
            // a click on row 1 reports 0.
            if (GetStyle() & BTN_TOGGLE)
                m_nRow = static_cast<i16>((m_nRow + 1) % m_nRows);
            const bool dbl = kUI.buttonDblClick && (GetStyle() & BTN_DBLCLICK) && m_bDblClick;
            Notify(m_dwTargetId, dbl ? MSG_BUTTONDBLCLICK : MSG_BUTTONCLICK, m_dwId, static_cast<uintptr_t>(m_nRow),
                   0);
        } else if (m_nState == BST_PRESSEDOUT) {
            CWindowRef self(desktop, this);
            Release(BST_NORMAL);
            if (desktop && !self.Get())
                return;
        }
        break;
    default:
        break;
    }
    // A click reports new state 1 and old state 3. This repaint also shows the row a toggle has
    // just stepped to.
    if (m_nState != old && !disabled) {
        Invalidate(nullptr, false);
        Notify(m_dwTargetId, MSG_BUTTONSTATE, static_cast<uintptr_t>(static_cast<u16>(m_nState)),
               static_cast<uintptr_t>(static_cast<u16>(old)), 0);
    }
    CUIControl::OnMouse(code, pt);
}

// With the default times a held button clicks after about 1000, 1300 and 1600 ms, and once more on
// release. A repeat that arrives while the pointer is outside is not posted again, which ends the
// repeating for that press. Repeats do not step a toggle's row.
uintptr_t CUIButton::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_BUTTONREPEAT && msg->dwParam1 == m_dwRepeatSeq && m_nState == BST_PRESSED &&
        !(GetStyle() & CTL_DISABLED)) {
        PostMessage(this, MSG_BUTTONREPEAT, m_dwRepeatSeq, 0, m_dwRepeatInterval);
        Notify(m_dwTargetId, MSG_BUTTONCLICK, m_dwId, static_cast<uintptr_t>(m_nRow), 0);
    }
    return CUIControl::HandleMessage(msg);
}
