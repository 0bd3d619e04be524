/*
 * Runs one top-level system window: it makes and places it, lends out its device context, keeps
 * its palette, pointer and scroll bars, and turns its messages into engine events. OSWndProc finds
 * the object through window word 0 and hands the message to WindowProc, which asks VariantMessage
 * first. Many system calls here send messages straight back into WindowProc, so m_hWnd can become
 * null in the middle of a method and is tested again after such calls. Detach cuts the tie between
 * object and system window. m_rcWindow is the outer rectangle, m_rcDrawing the drawing area within
 * the client area.
 */
#include "srclib/win/winoswnd.h"

#include <cstring>
#include <new>

#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/resource.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "srclib/core/sysmain.h"
#include "srclib/win/wheel.h"

namespace {

// Input this much older than its handling has a stamp of another message.
constexpr u32 kMaxInputAgeMs = 10000;

// The logical palette being made: entries past a palette's size keep what
// an earlier one left, black at first.
PlatPaletteEntry s_logPalette[256];

uintptr_t Id(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A system rectangle (right and bottom excluded) from an inclusive one.
PlatRect ToSys(const TRect& r) { return PlatRect{r.left, r.top, r.right + 1, r.bottom + 1}; }
// The inverse of ToSys: a client area from 0 to 640 becomes 0 to 639.
TRect FromSys(const PlatRect& r)
{
    return TRect{static_cast<i16>(r.left), static_cast<i16>(r.top), static_cast<i16>(r.right - 1),
                 static_cast<i16>(r.bottom - 1)};
}

// A resource named by number ("#128") or by a name.
const char* ResourceName(uintptr_t value, char buffer[16])
{
    // Values below 0x10000 cannot be text addresses by the system's convention. The name of a
    // number may lie in the caller's buffer, so that has to live as long as the name is used.
    if (value < 0x10000)
        return PlatResourceNumber(static_cast<u32>(value), buffer);
    return reinterpret_cast<const char*>(value);
}

// Cuts the text to size - 1 characters and ends it with a zero. The size must be at least 1, since
// size - 1 would wrap at 0.
void CopyText(char* dst, size_t size, const char* src)
{
    size_t n = std::strlen(src);
    if (n >= size)
        n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

// ---- CWinOSWindow -------------------------------------------------------------

TRect CWinOSWindow::ScreenRect()
{
    return TRect{0, 0, static_cast<i16>(PlatGetSystemMetrics(SM_CXSCREEN) - 1),
                 static_cast<i16>(PlatGetSystemMetrics(SM_CYSCREEN) - 1)};
}

u32 CWinOSWindow::EnginePoint(intptr_t lParam) const
{
    // The system counts from the client area's corner, the engine from the drawing area's: with
    // the drawing at left 192, a client x of 200 becomes 8. The cast to i16 brings back the sign
    // of points left of or above the client area, so 0xFFFF with left 0 is -1.
    return PackPoint(static_cast<i16>(LoWord(static_cast<uintptr_t>(lParam)) - m_rcDrawing.left),
                     static_cast<i16>(HiWord(static_cast<uintptr_t>(lParam)) - m_rcDrawing.top));
}

intptr_t OSWndProc(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam)
{
    // Create stores the object only once the system window is made, so messages sent during the
    // making get the default handling, as do those after Detach has cleared the word.
    CWinOSWindow* w = reinterpret_cast<CWinOSWindow*>(PlatGetWindowWord(handle, 0));
    if (w)
        return w->WindowProc(handle, message, wParam, lParam);
    return PlatDefWindowProc(handle, message, wParam, lParam);
}

CWinOSWindow::CWinOSWindow(CWinTerminal* terminal)
    : COSWindow(terminal), m_hCursor(PlatLoadArrowCursor()), m_dwStyle(WS_POPUP)
{
    CopyText(m_szClass, sizeof(m_szClass), OSWNDCLASS);
    m_rcDrawing = ScreenRect();
    m_rcWindow = ScreenRect();
}

CWinOSWindow::~CWinOSWindow()
{
    if (m_hPalette) {
        PlatUnrealizePalette(m_hPalette);
        PlatDeletePalette(m_hPalette);
        m_hPalette = nullptr;
    }
    // The WM_DESTROY sent from here leads to Detach, which clears m_hWnd and also m_hMenu if the
    // menu was the window's. A menu left after this with no window therefore still belongs to the
    // object.
    CWinOSWindow::Destroy();
    PlatDestroyCursor(m_hCursor);
    m_hCursor = nullptr;
    // A menu loaded for a window that never came stays with no one.
    if (m_hMenu && !m_hWnd) {
        PlatDestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }
}

ERR CWinOSWindow::Create()
{
    PlaceBeforeCreate();
    if (!m_hWnd) {
        // A new window has realised nothing yet; with 0 here the next SelectPalette in the
        // foreground does it.
        m_bRealized = 0;
        int x = m_rcWindow.left == -1 ? CW_USEDEFAULT : m_rcWindow.left;
        int y = m_rcWindow.top == -1 ? CW_USEDEFAULT : m_rcWindow.top;
        m_hWnd = PlatCreateWindow(m_dwExStyle, m_szClass, m_szTitle, m_dwStyle, x, y, RectWidth(m_rcWindow),
                                  RectHeight(m_rcWindow), m_hParent, m_hMenu, g_hInstance);
        if (!m_hWnd)
            return CREATINGWND;
    }
    // From here on messages reach WindowProc, so the object must be ready for events before the
    // placement below.
    PlatSetWindowWord(m_hWnd, 0, Id(this));
    TRect r = m_rcWindow;
    SetPlacement(&r, false);
    // Placing the window sends messages, and their handling may have closed it. That counts as
    // success, but there is nothing left to show.
    if (!m_hWnd)
        return ERR_NOERR;
    // The count may have changed before there was a window, so its state is brought over now.
    PlatHideCursorOver(m_hWnd, m_nCursorShow < 0);
    PlatShowWindow(m_hWnd, SW_SHOW);
    if (m_hPalette && m_hWnd)
        RealizeOnWindow();
    // A window that was made modal before its system window existed gets the focus and its pointer
    // only now.
    if (m_pTerminal->m_pModalWindow == this) {
        m_pTerminal->SetFocus(this);
        m_pTerminal->SetCursor(GetCursor());
    }
    return ERR_NOERR;
}

ERR CWinOSWindow::Destroy()
{
    // m_hWnd is not cleared here: Detach does that while the system window is being destroyed.
    if (m_hWnd)
        PlatDestroyWindow(m_hWnd);
    return COSWindow::Destroy();
}

void CWinOSWindow::ScreenToClient(TPoint* pt)
{
    PlatPoint p{pt->x, pt->y};
    PlatScreenToClient(m_hWnd, &p);
    // Two steps: the system goes from the screen to the client area, then the drawing area's
    // corner is taken off. ClientToScreen does the same in reverse order.
    pt->x = static_cast<i16>(p.x - m_rcDrawing.left);
    pt->y = static_cast<i16>(p.y - m_rcDrawing.top);
}

void CWinOSWindow::ClientToScreen(TPoint* pt)
{
    PlatPoint p{pt->x + m_rcDrawing.left, pt->y + m_rcDrawing.top};
    PlatClientToScreen(m_hWnd, &p);
    pt->x = static_cast<i16>(p.x);
    pt->y = static_cast<i16>(p.y);
}

ERR CWinOSWindow::GetTitle(char* buffer, u32 size) { return ReadWindowTitle(m_szTitle, buffer, size); }

ERR CWinOSWindow::SetTitle(const char* text)
{
    ERR err = StoreWindowTitle(m_szTitle, sizeof(m_szTitle), text);
    if (text && m_hWnd)
        PlatSetWindowText(m_hWnd, m_szTitle);
    return err;
}

// With drawingArea the rectangle is the wanted drawing on the screen, and the outer window is
// worked out by adding frame and menu; 100, 100, 739, 579 gives a drawing of 0, 0, 639, 479.
// Without it the rectangle is the outer window itself. Once a system window exists, the client
// area it really got decides the drawing.
ERR CWinOSWindow::SetPlacement(const TRect* rect, bool drawingArea)
{
    // Worked on as a copy, because a WM_SIZE sent while the window is being moved enters
    // SizeChanged, which in full screen rewrites m_rcDrawing itself.
    TRect drawing = m_rcDrawing;
    if (drawingArea) {
        drawing = *rect;
        OffsetRect(&drawing, static_cast<i16>(-rect->left), static_cast<i16>(-rect->top));
        PlatRect outer = ToSys(m_bFullScreen ? ScreenRect() : *rect);
        PlatAdjustWindowRect(&outer, m_dwStyle, m_hMenu != nullptr, m_dwExStyle);
        m_rcWindow = FromSys(outer);
        // A left or top of -1 stays the system's default position.
        if (rect->left == -1)
            OffsetRect(&m_rcWindow, static_cast<i16>(-1 - m_rcWindow.left), 0);
        if (rect->top == -1)
            OffsetRect(&m_rcWindow, 0, static_cast<i16>(-1 - m_rcWindow.top));
    } else {
        m_rcWindow = m_bFullScreen ? ScreenRect() : *rect;
    }
    if (m_hWnd) {
        PlatSetWindowPos(m_hWnd, nullptr, m_rcWindow.left, m_rcWindow.top, RectWidth(m_rcWindow),
                         RectHeight(m_rcWindow), SWP_NOZORDER | SWP_NOACTIVATE);
        // The move above may have ended the window through its messages, so the handle is looked
        // at again.
        if (m_hWnd && (m_dwExStyle & WS_EX_TOPMOST))
            PlatSetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        PlatRect client;
        if (m_hWnd && PlatGetClientRect(m_hWnd, &client)) {
            if (m_bFullScreen) {
                // The drawing area keeps its size, centred and cut to the client area.
                i16 w = RectWidth(drawing), h = RectHeight(drawing);
                // A drawing 640 wide in a client area of 1024 starts at 192. If the client area is
                // the smaller one, left comes out negative and the cut below brings it back to the
                // edge.
                i16 left = static_cast<i16>((client.Width() - w) / 2);
                i16 top = static_cast<i16>((client.Height() - h) / 2);
                SetRectWH(&drawing, left, top, w, h);
                TRect c = FromSys(client);
                TRect cut = drawing;
                IntersectRect(&drawing, cut, c);
            } else {
                drawing = FromSys(client);
            }
        }
    }
    return COSWindow::SetPlacement(&drawing, true);
}

void CWinOSWindow::SetPos(COSWindow* behind, u32)
{
    if (!m_hWnd)
        return;
    // A window that is null or not one of the terminal's own gives no b, and this window then goes
    // to the top.
    CWinOSWindow* b = Terminal()->OwnWindow(behind);
    PlatWindow* after = b ? b->m_hWnd : HWND_TOP;
    PlatSetWindowPos(m_hWnd, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

ERR CWinOSWindow::SetScrollRange(i16 contentWidth, i16 contentHeight)
{
    int h = contentWidth - RectWidth(m_rcDrawing);
    int v = contentHeight - RectHeight(m_rcDrawing);
    if (h <= 0)
        h = 0;
    if (v <= 0)
        v = 0;
    // A bar already shown has taken its room from the other direction.
    if (m_nHScrollRange > 0)
        v -= PlatGetSystemMetrics(SM_CYHSCROLL);
    if (m_nVScrollRange > 0)
        h -= PlatGetSystemMetrics(SM_CXVSCROLL);
    // Each bar shown narrows the other direction by its thickness. With bars 17 thick, content of
    // 800 x 600 in a drawing of 640 x 480 gives 160 and 120, then 177 and 137. On the next call
    // the drawing is 623 x 463, and taking the 17 off above before adding it here leads to the
    // same ranges.
    if (h > 0)
        v += PlatGetSystemMetrics(SM_CYHSCROLL);
    if (v > 0)
        h += PlatGetSystemMetrics(SM_CXVSCROLL);
    // Nothing is stored without a system window, so the two range fields keep telling which bars
    // are really shown.
    if (!m_hWnd)
        return ERR_NOERR;
    // A bar is switched only when its state changes. Doing so resizes the client area and may send
    // WM_SIZE, hence the handle tests that follow.
    if ((h > 0) != (m_nHScrollRange > 0))
        PlatShowScrollBar(m_hWnd, SB_HORZ, h > 0);
    if (m_hWnd && (v > 0) != (m_nVScrollRange > 0))
        PlatShowScrollBar(m_hWnd, SB_VERT, v > 0);
    m_nHScrollRange = static_cast<i16>(h);
    m_nVScrollRange = static_cast<i16>(v);
    if (m_hWnd && h > 0)
        PlatSetScrollRange(m_hWnd, SB_HORZ, 0, h, true);
    if (m_hWnd && v > 0)
        PlatSetScrollRange(m_hWnd, SB_VERT, 0, v, true);
    return ERR_NOERR;
}

// Only moves the thumbs. EV_SCROLL is sent from Scroll, for moves the user makes.
ERR CWinOSWindow::SetScrollPos(i16 x, i16 y)
{
    if (m_hWnd) {
        PlatSetScrollPos(m_hWnd, SB_HORZ, x, true);
        PlatSetScrollPos(m_hWnd, SB_VERT, y, true);
    }
    return ERR_NOERR;
}

bool CWinOSWindow::IsForeground() const { return m_hWnd && PlatGetForegroundWindow() == m_hWnd; }

void CWinOSWindow::SelectPalette(PlatDC* dc)
{
    if (!m_hPalette)
        return;
    PlatSelectPalette(dc, m_hPalette, false);
    // In the background the palette is selected but not realised, and m_bRealized stays 0, so a
    // later call in the foreground tries again.
    if (!m_bRealized && IsForeground()) {
        PlatRealizePalette(dc);
        m_bRealized = 1;
    }
}

void CWinOSWindow::RealizeOnWindow()
{
    PlatDC* dc = PlatGetDC(m_hWnd);
    if (!dc)
        return;
    // Realises whatever the flag says, but sets the flag only in the foreground. It does not
    // unrealise the palette: callers that want the colours mapped afresh do so before calling.
    PlatSelectPalette(dc, m_hPalette, false);
    PlatRealizePalette(dc);
    m_bRealized = IsForeground() ? 1 : 0;
    PlatReleaseDC(m_hWnd, dc);
}

CDC* CWinOSWindow::GetDC(bool backBuffer)
{
    // The base class may have a context of its own to give, and that one is used first. Only
    // without it is the system's context taken, which has to come back through ReleaseDC.
    if (CDC* dc = COSWindow::GetDC(backBuffer))
        return dc;
    if (!m_hWnd)
        return nullptr;
    PlatDC* hdc = PlatGetDC(m_hWnd);
    if (!hdc)
        return nullptr;
    SelectPalette(hdc);
    CWinDC* dc = new (std::nothrow) CWinDC(hdc, &m_rcDrawing);
    if (!dc) {
        PlatReleaseDC(m_hWnd, hdc);
        return nullptr;
    }
    // Moves 0, 0 to the drawing area's corner, so callers draw alike whether or not the drawing is
    // centred in the client area.
    dc->OffsetOrigin(m_rcDrawing.left, m_rcDrawing.top);
    // ReleaseDC adds the time from here on to m_dwPresentTime: taken at 1000 and released at 1012,
    // it adds 12.
    m_dwSysDCStart = m_pTerminal->GetTime();
    return dc;
}

void CWinOSWindow::ReleaseDC(CDC* dc, const TRect* rects, i16 count)
{
    if (dc && !dc->GetBitmap()) {
        // A context without bitmap is the system context GetDC made: the
        // contexts a window is given back are its own.
        CWinDC* w = static_cast<CWinDC*>(dc);
        PlatReleaseDC(m_hWnd, w->m_hDC);
        // The handle is cleared before the base class gets the context, so nothing there can draw
        // on a system context already given back.
        w->m_hDC = nullptr;
        m_dwPresentTime += m_pTerminal->GetTime() - m_dwSysDCStart;
    }
    COSWindow::ReleaseDC(dc, rects, count);
}

// The range arguments are ignored: the whole palette is taken from entry 0, at most 256 colours,
// and the base class is told 0, 0, -1. A null palette only drops the logical palette and does not
// reach the base class.
ERR CWinOSWindow::SetPalette(CPalette* palette, u32, u32, i32)
{
    if (!palette) {
        if (m_hPalette) {
            PlatUnrealizePalette(m_hPalette);
            PlatDeletePalette(m_hPalette);
            m_hPalette = nullptr;
        }
        return ERR_NOERR;
    }
    if (!palette->m_hColors)
        return ERR_UNKNOWN;
    u32 n = palette->GetCount() < 256 ? palette->GetCount() : 256;
    for (u32 i = 0; i < n; ++i) {
        TColorRec c;
        palette->GetEntry(i, &c);
        s_logPalette[i] = PlatPaletteEntry{c.red, c.green, c.blue, 0};
    }
    // The old palette goes just before the new one is made, and the window then realises the new
    // one at once, without waiting for the next paint.
    if (m_hPalette) {
        PlatUnrealizePalette(m_hPalette);
        PlatDeletePalette(m_hPalette);
    }
    m_hPalette = PlatCreatePalette(s_logPalette, 256);
    if (m_hWnd && m_hPalette)
        RealizeOnWindow();
    return COSWindow::SetPalette(palette, 0, 0, -1);
}

ERR CWinOSWindow::GetPalette(CPalette* palette)
{
    if (!palette || palette->SetSize(256) != ERR_NOERR)
        return ERR_UNKNOWN;
    PlatPaletteEntry entries[256];
    if (m_hPalette) {
        PlatGetPaletteEntries(m_hPalette, 0, 256, entries);
    } else {
        // With no palette of its own the window reports the screen's, which only a palette device
        // has. The context is given back before the failure return as well.
        PlatDC* screen = PlatGetDC(nullptr);
        bool paletteDevice = (PlatGetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) != 0;
        if (paletteDevice)
            PlatGetSystemPaletteEntries(screen, 0, 256, entries);
        PlatReleaseDC(nullptr, screen);
        if (!paletteDevice)
            return ERR_UNKNOWN;
    }
    for (u32 i = 0; i < 256; ++i) {
        TColorRec c;
        // Read first, so that only the three colours of the entry are replaced.
        palette->GetEntry(i, &c);
        c.blue = entries[i].blue;
        c.green = entries[i].green;
        c.red = entries[i].red;
        palette->SetEntry(i, &c);
    }
    return ERR_NOERR;
}

// The window hides the pointer only where it draws its own: over its menu
// strip, an open menu, the bars around a picture shown scaled and the other
// windows (the tool's palettes) the user keeps a pointer to aim with.
bool CWinOSWindow::ShowCursor(u32)
{
    ++m_nCursorShow;
    PlatHideCursorOver(m_hWnd, m_nCursorShow < 0);
    return true;
}

bool CWinOSWindow::HideCursor(u32)
{
    // Calls nest: from 0, two hides give -2 and it takes two ShowCursor calls to bring the pointer
    // back. A ShowCursor too many gives 1, and the next hide then leaves the pointer visible.
    --m_nCursorShow;
    PlatHideCursorOver(m_hWnd, m_nCursorShow < 0);
    return true;
}

CCursor* CWinOSWindow::GetCursor() { return m_pCursor; }

void CWinOSWindow::SetCursor(CCursor* cursor)
{
    ShowCursorShape(cursor, &m_pCursor, &m_hCursor);
}

// Style, extended style, class name and parent are only stored and do not change a system window
// already made. The two styles are also read by SetPlacement to work out the frame, so they should
// be set before it.
ERR CWinOSWindow::SetProperty(u32 id, uintptr_t value)
{
    switch (id) {
    case OSPROP_STYLE:
        m_dwStyle = static_cast<u32>(value);
        break;
    case OSPROP_CLASSNAME:
        if (value)
            CopyText(m_szClass, sizeof(m_szClass), reinterpret_cast<const char*>(value));
        break;
    case OSPROP_MENUNAME: {
        const char* name = reinterpret_cast<const char*>(value);
        if (!m_hWnd) {
            // Not yet any window's: the one loaded before is given back.
            if (m_hMenu)
                PlatDestroyMenu(m_hMenu);
            m_hMenu = PlatLoadMenu(g_hInstance, name);
            break;
        }
        // A live window's menu is exchanged by the variant's own code.
        return SetVariantProperty(id, value);
    }
    case OSPROP_EXSTYLE:
        m_dwExStyle = static_cast<u32>(value);
        break;
    case OSPROP_PARENT:
        m_hParent = reinterpret_cast<PlatWindow*>(value);
        break;
    case OSPROP_ICON:
        // Without a system window the icon is not remembered, so it has to be set after Create.
        if (m_hWnd) {
            char buf[16];
            PlatSetWindowIcon(m_hWnd, PlatLoadIcon(g_hInstance, ResourceName(value, buf)));
        }
        break;
    default:
        return SetVariantProperty(id, value);
    }
    return ERR_NOERR;
}

ERR CWinOSWindow::GetProperty(u32 id, uintptr_t* value)
{
    // Neither a null value nor an unknown id is an error; for an unknown id *value stays as it
    // was.
    if (!value)
        return ERR_NOERR;
    switch (id) {
    case OSPROP_STYLE: *value = m_dwStyle; break;
    case OSPROP_MENU: *value = Id(m_hMenu); break;
    case OSPROP_CLASSNAME:
        // Here *value goes in as well: the caller puts the address of its buffer there, with room
        // for the whole class name and its ending zero. A zero skips the copy.
        if (*value)
            std::memcpy(reinterpret_cast<char*>(*value), m_szClass, std::strlen(m_szClass) + 1);
        break;
    case OSPROP_EXSTYLE: *value = m_dwExStyle; break;
    case OSPROP_HANDLE: *value = Id(m_hWnd); break;
    case OSPROP_PARENT: *value = Id(m_hParent); break;
    default: break;
    }
    return ERR_NOERR;
}

// ---- The window procedure -------------------------------------------------------

void CWinOSWindow::Detach()
{
    if (m_hWnd) {
        // The system window may live on for a while, so its procedure goes back to the default one
        // and its word to 0. Later messages then cannot reach an object that may be gone.
        PlatSetWindowProc(m_hWnd, PlatDefWindowProc);
        PlatSetWindowWord(m_hWnd, 0, 0);
        // The system destroys a window's menu with the window.
        if (m_hMenu && PlatGetMenu(m_hWnd) == m_hMenu)
            m_hMenu = nullptr;
    }
    m_hWnd = nullptr;
}

// A case that breaks still goes on to the default procedure at the end; one that returns has given
// the final answer. Key messages break for this reason, so that the system's own keys keep
// working.
intptr_t CWinOSWindow::WindowProc(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam)
{
    // The variant's own messages first; what it leaves goes on to the ones
    // both variants handle alike.
    intptr_t result = 0;
    if (VariantMessage(handle, message, wParam, lParam, &result))
        return result;
    // Worked out for every message but meaningful only for those whose lParam is a client point.
    // The wheel and the hit test carry screen points and convert them themselves.
    const u32 point = EnginePoint(lParam);
    switch (message) {
    case WM_DESTROY:
        Detach();
        break;
    case WM_SIZE:
        if (m_hWnd)
            SizeChanged();
        break;
    case WM_ACTIVATE:
        if (LoWord(wParam) == WA_ACTIVE || LoWord(wParam) == WA_CLICKACTIVE)
            SendEvent(EV_ACTIVATE, 0, 0);
        else if (LoWord(wParam) == WA_INACTIVE)
            SendEvent(EV_DEACTIVATE, 0, 0);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        SendEvent(message == WM_SETFOCUS ? EV_SETFOCUS : EV_KILLFOCUS, 0, 0);
        return 0;
    case WM_PAINT:
        return Repaint();
    case WM_CLOSE: {
        uintptr_t result = SendEvent(EV_CLOSE, 0, 0);
        // An answer of 0 refuses the close and the window stays. Otherwise the object lets go
        // first, and the default procedure below then destroys the system window.
        if (!result)
            return 0;
        Detach();
        break;
    }
    case WM_ERASEBKGND:
        // Tells the system the background is done, so it does not clear the area before Repaint
        // fills it.
        return 1;
    case WM_GETMINMAXINFO: {
        intptr_t r = PlatDefWindowProc(handle, message, wParam, lParam);
        PlatMinMaxInfo* mmi = reinterpret_cast<PlatMinMaxInfo*>(lParam);
        if (mmi) {
            // The default limits are filled in above first; -1, -1 leaves them as they are.
            if (m_ptMinTrack.x != -1 || m_ptMinTrack.y != -1)
                mmi->minTrackSize = PlatPoint{m_ptMinTrack.x, m_ptMinTrack.y};
            if (m_ptMaxTrack.x != -1 || m_ptMaxTrack.y != -1)
                mmi->maxTrackSize = PlatPoint{m_ptMaxTrack.x, m_ptMaxTrack.y};
        }
        (void)r;
        return 0;
    }
    case WM_DISPLAYCHANGE:
        SendEvent(EV_DISPLAYCHANGE, 0, 0);
        break;
    case WM_NCHITTEST:
        return HitTest(handle, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        SendKey(message, wParam);
        break;
    case WM_CHAR:
        SendEvent(EV_CHAR, wParam, Modifiers());
        break;
    case WM_COMMAND:
        SendEvent(EV_COMMAND, LoWord(wParam), 0);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: {
        // Indexed by the distance from WM_LBUTTONDOWN, so the order must follow the six
        // consecutive message codes: WM_RBUTTONDOWN is 3 further on.
        static const u32 kEvents[6] = {EV_LBUTTONDOWN, EV_LBUTTONUP, EV_LBUTTONDBLCLK,
                                       EV_RBUTTONDOWN, EV_RBUTTONUP, EV_RBUTTONDBLCLK};
        // Stamped with the time the user pressed, which a busy program
        // takes late: the desktop measures a burst of clicks by it. A stamp
        // of no message dispatched now (a call from within) is not taken.
        TMessage m;
        SendEvent(kEvents[message - WM_LBUTTONDOWN], point, 0, &m);
        const u32 made = PlatGetMessageTime();
        // The difference is unsigned: 5000 - 4800 is 200 and the stamp is taken, while a stamp of
        // 5001 wraps to a huge value and is refused.
        if (m.dwTime - made <= kMaxInputAgeMs)
            m.dwTime = made;
        if (CMsgHeap* q = m_pTerminal->m_pQueue)
            q->Process(&m);
        break;
    }
    case WM_MOUSEWHEEL: {
        // The system gives the wheel at the pointer's place on the screen,
        // in steps of 120 a notch; each notch is one event.
        PlatPoint p{static_cast<i16>(LoWord(static_cast<uintptr_t>(lParam))),
                    static_cast<i16>(HiWord(static_cast<uintptr_t>(lParam)))};
        PlatScreenToClient(handle, &p);
        // Packed again the way a message carries it, so EnginePoint can take off the drawing
        // area's corner.
        const u32 at = EnginePoint(PackPointParam(p.x, p.y));
        const i32 delta = static_cast<i16>(HiWord(wParam));
        // A delta of 240 gives 2 events and -120 gives one down. Less than a notch still counts as
        // one, so 30 gives 1; the rest of 150 is dropped, not saved for the next message. The test
        // of delta in the loop keeps 0 from sending anything.
        const i32 notches = delta / 120 ? delta / 120 : (delta > 0 ? 1 : -1);
        for (i32 i = 0; delta && i < (notches < 0 ? -notches : notches); ++i)
            SendEvent(notches > 0 ? EV_WHEELUP : EV_WHEELDOWN, at, 0);
        return 0;
    }
    case WM_QUERYNEWPALETTE:
        if (m_hWnd && m_hPalette) {
            // Unrealising makes the system map the colours anew, and the pixels on the screen must
            // then be drawn again to match.
            PlatUnrealizePalette(m_hPalette);
            RealizeOnWindow();
            PlatInvalidateRect(m_hWnd, nullptr, false);
        }
        break;
    case WM_PALETTECHANGED:
        // wParam names the window that changed the system palette. Answering its own change would
        // make the window realise again and set off the next message, without end.
        if (reinterpret_cast<PlatWindow*>(wParam) != handle && m_hWnd && m_hPalette) {
            PlatUnrealizePalette(m_hPalette);
            RealizeOnWindow();
            if (m_pBackBuffer && m_pBackBuffer->GetPalette())
                CWinOSWindow::SetPalette(m_pBackBuffer->GetPalette(), 0, 0, -1);
            m_bRealized = IsForeground() ? 1 : 0;
            if (m_hWnd)
                PlatInvalidateRect(m_hWnd, nullptr, false);
        }
        break;
    default:
        break;
    }
    return PlatDefWindowProc(handle, message, wParam, lParam);
}

void CWinOSWindow::SendKey(u32 message, uintptr_t wParam)
{
    bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    // The key code goes in the upper half and its character in the lower: key 0x41 with character
    // 0x41 gives 0x00410041.
    u32 p1 = static_cast<u32>(wParam << 16) | (PlatMapVirtualKeyToChar(static_cast<u32>(wParam)) & 0xFFFF);
    SendEvent(down ? EV_KEYDOWN : EV_KEYUP, p1, Modifiers());
}

intptr_t CWinOSWindow::HitTest(PlatWindow* handle, uintptr_t wParam, intptr_t lParam)
{
    // Under a modal window of the display the others ignore the mouse.
    COSWindow* modal = m_pTerminal->m_pModalWindow;
    if (modal && modal != this)
        return HTNOWHERE;
    intptr_t r = PlatDefWindowProc(handle, WM_NCHITTEST, wParam, lParam);
    // The callback is asked only about the client area, with the point in drawing coordinates;
    // frame, menu and bars keep the system's answer.
    if (m_pfnHitTest && r == HTCLIENT) {
        TPoint pt{static_cast<i16>(ParamX(lParam)), static_cast<i16>(ParamY(lParam))};
        ScreenToClient(&pt);
        // Edges add up: 1 left, 2 right, 4 top, 8 bottom, so 5 is the top left corner and 10 the
        // bottom right. With these and 21, the caption, the system does the sizing or moving
        // itself.
        switch (m_pfnHitTest(this, &pt, 0)) {
        case 1: return HTLEFT;
        case 2: return HTRIGHT;
        case 4: return HTTOP;
        case 5: return HTTOPLEFT;
        case 6: return HTTOPRIGHT;
        case 8: return HTBOTTOM;
        case 9: return HTBOTTOMLEFT;
        case 10: return HTBOTTOMRIGHT;
        case 21: return HTCAPTION;
        default:
            PlatSetCursor(m_hCursor);
            return HTCLIENT;
        }
    }
    // The class has no pointer of its own: the window keeps its shape here.
    if (r == HTCLIENT)
        PlatSetCursor(m_hCursor);
    return r;
}

intptr_t CWinOSWindow::Repaint()
{
    PlatPaint paint;
    PlatDC* hdc = PlatBeginPaint(m_hWnd, &paint);
    if (!hdc) {
        PlatEndPaint(m_hWnd, &paint);
        return 1;
    }
    // The palette has to be on the context before the variant draws, or the indices would show
    // through another one.
    SelectPalette(hdc);
    PaintDrawing(hdc, paint);
    PlatEndPaint(m_hWnd, &paint);
    return 1;
}

void CWinOSWindow::SizeChanged()
{
    PlatRect wr, client;
    PlatGetWindowRect(m_hWnd, &wr);
    PlatGetClientRect(m_hWnd, &client);
    m_rcWindow = FromSys(wr);
    if (m_bFullScreen) {
        // Moved in place, so that the placement finds no change to tell.
        i16 w = RectWidth(m_rcDrawing), h = RectHeight(m_rcDrawing);
        SetRectWH(&m_rcDrawing, static_cast<i16>((client.Width() - w) / 2), static_cast<i16>((client.Height() - h) / 2),
                  w, h);
        TRect d = m_rcDrawing;
        COSWindow::SetPlacement(&d, true);
    } else {
        // Outside full screen the drawing area is the whole client area.
        TRect d = FromSys(client);
        COSWindow::SetPlacement(&d, true);
    }
}

void CWinOSWindow::Scroll(int bar, uintptr_t wParam)
{
    int lo = 0, hi = 0;
    PlatGetScrollRange(m_hWnd, bar, &lo, &hi);
    int pos = PlatGetScrollPos(m_hWnd, bar);
    int old = pos;
    // A page is what the drawing area shows in that direction. With a range up to 160 and a page
    // of 640, a page down from 0 gives 640 and is held at 160 below.
    int page = bar == SB_HORZ ? RectWidth(m_rcDrawing) : RectHeight(m_rcDrawing);
    switch (LoWord(wParam)) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = static_cast<i16>(HiWord(wParam)); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = hi; break;
    default: break;
    }
    if (pos > hi)
        pos = hi;
    if (pos < 0)
        pos = 0;
    // At either end of the range further moves change nothing and send no event.
    if (pos == old)
        return;
    PlatSetScrollPos(m_hWnd, bar, pos, true);
    int other = PlatGetScrollPos(m_hWnd, bar == SB_HORZ ? SB_VERT : SB_HORZ);
    // Both positions go along, the horizontal one first whichever bar moved, so the receiver need
    // not remember the other.
    if (bar == SB_HORZ)
        SendEvent(EV_SCROLL, static_cast<u32>(pos), static_cast<u32>(other));
    else
        SendEvent(EV_SCROLL, static_cast<u32>(other), static_cast<u32>(pos));
}
