// The display on the platform's window system: CWinTerminal registers the
// class of the OS windows and runs the message pump, and answers for the
// pointer, keys, focus, capture, modality, display modes and the clock.
#pragma once

#include <memory>

#include "platform/winmsg.h"
#include "srclib/win/oswnd.h"

struct PlatCursor;

DECLARE_ERR(REGWNDCLASS, "REGWNDCLASS", 0x12010001)

// The class every OS window is made of.
inline constexpr char OSWNDCLASS[] = "OSWndClass";

// Commands of COSTerminal::Control.
inline constexpr u32 OSCTL_KEEPAWAKE = 0x2000A;     // parameter not 0: screen saver and power-off refused
inline constexpr u32 OSCTL_COPYRESOURCE = 0x2000B;  // parameter: resource name, zero, file path, zero

class CWinOSWindow;

class CWinTerminal : public COSTerminal {
public:
    // Registers the window class.
    explicit CWinTerminal(CMsgHeap* queue);
    ~CWinTerminal() override;

    // Every waiting message; in the game, while a modal OS window is set,
    // mouse messages of other windows are dropped. 0 when the program is
    // asked to quit.
    int Pump() override;
    void Quit() override;
    COSWindow* CreateWindow() override;
    COSWindow* WindowAtPoint(const TPoint* screen) override;
    COSWindow* WindowUnderCursor(TPoint* pt) override;
    void ShowCursor() override;
    void HideCursor() override;
    void SetCapture(COSWindow* window) override;
    CCursor* GetCursor() override;
    void SetCursor(CCursor* cursor) override;
    void SetModalWindow(COSWindow* window) override;
    bool GetKeyState(u32 virtualKey) override;
    COSWindow* GetFocus() override;
    void SetFocus(COSWindow* window) override;
    i16 GetDisplayMode() override;
    bool SetDisplayMode(i16 mode) override;
    i16 NextDisplayMode(i16 previous) override;
    bool GetDisplayModeInfo(i16 mode, i16* width, i16* height, i16* format) override;
    u32 GetTime() override;
    void Control(u32 code, uintptr_t param) override;

    // The display's OS window of that system window; null for none.
    CWinOSWindow* FindWindow(PlatWindow* handle);
    // The OS window as the display's own, found by its system window; null
    // for null, for a window not created yet and for one of another display.
    CWinOSWindow* OwnWindow(COSWindow* window);

    u32 m_dwStartTick;
    u32 m_dwReserved = 0;
    u32 m_bKeepAwake = 0;
    CCursor* m_pCursor = nullptr;
    PlatCursor* m_hCursor;
    PlatMsg m_msg;  // the record the pump fills

private:
    // Dispatches the system's waiting messages; false at the quit message.
    // The game takes every message of the thread; the installer only the
    // thread's own, as its windows take theirs in their idle steps
    // (winterm_game.cpp, winterm_setup.cpp).
    bool DispatchWaiting();
};

extern CWinTerminal* g_pWinTerminal;

// The display on the queue; null when memory runs out.
std::unique_ptr<CWinTerminal> CreateWinTerminal(CMsgHeap* queue);
