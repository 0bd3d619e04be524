// The uninstaller killed at random moments: whatever moment, either its list
// is still there and a second run removes the rest, or nothing of the
// installation is left but, at the very end, its emptied folder. The list
// goes last, so no kill leaves files or launchers that nothing can remove.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "setuprun.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

class UninstKill : public e2e::MachineRun {
protected:
    // Starts the installed uninstaller on its folder with the answers OK,
    // Yes, OK; kills it after delayMs (never, when negative). The exit code
    // (128 + 9 when the kill came first). The installed copy, or the CD's
    // when that one is gone.
    int RunUninstaller(int delayMs)
    {
        const std::string installed = InstallHost("uninst.exe");
        const std::string program = fs::exists(installed) ? installed : CdHost("uninst.exe");
        const std::string script = work.path + "/uninst-script.txt";
        {
            std::ofstream s(script);
            s << "box OK\nbox YES\nbox OK\n";
        }
        sb.ChangeDir("");
        testsupport::ChildProcess child({program, e2e::kInstallDir},
                                       {"PLAT_SCRIPT=" + script, "SDL_VIDEODRIVER=dummy"},
                                       work.path + "/uninst-out.txt", true);
        if (delayMs < 0)
            return child.Wait(240000);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        child.Kill();
        return child.Wait(20000);
    }
};

TEST_F(UninstKill, AKillAtAnyMomentLeavesAListThatFinishesTheWorkOrNothing)
{
    const e2e::TSnapshot before = Snapshot();
    const std::set<std::string> kept = {};

    // One whole run gives the span the kills are spread over.
    ASSERT_EQ(RunSetup(InstallClicks(e2e::kNo)).exitCode, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunUninstaller(-1), 0) << testsupport::SandboxDrives::Get(work.path + "/uninst-out.txt");
    const int span = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(Left(before), kept);

    const unsigned seed = static_cast<unsigned>(std::random_device{}());
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, span + span / 4);
    for (int round = 0; round < 10; ++round) {
        const int delay = moment(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(delay) + " ms of " +
                     std::to_string(span));
        const e2e::TRunResult setup = RunSetup(InstallClicks(e2e::kNo));
        ASSERT_EQ(setup.exitCode, 0) << setup.output;
        RunUninstaller(delay);
        // The uninstaller's own file goes just before the list: a kill
        // between the two leaves the list alone, which the CD's uninstaller
        // finishes as it finishes any other.
        if (fs::exists(InstallHost("zuninst.ini"))) {
            EXPECT_EQ(RunUninstaller(-1), 0) << testsupport::SandboxDrives::Get(work.path + "/uninst-out.txt");
        } else if (fs::exists(InstallHost())) {
            // The list goes just before the emptied folder: a kill between
            // the two leaves that folder, empty, and nothing else.
            std::error_code ec;
            EXPECT_TRUE(fs::is_empty(InstallHost(), ec)) << "only an empty folder may be left without its list";
            fs::remove(InstallHost(), ec);
        }
        ASSERT_EQ(Left(before), kept);
    }
}

// The narrowest moment a kill can hit: the uninstaller's own file gone, its
// list not yet. The CD's uninstaller on the folder removes the rest.
TEST_F(UninstKill, AListWithoutItsUninstallerIsFinishedByTheCdsOne)
{
    const e2e::TSnapshot before = Snapshot();
    ASSERT_EQ(RunSetup(InstallClicks(e2e::kNo)).exitCode, 0);
    ASSERT_TRUE(fs::remove(InstallHost("uninst.exe")));
    ASSERT_TRUE(fs::exists(InstallHost("zuninst.ini")));
    EXPECT_EQ(RunUninstaller(-1), 0) << testsupport::SandboxDrives::Get(work.path + "/uninst-out.txt");
    EXPECT_EQ(Left(before), std::set<std::string>{});
}

}  // namespace
