// The installer's list box CLBoxCtl, the install-type list that keeps
// exactly one item selected, and the picture control CBmpCtl.
#pragma once

#include <string>
#include <vector>

#include "srclib/ui/uicontrol.h"

class CBitmap;
class CFont;

// List style bits.
inline constexpr u32 LBS_ROWS = 0x10;       // items in rows one below the other
inline constexpr u32 LBS_MULTI = 0x20;      // several items may be selected (on while Ctrl is held with 0x40)
inline constexpr u32 LBS_CTRLMULTI = 0x40;
inline constexpr u32 LBS_ICONS = 0x80;
inline constexpr u32 LBS_VARHEIGHT = 0x100;
inline constexpr u32 LBS_TEXTS = 0x1000;
inline constexpr u32 LBS_ONECOLUMN = 0x4000;
inline constexpr u32 LBS_COLUMNMAJOR = 0x8000;
// Item flags.
inline constexpr u16 LBF_SELECTED = 0x2;
// List notifications to the target: param1 the list's id, param2 the item.
inline constexpr u32 MSG_LBOXSELCHANGE = 0x8830000;
inline constexpr u32 MSG_LBOXPRESS = 0x8830001;
inline constexpr u32 MSG_LBOXDELETE = 0x8830002;  // param1 the index, param2 the item's data
// The picture control's click.
inline constexpr u32 MSG_BMPCLICK = 0x2ADA347;

struct TLBoxItem {
    std::string text;
    bool hasText = false;
    CBitmap* icon = nullptr;  // not owned
    u16 flags = 0;
    uintptr_t data = 0;
};

class CLBoxCtl : public CUIControl {
public:
    // The control style always gets COLORUPDATE and COLORAWARE.
    CLBoxCtl(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 target, u32 listStyle, i16 itemW, i16 itemH);
    ~CLBoxCtl() override;

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    void AddItem(const char* pText, CBitmap* pIcon, u16 flags, uintptr_t data, bool layout);
    void InsertItem(i32 index, const char* pText, CBitmap* pIcon, u16 flags, uintptr_t data, bool layout);
    void SetItemText(i32 index, const char* pText, bool redraw, bool layout);
    void RemoveItem(i32 index);
    void RemoveItemsWithData(uintptr_t data);
    void Clear();
    void SetFont(CFont* pFont) { m_pFont = pFont; }
    // Setup colours of the texts: normal and selected.
    void SetTextColours(u32 normal, u32 selected);
    void SetScrollBarId(u32 id) { m_dwBarId = id; }
    void Layout();

    i32 GetCount() const { return static_cast<i32>(m_items.size()); }
    const TLBoxItem& GetItem(i32 i) const { return m_items[static_cast<size_t>(i)]; }
    bool IsSelected(i32 i) const { return (m_items[static_cast<size_t>(i)].flags & LBF_SELECTED) != 0; }
    i32 GetHot() const { return m_nHot; }
    i32 GetCurrent() const { return m_nCurrent; }
    i32 GetFirstRow() const { return m_nFirstRow; }
    // The item at a desktop point, -1 for none.
    i32 ItemAt(const TPoint& pt) const;

protected:
    void SelectOnly(i32 index);
    void SetSelected(i32 index, bool on);
    void Notify2(u32 code, uintptr_t param2);

    std::vector<TLBoxItem> m_items;
    i32 m_nHot = -1, m_nCurrent = -1;
    i16 m_nItemW, m_nItemH;
    u32 m_dwListStyle;
    i32 m_nColumns = 1, m_nRows = 0, m_nVisibleRows = 1, m_nFirstRow = 0;
    u32 m_adwColours[8] = {};
    u32 m_adwPixels[8] = {};
    bool m_bMapColours = false;
    bool m_bMulti = false;
    CFont* m_pFont = nullptr;
    u32 m_dwBarId = 0;
};

// Exactly one item is always selected: a press selects the item under the
// pointer alone; a press on no item selects the last one again.
// Adds every string of a NUL-separated list (each string and its NUL, the
// list closed by one more NUL) to the box, in list order, each with its
// index in the list as data; the item at `selected` (-1 for none) starts
// selected. The box lays its items out once, after the last.
void AddListItems(CLBoxCtl* pBox, const char* pList, i32 selected);

class CInstallTypeList : public CLBoxCtl {
public:
    using CLBoxCtl::CLBoxCtl;
    uintptr_t Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay) override;
    i32 GetChosen() const { return m_nChosen; }

private:
    i32 m_nChosen = -1;
};

class CBmpCtl : public CUIControl {
    DECLARE_CLASS(CBmpCtl, 0x29735D7)
public:
    CBmpCtl(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 target, CBitmap* bitmap);
    void Draw(CDC* dc, const TRect* clip) override;
    void OnMouse(u32 code, const TPoint& pt) override;

private:
    CBitmap* m_pBitmap;  // not owned
};
