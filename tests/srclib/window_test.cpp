// The window tree on its own: links and z-order, rectangles, hit tests,
// visibility, cursors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "srclib/win/desktop.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::Rc;
using testsupport::RectText;

namespace {

// A plain window that answers GetId with a number chosen by the test, so that orders and search
// results can be written down as ids.
struct IdWindow : CWindow {
    IdWindow(CWindow* parent, const TRect& r, u32 id, u32 style = WS_VISIBLE) : CWindow(parent, &r, style), id(id) {}
    u32 GetId() override { return id; }
    u32 id;
};

// Lists the ids of the direct children from front to back. The list is read a second time from the
// last child backwards, so a move that mends the forward links but not the back links fails in
// whichever test calls this.
std::vector<u32> Order(CWindow* parent)
{
    std::vector<u32> ids;
    for (CWindow* c = parent->FirstChild(); c; c = c->NextSibling())
        ids.push_back(c->GetId());
    // The back links must agree.
    std::vector<u32> back;
    for (CWindow* c = parent->LastChild(); c; c = c->PrevSibling())
        back.insert(back.begin(), c->GetId());
    EXPECT_EQ(ids, back);
    return ids;
}

}  // namespace

TEST(WindowTree, ChildrenKeepTheirZOrder)
{
    MemDesktop d;
    // All three have the same rectangle, so nothing but the links tells them apart. They are
    // declared after the desktop and so are destroyed before it.
    IdWindow a(d.desktop, Rc(0, 0, 9, 9), 1), b(d.desktop, Rc(0, 0, 9, 9), 2), c(d.desktop, Rc(0, 0, 9, 9), 3);
    EXPECT_EQ(Order(d.desktop), (std::vector<u32>{3, 2, 1})) << "each new window in front";
    EXPECT_TRUE(d.desktop->BringChildToFront(&a, false));
    EXPECT_EQ(Order(d.desktop), (std::vector<u32>{1, 3, 2}));
    EXPECT_TRUE(d.desktop->SendChildToBack(&c, false));
    EXPECT_EQ(Order(d.desktop), (std::vector<u32>{1, 2, 3}));

    IdWindow inner(&a, Rc(0, 0, 1, 1), 9);
    // inner is a child of a, not of the desktop. The call must refuse it and leave the order
    // alone, which the next check of 1, 2, 3 confirms; a null child is refused in the same way.
    EXPECT_FALSE(d.desktop->BringChildToFront(&inner, false)) << "not a direct child";
    EXPECT_FALSE(d.desktop->RemoveChild(nullptr, false));
    EXPECT_EQ(Order(d.desktop), (std::vector<u32>{1, 2, 3}));

    inner.SetParent(&c, false);
    EXPECT_EQ(inner.GetParent(), &c);
    // The move has to take inner out of the old parent's list as well as put it into the new
    // one's.
    EXPECT_TRUE(Order(&a).empty());
    EXPECT_EQ(Order(&c), (std::vector<u32>{9}));
}

TEST(WindowTree, FindChildAnswersTheFrontMostOfEqualIds)
{
    MemDesktop d;
    // The later window lies in front of the earlier one, so a search from the front meets it
    // first. An id that nobody has gives nullptr.
    IdWindow back(d.desktop, Rc(0, 0, 9, 9), 5), front(d.desktop, Rc(0, 0, 9, 9), 5);
    EXPECT_EQ(d.desktop->FindChild(5), &front);
    EXPECT_EQ(d.desktop->FindChild(6), nullptr);
}

TEST(WindowTree, MovingAWindowMovesItsChildrenOnlyWhenAsked)
{
    MemDesktop d(200, 200);
    IdWindow a(d.desktop, Rc(10, 10, 49, 49), 1);
    IdWindow child(&a, Rc(20, 20, 29, 29), 2);
    IdWindow grandchild(&child, Rc(22, 22, 23, 23), 3);

    TRect to = Rc(110, 10, 149, 49);
    // Rectangles are in desktop coordinates, so children have to be shifted along with the parent.
    // a goes 100 to the right, which takes the child's left edge from 20 to 120 and the
    // grandchild's from 22 to 122.
    a.SetRect(&to, false, true);
    EXPECT_TRUE(EqualRect(child.Rect(), Rc(120, 20, 129, 29)));
    EXPECT_TRUE(EqualRect(grandchild.Rect(), Rc(122, 22, 123, 23)));

    to = Rc(10, 10, 49, 49);
    a.SetRect(&to, false, false);
    // a is back at 10 to 49 while its child stays at 120 to 129, so a child may end up wholly
    // outside its parent.
    EXPECT_TRUE(EqualRect(child.Rect(), Rc(120, 20, 129, 29))) << "children keep their desktop coordinates";
}

TEST(WindowTree, HitTestsFindTheDeepestShownWindow)
{
    MemDesktop d(100, 100);
    // Right and bottom edges belong to a rectangle, so (1,1,1,1) would be one pixel and (1,1,0,0)
    // is empty. A window made without a rectangle gets this same empty one.
    IdWindow empty(d.desktop, Rc(1, 1, 0, 0), 1);
    CWindow made(d.desktop, nullptr, WS_VISIBLE);
    EXPECT_TRUE(EqualRect(made.Rect(), Rc(1, 1, 0, 0)));
    IdWindow a(d.desktop, Rc(10, 10, 59, 59), 2);
    IdWindow b(&a, Rc(20, 20, 39, 39), 3);
    // Has the same rectangle as b and lies on top of it, but without WS_VISIBLE. The points at b's
    // corners must still find b.
    IdWindow hidden(&b, Rc(20, 20, 39, 39), 4, 0);

    struct Case {
        int x, y;
        CWindow* expect;
    };
    // The points sit on the edges: (59,59) is the last pixel of a and (60,60) is already the
    // desktop. (1,1) is the corner of the empty window, which must not catch it.
    const Case cases[] = {
        {1, 1, d.desktop}, {0, 0, d.desktop}, {10, 10, &a}, {59, 59, &a}, {20, 20, &b}, {39, 39, &b}, {60, 60, d.desktop},
    };
    for (const Case& c : cases) {
        const TPoint p{static_cast<i16>(c.x), static_cast<i16>(c.y)};
        EXPECT_EQ(d.desktop->WindowFromPoint(p), c.expect) << c.x << "," << c.y;
    }
    EXPECT_FALSE(empty.HitTest(TPoint{1, 1}));
    EXPECT_FALSE(made.HitTest(TPoint{0, 0}));
}

TEST(WindowTree, RectanglesAreUnobscuredOnlyWithNothingInFront)
{
    MemDesktop d(100, 100);
    IdWindow a(d.desktop, Rc(10, 10, 59, 59), 1);
    IdWindow child(&a, Rc(20, 20, 29, 29), 2);
    IdWindow front(d.desktop, Rc(50, 50, 79, 79), 3);

    // The first rectangle, 10 to 30, takes in the child at 20 to 29 and is still expected to be
    // clear: a window's own children do not count as covering it. The second overlaps the front
    // window from 50 to 55, and a partial overlap is enough to fail.
    struct Case {
        const char* what;
        CWindow* w;
        TRect r;
        bool expect;
    };
    const Case cases[] = {
        {"part of A away from the window in front", &a, Rc(10, 10, 30, 30), true},
        {"part of A under the window in front", &a, Rc(45, 45, 55, 55), false},
        {"the child, inside its parent", &child, Rc(20, 20, 29, 29), true},
        {"the window in front", &front, Rc(50, 50, 79, 79), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.w->IsRectUnobscured(&c.r), c.expect) << c.what;
    const TRect wide = Rc(0, 0, 99, 99);
    child.SetRect(&wide, false, false);
    // The child now runs from 0 to 99 while its parent covers 10 to 59. Passing nullptr asks about
    // the window's whole rectangle.
    EXPECT_FALSE(child.IsRectUnobscured(nullptr)) << "sticks out of its parent";
    a.SetStyle(0, false);
    EXPECT_FALSE(a.IsRectUnobscured(nullptr)) << "hidden";
}

TEST(WindowTree, VisibleRectsLeaveOutWhatIsInFrontAndOutsideTheParent)
{
    MemDesktop d(100, 100);
    IdWindow a(d.desktop, Rc(10, 10, 59, 59), 1);
    IdWindow child(&a, Rc(50, 20, 69, 29), 2);  // sticks out of A on the right
    IdWindow front(d.desktop, Rc(40, 40, 79, 79), 3);

    TRect out[CWindow::MAX_VISIBLE_RECTS];
    // n goes in as the room in the array and comes back as the number of rectangles, so it must be
    // set again before each call.
    i16 n = CWindow::MAX_VISIBLE_RECTS;
    ASSERT_EQ(a.GetVisibleRects(out, &n, nullptr), ERR_NOERR);
    i64 area = 0;
    for (i16 i = 0; i < n; ++i) {
        // Adding up the areas also catches pieces that overlap, since shared pixels would be
        // counted twice. a has 50 by 50 pixels and the front window covers 40 to 59 both ways, so
        // 2500 less 400 leaves 2100. The child's part of a is not taken off.
        area += RectArea(out[i]);
        const TRect covered = Rc(40, 40, 59, 59);
        TRect both;
        EXPECT_FALSE(IntersectRect(&both, out[i], covered));
    }
    EXPECT_EQ(area, 50 * 50 - 20 * 20);

    n = CWindow::MAX_VISIBLE_RECTS;
    ASSERT_EQ(child.GetVisibleRects(out, &n, nullptr), ERR_NOERR);
    // The parent's right edge cuts the child from 69 back to 59. The front window starts at y 40,
    // below the child's last row at 29, so one piece is left.
    ASSERT_EQ(n, 1);
    EXPECT_TRUE(EqualRect(out[0], Rc(50, 20, 59, 29)));

    a.SetStyle(0, false);
    n = CWindow::MAX_VISIBLE_RECTS;
    EXPECT_EQ(child.GetVisibleRects(out, &n, nullptr), ERR_NOERR);
    // The child still has its own visible style, yet nothing of it shows. This is a normal result
    // with a count of 0, not an error.
    EXPECT_EQ(n, 0) << "the parent is hidden";
}

TEST(WindowTree, TheCursorComesFromTheWindowThatSetsOne)
{
    MemDesktop d(100, 100);
    const TPoint hot{0, 0};
    CCursor parentCursor(nullptr, &hot, 0), childCursor(nullptr, &hot, 0), other(nullptr, &hot, 0);
    IdWindow a(d.desktop, Rc(10, 10, 59, 59), 1, WS_VISIBLE | WS_SETCURSOR);
    a.SetWindowCursor(&parentCursor);
    IdWindow plain(&a, Rc(20, 20, 29, 29), 2);
    IdWindow forcing(&a, Rc(40, 40, 49, 49), 3, WS_VISIBLE | WS_FORCECURSOR);
    forcing.SetWindowCursor(&childCursor);

    // c is loaded with other before each call, so a cursor that was left untouched can be told
    // from one that was set. The return value is the window under the point, even when the cursor
    // comes from its parent.
    CCursor* c = &other;
    EXPECT_EQ(d.desktop->GetCursor(TPoint{25, 25}, &c), &plain);
    EXPECT_EQ(c, &parentCursor) << "a child with neither style keeps its parent's cursor";
    c = &other;
    EXPECT_EQ(d.desktop->GetCursor(TPoint{45, 45}, &c), &forcing);
    EXPECT_EQ(c, &childCursor);
    c = &other;
    EXPECT_EQ(d.desktop->GetCursor(TPoint{90, 90}, &c), d.desktop);
    EXPECT_EQ(c, &other) << "no window sets one";

    // A modal window decides wherever the pointer is.
    d.desktop->SetModalWindow(&forcing);
    c = &other;
    // (90,90) is far outside the modal window, which covers 40 to 49, and the desktop itself was
    // the answer for this point before.
    EXPECT_EQ(d.desktop->GetCursor(TPoint{90, 90}, &c), &forcing);
    EXPECT_EQ(c, &childCursor);
    // Taken back before the test ends, so the desktop does not hold on to a window that is
    // destroyed first.
    d.desktop->SetModalWindow(nullptr);
}

TEST(WindowTree, AWindowMovedToAnotherDesktopIsForgottenByTheFirst)
{
    MemDesktop one, two;
    IdWindow a(one.desktop, Rc(0, 0, 9, 9), 1);
    IdWindow child(&a, Rc(0, 0, 1, 1), 2);
    // The focus is on a child of the window that moves, so the first desktop has to look through
    // the whole branch and not just compare with the moved window itself.
    one.desktop->SetFocus(&child);
    one.desktop->SetCapture(&a);
    a.SetParent(two.desktop, false);
    EXPECT_EQ(a.GetDesktop(), two.desktop);
    EXPECT_EQ(child.GetDesktop(), two.desktop);
    EXPECT_EQ(one.desktop->GetFocus(), nullptr);
    EXPECT_EQ(one.desktop->GetCapture(), nullptr);
}

TEST(WindowTree, AWindowTakenOutKeepsItsDesktopOnlyWhileTheDesktopLives)
{
    // The desktop and the windows are on the heap because the test sets the order in which they
    // go, with the desktop before the windows taken out of it.
    auto one = std::make_unique<MemDesktop>();
    MemDesktop two;
    auto* out = new IdWindow(one->desktop, Rc(0, 0, 9, 9), 1);
    auto* outChild = new IdWindow(out, Rc(0, 0, 1, 1), 2);
    auto* moved = new IdWindow(one->desktop, Rc(0, 0, 9, 9), 3);
    auto* back = new IdWindow(one->desktop, Rc(0, 0, 9, 9), 4);
    ASSERT_TRUE(one->desktop->RemoveChild(out, false));
    ASSERT_TRUE(one->desktop->RemoveChild(moved, false));
    ASSERT_TRUE(one->desktop->RemoveChild(back, false));
    // Taken out, a window keeps its desktop and can go back in.
    EXPECT_EQ(out->GetParent(), nullptr);
    EXPECT_EQ(out->GetDesktop(), one->desktop);
    EXPECT_EQ(outChild->GetDesktop(), one->desktop);
    // One window goes to the other desktop and one returns to its own, so at the time the first
    // desktop ends only out, with its child, is still loose. moved must keep the second desktop
    // and not be cleared along with it.
    two.desktop->AddChild(moved, false);
    one->desktop->AddChild(back, false);
    // The desktop goes first: what is still out forgets it, and deleting it
    // later calls nothing of the desktop that went.
    one.reset();
    EXPECT_EQ(out->GetDesktop(), nullptr);
    EXPECT_EQ(outChild->GetDesktop(), nullptr);
    EXPECT_EQ(moved->GetDesktop(), two.desktop);
    delete out;
    delete moved;
}
