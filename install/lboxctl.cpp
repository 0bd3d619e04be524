/*
 * Arranges text items in a grid of equal cells, draws them and turns mouse and key input into
 * notifications for a target. Layout derives columns, rows and the first visible row from the item
 * count and the control's rectangle; ItemAt, OnKey and Draw rely on those numbers, so a change
 * made with layout off needs a later Layout. Selection lives in the item flags, apart from the
 * current item (keys) and the hot item (pointer). CInstallTypeList steps in at the virtual Notify
 * to keep a single choice; CBmpCtl shows a bitmap and reports clicks.
 */
#include "install/lboxctl.h"

#include <algorithm>

#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uiscroll.h"

IMPLEMENT_CLASS(CBmpCtl, CUIControl)

namespace {

// The texts start a little right of their bars' left end.
constexpr i32 kTextIndent = 2;
constexpr u16 VK_RETURN = 13, VK_SPACE = 32, VK_UP = 38, VK_DOWN = 40, VK_LEFT = 37, VK_RIGHT = 39,
              VK_CONTROL = 17, VK_DELETE = 46;

}  // namespace

// Cell sizes below 1 are raised to 1, since Layout and ItemAt divide by them.
CLBoxCtl::CLBoxCtl(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 target, u32 listStyle, i16 itemW,
                   i16 itemH)
    // It paints no background of its own: a row that changes is repainted
    // over what lies behind the list.
    : CUIControl(parent, rect, style | WS_COLORUPDATE | WS_COLORAWARE | WS_TRANSPARENT, id, target, nullptr),
      m_nItemW(itemW > 0 ? itemW : 1), m_nItemH(itemH > 0 ? itemH : 1), m_dwListStyle(listStyle)
{
    Layout();
}

CLBoxCtl::~CLBoxCtl() = default;

// Only stores the colours; the next Draw turns them into pixel values, which needs its device
// context. Slots 0 to 3 serve normal items and 4 to 7 selected ones; within each group Draw adds 1
// for the current item and 2 for the hot one.
void CLBoxCtl::SetTextColours(u32 normal, u32 selected)
{
    for (int i = 0; i < 4; ++i) {
        m_adwColours[i] = normal;
        m_adwColours[4 + i] = selected;
    }
    m_bMapColours = true;
}

void CLBoxCtl::AddItem(const char* pText, CBitmap* pIcon, u16 flags, uintptr_t data, bool layout)
{
    InsertItem(GetCount(), pText, pIcon, flags, data, layout);
}

void AddListItems(CLBoxCtl* pBox, const char* pList, i32 selected)
{
    if (!pBox || !pList)
        return;
    const u32 count = CountList(pList);
    i32 index = 0;
    // An empty string ends the list. Layout is requested with the last string alone: of three
    // strings, index 2, where 2 + 1 equals the count.
    for (const char* p = pList; *p; p += StrLen(p) + 1, ++index)
        pBox->AddItem(p, nullptr, index == selected ? LBF_SELECTED : 0, static_cast<uintptr_t>(index),
                      static_cast<u32>(index) + 1 == count);
}

// An index below 0 or past the end appends. A null text is kept as an empty string with hasText
// off. Without layout the item is repainted on the old grid until Layout runs.
void CLBoxCtl::InsertItem(i32 index, const char* pText, CBitmap* pIcon, u16 flags, uintptr_t data, bool layout)
{
    TLBoxItem item;
    item.hasText = pText != nullptr;
    item.text = pText ? pText : "";
    item.icon = pIcon;
    item.flags = flags;
    item.data = data;
    const i32 at = index < 0 || index > GetCount() ? GetCount() : index;
    m_items.insert(m_items.begin() + at, std::move(item));
    if (layout)
        Layout();
    Invalidate(nullptr, false);
}

void CLBoxCtl::SetItemText(i32 index, const char* pText, bool redraw, bool layout)
{
    if (index < 0 || index >= GetCount())
        return;
    m_items[static_cast<size_t>(index)].hasText = pText != nullptr;
    m_items[static_cast<size_t>(index)].text = pText ? pText : "";
    if (layout)
        Layout();
    if (redraw)
        Invalidate(nullptr, false);
}

void CLBoxCtl::RemoveItem(i32 index)
{
    if (index < 0 || index >= GetCount())
        return;
    m_items.erase(m_items.begin() + index);
    if (m_nCurrent >= GetCount())
        m_nCurrent = GetCount() - 1;
    // The items behind the removed one have moved down by one, so the hot index is dropped until
    // the next mouse event sets it.
    m_nHot = -1;
    Layout();
    Invalidate(nullptr, false);
}

void CLBoxCtl::RemoveItemsWithData(uintptr_t data)
{
    // Runs from the end because RemoveItem shifts the later items; going forward would skip the
    // one that slides into the freed place.
    for (i32 i = GetCount() - 1; i >= 0; --i)
        if (m_items[static_cast<size_t>(i)].data == data)
            RemoveItem(i);
}

void CLBoxCtl::Clear()
{
    m_items.clear();
    m_nHot = m_nCurrent = -1;
    m_nFirstRow = 0;
    Layout();
    Invalidate(nullptr, false);
}

// The rectangle's edges are inclusive, hence the + 1. With LBS_ROWS or LBS_ONECOLUMN the columns
// are fixed first: a width of 300 and cells of 100 give 3 columns, and 7 items then need (7 + 3 -
// 1) / 3 = 3 rows. Otherwise the height fixes the rows and the columns grow: 5 rows and 12 items
// give (12 + 5 - 1) / 5 = 3 columns.
void CLBoxCtl::Layout()
{
    const i32 w = Rect().right - Rect().left + 1, h = Rect().bottom - Rect().top + 1;
    const i32 count = GetCount();
    if (m_dwListStyle & LBS_ONECOLUMN)
        m_nColumns = 1;
    else
        m_nColumns = std::max<i32>(1, w / m_nItemW);
    if ((m_dwListStyle & LBS_ROWS) || (m_dwListStyle & LBS_ONECOLUMN)) {
        m_nRows = (count + m_nColumns - 1) / m_nColumns;
    } else {
        m_nRows = std::max<i32>(1, h / m_nItemH);
        m_nColumns = std::max<i32>(1, (count + m_nRows - 1) / m_nRows);
    }
    m_nVisibleRows = std::max<i32>(1, h / m_nItemH);
    // Pulls the scroll position back into range after items were removed or a scroll message went
    // too far. Where the height fixed the rows, m_nRows equals m_nVisibleRows and the position
    // stays 0.
    m_nFirstRow = std::clamp<i32>(m_nFirstRow, 0, std::max<i32>(0, m_nRows - m_nVisibleRows));
    if (GetParent() && m_dwBarId)
        if (CUIScroll* bar = KindCast<CUIScroll>(GetParent()->FindChild(m_dwBarId))) {
            bar->SetRange(0, std::max<i32>(0, m_nRows - m_nVisibleRows), m_nVisibleRows, 1, true);
            bar->SetPos(m_nFirstRow, true);
        }
}

i32 CLBoxCtl::ItemAt(const TPoint& pt) const
{
    const TRect& rc = Rect();
    if (pt.x < rc.left || pt.x > rc.right || pt.y < rc.top || pt.y > rc.bottom)
        return -1;
    const i32 col = (pt.x - rc.left) / m_nItemW;
    const i32 row = (pt.y - rc.top) / m_nItemH + m_nFirstRow;
    if (col >= m_nColumns)
        return -1;
    // In a grid of 3 columns and 3 rows, column 1 and row 2 give 1 * 3 + 2 = 5 in column order and
    // 2 * 3 + 1 = 7 in row order. A partly filled grid has cells beyond the last item, hence the
    // check below.
    const i32 index = (m_dwListStyle & LBS_COLUMNMAJOR) ? col * m_nRows + row : row * m_nColumns + col;
    return index >= 0 && index < GetCount() ? index : -1;
}

void CLBoxCtl::Notify2(u32 code, uintptr_t param2) { Notify(m_dwTargetId, code, m_dwId, param2, 0); }

void CLBoxCtl::SetSelected(i32 index, bool on)
{
    if (index < 0 || index >= GetCount())
        return;
    u16& f = m_items[static_cast<size_t>(index)].flags;
    f = static_cast<u16>(on ? (f | LBF_SELECTED) : (f & ~LBF_SELECTED));
    Invalidate(nullptr, false);
}

void CLBoxCtl::SelectOnly(i32 index)
{
    for (i32 i = 0; i < GetCount(); ++i)
        SetSelected(i, i == index);
}

uintptr_t CLBoxCtl::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_SCROLLPAGE:
    case MSG_SCROLLSTEP:
    case MSG_SCROLLTRACK:
    case MSG_SCROLLTHUMBUP:
        m_nFirstRow = static_cast<i32>(msg->dwParam1);
        Layout();
        Invalidate(nullptr, false);
        return 0;
    // The scroll bar may have been created after the list, so the layout is repeated to give it
    // its range and position.
    case MSG_DLGCREATED:
        Layout();
        break;
    default:
        break;
    }
    return CUIControl::HandleMessage(msg);
}

// A press reports the item under the pointer, or -1 for none, and toggles it only in multi mode.
// In single mode this method selects on a double click, not on a press.
void CLBoxCtl::OnMouse(u32 code, const TPoint& pt)
{
    switch (code) {
    case EV_MOUSEMOVE:
        m_nHot = ItemAt(pt);
        return;
    case EV_LBUTTONDOWN: {
        CDesktop* desktop = GetDesktop();
        if (desktop)
            desktop->SetFocus(this);
        COSTerminal* display = desktop ? desktop->GetDisplay() : nullptr;
        // Asks the display for the key state, since Ctrl may have gone down while another control
        // had the focus. OnKey ends the mode when Ctrl is released.
        if ((m_dwListStyle & LBS_CTRLMULTI) && display && display->GetKeyState(VK_CONTROL))
            m_bMulti = true;
        m_nHot = ItemAt(pt);
        m_nCurrent = m_nHot;
        Notify2(MSG_LBOXPRESS, static_cast<uintptr_t>(m_nHot));
        if ((m_bMulti || (m_dwListStyle & LBS_MULTI)) && m_nHot >= 0) {
            SetSelected(m_nHot, !IsSelected(m_nHot));
            Notify2(MSG_LBOXSELCHANGE, static_cast<uintptr_t>(m_nHot));
        }
        return;
    }
    case EV_LBUTTONDBLCLK:
        m_nHot = ItemAt(pt);
        if (m_nHot >= 0) {
            if (m_bMulti || (m_dwListStyle & LBS_MULTI))
                SetSelected(m_nHot, true);
            else
                SelectOnly(m_nHot);
            Notify2(MSG_LBOXSELCHANGE, static_cast<uintptr_t>(m_nHot));
        }
        return;
    default:
        return;
    }
}

void CLBoxCtl::OnKey(u32 code, u16 key, u16)
{
    if (code == EV_KEYUP && key == VK_CONTROL) {
        m_bMulti = false;
        return;
    }
    if (code != EV_KEYDOWN)
        return;
    i32 next = m_nCurrent;
    switch (key) {
    case VK_CONTROL:
        if (m_dwListStyle & LBS_CTRLMULTI)
            m_bMulti = true;
        return;
    case VK_UP:
        next -= m_nColumns;
        break;
    case VK_DOWN:
        next += m_nColumns;
        break;
    case VK_LEFT:
        next -= 1;
        break;
    case VK_RIGHT:
        next += 1;
        break;
    case VK_RETURN:
    case VK_SPACE:
        if ((m_bMulti || (m_dwListStyle & LBS_MULTI)) && m_nCurrent >= 0) {
            SetSelected(m_nCurrent, !IsSelected(m_nCurrent));
            Notify2(MSG_LBOXSELCHANGE, static_cast<uintptr_t>(m_nCurrent));
        }
        return;
    // Removes nothing itself: the target is told the index, in place of the list's id, and the
    // item's data.
    case VK_DELETE:
        if (m_nCurrent >= 0)
            Notify(m_dwTargetId, MSG_LBOXDELETE, static_cast<uintptr_t>(m_nCurrent),
                   m_items[static_cast<size_t>(m_nCurrent)].data, 0);
        return;
    default:
        return;
    }
    if (GetCount() == 0)
        return;
    // With 7 items in 3 columns, Down from item 5 asks for 8 and stops at 6. Moving changes the
    // current item but neither selects it nor notifies.
    m_nCurrent = std::clamp<i32>(next, 0, GetCount() - 1);
    const i32 row = (m_dwListStyle & LBS_COLUMNMAJOR) ? m_nCurrent % std::max(m_nRows, 1) : m_nCurrent / m_nColumns;
    // Scrolls just far enough to show the row: with 4 visible rows from row 2, moving to row 6
    // makes 6 - 4 + 1 = 3 the first.
    if (row < m_nFirstRow)
        m_nFirstRow = row;
    else if (row >= m_nFirstRow + m_nVisibleRows)
        m_nFirstRow = row - m_nVisibleRows + 1;
    Layout();
    Invalidate(nullptr, false);
}

void CLBoxCtl::Draw(CDC* dc, const TRect* clip)
{
    if (m_bMapColours) {
        for (int i = 0; i < 8; ++i)
            m_adwPixels[i] = SetupColourPixel(dc, m_adwColours[i]);
        m_bMapColours = false;
    }
    if (!m_pFont || !(m_dwListStyle & LBS_TEXTS))
        return;
    const TRect& rc = Rect();
    u32 ink[255];
    for (i32 i = 0; i < GetCount(); ++i) {
        const i32 col = (m_dwListStyle & LBS_COLUMNMAJOR) ? i / std::max(m_nRows, 1) : i % m_nColumns;
        const i32 row = ((m_dwListStyle & LBS_COLUMNMAJOR) ? i % std::max(m_nRows, 1) : i / m_nColumns) - m_nFirstRow;
        if (row < 0 || row >= m_nVisibleRows)
            continue;
        const TLBoxItem& item = m_items[static_cast<size_t>(i)];
        const int variant = (i == m_nCurrent ? 1 : 0) + (i == m_nHot ? 2 : 0);
        const i32 x = rc.left + col * m_nItemW, y = rc.top + row * m_nItemH;
        // A selected row shows its text on a bar of the other rows' colour,
        // so that it stands out whatever lies behind the list, also where
        // its own text colour is the background's.
        const u32 bar = m_adwPixels[variant];
        TRect band{static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(x + m_nItemW - 1),
                   static_cast<i16>(y + m_nItemH - 1)}, part{};
        if (IsSelected(i) && bar != SETUP_NOCOLOUR && IntersectRect(&part, band, rc) &&
            (!clip || IntersectRect(&part, part, *clip)))
            dc->FillRect(&part, bar);
        // Tested after the bar is drawn, so a selected item without text can still show its bar.
        if (!item.hasText || item.text.empty())
            continue;
        const u32 pixel = m_adwPixels[(IsSelected(i) ? 4 : 0) + variant];
        if (pixel == SETUP_NOCOLOUR)
            continue;
        for (u32& p : ink)
            p = pixel;
        m_pFont->DrawGlyphs(dc, static_cast<i16>(x + kTextIndent), static_cast<i16>(y + 1), item.text.c_str(),
                            static_cast<i32>(item.text.size()), ink, 255);
    }
}

// A press counts as a choice: the item under the pointer is selected alone, remembered in
// m_nChosen and passed on as MSG_LBOXSELCHANGE, so the target gets no MSG_LBOXPRESS from this
// list. The item is taken from m_nHot, not from param2.
uintptr_t CInstallTypeList::Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay)
{
    if (code != MSG_LBOXSELCHANGE && code != MSG_LBOXPRESS)
        return CLBoxCtl::Notify(targetId, code, param1, param2, delay);
    // With item 2 chosen, a press on empty space selects 2 again and the target hears nothing.
    // Before the first choice item 0 is selected, while m_nChosen stays -1.
    if (m_nHot < 0) {
        // Nothing under the pointer: the last choice (or the first item) stays.
        const i32 keep = m_nChosen >= 0 && m_nChosen < GetCount() ? m_nChosen : (GetCount() > 0 ? 0 : -1);
        SelectOnly(keep);
        return 0;
    }
    SelectOnly(m_nHot);
    m_nChosen = m_nHot;
    return CLBoxCtl::Notify(targetId, MSG_LBOXSELCHANGE, param1, static_cast<uintptr_t>(m_nHot), delay);
}

CBmpCtl::CBmpCtl(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 target, CBitmap* bitmap)
    : CUIControl(parent, rect, style, id, target, nullptr), m_pBitmap(bitmap)
{
}

void CBmpCtl::Draw(CDC* dc, const TRect*)
{
    if (m_pBitmap)
        dc->DrawBitmap(m_pBitmap, Rect().left, Rect().top, m_pBitmap->GetWidth(), m_pBitmap->GetHeight(), 0, 0,
                       NO_TRANSPARENT, TColorMap::None());
}

void CBmpCtl::OnMouse(u32 code, const TPoint& pt)
{
    if (code == EV_LBUTTONUP)
        Notify(m_dwTargetId, MSG_BMPCLICK, m_dwId, 0, 0);
    CUIControl::OnMouse(code, pt);
}
