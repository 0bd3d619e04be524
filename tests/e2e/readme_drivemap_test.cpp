// The README's drive-map example, pasted as it stands: the installer run on
// its map (Programs and Desktop outside every drive, as the example sets
// them) makes the links, and the "Remove" launcher's Exec line, started
// from a folder that has nothing to do with the installation, removes it
// all again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

// The indented lines of the README's section on drive maps.
std::vector<std::string> ExampleLines()
{
    std::ifstream in(TEST_DATA_DIR "/../../README.md");
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("### ", 0) == 0)
            inside = line.find("under a drive map") != std::string::npos;
        else if (inside && line.rfind("    ", 0) == 0)
            lines.push_back(line.substr(4));
        else if (inside && !lines.empty() && !line.empty())
            break;
    }
    return lines;
}

std::string FindLink(const std::string& folder, const std::string& name)
{
    if (!fs::is_directory(folder))
        return std::string();
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename() == name)
            return e.path().string();
    return std::string();
}

TEST(ReadmeExample, InstallsWithLinksAndUninstallsThroughTheLauncherFromAnyFolder)
{
    const std::vector<std::string> lines = ExampleLines();
    ASSERT_GE(lines.size(), 3u) << "the README's drive-map example was not found";
    ASSERT_EQ(lines.back().rfind("uninstaller ", 0), 0u) << lines.back();
    testsupport::TempDir home("mbreadme");
    const std::string mb = home.path + "/mb";
    ASSERT_EQ(testsupport::RunProgram({"python3", TEST_DATA_DIR "/make_setup_cd.py", mb + "/cd",
                                       testsupport::BuiltProgram("apps/uninstaller"),
                                       testsupport::BuiltProgram("tests/lockprobe")}),
              0);
    // The user's shell: the programs on PATH, no map of the test's own, and
    // the automation that stands in for the user's clicks.
    const std::string script = home.path + "/setup-script.txt";
    {
        std::ofstream s(script);
        s << "mode 640 480 32\nclock 1000000 step 600\ncpu 300\ndisk C 1000000000 4096\n";
        for (int i = 0; i < 4; ++i)
            s << "click 430 315\n";
        s << "click 190 315\n";
    }
    std::string shell = "unset PLAT_DRIVES PLAT_WINDIR PLAT_SYSDIR PLAT_PROGRAMS PLAT_DESKTOP PLAT_REGISTRY\n"
                        "set -e\n";
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        shell += lines[i] + "\n";
    const std::string apps = fs::path(testsupport::BuiltProgram("apps/setup")).parent_path().string();
    const std::string out = home.path + "/setup-out.txt";
    ASSERT_EQ(testsupport::RunProgram({"bash", "-c", shell},
                                      {"HOME=" + home.path, "PATH=" + apps + ":/usr/bin:/bin", "PLAT_SCRIPT=" + script,
                                       "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                      240000, out, true),
              0)
        << SandboxDrives::Get(out);
    ASSERT_TRUE(fs::exists(mb + "/c/Games/Marble Game/zuninst.ini")) << SandboxDrives::Get(out);
    const std::string remove = FindLink(mb + "/programs", "Remove Marbleby.desktop");
    ASSERT_FALSE(remove.empty()) << "no Remove launcher in " << mb << "/programs";
    EXPECT_NE(SandboxDrives::Get(mb + "/registry").find("Marbleby"), std::string::npos);

    // The launcher, as a menu starts it: its Exec line in its Path folder,
    // from a shell whose own folder is anywhere.
    const std::vector<std::string> exec = e2e::ExecArgs(e2e::EntryValue(remove, "Exec"));
    ASSERT_FALSE(exec.empty());
    const std::string path = e2e::EntryValue(remove, "Path");
    EXPECT_EQ(path, mb + "/c/Games/Marble Game");
    const std::string answers = home.path + "/uninst-script.txt";
    {
        std::ofstream s(answers);
        s << "box OK\nbox YES\nbox OK\n";
    }
    // From the root folder, where no zuninst.ini lies.
    std::vector<std::string> argv = {"bash", "-c", "cd / && exec \"$@\"", "launcher"};
    argv.insert(argv.end(), exec.begin(), exec.end());
    const std::string uout = home.path + "/uninst-out.txt";
    EXPECT_EQ(testsupport::RunProgram(argv,
                                      {"HOME=" + home.path, "PLAT_SCRIPT=" + answers, "SDL_VIDEODRIVER=dummy",
                                       "SDL_AUDIODRIVER=dummy"},
                                      240000, uout, true),
              0)
        << SandboxDrives::Get(uout);
    EXPECT_FALSE(fs::exists(mb + "/c/Games"));
    EXPECT_TRUE(FindLink(mb + "/programs", "Remove Marbleby.desktop").empty());
    EXPECT_TRUE(FindLink(mb + "/desktop", "Marbleby.desktop").empty());
    EXPECT_EQ(SandboxDrives::Get(mb + "/registry").find("Uninstall\\Marbleby"), std::string::npos);
}

}  // namespace
