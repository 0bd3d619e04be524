// The sample game from its start to its end as a player meets it: the
// installation assembled by scripts/play.sh from this build starts with the
// intro (autorun Intro, set in its Tool.ini), a click ends the maker's sign at
// once and the garden plays, a click there skips it to its end, the
// sign-in screen opens, its quit button and Yes end the game, the credits
// play and the program ends by itself. Runs headless on the script's stepping clock; the frames
// are kept as PNG files in the build folder (artefacts/sample_*.png).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string Play() { return fs::canonical(fs::path(TEST_DATA_DIR) / ".." / ".." / "scripts" / "play.sh").string(); }

TEST(SampleIntro, TheIntroIsSkippedTheSignInQuitsAndTheCreditsEndTheProgram)
{
    testsupport::TempDir work{"mbintro"};
    const std::string install = work.path + "/Marbleby", art = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(work.path + "/run");
    fs::permissions(work.path + "/run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(art);
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + work.path + "/data", "XDG_RUNTIME_DIR=" + work.path + "/run",
                                          "HOME=" + work.path};
    ASSERT_EQ(testsupport::RunProgram({"bash", Play(), "assemble", TEST_BINARY_DIR, install}, env, 600000,
                                      work.path + "/assemble.txt", true),
              0)
        << testsupport::SandboxDrives::Get(work.path + "/assemble.txt");
    const std::string ini = testsupport::SandboxDrives::Get(install + "/Tool.ini");
    EXPECT_NE(ini.find("/anim/=Trans, "), std::string::npos) << ini;
    EXPECT_NE(ini.find("autorun=Intro"), std::string::npos) << ini;

    auto pic = [&](const char* name) { return art + "/sample_" + name + ".png"; };
    // Each idle pass moves the clock 10 ms on: "wait 100" is a second.
    const std::vector<std::string> script = {
        "clock 1000 step 10",
        "wait 100", "picture " + pic("logo"),
        e2e::Click(320, 240),                  // the logo has no skip point: it ends at once
        "wait 5", "picture " + pic("garden"),   // and the garden begins
        "wait 295", "picture " + pic("intro"),  // 3 s into the intro
        e2e::Click(320, 240),                  // on to its last frame, with its voice
        "wait 50", "picture " + pic("skipped"),
        e2e::Click(320, 240),                  // the intro ends; the sign-in opens
        "wait 200", "picture " + pic("signin"),
        e2e::Click(596, 438),                  // quit
        "wait 100", "picture " + pic("quit"),
        e2e::Click(240, 284),                  // yes
        "wait 200", "picture " + pic("credits"),
    };
    const e2e::TRunResult r = e2e::RunUnderScript({"bash", Play(), "start", install}, script, work.path, 1, env);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << "the credits end the program by themselves\n" << e2e::Describe(r);

    // Pixels that tell the screens apart: the logo's black, the garden's
    // sky, "Let's play!"'s marble, the sign-in's sky, the credits' night.
    const struct {
        const char* frame;
        int x, y;
        uint32_t colour;
    } seen[] = {
        {"logo", 5, 15, 0x000000}, {"garden", 5, 15, 0x78BEFA}, {"intro", 5, 15, 0x78BEFA}, {"skipped", 240, 450, 0x325AC8},
        {"signin", 20, 400, 0x96C8FA}, {"credits", 5, 15, 0x28326E},
    };
    for (const auto& s : seen) {
        const e2e::TPixels frame = e2e::ReadPng(pic(s.frame));
        EXPECT_EQ(std::make_pair(frame.width, frame.height), std::make_pair(640, 480)) << s.frame;
        if (frame.width == 640 && frame.height == 480) {
            EXPECT_EQ(frame.At(s.x, s.y), s.colour) << s.frame;
        }
    }
    EXPECT_EQ(testsupport::SandboxDrives::Get(install + "/crash.log").find("File Not Found"), std::string::npos);
}

}  // namespace
