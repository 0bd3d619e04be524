// The display and its top-level windows, as the window tree sees them.
//
// COSTerminal is the display of one program: message pump, clock, pointer,
// keyboard, focus, capture, modality and display modes. COSWindow is one
// top-level window with its back buffer, placement, presented region and
// palette. Both turn what happens on the system side into engine events and
// hand them at once to the desktop queue; only window messages wait there.
// The classes here are the base behaviour; a platform display derives from
// them.
#pragma once

#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"
#include "srclib/win/msgheap.h"

class COSWindow;
class CDC;

// ---- Engine event codes ----------------------------------------------------
// A receiver groups them by the code with its low byte cleared.
inline constexpr u32 EV_IDLE = 0x000;       // once per pump pass from every OS window
inline constexpr u32 EV_MOUSEMOVE = 0x101;  // param1: point
inline constexpr u32 EV_LBUTTONDOWN = 0x111;
inline constexpr u32 EV_LBUTTONUP = 0x112;
inline constexpr u32 EV_LBUTTONDBLCLK = 0x113;
inline constexpr u32 EV_RBUTTONDOWN = 0x121;
inline constexpr u32 EV_RBUTTONUP = 0x122;
inline constexpr u32 EV_RBUTTONDBLCLK = 0x123;
inline constexpr u32 EV_KEYDOWN = 0x201;    // param1: virtual key << 16 | the key's character; param2: KEYMOD_*
inline constexpr u32 EV_KEYUP = 0x202;
inline constexpr u32 EV_CHAR = 0x203;       // param1: character code; param2: KEYMOD_*
inline constexpr u32 EV_DISPLAYCHANGE = 0x300;
inline constexpr u32 EV_PAINT = 0x400;      // PackPaintRect
inline constexpr u32 EV_PALETTECHANGED = 0x500;
inline constexpr u32 EV_CLOSE = 0x600;
inline constexpr u32 EV_DEACTIVATE = 0x701;
inline constexpr u32 EV_ACTIVATE = 0x702;
inline constexpr u32 EV_APPDEACTIVATE = 0x703;
inline constexpr u32 EV_APPACTIVATE = 0x704;
inline constexpr u32 EV_COMMAND = 0x800;    // param1: command id
inline constexpr u32 EV_PLACEMENT = 0x900;  // moved, or the drawing area changed
inline constexpr u32 EV_DESTROYED = 0xA00;  // the system window is gone, the object stays
inline constexpr u32 EV_DELETED = 0xB00;    // the OS window object is being deleted
inline constexpr u32 EV_MOUSELEAVE = 0xC00;
inline constexpr u32 EV_SETFOCUS = 0xD00;
inline constexpr u32 EV_KILLFOCUS = 0xE00;
inline constexpr u32 EV_MENUOPEN = 0xF00;
inline constexpr u32 EV_SCROLL = 0x1100;    // param1, param2: horizontal, vertical position

// Modifier bits of the key events.
inline constexpr u32 KEYMOD_ALT = 1;
inline constexpr u32 KEYMOD_CTRL = 2;
inline constexpr u32 KEYMOD_SHIFT = 8;

// Message classes of engine events and window messages.
inline constexpr u16 MSGCLASS_DISPLAY = 8;
inline constexpr u16 MSGCLASS_OSWINDOW = 9;
inline constexpr u16 MSGCLASS_WINDOW = 16;

// Points travel as x in the low and y in the high 16 bits, relative to the
// drawing area's top-left corner.
inline u32 PackPoint(i16 x, i16 y) { return static_cast<u16>(x) | (static_cast<u32>(static_cast<u16>(y)) << 16); }
inline TPoint UnpackPoint(uintptr_t packed)
{
    return TPoint{static_cast<i16>(packed & 0xFFFF), static_cast<i16>((packed >> 16) & 0xFFFF)};
}
// The paint event puts x in the HIGH half: param1 = left << 16 | top,
// param2 = right << 16 | bottom (inclusive).
inline void PackPaintRect(const TRect& r, u32* p1, u32* p2)
{
    *p1 = (static_cast<u32>(static_cast<u16>(r.left)) << 16) | static_cast<u16>(r.top);
    *p2 = (static_cast<u32>(static_cast<u16>(r.right)) << 16) | static_cast<u16>(r.bottom);
}
inline TRect UnpackPaintRect(uintptr_t p1, uintptr_t p2)
{
    return TRect{static_cast<i16>((p1 >> 16) & 0xFFFF), static_cast<i16>(p1 & 0xFFFF),
                 static_cast<i16>((p2 >> 16) & 0xFFFF), static_cast<i16>(p2 & 0xFFFF)};
}

// Counts every display and OS-window event; the sequence number of each.
extern u32 g_dwEventSeq;

// ---- COSTerminal -------------------------------------------------------------

class COSTerminal : public CObject {
public:
    explicit COSTerminal(CMsgHeap* queue);
    // Destroys every OS window, then cancels what the queue holds for the
    // display.
    virtual ~COSTerminal();
    COSTerminal(const COSTerminal&) = delete;
    COSTerminal& operator=(const COSTerminal&) = delete;

    // One pass: every OS window's idle event, then at most 100 due queue
    // messages. 0 means the program is asked to quit.
    virtual int Pump();
    // Builds a display event. Without a record it is processed at once and
    // the result returned; with one the record is only filled.
    virtual uintptr_t SendEvent(u32 code, uintptr_t param1, uintptr_t param2, TMessage* out = nullptr);
    virtual void Quit();
    virtual COSWindow* CreateWindow();
    // Unlinks and deletes a window of this display; others are left alone.
    virtual void DestroyWindow(COSWindow* window);
    virtual COSWindow* WindowAtPoint(const TPoint* screen);
    // The window under the pointer; the pointer's screen position goes to *pt.
    virtual COSWindow* WindowUnderCursor(TPoint* pt);
    virtual void ShowCursor();
    virtual void HideCursor();
    virtual void SetCapture(COSWindow* window);
    virtual CCursor* GetCursor();
    virtual void SetCursor(CCursor* cursor);
    virtual void SetModalWindow(COSWindow* window);
    virtual bool GetKeyState(u32 virtualKey);
    virtual COSWindow* GetFocus();
    virtual void SetFocus(COSWindow* window);
    // Modes are numbered from 1; 0 is no mode.
    virtual i16 GetDisplayMode();
    virtual bool SetDisplayMode(i16 mode);
    // The mode after previous when it exists, else 0; from 0 this walks all.
    virtual i16 NextDisplayMode(i16 previous);
    virtual bool GetDisplayModeInfo(i16 mode, i16* width, i16* height, i16* format);
    // Milliseconds; wraps.
    virtual u32 GetTime();
    virtual void Control(u32 code, uintptr_t param);
    virtual void Reserved(uintptr_t, uintptr_t);

    CMsgHeap* m_pQueue;
    COSWindow* m_pFirstWindow = nullptr;  // newest first
    uintptr_t m_dwEventTarget = 0;
    u16 m_wEventKind = MSGKIND_EVENT;
    COSWindow* m_pModalWindow = nullptr;
    u32 m_bAppActive = 1;

private:
    u32 m_dwIdlePass = 0;
};

// The display mode of at least the size with exactly the format: the last
// one of exactly the size if any, else the first larger one; -1 when none.
i16 FindOSDisplayMode(COSTerminal* display, i16 width, i16 height, i16 format);

// ---- COSWindow ---------------------------------------------------------------

// Asked by a dialog attached to the window where a point of its drawing area
// lies: 0 client, edge bits 1 left, 2 right, 4 top, 8 bottom, 21 caption.
using PFNOSHITTEST = i32 (*)(COSWindow* window, const TPoint* pt, uintptr_t arg);

// The title of an OS window kept in a buffer of its own, as every display
// keeps it. Storing cuts a longer text to fit; reading copies it into the
// caller's buffer, cut to that. Both answer BUFFERTOOSMALL when they cut and
// ERR_UNKNOWN for a null text or an empty buffer.
ERR StoreWindowTitle(char* title, size_t titleSize, const char* text);
ERR ReadWindowTitle(const char* title, char* buffer, u32 size);

class COSWindow : public CObject {
public:
    // Links itself at the head of the display's list.
    explicit COSWindow(COSTerminal* terminal);
    // Must be unlinked already (COSTerminal::DestroyWindow). Tells the
    // receiver with EV_DELETED; the desktop deletes itself on it.
    virtual ~COSWindow();
    COSWindow(const COSWindow&) = delete;
    COSWindow& operator=(const COSWindow&) = delete;

    virtual void Idle();
    virtual uintptr_t SendEvent(u32 code, uintptr_t param1, uintptr_t param2, TMessage* out = nullptr);
    // -1: the display's current format; 0: no back buffer.
    virtual ERR SetBackBuffer(i16 format);
    virtual ERR Create();
    virtual ERR Destroy();
    virtual void ScreenToClient(TPoint* pt);
    virtual void ClientToScreen(TPoint* pt);
    virtual ERR GetTitle(char* buffer, u32 size);
    virtual ERR SetTitle(const char* text);
    // drawingArea: the drawing area at 0, 0; else the window rectangle.
    virtual TRect* GetRect(TRect* out, bool drawingArea);
    virtual ERR SetPlacement(const TRect* rect, bool drawingArea);
    virtual void SetPos(COSWindow* behind, u32 flags);
    virtual ERR SetScrollRange(i16 contentWidth, i16 contentHeight);
    virtual ERR SetScrollPos(i16 x, i16 y);
    // backBuffer: a memory DC on the back buffer; else a DC on the screen
    // whose coordinates are the drawing area's. Null when there is none.
    virtual CDC* GetDC(bool backBuffer);
    // Ends a drawing pass: a back-buffer context presents the rectangles
    // (drawing-area coordinates) through the visible-rectangle list.
    virtual void ReleaseDC(CDC* dc, const TRect* rects, i16 count);
    // Sorts the caller's array.
    virtual ERR SetVisibleRects(TRect* rects, i16 count);
    // count < 0 copies as many as both palettes hold.
    virtual ERR SetPalette(CPalette* palette, u32 firstDst, u32 firstSrc, i32 count);
    virtual ERR GetPalette(CPalette* palette);
    // Fills *pt (client coordinates) even when the answer is false.
    virtual bool GetMousePos(TPoint* pt);
    virtual bool ShowCursor(u32 arg);
    virtual bool HideCursor(u32 arg);
    virtual CCursor* GetCursor();
    virtual void SetCursor(CCursor* cursor);
    virtual ERR SetProperty(u32 id, uintptr_t value);
    virtual ERR GetProperty(u32 id, uintptr_t* value);

    static constexpr i16 MAX_VISIBLE_RECTS = 128;

    COSTerminal* m_pTerminal;
    COSWindow* m_pNext = nullptr;
    u32 m_bFullScreen = 1;
    TRect m_rcDrawing{0, 0, -1, -1};  // client coordinates, inclusive
    TRect m_rcWindow{0, 0, -1, -1};   // screen coordinates; -1 left/top: system default
    CBitmap* m_pBackBuffer = nullptr;
    u32 m_bReleaseBits = 0;           // free the pixel block after every presentation
    uintptr_t m_dwEventTarget = 0;
    u16 m_wEventKind = MSGKIND_EVENT;
    PFNOSHITTEST m_pfnHitTest = nullptr;
    TPoint m_ptMinTrack{0, 0};
    TPoint m_ptMaxTrack{32767, 32767};
    u32 m_dwCreateTime;
    u32 m_dwPresentTime = 0;
    u32 m_dwDrawTime = 0;
    u32 m_dwSysDCStart = 0;
    u32 m_dwBackDCStart = 0;
    void* m_pHitTestOwner = nullptr;
    TRect* m_pVisibleRects = nullptr;  // null: the whole drawing area
    i16 m_nVisibleRects = 0;
    i16 m_nHScrollRange = 0;
    i16 m_nVScrollRange = 0;

private:
    friend class COSTerminal;
    // Copies the pieces to the screen as they are / made disjoint where possible.
    void CopyPieces(CDC* screen, const TRect* pieces, i16 count);
    void PresentPieces(CDC* screen, TRect* pieces, i16 count);
    // Presents a list of at most kMaxGrouped rectangles without a visible
    // list, each group of touching rectangles as the bands of its union.
    void PresentGroups(CDC* screen, const TRect* rects, i16 count);
    static constexpr i16 kMaxGrouped = 64;
    u32 m_dwIdlePass = 0;
};
