#include "uninstall/uninstall.h"
#include "uninstall/uninsttokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/msgbox.h"
#include "srclib/core/random.h"
#include "support/runprog.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

const std::string kAsk = "Prod Uninstall|Remove Prod and all of its parts?";
const std::string kDone = "Prod Uninstall|Prod has been removed.";

}  // namespace

TEST(UninstMessages, OneSIsFilledAsTextAndEverythingElseStandsAsWritten)
{
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"Remove %s?", "Remove C:\\P\\?"},
        {"%s and %s", "%s and %s"},          // two: shown unchanged
        {"No marker", "No marker"},
        {"100%% of %s", "100% of C:\\P\\"},  // as printf would
        {"%n%d%x %s %", "%n%d%x C:\\P\\ %"}, // other '%' stay, nothing is read or written
        {"%%s %s", "%%s %s"},                // two "%s" counted: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(UninstFillMessage(c.text, "C:\\P\\"), c.want) << c.text;
}

TEST(UninstTokens, ShortcutLinesAreSplitWholeAndLongFieldsAreMalformed)
{
    TShortcut s;
    std::memset(&s, 0x5A, sizeof(s));
    const std::string args(250, 'a');
    std::string line = ShortcutLine(args, "Play v1.0", "C:\\P\\game", "0", "\\Kids\\P", true);
    ASSERT_GT(line.size(), 256u);
    ASSERT_EQ(UninstParseShortcut(line.c_str(), &s), 0u);
    EXPECT_EQ(std::string(s.chArgs), args);
    EXPECT_STREQ(s.chDescr, "Play v1.0");
    EXPECT_STREQ(s.chWorkDir, "");
    EXPECT_STREQ(s.chGroup, "\\Kids\\P");
    EXPECT_EQ(s.dwDesktop, 1u);

    TShortcut untouched;
    std::memset(&untouched, 0x33, sizeof(untouched));
    TShortcut t = untouched;
    for (const std::string& bad :
         {std::string("\"a\" \"b\" \"c\" \"0\" \"t\" \"w\" \"g\" \"0\""),  // 8 fields
          ShortcutLine(std::string(256, 'a'), "Play", "C:\\P\\game", "", "Kids", false)}) {
        EXPECT_EQ(UninstParseShortcut(bad.c_str(), &t), 4u);
        EXPECT_EQ(std::memcmp(&t, &untouched, sizeof(t)), 0);
    }
    UninstFreeTokens();
}

class UninstRunTest : public UninstTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UninstRunTest, RemovesEverythingTheListNamesAndNothingElse)
{
    PlantCanaries();
    TIni ini = Install();
    WriteIni(ini, "Games/Prod", GetParam());
    // Part files that killed writes left beside listed files go with them.
    sb.Put("Games/Prod/readme.txt.new~", "cut short");
    sb.Put("Windows/SYSTEM/prodsnd.dll.new~", "cut short");
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    for (const char* gone :
         {"Games/Prod", "Windows/prod.ini", "Windows/SYSTEM/prodsnd.dll", "Windows/SYSTEM/prodsnd.dll.new~"})
        EXPECT_FALSE(Exists(gone)) << gone;
    EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod")));
    EXPECT_FALSE(Exists(DesktopRel("Play Prod v1.0.desktop")));
    EXPECT_TRUE(Exists(ProgramsRel("")));
    EXPECT_EQ(RegValue("Prod"), "<missing>");
    ExpectCanaries();
}
INSTANTIATE_TEST_SUITE_P(PlainAndPacked, UninstRunTest, ::testing::Bool());

TEST_F(UninstTest, CancelRemovesNothing)
{
    TIni ini = Install();
    WriteIni(ini);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDCANCEL, IDOK}),
              (std::vector<std::string>{kAsk, "Prod Uninstall|Prod was not removed."}));
    EXPECT_TRUE(Exists("Games/Prod/zuninst.ini"));
    EXPECT_TRUE(Exists("Windows/prod.ini"));
    EXPECT_TRUE(Exists(ProgramsRel("Kids/Prod/Read.me.desktop")));
    EXPECT_EQ(RegValue("Prod"), "Prod");
}

// Like every program the uninstaller sets up the language tables at its
// start, also on a run that ends at its first question.
TEST_F(UninstTest, TheRunSetsUpTheLanguageTables)
{
    TIni ini = Install();
    WriteIni(ini);
    std::memset(g_pLang, 0, sizeof *g_pLang);
    Run("C:\\Games\\Prod\\", {IDCANCEL, IDOK});
    EXPECT_STREQ(g_pLang->szName, "English");
    EXPECT_EQ(LangStrCmpI("Readme.TXT", "README.txt"), 0);
}

TEST_F(UninstTest, TheFolderStillHoldingASaveIsRemovedOnlyOnYes)
{
    const std::string ask = "Prod Uninstall|The folder C:\\Games\\Prod\\ still holds files. Remove them too?";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        TIni ini = Install();
        WriteIni(ini);
        sb.Put("Games/Prod/Saves/Anna/game1.sav", "saved");
        // The command line without its closing backslash still names the folder.
        EXPECT_EQ(Run("C:\\Games\\Prod", {IDOK, answer, IDOK}), (std::vector<std::string>{kAsk, ask, kDone}));
        // Enter answers a box with its default button: it keeps the games.
        const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(PlatMessageBoxDefault(boxes[1].style), IDNO);
        EXPECT_EQ(Exists("Games/Prod/Saves/Anna/game1.sav"), answer == IDNO);
        EXPECT_FALSE(Exists("Games/Prod/game"));
        // The list of the folders setup made stays with the games.
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/zuninst.ini")),
                  answer == IDNO ? KeptList(2, {}) : "<missing>");
        EXPECT_FALSE(Exists(ProgramsRel("Kids")));
    }
}

TEST_F(UninstTest, WithoutRemoveDirectoryTheFolderStaysAndTheShortcutsStillGo)
{
    TIni ini = Install();
    ini.messages.erase("REMOVEDIRECTORY");
    WriteIni(ini);
    sb.Put("Games/Prod/Saves/game1.sav", "saved");
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK, IDOK}),
              (std::vector<std::string>{kAsk, "Prod Uninstall|Missing in zuninst.ini: REMOVEDIRECTORY", kDone}));
    EXPECT_TRUE(Exists("Games/Prod/Saves/game1.sav"));
    EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod")));
    EXPECT_FALSE(Exists(DesktopRel("Play Prod v1.0.desktop")));
}

TEST_F(UninstTest, WithoutACommandLineTheCurrentFoldersListIsRead)
{
    TIni ini = Install();
    WriteIni(ini);
    sb.ChangeDir("Games/Prod");
    EXPECT_EQ(Run("", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    sb.ChangeDir("");
    EXPECT_FALSE(Exists("Games/Prod"));
}

TEST_F(UninstTest, UnreadableListsEndWithTheirBox)
{
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK}), (std::vector<std::string>{"Error|Unable to load file:zuninst.ini"}));
    sb.Put("Games/Prod/zuninst.ini", "LZSS\x01\x02");
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK}), (std::vector<std::string>{"Error|File zuninst.ini is corrupted."}));
    TIni ini;
    ini.messages.clear();
    WriteIni(ini);
    // Without even the text for a missing text the list says why in words:
    // which list, what it lacks, and how to get a whole one.
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK}),
              (std::vector<std::string>{
                  "Error|Error loading section:ERRORNOTSECTION\n\nThe list C:\\Games\\Prod\\zuninst.ini is "
                  "damaged: it lacks the uninstaller's texts (its section [Uninstall]) and ASKFORUNINSTALL. Install "
                  "the game again into the same folder with its setup, which writes the list anew, then remove it."}));
    EXPECT_TRUE(Exists("Games/Prod/zuninst.ini"));
}

TEST_F(UninstTest, TheProgramRunsOnTheDriveMapItInherits)
{
    PlantCanaries();
    TIni ini = Install();
    WriteIni(ini, "Games/Prod", true);
    // Without a display every box is a line on stderr answered with its
    // default button: OK, then No for the folder that still holds a save.
    sb.Put("Games/Prod/Saves/game1.sav", "saved");
    const std::string out = sb.dir.path + "/uninstaller.out";
    EXPECT_EQ(testsupport::RunProgram({testsupport::BuiltProgram("apps/uninstaller"), "C:\\Games\\Prod\\"},
                                      {"SDL_VIDEODRIVER=dummy"}, 60000, out, true),
              0);
    const std::string said = testsupport::SandboxDrives::Get(out);
    EXPECT_NE(said.find("Remove Prod and all of its parts?"), std::string::npos) << said;
    EXPECT_NE(said.find("Prod has been removed."), std::string::npos) << said;
    EXPECT_TRUE(Exists("Games/Prod/Saves/game1.sav"));
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/zuninst.ini")), KeptList(2, {}));
    EXPECT_FALSE(Exists("Games/Prod/game"));
    EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod")));
    EXPECT_EQ(RegValue("Prod"), "<missing>");
    ExpectCanaries();
}

TEST_F(UninstTest, EmptiedGuardedFoldersStay)
{
    // The machine's own: not made for the product's links.
    fs::create_directories(sb.Host(ProgramsRel("")));
    fs::create_directories(sb.Host(DesktopRel("")));
    TIni ini = Install();
    // The Windows and system folders, Programs and the Desktop end up empty.
    for (const char* f : {"Windows/prod.ini", "Windows/SYSTEM/prodsnd.dll"})
        ASSERT_TRUE(Exists(f));
    WriteIni(ini);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_FALSE(Exists("Games"));
    for (const std::string& kept :
         {std::string("Windows/SYSTEM"), ProgramsRel(""), std::string("Users/Desktop")}) {
        EXPECT_TRUE(fs::is_directory(sb.Host(kept))) << kept;
        EXPECT_TRUE(fs::is_empty(sb.Host(kept))) << kept;
    }
}
