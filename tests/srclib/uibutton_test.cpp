// Push buttons on the memory display: strip cells, pixel hits, clicks,
// toggles, repeats on the injected clock, and the dialog's Esc and Enter.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/automation.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/image.h"
#include "srclib/ui/uibutton.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// Exercises buttons by driving the memory display with pointer and key input, then checking the
// pixels on the screen, the messages a target window recorded, and the state the button reports.
// Strip paints a bitmap whose pixel values name their cell, so one screen value tells which state
// and row was drawn. Clicks reach the target as posted messages, so tests pump the display before
// counting them. Tests that depend on time set the shared clock before they build a display.
struct Heard {
    u32 code;
    uintptr_t p1, p2;
    u32 time;
};

// Hears what the buttons tell their target, with the display's time.
struct Ear : CWindow {
    Ear(CWindow* parent, const TRect& r, u32 id = 0) : CWindow(parent, &r, WS_VISIBLE), id(id) {}
    // A button is built with the id of its target as last argument: the dialog tests pass 9 to
    // reach the sibling Ear that answers 9 here, while 0 goes to the parent.
    u32 GetId() override { return id; }
    uintptr_t HandleMessage(TMessage* m) override
    {
        heard.push_back({m->dwCode, m->dwParam1, m->dwParam2, GetDesktop()->GetDisplay()->GetTime()});
        // The message is already in heard when the hook runs, so a hook that calls Of counts the
        // one being handled: on the first click it sees a size of 1.
        if (onHeard)
            onHeard(m->dwCode);
        return 0;
    }
    std::vector<Heard> Of(u32 code) const
    {
        std::vector<Heard> v;
        for (const Heard& h : heard)
            if (h.code == code)
                v.push_back(h);
        return v;
    }
    u32 id;
    std::vector<Heard> heard;
    std::function<void(u32)> onHeard;
};

// A strip of cols x rows cells of w x h; every pixel of a cell holds
// 100 + column * 10 + row.
std::unique_ptr<CBitmap> Strip(int cols, int rows, int w, int h)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(static_cast<i16>(cols * w), static_cast<i16>(rows * h), PF_8, nullptr), ERR_NOERR);
    for (int y = 0; y < rows * h; ++y)
        for (int x = 0; x < cols * w; ++x)
            b->SetPixel(static_cast<i16>(x), static_cast<i16>(y), static_cast<u32>(100 + (x / w) * 10 + y / h));
    return b;
}

}  // namespace

TEST(UIButton, DrawsTheCellOfItsStateAndRow)
{
    MemDesktop d(100, 100);
    Ear ear(d.desktop, Rc(0, 0, 99, 99));
    auto strip = Strip(4, 2, 10, 10);  // 40 x 20
    auto* b = new CUIButton(&ear, nullptr, WS_VISIBLE, 1, 0);
    const TRect empty = b->Rect();
    EXPECT_EQ(b->GetRows(), 1) << "one row before any strip";
    b->SetRow(5, false);
    EXPECT_EQ(b->GetRow(), 0);
    // Right and bottom are inclusive, so 50 to 49 is a width of 49 - 50 + 1 = 0. The rectangle is
    // empty but still has a place, and the 10 x 10 cell then grows from 50,50 to 59,59.
    TRect at = Rc(50, 50, 49, 49);
    b->SetRect(&at, false, false);
    ASSERT_TRUE(IsRectEmpty(empty));
    ASSERT_EQ(b->SetImage(strip.get(), -1, -1, "1234", 2), ERR_NOERR);
    EXPECT_EQ(b->GetCellWidth(), 10);
    EXPECT_EQ(b->GetCellHeight(), 10);
    EXPECT_TRUE(EqualRect(b->Rect(), Rc(50, 50, 59, 59))) << "the empty button takes the cell's size";
    EXPECT_FALSE(b->HasStyle(WS_TRANSPARENT)) << "opaque: no transparent colour, cell-sized";
    b->SetRow(1, true);

    struct Step {
        const char* what;
        MemInputKind kind;
        int x, y;
        u32 expect;  // 100 + column * 10 + row
    };
    // The steps build on each other: the last one needs the press of the one before. With row 1
    // set, the pressed state 3 takes column 3, so its pixel is 100 + 3 * 10 + 1 = 131; moving out
    // while pressed is state 2, hence 121.
    const Step steps[] = {
        {"normal", MemInputKind::MouseMove, 5, 5, 101},
        {"pointer over", MemInputKind::MouseMove, 55, 55, 111},
        {"pressed", MemInputKind::LeftDown, 55, 55, 131},
        {"pressed outside", MemInputKind::MouseMove, 5, 5, 121},
    };
    for (const Step& s : steps) {
        d.Input(s.kind, s.x, s.y);
        d.Pump();
        EXPECT_EQ(d.Screen(55, 55), s.expect) << s.what;
    }
    // Disabled: the column of state 4 (the map has no fifth character: 0),
    // whatever the state, and nobody hears of it.
    const size_t heard = ear.heard.size();
    // The button is still held down from the steps when it gets disabled, so the release that
    // follows also checks that no click comes of it.
    b->ModifyStyle(CTL_DISABLED, 0, true);
    d.Input(MemInputKind::MouseMove, 55, 55);
    d.Input(MemInputKind::LeftUp, 55, 55);
    d.Pump();
    EXPECT_EQ(d.Screen(55, 55), 101u);
    EXPECT_EQ(ear.heard.size(), heard);
}

TEST(UIButton, StateMapColumnsAndCuts)
{
    struct Case {
        const char* map;
        i16 rows;
        i16 cellW, cellH;
        u8 cols[5];
    };
    // The highest column named anywhere in the map divides the width, and the rows divide the
    // height: "11111112" names column 2 at most, so cells are 40 / 2 = 20 wide and 20 / 2 = 10
    // high, though the five states all use column 0. Letters count like digits in either case, so
    // "aBcD" works as "1234" does.
    const Case cases[] = {
        {"12341", 1, 10, 20, {0, 1, 2, 3, 0}},
        {"", 0, 40, 20, {0, 0, 0, 0, 0}},       // rows < 1 is one row
        {"aBcD", 2, 10, 10, {0, 1, 2, 3, 0}},
        {"11111112", 2, 20, 10, {0, 0, 0, 0, 0}},  // later characters only widen the strip
        {"0-", 1, 40, 20, {0, 0, 0, 0, 0}},      // nothing left of the strip
    };
    MemDesktop d;
    auto strip = Strip(4, 2, 10, 10);
    for (const Case& c : cases) {
        CUIButton b(d.desktop, nullptr, WS_VISIBLE, 1, 0);
        b.SetImage(strip.get(), -1, -1, c.map, c.rows);
        EXPECT_EQ(b.GetCellWidth(), c.cellW) << c.map;
        EXPECT_EQ(b.GetCellHeight(), c.cellH) << c.map;
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(b.GetStateColumn(s), c.cols[s]) << c.map << " state " << s;
    }
}

TEST(UIButton, TransparentPixelsAreNotTheButton)
{
    MemDesktop d(100, 100);
    // A 10 x 10 face: background 7 with a solid block from 3,3 to 6,6.
    CBitmap face;
    ASSERT_EQ(face.Create(10, 10, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < 10; ++y)
        for (i16 x = 0; x < 10; ++x)
            face.SetPixel(x, y, (x >= 3 && x <= 6 && y >= 3 && y <= 6) ? 200u : 7u);
    TRect r = Rc(20, 20, 29, 29);
    CUIButton b(d.desktop, &r, WS_VISIBLE, 1, 0);
    // The point 0,0 picks the transparent colour from the face itself: the pixel there is 7, so
    // the background drops out and the block of 200 stays.
    b.SetImage(&face, 0, 0, "1", 1);
    EXPECT_TRUE(b.HasStyle(WS_TRANSPARENT));
    struct Case {
        i16 x, y;
        bool hit;
    };
    // Hits are judged at the face's pixel under the point: 21,21 is pixel 1,1 with value 7, a
    // miss, while 24,24 is pixel 4,4 with 200, a hit. 30,25 lies beyond the inclusive right edge
    // 29.
    for (const Case& c : {Case{21, 21, false}, Case{24, 24, true}, Case{29, 29, false}, Case{30, 25, false}})
        EXPECT_EQ(b.HitTest(TPoint{c.x, c.y}), c.hit) << c.x << "," << c.y;
    b.ModifyStyle(CTL_INACTIVE, 0, false);
    EXPECT_FALSE(b.HitTest(TPoint{24, 24}));
}

namespace {

// A button with id 7 at 40,40 to 49,49 that reports to its parent ear. The pointer already rests
// on it after construction, so the recorded states begin with the step from normal to pointer
// over.
struct ButtonRig {
    explicit ButtonRig(u32 style) : d(100, 100), ear(d.desktop, Rc(0, 0, 99, 99)), strip(Strip(4, 2, 10, 10))
    {
        TRect r = Rc(40, 40, 49, 49);
        button = new CUIButton(&ear, &r, WS_VISIBLE | style, 7, 0);
        button->SetImage(strip.get(), -1, -1, "1234", 2);
        d.Move(45, 45);
    }
    void Click()
    {
        d.Input(MemInputKind::LeftDown, 45, 45);
        d.Input(MemInputKind::LeftUp, 45, 45);
        d.Pump();
    }
    MemDesktop d;
    Ear ear;
    std::unique_ptr<CBitmap> strip;
    CUIButton* button;
};

std::vector<uintptr_t> Params2(const std::vector<Heard>& v)
{
    std::vector<uintptr_t> out;
    for (const Heard& h : v)
        out.push_back(h.p2);
    return out;
}

}  // namespace

TEST(UIButton, ToggleStepsTheRowOnEveryClick)
{
    ButtonRig rig(BTN_TOGGLE);
    for (int i = 0; i < 3; ++i)
        rig.Click();
    const auto clicks = rig.ear.Of(MSG_BUTTONCLICK);
    // The second parameter is the row after the click. With two rows it goes from 0 to 1, back to
    // 0, and to 1 again.
    EXPECT_EQ(Params2(clicks), (std::vector<uintptr_t>{1, 0, 1}));
    EXPECT_EQ(clicks.at(0).p1, 7u) << "the button's id";
}

TEST(UIButton, ReleaseOutsideGivesNoClick)
{
    ButtonRig rig(0);
    rig.d.Input(MemInputKind::LeftDown, 45, 45);
    rig.d.Move(80, 80);
    rig.d.Input(MemInputKind::LeftUp, 80, 80);
    rig.d.Pump();
    EXPECT_EQ(rig.button->GetState(), BST_NORMAL);
    EXPECT_TRUE(rig.ear.Of(MSG_BUTTONCLICK).empty());
    std::vector<std::pair<uintptr_t, uintptr_t>> states;
    for (const Heard& h : rig.ear.Of(MSG_BUTTONSTATE))
        states.emplace_back(h.p1, h.p2);
    // Each pair is the new state and the one it replaces: pointer over, pressed, pressed with the
    // pointer outside, then normal. A press held outside keeps being tracked, so the release at
    // 80,80 still ends it.
    EXPECT_EQ(states, (std::vector<std::pair<uintptr_t, uintptr_t>>{{1, 0}, {3, 1}, {2, 3}, {0, 2}}));
    EXPECT_EQ(rig.d.desktop->GetCapture(), nullptr);
}

TEST(UIButton, AutoRepeatClicksOnTheClockWhileHeld)
{
    AutoClockSet(5'000'000);
    ButtonRig rig(BTN_AUTOREPEAT);
    const u32 t0 = rig.d.terminal.GetTime();
    rig.d.Input(MemInputKind::LeftDown, 45, 45);
    for (int ms = 0; ms < 2000; ms += 50) {
        AutoClockAdvance(50 * 1000);
        rig.d.Pump();
    }
    rig.d.Input(MemInputKind::LeftUp, 45, 45);
    rig.d.Pump();
    std::vector<u32> at;
    for (const Heard& h : rig.ear.Of(MSG_BUTTONCLICK))
        at.push_back(h.time - t0);
    // The first repeat comes 1000 ms after the press and the next ones 300 ms apart; the last
    // entry is the release at 2000, which clicks as well. The 50 ms steps divide both spans, so no
    // repeat is noticed late.
    EXPECT_EQ(at, (std::vector<u32>{1000, 1300, 1600, 1900, 2000}));

    // A press released before the first repeat clicks once; its repeat
    // message, still queued, is dropped.
    rig.ear.heard.clear();
    rig.Click();
    AutoClockAdvance(2000 * 1000);
    rig.d.Pump(2);
    EXPECT_EQ(rig.ear.Of(MSG_BUTTONCLICK).size(), 1u);
}

TEST(UIButton, DoubleClickIsReportedWithDblClick)
{
    // The double click event stands in for the second press. Without the style it acts as an
    // ordinary press and gives a second click; with it the pair gives one click and one double
    // click message.
    for (u32 style : {0u, BTN_DBLCLICK}) {
        ButtonRig rig(style);
        rig.d.Input(MemInputKind::LeftDown, 45, 45);
        rig.d.Input(MemInputKind::LeftUp, 45, 45);
        rig.d.Input(MemInputKind::LeftDoubleClick, 45, 45);
        rig.d.Input(MemInputKind::LeftUp, 45, 45);
        rig.d.Pump();
        EXPECT_EQ(rig.ear.Of(MSG_BUTTONCLICK).size(), style ? 1u : 2u);
        EXPECT_EQ(rig.ear.Of(MSG_BUTTONDBLCLICK).size(), style ? 1u : 0u);
    }
}

// A button tells its dialog of a click by a message, posted on the release.
// Where the dialog answers the click by opening a window over the button (a
// question), a child's double click is one click, also when a busy program
// takes the whole burst in one pass, before the message has run; where the
// click changes nothing there, the double click stays two clicks.
TEST(UIButton, ADoubleClickWhoseClickOpensAWindowOverTheButtonClicksOnce)
{
    struct Case {
        const char* what;
        bool opens;
        bool onePass;
        size_t clicks;
    };
    const Case cases[] = {
        {"opens, a pass for each event", true, false, 1},
        {"opens, the burst in one pass", true, true, 1},
        {"changes nothing, a pass for each event", false, false, 2},
        {"changes nothing, the burst in one pass", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoClockSet(5'000'000);
        ButtonRig rig(0);
        rig.ear.onHeard = [&](u32 code) {
            if (code == MSG_BUTTONCLICK && c.opens && rig.ear.Of(MSG_BUTTONCLICK).size() == 1)
                new Ear(&rig.ear, Rc(30, 30, 59, 59));
        };
        for (MemInputKind kind : {MemInputKind::LeftDown, MemInputKind::LeftUp, MemInputKind::LeftDoubleClick,
                                  MemInputKind::LeftUp}) {
            testsupport::MemInput in;
            in.kind = kind;
            in.x = in.y = 45;
            // Pushed straight into the terminal, so the events wait there until a Pump. In the
            // one-pass cases nothing runs before the Pump after the loop, which finds all four at
            // once.
            rig.d.terminal.Push(in);
            if (!c.onePass)
                rig.d.Pump();
            AutoClockAdvance(60'000);
        }
        AutoClockAdvance(1'000'000);
        rig.d.Pump();
        EXPECT_EQ(rig.ear.Of(MSG_BUTTONCLICK).size(), c.clicks);
        EXPECT_EQ(rig.d.desktop->GetCapture(), nullptr);
    }
}

TEST(UIButton, MoveToHeadComesInFront)
{
    ButtonRig rig(BTN_MOVETOHEAD);
    Ear* cover = new Ear(&rig.ear, Rc(0, 0, 1, 1));
    // The newer child has to be in front first, otherwise the check at the end would prove
    // nothing. A move within the button is enough to bring it forward.
    ASSERT_EQ(rig.ear.FirstChild(), cover);
    rig.d.Move(46, 46);
    EXPECT_EQ(rig.ear.FirstChild(), rig.button);
}

TEST(UIDialog, EscAndEnterPressTheirButtonsOnRelease)
{
    struct Case {
        u32 code;
        u16 key;
        u32 pressed;  // id of the button clicked, 0 none
    };
    // 0x201 is a press and 0x202 a release; the 0x8000 bit marks an event passed on by a control.
    // The release of Esc, 27, works with and without it, but Enter works only as a forwarded
    // release with key 0: a plain 0x202 with 13 presses nothing.
    const Case cases[] = {
        {0x201, 27, 0}, {0x8201, 27, 0}, {0x202, 27, 1}, {0x8202, 27, 1},
        {0x8202, 0, 2}, {0x202, 13, 0},  {0x203, 27, 0},
    };
    for (const Case& c : cases) {
        MemDesktop d(100, 100);
        CUIDialog dlg(d.desktop, nullptr, WS_VISIBLE);
        Ear* ear = new Ear(&dlg, Rc(0, 0, 1, 1), 9);
        new CUIButton(&dlg, nullptr, WS_VISIBLE, 1, 9);
        new CUIButton(&dlg, nullptr, WS_VISIBLE, 2, 9);
        auto* field = new CUIControl(&dlg, nullptr, WS_VISIBLE, 3, 0, nullptr);
        dlg.SetEscId(1);
        dlg.SetEnterId(2);
        dlg.InitControls();
        if (c.code & EV_FORWARDED)
            field->OnKey(c.code - EV_FORWARDED, c.key, 0);  // a control passes it on
        else
            dlg.OnKey(c.code, c.key, 0);
        d.Pump();
        const auto clicks = ear->Of(MSG_BUTTONCLICK);
        if (!c.pressed) {
            EXPECT_TRUE(clicks.empty()) << std::hex << c.code << " " << c.key;
        } else {
            ASSERT_EQ(clicks.size(), 1u) << std::hex << c.code << " " << c.key;
            EXPECT_EQ(clicks[0].p1, c.pressed);
        }
    }
    // A text control's Enter.
    MemDesktop d(100, 100);
    CUIDialog dlg(d.desktop, nullptr, WS_VISIBLE);
    Ear* ear = new Ear(&dlg, Rc(0, 0, 1, 1), 9);
    new CUIButton(&dlg, nullptr, WS_VISIBLE, 2, 9);
    dlg.SetEnterId(2);
    d.desktop->SendMessage(&dlg, MSG_TEXTENTER, 0, 0, 0);
    d.Pump();
    EXPECT_EQ(ear->Of(MSG_BUTTONCLICK).size(), 1u);
}

TEST(UIImageButton, DrawsTheImageCellOfItsStateAndRow)
{
    MemDesktop d(100, 100);
    Ear ear(d.desktop, Rc(0, 0, 99, 99));
    CBitmapImage image;
    // After release no smart pointer holds the bitmap, so its lifetime is left to the image. The
    // button takes its two rows from here, as its own SetImage gets only a map.
    ASSERT_EQ(image.SetBitmap(Strip(4, 2, 10, 10).release(), 4, 2, TRUE), ERR_NOERR);
    TRect r = Rc(50, 50, 59, 59);
    auto* b = new CUIImageButton(&ear, &r, WS_VISIBLE, 1, 0);
    ASSERT_EQ(b->SetImage(&image, "1234"), ERR_NOERR);
    EXPECT_EQ(b->GetRows(), 2);
    EXPECT_EQ(b->GetCellWidth(), 10);
    EXPECT_FALSE(b->HasStyle(WS_TRANSPARENT));
    EXPECT_TRUE(b->IsKindOf(CUIButton::s_ClassId)) << "it answers the button's record";
    b->SetRow(3, true);  // 3 modulo 2
    d.Move(55, 55);
    d.Pump();
    EXPECT_EQ(d.Screen(55, 55), 111u) << "column 1 (pointer over), row 1";
    d.Input(MemInputKind::LeftDown, 55, 55);
    d.Pump();
    EXPECT_EQ(d.Screen(55, 55), 131u);
    EXPECT_TRUE(b->HitTest(TPoint{55, 55})) << "no strip: every inside point";
}
