// The display and its OS windows on the platform's window system: CWinTerminal
// (window class, message pump, pointer, keys, focus, capture, modality,
// display modes, clock), CWinOSWindow (one top-level system window and the
// window procedure that turns its messages into engine events), CWinDC (a
// CDC that draws on a window's device context and copies bitmaps to the
// screen) and CreateCursorFromBitmap.
//
// The window procedure is entered from the pump and from inside the
// library's own system calls (placement, focus, destruction); the events it
// sends are processed before it returns.
#pragma once

#include "platform/winmsg.h"
#include "srclib/oswnd.h"

struct PlatPalette;
struct PlatCursor;
struct PlatDC;

DECLARE_ERR(REGWNDCLASS, "REGWNDCLASS", 0x12010001)
DECLARE_ERR(CREATINGWND, "CREATINGWND", 0x12010002)

// The class every OS window is made of.
inline constexpr char OSWNDCLASS[] = "OSWndClass";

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

// Commands of COSTerminal::Control.
inline constexpr u32 OSCTL_KEEPAWAKE = 0x2000A;     // parameter not 0: screen saver and power-off refused
inline constexpr u32 OSCTL_COPYRESOURCE = 0x2000B;  // parameter: resource name, zero, file path, zero

class CWinOSWindow;

class CWinTerminal : public COSTerminal {
public:
    // Registers the window class.
    explicit CWinTerminal(CMsgHeap* queue);
    ~CWinTerminal() override;

    // Every waiting message; while a modal OS window is set, mouse messages
    // of other windows are dropped. 0 when the program is asked to quit.
    int Pump() override;
    void Quit() override;
    COSWindow* CreateWindow() override;
    COSWindow* WindowAtPoint(const TPoint* screen) override;
    COSWindow* WindowUnderCursor(TPoint* pt) override;
    void ShowCursor() override;
    void HideCursor() override;
    void SetCapture(COSWindow* window) override;
    CCursor* GetCursor() override;
    void SetCursor(CCursor* cursor) override;
    void SetModalWindow(COSWindow* window) override;
    bool GetKeyState(u32 virtualKey) override;
    COSWindow* GetFocus() override;
    void SetFocus(COSWindow* window) override;
    i16 GetDisplayMode() override;
    bool SetDisplayMode(i16 mode) override;
    i16 NextDisplayMode(i16 previous) override;
    bool GetDisplayModeInfo(i16 mode, i16* width, i16* height, i16* format) override;
    u32 GetTime() override;
    void Control(u32 code, uintptr_t param) override;

    // The display's OS window of that system window; null for none.
    CWinOSWindow* FindWindow(PlatWindow* handle);

    u32 m_dwStartTick;
    u32 m_dwReserved = 0;
    u32 m_bKeepAwake = 0;
    CCursor* m_pCursor = nullptr;
    PlatCursor* m_hCursor;
    PlatMsg m_msg;  // the record the pump fills
};

extern CWinTerminal* g_pWinTerminal;

// The display on the queue; null when memory runs out.
CWinTerminal* CreateWinTerminal(CMsgHeap* queue);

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
    CWinTerminal* Terminal() const { return static_cast<CWinTerminal*>(m_pTerminal); }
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
};

// The window procedure of the class.
intptr_t OSWndProc(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam);

// Draws on a window's device context, which it does not own. Only bitmap
// copies are clipped.
class CWinDC : public CDC {
public:
    // Clip and bounds are the rectangle; the origin 0, 0.
    CWinDC(PlatDC* dc, const TRect* rect);

    void SetPixel(i16 x, i16 y, u32 pixel) override;
    void Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern) override;
    void FillRect(const TRect* r, u32 pixel) override;
    // The transparent colour and the colour map are not used; an 8-bit
    // bitmap shows through the context's palette, index for index.
    void DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32 transparent,
                    TColorMap map) override;

    PlatDC* m_hDC;
};

// A system pointer shape from an 8-bit cursor bitmap: value 0 black, the
// transparent value shows the screen, any other value white. The shape has
// the bitmap's size. The standard arrow for a null cursor, a cursor without
// bitmap or a bitmap that is not 8 bits a pixel; null when the system cannot
// make the shape.
PlatCursor* CreateCursorFromBitmap(CCursor* cursor);
