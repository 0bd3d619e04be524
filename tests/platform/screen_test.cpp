// What windows show: pixel blocks in every format through a logical palette,
// the context's own drawing, display modes with the virtual 8-bit mode and
// the pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cursor.h"
#include "platform/winmsg.h"
#include "support/testsupport.h"
#include "winsys.h"

using namespace winsys;

namespace {

struct ScreenTest : WindowTest {
    // A 640 x 480 window in the virtual 640 x 480 mode on a 2560 x 1440
    // desktop (PLAT_WINDOWED set by the caller).
    void WindowedVga(PlatWindow** w)
    {
        AutoDisplayModes({{2560, 1440, 32, 60}});
        *w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
        PlatShowWindow(*w, SW_SHOW);
        PlatDisplayMode vga{640, 480, 8, 0};
        ASSERT_EQ(PlatChangeDisplayMode(&vga), DISP_CHANGE_SUCCESSFUL);
    }
};

uint32_t Rgb(int r, int g, int b) { return static_cast<uint32_t>((r << 16) | (g << 8) | b); }

PlatPalette* RampPalette()
{
    PlatPaletteEntry e[256];
    for (int i = 0; i < 256; ++i) {
        e[i].red = static_cast<uint8_t>(i);
        e[i].green = static_cast<uint8_t>(255 - i);
        e[i].blue = static_cast<uint8_t>(i / 2);
    }
    return PlatCreatePalette(e, 256);
}

// An 8-bit block whose colour table holds palette indices 0..255.
PlatBitmapInfo IndexBlockInfo()
{
    PlatBitmapInfo info;
    info.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = static_cast<uint32_t>(i);
    return info;
}

TEST_F(ScreenTest, AnEightBitFrameShowsThroughTheWindowsLogicalPalette)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    // A full frame, top row first, as the library's back buffer holds it.
    std::vector<uint8_t> frame(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            frame[static_cast<size_t>(y) * 640 + x] = static_cast<uint8_t>((x + 3 * y) & 0xFF);
    PlatBitmapInfo info;
    info.width = 640;
    info.height = -480;
    info.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = static_cast<uint32_t>(i);
    PlatPalette* pal = RampPalette();
    AutoWindowPicture before;
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &before));
    PlatDC* dc = PlatGetDC(w);
    PlatSelectPalette(dc, pal, false);
    EXPECT_EQ(PlatRealizePalette(dc), 256);
    EXPECT_EQ(PlatSetDIBitsToDevice(dc, 0, 0, 640, 480, 0, 0, 0, 480, frame.data(), &info, DIB_PAL_COLORS), 480);
    PlatReleaseDC(w, dc);
    AutoWindowPicture pic;
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
    EXPECT_EQ(pic.presents, before.presents + 1);
    EXPECT_TRUE(pic.shown);
    const int points[][2] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {100, 200}, {255, 1}};
    for (const auto& p : points) {
        int v = (p[0] + 3 * p[1]) & 0xFF;
        EXPECT_EQ(ClientPixel(w, p[0], p[1]), Rgb(v, 255 - v, v / 2)) << p[0] << "," << p[1];
    }
    PlatDeletePalette(pal);
}

// Blocks drawn one after another follow every change of what gives them
// their colours: another palette (also one made where a deleted one was),
// another colour table, and colours given as values.
TEST_F(ScreenTest, EachBlockShowsTheColoursItWasDrawnWith)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 64, 16);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    PlatPaletteEntry e[256];
    auto make = [&](int k) {
        for (int i = 0; i < 256; ++i)
            e[i] = PlatPaletteEntry{static_cast<uint8_t>(i * k), static_cast<uint8_t>(k), static_cast<uint8_t>(i), 0};
        return PlatCreatePalette(e, 256);
    };
    PlatBitmapInfo info = IndexBlockInfo();
    info.width = 4;
    info.height = -1;
    const uint8_t block[4] = {1, 2, 3, 4};
    struct Step {
        int palette;   // k of the palette the context holds
        int shift;     // the colour table's entries are indices + shift
        bool values;   // the table holds colour values
        uint32_t want; // the first pixel
    };
    const Step steps[] = {
        {3, 0, false, Rgb(3, 3, 1)},  {5, 0, false, Rgb(5, 5, 1)}, {5, 0, false, Rgb(5, 5, 1)},
        {7, 0, false, Rgb(7, 7, 1)},  {7, 1, false, Rgb(14, 7, 2)}, {7, 0, true, Rgb(0, 0, 1)},
        {7, 0, false, Rgb(7, 7, 1)},
    };
    PlatPalette* pal = nullptr;
    int held = 0, x = 0;
    for (const Step& st : steps) {
        if (st.palette != held) {
            // The old one goes first: the new one may take its place.
            PlatDeletePalette(pal);
            pal = make(st.palette);
            held = st.palette;
        }
        for (int i = 0; i < 256; ++i)
            info.colors[i] = st.values ? static_cast<uint32_t>(i) : static_cast<uint32_t>((i + st.shift) & 0xFF);
        PlatDC* dc = PlatGetDC(w);
        PlatSelectPalette(dc, pal, false);
        PlatRealizePalette(dc);
        ASSERT_EQ(PlatSetDIBitsToDevice(dc, x, 0, 4, 1, 0, 0, 0, 1, block, &info,
                                        st.values ? DIB_RGB_COLORS : DIB_PAL_COLORS),
                  1);
        PlatReleaseDC(w, dc);
        EXPECT_EQ(ClientPixel(w, x, 0), st.want) << "block at " << x;
        std::vector<uint32_t> host;
        int hw = 0, hh = 0;
        ASSERT_TRUE(AutoGetHostPixels(PlatWindowNumber(w), &host, &hw, &hh));
        EXPECT_EQ(host[static_cast<size_t>(x)], st.want) << "host at " << x;
        x += 4;
    }
    PlatDeletePalette(pal);
}

TEST_F(ScreenTest, PixelBlocksOfEveryFormatShowTheirColours)
{
    // Two rows of two pixels: red, green / blue, white-ish, written in each
    // format; bottom-up blocks store the second row first.
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        uint32_t masks[3];
        std::vector<uint8_t> top, bottom;  // one row each, padded to 4 bytes
        uint32_t expect[4];                // top-left, top-right, bottom-left, bottom-right
    };
    const Case cases[] = {
        {"8-bit with its own colours", 8, BI_RGB, {}, {0, 1, 0, 0}, {2, 3, 0, 0},
         {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(200, 100, 50)}},
        {"5-5-5", 16, BI_RGB, {}, {0x00, 0x7C, 0xE0, 0x03}, {0x1F, 0x00, 0xFF, 0x7F},
         {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)}},
        {"5-6-5 by masks", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0xE0, 0x07},
         {0x1F, 0x00, 0x10, 0x84}, {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(132, 130, 132)}},
        {"24-bit", 24, BI_RGB, {}, {0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 50, 100, 200, 0, 0},
         {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(200, 100, 50)}},
        {"32-bit", 32, BI_RGB, {}, {0, 0, 255, 0, 0, 255, 0, 0}, {255, 0, 0, 0, 50, 100, 200, 77},
         {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(200, 100, 50)}},
    };
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 32, 16);
    PlatShowWindow(w, SW_SHOW);
    for (const Case& c : cases) {
        for (int topDown = 0; topDown < 2; ++topDown) {
            PlatBitmapInfo info;
            info.width = 2;
            info.height = topDown ? -2 : 2;
            info.bitCount = c.bits;
            info.compression = c.compression;
            std::memcpy(info.colors, c.masks, sizeof(c.masks));
            if (c.bits == 8) {
                info.colors[0] = 0x00FF0000;
                info.colors[1] = 0x0000FF00;
                info.colors[2] = 0x000000FF;
                info.colors[3] = 0x00C86432;
            }
            std::vector<uint8_t> block = topDown ? c.top : c.bottom;
            const std::vector<uint8_t>& second = topDown ? c.bottom : c.top;
            block.insert(block.end(), second.begin(), second.end());
            PlatDC* dc = PlatGetDC(w);
            EXPECT_EQ(PlatSetDIBitsToDevice(dc, 4, 6, 2, 2, 0, 0, 0, 2, block.data(), &info, DIB_RGB_COLORS), 2)
                << c.name;
            PlatReleaseDC(w, dc);
            EXPECT_EQ(ClientPixel(w, 4, 6), c.expect[0]) << c.name << " top-down " << topDown;
            EXPECT_EQ(ClientPixel(w, 5, 6), c.expect[1]) << c.name << " top-down " << topDown;
            EXPECT_EQ(ClientPixel(w, 4, 7), c.expect[2]) << c.name << " top-down " << topDown;
            EXPECT_EQ(ClientPixel(w, 5, 7), c.expect[3]) << c.name << " top-down " << topDown;
        }
    }
}

TEST_F(ScreenTest, TheSourceRectangleCountsFromTheBottomAndIsClipped)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 20, 20);
    PlatShowWindow(w, SW_SHOW);
    // 4 x 4, value = 10 * row-from-top + column; colours index straight.
    std::vector<uint8_t> block(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            block[static_cast<size_t>(r) * 4 + c] = static_cast<uint8_t>(10 * r + c);
    PlatBitmapInfo info;
    info.width = 4;
    info.height = -4;
    info.bitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = static_cast<uint32_t>(i);  // blue = the index
    struct Case {
        int x, y, w, h, sx, sy;
        int rows;                 // answer
        int firstValue;           // the value at the first drawn pixel
        int drawnX, drawnY;       // where that pixel lands
    };
    const Case cases[] = {
        {0, 0, 2, 2, 1, 0, 2, 21, 0, 0},    // the two bottom rows: rows 2 and 3 from the top
        {0, 0, 4, 4, 0, 0, 4, 0, 0, 0},     // whole block
        {-1, -1, 3, 3, 0, 1, 2, 11, 0, 0},  // left and top cut by the window edge
        {18, 18, 4, 4, 0, 0, 2, 0, 18, 18}, // right and bottom cut
        {0, 0, 2, 2, 3, 3, 1, 3, 0, 1},     // a source running off the block keeps only what exists
    };
    for (const Case& c : cases) {
        PlatDC* dc = PlatGetDC(w);
        PlatRect all{0, 0, 20, 20};
        PlatFillRect(dc, &all, PlatRGB(1, 2, 3));
        EXPECT_EQ(PlatSetDIBitsToDevice(dc, c.x, c.y, c.w, c.h, c.sx, c.sy, 0, 4, block.data(), &info,
                                        DIB_RGB_COLORS),
                  c.rows)
            << c.x << "," << c.sx;
        PlatReleaseDC(w, dc);
        EXPECT_EQ(ClientPixel(w, c.drawnX, c.drawnY), static_cast<uint32_t>(c.firstValue))
            << c.x << "," << c.y << " src " << c.sx << "," << c.sy;
    }
}

TEST_F(ScreenTest, PaletteIndicesAndColoursDrawInTheContextsArea)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 40, 30);
    PlatShowWindow(w, SW_SHOW);
    PlatPalette* pal = RampPalette();
    PlatDC* dc = PlatGetDC(w);
    PlatSelectPalette(dc, pal, false);
    PlatRect r{2, 3, 6, 5};
    PlatFillRect(dc, &r, PlatPaletteIndex(10));
    PlatSetPixel(dc, 20, 20, PlatRGB(9, 8, 7));
    PlatLine(dc, 0, 10, 5, 10, PlatPaletteIndex(300), false);  // past the palette: entry 0
    PlatLine(dc, 0, 12, 6, 12, PlatRGB(255, 255, 255), true);
    PlatReleaseDC(w, dc);
    EXPECT_EQ(ClientPixel(w, 2, 3), Rgb(10, 245, 5));
    EXPECT_EQ(ClientPixel(w, 5, 4), Rgb(10, 245, 5));
    EXPECT_NE(ClientPixel(w, 6, 4), Rgb(10, 245, 5));  // right edge excluded
    EXPECT_NE(ClientPixel(w, 2, 5), Rgb(10, 245, 5));  // bottom edge excluded
    EXPECT_EQ(ClientPixel(w, 20, 20), Rgb(9, 8, 7));
    EXPECT_EQ(ClientPixel(w, 4, 10), Rgb(0, 255, 0));
    EXPECT_NE(ClientPixel(w, 5, 10), Rgb(0, 255, 0));  // the end point is not drawn
    EXPECT_EQ(ClientPixel(w, 0, 12), Rgb(255, 255, 255));
    EXPECT_NE(ClientPixel(w, 1, 12), Rgb(255, 255, 255));
    EXPECT_EQ(ClientPixel(w, 2, 12), Rgb(255, 255, 255));
    PlatDeletePalette(pal);

    // A paint context draws only in the area being repainted.
    Pump();
    PlatRect inv{10, 10, 12, 12};
    PlatInvalidateRect(w, &inv, false);
    PlatPaint p;
    PlatDC* pdc = PlatBeginPaint(w, &p);
    PlatRect all{0, 0, 40, 30};
    PlatFillRect(pdc, &all, PlatRGB(0, 0, 99));
    PlatEndPaint(w, &p);
    EXPECT_EQ(ClientPixel(w, 10, 10), Rgb(0, 0, 99));
    EXPECT_EQ(ClientPixel(w, 11, 11), Rgb(0, 0, 99));
    EXPECT_NE(ClientPixel(w, 12, 12), Rgb(0, 0, 99));
    EXPECT_NE(ClientPixel(w, 2, 3), Rgb(0, 0, 99));
}

TEST_F(ScreenTest, TheVirtualEightBitModeScalesACoveringWindowAndMapsThePointerBack)
{
    AutoDisplayModes({{1024, 768, 32, 60}, {800, 600, 16, 60}});
    PlatDisplayMode m;
    std::vector<std::vector<int>> modes;
    for (int i = 0; PlatEnumDisplayMode(i, &m); ++i)
        modes.push_back({m.width, m.height, m.bitsPerPixel});
    EXPECT_EQ(modes, (std::vector<std::vector<int>>{{1024, 768, 32}, {800, 600, 16}, {640, 480, 8}}));
    EXPECT_EQ(PlatGetDeviceCaps(nullptr, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXSCREEN), 1024);
    // A test switch answers as the switch would and changes nothing.
    const PlatDisplayMode vgaTest{640, 480, 8, 60}, badTest{333, 444, 8, 0};
    EXPECT_EQ(PlatChangeDisplayMode(&vgaTest, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(PlatChangeDisplayMode(&badTest, CDS_TEST), DISP_CHANGE_BADMODE);
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_TRUE(AutoDisplaySwitches().empty());

    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    Log().clear();
    PlatDisplayMode vga{640, 480, 8, 0};
    EXPECT_EQ(PlatChangeDisplayMode(&vga), DISP_CHANGE_SUCCESSFUL);
    // Every window heard of it inside the call.
    std::vector<Logged> heard = Only({WM_DISPLAYCHANGE});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 8u);
    EXPECT_EQ(heard[0].lParam, PackPointParam(640, 480));
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(PlatGetDeviceCaps(nullptr, BITSPIXEL), 8);
    EXPECT_EQ(PlatGetDeviceCaps(nullptr, RASTERCAPS) & RC_PALETTE, 0);

    AutoWindowPicture pic;
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
    EXPECT_TRUE(pic.fullScreen);
    EXPECT_EQ(pic.width, 640);
    ASSERT_GT(pic.hostWidth, 0);
    // The picture fills the host's screen keeping its shape.
    EXPECT_TRUE(pic.viewWidth == pic.hostWidth || pic.viewHeight == pic.hostHeight);
    EXPECT_EQ(pic.viewWidth * 480 / 640, pic.viewHeight);

    // A click in the middle of the host's screen lands in the middle of the
    // picture.
    Log().clear();
    Sdl(w, AutoSdlKind::MouseDown, pic.viewX + pic.viewWidth / 2, pic.viewY + pic.viewHeight / 2);
    std::vector<Logged> down = Only({WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_NEAR(ParamX(down[0].lParam), 320, 1);
    EXPECT_NEAR(ParamY(down[0].lParam), 240, 1);
    Sdl(w, AutoSdlKind::MouseUp, 0, 0);

    EXPECT_EQ(PlatChangeDisplayMode(nullptr), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
    EXPECT_FALSE(pic.fullScreen);
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXSCREEN), 1024);
    PlatDisplayMode bad{333, 444, 8, 0};
    EXPECT_EQ(PlatChangeDisplayMode(&bad), DISP_CHANGE_BADMODE);
}

TEST_F(ScreenTest, WindowedPlayShowsTheVirtualScreenInAWindow)
{
    testsupport::ScopedEnv windowed("PLAT_WINDOWED", "1");
    PlatWindow* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(WindowedVga(&w));
    AutoWindowPicture pic;
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
    EXPECT_FALSE(pic.fullScreen);
    // Two times the picture fits three quarters of a 2560 x 1440 desktop.
    EXPECT_EQ(pic.hostWidth, 1280);
    EXPECT_EQ(pic.hostHeight, 960);
    Log().clear();
    Sdl(w, AutoSdlKind::MouseDown, 201, 101);
    std::vector<Logged> down = Only({WM_LBUTTONDOWN});
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].lParam, PackPointParam(100, 50));
    PlatRestoreDisplay();
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXSCREEN), 2560);
}

// The virtual screen shown in a host of 1280 x 1024 (a 5:4 screen, or a
// window the user made so) is 1280 x 960 with a bar of 32 host rows above and
// below it. The bars are the host's: the pointer there is over no window,
// shows though the window hides it over its picture (where it draws its
// own), and moves there reach nothing; a click there still reaches the
// picture's edge, and a window holding the capture follows the pointer into
// them.
TEST_F(ScreenTest, ThePointerInTheBarsAroundAScaledPictureIsOverNoWindowAndShows)
{
    testsupport::ScopedEnv windowed("PLAT_WINDOWED", "1");
    PlatWindow* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(WindowedVga(&w));
    Sdl(w, AutoSdlKind::Resized, 1280, 1024);
    PlatHideCursorOver(w, true);
    Pump();
    AutoWindowPicture pic;
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
    ASSERT_EQ(pic.viewY, 32);
    ASSERT_EQ(pic.viewHeight, 960);

    const struct {
        const char* name;
        int hostY;
        bool onPicture;
        int pictureY;  // of the move the window hears, on the picture
    } spots[] = {
        {"the picture", 500, true, 234},
        {"the top bar", 10, false, 0},
        {"the picture's top row", 32, true, 0},
        {"the bottom bar", 1010, false, 479},
        {"the picture's bottom row", 991, true, 479},
        {"the bar's first row below", 992, false, 479},
    };
    for (const auto& s : spots) {
        SCOPED_TRACE(s.name);
        Log().clear();
        Sdl(w, AutoSdlKind::MouseMove, 640, s.hostY);
        const std::vector<Logged> moves = Only({WM_MOUSEMOVE});
        EXPECT_EQ(AutoCursorShown(), !s.onPicture);
        PlatPoint at;
        ASSERT_TRUE(PlatGetCursorPos(&at));
        EXPECT_EQ(PlatWindowFromPoint(at), s.onPicture ? w : nullptr);
        if (s.onPicture) {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].lParam, PackPointParam(320, s.pictureY));
        } else {
            EXPECT_TRUE(moves.empty());
        }
    }

    // What the bars let through: a click at the edge, and moves to the
    // window that holds the capture.
    Log().clear();
    Sdl(w, AutoSdlKind::MouseDown, 640, 1010);
    Sdl(w, AutoSdlKind::MouseUp, 640, 1010);
    ASSERT_EQ(Only({WM_LBUTTONDOWN}).size(), 1u);
    EXPECT_EQ(Only({WM_LBUTTONDOWN})[0].lParam, PackPointParam(320, 479));
    EXPECT_EQ(Only({WM_LBUTTONUP}).size(), 1u);
    PlatSetCapture(w);
    Log().clear();
    Sdl(w, AutoSdlKind::MouseMove, 100, 5);
    ASSERT_EQ(Only({WM_MOUSEMOVE}).size(), 1u);
    EXPECT_EQ(Only({WM_MOUSEMOVE})[0].lParam, PackPointParam(50, 0));
    PlatReleaseCapture();
    PlatRestoreDisplay();
}

TEST_F(ScreenTest, ThePointerCountsShowsAndHidesAndRecordsMoves)
{
    int base = AutoCursorShowCount();
    EXPECT_EQ(PlatShowCursor(false), base - 1);
    EXPECT_EQ(PlatShowCursor(false), base - 2);
    EXPECT_EQ(PlatShowCursor(true), base - 1);
    EXPECT_EQ(AutoCursorShowCount(), base - 1);
    PlatShowCursor(true);

    // A 40 x 3 shape keeps its size and masks.
    std::vector<uint8_t> andMask(5 * 3, 0xFF), xorMask(5 * 3, 0);
    andMask[0] = 0x7F;
    xorMask[6] = 0x80;
    PlatCursor* c = PlatCreateCursor(nullptr, 3, 1, 40, 3, andMask.data(), xorMask.data());
    ASSERT_TRUE(c);
    PlatCursor* old = PlatSetCursor(c);
    AutoCursorShape s = AutoCursorCurrent();
    EXPECT_TRUE(s.set);
    EXPECT_FALSE(s.arrow);
    EXPECT_EQ(s.width, 40);
    EXPECT_EQ(s.hotX, 3);
    EXPECT_EQ(s.andMask, andMask);
    EXPECT_EQ(s.xorMask, xorMask);
    PlatDestroyCursor(c);
    EXPECT_TRUE(AutoCursorCurrent().arrow);  // destroying the shape shown brings back the arrow
    PlatSetCursor(old);

    PlatWindow* w = MakeWindow(WS_POPUP, 50, 60, 100, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    PlatSetCursorPos(70, 90);
    std::vector<AutoPoint> warps = AutoCursorWarps();
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0].x, 70);
    EXPECT_EQ(warps[0].y, 90);
    PlatPoint pt;
    PlatGetCursorPos(&pt);
    EXPECT_EQ(pt.x, 70);
    EXPECT_EQ(PlatWindowFromPoint(pt), w);
}

}  // namespace

namespace {

// 8-bit blocks go straight to the host's surface while other drawing goes
// to the picture first: in any order, host, picture and a plain model agree
// after every release of the context.
TEST_F(ScreenTest, TheHostShowsWhatWasDrawnWhicheverWayItWent)
{
    const int W = 96, H = 80;
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, W, H);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    PlatPalette* pal = RampPalette();
    PlatBitmapInfo info = IndexBlockInfo();
    std::vector<uint32_t> model(static_cast<size_t>(W) * H, 0);
    {
        AutoWindowPicture pic;
        ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
        model = pic.pixels;
    }
    enum Kind { Blit, Fill, Release };
    struct Step {
        Kind kind;
        int x, y, w, h;
        int seed;
    };
    const Step steps[] = {
        {Blit, 0, 0, W, H, 1},   {Release, 0, 0, 0, 0, 0},
        {Blit, 4, 4, 20, 10, 2}, {Blit, 60, 50, 30, 20, 3}, {Release, 0, 0, 0, 0, 0},
        // Drawn into the picture between two blocks whose box covers it.
        {Fill, 30, 20, 10, 10, 40}, {Blit, 2, 2, 8, 8, 4}, {Blit, 70, 60, 10, 10, 5}, {Release, 0, 0, 0, 0, 0},
        {Fill, 0, 0, 5, 5, 90},  {Release, 0, 0, 0, 0, 0},
        {Blit, 10, 10, 70, 60, 6}, {Fill, 20, 20, 5, 5, 200}, {Blit, 22, 22, 40, 3, 7}, {Release, 0, 0, 0, 0, 0},
    };
    PlatDC* dc = nullptr;
    int n = 0;
    for (const Step& s : steps) {
        ++n;
        if (!dc) {
            dc = PlatGetDC(w);
            PlatSelectPalette(dc, pal, false);
            PlatRealizePalette(dc);
        }
        if (s.kind == Release) {
            PlatReleaseDC(w, dc);
            dc = nullptr;
            AutoWindowPicture pic;
            ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
            EXPECT_EQ(pic.pixels, model) << "picture after step " << n;
            std::vector<uint32_t> host;
            int hw = 0, hh = 0;
            ASSERT_TRUE(AutoGetHostPixels(PlatWindowNumber(w), &host, &hw, &hh));
            ASSERT_EQ(hw, W);
            EXPECT_EQ(host, model) << "host after step " << n;
            continue;
        }
        if (s.kind == Fill) {
            PlatRect r{s.x, s.y, s.x + s.w, s.y + s.h};
            PlatFillRect(dc, &r, PlatPaletteIndex(static_cast<uint16_t>(s.seed)));
            for (int y = s.y; y < s.y + s.h; ++y)
                for (int x = s.x; x < s.x + s.w; ++x)
                    model[static_cast<size_t>(y) * W + x] = Rgb(s.seed, 255 - s.seed, s.seed / 2);
            continue;
        }
        const int stride = (s.w + 3) & ~3;  // rows of whole words
        std::vector<uint8_t> block(static_cast<size_t>(stride) * s.h);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 7 + s.seed * 31);
        info.width = s.w;
        info.height = -s.h;
        ASSERT_EQ(PlatSetDIBitsToDevice(dc, s.x, s.y, s.w, s.h, 0, 0, 0, s.h, block.data(), &info, DIB_PAL_COLORS),
                  s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                int v = block[static_cast<size_t>(y) * stride + x];
                model[static_cast<size_t>(s.y + y) * W + s.x + x] = Rgb(v, 255 - v, v / 2);
            }
    }
    PlatDeletePalette(pal);
}

}  // namespace

namespace {

// Scaled into a larger host, a small change redraws its part of the host
// only, and the host still shows the picture, nearest pixel, black around.
TEST_F(ScreenTest, TheScaledHostFollowsSmallChanges)
{
    AutoDisplayModes({{1024, 768, 32, 60}});
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 640, 480);
    PlatShowWindow(w, SW_SHOW);
    PlatDisplayMode vga{640, 480, 8, 0};
    ASSERT_EQ(PlatChangeDisplayMode(&vga), DISP_CHANGE_SUCCESSFUL);
    Pump();
    PlatPalette* pal = RampPalette();
    PlatBitmapInfo info = IndexBlockInfo();
    const struct {
        int x, y, side;
    } blocks[] = {{0, 0, 640}, {17, 33, 8}, {600, 440, 40}, {320, 0, 4}, {0, 479, 1}};
    for (const auto& b : blocks) {
        std::vector<uint8_t> block(static_cast<size_t>((b.side + 3) & ~3) * b.side);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<uint8_t>(i * 13 + b.x);
        info.width = b.side;
        info.height = -b.side;
        PlatDC* dc = PlatGetDC(w);
        PlatSelectPalette(dc, pal, false);
        PlatSetDIBitsToDevice(dc, b.x, b.y, b.side, b.side, 0, 0, 0, b.side, block.data(), &info, DIB_PAL_COLORS);
        PlatReleaseDC(w, dc);
        AutoWindowPicture pic;
        ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(w), &pic));
        std::vector<uint32_t> host;
        int hw = 0, hh = 0;
        ASSERT_TRUE(AutoGetHostPixels(PlatWindowNumber(w), &host, &hw, &hh));
        ASSERT_GT(hw, 640);
        int wrong = 0;
        for (int j = 0; j < hh; ++j) {
            for (int i = 0; i < hw; ++i) {
                uint32_t want = 0;
                if (i >= pic.viewX && i < pic.viewX + pic.viewWidth && j >= pic.viewY && j < pic.viewY + pic.viewHeight) {
                    int sx = (i - pic.viewX) * 640 / pic.viewWidth, sy = (j - pic.viewY) * 480 / pic.viewHeight;
                    want = pic.pixels[static_cast<size_t>(sy) * 640 + sx];
                }
                wrong += host[static_cast<size_t>(j) * hw + i] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "after the block at " << b.x << "," << b.y;
    }
    PlatDeletePalette(pal);
    PlatChangeDisplayMode(nullptr);
}

}  // namespace
