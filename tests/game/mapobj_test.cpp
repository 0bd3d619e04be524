// The map window on a project of the tool: its rectangle and exit button,
// the buttons of the visited places with the ids of their records, a place
// clicked with the pointer changing the view once the map has closed (or
// only closing it while another change waits), the keys that close it, its
// bitmaps going back to the cache with it, and the view-change requests
// the map shares with the scripts.
#include "game/mapobj.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/planeview.h"
#include "game/runstate.h"
#include "game/viewchange.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "worldfixture.h"

namespace {

// Colours of the fixture's palette (entry: r, g, b).
constexpr u8 kSky = 10, kLand = 20, kPlace = 30, kExit = 40, kExitPressed = 41;

u32 Rgb(u8 r, u8 g, u8 b) { return (static_cast<u32>(r) << 16) | (static_cast<u32>(g) << 8) | b; }

uintptr_t Nothing(TMessage*) { return 0; }

class MapTest : public worldtest::ViewWorldTest {
protected:
    MapTest()
        : ViewWorldTest("map.qpj", {{kSky, 120, 180, 250}, {kLand, 200, 170, 90}, {kPlace, 220, 30, 30},
                                    {kExit, 30, 30, 220}, {kExitPressed, 0, 0, 90}})
    {
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewWorldTest::SetUp());
        g_szPendingView[0] = 0;
        sb.Put("Game Interface/Map/.keep", "");
        Picture("C:\\Pics\\land.bmp", 400, 300, [](i16, i16) { return kLand; });
        Picture("C:\\Pics\\place.bmp", 40, 20, [](i16, i16) { return kPlace; });
        // Two columns: the exit's state map "AAAB" shows the second pressed.
        Picture("C:\\Game Interface\\Map\\ExitMapBtn.bmp", 32, 16,
                [](i16 x, i16) { return x < 16 ? kExit : kExitPressed; });
        for (const char* view : {"Garden", "Pond", "Hill"})
            SolidView(view, kSky);
        // A kind of the map's places; the project's templates have none.
        const u32 h = VB()->NewContainer();
        ASSERT_EQ(VB()->AddChild(h, VB()->FindPath("/Templates/", 11, 0), "MapButton"), ERR_NOERR);
        SetString("/Templates/MapButton/", "Type", "MapButton");
    }
    void TearDown() override
    {
        ViewWorldTest::TearDown();
        g_szPendingView[0] = 0;
    }

    // The map "Atlas" of the world's top set: a note record first, then the
    // places Garden (visited), Pond (not), a long that is no place, and Hill.
    void MakeMap(bool withRectangle)
    {
        AddNode("/World/", "Atlas", "Map");
        const std::string map = "/World/Atlas/";
        if (withRectangle)
            Set(map, "Rectangle", TVBRecordBuf::Rect(10, 20, 409, 319));
        SetString(map, "Background", "C:\\Pics\\land.bmp");
        const struct {
            const char* name;
            const char* view;
            i16 x, y;
        } places[] = {{"ToGarden", "Garden", 100, 50}, {"ToPond", "Pond", 200, 50}, {nullptr, nullptr, 0, 0},
                      {"ToHill", "Hill", 300, 150}};
        for (const auto& p : places) {
            if (!p.name) {
                SetLong(map, "Note", 1);
                continue;
            }
            AddNode(map, p.name, "MapButton");
            const std::string path = map + p.name + "/";
            SetString(path, "View", p.view);
            Set(path, "Pos", TVBRecordBuf::Point(p.x, p.y));
            SetString(path, "Image", "C:\\Pics\\place.bmp");
        }
        Set(map + "ToHill/", "ViewPoint", TVBRecordBuf::Point(7, 9));
    }

    // The world in Garden with Hill visited before; the top set's map.
    CVMapObj* Enter()
    {
        MakeWorld();
        EXPECT_EQ(g_pWorld->GoToView("Garden", nullptr, FALSE), ERR_NOERR);
        g_pWorld->RememberVisitedView("Hill");
        i32 byName = 1;
        CVObject* map = g_pWorld->GetCurrentView() ? g_pWorld->GetCurrentView()->FindMapObject(&byName) : nullptr;
        EXPECT_EQ(byName, 0);
        return KindCast<CVMapObj>(map);
    }
    // That map's window opened in Garden and painted.
    CMapWindow* OpenMap(bool withRectangle)
    {
        MakeMap(withRectangle);
        CVMapObj* map = Enter();
        CMapWindow* window = map ? map->CreateMapWindow(md.desktop) : nullptr;
        md.Pump();
        return window;
    }
    // The place records' ids: 0x3002 plus their position in the map's data.
    u32 PlaceId(const char* name)
    {
        CContainer* c = At("/World/Atlas/");
        u32 position = 0, id = 0;
        TVBRecord* rec = nullptr;
        u32 found = 0;
        while (c && c->Next(&rec, &id) == ERR_NOERR && rec) {
            char text[64];
            if (GetValueName(VB(), id, text, sizeof text) == ERR_NOERR && std::string(text) == name)
                found = MAP_FIRST_PLACE_ID + position;
            ++position;
        }
        VB()->ReleaseContainer(c);
        return found;
    }
    u16 Locks(const char* path) { return ViewWorldTest::Locks(RT_BITMAP, path); }
    CVViewWindow* Current() { return g_pWorld->GetCurrentView(); }
};

TEST_F(MapTest, TheWindowHasItsRectangleTheExitAndTheVisitedPlacesWithTheIdsOfTheirRecords)
{
    struct Case {
        bool withRectangle;
        TRect window, exit;
        TPoint origin;
    } cases[] = {
        {false, {0, 0, 639, 479}, {624, 0, 639, 15}, {0, 0}},
        {true, {10, 20, 409, 319}, {394, 20, 409, 35}, {10, 20}},
    };
    MakeMap(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withRectangle ? "with a rectangle" : "without");
        if (c.withRectangle)
            Set("/World/Atlas/", "Rectangle", TVBRecordBuf::Rect(10, 20, 409, 319));
        delete g_pWorld;
        g_pWorld = nullptr;
        CVMapObj* map = Enter();
        ASSERT_NE(map, nullptr);
        CMapWindow* window = map->CreateMapWindow(md.desktop);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(EqualRect(window->Rect(), c.window));
        auto* exit = window->GetChild<CUIButton>(MAP_EXIT_ID);
        ASSERT_NE(exit, nullptr);
        EXPECT_TRUE(EqualRect(exit->Rect(), c.exit));
        EXPECT_EQ(window->GetEscId(), MAP_EXIT_ID);

        // The note before the places and the one between them take ids too.
        const u32 garden = PlaceId("ToGarden"), pond = PlaceId("ToPond"), hill = PlaceId("ToHill");
        EXPECT_EQ(pond, garden + 1);
        EXPECT_EQ(hill, garden + 3);
        EXPECT_GT(garden, MAP_FIRST_PLACE_ID);
        EXPECT_EQ(window->GetChild<CUIButton>(pond), nullptr) << "Pond is not visited";
        auto* toGarden = window->GetChild<CUIButton>(garden);
        auto* toHill = window->GetChild<CUIButton>(hill);
        ASSERT_NE(toGarden, nullptr);
        ASSERT_NE(toHill, nullptr);
        // Centred on "Pos" from the map's corner, the 40 x 20 cell.
        const TRect expectGarden{static_cast<i16>(c.origin.x + 100 - 20), static_cast<i16>(c.origin.y + 50 - 10),
                                 static_cast<i16>(c.origin.x + 100 + 20), static_cast<i16>(c.origin.y + 50 + 10)};
        EXPECT_TRUE(EqualRect(toGarden->Rect(), expectGarden));
        EXPECT_EQ(toGarden->GetCellWidth(), 40);
        CContainer* place = At("/World/Atlas/ToHill/");
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(toHill->GetUserData(), static_cast<CVBContainer*>(place)->GetHandle());
        VB()->ReleaseContainer(place);

        // The background, the exit and both places hold their bitmaps until
        // the window goes.
        EXPECT_EQ(Locks("C:\\Pics\\land.bmp"), 1);
        EXPECT_EQ(Locks(MAP_EXIT_BUTTON), 1);
        EXPECT_EQ(Locks("C:\\Pics\\place.bmp"), 2);
        delete window;
        EXPECT_EQ(Locks("C:\\Pics\\land.bmp"), 0);
        EXPECT_EQ(Locks(MAP_EXIT_BUTTON), 0);
        EXPECT_EQ(Locks("C:\\Pics\\place.bmp"), 0);
    }
}

TEST_F(MapTest, AClickedPlaceChangesTheViewOnceTheMapHasClosed)
{
    CMapWindow* window = OpenMap(true);
    ASSERT_NE(window, nullptr);
    CWindowRef alive(md.desktop, window);

    // The map as presented: land, the place's button, the exit.
    const testsupport::MemFrame& f = Present("map_window.png");
    auto at = [&](int x, int y) {
        const TColorRec& c = f.palette[f.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]];
        return Rgb(c.red, c.green, c.blue);
    };
    EXPECT_EQ(at(5, 5), Rgb(120, 180, 250)) << "the view beside the map";
    EXPECT_EQ(at(50, 250), Rgb(200, 170, 90)) << "the map's land";
    EXPECT_EQ(at(110, 70), Rgb(220, 30, 30)) << "the place Garden";
    EXPECT_EQ(at(310, 170), Rgb(220, 30, 30)) << "the place Hill";
    EXPECT_EQ(at(210, 70), Rgb(200, 170, 90)) << "Pond, not visited, has no button";
    EXPECT_EQ(at(400, 25), Rgb(30, 30, 220)) << "the exit";

    // The change is due at once: the pump pass of the release runs it,
    // after the map has gone.
    md.Click(310, 170);
    EXPECT_EQ(alive.Get(), nullptr) << "the map closed";
    ASSERT_NE(Current(), nullptr);
    EXPECT_STREQ(Current()->GetName(), "Hill");
    EXPECT_EQ(g_szPendingView[0], 0);
    EXPECT_EQ(g_pWorld->IsViewVisited("Hill"), 2);
    EXPECT_EQ(md.desktop->GetFocus(), static_cast<CWindow*>(Current()));
}

TEST_F(MapTest, WhileAnotherChangeWaitsAPlaceOnlyClosesTheMap)
{
    CMapWindow* window = OpenMap(false);
    ASSERT_NE(window, nullptr);
    CWindowRef alive(md.desktop, window);
    // A change to Pond asked for, its message not yet run.
    std::strcpy(g_szPendingView, "Pond");
    md.Click(300, 150);
    EXPECT_EQ(alive.Get(), nullptr);
    delete alive.Get();
    EXPECT_STREQ(g_szPendingView, "Pond");
    EXPECT_STREQ(Current()->GetName(), "Garden");
    EXPECT_TRUE(Current()->IsVisible());
    EXPECT_EQ(md.desktop->GetFocus(), static_cast<CWindow*>(Current()));
}

TEST_F(MapTest, EscapeAndMReleasedCloseTheMapAndTheViewTakesTheKeysAgain)
{
    MakeMap(false);
    CVMapObj* map = Enter();
    ASSERT_NE(map, nullptr);
    struct Case {
        testsupport::MemInputKind kind;
        u32 key;
        bool closes;
    } cases[] = {
        {testsupport::MemInputKind::KeyDown, 27, false},
        {testsupport::MemInputKind::KeyUp, 'X', false},
        {testsupport::MemInputKind::KeyUp, 27, true},
        {testsupport::MemInputKind::KeyUp, 'M', true},
    };
    for (const Case& c : cases) {
        CMapWindow* window = map->CreateMapWindow(md.desktop);
        ASSERT_NE(window, nullptr);
        CWindowRef alive(md.desktop, window);
        md.desktop->SetFocus(window);
        md.Input(c.kind, 0, 0, c.key);
        EXPECT_EQ(alive.Get() == nullptr, c.closes) << c.key;
        if (alive.Get()) {
            delete window;
            continue;
        }
        EXPECT_EQ(md.desktop->GetFocus(), static_cast<CWindow*>(Current()));
        EXPECT_STREQ(Current()->GetName(), "Garden");
        EXPECT_EQ(g_szPendingView[0], 0);
    }
}

TEST_F(MapTest, ARequestTakesOnlyViewsWaitsForItsMessageAndLeavesNothingPendingWhenItCannotBeQueued)
{
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("Garden", nullptr, FALSE), ERR_NOERR);
    // A view deep in sets whose path does not fit the pending buffer.
    const std::string outer(62, 'o'), inner(62, 'i');
    AddNode("/World/", outer.c_str(), "ViewSet");
    AddNode("/World/" + outer + "/", inner.c_str(), "ViewSet");
    AddNode("/World/" + outer + "/" + inner + "/", "Deep", "PlaneView");
    const std::string deep = outer + "/" + inner + "/Deep";
    ASSERT_TRUE(g_pWorld->GetViewTemplate(deep.c_str()));
    for (const char* name : {"Nowhere", deep.c_str(), static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(RequestViewChange(name, VIEWPOINT_NONE, 0, true)) << (name ? name : "null");
        EXPECT_EQ(g_szPendingView[0], 0);
        EXPECT_TRUE(Current()->IsVisible());
    }

    // The first request wins; the second, before the change, is ignored.
    EXPECT_TRUE(RequestViewChange("Pond", PackViewPoint(3, 4), 0, true));
    EXPECT_FALSE(RequestViewChange("Hill", VIEWPOINT_NONE, 0, true));
    EXPECT_STREQ(g_szPendingView, "Pond");
    EXPECT_STREQ(Current()->GetName(), "Garden") << "the change waits for its message";
    md.Pump();
    EXPECT_STREQ(Current()->GetName(), "Pond");
    EXPECT_EQ(g_szPendingView[0], 0);

    // A full queue refuses the message: nothing stays pending.
    u32 posted = 0;
    for (;; ++posted) {
        TMessage m{};
        m.wKind = MSGKIND_CALL;
        m.dwTarget = MsgFuncWord(&Nothing);
        m.dwDueTime = GameClock() + 1000000;
        if (md.queue.Post(&m) != ERR_NOERR)
            break;
    }
    ASSERT_GT(posted, 0u);
    EXPECT_FALSE(RequestViewChange("Hill", VIEWPOINT_NONE, 0, true));
    EXPECT_EQ(g_szPendingView[0], 0);
    EXPECT_TRUE(Current()->IsVisible());
    md.queue.CancelTarget(MsgFuncWord(&Nothing));
    EXPECT_TRUE(RequestViewChange("Hill", VIEWPOINT_NONE, 1, true));
    md.Pump();
    EXPECT_STREQ(Current()->GetName(), "Hill");
}

}  // namespace
