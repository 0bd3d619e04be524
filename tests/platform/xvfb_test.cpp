// Under a real X server (Xvfb): a captioned window with its menu open over
// an 8-bit picture, photographed from the server's screen. The screenshot
// stays in the build folder (artefacts/menu_open.png) for people to look at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/menu.h"
#include "platform/winmsg.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "winsys.h"

namespace {

using testsupport::OnPath;
using testsupport::RunProgram;

const PlatMenuItemDef kShotMenu[] = {
    {0, "&File", 0, 0},      {1, "&New\tCtrl+N", 1, MF_CHECKED}, {1, "&Open...", 2, MF_GRAYED},
    {1, nullptr, 0, 0},      {1, "E&xit", 3, 0},                  {0, "&Edit", 0, 0},
    {1, "&Undo", 4, 0},      {0, "&Help", 5, 0},
};

// Where the window's client area lies on the X screen.
constexpr int kClientX = 40, kClientY = 40, kClientW = 320, kClientH = 240;

// The picture: sixteen upright bands, band b in palette entry 16 * b + 5,
// whose colour is (b * 16, 255 - b * 16, 128).
uint32_t BandColour(int x) { return static_cast<uint32_t>(((x / 20) * 16) << 16 | (255 - (x / 20) * 16) << 8 | 128); }

// A binary PPM: width, height and 0x00RRGGBB pixels; empty when unreadable.
struct Ppm {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};
Ppm ReadPpm(const std::string& path)
{
    Ppm out;
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    f >> magic >> out.width >> out.height >> maxval;
    f.get();
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0)
        return Ppm{};
    std::vector<unsigned char> raw(static_cast<size_t>(out.width) * out.height * 3);
    f.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!f)
        return Ppm{};
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (size_t i = 0; i < out.px.size(); ++i)
        out.px[i] = static_cast<uint32_t>(raw[3 * i] << 16 | raw[3 * i + 1] << 8 | raw[3 * i + 2]);
    return out;
}

void PumpFor(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        winsys::Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The program that runs on the X server: draws, opens the menu, and takes
// the photograph itself while its window is up.
CHILD_ROLE(xvfb_menu_screenshot)
{
    winsys::RegisterTestClasses();
    if (!PlatRegisterMenu("Shot", kShotMenu, sizeof(kShotMenu) / sizeof(kShotMenu[0])))
        return 10;
    PlatMenu* menu = PlatLoadMenu(nullptr, "SHOT");
    PlatRect r{kClientX, kClientY, kClientX + kClientW, kClientY + kClientH};
    uint32_t style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    PlatAdjustWindowRect(&r, style, true, 0);
    PlatWindow* w = PlatCreateWindow(0, "WinsysTest", "Menu open", style, r.left, r.top, r.Width(), r.Height(),
                                     nullptr, menu, nullptr);
    if (!w)
        return 11;
    PlatShowWindow(w, SW_SHOW);
    PumpFor(200);

    std::vector<uint8_t> picture(static_cast<size_t>(kClientW) * kClientH);
    for (int y = 0; y < kClientH; ++y)
        for (int x = 0; x < kClientW; ++x)
            picture[static_cast<size_t>(y) * kClientW + x] = static_cast<uint8_t>(16 * (x / 20) + 5);
    PlatPaletteEntry entries[256] = {};
    for (int b = 0; b < 16; ++b)
        entries[16 * b + 5] = PlatPaletteEntry{uint8_t(b * 16), uint8_t(255 - b * 16), 128, 0};
    PlatPalette* pal = PlatCreatePalette(entries, 256);
    PlatBitmapInfo info;
    info.width = kClientW;
    info.height = -kClientH;
    info.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = static_cast<uint32_t>(i);
    PlatDC* dc = PlatGetDC(w);
    PlatSelectPalette(dc, pal, false);
    PlatRealizePalette(dc);
    PlatSetDIBitsToDevice(dc, 0, 0, kClientW, kClientH, 0, 0, 0, kClientH, picture.data(), &info, DIB_PAL_COLORS);
    PlatReleaseDC(w, dc);

    AutoSdlEvent click;
    click.window = PlatWindowNumber(w);
    click.x = 10;
    click.y = 10;
    click.kind = AutoSdlKind::MouseDown;
    AutoSdlPush(click);
    click.kind = AutoSdlKind::MouseUp;
    AutoSdlPush(click);
    PumpFor(300);
    int a = RunProgram({"import", "-window", "root", arg + "/menu_open.png"});
    int b = RunProgram({"import", "-window", "root", "-depth", "8", arg + "/menu_open.ppm"});
    PlatDestroyWindow(w);
    PlatDeletePalette(pal);
    return a == 0 && b == 0 ? 0 : 12;
}

TEST(XvfbScreenshot, ACaptionedWindowWithItsMenuOpenOverAnEightBitPicture)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no screenshot under a real X server";
    ASSERT_TRUE(OnPath("import")) << "ImageMagick's import is missing (Debian package imagemagick)";
    std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir + "/menu_open.png");
    std::filesystem::remove(dir + "/menu_open.ppm");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int code = RunProgram({"xvfb-run", "-a", "-s", "-screen 0 640x480x24", self},
                          {"MBTEST_CHILD_ROLE=xvfb_menu_screenshot", "MBTEST_CHILD_ARG=" + dir, "SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(code, 0) << "the program under Xvfb failed";
    EXPECT_TRUE(std::filesystem::exists(dir + "/menu_open.png"));
    Ppm shot = ReadPpm(dir + "/menu_open.ppm");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The picture, through its palette, where the menu does not cover it.
    for (int x : {150, 205, 299}) {
        EXPECT_EQ(shot.At(kClientX + x, kClientY + 200), BandColour(x)) << x;
        EXPECT_EQ(shot.At(kClientX + x, kClientY + kClientH - 1), BandColour(x)) << x;
    }
    // The strip above the client area and the open pop-up below its first
    // item, in the menu face colour; the pop-up's highlighted-free check
    // column lies over the picture's first band.
    EXPECT_EQ(shot.At(kClientX + 250, kClientY - 10), 0xC0C0C0u);
    EXPECT_EQ(shot.At(kClientX + 8, kClientY + 30), 0xC0C0C0u);
    EXPECT_NE(shot.At(kClientX + 8, kClientY + 30), BandColour(8));
    // The check mark of the first item is drawn in black.
    bool ink = false;
    for (int y = kClientY + 2; y < kClientY + 19; ++y)
        for (int x = kClientX + 4; x < kClientX + 20; ++x)
            ink = ink || shot.At(x, y) == 0;
    EXPECT_TRUE(ink);
}

}  // namespace
