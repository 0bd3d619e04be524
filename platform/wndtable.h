// Inside the window system: the record behind a window handle and the table
// of living windows in their order on the screen. Nothing outside platform/
// includes this.
//
// A handle is not the record's address: it names a slot of the table and
// the slot's generation, which changes when its window is destroyed. So a
// handle kept after its window went is never taken for a later window, even
// one whose record lies at the same address.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dirtyrects.h"
#include "platform/screen.h"
#include "platform/window.h"

struct PlatIcon;

namespace winimpl {

struct WinClass;
struct XShmImage;

struct ScrollBar {
    bool shown = false;
    int minPos = 0, maxPos = 0, pos = 0;
};

struct Wnd {
    PlatWindow* handle = nullptr;
    int number = 0;
    const WinClass* cls = nullptr;
    PlatWndProc proc = nullptr;
    std::vector<uintptr_t> words;
    uint32_t style = 0, exStyle = 0;
    std::string title;
    PlatWindow* parent = nullptr;  // the owner, as the program named it
    PlatMenu* menu = nullptr;
    PlatRect rect;  // screen
    bool visible = false;
    bool destroying = false;
    bool minimized = false;
    ScrollBar hbar, vbar;
    bool hasUpdate = false;
    PlatRect update;  // client coordinates
    bool eraseUpdate = false;
    PlatIcon* icon = nullptr;
    bool hidesPointer = false;  // draws its own pointer over its client area

    // What the window shows: the whole window rectangle, 0x00RRGGBB.
    std::vector<uint32_t> image;
    int imageW = 0, imageH = 0;
    // The image with the open menus over it, while menus are over it.
    std::vector<uint32_t> frame;
    bool framed = false;
    DirtyRects dirty;  // image coordinates not yet presented

    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    bool scaled = false;        // the picture is scaled into the host window
    // Shown with a caption, and not yet framed by the host's window manager.
    bool framing = false;
    SDL_Rect view{0, 0, 0, 0};  // where the picture lies in the host window
    int hostW = 0, hostH = 0;   // host window size when the view was made
    // Drawn straight into the host surface and not yet into the image.
    bool hasAhead = false;
    PlatRect ahead;
    SDL_Surface* aheadSurface = nullptr;
    XShmImage* shm = nullptr;  // the host surface under X, when shared with the server
    int presents = 0;
};

// ---- The table: living windows, front first

const std::vector<Wnd*>& Windows();
// A new window goes in front, with the next window number and a handle.
void AddWindow(Wnd* w);
// Takes the window out of the table; its handle is dead from now on.
void RemoveWindow(Wnd* w);
// Frees a removed window's record once no procedure runs, so that the
// system's own code, which may hold it across a call of a procedure, never
// meets another window at its address.
void FreeWindow(Wnd* w);
// In front, with the windows it owns in front of it.
void MoveToFront(Wnd* w);
void MoveToBack(Wnd* w);
// Just behind another living window.
void MoveBehind(Wnd* w, Wnd* after);

bool IsLive(const Wnd* w);
// The record of a living window's handle; null for null, for a handle of a
// window that is gone and for anything that was never a handle.
Wnd* Rec(const PlatWindow* handle);
// Null for null.
PlatWindow* Handle(const Wnd* w);
Wnd* FromSdlId(uint32_t id);
// 0: the oldest window there is.
Wnd* FromNumber(int number);
// The window's procedure, or the default handling when it has none; 0 for a
// window that is gone.
intptr_t Send(Wnd* w, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Geometry (image coordinates: 0, 0 is the window rectangle's corner)

inline constexpr int kScrollBarSize = 16;
inline constexpr int kMenuBarHeight = 20;
int MenuBarHeight(const Wnd* w);
PlatRect ClientInImage(const Wnd* w);
PlatRect BarInImage(const Wnd* w, int bar);
// Inline: the dirty rectangle list weighs every pair it keeps with them, many
// times a frame.
inline PlatRect Intersect(const PlatRect& a, const PlatRect& b)
{
    PlatRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.Empty())
        return PlatRect{};
    return r;
}
inline PlatRect Union(const PlatRect& a, const PlatRect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return PlatRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

}  // namespace winimpl
