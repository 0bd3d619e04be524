// Every tool window of the authoring tool opens wholly on the screen and off
// the game's caption and menu, on the screens teachers have (800 x 600 to
// 1280 x 1024) with the game's window in the middle as the program puts it,
// and a place saved on a larger screen comes back inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gamemain.h"
#include "game/log.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/world.h"
#include "srclib/ui/uiinidlg.h"
#include "game/zorderwin.h"
#include "platform/automation.h"
#include "platform/window.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitmpl.h"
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
    // The sample's examine line: a text line at the foot of the game's area.
    void PutExamineLine()
    {
        sb.Put("Game Interface/Examine/gen.fnt", Slurp(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt"));
        sb.Put("Game Interface/Examine/Examine.ini",
               "[Examine]\nType=Dialog\nStyle=!HIDDEN,TRANSPARENT\nRectWH=0,440,640,30\n[Examine Objects]\nLine=\n"
               "[Line]\nType=Text\nId=0x10000\nFont=/Game Interface/Examine/gen.fnt\nRectWH=10,4,540,22\n"
               "BufSize=128\nStyle=INACTIVE\n");
    }
    // The running game's text line on the screen.
    static TRect TextLine()
    {
        const CUIIniDialog* line = g_pWorld ? g_pWorld->GetExamineWindow() : nullptr;
        if (!line)
            return TRect{0, 0, -1, -1};
        TRect text = line->Rect();
        TPoint client{0, 0};
        g_pMainWindow->ClientToScreen(&client);
        OffsetRect(&text, client.x, client.y);
        return text;
    }
    // As the stored places are written.
    static std::string Text(const TRect& r)
    {
        return std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
               std::to_string(r.bottom);
    }
    // A palette's drawing area on the screen.
    static TRect OnScreen(CUIDialog* palette)
    {
        COSWindow* os = palette->GetDesktop()->GetOSWindow();
        TRect r;
        os->GetRect(&r, true);
        TPoint corner{0, 0};
        os->ClientToScreen(&corner);
        OffsetRect(&r, static_cast<i16>(corner.x - r.left), static_cast<i16>(corner.y - r.top));
        return r;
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

// What a teacher opens in the tool: F11, Ctrl+L and a script of the data
// tree, before Game > New as the guide has it or while the game plays, and
// F9, F10 and F8, which want a game. Each opens off the game's caption and
// menu and off the line the game's texts show on, also where that line is
// still to come; where the screen has room (1280 x 1024) none lies over
// another either.
TEST_F(ToolPlace, TheTeachersWindowsKeepApartAndOffTheGamesCaptionAndText)
{
    PutToolInterface();
    PutExamineLine();
    constexpr u32 kEditor = 0;  // a script opened from the data tree
    const std::vector<u32> beforeGame{CMD_DATA_TREE, CMD_LOG_PALETTE, kEditor};
    const std::vector<u32> all{CMD_DATA_TREE, CMD_LOG_PALETTE, CMD_STATE_PALETTE, CMD_INFO_PALETTE, CMD_SHOW_Z,
                               kEditor};
    const struct {
        int width, height;
        bool room;
        std::vector<u32> before, after;  // opened before and after Game > New
    } cases[] = {
        {1280, 1024, true, {}, all},
        {1280, 1024, true, beforeGame, {CMD_STATE_PALETTE, CMD_INFO_PALETTE, CMD_SHOW_Z}},
        {1024, 768, false, {}, all},
        {1024, 768, false, beforeGame, {CMD_STATE_PALETTE, CMD_INFO_PALETTE, CMD_SHOW_Z}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::to_string(t.width) + " x " + std::to_string(t.height) + ", " +
                     std::to_string(t.before.size()) + " before the game");
        PlaceGame(t.width, t.height);
        OpenProject();
        PutScript("/World/", "OnNew", "");
        auto open = [&](u32 command) {
            if (command == kEditor) {
                ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
            } else {
                Command(command);
                Pump();
            }
        };
        for (u32 command : t.before)
            ASSERT_NO_FATAL_FAILURE(open(command));
        Command(CMD_NEW_GAME);
        ASSERT_NE(g_pWorld, nullptr);
        for (u32 command : t.after)
            ASSERT_NO_FATAL_FAILURE(open(command));
        const TRect text = TextLine();
        ASSERT_GT(RectWidth(text), 1);

        const TRect caption = Caption();
        const auto windows = ToolWindows();
        ASSERT_EQ(windows.size(), 6u);
        TRect common;
        for (size_t i = 0; i < windows.size(); ++i) {
            const auto& [title, r] = windows[i];
            SCOPED_TRACE(title);
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LT(r.right, t.width);
            EXPECT_LT(r.bottom, t.height);
            EXPECT_FALSE(IntersectRect(&common, r, caption)) << "over the game's caption and menu";
            EXPECT_FALSE(IntersectRect(&common, r, text)) << "over the game's text line";
            if (!t.room)
                continue;
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(IntersectRect(&common, r, windows[j].second)) << "over " << windows[j].first;
        }
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
        DeleteLogPalette();
        ASSERT_EQ(ToolWindows().size(), 0u);
    }
}

// The places a teacher's windows were closed at come back as they were: the
// ones the tool chose before a game ran, which a game that runs then finds
// off its text line; but one the teacher dragged over the text line comes
// back beside it.
TEST_F(ToolPlace, ClosedWindowsComeBackWhereTheyWere)
{
    PutToolInterface();
    PutExamineLine();
    PlaceGame(1280, 1024);
    OpenProject();
    PutScript("/World/", "OnNew", "");
    Command(CMD_LOG_PALETTE);
    ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
    CScriptWindow* editor = KindCast<CValueBaseWindow>(g_pVBEditor)->GetScriptWindow();
    const TRect editorAt = OnScreen(editor), treeAt = OnScreen(g_pVBEditor), logAt = OnScreen(g_pLogWindow);
    editor->Close(0);
    Command(CMD_DATA_TREE);
    Command(CMD_LOG_PALETTE);
    ASSERT_EQ(g_pVBEditor, nullptr);
    ASSERT_EQ(g_pLogWindow, nullptr);
    const struct {
        const char* key;
        TRect at;
    } stored[] = {{DLGRECT_SCRIPTEDIT, editorAt}, {DLGRECT_VBEDIT, treeAt}, {DLGRECT_LOG, logAt}};
    for (const auto& s : stored) {
        SCOPED_TRACE(s.key);
        const char* value = ini->GetString(DLGRECT_SECTION, s.key);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), Text(s.at));
    }

    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);
    Command(CMD_LOG_PALETTE);
    ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
    editor = KindCast<CValueBaseWindow>(g_pVBEditor)->GetScriptWindow();
    const TRect text = TextLine();
    ASSERT_GT(RectWidth(text), 1);
    TRect common;
    const struct {
        const char* what;
        TRect now, before;
    } reopened[] = {{"editor", OnScreen(editor), editorAt},
                    {"tree", OnScreen(g_pVBEditor), treeAt},
                    {"log", OnScreen(g_pLogWindow), logAt}};
    for (const auto& w : reopened) {
        SCOPED_TRACE(w.what);
        EXPECT_EQ(Text(w.now), Text(w.before));
        EXPECT_FALSE(IntersectRect(&common, w.now, text)) << "over the game's text line";
    }

    // Dragged over the text line, closed, opened again: the text line must
    // be readable, so it comes back beside it, at the size it had.
    TRect dragged = editorAt;
    OffsetRect(&dragged, static_cast<i16>(text.left - editorAt.left), static_cast<i16>(text.bottom - editorAt.bottom));
    editor->GetDesktop()->GetOSWindow()->SetPlacement(&dragged, true);
    editor->Close(0);
    ASSERT_NO_FATAL_FAILURE(OpenTheEditor());
    editor = KindCast<CValueBaseWindow>(g_pVBEditor)->GetScriptWindow();
    const TRect back = OnScreen(editor);
    EXPECT_FALSE(IntersectRect(&common, back, text)) << Text(back);
    EXPECT_EQ(RectWidth(back), RectWidth(dragged));
    EXPECT_EQ(RectHeight(back), RectHeight(dragged));
    CloseProjectWithPalettes(false);
    DeleteToolPalettes();
    DeleteLogPalette();
}

// A place kept in Tool.ini is taken where, on the screen of today, it
// leaves the game's caption, menu strip and text line clear, over the
// game's picture too (the author put it there); one that would cover them
// (kept from a smaller screen, or over the text line) is not: the window
// is placed anew, clear of them.
TEST_F(ToolPlace, ASavedPlaceIsTakenOnlyWhereItLeavesTheGamesCaptionAndTextClear)
{
    PutToolInterface();
    PutExamineLine();
    const struct {
        const char* what;
        int width, height;
        const char* saved;
        bool taken;
    } cases[] = {
        // The script editor's place at 1024 x 768, below the caption there.
        {"kept on this screen", 1024, 768, "0, 224, 479, 583", true},
        {"kept on a smaller screen", 1280, 1024, "0, 224, 479, 583", false},
        {"over the text line", 1280, 1024, "400, 700, 759, 937", false},
        {"over the picture", 1280, 1024, "400, 400, 759, 637", true},
        {"beside the game", 1280, 1024, "961, 0, 1279, 299", true},
        {"above the caption", 1280, 1024, "300, 0, 699, 250", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.width) + " x " + std::to_string(c.height));
        PlaceGame(c.width, c.height);
        OpenProject();
        PutScript("/World/", "OnNew", "");
        Command(CMD_NEW_GAME);
        ASSERT_NE(g_pWorld, nullptr);
        ini->SetString(DLGRECT_SECTION, DLGRECT_LOG, c.saved);
        Command(CMD_LOG_PALETTE);
        ASSERT_NE(g_pLogWindow, nullptr);
        const TRect at = OnScreen(g_pLogWindow), caption = Caption(), text = TextLine();
        ASSERT_GT(RectWidth(text), 1);
        TRect saved;
        ASSERT_TRUE(TmplParseRect(c.saved, &saved));
        if (c.taken) {
            EXPECT_EQ(Text(at), Text(saved));
        } else {
            TRect common;
            EXPECT_FALSE(IntersectRect(&common, at, caption)) << Text(at) << " over the caption and menu";
            EXPECT_FALSE(IntersectRect(&common, at, text)) << Text(at) << " over the text line";
            // At the size kept, or smaller to fit beside the game, never
            // below the palette's least size.
            EXPECT_LE(RectWidth(at), RectWidth(saved));
            EXPECT_LE(RectHeight(at), RectHeight(saved));
            EXPECT_GE(RectWidth(at), g_pLogWindow->GetMinSize().x);
            EXPECT_GE(RectHeight(at), g_pLogWindow->GetMinSize().y);
            EXPECT_GE(at.left, 0);
            EXPECT_GE(at.top, 0);
            EXPECT_LT(at.right, c.width);
            EXPECT_LT(at.bottom, c.height);
        }
        Command(CMD_LOG_PALETTE);
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
        DeleteLogPalette();
    }
}

// The data tree and the log, opened first as the guide has it, leave the
// game's picture free to play where the screen has room beside the game,
// made shorter or narrower to fit there (never below their least size);
// where it has none they open whole, over the picture.
TEST_F(ToolPlace, TheTreeAndTheLogLeaveThePictureFreeWhereThereIsRoom)
{
    PutToolInterface();
    const struct {
        int width, height;
        bool room;
    } screens[] = {{1024, 768, true}, {1280, 1024, true}, {800, 600, false}};
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        PlaceGame(s.width, s.height);
        OpenProject();
        Command(CMD_DATA_TREE);
        Command(CMD_LOG_PALETTE);
        Pump();
        ASSERT_NE(g_pVBEditor, nullptr);
        ASSERT_NE(g_pLogWindow, nullptr);
        TRect picture{0, 0, 639, 479};
        TPoint corner{0, 0};
        g_pMainWindow->ClientToScreen(&corner);
        OffsetRect(&picture, corner.x, corner.y);
        const TRect tree = OnScreen(g_pVBEditor), log = OnScreen(g_pLogWindow);
        TRect common;
        for (CUIDialog* palette : {g_pVBEditor, g_pLogWindow}) {
            const TRect at = OnScreen(palette);
            SCOPED_TRACE(Text(at));
            EXPECT_EQ(IntersectRect(&common, at, picture), !s.room) << "over the game's picture";
            EXPECT_GE(RectWidth(at), palette->GetMinSize().x);
            EXPECT_GE(RectHeight(at), palette->GetMinSize().y);
            if (!s.room) {
                EXPECT_GT(RectHeight(at), 200) << "whole";
            }
        }
        if (s.room) {
            EXPECT_FALSE(IntersectRect(&common, tree, log)) << Text(tree) << " and " << Text(log);
        }
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
        DeleteLogPalette();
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
        // Content without a text line has none to keep clear, and no file to
        // miss either.
        const std::string log = g_pszLogBuffer ? g_pszLogBuffer : "";
        EXPECT_EQ(log.find("Examine"), std::string::npos) << log;
        CloseProjectWithPalettes(false);
        DeleteToolPalettes();
    }
}

}  // namespace
