/*
 * Lays out, draws and hit-tests a linked list of menu items and reports the outcome to one target
 * window. Setup, InsertItem and RemoveItems end in UpdateLayout, which sizes the window; Draw and
 * ItemFromPoint walk the same list downwards by the same row heights, so a change to one must be
 * made in the others. Keys and mouse change m_dwCurrent, an index into the list, and finish
 * through ChooseCurrent or Answer. Setup clears the target, so it must run before MSG_DLGCREATED,
 * which looks the target up; until then answers are dropped.
 */
#include "srclib/ui/uimenu.h"

#include <utility>

#include "srclib/core/memalloc.h"
#include "srclib/gfx/font.h"

IMPLEMENT_CLASS(CUIMenu, CUIControl)

namespace {

constexpr u16 VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
              VK_DOWN = 0x28;

u16 ItemType(const TMenuItem* item) { return item->wFlags & MENUITEM_TYPEMASK; }

template <class T>
void DeleteOwned(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace

CUIMenu::CUIMenu(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetWindowId)
    : CUIControl(parent, rect, style, id, 0, nullptr), m_dwTargetWindowId(targetWindowId)
{
}

CUIMenu::~CUIMenu()
{
    m_Items.RemoveAll();
    DeleteOwned(m_pFrame);
    DeleteOwned(m_pMarker);
    DeleteOwned(m_pCheck);
    DeleteOwned(m_pFont);
}

// The release callback given to m_Items. Text goes back to its pool, while the image is deleted
// with the item, so one bitmap must not be put into two items.
void CUIMenu::ReleaseItem(void* p, uintptr_t)
{
    auto* item = static_cast<TMenuItem*>(p);
    if (item->pszText)
        g_pPtrPool->Free(item->pszText);
    delete item->pImage;
    delete item;
}

ERR CUIMenu::Setup(CFont* font, CBitmap* frame, i16 leftWidth, i16 midWidth, i16 topHeight, i16 midHeight, i16 tx,
                   i16 ty, i16 checkWidth, CBitmap* marker, CBitmap* check)
{
    // Objects held from an earlier Setup are the menu's; the same object
    // handed again stays.
    if (m_pFont != font)
        delete std::exchange(m_pFont, font);
    if (m_pFrame != frame)
        delete std::exchange(m_pFrame, frame);
    if (m_pMarker != marker)
        delete std::exchange(m_pMarker, marker);
    if (m_pCheck != check)
        delete std::exchange(m_pCheck, check);
    m_nLeftWidth = leftWidth;
    m_nMidWidth = midWidth;
    m_nTopHeight = topHeight;
    m_nMidHeight = midHeight;
    m_nCheckWidth = checkWidth;
    m_dwTransparent = tx == -1 || !frame ? 0xFFFFFFFF : frame->GetPixel(tx, ty);
    m_clrSelText = TColorRec{255, 255, 255, 0};
    m_clrSelBk = TColorRec{255, 0, 0, 0};  // blue
    m_clrText = TColorRec{0, 0, 0, 0};
    m_clrDisabled = TColorRec{128, 128, 128, 0};
    m_dwCurrent = 0;
    m_pTargetWindow = nullptr;
    return UpdateLayout();
}

// ---- Items ------------------------------------------------------------------------

TMenuItem* CUIMenu::GetItem(u32 index)
{
    auto* item = static_cast<TMenuItem*>(m_Items.m_pFirst);
    for (; item && index; --index)
        item = item->pNext;
    return item;
}

ERR CUIMenu::InsertItem(TMenuItem* item, i32 position)
{
    if (!item)
        return BADPARAMS;
    if (position == 0 || !m_Items.m_pFirst) {
        m_Items.InsertBefore(item, nullptr);
    } else {
        // Behind the position-th item; -1 (or any count past the end) reaches the last.
        auto* behind = static_cast<TMenuItem*>(m_Items.m_pFirst);
        // Position 1 makes no hops, so the item goes behind the first; 3 makes two hops, behind
        // the third. As unsigned, -1 asks for 0xFFFFFFFE hops and the end of the list cuts them
        // short.
        for (u32 steps = static_cast<u32>(position) - 1; steps && behind->pNext; --steps)
            behind = behind->pNext;
        m_Items.InsertAfter(item, behind);
    }
    return UpdateLayout();
}

// Finds the item before the first one to go and keeps removing its successor. With A B C D,
// position 1 and count 2, behind is A, and B and then C go. A null behind stands for the head of
// the list.
ERR CUIMenu::RemoveItems(u32 position, u32 count)
{
    TMenuItem* behind = position ? GetItem(position - 1) : nullptr;
    // The last item has no successor, so a position past the end removes nothing.
    if (position && !behind)
        behind = static_cast<TMenuItem*>(m_Items.m_pLast);
    for (; count; --count) {
        if (behind ? !behind->pNext : !m_Items.m_pFirst)
            break;
        m_Items.RemoveAfter(behind);
    }
    return UpdateLayout();
}

// ---- Layout ---------------------------------------------------------------------------

i16 CUIMenu::SeparatorHeight() const
{
    // The frame's bottom edge plus its top edge: a frame 30 high with m_nMidHeight 24 and
    // m_nTopHeight 5 gives 6 + 5 = 11. The two bands in Draw must advance y by the same amount.
    return static_cast<i16>(m_pFrame->GetHeight() - m_nMidHeight + m_nTopHeight);
}

// Reads font and frame without a check, so callers test both first, as UpdateLayout and
// ItemFromPoint do.
i16 CUIMenu::ItemHeight(const TMenuItem* item) const
{
    switch (ItemType(item)) {
    case MENUITEM_NORMAL:
    case MENUITEM_MARKER:
        return m_pFont->GetHeight();
    case MENUITEM_SEPARATOR:
        return SeparatorHeight();
    default:
        return 0;
    }
}

ERR CUIMenu::UpdateLayout()
{
    // Not an error: items may be inserted before Setup has supplied font and frame, and Setup then
    // lays out what is there.
    if (!m_pFont || !m_pFrame)
        return ERR_NOERR;
    i32 total = 0;
    i16 widest = 0;
    for (auto* item = static_cast<TMenuItem*>(m_Items.m_pFirst); item; item = item->pNext) {
        total += ItemHeight(item);
        const u16 type = ItemType(item);
        if (type == MENUITEM_NORMAL || type == MENUITEM_MARKER) {
            // The 2 extra pixels leave one on either side of the text, which Draw starts at xt +
            // 1.
            const i16 w = static_cast<i16>(m_pFont->GetTextWidth(item->pszText, -1) + 2);
            if (w > widest)
                widest = w;
        }
    }
    // Borders of 4 and 4, a check column of 12, a marker of 8 and a widest text of 50 give 52 + 12
    // + 8 + 8 = 80. The marker's room is kept whenever there is a marker bitmap, even if no item
    // shows it.
    const i32 width = widest + m_nCheckWidth + (m_pMarker ? m_pMarker->GetWidth() : 0) +
                      (m_pFrame->GetWidth() - m_nMidWidth + m_nLeftWidth);
    const i32 height = total + (m_pFrame->GetHeight() - m_nMidHeight + m_nTopHeight);
    TRect r = Rect();
    r.right = static_cast<i16>(r.left + width - 1);
    r.bottom = static_cast<i16>(r.top + height - 1);
    SetRect(&r, true, false);
    return ERR_NOERR;
}

// Walks down the rows until one ends at or below the point. Items of height 0 are counted but
// stepped over, which keeps index in line with GetItem.
i32 CUIMenu::ItemFromPoint(const TPoint* pt)
{
    if (!m_pFont || !m_pFrame)
        return -1;
    i16 y = static_cast<i16>(Rect().top + m_nTopHeight);
    i16 start = y;
    i32 index = -1;
    const TMenuItem* hit = nullptr;
    for (auto* item = static_cast<TMenuItem*>(m_Items.m_pFirst); item && pt->y > y; item = item->pNext) {
        start = y;
        ++index;
        hit = item;
        y = static_cast<i16>(y + ItemHeight(item));
    }
    // A row runs from start + 1 to y, so neighbouring rows share no line. Points above the first
    // row leave hit null, and points below the last one lie beyond y.
    if (!hit || !(start < pt->y && pt->y <= y) || !(Rect().left < pt->x && pt->x < Rect().right))
        return -1;
    // A disabled item gives -1 just like a miss, so moving over it keeps the current item and
    // clicking it cancels the menu.
    return !(hit->wFlags & MENUITEM_DISABLED) ? index : -1;
}

// ---- Drawing ----------------------------------------------------------------------------

void CUIMenu::Draw(CDC* dc, const TRect*)
{
    const TRect& rc = Rect();
    if (m_pFrame) {
        // The middle sizes are the frame's inner right and bottom edges, as
        // the layout and the separators take them; the slicing wants the
        // middle column's width and row's height. Passed as they are, the
        // right and bottom borders were tiled through the fill.
        const TRect whole{0, 0, static_cast<i16>(m_pFrame->GetWidth() - 1), static_cast<i16>(m_pFrame->GetHeight() - 1)};
        dc->DrawSlicedBitmap(&rc, m_pFrame, &whole, m_nLeftWidth, static_cast<i16>(m_nMidWidth - m_nLeftWidth),
                             m_nTopHeight, static_cast<i16>(m_nMidHeight - m_nTopHeight), m_dwTransparent,
                             TColorMap::None());
    }
    if (!m_pFont)
        return;
    const i16 x0 = static_cast<i16>(rc.left + m_nLeftWidth);
    const i16 xt = static_cast<i16>(x0 + m_nCheckWidth);
    // xEnd is the first column past the text. In a menu 80 wide at left 0, with a right border of
    // 4 and a marker of 8, it becomes 80 - 4 - 8 = 68; with xt at 16 that leaves the 52 columns
    // UpdateLayout allowed.
    i16 xEnd = static_cast<i16>(rc.right + 1 - (m_pFrame ? m_pFrame->GetWidth() - m_nMidWidth : 0));
    if (m_pMarker)
        xEnd = static_cast<i16>(xEnd - m_pMarker->GetWidth());
    i16 y = static_cast<i16>(rc.top + m_nTopHeight);
    const i16 fh = m_pFont->GetHeight();
    auto whole = [&](CBitmap* b, i16 x, i16 top) {
        dc->DrawBitmap(b, x, top, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
    };
    // Counts items of every type, drawn or not, because m_dwCurrent is an index into the whole
    // list.
    u32 i = 0;
    for (auto* item = static_cast<TMenuItem*>(m_Items.m_pFirst); item; item = item->pNext, ++i) {
        const u16 type = ItemType(item);
        if (type == MENUITEM_MARKER && m_pMarker)
            whole(m_pMarker, xEnd, y);
        if (type == MENUITEM_NORMAL || type == MENUITEM_MARKER) {
            if (item->pImage)
                whole(item->pImage, x0, y);
            if ((item->wFlags & MENUITEM_CHECKED) && m_pCheck)
                whole(m_pCheck, x0, y);
            u32 pixel = 0;
            // Tested before the current item, so a disabled item that is current, as item 0 may be
            // after Setup, gets no highlight.
            if (item->wFlags & MENUITEM_DISABLED) {
                dc->MapColor(&m_clrDisabled, &pixel);
            } else if (i == m_dwCurrent) {
                dc->MapColor(&m_clrSelText, &pixel);
                u32 bk = 0;
                dc->MapColor(&m_clrSelBk, &bk);
                const TRect hi{xt, y, static_cast<i16>(xEnd - 1), static_cast<i16>(y + fh - 1)};
                dc->FillRect(&hi, bk);
            } else {
                dc->MapColor(&m_clrText, &pixel);
            }
            if (item->pszText)
                m_pFont->DrawGlyphs(dc, static_cast<i16>(xt + 1), y, item->pszText, -1, &pixel, 1);
            y = static_cast<i16>(y + fh);
        } else if (type == MENUITEM_SEPARATOR && m_pFrame) {
            // The frame's lower edge, then its upper edge, tiled across the text column.
            auto band = [&](i16 srcTop, i16 srcBottom) {
                const TRect src{m_nLeftWidth, srcTop, static_cast<i16>(m_nMidWidth - 1), srcBottom};
                const TRect dst{xt, y, static_cast<i16>(xEnd - 1), static_cast<i16>(y + srcBottom - srcTop)};
                dc->DrawSlicedBitmap(&dst, m_pFrame, &src, 0, static_cast<i16>(src.right - src.left), 0,
                                     static_cast<i16>(srcBottom - srcTop), m_dwTransparent, TColorMap::None());
                y = static_cast<i16>(y + srcBottom - srcTop + 1);
            };
            band(m_nMidHeight, static_cast<i16>(m_pFrame->GetHeight() - 1));
            band(0, static_cast<i16>(m_nTopHeight - 1));
        }
    }
}

// ---- Input ------------------------------------------------------------------------------

CWindow* CUIMenu::GetTargetWindow() const
{
    CWindow* parent = GetParent();
    if (!m_pTargetWindow || !parent)
        return nullptr;
    // The stored pointer is compared and not followed, because the target may have been deleted
    // since; the fresh lookup then fails to match and the result is null.
    CWindow* now = m_dwTargetWindowId ? parent->FindChild(m_dwTargetWindowId) : parent;
    return now == m_pTargetWindow ? now : nullptr;
}

void CUIMenu::Answer(u32 code, uintptr_t param1)
{
    // Without a target (no MSG_DLGCREATED yet, or the target has gone) the
    // answer goes nowhere.
    CWindow* target = GetTargetWindow();
    if (target)
        SendMessage(target, code, param1, 0, 0);
}

void CUIMenu::ChooseCurrent()
{
    // No item at the current index (an empty menu, or items removed behind
    // it): nothing to report.
    if (const TMenuItem* item = GetItem(m_dwCurrent))
        Answer(MSG_MENUCHOSEN, item->dwCommand);
}

bool CUIMenu::Selectable(u32 index)
{
    const TMenuItem* item = GetItem(index);
    return item && !(item->wFlags & MENUITEM_DISABLED) && ItemType(item) != MENUITEM_SEPARATOR;
}

void CUIMenu::Step(i32 step)
{
    const i64 count = m_Items.m_dwCount;
    if (!count)
        return;
    // The search turns at either end and goes back the other way; it never
    // wraps. Two sweeps over the items visit every one of them, so a menu
    // with nothing to stop on ends the search with the current item kept. A
    // current index past the end searches as from one past the last item,
    // which reaches the same item.
    i64 i = m_dwCurrent < count ? m_dwCurrent : count;
    // With three enabled items, the last one current and step 1, i becomes 3, the step turns to -1
    // and i returns to 2, so the same item is kept. Were item 2 disabled, the next round would
    // reach 1.
    for (i64 rounds = 2 * count + 2; rounds; --rounds) {
        i += step;
        if (i < 0 || i >= count) {
            step = -step;
            i += step;
        }
        if (Selectable(static_cast<u32>(i))) {
            m_dwCurrent = static_cast<u32>(i);
            Invalidate(nullptr, true);
            return;
        }
    }
}

void CUIMenu::OnKey(u32 code, u16 key, u16 ch)
{
    if (code == KEY_FOCUSLOST) {
        // The target may delete the menu during this call, so this branch and the answering ones
        // below return without calling the base class.
        Answer(MSG_MENUCANCEL, 0);
        return;
    }
    if (code == EV_KEYDOWN) {
        switch (key) {
        case VK_BACK:
        case VK_ESCAPE:
        case VK_LEFT:
            Answer(MSG_MENUCANCEL, 0);
            return;
        case VK_RETURN:
            ChooseCurrent();
            return;
        case VK_RIGHT: {
            // An odd type (a separator) opens nothing.
            const TMenuItem* item = GetItem(m_dwCurrent);
            if (item && !(item->wFlags & 1))
                ChooseCurrent();
            return;
        }
        case VK_UP:
            Step(-1);
            return;
        case VK_DOWN:
            Step(1);
            return;
        default:
            break;
        }
    }
    CUIControl::OnKey(code, key, ch);
}

void CUIMenu::OnMouse(u32 code, const TPoint& pt)
{
    switch (code) {
    case EV_MOUSEMOVE: {
        const i32 index = ItemFromPoint(&pt);
        if (index >= 0) {
            m_dwCurrent = static_cast<u32>(index);
            Invalidate(nullptr, true);
        }
        return;
    }
    case EV_LBUTTONDOWN:
        // A cancelling click sends its point in one u32, x in the low half: (5, 7) becomes
        // 0x00070005. The cast to u16 keeps the sign bits of a negative x out of y's half, so (-1,
        // 7) becomes 0x0007FFFF.
        if (ItemFromPoint(&pt) >= 0)
            ChooseCurrent();
        else
            Answer(MSG_MENUCANCEL, static_cast<u32>(static_cast<u16>(pt.x)) | static_cast<u32>(static_cast<u16>(pt.y)) << 16);
        return;
    default:
        CUIControl::OnMouse(code, pt);
        return;
    }
}

uintptr_t CUIMenu::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_DLGCREATED) {
        CWindow* parent = GetParent();
        // Id 0 makes the parent the target. A sibling has to exist by the time this message
        // arrives, or no target is set.
        m_pTargetWindow = m_dwTargetWindowId && parent ? parent->FindChild(m_dwTargetWindowId) : parent;
    }
    return CUIControl::HandleMessage(msg);
}
