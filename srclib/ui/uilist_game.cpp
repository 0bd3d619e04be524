/*
 * Lays out, scrolls, paints and handles input for list controls, and supplies the stock item
 * routines. CUIListBase knows only a count and keeps the cells of the items in view in
 * m_pItemRects, relative to its own corner; entry i belongs to item m_dwFirst + i, for i below
 * m_dwVisible. A change of size, style or count goes through Layout, which sets the scroll range
 * and ends in ScrollTo, where the cells are built. CUISList adds the item array and passes
 * measuring and drawing on to replaceable routines. Each of those takes an ItemLook from Look, so
 * a measure routine and its draw partner must reckon with the same offsets.
 */
#include "srclib/ui/uilist.h"

#include <algorithm>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/data/quicksort.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/win/oswnd.h"
#include "srclib/win/wheel.h"

IMPLEMENT_CLASS(CUISList, CUIListBase)

namespace {

// These equal the Windows virtual key codes; OnKey compares its key argument with the four arrows,
// and CtrlHeld asks the display for the fifth.
constexpr u32 kVkLeft = 0x25;
constexpr u32 kVkUp = 0x26;
constexpr u32 kVkRight = 0x27;
constexpr u32 kVkDown = 0x28;
constexpr u32 kVkControl = 0x11;

// Item size plus spacing divides the control's size. A list given a size
// that leaves nothing to divide by gets one pixel per step instead of a
// division by zero.
i32 Pitch(i16 size, i16 spacing)
{
    const i32 p = static_cast<i32>(size) + spacing;
    return p > 0 ? p : 1;
}

// Both edges belong to a rectangle, hence the + 1: left 10 and right 19 make a width of 10. The
// same convention gives the - 1 wherever a right or bottom edge is computed.
i32 Width(const TRect& r) { return static_cast<i32>(r.right) - r.left + 1; }
i32 Height(const TRect& r) { return static_cast<i32>(r.bottom) - r.top + 1; }

}  // namespace

// ---- CUIListBase ----------------------------------------------------------------

CUIListBase::CUIListBase(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId, u32 scrollId,
                         i16 itemWidth, i16 itemHeight)
    : CUIControl(parent, rect, style, id, targetId, nullptr),
      m_dwScrollId(scrollId),
      m_nItemWidth(itemWidth),
      m_nItemHeight(itemHeight)
{
}

CUIListBase::~CUIListBase() { g_pPtrPool->Free(m_pItemRects); }

// Null when no bar is bound, which is a normal state for a list without a scroll id, so callers
// test the result.
CUIScroll* CUIListBase::GetScroll() const
{
    return m_pScroll ? static_cast<CUIScroll*>(m_pScroll->Get()) : nullptr;
}

// The pixel value needs a device context, so only the colour is stored here and Draw maps it when
// it finds WS_COLORUPDATE set. The flag is set through CWindow::SetStyle because the list's own
// SetStyle would run a full Layout.
void CUIListBase::SetBkColor(const TColorRec& color)
{
    m_BkColor = color;
    CWindow::SetStyle(Style() | WS_COLORUPDATE, false);
}

void CUIListBase::SetRect(const TRect* rect, bool redraw, bool moveChildren)
{
    CUIControl::SetRect(rect, redraw, moveChildren);
    Layout(m_dwCount, redraw);
}

void CUIListBase::SetStyle(u32 style, bool redraw)
{
    CUIControl::SetStyle(style, redraw);
    Layout(m_dwCount, redraw);
}

// Takes over the item count and derives everything that depends on it, the rectangle and the
// style: items per line, scroll range, and the kept indices. It must run again after any of these
// inputs change. The redraw argument concerns the scroll bar; ScrollTo invalidates the list itself
// in any case.
ERR CUIListBase::Layout(u32 count, bool redraw)
{
    m_dwCount = count;
    const TRect& r = Rect();
    const bool rows = Has(LS_ROWS);
    const i32 pitchX = Pitch(m_nItemWidth, m_nSpacingX);
    const i32 pitchY = Pitch(m_nItemHeight, m_nSpacingY);
    i32 perLine = 1;
    // A line is a row with LS_ROWS and a column without it. A width of 200 and a pitch of 48 give
    // 4 items per row; LS_SINGLE forces 1.
    if (!Has(LS_SINGLE))
        perLine = rows ? Width(r) / pitchX : Height(r) / pitchY;
    // A control smaller than one item still gets one per line. Later code divides by this number
    // and takes remainders with it, so it must not be zero.
    if (perLine <= 0)
        perLine = 1;
    m_nPerLine = static_cast<i16>(std::min<i32>(perLine, 0x7FFF));
    i32 page = m_nPerLine;
    // With LS_FIXED a page is every whole line that fits, for example 4 per line times 3 lines, or
    // 12 items. Otherwise a page is a single line, because measured items may be deeper than the
    // pitch.
    if (Has(LS_FIXED)) {
        const i32 lines = rows ? Height(r) / pitchY : Width(r) / pitchX;
        page = m_nPerLine * std::max<i32>(lines, 1);
    }
    // Positions on the bar are item indices, not lines or pixels. The plain range runs to the last
    // item, so that any item can be brought to the front; an empty list gets a maximum of -1.
    if (CUIScroll* bar = GetScroll()) {
        i64 max = static_cast<i64>(m_dwCount) - 1;
        // The tight range ends where the last page is full. With one item per line, 10 items and a
        // page of 4, the maximum is 10 + 0 - 4 = 6, which shows items 6 to 9.
        if (Has(LS_TIGHTSCROLL)) {
            const i64 rest = m_nPerLine == 1 ? 0 : static_cast<i64>(m_dwCount % static_cast<u32>(m_nPerLine)) + 1;
            max = static_cast<i64>(m_dwCount) + rest - page;
        }
        bar->SetRange(0, static_cast<i32>(std::clamp<i64>(max, INT32_MIN, INT32_MAX)), page, m_nPerLine, redraw);
    }
    // Indices past the new count are dropped without a message to the target.
    if (m_dwFocus >= count)
        m_dwFocus = LIST_NONE;
    if (m_dwRollover >= count)
        m_dwRollover = LIST_NONE;
    if (m_dwSelected >= count)
        m_dwSelected = LIST_NONE;
    const u32 first = m_dwFirst;
    m_dwFirst = LIST_NONE;
    return ScrollTo(first, true, redraw, true);
}

// Rebuilds the cells with the line holding the given item in front. It measures each item it
// places, so the number in view depends on the items and not only on the pitch. The flags choose
// separately whether the target is told, whether the bar is moved, and whether the bar repaints.
ERR CUIListBase::ScrollTo(u32 first, bool notify, bool redrawBar, bool updateBar)
{
    const TRect& rc = Rect();
    const bool rows = Has(LS_ROWS);
    const i32 pitchX = Pitch(m_nItemWidth, m_nSpacingX);
    const i32 pitchY = Pitch(m_nItemHeight, m_nSpacingY);
    // The extra line guarantees room for at least one, even when the control is shallower than a
    // single pitch.
    const i32 lines = (rows ? Height(rc) / pitchY : Width(rc) / pitchX) + 1;
    const i32 extent = rows ? Height(rc) : Width(rc);
    const u32 perLine = m_nPerLine > 0 ? static_cast<u32>(m_nPerLine) : 1;

    first = std::min(first, m_dwCount - 1);
    // The first index is kept on a line boundary: with 4 per line, a request for item 10 starts at
    // item 8. Without this the columns would shift while scrolling.
    first -= first % perLine;

    const u64 wanted = static_cast<u64>(std::max(lines, 1)) * perLine;
    // The pool takes a 32-bit byte count, so the product is formed in 64 bits and refused if it
    // does not fit.
    if (wanted * sizeof(TRect) > 0xFFFFFFFFu)
        return ALLOCFAIL;
    const u32 capacity = static_cast<u32>(wanted);
    if (capacity != m_dwRectCapacity) {
        // The new array first: when it cannot be had the list keeps the
        // layout it shows.
        auto* cells = static_cast<TRect*>(g_pPtrPool->Alloc(capacity * static_cast<u32>(sizeof(TRect))));
        if (!cells)
            return ALLOCFAIL;
        g_pPtrPool->Free(m_pItemRects);
        m_pItemRects = cells;
        m_dwRectCapacity = capacity;
    }

    m_dwFirst = first;
    m_dwVisible = 0;
    i32 offset = 0;
    const bool fullDepth = Has(LS_FULLDEPTH);
    // The capacity is a multiple of perLine and m_dwVisible grows by whole lines, so a started
    // line always has room for its cells. Only the last line of the list can be short, and after
    // it the count ends the loop. The last test stops an index that has wrapped past 32 bits.
    while (m_dwVisible < m_dwRectCapacity && first + m_dwVisible < m_dwCount && first + m_dwVisible >= first) {
        i32 depth = rows ? m_nItemHeight : m_nItemWidth;
        const u32 start = first + m_dwVisible;
        const u32 n = std::min(perLine, m_dwCount - start);
        TRect* cells = m_pItemRects + m_dwVisible;
        for (u32 j = 0; j < n; ++j) {
            // The measure call starts from the standard item size, so a MeasureItem that does
            // nothing leaves items of that size.
            TPoint size{m_nItemWidth, m_nItemHeight};
            MeasureItem(start + j, &size);
            TRect& c = cells[j];
            // Only the size along the scroll direction comes from the measurement. Across it the
            // standard size and pitch hold, which keeps the items of successive lines aligned. The
            // deepest item sets the depth of its whole line.
            if (rows) {
                depth = std::max<i32>(depth, size.y);
                c.left = static_cast<i16>(static_cast<i32>(j) * pitchX + m_nSpacingX / 2);
                c.top = static_cast<i16>(offset + m_nSpacingY / 2);
                c.right = static_cast<i16>(c.left + m_nItemWidth - 1);
                c.bottom = static_cast<i16>(c.top + size.y - 1);
            } else {
                depth = std::max<i32>(depth, size.x);
                c.left = static_cast<i16>(offset + m_nSpacingX / 2);
                c.top = static_cast<i16>(static_cast<i32>(j) * pitchY + m_nSpacingY / 2);
                c.right = static_cast<i16>(c.left + size.x - 1);
                c.bottom = static_cast<i16>(c.top + m_nItemHeight - 1);
            }
        }
        // This can run only after the inner loop, as the depth is not final until the last item of
        // the line has been measured.
        if (fullDepth)
            for (u32 j = 0; j < n; ++j)
                (rows ? cells[j].bottom : cells[j].right) = static_cast<i16>(offset + depth);
        const i32 step = depth + (rows ? m_nSpacingY : m_nSpacingX);
        // A line that does not fit whole is left out, though its cells were already written;
        // m_dwVisible does not cover them. The very first line is kept however deep it is, so a
        // list with items never goes blank. With an extent of 100 and steps of 30, lines end at
        // 30, 60 and 90, and the fourth would reach 120.
        if (m_dwVisible && offset + step > extent)
            break;
        offset += step;
        m_dwVisible += n;
    }

    Invalidate(nullptr, false);
    if (notify)
        Notify(m_dwTargetId, MSG_LISTSCROLLED, 0, 0, 0);
    if (updateBar)
        if (CUIScroll* bar = GetScroll())
            bar->SetPos(static_cast<i32>(m_dwFirst), redrawBar);
    return ERR_NOERR;
}

// Gives the cell in the coordinates of the control's own rectangle, by adding the corner that the
// stored cells leave out. Items outside the laid out range have no cell and yield OUTOFRANGE, with
// the output untouched.
ERR CUIListBase::GetItemRect(u32 index, TRect* out)
{
    if (!IsLaidOut(index))
        return OUTOFRANGE;
    *out = m_pItemRects[index - m_dwFirst];
    OffsetRect(out, Rect().left, Rect().top);
    return ERR_NOERR;
}

// Raises the standard size across the scroll direction to that of the largest item: the width with
// LS_ROWS, else the height. It never shrinks. Every item is measured, not only those in view, and
// the closing Layout applies the new pitch.
ERR CUIListBase::FitItemSize(bool redraw)
{
    const bool rows = Has(LS_ROWS);
    for (u32 i = 0; i < m_dwCount; ++i) {
        TPoint size{m_nItemWidth, m_nItemHeight};
        MeasureItem(i, &size);
        if (rows)
            m_nItemWidth = std::max(m_nItemWidth, size.x);
        else
            m_nItemHeight = std::max(m_nItemHeight, size.y);
    }
    return Layout(m_dwCount, redraw);
}

// Combines the state bits of one item. The result also serves as the index into the colour tables
// of CUISList, so each combination can have its own colours.
u32 CUIListBase::GetItemState(u32 index)
{
    u32 state = 0;
    if (index == m_dwFocus)
        state |= LIST_STATE_FOCUS;
    if (index == m_dwRollover)
        state |= LIST_STATE_ROLLOVER;
    if (IsSelected(index))
        state |= LIST_STATE_SELECTED;
    return state;
}

// Does nothing when the item is already laid out. An earlier item becomes the front line.
ERR CUIListBase::EnsureVisible(u32 index, bool notify, bool redrawBar)
{
    if (index < m_dwFirst)
        return ScrollTo(index, notify, redrawBar, true);
    if (index - m_dwFirst >= m_dwVisible) {
        // For a later item, LS_FIXED scrolls just far enough. With one item per line, front 0 and
        // 5 in view, item 7 gives 7 - 5 + 1 = 3, so 3 to 7 are shown. Without LS_FIXED the depths
        // may differ and that sum could miss, so the item itself goes to the front, where ScrollTo
        // always keeps it.
        const u32 first = Has(LS_FIXED) ? index - m_dwVisible + 1 : index;
        return ScrollTo(first, notify, redrawBar, true);
    }
    return ERR_NOERR;
}

// LIST_NONE stands for the whole list. An item that has no cell at the moment needs no repaint and
// is skipped.
void CUIListBase::InvalidateItem(u32 index)
{
    if (index == LIST_NONE) {
        Invalidate(nullptr, false);
        return;
    }
    TRect r;
    if (GetItemRect(index, &r) == ERR_NOERR)
        Invalidate(&r, true);
}

// Returns the item whose cell holds the point, or LIST_NONE in the spacing between cells. The
// optional second result is the closest laid out item, and is LIST_NONE only if nothing is laid
// out.
u32 CUIListBase::ItemFromPoint(const TPoint& pt, u32* nearest)
{
    const i32 x = pt.x - Rect().left;
    const i32 y = pt.y - Rect().top;
    u32 hit = LIST_NONE;
    u32 best = LIST_NONE;
    i32 bestDistance = INT32_MAX;
    for (u32 i = 0; i < m_dwVisible; ++i) {
        const TRect& c = m_pItemRects[i];
        if (hit == LIST_NONE && x >= c.left && x <= c.right && y >= c.top && y <= c.bottom)
            hit = m_dwFirst + i;
        if (nearest) {
            // The distance is the larger of the gaps to the nearer vertical and the nearer
            // horizontal edge. For a cell from 0 to 99 by 0 to 19, the point (110, 25) has gaps of
            // 11 and 6, so the distance is 11.
            const i32 dx = std::min(std::abs(x - c.left), std::abs(x - c.right));
            const i32 dy = std::min(std::abs(y - c.top), std::abs(y - c.bottom));
            const i32 d = std::max(dx, dy);
            // A later item wins a tie.
            if (d <= bestDistance) {
                bestDistance = d;
                best = m_dwFirst + i;
            }
        }
    }
    if (nearest)
        *nearest = best;
    return hit;
}

// Moves the focus mark only; selection and scrolling are left to the caller, as OnKey shows. The
// old cell is invalidated before the index changes, since afterwards it is no longer known. An
// index past the items clears the focus, and that repaints the whole list.
void CUIListBase::SetFocusItem(u32 index, bool notify, bool redraw)
{
    if (index == m_dwFocus)
        return;
    if (redraw && m_dwFocus < m_dwCount)
        InvalidateItem(m_dwFocus);
    if (index >= m_dwCount)
        index = LIST_NONE;
    m_dwFocus = index;
    if (redraw)
        InvalidateItem(index);
    if (notify)
        Notify(m_dwTargetId, MSG_LISTFOCUS, index, 0, 0);
}

// Follows the same steps as SetFocusItem. The early return matters here because OnMouse calls this
// for each mouse event, and an unmoved rollover must cause neither repaint nor message.
void CUIListBase::SetRolloverItem(u32 index, bool notify, bool redraw)
{
    if (index == m_dwRollover)
        return;
    if (redraw && m_dwRollover < m_dwCount)
        InvalidateItem(m_dwRollover);
    if (index >= m_dwCount)
        index = LIST_NONE;
    m_dwRollover = index;
    if (redraw)
        InvalidateItem(index);
    if (notify)
        Notify(m_dwTargetId, MSG_LISTROLLOVER, index, 0, 0);
}

// The base list holds one selected index, so selecting an item replaces the previous one.
// Deselecting takes effect for LIST_NONE or the selected item itself; any other index leaves the
// selection as it is.
void CUIListBase::Select(u32 index, bool select, bool notify, bool redraw)
{
    if (redraw)
        InvalidateItem(index);
    if (notify)
        Notify(m_dwTargetId, MSG_LISTSELECT, 0, 0, 0);
    if (select) {
        if (index < m_dwCount)
            m_dwSelected = index;
    } else if (index == LIST_NONE || index == m_dwSelected) {
        m_dwSelected = LIST_NONE;
    }
}

bool CUIListBase::IsSelected(u32 index) { return index == m_dwSelected; }

void CUIListBase::DrawItem(u32, CDC*, const TRect*) {}

void CUIListBase::MeasureItem(u32, TPoint*) {}

// Fills the background unless the list is transparent, then draws each cell with the origin moved
// to the list's corner, so that DrawItem can use the stored cells directly.
void CUIListBase::Draw(CDC* dc, const TRect*)
{
    const TRect& r = Rect();
    if (!(Style() & WS_TRANSPARENT)) {
        if (Style() & WS_COLORUPDATE) {
            dc->MapColor(&m_BkColor, &m_dwBkPixel);
            CWindow::SetStyle(Style() & ~WS_COLORUPDATE, false);
        }
        dc->FillRect(&r, m_dwBkPixel);
    }
    TRect oldClip;
    dc->GetClipRect(&oldClip);
    dc->OffsetOrigin(r.left, r.top);
    TRect clip = oldClip;
    // The clip was read in the old coordinates and must follow the origin. For a list at left 100,
    // a clip starting at 120 becomes 20. Each cell is then clipped to the overlap, which keeps an
    // item from painting over its neighbours.
    OffsetRect(&clip, static_cast<i16>(-r.left), static_cast<i16>(-r.top));
    for (u32 i = 0; i < m_dwVisible; ++i) {
        TRect cellClip;
        if (!IntersectRect(&cellClip, clip, m_pItemRects[i]))
            continue;
        dc->SetClipRect(&cellClip);
        DrawItem(m_dwFirst + i, dc, &m_pItemRects[i]);
    }
    // The origin goes back before the clip, because oldClip was read before the shift.
    dc->OffsetOrigin(static_cast<i16>(-r.left), static_cast<i16>(-r.top));
    dc->SetClipRect(&oldClip);
}

// Looks up the scroll bar by its id through a message and keeps a reference to it. An earlier
// binding is dropped first, so a list whose id is zero or finds no bar ends up with none.
void CUIListBase::BindScroll()
{
    m_pScroll.reset();
    if (!m_dwScrollId)
        return;
    // Whatever answers for the id may be another kind of control, or the
    // parent when no window has the id: only a scroll bar is bound.
    auto* answer = reinterpret_cast<CUIControl*>(Notify(m_dwScrollId, MSG_GETCONTROL, 0, 0, -1));
    CUIScroll* bar = answer ? KindCast<CUIScroll>(answer) : nullptr;
    if (!bar)
        return;
    m_pScroll = std::make_unique<CWindowRef>(GetDesktop(), bar);
    bar->ModifyStyle(SBS_AUTOMOVE, 0, true);
}

uintptr_t CUIListBase::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_DLGCREATED:
        // Binding comes before Layout, which sends range and position to the bar only if one is
        // bound.
        BindScroll();
        // A front index past the items would be cut down to the last item by ScrollTo, and the
        // list would open at its end. Starting from 0 avoids that.
        if (m_dwCount && m_dwFirst >= m_dwCount)
            m_dwFirst = 0;
        Layout(m_dwCount, true);
        break;
    case MSG_SCROLLPAGE:
    case MSG_SCROLLSTEP:
    case MSG_SCROLLTRACK:
    case MSG_SCROLLTHUMBUP:
        // Messages from other scroll bars are ignored. The cast to CWindow comes first so that
        // both sides compare the address of the same base object. The bar already stands at the
        // reported position, so it is not set again.
        if (GetScroll() && msg->dwSender == reinterpret_cast<uintptr_t>(static_cast<CWindow*>(GetScroll())))
            ScrollTo(static_cast<u32>(msg->dwParam1), true, true, false);
        break;
    default:
        break;
    }
    return CUIControl::HandleMessage(msg);
}

void CUIListBase::Wheel(bool up)
{
    // A line a notch, and no further down than the last item in view.
    if (m_dwFirst == LIST_NONE || !m_nPerLine)
        return;
    const u32 line = static_cast<u32>(m_nPerLine);
    // The comparison keeps the unsigned subtraction from wrapping when less than a line is left
    // above.
    if (up && m_dwFirst > 0)
        ScrollTo(m_dwFirst > line ? m_dwFirst - line : 0, true, true, true);
    else if (!up && m_dwFirst + m_dwVisible < m_dwCount)
        ScrollTo(m_dwFirst + line, true, true, true);
}

bool CUIListBase::CtrlHeld()
{
    COSTerminal* display = GetDesktop() ? GetDesktop()->GetDisplay() : nullptr;
    return display && display->GetKeyState(kVkControl);
}

// Turns keys into moves of the focus, and the selection follows. The target hears about both
// through the notifications of SetFocusItem and Select.
void CUIListBase::OnKey(u32 code, u16 key, u16 ch)
{
    // Notifications run code outside the list that may destroy it, so the reference is asked again
    // before the base class gets the key.
    CWindowRef self(GetDesktop(), this);
    if (code == KEY_FOCUSLOST) {
        SetFocusItem(LIST_NONE, true, true);
    } else if (code == 0x203 && ch == ' ' && m_dwFocus < m_dwCount) {
        // Without LS_MULTISEL the old selection goes first; with it the space adds to what is
        // selected. Clearing is silent, so the target gets one message for the change.
        if (!Has(LS_MULTISEL))
            Select(LIST_NONE, false, false, false);
        Select(m_dwFocus, true, true, true);
    } else if (code == 0x201) {
        const bool rows = Has(LS_ROWS);
        const bool single = Has(LS_SINGLE);
        const i64 line = m_nPerLine;
        i64 d = 0;
        // Along a line the step is one item, across lines it is a whole line. In a list of rows
        // with 4 per line, Down goes from 5 to 9 and Right from 5 to 6. LS_SINGLE has no
        // neighbours along a line, so those two keys do nothing.
        switch (key) {
        case kVkLeft:
            d = rows ? (single ? 0 : -1) : -line;
            break;
        case kVkRight:
            d = rows ? (single ? 0 : 1) : line;
            break;
        case kVkUp:
            d = rows ? -line : (single ? 0 : -1);
            break;
        case kVkDown:
            d = rows ? line : (single ? 0 : 1);
            break;
        default:
            break;
        }
        // Keys that move nothing leave focus and selection alone, also when
        // no item has the focus yet. No focus counts as -1: Down or Right
        // then starts at the first item.
        i64 focus = (m_dwFocus == LIST_NONE ? -1 : static_cast<i64>(m_dwFocus)) + d;
        // A step past either end lands on the end item: with 8 items, a move from 5 to 9 becomes
        // 7. The signed 64-bit type lets the value go below zero before it is limited.
        focus = std::min<i64>(focus, static_cast<i64>(m_dwCount) - 1);
        focus = std::max<i64>(focus, 0);
        const u32 next = static_cast<u32>(focus);
        if (d && m_dwCount && next != m_dwFocus) {
            // Ctrl in a multiple selection list keeps the items already selected; otherwise they
            // are cleared before the new one is added.
            if (!(Has(LS_MULTISEL) && CtrlHeld()))
                Select(LIST_NONE, false, false, true);
            SetFocusItem(next, true, true);
            Select(next, true, true, true);
            EnsureVisible(next, true, true);
        }
    }
    if (self.Get())
        CUIControl::OnKey(code, key, ch);
}

void CUIListBase::OnMouse(u32 code, const TPoint& pt)
{
    CWindowRef self(GetDesktop(), this);
    // Scrolling comes before the hit test, so the rollover goes to the item that is under the
    // pointer afterwards.
    if (code == EV_WHEELUP || code == EV_WHEELDOWN)
        Wheel(code == EV_WHEELUP);
    if (!self.Get())
        return;
    const u32 item = ItemFromPoint(pt, nullptr);
    SetRolloverItem(item, true, true);
    // Code 0x113 reports a double click only on an item that is already selected; on any other
    // item it is handled like 0x111. Away from the items nothing more happens, and the call above
    // has already cleared the rollover.
    if (item != LIST_NONE) {
        if (code == MOUSE_LEAVE) {
            SetRolloverItem(LIST_NONE, true, true);
        } else if (code == 0x113 && IsSelected(item)) {
            Notify(m_dwTargetId, MSG_LISTDBLCLICK, item, 0, 0);
        } else if (code == 0x111 || code == 0x113) {
            SetFocusItem(item, true, true);
            if (!(Has(LS_MULTISEL) && CtrlHeld()))
                Select(LIST_NONE, false, true, true);
            Select(item, true, true, true);
            Notify(m_dwTargetId, MSG_LISTCLICK, item, 0, 0);
            if (CDesktop* desk = GetDesktop())
                desk->SetFocus(this);
        }
    }
    if (self.Get())
        CUIControl::OnMouse(code, pt);
}

// ---- CUISList --------------------------------------------------------------------

CUISList::CUISList(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId, u32 scrollId,
                   i16 itemWidth, i16 itemHeight)
    : CUIListBase(parent, rect, style, id, targetId, scrollId, itemWidth, itemHeight),
      m_pfnDrawItem(ListDrawIconAbove),
      m_pfnMeasureItem(ListMeasureIconAbove)
{
    // All eight states start with black text and no background: a nonzero reserved field means
    // none, and 0xFFFFFFFF is the pixel value that FillBack takes as nothing to fill.
    for (u32 i = 0; i < 8; ++i) {
        m_aFontColor[i] = TColorRec{0, 0, 0, 0};
        m_adwFontPixel[i] = 0;
        m_aBkColor[i] = TColorRec{255, 255, 255, 1};
        m_adwBkPixel[i] = 0xFFFFFFFF;
    }
}

// Whatever an item refers to is released only through m_pfnFreeItem. Without that routine the
// texts stay with whoever supplied them.
CUISList::~CUISList()
{
    if (m_pfnFreeItem)
        for (u32 i = 0; i < m_dwCount; ++i)
            m_pfnFreeItem(this, &m_pItems[i]);
    g_pPtrPool->Free(m_pItems);
}

void CUISList::SetStateColors(u32 state, const TColorRec& text, const TColorRec& back)
{
    m_aFontColor[state & 7] = text;
    m_aBkColor[state & 7] = back;
    CWindow::SetStyle(Style() | WS_COLORUPDATE, false);
}

// The state colours are mapped before the base class draws, because the items need the pixels then
// and the base class may clear WS_COLORUPDATE. It does not do so for a transparent list, hence the
// clearing at the end.
void CUISList::Draw(CDC* dc, const TRect* clip)
{
    if (Style() & WS_COLORUPDATE) {
        for (u32 i = 0; i < 8; ++i) {
            dc->MapColor(&m_aFontColor[i], &m_adwFontPixel[i]);
            if (m_aBkColor[i].reserved == 0)
                dc->MapColor(&m_aBkColor[i], &m_adwBkPixel[i]);
            else
                m_adwBkPixel[i] = 0xFFFFFFFF;
        }
    }
    CUIListBase::Draw(dc, clip);
    CWindow::SetStyle(Style() & ~WS_COLORUPDATE, false);
}

// After a removal without a layout the cells may still cover indices past the count, so the index
// is tested before the routine sees it.
void CUISList::DrawItem(u32 index, CDC* dc, const TRect* cell)
{
    if (index < m_dwCount && m_pItems && m_pfnDrawItem)
        m_pfnDrawItem(this, index, dc, cell);
}

void CUISList::MeasureItem(u32 index, TPoint* size)
{
    if (index < m_dwCount && m_pItems && m_pfnMeasureItem)
        m_pfnMeasureItem(this, index, size);
}

bool CUISList::IsSelected(u32 index) { return index < m_dwCount && (m_pItems[index].wFlags & LIF_SELECTED); }

// Selection lives in a flag on each item, while m_dwSelected names the one selected last.
// Selecting does not clear other items; callers who want a single selection first deselect
// LIST_NONE, which clears all. Selecting LIST_NONE marks every item, but only with LS_MULTISEL.
// Items losing the flag are invalidated even when redraw is false.
void CUISList::Select(u32 index, bool select, bool notify, bool redraw)
{
    if (select) {
        // An index past the items selects nothing and names no selection.
        if (index < m_dwCount) {
            m_dwSelected = index;
            m_pItems[index].wFlags |= LIF_SELECTED;
        } else if (index == LIST_NONE) {
            m_dwSelected = LIST_NONE;
            if (Has(LS_MULTISEL))
                for (u32 i = 0; i < m_dwCount; ++i)
                    m_pItems[i].wFlags |= LIF_SELECTED;
        }
    } else if (index < m_dwCount) {
        if (m_pItems[index].wFlags & LIF_SELECTED) {
            InvalidateItem(index);
            m_pItems[index].wFlags &= static_cast<u16>(~LIF_SELECTED);
        }
        if (m_dwSelected == index)
            m_dwSelected = LIST_NONE;
    } else {
        m_dwSelected = LIST_NONE;
        if (index == LIST_NONE)
            for (u32 i = 0; i < m_dwCount; ++i)
                if (m_pItems[i].wFlags & LIF_SELECTED) {
                    InvalidateItem(i);
                    m_pItems[i].wFlags &= static_cast<u16>(~LIF_SELECTED);
                }
    }
    if (redraw)
        InvalidateItem(index);
    if (notify)
        Notify(m_dwTargetId, MSG_LISTSELECT, 0, 0, 0);
}

// Stores the text and icon pointers as given, without copying, so they must outlive the item. An
// index at or past the count appends. On ALLOCFAIL nothing was stored and the list is unchanged.
ERR CUISList::InsertItem(char* text, CBitmap* icon, uintptr_t user1, uintptr_t user2, u32 index, bool layOut)
{
    if (m_dwCount >= m_dwCapacity) {
        // Rounds up to the next multiple of m_dwGrowBy, which must not be zero: 16 items growing
        // by 16 give (16 / 16 + 1) * 16 = 32. The result is always above the count, so one more
        // item fits.
        const u64 capacity = (static_cast<u64>(m_dwCount) / m_dwGrowBy + 1) * m_dwGrowBy;
        const u64 bytes = capacity * sizeof(TListItem);
        if (bytes > 0xFFFFFFFFu)
            return ALLOCFAIL;
        void* grown = m_pItems ? g_pPtrPool->Realloc(m_pItems, static_cast<u32>(bytes))
                               : g_pPtrPool->Alloc(static_cast<u32>(bytes));
        if (!grown)
            return ALLOCFAIL;
        m_pItems = static_cast<TListItem*>(grown);
        m_dwCapacity = static_cast<u32>(capacity);
    }
    if (index < m_dwCount)
        MemMove(&m_pItems[index + 1], &m_pItems[index], (m_dwCount - index) * static_cast<u32>(sizeof(TListItem)));
    else
        index = m_dwCount;
    m_pItems[index] = TListItem{text, icon, 0, user1, user2};
    ++m_dwCount;
    // Does for the new item what FitItemSize does for all. The count must already be raised, as
    // MeasureItem ignores indices past it.
    if (Has(LS_AUTOCALC)) {
        TPoint size{m_nItemWidth, m_nItemHeight};
        MeasureItem(index, &size);
        if (Has(LS_ROWS))
            m_nItemWidth = std::max(m_nItemWidth, size.x);
        else
            m_nItemHeight = std::max(m_nItemHeight, size.y);
    }
    // With layOut false the cells and the bar wait for a later Layout, which lets a series of
    // inserts share one. The second argument repaints the bar only for an item placed before or
    // within the view.
    if (layOut)
        return Layout(m_dwCount, index - m_dwFirst < m_dwVisible || index < m_dwFirst);
    return ERR_NOERR;
}

// A count reaching past the end is cut to the items that remain, and an index past the end is no
// error. The array keeps its capacity for later inserts.
ERR CUISList::RemoveItems(u32 index, u32 count, bool layOut)
{
    if (index >= m_dwCount)
        return ERR_NOERR;
    count = std::min(count, m_dwCount - index);
    // The items are released before the move, which overwrites their entries.
    if (m_pfnFreeItem)
        for (u32 i = 0; i < count; ++i)
            m_pfnFreeItem(this, &m_pItems[index + i]);
    MemMove(&m_pItems[index], &m_pItems[index + count],
            (m_dwCount - index - count) * static_cast<u32>(sizeof(TListItem)));
    m_dwCount -= count;
    if (layOut)
        Layout(m_dwCount, true);
    return ERR_NOERR;
}

ERR CUISList::SortItems(i16 (*compare)(const void*, const void*), bool redraw)
{
    if (m_dwCount < 2)
        return ERR_NOERR;
    // The order is sorted as indices, so that the indices the list keeps can
    // follow their items; the comparisons are those of sorting the items.
    auto* order = static_cast<u32*>(g_pPtrPool->Alloc(m_dwCount * static_cast<u32>(sizeof(u32))));
    auto* sorted = static_cast<TListItem*>(g_pPtrPool->Alloc(m_dwCount * static_cast<u32>(sizeof(TListItem))));
    if (!order || !sorted) {
        if (order)
            g_pPtrPool->Free(order);
        if (sorted)
            g_pPtrPool->Free(sorted);
        return ALLOCFAIL;
    }
    for (u32 i = 0; i < m_dwCount; ++i)
        order[i] = i;
    // Only the indices move during the sort, so the items they point to stay in place for the
    // comparisons. For the texts C, A, B the order becomes 1, 2, 0.
    QuickSortOf(order, m_dwCount, [&](const u32* a, const u32* b) { return compare(&m_pItems[*a], &m_pItems[*b]); });
    u32 selected = LIST_NONE, focus = LIST_NONE, rollover = LIST_NONE;
    for (u32 i = 0; i < m_dwCount; ++i) {
        // Position i receives old item order[i], so a selection on old item 0 moves to position 2
        // in that example. The separate array is needed because writing in place would overwrite
        // items not yet copied. Selection flags travel inside the items.
        sorted[i] = m_pItems[order[i]];
        if (order[i] == m_dwSelected)
            selected = i;
        if (order[i] == m_dwFocus)
            focus = i;
        if (order[i] == m_dwRollover)
            rollover = i;
    }
    MemCpy(m_pItems, sorted, m_dwCount * static_cast<u32>(sizeof(TListItem)));
    g_pPtrPool->Free(order);
    g_pPtrPool->Free(sorted);
    m_dwSelected = selected;
    m_dwFocus = focus;
    m_dwRollover = rollover;
    if (redraw)
        InvalidateItem(LIST_NONE);
    return ERR_NOERR;
}

// ---- Texts, routines, comparators ------------------------------------------------

char* UIStrDup(const char* text)
{
    if (!text)
        return nullptr;
    const u32 n = StrLen(text) + 1;
    auto* copy = static_cast<char*>(g_pPtrPool->Alloc(n));
    if (copy)
        MemCpy(copy, text, n);
    return copy;
}

// Has the form of m_pfnFreeItem, for lists whose texts come from UIStrDup. A text from anywhere
// else must not reach it, as it is given back to the pool.
void UIStrFree(CUISList*, TListItem* item)
{
    g_pPtrPool->Free(item->pszText);
    item->pszText = nullptr;
}

namespace {

// What one item shows, as its routine sees it.
struct ItemLook {
    // Fields not set by Look are zero, so without a font lineHeight is 0.
    TListItem* item;
    CFont* font;       // null when no text is shown
    CBitmap* icon;     // null when no icon is shown
    i16 iconW, iconH;  // the drawn part of the icon
    i16 iconX;         // source column: the right half for a selected SELIMAGE item
    i16 iconOffs, textOffs;
    u32 textPixel, bkPixel;
    i32 lineHeight;
};

ItemLook Look(CUISList* list, u32 index)
{
    ItemLook k{};
    k.item = list->GetItem(index);
    const u32 style = list->Style();
    const u32 state = list->GetItemState(index);
    // Despite their names, the two style bits act independently: each switches on its own part,
    // both together show icon and text, and neither shows nothing.
    if ((style & LS_ICONONLY) && k.item->pIcon) {
        k.icon = k.item->pIcon;
        k.iconW = k.icon->GetWidth();
        k.iconH = k.icon->GetHeight();
        // The bitmap holds two pictures side by side. One 64 wide is drawn 32 wide, from column 0
        // normally and from column 32 when selected.
        if (style & LS_SELIMAGE) {
            k.iconW = static_cast<i16>(k.iconW / 2);
            if (state & LIST_STATE_SELECTED)
                k.iconX = k.iconW;
        }
    }
    if ((style & LS_TEXTONLY) && k.item->pszText && list->GetFont()) {
        k.font = list->GetFont();
        k.lineHeight = k.font->GetHeight() + k.font->GetHeader().nLineGap;
    }
    k.iconOffs = list->GetIconOffs();
    k.textOffs = list->GetTextOffs();
    k.textPixel = list->GetFontPixel(state);
    k.bkPixel = list->GetBkPixel(state);
    return k;
}

// The text cut into lines of at most width pixels, at the last blank of a
// line where there is one. Each line gets fn(text, length).
template <class Fn>
void WrapLines(CFont* font, const char* text, i16 width, Fn fn)
{
    const char* p = text;
    while (*p == ' ')
        ++p;
    while (*p) {
        // At least one character is taken each time round, otherwise a width too small for any
        // would loop forever.
        const i32 left = static_cast<i32>(StrLen(p));
        // A character wider than the cell still takes a line of its own.
        const i32 fit = std::max<i32>(font->FitText(width, p, left), 1);
        i32 len = fit;
        const char* next = p + fit;
        // More text follows, so the cut moves back to a blank. If 9 characters of "one two three"
        // fit, the blank at 7 gives "one two", and the next line starts at "three". A word with no
        // blank before the limit is cut at the limit.
        if (fit < left) {
            i32 blank = fit - 1;
            while (blank >= 0 && p[blank] != ' ')
                --blank;
            if (blank > 0) {
                len = blank;
                next = p + blank;
            }
            while (len > 0 && p[len - 1] == ' ')
                --len;
        }
        if (len > 0)
            fn(p, len);
        p = next;
        while (*p == ' ')
            ++p;
    }
}

void FillBack(CDC* dc, const ItemLook& k, i32 left, i32 top, i32 width, i32 height)
{
    if (k.bkPixel == 0xFFFFFFFF || width <= 0 || height <= 0)
        return;
    TRect r{static_cast<i16>(left), static_cast<i16>(top), static_cast<i16>(left + width - 1),
            static_cast<i16>(top + height - 1)};
    dc->FillRect(&r, k.bkPixel);
}

void DrawIcon(CDC* dc, const ItemLook& k, i32 x, i32 y)
{
    dc->DrawBitmap(k.icon, static_cast<i16>(x), static_cast<i16>(y), k.iconW, k.iconH, k.iconX, 0, NO_TRANSPARENT,
                   TColorMap::None());
}

void DrawLine(CDC* dc, const ItemLook& k, i32 x, i32 y, const char* text, i32 length)
{
    k.font->DrawGlyphs(dc, static_cast<i16>(x), static_cast<i16>(y), text, length, &k.textPixel, 1);
}

i32 TextWidth(const ItemLook& k) { return k.font ? k.font->GetTextWidth(k.item->pszText, -1) : 0; }

i32 CellWidth(const TRect* cell) { return static_cast<i32>(cell->right) - cell->left + 1; }
i32 CellHeight(const TRect* cell) { return static_cast<i32>(cell->bottom) - cell->top + 1; }

}  // namespace

// The height is that of the icon and its offset, then the text offset and the wrapped lines. The
// width stays the standard one, so FitItemSize does not widen a list of rows that uses this
// routine. The wrap width, 3 less than the item, must match ListDrawIconAbove, or the lines drawn
// would not fit the height measured.
void ListMeasureIconAbove(CUISList* list, u32 index, TPoint* size)
{
    const ItemLook k = Look(list, index);
    i32 height = k.icon ? k.iconH + k.iconOffs : 0;
    if (k.font) {
        i32 lines = 0;
        WrapLines(k.font, k.item->pszText, static_cast<i16>(list->GetItemWidth() - 3),
                  [&](const char*, i32) { ++lines; });
        height += k.textOffs + lines * k.lineHeight;
    }
    size->x = list->GetItemWidth();
    size->y = static_cast<i16>(height);
}

// The icon centred at the top of the cell; the top of the text below it.
static i32 DrawIconOnTop(CDC* dc, const ItemLook& k, const TRect* cell, i32 width)
{
    i32 y = cell->top;
    if (k.icon) {
        DrawIcon(dc, k, cell->left + (width - k.iconW) / 2, cell->top + k.iconOffs);
        y += k.iconH + k.iconOffs;
    }
    return y + k.textOffs;
}

void ListDrawIconAbove(CUISList* list, u32 index, CDC* dc, const TRect* cell)
{
    const ItemLook k = Look(list, index);
    const i32 width = CellWidth(cell);
    i32 y = DrawIconOnTop(dc, k, cell, width);
    if (!k.font)
        return;
    WrapLines(k.font, k.item->pszText, static_cast<i16>(width - 3), [&](const char* text, i32 length) {
        // Only the lines of text get a background, across the full cell; the icon area keeps the
        // list's own.
        FillBack(dc, k, cell->left, y, width, k.lineHeight);
        DrawLine(dc, k, cell->left + (width - k.font->GetTextWidth(text, length)) / 2, y, text, length);
        y += k.lineHeight;
    });
}

// The 4 pixels are a margin of 2 on each side of the text. An icon 16 wide with offset 2, text
// offset 3 and text 40 wide give 18 + 40 + 3 + 4 = 65.
void ListMeasureIconBeside(CUISList* list, u32 index, TPoint* size)
{
    const ItemLook k = Look(list, index);
    i32 width = k.icon ? k.iconW + k.iconOffs : 0;
    if (k.font)
        width += TextWidth(k) + k.textOffs + 4;
    size->x = static_cast<i16>(width);
    size->y = std::max<i16>(k.icon ? k.iconH : 0, k.font ? k.font->GetHeight() : 0);
}

// Walks x along the same sums as the measure routine, and centres icon and text separately, since
// the cell can be taller than either.
void ListDrawIconBeside(CUISList* list, u32 index, CDC* dc, const TRect* cell)
{
    const ItemLook k = Look(list, index);
    const i32 height = CellHeight(cell);
    i32 x = cell->left;
    if (k.icon) {
        DrawIcon(dc, k, x + k.iconOffs, cell->top + (height - k.iconH) / 2);
        x += k.iconOffs + k.iconW;
    }
    if (!k.font)
        return;
    x += k.textOffs;
    FillBack(dc, k, x, cell->top, TextWidth(k) + 4, height);
    DrawLine(dc, k, x + 2, cell->top + (height - k.font->GetHeight()) / 2, k.item->pszText, -1);
}

// The text stays on one line and is not wrapped, so the width is the wider of the icon and the
// text with its margin, and the height counts a single line.
void ListMeasureIconLine(CUISList* list, u32 index, TPoint* size)
{
    const ItemLook k = Look(list, index);
    size->x = static_cast<i16>(std::max<i32>(k.icon ? k.iconW : 0, k.font ? TextWidth(k) + 4 : 0));
    i32 height = k.icon ? k.iconH + k.iconOffs : 0;
    if (k.font)
        height += k.lineHeight + k.textOffs;
    size->y = static_cast<i16>(height);
}

void ListDrawIconLine(CUISList* list, u32 index, CDC* dc, const TRect* cell)
{
    const ItemLook k = Look(list, index);
    const i32 width = CellWidth(cell);
    const i32 y = DrawIconOnTop(dc, k, cell, width);
    if (!k.font)
        return;
    const i32 textWidth = TextWidth(k);
    // Centres the text together with its margin: in a cell 100 wide, text of 40 gives (100 - 40 -
    // 4) / 2 = 28, with the glyphs starting at 30.
    const i32 x = cell->left + (width - textWidth - 4) / 2;
    FillBack(dc, k, x, y, textWidth + 4, k.lineHeight);
    DrawLine(dc, k, x + 2, y, k.item->pszText, -1);
}

// A missing text compares as an empty one, so items without text can be sorted too.
i16 ListCompareText(const void* a, const void* b)
{
    const char* ta = static_cast<const TListItem*>(a)->pszText;
    const char* tb = static_cast<const TListItem*>(b)->pszText;
    return StrCmp(ta ? ta : "", tb ? tb : "");
}

namespace {
// Compares instead of subtracting, because the difference of two pointer-sized values would not
// fit the 16-bit result.
i16 CompareWords(uintptr_t a, uintptr_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

i16 ListCompareUser1(const void* a, const void* b)
{
    return CompareWords(static_cast<const TListItem*>(a)->dwUser1, static_cast<const TListItem*>(b)->dwUser1);
}

i16 ListCompareUser2(const void* a, const void* b)
{
    return CompareWords(static_cast<const TListItem*>(a)->dwUser2, static_cast<const TListItem*>(b)->dwUser2);
}
