// The sample game prints what the child coloured: the installation that
// scripts/play.sh assembles from this build, started headless under an
// automation script with the file printer's folder (PLAT_PRINTDIR), signed
// in as a new player and walked from the garden's tent to the colouring
// page, where a region is filled and the printer sign pressed. The one
// document written holds the page exactly as the screen showed it, read
// back with poppler's pdfimages.
#include <gtest/gtest.h>

#include <algorithm>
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

// Places of the colouring room and the way there (content/make_scenes.py).
constexpr int kPageX = 160, kPageY = 70, kPageW = 400, kPageH = 320;
constexpr uint32_t kBlue = 50u << 16 | 90u << 8 | 200u;

// A binary PPM as pdfimages writes it, 0xRRGGBB from the top row.
e2e::TPixels ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    e2e::TPixels p;
    int maxval = 0;
    if (!(in >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255 || p.width <= 0 ||
        p.height <= 0)
        return {};
    in.get();
    std::vector<unsigned char> bytes(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return {};
    for (size_t i = 0; i < bytes.size(); i += 3)
        p.px.push_back(static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2]);
    return p;
}

TEST(SamplePrint, TheColouredPagePrintsAsTheScreenShowsIt)
{
    ASSERT_TRUE(testsupport::OnPath("pdfimages")) << "poppler's pdfimages is needed (apt-get install poppler-utils)";
    ASSERT_TRUE(testsupport::OnPath("convert")) << "ImageMagick is needed (apt-get install imagemagick)";
    testsupport::TempDir work{"mbprint"};
    const std::string install = work.path + "/Marbleby", prints = work.path + "/prints";
    fs::create_directories(prints);
    fs::create_directories(work.path + "/run");
    fs::permissions(work.path + "/run", fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + work.path + "/data", "XDG_RUNTIME_DIR=" + work.path + "/run",
                                          "HOME=" + work.path, "PLAT_PRINTDIR=" + prints};
    ASSERT_EQ(testsupport::RunProgram({"bash", Repo() + "/scripts/play.sh", "assemble", TEST_BINARY_DIR, install}, env,
                                      600000, work.path + "/assemble.txt", true),
              0);

    // The frames stay beside the build, to be looked at.
    const std::string coloured = std::string(TEST_BINARY_DIR) + "/sampleprint_coloured.png",
                      printed = std::string(TEST_BINARY_DIR) + "/sampleprint_printed.png";
    // A new player signs in; the tent, the door to the colouring room, the
    // blue pot, the sky, then the printer sign.
    std::vector<std::string> script = {"clock 1000 step 10"};
    // Where the installation starts with the intro: a click ends its logo,
    // the next skips to the last picture and a third opens the sign-in.
    if (testsupport::SandboxDrives::Get(install + "/Tool.ini").find("autorun=Intro") != std::string::npos)
        script.insert(script.end(), {"wait 100", "click 320 240", "wait 300", "click 320 240", "wait 50",
                                     "click 320 240", "wait 200"});
    script.insert(script.end(), {"wait 10", "text Pia", "wait 4", "key Return", "wait 40", "click 290 250", "wait 40",
                                 "click 545 300", "wait 40", "click 62 196", "wait 6", "click 180 90", "wait 10",
                                 "picture " + coloured, "click 470 437", "wait 40", "picture " + printed, "close"});
    const e2e::TRunResult r =
        e2e::RunUnderScript({"bash", Repo() + "/scripts/play.sh", "start", install}, script, work.path, 1, env);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);

    std::vector<std::string> documents;
    for (const auto& e : fs::directory_iterator(prints))
        documents.push_back(e.path().string());
    ASSERT_EQ(documents.size(), 1u) << "one document for one press";
    fs::copy_file(documents[0], std::string(TEST_BINARY_DIR) + "/sampleprint.pdf", fs::copy_options::overwrite_existing);
    ASSERT_EQ(testsupport::RunProgram({"pdfimages", documents[0], work.path + "/page"}), 0);
    const e2e::TPixels page = ReadPpm(work.path + "/page-000.ppm");
    ASSERT_EQ(page.width, kPageW);
    ASSERT_EQ(page.height, kPageH);
    EXPECT_FALSE(fs::exists(work.path + "/page-001.ppm")) << "one picture on the page";
    EXPECT_EQ(page.At(20, 20), kBlue) << "the sky as coloured";

    const e2e::TPixels screen = e2e::ReadPng(coloured);
    ASSERT_EQ(screen.width, 640);
    int wrong = 0;
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x)
            if (page.At(x, y) != screen.At(kPageX + x, kPageY + y) && ++wrong < 5)
                ADD_FAILURE() << "printed pixel " << x << "," << y << " is not the screen's";
    EXPECT_EQ(wrong, 0);
    // The page stays on the screen as it was.
    const e2e::TPixels after = e2e::ReadPng(printed);
    ASSERT_EQ(after.width, 640);
    EXPECT_TRUE(after.px == screen.px);
}

}  // namespace
