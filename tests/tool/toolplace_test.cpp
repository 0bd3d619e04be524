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
#include "srclib/ui/uiinidlg.h"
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
    // The script "/World/OnNew" opened from the data tree (opened when it
    // is not) into the script editor.
    void OpenTheEditor()
    {
        CValueBaseWindow* tree = OpenDataTree();
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->SelectPath("/World/OnNew"), ERR_NOERR);
        RunQueue();
        ASSERT_NE(tree->GetScriptWindow(), nullptr);
        Pump();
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
            TRect common;
            EXPECT_FALSE(IntersectRect(&common, r, caption)) << "over the game's caption and menu";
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

// What a teacher opens while playing the game in the tool: F11, Ctrl+L, F9,
// F10, F8 and a script of the data tree. Each opens off the game's caption
// and menu; where the screen has room (1280 x 1024) none lies over another
// or over the line the game's texts show on, and on a smaller screen the
// caption and menu stay free all the same.
TEST_F(ToolPlace, TheTeachersWindowsKeepApartAndOffTheGamesCaptionAndText)
{
    PutToolInterface();
    sb.Put("Game Interface/Examine/gen.fnt", Slurp(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt"));
    sb.Put("Game Interface/Examine/Examine.ini",
           "[Examine]\nType=Dialog\nStyle=!HIDDEN,TRANSPARENT\nRectWH=0,440,640,30\n[Examine Objects]\nLine=\n"
           "[Line]\nType=Text\nId=0x10000\nFont=/Game Interface/Examine/gen.fnt\nRectWH=10,4,540,22\n"
           "BufSize=128\nStyle=INACTIVE\n");
    const struct {
        int width, height;
        bool room;
    } screens[] = {{1280, 1024, true}, {1024, 768, false}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        PlaceGame(screen.width, screen.height);
        OpenProject();
        PutScript("/World/", "OnNew", "");
        Command(CMD_NEW_GAME);
        ASSERT_NE(g_pWorld, nullptr);
        const CUIIniDialog* line = g_pWorld->GetExamineWindow();
        ASSERT_NE(line, nullptr);
        TRect text = line->Rect();
        TPoint client{0, 0};
        g_pMainWindow->ClientToScreen(&client);
        OffsetRect(&text, client.x, client.y);
        for (u32 command : {CMD_DATA_TREE, CMD_LOG_PALETTE, CMD_STATE_PALETTE, CMD_INFO_PALETTE, CMD_SHOW_Z}) {
            Command(command);
            Pump();
        }
        ASSERT_NO_FATAL_FAILURE(OpenTheEditor());

        const TRect caption = Caption();
        const auto windows = ToolWindows();
        ASSERT_EQ(windows.size(), 6u);
        TRect common;
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto& [title, r] = windows[i];
            SCOPED_TRACE(title);
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LT(r.right, screen.width);
            EXPECT_LT(r.bottom, screen.height);
            EXPECT_FALSE(IntersectRect(&common, r, caption)) << "over the game's caption and menu";
            if (!screen.room)
                continue;
            EXPECT_FALSE(IntersectRect(&common, r, text)) << "over the game's text line";
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(IntersectRect(&common, r, windows[j].second)) << "over " << windows[j].first;
        }
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
        DeleteLogPalette();
        ASSERT_EQ(ToolWindows().size(), 0u);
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
        ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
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
