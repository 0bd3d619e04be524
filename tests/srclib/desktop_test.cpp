// The desktop through the memory display: dirty rectangles, input routing,
// messages, redraw compared with a composite made here, and windows deleted
// while their events are delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "srclib/gfx/memdc.h"
#include "srclib/win/desktop.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::Rc;
using testsupport::RectText;

namespace {

std::vector<std::string> Dirty(CDesktop* d)
{
    std::vector<std::string> out;
    for (i16 i = 0; i < d->GetDirtyCount(); ++i)
        out.push_back(RectText(d->GetDirtyRects()[i]));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Sorted(std::vector<TRect> rects)
{
    std::vector<std::string> out;
    for (const TRect& r : rects)
        out.push_back(RectText(r));
    std::sort(out.begin(), out.end());
    return out;
}

// A window that fills its area with one pixel value and writes what reaches
// it into a shared log; a test can hang actions on its events.
struct Probe : CWindow {
    Probe(CWindow* parent, const TRect& r, std::string name, std::vector<std::string>* log, u32 fill = 0,
          u32 style = WS_VISIBLE)
        : CWindow(parent, &r, style), name(std::move(name)), log(log), fill(fill)
    {
    }
    ~Probe() override
    {
        if (gone)
            *gone = true;
    }

    void Draw(CDC* dc, const TRect* clip) override
    {
        if (fill)
            dc->FillRect(clip, fill);
    }
    void OnMouse(u32 code, const TPoint& pt) override
    {
        if (log && (code != EV_MOUSEMOVE || logMoves))
            log->push_back(name + ":m" + std::to_string(code) + "@" + std::to_string(pt.x) + "," +
                           std::to_string(pt.y));
        if (onMouse)
            onMouse(code);
    }
    void OnKey(u32 code, u16 key, u16 ch) override
    {
        if (log)
            log->push_back(name + ":k" + std::to_string(code) + "/" + std::to_string(key) + "/" + std::to_string(ch));
        if (onKey)
            onKey(code);
    }
    uintptr_t HandleMessage(TMessage* msg) override
    {
        if (log)
            log->push_back(name + ":msg" + std::to_string(msg->dwCode) + "/" + std::to_string(msg->dwParam1));
        if (onMessage)
            return onMessage(msg);
        return 0;
    }
    u32 GetId() override { return id; }
    u64 ContentAt(const TPoint&) override { return content; }

    std::string name;
    std::vector<std::string>* log;
    u32 fill;
    u32 id = 0;
    u64 content = 0;
    bool logMoves = false;
    bool* gone = nullptr;
    std::function<void(u32)> onMouse;
    std::function<void(u32)> onKey;
    std::function<uintptr_t(TMessage*)> onMessage;
};

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.find(part) != std::string::npos)
            out.push_back(s);
    return out;
}

}  // namespace

// ---- Dirty rectangles -----------------------------------------------------------

TEST(DesktopDirty, MergesOnlyWhenTheUnionIsSmallerThanTheSum)
{
    struct Case {
        const char* what;
        std::vector<TRect> add;
        std::vector<TRect> expect;
    };
    const Case cases[] = {
        {"overlapping a lot", {Rc(0, 0, 9, 9), Rc(2, 2, 11, 11)}, {Rc(0, 0, 11, 11)}},
        {"union 225 is not below 200", {Rc(0, 0, 9, 9), Rc(5, 5, 14, 14)}, {Rc(0, 0, 9, 9), Rc(5, 5, 14, 14)}},
        {"touching side by side", {Rc(0, 0, 9, 9), Rc(10, 0, 19, 9)}, {Rc(0, 0, 9, 9), Rc(10, 0, 19, 9)}},
        {"inside another", {Rc(0, 0, 19, 19), Rc(5, 5, 6, 6)}, {Rc(0, 0, 19, 19)}},
        {"a merge that makes room for a second merge",
         {Rc(0, 0, 9, 9), Rc(20, 0, 29, 9), Rc(8, 0, 21, 9)},
         {Rc(0, 0, 29, 9)}},
    };
    for (const Case& c : cases) {
        MemDesktop d(100, 100);
        d.desktop->DiscardDirty();
        for (const TRect& r : c.add)
            d.desktop->AddDirtyRect(&r, nullptr, false);
        EXPECT_EQ(Dirty(d.desktop), Sorted(c.expect)) << c.what;
    }
}

TEST(DesktopDirty, AFullListUnitesTheNewRectangleWithItsLastEntry)
{
    MemDesktop d(400, 100);
    auto fill50 = [&] {
        d.desktop->DiscardDirty();
        for (int i = 0; i < 50; ++i) {
            const TRect r = Rc(4 * i, 0, 4 * i, 0);
            d.desktop->AddDirtyRect(&r, nullptr, false);
        }
        ASSERT_EQ(d.desktop->GetDirtyCount(), 50);
    };

    // The united entry is compared again and swallows the others.
    fill50();
    TRect far = Rc(0, 10, 0, 10);
    d.desktop->AddDirtyRect(&far, nullptr, false);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(0, 0, 196, 10)}));

    // United with the last entry only; it overlaps no other.
    fill50();
    far = Rc(300, 0, 300, 0);
    d.desktop->AddDirtyRect(&far, nullptr, false);
    EXPECT_EQ(d.desktop->GetDirtyCount(), 50);
    std::vector<std::string> got = Dirty(d.desktop);
    EXPECT_NE(std::find(got.begin(), got.end(), RectText(Rc(196, 0, 300, 0))), got.end());

    // However many come, never more than 50.
    for (int i = 0; i < 200; ++i) {
        const TRect r = Rc(2 * i, 50 + (i % 7) * 3, 2 * i, 50 + (i % 7) * 3);
        d.desktop->AddDirtyRect(&r, nullptr, false);
        ASSERT_LE(d.desktop->GetDirtyCount(), 50);
    }
}

// The list in its own order against the rule as written: each new
// rectangle is compared with the entries from the first on and merged with
// the first whose union is smaller than the sum (that entry's place taken by
// the last), and again from the first, until none merges; a full list unites
// it with its last entry. Random rectangles of every size and count, so that
// the lists pass through odd and even lengths.
TEST(DesktopDirty, TheListFollowsTheMergeRuleEntryByEntry)
{
    auto area = [](const TRect& r) { return i64(r.right - r.left + 1) * (r.bottom - r.top + 1); };
    auto add = [&](std::vector<TRect>& list, TRect r) {
        for (;;) {
            for (size_t i = 0; i < list.size(); ++i) {
                const TRect& e = list[i];
                if (e.left > r.right || e.right < r.left || e.top > r.bottom || e.bottom < r.top)
                    continue;
                TRect u;
                UnionRect(&u, e, r);
                if (area(u) < area(e) + area(r)) {
                    list[i] = list.back();
                    list.pop_back();
                    r = u;
                    i = size_t(-1);
                }
            }
            if (list.size() < 50)
                break;
            TRect u;
            UnionRect(&u, list.back(), r);
            list.pop_back();
            r = u;
        }
        list.push_back(r);
    };
    MemDesktop d(640, 480);
    u32 seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<u32>(n));
    };
    for (int round = 0; round < 40; ++round) {
        d.desktop->DiscardDirty();
        std::vector<TRect> model;
        const int size = 4 + round * 8;
        for (int k = 0; k < 120; ++k) {
            const int x = next(640 - size), y = next(480 - size);
            const TRect r = Rc(x, y, x + next(size), y + next(size));
            d.desktop->AddDirtyRect(&r, nullptr, false);
            add(model, r);
            ASSERT_EQ(d.desktop->GetDirtyCount(), static_cast<i16>(model.size())) << round << " " << k;
            for (size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(RectText(d.desktop->GetDirtyRects()[i]), RectText(model[i])) << round << " " << k << " " << i;
        }
    }
}

TEST(DesktopDirty, WindowsInFrontTrimTheArea)
{
    struct Case {
        const char* what;
        TRect front;       // a sibling in front of A = (10, 10, 109, 109)
        u32 frontStyle;
        bool trimDesktop;  // desktop style 0x100
        std::vector<TRect> expect;
    };
    const Case cases[] = {
        {"covers the bottom part", Rc(10, 60, 109, 159), WS_VISIBLE, true, {Rc(10, 10, 109, 60)}},
        {"covers the right part", Rc(60, 10, 159, 109), WS_VISIBLE, true, {Rc(10, 10, 60, 109)}},
        {"covers the top part", Rc(0, 0, 119, 50), WS_VISIBLE, true, {Rc(10, 50, 109, 109)}},
        {"transparent", Rc(10, 60, 109, 159), WS_VISIBLE | WS_TRANSPARENT, true, {Rc(10, 10, 109, 109)}},
        {"hidden", Rc(10, 60, 109, 159), 0, true, {Rc(10, 10, 109, 109)}},
        {"narrower than the area", Rc(20, 60, 99, 159), WS_VISIBLE, true, {Rc(10, 10, 109, 109)}},
        {"desktop does not trim", Rc(10, 60, 109, 159), WS_VISIBLE, false, {Rc(10, 10, 109, 109)}},
    };
    for (const Case& c : cases) {
        MemDesktop d(200, 200);
        if (!c.trimDesktop)
            d.desktop->ModifyStyle(0, DS_TRIMDIRTY, false);
        Probe a(d.desktop, Rc(10, 10, 109, 109), "A", nullptr);
        Probe front(d.desktop, c.front, "F", nullptr, 0, c.frontStyle);
        d.desktop->DiscardDirty();
        a.Invalidate(nullptr, false);
        EXPECT_EQ(Dirty(d.desktop), Sorted(c.expect)) << c.what;
    }
}

TEST(DesktopDirty, AnAreaHiddenBehindAnOpaqueWindowIsNotRepainted)
{
    MemDesktop d(200, 200);
    Probe a(d.desktop, Rc(40, 40, 59, 59), "A", nullptr);
    Probe cover(d.desktop, Rc(20, 20, 119, 119), "C", nullptr);
    d.desktop->DiscardDirty();
    a.Invalidate(nullptr, false);
    // At most a line along the cover's border remains, nothing of its inside.
    i64 area = 0;
    for (i16 i = 0; i < d.desktop->GetDirtyCount(); ++i) {
        const TRect& r = d.desktop->GetDirtyRects()[i];
        area += RectArea(r);
        TRect inner = Rc(21, 21, 118, 118), both;
        EXPECT_FALSE(IntersectRect(&both, r, inner)) << RectText(r);
    }
    EXPECT_LE(area, 20);
}

TEST(DesktopDirty, OwnChildrenTrimOnlyWhenAskedWithTheWindow)
{
    MemDesktop d(200, 200);
    Probe a(d.desktop, Rc(10, 10, 109, 109), "A", nullptr);
    Probe child(&a, Rc(10, 60, 109, 109), "C", nullptr);
    d.desktop->DiscardDirty();
    a.Invalidate(nullptr, true);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(10, 10, 109, 60)}));
    d.desktop->DiscardDirty();
    a.Invalidate(nullptr, false);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(10, 10, 109, 109)}));
}

TEST(DesktopDirty, OnlyShownWindowsOfThisTreeAddAreas)
{
    MemDesktop d(200, 200);
    Probe parent(d.desktop, Rc(10, 10, 109, 109), "P", nullptr);
    Probe child(&parent, Rc(50, 50, 149, 149), "C", nullptr);

    d.desktop->DiscardDirty();
    child.Invalidate(nullptr, false);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(50, 50, 109, 109)})) << "clipped by the parent";

    d.desktop->DiscardDirty();
    child.Invalidate(nullptr, true);
    const TRect outside = Rc(0, 0, 20, 20);
    child.Invalidate(&outside, true);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(50, 50, 109, 109)})) << "clipped by the window itself";

    parent.SetStyle(0, false);
    d.desktop->DiscardDirty();
    child.Invalidate(nullptr, false);
    EXPECT_EQ(d.desktop->GetDirtyCount(), 0) << "inside a hidden parent";

    parent.SetStyle(WS_VISIBLE, false);
    d.desktop->RemoveChild(&parent, false);
    d.desktop->DiscardDirty();
    child.Invalidate(nullptr, false);
    EXPECT_EQ(d.desktop->GetDirtyCount(), 0) << "taken out of the tree";
    d.desktop->AddChild(&parent, false);
}

TEST(DesktopDirty, HidingAndShowingWithRedrawAddTheArea)
{
    MemDesktop d(200, 200);
    Probe a(d.desktop, Rc(10, 10, 49, 49), "A", nullptr);
    d.desktop->DiscardDirty();
    a.SetStyle(0, true);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(10, 10, 49, 49)}));
    d.desktop->DiscardDirty();
    a.SetStyle(WS_VISIBLE, true);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(10, 10, 49, 49)}));
    d.desktop->DiscardDirty();
    a.SetStyle(0, false);
    EXPECT_EQ(d.desktop->GetDirtyCount(), 0);
}

TEST(DesktopDirty, MovingARepaintsTheOldAndTheNewPlace)
{
    MemDesktop d(200, 200);
    d.desktop->ModifyStyle(0, DS_TRIMDIRTY, false);
    Probe a(d.desktop, Rc(10, 10, 29, 29), "A", nullptr);
    d.desktop->DiscardDirty();
    const TRect to = Rc(100, 10, 119, 29);
    a.SetRect(&to, true, false);
    EXPECT_EQ(Dirty(d.desktop), Sorted({Rc(10, 10, 29, 29), Rc(100, 10, 119, 29)}));
}

// ---- Redraw ---------------------------------------------------------------

namespace {

// The composite the desktop should present, made by hand: background, then
// every window's rectangle in painting order.
struct Composite {
    Composite(int w, int h, u32 background) : w(w), h(h), px(static_cast<size_t>(w * h), background) {}
    void Fill(const TRect& r, u32 v)
    {
        for (int y = std::max<int>(0, r.top); y <= std::min<int>(h - 1, r.bottom); ++y)
            for (int x = std::max<int>(0, r.left); x <= std::min<int>(w - 1, r.right); ++x)
                px[static_cast<size_t>(y * w + x)] = v;
    }
    int w, h;
    std::vector<u32> px;
};

// Draws one row of its area only: the windows behind it show elsewhere.
struct RowWindow : CWindow {
    RowWindow(CWindow* parent, const TRect& r, i16 row, u32 fill)
        : CWindow(parent, &r, WS_VISIBLE | WS_TRANSPARENT), row(row), fill(fill)
    {
    }
    void Draw(CDC* dc, const TRect*) override
    {
        const TRect line = Rc(Rect().left, row, Rect().right, row);
        dc->FillRect(&line, fill);
    }
    i16 row;
    u32 fill;
};

}  // namespace

TEST(DesktopRedraw, TwoOverlappingWindowsPresentTheCompositeExactly)
{
    MemDesktop d(64, 48);
    Probe a(d.desktop, Rc(5, 5, 40, 30), "A", nullptr, 100);
    Probe b(d.desktop, Rc(20, 15, 60, 45), "B", nullptr, 200);
    Probe c(&b, Rc(25, 20, 35, 25), "C", nullptr, 150);
    RowWindow t(d.desktop, Rc(0, 0, 63, 10), 2, 250);
    d.Pump();

    Composite ref(64, 48, 0);
    ref.Fill(a.Rect(), 100);
    ref.Fill(b.Rect(), 200);
    ref.Fill(c.Rect(), 150);
    ref.Fill(Rc(0, 2, 63, 2), 250);
    EXPECT_EQ(d.ScreenPixels(), ref.px);

    // Bring A to the front: only A's area changes.
    d.desktop->BringChildToFront(&a, true);
    d.Pump();
    ref.Fill(a.Rect(), 100);
    ref.Fill(Rc(0, 2, 63, 2), 250);
    EXPECT_EQ(d.ScreenPixels(), ref.px);

    // Hide B: what lay behind it shows again.
    b.SetStyle(0, true);
    d.Pump();
    Composite ref2(64, 48, 0);
    ref2.Fill(a.Rect(), 100);
    ref2.Fill(Rc(0, 2, 63, 2), 250);
    EXPECT_EQ(d.ScreenPixels(), ref2.px);
}

TEST(DesktopRedraw, NothingIsPaintedWhileSuspendedAndNothingPresentedWhenAskedNot)
{
    MemDesktop d(32, 32);
    Probe a(d.desktop, Rc(0, 0, 31, 31), "A", nullptr, 40);
    d.desktop->ModifyStyle(DS_NOREDRAW, 0, false);
    d.Pump();
    EXPECT_EQ(d.Screen(5, 5), 0u);
    EXPECT_EQ(d.desktop->GetDirtyCount(), 1);

    d.desktop->ModifyStyle(DS_NOPRESENT, DS_NOREDRAW, false);
    d.Pump();
    EXPECT_EQ(d.Screen(5, 5), 0u);
    EXPECT_EQ(d.window->m_pBackBuffer->GetPixel(5, 5), 40u) << "painted into the back buffer";
    EXPECT_EQ(d.desktop->GetDirtyCount(), 0);
}

TEST(DesktopRedraw, AreasOfNotPresentedWindowsAreLeftAloneOnScreen)
{
    MemDesktop d(64, 48);
    Probe video(d.desktop, Rc(10, 10, 29, 29), "V", nullptr, 99, WS_VISIBLE | WS_NOTPRESENTED);
    Probe over(&video, Rc(20, 20, 25, 25), "O", nullptr, 60);
    d.Pump();
    ASSERT_NE(d.window->m_pVisibleRects, nullptr);

    d.desktop->SetBackground(77);
    d.desktop->Invalidate(nullptr, false);
    d.Pump();
    EXPECT_EQ(d.Screen(0, 0), 77u);
    EXPECT_EQ(d.Screen(12, 12), 0u) << "under the not-presented window: old picture";
    EXPECT_EQ(d.Screen(22, 22), 60u) << "an opaque child of it is presented";
    EXPECT_EQ(d.Screen(40, 40), 77u);
}

TEST(DesktopRedraw, RegionChangesAreAnnouncedToTheDesktop)
{
    MemDesktop d(64, 48);
    const u32 before = d.desktop->GetRegionCount();
    Probe a(d.desktop, Rc(10, 10, 29, 29), "A", nullptr, 5, WS_VISIBLE | WS_NOTPRESENTED);
    d.Pump();
    EXPECT_EQ(d.desktop->GetRegionCount(), before + 1);
    d.Pump();
    EXPECT_EQ(d.desktop->GetRegionCount(), before + 1) << "no layout change, no new region";
}

TEST(DesktopRedraw, APaletteChangeRemapsColourAwareWindowsAndRepaintsAll)
{
    MemDesktop d(32, 32);
    Probe aware(d.desktop, Rc(0, 0, 9, 9), "A", nullptr, 1, WS_VISIBLE | WS_COLORAWARE);
    Probe plain(d.desktop, Rc(10, 0, 19, 9), "P", nullptr, 1, WS_VISIBLE);
    aware.ModifyStyle(0, WS_COLORUPDATE, false);
    d.Pump();
    CPalette pal;
    pal.SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        const TColorRec c{static_cast<u8>(255 - i), static_cast<u8>(255 - i), static_cast<u8>(255 - i), 0};
        pal.SetEntry(i, &c);
    }
    EXPECT_EQ(d.window->SetPalette(&pal, 0, 0, -1), ERR_NOERR);
    EXPECT_TRUE(aware.Style() & WS_COLORUPDATE);
    EXPECT_FALSE(plain.Style() & WS_COLORUPDATE);
    EXPECT_TRUE(d.desktop->Style() & WS_COLORUPDATE);
    d.Pump();
    // Black is now the last entry of the palette.
    EXPECT_EQ(d.Screen(25, 25), 255u);
}

// ---- Input routing ----------------------------------------------------------------

TEST(DesktopInput, HoverEntersAndLeavesAsThePointerMoves)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe a(d.desktop, Rc(0, 0, 29, 47), "A", &log);
    Probe b(d.desktop, Rc(30, 0, 63, 47), "B", &log);
    Probe inner(&b, Rc(40, 10, 49, 19), "I", &log);

    d.Move(5, 5);
    d.Move(6, 5);
    d.Move(35, 5);
    d.Move(45, 15);
    d.Input(testsupport::MemInputKind::MouseLeave);
    d.Pump();
    const std::vector<std::string> want = {"A:m1@5,5", "A:m2@35,5", "B:m1@35,5", "B:m2@45,15", "I:m1@45,15",
                                           "I:m2@45,15"};
    EXPECT_EQ(Only(log, ":m"), want);
    EXPECT_EQ(d.desktop->GetHover(), nullptr);
}

TEST(DesktopInput, MouseEventsReachTheWindowInDesktopCoordinates)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe a(d.desktop, Rc(10, 10, 29, 29), "A", &log);
    a.logMoves = true;
    d.Move(12, 13);
    d.Click(14, 15);
    d.Input(testsupport::MemInputKind::RightDown, 16, 17);
    const std::vector<std::string> want = {"A:m1@12,13", "A:m257@12,13", "A:m273@14,15", "A:m274@14,15",
                                           "A:m289@16,17"};
    EXPECT_EQ(log, want);
}

TEST(DesktopInput, AModalWindowTakesEveryClick)
{
    AutoClockSet(5'000'000);
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe other(d.desktop, Rc(0, 0, 29, 47), "O", &log);
    auto* modal = new Probe(d.desktop, Rc(40, 10, 59, 29), "M", &log);
    d.desktop->SetModalWindow(modal);
    EXPECT_EQ(d.terminal.m_pModalWindow, d.window);

    d.Click(5, 5);
    EXPECT_TRUE(Only(log, "O:").empty());
    EXPECT_EQ(Only(log, "M:m27"), (std::vector<std::string>{"M:m273@5,5", "M:m274@5,5"}));

    // Deleting the modal window ends modality, on the display too.
    delete modal;
    EXPECT_EQ(d.desktop->GetModalWindow(), nullptr);
    EXPECT_EQ(d.terminal.m_pModalWindow, nullptr);
    log.clear();
    AutoClockAdvance(1'000'000);  // a click of its own, not the rest of the one that closed the window
    d.Click(6, 6);
    EXPECT_EQ(Only(log, "O:m27"), (std::vector<std::string>{"O:m273@6,6", "O:m274@6,6"}));
}

TEST(DesktopInput, CaptureTakesTheEventsAndIsToldWhenLost)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe a(d.desktop, Rc(0, 0, 29, 47), "A", &log);
    Probe b(d.desktop, Rc(30, 0, 63, 47), "B", &log);
    d.Move(40, 5);
    log.clear();

    d.desktop->SetCapture(&a);
    EXPECT_EQ(Only(log, "B:m2"), (std::vector<std::string>{"B:m2@40,5"})) << "the hover leaves";
    EXPECT_EQ(d.terminal.GetCaptureWindow(), d.window);
    log.clear();

    d.Click(45, 6);
    EXPECT_TRUE(Only(log, "B:").empty());
    EXPECT_EQ(Only(log, "A:m27"), (std::vector<std::string>{"A:m273@45,6", "A:m274@45,6"}));

    log.clear();
    d.desktop->SetCapture(&b);
    EXPECT_EQ(Only(log, "A:m3"), (std::vector<std::string>{"A:m3@45,6"}));
    log.clear();
    d.desktop->SetCapture(nullptr);
    EXPECT_EQ(Only(log, "B:m3"), (std::vector<std::string>{"B:m3@45,6"}));
    EXPECT_EQ(d.terminal.GetCaptureWindow(), nullptr);
}

TEST(DesktopInput, ADoubleClickCountsOnlyAfterAFirstClickOnTheSameWindow)
{
    struct Case {
        const char* what;
        int firstX;  // the first click; the double click is on B at 45
        u32 expect;
    };
    const Case cases[] = {
        {"first click on the same window", 45, EV_LBUTTONDBLCLK},
        {"first click on another window", 5, EV_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        MemDesktop d(64, 48);
        std::vector<std::string> log;
        Probe a(d.desktop, Rc(0, 0, 29, 47), "A", &log);
        Probe b(d.desktop, Rc(30, 0, 63, 47), "B", &log);
        d.Click(c.firstX, 5);
        log.clear();
        d.Input(testsupport::MemInputKind::LeftDoubleClick, 45, 5);
        EXPECT_EQ(Only(log, "B:m27"), (std::vector<std::string>{"B:m" + std::to_string(c.expect) + "@45,5"}))
            << c.what;
    }
}

// The presses and releases that reached windows, with capture losses.
std::vector<std::string> Clicks(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.find(":m27") != std::string::npos || s.find(":m28") != std::string::npos ||
            s.find(":m29") != std::string::npos || s.find(":m3@") != std::string::npos)
            out.push_back(s);
    return out;
}

namespace {

// A desktop of 64 x 48 with one probe P from (10, 10) to (29, 29), its
// clicks at (20, 20), the clock at 5 s.
struct ClickRig {
    struct Clock {
        Clock() { AutoClockSet(5'000'000); }
    } clock;
    MemDesktop d{64, 48};
    std::vector<std::string> log;
    Probe* p = new Probe(d.desktop, Rc(10, 10, 29, 29), "P", &log);

    // Queues a press at (20 + dx, 20) and its release 60 ms later, for the
    // next pump; the clock moves on 60 ms after each.
    void Queue(testsupport::MemInputKind press, int dx = 0)
    {
        using K = testsupport::MemInputKind;
        testsupport::MemInput in;
        in.kind = press;
        in.x = 20 + dx;
        in.y = 20;
        d.terminal.Push(in);
        AutoClockAdvance(60'000);
        in.kind = press == K::RightDown || press == K::RightDoubleClick ? K::RightUp : K::LeftUp;
        d.terminal.Push(in);
        AutoClockAdvance(60'000);
    }
    // The presses and releases that reach windows for a click a second
    // later at (20, 20): 2 where a window takes it, 0 on the desktop.
    size_t ClickAfter()
    {
        log.clear();
        AutoClockAdvance(1'000'000);
        d.Click(20, 20);
        return Only(log, ":m27").size();
    }
};

}  // namespace

// A child's double click where the first press, or its release, changed
// what lies under the pointer is one act: the second press, within the
// double-click time and distance, reaches no window, nor does its release.
// The first click is always whole: its release goes where it would go. A
// double click that changes nothing arrives whole, and so does one where
// something the click did not make changed meanwhile (a timer, a key). P
// takes the press at 20,20; N is a window that opens over that point.
TEST(DesktopClicks, AClickThatChangesWhatLiesUnderThePointerMakesItsDoubleClickOneAct)
{
    enum class Act {
        Nothing,        // the press changes nothing there
        Look,           // P's picture changes (a selection), its content does not
        Content,        // P's content at the point changes
        PressedLook,    // the press gives P another content, the release the old one back
        Open,           // N opens over the point
        Hide,           // P is hidden: the desktop's own area is under the point
        Delete,         // P deletes itself
        OpenLater,      // N opens from a message the press posted, due a moment later
        OpenOnRelease,  // the release opens N
        OpenByTimer,    // N opens from a message posted before the press
        Blink,          // P's content changes every 30 ms, from before the press
        Key,            // a key between the clicks changes P's content
    };
    struct Case {
        const char* what;
        Act act;
        bool capture;  // P keeps the pointer from its press
        u32 waitMs;    // from the first release to the second press
        int dx;        // of the second press
        std::vector<std::string> want;
    };
    const std::vector<std::string> whole = {"P:m273@20,20", "P:m274@20,20", "P:m275@20,20", "P:m274@20,20"};
    const std::vector<std::string> once = {"P:m273@20,20", "P:m274@20,20"};
    const std::vector<std::string> toN = {"P:m273@20,20", "N:m274@20,20"};
    const Case cases[] = {
        {"a press that changes nothing", Act::Nothing, false, 80, 0, whole},
        {"a press that selects and keeps the pointer", Act::Look, true, 80, 0,
         {"P:m273@20,20", "P:m274@20,20", "P:m3@20,20", "P:m275@20,20", "P:m274@20,20"}},
        {"a press that changes the content there", Act::Content, false, 80, 0, once},
        {"a pressed look", Act::PressedLook, false, 80, 0, once},
        {"a pressed look that keeps the pointer", Act::PressedLook, true, 80, 0,
         {"P:m273@20,20", "P:m274@20,20", "P:m3@20,20"}},
        {"a press that opens a window there", Act::Open, false, 80, 0, toN},
        {"a press that opens a window and held the pointer", Act::Open, true, 80, 0,
         {"P:m273@20,20", "P:m274@20,20", "P:m3@20,20"}},
        {"a press that hides its window", Act::Hide, false, 80, 0, {"P:m273@20,20"}},
        {"a press that deletes its window", Act::Delete, false, 80, 0, {"P:m273@20,20"}},
        {"a window that opens a moment after the press", Act::OpenLater, false, 80, 0, toN},
        {"a release that opens a window there", Act::OpenOnRelease, false, 80, 0, once},
        {"a second press after the double-click time", Act::Open, false, 600, 0,
         {"P:m273@20,20", "N:m274@20,20", "N:m273@20,20", "N:m274@20,20"}},
        {"a second press beyond the double-click distance", Act::Open, false, 80, 3,
         {"P:m273@20,20", "N:m274@20,20", "N:m273@23,20", "N:m274@23,20"}},
        {"a window a timer opens between the clicks", Act::OpenByTimer, false, 80, 0,
         {"P:m273@20,20", "N:m274@20,20", "N:m273@20,20", "N:m274@20,20"}},
        {"a blinking window", Act::Blink, false, 80, 0, whole},
        {"a key that changes the content between the clicks", Act::Key, false, 80, 0, whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickRig rig;
        MemDesktop& d = rig.d;
        std::vector<std::string>& log = rig.log;
        Probe* p = rig.p;
        bool opened = false;
        auto open = [&] {
            if (!opened)
                new Probe(d.desktop, Rc(15, 15, 25, 25), "N", &log);
            opened = true;
        };
        p->onMouse = [&, p](u32 code) {
            if (code == EV_LBUTTONDOWN) {
                if (c.capture)
                    d.desktop->SetCapture(p);
                switch (c.act) {
                case Act::Look: p->fill = 7; break;
                case Act::Content:
                case Act::PressedLook: p->content = 1; break;
                case Act::Open: open(); break;
                case Act::Hide: p->ModifyStyle(0, WS_VISIBLE, true); break;
                case Act::Delete: delete p; return;
                case Act::OpenLater: p->PostMessage(p, 99, 0, 0, 30); break;
                default: break;
                }
            } else if (code == EV_LBUTTONUP) {
                if (c.capture)
                    d.desktop->SetCapture(nullptr);
                if (c.act == Act::OpenOnRelease)
                    open();
                if (c.act == Act::PressedLook)
                    p->content = 0;
            }
        };
        p->onMessage = [&, p](TMessage* m) -> uintptr_t {
            if (m->dwCode == 99)
                open();
            if (m->dwCode == 98) {
                p->content ^= 1;
                p->PostMessage(p, 98, 0, 0, 30);
            }
            return 0;
        };
        p->onKey = [p](u32 code) {
            if (code == EV_KEYDOWN)
                p->content = 7;
        };
        d.desktop->SetFocus(p);
        if (c.act == Act::OpenByTimer)
            p->PostMessage(p, 99, 0, 0, 30);
        if (c.act == Act::Blink)
            p->PostMessage(p, 98, 0, 0, 30);
        d.Move(20, 20);
        d.Input(testsupport::MemInputKind::LeftDown, 20, 20);
        AutoClockAdvance(40'000);
        d.Pump(2);  // a window due a moment later opens, an idle pass sees it
        AutoClockAdvance(40'000);
        d.Input(testsupport::MemInputKind::LeftUp, 20, 20);
        if (c.act == Act::Key)
            d.Input(testsupport::MemInputKind::KeyDown, 0, 0, 'A');
        AutoClockAdvance(c.waitMs * 1000);
        d.Pump();
        d.Input(testsupport::MemInputKind::LeftDoubleClick, 20 + c.dx, 20);
        AutoClockAdvance(80'000);
        d.Input(testsupport::MemInputKind::LeftUp, 20 + c.dx, 20);
        EXPECT_EQ(Clicks(log), c.want);
        EXPECT_EQ(d.desktop->GetCapture(), nullptr);

        // The click after is a click of its own wherever it lands.
        log.clear();
        AutoClockAdvance(1'000'000);
        d.Click(40, 40);
        EXPECT_EQ(Only(log, ":m27"), (std::vector<std::string>{})) << "the desktop's own area";
        CWindow* top = d.desktop->WindowFromPoint(TPoint{20, 20});
        if (top != d.desktop) {
            d.Click(20, 20);
            EXPECT_EQ(Only(log, ":m27").size(), 2u);
        }
    }
}

// A burst of presses at one spot, each within the double-click time and
// distance of the one before by the times the user made them, is one act
// where its first press changed what lies under the pointer, however long
// the burst and however late a busy program takes it; each button has its
// own bursts. Presses follow each other by stepMs, releases come 60 ms after
// their press.
TEST(DesktopClicks, ABurstOfPressesIsOneActWhereItsFirstPressChangedWhatLiesThere)
{
    using K = testsupport::MemInputKind;
    struct Case {
        const char* what;
        std::vector<K> presses;  // the release follows each press
        u32 stepMs;
        bool change;         // the first press changes P's content
        bool slow;           // the first press asks for a window that takes 2 s to come
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a triple click that changes nothing", {K::LeftDown, K::LeftDoubleClick, K::LeftDown}, 120, false, false,
         {"P:m273@20,20", "P:m274@20,20", "P:m275@20,20", "P:m274@20,20", "P:m273@20,20", "P:m274@20,20"}},
        {"a triple click", {K::LeftDown, K::LeftDoubleClick, K::LeftDown}, 120, true, false,
         {"P:m273@20,20", "P:m274@20,20"}},
        {"four presses 300 ms apart", {K::LeftDown, K::LeftDoubleClick, K::LeftDown, K::LeftDoubleClick}, 300, true,
         false, {"P:m273@20,20", "P:m274@20,20"}},
        {"a right triple click", {K::RightDown, K::RightDoubleClick, K::RightDown}, 120, true, false,
         {"P:m289@20,20", "P:m290@20,20"}},
        {"a left press after a right one", {K::RightDown, K::LeftDown}, 120, true, false,
         {"P:m289@20,20", "P:m290@20,20", "P:m273@20,20", "P:m274@20,20"}},
        {"a triple click whose window is slow to come", {K::LeftDown, K::LeftDoubleClick, K::LeftDown}, 120, false,
         true, {"P:m273@20,20", "N:m274@20,20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickRig rig;
        MemDesktop& d = rig.d;
        std::vector<std::string>& log = rig.log;
        Probe* p = rig.p;
        bool first = true;
        auto push = [&](K kind) {
            testsupport::MemInput in;
            in.kind = kind;
            in.x = in.y = 20;
            d.terminal.Push(in);
        };
        auto release = [](K press) {
            return press == K::RightDown || press == K::RightDoubleClick ? K::RightUp : K::LeftUp;
        };
        p->onMouse = [&, p](u32 code) {
            if ((code == EV_LBUTTONDOWN || code == EV_RBUTTONDOWN) && first) {
                first = false;
                if (c.change)
                    p->content = 1;
                if (c.slow)
                    p->PostMessage(p, 99, 0, 0, 0);
            }
        };
        // The window comes 2 s later; the rest of the burst was made
        // meanwhile and waits.
        p->onMessage = [&](TMessage* m) -> uintptr_t {
            if (m->dwCode != 99)
                return 0;
            AutoClockAdvance(60'000);
            push(release(c.presses[0]));
            for (size_t i = 1; i < c.presses.size(); ++i) {
                AutoClockAdvance((c.stepMs - 60) * 1000);
                push(c.presses[i]);
                AutoClockAdvance(60'000);
                push(release(c.presses[i]));
            }
            AutoClockAdvance(2'000'000);
            new Probe(d.desktop, Rc(15, 15, 25, 25), "N", &log);
            return 0;
        };
        d.Move(20, 20);
        if (c.slow) {
            d.Input(c.presses[0], 20, 20);
            d.Pump(2);
        } else {
            for (K press : c.presses) {
                d.Input(press, 20, 20);
                AutoClockAdvance(60'000);
                d.Input(release(press), 20, 20);
                AutoClockAdvance((c.stepMs - 60) * 1000);
            }
        }
        EXPECT_EQ(Clicks(log), c.want);
        EXPECT_EQ(d.terminal.InputLeft(), 0u);
        // A click after the burst is a click of its own.
        EXPECT_EQ(rig.ClickAfter(), 2u);
    }
}

// A busy program takes a burst in one pass: all of its input before the
// messages its first press or release posted. Those messages run, and are
// looked at, before the next press of the burst is judged, so a control
// that acts on its release through a message to its dialog (the dialog
// opens a question over it, or closes) makes the burst one act as when the
// program takes each event in a pass of its own. P posts message 99 on its
// press or release; 99 acts (and may post 98, which acts). The burst's
// presses are 120 ms apart, each released 60 ms later, and the program
// takes them 2 s after the first.
TEST(DesktopClicks, ABurstTakenInOnePassIsJudgedAfterTheMessagesItsFirstClickPosted)
{
    using K = testsupport::MemInputKind;
    enum class Post { OnPress, OnRelease, ChainOnRelease };
    enum class Act { Open, Close, Nothing };
    struct Case {
        const char* what;
        Post post;
        Act act;
        std::vector<K> presses;  // the release follows each press
        int dx;                  // of every press after the first
        std::vector<std::string> want;
        int acts;                // times the act ran
    };
    const std::vector<K> dbl = {K::LeftDown, K::LeftDoubleClick};
    const std::vector<K> triple = {K::LeftDown, K::LeftDoubleClick, K::LeftDown};
    const std::vector<std::string> once = {"P:m273@20,20", "P:m274@20,20"};
    const Case cases[] = {
        {"the release opens a window there", Post::OnRelease, Act::Open, dbl, 0, once, 1},
        {"the press opens a window there", Post::OnPress, Act::Open, dbl, 0, once, 1},
        {"the release closes its window", Post::OnRelease, Act::Close, dbl, 0, once, 1},
        {"the release's message posts the one that opens", Post::ChainOnRelease, Act::Open, dbl, 0, once, 1},
        {"a triple click whose release opens", Post::OnRelease, Act::Open, triple, 0, once, 1},
        {"a right double click whose release opens", Post::OnRelease, Act::Open, {K::RightDown, K::RightDoubleClick},
         0, {"P:m289@20,20", "P:m290@20,20"}, 1},
        // What the rule must let through.
        {"a release whose message changes nothing there", Post::OnRelease, Act::Nothing, dbl, 0,
         {"P:m273@20,20", "P:m274@20,20", "P:m275@20,20", "P:m274@20,20"}, 2},
        {"a second press beyond the double-click distance", Post::OnRelease, Act::Open, {K::LeftDown, K::LeftDown}, 3,
         {"P:m273@20,20", "P:m274@20,20", "P:m273@23,20", "P:m274@23,20"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickRig rig;
        Probe* p = rig.p;
        bool gone = false;
        p->gone = &gone;
        int acts = 0;
        auto act = [&] {
            ++acts;
            if (c.act == Act::Open && acts == 1)
                new Probe(rig.d.desktop, Rc(15, 15, 25, 25), "N", &rig.log);
            else if (c.act == Act::Close && !gone)
                p->ModifyStyle(0, WS_VISIBLE, true);
        };
        p->onMouse = [&, p](u32 code) {
            const bool press = code == EV_LBUTTONDOWN || code == EV_LBUTTONDBLCLK || code == EV_RBUTTONDOWN ||
                               code == EV_RBUTTONDBLCLK;
            const bool release = code == EV_LBUTTONUP || code == EV_RBUTTONUP;
            if ((press && c.post == Post::OnPress) || (release && c.post != Post::OnPress))
                p->PostMessage(p, 99, 0, 0, 0);
        };
        p->onMessage = [&, p](TMessage* m) -> uintptr_t {
            if (m->dwCode == 99 && c.post == Post::ChainOnRelease)
                p->PostMessage(p, 98, 0, 0, 0);
            else if (m->dwCode == 99 || m->dwCode == 98)
                act();
            return 0;
        };
        rig.d.Move(20, 20);
        for (size_t i = 0; i < c.presses.size(); ++i)
            rig.Queue(c.presses[i], i ? c.dx : 0);
        AutoClockAdvance(2'000'000);
        rig.d.Pump();
        EXPECT_EQ(rig.d.terminal.InputLeft(), 0u);
        EXPECT_EQ(Clicks(rig.log), c.want);
        EXPECT_EQ(acts, c.acts);
        // A click after the burst is a click of its own.
        EXPECT_EQ(rig.ClickAfter(), c.act == Act::Close ? 0u : 2u);
    }
}

// A window that keeps the pointer to move itself (a dialog by its caption,
// the memory window) follows the pointer all the way, in however many small
// steps and however long the drag: its own moving is no change the click
// made. The release reaches it, and a click where it came to rest after the
// double-click time is a click of its own.
TEST(DesktopClicks, AWindowDraggedInSmallStepsFollowsThePointerAllTheWay)
{
    struct Case {
        const char* what;
        int step;     // pixels per move
        u32 stepMs;   // between moves
    };
    const Case cases[] = {
        {"200 px in 2 px steps", 2, 10},
        {"200 px in 1 px steps, quickly", 1, 1},
        {"200 px in 20 px steps", 20, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoClockSet(5'000'000);
        MemDesktop d(320, 120);
        std::vector<std::string> log;
        auto* w = new Probe(d.desktop, Rc(10, 10, 39, 29), "W", &log);
        TPoint grab{0, 0};
        bool dragging = false;
        int x = 20;  // where the pointer is
        w->onMouse = [&, w](u32 code) {
            if (code == EV_LBUTTONDOWN) {
                dragging = true;
                grab = TPoint{static_cast<i16>(x - w->Rect().left), 10};
                d.desktop->SetCapture(w);
            } else if (code == EV_MOUSEMOVE && dragging) {
                const TRect to{static_cast<i16>(x - grab.x), w->Rect().top,
                               static_cast<i16>(x - grab.x + RectWidth(w->Rect()) - 1), w->Rect().bottom};
                w->SetRect(&to, true, true);
            } else if (code == EV_LBUTTONUP) {
                dragging = false;
                d.desktop->SetCapture(nullptr);
            }
        };
        d.Move(20, 20);
        d.Input(testsupport::MemInputKind::LeftDown, 20, 20);
        for (x = 20 + c.step; x <= 220; x += c.step) {
            AutoClockAdvance(c.stepMs * 1000);
            d.Input(testsupport::MemInputKind::MouseMove, x, 20);
            ASSERT_EQ(d.desktop->GetCapture(), w) << "at " << x;
        }
        x = 220;
        d.Input(testsupport::MemInputKind::LeftUp, 220, 20);
        EXPECT_EQ(w->Rect().left, 210);
        EXPECT_EQ(Clicks(log), (std::vector<std::string>{"W:m273@20,20", "W:m274@220,20", "W:m3@220,20"}));
        EXPECT_EQ(d.desktop->GetCapture(), nullptr);
        log.clear();
        AutoClockAdvance(1'000'000);
        d.Click(220, 20);
        EXPECT_EQ(Only(log, ":m27").size(), 2u);
    }
}

TEST(DesktopInput, KeysGoToTheFocusWindow)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe a(d.desktop, Rc(0, 0, 29, 47), "A", &log);
    Probe b(d.desktop, Rc(30, 0, 63, 47), "B", &log);
    d.desktop->SetFocus(&a);
    d.desktop->SetFocus(&b);
    d.Input(testsupport::MemInputKind::KeyDown, 0, 0, 'Q');
    d.Input(testsupport::MemInputKind::Char, 0, 0, 'q');
    const std::vector<std::string> want = {"A:k516/0/0", "A:k517/0/0", "B:k516/0/0", "B:k513/81/81", "B:k515/0/113"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(d.terminal.GetFocus(), d.window);

    // The system window loses and regains the keyboard: the same window again.
    log.clear();
    d.Input(testsupport::MemInputKind::FocusLost);
    EXPECT_EQ(d.desktop->GetFocus(), nullptr);
    d.Input(testsupport::MemInputKind::FocusGained);
    EXPECT_EQ(d.desktop->GetFocus(), &b);
    EXPECT_EQ(log, (std::vector<std::string>{"B:k517/1/0", "B:k516/1/0"}));
}

TEST(DesktopInput, ADeletedFocusWindowIsForgottenAndTheDesktopTold)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    auto* a = new Probe(d.desktop, Rc(0, 0, 29, 47), "A", &log);
    d.desktop->SetFocus(a);
    log.clear();
    delete a;
    EXPECT_EQ(d.desktop->GetFocus(), nullptr);
    EXPECT_TRUE(log.empty()) << "a removed window hears nothing";
    bool queued = false;
    for (u32 i = 1; i <= d.queue.GetCount(); ++i) {
        const TMessage* m = d.queue.GetAt(i);
        queued |= m->wKind == MSGKIND_WINDOW && m->dwCode == MSG_FOCUSREMOVED &&
                  m->dwTarget == reinterpret_cast<uintptr_t>(static_cast<CWindow*>(d.desktop));
    }
    EXPECT_TRUE(queued);
}

// ---- Messages ---------------------------------------------------------------------

TEST(DesktopMessages, PostedMessagesRunFromThePumpInOrder)
{
    AutoClockSet(5'000'000);
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe a(d.desktop, Rc(0, 0, 9, 9), "A", &log);
    Probe b(d.desktop, Rc(10, 0, 19, 9), "B", &log);

    EXPECT_EQ(a.PostMessage(&b, 7, 3, 0, 10), ERR_NOERR);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(a.PostMessage(&b, 9, i, 0, 0), ERR_NOERR);
    EXPECT_TRUE(log.empty()) << "nothing runs inside the call";

    d.Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"B:msg9/0", "B:msg9/1", "B:msg9/2"}));
    AutoClockAdvance(10'000);
    d.Pump();
    EXPECT_EQ(log.back(), "B:msg7/3");

    b.onMessage = [](TMessage* m) -> uintptr_t { return m->dwParam1 * 2; };
    log.clear();
    EXPECT_EQ(a.SendMessage(&b, 11, 21, 0, 0), 42u);
    EXPECT_EQ(log, (std::vector<std::string>{"B:msg11/21"}));
}

TEST(DesktopMessages, TheQueueDeliversWindowMessagesOnlyToATarget)
{
    CDesktopQueue q(10, 2);
    TMessage m{};
    m.wKind = MSGKIND_WINDOW;
    m.dwTarget = 0;
    m.dwCode = 5;
    EXPECT_EQ(q.Dispatch(&m), 0u);
}

TEST(DesktopMessages, ANewDrawingAreaSizeResizesTheDesktopAndTellsTheChildren)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    // Children hear it front-most first; A deletes H, which comes later.
    Probe* heap = new Probe(d.desktop, Rc(20, 0, 29, 9), "H", &log);
    Probe b(d.desktop, Rc(10, 0, 19, 9), "B", &log);
    Probe a(d.desktop, Rc(0, 0, 9, 9), "A", &log);
    bool bGone = false;
    b.gone = &bGone;
    a.onMessage = [&](TMessage* m) -> uintptr_t {
        if (m->dwCode == MSG_DESKTOPRESIZED)
            delete heap;
        return 0;
    };
    const TRect area = Rc(0, 0, 99, 79);
    d.window->SetPlacement(&area, true);
    EXPECT_EQ(RectWidth(d.desktop->Rect()), 100);
    EXPECT_EQ(RectHeight(d.desktop->Rect()), 80);
    EXPECT_EQ(Only(log, ":msg" + std::to_string(MSG_DESKTOPRESIZED)).size(), 2u);  // A and B, not H
    EXPECT_EQ(d.window->m_pBackBuffer->GetWidth(), 100);
    EXPECT_FALSE(bGone);
}

// ---- Windows deleted while their events are delivered ------------------------------

TEST(DesktopDeletion, AWindowDeletedByItsOwnClickIsNeverTouchedAgain)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    bool gone = false;
    auto* close = new Probe(d.desktop, Rc(0, 0, 29, 47), "X", &log);
    close->gone = &gone;
    close->PostMessage(close, 1, 0, 0, 0);  // would run after the click
    close->onMouse = [&](u32 code) {
        if (code == EV_LBUTTONDOWN)
            delete close;
    };
    d.desktop->SetFocus(close);
    d.desktop->SetCapture(close);
    d.Click(5, 5);
    EXPECT_TRUE(gone);
    EXPECT_EQ(d.desktop->GetHover(), d.desktop) << "the button up found only the desktop";
    EXPECT_EQ(d.desktop->GetCapture(), nullptr);
    EXPECT_EQ(d.desktop->GetFocus(), nullptr);
    EXPECT_TRUE(Only(log, ":msg1/").empty());
    d.Move(6, 6);
    d.Pump(2);
}

TEST(DesktopDeletion, WindowsDeletedInEnterAndLeaveHandlers)
{
    struct Case {
        const char* what;
        bool deleteOnEnter;  // B deletes itself on enter
        bool aDeletesB;      // A deletes B when the pointer leaves A
    };
    const Case cases[] = {
        {"entered window deletes itself", true, false},
        {"the window left deletes the one entered", false, true},
    };
    for (const Case& c : cases) {
        MemDesktop d(64, 48);
        std::vector<std::string> log;
        Probe a(d.desktop, Rc(0, 0, 29, 47), "A", &log);
        bool gone = false;
        auto* b = new Probe(d.desktop, Rc(30, 0, 63, 47), "B", &log);
        b->gone = &gone;
        b->logMoves = true;
        if (c.deleteOnEnter)
            b->onMouse = [&](u32 code) {
                if (code == MOUSE_ENTER)
                    delete b;
            };
        if (c.aDeletesB)
            a.onMouse = [&](u32 code) {
                if (code == MOUSE_LEAVE && !gone)
                    delete b;
            };
        d.Move(5, 5);
        d.Click(40, 5);
        EXPECT_TRUE(gone) << c.what;
        EXPECT_TRUE(Only(log, "B:m257").empty()) << c.what;
        EXPECT_TRUE(Only(log, "B:m273").empty()) << c.what;
        d.Move(41, 5);
        d.Pump();
    }
}

TEST(DesktopDeletion, AHandlerThatDestroysTheOSWindowTakesTheDesktopSafely)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    auto* a = new Probe(d.desktop, Rc(0, 0, 29, 47), "A", &log);
    a->onMouse = [&](u32 code) {
        if (code == EV_LBUTTONDOWN)
            d.terminal.DestroyWindow(d.window);
    };
    a->PostMessage(a, 1, 0, 0, 0);
    d.Click(5, 5);
    EXPECT_FALSE(d.DesktopAlive());
    EXPECT_EQ(d.terminal.m_pFirstWindow, nullptr);
    EXPECT_EQ(d.queue.GetCount(), 0u) << "messages of the deleted windows were cancelled and dropped";
    d.Pump(2);
}

TEST(DesktopDeletion, AFocusHandlerDeletingTheNewFocusWindow)
{
    MemDesktop d(64, 48);
    std::vector<std::string> log;
    Probe a(d.desktop, Rc(0, 0, 29, 47), "A", &log);
    auto* b = new Probe(d.desktop, Rc(30, 0, 63, 47), "B", &log);
    d.desktop->SetFocus(&a);
    a.onKey = [&](u32 code) {
        if (code == KEY_FOCUSLOST)
            delete b;
    };
    d.desktop->SetFocus(b);
    EXPECT_EQ(d.desktop->GetFocus(), nullptr);
    EXPECT_TRUE(Only(log, "B:").empty());
}
