// Every tool window of the authoring tool opens wholly on the screen, on the
// small screens teachers have (800 x 600 and 1024 x 768) with the game's
// window in the middle as the program puts it, and a place saved on a
// larger screen comes back inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gamemain.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/world.h"
#include "platform/automation.h"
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
};

TEST_F(ToolPlace, EveryToolWindowOpensInsideTheScreen)
{
    PutToolInterface();
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{800, 600}, {1024, 768}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        AutoDisplayModes({{width, height, 32, 60}});
        const TRect game = CenteredGameRect(static_cast<i16>(width), static_cast<i16>(height));
        g_pMainWindow->SetPlacement(&game, true);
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

}  // namespace
