// The game's own part of the OS window: menus, scroll bars, the pointer
// leaving the window, the application's activation and the drawing area
// framed in black.
#include <cstring>

#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "srclib/core/sysmain.h"
#include "srclib/win/msgheap.h"
#include "srclib/win/winoswnd.h"

namespace {

// One flag for all OS windows: a menu is open, its opening already told.
u32 s_bMenuOpen = 0;

}  // namespace

// Leaving is found by polling. While the state is 1 and no pointer position can be had, the state
// drops to 0 and a single EV_MOUSELEAVE goes out; the next move or click sets it to 1 again. State
// 2, the capture, is passed over, so a window that holds the capture reports no leaving.
void CWinOSWindow::Idle()
{
    if (m_wMouseState == 1) {
        TPoint pt;
        if (!GetMousePos(&pt)) {
            m_wMouseState = 0;
            SendEvent(EV_MOUSELEAVE, 0, 0);
        }
    }
    COSWindow::Idle();
}

// The game leaves the drawing area as it was set, even when it is empty.
void CWinOSWindow::PlaceBeforeCreate() {}

u32 CWinOSWindow::Modifiers() const
{
    u32 bits = 0;
    // The high bit 0x8000 says the key is down; the mask drops the low toggle bit.
    if (PlatGetKeyState(VK_MENU) & 0x8000)
        bits |= KEYMOD_ALT;
    if (PlatGetKeyState(VK_CONTROL) & 0x8000)
        bits |= KEYMOD_CTRL;
    if (PlatGetKeyState(VK_SHIFT) & 0x8000)
        bits |= KEYMOD_SHIFT;
    return bits;
}

// Only a menu-item property on a window without a menu gives ERR_UNKNOWN. A null item record and
// an unknown id are passed over with ERR_NOERR.
ERR CWinOSWindow::SetVariantProperty(u32 id, uintptr_t value)
{
    switch (id) {
    case OSPROP_MENUNAME: {
        // The window exists: its menu is replaced in place.
        PlatMenu* old = m_hMenu;
        m_hMenu = PlatLoadMenu(g_hInstance, reinterpret_cast<const char*>(value));
        // The new menu is attached before the old one is destroyed, so the window never refers to
        // a destroyed menu.
        PlatSetMenu(m_hWnd, m_hMenu);
        if (old)
            PlatDestroyMenu(old);
        break;
    }
    case OSPROP_ITEMTEXT:
    case OSPROP_ITEMCHECK:
    case OSPROP_ITEMSTATE: {
        if (!m_hMenu)
            return ERR_UNKNOWN;
        const TMenuItemRecord* item = reinterpret_cast<const TMenuItemRecord*>(value);
        if (!item)
            break;
        if (id == OSPROP_ITEMTEXT)
            PlatSetMenuItemText(m_hMenu, item->dwId, item->pszText);
        else if (id == OSPROP_ITEMCHECK)
            PlatCheckMenuItem(m_hMenu, item->dwId, item->dwChecked != 0);
        else
            PlatEnableMenuItem(m_hMenu, item->dwId, item->dwEnabled != 0);
        break;
    }
    case OSPROP_INVALIDATE:
        if (m_hWnd)
            PlatInvalidateRect(m_hWnd, reinterpret_cast<const PlatRect*>(value), false);
        break;
    default:
        break;
    }
    return ERR_NOERR;
}

// True means the message is dealt with and *result is set; false leaves it to the caller with
// *result untouched. Cases that break still go through the platform's default procedure after
// their event, while those that return true themselves keep it from running.
bool CWinOSWindow::VariantMessage(PlatWindow* handle, u32 message, uintptr_t wParam, intptr_t lParam,
                                  intptr_t* result)
{
    switch (message) {
    case WM_MOVE:
        SendEvent(EV_PLACEMENT, 0, 0);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Focus moving within the window itself is no change.
        if (reinterpret_cast<PlatWindow*>(wParam) == handle)
            break;
        return false;
    case WM_ACTIVATEAPP:
        if (LoWord(wParam) == 1 || LoWord(wParam) == 2) {
            // The flag changes before the event is sent, so a handler already sees the new state.
            m_pTerminal->m_bAppActive = 1;
            PlatSetCursor(Terminal()->m_hCursor);
            SendEvent(EV_APPACTIVATE, 0, 0);
        } else {
            m_pTerminal->m_bAppActive = 0;
            SendEvent(EV_APPDEACTIVATE, 0, 0);
        }
        if ((m_dwStyle & 0x1) && m_hWnd) {
            // The 0 sent here becomes 1 in the WM_NCACTIVATE case below, so the frame looks active
            // even after the application has lost activation. The 1 sent with WM_NCPAINT asks for
            // the whole frame.
            PlatSendMessage(m_hWnd, WM_NCACTIVATE, 0, 0);
            PlatSendMessage(m_hWnd, WM_NCPAINT, 1, 0);
        }
        break;
    case WM_NCACTIVATE:
        // The frame is always drawn as active.
        if (m_dwStyle & 0x1)
            wParam = 1;
        break;
    case WM_SYSCOMMAND:
        if (m_bFullScreen && (wParam == SC_NEXTWINDOW || wParam == SC_PREVWINDOW || wParam == SC_MOUSEMENU ||
                              wParam == SC_KEYMENU || wParam == SC_TASKLIST)) {
            *result = 0;
            return true;
        }
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing: 0xF142 becomes 0xF140, SC_SCREENSAVE.
        if (Terminal()->m_bKeepAwake && ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER)) {
            *result = 1;
            return true;
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        Scroll(message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam);
        break;
    case WM_MENUSELECT:
        // A zero lParam with 0xFFFF in the high word means the menu has closed. Other selections
        // come for each item passed over, and the flag lets just the first send EV_MENUOPEN.
        if (lParam == 0 && HiWord(wParam) == 0xFFFF) {
            s_bMenuOpen = 0;
        } else if (!s_bMenuOpen && m_pTerminal->m_pQueue) {
            SendEvent(EV_MENUOPEN, 0, 0);
            s_bMenuOpen = 1;
        }
        break;
    case WM_MOUSEMOVE: {
        if (m_wMouseState == 0)
            m_wMouseState = 1;
        // A flood of moves must not fill the queue ahead of timed work.
        CMsgHeap* q = m_pTerminal->m_pQueue;
        // With a capacity of 100, 49 waiting messages let the move through. At 50 the queue is
        // compacted, and if 50 or more remain the move sends no event, though the default
        // procedure still gets it.
        if (q && 2 * q->GetCount() >= q->m_dwCapacity) {
            q->Compact();
            if (2 * q->GetCount() >= q->m_dwCapacity)
                break;
        }
        SendEvent(EV_MOUSEMOVE, EnginePoint(lParam), 0);
        break;
    }
    default:
        // A click (the left and right button messages are one run) tells of
        // the pointer as a move does.
        if (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK && m_wMouseState == 0)
            m_wMouseState = 1;
        return false;
    }
    *result = PlatDefWindowProc(handle, message, wParam, lParam);
    return true;
}

void CWinOSWindow::PaintDrawing(PlatDC* hdc, const PlatPaint&)
{
    // The drawing rectangle includes its right and bottom edges, while a PlatRect excludes them,
    // hence the + 1. For left 100, top 50, right 739, bottom 529, the bands end at y 50 and x 100
    // and begin again at y 530 and x 740.
    const TRect& d = m_rcDrawing;
    // Black around the drawing area.
    const PlatRect around[4] = {{0, 0, 10000, d.top},
                                {0, d.bottom + 1, 10000, 10000},
                                {0, d.top, d.left, d.bottom + 1},
                                {d.right + 1, d.top, 10000, d.bottom + 1}};
    for (const PlatRect& r : around)
        PlatFillRect(hdc, &r, PlatRGB(0, 0, 0));
    // The last column and row are packed into one word: 640 by 480 gives 639 in the high half and
    // 479 in the low. The event goes out before the copy, so what its handler draws into the back
    // buffer is shown at once, and the window and buffer are tested only afterwards because the
    // handler may change them.
    SendEvent(EV_PAINT, 0, (static_cast<u32>(RectWidth(d) - 1) << 16) | static_cast<u16>(RectHeight(d) - 1));
    if (m_hWnd && m_pBackBuffer && m_pBackBuffer->HasBits()) {
        CWinDC dc(hdc, &m_rcDrawing);
        if (m_pVisibleRects) {
            for (i16 i = 0; i < m_nVisibleRects; ++i) {
                // Visible rectangles count from the drawing area's corner. With the area at 100,
                // 50, one at 10, 20 is read from 10, 20 in the buffer and drawn at 110, 70.
                const TRect& r = m_pVisibleRects[i];
                dc.DrawBitmap(m_pBackBuffer, static_cast<i16>(d.left + r.left), static_cast<i16>(d.top + r.top),
                              RectWidth(r), RectHeight(r), r.left, r.top, NO_TRANSPARENT, TColorMap::None());
            }
        } else {
            dc.DrawBitmap(m_pBackBuffer, d.left, d.top, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
        }
    }
}
