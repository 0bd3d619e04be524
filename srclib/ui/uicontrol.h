// This folder, srclib/ui/, holds controls and dialogs: the control base and
// the dialog, buttons, frames, scroll bars, lists, trees, text, menus,
// templates and ini dialogs. The library's other areas, each a folder of
// srclib/: core/ (memory and pools, and the base every module stands on),
// data/ (tables and containers), files/ (files and mounts), gfx/ (drawing and
// images), win/ (windows and desktop).
//
// The control base and the dialog.
//
// Every control (button, frame, list, scroll bar, text, menu, tree) is a
// CUIControl: a window with an id, the id of the window that hears its
// notifications, a user word, layout weights that keep it in place when its
// dialog is resized, and a callback run when it goes. Controls live in a
// CUIDialog, which re-aligns them on every resize, presses its Esc and Enter
// buttons, can be dragged and resized through its border controls, can get
// an OS window of its own and tells its parent when it closes.
//
// Controls and dialogs talk through the window messages of uimsg.h. A
// control re-aligns itself from the rectangle it had when its dialog last
// took its layout, never from its current one, so resizing back and forth
// accumulates no rounding.
//
// The installer's library names the two classes CControl and CDialog,
// numbers its messages and its disabled bit differently, does not pass mouse
// events on, adds nothing to the key codes it passes on and has no INACTIVE
// test (the values of uivariant.h). Its dialog has no Esc and Enter buttons,
// no OS window of its own and no focus child, takes the focus before it
// tells its children and comes to the front when pressed: what the dialog
// does in one variant only is in uicontrol_game.cpp or uicontrol_setup.cpp.
#pragma once

#include "srclib/ui/uimsg.h"
#include "srclib/win/desktop.h"

// ---- Style bits every control honours (beside the window bits) -----------------
inline constexpr u32 CTL_INACTIVE = 0x100;    // never hit by the mouse: shows but does not react
inline constexpr u32 CTL_DISABLED = kUI.ctlDisabled;  // ignores the user, draws its disabled look
inline constexpr u32 CTL_TABSTOP = 0x400;     // Tab may give it the focus
inline constexpr u32 CTL_PAGEHIDDEN = 0x8000; // hidden because it belongs to another page
// Dialog bits.
inline constexpr u32 DLG_MODAL = 0x400;       // becomes the desktop's modal window when it takes its layout
inline constexpr u32 DLG_OSWINDOW = 0x800;    // has an OS window of its own

// Added to the code of a key or mouse event that a control passes on to its
// parent, so 0x202 arrives as 0x8202.
inline constexpr u32 EV_FORWARDED = kUI.evForwarded;

// Hit codes of CUIDialog::NcHitTest: 0 client area, edge bits (5 is top-left,
// 10 bottom-right), 21 the caption (the whole dialog moves).
inline constexpr i16 HIT_CLIENT = 0;
inline constexpr i16 HIT_LEFT = 1;
inline constexpr i16 HIT_RIGHT = 2;
inline constexpr i16 HIT_TOP = 4;
inline constexpr i16 HIT_BOTTOM = 8;
inline constexpr i16 HIT_CAPTION = 21;

class CUIControl;
using PFNCTLDESTROY = void (*)(CUIControl* control);

// The rectangle a control takes when its dialog goes from oldDlg (the
// dialog's layout rectangle) to newDlg, starting from the control's layout
// rectangle: each axis's change is split by the three weights (margin before,
// size, margin after), in 32-bit integers truncated toward zero.
TRect AlignToDialog(const TRect& layout, const i16 hWeights[3], const i16 vWeights[3], const TRect& newDlg,
                    const TRect& oldDlg);

// ---- CUIControl -------------------------------------------------------------------

class CUIControl : public CWindow {
    DECLARE_CLASS_AS(CUIControl, "CControl", 0x8010000)
public:
    // A null rectangle is the empty one. Weights 0, 0, 1 on both axes keep
    // the control at a fixed distance from the dialog's top-left corner.
    CUIControl(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId, PFNCTLDESTROY destroy);
    // Runs the destroy callback, then the window's destructor deletes the
    // children.
    ~CUIControl() override;

    u32 GetId() override;
    // False with INACTIVE.
    bool HitTest(const TPoint& pt) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    // Both pass the event on to the parent with EV_FORWARDED added.
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // Every notification of every control goes through here. The target is
    // the control's own child with targetId, else a sibling with it, else the
    // parent (always the parent for 0). Delay -1 handles the message at once
    // and answers the result; otherwise it is posted that many milliseconds
    // ahead and 0 is answered.
    virtual uintptr_t Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay);

    void SetId(u32 id) { m_dwId = id; }
    u32 GetTargetId() const { return m_dwTargetId; }
    void SetTargetId(u32 id) { m_dwTargetId = id; }
    uintptr_t GetUserData() const { return m_dwUserData; }
    void SetUserData(uintptr_t data) { m_dwUserData = data; }
    const i16* GetHAlign() const { return m_anHAlign; }
    const i16* GetVAlign() const { return m_anVAlign; }
    // Weights whose sum is 0 cannot split anything: BADPARAMS, and the
    // control keeps the weights it had.
    ERR SetHAlign(i16 left, i16 width, i16 right);
    ERR SetVAlign(i16 top, i16 height, i16 bottom);
    const TRect& GetLayoutRect() const { return m_rcLayout; }
    PFNCTLDESTROY GetDestroyCallback() const { return m_pfnDestroy; }
    void SetDestroyCallback(PFNCTLDESTROY destroy) { m_pfnDestroy = destroy; }

protected:
    // A control made with the empty rectangle takes the size of the picture
    // it is given: a side of length 0 grows right or down to it.
    void GrowEmpty(i16 width, i16 height);

    u32 m_dwId;
    u32 m_dwTargetId;
    uintptr_t m_dwUserData = 0;  // the owner's; may carry a pointer
    i16 m_anHAlign[3] = {0, 0, 1};
    i16 m_anVAlign[3] = {0, 0, 1};
    TRect m_rcLayout;
    PFNCTLDESTROY m_pfnDestroy;
};

// ---- CUIDialog ---------------------------------------------------------------------

class CUIDialog : public CWindow {
    DECLARE_CLASS_AS(CUIDialog, "CDialog", 0x8020000)
public:
    CUIDialog(CWindow* parent, const TRect* rect, u32 style);
    // Writes null through m_ppSelf and stops answering its OS window's hit
    // tests before the children go.
    ~CUIDialog() override;

    // With moveChildren the controls re-align from the layout and plain
    // child windows move by the dialog's offset.
    void SetRect(const TRect* rect, bool redraw, bool moveChildren) override;
    // The dialog itself decides the cursor over its borders.
    CWindow* GetCursor(const TPoint& pt, CCursor** cursor) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    // Moves and resizes the dialog by its borders; passes nothing on.
    void OnMouse(u32 code, const TPoint& pt) override;
    // Esc and Enter released (also as passed on by a control) press the Esc
    // and Enter buttons.
    void OnKey(u32 code, u16 key, u16 ch) override;

    // Called once by the owner when all controls exist: takes the layout,
    // tells every child, becomes modal (MODAL) and gives the focus.
    virtual ERR InitControls();
    // Takes the current rectangles as the layout, the dialog's and its
    // controls'.
    virtual ERR SaveLayout();
    // Asks the parent (MSG_DLGCLOSED); a non-zero answer keeps the dialog
    // and is answered. Otherwise the dialog is deleted, the next MODAL
    // sibling becomes modal and 0 is answered. The dialog must have been
    // made with new.
    virtual uintptr_t Close(u32 result);
#ifndef VARIANT_SETUP
    // Moves the dialog onto a desktop of its own on that OS window, which it
    // fills, answers for its hit tests and creates. BADPARAMS for null,
    // NOTENOUGHMEM when no desktop can be made (the dialog then has no
    // parent).
    virtual ERR AttachOSWindow(COSWindow* osWindow);
#endif
    // The hit code of a desktop point; 0 here. A derived dialog may set the
    // cursor through the second argument.
    virtual i16 NcHitTest(const TPoint* pt, CCursor** cursor);
    // Nothing when no child has the id.
    virtual void ModifyChildStyle(u32 id, u32 set, u32 clear, bool redraw);
    // Clear or set the disabled bit of the child with the id.
    virtual void EnableChild(u32 id);
    virtual void DisableChild(u32 id);
    // The direct child with the id seen as that class, or null.
    virtual void* GetChildOfClass(u32 id, TClassId cls);
    template <class T>
    T* GetChild(u32 id)
    {
        return static_cast<T*>(GetChildOfClass(id, T::s_ClassId));
    }

    // The OS window's hit-test callback: asks the window's owner dialog,
    // with arg as the cursor pointer; 0 without an owner.
    static i32 NcHitTestCallback(COSWindow* osWindow, const TPoint* pt, uintptr_t arg);

    const TRect& GetLayoutRect() const { return m_rcLayout; }
    u16 GetHitCode() const { return m_nHitCode; }
    const TPoint& GetMinSize() const { return m_ptMinSize; }
    const TPoint& GetMaxSize() const { return m_ptMaxSize; }
    void SetMinSize(const TPoint& size) { m_ptMinSize = size; }
    void SetMaxSize(const TPoint& size) { m_ptMaxSize = size; }
    u32 GetFocusId() const { return m_dwFocusId; }
    u32 GetEscId() const { return m_dwEscId; }
    u32 GetEnterId() const { return m_dwEnterId; }
    void SetFocusId(u32 id) { m_dwFocusId = id; }
    void SetEscId(u32 id) { m_dwEscId = id; }
    void SetEnterId(u32 id) { m_dwEnterId = id; }

    // The owner points this at its own pointer to the dialog; the destructor
    // writes null there.
    CUIDialog** m_ppSelf = nullptr;

protected:
    // Sends the message at once to every child, front-most first.
    void TellChildren(u32 code);
    // The Esc or Enter button notifies its target as if clicked.
    void PressButton(u32 id);
    // Takes the current rectangle as the layout and tells the children the
    // dialog is complete.
    void TakeLayout();
    // The close once any OS window of the dialog's own is dealt with.
    uintptr_t CloseInParent(u32 result);

    TRect m_rcLayout;
    u16 m_nHitCode = 0;
    u32 m_dwFocusId = 0;
    u32 m_dwEscId = 0;
    u32 m_dwEnterId = 0;
    // No limits unless a template gives them.
    TPoint m_ptMinSize{0, 0};
    TPoint m_ptMaxSize{32767, 32767};
    TPoint m_ptDrag{0, 0};
};

// The installer's names of the two classes.
using CControl = CUIControl;
using CDialog = CUIDialog;
