// Placement: where a window lies and in which order, whether it shows, and
// the area it must repaint.
#include <algorithm>

#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/menutrack.h"
#include "platform/present.h"
#include "platform/scrollbar.h"
#include "platform/wndtable.h"

using namespace winimpl;

// Builds the new rectangle first, then restacks, stores it, resizes the image, shows or hides, and
// only then tells the window and activates it. Messages are sent along the way, so the window may
// be gone at the end; the result says whether it still lives.
bool PlatSetWindowPos(PlatWindow* hWnd, PlatWindow* hInsertAfter, int x, int y, int width, int height, uint32_t flags)
{
    Wnd* w = Rec(hWnd);
    Wnd* insertAfter = Rec(hInsertAfter);
    if (!IsLive(w))
        return false;
    PlatRect r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // Right and bottom are worked out while left and top still hold the old values, because
        // the width and height come from them. A window from 10 to 110 moved to x = 50 gets right
        // = 150 first, then left = 50.
        r.right = x + r.Width();
        r.bottom = y + r.Height();
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Sizes count from the left and top just set, so a move and a resize combine. A negative
        // size becomes 0.
        r.right = r.left + std::clamp(width, 0, 16384);
        r.bottom = r.top + std::clamp(height, 0, 16384);
    }
    // Both tests need the old rectangle, so they come before w->rect is overwritten. Asking for
    // the place and size the window already has sends no WM_WINDOWPOSCHANGED.
    bool moved = r.left != w->rect.left || r.top != w->rect.top;
    bool sized = r.Width() != w->rect.Width() || r.Height() != w->rect.Height();
    if (!(flags & SWP_NOZORDER) && insertAfter != w) {
        if (hInsertAfter == HWND_TOP) {
            MoveToFront(w);
            if (w->sdl && w->visible && !(flags & SWP_NOACTIVATE))
                SDL_RaiseWindow(w->sdl);
        } else if (!insertAfter) {
            MoveToBack(w);
        } else {
            MoveBehind(w, insertAfter);
        }
    }
    w->rect = r;
    if (sized)
        ResizeImage(w);
    if (flags & SWP_SHOWWINDOW)
        PlatShowWindow(Handle(w), (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        PlatShowWindow(Handle(w), SW_HIDE);
    // PlatShowWindow sends WM_SHOWWINDOW, and its handler may destroy the window.
    if (!IsLive(w))
        return false;
    SyncHost(w);
    if (moved || sized) {
        PlatWindowPos pos;
        pos.window = Handle(w);
        pos.x = r.left;
        pos.y = r.top;
        pos.width = r.Width();
        pos.height = r.Height();
        // The flags report what really changed: a call that gives a new size but the same position
        // carries SWP_NOMOVE even when the caller left it out.
        pos.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
        Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<intptr_t>(&pos));
    }
    if (IsLive(w) && !(flags & SWP_NOACTIVATE) && w->visible)
        Activate(w, WA_ACTIVE, false);
    return IsLive(w);
}

bool PlatGetWindowRect(PlatWindow* hWnd, PlatRect* rect)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !rect)
        return false;
    *rect = w->rect;
    return true;
}

bool PlatGetFrameRect(PlatWindow* hWnd, PlatRect* rect)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !rect)
        return false;
    *rect = w->rect;
    int top = 0, left = 0, bottom = 0, right = 0;
    // SDL returns 0 on success. Without a host window, or when SDL can't tell the borders, the
    // result is the plain window rectangle.
    if (w->sdl && SDL_GetWindowBordersSize(w->sdl, &top, &left, &bottom, &right) == 0) {
        rect->left -= left;
        rect->top -= top;
        rect->right += right;
        rect->bottom += bottom;
    }
    return true;
}

bool PlatGetClientRect(PlatWindow* hWnd, PlatRect* rect)
{
    Wnd* w = Rec(hWnd);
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

bool PlatScreenToClient(PlatWindow* hWnd, PlatPoint* pt)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !pt)
        return false;
    // The client area's offset within the image adds to the window's own position: with the window
    // at 100 and an offset of 4, screen x 150 becomes 46.
    PlatRect c = ClientInImage(w);
    pt->x -= w->rect.left + c.left;
    pt->y -= w->rect.top + c.top;
    return true;
}

bool PlatClientToScreen(PlatWindow* hWnd, PlatPoint* pt)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !pt)
        return false;
    PlatRect c = ClientInImage(w);
    pt->x += w->rect.left + c.left;
    pt->y += w->rect.top + c.top;
    return true;
}

// Returns whether the window was visible before the call, not whether the command worked.
bool PlatShowWindow(PlatWindow* hWnd, int command)
{
    Wnd* w = Rec(hWnd);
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
        if (command == SW_SHOWMAXIMIZED && w->sdl && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED))
            SDL_RestoreWindow(w->sdl);
        if (!was) {
            Send(w, WM_SHOWWINDOW, 1, 0);
            if (!IsLive(w))
                return was;
            w->visible = true;
            w->minimized = false;
            SyncHost(w);
            DrawMenuBar(w);
            DrawScrollBars(w);
            PlatInvalidateRect(Handle(w), nullptr, true);
            // The invalidation above covers only the client area; this covers the whole image,
            // with the menu bar and scroll bars just drawn.
            MarkDirty(w, PlatRect{0, 0, w->imageW, w->imageH});
            Present(w);
        }
        // Also reached when the window was already visible, so showing it again still activates
        // it.
        if (command != SW_SHOWNA)
            Activate(w, WA_ACTIVE, false);
        break;
    }
    return was;
}

bool PlatIsWindowVisible(PlatWindow* hWnd)
{
    Wnd* w = Rec(hWnd);
    return w && w->visible;
}

bool PlatInvalidateRect(PlatWindow* hWnd, const PlatRect* rect, bool erase)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w))
        return false;
    PlatRect c = ClientInImage(w);
    PlatRect all{0, 0, c.Width(), c.Height()};
    PlatRect r = rect ? Intersect(*rect, all) : all;
    // Nothing inside the client area: the pending area and its erase flag stay as they are.
    if (r.Empty())
        return true;
    // Without hasUpdate the old rectangle is stale and must be replaced, not joined.
    w->update = w->hasUpdate ? Union(w->update, r) : r;
    w->hasUpdate = true;
    w->eraseUpdate = w->eraseUpdate || erase;
    return true;
}

bool PlatValidateRect(PlatWindow* hWnd, const PlatRect* rect)
{
    Wnd* w = Rec(hWnd);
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
        // With 0,0 to 100,100 pending, validating 0,0 to 100,40 leaves 0,40 to 100,100, while
        // validating a patch in the middle changes nothing. Covering it all leaves an empty
        // rectangle, which clears hasUpdate.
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

bool PlatGetUpdateRect(PlatWindow* hWnd, PlatRect* rect)
{
    Wnd* w = Rec(hWnd);
    if (!IsLive(w) || !w->hasUpdate)
        return false;
    if (rect)
        *rect = w->update;
    return true;
}

PlatWindow* PlatWindowFromPoint(PlatPoint pt)
{
    PlatPoint at = PointerPos();
    // At the pointer's present position the tracked window decides, even when that means none; the
    // rectangles are not searched.
    if (pt.x == at.x && pt.y == at.y) {
        Wnd* over = PointerOver();
        return IsLive(over) && over->visible ? Handle(over) : nullptr;
    }
    // The first match wins, so the order of Windows() decides between overlapping windows.
    for (Wnd* w : Windows())
        if (w->visible && w->rect.Contains(pt.x, pt.y))
            return Handle(w);
    return nullptr;
}
