// Window classes, windows, the message queue, activation, focus, capture,
// placement and the system's default handling of messages.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/menu.h"
#include "platform/winimpl.h"

namespace winimpl {

State& W()
{
    // Never destroyed: windows may still be asked about while statics go.
    static State* state = new State;
    return *state;
}

bool EnsureVideo()
{
    State& s = W();
    if (!s.videoTried) {
        s.videoTried = true;
        // The platform decides when the screen saver may run and what a
        // close means; a click that activates a window is also delivered,
        // as the system does.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
        s.videoOk = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (s.videoOk)
            SDL_StartTextInput();
    }
    return s.videoOk;
}

bool IsLive(const PlatWindow* w)
{
    if (!w)
        return false;
    for (PlatWindow* x : W().windows)
        if (x == w)
            return true;
    return false;
}

PlatWindow* FromSdlId(uint32_t id)
{
    for (PlatWindow* x : W().windows)
        if (x->sdlId == id && id)
            return x;
    return nullptr;
}

PlatWindow* FromNumber(int number)
{
    State& s = W();
    if (number == 0) {
        // The oldest window there is.
        PlatWindow* oldest = nullptr;
        for (PlatWindow* x : s.windows)
            if (!oldest || x->number < oldest->number)
                oldest = x;
        return oldest;
    }
    for (PlatWindow* x : s.windows)
        if (x->number == number)
            return x;
    return nullptr;
}

intptr_t Send(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsLive(w))
        return 0;
    if (w->proc)
        return w->proc(w, message, wParam, lParam);
    return PlatDefWindowProc(w, message, wParam, lParam);
}

int MenuBarHeight(const PlatWindow* w) { return w->menu ? kMenuBarHeight : 0; }

PlatRect ClientInImage(const PlatWindow* w)
{
    PlatRect r{0, MenuBarHeight(w), w->imageW, w->imageH};
    if (w->vbar.shown)
        r.right -= kScrollBarSize;
    if (w->hbar.shown)
        r.bottom -= kScrollBarSize;
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (r.top > w->imageH)
        r.top = r.bottom = w->imageH;
    return r;
}

PlatRect BarInImage(const PlatWindow* w, int bar)
{
    PlatRect c = ClientInImage(w);
    if (bar == SB_VERT)
        return w->vbar.shown ? PlatRect{c.right, c.top, c.right + kScrollBarSize, c.bottom} : PlatRect{};
    return w->hbar.shown ? PlatRect{c.left, c.bottom, c.right, c.bottom + kScrollBarSize} : PlatRect{};
}

PlatRect Intersect(const PlatRect& a, const PlatRect& b)
{
    PlatRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.Empty())
        return PlatRect{};
    return r;
}

PlatRect Union(const PlatRect& a, const PlatRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return PlatRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

namespace {

WinClass* FindClass(const char* name)
{
    if (!name)
        return nullptr;
    for (WinClass* c : W().classes)
        if (SDL_strcasecmp(c->name.c_str(), name) == 0)
            return c;
    return nullptr;
}

void BroadcastActivateApp(bool active)
{
    std::vector<PlatWindow*> all = W().windows;
    for (PlatWindow* x : all)
        Send(x, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// The front-most visible window other than w, to activate when w goes.
PlatWindow* NextToActivate(PlatWindow* w)
{
    for (PlatWindow* x : W().windows)
        if (x != w && x->visible && !x->destroying)
            return x;
    return nullptr;
}

// Takes activation and focus away from a window that is hidden or going.
void LeaveWindow(PlatWindow* w)
{
    State& s = W();
    if (MenuTrackingWindow() == w)
        MenuCancel();
    if (s.drag.window == w)
        s.drag = DragState{};
    if (s.capture == w) {
        s.capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
        Send(w, WM_CAPTURECHANGED, 0, 0);
    }
    if (s.focus == w) {
        s.focus = nullptr;
        Send(w, WM_KILLFOCUS, 0, 0);
    }
    if (s.active == w) {
        PlatWindow* next = NextToActivate(w);
        Send(w, WM_NCACTIVATE, 0, 0);
        Send(w, WM_ACTIVATE, MakeLong(WA_INACTIVE, 0), reinterpret_cast<intptr_t>(next));
        if (s.active == w)
            s.active = nullptr;
        if (next && s.appActive)
            Activate(next, WA_ACTIVE, false);
        else if (!s.active)
            s.appActive = false;
    }
}

// The default limits of dragging a window's size.
void DefaultMinMax(PlatWindow* w, PlatMinMaxInfo* mmi)
{
    int sw = ScreenWidth(), sh = ScreenHeight();
    mmi->maxSize = PlatPoint{sw, sh};
    mmi->maxPosition = PlatPoint{0, 0};
    mmi->minTrackSize = PlatPoint{2 * kScrollBarSize, MenuBarHeight(w) + 1};
    mmi->maxTrackSize = PlatPoint{std::max(sw, w->rect.Width()), std::max(sh, w->rect.Height())};
}

intptr_t DefaultHitTest(PlatWindow* w, PlatPoint screen)
{
    int x = screen.x - w->rect.left, y = screen.y - w->rect.top;
    if (x < 0 || y < 0 || x >= w->rect.Width() || y >= w->rect.Height())
        return HTNOWHERE;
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

// Scroll-bar parts along the bar: 0 first arrow, 1 page before the thumb,
// 2 thumb, 3 page after, 4 second arrow.
struct BarLayout {
    int start = 0, length = 0;  // along the bar, image coordinates
    int thumb = 0;              // thumb start
};
BarLayout LayoutBar(PlatWindow* w, int bar)
{
    PlatRect r = BarInImage(w, bar);
    const ScrollBar& sb = bar == SB_VERT ? w->vbar : w->hbar;
    BarLayout l;
    l.start = bar == SB_VERT ? r.top : r.left;
    l.length = bar == SB_VERT ? r.Height() : r.Width();
    int track = l.length - 3 * kScrollBarSize;
    int range = sb.maxPos - sb.minPos;
    l.thumb = l.start + kScrollBarSize;
    if (track > 0 && range > 0)
        l.thumb += static_cast<int>(static_cast<long long>(sb.pos - sb.minPos) * track / range);
    return l;
}

int BarPart(PlatWindow* w, int bar, int along)
{
    BarLayout l = LayoutBar(w, bar);
    if (along < l.start + kScrollBarSize)
        return 0;
    if (along >= l.start + l.length - kScrollBarSize)
        return 4;
    if (along < l.thumb)
        return 1;
    if (along < l.thumb + kScrollBarSize)
        return 2;
    return 3;
}

void SendScroll(PlatWindow* w, int bar, uint32_t code, int pos)
{
    Send(w, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MakeLong(code, static_cast<uint32_t>(pos)), 0);
}

}  // namespace

void Activate(PlatWindow* w, uint32_t how, bool fromHost)
{
    State& s = W();
    if (!IsLive(w) || w->destroying)
        return;
    if (s.active == w && s.appActive)
        return;
    if (!s.appActive) {
        s.appActive = true;
        BroadcastActivateApp(true);
        if (!IsLive(w))
            return;
    }
    PlatWindow* old = s.active;
    s.active = w;
    s.saverAsked = false;
    // The active window comes to the front.
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), w), s.windows.end());
    s.windows.insert(s.windows.begin(), w);
    if (old && old != w && IsLive(old)) {
        if (MenuTrackingWindow() == old)
            MenuCancel();
        Send(old, WM_NCACTIVATE, 0, 0);
        Send(old, WM_ACTIVATE, MakeLong(WA_INACTIVE, 0), reinterpret_cast<intptr_t>(w));
    }
    if (!IsLive(w) || s.active != w)
        return;
    if (!fromHost && w->sdl && w->visible)
        SDL_RaiseWindow(w->sdl);
    Send(w, WM_NCACTIVATE, 1, 0);
    Send(w, WM_ACTIVATE, MakeLong(how, w->minimized ? 1 : 0), reinterpret_cast<intptr_t>(old));
}

void DeactivateApp()
{
    State& s = W();
    if (!s.appActive)
        return;
    MenuCancel();
    s.drag = DragState{};
    if (PlatWindow* c = s.capture) {
        s.capture = nullptr;
        SDL_CaptureMouse(SDL_FALSE);
        Send(c, WM_CAPTURECHANGED, 0, 0);
    }
    if (PlatWindow* f = s.focus) {
        s.focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
    }
    if (PlatWindow* a = s.active) {
        Send(a, WM_NCACTIVATE, 0, 0);
        Send(a, WM_ACTIVATE, MakeLong(WA_INACTIVE, 0), 0);
    }
    s.active = nullptr;
    s.appActive = false;
    s.saverAsked = false;
    // Keys held while the program loses the keyboard are let go.
    std::memset(s.keyAsync, 0, sizeof(s.keyAsync));
    BroadcastActivateApp(false);
}

void StartDrag(PlatWindow* w, intptr_t hit, PlatPoint screen)
{
    State& s = W();
    DragState d;
    d.window = w;
    d.hit = hit;
    d.start = screen;
    d.startRect = w->rect;
    if (hit == HTCAPTION) {
        d.kind = DragState::Move;
    } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        d.kind = DragState::Size;
        DefaultMinMax(w, &d.limits);
        Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&d.limits));
        if (!IsLive(w))
            return;
    } else if (hit == HTVSCROLL || hit == HTHSCROLL) {
        d.bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
        int along = d.bar == SB_VERT ? screen.y - w->rect.top : screen.x - w->rect.left;
        int part = BarPart(w, d.bar, along);
        if (part == 2) {
            d.kind = DragState::Thumb;
            d.thumbOffset = along - LayoutBar(w, d.bar).thumb;
            d.trackPos = (d.bar == SB_VERT ? w->vbar : w->hbar).pos;
        } else {
            d.kind = DragState::Arrow;
            static const uint32_t kCodes[5] = {SB_LINEUP, SB_PAGEUP, 0, SB_PAGEDOWN, SB_LINEDOWN};
            s.drag = d;
            if (s.videoOk)
                SDL_CaptureMouse(SDL_TRUE);
            SendScroll(w, d.bar, kCodes[part], 0);
            return;
        }
    } else {
        return;
    }
    s.drag = d;
    // The pointer is followed outside the window until the button goes up.
    if (s.videoOk)
        SDL_CaptureMouse(SDL_TRUE);
}

namespace {

void EndDrag()
{
    State& s = W();
    s.drag = DragState{};
    if (s.videoOk && !s.capture)
        SDL_CaptureMouse(SDL_FALSE);
}

}  // namespace

bool DragInput(const RawInput& in)
{
    State& s = W();
    DragState& d = s.drag;
    if (d.kind == DragState::None)
        return false;
    PlatWindow* w = d.window;
    if (!IsLive(w)) {
        EndDrag();
        return false;
    }
    bool end = (in.kind == RawInput::Button && in.button == 1 && !in.down);
    bool cancel = in.kind == RawInput::Key && in.down && in.vk == VK_ESCAPE;
    int dx = in.pt.x - d.start.x, dy = in.pt.y - d.start.y;
    switch (d.kind) {
    case DragState::Move:
        if (cancel)
            PlatSetWindowPos(w, nullptr, d.startRect.left, d.startRect.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else if (in.kind == RawInput::Move || end)
            PlatSetWindowPos(w, nullptr, d.startRect.left + dx, d.startRect.top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case DragState::Size: {
        PlatRect r = d.startRect;
        if (cancel) {
            // back to where it was
        } else if (in.kind == RawInput::Move || end) {
            int code = static_cast<int>(d.hit);
            bool left = code == HTLEFT || code == HTTOPLEFT || code == HTBOTTOMLEFT;
            bool right = code == HTRIGHT || code == HTTOPRIGHT || code == HTBOTTOMRIGHT;
            bool top = code == HTTOP || code == HTTOPLEFT || code == HTTOPRIGHT;
            bool bottom = code == HTBOTTOM || code == HTBOTTOMLEFT || code == HTBOTTOMRIGHT;
            const PlatMinMaxInfo& m = d.limits;
            auto clampSize = [&](int size, int lo, int hi) {
                if (hi >= 0 && size > hi)
                    size = hi;
                if (size < lo)
                    size = lo;
                return size;
            };
            if (left)
                r.left = r.right - clampSize(r.Width() - dx, m.minTrackSize.x, m.maxTrackSize.x);
            if (right)
                r.right = r.left + clampSize(r.Width() + dx, m.minTrackSize.x, m.maxTrackSize.x);
            if (top)
                r.top = r.bottom - clampSize(r.Height() - dy, m.minTrackSize.y, m.maxTrackSize.y);
            if (bottom)
                r.bottom = r.top + clampSize(r.Height() + dy, m.minTrackSize.y, m.maxTrackSize.y);
        }
        PlatSetWindowPos(w, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    case DragState::Thumb: {
        const ScrollBar& sb = d.bar == SB_VERT ? w->vbar : w->hbar;
        BarLayout l = LayoutBar(w, d.bar);
        int along = (d.bar == SB_VERT ? in.pt.y - w->rect.top : in.pt.x - w->rect.left) - d.thumbOffset;
        int track = l.length - 3 * kScrollBarSize;
        int range = sb.maxPos - sb.minPos;
        int pos = sb.minPos;
        if (track > 0)
            pos += static_cast<int>((static_cast<long long>(along - l.start - kScrollBarSize) * range +
                                     track / 2) / track);
        pos = std::clamp(pos, sb.minPos, std::max(sb.minPos, sb.maxPos));
        if (cancel)
            pos = d.trackPos;
        if (in.kind == RawInput::Move && pos != d.trackPos) {
            d.trackPos = pos;
            SendScroll(w, d.bar, SB_THUMBTRACK, pos);
        }
        if (end || cancel) {
            int bar = d.bar;
            EndDrag();
            SendScroll(w, bar, SB_THUMBPOSITION, pos);
            SendScroll(w, bar, SB_ENDSCROLL, 0);
            return true;
        }
        break;
    }
    case DragState::Arrow:
        if (end || cancel) {
            int bar = d.bar;
            EndDrag();
            SendScroll(w, bar, SB_ENDSCROLL, 0);
            return true;
        }
        break;
    default:
        break;
    }
    if (end || cancel)
        EndDrag();
    return true;
}

void AskScreenSaver()
{
    State& s = W();
    uint32_t now = PlatTickCount();
    if (s.saverAsked && now - s.saverAskTime < 1000)
        return;
    bool first = !s.saverAsked;
    s.saverAsked = true;
    s.saverAskTime = now;
    // The system asks the active window before it starts the screen saver;
    // the saver may run only when the request reaches the default handling.
    bool allowed = true;
    if (PlatWindow* fg = PlatGetForegroundWindow()) {
        s.saverDefaultReached = false;
        Send(fg, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
        allowed = s.saverDefaultReached;
    }
    if (allowed != s.saverAllowed || first) {
        s.saverAllowed = allowed;
        if (s.videoOk) {
            if (allowed)
                SDL_EnableScreenSaver();
            else
                SDL_DisableScreenSaver();
        }
    }
}

}  // namespace winimpl

using namespace winimpl;

// ---- Classes and windows

bool PlatRegisterClass(const char* name, uint32_t classStyle, PlatWndProc proc, int extraWords)
{
    if (!name || !*name || !proc || extraWords < 0 || extraWords > 64 || FindClass(name))
        return false;
    WinClass* c = new WinClass;
    c->name = name;
    c->style = classStyle;
    c->proc = proc;
    c->extraWords = extraWords;
    W().classes.push_back(c);
    return true;
}

PlatWindow* PlatCreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x,
                             int y, int width, int height, PlatWindow* parent, PlatMenu* menu, PlatModule*)
{
    State& s = W();
    WinClass* cls = FindClass(className);
    if (!cls || !EnsureVideo())
        return nullptr;
    int sw = ScreenWidth(), sh = ScreenHeight();
    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
        width = sw * 3 / 4;
        height = sh * 3 / 4;
    }
    width = std::clamp(width, 0, 16384);
    height = std::clamp(height, 0, 16384);
    if (x == CW_USEDEFAULT)
        x = (sw - width) / 2;
    if (y == CW_USEDEFAULT)
        y = (sh - height) / 2;

    PlatWindow* w = new PlatWindow;
    w->number = s.nextNumber++;
    w->cls = cls;
    w->proc = cls->proc;
    w->words.assign(static_cast<size_t>(cls->extraWords), 0);
    w->style = style & ~WS_SYSVISIBLE;
    w->exStyle = exStyle;
    w->title = title ? title : "";
    w->parent = parent;
    w->menu = menu;
    w->rect = PlatRect{x, y, x + width, y + height};

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (exStyle & WS_EX_TOOLWINDOW)
        flags |= SDL_WINDOW_UTILITY;
    std::string utf8 = PlatCodePageToUtf8(w->title.c_str());
    w->sdl = SDL_CreateWindow(utf8.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
    if (!w->sdl) {
        delete w;
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    s.windows.insert(s.windows.begin(), w);
    ResizeImage(w);

    if (!Send(w, WM_NCCREATE, 0, 0) || Send(w, WM_CREATE, 0, 0) == -1) {
        if (IsLive(w)) {
            w->menu = nullptr;  // a failed creation leaves the caller's menu alone
            PlatDestroyWindow(w);
        }
        return nullptr;
    }
    if (IsLive(w) && (style & WS_SYSVISIBLE))
        PlatShowWindow(w, SW_SHOW);
    return IsLive(w) ? w : nullptr;
}

bool PlatDestroyWindow(PlatWindow* w)
{
    State& s = W();
    if (!IsLive(w))
        return false;
    if (w->destroying)
        return true;
    w->destroying = true;
    if (w->visible) {
        w->visible = false;
        if (w->sdl)
            SDL_HideWindow(w->sdl);
    }
    LeaveWindow(w);
    Send(w, WM_DESTROY, 0, 0);
    Send(w, WM_NCDESTROY, 0, 0);
    if (s.pointerOver == w)
        s.pointerOver = nullptr;
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), w), s.windows.end());
    ForgetWindowInput(w);
    ForgetWindowMenu(w);
    if (w->menu)
        PlatDestroyMenu(w->menu);
    ForgetWindowScreen(w);
    delete w;
    return true;
}

bool PlatIsWindow(PlatWindow* window) { return IsLive(window) && !window->destroying; }

uintptr_t PlatGetWindowWord(PlatWindow* w, int index)
{
    if (!IsLive(w) || index < 0 || static_cast<size_t>(index) >= w->words.size())
        return 0;
    return w->words[static_cast<size_t>(index)];
}

uintptr_t PlatSetWindowWord(PlatWindow* w, int index, uintptr_t value)
{
    if (!IsLive(w) || index < 0 || static_cast<size_t>(index) >= w->words.size())
        return 0;
    uintptr_t old = w->words[static_cast<size_t>(index)];
    w->words[static_cast<size_t>(index)] = value;
    return old;
}

PlatWndProc PlatSetWindowProc(PlatWindow* w, PlatWndProc proc)
{
    if (!IsLive(w))
        return nullptr;
    PlatWndProc old = w->proc;
    w->proc = proc;
    return old;
}

uint32_t PlatGetWindowStyle(PlatWindow* w) { return IsLive(w) ? w->style | (w->visible ? WS_SYSVISIBLE : 0) : 0; }

intptr_t PlatDefWindowProc(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    State& s = W();
    if (!IsLive(w))
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return 1;
    case WM_CLOSE:
        PlatDestroyWindow(w);
        return 0;
    case WM_NCHITTEST:
        return DefaultHitTest(w, PlatPoint{ParamX(lParam), ParamY(lParam)});
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        PlatPoint pt{ParamX(lParam), ParamY(lParam)};
        if (wParam == static_cast<uintptr_t>(HTMENU))
            MenuStartMouse(w, pt);
        else if (message == WM_NCLBUTTONDOWN || wParam == static_cast<uintptr_t>(HTVSCROLL) ||
                 wParam == static_cast<uintptr_t>(HTHSCROLL))
            StartDrag(w, static_cast<intptr_t>(wParam), pt);
        return 0;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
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
            s.saverDefaultReached = true;
            break;
        case SC_MINIMIZE:
            PlatShowWindow(w, SW_MINIMIZE);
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
        if (wParam == VK_MENU && s.keyAlone == VK_MENU)
            Send(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        if (wParam != ' ')
            Send(w, WM_SYSCOMMAND, SC_KEYMENU, static_cast<intptr_t>(wParam));
        return 0;
    case WM_ACTIVATE:
        if (LoWord(wParam) != WA_INACTIVE && !HiWord(wParam))
            PlatSetFocus(w);
        return 0;
    case WM_PAINT: {
        PlatPaint p;
        PlatBeginPaint(w, &p);
        PlatEndPaint(w, &p);
        return 0;
    }
    case WM_NCPAINT:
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
        PlatRect c = ClientInImage(w);
        if (!(pos->flags & SWP_NOMOVE))
            Send(w, WM_MOVE, 0, PackPointParam(w->rect.left + c.left, w->rect.top + c.top));
        if (!(pos->flags & SWP_NOSIZE) && IsLive(w))
            Send(w, WM_SIZE, w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                 static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(c.Width()), static_cast<uint32_t>(c.Height()))));
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (w->vbar.shown && w->vbar.maxPos > w->vbar.minPos) {
            int16_t delta = static_cast<int16_t>(HiWord(wParam));
            uint32_t code = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
            for (int i = 0; i < 3 && IsLive(w); ++i)
                Send(w, WM_VSCROLL, code, 0);
        }
        return 0;
    default:
        return 0;
    }
}

// ---- Messages

intptr_t PlatSendMessage(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return Send(w, message, wParam, lParam);
}

bool PlatPostMessage(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (w && !IsLive(w))
        return false;
    PlatMsg m;
    m.window = w;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = PlatTickCount();
    W().posted.push_back(m);
    return true;
}

void PlatPostQuitMessage(int exitCode)
{
    W().quitPosted = true;
    W().quitCode = exitCode;
}

namespace {

bool TakeQuit(PlatMsg* msg)
{
    State& s = W();
    if (!s.quitPosted)
        return false;
    s.quitPosted = false;
    *msg = PlatMsg{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<uintptr_t>(s.quitCode);
    msg->time = PlatTickCount();
    return true;
}

}  // namespace

bool PlatPeekMessage(PlatMsg* msg)
{
    State& s = W();
    if (!msg)
        return false;
    for (int round = 0; round < 2; ++round) {
        if (!s.waiting.empty()) {
            *msg = s.waiting.front();
            s.waiting.pop_front();
            return true;
        }
        if (!s.translated.empty()) {
            *msg = s.translated.front();
            s.translated.pop_front();
            return true;
        }
        if (!s.posted.empty()) {
            *msg = s.posted.front();
            s.posted.pop_front();
            return true;
        }
        if (TakeQuit(msg))
            return true;
        if (TakeInput(msg))
            return true;
        // Each pass takes the host's input once, so that a stream of input
        // cannot keep the program from its idle work.
        if (round == 0 && !s.hostPumped) {
            s.hostPumped = true;
            PumpHost();
            continue;
        }
        break;
    }
    std::vector<PlatWindow*> all = s.windows;
    for (PlatWindow* w : all) {
        if (IsLive(w) && w->visible && w->hasUpdate) {
            *msg = PlatMsg{};
            msg->window = w;
            msg->message = WM_PAINT;
            msg->time = PlatTickCount();
            return true;
        }
    }
    s.hostPumped = false;
    AskScreenSaver();
    return false;
}

bool PlatPeekMessageFor(PlatMsg* msg, PlatWindow* window)
{
    State& s = W();
    if (!msg)
        return false;
    if (!window)
        return PlatPeekMessage(msg);
    PlatWindow* want = window == PLAT_THREAD_MESSAGES ? nullptr : window;
    auto take = [&](std::deque<PlatMsg>& q) {
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (it->window == want) {
                *msg = *it;
                q.erase(it);
                return true;
            }
        }
        return false;
    };
    if (take(s.waiting) || take(s.translated) || take(s.posted))
        return true;
    if (TakeQuit(msg))
        return true;
    if (s.input.empty())
        PumpHost();
    // Input becomes messages in its order; those for other windows wait.
    PlatMsg m;
    while (TakeInput(&m)) {
        if (m.window == want) {
            *msg = m;
            return true;
        }
        s.waiting.push_back(m);
    }
    if (want && IsLive(want) && want->visible && want->hasUpdate) {
        *msg = PlatMsg{};
        msg->window = want;
        msg->message = WM_PAINT;
        msg->time = PlatTickCount();
        return true;
    }
    return false;
}

bool PlatTranslateMessage(const PlatMsg* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return false;
    bool ctrl = PlatGetKeyState(VK_CONTROL) & 0x8000;
    bool alt = PlatGetKeyState(VK_MENU) & 0x8000;
    uint32_t vk = static_cast<uint32_t>(msg->wParam);
    uint32_t ch = 0;
    switch (vk) {
    case VK_RETURN: ch = ctrl ? 10 : 13; break;
    case VK_TAB: ch = ctrl ? 0 : 9; break;
    case VK_ESCAPE: ch = 27; break;
    case VK_BACK: ch = ctrl ? 127 : 8; break;
    default:
        // Ctrl with a letter is a control character; with Alt as well it
        // is the host's AltGr and gives text of its own.
        if (ctrl && !alt) {
            if (vk >= 'A' && vk <= 'Z')
                ch = vk - 'A' + 1;
            else if (vk == VK_OEM_4)
                ch = 27;
            else if (vk == VK_OEM_5)
                ch = 28;
            else if (vk == VK_OEM_6)
                ch = 29;
        }
        break;
    }
    if (!ch)
        return false;
    PlatMsg m = *msg;
    m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    m.wParam = ch;
    W().translated.push_back(m);
    return true;
}

intptr_t PlatDispatchMessage(const PlatMsg* msg)
{
    if (!msg || !msg->window)
        return 0;
    return Send(msg->window, msg->message, msg->wParam, msg->lParam);
}

bool PlatWaitMessage(uint32_t milliseconds)
{
    State& s = W();
    if (!s.waiting.empty() || !s.translated.empty() || !s.posted.empty() || !s.input.empty() || s.quitPosted)
        return true;
    if (!s.videoOk)
        return false;
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(milliseconds, 0x7FFFFFFF))) == 1;
}

// ---- Placement

bool PlatSetWindowPos(PlatWindow* w, PlatWindow* insertAfter, int x, int y, int width, int height, uint32_t flags)
{
    State& s = W();
    if (!IsLive(w))
        return false;
    PlatRect r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        r.right = x + r.Width();
        r.bottom = y + r.Height();
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::clamp(width, 0, 16384);
        r.bottom = r.top + std::clamp(height, 0, 16384);
    }
    bool moved = r.left != w->rect.left || r.top != w->rect.top;
    bool sized = r.Width() != w->rect.Width() || r.Height() != w->rect.Height();
    if (!(flags & SWP_NOZORDER) && insertAfter != w) {
        auto& list = s.windows;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
        if (insertAfter == HWND_TOP) {
            list.insert(list.begin(), w);
            if (w->sdl && w->visible && !(flags & SWP_NOACTIVATE))
                SDL_RaiseWindow(w->sdl);
        } else if (insertAfter == HWND_BOTTOM || !IsLive(insertAfter)) {
            list.push_back(w);
        } else {
            list.insert(std::find(list.begin(), list.end(), insertAfter) + 1, w);
        }
    }
    w->rect = r;
    if (sized)
        ResizeImage(w);
    if (flags & SWP_SHOWWINDOW)
        PlatShowWindow(w, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        PlatShowWindow(w, SW_HIDE);
    if (!IsLive(w))
        return false;
    SyncHost(w);
    if (moved || sized) {
        PlatWindowPos pos;
        pos.window = w;
        pos.x = r.left;
        pos.y = r.top;
        pos.width = r.Width();
        pos.height = r.Height();
        pos.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
        Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<intptr_t>(&pos));
    }
    if (IsLive(w) && !(flags & SWP_NOACTIVATE) && w->visible)
        Activate(w, WA_ACTIVE, false);
    return IsLive(w);
}

bool PlatGetWindowRect(PlatWindow* w, PlatRect* rect)
{
    if (!IsLive(w) || !rect)
        return false;
    *rect = w->rect;
    return true;
}

bool PlatGetClientRect(PlatWindow* w, PlatRect* rect)
{
    if (!IsLive(w) || !rect)
        return false;
    PlatRect c = ClientInImage(w);
    *rect = PlatRect{0, 0, c.Width(), c.Height()};
    return true;
}

bool PlatAdjustWindowRect(PlatRect* rect, uint32_t, bool hasMenu, uint32_t)
{
    if (!rect)
        return false;
    // The host draws caption and border outside the window rectangle; the
    // system's own adjustment leaves scroll bars out as well.
    if (hasMenu)
        rect->top -= kMenuBarHeight;
    return true;
}

bool PlatScreenToClient(PlatWindow* w, PlatPoint* pt)
{
    if (!IsLive(w) || !pt)
        return false;
    PlatRect c = ClientInImage(w);
    pt->x -= w->rect.left + c.left;
    pt->y -= w->rect.top + c.top;
    return true;
}

bool PlatClientToScreen(PlatWindow* w, PlatPoint* pt)
{
    if (!IsLive(w) || !pt)
        return false;
    PlatRect c = ClientInImage(w);
    pt->x += w->rect.left + c.left;
    pt->y += w->rect.top + c.top;
    return true;
}

bool PlatShowWindow(PlatWindow* w, int command)
{
    if (!IsLive(w))
        return false;
    bool was = w->visible;
    switch (command) {
    case SW_HIDE:
        if (was) {
            Send(w, WM_SHOWWINDOW, 0, 0);
            if (!IsLive(w))
                return was;
            w->visible = false;
            SyncHost(w);
            LeaveWindow(w);
        }
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        if (w->sdl)
            SDL_MinimizeWindow(w->sdl);
        break;
    default:
        if (!was) {
            Send(w, WM_SHOWWINDOW, 1, 0);
            if (!IsLive(w))
                return was;
            w->visible = true;
            w->minimized = false;
            SyncHost(w);
            DrawMenuBar(w);
            DrawScrollBars(w);
            PlatInvalidateRect(w, nullptr, true);
            MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
            Present(w);
        }
        if (command != SW_SHOWNA)
            Activate(w, WA_ACTIVE, false);
        break;
    }
    return was;
}

bool PlatIsWindowVisible(PlatWindow* w) { return IsLive(w) && w->visible; }

bool PlatSetWindowText(PlatWindow* w, const char* text)
{
    if (!IsLive(w))
        return false;
    w->title = text ? text : "";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, PlatCodePageToUtf8(w->title.c_str()).c_str());
    return true;
}

int PlatGetWindowText(PlatWindow* w, char* buffer, int size)
{
    if (!IsLive(w) || !buffer || size <= 0)
        return 0;
    int n = std::min(static_cast<int>(w->title.size()), size - 1);
    std::memcpy(buffer, w->title.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

bool PlatSetWindowIcon(PlatWindow* w, PlatIcon* icon)
{
    if (!IsLive(w))
        return false;
    w->icon = icon;
    if (w->sdl && icon && icon->width > 0 && icon->height > 0) {
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height, 32,
                                                               icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surf) {
            SDL_SetWindowIcon(w->sdl, surf);
            SDL_FreeSurface(surf);
        }
    }
    return true;
}

bool PlatInvalidateRect(PlatWindow* w, const PlatRect* rect, bool erase)
{
    if (!IsLive(w))
        return false;
    PlatRect c = ClientInImage(w);
    PlatRect all{0, 0, c.Width(), c.Height()};
    PlatRect r = rect ? Intersect(*rect, all) : all;
    if (r.Empty())
        return true;
    w->update = w->hasUpdate ? Union(w->update, r) : r;
    w->hasUpdate = true;
    w->eraseUpdate = w->eraseUpdate || erase;
    return true;
}

bool PlatValidateRect(PlatWindow* w, const PlatRect* rect)
{
    if (!IsLive(w))
        return false;
    if (!rect) {
        w->hasUpdate = false;
        w->eraseUpdate = false;
        return true;
    }
    // The update area is one rectangle: validating part of it only takes
    // it away when it covers the whole width or height at one end.
    if (w->hasUpdate) {
        PlatRect u = w->update;
        PlatRect v = Intersect(*rect, u);
        if (v.left == u.left && v.right == u.right) {
            if (v.top == u.top)
                u.top = v.bottom;
            else if (v.bottom == u.bottom)
                u.bottom = v.top;
        } else if (v.top == u.top && v.bottom == u.bottom) {
            if (v.left == u.left)
                u.left = v.right;
            else if (v.right == u.right)
                u.right = v.left;
        }
        w->update = u;
        w->hasUpdate = !u.Empty();
    }
    return true;
}

bool PlatGetUpdateRect(PlatWindow* w, PlatRect* rect)
{
    if (!IsLive(w) || !w->hasUpdate)
        return false;
    if (rect)
        *rect = w->update;
    return true;
}

PlatWindow* PlatWindowFromPoint(PlatPoint pt)
{
    State& s = W();
    if (pt.x == s.cursor.x && pt.y == s.cursor.y)
        return IsLive(s.pointerOver) && s.pointerOver->visible ? s.pointerOver : nullptr;
    for (PlatWindow* w : s.windows)
        if (w->visible && w->rect.Contains(pt.x, pt.y))
            return w;
    return nullptr;
}

bool PlatGetCursorPos(PlatPoint* pt)
{
    if (!pt)
        return false;
    *pt = W().cursor;
    return true;
}

// ---- Focus, activation, capture

PlatWindow* PlatSetFocus(PlatWindow* w)
{
    State& s = W();
    PlatWindow* old = s.focus;
    if (w == old)
        return old;
    if (w && (!IsLive(w) || w->destroying))
        return nullptr;
    if (w && (s.active != w || !s.appActive)) {
        Activate(w, WA_ACTIVE, false);
        if (s.focus == w || !IsLive(w))
            return old;
    }
    old = s.focus;
    if (w == old)
        return old;
    s.focus = w;
    if (old && IsLive(old))
        Send(old, WM_KILLFOCUS, reinterpret_cast<uintptr_t>(w), 0);
    if (w && IsLive(w) && s.focus == w)
        Send(w, WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
    return old;
}

PlatWindow* PlatGetFocus() { return W().focus; }

PlatWindow* PlatGetForegroundWindow() { return W().appActive ? W().active : nullptr; }

bool PlatSetForegroundWindow(PlatWindow* w)
{
    if (!IsLive(w))
        return false;
    Activate(w, WA_ACTIVE, false);
    return true;
}

PlatWindow* PlatGetActiveWindow() { return W().appActive ? W().active : nullptr; }

PlatWindow* PlatSetCapture(PlatWindow* w)
{
    State& s = W();
    PlatWindow* old = s.capture;
    if (w && !IsLive(w))
        return old;
    s.capture = w;
    if (s.videoOk)
        SDL_CaptureMouse(w ? SDL_TRUE : SDL_FALSE);
    if (old && old != w && IsLive(old))
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(w));
    return old;
}

bool PlatReleaseCapture()
{
    State& s = W();
    PlatWindow* old = s.capture;
    s.capture = nullptr;
    if (s.videoOk)
        SDL_CaptureMouse(SDL_FALSE);
    if (old && IsLive(old))
        Send(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

PlatWindow* PlatGetCapture() { return W().capture; }

int16_t PlatGetKeyState(uint32_t vk)
{
    uint8_t v = W().keySync[vk & 0xFF];
    return static_cast<int16_t>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}

int16_t PlatGetAsyncKeyState(uint32_t vk)
{
    uint8_t v = W().keyAsync[vk & 0xFF];
    return static_cast<int16_t>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}

uint32_t PlatMapVirtualKeyToChar(uint32_t vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    case VK_OEM_102: return '\\';
    default: return 0;
    }
}

// ---- Metrics

int PlatGetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScrollBarSize;
    case SM_CYCAPTION: return 0;
    case SM_CXBORDER:
    case SM_CYBORDER: return 0;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return kMenuBarHeight;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

uint32_t PlatGetDoubleClickTime() { return 500; }

// ---- Scroll bars

namespace {

ScrollBar* Bar(PlatWindow* w, int bar)
{
    if (!IsLive(w))
        return nullptr;
    if (bar == SB_HORZ)
        return &w->hbar;
    if (bar == SB_VERT)
        return &w->vbar;
    return nullptr;
}

void BarsChanged(PlatWindow* w, bool layout)
{
    if (layout) {
        // The client area changed size: the system tells the window.
        PlatRect c = ClientInImage(w);
        PlatInvalidateRect(w, nullptr, true);
        Send(w, WM_SIZE, SIZE_RESTORED,
             static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(c.Width()), static_cast<uint32_t>(c.Height()))));
        if (!IsLive(w))
            return;
    }
    DrawScrollBars(w);
    Present(w);
}

}  // namespace

bool PlatShowScrollBar(PlatWindow* w, int bar, bool show)
{
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return false;
    if (b->shown != show) {
        b->shown = show;
        BarsChanged(w, true);
    }
    return true;
}

bool PlatSetScrollRange(PlatWindow* w, int bar, int minPos, int maxPos, bool redraw)
{
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return false;
    b->minPos = minPos;
    b->maxPos = maxPos;
    b->pos = std::clamp(b->pos, minPos, std::max(minPos, maxPos));
    if (redraw)
        BarsChanged(w, false);
    return true;
}

bool PlatGetScrollRange(PlatWindow* w, int bar, int* minPos, int* maxPos)
{
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return false;
    if (minPos)
        *minPos = b->minPos;
    if (maxPos)
        *maxPos = b->maxPos;
    return true;
}

int PlatSetScrollPos(PlatWindow* w, int bar, int pos, bool redraw)
{
    ScrollBar* b = Bar(w, bar);
    if (!b)
        return 0;
    int old = b->pos;
    b->pos = std::clamp(pos, b->minPos, std::max(b->minPos, b->maxPos));
    if (redraw)
        BarsChanged(w, false);
    return old;
}

int PlatGetScrollPos(PlatWindow* w, int bar)
{
    ScrollBar* b = Bar(w, bar);
    return b ? b->pos : 0;
}

int PlatWindowNumber(const PlatWindow* w) { return IsLive(w) ? w->number : 0; }
