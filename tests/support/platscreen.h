// The platform's own display for a test (SDL's dummy driver unless the run
// chose another): a captioned 640 x 480 main window at (40, 30) with an
// 8-bit back buffer, as the tool mode makes it, and the root view on it.
// The caller puts them into the game's globals and makes the window on the
// host (Create); the root view goes with its window, and the window with the
// display.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "srclib/win/desktop.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

namespace testsupport {

struct PlatformScreen {
    // The main window's drawing area on the screen.
    static constexpr i16 kMainX = 40, kMainY = 30, kMainW = 640, kMainH = 480;

    // Fails the test (fatally) when the display or the window cannot be had.
    void Open(CDesktopQueue* queue)
    {
        term = CreateWinTerminal(queue);
        ASSERT_TRUE(term);
        main = static_cast<CWinOSWindow*>(term->CreateWindow());
        main->m_bFullScreen = 0;
        main->SetProperty(OSPROP_STYLE, 0x00CA0000);
        TRect r;
        SetRectWH(&r, kMainX, kMainY, kMainW, kMainH);
        main->SetPlacement(&r, true);
        main->SetBackBuffer(PF_8);
        root = new CDesktop(main);
    }
    std::unique_ptr<CWinTerminal> term;
    CWinOSWindow* main = nullptr;
    CDesktop* root = nullptr;
};

}  // namespace testsupport
