// The sample game from its start to its end, printing what the child
// coloured: the installation that scripts/play.sh assembles from this
// build, started headless under an automation script with the file
// printer's folder (PLAT_PRINTDIR). Its intro plays and clicks skip it, a
// new player signs in and walks from the garden's tent to the colouring
// page, fills a region, presses the printer sign and then the room's "BYE"
// sign: the credits play and the program ends by itself.
// The one document written holds the page exactly as the screen showed it,
// read back with poppler's pdfimages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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
// The wall right of the page, where the pointer waits while the page is
// taken from the screen.
constexpr struct {
    int x, y;
} kAside{600, 200};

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

TEST(SamplePrint, FromTheIntroAPagePrintsAsTheScreenShowsItAndByeEndsWithTheCredits)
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

    EXPECT_NE(testsupport::SandboxDrives::Get(install + "/Tool.ini").find("autorun=Intro"), std::string::npos);

    // The frames stay beside the build, to be looked at.
    const std::string art = std::string(TEST_BINARY_DIR) + "/artefacts";
    fs::create_directories(art);
    auto pic = [&](const char* name) { return art + "/sampleprint_" + name + ".png"; };
    // Each idle pass moves the clock 10 ms on: "wait 100" is a second.
    const std::vector<std::string> script = {
        "clock 1000 step 10",
        "wait 100", "picture " + pic("logo"),
        "click 320 240",                          // the maker's sign ends
        "wait 300", "picture " + pic("intro"),
        "click 320 240",                          // on to the intro's last picture
        "wait 50", "picture " + pic("skipped"),
        "click 320 240",                          // the intro ends; the sign-in opens
        "wait 200", "picture " + pic("signin"),
        "text Pia", "wait 4", "key Return", "wait 40",
        "click 290 250", "wait 40",               // the tent
        "click 545 300", "wait 40",               // PAINT
        "click 62 196", "wait 6",                 // the blue pot
        "click 180 90", "wait 10",                // the sky
        e2e::Move(kAside.x, kAside.y), "wait 2",  // the pointer off the page
        "picture " + pic("coloured"),
        "click 470 437", "wait 40",               // PRINT
        e2e::Move(kAside.x, kAside.y), "wait 2",
        "picture " + pic("printed"),
        "click 596 30",                           // BYE
        "wait 200", "picture " + pic("credits"),
    };
    const e2e::TRunResult r =
        e2e::RunUnderScript({"bash", Repo() + "/scripts/play.sh", "start", install}, script, work.path, 1, env);
    EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
    EXPECT_TRUE(r.unused.empty()) << "the credits end the program by themselves\n" << e2e::Describe(r);

    // Pixels that tell the screens apart: the maker's sign's black, the
    // garden's sky in the intro, "Let's play!"'s marble, the sign-in's sky,
    // the "BYE" sign, the credits' night.
    const struct {
        const char* frame;
        int x, y;
        uint32_t colour;
    } seen[] = {
        {"logo", 5, 15, 0x000000},   {"intro", 5, 15, 0x78BEFA},   {"skipped", 240, 450, 0x325AC8},
        {"signin", 20, 400, 0x96C8FA}, {"printed", 570, 45, 0xDC2828}, {"credits", 5, 15, 0x28326E},
    };
    e2e::TPixels after;  // the page left on the screen once printed
    for (const auto& s : seen) {
        e2e::TPixels frame = e2e::ReadPng(pic(s.frame));
        ASSERT_EQ(frame.width, 640) << s.frame;
        EXPECT_EQ(frame.At(s.x, s.y), s.colour) << s.frame;
        if (std::string(s.frame) == "printed")
            after = std::move(frame);
    }

    std::vector<std::string> documents;
    for (const auto& e : fs::directory_iterator(prints))
        documents.push_back(e.path().string());
    ASSERT_EQ(documents.size(), 1u) << "one document for one press";
    fs::copy_file(documents[0], art + "/sampleprint.pdf", fs::copy_options::overwrite_existing);
    ASSERT_EQ(testsupport::RunProgram({"pdfimages", documents[0], work.path + "/page"}), 0);
    const e2e::TPixels page = ReadPpm(work.path + "/page-000.ppm");
    ASSERT_EQ(page.width, kPageW);
    ASSERT_EQ(page.height, kPageH);
    EXPECT_FALSE(fs::exists(work.path + "/page-001.ppm")) << "one picture on the page";
    EXPECT_EQ(page.At(20, 20), kBlue) << "the sky as coloured";

    const e2e::TPixels screen = e2e::ReadPng(pic("coloured"));
    ASSERT_EQ(screen.width, 640);
    int wrong = 0;
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x)
            if (page.At(x, y) != screen.At(kPageX + x, kPageY + y) && ++wrong < 5)
                ADD_FAILURE() << "printed pixel " << x << "," << y << " is not the screen's";
    EXPECT_EQ(wrong, 0);
    // The page stays on the screen as it was (below it PRINT says it
    // printed).
    ASSERT_EQ(after.width, 640);
    int changed = 0;
    for (int y = kPageY; y < kPageY + kPageH; ++y)
        for (int x = kPageX; x < kPageX + kPageW; ++x)
            changed += after.At(x, y) != screen.At(x, y);
    EXPECT_EQ(changed, 0) << "pixels of the page changed on the screen when it printed";
}

}  // namespace
