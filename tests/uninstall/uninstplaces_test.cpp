// What the uninstaller leaves of the places around an installation: the
// players' files when the parent keeps them (whatever the list names), the
// folders that were there before setup, and nothing of the folders setup
// made for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/productlock.h"
#include "platform/hostfile.h"
#include "platform/msgbox.h"
#include "uninstall/uninstall.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

const std::string kAsk = "Prod Uninstall|Remove Prod and all of its parts?";
const std::string kFolder = "Prod Uninstall|The folder C:\\Games\\Prod\\ still holds files. Remove them too?";
const std::string kDone = "Prod Uninstall|Prod has been removed.";

// A list from an earlier CD named the players' list and a player's game;
// the parent keeps the players' files. Where the players' folder lies, the
// list says, or else the installation's Tool.ini does.
TEST_F(UninstTest, KeptPlayersFilesStayWhateverTheListNames)
{
    const char* players[] = {"out/Users.ini", "out/0/save.qsv", "OUT/1/user.ini"};
    // Beside the players' folder, listed files of the installation go on No
    // as on Yes.
    const char* beside[] = {"outside.txt", "outer/Users.ini", "Tool.ini"};
    const struct {
        const char* listed;  // [DESTINATION] PLAYERS
        int answer;
    } cases[] = {
        {"C:\\Games\\Prod\\out\\", IDNO},
        {"", IDNO},
        {"C:\\Games\\Prod\\out\\", IDYES},
        {"", IDYES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.listed) + (c.answer == IDNO ? " kept" : " removed"));
        PlantCanaries();
        TIni ini = Install();
        ini.players = c.listed;
        for (const char* f : beside) {
            sb.Put(std::string("Games/Prod/") + f, f);
            ini.files.push_back(std::string("C:\\Games\\Prod\\") + f);
        }
        sb.Put("Games/Prod/Tool.ini", "[FS]\r\n/HDD/=Trans, .\\\r\n/out/=Trans, /HDD/out/\r\n");
        for (const char* f : players) {
            sb.Put(std::string("Games/Prod/") + f, "the player's");
            std::string win = std::string("C:\\Games\\Prod\\") + f;
            for (char& ch : win)
                if (ch == '/')
                    ch = '\\';
            ini.files.push_back(win);
        }
        WriteIni(ini);
        EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, c.answer, IDOK}), (std::vector<std::string>{kAsk, kFolder, kDone}));
        EXPECT_EQ(exitCode, 0);
        for (const char* f : players)
            EXPECT_EQ(Exists(std::string("Games/Prod/") + f), c.answer == IDNO) << f;
        for (const char* f : beside)
            EXPECT_FALSE(Exists(std::string("Games/Prod/") + f)) << f;
        for (const char* gone : {"Games/Prod/game", "Windows/prod.ini"})
            EXPECT_FALSE(Exists(gone)) << gone;
        // Setup made C:\Games: kept, the folder says so.
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/zuninst.ini")),
                  c.answer == IDNO ? KeptList(2, {}) : "<missing>");
        EXPECT_EQ(Exists("Games/Prod"), c.answer == IDNO);
        EXPECT_EQ(RegValue("Prod"), "<missing>");
        ExpectCanaries();
        fs::remove_all(sb.Host("Games/Prod"));
    }
}

// A file that stays (open elsewhere) keeps the list for a second run: the
// players' folder goes into it, for the Tool.ini that told it is gone.
TEST_F(UninstTest, AListKeptForASecondRunStillKnowsThePlayers)
{
    TIni ini = Install();
    sb.Put("Games/Prod/Tool.ini", "[FS]\r\n/out/=Trans, Saves\\\r\n");
    sb.Put("Games/Prod/Saves/Users.ini", "the players'");
    ini.files.push_back("C:\\Games\\Prod\\Tool.ini");
    ini.files.push_back("C:\\Games\\Prod\\Saves\\Users.ini");
    WriteIni(ini);
    PLATFILE busy = PlatCreateFile("C:\\Games\\Prod\\readme.txt", PLAT_ACCESS_READ, 0, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(busy, PLATFILE_INVALID);
    Run("C:\\Games\\Prod\\", {IDOK, IDOK});
    EXPECT_NE(exitCode, 0);
    EXPECT_FALSE(Exists("Games/Prod/Tool.ini"));
    PlatCloseFile(busy);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDNO, IDOK}), (std::vector<std::string>{kAsk, kFolder, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/Saves/Users.ini")), "the players'");
    EXPECT_FALSE(Exists("Games/Prod/readme.txt"));
}

// Setup says how many folders of the installation's path it made; those go
// when empty, and the folders above them, which the parent made before
// installing, stay; so does an installation folder the parent had (0). A
// list from before the count names the installation folder alone.
TEST_F(UninstTest, OnlyTheFoldersSetupMadeAboveTheFilesGo)
{
    const struct {
        int made;  // -1: no count in the list
        std::vector<const char*> stay, gone;
    } cases[] = {
        {1, {"My Games/Long/Path"}, {"My Games/Long/Path/Prod"}},
        {2, {"My Games/Long"}, {"My Games/Long/Path"}},
        {4, {""}, {"My Games"}},
        {9, {""}, {"My Games"}},
        {0, {"My Games/Long/Path/Prod"}, {"My Games/Long/Path/Prod/Data"}},
        {-1, {"My Games/Long/Path"}, {"My Games/Long/Path/Prod"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        fs::remove_all(sb.Host("My Games"));
        TIni ini;
        ini.target = "C:\\My Games\\Long\\Path\\Prod\\";
        ini.made = c.made;
        ini.hasKey = false;
        for (const char* f : {"game", "Data/level.dat"}) {
            sb.Put(std::string("My Games/Long/Path/Prod/") + f, f);
            std::string win = ini.target + f;
            for (char& ch : win)
                if (ch == '/')
                    ch = '\\';
            ini.files.push_back(win);
        }
        WriteIni(ini, "My Games/Long/Path/Prod");
        EXPECT_EQ(Run(ini.target, {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
        EXPECT_EQ(exitCode, 0);
        for (const char* s : c.stay)
            EXPECT_TRUE(fs::is_directory(sb.Host(s))) << s;
        for (const char* g : c.gone)
            EXPECT_FALSE(Exists(g)) << g;
    }
}

// [FOLDERS] names the folders of the platform's own places that setup made
// (here the system folder); each goes once empty. Any other folder it names
// stays, empty or not.
TEST_F(UninstTest, MadeFoldersOfThePlatformGoWhenEmptyAndNoOthers)
{
    TIni ini = Install();
    fs::create_directories(sb.Host("Users/Empty"));
    fs::create_directories(sb.Host("Games/Empty"));
    ini.folders = {"C:\\Windows\\SYSTEM", "C:\\Users\\Empty", "C:\\Games\\Empty", "C:\\"};
    WriteIni(ini);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Exists("Windows/SYSTEM"));
    EXPECT_TRUE(fs::is_directory(sb.Host("Users/Empty")));
    EXPECT_TRUE(fs::is_directory(sb.Host("Games/Empty")));
    EXPECT_TRUE(fs::is_directory(sb.Host("")));
}

// The parent keeps the players' files: the installation folder stays, and
// with it the folders above it that setup made, and the platform's folders
// that hold something still. A list naming just those stays with the
// players' files, for a new installation into the folder to take over; it
// names no file, link or entry. Where there is nothing to name (the
// installation folder was the parent's), and where the parent removes
// everything, no list stays.
TEST_F(UninstTest, KeptPlayersKeepAListOfTheFoldersSetupMade)
{
    const std::vector<std::string> platform = {"C:\\Windows", "C:\\Windows\\SYSTEM", "C:\\Users\\Empty",
                                               "C:\\Windows\\Gone"};
    const struct {
        const char* name;
        int made;
        std::vector<std::string> folders;
        bool systemHoldsMore;  // another product's file in the system folder
        int answer;
        std::string list;  // empty: none left
    } cases[] = {
        {"C:\\Games made", 2, {}, false, IDNO, KeptList(2, {})},
        {"platform folders that hold something", -1, platform, true, IDNO,
         KeptList(1, {"C:\\Windows", "C:\\Windows\\SYSTEM"})},
        {"platform folders left empty", 1, platform, false, IDNO, KeptList(1, {})},
        {"nothing made above", 1, {}, false, IDNO, KeptList(1, {})},
        {"everything removed", 2, platform, true, IDYES, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIni ini = Install();
        ini.made = c.made;
        ini.folders = c.folders;
        fs::create_directories(sb.Host("Users/Empty"));
        if (c.systemHoldsMore)
            sb.Put("Windows/SYSTEM/shared.dll", "another product's");
        sb.Put("Games/Prod/Save/game1.qsv", "the player's");
        WriteIni(ini);
        EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, c.answer, IDOK}), (std::vector<std::string>{kAsk, kFolder, kDone}));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/zuninst.ini")),
                  c.list.empty() ? "<missing>" : c.list);
        EXPECT_EQ(Exists("Games/Prod/Save/game1.qsv"), c.answer == IDNO);
        EXPECT_EQ(Exists("Games"), c.answer == IDNO);
        for (const char* gone : {"Games/Prod/game", "Games/Prod/Data", "Windows/prod.ini", "Windows/SYSTEM/prodsnd.dll"})
            EXPECT_FALSE(Exists(gone)) << gone;
        EXPECT_EQ(Exists("Windows/SYSTEM"), c.systemHoldsMore || c.folders.empty());
        EXPECT_TRUE(fs::is_directory(sb.Host("Users/Empty")));
        EXPECT_EQ(RegValue("Prod"), "<missing>");
        EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod")));
        fs::remove_all(sb.Host("Games"));
        fs::create_directories(sb.Host("Windows/SYSTEM"));
        fs::remove(sb.Host("Windows/SYSTEM/shared.dll"));
    }
}

// The list left with the players' files is one the uninstaller reads as
// any: run over it (by the CD's uninstaller, say), it asks about the folder
// again. No keeps the list as it was; Yes removes the players' files and the
// folders setup made, and a folder above them the parent made stays.
TEST_F(UninstTest, AListLeftWithKeptPlayersTakesTheRestOnYes)
{
    fs::create_directories(sb.Host("Mine"));
    sb.Put("Mine/Games/Prod/Save/game1.qsv", "the player's");
    sb.Put("Windows/other.ini", "another product's");
    const std::string list = KeptList(2, {"C:\\Windows"}, "C:\\Mine\\Games\\Prod\\");
    sb.Put("Mine/Games/Prod/zuninst.ini", list);
    const std::string folder = "Prod Uninstall|The folder C:\\Mine\\Games\\Prod\\ still holds files. Remove them too?";
    EXPECT_EQ(Run("C:\\Mine\\Games\\Prod\\", {IDOK, IDNO, IDOK}), (std::vector<std::string>{kAsk, folder, kDone}));
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Mine/Games/Prod/zuninst.ini")), list);
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Mine/Games/Prod/Save/game1.qsv")), "the player's");
    fs::remove(sb.Host("Windows/other.ini"));
    EXPECT_EQ(Run("C:\\Mine\\Games\\Prod\\", {IDOK, IDYES, IDOK}), (std::vector<std::string>{kAsk, folder, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Exists("Mine/Games"));
    EXPECT_TRUE(fs::is_directory(sb.Host("Mine")));
    EXPECT_FALSE(Exists("Windows"));
}

// While the uninstaller works it holds the product's lock under its own
// name, so a game or setup started meanwhile can say what runs.
TEST_F(UninstTest, TheLockNamesTheUninstallerWhileItWorks)
{
    TIni ini = Install();
    WriteIni(ini);
    static EProductProgram s_holder = EProductProgram::Unknown;
    UninstSetBeforeRemoval([] { s_holder = ProductLockHolder(); });
    Run("C:\\Games\\Prod\\", {IDOK, IDOK});
    UninstSetBeforeRemoval(nullptr);
    EXPECT_EQ(s_holder, EProductProgram::Uninstaller);
}

}  // namespace
