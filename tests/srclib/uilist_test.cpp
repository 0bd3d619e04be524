// Lists on the memory display: cell layout, the bound scroll bar's range,
// scrolling, keys and clicks with the notifications they give, the items and
// their routines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fonttest.h"
#include "platform/automation.h"
#include "srclib/core/memalloc.h"
#include "srclib/data/containers.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/win/wheel.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;
using testsupport::RectText;

namespace {

// One notification as the target received it. In these tests p1 is read as the item index the
// notification is about, or LIST_NONE for no item.
struct Heard {
    u32 code;
    uintptr_t p1;
};

// The list's target (id 9): writes down the list notifications.
struct Target : CWindow {
    explicit Target(CWindow* parent) : CWindow(parent, nullptr, WS_VISIBLE) {}
    u32 GetId() override { return 9; }
    uintptr_t HandleMessage(TMessage* m) override
    {
        // The filter needs the list's message codes to stay one unbroken range from
        // MSG_LISTSCROLLED to MSG_LISTDBLCLICK. A list code numbered outside it would be dropped
        // here without a trace, and the tests that compare whole sequences would miss it.
        if (m->dwCode >= MSG_LISTSCROLLED && m->dwCode <= MSG_LISTDBLCLICK)
            heard.push_back({m->dwCode, m->dwParam1});
        return 0;
    }
    std::vector<Heard> heard;
};

// A dialog with a target, a vertical scroll bar (id 5) and a list bound to it.
// Every item the cell's size: the items of these lists show nothing that
// the icon-above routine would measure.
void MeasureCell(CUISList* list, u32, TPoint* size)
{
    size->x = list->GetItemWidth();
    size->y = list->GetItemHeight();
}

// The shared fixture. Its window pointers do not own anything: Scene deletes none of the windows
// it makes. Items added by a test after construction bypass the clearing of heard, so such a test
// clears it itself if it compares notifications.
struct Scene {
    Scene(u32 style, const TRect& listRect, i16 itemW, i16 itemH, u32 items, u32 scrollId = 5)
    {
        // The clock gets the same start value before any window exists, so every scene begins at
        // the same time whatever ran before it.
        AutoClockSet(1'000'000);
        const TRect all = Rc(0, 0, 299, 199);
        dlg = new CUIDialog(d.desktop, &all, WS_VISIBLE);
        target = new Target(dlg);
        const TRect rb = Rc(280, 0, 287, 99);
        bar = new CUIScroll(dlg, &rb, WS_VISIBLE | SBS_VSCROLL, 5, 8);
        // The list is tied to its partners by id alone: 9 is what Target::GetId returns and
        // scrollId defaults to the bar's 5. Changing one of these numbers means changing the other
        // side too.
        list = new CUISList(dlg, &listRect, WS_VISIBLE | WS_COLORAWARE | style, 8, 9, scrollId, itemW, itemH);
        list->SetItemRoutines(ListDrawIconAbove, MeasureCell);
        // Item i carries i as its first user word, so a test can tell later which item stands at
        // an index. LIST_NONE as the position appends, which keeps index and user word equal at
        // the start.
        for (u32 i = 0; i < items; ++i)
            EXPECT_EQ(list->InsertItem(nullptr, nullptr, i, 0, LIST_NONE, false), ERR_NOERR);
        dlg->InitControls();
        // Pump comes before the clear so that messages still queued from the set-up are delivered
        // and then thrown away. In the other order they would turn up among the notifications of
        // the test itself.
        d.Pump();
        target->heard.clear();
    }
    // Leaves out p1, so a comparison with the result checks the order and number of notifications
    // but not their items.
    std::vector<u32> Codes() const
    {
        std::vector<u32> v;
        for (const Heard& h : target->heard)
            v.push_back(h.code);
        return v;
    }
    std::string Cell(u32 i) const { return RectText(list->GetCell(i)); }

    // Must stay the first member: members are initialised in the order declared, before the
    // constructor's body, and that body already needs d.desktop.
    MemDesktop d{300, 200};
    CUIDialog* dlg = nullptr;
    Target* target = nullptr;
    CUIScroll* bar = nullptr;
    CUISList* list = nullptr;
};

}  // namespace

namespace {

// Item 1 measures 6 pixels more each way; the others the cell's size.
void MeasureOneBigger(CUISList* list, u32 index, TPoint* size)
{
    // With the 20 x 12 cells used below, item 1 asks for 26 x 18. This shows how one larger item
    // pushes the lines after it.
    const i16 more = index == 1 ? 6 : 0;
    size->x = static_cast<i16>(list->GetItemWidth() + more);
    size->y = static_cast<i16>(list->GetItemHeight() + more);
}

}  // namespace

// Half the spacing goes before the first cell, so cells start at 1, and the regular pitch is 22 x
// 14. Columns: 100 / 14 gives 7 per line; item 1 widens its column to 26, so the next starts at 1
// + 26 + 2 = 29, and a third at 51 would not fit in 50. Rows: 50 / 22 gives 2 per line; the first
// row is 18 deep, so the next starts at 21, and the sixth ends at 88, which makes 12 items. A
// seventh row would end at 102. LS_FULLDEPTH stretches item 0 to the depth of its line.
TEST(UIList, CellsAreLaidOutInLinesThatFit)
{
    struct Case {
        const char* what;
        u32 style;
        TRect rect;
        u32 items;
        i16 perLine;
        u32 visible;
        std::vector<std::pair<u32, std::string>> cells;  // laid-out index -> control-relative cell
    };
    // Items 20 x 12, spacing 2.
    const Case cases[] = {
        {"columns: 100 high, 12-pixel items", 0, Rc(10, 10, 59, 109), 20, 7, 14,
         {{0, "(1,1,20,12)"}, {1, "(1,15,26,26)"}, {6, "(1,85,20,96)"}, {7, "(29,1,48,12)"}}},
        {"rows", LS_ROWS, Rc(10, 10, 59, 109), 20, 2, 12,
         {{0, "(1,1,20,12)"}, {1, "(23,1,42,18)"}, {2, "(1,21,20,32)"}}},
        {"rows, full depth", LS_ROWS | LS_FULLDEPTH, Rc(10, 10, 59, 109), 20, 2, 12,
         {{0, "(1,1,20,18)"}, {1, "(23,1,42,18)"}}},
        {"single column", LS_SINGLE, Rc(10, 10, 59, 109), 20, 1, 2, {{1, "(23,1,48,12)"}}},
        {"a first line wider than the list is still taken", 0, Rc(10, 10, 19, 109), 20, 7, 7,
         {{0, "(1,1,20,12)"}}},
        {"fewer items than room", 0, Rc(10, 10, 59, 109), 3, 7, 3, {{2, "(1,29,20,40)"}}},
        {"no items", 0, Rc(10, 10, 59, 109), 0, 7, 0, {}},
    };
    for (const Case& c : cases) {
        Scene s(c.style, c.rect, 20, 12, c.items, 0);
        // Replaces the routine the scene installed. The cells were computed with the old sizes, so
        // Layout has to run again before they are read.
        s.list->SetItemRoutines(ListDrawIconAbove, MeasureOneBigger);
        ASSERT_EQ(s.list->Layout(c.items, true), ERR_NOERR);
        EXPECT_EQ(s.list->GetPerLine(), c.perLine) << c.what;
        EXPECT_EQ(s.list->GetVisible(), c.visible) << c.what;
        for (const auto& [i, cell] : c.cells)
            EXPECT_EQ(s.Cell(i), cell) << c.what << ", item " << i;
        TRect r;
        if (c.items) {
            EXPECT_EQ(s.list->GetItemRect(s.list->GetFirst(), &r), ERR_NOERR) << c.what;
            EXPECT_EQ(r.left, c.rect.left + s.list->GetCell(0).left) << "desktop coordinates";
        }
        // The first item is 0 here, so the index equal to the visible count is the first one
        // without a cell. With no items this asks for item 0, which must be refused as well.
        EXPECT_EQ(s.list->GetItemRect(c.visible, &r), OUTOFRANGE) << c.what;
    }
}

// Item size plus spacing is the divisor when lines are counted. The cases make it zero down a
// column (-2 + 2), zero along a row, zero both ways, and negative (-5 + 1 = -4). Layout and
// ScrollTo must both get through with at least one item per line.
TEST(UIList, SizesThatLeaveNothingToDivideByCountAsOne)
{
    struct Case {
        u32 style;
        i16 w, h, sx, sy;
    };
    const Case cases[] = {{0, 20, -2, 2, 2}, {LS_ROWS, -2, 12, 2, 2}, {LS_FIXED, 0, 0, 0, 0},
                          {LS_TIGHTSCROLL | LS_ROWS, -5, -5, 1, 1}};
    for (const Case& c : cases) {
        Scene s(c.style, Rc(10, 10, 59, 59), 20, 12, 30);
        s.list->SetItemSize(c.w, c.h);
        s.list->SetSpacing(c.sx, c.sy);
        EXPECT_EQ(s.list->Layout(30, true), ERR_NOERR) << c.style;
        EXPECT_GE(s.list->GetPerLine(), 1);
        EXPECT_EQ(s.list->ScrollTo(17, true, true, true), ERR_NOERR);
        // The first item may be the start of the line holding item 17, or an earlier one where the
        // style limits scrolling, but never a later one.
        EXPECT_LE(s.list->GetFirst(), 17u);
    }
}

TEST(UIList, TheBoundBarGetsTheItemRange)
{
    struct Case {
        const char* what;
        u32 style;
        TRect rect;
        u32 items;
        i32 max, page, step;
    };
    // Items 20 x 12 with spacing 2: a list 56 high holds 4 whole lines.
    const Case cases[] = {
        {"tight", LS_ROWS | LS_SINGLE | LS_TIGHTSCROLL, Rc(0, 0, 49, 55), 10, 6, 4, 1},
        {"plain", LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 55), 10, 9, 1, 1},
        {"fixed", LS_ROWS | LS_SINGLE | LS_FIXED, Rc(0, 0, 49, 55), 10, 9, 4, 1},
        {"tight with 3 per line", LS_ROWS | LS_TIGHTSCROLL, Rc(0, 0, 65, 55), 20, 11, 12, 3},
        {"no items", LS_ROWS | LS_SINGLE | LS_TIGHTSCROLL, Rc(0, 0, 49, 55), 0, 0, 4, 1},
    };
    for (const Case& c : cases) {
        Scene s(c.style, c.rect, 20, 12, c.items);
        ASSERT_EQ(s.list->GetScroll(), s.bar) << c.what;
        // The scene does not ask for this style when it creates the bar; it is expected as part of
        // the binding. OnlyAScrollBarIsBound checks the opposite, that a control which is no bar
        // does not get it.
        EXPECT_TRUE(s.bar->Style() & SBS_AUTOMOVE) << c.what;
        EXPECT_EQ(s.bar->GetMin(), 0) << c.what;
        EXPECT_EQ(s.bar->GetMax(), c.max) << c.what;
        EXPECT_EQ(s.bar->GetPage(), c.page) << c.what;
        EXPECT_EQ(s.bar->GetStep(), c.step) << c.what;
    }
}

// Finding a window with the right id is not enough to bind it; it has to be a scroll bar too. The
// item inserted with a full update and the Pump give the list reasons to use a bar, so a wrongly
// bound window would come into play.
TEST(UIList, OnlyAScrollBarIsBound)
{
    struct Case {
        const char* what;
        u32 scrollId;
    };
    // Id 8 is the list itself, 9 the target (a plain window), 33 nobody:
    // the dialog's children answer or, for 33, nobody does.
    const Case cases[] = {{"a control that is no bar", 12}, {"a plain window", 9}, {"no window", 33}};
    for (const Case& c : cases) {
        AutoClockSet(1'000'000);
        MemDesktop d(300, 200);
        const TRect all = Rc(0, 0, 299, 199);
        auto* dlg = new CUIDialog(d.desktop, &all, WS_VISIBLE);
        auto* box = new CUIControl(dlg, &all, WS_VISIBLE, 12, 0, nullptr);
        new Target(box);  // id 9
        const TRect r = Rc(0, 0, 49, 55);
        auto* list = new CUISList(box, &r, WS_VISIBLE, 8, 9, c.scrollId, 20, 12);
        ASSERT_EQ(list->InsertItem(nullptr, nullptr, 0, 0, 0, true), ERR_NOERR);
        dlg->InitControls();
        d.Pump();
        EXPECT_EQ(list->GetScroll(), nullptr) << c.what;
        EXPECT_FALSE(box->Style() & SBS_AUTOMOVE) << c.what;
    }
}

// The target is cut to the last item and then rounded down to the start of its line: 7 gives 7 / 3
// * 3 = 6, while 500 and LIST_NONE both become 19 and then 18. Without LS_TIGHTSCROLL the last
// line may stand at the top, so 18 is allowed with 20 items.
TEST(UIList, ScrollToStartsAtTheFirstItemOfTheLine)
{
    Scene s(LS_ROWS, Rc(0, 0, 65, 55), 20, 12, 20);
    ASSERT_EQ(s.list->GetPerLine(), 3);
    struct Case {
        u32 to, first;
    };
    const Case cases[] = {{7, 6}, {0, 0}, {5, 3}, {19, 18}, {500, 18}, {LIST_NONE, 18}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.list->ScrollTo(c.to, true, true, true), ERR_NOERR);
        EXPECT_EQ(s.list->GetFirst(), c.first) << c.to;
        EXPECT_EQ(s.bar->GetPos(), static_cast<i32>(c.first)) << "the bar follows";
    }
    s.d.Pump();
    // One notification for each call, even for the last two, which leave the first item at 18. The
    // bar's move adds none of its own.
    EXPECT_EQ(s.Codes(), std::vector<u32>(std::size(cases), MSG_LISTSCROLLED));
}

// At 20 x 12 the list shows 2 columns of 7, so 14 items. At 10 x 6 the pitch is 12 x 8 and a
// column takes 12, so all 20 items fit and the cell array must grow. When that fails, the count
// and the old cells have to stay as a matching pair, because drawing goes on using them.
TEST(UIList, AFailedCellArrayKeepsTheLayout)
{
    Scene s(0, Rc(0, 0, 49, 99), 20, 12, 20);
    const u32 visible = s.list->GetVisible();
    const std::string cell = s.Cell(1);
    s.list->SetItemSize(10, 6);  // more lines: a larger array is needed
    const u32 limit = g_dwPtrMemLimit;
    // With the limit equal to what is in use, the next request for more memory fails. The limit is
    // global, so the result is kept in a variable and the limit put back before anything is
    // checked; otherwise later code and tests would run out of memory too.
    g_dwPtrMemLimit = g_dwPtrMemUsed;
    const ERR e = s.list->ScrollTo(0, false, false, true);
    g_dwPtrMemLimit = limit;
    EXPECT_EQ(e, ALLOCFAIL);
    EXPECT_EQ(s.list->GetVisible(), visible);
    EXPECT_EQ(s.Cell(1), cell);
    s.d.Pump();  // drawing reads the old cells
    // The same call succeeds once there is memory, so the failure must not leave the list
    // believing that the new size is already laid out.
    EXPECT_EQ(s.list->ScrollTo(0, false, false, true), ERR_NOERR);
    EXPECT_GT(s.list->GetVisible(), visible);
}

TEST(UIList, TheBarScrollsTheList)
{
    Scene s(LS_ROWS | LS_SINGLE | LS_FIXED, Rc(0, 0, 49, 55), 20, 12, 10);
    auto strip = std::make_unique<CBitmap>();
    ASSERT_EQ(strip->Create(8, 10, PF_8, nullptr), ERR_NOERR);
    ASSERT_EQ(s.bar->SetImage(0, 0, strip.get(), -1, -1, "1"), ERR_NOERR);
    s.list->Layout(10, true);
    // A click on the track below the thumb pages by 4.
    s.d.Move(284, 80);
    s.d.Input(MemInputKind::LeftDown, 284, 80);
    s.d.Input(MemInputKind::LeftUp, 284, 80);
    s.d.Pump();
    EXPECT_EQ(s.bar->GetPos(), 4);
    EXPECT_EQ(s.list->GetFirst(), 4u);

    // The same notification from another window moves nothing.
    s.target->PostMessage(s.list, MSG_SCROLLPAGE, 8, 4, 0);
    s.d.Pump();
    EXPECT_EQ(s.list->GetFirst(), 4u);

    // A bar deleted before its list is forgotten.
    delete s.bar;
    // The list holds a plain pointer to its bar, so it has to drop it when the bar goes. The
    // Layout that follows would otherwise set the range of a deleted window.
    EXPECT_EQ(s.list->GetScroll(), nullptr);
    EXPECT_EQ(s.list->Layout(10, true), ERR_NOERR);
}

// A notch of the wheel over the list or its bar is a line, list and bar
// together, never past either end (the last item stays in view).
TEST(UIList, TheWheelScrollsALineANotch)
{
    struct Case {
        const char* what;
        int x, y;
        std::vector<u32> notches;
        u32 first;
    };
    const u32 down = EV_WHEELDOWN, up = EV_WHEELUP;
    const Case cases[] = {
        {"down over the list", 10, 20, {down}, 1},
        {"down twice over the bar", 284, 20, {down, down}, 2},
        {"up at the top", 10, 20, {up}, 0},
        {"down and up", 10, 20, {down, down, up}, 1},
        {"down past the end", 10, 20, std::vector<u32>(9, down), 6},
    };
    // LS_TIGHTSCROLL makes the last start 10 - 4 = 6, which is where nine notches down stop.
    for (const Case& c : cases) {
        Scene s(LS_ROWS | LS_SINGLE | LS_TIGHTSCROLL, Rc(0, 0, 49, 55), 20, 12, 10);
        auto strip = std::make_unique<CBitmap>();
        ASSERT_EQ(strip->Create(8, 10, PF_8, nullptr), ERR_NOERR);
        ASSERT_EQ(s.bar->SetImage(0, 0, strip.get(), -1, -1, "1"), ERR_NOERR);
        s.list->Layout(10, true);
        ASSERT_EQ(s.list->GetVisible(), 4u);
        s.d.Move(c.x, c.y);
        for (u32 notch : c.notches) {
            s.d.window->SendEvent(notch, PackPoint(static_cast<i16>(c.x), static_cast<i16>(c.y)), 0);
            s.d.Pump();
        }
        EXPECT_EQ(s.list->GetFirst(), c.first) << c.what;
        EXPECT_EQ(s.bar->GetPos(), static_cast<i32>(c.first)) << c.what;
        // The pointer stays at y 20, the second row at a pitch of 14, while the items move beneath
        // it, so the rollover item must be worked out again after scrolling: first 6 gives item 7.
        // Over the bar there is no item to check.
        if (c.x < 50) {
            EXPECT_EQ(s.list->GetRollover(), c.first + 1) << c.what << ": the item now under the pointer";
        }
    }
}

// A plain click first takes the selection from item 1 and then gives it to item 3, hence two
// MSG_LISTSELECT. With Ctrl item 1 keeps its selection and one is enough. Focus comes before
// selection and the click last, so a target handling the click finds the new state in place.
TEST(UIList, ClicksGiveFocusSelectionAndClickInOrder)
{
    struct Case {
        const char* what;
        bool ctrl;
        std::vector<u32> codes;
        bool keepsOther;
    };
    const Case cases[] = {
        {"without Ctrl", false, {MSG_LISTFOCUS, MSG_LISTSELECT, MSG_LISTSELECT, MSG_LISTCLICK}, false},
        {"with Ctrl", true, {MSG_LISTFOCUS, MSG_LISTSELECT, MSG_LISTCLICK}, true},
    };
    for (const Case& c : cases) {
        Scene s(LS_MULTISEL | LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 99), 20, 12, 6);
        s.list->Select(1, true, false, false);
        // Rows are 12 + 2 apart, so y 47 lies in item 3, whose cell runs from 43 to 54. The move
        // itself causes a rollover notification, which is why heard is cleared after the Pump.
        s.d.Move(10, 3 * 14 + 5);  // item 3
        s.d.Pump();
        s.target->heard.clear();
        // No key-up follows, so Ctrl stays down for the double click further on as well.
        if (c.ctrl)
            s.d.Input(MemInputKind::KeyDown, 0, 0, 0x11);
        s.d.Input(MemInputKind::LeftDown, 10, 3 * 14 + 5);
        s.d.Input(MemInputKind::LeftUp, 10, 3 * 14 + 5);
        s.d.Pump();
        EXPECT_EQ(s.Codes(), c.codes) << c.what;
        // Calling front() or back() on an empty vector is undefined, so the test stops here if
        // nothing was heard.
        ASSERT_FALSE(s.target->heard.empty());
        EXPECT_EQ(s.target->heard.front().p1, 3u) << c.what;
        EXPECT_EQ(s.target->heard.back().p1, 3u) << c.what;
        EXPECT_TRUE(s.list->IsSelected(3));
        EXPECT_EQ(s.list->IsSelected(1), c.keepsOther) << c.what;
        EXPECT_EQ(s.list->GetFocusItem(), 3u);
        EXPECT_EQ(s.d.desktop->GetFocus(), s.list);

        // A double click on the selected item reports only itself.
        s.target->heard.clear();
        s.d.Input(MemInputKind::LeftDown, 10, 3 * 14 + 5);
        s.d.Input(MemInputKind::LeftUp, 10, 3 * 14 + 5);
        s.d.Input(MemInputKind::LeftDoubleClick, 10, 3 * 14 + 5);
        s.d.Input(MemInputKind::LeftUp, 10, 3 * 14 + 5);
        s.d.Pump();
        ASSERT_FALSE(s.target->heard.empty());
        // The sequence begins with an ordinary click, so just the last notification is compared.
        EXPECT_EQ(s.Codes().back(), MSG_LISTDBLCLICK) << c.what;
        EXPECT_EQ(s.target->heard.back().p1, 3u);
    }
}

TEST(UIList, RolloverFollowsThePointer)
{
    Scene s(LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 99), 20, 12, 6);
    s.d.Move(10, 5);
    s.d.Move(10, 19);
    s.d.Move(10, 90);  // below the items: none
    s.d.Move(150, 90);
    s.d.Pump();
    // Four moves give three notifications: y 5 is item 0, y 19 is item 1, and y 90 lies below the
    // six rows, which take 6 * 14 = 84 pixels. The move out of the list changes nothing, as the
    // rollover item is already LIST_NONE.
    ASSERT_EQ(s.target->heard.size(), 3u);
    EXPECT_EQ(s.target->heard[0].p1, 0u);
    EXPECT_EQ(s.target->heard[1].p1, 1u);
    EXPECT_EQ(s.target->heard[2].p1, LIST_NONE);
    EXPECT_EQ(s.list->GetRollover(), LIST_NONE);
}

// Along a line the focus moves by one item, across lines by the number per line, 44 / 14 = 3 in
// columns: right from 4 gives 7. Results are cut to the items there are, so 1 - 3 becomes 0 and 8
// + 3 becomes 9. One item per row leaves left and right without a meaning, with or without a focus
// item.
TEST(UIList, ArrowKeysMoveTheFocusByTheLayout)
{
    struct Case {
        const char* what;
        u32 style;
        u32 key;
        u32 from, to;
    };
    // 10 items; without SINGLE and ROWS: 3 per column (a list 44 high).
    const Case cases[] = {
        {"rows+single down", LS_ROWS | LS_SINGLE, 0x28, 4, 5},
        {"rows+single up", LS_ROWS | LS_SINGLE, 0x26, 4, 3},
        {"rows+single left", LS_ROWS | LS_SINGLE, 0x25, 4, 4},
        {"rows+single right", LS_ROWS | LS_SINGLE, 0x27, 4, 4},
        {"columns down", 0, 0x28, 4, 5},
        {"columns right", 0, 0x27, 4, 7},
        {"columns left at the start", 0, 0x25, 1, 0},
        {"columns right past the end", 0, 0x27, 8, 9},
        {"no focus, down", LS_ROWS | LS_SINGLE, 0x28, LIST_NONE, 0},
        {"no focus, left in rows+single", LS_ROWS | LS_SINGLE, 0x25, LIST_NONE, LIST_NONE},
        {"another key", 0, 'A', 4, 4},
    };
    for (const Case& c : cases) {
        Scene s(c.style, Rc(0, 0, 99, 43), 20, 12, 10);
        s.list->SetFocusItem(c.from, false, false);
        s.d.desktop->SetFocus(s.list);
        s.d.Input(MemInputKind::KeyDown, 0, 0, c.key);
        EXPECT_EQ(s.list->GetFocusItem(), c.to) << c.what;
        // A key that moves the focus selects the item it lands on. A key that leaves it where it
        // was must not select, not even the item that already has the focus.
        if (c.to != c.from)
            EXPECT_EQ(s.list->GetSelected(), c.to) << c.what;
        else
            EXPECT_EQ(s.list->GetSelected(), LIST_NONE) << c.what << ": nothing selected";
    }
}

TEST(UIList, TheSpaceBarSelectsTheFocusItem)
{
    Scene s(LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 99), 20, 12, 6);
    s.list->Select(1, true, false, false);
    s.list->SetFocusItem(4, false, false);
    s.d.desktop->SetFocus(s.list);
    // The space bar works through the character input, whereas the arrows act on the key-down.
    s.d.Input(MemInputKind::Char, 0, 0, ' ');
    EXPECT_TRUE(s.list->IsSelected(4));
    EXPECT_FALSE(s.list->IsSelected(1)) << "one selection without MULTISEL";
    // Losing the focus clears the focus item.
    s.d.desktop->SetFocus(nullptr);
    EXPECT_EQ(s.list->GetFocusItem(), LIST_NONE);
}

TEST(UIList, ItemsInsertAndRemoveThroughTheFreeRoutine)
{
    Scene s(LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 99), 20, 12, 0);
    // The texts come from UIStrDup, so the list needs the matching routine before it drops its
    // first item. Tests that insert string literals leave it unset, since literals must not be
    // freed.
    s.list->SetFreeItem(UIStrFree);
    const char* names[] = {"b", "d", "a", "c"};
    for (const char* n : names)
        ASSERT_EQ(s.list->InsertItem(UIStrDup(n), nullptr, 0, 0, LIST_NONE, true), ERR_NOERR);
    ASSERT_EQ(s.list->InsertItem(UIStrDup("e"), nullptr, 0, 0, 1, true), ERR_NOERR);  // before "d"
    auto texts = [&] {
        std::string t;
        for (u32 i = 0; i < s.list->GetCount(); ++i)
            t += s.list->GetItem(i)->pszText;
        return t;
    };
    EXPECT_EQ(texts(), "bedac");
    s.list->Select(4, true, false, false);
    s.list->Select(9, true, false, false);
    EXPECT_EQ(s.list->GetSelected(), 4u) << "an index past the items selects nothing";
    // Index 2 with a count of 100 is cut to the three items "d", "a" and "c". A start past the
    // end, as with 7 below, removes nothing and still counts as success.
    EXPECT_EQ(s.list->RemoveItems(2, 100, true), ERR_NOERR) << "cut to the items there are";
    EXPECT_EQ(texts(), "be");
    EXPECT_EQ(s.list->GetSelected(), LIST_NONE) << "a selection past the end goes";
    EXPECT_EQ(s.list->RemoveItems(7, 1, true), ERR_NOERR);
    EXPECT_EQ(s.list->GetItem(2), nullptr);
    // More items than one growth step; the rest are freed by the list.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(s.list->InsertItem(UIStrDup("x"), nullptr, 0, 0, 0, false), ERR_NOERR);
    EXPECT_EQ(s.list->GetCount(), 42u);
    EXPECT_EQ(UIStrDup(nullptr), nullptr);
}

// The missing text sorts before "a" and "b", which gives "321". The second user word of the first
// item needs more than 32 bits: cut to a signed 32-bit value it would be -1 and sort first, so
// "213" shows that the full width is compared.
TEST(UIList, ComparatorsOrderItems)
{
    TListItem items[] = {{nullptr, nullptr, 0, 3, 0xFFFFFFFFFFull},
                         {const_cast<char*>("b"), nullptr, 0, 1, 2},
                         {const_cast<char*>("a"), nullptr, 0, 2, 1}};
    struct Case {
        TCompareFunc cmp;
        const char* order;  // by user word 1 of the items
    };
    const Case cases[] = {{ListCompareText, "321"}, {ListCompareUser1, "123"}, {ListCompareUser2, "213"}};
    for (const Case& c : cases) {
        TListItem v[3] = {items[0], items[1], items[2]};
        QuickSort(v, sizeof(TListItem), 3, c.cmp);
        std::string order;
        for (const TListItem& it : v)
            order += static_cast<char>('0' + it.dwUser1);
        EXPECT_EQ(order, c.order);
    }
}

// Sorting the items orders them as QuickSort orders the item records (equal
// items included), and the selected, focused and pointed-at items stay with
// their items.
TEST(UIList, SortedItemsKeepTheirSelectionFocusAndRollover)
{
    Scene s(LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 99), 20, 12, 0);
    s.list->SetFreeItem(UIStrFree);
    const char* names[] = {"d", "b", "e", "b", "a", "c", "b"};
    for (u32 i = 0; i < 7; ++i)
        ASSERT_EQ(s.list->InsertItem(UIStrDup(names[i]), nullptr, i, 0, LIST_NONE, true), ERR_NOERR);
    // These are shallow copies: the text pointers still belong to the list. They serve to let
    // QuickSort show its order for equal texts, which the user words then reveal.
    TListItem want[7];
    for (u32 i = 0; i < 7; ++i)
        want[i] = *s.list->GetItem(i);
    QuickSort(want, sizeof(TListItem), 7, ListCompareText);
    s.list->Select(2, true, false, false);  // "e"
    s.list->SetFocusItem(0, false, false);  // "d"
    s.list->SetRolloverItem(3, false, false);  // the second "b"
    ASSERT_EQ(s.list->SortItems(ListCompareText, true), ERR_NOERR);
    std::string order;
    for (u32 i = 0; i < 7; ++i) {
        order += s.list->GetItem(i)->pszText;
        EXPECT_EQ(s.list->GetItem(i)->dwUser1, want[i].dwUser1) << i;
    }
    EXPECT_EQ(order, "abbbcde");
    // The sorted order is "abbbcde", so "e" moves from 2 to 6 and "d" from 0 to 5.
    EXPECT_EQ(s.list->GetSelected(), 6u);
    EXPECT_TRUE(s.list->IsSelected(6));
    EXPECT_EQ(s.list->GetFocusItem(), 5u);
    // Three items share the text "b", so its position follows from how QuickSort treats equal
    // items. The user word identifies the item without fixing that position.
    EXPECT_EQ(s.list->GetItem(s.list->GetRollover())->dwUser1, 3u);
}

namespace {

// A font of 4-pixel glyphs 5 high: the blank (first: its top-left pixel is
// the background) and 'a'; "W" is 30 wide.
CBMPFont* SmallFont()
{
    fonttest::GlyphFont g = fonttest::MakeGlyphFont(
        {{' ', {"....", "....", "....", "....", "...."}},
         {'a', {"1111", "1111", "1111", "1111", "1111"}},
         {'W', {std::string(30, '1'), std::string(30, '1'), std::string(30, '1'), std::string(30, '1'),
                std::string(30, '1')}}},
        5, 0);
    // Added to the glyph height of 5, the gap makes the line height of 6 used in the expected
    // sizes.
    g.header.nLineGap = 1;
    // The caller owns the font. The tests hold it in a unique_ptr declared before the scene, so
    // the list using it is destroyed first.
    auto* f = new CBMPFont;
    EXPECT_EQ(f->SetData(g.bitmap, &g.header), ERR_NOERR);
    return f;
}

}  // namespace

TEST(UIList, ItemRoutinesMeasureIconsAndWrappedText)
{
    std::unique_ptr<CBMPFont> font(SmallFont());
    CBitmap icon;
    ASSERT_EQ(icon.Create(10, 8, PF_8, nullptr), ERR_NOERR);
    struct Case {
        const char* what;
        PFNLISTMEASUREITEM measure;
        u32 style;
        const char* text;
        bool withIcon;
        i16 w, h;
    };
    // Cells 20 wide: lines of at most 17 pixels, 4 glyphs. Line height 5 + 1.
    const u32 both = LS_ICONONLY | LS_TEXTONLY;
    // "aa aaa" would need 24 pixels, more than 17, so each word gets its own line. A glyph too
    // wide for the cell still takes one line, so wrapping moves on, and blanks alone make no line.
    // The above routine keeps the cell's width; beside and line take theirs from the content: 10 +
    // 2 + 12 + 2 + 4 = 30 beside, and five unwrapped glyphs plus 4 = 24 for the line. LS_SELIMAGE
    // counts half the icon's width.
    const Case cases[] = {
        {"above, three lines", ListMeasureIconAbove, both, "aa aaa aa", false, 20, 2 + 3 * 6},
        {"above, icon and a line", ListMeasureIconAbove, both, "aaaa", true, 20, 8 + 2 + 2 + 6},
        {"above, icon only", ListMeasureIconAbove, LS_ICONONLY, "aaaa", true, 20, 8 + 2},
        {"above, a glyph wider than the cell", ListMeasureIconAbove, both, "WW", false, 20, 2 + 2 * 6},
        {"above, blanks only", ListMeasureIconAbove, both, "   ", false, 20, 2},
        {"beside", ListMeasureIconBeside, both, "aaa", true, 10 + 2 + 12 + 2 + 4, 8},
        {"beside, half an icon", ListMeasureIconBeside, both | LS_SELIMAGE, "aaa", true, 5 + 2 + 12 + 2 + 4, 8},
        {"line", ListMeasureIconLine, both, "aaaaa", true, 24, 8 + 2 + 6 + 2},
    };
    for (const Case& c : cases) {
        Scene s(c.style, Rc(0, 0, 99, 99), 20, 12, 0);
        s.list->SetFont(font.get());
        ASSERT_EQ(s.list->InsertItem(const_cast<char*>(c.text), c.withIcon ? &icon : nullptr, 0, 0, 0, true),
                  ERR_NOERR);
        // Starts with values no case expects, so a routine that leaves one of the two unset is
        // noticed.
        TPoint size{-1, -1};
        c.measure(s.list, 0, &size);
        EXPECT_EQ(size.x, c.w) << c.what;
        EXPECT_EQ(size.y, c.h) << c.what;
    }
}

// "aa" needs 2 + 6 = 8 pixels, more than the cell's 4, so inserting it raises the height. "aaaa
// aaaa" wraps to two lines and raises it to 2 + 2 * 6 = 14. After the size is set back to 4,
// FitItemSize measures the items already there and finds 14 again.
TEST(UIList, AutoCalcAndFitGrowTheCell)
{
    std::unique_ptr<CBMPFont> font(SmallFont());
    Scene s(LS_TEXTONLY | LS_AUTOCALC, Rc(0, 0, 99, 99), 20, 4, 0);
    // The scene's MeasureCell answers with the cell's own size, so with it the cell would never
    // grow.
    s.list->SetItemRoutines(ListDrawIconAbove, ListMeasureIconAbove);
    s.list->SetFont(font.get());
    ASSERT_EQ(s.list->InsertItem(const_cast<char*>("aa"), nullptr, 0, 0, 0, true), ERR_NOERR);
    EXPECT_EQ(s.list->GetItemHeight(), 8);
    ASSERT_EQ(s.list->InsertItem(const_cast<char*>("aaaa aaaa"), nullptr, 0, 0, 1, true), ERR_NOERR);
    EXPECT_EQ(s.list->GetItemHeight(), 14);
    s.list->SetItemSize(20, 4);
    EXPECT_EQ(s.list->FitItemSize(true), ERR_NOERR);
    EXPECT_EQ(s.list->GetItemHeight(), 14);
}

TEST(UIList, SelImageDrawsTheSelectedHalf)
{
    // A 40 x 6 icon: the left half 50, the right half 100.
    CBitmap icon;
    ASSERT_EQ(icon.Create(40, 6, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < 6; ++y)
        for (i16 x = 0; x < 40; ++x)
            icon.SetPixel(x, y, x < 20 ? 50 : 100);
    Scene s(LS_ICONONLY | LS_SELIMAGE | LS_ROWS | LS_SINGLE | WS_TRANSPARENT, Rc(10, 10, 109, 99), 40, 10, 0);
    s.list->SetOffsets(0, 0);
    ASSERT_EQ(s.list->InsertItem(nullptr, &icon, 0, 0, 0, true), ERR_NOERR);
    ASSERT_EQ(s.list->InsertItem(nullptr, &icon, 0, 0, 1, true), ERR_NOERR);
    s.list->Select(1, true, false, true);
    s.d.Pump();
    // Cells start at 1, 1 (half the spacing); the icon is centred: (40 - 20) / 2.
    auto row = [&](int y) {
        std::string r;
        for (int x = 10 + 1 + 8; x <= 10 + 1 + 32; ++x)
            r += std::to_string(s.d.Screen(static_cast<i16>(x), static_cast<i16>(y))) + " ";
        return r;
    };
    // The 25 columns read start 8 pixels into the cell and the icon starts at 10: two blank
    // columns, 20 of the icon, three blank. The margins show that exactly half of the 40 pixels is
    // drawn.
    std::string plain, selected;
    for (int i = 0; i < 2; ++i)
        plain += "0 ";
    for (int i = 0; i < 20; ++i)
        plain += "50 ";
    for (int i = 0; i < 3; ++i)
        plain += "0 ";
    selected = plain;
    // Ends because "100 " never contains "50 ", so each replacement leaves one match fewer.
    for (size_t p; (p = selected.find("50 ")) != std::string::npos;)
        selected.replace(p, 3, "100 ");
    EXPECT_EQ(row(10 + 1 + 2), plain) << "unselected: the left half, 20 columns";
    EXPECT_EQ(row(10 + 15 + 2), selected) << "selected: columns 20 to 39";
}

TEST(UIList, TextsDrawCentredInTheStateColours)
{
    std::unique_ptr<CBMPFont> font(SmallFont());
    Scene s(LS_TEXTONLY | LS_ROWS | LS_SINGLE, Rc(10, 10, 109, 99), 30, 12, 0);
    s.list->SetFont(font.get());
    s.list->SetOffsets(0, 0);
    // Each state has its own grey, so a single pixel tells which state was drawn: 7 for state 0,
    // 47 for state 4. The last byte of the background is 1 for state 0 alone, the state in which
    // the list's fill is expected to show through.
    for (u32 st = 0; st < 8; ++st)
        s.list->SetStateColors(st, TColorRec{u8(10 * st + 7), u8(10 * st + 7), u8(10 * st + 7), 0},
                               TColorRec{200, 200, 200, st == 0 ? u8(1) : u8(0)});
    s.list->SetBkColor(TColorRec{30, 30, 30, 0});
    ASSERT_EQ(s.list->InsertItem(const_cast<char*>("aa"), nullptr, 0, 0, 0, true), ERR_NOERR);
    ASSERT_EQ(s.list->InsertItem(const_cast<char*>("aa"), nullptr, 0, 0, 1, true), ERR_NOERR);
    s.list->Select(1, true, false, true);
    s.d.Pump();
    // Cell 0 at (11, 11): "aa" is 8 wide, centred in 30: x 11 + 11.
    EXPECT_EQ(s.d.Screen(11 + 11, 11), 7u) << "state 0: text colour 7";
    EXPECT_EQ(s.d.Screen(11 + 10, 11), 30u) << "no background in state 0: the list's fill";
    // The second cell starts at 10 + 1 + 14 = 25, with the text at the same x as in the first.
    EXPECT_EQ(s.d.Screen(11 + 11, 25), 47u) << "selected: text colour of state 4";
    EXPECT_EQ(s.d.Screen(11 + 10, 25), 200u) << "selected: its background across the cell";
}

TEST(UIList, SelectingNoItemSelectsAllOnlyWithMultisel)
{
    struct Case {
        u32 style;
        bool all;
    };
    const Case cases[] = {{LS_MULTISEL, true}, {0, false}};
    for (const Case& c : cases) {
        Scene s(LS_ROWS | LS_SINGLE | c.style, Rc(0, 0, 49, 99), 20, 12, 4);
        s.list->Select(2, true, false, false);
        s.list->Select(LIST_NONE, true, true, false);
        // Without LS_MULTISEL the call leaves the items as they were, so item 2 stays marked
        // although GetSelected already answers LIST_NONE. Deselecting LIST_NONE clears every item
        // in both styles.
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(s.list->IsSelected(i), c.all || i == 2) << c.style << " item " << i;
        EXPECT_EQ(s.list->GetSelected(), LIST_NONE);
        s.list->Select(LIST_NONE, false, true, false);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FALSE(s.list->IsSelected(i)) << c.style << " item " << i;
        s.d.Pump();
        // The third argument of Select asks for the notification: the first call passes false and
        // is not heard. The two calls for all items send one each, not one per item.
        EXPECT_EQ(s.Codes(), (std::vector<u32>{MSG_LISTSELECT, MSG_LISTSELECT}));
    }
}

// With LS_FIXED the list scrolls just far enough: item 4 becomes the last of four rows, so the
// first is 1. Without it the line of the focus item goes to the top, giving 4. A focus item
// already in view moves nothing.
TEST(UIList, TheFocusItemIsScrolledIntoView)
{
    struct Case {
        const char* what;
        u32 style;
        u32 from, key;
        u32 first;
    };
    // One item per row, 4 rows shown.
    const Case cases[] = {
        {"down past the last row", 0, 3, 0x28, 4},
        {"down past the last row, FIXED", LS_FIXED, 3, 0x28, 1},
        {"up before the first row", 0, 4, 0x26, 3},
        {"inside", LS_FIXED, 1, 0x28, 0},
    };
    for (const Case& c : cases) {
        Scene s(LS_ROWS | LS_SINGLE | c.style, Rc(0, 0, 49, 55), 20, 12, 10);
        // Puts item 4 in the top row, so that the up key has to leave the view.
        if (c.from >= 4)
            s.list->ScrollTo(4, false, false, true);
        s.list->SetFocusItem(c.from, false, false);
        s.d.desktop->SetFocus(s.list);
        s.d.Input(MemInputKind::KeyDown, 0, 0, c.key);
        EXPECT_EQ(s.list->GetFirst(), c.first) << c.what;
        EXPECT_EQ(s.bar->GetPos(), static_cast<i32>(c.first)) << c.what;
    }
}

TEST(UIList, AFailedGrowthKeepsTheItems)
{
    // The 32 items fill the array, so the next insertion has to allocate. Had it moved items or
    // raised the count before that succeeded, the checks after the failure would show it.
    Scene s(LS_ROWS | LS_SINGLE, Rc(0, 0, 49, 99), 20, 12, 32);  // one growth step full
    const u32 visible = s.list->GetVisible();
    const u32 limit = g_dwPtrMemLimit;
    g_dwPtrMemLimit = g_dwPtrMemUsed;
    const ERR e = s.list->InsertItem(nullptr, nullptr, 99, 0, 0, true);
    g_dwPtrMemLimit = limit;
    EXPECT_EQ(e, ALLOCFAIL);
    EXPECT_EQ(s.list->GetCount(), 32u);
    EXPECT_EQ(s.list->GetVisible(), visible);
    for (u32 i = 0; i < 32; ++i)
        EXPECT_EQ(s.list->GetItem(i)->dwUser1, i);
    EXPECT_EQ(s.list->InsertItem(nullptr, nullptr, 99, 0, 0, true), ERR_NOERR);
    EXPECT_EQ(s.list->GetItem(0)->dwUser1, 99u);
    // The insertion at 0 shifts all the others by one, so the former last item, 31, is now at 32.
    EXPECT_EQ(s.list->GetItem(32)->dwUser1, 31u);
}
