// Item lists: the layout and interaction engine (CUIListBase) and the list of
// text-and-icon items (CUISList).
//
// A list lays out equally spaced item cells in lines: with ROWS the items
// fill rows left to right and the lines run top to bottom, without it they
// fill columns and the lines run left to right. Only the lines that fit are
// laid out, from m_dwFirst on (always the first item of its line); a bound
// scroll bar moves that first item. The list tracks the item under the
// pointer, the item with the keyboard focus and the selected item, and tells
// its target about each change with the small codes of uimsg.h
// (MSG_LISTSCROLLED ... MSG_LISTDBLCLICK). The mouse wheel scrolls it a line
// a notch, its bar with it.
//
// CUIListBase knows nothing about what an item shows: MeasureItem and
// DrawItem are virtual. CUISList keeps the items (text, icon, flags, two user
// words) and draws them through an item routine pair: icon above, icon
// beside, or icon above one unwrapped line.
//
// Item indices are unsigned; LIST_NONE (-1) means none. Cell rectangles are
// relative to the control's top-left corner; GetItemRect answers them in
// desktop coordinates.
//
// Lists belong to the game's library only.
//
// Only the game's library has the list controls (uilist_game.cpp).
#pragma once

#include <memory>

#include "srclib/ui/uicontrol.h"

class CBitmap;
class CFont;
class CUIScroll;
class CUISList;

inline constexpr u32 LIST_NONE = 0xFFFFFFFF;

// Style bits of lists.
inline constexpr u32 LS_SINGLE = 0x10000;        // one item per line
inline constexpr u32 LS_ROWS = 0x20000;          // items fill rows; lines run downwards
inline constexpr u32 LS_MULTISEL = 0x40000;      // several items may be selected
inline constexpr u32 LS_FIXED = 0x80000;         // the page is all whole lines that fit
inline constexpr u32 LS_FULLDEPTH = 0x100000;    // every cell of a line gets the line's depth
inline constexpr u32 LS_TIGHTSCROLL = 0x280000;  // FIXED, and the range ends with the last item just visible
inline constexpr u32 LS_ICONONLY = 0x1000000;    // draw the icons
inline constexpr u32 LS_TEXTONLY = 0x2000000;    // draw the texts
inline constexpr u32 LS_AUTOCALC = 0x4000000;    // InsertItem grows the cell to fit each item
inline constexpr u32 LS_SELIMAGE = 0x8000000;    // icons hold a normal and a selected half side by side
inline constexpr u32 LS_ICONSONTOP = 0x10000000; // the template reader's choice of the icon-above routines

// One item of a CUISList. The list owns neither the text nor the icon; its
// free-item routine may release them.
struct TListItem {
    char* pszText;
    CBitmap* pIcon;
    u16 wFlags;          // LIF_SELECTED
    uintptr_t dwUser1;   // the owner's; may carry a pointer
    uintptr_t dwUser2;
};
inline constexpr u16 LIF_SELECTED = 0x1;

// Item state bits, the index of a CUISList's colour pairs.
inline constexpr u32 LIST_STATE_FOCUS = 1;
inline constexpr u32 LIST_STATE_ROLLOVER = 2;
inline constexpr u32 LIST_STATE_SELECTED = 4;

// ---- CUIListBase ----------------------------------------------------------------

// No class record of its own: it answers CUIControl's.
class CUIListBase : public CUIControl {
public:
    CUIListBase(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId, u32 scrollId,
                i16 itemWidth, i16 itemHeight);
    ~CUIListBase() override;

    void SetRect(const TRect* rect, bool redraw, bool moveChildren) override;
    void SetStyle(u32 style, bool redraw) override;
    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // Cell in control coordinates; nothing here.
    virtual void DrawItem(u32 index, CDC* dc, const TRect* cell);
    virtual ERR EnsureVisible(u32 index, bool notify, bool redrawBar);
    // LIST_NONE invalidates the whole control.
    virtual void InvalidateItem(u32 index);
    // The laid-out item whose cell holds the desktop point, else LIST_NONE.
    // nearest (may be null) receives the laid-out item nearest to the point.
    virtual u32 ItemFromPoint(const TPoint& pt, u32* nearest);
    virtual void SetFocusItem(u32 index, bool notify, bool redraw);
    virtual void SetRolloverItem(u32 index, bool notify, bool redraw);
    virtual void Select(u32 index, bool select, bool notify, bool redraw);
    virtual bool IsSelected(u32 index);
    // Writes no size here.
    virtual void MeasureItem(u32 index, TPoint* size);
    // Lays the cells out from that item's line. ALLOCFAIL keeps the previous
    // layout.
    virtual ERR ScrollTo(u32 first, bool notify, bool redrawBar, bool updateBar);

    // Sets the item count and lays the list out again.
    ERR Layout(u32 count, bool redraw);
    // OUTOFRANGE for an item not laid out.
    ERR GetItemRect(u32 index, TRect* out);
    // Widens (ROWS) or heightens the cell to fit every item, then lays the
    // list out again.
    ERR FitItemSize(bool redraw);

    u32 GetCount() const { return m_dwCount; }
    u32 GetFirst() const { return m_dwFirst; }
    u32 GetVisible() const { return m_dwVisible; }
    u32 GetRollover() const { return m_dwRollover; }
    u32 GetFocusItem() const { return m_dwFocus; }
    u32 GetSelected() const { return m_dwSelected; }
    i16 GetPerLine() const { return m_nPerLine; }
    i16 GetItemWidth() const { return m_nItemWidth; }
    i16 GetItemHeight() const { return m_nItemHeight; }
    void SetItemSize(i16 width, i16 height)
    {
        m_nItemWidth = width;
        m_nItemHeight = height;
    }
    void SetSpacing(i16 x, i16 y)
    {
        m_nSpacingX = x;
        m_nSpacingY = y;
    }
    u32 GetScrollId() const { return m_dwScrollId; }
    // The bar to bind at MSG_DLGCREATED (the template's "ScrollID").
    void SetScrollId(u32 id) { m_dwScrollId = id; }
    i16 GetSpacingX() const { return m_nSpacingX; }
    // The bound bar; null before MSG_DLGCREATED and once the bar is gone.
    CUIScroll* GetScroll() const;
    // The fill of a list without TRANSPARENT, mapped at the next drawing.
    void SetBkColor(const TColorRec& color);
    // The cell of the i-th laid-out item (i below GetVisible()).
    const TRect& GetCell(u32 i) const { return m_pItemRects[i]; }
    // The item state: focus, pointer over it, selected.
    u32 GetItemState(u32 index);

protected:
    bool Has(u32 bits) { return (Style() & bits) == bits; }
    bool IsLaidOut(u32 index) const { return index >= m_dwFirst && index - m_dwFirst < m_dwVisible; }

    u32 m_dwCount = 0;
    u32 m_dwFirst = LIST_NONE;
    u32 m_dwVisible = 0;
    u32 m_dwRollover = LIST_NONE;
    u32 m_dwFocus = LIST_NONE;
    u32 m_dwSelected = LIST_NONE;
    u32 m_dwScrollId;
    i16 m_nItemWidth;
    i16 m_nItemHeight;
    i16 m_nSpacingX = 2;
    i16 m_nSpacingY = 2;
    i16 m_nPerLine = 1;
    TColorRec m_BkColor{0, 0, 0, 0};
    u32 m_dwBkPixel = 0;
    // The bar, watched: a bar deleted before its list is forgotten.
    std::unique_ptr<CWindowRef> m_pScroll;
    TRect* m_pItemRects = nullptr;  // from g_pPtrPool, owned
    u32 m_dwRectCapacity = 0;

private:
    void BindScroll();
    bool CtrlHeld();
    // One notch of the mouse wheel: a line back or on.
    void Wheel(bool up);
};

// ---- CUISList --------------------------------------------------------------------

using PFNLISTDRAWITEM = void (*)(CUISList* list, u32 index, CDC* dc, const TRect* cell);
using PFNLISTMEASUREITEM = void (*)(CUISList* list, u32 index, TPoint* size);
using PFNLISTFREEITEM = void (*)(CUISList* list, TListItem* item);

class CUISList : public CUIListBase {
    DECLARE_CLASS(CUISList, 0)
public:
    // Icon-above routines, no free-item routine, no font.
    CUISList(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId, u32 scrollId, i16 itemWidth,
             i16 itemHeight);
    // The free-item routine for every item, then the array.
    ~CUISList() override;

    void Draw(CDC* dc, const TRect* clip) override;
    void DrawItem(u32 index, CDC* dc, const TRect* cell) override;
    void Select(u32 index, bool select, bool notify, bool redraw) override;
    bool IsSelected(u32 index) override;
    void MeasureItem(u32 index, TPoint* size) override;

    // An index below the count inserts there, any other appends. ALLOCFAIL
    // keeps the items.
    virtual ERR InsertItem(char* text, CBitmap* icon, uintptr_t user1, uintptr_t user2, u32 index, bool layOut);
    // Cut to the items that exist; nothing for an index past the end.
    virtual ERR RemoveItems(u32 index, u32 count, bool layOut);
    // Orders the items as QuickSort orders them with the comparator (of two
    // TListItem). The selected, focused and pointed-at items stay the same
    // items at their new places. ALLOCFAIL keeps the order.
    ERR SortItems(i16 (*compare)(const void*, const void*), bool redraw);

    // Null for an index past the end.
    TListItem* GetItem(u32 index) { return index < m_dwCount ? &m_pItems[index] : nullptr; }
    void SetItemRoutines(PFNLISTDRAWITEM draw, PFNLISTMEASUREITEM measure)
    {
        m_pfnDrawItem = draw;
        m_pfnMeasureItem = measure;
    }
    void SetFreeItem(PFNLISTFREEITEM free) { m_pfnFreeItem = free; }
    void SetFont(CFont* font) { m_pFont = font; }
    CFont* GetFont() const { return m_pFont; }
    void SetOffsets(i16 icon, i16 text)
    {
        m_nIconOffs = icon;
        m_nTextOffs = text;
    }
    i16 GetIconOffs() const { return m_nIconOffs; }
    i16 GetTextOffs() const { return m_nTextOffs; }
    // Text and background colour of one item state (0 to 7); a background
    // whose fourth byte is not 0 means none. Mapped at the next drawing.
    void SetStateColors(u32 state, const TColorRec& text, const TColorRec& back);
    const TColorRec& GetStateTextColor(u32 state) const { return m_aFontColor[state & 7]; }
    const TColorRec& GetStateBkColor(u32 state) const { return m_aBkColor[state & 7]; }
    // The mapped pixels of a state; the background is -1 for none.
    u32 GetFontPixel(u32 state) const { return m_adwFontPixel[state & 7]; }
    u32 GetBkPixel(u32 state) const { return m_adwBkPixel[state & 7]; }

private:
    TListItem* m_pItems = nullptr;  // from g_pPtrPool, owned
    u32 m_dwCapacity = 0;
    u32 m_dwGrowBy = 32;
    i16 m_nIconOffs = 2;
    i16 m_nTextOffs = 2;
    CFont* m_pFont = nullptr;
    TColorRec m_aFontColor[8];
    u32 m_adwFontPixel[8];
    TColorRec m_aBkColor[8];
    u32 m_adwBkPixel[8];
    PFNLISTDRAWITEM m_pfnDrawItem;
    PFNLISTMEASUREITEM m_pfnMeasureItem;
    PFNLISTFREEITEM m_pfnFreeItem = nullptr;
};

// ---- Item texts, routines and comparators ---------------------------------------------

// A copy in a block of g_pPtrPool; null when that fails (or for null).
char* UIStrDup(const char* text);
// The free-item routine for texts made with UIStrDup.
void UIStrFree(CUISList* list, TListItem* item);

// The icon above the text, which wraps at blanks (the constructor's choice).
void ListMeasureIconAbove(CUISList* list, u32 index, TPoint* size);
void ListDrawIconAbove(CUISList* list, u32 index, CDC* dc, const TRect* cell);
// The icon left of one text line.
void ListMeasureIconBeside(CUISList* list, u32 index, TPoint* size);
void ListDrawIconBeside(CUISList* list, u32 index, CDC* dc, const TRect* cell);
// The icon above one unwrapped text line.
void ListMeasureIconLine(CUISList* list, u32 index, TPoint* size);
void ListDrawIconLine(CUISList* list, u32 index, CDC* dc, const TRect* cell);

// Comparators of two TListItem: by text (a missing text is the empty one),
// by user word 1 or 2 (unsigned). Only the sign counts.
i16 ListCompareText(const void* a, const void* b);
i16 ListCompareUser1(const void* a, const void* b);
i16 ListCompareUser2(const void* a, const void* b);
