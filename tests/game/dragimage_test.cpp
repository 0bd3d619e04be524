// The drag image window: where the pointer puts it, what it draws, the
// pointer it hides, the active window across two of them, deletion while
// shown, and clicks through it from real mouse events of the display.
#include "game/dragimage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/queuehook.h"
#include "game/runstate.h"
#include "game/visobj.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "srclib/gfx/graphics.h"
#include "srclib/win/winoswnd.h"
#include "support/memterm.h"
#include "autoinput.h"
#include "tool/tooldisplay.h"

namespace {

using testsupport::MemDesktop;

// A w x h picture of colour 200 whose top row is colour 9 (the colour
// not drawn).
std::unique_ptr<CBitmap> Picture(i16 w, i16 h)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, y == 0 ? 9 : 200);
    return b;
}

class DragImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_bGameMode = 0;
        g_pMainWindow = md.window;
        md.desktop->SetBackground(50);
        md.desktop->Invalidate(nullptr, false);
        // The pointer over the window, as a player's is: a picture shown
        // while it is away waits for it.
        md.Move(80, 60);
        md.Pump();
    }
    void TearDown() override
    {
        g_pMainWindow = nullptr;
        g_bGameMode = 0;
        EXPECT_EQ(g_pActiveDragImage, nullptr);
    }

    MemDesktop md{160, 120};
};

TEST_F(DragImage, ThePointerSitsAtTheHotSpotAndTheOldPlaceIsRepainted)
{
    std::unique_ptr<CBitmap> pic = Picture(31, 20);
    const TPoint given{3, 4};
    struct Case {
        const TPoint* hot;
        TPoint expect;
    } cases[] = {{nullptr, {15, 10}}, {&given, {3, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect.x);
        auto* w = new CDragImageWindow(md.desktop);
        w->SetImage(pic.get(), 9, c.hot);
        EXPECT_EQ(w->GetHotSpot().x, c.expect.x);
        EXPECT_EQ(w->GetHotSpot().y, c.expect.y);
        EXPECT_EQ(w->Rect().left, 0);
        EXPECT_EQ(w->Rect().right, 30);
        EXPECT_EQ(w->Rect().bottom, 19);
        EXPECT_FALSE(w->IsVisible()) << "made hidden";
        w->Show();
        EXPECT_EQ(g_pActiveDragImage, w);
        md.Move(60, 50);
        md.Pump();
        EXPECT_EQ(w->Rect().left, 60 - c.expect.x);
        EXPECT_EQ(w->Rect().top, 50 - c.expect.y);
        EXPECT_EQ(w->Rect().right, 60 - c.expect.x + 30);
        EXPECT_EQ(md.Screen(60, 50), 200u) << "the picture under the pointer";
        EXPECT_EQ(md.Screen(w->Rect().left, w->Rect().top), 50u) << "the colour not drawn";
        md.Move(120, 90);
        md.Pump();
        EXPECT_EQ(md.Screen(60, 50), 50u) << "the old place is background again";
        EXPECT_EQ(md.Screen(120, 90), 200u);
        w->Hide();
        md.Pump();
        EXPECT_EQ(md.Screen(120, 90), 50u);
        EXPECT_EQ(g_pActiveDragImage, nullptr);
        // Hidden, it no longer follows.
        md.Move(20, 20);
        EXPECT_EQ(w->Rect().left, 120 - c.expect.x);
        delete w;
    }
}

// Shown over a screen that was painted before (a window opened under the
// pointer, the pointer held still), the picture is drawn at once, whole, not
// only where something else happens to be repainted.
TEST_F(DragImage, ShownItIsDrawnAtOnceWithoutAMouseMove)
{
    std::unique_ptr<CBitmap> pic = Picture(20, 20);
    auto* w = new CDragImageWindow(md.desktop);
    w->SetImage(pic.get(), 9, nullptr);
    TRect rc;
    SetRectWH(&rc, 40, 30, 20, 20);
    w->SetRect(&rc, false, false);
    // A small part of it repainted for another reason must not be all of it.
    TRect part;
    SetRectWH(&part, 40, 30, 4, 4);
    md.desktop->Invalidate(&part, false);
    w->Show();
    md.Pump();
    EXPECT_EQ(md.Screen(50, 40), 200u) << "the picture's middle";
    EXPECT_EQ(md.Screen(58, 48), 200u) << "its far corner";
    w->Hide();
    md.Pump();
    EXPECT_EQ(md.Screen(50, 40), 50u);
    delete w;
}

TEST_F(DragImage, ThePointerComesBackOnlyInToolModeAndNothingShowsWithoutAnImage)
{
    std::unique_ptr<CBitmap> pic = Picture(8, 8);
    struct Case {
        i32 gameMode;
        int afterShow, afterHide;
    } cases[] = {{0, -1, 0}, {1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameMode);
        g_bGameMode = c.gameMode;
        md.window->m_nCursorShow = 0;
        CDragImageWindow w(md.desktop);
        w.Show();
        EXPECT_EQ(g_pActiveDragImage, nullptr) << "no image: nothing";
        EXPECT_EQ(md.window->m_nCursorShow, 0);
        w.SetImage(pic.get(), DRAG_NO_TRANSPARENT, nullptr);
        w.Show();
        w.Show();  // once shown, a second Show hides the pointer no further
        EXPECT_EQ(md.window->m_nCursorShow, c.afterShow);
        EXPECT_TRUE(w.IsVisible());
        w.Hide();
        w.Hide();
        EXPECT_EQ(md.window->m_nCursorShow, c.afterHide);
        EXPECT_FALSE(w.IsVisible());
    }
}

TEST_F(DragImage, TheLastShownIsActiveAndDeletingAShownOneLeavesNoHook)
{
    std::unique_ptr<CBitmap> pic = Picture(10, 10);
    auto* first = new CDragImageWindow(md.desktop);
    auto* second = new CDragImageWindow(md.desktop);
    first->SetImage(pic.get(), DRAG_NO_TRANSPARENT, nullptr);
    second->SetImage(pic.get(), DRAG_NO_TRANSPARENT, nullptr);
    first->Show();
    second->Show();
    EXPECT_EQ(g_pActiveDragImage, second);
    md.Move(40, 40);
    EXPECT_EQ(second->Rect().left, 35);
    EXPECT_EQ(first->Rect().left, 0) << "only the active one follows";
    // Hiding the one that was taken over from leaves the active one alone.
    first->Hide();
    EXPECT_EQ(g_pActiveDragImage, second);
    // Deleted while shown: the hook and the active pointer go with it, so
    // the next moves touch nothing freed.
    delete second;
    EXPECT_EQ(g_pActiveDragImage, nullptr);
    md.Move(50, 50);
    md.Pump();
    first->Show();
    delete first;
    EXPECT_EQ(g_pActiveDragImage, nullptr);
    md.Move(60, 60);
    md.Pump();
}

// The one taken over from (the pointer's arrow, when an item is picked out
// of the bag) leaves no still picture behind, and comes back under the
// pointer when the other is hidden, unless its owner put it away meanwhile.
TEST_F(DragImage, TheOneTakenOverFromHidesAndComesBackUnderThePointer)
{
    std::unique_ptr<CBitmap> big = Picture(20, 20), small = Picture(4, 4);
    for (bool putAway : {false, true}) {
        SCOPED_TRACE(putAway);
        auto* first = new CDragImageWindow(md.desktop);
        auto* second = new CDragImageWindow(md.desktop);
        first->SetImage(big.get(), DRAG_NO_TRANSPARENT, nullptr);
        second->SetImage(small.get(), DRAG_NO_TRANSPARENT, nullptr);
        md.Move(40, 40);
        first->MoveUnderPointer();
        first->Show();
        md.Pump();
        EXPECT_EQ(md.Screen(32, 32), 200u) << "the first picture";
        second->MoveUnderPointer();
        second->Show();
        md.Pump();
        EXPECT_EQ(g_pActiveDragImage, second);
        EXPECT_FALSE(first->IsVisible());
        EXPECT_EQ(md.Screen(32, 32), 50u) << "nothing left of the first picture";
        EXPECT_EQ(md.Screen(40, 40), 200u) << "the second under the pointer";
        md.Move(100, 80);
        md.Pump();
        if (putAway)
            first->Hide();
        second->Hide();
        md.Pump();
        EXPECT_EQ(first->IsVisible(), !putAway);
        EXPECT_EQ(g_pActiveDragImage, putAway ? nullptr : first);
        EXPECT_EQ(md.Screen(92, 72), putAway ? 50u : 200u) << "the first under the pointer again";
        EXPECT_EQ(md.Screen(40, 40), 50u);
        md.Move(60, 60);
        EXPECT_EQ(first->Rect().left, putAway ? 30 : 50) << "it follows again, or stays put away";
        delete second;
        delete first;
        md.Pump();
    }
}

// The game draws its pointer as a drag image: while the pointer is hidden
// (an object carried in its place) nothing of it is drawn, neither the one
// shown nor one shown meanwhile (a room's hand as the carried object passes
// over a door), though it follows the mouse; once the pointer shows again,
// 10 ms after it is asked to, it is drawn under the pointer where that is
// now. In play and in the tool's play alike.
TEST_F(DragImage, WhileThePointerIsHiddenNoneIsDrawn)
{
    std::unique_ptr<CBitmap> pic = Picture(10, 10);
    AutoClockSet(5000 * 1000);
    g_pDesktopQueue = &md.queue;
    md.queue.AddHook(OnDesktopMessage, 0);
    for (i32 gameMode : {1, 0}) {
        SCOPED_TRACE(gameMode);
        g_bGameMode = gameMode;
        g_btCursorState = 1;
        auto* arrow = new CDragImageWindow(md.desktop);
        arrow->SetImage(pic.get(), 9, nullptr);
        md.Move(40, 40);
        arrow->MoveUnderPointer();
        arrow->Show();
        md.Pump();
        ASSERT_EQ(md.Screen(40, 40), 200u) << "the pointer drawn";

        ShowMousePointer(false);
        md.Pump();
        EXPECT_FALSE(arrow->IsVisible());
        EXPECT_TRUE(arrow->IsShown()) << "still the game's pointer";
        EXPECT_EQ(md.Screen(40, 40), 50u) << "nothing drawn where it was";
        auto* hand = new CDragImageWindow(md.desktop);
        hand->SetImage(pic.get(), 9, nullptr);
        hand->MoveUnderPointer();
        hand->Show();
        md.Move(100, 80);
        md.Pump();
        EXPECT_EQ(g_pActiveDragImage, hand);
        EXPECT_FALSE(hand->IsVisible()) << "one shown meanwhile waits too";
        EXPECT_EQ(hand->Rect().left, 95) << "it follows";
        EXPECT_EQ(md.Screen(100, 80), 50u);

        ShowMousePointer(true);
        AutoClockAdvance(5 * 1000);
        md.Move(120, 90);
        md.Pump();
        EXPECT_FALSE(hand->IsVisible()) << "not before its show message";
        AutoClockAdvance(6 * 1000);
        md.Pump(2);
        EXPECT_EQ(g_btCursorState, 1);
        EXPECT_TRUE(hand->IsVisible());
        EXPECT_EQ(md.Screen(120, 90), 200u) << "drawn under the pointer";
        EXPECT_EQ(md.Screen(100, 80), 50u);
        delete hand;
        md.Pump();
        EXPECT_EQ(g_pActiveDragImage, arrow) << "the one taken over from comes back";
        EXPECT_EQ(md.Screen(120, 90), 200u);
        delete arrow;
        md.Pump();
    }
    md.queue.RemoveHook(OnDesktopMessage);
    g_pDesktopQueue = nullptr;
    g_btCursorState = 1;
}

// ---- real mouse events through the display --------------------------------------------

// A window that notes the mouse codes it gets.
class CNotingWindow : public CWindow {
public:
    using CWindow::CWindow;
    void OnMouse(u32 code, const TPoint& pt) override
    {
        if (code == EV_LBUTTONDOWN || code == EV_LBUTTONUP)
            clicks.push_back(pt);
    }
    std::vector<TPoint> clicks;
};

class DragImageDisplay : public tooltest::ToolDisplay {
protected:
    void Mouse(AutoSdlKind kind, int x, int y)
    {
        testsupport::PushMouse(kind, x, y);
        Pump();
    }
};

TEST_F(DragImageDisplay, AClickWhereTheImageIsReachesTheWindowBeneath)
{
    std::unique_ptr<CBitmap> pic = Picture(31, 20);
    TRect rc;
    SetRectWH(&rc, 100, 100, 200, 200);
    auto* below = new CNotingWindow(g_pRootView, &rc, WS_VISIBLE);
    auto* image = new CDragImageWindow(g_pRootView);
    image->SetImage(pic.get(), 9, nullptr);
    image->Show();
    const int shown = static_cast<CWinOSWindow*>(g_pMainWindow)->CursorShowCount();
    Mouse(AutoSdlKind::MouseMove, 150, 150);
    EXPECT_EQ(image->Rect().left, 135);
    EXPECT_EQ(image->Rect().top, 140);
    ASSERT_EQ(g_pRootView->WindowFromPoint(TPoint{150, 150}), below) << "the image is never hit";
    Mouse(AutoSdlKind::MouseDown, 150, 150);
    Mouse(AutoSdlKind::MouseUp, 150, 150);
    ASSERT_EQ(below->clicks.size(), 2u);
    EXPECT_EQ(below->clicks[0].x, 150);
    EXPECT_EQ(below->clicks[0].y, 150);
    delete image;
    EXPECT_EQ(static_cast<CWinOSWindow*>(g_pMainWindow)->CursorShowCount(), shown + 1)
        << "tool mode: the pointer is back";
    delete below;
}

}  // namespace

// The pointer off the game's window takes the picture with it: shown, it
// goes when the pointer leaves; one shown meanwhile (the room's pointer set
// anew as the pointer went) is not drawn where the pointer is not; both come
// back under the pointer with the move that brings it back.
TEST_F(DragImageDisplay, ThePictureGoesWithThePointerOffTheWindowAndComesBackWithIt)
{
    std::unique_ptr<CBitmap> pic = Picture(20, 20);
    // What the desktop painted (the back buffer, before the window's colours).
    auto pixel = [this](int x, int y) { return main->m_pBackBuffer->GetPixel(static_cast<i16>(x), static_cast<i16>(y)); };
    Mouse(AutoSdlKind::MouseMove, 150, 150);
    const u32 background = pixel(150, 150);
    auto* image = new CDragImageWindow(g_pRootView);
    image->SetImage(pic.get(), 9, nullptr);
    image->MoveUnderPointer();
    image->Show();
    Pump();
    ASSERT_TRUE(image->IsVisible());
    const u32 drawn = pixel(150, 150);
    ASSERT_NE(drawn, background);

    Mouse(AutoSdlKind::Leave, 0, 0);
    EXPECT_FALSE(image->IsVisible()) << "the pointer left";
    EXPECT_TRUE(image->IsShown()) << "still its owner's pointer";
    EXPECT_EQ(pixel(150, 150), background);
    auto* other = new CDragImageWindow(g_pRootView);
    other->SetImage(pic.get(), 9, nullptr);
    other->MoveUnderPointer();
    other->Show();
    Pump();
    EXPECT_EQ(g_pActiveDragImage, other);
    EXPECT_FALSE(other->IsVisible()) << "shown while the pointer is away";
    EXPECT_EQ(pixel(10, 10), background) << "nothing at the corner";

    Mouse(AutoSdlKind::MouseMove, 60, 70);
    EXPECT_TRUE(other->IsVisible());
    EXPECT_EQ(other->Rect().left, 50);
    EXPECT_EQ(pixel(60, 70), drawn) << "back under the pointer";
    delete other;
    Pump();
    EXPECT_EQ(g_pActiveDragImage, image) << "the one taken over from comes back";
    EXPECT_TRUE(image->IsVisible());
    EXPECT_EQ(pixel(60, 70), drawn);
    EXPECT_EQ(pixel(150, 150), background);
    delete image;
}
