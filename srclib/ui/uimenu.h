// The pop-up menu control: a column of text items in a frame cut from a
// bitmap, with separators, check marks, a marker image at the right end of
// some items and an image per item.
//
// The menu sizes itself to its items, follows the pointer and the Up and
// Down keys with a highlighted current item and answers one target window at
// once (SendMessage, not a posted notification) with MSG_MENUCHOSEN or
// MSG_MENUCANCEL. It never closes itself: the owner deletes it on either
// answer, which may happen inside the menu's own key or mouse handler, so the
// menu touches nothing of itself after it has answered.
//
// The menu owns its items and, once Setup has them, the font and the three
// bitmaps, which its destructor deletes. An owner that lent them (objects
// locked from the resource cache) takes them back with the Take... calls
// before it deletes the menu.
//
// Only the game's library has the menu control (uimenu_game.cpp).
#pragma once

#include <cstddef>
#include <utility>

#include "srclib/data/containers.h"
#include "srclib/ui/uicontrol.h"

class CFont;

// Item flags: the low four bits are the type.
inline constexpr u16 MENUITEM_TYPEMASK = 0xF;
inline constexpr u16 MENUITEM_NORMAL = 0;     // one font line high
inline constexpr u16 MENUITEM_SEPARATOR = 1;
inline constexpr u16 MENUITEM_MARKER = 2;     // a normal item with the marker at its right end
// Types 3 to 15 take no room, are not drawn and not hit, but the keys can
// make them current.
inline constexpr u16 MENUITEM_DISABLED = 0x100;
inline constexpr u16 MENUITEM_CHECKED = 0x200;

// Made with new by the caller and owned by the menu from InsertItem on.
struct TMenuItem {
    TMenuItem* pNext = nullptr;  // the list's link
    char* pszText = nullptr;     // a block of g_pPtrPool, owned
    CBitmap* pImage = nullptr;   // drawn at the item's left; owned; may be null
    u32 dwCommand = 0;           // reported when the item is chosen
    u16 wFlags = 0;
};

class CUIMenu : public CUIControl {
    DECLARE_CLASS(CUIMenu, 0)
public:
    // The target window is the parent's child with that id (0: the parent),
    // resolved on MSG_DLGCREATED.
    CUIMenu(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetWindowId);
    // Deletes the items, then the frame, marker, check mark and font that are
    // still set.
    ~CUIMenu() override;

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // Takes the font and bitmaps (deleting ones it held before); the frame is
    // cut into nine pieces at its inner edges: the left border's width, the
    // x where the right border starts, the top border's height and the y
    // where the bottom border starts. Its pixel at (tx, ty) is not
    // drawn, or every pixel is for tx = -1. Lays the menu out.
    ERR Setup(CFont* font, CBitmap* frame, i16 leftWidth, i16 midWidth, i16 topHeight, i16 midHeight, i16 tx,
              i16 ty, i16 checkWidth, CBitmap* marker, CBitmap* check);
    // Position 0 puts the item first, p puts it behind the p-th item (the
    // last when there are fewer, so -1 appends).
    virtual ERR InsertItem(TMenuItem* item, i32 position);
    // At most count items from position on (0 the first, p behind the p-th).
    virtual ERR RemoveItems(u32 position, u32 count);
    // Null past the end.
    virtual TMenuItem* GetItem(u32 index);
    // Sizes the menu to its items; nothing without a font or a frame.
    virtual ERR UpdateLayout();
    // The index of the enabled item under a desktop point, or -1.
    virtual i32 ItemFromPoint(const TPoint* pt);

    u32 GetItemCount() const { return m_Items.m_dwCount; }
    u32 GetCurrent() const { return m_dwCurrent; }
    void SetCurrent(u32 index) { m_dwCurrent = index; }
    // Null before MSG_DLGCREATED and once the target has gone: it is looked
    // up again where it was found (a sibling, or the parent).
    CWindow* GetTargetWindow() const;
    CFont* GetFont() const { return m_pFont; }
    CBitmap* GetFrame() const { return m_pFrame; }
    CBitmap* GetMarker() const { return m_pMarker; }
    CBitmap* GetCheck() const { return m_pCheck; }
    u32 GetTransparent() const { return m_dwTransparent; }
    // Hand an object back to the owner, which then releases it itself.
    CFont* TakeFont() { return std::exchange(m_pFont, nullptr); }
    CBitmap* TakeFrame() { return std::exchange(m_pFrame, nullptr); }
    CBitmap* TakeMarker() { return std::exchange(m_pMarker, nullptr); }
    CBitmap* TakeCheck() { return std::exchange(m_pCheck, nullptr); }

private:
    static void ReleaseItem(void* item, uintptr_t);
    // The height a separator takes: the frame's lower and upper edges.
    i16 SeparatorHeight() const;
    i16 ItemHeight(const TMenuItem* item) const;
    bool Selectable(u32 index);
    void Step(i32 step);
    // The last thing a handler does: the target may delete the menu.
    void Answer(u32 code, uintptr_t param1);
    void ChooseCurrent();

    CList m_Items{&CUIMenu::ReleaseItem, static_cast<u32>(offsetof(TMenuItem, pNext))};
    CBitmap* m_pFrame = nullptr;
    CBitmap* m_pMarker = nullptr;
    CBitmap* m_pCheck = nullptr;
    CFont* m_pFont = nullptr;
    i16 m_nLeftWidth = 0;
    i16 m_nMidWidth = 0;
    i16 m_nTopHeight = 0;
    i16 m_nMidHeight = 0;
    i16 m_nCheckWidth = 0;
    u32 m_dwTargetWindowId;
    CWindow* m_pTargetWindow = nullptr;
    u32 m_dwTransparent = 0xFFFFFFFF;
    TColorRec m_clrSelText{};
    TColorRec m_clrSelBk{};
    TColorRec m_clrText{};
    TColorRec m_clrDisabled{};
    u32 m_dwCurrent = 0;
};
