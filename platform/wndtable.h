// Inside the window system: the record behind a window handle and the table
// of living windows in their order on the screen. Nothing outside platform/
// includes this.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/window.h"

struct PlatIcon;

namespace winimpl {

struct WinClass;

struct ScrollBar {
    bool shown = false;
    int minPos = 0, maxPos = 0, pos = 0;
};

}  // namespace winimpl

struct PlatWindow {
    int number = 0;
    const winimpl::WinClass* cls = nullptr;
    PlatWndProc proc = nullptr;
    std::vector<uintptr_t> words;
    uint32_t style = 0, exStyle = 0;
    std::string title;
    PlatWindow* parent = nullptr;
    PlatMenu* menu = nullptr;
    PlatRect rect;  // screen
    bool visible = false;
    bool destroying = false;
    bool minimized = false;
    winimpl::ScrollBar hbar, vbar;
    bool hasUpdate = false;
    PlatRect update;  // client coordinates
    bool eraseUpdate = false;
    PlatIcon* icon = nullptr;

    // What the window shows: the whole window rectangle, 0x00RRGGBB.
    std::vector<uint32_t> image;
    int imageW = 0, imageH = 0;
    // The image with the open menus over it, while menus are over it.
    std::vector<uint32_t> frame;
    bool framed = false;
    bool hasDirty = false;
    PlatRect dirty;  // image coordinates not yet presented

    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    bool scaled = false;        // the picture is scaled into the host window
    SDL_Rect view{0, 0, 0, 0};  // where the picture lies in the host window
    int hostW = 0, hostH = 0;   // host window size when the view was made
    int presents = 0;
};

namespace winimpl {

// ---- The table: living windows, front first

const std::vector<PlatWindow*>& Windows();
// A new window goes in front, with the next window number.
void AddWindow(PlatWindow* w);
void RemoveWindow(PlatWindow* w);
void MoveToFront(PlatWindow* w);
void MoveToBack(PlatWindow* w);
// Just behind another living window.
void MoveBehind(PlatWindow* w, PlatWindow* after);

bool IsLive(const PlatWindow* w);
PlatWindow* FromSdlId(uint32_t id);
// 0: the oldest window there is.
PlatWindow* FromNumber(int number);
// The window's procedure, or the default handling when it has none; 0 for a
// window that is gone.
intptr_t Send(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Geometry (image coordinates: 0, 0 is the window rectangle's corner)

inline constexpr int kScrollBarSize = 16;
inline constexpr int kMenuBarHeight = 20;
int MenuBarHeight(const PlatWindow* w);
PlatRect ClientInImage(const PlatWindow* w);
PlatRect BarInImage(const PlatWindow* w, int bar);
PlatRect Intersect(const PlatRect& a, const PlatRect& b);
PlatRect Union(const PlatRect& a, const PlatRect& b);

}  // namespace winimpl
