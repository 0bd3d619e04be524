// Install, play, uninstall, twice: whatever the user answers, the machine is
// left as it was before, plus what the user made and chose to keep, plus the
// product-path ini in the Windows folder, which nothing removes.
#include <filesystem>
#include <set>

#include "setuprun.h"

namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(Left(before), (std::set<std::string>{
                                "+ C/Games/Marble Game",
                                "+ C/Games/Marble Game/Save",
                                "+ C/Games/Marble Game/Save/game1.qsv",
                                "+ C/Games/notes.txt",
                                "+ C/Windows/Marbleby.ini",
                            }));

    // Again over what the first cycle left, this time removing everything.
    r = InstallPlayUninstall({"box OK", "box YES", "box OK"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.boxes.size(), 3u) << e2e::Describe(r);
    EXPECT_EQ(Left(before), (std::set<std::string>{
                                "+ C/Games/notes.txt",
                                "+ C/Windows/Marbleby.ini",
                            }));
}

}  // namespace
