// Every tool window of the authoring tool opens wholly on the screen and off
// the game's caption and menu, on the screens teachers have (800 x 600 to
// 1280 x 1024) with the game's window in the middle as the program puts it,
// and a place saved on a larger screen comes back inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gamemain.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/world.h"
#include "game/zorderwin.h"
#include "platform/automation.h"
#include "platform/window.h"
#include "srclib/ui/uimsg.h"
#include "tool/scriptwnd.h"
#include "tool/toolcmd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"
#include "tool/vbedit.h"
#include "toolfixture.h"

namespace {

class ToolPlace : public tooltest::ToolTest {
protected:
    // Every window but the main window: its title and its drawing area on
    // the screen.
    std::vector<std::pair<std::string, TRect>> ToolWindows() const
    {
        std::vector<std::pair<std::string, TRect>> out;
        for (COSWindow* os = g_pTerminal->m_pFirstWindow; os; os = os->m_pNext) {
            if (os == g_pMainWindow)
                continue;
            char title[128] = "";
            os->GetTitle(title, sizeof title);
            TRect r;
            os->GetRect(&r, true);
            TPoint corner{0, 0};
            os->ClientToScreen(&corner);
            OffsetRect(&r, corner.x, corner.y);
            out.emplace_back(title, r);
        }
        return out;
    }
    // The main window's caption (the host draws none here) and menu strip.
    static TRect Caption()
    {
        uintptr_t mainHandle = 0;
        g_pMainWindow->GetProperty(OSPROP_HANDLE, &mainHandle);
        PlatRect frame{};
        PlatGetFrameRect(reinterpret_cast<PlatWindow*>(mainHandle), &frame);
        TPoint client{0, 0};
        g_pMainWindow->ClientToScreen(&client);
        return TRect{static_cast<i16>(frame.left), static_cast<i16>(frame.top), static_cast<i16>(frame.right - 1),
                     static_cast<i16>(client.y - 1)};
    }
    void PlaceGame(int width, int height)
    {
        AutoDisplayModes({{width, height, 32, 60}});
        const TRect game = CenteredGameRect(static_cast<i16>(width), static_cast<i16>(height));
        g_pMainWindow->SetPlacement(&game, true);
    }
};

TEST_F(ToolPlace, EveryToolWindowOpensInsideTheScreenAndOffTheGamesCaption)
{
    PutToolInterface();
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{800, 600}, {1024, 768}, {1280, 1024}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        PlaceGame(width, height);
        // A place kept from a larger screen.
        ini->SetString(DLGRECT_SECTION, DLGRECT_VBEDIT, "1500, 900, 1939, 1199");
        OpenProject();
        PutScript("/World/", "OnNew", "");
        Command(CMD_NEW_GAME);
        ASSERT_NE(g_pWorld, nullptr);
        for (u32 command : {CMD_DATA_TREE, CMD_LOG_PALETTE, CMD_INFO_PALETTE, CMD_STATE_PALETTE, CMD_FIND, CMD_SHOW_Z})
            Command(command);
        CValueBaseWindow* tree = OpenDataTree();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->SelectPath("/World/OnNew"), ERR_NOERR);
        RunQueue();
        CScriptWindow* editor = tree->GetScriptWindow();
        ASSERT_NE(editor, nullptr);
        editor->PostMessage(editor, MSG_BUTTONCLICK, SCRIPTEDIT_DEBUG, 0, 0);
        RunQueue();
        Pump();

        const TRect caption = Caption();
        ASSERT_GT(RectHeight(caption), 1);

        const auto windows = ToolWindows();
        std::string titles;
        for (const auto& w : windows)
            titles += "\"" + w.first + "\" ";
        EXPECT_EQ(windows.size(), 8u) << "tree, log, info, status, find, z, editor, debug: " << titles;
        for (const auto& [title, r] : windows) {
            SCOPED_TRACE(title);
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LT(r.right, width);
            EXPECT_LT(r.bottom, height);
            EXPECT_GT(RectWidth(r), 1);
            // The count of z values opens at a place of its own.
            TRect common;
            if (title != ZORDER_WINDOW_TITLE) {
                EXPECT_FALSE(IntersectRect(&common, r, caption)) << "over the game's caption and menu";
            }
        }
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
        DeleteLogPalette();
        // The find and debug dialogs go with their windows.
        for (COSWindow* os = g_pTerminal->m_pFirstWindow; os;) {
            COSWindow* next = os->m_pNext;
            if (os != g_pMainWindow)
                g_pTerminal->DestroyWindow(os);
            os = next;
        }
    }
}

// The data tree and the script editor it opens, as an author works with
// them: side by side, neither over the other nor over the game's caption.
TEST_F(ToolPlace, TheEditorOpensBesideTheTree)
{
    PutToolInterface();
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1024, 768}, {1280, 1024}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        PlaceGame(width, height);
        OpenProject();
        PutScript("/World/", "OnNew", "");
        CValueBaseWindow* tree = OpenDataTree();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->SelectPath("/World/OnNew"), ERR_NOERR);
        RunQueue();
        ASSERT_NE(tree->GetScriptWindow(), nullptr);
        Pump();
        const auto windows = ToolWindows();
        ASSERT_EQ(windows.size(), 2u);
        const TRect caption = Caption();
        TRect common;
        EXPECT_FALSE(IntersectRect(&common, windows[0].second, windows[1].second))
            << windows[0].first << " and " << windows[1].first;
        for (const auto& [title, r] : windows)
            EXPECT_FALSE(IntersectRect(&common, r, caption)) << title;
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
    }
}

}  // namespace
