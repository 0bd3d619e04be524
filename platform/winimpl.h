// Inside the window system: the records behind the handles and the state
// shared by the window, input, screen, menu and cursor modules. Nothing
// outside platform/ includes this.
#pragma once

#include <SDL.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/screen.h"
#include "platform/window.h"

struct PlatPalette {
    std::vector<PlatPaletteEntry> entries;
};

struct PlatCursor {
    bool arrow = false;
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint8_t> andMask, xorMask;
    SDL_Cursor* sdl = nullptr;
};

struct PlatIcon {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

struct PlatDC {
    PlatWindow* window = nullptr;  // null: the screen, which draws nothing
    PlatRect clip;                 // image coordinates
    int originX = 0, originY = 0;  // image position of client 0, 0
    PlatPalette* palette = nullptr;
    bool paint = false;
    PlatRect dirty;                // what was drawn, image coordinates
    bool drew = false;
};

namespace winimpl {

struct ScrollBar {
    bool shown = false;
    int minPos = 0, maxPos = 0, pos = 0;
};

struct WinClass {
    std::string name;
    uint32_t style = 0;
    PlatWndProc proc = nullptr;
    int extraWords = 0;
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
    bool scaled = false;      // the picture is scaled into the host window
    SDL_Rect view{0, 0, 0, 0};  // where the picture lies in the host window
    int hostW = 0, hostH = 0;   // host window size when the view was made
    int presents = 0;
};

namespace winimpl {

// ---- Input waiting to be turned into messages

struct RawInput {
    enum Kind { Move, Button, Wheel, Key, Char } kind = Move;
    PlatWindow* window = nullptr;  // the host window it came from (pointer input)
    PlatPoint pt;                  // screen coordinates
    int button = 0;                // 1 left, 2 right, 3 middle
    bool down = false;
    uint32_t vk = 0;
    uint32_t scan = 0;
    bool extended = false;
    bool repeat = false;
    uint32_t ch = 0;
    int wheel = 0;
    uint32_t time = 0;
};

// A drag run by the system's default handling: moving or sizing a window
// from its hit-test code, or a scroll-bar thumb.
struct DragState {
    enum Kind { None, Move, Size, Thumb, Arrow } kind = None;
    PlatWindow* window = nullptr;
    intptr_t hit = 0;
    PlatPoint start;      // screen point where it began
    PlatRect startRect;   // window rectangle then
    PlatMinMaxInfo limits;
    int bar = 0;          // scroll bars: SB_HORZ or SB_VERT
    int thumbOffset = 0;  // pointer offset within the thumb
    int trackPos = 0;
};

struct State {
    bool videoTried = false;
    bool videoOk = false;
    std::vector<WinClass*> classes;
    std::vector<PlatWindow*> windows;  // front first
    int nextNumber = 1;

    std::deque<PlatMsg> translated;  // characters made by PlatTranslateMessage
    std::deque<PlatMsg> waiting;     // input made while another window's messages were asked for
    std::deque<PlatMsg> posted;
    std::deque<RawInput> input;
    bool quitPosted = false;
    int quitCode = 0;

    PlatWindow* active = nullptr;
    PlatWindow* focus = nullptr;
    PlatWindow* capture = nullptr;
    bool appActive = false;
    bool hostFocusLost = false;  // the host took the focus away; settled after the batch
    bool hostPumped = false;     // the host's input was taken in this pass
    uint32_t keyAlone = 0;       // the key last pressed, while nothing else was

    PlatPoint cursor;
    PlatWindow* pointerOver = nullptr;
    uint8_t keySync[256] = {};   // 0x80 down, 0x01 toggled
    uint8_t keyAsync[256] = {};

    struct Click {
        int button = 0;
        uint32_t time = 0;
        PlatPoint pt;
        PlatWindow* window = nullptr;
        intptr_t hit = 0;
        bool wasDouble = false;
    } lastClick;

    DragState drag;

    bool saverAsked = false;
    uint32_t saverAskTime = 0;
    bool saverDefaultReached = false;
    bool saverAllowed = true;
};

State& W();

// Starts SDL's video once; false when there is no display at all.
bool EnsureVideo();
bool IsLive(const PlatWindow* w);
PlatWindow* FromSdlId(uint32_t id);
PlatWindow* FromNumber(int number);
intptr_t Send(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Geometry (image coordinates: 0, 0 is the window rectangle's corner)
int MenuBarHeight(const PlatWindow* w);
PlatRect ClientInImage(const PlatWindow* w);
PlatRect BarInImage(const PlatWindow* w, int bar);
PlatRect Intersect(const PlatRect& a, const PlatRect& b);
PlatRect Union(const PlatRect& a, const PlatRect& b);
inline constexpr int kScrollBarSize = 16;
inline constexpr int kMenuBarHeight = 20;

// ---- Activation and focus (window.cpp)
void Activate(PlatWindow* w, uint32_t how, bool fromHost);
void DeactivateApp();
// The hit-test code and the screen point start the system's own drag.
void StartDrag(PlatWindow* w, intptr_t hit, PlatPoint screen);
// Input during a drag; false when no drag runs.
bool DragInput(const RawInput& in);
void AskScreenSaver();

// ---- Input (sdlinput.cpp)
void PumpHost();
// Turns waiting input into the next message; false when none is left.
bool TakeInput(PlatMsg* msg);
void ForgetWindowInput(PlatWindow* w);

// ---- Pictures (screen.cpp)
void ResizeImage(PlatWindow* w);
void MarkDirty(PlatWindow* w, const PlatRect& imageRect);
// Hands what changed to the host.
void Present(PlatWindow* w);
void PresentAll();
// Makes the host window follow the window's rectangle, style and mode.
void SyncHost(PlatWindow* w);
// A host window point to screen coordinates.
PlatPoint HostToScreen(PlatWindow* w, int hx, int hy);
bool ScreenIsVirtual();
int ScreenWidth();
int ScreenHeight();
void DrawScrollBars(PlatWindow* w);
void ForgetWindowScreen(PlatWindow* w);
// Automation's reset: display modes back to the host's, the pointer record
// cleared.
void ScreenReset();

// A canvas: a window's image with a clip, for the platform's own drawing.
struct Canvas {
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    PlatRect clip;
    void Fill(const PlatRect& r, uint32_t c);
    void HLine(int x1, int x2, int y, uint32_t c);
    void VLine(int x, int y1, int y2, uint32_t c);
    // Raised (in = false) or sunken 3-D frame just inside the rectangle.
    void Frame3D(const PlatRect& r, bool in);
    // Text in the program's code page; '&' marks are drawn as underlines
    // when mnemonics is true. Answers the width drawn.
    int Text(int x, int y, const char* text, uint32_t c, bool mnemonics);
};
Canvas ImageCanvas(PlatWindow* w);
// Width of a text in pixels (mnemonic marks not counted when mnemonics).
int TextWidth(const char* text, bool mnemonics);
inline constexpr int kFontHeight = 11;  // rows of a glyph cell, accents to descenders
inline constexpr int kFontAscent = 9;   // rows above the baseline

// The colours of the platform's own drawing.
inline constexpr uint32_t kFace = 0xC0C0C0;
inline constexpr uint32_t kShadow = 0x808080;
inline constexpr uint32_t kHilight = 0xFFFFFF;
inline constexpr uint32_t kDark = 0x000000;
inline constexpr uint32_t kSelect = 0x000080;

// ---- Menus (menu.cpp)
bool MenuTracking();
PlatWindow* MenuTrackingWindow();
// Input while a menu is open; consumed.
void MenuInput(const RawInput& in);
// Opens the strip item under the screen point (mouse) or by mnemonic (keys).
void MenuStartMouse(PlatWindow* w, PlatPoint screen);
void MenuStartKey(PlatWindow* w, uint32_t ch);
void MenuCancel();
void DrawMenuBar(PlatWindow* w);
// Pop-ups are open over the window, or were until the last presentation.
bool MenuOverlayOn(PlatWindow* w);
// Grows the area by where pop-ups are and were drawn over the window.
void MenuOverlayArea(PlatWindow* w, PlatRect* area);
// Draws the open pop-ups over the window's frame.
void DrawMenuOverlay(PlatWindow* w, uint32_t* frame);
void ForgetWindowMenu(PlatWindow* w);

// ---- Cursors (cursor.cpp)
void ShowArrowForHit(intptr_t hit);
void ApplyCursor();

}  // namespace winimpl
