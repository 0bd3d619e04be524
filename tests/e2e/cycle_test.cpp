// Install, play, uninstall, twice: whatever the user answers, the machine is
// left as it was before, plus what the user made and chose to keep; the
// product-path ini in the Windows folder goes with the program it names.
// While the game runs the uninstaller removes nothing.
#include <algorithm>
#include <filesystem>
#include <set>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

class Cycle : public e2e::MachineRun {
protected:
    // Installs (declining to start the game) and plays: a saved game in the
    // installation folder and a file beside it. Then runs the entry's
    // command with these answers to the uninstaller's questions.
    e2e::TRunResult InstallPlayUninstall(const std::vector<std::string>& answers)
    {
        const e2e::TRunResult setup = RunSetup(InstallClicks(e2e::kNo));
        EXPECT_EQ(setup.exitCode, 0) << setup.output;
        EXPECT_TRUE(setup.boxes.empty() && setup.unused.empty()) << e2e::Describe(setup);
        EXPECT_TRUE(fs::exists(InstallHost("zuninst.ini")));
        sb.Put(std::string(e2e::kInstallRel) + "/Save/game1.qsv", "a saved game");
        sb.Put("Games/notes.txt", "beside the installation");
        return RunEntry(answers);
    }
};

TEST_F(Cycle, TheMachineKeepsOnlyWhatTheUserChose)
{
    const e2e::TSnapshot before = Snapshot();

    // Remove the product, but keep the folder that still holds the saved game.
    e2e::TRunResult r = InstallPlayUninstall({"box OK", "box NO", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.boxes.size(), 3u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].text, "Remove Marbleby and all of its parts?");
    EXPECT_EQ(r.boxes[1].caption, "Marbleby Uninstall");
    EXPECT_NE(r.boxes[1].text.find("C:\\Games\\Marble Game"), std::string::npos) << r.boxes[1].text;
    EXPECT_EQ(r.boxes[2].text, "Marbleby has been removed.");
    // The kept folder holds the list that says setup made it, so that the
    // next removal takes it.
    EXPECT_EQ(Left(before), (std::set<std::string>{
                                "+ C/Games/Marble Game",
                                "+ C/Games/Marble Game/Save",
                                "+ C/Games/Marble Game/Save/game1.qsv",
                                "+ C/Games/Marble Game/zuninst.ini",
                                "+ C/Games/notes.txt",
                            }));
    EXPECT_FALSE(fs::exists(sb.Host("Windows/Marbleby.ini")));

    // Again over what the first cycle left, this time removing everything.
    r = InstallPlayUninstall({"box OK", "box YES", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.boxes.size(), 3u) << e2e::Describe(r);
    EXPECT_EQ(Left(before), (std::set<std::string>{
                                "+ C/Games/notes.txt",
                            }));
}

// Shortcut lines that make no link, before the good ones: each is said, the
// installation completes with the other links, and the uninstaller finds
// them all in its list and removes them.
TEST_F(Cycle, ShortcutLinesThatFailLeaveTheOthers)
{
    PatchInstallIni("1.game = Marbleby USERDEFINED\\ 0 0 1\r\n",
                    "1.notes = \"Notes\" 0 0\r\n"                 // three tokens
                    "1.gone = Gone 0 0 0\r\n"                     // no file entry: nothing said
                    "1.zero = Zero USERDEFINED\\..\\.. 0 0\r\n"  // a working folder outside
                    "1.game = Marbleby USERDEFINED\\ 0 0 1\r\n");
    const e2e::TSnapshot before = Snapshot();
    std::vector<std::string> script = InstallClicks(e2e::kNo);
    script.insert(script.end() - 1, {"box OK", "box OK"});
    const e2e::TRunResult setup = RunSetup(script);
    EXPECT_EQ(setup.exitCode, 0) << e2e::Describe(setup);
    EXPECT_TRUE(setup.unused.empty()) << e2e::Describe(setup);
    ASSERT_EQ(setup.boxes.size(), 2u) << e2e::Describe(setup);
    EXPECT_EQ(setup.boxes[0].text, "Invlaid Format: \"\"Notes\" 0 0\" in section Shortcuts.WIN95 entry 1.notes");
    EXPECT_EQ(setup.boxes[1].text,
              "Invlaid Format: \"Zero USERDEFINED\\..\\.. 0 0\" in section Shortcuts.WIN95 entry 1.zero");
    const std::string dir = e2e::kInstallDir;
    const auto ini = ReadIni(InstallHost("zuninst.ini"));
    // Numbered as every line is counted, the failed ones included.
    const SetupRun::TIniSections::value_type shortcuts = {
        "SHORTCUTS",
        {{"3", "\"0\" \"Marbleby\" \"0\" \"0\" \"" + dir + "Marbleby.exe\" \"" + dir +
                   "\" \"Marbleby\" \"0\" \"0\" \"1\""},
         {"4", "\"0\" \"Remove Marbleby\" \"0\" \"0\" \"" + dir +
                   "uninst.exe\" \"0\" \"Marbleby\" \"0\" \"0\" \"0\""}}};
    EXPECT_NE(std::find(ini.begin(), ini.end(), shortcuts), ini.end())
        << SandboxDrives::Get(InstallHost("zuninst.ini"));
    for (const char* link : {"Users/Start Menu/Programs/Marbleby/Marbleby.desktop",
                             "Users/Start Menu/Programs/Marbleby/Remove Marbleby.desktop",
                             "Users/Desktop/Marbleby.desktop"})
        EXPECT_TRUE(fs::exists(sb.Host(link))) << link;

    const e2e::TRunResult r = RunEntry({"box OK", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_EQ(Left(before), std::set<std::string>{}) << e2e::Describe(r);
}

// The game holds the product's lock while it runs (the lock probe stands in
// for it): the entry's uninstaller says so with Retry and Cancel, as often
// as Retry is chosen while it runs, and Cancel removes nothing; once the
// game has ended the removal goes on and leaves no lock behind.
TEST_F(Cycle, TheUninstallerWaitsForTheGame)
{
    const e2e::TSnapshot before = Snapshot();
    const e2e::TRunResult setup = RunSetup(InstallClicks(e2e::kNo));
    ASSERT_EQ(setup.exitCode, 0) << e2e::Describe(setup);
    const std::string running =
        "The game is running. Close it, then click Retry.\n\nCancel removes nothing.";
    {
        testsupport::ChildProcess game(testsupport::ChildProcess::Talk{},
                                       {testsupport::BuiltProgram("tests/lockprobe"), "hold"});
        std::string line;
        ASSERT_TRUE(game.ReadLine(&line));
        ASSERT_EQ(line, "held");
        const e2e::TSnapshot installed = Snapshot();
        for (const std::vector<std::string>& answers :
             {std::vector<std::string>{"box CANCEL", "box OK"},
              std::vector<std::string>{"box RETRY", "box RETRY", "box CANCEL", "box OK"}}) {
            const e2e::TRunResult r = RunEntry(answers);
            EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
            ASSERT_EQ(r.boxes.size(), answers.size()) << e2e::Describe(r);
            for (size_t i = 0; i + 1 < answers.size(); ++i) {
                EXPECT_EQ(r.boxes[i].caption, "Marbleby Uninstall");
                EXPECT_EQ(r.boxes[i].text, running);
            }
            EXPECT_EQ(r.boxes.back().text, "Marbleby was not removed.");
            EXPECT_EQ(e2e::Diff(installed, Snapshot()), std::vector<std::string>{});
        }
        EXPECT_TRUE(game.WriteLine("done"));
        EXPECT_EQ(game.Wait(), 0);
    }
    const e2e::TRunResult r = RunEntry({"box OK", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[1].text, "Marbleby has been removed.");
    EXPECT_EQ(Left(before), std::set<std::string>{});
}

}  // namespace
