// Visual objects: the keys and the "Polygon" text read at construction, the
// point test, the edit-mode shape operations saved into the own data, moves
// that keep the view's screen true, colour replacement, and the game's
// pointer services.
#include "game/visobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/queuehook.h"
#include "game/runstate.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "script/runtime.h"
#include "support/memterm.h"
#include "vbfixture.h"

namespace {

u32 NoNatives(CScriptRuntime*) { return 0; }

// A view that counts its updates.
class CCountingView : public CVViewWindow {
public:
    using CVViewWindow::CVViewWindow;
    void Update() override
    {
        ++updates;
        CVViewWindow::Update();
    }
    int updates = 0;
};

// Objects are made in steps: put keys into the container hNode with the setters, call Make, which
// constructs the object from them, then call Place if the test needs a view and a z-buffer. A key
// set after Make comes too late for the constructor.
class VisObjTest : public vbtest::VBTest {
protected:
    void SetUp() override
    {
        VBTest::SetUp();
        static const ScriptRegistrar regs[] = {NoNatives};
        ASSERT_EQ(g_ScriptRuntime.Start(regs, 1), ERR_NOERR);
        // The clock counts microseconds, so this is 5 seconds. The tests move it on with
        // AutoClockAdvance, so timed messages come due at a known moment.
        AutoClockSet(5000 * 1000);
        g_pDesktopQueue = &md.queue;
        g_pMainWindow = md.window;
        g_bGameMode = 0;
        g_btCursorState = 1;
        world = std::make_unique<CGameWorld>(vb.get());
        hNode = AddContainer("/", "thing");
    }
    // Takes things down against the order they depend on each other: the objects and the view were
    // given the world, and the world was given vb, which VBTest::TearDown deletes. The cursor
    // state and the pointer restriction are globals that outlive the fixture, so they are set back
    // for the next test.
    void TearDown() override
    {
        objects.clear();
        view.reset();
        zbuf.reset();
        world.reset();
        g_pDesktopQueue = nullptr;
        g_pMainWindow = nullptr;
        g_btCursorState = 1;
        g_pfnPointerRestriction = nullptr;
        g_ScriptRuntime.Stop();
        VBTest::TearDown();
    }

    Held Of(u32 h) { return {vb.get(), vb->GetContainer(h)}; }
    void SetString(const char* name, const char* text)
    {
        u32 id;
        ASSERT_EQ(vb->NameToId(name, TRUE, &id), ERR_NOERR);
        ASSERT_EQ(Of(hNode)->SetTypedById(id, VBT_STRING, text), ERR_NOERR);
    }
    void SetLong(const char* name, i32 v) { ASSERT_EQ(Of(hNode)->SetByName(name, TVBRecordBuf::Long(v)), ERR_NOERR); }
    void SetPos(TRect r)
    {
        ASSERT_EQ(Of(hNode)->SetByName("Pos", TVBRecordBuf::Rect(r.left, r.top, r.right, r.bottom)), ERR_NOERR);
    }
    std::string OwnString(const char* name)
    {
        const char* s = Of(hNode)->GetString(name);
        return s ? s : "<none>";
    }
    void AddScript(const char* name, const char* text)
    {
        const u32 len = static_cast<u32>(std::strlen(text)) + 1;
        const u32 h = vb->GetStorage()->Alloc(len);
        ASSERT_EQ(vb->GetStorage()->Write(h, text, 0, len), ERR_NOERR);
        ASSERT_EQ(Of(hNode)->SetByName(name, TVBRecordBuf::Script(h, 0)), ERR_NOERR);
    }

    // Constructs the object from the container as it is now and keeps it until TearDown. The
    // pointer stays good when the vector grows, since only the unique_ptrs move.
    CVVisualObject* Make()
    {
        auto node = Of(hNode);
        objects.push_back(std::make_unique<CVVisualObject>(world.get(), node.c, nullptr));
        return objects.back().get();
    }

    // A view window at (100, 50) over a z-buffer of 200 by 160 pixels
    // holding the object.
    void Place(CVVisualObject* obj, u32 mode = ZBuffer::MODE_CELL)
    {
        // Right and bottom belong to the rectangle: 100 to 299 is 200 wide and 50 to 209 is 160
        // high, the size of the bitmap below.
        const TRect rc{100, 50, 299, 209};
        view = std::make_unique<CCountingView>(world.get(), nullptr, nullptr, md.desktop, &rc, WS_VISIBLE);
        ASSERT_EQ(viewBitmap.Create(200, 160, PF_8, nullptr), ERR_NOERR);
        zbuf = std::make_unique<ZBuffer>();
        zbuf->SetMode(mode);
        ASSERT_EQ(zbuf->Init(&viewBitmap), ERR_NOERR);
        obj->SetOwnerView(view.get());
        ASSERT_EQ(zbuf->AddObject(obj), ERR_NOERR);
        // Drops what making the window and adding the object may have left dirty, so a test sees
        // only its own moves.
        md.desktop->DiscardDirty();
    }
    std::vector<TRect> Dirty() const
    {
        return {md.desktop->GetDirtyRects(), md.desktop->GetDirtyRects() + md.desktop->GetDirtyCount()};
    }
    // Takes screen coordinates, so a place in the view has to be shifted by the view's corner
    // first. Different corners may lie in different rectangles.
    bool Covered(const TRect& r) const
    {
        // Every corner of r lies in some dirty rectangle.
        for (TPoint p : {TPoint{r.left, r.top}, TPoint{r.right, r.top}, TPoint{r.left, r.bottom},
                         TPoint{r.right, r.bottom}}) {
            bool in = false;
            for (const TRect& d : Dirty())
                in = in || PtInRect(d, p);
            if (!in)
                return false;
        }
        return true;
    }

    testsupport::MemDesktop md{640, 480};
    std::unique_ptr<CGameWorld> world;
    std::vector<std::unique_ptr<CVVisualObject>> objects;
    std::unique_ptr<CCountingView> view;
    std::unique_ptr<ZBuffer> zbuf;
    CBitmap viewBitmap;
    // The container that the setters and Make work on. Tests point it at a new one to make another
    // object.
    u32 hNode = 0;
};

struct PolyCase {
    const char* text;
    bool hasPos;
    u32 count;  // vertices kept, 0: none
    TRect rect;
};

// The rectangle grows with each vertex read: from 20,20,30,30 the points 10,10, 50,10 and 30,40
// make it 10,10,50,40. An error drops the polygon but not the growth: in "10,10;x,5;30,40" the
// first point still moves left and top to 10.
TEST_F(VisObjTest, PolygonTextsWidenTheRectangleAndAreTakenWholeOrNotAtAll)
{
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += (i ? ";" : "") + std::to_string(40 + i) + "," + std::to_string(i % 2 ? 30 : 60);
    // Of the twenty points 15 are kept, x 40 to 54, so the right side ends at 54 and not at 59.
    // Without "Pos" left and top start at 0, hence 0,0,150,260. Numbers past 16 bits stop at
    // -32768 and 32767.
    const PolyCase cases[] = {
        {"10,10;50,10;30,40", true, 3, {10, 10, 50, 40}},
        {"10,10;50,10", true, 0, {20, 20, 30, 30}},  // refused before any parsing
        {twenty.c_str(), true, 15, {20, 20, 54, 60}},
        {"10,10;x,5;30,40", true, 0, {10, 10, 30, 30}},
        {"10,10;50,10;30", true, 0, {10, 10, 50, 30}},   // no ',' after the last x
        {"10,10;50,10;30,40;", true, 0, {10, 10, 50, 40}},  // a fourth vertex announced, none given
        {" 10, 10; 50 ,10;30,40", true, 3, {10, 10, 50, 40}},
        {"100,200;150,200;120,260", false, 3, {0, 0, 150, 260}},
        {"-5,-5;5,-5;0,5", false, 3, {-5, -5, 5, 5}},
        {"0,0;99999,0;0,-99999", false, 3, {0, -32768, 32767, 0}},
    };
    for (const PolyCase& c : cases) {
        hNode = AddContainer("/", ("o" + std::to_string(&c - cases)).c_str());
        if (c.hasPos)
            SetPos({20, 20, 30, 30});
        SetString("Polygon", c.text);
        CVVisualObject* obj = Make();
        EXPECT_EQ(obj->GetPolygon().m_dwCount, c.count) << c.text;
        EXPECT_TRUE(EqualRect(obj->GetObjRect(), c.rect))
            << c.text << ": " << obj->GetObjRect().left << "," << obj->GetObjRect().top << ","
            << obj->GetObjRect().right << "," << obj->GetObjRect().bottom;
        if (c.count) {
            const TPolygon& p = obj->GetPolygon();
            // The entry after the last vertex repeats the first and closes the outline; with 15
            // vertices it is the sixteenth.
            EXPECT_TRUE(EqualPoint(p.m_aPoints[c.count], p.m_aPoints[0])) << c.text;
        }
    }
}

// The z value is the low byte of "ZOrder": 300 is 256 + 44 and gives 44, 256 gives 0 and -1 gives
// 255.
TEST_F(VisObjTest, KeysGiveZFlagsAndModalValue)
{
    struct Case {
        i32 zorder;
        u8 z;
    };
    for (const Case& c : {Case{300, 44}, Case{256, 0}, Case{255, 255}, Case{-1, 255}, Case{7, 7}}) {
        hNode = AddContainer("/", ("z" + std::to_string(c.zorder)).c_str());
        SetLong("ZOrder", c.zorder);
        EXPECT_EQ(Make()->GetZ(), c.z) << c.zorder;
    }

    hNode = AddContainer("/", "bare");
    CVVisualObject* bare = Make();
    EXPECT_FALSE(bare->IsVisible()) << "an object without \"Visible\" is not drawn";
    EXPECT_FALSE(bare->IsSolid());
    EXPECT_FALSE(bare->IsArea());
    EXPECT_FALSE(bare->IsAttach());
    EXPECT_EQ(bare->GetModal(), 0);
    EXPECT_EQ(bare->GetZ(), 0);
    // Right and bottom are part of a rectangle, so 0 to 0 would be one pixel; 0 to -1 is empty.
    EXPECT_TRUE(EqualRect(bare->GetObjRect(), TRect{0, 0, -1, -1}));

    hNode = AddContainer("/", "full");
    for (const char* k : {"Visible", "Solid", "Area", "Attach", "Active"})
        SetLong(k, 5);
    SetLong("Modal", -1);
    CVVisualObject* full = Make();
    EXPECT_TRUE(full->IsVisible());
    EXPECT_TRUE(full->IsSolid());
    EXPECT_TRUE(full->IsArea());
    EXPECT_TRUE(full->IsAttach());
    EXPECT_EQ(full->GetModal(), -1);
    EXPECT_FALSE(full->IsHitActive()) << "the hot spot copies the active flag, not the base";
    EXPECT_EQ(full->GetTransparent(), NO_TRANSPARENT);
    EXPECT_EQ(full->GetImage(), nullptr);
    EXPECT_NE(KindCast<CZObj>(full), nullptr);
    EXPECT_NE(KindCast<CVObject>(full), nullptr);
}

// The triangle's slanting side is x + y = 40, so 35,35 lies in its bounding rectangle but outside
// the polygon, which decides when there is one. For the plain rectangle 60,60 is still inside and
// x 61 is out, as the edges count.
TEST_F(VisObjTest, ContainsPointByPolygonElseRectangle)
{
    SetPos({0, 0, 60, 60});
    CVVisualObject* rect = Make();
    hNode = AddContainer("/", "tri");
    SetString("Polygon", "0,0;40,0;0,40");
    CVVisualObject* tri = Make();
    struct Case {
        TPoint pt;
        bool inRect, inTri;
    };
    for (const Case& c : {Case{{5, 5}, true, true}, Case{{35, 35}, true, false}, Case{{60, 60}, true, false},
                          Case{{61, 10}, false, false}, Case{{1, 1}, true, true}}) {
        EXPECT_EQ(rect->ContainsPoint(&c.pt), c.inRect) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(tri->ContainsPoint(&c.pt), c.inTri) << c.pt.x << "," << c.pt.y;
    }
}

TEST_F(VisObjTest, ShapeEditsAreSavedIntoTheOwnData)
{
    SetPos({10, 10, 30, 20});
    CVVisualObject* obj = Make();
    Place(obj);

    const TPoint far{50, 40};
    ASSERT_EQ(obj->AddVertex(&far), ERR_NOERR);
    // The object had no polygon, so the four corners of its rectangle come first, clockwise from
    // the top left, and the new point is the fifth.
    EXPECT_EQ(OwnString("Polygon"), "10,10;30,10;30,20;10,20;50,40");
    EXPECT_TRUE(EqualRect(Of(hNode)->GetRect("Pos"), TRect{10, 10, 50, 40}));
    EXPECT_TRUE(EqualRect(obj->GetObjRect(), TRect{10, 10, 50, 40}));
    EXPECT_EQ(zbuf->FindAt({45, 35}, nullptr), obj) << "the z-buffer follows the new bounds";

    // Five vertices and these ten make 15, the most a polygon holds. The next is refused, and
    // neither the object nor the saved text changes.
    for (i16 i = 0; i < 10; ++i) {
        const TPoint p{static_cast<i16>(-i), static_cast<i16>(100 + i)};
        ASSERT_EQ(obj->AddVertex(&p), ERR_NOERR);
    }
    const std::string full = OwnString("Polygon");
    const TPoint more{1, 1};
    EXPECT_EQ(obj->AddVertex(&more), BUFFERTOOSMALL);
    EXPECT_EQ(obj->GetPolygon().m_dwCount, 15u);
    EXPECT_EQ(OwnString("Polygon"), full);

    // Down to a triangle, then no polygon: the rectangle stays and the
    // value goes from the own data.
    while (obj->GetPolygon().m_dwCount > 3)
        ASSERT_EQ(obj->RemoveVertex(3), ERR_NOERR) << obj->GetPolygon().m_dwCount;
    // The fourth vertex went each time, so the first three are left. The rectangle shrinks to
    // them, unlike at construction, where the polygon only widens it.
    EXPECT_EQ(OwnString("Polygon"), "10,10;30,10;30,20");
    EXPECT_TRUE(EqualRect(obj->GetObjRect(), TRect{10, 10, 30, 20}));
    // A triangle less one vertex is no polygon, so the other two go as well.
    ASSERT_EQ(obj->RemoveVertex(0), ERR_NOERR);
    EXPECT_EQ(obj->GetPolygon().m_dwCount, 0u);
    EXPECT_EQ(OwnString("Polygon"), "<none>");
    EXPECT_TRUE(EqualRect(Of(hNode)->GetRect("Pos"), TRect{10, 10, 30, 20}));
    // Saving again without a polygon is no error.
    EXPECT_EQ(obj->SaveShape(), ERR_NOERR);
}

// In cell mode a move dirties the desktop at both places. The CalcPos script gives only a corner
// and the object keeps its size: 20 by 20 pixels at 70,80 end at 89,99.
TEST_F(VisObjTest, MovesInvalidateTheOldAndNewPlaceInCellMode)
{
    SetPos({10, 10, 29, 29});
    AddScript("CalcPos", "x = 70; y = 80;");
    CVVisualObject* obj = Make();
    Place(obj);

    struct Step {
        const char* what;
        std::function<void()> move;
        TRect now;  // view coordinates
    };
    // Each step starts from the place the last one left. No target covers the top left corner of
    // the place before it, because the loop expects the z-buffer to find nothing there.
    const Step steps[] = {
        {"SetRect", [&] { obj->SetRect({40, 10, 59, 29}); }, {40, 10, 59, 29}},
        {"MoveBy", [&] { obj->MoveBy(-5, 20); }, {35, 30, 54, 49}},
        {"CalcPos", [&] { obj->Update(); }, {70, 80, 89, 99}},
    };
    TRect before = obj->GetObjRect();
    for (const Step& s : steps) {
        md.desktop->DiscardDirty();
        s.move();
        EXPECT_TRUE(EqualRect(obj->GetObjRect(), s.now)) << s.what;
        TRect oldOnScreen = before, newOnScreen = s.now;
        OffsetRect(&oldOnScreen, 100, 50);
        OffsetRect(&newOnScreen, 100, 50);
        EXPECT_TRUE(Covered(oldOnScreen)) << s.what << ": where it was";
        EXPECT_TRUE(Covered(newOnScreen)) << s.what << ": where it is";
        EXPECT_EQ(zbuf->FindAt({s.now.left, s.now.top}, nullptr), obj) << s.what;
        EXPECT_EQ(zbuf->FindAt({before.left, before.top}, nullptr), nullptr) << s.what;
        before = s.now;
    }
    // Three moves but one update: SetRect and MoveBy do not call it.
    EXPECT_EQ(view->updates, 1) << "a CalcPos move updates the view";

    // CalcPos answering the same corner moves nothing.
    md.desktop->DiscardDirty();
    obj->Update();
    EXPECT_EQ(md.desktop->GetDirtyCount(), 0);
    EXPECT_EQ(view->updates, 1);
}

TEST_F(VisObjTest, PixelModeMovesMarkCellsInsteadOfTheWindow)
{
    SetPos({10, 10, 29, 29});
    CVVisualObject* obj = Make();
    Place(obj, ZBuffer::MODE_PIXEL);
    zbuf->Update();
    obj->MoveBy(30, 0);
    EXPECT_EQ(md.desktop->GetDirtyCount(), 0);
    EXPECT_TRUE(zbuf->GetCell(0, 0)->dwFlags & ZCELL_ERASE);
    EXPECT_TRUE(zbuf->GetCell(3, 1)->dwFlags & ZCELL_CHANGED);
}

TEST_F(VisObjTest, WithoutAViewAMoveOnlyChangesTheRectangle)
{
    SetPos({10, 10, 29, 29});
    CVVisualObject* obj = Make();
    obj->MoveBy(5, 5);
    EXPECT_TRUE(EqualRect(obj->GetObjRect(), TRect{15, 15, 34, 34}));
    EXPECT_EQ(md.desktop->GetDirtyCount(), 0);
}

TEST_F(VisObjTest, ReplaceColorChangesEveryMatchingPixelOfAn8BitImage)
{
    CVVisualObject* obj = Make();
    CBitmap img;
    ASSERT_EQ(img.Create(5, 3, PF_8, nullptr, BL_BACKWARD), ERR_NOERR);
    for (i16 y = 0; y < 3; ++y)
        for (i16 x = 0; x < 5; ++x)
            img.SetPixel(x, y, (x + y) % 3);
    obj->SetBitmap(&img);
    // 0x101 has the low byte 1, so the pixels holding 1 become 9.
    obj->ReplaceColor(0x101, 9);  // the colour counts as a byte
    for (i16 y = 0; y < 3; ++y)
        for (i16 x = 0; x < 5; ++x)
            EXPECT_EQ(img.GetPixel(x, y), (x + y) % 3 == 1 ? 9u : u32((x + y) % 3)) << x << "," << y;
    // The object lives until TearDown but img only to the end of this test, so the object has to
    // let go of it.
    obj->SetBitmap(nullptr);
    obj->ReplaceColor(0, 1);  // no image: nothing
}

// The state is 0 for hidden, 2 for a show that waits for its message and 1 for shown. Hiding works
// at once and showing about 10 ms later through the queue; the window's count moves only when the
// pointer really changes.
TEST_F(VisObjTest, PointerShowsAfterItsMessageUnlessHiddenAgain)
{
    md.queue.AddHook(OnDesktopMessage, 0);
    const int shown = md.window->m_nCursorShow;

    ShowMousePointer(false);
    EXPECT_EQ(g_btCursorState, 0);
    EXPECT_EQ(md.window->m_nCursorShow, shown - 1);
    ShowMousePointer(false);  // already hidden
    EXPECT_EQ(md.window->m_nCursorShow, shown - 1);

    // Shown and hidden again within 10 ms: it stays hidden.
    ShowMousePointer(true);
    EXPECT_EQ(g_btCursorState, 2);
    AutoClockAdvance(5 * 1000);
    ShowMousePointer(false);
    EXPECT_EQ(g_btCursorState, 0);
    // Well past the delay, so a message left from the show above would be due now; the hide in
    // between must win.
    AutoClockAdvance(20 * 1000);
    md.queue.RunDue(PlatTickCount(), 100);
    EXPECT_EQ(g_btCursorState, 0);
    EXPECT_EQ(md.window->m_nCursorShow, shown - 1);

    // Shown: the tool shows the system pointer when the message comes.
    ShowMousePointer(true);
    ShowMousePointer(true);  // pending already
    // 9 ms falls short of the delay and 2 more go past it, so the checks stand on both sides of 10
    // ms. The second show adds nothing: the count ends at shown, not one above.
    AutoClockAdvance(9 * 1000);
    md.queue.RunDue(PlatTickCount(), 100);
    EXPECT_EQ(g_btCursorState, 2);
    AutoClockAdvance(2 * 1000);
    md.queue.RunDue(PlatTickCount(), 100);
    EXPECT_EQ(g_btCursorState, 1);
    EXPECT_EQ(md.window->m_nCursorShow, shown);
    md.queue.RemoveHook(OnDesktopMessage);
}

// The restriction changes the position handed back in pt: x stays 120 and y goes from 90 to 200.
TEST_F(VisObjTest, GameMousePositionGoesThroughTheViewsRestriction)
{
    md.Move(120, 90);
    TPoint pt;
    EXPECT_TRUE(GetGameMousePos(&pt));
    EXPECT_TRUE(EqualPoint(pt, TPoint{120, 90}));
    g_pfnPointerRestriction = [](TPoint* p) { p->y = 200; };
    EXPECT_TRUE(GetGameMousePos(&pt));
    EXPECT_TRUE(EqualPoint(pt, TPoint{120, 200}));
}

}  // namespace
