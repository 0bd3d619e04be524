// Windows: making and destroying them, their extra words, procedure, style,
// title and icon, and the system's metrics.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/hostmove.h"
#include "platform/icondata.h"
#include "platform/menu.h"
#include "platform/menutrack.h"
#include "platform/msgqueue.h"
#include "platform/dispmode.h"
#include "platform/present.h"
#include "platform/sysdrag.h"
#include "platform/video.h"
#include "platform/wndclass.h"
#include "platform/wndtable.h"

using namespace winimpl;

// Keeps a Wnd record and its SDL window in step. Creation fills the record, enters it in the
// window table and lets the window procedure accept or refuse it; destruction runs the closing
// messages, then takes the record out and frees it. The accessors look the handle up through Rec
// on each call and answer 0, false or null for a dead one. Sending a message runs the procedure
// inside the call, so creation asks IsLive again afterwards, while destruction guards itself with
// the destroying flag.
PlatWindow* PlatCreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x,
                             int y, int width, int height, PlatWindow* hParent, PlatMenu* menu, PlatModule*)
{
    const WinClass* cls = FindClass(className);
    if (!cls || !EnsureVideo())
        return nullptr;
    int sw = ScreenWidth(), sh = ScreenHeight();
    // One default dimension replaces both. On a 1024 by 768 screen the window becomes 768 by 576,
    // and a default position then gives 128, 96; the centring needs the final size, so it comes
    // after the clamp.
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

    Wnd* w = new Wnd;
    w->cls = cls;
    w->proc = cls->proc;
    w->words.assign(static_cast<size_t>(cls->extraWords), 0);
    // Visibility lives in w->visible alone; PlatGetWindowStyle puts the bit back into its answer.
    w->style = style & ~WS_SYSVISIBLE;
    w->exStyle = exStyle;
    w->title = title ? title : "";
    w->parent = hParent;
    w->menu = menu;
    w->rect = PlatRect{x, y, x + width, y + height};

    Uint32 flags = SDL_WINDOW_HIDDEN;
    // All the bits of WS_CAPTION must be set; a style with only some of them gets no host frame,
    // and WS_THICKFRAME then has no effect here.
    if ((style & WS_CAPTION) != WS_CAPTION)
        flags |= SDL_WINDOW_BORDERLESS;
    else if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (exStyle & WS_EX_TOOLWINDOW)
        flags |= SDL_WINDOW_UTILITY;
    std::string utf8 = PlatCodePageToUtf8(w->title.c_str());
    // SDL gets at least 1 by 1, while the record keeps a zero size.
    w->sdl = SDL_CreateWindow(utf8.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
    if (!w->sdl) {
        // Plain delete is enough: the record is not in the table yet and no message has been sent.
        delete w;
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    if (Wnd* owner = Rec(hParent); owner && owner->sdl)
        SetHostOwner(w->sdl, owner->sdl);
    // The table entry and the image come before the first message, because the procedure may
    // already use the window while handling it.
    AddWindow(w);
    ResizeImage(w);

    // WM_CREATE is sent only when WM_NCCREATE answered nonzero.
    if (!Send(w, WM_NCCREATE, 0, 0) || Send(w, WM_CREATE, 0, 0) == -1) {
        // The procedure may have destroyed the window itself, and then w must not be touched.
        if (IsLive(w)) {
            w->menu = nullptr;  // a failed creation leaves the caller's menu alone
            PlatDestroyWindow(Handle(w));
        }
        return nullptr;
    }
    if (IsLive(w) && (style & WS_SYSVISIBLE))
        PlatShowWindow(Handle(w), SW_SHOW);
    return IsLive(w) ? Handle(w) : nullptr;
}

bool PlatDestroyWindow(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return false;
    if (w->destroying)
        return true;
    // Set before any message goes out, so a nested destroy call from the procedure returns true
    // above instead of tearing down twice.
    w->destroying = true;
    if (w->visible) {
        w->visible = false;
        if (w->sdl)
            SDL_HideWindow(w->sdl);
    }
    LeaveWindow(w);
    // The record is still in place for both messages, so handlers can read their extra words.
    Send(w, WM_DESTROY, 0, 0);
    Send(w, WM_NCDESTROY, 0, 0);
    RemoveWindow(w);
    // These follow the messages, whose handlers may still queue or start something for the window,
    // and precede FreeWindow, since each takes the record's pointer.
    ForgetWindowMessages(w);
    ForgetWindowInput(w);
    ForgetWindowFocus(w);
    ForgetWindowDrag(w);
    ForgetWindowMoves(w);
    ForgetWindowMenu(w);
    if (w->menu)
        PlatDestroyMenu(w->menu);
    ForgetWindowScreen(w);
    FreeWindow(w);
    return true;
}

bool PlatIsWindow(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    return w && !w->destroying;
}

uintptr_t PlatGetWindowWord(PlatWindow* hWnd, int index)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || index < 0 || static_cast<size_t>(index) >= w->words.size())
        return 0;
    return w->words[static_cast<size_t>(index)];
}

uintptr_t PlatSetWindowWord(PlatWindow* hWnd, int index, uintptr_t value)
{
    Wnd* w = Rec(hWnd);
    // The index counts whole words, not bytes. A result of 0 can mean failure or a stored 0.
    if (!IsLive(w) || index < 0 || static_cast<size_t>(index) >= w->words.size())
        return 0;
    uintptr_t old = w->words[static_cast<size_t>(index)];
    w->words[static_cast<size_t>(index)] = value;
    return old;
}

PlatWndProc PlatSetWindowProc(PlatWindow* hWnd, PlatWndProc proc)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return nullptr;
    PlatWndProc old = w->proc;
    w->proc = proc;
    return old;
}

uint32_t PlatGetWindowStyle(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    return w ? w->style | (w->visible ? WS_SYSVISIBLE : 0) : 0;
}

bool PlatSetWindowText(PlatWindow* hWnd, const char* text)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return false;
    w->title = text ? text : "";
    if (w->sdl)
        SDL_SetWindowTitle(w->sdl, PlatCodePageToUtf8(w->title.c_str()).c_str());
    return true;
}

int PlatGetWindowText(PlatWindow* hWnd, char* buffer, int size)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !buffer || size <= 0)
        return 0;
    // One byte is kept for the terminator: a 7-character title with size 5 copies 4 characters and
    // answers 4.
    int n = std::min(static_cast<int>(w->title.size()), size - 1);
    std::memcpy(buffer, w->title.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

bool PlatSetWindowIcon(PlatWindow* hWnd, PlatIcon* icon)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return false;
    w->icon = icon;
    if (w->sdl && icon && icon->width > 0 && icon->height > 0) {
        // The surface borrows the icon's pixels, 4 bytes each, so they must hold width times
        // height entries. SDL copies the picture when setting it, so the surface can go at once.
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height, 32,
                                                               icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surf) {
            SDL_SetWindowIcon(w->sdl, surf);
            SDL_FreeSurface(surf);
        }
    }
    return true;
}

// ---- Metrics

int PlatGetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return kScrollBarSize;
    // Caption and border count as 0 because the host draws them outside the window rectangle.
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

bool PlatIsDoubleClickNear(uint32_t elapsedMs, int dx, int dy)
{
    // The metric is the full width of the area, so half applies on each side: 4 allows 2 pixels
    // either way, and 3 is too far. Exactly 500 ms still counts.
    return elapsedMs <= PlatGetDoubleClickTime() && std::abs(dx) <= PlatGetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           std::abs(dy) <= PlatGetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

int PlatWindowNumber(const PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    return w ? w->number : 0;
}
