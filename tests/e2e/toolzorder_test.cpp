// The z-order window in a whole run of the authoring tool over the sample
// game: the installation that scripts/play.sh assembles from this build,
// started with "-tool" under the dummy drivers and an automation script
// that uses the tool's menu by clicks, as an author does. The window's
// frames are kept under artefacts/ of the build folder for people to look
// at, and read back through ImageMagick.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// The menu strip's pop-ups and items, by the places the platform draws
// them at in the tool's main window.
const std::vector<std::string> kMenuShowZ = {"click 140 9", "wait 3", "click 145 98", "wait 10"};
const std::vector<std::string> kMenuNewGame = {"click 90 9", "wait 3", "click 100 30", "wait 20"};
const std::vector<std::string> kMenuCloseProject = {"click 18 9", "wait 3", "click 40 81", "wait 3"};

// The colour of each of the grid's 256 cells, z by z, read at the cell's
// middle from a 256 x 256 picture of the window; empty when the picture
// cannot be read.
std::vector<uint32_t> CellColours(const std::string& png)
{
    const e2e::TPixels picture = e2e::ReadPng(png);
    if (picture.width != 256 || picture.height != 256)
        return {};
    std::vector<uint32_t> cells;
    for (int z = 0; z < 256; ++z)
        cells.push_back(picture.At(z % 16 * 16 + 8, z / 16 * 16 + 8));
    return cells;
}

// The z values the garden's objects set for themselves in the sample's value
// base (its text form, sample.ini): how many objects of the room's own keep
// each.
std::map<int, int> GardenZValues(const std::string& ini)
{
    std::map<int, int> objects;
    const std::string room = "[/World/Garden/";
    for (size_t at = ini.find(room); at != std::string::npos; at = ini.find(room, at + 1)) {
        const size_t close = ini.find("/]", at + room.size());
        // An object's own section: one name after the room, no deeper.
        if (close == std::string::npos || ini.find('/', at + room.size()) != close)
            continue;
        const size_t end = ini.find("\n[", close);
        const std::string keys = ini.substr(close, end == std::string::npos ? std::string::npos : end - close);
        const size_t z = keys.find("\nZOrder=long:");
        if (z != std::string::npos)
            ++objects[std::stoi(keys.substr(z + 13)) & 0xFF];
    }
    return objects;
}

// The sample's garden as the window shows it: the background (z 1) alone,
// each z its objects set for themselves green for one object and red for
// more, and the objects with automatic z values alone in cells of their
// own.
TEST(ToolZOrder, TheWindowOpensFromTheMenuAndCountsTheView)
{
    ASSERT_TRUE(testsupport::OnPath("convert")) << "ImageMagick's convert is needed (apt-get install imagemagick)";
    testsupport::TempDir work{"mbtoolz"};
    const std::string install = work.path + "/Sample Game";
    const std::vector<std::string> env = e2e::AssembleSample(work.path, install);
    ASSERT_FALSE(env.empty());
    // The tool opens the project and nothing more: the author starts the game.
    std::string ini = testsupport::SandboxDrives::Get(install + "/Tool.ini");
    const size_t autorun = ini.find("autorun=");
    ASSERT_NE(autorun, std::string::npos) << ini;
    ini.erase(autorun, ini.find('\n', autorun) + 1 - autorun);
    std::ofstream(install + "/Tool.ini", std::ios::binary) << ini;

    const std::string shots = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(shots);
    const std::string garden = shots + "/tool_zorder_garden.png", closed = shots + "/tool_zorder_noworld.png";
    const std::string main = shots + "/tool_zorder_main.png";
    fs::remove(garden);
    fs::remove(closed);
    // Show Z without a world opens nothing, so the window the second one
    // opens is the run's second; its count follows the world each second
    // (the clock moves 20 ms a pass), and F8 closes it.
    std::vector<std::string> script = {"clock 1000 step 20", "wait 20"};
    for (const auto* part : {&kMenuShowZ, &kMenuNewGame, &kMenuShowZ})
        script.insert(script.end(), part->begin(), part->end());
    script.insert(script.end(), {"picture #2 " + garden, "picture " + main});
    script.insert(script.end(), kMenuCloseProject.begin(), kMenuCloseProject.end());
    script.insert(script.end(), {"wait 60", "picture #2 " + closed, "key F8", "wait 5", "key Left Ctrl+Q"});
    const e2e::TRunResult r = e2e::RunUnderScript({install + "/game", "-tool"}, script, work.path, 1, env, install);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    ASSERT_TRUE(r.unused.empty()) << e2e::Describe(r);
    EXPECT_EQ(e2e::PngSize(garden), std::make_pair(256, 256));

    constexpr uint32_t kBlack = 0x000000, kGreen = 0x00FF00, kRed = 0xFF0000;
    const std::vector<uint32_t> counted = CellColours(garden);
    ASSERT_EQ(counted.size(), 256u);
    const std::map<int, int> set = GardenZValues(testsupport::SandboxDrives::Get(install + "/sample.ini"));
    ASSERT_FALSE(set.empty()) << "the garden's objects set no z of their own";
    EXPECT_EQ(counted[1], kGreen) << "the background";
    EXPECT_EQ(counted[0], kBlack);
    for (int z = 2; z < 256; ++z) {
        const auto own = set.find(z);
        if (own != set.end())
            EXPECT_EQ(counted[static_cast<size_t>(z)], own->second == 1 ? kGreen : kRed) << "z " << z;
        else
            EXPECT_TRUE(counted[static_cast<size_t>(z)] == kGreen || counted[static_cast<size_t>(z)] == kBlack) << z;
    }
    EXPECT_EQ(CellColours(closed), std::vector<uint32_t>(256, kBlack))
        << "the count a second after the world went";
}

}  // namespace
