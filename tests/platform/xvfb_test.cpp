// Under a real X server (Xvfb): a captioned window with its menu open over
// an 8-bit picture, and a window that changes fast and changes size on each
// of the ways its picture can reach the server, photographed from the
// server's screen. The screenshots stay in the build folder (artefacts/) for
// people to look at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "winsys.h"
#include "xoutside.h"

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
// Past 320 pixels the bands start again.
uint32_t BandColour(int x)
{
    const int b = x / 20 % 16;
    return static_cast<uint32_t>((b * 16) << 16 | (255 - b * 16) << 8 | 128);
}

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

// The picture of the window that changes: the bands of BandColour over
// its width, and a square at kSquare whose last colour is kSquareLast.
constexpr int kShownX = 40, kShownY = 40, kFirstW = 320, kFirstH = 240, kLastW = 400, kLastH = 300;
constexpr int kSquare = 100, kSquareSide = 40, kFlips = 60;
constexpr uint8_t kRed = 1, kGreen = 2, kBlue = 3;
constexpr uint32_t kSquareLast = 0x0000FF;

// The bands' palette entries, and the square's colours.
uint8_t Band(int x, int) { return static_cast<uint8_t>(16 * (x / 20 % 16) + 5); }
PlatPalette* Palette()
{
    PlatPaletteEntry entries[256] = {};
    for (int b = 0; b < 16; ++b)
        entries[16 * b + 5] = PlatPaletteEntry{uint8_t(b * 16), uint8_t(255 - b * 16), 128, 0};
    entries[kRed] = PlatPaletteEntry{255, 0, 0, 0};
    entries[kGreen] = PlatPaletteEntry{0, 255, 0, 0};
    entries[kBlue] = PlatPaletteEntry{0, 0, 255, 0};
    return PlatCreatePalette(entries, 256);
}

void DrawEightBit(PlatWindow* w, PlatPalette* pal, int x, int y, int width, int height,
                  const std::function<uint8_t(int, int)>& index)
{
    std::vector<uint8_t> px(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            px[static_cast<size_t>(r) * width + c] = index(x + c, y + r);
    PlatBitmapInfo info;
    info.width = width;
    info.height = -height;
    info.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = static_cast<uint32_t>(i);
    PlatDC* dc = PlatGetDC(w);
    PlatSelectPalette(dc, pal, false);
    PlatRealizePalette(dc);
    PlatSetDIBitsToDevice(dc, x, y, width, height, 0, 0, 0, height, px.data(), &info, DIB_PAL_COLORS);
    PlatReleaseDC(w, dc);
}

// Photographs the X screen into dir/name.png and, for the checks, dir/name.ppm.
bool Photograph(const std::string& dir, const std::string& name)
{
    return RunProgram({"import", "-window", "root", dir + "/" + name + ".png"}) == 0 &&
           RunProgram({"import", "-window", "root", "-depth", "8", dir + "/" + name + ".ppm"}) == 0;
}

// This program's child role, under an Xvfb server of its own with a screen of
// 640 x 480 x 24 (and the options given); its exit code.
int RunUnderXvfb(const char* role, const std::string& dir, const std::vector<std::string>& more = {},
                 const std::string& serverOptions = "", int timeoutMs = 120000)
{
    std::vector<std::string> env = {std::string("MBTEST_CHILD_ROLE=") + role, "MBTEST_CHILD_ARG=" + dir,
                                    "SDL_VIDEODRIVER=x11"};
    env.insert(env.end(), more.begin(), more.end());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return RunProgram({"xvfb-run", "-a", "-s", "-screen 0 640x480x24" + serverOptions, self}, env, timeoutMs);
}

// The captioned window with the menu kShotMenu, its client area at
// kClientX, kClientY; null when it cannot be made.
PlatWindow* MenuWindow()
{
    winsys::RegisterTestClasses();
    if (!PlatRegisterMenu("Shot", kShotMenu, sizeof(kShotMenu) / sizeof(kShotMenu[0])))
        return nullptr;
    PlatMenu* menu = PlatLoadMenu(nullptr, "SHOT");
    PlatRect r{kClientX, kClientY, kClientX + kClientW, kClientY + kClientH};
    const uint32_t style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    PlatAdjustWindowRect(&r, style, true, 0);
    return PlatCreateWindow(0, "WinsysTest", "Menu open", style, r.left, r.top, r.Width(), r.Height(), nullptr, menu,
                            nullptr);
}

// The program that runs on the X server: draws, opens the menu, and takes
// the photograph itself while its window is up.
CHILD_ROLE(xvfb_menu_screenshot)
{
    PlatWindow* w = MenuWindow();
    if (!w)
        return 11;
    PlatShowWindow(w, SW_SHOW);
    PumpFor(200);

    PlatPalette* pal = Palette();
    DrawEightBit(w, pal, 0, 0, kClientW, kClientH, Band);

    AutoSdlEvent click;
    click.window = PlatWindowNumber(w);
    click.x = 10;
    click.y = 10;
    click.kind = AutoSdlKind::MouseDown;
    AutoSdlPush(click);
    click.kind = AutoSdlKind::MouseUp;
    AutoSdlPush(click);
    PumpFor(300);
    const bool shot = Photograph(arg, "menu_open");
    PlatDestroyWindow(w);
    PlatDeletePalette(pal);
    return shot ? 0 : 12;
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
    ASSERT_EQ(RunUnderXvfb("xvfb_menu_screenshot", dir), 0) << "the program under Xvfb failed";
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

// A window whose menu drops down under a window it owns (as the tool's
// palettes stand over the game's window): it opens the menu, photographs
// the screen, notes whether a pop-up's host window lies in front where the
// owned window does, clicks Exit there, and notes the commands it heard and
// whether a host window is left.
constexpr int kOwnedTop = kClientY + 20, kOwnedW = 200, kOwnedH = 150;
CHILD_ROLE(xvfb_menu_over_owned)
{
    PlatWindow* w = MenuWindow();
    PlatWindow* owned = w ? PlatCreateWindow(0, "WinsysTest", "Owned", WS_POPUP, kClientX, kOwnedTop, kOwnedW,
                                             kOwnedH, w, nullptr, nullptr)
                          : nullptr;
    if (!owned)
        return 11;
    PlatShowWindow(w, SW_SHOW);
    PumpFor(200);
    PlatShowWindow(owned, SW_SHOW);
    PlatPalette* pal = Palette();
    DrawEightBit(w, pal, 0, 0, kClientW, kClientH, Band);
    DrawEightBit(owned, pal, 0, 0, kOwnedW, kOwnedH, [](int, int) { return kBlue; });
    PumpFor(300);

    AutoSdlEvent click;
    click.window = PlatWindowNumber(w);
    click.x = 10;
    click.y = 10;
    for (AutoSdlKind kind : {AutoSdlKind::MouseDown, AutoSdlKind::MouseUp}) {
        click.kind = kind;
        AutoSdlPush(click);
    }
    PumpFor(300);
    const bool shot = Photograph(arg, "menu_over_owned");
    // Exit, the last item, lies over the owned window.
    const int exitX = kClientX + 30, exitY = kClientY + 52;
    std::ofstream notes(arg + "/menu_over_owned.txt");
    notes << "front " << xoutside::MenuHostInFront(exitX, exitY) << "\n";
    notes << "clicked " << xoutside::ClickMenuHost(exitX, exitY) << "\n";
    PumpFor(300);
    for (const winsys::Logged& m : winsys::Only({WM_COMMAND}))
        if (m.window == w)
            notes << "command " << (m.wParam & 0xFFFF) << "\n";
    notes << "left " << xoutside::MenuHostInFront(exitX, exitY) << "\n";
    PlatDestroyWindow(w);
    PlatDeletePalette(pal);
    return shot ? 0 : 12;
}

// A menu dropped from a window's strip shows whole in front of the windows
// that window owns, and takes its clicks there: its items are chosen as
// anywhere else, and it goes when it closes. Under a window manager, which
// keeps an owned window in front of its owner.
TEST(XvfbScreenshot, AMenuShowsInFrontOfTheWindowsItsWindowOwns)
{
    for (const char* tool : {"xvfb-run", "openbox", "import"})
        ASSERT_TRUE(OnPath(tool)) << tool << " is needed (Debian packages xvfb, openbox, imagemagick)";
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    std::filesystem::create_directories(dir);
    for (const char* file : {"/menu_over_owned.png", "/menu_over_owned.ppm", "/menu_over_owned.txt"})
        std::filesystem::remove(dir + file);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(RunProgram(testsupport::UnderWindowManager("640x480x24", {self}),
                         {"MBTEST_CHILD_ROLE=xvfb_menu_over_owned", "MBTEST_CHILD_ARG=" + dir, "SDL_VIDEODRIVER=x11"}),
              0)
        << "the program under Xvfb failed";
    const Ppm shot = ReadPpm(dir + "/menu_over_owned.ppm");
    ASSERT_EQ(shot.width, 640);
    // The owned window where the menu is not, the menu's face over it where
    // the menu is.
    EXPECT_EQ(shot.At(kClientX + 150, kOwnedTop + 60), 0x0000FFu);
    for (int y : {kOwnedTop + 5, kOwnedTop + 25, kOwnedTop + 40})
        EXPECT_EQ(shot.At(kClientX + 8, y), 0xC0C0C0u) << y;
    std::ifstream notes(dir + "/menu_over_owned.txt");
    const std::string told((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>());
    EXPECT_EQ(told, "front 1\nclicked 1\ncommand 3\nleft 0\n");
}

// A window whose square changes colour many times, one present each, and
// then grows; it photographs the screen and writes whether its surface was
// shared with the server.
CHILD_ROLE(xvfb_changing_window)
{
    winsys::RegisterTestClasses();
    PlatWindow* w = PlatCreateWindow(0, "WinsysTest", "Changing", WS_POPUP, kShownX, kShownY, kFirstW, kFirstH,
                                     nullptr, nullptr, nullptr);
    if (!w)
        return 11;
    PlatShowWindow(w, SW_SHOW);
    PumpFor(200);
    PlatPalette* pal = Palette();
    DrawEightBit(w, pal, 0, 0, kFirstW, kFirstH, Band);
    winsys::Pump();
    for (int i = 0; i <= kFlips; ++i) {
        const uint8_t c = i == kFlips ? kBlue : (i % 2 ? kGreen : kRed);
        DrawEightBit(w, pal, kSquare, kSquare, kSquareSide, kSquareSide, [c](int, int) { return c; });
        winsys::Pump();
    }
    PlatSetWindowPos(w, nullptr, 0, 0, kLastW, kLastH, SWP_NOMOVE | SWP_NOZORDER);
    DrawEightBit(w, pal, kFirstW, 0, kLastW - kFirstW, kLastH, Band);
    DrawEightBit(w, pal, 0, kFirstH, kFirstW, kLastH - kFirstH, Band);
    PumpFor(300);
    std::ofstream(arg + "/changing.txt") << (AutoHostShared(PlatWindowNumber(w)) ? "shared" : "sdl");
    const bool shot = Photograph(arg, "changing");
    PlatDestroyWindow(w);
    PlatDeletePalette(pal);
    return shot ? 0 : 12;
}

// Every way to the screen shows every pixel of the last picture: none of the
// square's earlier colours, none of the first size's picture left behind.
// Under X the picture is an image shared with the server unless the
// environment turns that off or the server cannot share memory.
TEST(XvfbScreenshot, AWindowThatChangesFastAndGrowsShowsItsLastPictureOnEveryPath)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no screenshot under a real X server";
    ASSERT_TRUE(OnPath("import")) << "ImageMagick's import is missing (Debian package imagemagick)";
    const struct {
        const char* name;
        std::string setting;  // an environment variable, or nothing
        const char* server;   // more options of the X server
        const char* path;
    } cases[] = {
        {"shared", "", "", "shared"},
        {"plat_xshm_off", "PLAT_XSHM=0", "", "sdl"},
        {"texture", "SDL_FRAMEBUFFER_ACCELERATION=1", "", "sdl"},
        {"server_without_mitshm", "", " -extension MIT-SHM", "sdl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts/changing_" + c.name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::vector<std::string> setting;
        if (!c.setting.empty())
            setting.push_back(c.setting);
        ASSERT_EQ(RunUnderXvfb("xvfb_changing_window", dir, setting, c.server), 0) << "the program under Xvfb failed";
        std::ifstream said(dir + "/changing.txt");
        std::string path;
        said >> path;
        EXPECT_EQ(path, c.path);
        Ppm shot = ReadPpm(dir + "/changing.ppm");
        ASSERT_EQ(shot.width, 640);
        ASSERT_EQ(shot.height, 480);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kLastH; ++y)
            for (int x = 0; x < kLastW; ++x) {
                const bool square = x >= kSquare && x < kSquare + kSquareSide && y >= kSquare &&
                                    y < kSquare + kSquareSide;
                const uint32_t want = square ? kSquareLast : BandColour(x);
                const uint32_t got = shot.At(kShownX + x, kShownY + y);
                if (got != want && wrong++ == 0) {
                    char at[80];
                    std::snprintf(at, sizeof at, "first at %d,%d: %06X, not %06X", x, y, got, want);
                    first = at;
                }
            }
        EXPECT_EQ(wrong, 0) << first;
    }
}

// A window with the bands, a red one over a part of it, and then, as the tool
// asks a question right after a dialog closed, the red one goes and a
// message box comes at once. While the box is open a helper photographs the
// screen and closes the box as a window manager's close button does.
constexpr int kOverX = 20, kOverY = 20, kOverW = 100, kOverH = 60;
constexpr char kBoxTitle[] = "Under the box";

CHILD_ROLE(xvfb_box_over_closed_window)
{
    winsys::RegisterTestClasses();
    PlatWindow* w = PlatCreateWindow(0, "WinsysTest", "Under", WS_POPUP, kShownX, kShownY, kFirstW, kFirstH, nullptr,
                                     nullptr, nullptr);
    if (!w)
        return 11;
    PlatShowWindow(w, SW_SHOW);
    PumpFor(200);
    PlatPalette* pal = Palette();
    DrawEightBit(w, pal, 0, 0, kFirstW, kFirstH, Band);
    PlatWindow* over = PlatCreateWindow(0, "WinsysTest", "Over", WS_POPUP, kShownX + kOverX, kShownY + kOverY, kOverW,
                                        kOverH, nullptr, nullptr, nullptr);
    if (!over)
        return 12;
    PlatShowWindow(over, SW_SHOW);
    PumpFor(200);
    DrawEightBit(over, pal, 0, 0, kOverW, kOverH, [](int, int) { return kRed; });
    PumpFor(300);
    if (!Photograph(arg, "box_before"))
        return 13;
    PlatDestroyWindow(over);
    bool shot = false, owned = false, closed = false;
    std::thread helper([&] {
        for (int i = 0; i < 200 && !xoutside::HasTitled(kBoxTitle); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        shot = Photograph(arg, "box_open");
        owned = xoutside::TitledOwnedBy(kBoxTitle, w);
        closed = xoutside::CloseTitled(kBoxTitle);
    });
    const int answer = PlatMessageBox(w, kBoxTitle, "The window under this box shows its bands.", MB_OK);
    helper.join();
    PlatDestroyWindow(w);
    PlatDeletePalette(pal);
    return !shot ? 14 : !owned ? 17 : !closed ? 15 : answer != IDOK ? 16 : 0;
}

// The frame before has the red window over the bands; the frame while the
// box is open shows the bands where the red window was, as the window under
// the box draws them again, though the program waits for the box.
TEST(XvfbScreenshot, AWindowUnderAMessageBoxShowsWhatAClosedWindowUncovered)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no screenshot under a real X server";
    ASSERT_TRUE(OnPath("import")) << "ImageMagick's import is missing (Debian package imagemagick)";
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts/box_over_closed";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(RunUnderXvfb("xvfb_box_over_closed_window", dir, {}, "", 60000), 0) << "the program under Xvfb failed";
    const Ppm before = ReadPpm(dir + "/box_before.ppm"), open = ReadPpm(dir + "/box_open.ppm");
    ASSERT_EQ(before.width, 640);
    ASSERT_EQ(open.width, 640);
    int red = 0, bands = 0;
    for (int y = kOverY; y < kOverY + kOverH; ++y)
        for (int x = kOverX; x < kOverX + kOverW; ++x) {
            red += before.At(kShownX + x, kShownY + y) == 0xFF0000u;
            bands += open.At(kShownX + x, kShownY + y) == BandColour(x);
        }
    EXPECT_EQ(red, kOverW * kOverH) << "the red window stood there before";
    EXPECT_EQ(bands, kOverW * kOverH) << "what it uncovered is drawn again while the box is open";
    // The box itself is on the screen in the second frame.
    EXPECT_NE(open.px, before.px);
}

// A window that waits, after passes and waits as a game's frames run them
// until a few waits in a row found the display connection silent, with the
// log cleared; 0, or the exit code that says what failed.
int QuietWindow(PlatWindow** w)
{
    winsys::RegisterTestClasses();
    *w = PlatCreateWindow(0, "WinsysTest", "Waiting", WS_POPUP, kShownX, kShownY, kFirstW, kFirstH, nullptr, nullptr,
                          nullptr);
    if (!*w)
        return 11;
    PlatShowWindow(*w, SW_SHOW);
    PumpFor(200);
    int quiet = 0;
    for (int i = 0; i < 100 && quiet < 3; ++i) {
        winsys::Pump();
        quiet = PlatWaitMessage(16) ? 0 : quiet + 1;
    }
    if (quiet < 3)
        return 12;
    winsys::Log().clear();
    return 0;
}

bool CloseAsked()
{
    for (const winsys::Logged& m : winsys::Only({WM_SYSCOMMAND}))
        if (m.wParam == SC_CLOSE)
            return true;
    return false;
}

// Between quiet frames another client asks the window to close; the answer
// waits on SDL's connection, or (arg "read") a round trip on that connection
// has already read it into Xlib's queue, where the connection no longer
// rings. Either way the next wait ends for it rather than sleeping on.
CHILD_ROLE(xvfb_wait_for_the_server)
{
    PlatWindow* w = nullptr;
    if (const int failed = QuietWindow(&w))
        return failed;
    if (!xoutside::AskToClose(w))
        return 13;
    if (!xoutside::WaitsOnSdlConnection(w, 2000))
        return 14;
    if (arg == "read")
        xoutside::RoundTripOnSdlConnection(w);
    if (!PlatWaitMessage(3000))
        return 15;
    winsys::Pump();
    return CloseAsked() ? 0 : 16;
}

// An end signal while the frames find the connection silent: SDL turns it
// into its quit event only when pumped, and the window is asked to close.
CHILD_ROLE(xvfb_end_signal_between_frames)
{
    PlatWindow* w = nullptr;
    if (const int failed = QuietWindow(&w))
        return failed;
    raise(SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!CloseAsked() && std::chrono::steady_clock::now() < end) {
        winsys::Pump();
        PlatWaitMessage(16);
    }
    return CloseAsked() ? 0 : 16;
}

// The server goes away while the program plays in a display mode of its
// own: Xlib ends the program (exit code 1), and the exit path, which would
// put the desktop's mode back, does not wait on the server that is gone.
CHILD_ROLE(xvfb_server_gone)
{
    PlatWindow* w = nullptr;
    if (const int failed = QuietWindow(&w))
        return failed;
    PlatDisplayMode mode{};
    for (int i = 1; PlatEnumDisplayMode(i, &mode) && (mode.width != 640 || mode.height != 480); ++i) {
    }
    if (mode.width != 640 || PlatChangeDisplayMode(&mode) != DISP_CHANGE_SUCCESSFUL)
        return 13;
    // Over the whole screen, as a game's window is: the host shows it full screen.
    PlatSetWindowPos(w, nullptr, 0, 0, mode.width, mode.height, SWP_NOZORDER);
    PumpFor(200);
    if (!xoutside::EndServer())
        return 14;
    for (int i = 0; i < 200; ++i) {
        winsys::Pump();
        PlatWaitMessage(16);
    }
    return 15;
}

TEST(XvfbWait, EndsForWhatTheServerSentWhetherUnreadOrAlreadyRead)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no real X server";
    for (const char* arg : {"unread", "read"}) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(RunUnderXvfb("xvfb_wait_for_the_server", arg), 0);
    }
}

TEST(XvfbWait, AnEndSignalBetweenSilentFramesAsksTheWindowToClose)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no real X server";
    EXPECT_EQ(RunUnderXvfb("xvfb_end_signal_between_frames", ""), 0);
}

TEST(XvfbWait, AServerThatGoesAwayEndsTheProgram)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no real X server";
    EXPECT_EQ(RunUnderXvfb("xvfb_server_gone", "", {}, " -screen 0 1024x768x24", 30000), 1);
}

// A captioned window and a window it owns, under a window manager: the
// manager is told whose the owned one is, and keeps it above its owner when
// the owner is activated (as a click on it does).
CHILD_ROLE(xvfb_owned_window)
{
    winsys::RegisterTestClasses();
    PlatWindow* owner = PlatCreateWindow(0, "WinsysTest", "Owner", WS_CAPTION | WS_SYSMENU, 40, 60, 300, 200, nullptr,
                                         nullptr, nullptr);
    PlatWindow* owned = owner ? PlatCreateWindow(0, "WinsysTest", "Owned", WS_POPUP, 100, 120, 120, 80, owner,
                                                 nullptr, nullptr)
                              : nullptr;
    if (!owned)
        return 11;
    PlatShowWindow(owner, SW_SHOW);
    PlatShowWindow(owned, SW_SHOW);
    PumpFor(500);
    if (!xoutside::OwnedBy(owned, owner))
        return 12;
    PlatSetFocus(owner);
    PumpFor(500);
    Photograph(arg, "owned_window");
    return xoutside::StackedAbove(owned, owner) ? 0 : 13;
}

// This program in the role under Xvfb with openbox as the window manager,
// given the artefacts folder; the role's exit code.
int RunUnderWindowManager(const char* role)
{
    const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
    std::filesystem::create_directories(dir);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    return RunProgram(testsupport::UnderWindowManager("640x480x24", {self}),
                      {std::string("MBTEST_CHILD_ROLE=") + role, "MBTEST_CHILD_ARG=" + dir, "SDL_VIDEODRIVER=x11"});
}

TEST(XvfbOwnedWindow, StaysAboveItsOwnerUnderAWindowManager)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no real X server";
    ASSERT_TRUE(OnPath("openbox")) << "openbox is missing (Debian package openbox)";
    ASSERT_TRUE(OnPath("import")) << "ImageMagick's import is missing (Debian package imagemagick)";
    EXPECT_EQ(RunUnderWindowManager("xvfb_owned_window"), 0);
}

// One box of a program of its own: the argument is "system" or "task" (its
// modality), a blank and its caption. It ends once the box is answered.
CHILD_ROLE(xvfb_one_box)
{
    const size_t blank = arg.find(' ');
    const uint32_t modality = arg.substr(0, blank) == "system" ? MB_SYSTEMMODAL : MB_TASKMODAL;
    PlatMessageBox(nullptr, arg.substr(blank + 1).c_str(), "A box of its own.", MB_OK | modality);
    return 0;
}

// A box that another program opens while a box is open (the game that says
// why it cannot start yet, while the uninstaller asks its question) comes in
// front of that box, whichever modality each has.
CHILD_ROLE(xvfb_newest_box)
{
    auto shown = [](const char* title) {
        for (int i = 0; i < 200 && !xoutside::HasTitled(title); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return xoutside::HasTitled(title);
    };
    int failed = 0;
    for (const char* modalities : {"system task", "task system", "system system"}) {
        const std::string m = modalities;
        testsupport::ChildProcess older("xvfb_one_box", m.substr(0, m.find(' ')) + " Older box");
        if (!shown("Older box"))
            return 11;
        testsupport::ChildProcess newer("xvfb_one_box", m.substr(m.find(' ') + 1) + " Newer box");
        if (!shown("Newer box"))
            return 12;
        Photograph(arg, std::string("newest_box_") + modalities[0] + modalities[7]);
        if (!xoutside::TitledStackedAbove("Newer box", "Older box")) {
            std::printf("%s: the newer box is behind the older one\n", modalities);
            failed = 13;
        }
        xoutside::CloseTitled("Newer box");
        xoutside::CloseTitled("Older box");
        newer.Wait();
        older.Wait();
    }
    return failed;
}

TEST(XvfbBoxes, TheNewestBoxIsInFrontUnderAWindowManager)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no real X server";
    ASSERT_TRUE(OnPath("openbox")) << "openbox is missing (Debian package openbox)";
    EXPECT_EQ(RunUnderWindowManager("xvfb_newest_box"), 0);
}

// A captioned window shown under a window manager, which puts the frame of
// a new window where the window was asked for: its drawing area still lies
// where the program put it, on the screen and for the program itself, so
// windows placed side by side (as the authoring tool's) do not overlap by
// the height of a caption.
CHILD_ROLE(xvfb_framed_place)
{
    winsys::RegisterTestClasses();
    PlatWindow* w = PlatCreateWindow(0, "WinsysTest", "Framed", WS_CAPTION | WS_SYSMENU, 40, 60, 300, 200, nullptr,
                                     nullptr, nullptr);
    if (!w)
        return 11;
    PlatShowWindow(w, SW_SHOW);
    PumpFor(800);
    int x = 0, y = 0;
    if (!xoutside::PlaceOnScreen(w, &x, &y))
        return 12;
    PlatRect r{};
    PlatGetWindowRect(w, &r);
    std::printf("on the screen %d, %d; for the program %d, %d\n", x, y, r.left, r.top);
    return x == 40 && y == 60 && r.left == 40 && r.top == 60 ? 0 : 13;
}

TEST(XvfbFramedWindow, ADrawingAreaStaysWhereTheProgramPutItUnderAWindowManager)
{
    if (!OnPath("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is missing (Debian package xvfb): no real X server";
    ASSERT_TRUE(OnPath("openbox")) << "openbox is missing (Debian package openbox)";
    EXPECT_EQ(RunUnderWindowManager("xvfb_framed_place"), 0);
}

}  // namespace
