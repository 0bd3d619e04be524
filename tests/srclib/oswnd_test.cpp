// The display and OS window base behaviour, through the memory display.
#include <gtest/gtest.h>

#include <vector>

#include "platform/automation.h"
#include "srclib/win/desktop.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::CMemOSWindow;
using testsupport::CMemTerminal;
using testsupport::MemDesktop;
using testsupport::Rc;
using testsupport::RectText;

namespace {

// Every event the queue's hooks see, by code.
std::vector<TMessage> g_seen;
// Returning 1 passes the event on, so watching does not change how it is handled.
u32 Watch(TMessage* m, uintptr_t*)
{
    g_seen.push_back(*m);
    return 1;
}
size_t Seen(u32 code)
{
    size_t n = 0;
    for (const TMessage& m : g_seen)
        n += m.dwCode == code;
    return n;
}

struct Display {
    Display()
    {
        // g_seen outlives each test, so it has to be emptied before the queue can report anything.
        g_seen.clear();
        // Hooked before the window exists, so events of its creation would be seen as well; tests
        // that count events clear g_seen just before the step they measure.
        queue.AddHook(Watch, 0);
        window = static_cast<CMemOSWindow*>(terminal.CreateWindow());
        window->m_bFullScreen = 0;
    }
    ~Display() { AutoReset(); }
    // Declared before the terminal, which takes its address: members are built in this order and
    // destroyed in reverse, so the queue outlives the terminal.
    CDesktopQueue queue{100, 10};
    CMemTerminal terminal{&queue};
    CMemOSWindow* window;
};

}  // namespace

TEST(OSEvents, PointsAndPaintAreasPackTheirOwnWays)
{
    // y takes the high half and x the low half: -2 is 0xFFFE in 16 bits and 3 is 0x0003. Unpacking
    // has to extend the sign again, or y would read as 65534.
    EXPECT_EQ(PackPoint(3, -2), 0xFFFE0003u);
    const TPoint p = UnpackPoint(0xFFFE0003u);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -2);
    u32 p1, p2;
    PackPaintRect(Rc(1, 2, 639, 479), &p1, &p2);
    EXPECT_EQ(p1, (1u << 16) | 2u) << "x in the high half";
    EXPECT_EQ(p2, (639u << 16) | 479u);
    EXPECT_TRUE(EqualRect(UnpackPaintRect(p1, p2), Rc(1, 2, 639, 479)));
}

TEST(OSEvents, ARecordIsOnlyFilledAndWithoutOneTheEventIsProcessed)
{
    Display d;
    TMessage m{};
    // The counter is global and may have been moved by other tests, so only differences from this
    // value are checked.
    const u32 before = g_dwEventSeq;
    // With a record given the event is written into it and goes no further, which is why the hook
    // sees nothing.
    d.terminal.SendEvent(0x300, 5, 6, &m);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(m.wKind, MSGKIND_EVENT);
    EXPECT_EQ(m.wClass, MSGCLASS_DISPLAY);
    EXPECT_EQ(m.dwSender, reinterpret_cast<uintptr_t>(&d.terminal));
    EXPECT_EQ(m.dwParam1, 5u);
    EXPECT_EQ(m.dwParam2, 6u);
    EXPECT_EQ(m.dwSeq, before + 1);

    d.window->SendEvent(EV_CLOSE, 0, 0);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].wClass, MSGCLASS_OSWINDOW);
    // Cast to the base first, because the sender word is the COSWindow address, which need not
    // equal the address of the derived object.
    EXPECT_EQ(g_seen[0].dwSender, reinterpret_cast<uintptr_t>(static_cast<COSWindow*>(d.window)));
    EXPECT_EQ(g_seen[0].dwSeq, before + 2) << "one counter for display and window events";
}

TEST(OSDisplay, FindModeTakesTheLastExactSizeElseTheFirstLarger)
{
    CMemTerminal t(nullptr);
    // Modes are numbered from 1, and the size 640 x 480 in PF_8 appears twice, as 2 and 5.
    t.SetModes({{800, 600, PF_8}, {640, 480, PF_8}, {1024, 768, PF_8}, {640, 480, PF_32}, {640, 480, PF_8}}, 1);
    struct Case {
        i16 w, h, f, expect;
    };
    const Case cases[] = {
        {640, 480, PF_8, 5}, {700, 500, PF_8, 1}, {640, 480, PF_32, 4}, {1280, 1024, PF_8, -1}, {320, 200, PF_555, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindOSDisplayMode(&t, c.w, c.h, c.f), c.expect) << c.w << "x" << c.h << " format " << c.f;
    t.SetModes({{800, 600, PF_8}, {640, 480, PF_8}, {1024, 768, PF_8}}, 1);
    // The exact size at 2 wins although the larger mode 1 comes before it.
    EXPECT_EQ(FindOSDisplayMode(&t, 640, 480, PF_8), 2);
    EXPECT_EQ(FindOSDisplayMode(&t, 700, 500, PF_8), 1);
}

TEST(OSWindow, PlacementTellsOnlyAChangedDrawingArea)
{
    Display d;
    // Right and bottom edges are included, so this area is 100 x 50.
    TRect r = Rc(0, 0, 99, 49);
    d.window->SetPlacement(&r, true);
    ASSERT_EQ(d.window->SetBackBuffer(PF_8), ERR_NOERR);
    // Drops the events of the first placement and of the buffer, so the counts below belong to the
    // repeated and the changed placement alone.
    g_seen.clear();
    d.window->SetPlacement(&r, true);
    EXPECT_EQ(Seen(EV_PLACEMENT), 0u);
    r = Rc(0, 0, 119, 59);
    d.window->SetPlacement(&r, true);
    EXPECT_EQ(Seen(EV_PLACEMENT), 1u);
    // The back buffer is re-made with the area: edges 0 to 119 give 120 columns.
    EXPECT_EQ(d.window->m_pBackBuffer->GetWidth(), 120);
    EXPECT_EQ(d.window->m_pBackBuffer->GetHeight(), 60);
    TRect got;
    d.window->GetRect(&got, true);
    EXPECT_TRUE(EqualRect(got, Rc(0, 0, 119, 59)));
}

TEST(OSWindow, BackBufferFollowsTheAskedFormatAndKeepsItsPalette)
{
    Display d;
    d.terminal.SetModes({{640, 480, PF_565}}, 1);
    TRect r = Rc(0, 0, 31, 15);
    d.window->SetPlacement(&r, true);
    ASSERT_EQ(d.window->SetBackBuffer(-1), ERR_NOERR);
    EXPECT_EQ(d.window->m_pBackBuffer->GetFormat(), PF_565) << "the display's format";

    ASSERT_EQ(d.window->SetBackBuffer(PF_8), ERR_NOERR);
    CPalette* pal = d.window->m_pBackBuffer->GetPalette();
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->GetCount(), 256u);
    // The fields run blue, green, red, so the third value makes this red.
    const TColorRec red{0, 0, 255, 0};
    pal->SetEntry(7, &red);
    r = Rc(0, 0, 63, 31);
    d.window->SetPlacement(&r, true);
    ASSERT_EQ(d.window->m_pBackBuffer->GetWidth(), 64);
    TColorRec got{};
    // Fetched again, because pal came from the buffer that the new placement replaced.
    d.window->m_pBackBuffer->GetPalette()->GetEntry(7, &got);
    EXPECT_TRUE(EqualColor(got, red)) << "re-made with the palette it had";

    // With included edges, a right edge of -1 means width 0.
    r = Rc(0, 0, -1, -1);
    d.window->SetPlacement(&r, true);
    EXPECT_EQ(d.window->m_pBackBuffer->GetWidth(), 1) << "an empty area gets a 1 x 1 buffer";
    // Format 0 asks for no back buffer, and success here means that the old one is gone.
    EXPECT_EQ(d.window->SetBackBuffer(0), ERR_NOERR);
    EXPECT_EQ(d.window->m_pBackBuffer, nullptr);
}

TEST(OSWindow, VisibleRectsKeepNoListWhenAllIsVisible)
{
    Display d;
    TRect area = Rc(0, 0, 99, 49);
    d.window->SetPlacement(&area, true);
    struct Case {
        const char* what;
        std::vector<TRect> rects;
        int expectCount;  // 0: no list
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"exactly the drawing area", {Rc(0, 0, 99, 49)}, 0},
        {"the area in two halves", {Rc(0, 0, 49, 49), Rc(50, 0, 99, 49)}, 0},
        {"two separate parts", {Rc(0, 0, 9, 9), Rc(50, 0, 59, 9)}, 2},
        {"only empty ones", {Rc(5, 5, 4, 4)}, 0},
    };
    for (const Case& c : cases) {
        std::vector<TRect> rects = c.rects;
        // The two halves meet without a gap, 49 next to 50, and so count as the whole area. The
        // rectangle from 5 to 4 is empty, and a list holding only that one is treated like no
        // list.
        EXPECT_EQ(d.window->SetVisibleRects(rects.data(), static_cast<i16>(rects.size())), ERR_NOERR) << c.what;
        EXPECT_EQ(d.window->m_nVisibleRects, c.expectCount) << c.what;
        EXPECT_EQ(d.window->m_pVisibleRects != nullptr, c.expectCount != 0) << c.what;
    }
}

TEST(OSWindow, PaletteCopiesAreCutToBothPalettes)
{
    Display d;
    TRect area = Rc(0, 0, 15, 15);
    d.window->SetPlacement(&area, true);
    ASSERT_EQ(d.window->SetBackBuffer(PF_8), ERR_NOERR);
    CPalette* dst = d.window->m_pBackBuffer->GetPalette();
    CPalette src;
    src.SetSize(10);
    for (u32 i = 0; i < 10; ++i) {
        // The first field is blue, so source entry i carries i + 1 and each copied entry shows
        // where it came from.
        const TColorRec c{static_cast<u8>(i + 1), 0, 0, 0};
        src.SetEntry(i, &c);
    }
    // Built first so that there is a table to lose; otherwise the check for a dropped table would
    // prove nothing.
    ASSERT_EQ(dst->BuildInverseTable(), ERR_NOERR);
    g_seen.clear();
    // Through the base: the memory window's own SetPalette always copies all.
    EXPECT_EQ(d.window->COSWindow::SetPalette(&src, 250, 2, -1), ERR_NOERR);
    EXPECT_EQ(Seen(EV_PALETTECHANGED), 1u);
    TColorRec c{};
    for (u32 i = 250; i < 256; ++i) {
        dst->GetEntry(i, &c);
        // Entry 250 receives source entry 2, whose blue is 3, and entry 255 receives source entry
        // 7 with blue 8.
        EXPECT_EQ(c.blue, i - 250 + 3) << i << ": min(256 - 250, 10 - 2) = 6 entries";
    }
    dst->GetEntry(249, &c);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(dst->m_hInverse, 0u) << "tables of the old colours are dropped";

    // Start 256 lies just past the target's last entry, and in the next call start 10 just past
    // the source's; both are refused rather than cut to nothing.
    EXPECT_EQ(d.window->COSWindow::SetPalette(&src, 256, 0, 1), BADPARAMS);
    EXPECT_EQ(d.window->COSWindow::SetPalette(&src, 0, 10, 1), BADPARAMS);
    g_seen.clear();
    // No palette is not an error, but as no colour changes, no event may be sent.
    EXPECT_EQ(d.window->COSWindow::SetPalette(nullptr, 0, 0, -1), ERR_NOERR);
    EXPECT_EQ(Seen(EV_PALETTECHANGED), 0u);
}

TEST(OSWindow, MousePositionIsGivenEvenOverAnotherWindow)
{
    Display d;
    TRect area = Rc(0, 0, 99, 49);
    d.window->SetPlacement(&area, true);
    d.window->Create();
    auto* other = static_cast<CMemOSWindow*>(d.terminal.CreateWindow());
    other->m_bFullScreen = 0;
    TRect away = Rc(200, 0, 299, 49);
    other->SetPlacement(&away, false);
    other->Create();

    // The position is local to the other window, whose left edge is at 200, so the screen position
    // is 210, 5.
    d.terminal.Push(testsupport::MemInput{testsupport::MemInputKind::MouseMove, other->m_nNumber, 10, 5, 0});
    d.terminal.Pump();
    TPoint pt{};
    // False says that the pointer is outside this window, yet the point is still filled in,
    // relative to this window at the origin.
    EXPECT_FALSE(d.window->GetMousePos(&pt));
    EXPECT_EQ(pt.x, 210);
    EXPECT_EQ(pt.y, 5);
    EXPECT_TRUE(other->GetMousePos(&pt));
    EXPECT_EQ(pt.x, 10);
}

// A 64 x 48 window with an 8-bit back buffer whose pixels are base plus a
// diagonal ramp; made shown with base 0.
struct PresentWindow : Display {
    // False means there is no back buffer to paint or present, so a test has to stop there.
    bool Make()
    {
        TRect area = Rc(0, 0, 63, 47);
        window->SetPlacement(&area, true);
        if (window->SetBackBuffer(PF_8) != ERR_NOERR)
            return false;
        Paint(0);
        window->Create();
        return true;
    }
    void Paint(u32 base)
    {
        for (i16 y = 0; y < 48; ++y)
            for (i16 x = 0; x < 64; ++x)
                window->m_pBackBuffer->SetPixel(x, y, base | (static_cast<u32>(x + y) & 0x7F));
    }
    // Presents the back buffer painted with 0x80 through the rectangles and
    // checks every screen pixel: the painted value inside a rectangle where
    // shown(x, y) holds, the earlier picture elsewhere. Answers how many
    // pixels were presented.
    template <class Shown>
    int PresentAndCheck(const std::vector<TRect>& dirty, Shown shown)
    {
        // The whole buffer changes, although only the rectangles are presented; anything copied
        // outside them therefore shows up as a wrong pixel.
        Paint(0x80);
        CDC* dc = window->GetDC(true);
        EXPECT_NE(dc, nullptr);
        if (!dc)
            return 0;
        // The release is what presents, limited to the rectangles handed over.
        window->ReleaseDC(dc, dirty.data(), static_cast<i16>(dirty.size()));
        int presented = 0;
        for (i16 y = 0; y < 48; ++y) {
            for (i16 x = 0; x < 64; ++x) {
                bool inDirty = false;
                for (const TRect& r : dirty)
                    inDirty |= PtInRect(r, TPoint{x, y});
                // Overlapping rectangles still count a pixel once, since only membership in one of
                // them matters.
                const bool in = inDirty && shown(x, y);
                const u32 expect = (in ? 0x80u : 0u) + ((x + y) & 0x7F);
                if (window->ScreenPixel(x, y) != expect) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << window->ScreenPixel(x, y) << ", not "
                                  << expect;
                    // Stops at the first wrong pixel, so one fault does not report thousands; the
                    // failure is already recorded.
                    return presented;
                }
                presented += in;
            }
        }
        return presented;
    }
};

TEST(OSWindow, PresentingCopiesEveryVisiblePieceOfEveryRectangle)
{
    // Fifty 16 x 16 rectangles over a checkerboard of 4 x 4 visible cells
    // make far more pieces than one list holds: all must still be shown.
    PresentWindow d;
    ASSERT_TRUE(d.Make());
    ASSERT_EQ(d.window->ScreenPixel(10, 10), 20u);

    std::vector<TRect> visible;
    for (int cy = 0; cy < 12; ++cy)
        for (int cx = 0; cx < 16; ++cx)
            if ((cx + cy) % 2 == 0)
                visible.push_back(Rc(cx * 4, cy * 4, cx * 4 + 3, cy * 4 + 3));
    ASSERT_EQ(d.window->SetVisibleRects(visible.data(), static_cast<i16>(visible.size())), ERR_NOERR);

    std::vector<TRect> dirty;
    // The offsets stay below 48 and 32, so with 15 added the rectangles end by column 62 and row
    // 46, inside the window.
    for (int i = 0; i < 50; ++i)
        dirty.push_back(Rc((i * 7) % 48, (i * 5) % 32, (i * 7) % 48 + 15, (i * 5) % 32 + 15));
    // The lower bound keeps the test from passing with almost nothing presented; the 96 visible
    // cells hold 1536 pixels in all.
    EXPECT_GT(d.PresentAndCheck(dirty, [](i16 x, i16 y) { return ((x / 4) + (y / 4)) % 2 == 0; }), 600);
}

TEST(OSWindow, PresentingWithoutAVisibleListCopiesEveryRectangleHoweverManyPiecesTheyMake)
{
    // Two hundred overlapping rectangles cut one another into more pieces
    // than one list holds: every pixel of each must reach the screen, and
    // nothing outside them.
    PresentWindow d;
    ASSERT_TRUE(d.Make());
    std::vector<TRect> dirty;
    for (int i = 0; i < 200; ++i) {
        // At most 49 + 13 = 62 across and 35 + 10 = 45 down, so no rectangle needs clipping at the
        // window's edge.
        const i16 x = static_cast<i16>((i * 13) % 50), y = static_cast<i16>((i * 7) % 36);
        dirty.push_back(Rc(x, y, static_cast<i16>(x + 3 + i % 11), static_cast<i16>(y + 2 + i % 9)));
    }
    EXPECT_GT(d.PresentAndCheck(dirty, [](i16, i16) { return true; }), 1000);
}

TEST(OSWindow, PresentingTouchingRectanglesAsBandsShowsExactlyTheirPixels)
{
    // What the desktop hands over when things move: a window's new place
    // with the strips its old place left beside it, neighbours that overlap
    // or meet at a corner, and rectangles apart; each case on a fresh
    // screen, every pixel of the union shown and none outside it.
    const std::vector<std::vector<TRect>> cases = {
        // Moved by (3, 2): the left and top strips of the old place, then the new place.
        {Rc(10, 10, 12, 29), Rc(13, 10, 29, 11), Rc(13, 12, 32, 31)},
        // Moved by (-1, -2): right and bottom strips, the new place first.
        {Rc(20, 5, 35, 20), Rc(36, 7, 36, 22), Rc(21, 21, 35, 22)},
        // Two groups of overlapping places and one apart; a corner meeting
        // joins a group, an empty rectangle is nothing.
        {Rc(0, 0, 9, 9), Rc(5, 5, 14, 14), Rc(15, 15, 20, 20), Rc(40, 30, 50, 40), Rc(45, 20, 60, 35),
         Rc(30, 0, 29, 5), Rc(62, 46, 63, 47)},
        // The same area twice and one rectangle inside another.
        {Rc(4, 4, 20, 20), Rc(4, 4, 20, 20), Rc(8, 8, 10, 10)},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(::testing::Message() << "case " << c);
        PresentWindow d;
        ASSERT_TRUE(d.Make());
        // Counts the union pixel by pixel, independently of the code that presents: in the last
        // case the repeated and inner rectangles add nothing to 17 * 17 = 289.
        int area = 0;
        for (i16 y = 0; y < 48; ++y)
            for (i16 x = 0; x < 64; ++x) {
                bool in = false;
                for (const TRect& r : cases[c])
                    in |= PtInRect(r, TPoint{x, y});
                area += in;
            }
        EXPECT_EQ(d.PresentAndCheck(cases[c], [](i16, i16) { return true; }), area);
    }
}

TEST(OSDisplay, AnIdleHandlerMayDestroyOtherWindows)
{
    // Static, because a member function of a local struct cannot use the ordinary variables of the
    // enclosing function.
    static CMemTerminal* s_terminal;
    static COSWindow* s_victim;
    static int s_idles;
    struct Hooks {
        static u32 KillOnIdle(TMessage* m, uintptr_t*)
        {
            if (m->dwCode == EV_IDLE) {
                ++s_idles;
                // The victim does not destroy itself: only an idle event from another window
                // triggers it, and clearing the pointer makes it happen once.
                if (s_victim && m->dwSender != reinterpret_cast<uintptr_t>(s_victim)) {
                    s_terminal->DestroyWindow(s_victim);
                    s_victim = nullptr;
                }
            }
            return 1;
        }
    };
    CDesktopQueue queue(100, 10);
    CMemTerminal terminal(&queue);
    queue.AddHook(Hooks::KillOnIdle, 0);
    s_terminal = &terminal;
    COSWindow* first = terminal.CreateWindow();
    s_victim = terminal.CreateWindow();  // the head of the list: idles first
    COSWindow* third = terminal.CreateWindow();
    (void)first;
    s_idles = 0;
    // The third window idles and destroys the second, so the walk over the windows must not
    // continue into the destroyed one but still has to reach the first.
    EXPECT_EQ(terminal.Pump(), 1);
    // The newest idles first and destroys the next one; the oldest still idles.
    EXPECT_EQ(s_idles, 2);
    EXPECT_TRUE(terminal.HasWindow(third));
    EXPECT_TRUE(terminal.HasWindow(first));
    // Windows are numbered in the order of creation, so 2 was the victim.
    EXPECT_EQ(terminal.FindWindow(2), nullptr);
    s_idles = 0;
    terminal.Pump();
    EXPECT_EQ(s_idles, 2);
}

TEST(OSDisplay, DeletingAnOSWindowDeletesItsDesktopAndCancelsItsMessages)
{
    MemDesktop d;
    CWindow* w = new CWindow(d.desktop, nullptr, WS_VISIBLE);
    // The delay keeps both messages waiting in the queue when the OS window goes.
    w->PostMessage(w, 1, 0, 0, 1000);
    d.desktop->PostMessage(d.desktop, 2, 0, 0, 1000);
    ASSERT_EQ(d.queue.GetCount(), 2u);
    d.terminal.DestroyWindow(d.window);
    EXPECT_FALSE(d.DesktopAlive());
    // Positions run from 1 to the count, and cancelled messages remain in the queue, so each one
    // can be inspected.
    for (u32 i = 1; i <= d.queue.GetCount(); ++i)
        EXPECT_EQ(d.queue.GetAt(i)->wKind, MSGKIND_CANCELLED);
    // Moves the clock on so that the pump can come upon the cancelled messages after their targets
    // are gone.
    AutoClockAdvance(2'000'000);
    d.terminal.Pump();
}

TEST(OSDisplay, QuitEndsTheNextPump)
{
    CDesktopQueue queue(10, 2);
    CMemTerminal t(&queue);
    EXPECT_EQ(t.Pump(), 1);
    t.Quit();
    // The request is used up by this one pump, and the next answers 1 again.
    EXPECT_EQ(t.Pump(), 0);
    EXPECT_EQ(t.Pump(), 1);
}

TEST(OSWindow, EveryPresentationIsRecordedWhileCapturing)
{
    MemDesktop d(8, 4);
    d.terminal.CaptureFrames(true);
    d.desktop->SetBackground(9);
    d.desktop->Invalidate(nullptr, false);
    d.Pump();
    // Counts together with the check for one frame: a frame is recorded per presentation, not per
    // pump.
    d.Pump();  // nothing dirty: nothing presented
    const std::vector<testsupport::MemFrame> frames = d.terminal.Frames();
    ASSERT_EQ(frames.size(), 1u);
    const testsupport::MemFrame& f = frames[0];
    EXPECT_EQ(f.window, d.number);
    EXPECT_EQ(f.width, 8);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(f.format, PF_8);
    // All 8 * 4 = 32 pixels carry the background, one byte each in PF_8.
    EXPECT_EQ(f.pixels, std::vector<u8>(32, 9));
    ASSERT_EQ(f.palette.size(), 256u);
    EXPECT_EQ(f.palette[9].red, 9) << "the grey ramp the window shows";
    // Ends recording but keeps the frame already taken, so the count stays at 1 although the
    // desktop is painted again.
    d.terminal.CaptureFrames(false);
    d.desktop->Invalidate(nullptr, false);
    d.Pump();
    EXPECT_EQ(d.terminal.Frames().size(), 1u);
}
