// The installer's own part of the OS window: its screens fill the display,
// it pumps its own messages when idle, keeps keys from the system and asks
// for the damaged area when it has no back buffer to show.
#include "platform/screen.h"
#include "platform/window.h"
#include "srclib/win/winoswnd.h"

void CWinOSWindow::Idle()
{
    if (m_hWnd) {
        PlatMsg m;
        while (PlatPeekMessageFor(&m, m_hWnd)) {
            if (m.message == WM_QUIT) {
                PlatPostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            PlatTranslateMessage(&m);
            PlatDispatchMessage(&m);
        }
    }
    COSWindow::Idle();
}

void CWinOSWindow::PlaceBeforeCreate()
{
    if (RectWidth(m_rcDrawing) <= 0 || RectHeight(m_rcDrawing) <= 0) {
        TRect all = ScreenRect();
        COSWindow::SetPlacement(&all, true);
    }
}

// Alt and Ctrl as they are now; Shift is not told.
u32 CWinOSWindow::Modifiers() const
{
    u32 bits = 0;
    if (PlatGetAsyncKeyState(VK_MENU) & 0x8000)
        bits |= KEYMOD_ALT;
    if (PlatGetAsyncKeyState(VK_CONTROL) & 0x8000)
        bits |= KEYMOD_CTRL;
    return bits;
}

// The installer's windows keep the menu they were made with.
ERR CWinOSWindow::SetVariantProperty(u32, uintptr_t) { return ERR_NOERR; }

bool CWinOSWindow::VariantMessage(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam,
                                  intptr_t* result)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        SendKey(message, wParam);
        *result = 0;
        return true;
    case WM_CHAR:
        SendEvent(EV_CHAR, wParam, Modifiers());
        *result = 0;
        return true;
    case WM_SYSCOMMAND:
        // No switching away from the installer.
        if (wParam == SC_NEXTWINDOW || wParam == SC_PREVWINDOW || wParam == SC_TASKLIST) {
            *result = 0;
            return true;
        }
        break;
    case WM_MOUSEMOVE:
        SendEvent(EV_MOUSEMOVE, EnginePoint(lParam), 0);
        break;
    default:
        return false;
    }
    *result = PlatDefWindowProc(handle, message, wParam, lParam);
    return true;
}

void CWinOSWindow::PaintDrawing(PlatDC* hdc, const PlatPaint& paint)
{
    const TRect& d = m_rcDrawing;
    if (m_pBackBuffer && m_pBackBuffer->HasBits()) {
        CWinDC dc(hdc, &m_rcDrawing);
        dc.DrawBitmap(m_pBackBuffer, d.left, d.top, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
    } else {
        const PlatRect& u = paint.paint;
        u32 p1 = (static_cast<u32>(static_cast<u16>(u.left - d.left)) << 16) | static_cast<u16>(u.top - d.top);
        u32 p2 = (static_cast<u32>(static_cast<u16>(u.right - 1 - d.left)) << 16) |
                 static_cast<u16>(u.bottom - 1 - d.top);
        SendEvent(EV_PAINT, p1, p2);
    }
}
