// The tool mode's surroundings for a test: the platform's display (SDL's
// dummy driver unless the run chose another), the main window as the tool
// mode makes it, the root view on it and an empty engine configuration, all
// in the game's globals, and the whole taken down again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/runstate.h"
#include "platform/automation.h"
#include "sound/mixer.h"
#include "platform/hostpath.h"
#include "srclib/win/desktop.h"
#include "srclib/gfx/resload.h"
#include "srclib/files/transfs.h"
#include "srclib/files/winfile.h"
#include "support/platscreen.h"
#include "support/sandbox.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

namespace tooltest {

class ToolDisplay : public ::testing::Test {
protected:
    // The main window's drawing area on the screen.
    static constexpr i16 kMainX = testsupport::PlatformScreen::kMainX, kMainY = testsupport::PlatformScreen::kMainY,
                         kMainW = testsupport::PlatformScreen::kMainW, kMainH = testsupport::PlatformScreen::kMainH;

    void SetUp() override
    {
        AutoReset();
        queue = std::make_unique<CDesktopQueue>(100, 10);
        testsupport::PlatformScreen screen;
        ASSERT_NO_FATAL_FAILURE(screen.Open(queue.get()));
        term = std::move(screen.term);
        g_pTerminal = term.get();
        main = screen.main;
        g_pMainWindow = main;
        g_pRootView = screen.root;
        g_pRootView->Invalidate(nullptr, false);
        g_pRootView->Redraw();
        ASSERT_EQ(main->Create(), ERR_NOERR);
        ini = std::make_unique<CHashIni>(100, 1000, CHashIni::NewNodePool(), TRUE);
        g_pEngineIni = ini.get();
        Pump();
    }
    void TearDown() override
    {
        g_pEngineIni = nullptr;
        ini.reset();
        // The desktops go with their OS windows, which go with the display.
        g_pRootView = nullptr;
        g_pMainWindow = nullptr;
        g_pTerminal = nullptr;
        term.reset();
        queue.reset();
        AutoReset();
    }
    void Pump(int passes = 2)
    {
        for (int i = 0; i < passes; ++i)
            term->Pump();
    }

    std::unique_ptr<CDesktopQueue> queue;
    std::unique_ptr<CWinTerminal> term;
    CWinOSWindow* main = nullptr;
    std::unique_ptr<CHashIni> ini;
};

// The same with the file layer over a sandbox of drives (C: the test's own,
// the current folder C:\), a resource cache, and the tool's interface
// data of content/ mounted at "/Tool Interface/" as Tool.ini mounts it.
class ToolFiles : public ToolDisplay {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FSInit(50), ERR_NOERR);
        ASSERT_EQ(WinFSInit(), ERR_NOERR);
        cache = std::make_unique<CRLCache>(&loader, 500, 0x100000, CRLCache::DefaultSize);
        g_pRLCache = cache.get();
        const std::string ui = PlatHostToZ(std::string(TEST_DATA_DIR) + "/../../content/Tool Interface") + "\\";
        ASSERT_EQ(TransMount(kToolInterface, ui.c_str()), ERR_NOERR);
        ToolDisplay::SetUp();
    }
    void TearDown() override
    {
        ToolDisplay::TearDown();
        delete FSUnmount(kToolInterface);
        g_pRLCache = nullptr;
        cache.reset();
        WinFSDone();
        FSDone();
    }

    static constexpr char kToolInterface[] = "/Tool Interface/";
    testsupport::SandboxDrives sb;
    CDefRL loader;
    std::unique_ptr<CRLCache> cache;
};

}  // namespace tooltest
