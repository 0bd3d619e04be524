// The sample game as the README's second command makes and starts it:
// scripts/play.sh's assemble step fills an installation from this build
// (the test build), and its start step starts the game there, under the
// dummy drivers with an automation script, with nothing but the platform's
// default drives: no drive table, so the installation's Tool.ini must
// resolve by itself wherever the installation lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string Repo() { return fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string(); }
std::string PlayScript() { return Repo() + "/scripts/play.sh"; }

std::string Read(const std::string& path) { return testsupport::SandboxDrives::Get(path); }

class SampleGame : public ::testing::Test {
protected:
    SampleGame()
    {
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    }

    // The platform's default drives for this test alone: C: and the
    // Windows folder below its own XDG_DATA_HOME, the mutex in its own
    // runtime folder, no PLAT_ variable.
    std::vector<std::string> Env() const
    {
        return {"XDG_DATA_HOME=" + data_, "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + work.path};
    }
    std::string DefaultC() const { return data_ + "/Marbleby/drive_c"; }

    int Assemble(const std::string& install, std::string* out = nullptr)
    {
        const std::string log = work.path + "/assemble" + std::to_string(++runs_) + ".txt";
        const int code = testsupport::RunProgram({"bash", PlayScript(), "assemble", TEST_BINARY_DIR, install}, Env(),
                                                 600000, log, true);
        if (out)
            *out = Read(log);
        return code;
    }

    e2e::TRunResult Start(const std::string& install, const std::vector<std::string>& script,
                          const std::vector<std::string>& args = {})
    {
        std::vector<std::string> argv = {"bash", PlayScript(), "start", install};
        argv.insert(argv.end(), args.begin(), args.end());
        return e2e::RunUnderScript(argv, script, work.path, ++runs_, Env());
    }

    testsupport::TempDir work{"mbsample"};
    const std::string runtime_ = work.path + "/run";
    const std::string data_ = work.path + "/data";
    int runs_ = 0;
};

// The start step on an installation outside every drive but Z:, and on one
// inside the default C: folder: each starts, shows its 640 x 480 screen,
// mounts everything its Tool.ini names and ends when its window closes.
TEST_F(SampleGame, TheStartStepRunsTheAssembledGameWhereverItLies)
{
    const struct {
        const char* what;
        std::string install;
        std::string drive;  // how its Tool.ini names its folders
    } cases[] = {
        {"beside the build", work.path + "/Sample Game", "Z:"},
        {"in the default C: folder", DefaultC() + "/Games/Marbleby", "C:\\Games\\Marbleby\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        ASSERT_EQ(Assemble(c.install, &said), 0) << said;
        const std::string ini = Read(c.install + "/Tool.ini");
        EXPECT_NE(ini.find("/pics/=Trans, " + c.drive), std::string::npos) << ini;
        EXPECT_NE(ini.find("autoload=sample.qpj"), std::string::npos) << ini;
        for (const char* file : {"game", "sample.qpj", "sample.ini", "blank.ini", "pics/garden.bmp", "sfx/click.wav",
                                 "Game Interface/Examine/Examine.ini", "Game Interface/Inventory/Inventory.ini",
                                 "Tool Interface/FileDlg/FileDlg.ini"})
            EXPECT_TRUE(fs::exists(c.install + "/" + file)) << file;
        EXPECT_TRUE(fs::is_directory(c.install + "/out"));

        const std::string pic = work.path + "/start" + std::to_string(runs_) + ".png";
        const e2e::TRunResult r = Start(c.install, {"wait 5", "picture " + pic, "close"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
        // A mount that fails, a project that does not open or sound that
        // cannot start would each be a box.
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
        EXPECT_EQ(e2e::PngSize(pic), std::make_pair(640, 480));
        const std::string log = Read(c.install + "/crash.log");
        EXPECT_EQ(log.rfind(" __________________\n| PC QT GMC6 ", 0), 0u) << log;
        EXPECT_EQ(log.find("File Not Found"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(c.install + "/shadow.tmp"));
    }
}

// A second assemble with nothing changed does nothing; one after the
// installation moved writes the new folders into Tool.ini.
TEST_F(SampleGame, AssemblingAgainIsQuickAndFollowsAMove)
{
    const std::string first = work.path + "/first", moved = work.path + "/moved";
    std::string said;
    ASSERT_EQ(Assemble(first, &said), 0) << said;
    const auto stamp = fs::last_write_time(first + "/sample.qpj");
    ASSERT_EQ(Assemble(first, &said), 0) << said;
    EXPECT_NE(said.find("up to date"), std::string::npos) << said;
    EXPECT_EQ(fs::last_write_time(first + "/sample.qpj"), stamp);

    fs::rename(first, moved);
    ASSERT_EQ(Assemble(moved, &said), 0) << said;
    EXPECT_NE(said.find("Tool.ini"), std::string::npos) << said;
    EXPECT_EQ(said.find("project"), std::string::npos) << said;
    const std::string ini = Read(moved + "/Tool.ini");
    EXPECT_NE(ini.find(fs::path(moved).filename().string() + "\\pics\\"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("\\first\\"), std::string::npos) << ini;
}

}  // namespace
