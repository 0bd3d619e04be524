// The uninstaller and a running game. The game holds the product's lock (the
// file Marbleby.mtx in the Windows folder, open with no sharing) while it
// runs; the uninstaller takes the same lock before its question, asks with
// Retry and Cancel while another program holds it, removes nothing under a
// running game, keeps the game out while it removes, and leaves no lock file.
#include "uninstall/uninstall.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/hostfile.h"
#include "platform/msgbox.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

const std::string kAsk = "Prod Uninstall|Remove Prod and all of its parts?";
const std::string kDone = "Prod Uninstall|Prod has been removed.";
const std::string kNotRemoved = "Prod Uninstall|Prod was not removed.";
const std::string kRunning =
    "Prod Uninstall|The game is running. Close it, then click Retry.\n\nCancel removes nothing.";

std::string LockPath() { return PlatGetWindowsDir() + "\\Marbleby.mtx"; }

// The game, as far as the lock goes: it holds the file open as the game
// does (the share modes hold within one process too).
PLATFILE g_game = PLATFILE_INVALID;

bool GameStarts()
{
    g_game = PlatCreateFile(LockPath().c_str(), PLAT_ACCESS_READ | PLAT_ACCESS_WRITE, 0, PLAT_CREATE_ALWAYS,
                            PLAT_HINT_NONE);
    return g_game != PLATFILE_INVALID;
}

void GameEnds()
{
    if (g_game == PLATFILE_INVALID)
        return;
    PlatCloseFile(g_game);
    PlatDeleteFile(LockPath().c_str());
    g_game = PLATFILE_INVALID;
}

class UninstLock : public UninstTest {
protected:
    void TearDown() override
    {
        GameEnds();
        UninstSetBeforeRemoval(nullptr);
        UninstTest::TearDown();
    }

    // The installation is whole: its files, links and entry.
    void ExpectInstalled()
    {
        for (const char* f : {"Games/Prod/zuninst.ini", "Games/Prod/game", "Windows/prod.ini"})
            EXPECT_TRUE(Exists(f)) << f;
        EXPECT_TRUE(Exists(ProgramsRel("Kids/Prod/Read.me.desktop")));
        EXPECT_EQ(RegValue("Prod"), "Prod");
    }
};

// While the game runs the box says so, as often as Retry is chosen; Cancel,
// its default, removes nothing.
TEST_F(UninstLock, WhileTheGameRunsNothingIsRemoved)
{
    PlantCanaries();
    WriteIni(Install());
    ASSERT_TRUE(GameStarts());
    const struct {
        std::vector<int> answers;
        std::vector<std::string> boxes;
    } cases[] = {
        {{IDCANCEL, IDOK}, {kRunning, kNotRemoved}},
        {{IDRETRY, IDRETRY, IDCANCEL, IDOK}, {kRunning, kRunning, kRunning, kNotRemoved}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run("C:\\Games\\Prod\\", c.answers), c.boxes);
        EXPECT_EQ(exitCode, 1);
        const auto shown = AutoBoxesShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].style & MB_TYPEMASK, MB_RETRYCANCEL);
        EXPECT_EQ(PlatMessageBoxDefault(shown[0].style), IDCANCEL);
        ExpectInstalled();
        ExpectCanaries();
    }
    // The game's lock is still the game's.
    EXPECT_EQ(PlatCreateFile(LockPath().c_str(), PLAT_ACCESS_READ | PLAT_ACCESS_WRITE, 0, PLAT_CREATE_ALWAYS,
                             PLAT_HINT_NONE),
              PLATFILE_INVALID);
}

// The game ends while the box waits: Retry goes on to the question and the
// removal, which leaves no lock file.
TEST_F(UninstLock, RetryAfterTheGameEndedGoesOn)
{
    WriteIni(Install());
    ASSERT_TRUE(GameStarts());
    boxWatch = [](const AutoBoxShown&) { GameEnds(); };
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDRETRY, IDOK, IDOK}), (std::vector<std::string>{kRunning, kAsk, kDone}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Exists("Games/Prod"));
    EXPECT_FALSE(Exists("Windows/Marbleby.mtx"));
}

// From the question to the end the lock is the uninstaller's: a game started
// meanwhile cannot take it (and so does not run). A lock file that a killed
// program left, held by nobody, is taken over and goes at the end.
TEST_F(UninstLock, TheGameCannotStartWhileFilesGo)
{
    WriteIni(Install());
    sb.Put("Windows/Marbleby.mtx", "");
    static bool s_started;
    s_started = true;
    UninstSetBeforeRemoval([] {
        s_started = GameStarts();
        GameEnds();
    });
    EXPECT_EQ(Run("C:\\Games\\Prod\\", {IDOK, IDOK}), (std::vector<std::string>{kAsk, kDone}));
    EXPECT_FALSE(s_started);
    EXPECT_FALSE(Exists("Games/Prod"));
    EXPECT_FALSE(Exists("Windows/Marbleby.mtx"));
}

// A lock that cannot be made (its name taken by a folder) tells nothing of
// the game: said with the file's name, Retry and Cancel, and Cancel removes
// nothing.
TEST_F(UninstLock, ALockThatCannotBeMadeIsSaid)
{
    WriteIni(Install());
    fs::create_directories(sb.Host("Windows/Marbleby.mtx"));
    const auto boxes = Run("C:\\Games\\Prod\\", {IDCANCEL, IDOK});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind("Prod Uninstall|The file " + PlatGetWindowsDir(), 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("Marbleby.mtx cannot be made"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], kNotRemoved);
    EXPECT_EQ(exitCode, 1);
    ExpectInstalled();
    EXPECT_TRUE(fs::is_directory(sb.Host("Windows/Marbleby.mtx")));
}

}  // namespace
