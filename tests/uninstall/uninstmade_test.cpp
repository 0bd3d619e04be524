// The uninstaller removes what setup made and nothing of what was there
// before it: a folder of the Windows folder that another product holds, a
// menu group the parent had, and in an installation folder the parent
// chose the parent's own files; Yes to the folder question then takes the
// players' folder alone, and the question names it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/msgbox.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

const std::string kAsk = "Prod Uninstall|Remove Prod and all of its parts?";
const std::string kDone = "Prod Uninstall|Prod has been removed.";

// A file the installation put into a folder of the Windows folder that was
// there before (another product's fonts): the file goes, the folder stays
// although it is left empty; so does one of the system folder.
TEST_F(UninstTest, FoldersOfTheWindowsFolderStayWhenTheirFilesGo)
{
    TIni ini = Install();
    for (const char* f : {"Windows/Fonts/prod.fon", "Windows/SYSTEM/Drivers/prod.drv"}) {
        sb.Put(f, "installed");
        std::string win = "C:\\" + std::string(f);
        for (char& c : win)
            if (c == '/')
                c = '\\';
        ini.files.push_back(win);
    }
    WriteIni(ini);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Exists("Windows/Fonts/prod.fon"));
    EXPECT_FALSE(Exists("Windows/SYSTEM/Drivers/prod.drv"));
    EXPECT_TRUE(fs::is_directory(sb.Host("Windows/Fonts")));
    EXPECT_TRUE(fs::is_directory(sb.Host("Windows/SYSTEM/Drivers")));
    EXPECT_FALSE(Exists("Games"));
}

// A shortcut line's spare number says how many folders of its group were
// there before setup: those stay, empty or not; the others go when empty.
// A line of an older list (0) removes every folder of the group it leaves
// empty, as such lists always did.
TEST_F(UninstTest, AMenuGroupThatWasThereBeforeStays)
{
    const struct {
        const char* spare;
        bool kidsStays, prodStays;
    } cases[] = {{"0", false, false}, {"1", true, false}, {"2", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spare);
        TIni ini = Install();
        for (std::string& line : ini.shortcuts) {
            // The ninth field: "0" after the group's and the spare text's.
            const size_t at = line.rfind("\"0\" \"");
            ASSERT_NE(at, std::string::npos) << line;
            line.replace(at, 3, std::string("\"") + c.spare + "\"");
        }
        WriteIni(ini);
        EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
        EXPECT_EQ(exitCode, 0);
        EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod/Read.me.desktop")));
        EXPECT_EQ(fs::is_directory(sb.Host(ProgramsRel("Kids"))), c.kidsStays);
        EXPECT_EQ(fs::is_directory(sb.Host(ProgramsRel("Kids/Prod"))), c.prodStays);
        fs::remove_all(sb.Host(ProgramsRel("Kids")));
    }
}

// The parent chose a folder of theirs (MADE = 0) that holds their notes: the
// folder question names the players' folder, Yes takes that folder alone,
// and the notes and the folder stay; No keeps the players' folder too.
// Without a players' folder nothing is asked and the notes stay all the
// same.
TEST_F(UninstTest, InAFolderOfTheParentsYesTakesThePlayersFolderAlone)
{
    const std::string ask = "Prod Uninstall|The folder C:\\Games\\Prod\\out\\ still holds files. Remove them too?";
    const struct {
        bool players;
        int answer;
    } cases[] = {{true, IDYES}, {true, IDNO}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " " + std::to_string(c.answer));
        TIni ini = Install();
        ini.made = 0;
        ini.players = "C:\\Games\\Prod\\out\\";
        sb.Put("Games/Prod/notes.txt", "the parent's");
        sb.Put("Games/Prod/Letters/mum.txt", "the parent's");
        if (c.players)
            sb.Put("Games/Prod/out/Anna/save.qsv", "the player's");
        WriteIni(ini);
        const std::vector<std::string> boxes =
            Run("C:\\Games\\Prod\\", c.players ? std::vector<int>{IDOK, c.answer, IDOK} : std::vector<int>{IDOK, IDOK});
        EXPECT_EQ(boxes, c.players ? (std::vector<std::string>{kAsk, ask, kDone})
                                   : (std::vector<std::string>{kAsk, kDone}));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/notes.txt")), "the parent's");
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/Letters/mum.txt")), "the parent's");
        EXPECT_EQ(Exists("Games/Prod/out/Anna/save.qsv"), c.players && c.answer == IDNO);
        EXPECT_EQ(Exists("Games/Prod/out"), c.players && c.answer == IDNO);
        for (const char* gone : {"Games/Prod/game", "Games/Prod/Data", "Games/Prod/readme.txt", "Games/Prod/zuninst.ini"})
            EXPECT_FALSE(Exists(gone)) << gone;
        fs::remove_all(sb.Host("Games"));
    }
}

// The same folder left empty by the removal stays too: the parent had it.
TEST_F(UninstTest, AnEmptiedFolderOfTheParentsStays)
{
    TIni ini = Install();
    ini.made = 0;
    WriteIni(ini);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(fs::is_directory(sb.Host("Games/Prod")));
    EXPECT_TRUE(fs::is_empty(sb.Host("Games/Prod")));
}

}  // namespace
