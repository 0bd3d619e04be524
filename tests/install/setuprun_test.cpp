// The whole installation flow on a small CD in the sandbox: the screens the
// user passes (clicked through the memory display), the copy, and what the
// end of an installation writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install/choice.h"
#include "install/component.h"
#include "install/cursors.h"
#include "install/msgwnd.h"
#include "install/setupfiles.h"
#include "install/screens.h"
#include "install/shortcut.h"
#include "install/uninstentry.h"
#include "platform/automation.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "setupfixture.h"

namespace {

using setuptest::NextStep;
using setuptest::Steps;
using testsupport::MemInputKind;
using testsupport::SandboxDrives;

// Screen sections: 200 x 100 at 100, 100, NEXTBTN, QUITBTN and BACKBTN at
// slots 0, 1 and 2 (x = 110 + 20 * slot, y = 185), below the controls.
std::string Screen(const char* name, const std::string& extra = std::string())
{
    std::string s = std::string("[") + name + "]\r\nBACKGROUND = C:\\bg.bmp \"100 100\"\r\nFONT = C:\\f.fnt\r\n";
    const char* keys[] = {"NEXTBTN", "QUITBTN", "BACKBTN"};
    for (int i = 0; i < 3; ++i)
        s += std::string(keys[i]) + " = C:\\btn.bmp \"" + std::to_string(10 + 20 * i) + " 85\" 1\r\n";
    return s + extra;
}

constexpr char kListBox[] = "LISTBOX = \"10 10 100 40\" 0 255,255,255 0,0,0 0\r\n"
                            "SCROLLBAR = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"110 10 120 60\" 1 1\r\n";

// The Browse screen at 100, 250: OKBTN at slot 3, the folder tree on the
// left with C: in its first row, the edit line on the right.
constexpr char kBrowse[] =
    "[Browse]\r\nBACKGROUND = C:\\bg.bmp \"100 250\"\r\nFONT = C:\\f.fnt\r\n"
    "OKBTN = C:\\btn.bmp \"70 85\" 1\r\nCANCELBTN = C:\\btn.bmp \"90 85\" 1\r\n"
    "TREEVIEW = \"10 5 110 75\" \"C:\\node.bmp 2\" \"0,0,0\" \"9,9,9\" \"0,0,0\" 0 10 8\r\n"
    "SCROLLBARVER = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"112 5 121 45\" 1 1\r\n"
    "RESULTDIRRECT = 130 5 190 45\r\nEDIT = \"130 50 190 60\" 0 \"0,0,0\" \"9,9,9\"\r\n";

// A component screen of a type whose tree starts at the section root.
std::string ComponentType(const char* type, const char* root)
{
    return Screen((std::string("SelectWindow.InstallTypes.") + type).c_str(),
                  std::string("ROOT = ") + root + " \"Everything\" \"All parts\"\r\nHINT = 130 80 190 95\r\n"
                  "TREEVIEW = \"10 5 110 75\" \"C:\\node.bmp 2\" \"0,0,0\" \"9,9,9\" \"0,0,0\" 0 10 8 C:\\checks.bmp 3\r\n"
                  "SCROLLBARVER = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"112 5 121 45\" 1 1\r\n"
                  "FREESPACERECT = 130 35 190 45\r\nREQUIREDSPACERECT = 130 60 190 70\r\n");
}

struct TIni {
    std::string welcome = Screen("Welcome");
    std::string license = Screen("License", "SCROLLBARVER = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"180 10 190 60\" 1 1\r\n"
                                            "SCROLLBARHOR = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"10 60 170 70\" 1 1\r\n"
                                            "FILE = C:\\CD\\license.txt\r\nEDIT = \"10 10 170 50\" 0 0,0,0 255,255,255\r\n");
    std::string types = "[SelectWindow.InstallTypes]\r\nFull = Everything \"10 10 100 30\"\r\n"
                        "[SelectWindow.InstallTypes.Full]\r\nFILES = 1.a 1.b 1.t 1.u\r\n";
    std::string group;  // SelectGroup and the shortcuts
    std::string launch;
    std::string registerUninstaller = "[RegisterUninstaller]\r\nUNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\n"
                                      "LIST = Marbleby\r\nKEYNAME = Marbleby\r\n";
    std::string more;

    std::string Text() const
    {
        return "[MAIN]\r\nDEFAULTFONT = C:\\f.fnt\r\nPalfile = C:\\pal.bmp\r\n"
               "[CDS]\r\nCDNUM = 1\r\n"
               "[DIALOGS]\r\nSTANDART = dlg.pak\r\n"
               "[CD1.Common]\r\n1.a = a.bin USERDEFINED\\\r\n1.b = b.bin USERDEFINED\\Data\\\r\n"
               "1.t = Tool.ini USERDEFINED\\\r\n1.u = uninst USERDEFINED\\\r\n1.c = c.bin USERDEFINED\\\r\n" +
               welcome + license + Screen("SelectDir", "DEFPATHPC = Games\\Marble\r\n"
                                                       "BROWSEBTN = C:\\btn.bmp \"70 85\" 1\r\n"
                                                       "DESTRECT = 10 10 190 40\r\n") +
               kBrowse +
               Screen("SelectWindow", std::string(kListBox) + "FREESPACERECT = 10 60 100 70\r\n"
                                                              "REQUIREDSPACERECT = 10 75 100 85\r\n") +
               types + group + launch + registerUninstaller +
               "[Uninstall]\r\nCONFIRM = \"Remove Marbleby?\"\r\n"
               "[Progress]\r\nBACKGROUND = C:\\bg.bmp \"100 300\"\r\nFONT = C:\\f.fnt\r\nCLRFILL = 255,0,0\r\n"
               "CLREMPTY = 0,0,255\r\nEXITBTN = C:\\btn.bmp \"10 80\" 1\r\nDSTRECT = 10 10 190 20\r\n"
               "SRCRECT = 10 30 190 40\r\nTOTALRECT = 10 50 190 60\r\n"
               "[Exit]\r\nBACKGROUND = C:\\bg.bmp \"300 300\"\r\nRESUMEBTN = C:\\btn.bmp \"10 10\" 1\r\n"
               "EXITBTN = C:\\btn.bmp \"30 10\" 1\r\n" +
               more;
    }
};

class SetupRun : public setuptest::SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        s_self = this;
        s_idle = 0;
        SetSetupWait(Wait);
        Steps().clear();
        shown.clear();
        setuptest::SavePicture("C:\\bg.bmp", 200, 100, 8, [](int, int) -> u8 { return 5; });
        setuptest::SavePicture("C:\\btn.bmp", 10, 10, 8, [](int, int) -> u8 { return 3; });
        setuptest::SavePicture("C:\\msg.bmp", 200, 100, 8, [](int, int) -> u8 { return 1; });
        setuptest::SavePicture("C:\\pal.bmp", 4, 4, 16, [](int, int) -> u8 { return 1; });
        setuptest::SavePicture("C:\\node.bmp", 20, 10, 4, [](int, int) -> u8 { return 2; });
        setuptest::SavePicture("C:\\checks.bmp", 24, 8, 4, [](int x, int) -> u8 { return static_cast<u8>(x / 8 + 1); });
        AutoDiskFree('C', 100u << 20, 4096);
        setuptest::SaveBlockFont("C:\\f.fnt");
        sb.Put("CD/dlg.pak", SandboxDrives::Get(TEST_DATA_DIR "/pack/game.pak"));
        sb.Put("CD/a.bin", std::string(70000, 'a'));
        sb.Put("CD/b.bin", "");
        sb.Put("CD/c.bin", std::string(5000, 'c'));
        sb.Put("CD/uninst", "#!/bin/sh\n");
        sb.Put("CD/license.txt", "Be nice.\r\n");
        sb.Put("CD/Tool.ini", "[main]\r\nautorun = SignIn\r\n");
        ASSERT_NE(g_pPrgVol, nullptr);
        FSSetProgramFolder("C:\\CD\\");
        AutoCpuClockSet(300);
        g_chRunAtExit.clear();
        PlatRegDeleteKey(kEntryKey.c_str());
        // Links go into the sandbox's Programs and Desktop folders.
        ShortcutInit();
    }
    void TearDown() override
    {
        ShortcutDone();
        Steps().clear();
        FreeSetupCursors();
        SetupTest::TearDown();
    }

    // Init and Run of the application on the text as install.ini; Run's
    // result (Init must pass).
    u32 RunSetup(const TIni& ini)
    {
        sb.Put("install.ini", ini.Text());
        auto* a = new CSetupApp(mem.desktop, "install.ini");
        app.reset(a);
        g_pMain = a;
        const u32 init = a->Init();
        EXPECT_EQ(init, 0u);
        if (init != 0)
            return init;
        mem.Pump(2);
        return a->Run();
    }

    // The screen in front, or null when none is shown.
    CSetupScreen* FrontScreen() const
    {
        if (!app)
            return nullptr;
        for (CWindow* w = app->FirstChild(); w; w = w->NextSibling())
            if (auto* s = dynamic_cast<CSetupScreen*>(w); s && s->IsVisible())
                return s;
        return nullptr;
    }
    std::string Front() const
    {
        CSetupScreen* s = FrontScreen();
        return s ? s->GetSection() : "";
    }
    // A step taken once the setup is ready for it: until then it waits at
    // the head of the steps.
    struct TWhen {
        std::function<bool()> ready;
        std::function<void()> act;
        void operator()() const
        {
            if (ready())
                act();
            else
                Steps().push_front(*this);
        }
    };
    void When(std::function<bool()> ready, std::function<void()> act)
    {
        Steps().push_back(TWhen{std::move(ready), std::move(act)});
    }
    // A step: once a screen waits for its user, it is noted and the button
    // of that slot clicked.
    void Press(int slot)
    {
        When(
            [this] {
                CSetupScreen* s = FrontScreen();
                return s && s->GetResult() == 0;
            },
            [this, slot] {
                shown.push_back(Front());
                Click(110 + 20 * slot + 5, 190);
            });
    }
    // A click into the message window at 300, 300 once it is shown.
    void ClickMessage(int x, int y)
    {
        When([this] { return dynamic_cast<CMessageWnd*>(mem.desktop->GetModalWindow()) != nullptr; },
             [this, x, y] { Click(300 + x, 300 + y); });
    }
    void Click(int x, int y)
    {
        mem.terminal.Push({MemInputKind::MouseMove, 0, x, y, 0});
        mem.terminal.Push({MemInputKind::LeftDown, 0, x, y, 0});
        mem.terminal.Push({MemInputKind::LeftUp, 0, x, y, 0});
    }
    void Next() { Press(0); }
    void Back() { Press(2); }

    std::string Installed(const char* rel) { return SandboxDrives::Get(sb.Host(std::string("Games/Marble/") + rel)); }
    std::string Uninst(const char* section, const char* key)
    {
        char buf[300] = {};
        app->m_pUninstIni->GetString(section, key, buf, sizeof buf);
        return buf;
    }
    static std::string Boxes()
    {
        std::string all;
        for (const auto& b : AutoBoxesShown())
            all += b.caption + ": " + b.text + "\n";
        return all;
    }
    static bool EntryMade()
    {
        std::string value;
        return PlatRegGetValue(kEntryKey.c_str(), "UninstallString", &value) == 0;
    }

    // A run that waits for input the test never gives is asked to quit (and
    // the test fails) instead of waiting for ever.
    static void Wait(u32 ms)
    {
        if (!Steps().empty()) {
            s_idle = 0;
        } else if (++s_idle > 20000) {
            ADD_FAILURE() << "the run waits for input that never comes; screen in front: " << s_self->Front();
            s_self->mem.terminal.Quit();
            s_idle = 19000;
        }
        NextStep(ms);
    }
    inline static SetupRun* s_self = nullptr;
    inline static int s_idle = 0;

    inline static const std::string kEntryKey = std::string(UNINSTALL_KEY) + "\\Marbleby";
    std::vector<std::string> shown;
};

TEST_F(SetupRun, InstallsWhatTheUserChoseAndWritesTheRecords)
{
    TIni ini;
    Next();  // Welcome
    Next();  // License
    Next();  // SelectDir
    ASSERT_EQ(RunSetup(ini), 0u);
    EXPECT_EQ(shown, (std::vector<std::string>{"Welcome", "License", "SelectDir"}));
    EXPECT_TRUE(AutoBoxesShown().empty());
    EXPECT_EQ(app->m_chDestination, "Games\\Marble\\");
    EXPECT_EQ(Installed("a.bin"), std::string(70000, 'a'));
    EXPECT_EQ(Installed("Data/b.bin"), "");
    EXPECT_EQ(Uninst("DESTINATION", "TARGET"), "C:\\Games\\Marble\\");
    EXPECT_EQ(Uninst("Uninstall", "CONFIRM"), "\"Remove Marbleby?\"");
    EXPECT_EQ(Uninst("REGISTER", "KEYNAME"), "Marbleby");
    EXPECT_NE(Installed("zuninst.ini").find("C:\\Games\\Marble\\a.bin"), std::string::npos);
    std::string command;
    ASSERT_EQ(PlatRegGetValue(kEntryKey.c_str(), "UninstallString", &command), 0u);
    EXPECT_EQ(command, "C:\\Games\\Marble\\uninst C:\\Games\\Marble\\");
    EXPECT_NE(Installed("Tool.ini").find("/HDD/ = Trans, .\\\r\n"), std::string::npos)
        << Installed("Tool.ini");
    EXPECT_EQ(app->m_pFileMenager, nullptr);
    // Only the application's own children are left: no screen.
    EXPECT_EQ(Front(), "");
}

// The screens a user sees, as the sections of install.ini allow them.
TEST_F(SetupRun, ScreensMissingFromInstallIniArePassedInBothDirections)
{
    struct Case {
        const char* name;
        bool welcome, license;
        std::vector<int> presses;  // 0 next, 2 back
        std::vector<std::string> want;
    } cases[] = {
        {"no Welcome", false, true, {0, 0}, {"License", "SelectDir"}},
        {"no Welcome, no License", false, false, {0}, {"SelectDir"}},
        // Back from the first screen that is there finds nothing before it.
        {"back past the skipped ones", false, false, {2, 0}, {"SelectDir", "SelectDir"}},
        {"back to License", false, true, {0, 2, 0, 0}, {"License", "SelectDir", "License", "SelectDir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoReset();
        Steps().clear();
        shown.clear();
        TIni ini;
        if (!c.welcome)
            ini.welcome.clear();
        if (!c.license)
            ini.license.clear();
        for (int p : c.presses)
            Press(p);
        EXPECT_EQ(RunSetup(ini), 0u);
        EXPECT_EQ(shown, c.want);
        app.reset();
    }
}

// One install type: the SelectWindow screen is never shown, forward or back.
// Two: it is, and its choice holds.
TEST_F(SetupRun, SelectWindowOnlyWithAChoiceOfTypes)
{
    TIni ini;
    ini.welcome.clear();
    ini.license.clear();
    ini.group = Screen("SelectGroup", std::string(kListBox) + "EDIT = \"10 60 100 70\" 0 0,0,0 255,255,255\r\n") +
                "[Shortcuts.WIN95]\r\nDEFGROUP = Marbleby\r\n1.a = Game 0 0 0\r\n";
    Next();  // SelectDir
    Back();  // SelectGroup: SelectWindow is passed back
    Next();  // SelectDir
    Next();  // SelectGroup
    ASSERT_EQ(RunSetup(ini), 0u);
    EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir", "SelectGroup", "SelectDir", "SelectGroup"}));
    EXPECT_EQ(app->m_chInstallType, "Full");
    EXPECT_EQ(app->m_chGroup, "Marbleby");
    EXPECT_NE(Uninst("SHORTCUTS", "0").find("C:\\Games\\Marble\\a.bin"), std::string::npos);

    app.reset();
    shown.clear();
    ini.group.clear();
    ini.types = "[SelectWindow.InstallTypes]\r\nFull = Everything \"10 10 100 30\"\r\nSmall = Less \"10 10 100 30\"\r\n"
                "[SelectWindow.InstallTypes.Full]\r\nFILES = 1.a 1.b 1.t 1.u\r\n"
                "[SelectWindow.InstallTypes.Small]\r\nFILES = 1.t 1.u\r\n";
    Next();  // SelectDir
    Back();  // SelectWindow
    Next();  // SelectDir
    Next();  // SelectWindow: the first type, Full
    ASSERT_EQ(RunSetup(ini), 0u);
    EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir", "SelectWindow", "SelectDir", "SelectWindow"}));
    EXPECT_EQ(app->m_chInstallType, "Full");
    EXPECT_EQ(app->m_chInstallSection, "SelectWindow.InstallTypes.Full");
    EXPECT_EQ(app->m_chGroup, "");
    EXPECT_EQ(Installed("a.bin").size(), 70000u);
}

// A single install type is never shown, but going forward its space check
// still runs: too little space says so and goes back to the folder.
TEST_F(SetupRun, SingleTypeStillChecksTheSpace)
{
    TIni ini;
    ini.welcome.clear();
    ini.license.clear();
    AutoDiskFree('C', 4096, 4096);
    Next();  // SelectDir: the files need 20 clusters, one is free
    When(
        [this] {
            CSetupScreen* s = FrontScreen();
            return s && s->GetResult() == 0;
        },
        [this] {
            shown.push_back(Front());
            AutoDiskFree('C', u64{100} << 20, 4096);
            Click(110 + 5, 190);
        });
    ASSERT_EQ(RunSetup(ini), 0u);
    EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir", "SelectDir"}));
    bool told = false;
    for (const auto& b : AutoBoxesShown())
        told = told || b.text == "Not Enough Space. Free:4K, Required:80K";
    EXPECT_TRUE(told);
    EXPECT_EQ(Installed("a.bin").size(), 70000u);
}

// A program run after setup, behind a question with two buttons (the first
// at 10, 80 of the message window at 300, 300, the second at 30, 80).
const char* const kAskRunLaunch = "[LaunchApplications.WIN95]\r\n1 = ASKRUN USERDEFINED\\a.bin 0\r\n";
const char* const kAskRunMessage = "[Messages]\r\nASKRUN = C:\\msg.bmp \"300 300\" \"Start it?\" \"10 10 190 40\" x \"10 50 190 60\" 0 "
    "0,0,0 0,0,0 10 C:\\btn.bmp \"10 80\" 1 C:\\btn.bmp \"30 80\" 1\r\n";

// A question before a program starts: the first button records the program
// for the end of setup, the second skips it; either way the installation
// completes.
TEST_F(SetupRun, AProgramTheUserDeclinesIsSkipped)
{
    struct Case {
        const char* name;
        int buttonX;  // within the message window at 300, 300
        const char* runAtExit;
    } cases[] = {
        {"no", 35, ""},
        {"yes", 15, "C:\\Games\\Marble\\a.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps().clear();
        g_chRunAtExit.clear();
        TIni ini;
        ini.welcome.clear();
        ini.license.clear();
        ini.launch = kAskRunLaunch;
        ini.more = kAskRunMessage;
        Next();
        ClickMessage(c.buttonX, 85);
        EXPECT_EQ(RunSetup(ini), 0u);
        EXPECT_TRUE(Steps().empty()) << "the question was asked";
        EXPECT_EQ(g_chRunAtExit, c.runAtExit);
        EXPECT_TRUE(EntryMade());
        EXPECT_NE(Installed("zuninst.ini"), "<missing>");
        app.reset();
        PlatRegDeleteKey(kEntryKey.c_str());
    }
}

TEST_F(SetupRun, WithoutAKeyNameNoEntryIsMade)
{
    for (const char* keyname : {"", "KEYNAME = ..\r\n", "KEYNAME = \"a\\b\"\r\n"}) {
        SCOPED_TRACE(keyname);
        Steps().clear();
        TIni ini;
        ini.welcome.clear();
        ini.license.clear();
        ini.registerUninstaller = std::string("[RegisterUninstaller]\r\nUNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\n"
                                              "LIST = Marbleby\r\n") +
                                  keyname;
        Next();
        ASSERT_EQ(RunSetup(ini), 0u);
        EXPECT_FALSE(EntryMade());
        std::vector<std::string> subkeys;
        PlatRegListSubkeys(UNINSTALL_KEY, &subkeys);
        EXPECT_TRUE(subkeys.empty());
        const std::string record = Installed("zuninst.ini");
        EXPECT_NE(record.find("[DESTINATION]"), std::string::npos);
        EXPECT_EQ(record.find("REGISTER"), std::string::npos) << record;
        app.reset();
    }
}

// An earlier list in the folder (an installation's, or the one a removal
// that kept the players' files left) says how many folders of its path setup
// made: this run finds them there and counts them as that list did, and
// carries the platform's folders it names. A list of another folder (one
// the parent moved here) counts none of this path's.
TEST_F(SetupRun, AnEarlierListOfThisFolderCountsTheFoldersItsSetupMade)
{
    const struct {
        const char* target;  // null: none
        const char* made;    // in this run's list
    } cases[] = {
        {"C:\\Games\\Marble\\", "2"},
        {"C:/games//MARBLE", "2"},
        {"C:\\Old\\Games\\Marble\\", "0"},
        {nullptr, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "no TARGET");
        std::string earlier = "[DESTINATION]\r\n";
        if (c.target)
            earlier += std::string("TARGET = ") + c.target + "\r\n";
        sb.Put("Games/Marble/zuninst.ini", earlier + "MADE = 2\r\n[FOLDERS]\r\n0 = C:\\Windows\r\n");
        Next();  // Welcome
        Next();  // License
        Next();  // SelectDir
        ASSERT_EQ(RunSetup(TIni()), 0u) << Boxes();
        EXPECT_EQ(Uninst("DESTINATION", "MADE"), c.made);
        EXPECT_EQ(Uninst("FOLDERS", "0"), "C:\\Windows");
        app.reset();
        std::filesystem::remove_all(sb.Host("Games"));
    }
}

// The record cannot be written: the run ends, nothing points at it, and
// the program the user chose to start is not started.
TEST_F(SetupRun, NoEntryWithoutTheRecord)
{
    TIni ini;
    ini.welcome.clear();
    ini.license.clear();
    ini.launch = kAskRunLaunch;
    ini.more = kAskRunMessage;
    sb.Put("Games/Marble/zuninst.ini/in-the-way", "");  // a folder where the record goes
    Next();
    ClickMessage(15, 85);  // yes, start it afterwards
    AutoBoxAnswer(IDABORT);
    EXPECT_EQ(RunSetup(ini), SETUP_CANCEL);
    const auto boxes = AutoBoxesShown();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Cannot write file:C:\\Games\\Marble\\zuninst.ini\n\nThe folder may not be written, "
                                 "or a folder stands where the file should be. Make it writable (or move what is in "
                                 "the way), then click Retry; or click Abort and install into another folder.");
    // The record is written before the copy: nothing was copied, no
    // question asked.
    EXPECT_FALSE(Steps().empty()) << "the question was asked";
    EXPECT_EQ(g_chRunAtExit, "");
    EXPECT_FALSE(EntryMade());
    EXPECT_EQ(Installed("Tool.ini"), "<missing>");
}

// The speed test: a copy quicker than the clock counts as 1 ms (a fast CD),
// so only the processor can make the machine slow; copying nothing says
// nothing of the CD.
TEST_F(SetupRun, SlowOnlyByTheProcessorAfterAQuickCopy)
{
    struct Case {
        const char* name;
        u32 mhz;
        const char* limits;
        bool nothing;  // only empty files
        bool slow;
    } cases[] = {
        {"fast", 300, "", false, false},
        {"processor below the default 200", 166, "", false, true},
        {"processor above PCCPU", 166, "[SpeedLimits]\r\nPCCPU = 150\r\n", false, false},
        {"processor below PCCPU", 300, "[SpeedLimits]\r\nPCCPU = 400\r\n", false, true},
        {"nothing copied", 300, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Steps().clear();
        AutoCpuClockSet(c.mhz);
        TIni ini;
        ini.welcome.clear();
        ini.license.clear();
        ini.more = c.limits;
        if (c.nothing)
            ini.types = "[SelectWindow.InstallTypes]\r\nFull = Everything \"10 10 100 30\"\r\n"
                        "[SelectWindow.InstallTypes.Full]\r\nFILES = 1.b\r\n";
        Next();
        ASSERT_EQ(RunSetup(ini), 0u);
        EXPECT_EQ(g_bSlow, c.slow);
        EXPECT_EQ(g_dwCPUSpeed, c.mhz);
        if (c.nothing) {
            EXPECT_EQ(g_dwCDSpeed, 0u);
        } else {
            EXPECT_GE(g_dwCDSpeed, 600u);
        }
        app.reset();
    }
}

// Quitting on the first screen: nothing is copied or written.
TEST_F(SetupRun, QuitOnTheFirstScreenEndsTheRun)
{
    TIni ini;
    Press(1);  // QUITBTN
    When([this] { return Front() == "Exit"; }, [this] { Click(300 + 35, 315); });  // its EXITBTN
    EXPECT_EQ(RunSetup(ini), SETUP_CANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"Welcome"}));
    EXPECT_EQ(Installed("a.bin"), "<missing>");
    EXPECT_FALSE(EntryMade());
    EXPECT_EQ(Front(), "");
}

// Back from SelectWindow and forward again: the folder picked in Browse and
// typed there stays.
TEST_F(SetupRun, GoingBackKeepsTheFolderTyped)
{
    TIni ini;
    ini.welcome.clear();
    ini.license.clear();
    ini.types = "[SelectWindow.InstallTypes]\r\nFull = Everything \"10 10 100 30\"\r\nSmall = Less \"10 10 100 30\"\r\n"
                "[SelectWindow.InstallTypes.Full]\r\nFILES = 1.a 1.t 1.u\r\n"
                "[SelectWindow.InstallTypes.Small]\r\nFILES = 1.t 1.u\r\n";
    auto browsing = [this] { return dynamic_cast<CBrowseScreen*>(mem.desktop->GetModalWindow()) != nullptr; };
    Press(3);                                                             // SelectDir: BROWSEBTN
    When(browsing, [this] { Click(140, 255 + 5); });                      // the C: row
    When(browsing, [this] {
        for (char ch : std::string("Kids"))
            mem.terminal.Push({MemInputKind::Char, 0, 0, 0, static_cast<u32>(static_cast<u8>(ch))});
    });
    When(browsing, [this] { Click(100 + 70 + 5, 250 + 90); });           // OKBTN
    Next();  // SelectDir
    Back();  // SelectWindow
    Next();  // SelectDir again
    Next();  // SelectWindow
    ASSERT_EQ(RunSetup(ini), 0u) << Boxes();
    EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir", "SelectDir", "SelectWindow", "SelectDir", "SelectWindow"}));
    EXPECT_EQ(app->m_chDestination, "Kids\\");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Kids/a.bin")).size(), 70000u);
    EXPECT_EQ(Uninst("DESTINATION", "TARGET"), "C:\\Kids\\");
}

// Back to SelectWindow and another type with a component tree: its own
// tree, screen and files, none of the first type's.
TEST_F(SetupRun, AnotherTypeWithComponentsBuildsItsOwnTree)
{
    TIni ini;
    ini.welcome.clear();
    ini.license.clear();
    ini.types = "[SelectWindow.InstallTypes]\r\nGame = Game \"10 10 100 30\"\r\nFilms = Films \"10 10 100 30\"\r\n" +
                ComponentType("Game", "CompA") + ComponentType("Films", "CompB") +
                "[CompA]\r\nBase = TIF_CHECK 0 Base \"The game\" TIF_OPEN\r\n[CompA.Base]\r\nFILES = 1.a 1.t 1.u\r\n"
                "[CompB]\r\nClips = TIF_CHECK 0 Clips \"The films\" TIF_OPEN\r\n[CompB.Clips]\r\nFILES = 1.c 1.t 1.u\r\n";
    std::vector<std::string> firstTree;
    Next();  // SelectDir
    Next();  // SelectWindow: Game, the first type
    When([this] { return Front() == "SelectWindow.InstallTypes.Game"; },
         [this, &firstTree] {
             firstTree.push_back(app->m_pComponentTree ? app->m_pComponentTree->pFirstChild->text : "");
         });
    Back();  // the component screen of Game
    When([this] { return Front() == "SelectWindow"; }, [this] { Click(130, 100 + 10 + 10 + 5); });  // Films
    Next();  // SelectWindow
    Next();  // the component screen of Films
    ASSERT_EQ(RunSetup(ini), 0u);
    EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir", "SelectWindow", "SelectWindow.InstallTypes.Game",
                                               "SelectWindow", "SelectWindow.InstallTypes.Films"}));
    EXPECT_EQ(firstTree, (std::vector<std::string>{"Base"}));
    EXPECT_EQ(app->m_chInstallType, "Films");
    ASSERT_TRUE(app->m_pComponentTree);
    EXPECT_EQ(app->m_pComponentTree->pFirstChild->text, "Clips");
    EXPECT_EQ(Installed("c.bin").size(), 5000u);
    EXPECT_EQ(Installed("a.bin"), "<missing>");
}

// The install type's EFFECTS: the first background is shown before the
// copy, and the copy passing its change point brings the next one. A bad
// entry ends the run before anything is copied.
TEST_F(SetupRun, BackgroundsChangeWhileCopying)
{
    setuptest::SavePicture("C:\\p1.bmp", 40, 30, 10, [](int, int) -> u8 { return 1; });
    setuptest::SavePicture("C:\\p2.bmp", 40, 30, 20, [](int, int) -> u8 { return 2; });
    const std::string pictures = "[CD1.BACKGROUNDS]\r\n1.one = C:\\p1.bmp \"0 0\"\r\n1.two = C:\\p2.bmp \"10 10\"\r\n"
                                 "[EFFECTS]\r\ncut = 1 0 0 0\r\n";
    struct Case {
        const char* name;
        const char* effects;
        u32 result;
        const char* box;  // the first box, or ""
    } cases[] = {
        {"one change at half the bytes", "EFFECTS = cut \"1.two 1.one\" 50 0 1.one\r\n", 0, ""},
        {"an effect that is not there", "EFFECTS = gone \"1.two\" 50\r\n", SETUP_CANCEL,
         "Missing Section:\"EFFECTS\" Entry:gone."},
        {"a change point past 100", "EFFECTS = cut \"1.two\" 150\r\n", SETUP_CANCEL, "Invalid timing 150."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoReset();
        AutoDiskFree('C', 100u << 20, 4096);
        Steps().clear();
        TIni ini;
        ini.welcome.clear();
        ini.license.clear();
        ini.types = std::string("[SelectWindow.InstallTypes]\r\nFull = Everything \"10 10 100 30\"\r\n"
                                "[SelectWindow.InstallTypes.Full]\r\nFILES = 1.a 1.b 1.t 1.u\r\n") +
                    c.effects;
        ini.more = pictures;
        Next();
        EXPECT_EQ(RunSetup(ini), c.result);
        const auto boxes = AutoBoxesShown();
        if (*c.box) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(Installed("a.bin"), "<missing>");
        } else {
            EXPECT_TRUE(boxes.empty()) << Boxes();
            // 1.two came at 50 %, through the cut; it is the picture shown now.
            ASSERT_NE(app->LastEffect(), nullptr);
            EXPECT_EQ(app->LastEffect()->name, "cut");
            CBitmap* shown = app->NextPicture() ? app->NextPicture() : app->ShownPicture();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->GetWidth(), 40);
            EXPECT_EQ(Installed("a.bin").size(), 70000u);
        }
        app.reset();
        g_pfnFileDelete("C:\\Games\\Marble\\a.bin");
    }
}

// A screen whose picture cannot be shown, or a window closed on a screen,
// ends the run; neither goes on to the next screen.
TEST_F(SetupRun, AScreenThatCannotBeShownEndsTheRun)
{
    {
        TIni ini;
        ini.welcome += "DESKTOP = C:\\gone.bmp \"0 0\"\r\n";
        EXPECT_EQ(RunSetup(ini), SETUP_CANCEL);
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error Loading bitmap: C:\\gone.bmp");
        app.reset();
    }
    AutoReset();
    TIni ini;
    When([this] { return Front() == "Welcome"; }, [this] { mem.terminal.Quit(); });
    EXPECT_EQ(RunSetup(ini), SETUP_CANCEL);
    EXPECT_TRUE(AutoBoxesShown().empty());
    EXPECT_EQ(Front(), "");
    EXPECT_EQ(Installed("a.bin"), "<missing>");
}

// The readme question after the copy: Yes shows the Readme screen, whose
// Quit closes it and the installation completes; No shows nothing.
TEST_F(SetupRun, ReadmeOnlyWhenTheUserWantsIt)
{
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer);
        AutoReset();
        AutoDiskFree('C', 100u << 20, 4096);
        Steps().clear();
        shown.clear();
        TIni ini;
        ini.welcome.clear();
        ini.license.clear();
        ini.more = "[Messages]\r\nERR_README = \"Read me now?\"\r\n" +
                   Screen("Readme", "SCROLLBARVER = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"180 10 190 60\" 1 1\r\n"
                                    "SCROLLBARHOR = C:\\btn.bmp C:\\btn.bmp C:\\btn.bmp \"10 60 170 70\" 1 1\r\n"
                                    "FILE = C:\\CD\\license.txt\r\nEDIT = \"10 10 170 50\" 0 0,0,0 255,255,255\r\n");
        Next();      // SelectDir
        Press(1);    // QUITBTN of the Readme screen
        AutoBoxAnswer(answer);
        EXPECT_EQ(RunSetup(ini), 0u) << Boxes();
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Read me now?");
        if (answer == IDYES) {
            EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir", "Readme"}));
        } else {
            EXPECT_EQ(shown, (std::vector<std::string>{"SelectDir"}));
        }
        EXPECT_EQ(Front(), "");
        EXPECT_NE(Installed("zuninst.ini"), "<missing>");
        app.reset();
    }
}

}  // namespace

namespace {

// A second run over an installation, from a CD whose files are new, that
// ends undone after the copy (the program to start cannot be): the earlier
// installation's program files and its Tool.ini, list and entry are what
// they were, nothing kept aside is left, and the last box may say so. A
// file kept aside that is gone before the undo cannot be put back: the undo
// says which and why, and nothing says the earlier installation is as it
// was.
TEST_F(SetupRun, ARunUndoneOverAnEarlierInstallationPutsItBack)
{
    for (const bool lose : {false, true}) {
        SCOPED_TRACE(lose ? "a file kept aside lost" : "all kept");
        AutoReset();
        Steps().clear();
        sb.Put("CD/a.bin", std::string(70000, 'a'));
        sb.Put("CD/Tool.ini", "[main]\r\nautorun = SignIn\r\n");
        TIni ini;
        ini.welcome.clear();
        ini.license.clear();
        Next();
        ASSERT_EQ(RunSetup(ini), 0u) << Boxes();
        app.reset();
        std::map<std::string, std::string> before;
        for (const char* f : {"a.bin", "Data/b.bin", "Tool.ini", "uninst", "zuninst.ini"})
            before[f] = Installed(f);
        std::string entry;
        ASSERT_EQ(PlatRegGetValue(kEntryKey.c_str(), "UninstallString", &entry), 0u);

        // The new CD: other program bytes, another template.
        sb.Put("CD/a.bin", std::string(80000, 'n'));
        sb.Put("CD/Tool.ini", "[main]\r\nautorun = X:\\Other\r\n");
        ini.launch = "[LaunchApplications.WIN95]\r\n1 = 0 USERDEFINED\\missing.bin 0\r\n";
        Next();
        AutoReset();
        static std::string s_lost;
        s_lost = lose ? sb.Host("Games/Marble/a.bin.kept~") : std::string();
        AutoBoxWatch([](const AutoBoxShown& box) {
            if (!s_lost.empty() && box.text.rfind("Error launching", 0) == 0)
                std::filesystem::remove(s_lost);
        });
        EXPECT_EQ(RunSetup(ini), SETUP_CANCEL);
        AutoBoxWatch(nullptr);
        const auto boxes = AutoBoxesShown();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].text, "Error launching C:\\Games\\Marble\\missing.bin");
        for (const auto& [file, bytes] : before) {
            if (!(lose && file == "a.bin")) {
                EXPECT_TRUE(Installed(file.c_str()) == bytes) << file << ": " << Installed(file.c_str()).substr(0, 80);
            }
        }
        for (const char* f : {"a.bin.kept~", "Tool.ini.kept~", "uninst.kept~", "Data/b.bin.kept~"})
            EXPECT_EQ(Installed(f), "<missing>") << f;
        std::string now;
        EXPECT_EQ(PlatRegGetValue(kEntryKey.c_str(), "UninstallString", &now), 0u);
        EXPECT_EQ(now, entry);
        EXPECT_EQ(app->EarlierInstallationKept(), !lose);
        EXPECT_EQ(app->UndoneWhole(), !lose);
        if (lose) {
            ASSERT_EQ(boxes.size(), 2u) << Boxes();
            EXPECT_EQ(boxes[1].text, "Install is not completed, and these could not be put back as they were:\n"
                                     "C:\\Games\\Marble\\a.bin (what it held, kept aside, is gone)\nRun setup again to install the game whole.");
        }
        app.reset();
        std::filesystem::remove_all(sb.Host("Games"));
        PlatRegDeleteKey(kEntryKey.c_str());
    }
}

}  // namespace

namespace {

// A run killed before its folders took their places left its list in the
// part folder, naming the Windows folder it made for its lock: the next run
// into that folder takes the Windows folder over, lists it as its own and
// counts it among the folders it made (removed when it leaves it empty).
TEST_F(SetupRun, TheFoldersAKilledRunMadeAreTakenOver)
{
    std::filesystem::create_directories(sb.Host("Games"));
    const std::string windows = g_pSysVol->chPath;  // "C:\Windows\"
    sb.Put("Games/Marble.new~/zuninst.ini",
           "[FOLDERS]\r\n0 = " + windows.substr(0, windows.size() - 1) + "\r\n");
    TIni ini;
    ini.welcome.clear();
    ini.license.clear();
    Next();
    ASSERT_EQ(RunSetup(ini), 0u) << Boxes();
    std::string listed;
    ForEachIniValue(app->m_pUninstIni.get(), "FOLDERS", [&](const char*, const std::string& v) { listed += v + ";"; });
    EXPECT_NE(listed.find(windows.substr(0, windows.size() - 1) + ";"), std::string::npos) << listed;
    bool adopted = false;
    for (const std::string& host : PlatFoldersMade())
        adopted = adopted || host == sb.Host("Windows");
    EXPECT_TRUE(adopted);
    EXPECT_FALSE(std::filesystem::exists(sb.Host("Games/Marble.new~")));
}

}  // namespace

namespace {

// An install.ini cut before the folder screen's section, or without the
// entries every CD needs: the box names the file, what it lacks, and what to
// do, instead of ending with "Install is not completed." alone.
TEST_F(SetupRun, ACutInstallIniSaysWhatItLacks)
{
    const std::string whole = TIni().Text();
    const std::string tail = ": the file was cut or damaged. Copy the CD anew, or ask its maker for a whole one.";
    const struct {
        std::string text;
        std::string box;
        int screens;  // passed with Next before the box
    } cases[] = {
        {whole.substr(0, whole.find("[SelectDir]")),
         "The " + InstallIniShownPath() + " file is damaged or corrupted.\n\n" + InstallIniShownPath() +
             " has no section [SelectDir]" + tail, 2},
        {"", "Missing Section:\"CDS\" Entry:CDNUM.\n\n" + InstallIniShownPath() + " has no entry CDNUM in [CDS]" + tail,
         0},
    };
    for (const auto& c : cases) {
        AutoReset();
        Steps().clear();
        for (int i = 0; i < c.screens; ++i)
            Next();
        sb.Put("install.ini", c.text);
        auto* a = new CSetupApp(mem.desktop, "install.ini");
        app.reset(a);
        g_pMain = a;
        u32 r = a->Init();
        if (r == 0)
            r = a->Run();
        EXPECT_NE(r, 0u);
        const auto boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u) << Boxes();
        EXPECT_EQ(boxes[0].text, c.box);
        app.reset();
    }
}

}  // namespace
