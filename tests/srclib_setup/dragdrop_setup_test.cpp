// Drag and drop in the installer's library: numbered classes found by their
// numbers, and a manager that asks the window tree for the source only when
// the button goes down.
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

// Both a window and a source: the class says so in its own record, which is
// how the manager finds the source part of what the tree answers.
class Source : public CWindow, public CDDServer {
    DECLARE_CLASS(Source, 0x7E000001)
public:
    Source(CWindow* parent, const TRect& r, Log* log) : CWindow(parent, &r, WS_VISIBLE), log(log) {}
    CObject* GetDragSource(const TPoint& pt) override
    {
        log->push_back("asked@" + At(pt));
        return this;
    }
    CDDObject* CreateDragObject(const TPoint& pt) override
    {
        log->push_back("create@" + At(pt));
        return new CDDObject(7, 0, 42, 0);
    }
    void OnDragDone(CDDObject* o) override { log->push_back("done " + std::to_string(o->GetData())); }
    void OnDragCancel(CDDObject*) override { log->push_back("cancel"); }
    Log* log;
};
IMPLEMENT_CLASS_INLINE(Source, CWindow, CDDServer)

class Target : public CWindow, public CDDClient {
    DECLARE_CLASS(Target, 0x7E000002)
public:
    Target(CWindow* parent, const TRect& r, Log* log) : CWindow(parent, &r, WS_VISIBLE), log(log) {}
    CObject* GetDropTarget(const TPoint&) override { return this; }
    u32 Enter(CDDObject*) override
    {
        log->push_back("enter");
        return 1;
    }
    u32 Drop(CDDObject* o) override
    {
        log->push_back("drop@" + At(o->m_ptCurrent));
        return 1;
    }
    Log* log;
};
IMPLEMENT_CLASS_INLINE(Target, CWindow, CDDClient)

// A source at the left, a target at the right and a bare stretch between,
// the manager installed.
struct Scene {
    Scene()
    {
        AutoClockSet(1'000'000);
        src = new Source(d.desktop, Rc(0, 0, 19, 47), &log);
        new Target(d.desktop, Rc(40, 0, 63, 47), &log);
        InstallDragDrop(&d.queue);
        d.Pump();
    }
    ~Scene() { RemoveDragDrop(); }
    MemDesktop d;
    Log log;
    Source* src;
};

}  // namespace

TEST(DragDropSetup, TheClassesAnswerTheirNumbersAndNames)
{
    struct Case {
        CObject* object;
        u32 id;
        const char* name;
    };
    CDDServer server;
    CDDClient client;
    CDDObject object(1, 2, 3, 4);
    CDDManager manager;
    for (const Case& c : {Case{&server, kClsDDServer, "CDDServer"}, Case{&client, kClsDDClient, "CDDClient"},
                          Case{&object, kClsDDObject, "CDDObject"}, Case{&manager, kClsDDManager, "CDDManager"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->GetClassId(), c.id);
        EXPECT_STREQ(c.object->GetClassName(), c.name);
        EXPECT_EQ(c.object->IsKindOf(c.id), c.object);
    }
    EXPECT_EQ(server.IsKindOf(kClsDDClient), nullptr);
    // A window that is also a source answers for both parts.
    MemDesktop d;
    Log log;
    Source s(d.desktop, Rc(0, 0, 9, 9), &log);
    EXPECT_EQ(KindCast<CDDServer>(static_cast<CWindow*>(&s)), static_cast<CDDServer*>(&s));
    EXPECT_EQ(KindCast<CDDClient>(static_cast<CWindow*>(&s)), nullptr);
    EXPECT_NE(s.IsKindOf(CWindow::s_ClassId), nullptr);
}

TEST(DragDropSetup, ThePressAsksForTheSourceOnceAndADragRunsToTheDrop)
{
    Scene s;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    EXPECT_EQ(s.log, Log{"asked@10,20"});
    s.d.Move(12, 22);  // under the threshold
    s.d.Move(16, 20);  // past it: the press's source makes the object
    s.d.Move(30, 20);
    s.d.Move(50, 30);
    s.d.Input(MemInputKind::LeftUp, 50, 30);
    EXPECT_EQ(s.log, (Log{"asked@10,20", "create@10,20", "enter", "drop@50,30", "done 42"}));
    EXPECT_EQ(g_pDDManager->GetDragObject(), nullptr);
    EXPECT_EQ(g_pDDManager->GetButtonState(), 0);
}

TEST(DragDropSetup, APressBesideEverySourceStartsNothingHoweverFarThePointerGoes)
{
    Scene s;
    s.d.Input(MemInputKind::LeftDown, 30, 20);
    s.d.Move(10, 20);  // past the threshold, over the source
    s.d.Move(5, 5);
    EXPECT_EQ(s.log, Log{}) << "the source under the pointer is never asked";
    EXPECT_EQ(g_pDDManager->GetButtonState(), 0) << "the watch ended at the first move past the threshold";
    s.d.Input(MemInputKind::LeftUp, 5, 5);

    // The next press over the source starts a drag as usual.
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    s.d.Move(10, 30);
    EXPECT_EQ(s.log, (Log{"asked@10,20", "create@10,20"}));
    s.d.Input(MemInputKind::LeftUp, 30, 20);
    EXPECT_EQ(s.log.back(), "cancel");
}

TEST(DragDropSetup, ASourceDeletedBetweenThePressAndTheThresholdStartsNothing)
{
    Scene s;
    s.d.Input(MemInputKind::LeftDown, 10, 20);
    delete s.src;
    s.d.Move(30, 20);
    EXPECT_EQ(s.log, Log{"asked@10,20"});
    EXPECT_EQ(g_pDDManager->GetDragObject(), nullptr);
    s.d.Input(MemInputKind::LeftUp, 30, 20);
}
