// The uninstaller keeps its list until it is done: files it cannot remove
// are named and kept for a second run, and what it removes is removed in the
// folder it checked, whatever is swapped in while its question waits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/hostfile.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "uninstall/uninstall.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

const std::string kAsk = "Prod Uninstall|Remove Prod and all of its parts?";
const std::string kDone = "Prod Uninstall|Prod has been removed.";

TEST_F(UninstTest, AFileThatCannotBeRemovedIsNamedAndKeptForASecondRun)
{
    PlantCanaries();
    TIni ini = Install();
    WriteIni(ini);
    // Open without sharing: nobody may delete it until it is closed.
    PLATFILE busy = PlatCreateFile("C:\\Games\\Prod\\Data\\level1.dat", PLAT_ACCESS_READ, 0, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(busy, PLATFILE_INVALID);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}),
              (std::vector<std::string>{kAsk, "Prod Uninstall|These files could not be removed:\n"
                                              "C:\\Games\\Prod\\Data\\level1.dat\n\n"
                                              "Close the programs that use them and run the uninstaller again."}));
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(Exists("Games/Prod/Data/level1.dat"));
    for (const char* gone : {"Games/Prod/game", "Games/Prod/Data/Sub"})
        EXPECT_FALSE(Exists(gone)) << gone;
    // The files of the Windows and the system folder (the product-path ini
    // that says the product is there) wait for the installation's own: the
    // product is not half removed.
    for (const char* kept : {"Windows/prod.ini", "Windows/SYSTEM/prodsnd.dll"})
        EXPECT_TRUE(Exists(kept)) << kept;
    // The list now names the file that stayed, and the way back in stays.
    const std::string kept = testsupport::SandboxDrives::Get(sb.Host("Games/Prod/zuninst.ini"));
    EXPECT_NE(kept.find("C:\\Games\\Prod\\Data\\level1.dat"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("= C:\\Games\\Prod\\game\r\n"), std::string::npos) << kept;
    EXPECT_EQ(RegValue("Prod"), "Prod");
    EXPECT_TRUE(Exists(ProgramsRel("Kids/Prod/Read.me.desktop")));

    PlatCloseFile(busy);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Exists("Games/Prod"));
    EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod")));
    EXPECT_FALSE(Exists(DesktopRel("Play Prod v1.0.desktop")));
    EXPECT_EQ(RegValue("Prod"), "<missing>");
    ExpectCanaries();
}

// Things listed but not there (an installation cut short, a run killed
// half-way) are passed over: the run completes.
TEST_F(UninstTest, ListedThingsThatAreNotThereArePassedOver)
{
    TIni ini = Install();
    ini.files.push_back("C:\\Games\\Prod\\Never\\made.dat");
    ini.files.push_back("C:\\Games\\Prod\\notyet.dat");
    WriteIni(ini);
    fs::remove(sb.Host("Games/Prod/readme.txt"));
    fs::remove(sb.Host(DesktopRel("Play Prod v1.0.desktop")));
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Exists("Games"));
    EXPECT_FALSE(Exists(ProgramsRel("Kids")));
}

// A damaged or edited list that names folders among its files (one in the
// installation, the installation itself, the Windows folder): they are no
// files, so nothing is kept for them; the run goes on to the folder
// question, whose answer alone decides the user's file in such a folder.
TEST_F(UninstTest, FoldersListedAsFilesArePassedOverForTheFolderQuestion)
{
    const std::string ask = "Prod Uninstall|The folder C:\\Games\\Prod\\ still holds files. Remove them too?";
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        PlantCanaries();
        TIni ini = Install();
        ini.files.insert(ini.files.begin() + 1, "C:\\Games\\Prod\\Data\\");
        ini.files.push_back("C:\\Games\\Prod\\");
        ini.files.push_back("C:\\Windows");
        WriteIni(ini);
        sb.Put("Games/Prod/Data/mine.txt", "the user's");
        EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, answer, IDOK}), (std::vector<std::string>{kAsk, ask, kDone}));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Exists("Games/Prod/Data/mine.txt"), answer == IDNO);
        EXPECT_EQ(Exists("Games/Prod"), answer == IDNO);
        for (const char* gone : {"Games/Prod/Data/level1.dat", "Windows/prod.ini"})
            EXPECT_FALSE(Exists(gone)) << gone;
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Prod/zuninst.ini")),
                  answer == IDNO ? KeptList(2, {}) : "<missing>");
        EXPECT_TRUE(fs::is_directory(sb.Host("Windows")));
        EXPECT_FALSE(Exists(ProgramsRel("Kids/Prod")));
        EXPECT_EQ(RegValue("Prod"), "<missing>");
        ExpectCanaries();
        fs::remove_all(sb.Host("Games/Prod"));
    }
}

// A registry store that cannot be read keeps the entry: the box names the
// store, the list stays for a run after it is mended, and the run does not
// say it removed everything.
TEST_F(UninstTest, ADamagedRegistryStoreIsNamedAndTheListKept)
{
    TIni ini = Install();
    WriteIni(ini);
    const std::string store = PlatRegistryStore();
    {
        std::ofstream damaged(store, std::ios::trunc);
        damaged << "not a registry";
    }
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK, IDOK}),
              (std::vector<std::string>{kAsk,
                                        "Prod Uninstall|The uninstall entry Prod could not be removed: the registry "
                                        "store " + store + " is damaged.",
                                        "Prod Uninstall|Not everything was removed: the boxes before named "
                                        "what is still there."}));
    EXPECT_NE(exitCode, 0);
    EXPECT_TRUE(Exists("Games/Prod/zuninst.ini"));
    EXPECT_FALSE(Exists("Games/Prod/game"));
    EXPECT_EQ(testsupport::SandboxDrives::Get(store), "not a registry");
}

struct TSwap {
    const char* name;
    // Done while the question waits, on the sandbox's C: folder.
    std::function<void(const std::string& c)> swap;
    std::vector<std::string> boxes;
    // Where the installation's files are afterwards (they must be gone).
    const char* moved;
};

const TSwap kSwaps[] = {
    {"the installation folder swapped for a link",
     [](const std::string& c) {
         fs::rename(c + "/Games/Prod", c + "/Games/Moved");
         fs::create_directory_symlink("Other", c + "/Games/Prod");
     },
     {kAsk, kDone}, "Games/Moved"},
    {"a folder in it swapped for a link",
     [](const std::string& c) {
         fs::rename(c + "/Games/Prod/Data", c + "/Games/Prod/Data.old");
         fs::create_directory_symlink("../Other/Data", c + "/Games/Prod/Data");
     },
     {kAsk,
      "Prod Uninstall|These files could not be removed:\nC:\\Games\\Prod\\Data\\level1.dat\n"
      "C:\\Games\\Prod\\Data\\Sub\\pic.bmp\n\nClose the programs that use them and run the uninstaller again."},
     nullptr},
};

std::function<void()> g_swap;

class UninstSwap : public UninstTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(UninstSwap, NothingOutsideTheCheckedFolderIsRemoved)
{
    const TSwap& s = kSwaps[GetParam()];
    SCOPED_TRACE(s.name);
    PlantCanaries();
    sb.Put("Games/Other/Data/level1.dat", "canary level");
    sb.Put("Games/Other/Data/Sub/pic.bmp", "canary pic");
    TIni ini = Install();
    WriteIni(ini);
    const std::string c = sb.c;
    g_swap = [&] { s.swap(c); };
    UninstSetBeforeRemoval([] { g_swap(); });
    std::vector<int> answers(s.boxes.size(), IDOK);
    EXPECT_EQ(Run("C:\\Games\\Prod\\", answers), s.boxes);
    UninstSetBeforeRemoval(nullptr);
    ExpectCanaries();
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Other/Data/level1.dat")), "canary level");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("Games/Other/Data/Sub/pic.bmp")), "canary pic");
    if (s.moved) {
        EXPECT_FALSE(Exists(std::string(s.moved) + "/game"));
        EXPECT_FALSE(Exists(std::string(s.moved) + "/zuninst.ini"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstSwap, ::testing::Range<size_t>(0, std::size(kSwaps)));

}  // namespace
