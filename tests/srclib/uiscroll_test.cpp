// The scroll bar on the memory display: thumb placement, the range that
// disables, page repeats on the display's clock, dragging, the back and
// forward buttons and the thumb's look per state.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/automation.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uiscroll.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// One notification as the owner got it. The two positions are the message's parameters cast back
// to signed, so a range with negative limits can be recorded too.
struct Heard {
    u32 code;
    i32 now, old;
    u32 ms;  // clock when it arrived
};

// The bar's parent and target: writes down the notifications.
struct Owner : CWindow {
    Owner(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    uintptr_t HandleMessage(TMessage* m) override
    {
        // The filter is a range test, so it relies on the scroll codes lying next to each other
        // from MSG_SCROLLPAGE to MSG_SCROLLTHUMBUP. Other messages are dropped here and none reach
        // the base class.
        if (m->dwCode >= MSG_SCROLLPAGE && m->dwCode <= MSG_SCROLLTHUMBUP)
            heard.push_back({m->dwCode, static_cast<i32>(m->dwParam1), static_cast<i32>(m->dwParam2),
                             GetDesktop()->GetDisplay()->GetTime()});
        return 0;
    }
    // Keeps the code and drops the point; the tests use this list to see that the bar hands its
    // mouse events on to its parent.
    void OnMouse(u32 code, const TPoint&) override { mice.push_back(code); }
    std::vector<Heard> heard;
    std::vector<u32> mice;
};

// An 8-bit strip of four 8 x 10 columns, column k filled with 40 (k + 1);
// the top and bottom rows are 0, the transparent value.
std::unique_ptr<CBitmap> Strip()
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(32, 10, PF_8, nullptr), ERR_NOERR);
    // x / 8 + 1 gives 1 for x 0..7 and 4 for x 24..31, so the columns hold 40, 80, 120 and 160. A
    // pixel read back from the screen therefore names the column that was drawn.
    for (i16 y = 0; y < 10; ++y)
        for (i16 x = 0; x < 32; ++x)
            b->SetPixel(x, y, (y == 0 || y == 9) ? 0 : 40 * (x / 8 + 1));
    return b;
}

// A vertical bar at x 20..27, y 0..59 (track 0..50), range 0..100, page 10.
struct Scene {
    // The map has one digit per state, and each digit is a column counted from 1. "12334" shows
    // column 0 for state 0, column 1 for state 1, column 2 for the two pressed states 2 and 3, and
    // column 3 for state 4.
    explicit Scene(u32 style, const char* map = "12334")
    {
        // The clock counts microseconds and is set before any window exists, so each scene starts
        // from the same time and no repeat is measured against an earlier test's clock.
        AutoClockSet(1'000'000);
        owner = new Owner(d.desktop, Rc(0, 0, 199, 99));
        const TRect r = Rc(20, 0, 27, 59);
        bar = new CUIScroll(owner, &r, WS_VISIBLE | SBS_VSCROLL | style, 7, 0);
        EXPECT_EQ(bar->SetImage(0, 0, strip.get(), 0, 0, map), ERR_NOERR);
        bar->SetRange(0, 100, 10, 1, false);
        d.Pump();
    }
    // Time moves in steps of 50 ms with a pump after each, so a repeat due at 1300 is delivered at
    // 1300 and stamped so. A single jump would let the clock run past it first. A wait that is no
    // multiple of 50 is rounded up.
    void Wait(u32 ms)
    {
        for (u32 t = 0; t < ms; t += 50) {
            AutoClockAdvance(50'000);
            d.Pump();
        }
    }
    u32 Now() { return d.terminal.GetTime(); }

    MemDesktop d{200, 100};
    std::unique_ptr<CBitmap> strip = Strip();
    Owner* owner = nullptr;
    CUIScroll* bar = nullptr;
};

}  // namespace

// The bar is 60 rows high and the thumb 10, which leaves 50 rows to travel. The thumb stands at
// the track's start plus 50 x (pos - min) / (max - min), after the position has been brought into
// the range.
TEST(UIScroll, PositionsMapOntoTheTrack)
{
    struct Case {
        i32 min, max, pos;
        i32 expectPos;
        i16 expectThumb;
    };
    // For -50..50 at 0 the sum is 50 x 50 / 100 = 25. The last row needs more than 32 signed bits:
    // the range is 4294967295 wide, and half of it still has to give 25.
    const Case cases[] = {
        {0, 100, 33, 33, 16},  // 50 x 33 / 100, truncated
        {0, 100, 100, 100, 50},
        {0, 100, 150, 100, 50},
        {0, 100, -4, 0, 0},
        {-50, 50, 0, 0, 25},
        {5, 5, 9, 5, 0},       // an empty range: the division takes 1, the thumb stays at the start
        {10, 3, 7, 10, 0},     // max below min becomes min
        {INT32_MIN, INT32_MAX, 0, 0, 25},  // no overflow in the range's width
    };
    for (const Case& c : cases) {
        Scene s(0);
        s.bar->SetRange(c.min, c.max, 10, 1, true);
        // The range goes first because SetPos clamps against the limits in force: 150 in 0..100
        // becomes 100, and -4 becomes 0.
        s.bar->SetPos(c.pos, true);
        EXPECT_EQ(s.bar->GetPos(), c.expectPos) << c.min << ".." << c.max << " pos " << c.pos;
        EXPECT_EQ(s.bar->GetThumbPos(), c.expectThumb) << c.min << ".." << c.max << " pos " << c.pos;
        EXPECT_GE(s.bar->GetMax(), s.bar->GetMin());
    }
}

TEST(UIScroll, TheTrackFollowsTheRectangleAndTheThumb)
{
    Scene s(0);
    EXPECT_EQ(s.bar->GetTrackStart(), 0);
    EXPECT_EQ(s.bar->GetTrackEnd(), 50);
    EXPECT_EQ(s.bar->GetThumbWidth(), 8) << "32 pixels over the 4 columns the map names";
    EXPECT_EQ(s.bar->GetTransparent(), 0u);
    // Set before the rectangle changes, so the new thumb place can come only from SetRect working
    // it out again.
    s.bar->SetPos(50, false);
    const TRect r = Rc(20, 10, 27, 109);
    s.bar->SetRect(&r, false, false);
    // The rectangle has rows 10..109 and the thumb takes 10 of them, so its last possible start is
    // 109 - 10 + 1 = 100. Track values are in the parent's coordinates, not counted from the bar's
    // own top.
    EXPECT_EQ(s.bar->GetTrackEnd(), 100);
    EXPECT_EQ(s.bar->GetThumbPos(), 55) << "10 + 90 x 50 / 100";

    // A horizontal bar lays its track out by the column width.
    MemDesktop d(200, 100);
    auto strip = Strip();
    const TRect h = Rc(10, 5, 109, 14);
    // Without SBS_VSCROLL the bar is horizontal. It lives on the stack and is declared after the
    // display and the strip, so it is destroyed before both.
    CUIScroll bar(d.desktop, &h, WS_VISIBLE, 1, 0);
    EXPECT_EQ(bar.GetTrackStart(), 10);
    EXPECT_EQ(bar.GetTrackEnd(), 109) << "before a thumb the track is the whole rectangle";
    EXPECT_EQ(bar.SetImage(0, 0, strip.get(), -1, -1, "1234"), ERR_NOERR);
    // 109 - 8 + 1 = 102: the track now ends where a thumb 8 pixels wide still fits.
    EXPECT_EQ(bar.GetTrackEnd(), 102);
    EXPECT_EQ(bar.GetTransparent(), 0xFFFFFFFFu) << "a point outside the strip: no transparent value";
    EXPECT_TRUE(bar.Style() & WS_TRANSPARENT) << "the bar always lets the track show through";
}

TEST(UIScroll, SetImageWithoutStripOrMapRefusesButKeepsTheIds)
{
    Scene s(SBS_AUTOMOVE);
    // The button has id 3 and sends its clicks to id 7, which is the bar's.
    auto* back = new CUIControl(s.owner, nullptr, WS_VISIBLE, 3, 7, nullptr);
    EXPECT_EQ(s.bar->SetImage(3, 0, nullptr, 0, 0, "1"), BADPARAMS);
    EXPECT_EQ(s.bar->SetImage(3, 0, s.strip.get(), 0, 0, nullptr), BADPARAMS);
    // The back button's id took: its click steps the bar.
    s.bar->SetPos(5, false);
    // Notify only queues the click; the bar hears it in the Pump that follows. The step of 1 comes
    // from the scene's SetRange, so 5 becomes 4.
    back->Notify(7, MSG_BUTTONCLICK, 3, 0, 0);
    s.d.Pump();
    EXPECT_EQ(s.bar->GetPos(), 4);
}

TEST(UIScroll, AnEmptyRangeDisablesOrHidesTheBarAndItsButtons)
{
    // What an empty range must do to the bar and to both its buttons. SBS_AUTOHIDE disables as
    // well as hides, hence two flags.
    struct Case {
        u32 style;
        bool emptyDisabled, emptyHidden;
    };
    const Case cases[] = {
        {0, false, false},
        {SBS_AUTODISABLE, true, false},
        {SBS_AUTOHIDE, true, true},
    };
    for (const Case& c : cases) {
        MemDesktop d(200, 100);
        auto strip = Strip();
        // The bar sits in a control: asking for a button id that no child
        // has reaches the container, which must be left alone.
        const TRect all = Rc(0, 0, 199, 99);
        auto* box = new CUIControl(d.desktop, &all, WS_VISIBLE, 50, 0, nullptr);
        const TRect rb = Rc(0, 0, 9, 9), rf = Rc(0, 60, 9, 69), rs = Rc(20, 0, 27, 59);
        auto* back = new CUIControl(box, &rb, WS_VISIBLE, 3, 9, nullptr);
        auto* fwd = new CUIControl(box, &rf, WS_VISIBLE, 4, 9, nullptr);
        auto* bar = new CUIScroll(box, &rs, WS_VISIBLE | SBS_VSCROLL | c.style, 9, 0);
        // Both button ids are given before the first SetRange, since that call is what has to find
        // the siblings and change their styles.
        ASSERT_EQ(bar->SetImage(3, 4, strip.get(), 0, 0, "1"), ERR_NOERR);

        bar->SetRange(0, 0, 1, 1, true);
        for (CUIControl* w : {static_cast<CUIControl*>(bar), back, fwd}) {
            EXPECT_EQ((w->Style() & CTL_DISABLED) != 0, c.emptyDisabled) << c.style << " id " << w->GetId();
            EXPECT_EQ(!(w->Style() & WS_VISIBLE), c.emptyHidden) << c.style << " id " << w->GetId();
        }
        EXPECT_EQ(bar->GetThumbPos(), 0);
        // The same three controls must come back by themselves as soon as the range has room
        // again.
        bar->SetRange(0, 10, 1, 1, true);
        for (CUIControl* w : {static_cast<CUIControl*>(bar), back, fwd}) {
            EXPECT_FALSE(w->Style() & CTL_DISABLED) << c.style;
            EXPECT_TRUE(w->Style() & WS_VISIBLE) << c.style;
        }

        // A forward id that no window has: the container answers for it.
        ASSERT_EQ(bar->SetImage(3, 77, strip.get(), 0, 0, "1"), ERR_NOERR);
        // 4..4 is as empty as 0..0: it is the missing width that counts, not the value zero.
        bar->SetRange(4, 4, 1, 1, true);
        EXPECT_FALSE(box->Style() & CTL_DISABLED) << c.style << ": the container is no button of the bar";
        EXPECT_TRUE(box->Style() & WS_VISIBLE) << c.style;
    }
}

TEST(UIScroll, HoldingOnTheTrackRepeatsPagesAfterOneSecondThenEvery300ms)
{
    Scene s(SBS_AUTOMOVE | SBS_AUTOREPEAT);
    // The arrival times are compared as distances from this moment, so the clock's absolute start
    // does not matter.
    const u32 t0 = s.Now();
    // The thumb covers rows 0..9 at position 0, so row 40 lies on the track behind it and a press
    // there pages forward.
    s.d.Move(24, 40);
    EXPECT_EQ(s.bar->GetState(), 1);
    s.d.Input(MemInputKind::LeftDown, 24, 40);
    EXPECT_EQ(s.bar->GetPos(), 10) << "the first page at once";
    // 1700 ms takes in the repeats at 1000, 1300 and 1600 and ends before the one due at 1900.
    s.Wait(1700);
    s.d.Input(MemInputKind::LeftUp, 24, 40);
    // A wait after the release, to show that the chain has ended: a repeat still running would add
    // a fifth entry below.
    s.Wait(1000);

    // The first move is reported as a page and the repeats as steps, yet each repeat moves by the
    // page of 10 and not by the step of 1.
    struct Want {
        u32 code;
        i32 now, old;
        u32 at;
    };
    const Want want[] = {
        {MSG_SCROLLPAGE, 10, 0, 0},
        {MSG_SCROLLSTEP, 20, 10, 1000},
        {MSG_SCROLLSTEP, 30, 20, 1300},
        {MSG_SCROLLSTEP, 40, 30, 1600},
    };
    // The count is asserted before the loop, because the loop indexes the heard list by the wanted
    // one.
    ASSERT_EQ(s.owner->heard.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(s.owner->heard[i].code, want[i].code) << i;
        EXPECT_EQ(s.owner->heard[i].now, want[i].now) << i;
        EXPECT_EQ(s.owner->heard[i].old, want[i].old) << i;
        EXPECT_EQ(s.owner->heard[i].ms - t0, want[i].at) << i;
    }
    EXPECT_EQ(s.bar->GetPos(), 40);
    EXPECT_EQ(s.bar->GetThumbPos(), 20) << "the thumb went past the pointer; the part pressed stays";
    EXPECT_EQ(s.d.terminal.GetCaptureWindow(), nullptr);
}

TEST(UIScroll, RepeatsStopAtTheEndAndWhenThePointerLeaves)
{
    {
        // Near the end: steps that change nothing are not reported.
        Scene s(SBS_AUTOMOVE | SBS_AUTOREPEAT);
        // At 85 the thumb starts at 50 x 85 / 100 = 42 and covers rows 42..51, so row 56 is track
        // behind it.
        s.bar->SetPos(85, false);
        s.d.Move(24, 5);   // on the thumb's top row: transparent, so the track before it
        s.d.Move(24, 56);  // after the thumb
        s.d.Input(MemInputKind::LeftDown, 24, 56);
        // The page takes 85 to 95 and the first repeat stops at 100 instead of 105. Further
        // repeats fall due within the 2500 ms, but they move nothing and so stay silent.
        s.Wait(2500);
        s.d.Input(MemInputKind::LeftUp, 24, 56);
        ASSERT_EQ(s.owner->heard.size(), 2u);
        EXPECT_EQ(s.owner->heard[0].code, MSG_SCROLLPAGE);
        EXPECT_EQ(s.owner->heard[0].now, 95);
        EXPECT_EQ(s.owner->heard[1].code, MSG_SCROLLSTEP);
        EXPECT_EQ(s.owner->heard[1].now, 100);
    }
    {
        // Leaving ends the chain; coming back does not start it again.
        Scene s(SBS_AUTOMOVE | SBS_AUTOREPEAT);
        s.d.Move(24, 40);
        s.d.Input(MemInputKind::LeftDown, 24, 40);
        s.d.Move(100, 40);
        // The states seen in these tests are 0 at rest, 1 with the pointer over the bar, 2 pressed
        // with the pointer away, 3 pressed with the pointer over it, and 4 disabled.
        EXPECT_EQ(s.bar->GetState(), 2);
        // Longer than the first delay of 1000 ms, so a chain that had survived the pointer's
        // leaving would show up.
        s.Wait(1100);
        s.d.Move(24, 40);
        EXPECT_EQ(s.bar->GetState(), 3);
        s.Wait(1000);
        s.d.Input(MemInputKind::LeftUp, 24, 40);
        ASSERT_EQ(s.owner->heard.size(), 1u);
        EXPECT_EQ(s.owner->heard[0].code, MSG_SCROLLPAGE);
        EXPECT_EQ(s.bar->GetPos(), 10);

        // Released while away: the thumb's position is reported.
        s.d.Input(MemInputKind::LeftDown, 24, 40);
        s.d.Move(100, 40);
        s.d.Input(MemInputKind::LeftUp, 100, 40);
        s.d.Pump();
        // The three are the first press's page to 10, the second press's page from 10 to 20, and
        // the release. The release over the bar in between reported nothing.
        ASSERT_EQ(s.owner->heard.size(), 3u);
        EXPECT_EQ(s.owner->heard[2].code, MSG_SCROLLTHUMBUP);
        EXPECT_EQ(s.owner->heard[2].now, 20);
        EXPECT_EQ(s.bar->GetState(), 0);
    }
}

TEST(UIScroll, DraggingPastTheEndReportsTheMaximum)
{
    struct Case {
        u32 style;
        i32 posAfter;  // the bar's own position after the release
    };
    // Without SBS_AUTOMOVE the bar reports where the thumb was dragged but keeps its own position
    // at 0; moving it is then left to the owner.
    const Case cases[] = {{SBS_AUTOMOVE, 100}, {0, 0}};
    for (const Case& c : cases) {
        Scene s(c.style);
        s.d.Move(24, 4);  // on the thumb (rows 1..8 are opaque)
        s.d.Input(MemInputKind::LeftDown, 24, 4);
        EXPECT_EQ(s.bar->GetPart(), CUIScroll::PART_THUMB);
        s.d.Move(24, 90);
        s.d.Move(24, 95);
        EXPECT_EQ(s.bar->GetThumbPos(), 50) << "stopped at the track's end; the thumb follows without AUTOMOVE too";
        s.d.Input(MemInputKind::LeftUp, 24, 95);
        s.d.Pump();
        // The number of track messages is not fixed here, so only the first and the last entry are
        // looked at.
        ASSERT_GE(s.owner->heard.size(), 2u) << c.style;
        EXPECT_EQ(s.owner->heard[0].code, MSG_SCROLLTRACK);
        EXPECT_EQ(s.owner->heard[0].now, 100);
        EXPECT_EQ(s.owner->heard[0].old, 0);
        const Heard& up = s.owner->heard.back();
        EXPECT_EQ(up.code, MSG_SCROLLTHUMBUP);
        EXPECT_EQ(up.now, 100);
        EXPECT_EQ(up.old, c.posAfter) << "the old position is the bar's own";
        EXPECT_EQ(s.bar->GetPos(), c.posAfter);
        EXPECT_EQ(s.d.terminal.GetCaptureWindow(), nullptr);
    }
}

TEST(UIScroll, AReleaseAfterADragReportsEvenWithoutAChange)
{
    Scene s(SBS_AUTOMOVE);
    s.d.Move(24, 4);
    s.d.Input(MemInputKind::LeftDown, 24, 4);
    // A move to the same point: the thumb does not change, so no MSG_SCROLLTRACK may come before
    // the release.
    s.d.Move(24, 4);
    s.d.Input(MemInputKind::LeftUp, 24, 4);
    s.d.Pump();
    ASSERT_EQ(s.owner->heard.size(), 1u);
    EXPECT_EQ(s.owner->heard[0].code, MSG_SCROLLTHUMBUP);
    EXPECT_EQ(s.owner->heard[0].now, 0);
    EXPECT_EQ(s.owner->heard[0].old, 0);
}

TEST(UIScroll, ButtonsStepTheBarOnlyWhenTheyAreItsOwn)
{
    Scene s(SBS_AUTOMOVE);
    auto* back = new CUIControl(s.owner, nullptr, WS_VISIBLE, 3, 7, nullptr);
    auto* fwd = new CUIControl(s.owner, nullptr, WS_VISIBLE, 4, 7, nullptr);
    auto* other = new CUIControl(s.owner, nullptr, WS_VISIBLE, 5, 7, nullptr);
    ASSERT_EQ(s.bar->SetImage(3, 4, s.strip.get(), 0, 0, "12334"), ERR_NOERR);
    // A step of 7 makes a click easy to tell from a page of 10.
    s.bar->SetRange(0, 100, 10, 7, false);

    struct Step {
        CUIControl* sender;
        i32 expect;
    };
    // The third button also sends to id 7, but its own id 5 is neither of the two given to
    // SetImage, so it leaves the bar at 7. The last click finds the bar at 0 already; of the six
    // clicks, four move it.
    const Step steps[] = {{fwd, 7}, {fwd, 14}, {back, 7}, {other, 7}, {back, 0}, {back, 0}};
    for (const Step& st : steps) {
        st.sender->Notify(7, MSG_BUTTONCLICK, st.sender->GetId(), 0, 0);
        s.d.Pump();
        EXPECT_EQ(s.bar->GetPos(), st.expect) << "click of " << st.sender->GetId();
    }
    // Only real moves are reported.
    EXPECT_EQ(s.owner->heard.size(), 4u);

    // A button gone before its click arrives is not read.
    fwd->Notify(7, MSG_BUTTONCLICK, 4, 0, 0);
    // The click is still in the queue when its sender dies. Had the bar taken it, the position
    // would be 7 rather than 0.
    delete fwd;
    s.d.Pump();
    EXPECT_EQ(s.bar->GetPos(), 0);
}

TEST(UIScroll, TheThumbShowsTheColumnOfItsState)
{
    Scene s(SBS_AUTOMOVE);
    s.d.Pump();
    EXPECT_EQ(s.d.Screen(24, 4), 40u) << "normal: column 0";
    EXPECT_EQ(s.d.Screen(24, 0), 0u) << "transparent rows show what lies behind";
    s.d.Move(24, 4);
    EXPECT_EQ(s.d.Screen(24, 4), 80u) << "pointer over the bar: column 1";
    s.d.Input(MemInputKind::LeftDown, 24, 4);
    EXPECT_EQ(s.d.Screen(24, 4), 120u) << "pressed: column 2";
    s.d.Input(MemInputKind::LeftUp, 24, 4);
    // ModifyStyle takes the bits to add first and the bits to remove second; further down the same
    // flag is passed the other way round to enable the bar.
    s.bar->ModifyStyle(CTL_DISABLED, 0, true);
    s.d.Pump();
    EXPECT_EQ(s.d.Screen(24, 4), 160u) << "disabled: column 3";
    EXPECT_EQ(s.bar->GetState(), 4);
    // A disabled bar ignores the pointer but passes it on.
    s.owner->mice.clear();
    // Row 40 is on the track, where an enabled bar would page to 10.
    s.d.Input(MemInputKind::LeftDown, 24, 40);
    s.d.Input(MemInputKind::LeftUp, 24, 40);
    EXPECT_EQ(s.bar->GetPos(), 0);
    EXPECT_FALSE(s.owner->mice.empty());
    s.bar->ModifyStyle(0, CTL_DISABLED, true);
    s.d.Pump();
    EXPECT_EQ(s.bar->GetState(), 0);
    EXPECT_EQ(s.d.Screen(24, 4), 40u);
}

TEST(UIScroll, MouseEventsGoOnToTheParent)
{
    Scene s(SBS_AUTOMOVE);
    s.d.Move(24, 40);
    s.d.Input(MemInputKind::LeftDown, 24, 40);
    s.d.Input(MemInputKind::LeftUp, 24, 40);
    // The two codes are looked up anywhere in the list, so other mouse codes around them do not
    // matter.
    const std::vector<u32>& m = s.owner->mice;
    EXPECT_NE(std::find(m.begin(), m.end(), 0x8111u), m.end());
    EXPECT_NE(std::find(m.begin(), m.end(), 0x8112u), m.end());
}
