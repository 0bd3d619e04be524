// The game's display for benchmarks that run its main loop: the Windows
// display on the desktop queue, and its 640 x 480 main window with an 8-bit
// back buffer under a desktop, set in the globals the loop reads.
#pragma once

#include <ctime>
#include <memory>

#include "game/runstate.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"
#include "srclib/win/winterm.h"

// Processor time of the whole process so far, in seconds.
inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class Desktop = CDesktop>
struct TGameWindow {
    TGameWindow() : queue(100, 10)
    {
        terminal = CreateWinTerminal(&queue);
        g_pTerminal = terminal.get();
        g_pDesktopQueue = &queue;
        g_pMainWindow = terminal->CreateWindow();
        TRect rc{0, 0, 639, 479};
        g_pMainWindow->SetPlacement(&rc, true);
        g_pMainWindow->SetBackBuffer(PF_8);
        desktop = new Desktop(g_pMainWindow);
        g_pMainWindow->Create();
    }
    ~TGameWindow()
    {
        delete desktop;
        g_pMainWindow = nullptr;
        terminal.reset();
        g_pTerminal = nullptr;
        g_pDesktopQueue = nullptr;
    }
    // Posts a call of fn at the given due time, as the game's periodic updates are.
    void CallAt(TMsgFunc fn, u32 due)
    {
        TMessage m{};
        m.wKind = MSGKIND_CALL;
        m.dwTarget = MsgFuncWord(fn);
        m.dwDueTime = due;
        queue.Post(&m);
    }
    CDesktopQueue queue;
    std::unique_ptr<CWinTerminal> terminal;
    Desktop* desktop = nullptr;
};
