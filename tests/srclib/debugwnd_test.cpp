#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "srclib/core/memalloc.h"
#include "srclib/win/clipboard.h"
#include "srclib/win/debugwnd.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// Records the pixels set, in order.
struct PixelLog : CDC {
    void SetPixel(i16 x, i16 y, u32 pixel) override
    {
        log.push_back(std::to_string(x) + "," + std::to_string(y) + (pixel == 1 ? "a" : "b"));
    }
    std::vector<std::string> log;
};

}  // namespace

TEST(DottedRect, TheDotsRunClockwiseWithTheirPeriodCarriedRoundTheCorners)
{
    const std::vector<std::string> want = {"0,0a", "1,0b", "4,0a", "5,0b", "7,1a", "7,2b",
                                           "5,3a", "4,3b", "1,3a", "0,3b"};
    for (const TRect& r : {Rc(0, 0, 7, 3), Rc(7, 3, 0, 0)}) {
        PixelLog dc;
        DrawDottedRect(&dc, r, 0, 1, 2);
        EXPECT_EQ(dc.log, want);
    }
    // Phase 1: the top walk ends at 9, two past the corner, so the right
    // edge starts at 2; it ends at 6, three past, so the bottom starts at
    // 4; that ends at 0, so the left edge starts at its bottom.
    PixelLog dc;
    DrawDottedRect(&dc, Rc(0, 0, 7, 3), 1, 1, 2);
    EXPECT_EQ(dc.log, (std::vector<std::string>{"1,0a", "2,0b", "5,0a", "6,0b", "7,2a", "7,3b", "4,3a", "3,3b",
                                                "0,3a", "0,2b"}));
}

namespace {

// Six pixels a character, ten a line; remembers what it drew.
struct TestFont : CFont {
    i16 GetTextWidth(const char* text, i32 length) override
    {
        return static_cast<i16>(6 * (length < 0 ? std::strlen(text) : size_t(length)));
    }
    i16 GetHeight() override { return 10; }
    void DrawGlyphs(CDC*, i16, i16, const char* text, i32, const u32*, u32) override { drawn.push_back(text); }
    std::vector<std::string> drawn;
};

std::string Clip()
{
    char buf[140];
    return ClipboardGetText(buf, sizeof buf) ? buf : "(none)";
}

struct XYScene {
    XYScene()
    {
        AutoClockSet(1'000'000);
        TRect r = Rc(100, 100, 199, 199);
        other = new CWindow(d.desktop, &r, WS_VISIBLE);
        // The pointer is over the program, or the desktop takes the capture
        // back at once.
        d.Move(300, 300);
        xy = new CXYWindow(d.desktop, &font);
        alive = std::make_unique<CWindowRef>(d.desktop, xy);
        d.Pump();
    }
    MemDesktop d{640, 480};
    TestFont font;
    CWindow* other;
    CXYWindow* xy;
    std::unique_ptr<CWindowRef> alive;
};

}  // namespace

TEST(XYWindow, ASelectionDrawnWithTheMouseIsShownAndCopied)
{
    XYScene s;
    EXPECT_EQ(s.d.desktop->GetCapture(), s.xy);
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(5, 8);
    s.d.Input(MemInputKind::LeftUp, 5, 8);
    EXPECT_STREQ(s.xy->GetRectText(), "Rect: 5, 8, 10, 20 (6 x 13)");
    EXPECT_STREQ(s.xy->GetPosText(), "x, y: 5, 8");
    // The box is 20 wider than the longer text and 10 taller than two lines.
    EXPECT_EQ(RectWidth(s.xy->GetLabelBox()), 6 * 27 + 20);
    EXPECT_EQ(RectHeight(s.xy->GetLabelBox()), 30);
    s.d.Input(MemInputKind::Char, 0, 0, 'C');
    EXPECT_EQ(Clip(), "5, 8, 10, 20 (6 x 13)");

    // The dots march while a selection exists.
    EXPECT_EQ(s.xy->GetPhase(), 0);
    AutoClockAdvance(100'000);
    s.d.Pump();
    EXPECT_EQ(s.xy->GetPhase(), 1);

    // An arrow moves the whole selection; shift moves only its second corner.
    s.d.Input(MemInputKind::KeyDown, 0, 0, 39);
    EXPECT_STREQ(s.xy->GetRectText(), "Rect: 6, 8, 11, 20 (6 x 13)");
    s.d.Input(MemInputKind::KeyUp, 0, 0, 39);
    s.d.Input(MemInputKind::KeyDown, 0, 0, 0x10);
    s.d.Input(MemInputKind::KeyDown, 0, 0, 40);
    EXPECT_STREQ(s.xy->GetRectText(), "Rect: 6, 9, 11, 20 (6 x 12)") << "the corner that was drawn to";
}

// A creator's copy format is read over the six numbers, never handed to
// printf: a "%s" in it must not read a number as a pointer.
TEST(XYWindow, ACopyFormatOfTheCreatorsOwn)
{
    struct Case {
        const char* format;
        const char* copied;
    };
    const Case cases[] = {
        {XY_COPY_CORNER, "5 8"},
        {"%d,%d;%d,%d [%dx%d]", "5,8;10,20 [6x13]"},
        {"%d %d %d %d %d %d %d!", "5 8 10 20 6 13 !"},  // a seventh number is not there
        {"%.0s%i", "8"},
        {"%s|%x|%5d|%.3s|%%|%", "%s|%x|5|%.3s|%|%"},  // other conversions stand as written
    };
    XYScene s;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(5, 8);
    s.d.Input(MemInputKind::LeftUp, 5, 8);
    for (const Case& c : cases) {
        s.xy->m_pszCopyFormat = c.format;
        ClipboardPutText("(before)");
        s.d.Input(MemInputKind::Char, 0, 0, 'C');
        EXPECT_EQ(Clip(), c.copied) << c.format;
    }
}

TEST(XYWindow, ACtrlClickOnAWindowMakesItsCornerTheOrigin)
{
    XYScene s;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(5, 8);
    s.d.Input(MemInputKind::LeftUp, 5, 8);
    // Carry the label box over the other window, then Ctrl-click there.
    s.d.Input(MemInputKind::LeftDown, 5, 5);
    s.d.Move(150, 150);
    s.d.Input(MemInputKind::LeftUp, 150, 150);
    EXPECT_EQ(s.xy->GetLabelBox().left, 145);
    s.d.Input(MemInputKind::KeyDown, 0, 0, 0x11);
    s.d.Input(MemInputKind::LeftDown, 150, 150);
    s.d.Input(MemInputKind::LeftUp, 150, 150);
    EXPECT_STREQ(s.xy->GetRectText(), "Rect: -95, -92, -90, -80 (6 x 13)");
    // Copies stay in desktop coordinates.
    s.d.Input(MemInputKind::Char, 0, 0, 'c');
    EXPECT_EQ(Clip(), "5, 8, 10, 20 (6 x 13)");
}

TEST(XYWindow, CopyingWithoutASelectionAndClosing)
{
    XYScene s;
    s.d.Input(MemInputKind::Char, 0, 0, 'C');
    EXPECT_EQ(Clip(), "-1, -1, 0, 0 (2 x 2)");
    EXPECT_EQ(s.xy->GetRectText(), nullptr);
    // A press and release on one pixel leaves no selection.
    s.d.Input(MemInputKind::LeftDown, 300, 300);
    s.d.Input(MemInputKind::LeftUp, 300, 300);
    EXPECT_EQ(s.xy->GetRectText(), nullptr);
    s.d.Input(MemInputKind::KeyDown, 0, 0, 27);
    EXPECT_EQ(s.alive->Get(), nullptr) << "Escape closes";
    EXPECT_EQ(s.d.desktop->GetCapture(), nullptr);
}

TEST(MemWindow, OpensOnTheScreenShowsSignedCountersAndMoves)
{
    MemDesktop d(640, 480);
    TestFont font;
    g_ptMemWindowPos = {700, 100};
    auto* w = new CMemWindow(d.desktop, &font);
    EXPECT_EQ(w->Rect().left, 0);
    EXPECT_EQ(w->Rect().top, 100);
    EXPECT_EQ(w->Rect().right, 6 * 31);
    EXPECT_EQ(w->Rect().bottom, 100 + 200);

    const u32 limit = g_dwHLockedMemLimit;
    g_dwHLockedMemLimit = 0xFFFFFFFF;
    char text[64];
    CMemWindow::RowText(18, text, sizeof text);
    g_dwHLockedMemLimit = limit;
    EXPECT_STREQ(text, " HLocked Mem Limit: -1");
    for (int row : {0, 5, 10, 15, 19}) {
        CMemWindow::RowText(row, text, sizeof text);
        EXPECT_STREQ(text, "");
    }
    d.Pump(2);  // the first tick is due at once
    EXPECT_EQ(font.drawn.size(), 15u);

    d.Input(MemInputKind::LeftDown, 10, 110);
    d.Move(30, 150);
    d.Input(MemInputKind::LeftUp, 30, 150);
    EXPECT_EQ(w->Rect().left, 20);
    EXPECT_EQ(w->Rect().top, 140);
    EXPECT_EQ(g_ptMemWindowPos.x, 20);
    EXPECT_EQ(g_ptMemWindowPos.y, 140);
    g_ptMemWindowPos = {0, 0};
}

// The memory window keeps the pointer while the child drags it: it follows
// all the way, in however many small steps and however long the drag takes.
TEST(MemWindow, FollowsADragInSmallStepsAllTheWay)
{
    struct Case {
        const char* what;
        int step;    // pixels per move, right and down
        u32 stepMs;  // between moves
    };
    const Case cases[] = {
        {"200 px in 2 px steps", 2, 10},
        {"200 px in 1 px steps at once", 1, 0},
        {"200 px in 5 px steps, slowly", 5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoClockSet(5'000'000);
        MemDesktop d(640, 480);
        TestFont font;
        g_ptMemWindowPos = {0, 100};
        auto* w = new CMemWindow(d.desktop, &font);
        d.Pump(2);
        d.Input(MemInputKind::LeftDown, 10, 110);
        for (int i = c.step; i <= 200; i += c.step) {
            AutoClockAdvance(c.stepMs * 1000);
            d.Move(10 + i, 110 + i / 2);
        }
        d.Input(MemInputKind::LeftUp, 210, 210);
        EXPECT_EQ(w->Rect().left, 200);
        EXPECT_EQ(w->Rect().top, 200);
        EXPECT_EQ(d.desktop->GetCapture(), nullptr);
        g_ptMemWindowPos = {0, 0};
    }
}
