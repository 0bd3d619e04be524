// Top-level windows on SDL2, with the behaviour the library's window
// procedure expects of the system: a window class with a procedure and extra
// words, messages posted to one queue and sent straight to a procedure,
// input turned into key, character and mouse messages, focus, activation,
// mouse capture, scroll bars and a menu strip drawn by the platform.
//
// Messages the system sends while a call runs (moving, sizing, focus,
// activation, creation, destruction) reach the window procedure inside that
// call, before it returns; input waits in the queue until the program takes
// it with PlatPeekMessage. Everything runs on the program's one thread.
//
// The window rectangle is the area the platform draws: the menu strip, the
// scroll bars and the client area. A captioned window's caption and border
// belong to the host's window manager and lie outside it.
//
// A window handle names its window only: once the window is destroyed the
// handle stays dead: every call with it fails as for a window that never
// existed, even after many later windows were made.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

struct PlatModule;
struct PlatIcon;

// ---- Classes and windows

// Registers a class; false when a class of that name exists (compared without
// regard to ASCII case) or the arguments are unusable. extraWords is the
// number of pointer-sized words each window keeps for its program.
bool PlatRegisterClass(const char* name, uint32_t classStyle, PlatWndProc proc, int extraWords);

// Makes a window of a registered class, hidden unless WS_SYSVISIBLE is in the
// style. x or y of CW_USEDEFAULT asks for the default position (centred on
// the screen). WM_NCCREATE and WM_CREATE are sent inside the call, and a
// false or -1 answer makes it fail. Null when it cannot be made (unknown
// class, no display). A window made with a parent is owned by it: it stays
// in front of its owner, in the order here and on the host's screen.
PlatWindow* PlatCreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int x,
                             int y, int width, int height, PlatWindow* parent, PlatMenu* menu, PlatModule* module);
// Sends WM_DESTROY and WM_NCDESTROY inside the call, gives up focus,
// activation and capture it held, and frees the window with its menu.
bool PlatDestroyWindow(PlatWindow* window);
// True while the handle names a living window.
bool PlatIsWindow(PlatWindow* window);

// The extra words and the procedure of a window.
uintptr_t PlatGetWindowWord(PlatWindow* window, int index);
uintptr_t PlatSetWindowWord(PlatWindow* window, int index, uintptr_t value);
PlatWndProc PlatSetWindowProc(PlatWindow* window, PlatWndProc proc);
uint32_t PlatGetWindowStyle(PlatWindow* window);

// The system's handling of a message that a procedure does not handle.
intptr_t PlatDefWindowProc(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Messages

// Calls the window's procedure at once and answers its result; 0 for a
// window that is gone.
intptr_t PlatSendMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues a message; a null window makes it a message of the thread.
bool PlatPostMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Asks the program to end: once the queue holds nothing posted, the next
// PlatPeekMessage answers WM_QUIT.
void PlatPostQuitMessage(int exitCode);
// Takes the next message: posted messages first, then input, then WM_PAINT
// for a window with an invalid area. False when there is none. While taking
// input it sends WM_NCHITTEST, so the procedure may run inside this call.
bool PlatPeekMessage(PlatMsg* msg);
// Takes the next message of one window only (or, with
// PLAT_THREAD_MESSAGES, only messages posted without a window, WM_QUIT
// included); messages of other windows stay queued in order.
inline PlatWindow* const PLAT_THREAD_MESSAGES = reinterpret_cast<PlatWindow*>(~uintptr_t{0});
bool PlatPeekMessageFor(PlatMsg* msg, PlatWindow* window);
// Adds the character messages of a key-down: Enter, Tab, Escape, Backspace
// and Ctrl with a letter; typed text arrives as its own WM_CHAR messages.
bool PlatTranslateMessage(const PlatMsg* msg);
intptr_t PlatDispatchMessage(const PlatMsg* msg);
// The time of the message PlatDispatchMessage handed on last (for input:
// when the user made it), read by a window procedure while it handles it.
uint32_t PlatGetMessageTime();
// Waits up to the time for input or a posted message; true when one came.
bool PlatWaitMessage(uint32_t milliseconds);
// A loop that works between waits (a copy taken step by step) calls this
// for each step it takes instead of waiting. A user's input arrives while
// the program works; a scripted run's input meant for that moment comes
// here.
void PlatBusyStep();

// ---- Placement

inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOZORDER = 0x0004;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;
inline constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
inline constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
// Insert-after values besides a window: the top and the bottom of the order.
inline PlatWindow* const HWND_TOP = nullptr;
inline PlatWindow* const HWND_BOTTOM = reinterpret_cast<PlatWindow*>(uintptr_t{1});

// WM_WINDOWPOSCHANGED's record: the new placement, with SWP_NOMOVE or
// SWP_NOSIZE set for what did not change.
struct PlatWindowPos {
    PlatWindow* window = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t flags = 0;
};

// Moves, sizes and orders the window; WM_WINDOWPOSCHANGED, then WM_MOVE and
// WM_SIZE, reach the procedure inside the call when they changed.
bool PlatSetWindowPos(PlatWindow* window, PlatWindow* insertAfter, int x, int y, int width, int height,
                      uint32_t flags);
// Screen coordinates of the whole window.
bool PlatGetWindowRect(PlatWindow* window, PlatRect* rect);
// The window rectangle with the caption and border that the host's window
// manager draws around it; the window rectangle itself where it draws none
// or does not say.
bool PlatGetFrameRect(PlatWindow* window, PlatRect* rect);
// The client area at 0, 0.
bool PlatGetClientRect(PlatWindow* window, PlatRect* rect);
// Grows a client rectangle into the window rectangle of the style: the menu
// strip and scroll bars are added; the host's caption and border are not.
bool PlatAdjustWindowRect(PlatRect* rect, uint32_t style, bool hasMenu, uint32_t exStyle);
bool PlatScreenToClient(PlatWindow* window, PlatPoint* pt);
bool PlatClientToScreen(PlatWindow* window, PlatPoint* pt);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;  // shown, and brought back from minimised
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
// Showing a window activates it (unless SW_SHOWNA) and invalidates it.
// Answers whether it was visible before.
bool PlatShowWindow(PlatWindow* window, int command);
bool PlatIsWindowVisible(PlatWindow* window);

// The title, in the program's code page; the host shows it in UTF-8.
bool PlatSetWindowText(PlatWindow* window, const char* text);
int PlatGetWindowText(PlatWindow* window, char* buffer, int size);
bool PlatSetWindowIcon(PlatWindow* window, PlatIcon* icon);

// Adds to the area WM_PAINT will ask to repaint (client coordinates; null for
// the whole client area).
bool PlatInvalidateRect(PlatWindow* window, const PlatRect* rect, bool erase);
bool PlatValidateRect(PlatWindow* window, const PlatRect* rect);
bool PlatGetUpdateRect(PlatWindow* window, PlatRect* rect);

// The program's window whose rectangle holds the screen point, front first;
// at the pointer's own position, the window the pointer is over (null when
// it is over no window of the program).
PlatWindow* PlatWindowFromPoint(PlatPoint pt);
bool PlatGetCursorPos(PlatPoint* pt);
// Moves the pointer (screen coordinates).
bool PlatSetCursorPos(int x, int y);

// ---- Focus, activation, capture, keys

// Gives the keyboard focus (activating the window); WM_KILLFOCUS and
// WM_SETFOCUS are sent inside the call. Answers the window that had it.
PlatWindow* PlatSetFocus(PlatWindow* window);
PlatWindow* PlatGetFocus();
// The active window while the program is the active application, else null.
PlatWindow* PlatGetForegroundWindow();
bool PlatSetForegroundWindow(PlatWindow* window);
PlatWindow* PlatGetActiveWindow();
// Every mouse message goes to the capturing window, in its client
// coordinates, wherever the pointer is. WM_CAPTURECHANGED tells the window
// that loses it. Answers the window that had it.
PlatWindow* PlatSetCapture(PlatWindow* window);
bool PlatReleaseCapture();
PlatWindow* PlatGetCapture();

// The key's state as of the message being handled: bit 0x8000 down, bit 1
// toggled (Caps Lock, Num Lock, Scroll Lock).
int16_t PlatGetKeyState(uint32_t virtualKey);
// The state now, whatever the queue still holds.
int16_t PlatGetAsyncKeyState(uint32_t virtualKey);
// The character a key gives without Shift ('A' for the A key, 0x0D for
// Enter); 0 for a key that gives none.
uint32_t PlatMapVirtualKeyToChar(uint32_t virtualKey);

// ---- Metrics

int PlatGetSystemMetrics(int index);
// Two clicks this close in time (milliseconds) and within SM_CXDOUBLECLK by
// SM_CYDOUBLECLK pixels make a double click.
uint32_t PlatGetDoubleClickTime();
// Whether a second press that many milliseconds and screen pixels after
// the first is close enough to make a double click with it.
bool PlatIsDoubleClickNear(uint32_t elapsedMs, int dx, int dy);

// ---- Scroll bars (SB_HORZ, SB_VERT), drawn by the platform
bool PlatShowScrollBar(PlatWindow* window, int bar, bool show);
bool PlatSetScrollRange(PlatWindow* window, int bar, int minPos, int maxPos, bool redraw);
bool PlatGetScrollRange(PlatWindow* window, int bar, int* minPos, int* maxPos);
// Answers the previous position; the position is kept inside the range.
int PlatSetScrollPos(PlatWindow* window, int bar, int pos, bool redraw);
int PlatGetScrollPos(PlatWindow* window, int bar);

// WM_GETMINMAXINFO's record: the smallest and largest size the user may drag
// the window to.
struct PlatMinMaxInfo {
    PlatPoint reserved;
    PlatPoint maxSize;
    PlatPoint maxPosition;
    PlatPoint minTrackSize;
    PlatPoint maxTrackSize;
};

// The window's number for automation: 1 for the first window made, and so on.
int PlatWindowNumber(const PlatWindow* window);
