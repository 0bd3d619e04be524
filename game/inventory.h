// The inventory window: the items the child has collected, a row of
// pictures over the view. A click picks an item, which then follows the
// pointer (a drag image of the window's own) and, when the window closes,
// becomes the game cursor, so that a click on a hot spot runs the hot
// spot's "OnCombine" with it. A click on a second item while one is picked
// combines the two: the clicked item's "OnCombine" runs with the picked one.
//
// The window is a dialog from "/Game Interface/Inventory/Inventory.ini";
// its button 0x3001 scrolls back, any other button forward, and its close
// buttons close it. A scroll button is disabled while it has nothing to
// scroll, so that it neither lights up nor takes a press. The template's
// "HandCursor" (in the dialog's own section) names the game cursor shown
// over whatever a click answers in the window (an item's place, a button
// that does something), in place of the pointer or of the picked item's
// picture, as the rooms show it over what answers a click. Item places
// start 110 pixels from its left edge, one every 60 pixels; 7 of them are
// shown at a time. A removed item keeps its place empty.
//
// Messages to the window are posted, not sent, and may arrive after what
// they name has gone: a click's message carries a frame's address, so it
// is acted on only while that frame is still one of the window's children.
#pragma once

#include "game/world.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uiinidlg.h"

class CDragImageWindow;
class CWindowRef;

inline constexpr char INVENTORY_TEMPLATE[] = "/Game Interface/Inventory/Inventory.ini";

// Window messages: show an added item (param1 the script address of its
// TInvItem value; 0 closes the window), and a frame was clicked (param1 the
// frame, param2 1 to pick it, 0 to put it back).
inline constexpr u32 MSG_INV_ADDED = 0x160007BC;
inline constexpr u32 MSG_INV_FRAMECLICK = 0x160007BD;
// The button that scrolls back; any other scrolls forward.
inline constexpr u32 INV_SCROLL_BACK_ID = 0x3001;

// Layout of the item places, from the window's corner.
inline constexpr i16 INV_FIRST_X = 110;
inline constexpr i16 INV_STEP_X = 60;
inline constexpr i16 INV_TOP = 15;
inline constexpr i16 INV_END_X = 530;  // places from here on are not shown
inline constexpr u32 INV_SHOWN = 7;
// An added item shows this long before its "OnAdd", and as long again
// before the window closes.
inline constexpr u32 INV_ADD_SHOW_MS = 1000;
inline constexpr i16 INV_IMAGE_MAX = 500;  // the part of an item's picture shown

// The kinds an item's object is made by: "Inventory Item", a plain world
// object that runs the item's handlers.
extern const TObjectKind g_aInventoryItemKinds[];

// One item's picture in the window.
class CVInvItemFrame : public CUIFrame {
    DECLARE_CLASS(CVInvItemFrame, 0)
public:
    // A visible, transparent frame of the item over the rectangle. The
    // bitmap, locked in the resource cache by the caller, is the frame's
    // from here on: it goes back to the cache with the frame.
    CVInvItemFrame(CWindow* pParent, const TRect* pRect, u32 dwItemId, CBitmap* pBitmap);
    ~CVInvItemFrame() override;

    // A place that is not shown draws nothing; a picked item (its picture
    // is under the pointer) is a white outline.
    void Draw(CDC* dc, const TRect* clip) override;
    // Only in a shown place.
    bool HitTest(const TPoint& pt) override;
    // A left press asks the window (later, through the queue) to pick the
    // item, or to put it back when it is picked.
    void OnMouse(u32 code, const TPoint& pt) override;

    u32 GetItemId() const { return m_dwItemId; }
    u32 IsSelected() const { return m_bSelected; }
    void SetSelected(u32 bSelected) { m_bSelected = bSelected; }
    CBitmap* GetBitmap() const { return m_pBitmap; }
    // Whether the frame's place lies in the shown part of its window.
    bool IsPlaceShown() const;

private:
    u32 m_bSelected = 0;
    u32 m_dwItemId;
};

class CInventoryDialog : public CUIIniDialog {
public:
    // The window on the parent (the root view) for the world's items, with
    // its drag image in front of it on the same desktop: the template
    // loaded, the focus taken, the mouse capture let go, the world's cursor
    // hidden. g_pInventoryWindow points to it while it exists. A template
    // that cannot be loaded is logged and leaves the window without
    // controls.
    CInventoryDialog(CWindow* pParent, CGameWorld* pWorld);
    // With a picked item, a lock of its picture becomes the game cursor;
    // without, the world's cursor comes back (an item's image gives way to
    // the system's pointer).
    ~CInventoryDialog() override;

    // A frame for every item variable whose flags say it is in the
    // inventory, in the order of the variables.
    void AddInventoryItems();
    // The item's frame at the next place. ALLOCFAIL when the item has no
    // container, no "Image" or no such picture. The world's selected item
    // shows as picked.
    ERR AddItem(u32 dwItemId);
    // BADPARAMS for 0 or an item without a frame. The other frames keep
    // their places; a picked item is put down (the world's selected item
    // stays as it is).
    ERR RemoveItem(u32 dwItemId);
    // Picks the item's frame, or puts the picked one back (0 or the picked
    // item), as a click does but without touching the world's selected
    // item. BADPARAMS when no frame shows the item.
    ERR SelectItem(u32 dwItemId);
    // One place back or forward, only when more than 7 places are used and
    // there is room to move.
    void Scroll(i32 bBack);
    // Whether a scroll that way would move the places.
    bool CanScroll(bool bBack) const;

    uintptr_t HandleMessage(TMessage* msg) override;
    // Focus loss closes; Esc puts a picked item back and closes; F2 and I
    // close keeping it.
    void OnKey(u32 code, u16 key, u16 ch) override;
    // The dialog's, then the pointer's look follows what is under it.
    void OnMouse(u32 code, const TPoint& pt) override;
    // Reads the hand cursor's name, then builds the controls.
    ERR LoadObjects(TTmplContext* ctx) override;
    // Whether the pointer shows the hand now.
    bool IsHandShown() const { return m_bHand; }

    u32 GetItemCount() const { return m_dwItemCount; }
    u32 GetFirstVisible() const { return m_dwFirstVisible; }
    CVInvItemFrame* GetSelectedFrame() const { return m_pSelected; }
    // Null when the desktop already took it down.
    CDragImageWindow* GetDragImage() const;
    // The frame that shows the item, or null.
    CVInvItemFrame* FindFrame(u32 dwItemId);
    // Whether the address is one of this window's frames now. Compares
    // addresses only: what a message carries may have been freed.
    CVInvItemFrame* FrameFromAddress(uintptr_t p);

private:
    // The pointer as the window shows it now: the hand over what answers a
    // click, else the picked item's picture, else the world's cursor.
    void ShowPointer();
    // Whether a click at the point does something in the window.
    bool Answers(const TPoint& pt);
    // The scroll buttons enabled while they can scroll, disabled while not,
    // so that they look as they act.
    void UpdateScrollButtons();
    // The hand or not, for the pointer at that point.
    void HoverAt(const TPoint& pt);
    void PutDown();
    // The frame's item combined with the picked one.
    void Combine(CVInvItemFrame* pFrame);
    void OnItemAdded(uintptr_t dwItemRef);
    // The window invalidated and closed; the view takes the keys again.
    void CloseWindow();

    CGameWorld* m_pWorld;
    u32 m_dwItemCount = 0;
    u32 m_dwFirstVisible = 0;
    CVInvItemFrame* m_pSelected = nullptr;
    CWindowRef* m_pDragImage = nullptr;  // watches the window, which the desktop owns
    CBitmap* m_pHand = nullptr;          // locked in the resource cache, or null
    bool m_bHand = false;
};

extern CInventoryDialog* g_pInventoryWindow;

// The world object of an item, made from the item's container and named by
// its variable; the caller runs a handler and releases it. Null without a
// world, a container or a template of the item kind.
CVObject* MakeItemObject(CGameWorld* pWorld, u32 dwItemId);
