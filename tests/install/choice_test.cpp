#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "install/choice.h"
#include "install/component.h"
#include "install/comptree.h"
#include "install/filemgr.h"
#include "install/lboxctl.h"
#include "install/shortcut.h"
#include "install/textctl.h"
#include "platform/hostpath.h"
#include "setupfixture.h"
#include "srclib/ui/uitreebox.h"

namespace {

using setuptest::SetupTest;
using testsupport::MemInputKind;

using setuptest::NextStep;
using setuptest::Steps;

// Buttons by slot: x = 10 + 20 * slot, y = 85 within the screen.
enum { NEXT, QUIT, BACK, OK, CANCEL, BROWSE };

// A CD file list: key, name, size in bytes.
const char kFiles[] =
    "[CD1.Common]\r\n"
    "1.a = a.bin USERDEFINED\\ 70000\r\n"
    "1.b = b.bin USERDEFINED\\ 4096\r\n"
    "1.c = c.bin USERDEFINED\\ 65536\r\n"
    "1.d = d.bin USERDEFINED\\ 10000\r\n";

// A screen section: the picture at x, y, the font, a text colour and the
// buttons named.
std::string Section(const std::string& name, int x, int y, std::vector<std::pair<const char*, int>> buttons,
                    const std::string& extra)
{
    std::string s = "[" + name + "]\r\nBACKGROUND = C:\\bg.bmp \"" + std::to_string(x) + " " + std::to_string(y) +
                    "\"\r\nFONT = C:\\f.fnt\r\nCOLORTEXT = 9,9,9\r\n";
    for (const auto& [key, slot] : buttons)
        s += std::string(key) + " = C:\\btn.bmp \"" + std::to_string(10 + 20 * slot) + " 85\" 1\r\n";
    return s + extra;
}
std::string Screen(const std::string& name, const std::string& extra)
{
    return Section(name, 100, 100, {{"NEXTBTN", NEXT}, {"QUITBTN", QUIT}, {"BACKBTN", BACK}}, extra);
}
std::string Figures()
{
    return "FREESPACERECT = 130 35 190 45\r\nREQUIREDSPACERECT = 130 60 190 70\r\n";
}
std::string ListAndBar()
{
    return "LISTBOX = \"10 10 100 40\" 0 \"9,9,9\" \"5,5,5\" x\r\n"
           "SCROLLBAR = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"105 10 114 40\" 1 1\r\n";
}
std::string TreeView(bool components)
{
    return std::string("TREEVIEW = \"10 5 110 75\" \"C:\\node.bmp 2\" \"0,0,0\" \"9,9,9\" \"0,0,0\" 0 10 8") +
           (components ? " C:\\checks.bmp 3" : "") +
           "\r\nSCROLLBARVER = C:\\sb.bmp C:\\sb.bmp C:\\sb.bmp \"112 5 121 45\" 1 1\r\n";
}

class Choice : public SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        setuptest::PrepareScreens();
        setuptest::SavePicture("C:\\sb.bmp", 10, 10, 4, [](int, int) -> u8 { return 1; });
        setuptest::SavePicture("C:\\node.bmp", 20, 10, 4, [](int, int) -> u8 { return 2; });
        setuptest::SavePicture("C:\\checks.bmp", 24, 8, 4, [](int x, int) -> u8 { return static_cast<u8>(x / 8 + 1); });
        AutoDiskFree('C', 100u << 20, 4096);
    }
    void TearDown() override
    {
        app.reset();  // the screens go before the component tree they show
        tree.reset();
        SetupTest::TearDown();
    }

    // A click at a desktop point, as the next step.
    void Click(int x, int y)
    {
        Steps().push_back([this, x, y] {
            mem.terminal.Push({MemInputKind::MouseMove, 0, x, y, 0});
            mem.terminal.Push({MemInputKind::LeftDown, 0, x, y, 0});
            mem.terminal.Push({MemInputKind::LeftUp, 0, x, y, 0});
        });
    }
    // A button of a screen whose picture lies at sx, sy.
    void Press(int slot, int sx = 100, int sy = 100) { Click(sx + 10 + 20 * slot + 5, sy + 90); }
    // A check of the test's own, made once the screen has settled.
    void Then(std::function<void()> fn) { Steps().push_back(std::move(fn)); }

    std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& b : AutoBoxesShown())
            texts.push_back(b.text);
        AutoReset();
        AutoDiskFree('C', free_, 4096);
        return texts;
    }
    void SetFree(u64 bytes, u32 cluster = 4096)
    {
        free_ = bytes;
        AutoDiskFree('C', bytes, cluster);
    }

    std::unique_ptr<TComponentNode> tree;
    u64 free_ = 100u << 20;
};

// ---- SelectWindow ------------------------------------------------------------

const char kTwoTypes[] =
    "[SelectWindow.InstallTypes]\r\n"
    "Small = \"Only the game\" \"120 10 190 30\"\r\n"
    "Full = \"The game and its films\" \"120 10 190 30\"\r\n"
    "[SelectWindow.InstallTypes.Small]\r\nFILES = 1.a\r\n"
    "[SelectWindow.InstallTypes.Full]\r\nFILES = 1.a 1.c 1.d\r\n";

// Clusters of 4 KB: a.bin 18, c.bin 16, d.bin 3.
TEST_F(Choice, SecondTypeChosenInTheListShowsItsRequiredSpace)
{
    Start(Screen("SelectWindow", ListAndBar() + Figures()) + kTwoTypes + kFiles);
    g_dwClusterBytes = 4096;
    auto* screen = new CSelectWindowScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(screen->Init(), 0u);
    EXPECT_FALSE(screen->IsSingleType());
    ASSERT_NE(screen->GetList(), nullptr);
    ASSERT_EQ(screen->GetList()->GetCount(), 2);
    EXPECT_EQ(screen->GetTypeName(), "Small");
    EXPECT_EQ(screen->RequiredKB(), 18u * 4);
    EXPECT_EQ(screen->FreeKB(), 100u * 1024);
    EXPECT_EQ(screen->GetDescription(), "Only the game");

    // The second item: the list's rows are the font's height + 2 high.
    Click(100 + 20, 100 + 10 + 10 + 5);
    u64 shown = 0;
    std::string description;
    Then([&] {
        shown = screen->RequiredKB();
        description = screen->GetDescription();
    });
    Press(NEXT);
    EXPECT_EQ(screen->Run(), SCREEN_NEXT);
    EXPECT_EQ(shown, (18u + 16 + 3) * 4);
    EXPECT_EQ(description, "The game and its films");
    EXPECT_EQ(screen->GetTypeName(), "Full");
    EXPECT_EQ(screen->GetTypeSection(), "SelectWindow.InstallTypes.Full");
    EXPECT_FALSE(screen->HasComponents());
    // The chosen type's manager is handed over; the other stays and goes
    // with the screen.
    CFileMenager* chosen = screen->GetFileManager();
    auto taken = screen->TakeFileManager();
    EXPECT_EQ(taken.get(), chosen);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->ListedKeys(), (std::vector<std::string>{"1.a", "1.c", "1.d"}));
    EXPECT_EQ(screen->GetFileManager(), nullptr);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Choice, SelectWindowInitFailures)
{
    struct Case {
        const char* name;
        std::string ini;
        u32 want;
        const char* box;
    };
    const Case cases[] = {
        {"no types", Screen("SelectWindow", ListAndBar() + Figures()), ERR_MISSSEC,
         "Missing Section:\"SelectWindow.InstallTypes\" Entry: ."},
        {"type without FILES or ROOT",
         Screen("SelectWindow", ListAndBar() + Figures()) +
             "[SelectWindow.InstallTypes]\r\nA = \"a\" \"0 0 9 9\"\r\nB = \"b\" \"0 0 9 9\"\r\n"
             "[SelectWindow.InstallTypes.A]\r\nFILES = 1.a\r\n[SelectWindow.InstallTypes.B]\r\nX = 1\r\n" + kFiles,
         ERR_PROCESSINSTALLATIONTYPE, "Unable to process install type \"B\""},
        {"description of one token",
         Screen("SelectWindow", ListAndBar() + Figures()) +
             "[SelectWindow.InstallTypes]\r\nA = \"a\"\r\nB = \"b\" \"0 0 9 9\"\r\n"
             "[SelectWindow.InstallTypes.A]\r\nFILES = 1.a\r\n[SelectWindow.InstallTypes.B]\r\nFILES = 1.a\r\n" +
             kFiles,
         ERR_INVALIDFORMAT, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.ini);
        Boxes();
        auto* screen = new CSelectWindowScreen(app.get(), app->m_pIni.get());
        EXPECT_EQ(screen->Init(), c.want);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        if (c.box) {
            EXPECT_EQ(boxes[0], c.box);
        }
    }
}

// One type: no list and nothing shown; the space check alone decides.
TEST_F(Choice, SingleTypeIsPassedOver)
{
    const std::string ini = std::string("[SelectWindow.InstallTypes]\r\nOnly = \"x\" \"0 0 9 9\"\r\n"
                                        "[SelectWindow.InstallTypes.Only]\r\nFILES = 1.a 1.c\r\n") +
                            kFiles;
    Start(ini);  // no SelectWindow section at all
    g_dwClusterBytes = 4096;
    auto* screen = new CSelectWindowScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(screen->Init(), 0u);
    EXPECT_TRUE(screen->IsSingleType());
    EXPECT_EQ(screen->GetList(), nullptr);
    Boxes();
    EXPECT_EQ(screen->Run(), SCREEN_NEXT);
    EXPECT_FALSE(screen->IsVisible());
    // Too little space: the message, then back to the folder choice.
    SetFree(10 * 4096);
    EXPECT_EQ(screen->Run(), SCREEN_BACK);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Not Enough Space. Free:40K, Required:136K"}));
}

// ---- The component screen --------------------------------------------------------

// Base (a, b) and Music (c, a) share a.bin; Movies (d) starts unticked.
const char kComponents[] =
    "[SelectWindow.InstallTypes]\r\nFull = \"All\" \"0 0 9 9\"\r\n"
    "[Comp]\r\n"
    "Base = TIF_CHECK 0 Base \"The game\" TIF_OPEN\r\n"
    "Extras = TIF_CHECK 0 Extras \"More\" TIF_OPEN\r\n"
    "[Comp.Base]\r\nFILES = 1.a 1.b\r\n"
    "[Comp.Extras]\r\n"
    "Music = TIF_CHECK 0 Music \"Tunes\" TIF_OPEN\r\n"
    "Movies = TIF_UNCHECK 0 Movies \"Films\" x\r\n"
    "[Comp.Extras.Music]\r\nFILES = 1.c 1.a\r\n"
    "[Comp.Extras.Movies]\r\nFILES = 1.d\r\n";

std::string ComponentIni(const std::string& extra = "")
{
    return Screen("SelectWindow.InstallTypes.Full",
                          "ROOT = Comp \"Everything\" \"All parts\"\r\nHINT = 130 80 190 95\r\n" + TreeView(true) +
                              Figures() + extra) +
           kComponents + kFiles;
}

const TComponentNode* Child(const TComponentNode* n, int i)
{
    const TComponentNode* c = n ? n->pFirstChild.get() : nullptr;
    while (c && i-- > 0)
        c = c->pNext.get();
    return c;
}


TEST_F(Choice, TickingFollowsTheTreeAndCountsASharedFileOnce)
{
    Start(ComponentIni());
    g_dwClusterBytes = 4096;
    auto* screen = new CComponentScreen(app.get(), app->m_pIni.get(), "SelectWindow.InstallTypes.Full", &tree);
    ASSERT_EQ(screen->Init(), 0u);
    ASSERT_TRUE(tree);
    CFileMenager* files = screen->GetFileManager();
    ASSERT_NE(files, nullptr);
    const TComponentNode* extras = Child(tree.get(), 1);
    const TComponentNode* music = Child(extras, 0);
    const TComponentNode* movies = Child(extras, 1);
    ASSERT_TRUE(music && movies);
    TTreeNode* extrasRow = screen->TreeNodeOf(extras);
    ASSERT_NE(extrasRow, nullptr);
    // Base (a 18 clusters, b 1) and Music (c 16, and a again).
    EXPECT_EQ(files->TotalClusters(), 35u);
    EXPECT_EQ(files->RefCount("1.a"), 2u);
    EXPECT_EQ(screen->RequiredKB(), 140u);
    EXPECT_EQ(extrasRow->dwFlags & TN_OPTIONS, TN_PARTIAL);
    EXPECT_EQ(CComponentTree::Label(screen->TreeNodeOf(music)), "Music (136K)");

    // The check boxes take a column of one check mark's width (24 / 3) at
    // the tree's left edge, left of the rows' buttons.
    EXPECT_EQ(screen->GetTree()->GetLeftMargin(), 8);
    // Rows: root 1, Base 2, Extras 3, Music 4, Movies 5.
    struct Step {
        int row;
        u64 clusters;
        u32 refsA;
        u32 extrasState;
        u64 extrasKB;
    };
    const Step steps[] = {
        {4, 19, 1, TN_UNCHECKED, 0},    // Music off: a.bin stays for Base
        {4, 35, 2, TN_PARTIAL, 136},     // and on again: back as it was
        {5, 38, 2, TN_CHECKED, 148},     // Movies on
        {5, 35, 2, TN_PARTIAL, 136},     // and off
        {3, 19, 1, TN_UNCHECKED, 0},    // the grey group loses its tick
    };
    std::vector<Step> seen;
    for (const Step& st : steps) {
        Click(100 + 10 + 1, 100 + 5 + (st.row - 1) * 10 + 5);
        Then([&] {
            seen.push_back({st.row, files->TotalClusters(), files->RefCount("1.a"), extrasRow->dwFlags & TN_OPTIONS,
                            extras->qwSizeKB});
        });
    }
    Press(NEXT);
    EXPECT_EQ(screen->Run(), SCREEN_NEXT);
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].clusters, steps[i].clusters);
        EXPECT_EQ(seen[i].refsA, steps[i].refsA);
        EXPECT_EQ(seen[i].extrasState, steps[i].extrasState);
        EXPECT_EQ(seen[i].extrasKB, steps[i].extrasKB);
    }
    EXPECT_EQ(screen->RequiredKB(), 19u * 4);
    EXPECT_TRUE(Boxes().empty());
    auto taken = screen->TakeFileManager();
    EXPECT_EQ(taken.get(), files);
    EXPECT_EQ(screen->GetFileManager(), nullptr);
}

TEST_F(Choice, ComponentHintAndSectionFiles)
{
    // FILES of the type's own section are always installed.
    Start(ComponentIni("FILES = 1.d\r\n"));
    g_dwClusterBytes = 4096;
    auto* screen = new CComponentScreen(app.get(), app->m_pIni.get(), "SelectWindow.InstallTypes.Full", &tree);
    ASSERT_EQ(screen->Init(), 0u);
    EXPECT_EQ(screen->GetFileManager()->TotalClusters(), 38u);
    // A click on Movies' text selects it and shows its hint.
    std::string hint;
    Click(100 + 10 + 50, 100 + 5 + 4 * 10 + 5);
    Then([&] { hint = screen->GetHint(); });
    Press(BACK);
    EXPECT_EQ(screen->Run(), SCREEN_BACK);
    EXPECT_EQ(hint, "Films");
}

TEST_F(Choice, ComponentInitOutcomes)
{
    struct Case {
        const char* name;
        std::string ini;
        u32 want;
    };
    const Case cases[] = {
        {"no ROOT: no component choice", Screen("SelectWindow.InstallTypes.Full", "FILES = 1.a\r\n") + kFiles,
         SCREEN_SKIP},
        {"ROOT of two tokens", Screen("SelectWindow.InstallTypes.Full", "ROOT = Comp \"x\"\r\n") + kComponents,
         SCREEN_FAILED},
        {"bad tree view", Screen("SelectWindow.InstallTypes.Full",
                                 "ROOT = Comp \"E\" \"A\"\r\nTREEVIEW = \"0 0 9 9\" x\r\n") + kComponents + kFiles,
         SCREEN_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.ini);
        tree.reset();
        auto* screen = new CComponentScreen(app.get(), app->m_pIni.get(), "SelectWindow.InstallTypes.Full", &tree);
        EXPECT_EQ(screen->Init(), c.want);
        delete screen;
    }
}

// Next with more required clusters than free: the message names both
// figures and the screen stays; Back then leaves it.
TEST_F(Choice, NextWithTooLittleSpaceStays)
{
    struct Case {
        const char* name;
        bool components;
        const char* box;
    };
    const Case cases[] = {
        {"install type", false, "Not Enough Space. Free:40K, Required:72K"},
        {"components", true, "Not Enough Space. Free:40K, Required:140K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.reset();
        Start(c.components ? ComponentIni() : Screen("SelectWindow", ListAndBar() + Figures()) + kTwoTypes + kFiles);
        g_dwClusterBytes = 4096;
        SetFree(10 * 4096);
        CSpaceScreen* screen = nullptr;
        if (c.components)
            screen = new CComponentScreen(app.get(), app->m_pIni.get(), "SelectWindow.InstallTypes.Full", &tree);
        else
            screen = new CSelectWindowScreen(app.get(), app->m_pIni.get());
        ASSERT_EQ(screen->Init(), 0u);
        EXPECT_EQ(screen->FreeKB(), 40u);
        Press(NEXT);
        bool stayed = false;
        std::vector<std::string> boxes;
        Then([&] {
            stayed = screen->GetResult() == 0 && screen->IsVisible();
            boxes = Boxes();
        });
        Press(BACK);
        EXPECT_EQ(screen->Run(), SCREEN_BACK);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        delete screen;
    }
}

// ---- SelectGroup -------------------------------------------------------------------

std::string GroupIni(const std::string& shortcuts)
{
    return Screen("SelectGroup", ListAndBar() + "EDIT = \"10 50 190 60\" 0 \"0,0,0\" \"9,9,9\"\r\n") + shortcuts;
}

TEST_F(Choice, SelectGroupSkippedWithoutShortcuts)
{
    SetPlatform("WIN95");
    for (const char* shortcuts : {"", "[Shortcuts.WIN95]\r\n", "[Shortcuts.OTHER]\r\nGame = 1.a\r\n"}) {
        SCOPED_TRACE(shortcuts);
        Start(GroupIni(shortcuts));
        auto* screen = new CSelectGroupScreen(app.get(), app->m_pIni.get());
        EXPECT_EQ(screen->Init(), SCREEN_SKIP);
        EXPECT_TRUE(Boxes().empty());
        delete screen;
    }
}

TEST_F(Choice, SelectGroupListsTheGroupsAndTakesTheEditText)
{
    SetPlatform("WIN95");
    // More group names than the first buffer of 256 bytes holds.
    std::vector<std::string> want = {"alpha", "Beta", "zeta"};
    for (const char* g : {"zeta", "Beta", "alpha"})
        std::filesystem::create_directories(sb.c + "/Users/Start Menu/Programs/" + g);
    for (int i = 0; i < 30; ++i) {
        const std::string g = "Group " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        std::filesystem::create_directories(sb.c + "/Users/Start Menu/Programs/" + g);
        want.insert(want.begin() + 2 + i, g);
    }
    ASSERT_EQ(ShortcutInit(), 0u);
    struct Case {
        const char* name;
        const char* shortcuts;
        const char* group;
        i32 selected;
    };
    const Case cases[] = {
        {"DEFGROUP", "[Shortcuts.WIN95]\r\nDEFGROUP = Our Game\r\nGame = 1.a\r\n", "Our Game", -1},
        {"first existing group", "[Shortcuts.WIN95]\r\nGame = 1.a\r\n", "alpha", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(GroupIni(c.shortcuts));
        auto* screen = new CSelectGroupScreen(app.get(), app->m_pIni.get());
        ASSERT_EQ(screen->Init(), 0u);
        EXPECT_EQ(screen->GetGroups(), want);
        EXPECT_EQ(screen->GetGroup(), c.group);
        EXPECT_STREQ(screen->GetEdit()->GetText(), c.group);
        ASSERT_EQ(screen->GetList()->GetCount(), static_cast<i32>(want.size()));
        for (i32 i = 0; i < screen->GetList()->GetCount(); ++i)
            EXPECT_EQ(screen->GetList()->IsSelected(i), i == c.selected) << i;
        delete screen;
    }

    // A pick in the list becomes the group and the edit text, all selected;
    // what is typed in the edit line then replaces it, and Next takes it.
    Start(GroupIni(cases[0].shortcuts));
    auto* screen = new CSelectGroupScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(screen->Init(), 0u);
    Click(100 + 20, 100 + 10 + 10 + 5);  // the second item
    std::string picked, selection;
    Then([&] {
        picked = screen->GetGroup();
        selection = screen->GetEdit()->GetSelection();
        mem.desktop->SetFocus(screen->GetEdit());  // the user moves to the edit line
        for (char ch : std::string("Mine"))
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    Press(NEXT);
    EXPECT_EQ(screen->Run(), SCREEN_NEXT);
    EXPECT_EQ(picked, "Beta");
    EXPECT_EQ(selection, "Beta");
    EXPECT_EQ(screen->GetGroup(), "Mine");
    // After the run the text is selected again, ready to be typed over.
    EXPECT_EQ(screen->GetEdit()->GetSelection(), "Mine");
    ShortcutDone();
}

// ---- SelectDir and Browse ----------------------------------------------------------

std::string DirIni()
{
    return Section("SelectDir", 100, 100, {{"NEXTBTN", NEXT}, {"QUITBTN", QUIT}, {"BACKBTN", BACK}, {"BROWSEBTN", BROWSE}},
                   "DEFPATHPC = Games\\Product\r\nDESTRECT = 10 10 190 40\r\n") +
           Section("Browse", 100, 250, {{"OKBTN", OK}, {"CANCELBTN", CANCEL}},
                   TreeView(false) + "RESULTDIRRECT = 130 5 190 45\r\nEDIT = \"130 50 190 60\" 0 \"0,0,0\" \"9,9,9\"\r\n");
}

// A second fixed drive, D:, holding a folder Games.
void AddFixedDriveD(testsupport::SandboxDrives& sb)
{
    const std::string d = sb.dir.path + "/d";
    std::filesystem::create_directories(d + "/Games");
    const std::string drives = std::string(std::getenv("PLAT_DRIVES")) + ";D=" + d + ":fixed";
    setenv("PLAT_DRIVES", drives.c_str(), 1);
    PlatReloadDrives();
    FSInitVolumes();
}

u8 VolumeOf(char letter)
{
    for (u8 i = 0; i < g_btVNum; ++i)
        if (g_Volumes[i].chDrive == letter)
            return i;
    return 0xFF;
}

// Browse to another fixed drive: the destination drive and its cluster
// size change, and every later size figure follows them.
TEST_F(Choice, BrowseToAnotherFixedDrive)
{
    AddFixedDriveD(sb);
    AutoDiskFree('D', 50u << 20, 512);
    const u8 c = VolumeOf('C'), dv = VolumeOf('D');
    ASSERT_NE(dv, 0xFF);

    Start(DirIni() + Screen("SelectWindow", ListAndBar() + Figures()) + kTwoTypes + kFiles);
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    EXPECT_EQ(app->m_btDestVolume, c);
    EXPECT_EQ(g_dwClusterBytes, 4096u);
    EXPECT_EQ(dir->GetFolder(), "Games\\Product");
    EXPECT_EQ(dir->DestinationText(), "C:\\Games\\Product");
    auto* types = new CSelectWindowScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(types->Init(), 0u);
    EXPECT_EQ(types->RequiredKB(), 72u);

    Press(BROWSE);
    // The Browse screen: C: is selected; a click on D: (the second row).
    std::string selectedDrive, editSelection;
    bool editFocused = false;
    Then([&] {
        CBrowseScreen* browse = dir->GetBrowse();
        ASSERT_NE(browse, nullptr);
        TTreeNode* sel = browse->GetTree()->GetSelected();
        selectedDrive = sel && sel->pText ? sel->pText : "";
        mem.terminal.Push({MemInputKind::MouseMove, 0, 140, 255 + 15, 0});
        mem.terminal.Push({MemInputKind::LeftDown, 0, 140, 255 + 15, 0});
        mem.terminal.Push({MemInputKind::LeftUp, 0, 140, 255 + 15, 0});
    });
    Then([&] {
        CBrowseScreen* browse = dir->GetBrowse();
        editFocused = mem.desktop->GetFocus() == browse->GetEdit();
        editSelection = browse->GetEdit()->GetSelection();
        for (char ch : std::string("Kids"))
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    std::string result;
    Then([&] { result = dir->GetBrowse()->ResultText(); });
    Press(OK, 100, 250);
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_EQ(selectedDrive.substr(0, 2), "C:");
    EXPECT_TRUE(editFocused);
    EXPECT_EQ(editSelection, "Games\\Product");
    EXPECT_EQ(result, "D:\\Kids");
    EXPECT_EQ(dir->GetFolder(), "Kids\\");
    EXPECT_EQ(app->m_btDestVolume, dv);
    EXPECT_EQ(g_dwClusterBytes, 512u);
    EXPECT_EQ(dir->DestinationText(), "D:\\Kids");
    EXPECT_FALSE(dir->GetBrowse()->IsVisible());
    EXPECT_EQ(mem.desktop->GetModalWindow(), nullptr);

    // 70,000 bytes in clusters of 512: 137 clusters, 68 KB; D:'s free space.
    u64 required = 0, freeKB = 0;
    Then([&] {
        required = types->RequiredKB();
        freeKB = types->FreeKB();
    });
    Press(NEXT);
    EXPECT_EQ(types->Run(), SCREEN_NEXT);
    EXPECT_EQ(required, 68u);
    EXPECT_EQ(freeKB, 50u * 1024);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Choice, SelectDirInitAndBrowseCancel)
{
    Start(Section("SelectDir", 100, 100, {{"NEXTBTN", NEXT}, {"QUITBTN", QUIT}, {"BACKBTN", BACK}, {"BROWSEBTN", BROWSE}},
                  "DESTRECT = 10 10 190 40\r\n"));
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    EXPECT_EQ(dir->Init(), ERR_MISSSEC);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Missing Section:\"SelectDir\" Entry:DEFPATHPC."});
    delete dir;

    Start(DirIni());
    dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    const u8 volume = app->m_btDestVolume;
    // Another drive picked (the second row), then Cancel: nothing changes.
    Press(BROWSE);
    u8 picked = volume;
    Click(140, 255 + 15);
    Then([&] { picked = app->m_btDestVolume; });
    Press(CANCEL, 100, 250);
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_NE(picked, volume);
    EXPECT_EQ(dir->GetFolder(), "Games\\Product\\");
    EXPECT_EQ(app->m_btDestVolume, volume);
    delete dir;
}

// Cancel leaves the name and the pick as they were when Browse opened:
// opened again, Browse shows the old folder, not what was typed and picked
// before the Cancel, with the name field taking keys again (what is typed
// takes the selected old name's place) as on its first opening.
TEST_F(Choice, BrowseOpenedAgainAfterCancelShowsTheOldFolder)
{
    AddFixedDriveD(sb);
    Start(DirIni());
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    const u8 c = app->m_btDestVolume;
    Press(BROWSE);
    Click(140, 255 + 15);  // D:, the second row
    Then([&] {
        for (char ch : std::string("Extra"))
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    std::string cancelled;
    Then([&] { cancelled = dir->GetBrowse()->ResultText(); });
    Press(CANCEL, 100, 250);
    Press(BROWSE);
    std::string edit, result, picked;
    bool editFocused = false;
    Then([&] {
        CBrowseScreen* browse = dir->GetBrowse();
        edit = browse->GetEditText();
        result = browse->ResultText();
        TTreeNode* sel = browse->GetTree()->GetSelected();
        picked = sel && sel->pText ? sel->pText : "";
        editFocused = mem.desktop->GetFocus() == browse->GetEdit();
        for (char ch : std::string("Kids"))
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    Press(OK, 100, 250);
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_EQ(cancelled, "D:\\Extra");
    EXPECT_EQ(edit, "Games\\Product");
    EXPECT_EQ(result, "C:\\Games\\Product");
    EXPECT_EQ(picked.substr(0, 2), "C:");
    EXPECT_TRUE(editFocused) << "the name field of Browse opened again takes no keys";
    EXPECT_EQ(dir->GetFolder(), "Kids\\");
    EXPECT_EQ(app->m_btDestVolume, c);
    EXPECT_TRUE(Boxes().empty());
    delete dir;
}

// The name field scrolls to take a name wider than itself (ten characters
// of the block font show): the whole name is the folder.
TEST_F(Choice, BrowseTakesANameWiderThanItsField)
{
    Start(DirIni());
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    const std::string name = "A folder name far wider than its field";
    Press(BROWSE);
    Then([&] {
        for (char ch : name)
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    i32 offset = 0;
    std::string shown;
    Then([&] {
        offset = dir->GetBrowse()->GetEdit()->GetHOffset();
        shown = dir->GetBrowse()->GetEditText();
    });
    Press(OK, 100, 250);
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_EQ(shown, name);
    EXPECT_GT(offset, 0) << "the end of the name, where the caret is, shows";
    EXPECT_EQ(dir->GetFolder(), name + "\\");
    delete dir;
}

// A folder picked in Browse deeper than the folder table takes is refused
// by name, and the folder typed before stays; it never turns into the
// drive's root with the edit line's text below it.
TEST_F(Choice, BrowseToAFolderTooDeep)
{
    const std::string level(60, 'f');
    std::string chain;
    for (int i = 0; i < 5; ++i)
        chain += level + std::to_string(i) + "/";
    sb.Put(chain + "x.txt", "");

    Start(DirIni());
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    Press(BROWSE);
    std::string picked;
    Then([&] {
        CDirTreeBox* tree = dir->GetBrowse()->GetTree();
        TTreeNode* node = tree->GetSelected();
        for (int i = 0; node && i < 5; ++i) {
            tree->Expand(node, false, false);
            const std::string name = level + std::to_string(i);
            TTreeNode* child = node->pFirstChild;
            while (child && (!child->pText || name != child->pText))
                child = child->pNext;
            node = child;
        }
        ASSERT_NE(node, nullptr);
        tree->Select(node);
        picked = node->pText;
    });
    Then([&] {
        for (char ch : std::string("Kids"))
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    Press(OK, 100, 250);
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_EQ(picked, level + "4");
    EXPECT_EQ(dir->GetFolder(), "Games\\Product\\");
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(level + "4\\Kids"), std::string::npos) << boxes[0];
    delete dir;
}

// The destination shows the same way before Browse and after its OK, and
// after Next and Back: no separator at its end.
TEST_F(Choice, TheDestinationShowsTheSameWayBeforeAndAfterBrowse)
{
    Start(DirIni());
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    const std::string before = dir->DestinationText();
    Press(BROWSE);
    Press(OK, 100, 250);
    std::string after;
    Then([&] { after = dir->DestinationText(); });
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_EQ(before, "C:\\Games\\Product");
    EXPECT_EQ(after, before);
    EXPECT_EQ(dir->GetFolder(), "Games\\Product\\") << "the destination handed on ends with its separator";
    EXPECT_EQ(dir->DestinationText(), before) << "shown again after Next and Back";
    EXPECT_TRUE(Boxes().empty());
    delete dir;
}

// A name no folder can have is refused when Browse's OK (or Enter in its
// name field) takes it, with a box that says why, and Browse stays open with
// the name to mend; Enter then takes the mended name as OK does. A folder of
// install.ini that no folder can have is refused at Next the same way.
TEST_F(Choice, ANameNoFolderCanHaveIsRefusedAtOnce)
{
    Start(DirIni());
    auto* dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    const std::string bad = "Games\\..\\..\\..\\Esc:ape*?";
    auto type = [this](const std::string& text) {
        Then([this, text] {
            for (char ch : text)
                mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
        });
    };
    auto enter = [this] {
        Then([this] {
            mem.terminal.Push({MemInputKind::KeyDown, 0, 0, 0, 13});
            mem.terminal.Push({MemInputKind::KeyUp, 0, 0, 0, 13});
        });
    };
    Press(BROWSE);
    type(bad);
    Press(OK, 100, 250);
    bool openAfterOk = false, focusedAfterOk = false;
    std::string keptName;
    Then([&] {
        CBrowseScreen* browse = dir->GetBrowse();
        openAfterOk = browse->IsVisible();
        focusedAfterOk = mem.desktop->GetFocus() == browse->GetEdit();
        keptName = browse->GetEditText();
    });
    type(bad);
    enter();
    bool openAfterEnter = false;
    Then([&] { openAfterEnter = dir->GetBrowse()->IsVisible(); });
    type("Kids");
    enter();
    Press(NEXT);
    EXPECT_EQ(dir->Run(), SCREEN_NEXT);
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(focusedAfterOk);
    EXPECT_EQ(keptName, bad);
    EXPECT_TRUE(openAfterEnter) << "Enter refuses the name as OK does";
    const std::string why = "The folder " + bad + " cannot be made: a folder's name holds none of the characters "
                            "< > : \" | ? *, and this one holds \":\". Please choose another name.";
    EXPECT_EQ(Boxes(), (std::vector<std::string>{why, why}));
    EXPECT_EQ(dir->GetFolder(), "Kids\\");
    EXPECT_EQ(dir->DestinationText(), "C:\\Kids");
    delete dir;

    // install.ini's own folder.
    Start(Section("SelectDir", 100, 100, {{"NEXTBTN", NEXT}, {"QUITBTN", QUIT}, {"BACKBTN", BACK}, {"BROWSEBTN", BROWSE}},
                  "DEFPATHPC = Games\\..\\Product\r\nDESTRECT = 10 10 190 40\r\n"));
    dir = new CSelectDirScreen(app.get(), app->m_pIni.get());
    ASSERT_EQ(dir->Init(), 0u);
    Press(NEXT);
    bool stayed = false;
    Then([&] { stayed = dir->IsVisible(); });
    Press(QUIT);
    EXPECT_EQ(dir->Run(), SCREEN_QUIT);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The folder Games\\..\\Product cannot be made: \"..\" names a folder "
                                                "that is there already, not a new one. Please choose another name."});
    EXPECT_EQ(dir->GetFolder(), "Games\\..\\Product");
    delete dir;
}

// ---- Painting -------------------------------------------------------------------------

// Pixels in a rectangle of the screen at 100, 100 that differ from its
// background picture.
int Ink(testsupport::MemDesktop& mem, const TRect& rc)
{
    const u32 bg = mem.Screen(100 + 199, 100 + 1);
    int n = 0;
    for (int y = rc.top; y <= rc.bottom; ++y)
        for (int x = rc.left; x <= rc.right; ++x)
            n += mem.Screen(static_cast<i16>(100 + x), static_cast<i16>(100 + y)) != bg;
    return n;
}

// Each figure is drawn in its own rectangle of the screen, and nowhere else.
TEST_F(Choice, TextsAreDrawnInTheirRectangles)
{
    g_dwClusterBytes = 4096;
    struct Case {
        const char* name;
        std::function<CSetupScreen*(CSetupApp*)> make;
        std::string ini;
        std::vector<TRect> inked;
    };
    const TRect required{130, 60, 190, 70}, freeRc{130, 35, 190, 45};
    const Case cases[] = {
        {"SelectDir", [](CSetupApp* a) -> CSetupScreen* { return new CSelectDirScreen(a, a->m_pIni.get()); }, DirIni(),
         {{10, 10, 190, 40}}},
        {"SelectWindow",
         [](CSetupApp* a) -> CSetupScreen* { return new CSelectWindowScreen(a, a->m_pIni.get()); },
         Screen("SelectWindow", ListAndBar() + Figures()) + kTwoTypes + kFiles,
         {{120, 10, 190, 30}, required, freeRc}},
        {"components",
         [this](CSetupApp* a) -> CSetupScreen* {
             return new CComponentScreen(a, a->m_pIni.get(), "SelectWindow.InstallTypes.Full", &tree);
         },
         ComponentIni(), {required, freeRc}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.reset();
        Start(c.ini);
        CSetupScreen* screen = c.make(app.get());
        ASSERT_EQ(screen->Init(), 0u);
        std::vector<int> inks;
        int outside = -1;
        Then([&] {
            mem.Pump(2);
            for (const TRect& rc : c.inked)
                inks.push_back(Ink(mem, rc));
            outside = Ink(mem, TRect{130, 72, 199, 79});  // below every figure, above the buttons
        });
        Press(BACK);
        EXPECT_EQ(screen->Run(), SCREEN_BACK);
        ASSERT_EQ(inks.size(), c.inked.size());
        for (size_t i = 0; i < inks.size(); ++i)
            EXPECT_GT(inks[i], 0) << "rectangle " << i;
        EXPECT_EQ(outside, 0);
        delete screen;
    }
}

}  // namespace
