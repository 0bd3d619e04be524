// Frame and background controls drawn on the memory display.
#include <gtest/gtest.h>

#include <memory>

#include "srclib/gfx/graphics.h"
#include "srclib/ui/uiframe.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::Rc;

namespace {

// A strip of `frames` frames of 30 x 30, each cut in nine 10 x 10 pieces;
// every pixel holds 100 + frame * 20 + piece row * 3 + piece column.
std::unique_ptr<CBitmap> NinePieceStrip(int frames)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(30, static_cast<i16>(30 * frames), PF_8, nullptr), ERR_NOERR);
    for (int y = 0; y < 30 * frames; ++y)
        for (int x = 0; x < 30; ++x)
            b->SetPixel(static_cast<i16>(x), static_cast<i16>(y),
                        static_cast<u32>(100 + (y / 30) * 20 + (y % 30 / 10) * 3 + x / 10));
    return b;
}

// The value NinePieceStrip gives a piece; the two formulas must change together.
u32 Piece(int frame, int row, int col) { return static_cast<u32>(100 + frame * 20 + row * 3 + col); }

}  // namespace

TEST(UIFrame, DrawsNinePiecesAndTilesTheMiddles)
{
    MemDesktop d(120, 80);
    auto strip = NinePieceStrip(3);  // 30 x 90
    TRect r = Rc(10, 10, 109, 59);  // 100 x 50
    CUIFrame f(d.desktop, &r, WS_VISIBLE, 1, 0);
    ASSERT_EQ(f.SetImage(strip.get(), -1, -1, 3, 10, 10, 10, 10), ERR_NOERR);
    EXPECT_EQ(f.GetCellWidth(), 30);
    EXPECT_EQ(f.GetCellHeight(), 30);
    f.Invalidate(nullptr, false);
    d.Pump();

    struct Probe {
        i16 x, y;
        int row, col;
    };
    // The corners keep 10 x 10, so the seams lie between x = 19 and 20, 99 and 100, and y = 19 and
    // 20, 49 and 50; several probes sit right beside them. A piece has one value throughout, so a
    // probe shows which piece was drawn, not where a tile starts.
    const Probe probes[] = {
        {10, 10, 0, 0},  {19, 19, 0, 0},  {20, 10, 0, 1}, {99, 15, 0, 1},  {100, 10, 0, 2}, {109, 19, 0, 2},
        {10, 20, 1, 0},  {15, 49, 1, 0},  {60, 35, 1, 1}, {105, 30, 1, 2}, {10, 50, 2, 0},  {50, 59, 2, 1},
        {109, 59, 2, 2},
    };
    // The first pass checks frame 0 and then switches to frame 1 for the second. The switch at the
    // end of the second pass leaves frame 1 in place, which the check after the loop relies on.
    for (int frame : {0, 1}) {
        for (const Probe& p : probes)
            EXPECT_EQ(d.Screen(p.x, p.y), Piece(frame, p.row, p.col))
                << "frame " << frame << " at " << p.x << "," << p.y;
        f.SetFrame(4, true);  // 4 modulo 3
        EXPECT_EQ(f.GetFrame(), 1);
        d.Pump();
    }
    f.SetFrame(2, false);
    EXPECT_EQ(f.GetFrame(), 1) << "without redraw nothing changes";
    EXPECT_FALSE(f.HitTest(TPoint{50, 30})) << "the pointer goes behind a frame";
}

TEST(UIFrame, CutsStayInsideTheCell)
{
    struct Case {
        i16 lw, mw;
        i16 left, mid;
    };
    // The left width is limited to the 30-pixel cell and the middle to what then remains: 25, 10
    // gives 25 and 5; 40, 3 gives 30 and 0; 5, 50 gives 5 and 25.
    const Case cases[] = {{25, 10, 25, 5}, {40, 3, 30, 0}, {30, 0, 30, 0}, {0, 0, 0, 0}, {10, 10, 10, 10}, {5, 50, 5, 25}};
    MemDesktop d;
    auto strip = NinePieceStrip(1);
    for (const Case& c : cases) {
        // A new frame for each case, because only a control that is still empty takes its size
        // from the picture.
        CUIFrame f(d.desktop, nullptr, WS_VISIBLE, 1, 0);
        // Asks for 0 frames, which counts as 1. The same cuts go in both directions, so the
        // heights must equal the widths.
        f.SetImage(strip.get(), -1, -1, 0, c.lw, c.mw, c.lw, c.mw);
        EXPECT_EQ(f.GetLeftWidth(), c.left) << c.lw << "," << c.mw;
        EXPECT_EQ(f.GetMidWidth(), c.mid) << c.lw << "," << c.mw;
        EXPECT_EQ(f.GetTopHeight(), c.left);
        EXPECT_EQ(f.GetMidHeight(), c.mid);
        EXPECT_EQ(f.GetFrames(), 1);
        EXPECT_TRUE(EqualRect(f.Rect(), Rc(1, 1, 30, 30))) << "the empty control takes one frame's size";
    }
    CUIFrame f(d.desktop, nullptr, WS_VISIBLE, 1, 0);
    EXPECT_EQ(f.SetImage(nullptr, 0, 0, 1, 0, 0, 0, 0), BADPARAMS);
}

TEST(UIFrame, ObeysShowHideAndToFront)
{
    MemDesktop d;
    CUIFrame f(d.desktop, nullptr, WS_VISIBLE, 1, 0);
    CUIFrame other(d.desktop, nullptr, WS_VISIBLE, 2, 0);
    d.desktop->SendMessage(&f, MSG_FRAMEHIDE, 0, 0, 0);
    EXPECT_FALSE(f.IsVisible());
    d.desktop->SendMessage(&f, MSG_FRAMESHOW, 0, 0, 0);
    EXPECT_TRUE(f.IsVisible());
    // The later sibling starts in front; otherwise the next message would prove nothing.
    ASSERT_EQ(d.desktop->FirstChild(), &other);
    d.desktop->SendMessage(&f, MSG_FRAMETOFRONT, 0, 0, 0);
    EXPECT_EQ(d.desktop->FirstChild(), &f);
    // The answer is a pointer returned as an integer.
    EXPECT_EQ(reinterpret_cast<CUIControl*>(d.desktop->SendMessage(&f, MSG_GETCONTROL, 0, 0, 0)), &f)
        << "the control's messages still work";
}

TEST(UIBkgnd, FillsAndFramesInMappedColours)
{
    MemDesktop d(40, 40);
    TRect r = Rc(5, 5, 24, 24);
    CUIBkgnd bg(d.desktop, &r, WS_VISIBLE | WS_COLORUPDATE | WS_COLORAWARE, 1, 0);
    const TColorRec line{200, 200, 200, 0};
    // With only the first edge colour given, it serves for all four sides.
    bg.SetColors(nullptr, &line, nullptr);
    EXPECT_TRUE(bg.HasStyle(WS_TRANSPARENT)) << "a frame alone stays transparent";
    EXPECT_FALSE(bg.HasFill());
    // A value that no colour of the control uses, so the inside pixel can only come from the
    // desktop.
    d.desktop->SetBackground(9);
    d.desktop->Invalidate(nullptr, false);
    d.Pump();
    EXPECT_EQ(d.Screen(5, 5), 200u);
    EXPECT_EQ(d.Screen(24, 24), 200u) << "one colour on both sides";
    EXPECT_EQ(d.Screen(15, 15), 9u) << "the inside shows what lies behind";
    EXPECT_FALSE(bg.HasStyle(WS_COLORUPDATE)) << "mapped once";

    const TColorRec fill{80, 80, 80, 0}, dark{30, 30, 30, 0};
    // A null colour here keeps the earlier one: the left and top edges stay 200 while the right
    // and bottom turn 30.
    bg.SetColors(&fill, nullptr, &dark);
    // The first drawing cleared WS_COLORUPDATE, so it has to be set again for the new colours to
    // be mapped.
    bg.ModifyStyle(WS_COLORUPDATE, 0, true);
    EXPECT_FALSE(bg.HasStyle(WS_TRANSPARENT));
    d.Pump();
    EXPECT_EQ(d.Screen(15, 15), 80u);
    EXPECT_EQ(d.Screen(5, 5), 200u);
    EXPECT_EQ(d.Screen(24, 24), 30u);
}
