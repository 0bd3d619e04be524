// Screen transitions on the memory display, with the test's own clock moved
// by each frame an effect draws.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "srclib/core/memalloc.h"
#include "srclib/gfx/memdc.h"
#include "srclib/win/transition.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::Rc;

namespace {

// An 8-bit picture whose pixels differ from those of every other seed
// (never 0, the desktop's background).
std::unique_ptr<CBitmap> Picture(i16 w, i16 h, int seed)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr, BL_FORWARD), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, static_cast<u32>((x + 3 * y) % 100 + 1 + seed));
    return b;
}

// A window that shows a picture over the whole desktop.
struct PictureWindow : CWindow {
    PictureWindow(CWindow* parent, const TRect& r, CBitmap* picture)
        : CWindow(parent, &r, WS_VISIBLE), picture(picture)
    {
    }
    void Draw(CDC* dc, const TRect* clip) override
    {
        dc->DrawBitmap(picture, clip->left, clip->top, RectWidth(*clip), RectHeight(*clip), clip->left, clip->top,
                       NO_TRANSPARENT, TColorMap::None());
    }
    void Show(CBitmap* p)
    {
        picture = p;
        Invalidate(nullptr, false);
    }
    CBitmap* picture;
};

// A desktop showing the old picture, with the new one ready.
struct Scene {
    Scene(i16 w, i16 h) : d(w, h), oldPic(Picture(w, h, 0)), newPic(Picture(w, h, 120))
    {
        AutoClockSet(1'000'000);
        win = new PictureWindow(d.desktop, Rc(0, 0, w - 1, h - 1), oldPic.get());
        d.Pump();
    }
    // Moves the clock by ms at every bitmap drawn onto the screen.
    void FrameTime(u32 ms)
    {
        d.window->m_onScreenDraw = [ms] { AutoClockAdvance(u64(ms) * 1000); };
    }
    // Moves the clock by ms at every reading (effects that may draw nothing
    // in a frame).
    void ReadTime(u32 ms)
    {
        d.terminal.m_onGetTime = [ms] { AutoClockAdvance(u64(ms) * 1000); };
    }
    bool ScreenIs(const CBitmap& pic, const TRect& area)
    {
        for (i16 y = area.top; y <= area.bottom; ++y)
            for (i16 x = area.left; x <= area.right; ++x)
                if (d.Screen(x, y) != const_cast<CBitmap&>(pic).GetPixel(x, y))
                    return false;
        return true;
    }
    MemDesktop d;
    std::unique_ptr<CBitmap> oldPic, newPic;
    PictureWindow* win;
};

struct Plain {
    const char* name;
    TEffectProc proc;
};
struct Capture {
    const char* name;
    TCaptureEffectProc proc;
};

const Plain kPlain[] = {
    {"WipeFromRight", WipeFromRightEffect}, {"WipeFromLeft", WipeFromLeftEffect},
    {"WipeFromBottom", WipeFromBottomEffect}, {"WipeFromTop", WipeFromTopEffect},
    {"SlideFromRight", SlideFromRightEffect}, {"SlideFromLeft", SlideFromLeftEffect},
    {"SlideFromBottom", SlideFromBottomEffect}, {"SlideFromTop", SlideFromTopEffect},
    {"SplitOpen", SplitOpenEffect}, {"SplitClose", SplitCloseEffect},
    {"BoxOut", BoxOutEffect}, {"BoxIn", BoxInEffect},
};
const Capture kCapture[] = {
    {"IrisOpen", IrisOpenEffect}, {"IrisClose", IrisCloseEffect}, {"Dissolve", DissolveEffect}};

}  // namespace

TEST(Transition, DissolveOrderIsTheTransposedDitherMatrix)
{
    // Each position once, the first pairs as in the pattern's definition.
    std::vector<int> step(64, -1);
    for (int k = 0; k < 64; ++k) {
        const int r = g_abDissolveOrder[2 * k], c = g_abDissolveOrder[2 * k + 1];
        ASSERT_LT(r, 8);
        ASSERT_LT(c, 8);
        EXPECT_EQ(step[r * 8 + c], -1);
        step[r * 8 + c] = k;
    }
    const std::vector<int> row0 = {0, 48, 12, 60, 3, 51, 15, 63}, row7 = {42, 26, 38, 22, 41, 25, 37, 21};
    EXPECT_EQ(std::vector<int>(step.begin(), step.begin() + 8), row0);
    EXPECT_EQ(std::vector<int>(step.begin() + 56, step.end()), row7);
    const u8 head[] = {0, 0, 4, 4, 4, 0, 0, 4, 2, 2, 6, 6, 6, 2, 2, 6};
    EXPECT_EQ(std::vector<u8>(g_abDissolveOrder, g_abDissolveOrder + 16), std::vector<u8>(head, head + 16));
}

TEST(Transition, DissolveOfAFullScreenDrawsSixtyFourTimesAndEndsOnTheNewPicture)
{
    Scene s(640, 480);
    TTransition* t = BeginTransition(s.d.desktop, nullptr, DissolveEffect, 5, 2000);
    ASSERT_NE(t, nullptr);
    s.win->Show(s.newPic.get());
    int draws = 0;
    int newAfterFirst = -1;
    bool completeAtLast = false;
    s.d.window->m_onScreenDraw = [&] {
        ++draws;
        if (draws == 1) {
            newAfterFirst = 0;
            for (i16 y = 0; y < 480; ++y)
                for (i16 x = 0; x < 640; ++x)
                    newAfterFirst += s.d.Screen(x, y) == s.newPic->GetPixel(x, y);
        } else if (draws == 64) {
            completeAtLast = s.ScreenIs(*s.newPic, Rc(0, 0, 639, 479));
        }
    };
    RunTransition(t);
    EXPECT_EQ(draws, 65) << "64 steps and the final present";
    EXPECT_EQ(newAfterFirst, 4800) << "one pixel of each 8 x 8 cell";
    EXPECT_TRUE(completeAtLast);
    EXPECT_FALSE(s.d.desktop->GetStyle() & (DS_NOREDRAW | DS_NOPRESENT));
}

TEST(Transition, DissolveOfAnUnevenWidthCopiesOnlyTheColumnsThatExist)
{
    // The old picture is wider than the new one: its columns 13 to 15 lie
    // outside the area and must stay.
    MemDesktop d(16, 8);
    auto oldPic = Picture(16, 8, 0);
    auto newPic = Picture(13, 8, 120);
    std::vector<int> changed;
    d.window->m_onScreenDraw = [&] {
        int n = 0;
        for (i16 y = 0; y < 8; ++y)
            for (i16 x = 0; x < 16; ++x)
                n += x < 13 && oldPic->GetPixel(x, y) == newPic->GetPixel(x, y);
        changed.push_back(n);
    };
    TRect r = Rc(0, 0, 15, 7);
    DissolveEffect(oldPic.get(), 0, 0, newPic.get(), 0, 0, d.window, &r, 1, 1);
    ASSERT_EQ(changed.size(), 64u);
    int expected = 0;
    for (int k = 0; k < 64; ++k) {
        expected += 1 + (g_abDissolveOrder[2 * k + 1] < 5);
        ASSERT_EQ(changed[k], expected) << "step " << k;
    }
    auto untouched = Picture(16, 8, 0);
    for (i16 y = 0; y < 8; ++y)
        for (i16 x = 13; x < 16; ++x)
            EXPECT_EQ(oldPic->GetPixel(x, y), untouched->GetPixel(x, y));
}

TEST(Transition, TimedEffectsAdvanceByAtMostTheirStepPerFrame)
{
    struct Case {
        u32 frameMs, steps, duration;
        int draws;
    } cases[] = {
        {450, 5, 2000, 6},     // a slow machine: the start frame and five steps
        {10, 5, 2000, 201},    // a fast one: 2,000 ms of small steps
        {10, 0, 0, 2},         // no steps and no duration count as 1
        {1000, 1, 1, 2},
    };
    for (const Case& c : cases) {
        for (TEffectProc proc : {WipeFromLeftEffect, WipeFromRightEffect, SlideFromTopEffect, SlideFromBottomEffect}) {
            Scene s(40, 30);
            s.FrameTime(c.frameMs);
            const u32 start = s.d.terminal.GetTime();
            TRect r = Rc(0, 0, 39, 29);
            const int before = s.d.window->m_nScreenDraws;
            proc(s.newPic.get(), 0, 0, s.d.window, &r, c.steps, c.duration);
            EXPECT_EQ(s.d.window->m_nScreenDraws - before, c.draws) << c.frameMs << " " << c.steps;
            if (c.frameMs == 10 && c.steps) {
                EXPECT_EQ(s.d.terminal.GetTime() - start, 2010u);
            }
        }
    }
}

TEST(Transition, EveryEffectLeavesTheNewPictureInItsRectangleAndNothingOutside)
{
    // The rectangle lies inside the window, so that a draw outside it
    // shows.
    const TRect area = Rc(5, 3, 34, 24);
    for (const Plain& e : kPlain) {
        Scene s(40, 30);
        s.ReadTime(90);
        e.proc(s.newPic.get(), area.left, area.top, s.d.window, &area, 5, 2000);
        if (std::string(e.name) != "BoxIn") {  // leaves the centre to the final present
            EXPECT_TRUE(s.ScreenIs(*s.newPic, area)) << e.name;
        }
        for (i16 y = 0; y < 30; ++y)
            for (i16 x = 0; x < 40; ++x)
                if (!PtInRect(area, TPoint{x, y})) {
                    ASSERT_EQ(s.d.Screen(x, y), s.oldPic->GetPixel(x, y)) << e.name << " " << x << "," << y;
                }
    }
    for (const Capture& e : kCapture) {
        Scene s(40, 30);
        s.ReadTime(90);
        // The private copy of the old picture, of the rectangle's size.
        CBitmap old;
        ASSERT_EQ(old.Create(RectWidth(area), RectHeight(area), PF_8, nullptr, BL_FORWARD), ERR_NOERR);
        {
            CMemoryDC dc(&old);
            dc.DrawBitmap(s.oldPic.get(), 0, 0, 32000, 32000, area.left, area.top, NO_TRANSPARENT, TColorMap::None());
        }
        e.proc(&old, 0, 0, s.newPic.get(), area.left, area.top, s.d.window, &area, 5, 2000);
        // The iris reaches a truncated half diagonal: corners further out
        // (here 18.6 from the centre of a 30 x 22 area) come with the final
        // present.
        const TRect inner = std::string(e.name) == "Dissolve" ? area : Rc(7, 5, 32, 22);
        EXPECT_TRUE(s.ScreenIs(*s.newPic, inner)) << e.name;
        for (i16 y = 0; y < 30; ++y)
            for (i16 x = 0; x < 40; ++x)
                if (!PtInRect(area, TPoint{x, y})) {
                    ASSERT_EQ(s.d.Screen(x, y), s.oldPic->GetPixel(x, y)) << e.name << " " << x << "," << y;
                }
    }
}

TEST(Transition, EveryEffectThroughRunTransitionEndsShowingTheNewPicture)
{
    for (const Plain& e : kPlain) {
        Scene s(40, 30);
        s.ReadTime(150);
        TTransition* t = BeginTransitionNoCapture(s.d.desktop, nullptr, e.proc, 5, 2000);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(s.d.desktop->GetStyle() & (DS_NOREDRAW | DS_NOPRESENT), DS_NOPRESENT);
        s.win->Show(s.newPic.get());
        s.d.Pump();  // the idle repaint paints but presents nothing
        EXPECT_TRUE(s.ScreenIs(*s.oldPic, Rc(0, 0, 39, 29))) << e.name;
        RunTransition(t);
        EXPECT_TRUE(s.ScreenIs(*s.newPic, Rc(0, 0, 39, 29))) << e.name;
    }
    for (const Capture& e : kCapture) {
        Scene s(40, 30);
        s.ReadTime(150);
        const TRect area = Rc(2, 2, 30, 20);
        TTransition* t = BeginTransition(s.d.desktop, &area, e.proc, 5, 2000);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(s.d.desktop->GetStyle() & (DS_NOREDRAW | DS_NOPRESENT), DS_NOREDRAW | DS_NOPRESENT);
        s.win->Show(s.newPic.get());
        s.d.Pump();  // nothing is painted at all
        EXPECT_EQ(s.d.window->m_pBackBuffer->GetPixel(10, 10), s.oldPic->GetPixel(10, 10)) << e.name;
        RunTransition(t);
        EXPECT_TRUE(s.ScreenIs(*s.newPic, Rc(0, 0, 39, 29))) << e.name;
    }
}

TEST(Transition, IrisOpenOnAFullScreenUsesTheHalfDiagonalAsRadius)
{
    // With 400 ms per frame of a 2,000 ms effect, the second frame shows
    // a fifth of the radius: a square reaching 80 pixels left of the centre
    // for R = 400 (79 for R = 399).
    Scene s(640, 480);
    CBitmap old(*s.oldPic);
    TRect r = Rc(0, 0, 639, 479);
    int draws = 0;
    u32 at80 = 0, at81 = 0;
    s.d.window->m_onScreenDraw = [&] {
        AutoClockAdvance(400 * 1000);
        if (++draws == 2) {
            at80 = s.d.Screen(240, 240);
            at81 = s.d.Screen(239, 240);
        }
    };
    IrisOpenEffect(&old, 0, 0, s.newPic.get(), 0, 0, s.d.window, &r, 5, 2000);
    EXPECT_EQ(draws, 6);
    EXPECT_EQ(at80, s.newPic->GetPixel(240, 240));
    EXPECT_EQ(at81, s.oldPic->GetPixel(239, 240));
    EXPECT_TRUE(s.ScreenIs(*s.newPic, r));
}

TEST(Transition, PixelsFreedAfterEachPresentAreKeptForTheTransition)
{
    Scene s(40, 30);
    s.d.window->m_bReleaseBits = 1;
    s.win->Invalidate(nullptr, false);
    s.d.Pump();
    ASSERT_FALSE(s.d.window->m_pBackBuffer->HasBits());

    TTransition* t = BeginTransition(s.d.desktop, nullptr, DissolveEffect, 5, 2000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s.d.window->m_bReleaseBits, 0u);
    ASSERT_TRUE(s.d.window->m_pBackBuffer->HasBits());
    EXPECT_EQ(s.d.window->m_pBackBuffer->GetPixel(7, 9), s.oldPic->GetPixel(7, 9)) << "the old picture again";
    s.win->Show(s.newPic.get());
    RunTransition(t);
    EXPECT_EQ(s.d.window->m_bReleaseBits, 1u);
    EXPECT_FALSE(s.d.window->m_pBackBuffer->HasBits());
    EXPECT_TRUE(s.ScreenIs(*s.newPic, Rc(0, 0, 39, 29)));
}

TEST(Transition, EndRightAfterTheBeginPresentsTheWholeDesktopOnce)
{
    Scene s(40, 30);
    TTransition* t = BeginTransition(s.d.desktop, nullptr, IrisOpenEffect, 5, 2000);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(EqualRect(t->rect, s.d.desktop->Rect())) << "no rectangle: the desktop's";
    s.win->Show(s.newPic.get());
    const int presents = s.d.window->m_nPresents;
    EndTransition(t);
    EXPECT_EQ(s.d.window->m_nPresents, presents + 1);
    // What was painted: the change was queued while redraw was suspended and
    // comes with the next pass.
    s.d.Pump();
    EXPECT_TRUE(s.ScreenIs(*s.newPic, Rc(0, 0, 39, 29)));
    EXPECT_EQ(s.d.desktop->GetStyle() & (DS_NOREDRAW | DS_NOPRESENT), 0u);
}

TEST(Transition, ARecordThatCannotBeHadLeavesTheDesktopAsItWas)
{
    Scene s(40, 30);
    s.d.window->m_bReleaseBits = 1;
    s.d.Pump();
    const u32 limit = g_dwPtrMemLimit;
    g_dwPtrMemLimit = g_dwPtrMemUsed;
    TTransition* t = BeginTransition(s.d.desktop, nullptr, DissolveEffect, 5, 2000);
    g_dwPtrMemLimit = limit;
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(s.d.desktop->GetStyle() & (DS_NOREDRAW | DS_NOPRESENT), 0u);
    EXPECT_EQ(s.d.window->m_bReleaseBits, 1u);
    s.win->Show(s.newPic.get());
    s.d.Pump();
    EXPECT_TRUE(s.ScreenIs(*s.newPic, Rc(0, 0, 39, 29)));
}

TEST(Transition, RingsAndDiscsCopyThePixelsOfTheirCircle)
{
    auto src = Picture(21, 21, 120);
    auto dst = Picture(21, 21, 0);
    auto fresh = Picture(21, 21, 0);
    // (3, 6] around the middle: distance checked against the chord rule.
    CopyRing(src.get(), Rc(0, 0, 20, 20), 10, 10, dst.get(), Rc(0, 0, 20, 20), 10, 10, 3, 6);
    int copied = 0;
    for (i16 y = 0; y < 21; ++y)
        for (i16 x = 0; x < 21; ++x) {
            const bool isNew = dst->GetPixel(x, y) == src->GetPixel(x, y);
            copied += isNew;
            const int dx = x - 10, dy = y - 10;
            const bool inOuter = dy * dy <= 36 && dx * dx <= 36 - dy * dy;
            const bool inInner = dy * dy <= 9 && dx * dx <= 9 - dy * dy;
            EXPECT_EQ(isNew, inOuter && !inInner) << x << "," << y;
        }
    EXPECT_GT(copied, 0);
    // Bounds cut the ring: nothing copied outside them.
    auto dst2 = Picture(21, 21, 0);
    CopyRing(src.get(), Rc(0, 0, 20, 20), 10, 10, dst2.get(), Rc(10, 10, 20, 20), 10, 10, 0, 6);
    for (i16 y = 0; y < 21; ++y)
        for (i16 x = 0; x < 21; ++x)
            if (x < 10 || y < 10) {
                EXPECT_EQ(dst2->GetPixel(x, y), fresh->GetPixel(x, y));
            }

    i16 l, r;
    CircleChord(10, 10, 5, 10, &l, &r);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(r, 15);
    CircleChord(10, 10, 5, 14, &l, &r);  // sqrt(9) = 3
    EXPECT_EQ(l, 7);
    EXPECT_EQ(r, 13);
    CircleChord(10, 10, 5, 30, &l, &r);
    EXPECT_LT(r, l) << "a row the circle misses";

    // A disc near the corner: rows and columns outside are skipped.
    auto dst3 = Picture(21, 21, 0);
    TPoint c{1, 1};
    CopyDisc(dst3.get(), src.get(), 4, &c, &c);
    EXPECT_EQ(dst3->GetPixel(0, 0), src->GetPixel(0, 0));
    EXPECT_EQ(dst3->GetPixel(5, 1), src->GetPixel(5, 1));
    EXPECT_EQ(dst3->GetPixel(6, 1), fresh->GetPixel(6, 1));
}
