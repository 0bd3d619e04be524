// Paint objects built through the world's loaders in a room: the picture
// from "ImageName" (giving the object its size, kept by a name of its own)
// or made and cleared, the tools on presses and strokes of the mouse (no
// colour, the "SColor" outline, the anchored brush, the centred stamp, the
// rubber and its sizes), pictures saved as BMP files that ImageMagick reads
// with the room's palette, and a save that fails on a full device keeping
// the old file whole.
#include "game/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/openhook.h"
#include "game/project.h"
#include "platform/automation.h"
#include "platform/remover.h"
#include "platform/window.h"
#include "roomfixture.h"
#include "plainbitmap.h"
#include "srclib/gfx/memdc.h"
#include "support/platscreen.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "childfiles.h"

namespace {

using roomtest::Rgb;

// kOld is none of the colours the tools lay down (40, 60, 70, 101 to 162 or kClear), so a picture
// covered with it shows exactly which pixels a tool touched.
constexpr u8 kClear = 3, kKey = 7, kColour = 40, kOld = 50, kOutline = 9;
// All four edges belong to the rectangle, so the width is 279 - 200 + 1 = 80. A picture point is
// the room point less (200, 100).
constexpr TRect kCanvas{200, 100, 279, 159};  // 80 by 60

// The brush's texture: the key colour on a diagonal, other colours apart.
int Texture(int x, int y) { return (x + y) % 8 == 0 ? kKey : 100 + x + 8 * y; }

// Setting up writes the canvas's settings but does not enter the room. A test can therefore still
// change "ImageName" or "Pos" before Open() builds the object from them.
class PaintTest : public roomtest::RoomTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        Object("Canvas", "Paint", kCanvas);
        SetLong("/World/Room/Canvas/", "TColor", kClear);
        SetLong("/World/Room/Canvas/", "SColor", kOutline);
    }
    // Must come before Tools(), Cover(), Press() and Pixel(), which all go through paint. The
    // pointer is looked up again after each entry, so a test that enters the room several times
    // does not keep one from an earlier visit.
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(Enter());
        paint = Find<CPaint>("Canvas");
        ASSERT_NE(paint, nullptr);
        ASSERT_TRUE(paint->IsReady());
    }
    u32 Pixel(int x, int y) { return paint->GetPicture()->GetPixel(static_cast<i16>(x), static_cast<i16>(y)); }
    // The picture painted over with one colour.
    void Cover(u8 colour)
    {
        CMemoryDC dc(paint->GetPicture());
        TRect rc{0, 0, 79, 59};
        dc.FillRect(&rc, colour);
    }
    // A press of the left button at (x, y) of the picture.
    void Press(int x, int y)
    {
        // HandleMouse takes room coordinates, so picture point (20, 20) is sent as (220, 120).
        // Negative picture points are allowed and start a stroke outside the canvas.
        // g_bLeftButtonDown is not touched here; a test that goes on to draw a stroke sets it
        // itself.
        const TPoint p{static_cast<i16>(kCanvas.left + x), static_cast<i16>(kCanvas.top + y)};
        paint->HandleMouse(EV_LBUTTONDOWN, &p);
    }
    void Move(int x, int y)
    {
        const TPoint p{static_cast<i16>(kCanvas.left + x), static_cast<i16>(kCanvas.top + y)};
        paint->HandleMouse(EV_MOUSEMOVE, &p);
    }
    // The rectangle (inclusive) of the pixels that differ from colour.
    TRect Painted(u32 colour)
    {
        // The rectangle starts inside out, so a picture with no differing pixel returns right and
        // bottom as -1. Tests use right == -1 to mean that nothing was painted.
        TRect rc{32767, 32767, -1, -1};
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                if (Pixel(x, y) != colour) {
                    rc.left = std::min<i16>(rc.left, static_cast<i16>(x));
                    rc.top = std::min<i16>(rc.top, static_cast<i16>(y));
                    rc.right = std::max<i16>(rc.right, static_cast<i16>(x));
                    rc.bottom = std::max<i16>(rc.bottom, static_cast<i16>(y));
                }
        return rc;
    }
    void Tools()
    {
        // These bitmaps are destroyed when Tools() returns, yet the tests paint with them
        // afterwards. The setters must therefore not be changed to keep only the pointers.
        auto brush = PlainBitmap(8, 8, Texture);
        // The left ten columns are the key and take the current colour; the right ten stay 60. One
        // stamp thus shows both the recoloured and the untouched part.
        auto stamp = PlainBitmap(20, 10, [](int x, int) { return x < 10 ? kKey : 60; });
        auto pattern = PlainBitmap(2, 2, [](int x, int y) { return x == y ? kKey : 70; });
        paint->SetBrush(brush.get(), kKey);
        paint->SetStamp(stamp.get(), kKey);
        paint->SetFillPattern(pattern.get(), kKey);
        // Regions: 1 left, 2 right, the outline between them.
        auto map = PlainBitmap(80, 60, [](int x, int) { return x < 38 ? 1 : x < 42 ? kOutline : 2; });
        // Columns 0 to 37 are region 1, 38 to 41 carry the outline colour and 42 to 79 are region
        // 2. The fill test expects these same column ranges.
        paint->SetMap(map.get());
    }

    CPaint* paint = nullptr;
};

TEST_F(PaintTest, ThePictureComesFromImageNameOrIsMadeCleared)
{
    Solid("canvas.bmp", 40, 30, kOld);
    const struct {
        const char* image;
        TRect rect;
        u32 colour;
    } cases[] = {
        {nullptr, kCanvas, kClear},
        {"C:\\Pics\\canvas.bmp", {200, 100, 239, 129}, kOld},  // the picture's size, written back
        {"C:\\Pics\\missing.bmp", kCanvas, kClear},              // unread: as clean as a new one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image ? c.image : "(none)");
        // The second case writes the picture's smaller size back to "Pos" (right 239, bottom 129).
        // Without this reset the third case would start from 40 by 30 instead of 80 by 60.
        Set("/World/Room/Canvas/", "Pos", TVBRecordBuf::Rect(kCanvas.left, kCanvas.top, kCanvas.right, kCanvas.bottom));
        // Nothing takes "ImageName" away again between cases, so the case without a picture has to
        // stay first.
        if (c.image)
            SetString("/World/Room/Canvas/", "ImageName", c.image);
        ASSERT_NO_FATAL_FAILURE(Open());
        const TRect& rc = paint->GetObjRect();
        EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}),
                  std::vector<int>({c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
        // The stored setting is checked as well as the live rectangle, because the size must be
        // written back and not only held by the object. The container is released once "Pos" has
        // been copied out.
        CContainer* own = At("/World/Room/Canvas/");
        ASSERT_NE(own, nullptr);
        const TRect pos = own->GetRect("Pos");
        VB()->ReleaseContainer(own);
        EXPECT_EQ(pos.right, c.rect.right);
        EXPECT_EQ(pos.bottom, c.rect.bottom);
        EXPECT_EQ(paint->GetPicture()->GetWidth(), c.rect.right - c.rect.left + 1);
        // Each case expects a single colour throughout, so a coarse grid of samples is enough. It
        // runs to the picture's own size, which is only 40 by 30 in the second case.
        for (int y = 0; y < paint->GetPicture()->GetHeight(); y += 9)
            for (int x = 0; x < paint->GetPicture()->GetWidth(); x += 7)
                EXPECT_EQ(Pixel(x, y), c.colour) << x << "," << y;
        EXPECT_TRUE(paint->IsSolid());
    }
}

TEST_F(PaintTest, WithoutAColourOnlyTheRubberWorks)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Tools();
    Cover(kOld);
    for (u16 tool : {PAINT_BRUSH, PAINT_STAMP, PAINT_FILL}) {
        if (tool == PAINT_BRUSH)
            paint->SelectBrush();
        else if (tool == PAINT_STAMP)
            paint->SelectStamp();
        else
            paint->SelectFill();
        // Shows that the tool really was selected, so an unchanged picture after the press is due
        // to the missing colour and not to a missing tool.
        ASSERT_EQ(paint->GetTool(), tool);
        Press(20, 20);
        EXPECT_EQ(Painted(kOld).right, -1) << "tool " << paint->GetTool();
    }
    paint->SelectRubber();
    Press(20, 20);
    const TRect rc = Painted(kOld);
    // The rubber starts out 32 by 32 with its top left corner at the press: 20 + 32 - 1 = 51.
    EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}), std::vector<int>({20, 20, 51, 51}));
    EXPECT_EQ(Pixel(30, 30), kClear);
    // A reset takes the colour and the tools again.
    paint->SetColor(kColour);
    // A colour is set just before, so the -1 read back shows that Reset() cleared it. Selecting
    // the brush afterwards leaves PAINT_NONE, since the brush bitmap is gone too.
    paint->Reset();
    EXPECT_EQ(paint->GetColor(), -1);
    EXPECT_EQ(paint->GetTool(), PAINT_NONE);
    paint->SelectBrush();
    EXPECT_EQ(paint->GetTool(), PAINT_NONE) << "no brush after a reset";
}

TEST_F(PaintTest, TheFillColoursARegionButNotTheOutline)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Tools();
    paint->SetColor(kColour);
    paint->SelectFill();
    // The press at x 39 lands on the outline. Its range of -1 to -1 matches no column, so the
    // whole picture must stay kOld.
    const struct {
        int x, y;
        int from, to;  // columns filled
    } cases[] = {{39, 10, -1, -1}, {10, 10, 0, 37}, {60, 50, 42, 79}};
    for (const auto& c : cases) {
        Cover(kOld);
        Press(c.x, c.y);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool in = x >= c.from && x <= c.to;
                // The pattern is counted from the picture's corner and not from the press or the
                // region's edge. At (42, 1) the remainders are 0 and 1, so the pixel is 70; at
                // (42, 0) both are 0, so the key there becomes kColour.
                const u32 pattern = (x % 2) == (y % 2) ? kColour : 70u;
                ASSERT_EQ(Pixel(x, y), in ? pattern : kOld) << "press at " << c.x << "," << c.y << ": " << x << "," << y;
            }
    }
}

TEST_F(PaintTest, BrushStrokesAreSeamlessAndAnchoredWhereverTheyStart)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Tools();
    paint->SetColor(kColour);
    paint->SelectBrush();
    // Two strokes start or end left of the picture, and one also starts above it, where a texture
    // offset taken with a plain remainder would go negative.
    const struct {
        int x0, y0, x1, y1;
    } strokes[] = {{0, 0, 70, 50}, {3, 5, 60, 5}, {-6, -9, 40, 30}, {75, 58, -12, 20}};
    for (const auto& s : strokes) {
        Cover(kClear);
        // Events given straight to HandleMouse do not update the button state, and moves paint
        // only while this flag is set. It is cleared before the last move to show that.
        g_bLeftButtonDown = 1;
        Press(s.x0, s.y0);
        Move((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
        Move(s.x1, s.y1);
        g_bLeftButtonDown = 0;
        Move(0, 59);  // no stroke without the button
        int painted = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                if (const u32 v = Pixel(x, y); v != kClear) {
                    ++painted;
                    // The texture is looked up by picture position, not by distance from the
                    // stroke's start. In the stroke from (3, 5), pixel (4, 5) must be Texture(4,
                    // 5) = 144; a texture laid from the start point would give Texture(1, 0) =
                    // 101.
                    const int t = Texture(x % 8, y % 8);
                    ASSERT_EQ(v, static_cast<u32>(t == kKey ? kColour : t))
                        << "stroke from " << s.x0 << "," << s.y0 << " at " << x << "," << y;
                }
        // The loop checks only painted pixels and would pass on a blank picture, so a minimum is
        // needed. The level stroke from x 3 to 60 alone covers 65 by 8, or 520 pixels.
        EXPECT_GT(painted, 300);
        EXPECT_EQ(Pixel(0, 59), kClear) << "a move without the button paints nothing";
    }
}

TEST_F(PaintTest, TheStampIsCentredAndTheRubberKeepsItsSizeOnZero)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Tools();
    paint->SetColor(kColour);
    paint->SelectStamp();
    Cover(kOld);
    Press(40, 30);
    TRect rc = Painted(kOld);
    // The 20 by 10 stamp is centred on the press: it starts at (40 - 10, 30 - 5) and ends at (49,
    // 34).
    EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}), std::vector<int>({30, 25, 49, 34}));
    EXPECT_EQ(Pixel(30, 25), kColour);
    EXPECT_EQ(Pixel(49, 34), 60u);

    paint->SelectRubber();
    // The rows depend on their order. A zero in either dimension leaves both as they were, so the
    // first three keep 32 by 32 (10 + 31 = 41), and the last keeps the 4 by 3 set just before it,
    // ignoring its 9.
    const struct {
        i16 w, h;
        int right, bottom;  // of the rubbed rectangle from (10, 10)
    } sizes[] = {{0, 0, 41, 41}, {0, 5, 41, 41}, {4, 0, 41, 41}, {4, 3, 13, 12}, {0, 9, 13, 12}};
    for (const auto& s : sizes) {
        paint->SetRubber(s.w, s.h);
        Cover(kOld);
        Press(10, 10);
        rc = Painted(kOld);
        EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}),
                  std::vector<int>({10, 10, s.right, s.bottom}))
            << s.w << " by " << s.h;
    }
}

TEST_F(PaintTest, TheRoomShowsWhatWasPainted)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Tools();
    paint->SetColor(kColour);
    paint->SelectStamp();
    Press(40, 30);
    const std::vector<u32> frame = Frame("paint_stamp.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * 640 + x]; };
    EXPECT_EQ(at(200 + 30, 100 + 25), Rgb(kColour));
    // Picture column 45 is column 15 of the stamp, whose left edge is at 30, so it falls in the
    // half that keeps its own colour.
    EXPECT_EQ(at(200 + 45, 100 + 30), Rgb(60));
    EXPECT_EQ(at(200 + 5, 100 + 5), Rgb(kBackground)) << "the cleared picture lets the room through";
}

TEST_F(PaintTest, ASavedPictureIsReadByImageMagickWithTheRoomsPalette)
{
    ASSERT_TRUE(testsupport::OnPath("convert")) << "ImageMagick's convert is needed (apt-get install imagemagick)";
    ASSERT_NO_FATAL_FAILURE(Open());
    Tools();
    paint->SetColor(kColour);
    paint->SelectBrush();
    Cover(kOld);
    Press(5, 5);
    paint->SelectStamp();
    Press(60, 40);
    sb.Put("Out/.keep", "");
    ASSERT_EQ(paint->SaveImage("C:\\Out\\painted.bmp"), ERR_NOERR);
    EXPECT_EQ(paint->GetPicture()->GetPalette(), nullptr) << "the palette was only lent";

    const std::string rgb = sb.Host("Out/painted.rgb");
    // The output has no header, just three bytes a pixel in rows from the top, which gives the
    // 14400 bytes checked below and makes the index arithmetic valid.
    ASSERT_EQ(testsupport::RunProgram({"convert", sb.Host("Out/painted.bmp"), "-depth", "8", "rgb:" + rgb}), 0);
    std::ifstream in(rgb, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 80u * 60u * 3u);
    int differ = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const u8* p = bytes.data() + (static_cast<size_t>(y) * 80 + x) * 3;
            const u32 got = (static_cast<u32>(p[0]) << 16) | (static_cast<u32>(p[1]) << 8) | p[2];
            // Mismatches are counted so that a wrong palette gives one failure instead of up to
            // 4800.
            differ += got != Rgb(Pixel(x, y));
        }
    EXPECT_EQ(differ, 0);

    // Loaded over a cleared picture it gives the same pixels.
    std::vector<u32> before;
    for (int i = 0; i < 80 * 60; ++i)
        before.push_back(Pixel(i % 80, i / 80));
    // Clearing first means a load that reported success but changed nothing would be caught.
    paint->Clear();
    ASSERT_EQ(paint->LoadImage("C:\\Out\\painted.bmp"), ERR_NOERR);
    for (int i = 0; i < 80 * 60; ++i)
        ASSERT_EQ(Pixel(i % 80, i / 80), before[i]) << i % 80 << "," << i / 80;
}

// The room on the platform's display (SDL's dummy driver): the canvas
// painted as a user paints it, by SDL events through automation.
class PaintOnScreen : public PaintTest {
protected:
    // The terminal, main window and root view must be in their globals before the world is made
    // and the room entered. This replaces Open(), so tests of this class go straight to Tools().
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PaintTest::SetUp());
        g_bLeftButtonDown = 0;
        ASSERT_NO_FATAL_FAILURE(screen.Open(&md.queue));
        g_pTerminal = screen.term.get();
        g_pMainWindow = screen.main;
        g_pRootView = screen.root;
        ASSERT_EQ(screen.main->Create(), ERR_NOERR);
        g_pWorld = new CGameWorld(g_pProject, g_pRootView);
        ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
        Pump();
        paint = Find<CPaint>("Canvas");
        ASSERT_NE(paint, nullptr);
    }
    void TearDown() override
    {
        // The game ends while the window globals are still valid. They are then cleared before the
        // terminal is destroyed, so none is left pointing at it.
        EndGame();
        g_pRootView = nullptr;
        g_pMainWindow = nullptr;
        g_pTerminal = nullptr;
        screen.term.reset();
        g_bLeftButtonDown = 0;
        PaintTest::TearDown();
    }
    void Pump()
    {
        // The second round picks up work that the first one's messages may have queued.
        for (int i = 0; i < 2; ++i) {
            screen.term->Pump();
            md.queue.RunDue(screen.term->GetTime(), 100);
        }
    }
    // A mouse event at a point of the room; a press comes a second after
    // the last, so that none makes a double click.
    void Mouse(AutoSdlKind kind, int x, int y)
    {
        if (kind == AutoSdlKind::MouseDown)
            AutoClockAdvance(1000 * 1000);
        AutoSdlEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.picture = true;
        e.button = 1;
        e.clicks = 1;
        ASSERT_TRUE(AutoSdlPush(e));
        // Each event is handled before Mouse() returns, so a test may check the picture straight
        // afterwards.
        Pump();
    }

    testsupport::PlatformScreen screen;
};

TEST_F(PaintOnScreen, AStampClickAndABrushStrokeShowInThePresentedFrame)
{
    Tools();
    paint->SetColor(kColour);
    paint->SelectStamp();
    Mouse(AutoSdlKind::MouseMove, 240, 130);
    Mouse(AutoSdlKind::MouseDown, 240, 130);
    Mouse(AutoSdlKind::MouseUp, 240, 130);
    TRect rc = Painted(kClear);
    EXPECT_EQ(std::vector<int>({rc.left, rc.top, rc.right, rc.bottom}), std::vector<int>({30, 25, 49, 34}));

    // A stroke of the brush along y 45 from x 5 to 70 (picture coordinates).
    paint->SelectBrush();
    Mouse(AutoSdlKind::MouseMove, 205, 145);
    Mouse(AutoSdlKind::MouseDown, 205, 145);
    // The moves are 11 apart and end exactly at 270, while the brush is 8 wide. Dabs at the mouse
    // points alone would leave gaps, so the check below also shows that the points are joined.
    for (int x = 215; x <= 270; x += 11)
        Mouse(AutoSdlKind::MouseMove, x, 145);
    Mouse(AutoSdlKind::MouseUp, 270, 145);
    Mouse(AutoSdlKind::MouseMove, 270, 110);  // no stroke once the button is up
    // Starts below the stamp, whose last row is 34, so only the stroke can appear. The brush hangs
    // right and down from its point: x 5 to 70 + 7 and y 45 to 45 + 7.
    for (int y = 36; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool in = y >= 45 && y <= 52 && x >= 5 && x <= 77;
            const int t = Texture(x % 8, y % 8);
            ASSERT_EQ(Pixel(x, y), in ? static_cast<u32>(t == kKey ? kColour : t) : kClear) << x << "," << y;
        }

    AutoWindowPicture pic;
    ASSERT_TRUE(AutoGetWindowPicture(PlatWindowNumber(screen.main->m_hWnd), &pic));
    PlatWritePng(std::string(TEST_BINARY_DIR) + "/paint_on_screen.png", pic.width, pic.height, pic.pixels);
    auto shown = [&](int x, int y) {
        // The captured picture covers the whole window, so a room point is moved by the client
        // area's corner and then by the drawing area's corner within it.
        const int px = pic.clientX + screen.main->m_rcDrawing.left + x,
                  py = pic.clientY + screen.main->m_rcDrawing.top + y;
        return pic.pixels[static_cast<size_t>(py) * pic.width + px];
    };
    EXPECT_EQ(shown(200 + 30, 100 + 25), Rgb(kColour)) << "the stamp's recoloured half";
    EXPECT_EQ(shown(200 + 45, 100 + 30), Rgb(60)) << "the stamp's own half";
    // Picture point (9, 46) is texture point (1, 6), which is off the diagonal. One row lower, 1 +
    // 7 = 8 puts it on the diagonal, so the current colour shows.
    EXPECT_EQ(shown(200 + 9, 100 + 46), Rgb(static_cast<u32>(Texture(1, 6)))) << "the brush";
    EXPECT_EQ(shown(200 + 9, 100 + 47), Rgb(kColour)) << "the brush's key colour";
    EXPECT_EQ(shown(200 + 5, 100 + 5), Rgb(kBackground)) << "the room through the cleared picture";
}

// A child opens the committed project, makes the canvas through its loader
// (its picture read from "ImageName"), paints it over and saves it under a
// file size limit that the new picture passes; it prints the answer.
CHILD_ROLE(paint_save_full)
{
    AutoClockSet(1000 * 1000);
    childtest::StartGameFiles();
    // Each failing step returns its own code, 2 to 5, so the parent's check of the exit code tells
    // which one it was.
    if (g_ScriptRuntime.Start(roomtest::kRegistrars, 1) != ERR_NOERR)
        return 2;
    CProject project("room.qpj");
    if (!project.GetValueBase())
        return 3;
    CGameWorld world(&project, nullptr);
    ERR err = ERR_NOERR;
    CContainer* node = project.GetValueBase()->GetContainerByPath("/World/Room/Canvas/", 0);
    CContainer* tmpl = project.GetValueBase()->GetContainerByPath("/Templates/Paint/", 0);
    CVObject* obj = CPaint::Create(&world, node, tmpl, &err);
    project.GetValueBase()->ReleaseContainer(node);
    project.GetValueBase()->ReleaseContainer(tmpl);
    auto* paint = KindCast<CPaint>(obj);
    if (!paint)
        return 4;
    // At 40 by 30 the rubber covers the whole picture from (0, 0), so the one-point line below
    // changes it all and the new contents differ from the old file.
    paint->SetRubber(40, 30);
    paint->SelectRubber();
    paint->DrawLine(0, 0, 0, 0);
    // Set only after loading and painting, so that the limit bears on the save alone.
    testsupport::ScopedFileSizeLimit full(1500);
    if (!full.ok)
        return 5;
    err = paint->Save();
    std::printf("%s\n", ErrText(err));
    // _Exit neither flushes streams nor runs destructors, so the answer would be lost from the
    // pipe without this.
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(PaintTest, ASaveThatFailsOnAFullDeviceKeepsTheOldPicture)
{
    Picture("canvas.bmp", 40, 30, [](int x, int y) { return 100 + (x + y) % 50; });
    SetString("/World/Room/Canvas/", "ImageName", "C:\\Pics\\canvas.bmp");
    const std::string old = sb.Get(sb.Host("Pics/canvas.bmp"));
    // Makes sure that a picture of this size cannot fit under the child's limit of 1500 bytes;
    // otherwise the save could succeed and prove nothing.
    ASSERT_GT(old.size(), 2000u);
    g_pProject->Close();  // committed for the child to open
    delete g_pProject;
    // Cleared so that the teardown does not reach the deleted project.
    g_pProject = nullptr;

    testsupport::ChildProcess child("paint_save_full");
    std::string line;
    ASSERT_TRUE(child.ReadLine(&line));
    EXPECT_EQ(child.Wait(60000), 0);
    EXPECT_EQ(line, ErrText(DISKFULL)) << "the save must fail under the limit";
    EXPECT_EQ(sb.Get(sb.Host("Pics/canvas.bmp")), old) << "the old picture is whole";
    EXPECT_EQ(sb.Get(sb.Host("Pics/canvas.bmp") + PLAT_TEMP_SUFFIX), "<missing>") << "no part file is left";
}

}  // namespace
