// The display the game plays on in place of a fixture's memory one: SDL's
// dummy driver fed by automation (autoinput.h), with its queue and a
// 640 x 480 main window carrying the root view, all made the game's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/runstate.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

namespace testsupport {

struct GameSdlDisplay {
    void Make()
    {
        queue = std::make_unique<CDesktopQueue>(100, 10);
        term = CreateWinTerminal(queue.get());
        ASSERT_TRUE(term);
        g_pTerminal = term.get();
        main = static_cast<CWinOSWindow*>(term->CreateWindow());
        main->m_bFullScreen = 0;
        TRect r;
        SetRectWH(&r, 0, 0, 640, 480);
        main->SetPlacement(&r, true);
        main->SetBackBuffer(PF_8);
        g_pMainWindow = main;
        g_pDesktopQueue = queue.get();
        g_pRootView = new CDesktop(main);
        ASSERT_EQ(main->Create(), ERR_NOERR);
    }
    // The display takes its windows, the root view among them, with it.
    void Drop()
    {
        g_pRootView = nullptr;
        g_pMainWindow = nullptr;
        g_pTerminal = nullptr;
        term.reset();
        queue.reset();
    }

    std::unique_ptr<CDesktopQueue> queue;
    std::unique_ptr<CWinTerminal> term;
    CWinOSWindow* main = nullptr;
};

}  // namespace testsupport
