#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "install/shortcut.h"
#include "platform/msgbox.h"
#include "platform/shell.h"
#include "setupfixture.h"

namespace {

namespace fs = std::filesystem;

class SetupShortcuts : public setuptest::SetupTest {
protected:
    void SetUp() override
    {
        SetupTest::SetUp();
        ASSERT_EQ(ShortcutInit(), 0u);
        programs = PlatGetShellFolder(PlatShellFolder::Programs, false);
        desktop = PlatGetShellFolder(PlatShellFolder::Desktop, false);
    }
    void TearDown() override
    {
        ShortcutDone();
        SetupTest::TearDown();
    }
    std::string Line(u32 n)
    {
        char buf[600] = {};
        app->m_pUninstIni->GetString("SHORTCUTS", std::to_string(n).c_str(), buf, sizeof buf);
        return buf;
    }
    // The application on install.ini's text, installing into the folder
    // Games\Marble of C: with the group Marbleby, where the files (below
    // that folder) are installed.
    void Installed(const std::string& ini, std::initializer_list<const char*> files)
    {
        Start(ini);
        app->m_chDestination = "Games\\Marble\\";
        app->m_btDestVolume = 0;
        app->m_chGroup = "Marbleby";
        app->m_pUninstIni = std::make_unique<CIniText>();
        for (const char* f : files)
            sb.Put(std::string("Games/Marble/") + f, "");
    }
    std::string programs, desktop;
};

// The lines of the links to game (also on the desktop) and to Bin\tool
// (in the sub-folder Tools, with an argument).
const char kGameLine[] = "\"0\" \"Marbleby\" \"0\" \"0\" \"C:\\Games\\Marble\\game\" \"C:\\Games\\Marble\\\" "
                         "\"Marbleby\" \"0\" \"0\" \"1\"";
const char kToolLine[] = "\"-edit\" \"Tool\" \"0\" \"0\" \"C:\\Games\\Marble\\Bin\\tool\" \"0\" \"Marbleby\\Tools\" "
                         "\"0\" \"0\" \"0\"";

TEST_F(SetupShortcuts, LinesHoldTenQuotedFields)
{
    TShortcut s;
    std::memset(&s, 0, sizeof s);
    std::strcpy(s.chDescr, "Marbleby");
    std::strcpy(s.chPath, "C:\\Games\\Marble\\game");
    std::strcpy(s.chGroup, "Marbleby");
    std::string line;
    ASSERT_TRUE(CSetupApp::FormatShortcutLine(s, &line));
    // No arguments, working folder or sub-folder: "0" in fields 1 and 6, the group alone in 7.
    EXPECT_EQ(line, "\"0\" \"Marbleby\" \"0\" \"0\" \"C:\\Games\\Marble\\game\" \"0\" \"Marbleby\" \"0\" \"0\" \"0\"");
    std::strcpy(s.chArgs, "-x");
    std::strcpy(s.chWorkDir, "C:\\Games\\Marble\\");
    s.wIconIndex = 3;
    s.dwDesktop = 1;
    ASSERT_TRUE(CSetupApp::FormatShortcutLine(s, &line));
    EXPECT_EQ(line, "\"-x\" \"Marbleby\" \"0\" \"3\" \"C:\\Games\\Marble\\game\" \"C:\\Games\\Marble\\\" \"Marbleby\" "
                    "\"0\" \"0\" \"1\"");
    std::strcpy(s.chDescr, "Say \"hi\"");
    EXPECT_FALSE(CSetupApp::FormatShortcutLine(s, &line));
}

TEST_F(SetupShortcuts, EachInstalledFileGetsItsLinks)
{
    Installed("[CD1.Common]\r\n1.a = game USERDEFINED\\\r\n1.b = tool USERDEFINED\\Bin\\\r\n"
              "1.c = readme.txt USERDEFINED\\\r\n1.d = x USERDEFINED\\\r\n"
              "[Shortcuts.WIN95]\r\nDEFGROUP = Marbleby\r\n"
              "1.a = \"Marbleby\" USERDEFINED\\ 0 0 1\r\n"
              "1.b = \"Tool\" 0 Tools -edit\r\n"
              "1.c = \"Read me\" 0 0 0\r\n"   // not installed: no link
              "1.d = \"Short\" 0 0\r\n",      // three tokens
              {"game", "Bin/tool", "x"});
    // The list written before the copy names every link that can be made;
    // a wrong line is said once, when its link is made.
    const std::vector<std::string> planned = app->PlannedShortcutLines();
    EXPECT_TRUE(AutoBoxesShown().empty());
    app->CreateShortcuts();
    EXPECT_EQ(planned, (std::vector<std::string>{Line(0), Line(1),
                                                 "\"0\" \"Read me\" \"0\" \"0\" \"C:\\Games\\Marble\\readme.txt\" "
                                                 "\"0\" \"Marbleby\" \"0\" \"0\" \"0\""}));
    EXPECT_EQ(Line(0), kGameLine);
    EXPECT_EQ(Line(1), kToolLine);
    EXPECT_EQ(Line(2), "");
    EXPECT_EQ(Line(3), "");
    EXPECT_TRUE(fs::exists(desktop + "/Marbleby.desktop"));
    EXPECT_TRUE(fs::exists(programs + "/Marbleby/Marbleby.desktop"));
    EXPECT_TRUE(fs::exists(programs + "/Marbleby/Tools/Tool.desktop"));
    EXPECT_FALSE(fs::exists(programs + "/Marbleby/Read me.desktop"));
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Invlaid Format: \"\"Short\" 0 0\" in section Shortcuts.WIN95 entry 1.d");
}

// Lines that make no link come first: each says what it says and the
// links after them are still made, listed under their own numbers.
TEST_F(SetupShortcuts, ALineThatFailsCostsOnlyItsLink)
{
    Installed("[CD1.Common]\r\n1.a = game USERDEFINED\\\r\n1.b = tool USERDEFINED\\Bin\\\r\n"
              "1.s = x USERDEFINED\\\r\n1.w = w USERDEFINED\\\r\n1.u = y USERDEFINED\\\r\n"
              "[Shortcuts.WIN95]\r\nDEFGROUP = Marbleby\r\n"
              "1.s = \"Short\" 0 0\r\n"                       // three tokens
              "1.none = \"No file\" 0 0 0\r\n"                // a key without its file entry: nothing said
              "1.w = \"Work\" USERDEFINED\\..\\.. 0 0\r\n"   // a working folder outside the installation
              "nodot = \"No CD\" 0 0 0\r\n"                   // a key that is no CD file key
              "1.u = \"Not here\" 0\r\n"                      // its file is not installed: not read
              "1.long = \"" + std::string(300, 'x') + "\" 0 0 0\r\n"
              "1.a = \"Marbleby\" USERDEFINED\\ 0 0 1\r\n"
              "1.b = \"Tool\" 0 Tools -edit\r\n",
              {"game", "Bin/tool", "x", "w"});
    EXPECT_EQ(app->CreateShortcuts(), 0u);
    std::vector<std::string> texts;
    for (const auto& box : AutoBoxesShown())
        texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Invlaid Format: \"\"Short\" 0 0\" in section Shortcuts.WIN95 entry 1.s",
                         "Invlaid Format: \"\"Work\" USERDEFINED\\..\\.. 0 0\" in section Shortcuts.WIN95 entry 1.w",
                         "CD type is incorrect: nodot",
                         "Missing Section:\"Shortcuts.WIN95\" Entry:1.long.",
                     }));
    for (u32 n = 0; n < 6; ++n)
        EXPECT_EQ(Line(n), "") << n;
    EXPECT_EQ(Line(6), kGameLine);
    EXPECT_EQ(Line(7), kToolLine);
    EXPECT_TRUE(fs::exists(desktop + "/Marbleby.desktop"));
    EXPECT_TRUE(fs::exists(programs + "/Marbleby/Marbleby.desktop"));
    EXPECT_TRUE(fs::exists(programs + "/Marbleby/Tools/Tool.desktop"));
    for (const char* name : {"Short", "No file", "Work", "No CD", "Not here"})
        EXPECT_FALSE(fs::exists(programs + "/Marbleby/" + name + ".desktop")) << name;
}

}  // namespace

namespace {

TEST_F(SetupShortcuts, LaunchEntriesStartRecordOrEnd)
{
    struct Case {
        const char* entries;
        std::vector<int> answers;
        u32 result;
        const char* box;  // last box shown, or null
        const char* runAtExit;
    };
    const Case cases[] = {
        {"", {}, 0, nullptr, ""},
        {"a = 0 USERDEFINED\\game\r\n", {}, SETUP_CANCEL, "Invlaid Format: \"0 USERDEFINED\\game\"", ""},
        {"a = 0 ..\\game 0\r\n", {}, SETUP_CANCEL, "Invlaid Format:", ""},
        {"a = 0 USERDEFINED\\missing 0\r\n", {}, SETUP_CANCEL, "Error launching C:\\Games\\Marble\\missing", ""},
        // A question whose text is missing: named, and the entry skipped.
        {"a = ASK USERDEFINED\\game 0\r\n", {}, 0, "Missing Section:\"Messages\" Entry:ASK.", ""},
        // A CD that the user does not insert.
        {"a = 0 USERDEFINED\\game 0 2\r\n", {IDCANCEL}, SETUP_CANCEL, "Insert CD number 2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        AutoReset();
        for (int a : c.answers)
            AutoBoxAnswer(a);
        Start(std::string("[LaunchApplications.WIN95]\r\n") + c.entries, 2);
        app->m_chDestination = "Games\\Marble\\";
        app->m_btDestVolume = 0;
        g_chRunAtExit.clear();
        EXPECT_EQ(app->LaunchApplications(), c.result);
        const auto boxes = AutoBoxesShown();
        if (!c.box) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_FALSE(boxes.empty());
            EXPECT_NE(boxes.back().text.find(c.box), std::string::npos) << boxes.back().text;
        }
        EXPECT_EQ(g_chRunAtExit, c.runAtExit);
    }
}

}  // namespace

namespace {

TEST_F(SetupShortcuts, UninstallEntryIsPreparedOnlyWhole)
{
    const std::string files = "[CD1.Common]\r\n1.u = uninst.exe USERDEFINED\\ 10\r\n1.n = uninst.exe USERDEFINED\\\r\n";
    struct Case {
        const char* section;
        bool ok;
        const char* command;
    };
    const Case cases[] = {
        {"UNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\nLIST = Marbleby\r\nKEYNAME = Marbleby\r\n", true,
         "C:\\Games\\Marble\\uninst.exe C:\\Games\\Marble\\"},
        {"UNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\nLIST = \"Marbleby Deluxe\"\r\nKEYNAME = Marbleby\r\n", true,
         "C:\\Games\\Marble\\uninst.exe C:\\Games\\Marble\\"},
        {"UNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\nLIST = Marbleby\r\n", false, ""},  // no KEYNAME
        {"UNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\nLIST = Marbleby\r\nKEYNAME = ..\r\n", false, ""},
        {"UNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\nLIST = Marbleby\r\nKEYNAME = \"a\\b\"\r\n", false, ""},
        {"UNINSTALLER = 1.n\r\nFOLDER = USERDEFINED\\\r\nLIST = Marbleby\r\nKEYNAME = Marbleby\r\n", false, ""},
        {"UNINSTALLER = 1.u\r\nFOLDER = ..\\x\r\nLIST = Marbleby\r\nKEYNAME = Marbleby\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Start(files + "[RegisterUninstaller]\r\n" + c.section);
        app->m_chDestination = "Games\\Marble\\";
        app->m_btDestVolume = 0;
        app->m_pUninstIni = std::make_unique<CIniText>();
        TUninstEntry e;
        std::string fileKey;
        EXPECT_EQ(app->PrepareUninstallEntry(&e, &fileKey), c.ok);
        if (c.ok) {
            EXPECT_EQ(e.command, c.command);
            EXPECT_EQ(e.key, "Marbleby");
            EXPECT_EQ(fileKey, "1.u");
        }
    }
    // A folder with a blank: the program's path is quoted.
    Start(files + "[RegisterUninstaller]\r\nUNINSTALLER = 1.u\r\nFOLDER = USERDEFINED\\\r\nLIST = M\r\nKEYNAME = M\r\n");
    app->m_chDestination = "Program Files\\Marble\\";
    app->m_btDestVolume = 0;
    app->m_pUninstIni = std::make_unique<CIniText>();
    TUninstEntry e;
    ASSERT_TRUE(app->PrepareUninstallEntry(&e));
    EXPECT_EQ(e.command, "\"C:\\Program Files\\Marble\\uninst.exe\" C:\\Program Files\\Marble\\");
    EXPECT_EQ(e.displayName, "M");
}

}  // namespace

namespace {

// The group's folders that were there before (Games, of Games\Kids) are
// counted in the line's spare number, so neither an undo nor the
// uninstaller takes them. A link that cannot be written (a folder stands in
// its place) is asked about with why; Ignore goes on without it.
TEST_F(SetupShortcuts, TheParentsGroupIsCountedAndALinkInTheWaySaysWhy)
{
    Installed("[CD1.Common]\r\n1.a = game USERDEFINED\\\r\n"
              "[Shortcuts.WIN95]\r\nDEFGROUP = Marbleby\r\n1.a = \"Marbleby\" USERDEFINED\\ 0 0\r\n",
              {"game"});
    app->m_chGroup = "Games\\Kids";
    std::filesystem::create_directories(programs + "/Games");
    EXPECT_EQ(app->CreateShortcuts(), 0u);
    EXPECT_TRUE(AutoBoxesShown().empty());
    EXPECT_NE(Line(0).find("\"Games\\Kids\" \"0\" \"1\""), std::string::npos) << Line(0);

    std::filesystem::remove(programs + "/Games/Kids/Marbleby.desktop");
    std::filesystem::create_directories(programs + "/Games/Kids/Marbleby.desktop");
    AutoReset();
    AutoBoxAnswer(IDIGNORE);
    EXPECT_EQ(app->CreateShortcuts(), 0u);
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("\n\nThe folder may not be written, or a folder stands where the file should be."),
              std::string::npos)
        << boxes[0].text;
}

}  // namespace
