// CWinOSWindow: one top-level system window of the display and the window
// procedure that turns its messages into engine events.
//
// The window procedure is entered from the pump and from inside the
// library's own system calls (placement, focus, destruction); the events it
// sends are processed before it returns.
//
// The installer's windows are simpler: no menus, scroll bars or pointer
// tracking, they pump their own messages when idle and paint by asking for
// the damaged area. What only one variant does lives in winoswnd_game.cpp or
// winoswnd_setup.cpp; this file holds what both do alike.
#pragma once

#include "srclib/win/windc.h"
#include "srclib/win/wincursor.h"
#include "srclib/win/winterm.h"

struct PlatPalette;
struct PlatDC;
struct PlatPaint;

DECLARE_ERR(CREATINGWND, "CREATINGWND", 0x12010002)

// Window properties (COSWindow::SetProperty, COSWindow::GetProperty).
inline constexpr u32 OSPROP_STYLE = 0x10001;      // set: takes effect at creation
inline constexpr u32 OSPROP_MENU = 0x10002;       // get: the menu handle
inline constexpr u32 OSPROP_CLASSNAME = 0x20001;  // set: text (copied); get: copied into *value's buffer (64 bytes)
inline constexpr u32 OSPROP_MENUNAME = 0x20002;   // set: menu resource name
inline constexpr u32 OSPROP_EXSTYLE = 0x20003;
inline constexpr u32 OSPROP_HANDLE = 0x20004;     // get: the system window
inline constexpr u32 OSPROP_PARENT = 0x20005;
inline constexpr u32 OSPROP_ITEMTEXT = 0x20007;   // set: TMenuItemRecord*
inline constexpr u32 OSPROP_ITEMCHECK = 0x20008;  // set: TMenuItemRecord*
inline constexpr u32 OSPROP_ITEMSTATE = 0x20009;  // set: TMenuItemRecord*
inline constexpr u32 OSPROP_ICON = 0x20018;       // set: icon resource number (or name)
inline constexpr u32 OSPROP_INVALIDATE = 0x20019; // set: PlatRect* in client coordinates, or null for all

// A menu item, as the menu-item properties take it.
struct TMenuItemRecord {
    u32 dwId;
    u32 dwEnabled;
    u32 dwChecked;
    const char* pszText;
};


class CWinOSWindow : public COSWindow {
public:
    explicit CWinOSWindow(CWinTerminal* terminal);
    ~CWinOSWindow() override;

    void Idle() override;
    ERR Create() override;
    ERR Destroy() override;
    void ScreenToClient(TPoint* pt) override;
    void ClientToScreen(TPoint* pt) override;
    ERR GetTitle(char* buffer, u32 size) override;
    ERR SetTitle(const char* text) override;
    ERR SetPlacement(const TRect* rect, bool drawingArea) override;
    void SetPos(COSWindow* behind, u32 flags) override;
    ERR SetScrollRange(i16 contentWidth, i16 contentHeight) override;
    ERR SetScrollPos(i16 x, i16 y) override;
    CDC* GetDC(bool backBuffer) override;
    void ReleaseDC(CDC* dc, const TRect* rects, i16 count) override;
    ERR SetPalette(CPalette* palette, u32 firstDst, u32 firstSrc, i32 count) override;
    ERR GetPalette(CPalette* palette) override;
    bool ShowCursor(u32 arg) override;
    bool HideCursor(u32 arg) override;
    CCursor* GetCursor() override;
    void SetCursor(CCursor* cursor) override;
    ERR SetProperty(u32 id, uintptr_t value) override;
    ERR GetProperty(u32 id, uintptr_t* value) override;

    // One message of this window, turned into engine events.
    intptr_t WindowProc(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam);
    // The window's own pointer count (ShowCursor, HideCursor): while it is
    // negative the pointer is hidden over the drawing, where the game draws
    // its own, and nowhere else.
    i32 CursorShowCount() const { return m_nCursorShow; }

    PlatWindow* m_hWnd = nullptr;
    PlatWindow* m_hParent = nullptr;
    PlatPalette* m_hPalette = nullptr;
    PlatCursor* m_hCursor;
    CCursor* m_pCursor = nullptr;
    char m_szTitle[128] = {};
    char m_szClass[64] = {};
    u32 m_dwExStyle = 0;
    u32 m_dwStyle;
    PlatMenu* m_hMenu = nullptr;
    u32 m_dwReserved = 0;
    u16 m_wMouseState = 0;  // 0 pointer not seen over the window, 1 seen, 2 the window holds the capture
    u32 m_bRealized = 0;    // the logical palette was realised while in the foreground

private:
    i32 m_nCursorShow = 0;

    CWinTerminal* Terminal() const { return static_cast<CWinTerminal*>(m_pTerminal); }
    // The whole display, inclusive.
    static TRect ScreenRect();
    // The engine's point of a message's point parameter.
    u32 EnginePoint(intptr_t lParam) const;
    bool IsForeground() const;
    // Selects the logical palette on the context and realises it when that
    // has not happened in the foreground yet.
    void SelectPalette(PlatDC* dc);
    // Unrealises, selects and realises the palette on a window context.
    void RealizeOnWindow();
    void Detach();
    intptr_t Repaint();
    intptr_t HitTest(PlatWindow* handle, uintptr_t wParam, intptr_t lParam);
    void SizeChanged();
    void Scroll(int bar, uintptr_t wParam);
    u32 Modifiers() const;
    void SendKey(u32 message, uintptr_t wParam);

    // Each variant's own part (winoswnd_game.cpp, winoswnd_setup.cpp).
    // Places the window before its system window is made.
    void PlaceBeforeCreate();
    // The properties only one variant knows (the live menu, its items).
    ERR SetVariantProperty(u32 id, uintptr_t value);
    // A message the variant handles its own way: true when done, with the
    // answer in *result; false hands it on to the shared handling.
    bool VariantMessage(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
    // Fills the damaged area between the begin and the end of a paint.
    void PaintDrawing(PlatDC* hdc, const PlatPaint& paint);
};

// The window procedure of the class.
intptr_t OSWndProc(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam);

// Draws on a window's device context, which it does not own. Only bitmap
