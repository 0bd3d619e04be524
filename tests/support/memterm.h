// A display and OS windows that live in memory, for tests.
//
// The display takes the user's input from its own queue (Push) at each pump
// pass, as the system's messages would arrive, and its clock is the platform
// clock, so a test drives time with AutoClockSet and AutoClockAdvance. Each
// window's "screen" is a bitmap of its drawing area: presenting copies the
// back buffer there, and while the display captures frames every
// presentation is recorded as well.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "srclib/win/desktop.h"

namespace testsupport {

class CMemOSWindow;

// What the user does at the display.
enum class MemInputKind {
    MouseMove,
    LeftDown,
    LeftUp,
    LeftDoubleClick,  // between a down and an up, as the system sends it
    RightDown,
    RightUp,
    RightDoubleClick,
    MouseLeave,       // the pointer leaves every window of the program
    KeyDown,          // code: virtual key
    KeyUp,
    Char,             // code: character
    Close,            // the user asks to close the window
    FocusGained,
    FocusLost,
    Expose,           // the system asks the window to repaint itself
    Command,          // code: menu command id
    WheelUp,          // a notch of the wheel away from the user, at x, y
    WheelDown,        // a notch towards the user
};

struct MemInput {
    MemInputKind kind = MemInputKind::MouseMove;
    int window = 0;    // the window's number (1 = the first made); 0 = the oldest one there is
    int x = 0, y = 0;  // pointer events: relative to the window's drawing area
    u32 code = 0;
    u32 time = 0;      // when the user made it; Push stamps the clock's time
};

// A presentation: the whole drawing area as the user then sees it.
struct MemFrame {
    int window = 0;
    int width = 0, height = 0;
    int format = 0;                // pixel format code
    int bytesPerPixel = 0;
    std::vector<u8> pixels;        // rows from the top, width * bytesPerPixel bytes each
    std::vector<TColorRec> palette;  // format 1: the 256 colours the screen shows
};

class CMemTerminal : public COSTerminal {
public:
    struct Mode {
        i16 width, height, format;
    };

    // One display mode, 640 x 480 in 8 bits, which is current.
    explicit CMemTerminal(CMsgHeap* queue);
    ~CMemTerminal() override;

    int Pump() override;
    void Quit() override;
    COSWindow* CreateWindow() override;
    COSWindow* WindowAtPoint(const TPoint* screen) override;
    COSWindow* WindowUnderCursor(TPoint* pt) override;
    void ShowCursor() override { ++m_nCursorShow; }
    void HideCursor() override { --m_nCursorShow; }
    void SetCapture(COSWindow* window) override;
    CCursor* GetCursor() override { return m_pCursor; }
    void SetCursor(CCursor* cursor) override { m_pCursor = cursor; }
    void SetModalWindow(COSWindow* window) override;
    bool GetKeyState(u32 virtualKey) override;
    COSWindow* GetFocus() override { return m_pFocus; }
    void SetFocus(COSWindow* window) override;
    i16 GetDisplayMode() override { return m_nMode; }
    bool SetDisplayMode(i16 mode) override;
    i16 NextDisplayMode(i16 previous) override;
    bool GetDisplayModeInfo(i16 mode, i16* width, i16* height, i16* format) override;
    u32 GetTime() override;

    // Queues input for the next pump pass, made now: the event carries this
    // time however late a busy program takes it.
    void Push(MemInput input)
    {
        input.time = PlatTickCount();
        m_input.push_back(input);
    }
    size_t InputLeft() const { return m_input.size(); }
    // While on, every presentation is added to Frames().
    void CaptureFrames(bool on) { m_bCapture = on; }
    const std::vector<MemFrame>& Frames() const { return m_frames; }

    // Replaces the mode list; current is a 1-based number.
    void SetModes(const std::vector<Mode>& modes, i16 current);
    // The window with that number (1 = the first made), or the oldest one
    // there is for 0; null when it is gone.
    CMemOSWindow* FindWindow(int number);
    bool HasWindow(const COSWindow* window) const;
    COSWindow* GetCaptureWindow() const { return m_pCapture; }
    // The screen size of the current mode.
    TRect ScreenRect();

    int m_nCursorShow = 0;
    int m_nWindowsMade = 0;
    // Runs at each reading of the clock, before it is read.
    std::function<void()> m_onGetTime;

private:
    friend class CMemOSWindow;
    void Deliver(const MemInput& input);
    u32 Modifiers() const;

    std::deque<MemInput> m_input;
    bool m_bCapture = false;
    std::vector<MemFrame> m_frames;

    std::vector<Mode> m_modes;
    i16 m_nMode = 1;
    bool m_bQuit = false;
    CCursor* m_pCursor = nullptr;
    COSWindow* m_pFocus = nullptr;
    COSWindow* m_pCapture = nullptr;
    int m_nPointerWindow = 0;  // number of the window under the pointer, 0 none
    TPoint m_ptPointer{0, 0};  // screen position
    u8 m_keys[256] = {};
};

class CMemOSWindow : public COSWindow {
public:
    CMemOSWindow(CMemTerminal* terminal, int number);
    ~CMemOSWindow() override;

    void Idle() override;
    ERR Create() override;
    ERR Destroy() override;
    void ScreenToClient(TPoint* pt) override;
    void ClientToScreen(TPoint* pt) override;
    ERR GetTitle(char* buffer, u32 size) override;
    ERR SetTitle(const char* text) override;
    ERR SetPlacement(const TRect* rect, bool drawingArea) override;
    CDC* GetDC(bool backBuffer) override;
    void ReleaseDC(CDC* dc, const TRect* rects, i16 count) override;
    ERR SetPalette(CPalette* palette, u32 firstDst, u32 firstSrc, i32 count) override;
    ERR GetPalette(CPalette* palette) override;
    bool ShowCursor(u32) override;
    bool HideCursor(u32) override;
    CCursor* GetCursor() override { return m_pCursor; }
    void SetCursor(CCursor* cursor) override { m_pCursor = cursor; }

    // What the system does when the window must be repainted: the paint
    // event, then the back buffer copied through the visible rectangles.
    void Repaint();
    // The screen's pixel at a drawing-area point; 0xFFFFFFFF where nothing
    // was ever presented.
    u32 ScreenPixel(i16 x, i16 y);
    CBitmap* Screen() { return m_pScreen; }

    int m_nNumber;
    bool m_bCreated = false;
    u16 m_wMouseState = 0;  // 0 pointer not seen over the window, 1 seen
    int m_nPresents = 0;    // presentations through the screen context
    int m_nScreenDraws = 0; // bitmaps drawn onto the screen
    // Runs after each bitmap drawn onto the screen (a test moves its clock
    // by each frame of an effect).
    std::function<void()> m_onScreenDraw;
    int m_nCursorShow = 0;
    char m_szTitle[128] = {};

private:
    CMemTerminal* Terminal() { return static_cast<CMemTerminal*>(m_pTerminal); }
    void RecordFrame();

    CBitmap* m_pScreen = nullptr;
    CCursor* m_pCursor = nullptr;
    TColorRec m_logical[256] = {};  // the colours the screen shows for 8-bit pixels
};

// A queue, a display, one created OS window of the given drawing-area size
// with a back buffer (8-bit: a grey ramp, entry i = i, i, i) and a desktop on
// it: what a test of windows and controls starts from. Resets automation
// when it goes.
struct MemDesktop {
    explicit MemDesktop(i16 width = 64, i16 height = 48, i16 format = PF_8);
    ~MemDesktop();
    MemDesktop(const MemDesktop&) = delete;
    MemDesktop& operator=(const MemDesktop&) = delete;

    // Pump passes; each runs the input queued so far, the idle step (pointer,
    // region, redraw) and the due messages.
    void Pump(int passes = 1);
    // Queues input for the window and pumps once.
    void Input(MemInputKind kind, int x = 0, int y = 0, u32 code = 0);
    void Move(int x, int y) { Input(MemInputKind::MouseMove, x, y); }
    void Click(int x, int y)
    {
        Input(MemInputKind::LeftDown, x, y);
        Input(MemInputKind::LeftUp, x, y);
    }
    // The presented pixel; 0xFFFFFFFF where nothing was presented.
    u32 Screen(i16 x, i16 y) { return window->ScreenPixel(x, y); }
    // The whole presented picture, row by row.
    std::vector<u32> ScreenPixels();

    // False once the desktop has deleted itself (with its OS window).
    bool DesktopAlive() const { return alive && alive->Alive(); }

    CDesktopQueue queue{100, 10};
    CMemTerminal terminal{&queue};
    CMemOSWindow* window = nullptr;
    int number = 0;  // the window's, for input after it is gone
    CDesktop* desktop = nullptr;
    std::unique_ptr<CWindowRef> alive;
};

}  // namespace testsupport
