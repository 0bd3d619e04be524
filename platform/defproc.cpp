// The system's handling of a message that a window procedure leaves to it:
// hit tests, the frame's drags, the menu keys, closing and painting.
#include "platform/canvas.h"
#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/present.h"
#include "platform/scrollbar.h"
#include "platform/sysdrag.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

// The tests run from the outside in and the first match wins, so a sizing edge goes before the
// menu strip or a scroll bar that reaches under it. Points are turned from screen to window
// coordinates first.
intptr_t DefaultHitTest(Wnd* w, PlatPoint screen)
{
    int x = screen.x - w->rect.left, y = screen.y - w->rect.top;
    if (x < 0 || y < 0 || x >= w->rect.Width() || y >= w->rect.Height())
        return HTNOWHERE;
    // WS_CAPTION is made of two bits, so it counts as present only when both are set; a window
    // with just one of them still gets the sizing edges.
    bool framed = (w->style & WS_THICKFRAME) && (w->style & WS_CAPTION) != WS_CAPTION;
    if (framed) {
        // A sizing frame the platform draws no border for: the outer four
        // pixels size the window.
        const int edge = 4;
        int code = 0;
        if (x < edge)
            code |= 1;
        if (x >= w->rect.Width() - edge)
            code |= 2;
        if (y < edge)
            code |= 4;
        if (y >= w->rect.Height() - edge)
            code |= 8;
        // Indexed by the edge bits: 1 left, 2 right, 4 top, 8 bottom. A point at x 2, y 1 gives 1
        // + 4 = 5, HTTOPLEFT. Opposite edges together, possible only in a tiny window, give 0 and
        // fall through to the tests below.
        static const intptr_t kEdges[16] = {0,      HTLEFT,         HTRIGHT,     0, HTTOP, HTTOPLEFT, HTTOPRIGHT, 0,
                                            HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT, 0, 0,     0,         0,          0};
        if (kEdges[code])
            return kEdges[code];
    }
    if (y < MenuBarHeight(w))
        return HTMENU;
    if (BarInImage(w, SB_VERT).Contains(x, y))
        return HTVSCROLL;
    if (BarInImage(w, SB_HORZ).Contains(x, y))
        return HTHSCROLL;
    if (ClientInImage(w).Contains(x, y))
        return HTCLIENT;
    return HTNOWHERE;
}

}  // namespace
}  // namespace winimpl

using namespace winimpl;

intptr_t PlatDefWindowProc(PlatWindow* hWnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return 1;
    case WM_CLOSE:
        PlatDestroyWindow(Handle(w));
        return 0;
    case WM_NCHITTEST:
        return DefaultHitTest(w, PlatPoint{ParamX(lParam), ParamY(lParam)});
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        PlatPoint pt{ParamX(lParam), ParamY(lParam)};
        // A press on the menu strip opens the menu; any other press goes to StartDrag with its hit
        // code. A second click goes there only on the scroll bars, so quick repeated clicks keep
        // scrolling while a double click on the frame does nothing here.
        if (wParam == static_cast<uintptr_t>(HTMENU))
            MenuStartMouse(w, pt);
        else if (message == WM_NCLBUTTONDOWN || wParam == static_cast<uintptr_t>(HTVSCROLL) ||
                 wParam == static_cast<uintptr_t>(HTHSCROLL))
            StartDrag(w, static_cast<intptr_t>(wParam), pt);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are not part of its code: 0xF063 is still
        // SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as a message rather than destroying at once, so the window's own procedure can
            // ask or refuse; only if it passes WM_CLOSE on does the window go.
            Send(w, WM_CLOSE, 0, 0);
            break;
        case SC_KEYMENU:
            MenuStartKey(w, static_cast<uint32_t>(lParam));
            break;
        case SC_MOUSEMENU:
            MenuStartMouse(w, PlatPoint{ParamX(lParam), ParamY(lParam)});
            break;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
            NoteScreenSaverDefault();
            break;
        case SC_MINIMIZE:
            PlatShowWindow(Handle(w), SW_MINIMIZE);
            break;
        case SC_RESTORE:
            if (w->sdl)
                SDL_RestoreWindow(w->sdl);
            break;
        default:
            break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (PlatGetKeyState(VK_MENU) & 0x8000))
            Send(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F10)
            Send(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and let go alone opens the menu strip.
        if (wParam == VK_MENU && KeyAlone() == VK_MENU)
            Send(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt with a character looks for a menu by that character; the space is left out and does
        // nothing here.
        if (wParam != ' ')
            Send(w, WM_SYSCOMMAND, SC_KEYMENU, static_cast<intptr_t>(wParam));
        return 0;
    case WM_ACTIVATE:
        // The low word tells how the window is activated, the high word whether it is minimized.
        // Focus is taken only on activation of a window that is not minimized.
        if (LoWord(wParam) != WA_INACTIVE && !HiWord(wParam))
            PlatSetFocus(Handle(w));
        return 0;
    case WM_PAINT: {
        PlatPaint p;
        PlatBeginPaint(Handle(w), &p);
        PlatEndPaint(Handle(w), &p);
        return 0;
    }
    case WM_NCPAINT:
        // The strip and bars are drawn before Present, so that what is shown already has them.
        DrawMenuBar(w);
        DrawScrollBars(w);
        Present(w);
        return 0;
    case WM_NCACTIVATE:
        return 1;
    case WM_WINDOWPOSCHANGED: {
        const PlatWindowPos* pos = reinterpret_cast<const PlatWindowPos*>(lParam);
        if (!pos)
            return 0;
        // Taken once, before either message, so WM_SIZE reports the size as it was on entry even
        // if the WM_MOVE handler changes the window.
        PlatRect c = ClientInImage(w);
        if (!(pos->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0, PackPointParam(w->rect.left + c.left, w->rect.top + c.top));
        // The WM_MOVE handler may have destroyed the window, so it is checked again before its
        // fields are read.
        if (!(pos->flags & SWP_NOSIZE) && IsLive(w))
            Send(w, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                 static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(c.Width()), static_cast<uint32_t>(c.Height()))));
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (w->vbar.shown && w->vbar.maxPos > w->vbar.minPos) {
            // The high word is signed: 0xFF88 becomes -120 and scrolls down. Without the cast it
            // would read as a large positive turn.
            int16_t delta = static_cast<int16_t>(HiWord(wParam));
            uint32_t code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
            // Three lines for each message, however large the turn; the loop stops if the window
            // is destroyed while handling one.
            for (int i = 0; i < 3 && IsLive(w); ++i)
                Send(w, WM_VSCROLL, code, 0);
        }
        return 0;
    default:
        return 0;
    }
}
