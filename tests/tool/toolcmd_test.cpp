// The tool menu and its commands: the menu resource as the main window
// shows it, the shortcuts, the menu's states per situation read back from
// the platform, the clipboard exchange, the commands that do nothing when
// their condition fails, New game (which ends the intro still playing), and
// the errors of Save Project.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/container.h"
#include "game/dragimage.h"
#include "game/intro.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/world.h"
#include "game/zorderwin.h"
#include "platform/automation.h"
#include "platform/remover.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/clipboard.h"
#include "srclib/win/debugwnd.h"
#include "srclib/win/winoswnd.h"
#include "tool/toolcmd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"
#include "toolfixture.h"

using tooltest::ToolTest;

namespace {

// Commands that reach the queue as events; consumed before the tool runs them.
std::vector<u32> s_commands;
u32 CatchCommands(TMessage* m, uintptr_t*)
{
    if (m->dwCode == EV_COMMAND && m->wKind == MSGKIND_EVENT) {
        s_commands.push_back(static_cast<u32>(m->dwParam1));
        return 0;
    }
    return 1;
}

u32 Key(u16 vk) { return static_cast<u32>(vk) << 16; }

class ToolMenu : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        s_commands.clear();
    }
    void TearDown() override
    {
        g_pDesktopQueue->RemoveHook(CatchCommands);
        ToolTest::TearDown();
        g_bEditMode = 0;
    }
};

TEST_F(ToolMenu, TheResourceHasFourPopupsOfTwentyThreeItemsAndOneSeparator)
{
    PlatMenu* strip = PlatGetMenu(main->m_hWnd);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(PlatGetMenuItemCount(strip), 4);
    const std::vector<std::vector<u32>> expected = {
        {40001, 40002, 40003, 40004, 40005},
        {40010, 40011, 40012, 0, 40006, 40007, 40008, 40009},
        {40013, 40014, 40015, 40016, 40017, 40018},
        {40019, 40021, 40020, 40022, 40023},
    };
    int items = 0;
    for (int p = 0; p < 4; ++p) {
        PlatMenu* pop = PlatGetSubMenu(strip, p);
        ASSERT_NE(pop, nullptr);
        std::vector<u32> ids;
        for (int i = 0; i < PlatGetMenuItemCount(pop); ++i)
            ids.push_back(PlatGetMenuItemId(pop, i));
        EXPECT_EQ(ids, expected[p]) << "pop-up " << p;
        for (u32 id : ids)
            if (id) {
                ++items;
                EXPECT_EQ(PlatGetMenuState(strip, id), 0u) << id << " is built enabled and unchecked";
            }
    }
    EXPECT_EQ(items, 23);
}

TEST_F(ToolMenu, EachShortcutPostsItsCommandOnlyOnItsExactModifiers)
{
    ASSERT_EQ(g_pDesktopQueue->AddHook(CatchCommands, 10), ERR_NOERR);
    struct Case {
        u32 mods;
        u16 key;
        u32 command;  // 0: no shortcut, the key passes on
    } cases[] = {
        {KEYMOD_CTRL, 'O', 40001},  {KEYMOD_CTRL, 'S', 40002},  {KEYMOD_CTRL, 'Q', 40005},
        {KEYMOD_CTRL, 'X', 40010},  {KEYMOD_CTRL, 'C', 40011},  {KEYMOD_CTRL, 'V', 40012},
        {KEYMOD_CTRL, 'F', 40009},  {KEYMOD_CTRL, 'L', 40020},  {KEYMOD_CTRL, 'Y', 40030},
        {KEYMOD_CTRL, 'M', 40031},  {0, 0x7B, 40016},           {0, 0x7A, 40019},
        {0, 0x79, 40021},           {0, 0x78, 40022},           {0, 0x77, 40023},
        {KEYMOD_CTRL | KEYMOD_SHIFT, 'O', 0},                   {KEYMOD_ALT | KEYMOD_CTRL, 'O', 0},
        {0, 'O', 0},                {KEYMOD_SHIFT, 0x7B, 0},    {KEYMOD_CTRL, 0x77, 0},
        {KEYMOD_CTRL, 'N', 0},      {0, 0x76, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mods " << c.mods << " key 0x" << std::hex << c.key);
        s_commands.clear();
        Event(EV_KEYDOWN, Key(c.key) | 'o', c.mods);
        EXPECT_TRUE(s_commands.empty()) << "posted, not run at once";
        RunQueue();
        if (c.command)
            EXPECT_EQ(s_commands, std::vector<u32>{c.command});
        else
            EXPECT_TRUE(s_commands.empty());
    }
    EXPECT_EQ(FindToolAccel(KEYMOD_CTRL | KEYMOD_SHIFT, 'O'), 0u);
}

// While a modal dialog runs (the file dialogs give the display a modal
// window), keys stay keys and commands do nothing: the command that opened
// the dialog goes on with the project and world as they were.
TEST_F(ToolMenu, NoCommandRunsWhileAModalDialogRuns)
{
    OpenProject();
    COSWindow* dialog = g_pTerminal->CreateWindow();
    g_pTerminal->SetModalWindow(dialog);
    ASSERT_EQ(g_pDesktopQueue->AddHook(CatchCommands, 10), ERR_NOERR);
    Event(EV_KEYDOWN, Key('Q'), KEYMOD_CTRL);
    RunQueue();
    EXPECT_TRUE(s_commands.empty());
    g_pDesktopQueue->RemoveHook(CatchCommands);
    Command(CMD_CLOSE_PROJECT);
    EXPECT_NE(g_pProject, nullptr);
    g_pTerminal->SetModalWindow(nullptr);
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(g_pProject, nullptr);
}

// Every item UpdateToolMenu sets, with its state in each situation.
TEST_F(ToolMenu, TheMenuStatesFollowWhatExistsWhenTheMenuOpens)
{
    ASSERT_EQ(g_pTerminal->GetFocus(), g_pMainWindow);
    char buffer[64];
    CUIText* text = MakeText(buffer, sizeof buffer, "some text");
    const unsigned G = MF_GRAYED, C = MF_CHECKED;
    struct Item {
        u32 id;
        unsigned state;
    };
    auto check = [&](const char* situation, std::vector<Item> items) {
        SCOPED_TRACE(situation);
        Event(EV_MENUOPEN);
        for (const Item& i : items)
            EXPECT_EQ(MenuState(i.id), i.state) << i.id;
        // Items the update never touches stay as built.
        for (u32 id : {40001u, 40005u, 40008u, 40009u, 40013u, 40014u, 40015u, 40016u, 40017u, 40018u, 40023u})
            EXPECT_EQ(MenuState(id), 0u) << id;
    };
    check("nothing open", {{40002, G}, {40003, G}, {40004, G}, {40019, G}, {40020, G}, {40021, G}, {40022, G},
                           {40010, G}, {40011, G}, {40012, G}, {40006, G}, {40007, G}});

    OpenProject();
    g_pRootView->SetFocus(text);
    std::strcpy(g_szClipText, "x");
    check("a project, a text with the focus and no selection, the clipboard full",
          {{40002, 0}, {40003, 0}, {40004, 0}, {40019, 0}, {40020, G}, {40021, G}, {40022, G},
           {40010, G}, {40011, G}, {40012, 0}, {40006, G}, {40007, G}});

    g_pWorld = new CGameWorld(g_pProject, g_pRootView);
    g_pRootView->SetFocus(text);
    text->SetSelection(0, 4, false);
    g_szClipText[0] = 0;
    auto* tree = new CUIDialog(g_pRootView, nullptr, 0);
    g_pVBEditor = tree;
    check("a world, a selection, the clipboard empty, the data tree open",
          {{40019, C}, {40020, 0}, {40021, 0}, {40022, 0}, {40010, 0}, {40011, 0}, {40012, G},
           {40006, 0}, {40007, 0}});

    g_pLogWindow = new CUIDialog(g_pRootView, nullptr, 0);
    g_pInfoDialog = new CUIDialog(g_pRootView, nullptr, 0);
    g_pStateDialog = new CUIDialog(g_pRootView, nullptr, 0);
    g_pRootView->SetFocus(nullptr);
    check("every palette open, no text with the focus",
          {{40019, C}, {40020, C}, {40021, C}, {40022, C}, {40010, G}, {40011, G}, {40012, G}});

    delete g_pLogWindow;
    g_pLogWindow = nullptr;
    CloseProjectWithPalettes();
    EXPECT_EQ(g_pVBEditor, nullptr);
    EXPECT_EQ(g_pStateDialog, nullptr);
    EXPECT_NE(g_pInfoDialog, nullptr) << "the info palette is not the project's";
    check("the project closed", {{40002, G}, {40019, G}, {40020, G}, {40021, G | C}, {40022, G}});
}

// The tool clipboard takes at most 16,383 characters of the system's when a
// window is activated, and gives its text back when one is deactivated.
TEST_F(ToolMenu, TheClipboardIsExchangedOnActivationAndDeactivation)
{
    const std::string longText(20000, 'a');
    const std::string exact(16383, 'b');
    struct Case {
        const char* why;
        const std::string* system;  // null: no text on the clipboard
        std::string tool;
    } cases[] = {
        {"longer than the tool clipboard", &longText, std::string(16383, 'a')},
        {"exactly what fits", &exact, exact},
        {"no text", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::strcpy(g_szClipText, "old");
        if (c.system)
            ASSERT_TRUE(ClipboardPutText(c.system->c_str()));
        else
            ClipboardPutText("");
        Event(EV_ACTIVATE);
        EXPECT_EQ(std::string(g_szClipText), c.tool);
    }
    // Deactivation puts a non-empty tool clipboard back; an empty one leaves
    // the system's alone.
    std::strcpy(g_szClipText, "from the tool");
    ClipboardPutText("other");
    Event(EV_DEACTIVATE);
    char back[32];
    ASSERT_TRUE(ClipboardGetText(back, sizeof back));
    EXPECT_STREQ(back, "from the tool");
    g_szClipText[0] = 0;
    ClipboardPutText("kept");
    Event(EV_DEACTIVATE);
    ASSERT_TRUE(ClipboardGetText(back, sizeof back));
    EXPECT_STREQ(back, "kept");
}

TEST_F(ToolMenu, CutCopyAndPasteGoThroughTheToolClipboard)
{
    char buffer[64];
    CUIText* text = MakeText(buffer, sizeof buffer, "hello world");
    // No text with the focus: nothing happens.
    for (u32 id : {CMD_CUT, CMD_COPY, CMD_PASTE}) {
        std::strcpy(g_szClipText, "clip");
        Command(id);
        EXPECT_STREQ(g_szClipText, "clip");
        EXPECT_STREQ(buffer, "hello world");
    }
    g_pRootView->SetFocus(text);
    text->SetSelection(0, 5, false);
    Command(CMD_COPY);
    EXPECT_STREQ(g_szClipText, "hello");
    EXPECT_STREQ(buffer, "hello world");
    text->SetSelection(5, 11, false);
    Command(CMD_CUT);
    EXPECT_STREQ(g_szClipText, " world");
    EXPECT_STREQ(buffer, "hello");
    text->SetCaret(0, false, false);
    Command(CMD_PASTE);
    EXPECT_STREQ(buffer, " worldhello");
}

// Every command whose condition fails does nothing and shows nothing.
TEST_F(ToolMenu, CommandsWithoutTheirConditionDoNothing)
{
    const u32 withoutProject[] = {CMD_SAVE_PROJECT, CMD_SAVE_PROJECT_AS, CMD_NEW_GAME, CMD_LOAD_GAME,
                                  CMD_SAVE_GAME,    CMD_CTRL_R,          CMD_IMPORT,   CMD_EXPORT,
                                  CMD_FIND,         CMD_FIND_NEXT,       CMD_NEXT_BAD_SCRIPT,
                                  CMD_DATA_TREE,    CMD_INFO_PALETTE,    CMD_STATE_PALETTE,
                                  CMD_NEXT_UNUSED_FIELD, 40024, 40025, 40026, 40027, 40028, 40029};
    for (u32 id : withoutProject) {
        Command(id);
        EXPECT_EQ(g_pProject, nullptr) << id;
        EXPECT_EQ(g_pWorld, nullptr) << id;
        EXPECT_EQ(g_pVBEditor, nullptr) << id;
        EXPECT_TRUE(AutoBoxesShown().empty()) << id;
    }
    // A project but no world: the world's commands still do nothing.
    OpenProject();
    for (u32 id : {u32(CMD_LOAD_GAME), u32(CMD_SAVE_GAME), u32(CMD_CTRL_R), u32(CMD_NEXT_UNUSED_FIELD), 40024u}) {
        Command(id);
        EXPECT_EQ(g_pWorld, nullptr) << id;
        EXPECT_TRUE(AutoBoxesShown().empty()) << id;
    }
}

TEST_F(ToolMenu, NewGameMakesTheWorldAndRunsOnNew)
{
    OpenProject();
    PutScript("/World/", "OnNew", "Mark(7);");
    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);
    EXPECT_EQ(tooltest::g_marks, std::vector<int>{7});
    // Again: a new world in place of the old one, OnNew again.
    CGameWorld* first = g_pWorld;
    Command(CMD_NEW_GAME);
    EXPECT_NE(g_pWorld, nullptr);
    EXPECT_EQ(tooltest::g_marks, (std::vector<int>{7, 7}));
    (void)first;
    // Closing the project takes the world along.
    Command(CMD_CLOSE_PROJECT);
    EXPECT_EQ(g_pWorld, nullptr);
    EXPECT_EQ(g_pProject, nullptr);
}

// Started while the autorun's intro still plays, New game ends it: left
// playing beneath the world, it would open the sign-in over the author's
// game when it ends. Closing the project (also for another one) ends it
// too: it would open the sign-in over the next project.
TEST_F(ToolMenu, NewGameAndClosingTheProjectEndTheIntroStillPlaying)
{
    auto intro = [] {
        for (CWindow* w = g_pRootView->FirstChild(); w; w = w->NextSibling())
            if (dynamic_cast<CIntroWindow*>(w))
                return true;
        return false;
    };
    for (u32 command : {CMD_NEW_GAME, CMD_CLOSE_PROJECT}) {
        SCOPED_TRACE(command);
        OpenProject();
        new CIntroWindow;
        ASSERT_TRUE(intro());
        Command(command);
        EXPECT_FALSE(intro());
        EXPECT_EQ(g_pWorld != nullptr, command == CMD_NEW_GAME);
        Command(CMD_CLOSE_PROJECT);
        ASSERT_EQ(g_pProject, nullptr);
    }
}

// A save that fails keeps the project open as it was; its box is captioned
// with what failed and names the file, the reason with the error's name,
// and what the teacher can do for that reason: a folder that takes no new
// file wants another folder, a full disk room or another place.
TEST_F(ToolMenu, AFailedSaveSaysWhyAndWhatToDo)
{
    namespace fs = std::filesystem;
    PutToolInterface();  // the save dialog's
    OpenProject();
    const std::string own = g_pProject->GetPath();
    const std::string part = sb.Host("Game/p.qpj") + PLAT_TEMP_SUFFIX;
    std::unique_ptr<testsupport::ScopedFileSizeLimit> full;
    const std::string folderNotWritten =
        "the file or its folder may not be written (ACCESSDENIED).\nThe project stays open with all its changes:"
        " save it with Save Project as in a folder that may be written.";
    const std::string diskFull =
        "the disk is full (DISKFULL).\nThe project stays open with all its changes: free some room on the disk,"
        " or save it elsewhere with Save Project as.";
    struct Case {
        const char* what;
        const char* saveAs;  // null: Save Project
        std::function<void()> block, unblock;
        std::string file, why;
    } const cases[] = {
        // The new file is written beside the old one first: a folder of its
        // name stops it, as a folder that takes no new files does.
        {"Save Project, the folder takes no new file", nullptr, [&] { fs::create_directories(part); },
         [&] { fs::remove_all(part); }, own, folderNotWritten},
        {"Save Project, the disk is full", nullptr,
         [&] { full = std::make_unique<testsupport::ScopedFileSizeLimit>(1000); }, [&] { full.reset(); }, own,
         diskFull},
        {"Save Project as, the disk is full", "C:\\Game\\copy.qpj",
         [&] { full = std::make_unique<testsupport::ScopedFileSizeLimit>(1000); }, [&] { full.reset(); },
         "C:\\Game\\copy.qpj", diskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = AutoBoxesShown().size();
        AutoBoxAnswer(IDOK);
        c.block();
        if (c.saveAs) {
            AutoFileDialogAnswer(c.saveAs);
            Command(CMD_SAVE_PROJECT_AS);
        } else {
            Command(CMD_SAVE_PROJECT);
        }
        c.unblock();
        std::vector<AutoBoxShown> boxes = AutoBoxesShown();
        boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Cannot save project");
        EXPECT_EQ(boxes[0].text, "Cannot save " + c.file + ": " + c.why);
        ASSERT_NE(g_pProject, nullptr);
        EXPECT_NE(g_pProject->GetValueBase(), nullptr);
        EXPECT_EQ(g_pProject->GetPath(), own);
    }
    EXPECT_EQ(g_pProject->Save(TRUE), ERR_NOERR) << "the project saves once the way is free";
}

// Ctrl+M opens the memory window over the root view with the tool's font
// and closes it again, the font going back to the resource cache; without
// the font nothing opens.
TEST_F(ToolMenu, TheMemoryWindowComesAndGoes)
{
    Command(CMD_MEMORY);
    EXPECT_EQ(g_pMemStatWindow, nullptr) << "no font, no window";
    PutToolInterface();
    Command(CMD_MEMORY);
    ASSERT_NE(g_pMemStatWindow, nullptr);
    EXPECT_EQ(static_cast<CWindow*>(g_pMemStatWindow)->GetParent(), g_pRootView);
    EXPECT_NE(g_pMemStatFont, nullptr);
    Command(CMD_MEMORY);
    EXPECT_EQ(g_pMemStatWindow, nullptr);
    EXPECT_EQ(g_pMemStatFont, nullptr);
    EXPECT_EQ(g_pRootView->FirstChild(), nullptr);
}

// F12 (Edit/Play) in a view with a running timer: edit mode holds its
// clock, play goes on from where it stood; the pointer shows while editing.
TEST_F(ToolMenu, EditPlaySwitchHoldsAndResumesTheTimers)
{
    Command(CMD_EDIT_PLAY);  // no world: nothing
    EXPECT_EQ(g_bEditMode, 0);
    OpenProject();
    {
        CBitmap sky;
        auto* pal = new CPalette;
        pal->SetSize(256);
        ASSERT_EQ(sky.Create(64, 48, PF_8, pal), ERR_NOERR);
        ASSERT_EQ(BMPSave("C:\\Game\\sky.bmp", &sky, BL_BACKWARD), ERR_NOERR);
    }
    CValueBase* vb = g_pProject->GetValueBase();
    auto node = [&](const char* parent, const char* name, const char* tmpl) {
        const u32 h = vb->NewContainer();
        ASSERT_EQ(vb->AddChild(h, vb->FindPath(parent, static_cast<u32>(std::strlen(parent)), 0), name), ERR_NOERR);
        CContainer* c = vb->GetContainer(h);
        ASSERT_EQ(SetStringIn(c, "Template", tmpl), ERR_NOERR);
        vb->ReleaseContainer(c);
    };
    node("/World/", "Room", "PlaneView");
    node("/World/Room/", "Clock", "Timer");
    {
        CContainer* c = vb->GetContainerByPath("/World/Room/", 0);
        ASSERT_EQ(SetStringIn(c, "ImageName", "C:\\Game\\sky.bmp"), ERR_NOERR);
        vb->ReleaseContainer(c);
        c = vb->GetContainerByPath("/World/Room/Clock/", 0);
        for (auto [k, v] : {std::pair{"OutPoint", 5000}, {"InterruptTime", 2000}, {"Active", 1}})
            ASSERT_EQ(c->SetByName(k, TVBRecordBuf::Long(v)), ERR_NOERR);
        vb->ReleaseContainer(c);
    }
    PutScript("/World/Room/Clock/", "OnInterrupt", "Mark(0);");
    PutScript("/World/Room/Clock/", "OnStop", "Mark(2);");
    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);
    ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
    const int shown = static_cast<CWinOSWindow*>(g_pMainWindow)->CursorShowCount();

    AutoClockAdvance(1500 * 1000);
    RunQueue();
    Command(CMD_EDIT_PLAY);
    EXPECT_EQ(g_bEditMode, 1);
    EXPECT_GT(static_cast<CWinOSWindow*>(g_pMainWindow)->CursorShowCount(), shown);
    AutoClockAdvance(10000 * 1000);
    RunQueue();
    EXPECT_TRUE(tooltest::g_marks.empty());
    Command(CMD_EDIT_PLAY);
    EXPECT_EQ(g_bEditMode, 0);
    AutoClockAdvance(499 * 1000);
    RunQueue();
    EXPECT_TRUE(tooltest::g_marks.empty());
    AutoClockAdvance(1000);
    RunQueue();
    EXPECT_EQ(tooltest::g_marks, std::vector<int>{0});
    AutoClockAdvance(3000 * 1000);
    RunQueue();
    EXPECT_EQ(tooltest::g_marks, (std::vector<int>{0, 2}));
}

// Show Z (F8) opens the z-order window only over a project's running world,
// in a captioned window of its own that the main window owns; every other
// press closes it, also once the world is gone, which the window outlives,
// and so does the close button the host puts on its caption.
TEST_F(ToolMenu, ShowZOpensTheZOrderWindowOverAWorldAndClosesIt)
{
    auto f8 = [&] {
        Event(EV_KEYDOWN, Key(0x77), 0);
        RunQueue();
    };
    f8();
    EXPECT_EQ(g_pZOrderWindow, nullptr) << "no project";
    OpenProject();
    Command(CMD_SHOW_Z);
    EXPECT_EQ(g_pZOrderWindow, nullptr) << "no world";
    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);

    f8();
    ASSERT_NE(g_pZOrderWindow, nullptr);
    COSWindow* os = WindowTitled("ZOrder usage");
    ASSERT_NE(os, nullptr);
    auto* win = static_cast<CWinOSWindow*>(os);
    EXPECT_EQ(PlatGetWindowStyle(win->m_hWnd) & (WS_CAPTION | WS_SYSMENU), WS_CAPTION);
    uintptr_t owner = 0, mainHandle = 0;
    os->GetProperty(OSPROP_PARENT, &owner);
    g_pMainWindow->GetProperty(OSPROP_HANDLE, &mainHandle);
    EXPECT_EQ(owner, mainHandle);
    TRect area;
    os->GetRect(&area, true);
    EXPECT_EQ(RectWidth(area), 256);
    EXPECT_EQ(RectHeight(area), 256);
    // Its place (100, 100) lies over the game's window: it opens beside it
    // as a palette does, here just below it.
    TPoint corner{0, 0};
    os->ClientToScreen(&corner);
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, kMainY + kMainH);

    Command(CMD_SHOW_Z);
    EXPECT_EQ(g_pZOrderWindow, nullptr);
    EXPECT_EQ(WindowTitled("ZOrder usage"), nullptr);

    // The host's close button on its caption closes it, not the program.
    Command(CMD_SHOW_Z);
    ASSERT_NE(g_pZOrderWindow, nullptr);
    AutoSdlEvent close;
    close.kind = AutoSdlKind::Close;
    close.window = PlatWindowNumber(static_cast<CWinOSWindow*>(WindowTitled("ZOrder usage"))->m_hWnd);
    ASSERT_TRUE(AutoSdlPush(close));
    EXPECT_NE(g_pTerminal->Pump(), 0) << "the program goes on";
    RunQueue();
    EXPECT_EQ(g_pZOrderWindow, nullptr);
    EXPECT_EQ(WindowTitled("ZOrder usage"), nullptr);

    Command(CMD_SHOW_Z);
    ASSERT_NE(g_pZOrderWindow, nullptr);
    CloseProjectWithPalettes();
    EXPECT_NE(g_pZOrderWindow, nullptr) << "the window is no palette of the project";
    RunQueue();
    Command(CMD_SHOW_Z);
    EXPECT_EQ(g_pZOrderWindow, nullptr) << "without a world the press closes it";

    OpenProject("q.qpj");
    Command(CMD_NEW_GAME);
    Command(CMD_SHOW_Z);
    ASSERT_NE(g_pZOrderWindow, nullptr);
    DeleteToolPalettes();
    EXPECT_EQ(g_pZOrderWindow, nullptr) << "shut-down closes it";
    EXPECT_EQ(WindowTitled("ZOrder usage"), nullptr);
}

// While a game plays in the tool, the game draws its own pointer over its
// picture and the system's is hidden there alone: over the menu strip, an
// open menu and a palette the author keeps the system's pointer, and the
// game's is not left standing at the picture's edge.
TEST_F(ToolMenu, ThePointerShowsWhereverTheGameDrawsNoneOfItsOwn)
{
    CBitmap arrow;
    ASSERT_EQ(arrow.Create(12, 12, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < 12; ++y)
        for (i16 x = 0; x < 12; ++x)
            arrow.SetPixel(x, y, x + y < 12 ? 200 : 9);
    const TPoint tip{0, 0};
    auto* pointer = new CDragImageWindow(g_pRootView);
    pointer->SetImage(&arrow, 9, &tip);
    pointer->Show();
    TRect place;
    SetRectWH(&place, 10, 20, 100, 50);
    auto* palette = new CUIDialog(g_pRootView, &place, WS_VISIBLE);
    SetupToolWindow(palette);
    Pump();
    uintptr_t handle = 0;
    palette->GetDesktop()->GetOSWindow()->GetProperty(OSPROP_HANDLE, &handle);
    const int paletteNumber = PlatWindowNumber(reinterpret_cast<PlatWindow*>(handle));
    ASSERT_NE(paletteNumber, PlatWindowNumber(main->m_hWnd));

    auto move = [](int window, int x, int y) {
        AutoSdlEvent e;
        e.kind = AutoSdlKind::MouseMove;
        e.window = window;
        e.x = x;
        e.y = y;
        e.picture = true;
        ASSERT_TRUE(AutoSdlPush(e));
    };
    const int mainNumber = PlatWindowNumber(main->m_hWnd);
    // Points of the main window's picture: the strip is its top 20 rows.
    const struct {
        const char* name;
        int window, x, y;
        bool gameDrawn;
    } spots[] = {
        {"the game's picture", mainNumber, 200, 140, true},
        {"the menu strip", mainNumber, 300, 10, false},
        {"the picture's top row", mainNumber, 300, 20, true},
        {"the palette", paletteNumber, 50, 25, false},
        {"the picture again", mainNumber, 250, 300, true},
    };
    for (const auto& s : spots) {
        SCOPED_TRACE(s.name);
        move(s.window, s.x, s.y);
        Pump();
        EXPECT_EQ(AutoCursorShown(), !s.gameDrawn);
        EXPECT_EQ(pointer->IsVisible(), s.gameDrawn);
    }
    // The Game menu opened from the strip, the pointer on one of its items
    // over the picture.
    AutoSdlEvent click;
    click.window = mainNumber;
    click.x = 60;
    click.y = 10;
    click.picture = true;
    for (AutoSdlKind kind : {AutoSdlKind::MouseDown, AutoSdlKind::MouseUp}) {
        click.kind = kind;
        ASSERT_TRUE(AutoSdlPush(click));
    }
    Pump();
    move(mainNumber, 70, 40);
    Pump();
    EXPECT_TRUE(AutoCursorShown()) << "over the open menu";
    for (int i = 0; i < 2; ++i) {
        AutoSdlEvent esc;
        esc.kind = AutoSdlKind::KeyDown;
        esc.window = mainNumber;
        esc.key = "Escape";
        ASSERT_TRUE(AutoSdlPush(esc));
    }
    Pump();
    delete palette;
    delete pointer;
    Pump();
    EXPECT_TRUE(AutoCursorShown()) << "the game's pointer gone";
}

TEST_F(ToolMenu, ExitEndsTheMainLoop)
{
    Command(CMD_EXIT);
    EXPECT_EQ(g_pTerminal->Pump(), 0);
}

}  // namespace

namespace {

// While the intro plays (and no game runs yet), Ctrl+L from the host opens
// the log; the menu item stays greyed as long as no game runs.
TEST_F(ToolMenu, CtrlLOpensTheLogWhileTheIntroPlays)
{
    PutToolInterface();
    OpenProject();
    new CIntroWindow;
    Pump();
    RunQueue();
    for (const auto& [kind, key] : std::vector<std::pair<AutoSdlKind, const char*>>{
             {AutoSdlKind::KeyDown, "Left Ctrl"}, {AutoSdlKind::KeyDown, "L"}, {AutoSdlKind::KeyUp, "L"},
             {AutoSdlKind::KeyUp, "Left Ctrl"}}) {
        AutoSdlEvent e;
        e.kind = kind;
        e.key = key;
        ASSERT_TRUE(AutoSdlPush(e));
        Pump();
        RunQueue();
    }
    EXPECT_NE(g_pLogWindow, nullptr);
    Event(EV_MENUOPEN);
    EXPECT_EQ(MenuState(CMD_LOG_PALETTE), static_cast<unsigned>(MF_GRAYED | MF_CHECKED));
}

}  // namespace
