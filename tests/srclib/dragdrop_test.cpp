// Drag and drop through the memory display: thresholds, the order of the
// target calls, and how a drag ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation.h"
#include "srclib/win/dragdrop.h"
#include "support/draglog.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::At;
using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

using Log = testsupport::DragLog;

// Window and drag source in one. Its callbacks write to the shared log, which the tests compare as
// a whole and in order. The request is logged before it is answered, so one that yields nothing
// shows up too.
struct Source : CWindow, CDDServer {
    Source(CWindow* parent, const TRect& r, Log* log, bool gives = true)
        : CWindow(parent, &r, WS_VISIBLE), log(log), gives(gives)
    {
    }
    CDDServer* GetDragSource(const TPoint&) override { return this; }
    CDDObject* CreateDragObject(const TPoint& pt) override
    {
        log->push_back("create@" + At(pt));
        // Null says there is nothing to drag. The 42 is what GetData returns in OnDragDone.
        return gives ? new CDDObject(7, 0, 42, 0) : nullptr;
    }
    void OnDragDone(CDDObject* o) override { log->push_back("done " + std::to_string(o->GetData())); }
    void OnDragCancel(CDDObject*) override { log->push_back("cancel"); }
    Log* log;
    bool gives;
};

// Gives the same answer to Enter and Drop: nonzero takes the object, 0 refuses it.
struct Target : CWindow, CDDClient {
    Target(CWindow* parent, const TRect& r, Log* log, std::string name, u32 takes)
        : CWindow(parent, &r, WS_VISIBLE), log(log), name(std::move(name)), takes(takes)
    {
    }
    CDDClient* GetDropTarget(const TPoint&) override { return this; }
    u32 Enter(CDDObject*) override
    {
        log->push_back(name + " enter");
        return takes;
    }
    void Leave(CDDObject*) override { log->push_back(name + " leave"); }
    u32 Drop(CDDObject* o) override
    {
        // Logs the object's own point, which tells a drop at the last move from one at the
        // release.
        log->push_back(name + " drop@" + At(o->m_ptCurrent));
        return takes;
    }
    Log* log;
    std::string name;
    u32 takes;
};

// A desktop with a source at the left and targets A (takes drops) and B
// (refuses them) at the right, the manager installed.
struct Scene {
    Scene()
    {
        // The clock is set by hand, so the time threshold depends on Wait alone and not on how
        // fast the test runs.
        AutoClockSet(1'000'000);
        src = new Source(d.desktop, Rc(0, 0, 19, 47), &log);
        a = new Target(d.desktop, Rc(30, 0, 44, 23), &log, "A", 1);
        b = new Target(d.desktop, Rc(30, 24, 44, 47), &log, "B", 0);
        InstallDragDrop(&d.queue);
        d.Pump();
    }
    // Removes the manager while the queue it was installed on still exists; the members are
    // destroyed after this.
    ~Scene() { RemoveDragDrop(); }
    void Wait(u32 ms) { AutoClockAdvance(u64(ms) * 1000); }
    MemDesktop d;
    Log log;
    Source* src;
    Target* a;
    Target* b;
};

}  // namespace

TEST(DragDrop, ADragStartsPastFivePixelsOrTwoSecondsAtThePressPoint)
{
    // One axis alone must reach 5 pixels: -4, 4 is more than 5 away along the diagonal and still
    // starts nothing. A move of one pixel is enough after 2000 ms, but 4, 4 is not after 1999.
    struct Case {
        int dx, dy;
        u32 waitMs;
        bool starts;
    } cases[] = {
        {4, 4, 1999, false}, {5, 0, 0, true}, {0, -5, 0, true}, {-4, 4, 0, false}, {1, 1, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.waitMs));
        Scene s;
        s.d.Input(MemInputKind::LeftDown, 10, 20);
        s.Wait(c.waitMs);
        s.d.Move(10 + c.dx, 20 + c.dy);
        EXPECT_EQ(s.log, c.starts ? Log{"create@10,20"} : Log{});
        EXPECT_EQ(g_pDDManager->GetDragObject() != nullptr, c.starts);
        s.d.Input(MemInputKind::LeftUp, 10 + c.dx, 20 + c.dy);
        EXPECT_EQ(g_pDDManager->GetDragObject(), nullptr);
        EXPECT_EQ(g_pDDManager->GetButtonState(), 0);
    }
}

TEST(DragDrop, TargetsAreLeftBeforeTheNextIsEnteredAndTheLastOneTakesTheDrop)
{
    Scene s;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    // Six pixels are past the threshold but still over the source, so the drag starts without
    // entering a target.
    s.d.Move(16, 20);
    s.d.Move(35, 10);  // A
    s.d.Move(36, 11);  // still A
    s.d.Move(35, 30);  // B
    s.d.Move(35, 12);  // A again
    s.d.Input(MemInputKind::LeftUp, 25, 12);  // released beside: the last move's target takes it
    EXPECT_EQ(s.log, (Log{"create@10,20", "A enter", "A leave", "B enter", "B leave", "A enter", "A drop@35,12",
                          "done 42"}));
}

TEST(DragDrop, ARefusedDropOrNoTargetCancels)
{
    for (int overB : {1, 0}) {
        Scene s;
        s.d.Input(MemInputKind::LeftDown, 10, 20);
        s.d.Move(16, 20);
        if (overB)
            s.d.Move(35, 30);
        // In the second round the button comes up over B without a move there. B is then not
        // entered and gets no drop, so the target is not looked up at the release.
        s.d.Input(MemInputKind::LeftUp, 35, 30);
        Log want = overB ? Log{"create@10,20", "B enter", "B drop@35,30", "cancel"} : Log{"create@10,20", "cancel"};
        EXPECT_EQ(s.log, want);
    }
}

TEST(DragDrop, ASourceWithNothingToDragEndsTheWatchAndARightPressStartsNothing)
{
    Scene s;
    s.src->gives = false;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(16, 20);
    // The source's refusal ended the watch, so this move must not ask again.
    s.d.Move(30, 20);
    EXPECT_EQ(s.log, Log{"create@10,20"}) << "asked once";
    s.d.Input(MemInputKind::LeftUp, 30, 20);

    s.log.clear();
    // The source would give an object now, so an empty log can only be due to the button.
    s.src->gives = true;
    s.d.Input(MemInputKind::RightDown, 10, 20);
    s.d.Move(20, 20);
    EXPECT_EQ(s.log, Log{}) << "only a window where the left button went down is watched";
    EXPECT_EQ(g_pDDManager->GetDragObject(), nullptr);
    s.d.Input(MemInputKind::RightUp, 20, 20);
}

TEST(DragDrop, TheCursorFollowsTheTargetsAnswer)
{
    Scene s;
    CCursor none(nullptr, nullptr, 0), yes(nullptr, nullptr, 0), no(nullptr, nullptr, 0);
    // Slot 1 is shown while the pointer is over no target, 2 over one that takes the object and 3
    // over one that refuses it.
    g_pDDManager->m_apCursors[1] = &none;
    g_pDDManager->m_apCursors[2] = &yes;
    g_pDDManager->m_apCursors[3] = &no;
    // Without a drag GetCursor must not write to c, so this null has to survive the call.
    CCursor* c = nullptr;
    g_pDDManager->GetCursor(&c);
    EXPECT_EQ(c, nullptr) << "no drag: left alone";
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(16, 20);
    g_pDDManager->GetCursor(&c);
    EXPECT_EQ(c, &none);
    s.d.Move(35, 10);
    g_pDDManager->GetCursor(&c);
    EXPECT_EQ(c, &yes);
    s.d.Move(35, 30);
    g_pDDManager->GetCursor(&c);
    EXPECT_EQ(c, &no);
    // The desktop settles on the manager's shape.
    EXPECT_EQ(s.d.window->GetCursor(), &no);
    s.d.Input(MemInputKind::LeftUp, 35, 30);
}

TEST(DragDrop, ASourceDeletedDuringTheDragEndsIt)
{
    Scene s;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(16, 20);
    ASSERT_NE(g_pDDManager->GetDragObject(), nullptr);
    // The scene's destructor does not touch src, so the test may delete it. The manager must let
    // go of the drag at this point, not at the release.
    delete s.src;
    EXPECT_EQ(g_pDDManager->GetDragObject(), nullptr);
    // The release lies over A, yet with the drag gone nothing is dropped there.
    s.d.Input(MemInputKind::LeftUp, 35, 10);
    EXPECT_EQ(s.log, Log{"create@10,20"}) << "nobody is told";
}
