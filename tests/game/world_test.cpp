// The game world on a project of the tool: the top set, view changes with
// their exits and entries (the shared sets of two chains kept and nothing
// piling up in the object list), a view that cannot be made or entered,
// objects by kind, the cursor, the examine text with its timer and its
// sound, the visited views, the variables and the game clock.
#include "game/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/container.h"
#include "game/dragimage.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/planeview.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/viewset.h"
#include "game/viewwnd.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "script/callscript.h"
#include "sound/mixer.h"
#include "sound/soundtest.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uitext.h"
#include "support/testsupport.h"
#include "worldfixture.h"

namespace fs = std::filesystem;

namespace {

// What happened, in order: "+name" an entry, "-name" an exit.
std::vector<std::string> s_events;
// The names of the sets' codes in their scripts: Note(code) enters,
// Note(-code) leaves.
std::map<i32, std::string> s_setNames;
std::vector<std::string> s_shownNames;

u8* NativeNote(u8* sp, ScriptArg)
{
    i32 v;
    std::memcpy(&v, sp - 4, 4);
    s_events.push_back((v > 0 ? "+" : "-") + s_setNames[v > 0 ? v : -v]);
    return sp - 4;
}

u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 i = STYPE_INT;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &i);
    return 100;
}
const ScriptRegistrar kRegistrars[] = {Registrar};

// A view that notes its entry and exit; a long "Fail" makes its entry fail.
class CNotingView : public CVViewWindow {
public:
    using CVViewWindow::CVViewWindow;
    ERR Enter() override
    {
        s_events.push_back("+" + std::string(GetName()));
        return GetLong("Fail") ? ERR_UNKNOWN : CVViewWindow::Enter();
    }
    ERR Exit() override
    {
        s_events.push_back("-" + std::string(GetName()));
        return CVViewWindow::Exit();
    }
    void OnMouse(u32 code, const TPoint& pt) override
    {
        if (code == EV_LBUTTONDOWN)
            s_events.push_back("click " + std::string(GetName()) + " " + std::to_string(pt.x) + " " +
                               std::to_string(pt.y));
        CVViewWindow::OnMouse(code, pt);
    }
};

CVObject* MakeNotingView(CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err)
{
    const TRect rc = w->GetViewRect();
    *err = ERR_NOERR;
    return new CNotingView(w, node, tmpl, w->GetRootView(), &rc, 0);
}

class WorldTest : public worldtest::GameWorldTest {
protected:
    WorldTest() : GameWorldTest(kRegistrars, 1, "w.qpj") {}

    void SetUp() override
    {
        g_bEditMode = 0;
        g_pfnPlaneViewLoader = MakeNotingView;
        g_ToolHooks.pfnShowViewName = [](const char* name) { s_shownNames.push_back(name); };
        s_events.clear();
        s_setNames.clear();
        s_shownNames.clear();
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        Script("/World/", 99, "World");
    }
    void TearDown() override
    {
        EndGame();
        StopGameSound();
        g_dwSoundFormat = 0;
        g_pfnPlaneViewLoader = CreatePlaneView;
        g_ToolHooks.pfnShowViewName = nullptr;
        GameWorldTest::TearDown();
    }

    // The set's "OnEntry" and "OnExit" note its name.
    void Script(const char* path, i32 code, const std::string& name)
    {
        s_setNames[code] = name;
        PutScript(path, "OnEntry", "Note(" + std::to_string(code) + ");");
        PutScript(path, "OnExit", "Note(-" + std::to_string(code) + ");");
    }
    // A container at parent + name with the template; a set notes itself.
    void Add(const std::string& parent, const char* name, const char* tmpl, i32 code = 0)
    {
        AddNode(parent, name, tmpl);
        const std::string path = parent + name + "/";
        if (code)
            Script(path.c_str(), code, name);
    }
    // Town/Street/{Shop,Park,Broken}, Forest/Path, and a set Lone holding
    // a view that is a plane view in the middle of a path.
    void Geography()
    {
        Add("/World/", "Town", "ViewSet", 1);
        Add("/World/Town/", "Street", "ViewSet", 2);
        Add("/World/Town/Street/", "Shop", "PlaneView");
        Add("/World/Town/Street/", "Park", "PlaneView");
        Add("/World/Town/Street/", "Broken", "PlaneView");
        SetLong("/World/Town/Street/Broken/", "Fail", 1);
        Add("/World/Town/", "Plaza", "PlaneView");
        Add("/World/", "Forest", "ViewSet", 3);
        Add("/World/Forest/", "Path", "PlaneView");
        Add("/World/", "Hall", "PlaneView");
        Add("/World/Hall/", "Nook", "PlaneView");
    }


    // The live objects by name, head first.
    static std::vector<std::string> Objects()
    {
        std::vector<std::string> out;
        for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext())
            out.push_back(o->GetName());
        return out;
    }
    static std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> e;
        e.swap(s_events);
        return e;
    }

};

using Strings = std::vector<std::string>;

TEST_F(WorldTest, TheTopSetEntersWithTheWorldAndGivesTheViewRectangle)
{
    SetLong("/World/", "Unrelated", 5);
    CContainer* w = At("/World/");
    ASSERT_EQ(w->SetByName("ViewRect", TVBRecordBuf::Rect(10, 20, 329, 259)), ERR_NOERR);
    VB()->ReleaseContainer(w);
    CGameWorld* world = MakeWorld();
    ASSERT_NE(world->GetTopViewSet(), nullptr);
    EXPECT_STREQ(world->GetTopViewSet()->GetName(), "World");
    EXPECT_EQ(TakeEvents(), Strings{"+World"});
    const TRect rc = world->GetViewRect();
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.bottom, 259);
    EXPECT_EQ(world->GetCurrentView(), nullptr);
    delete world;
    g_pWorld = nullptr;
    EXPECT_EQ(TakeEvents(), Strings{"-World"});
}

TEST_F(WorldTest, WithoutATopSetTheViewIsTheWholeScreen)
{
    SetString("/World/", "Template", "Nothing");
    CGameWorld* world = MakeWorld();
    EXPECT_EQ(world->GetTopViewSet(), nullptr);
    const TRect rc = world->GetViewRect();
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 639);
    EXPECT_EQ(rc.bottom, 479);
}

TEST_F(WorldTest, ViewChangesLeaveAndEnterOnlyTheSetsThatDiffer)
{
    Geography();
    CGameWorld* world = MakeWorld();
    TakeEvents();
    struct Step {
        const char* view;
        ERR result;
        Strings events;
        Strings objects;  // the live objects afterwards, newest first
    } steps[] = {
        {"Town/Street/Shop", ERR_NOERR, {"+Town", "+Street", "+Town/Street/Shop"},
         {"Town", "Town/Street", "Town/Street/Shop", "World"}},
        // Within the shared sets no set leaves or enters, and the sets
        // stay those that were entered.
        {"Town/Street/Park", ERR_NOERR, {"-Town/Street/Shop", "+Town/Street/Park"},
         {"Town/Street/Park", "Town", "Town/Street", "World"}},
        // A view of an outer shared set: the inner set leaves alone.
        {"Town/Plaza", ERR_NOERR, {"-Town/Street/Park", "-Street", "+Town/Plaza"},
         {"Town/Plaza", "Town", "World"}},
        {"Town/Street/Shop", ERR_NOERR, {"-Town/Plaza", "+Street", "+Town/Street/Shop"},
         {"Town/Street", "Town/Street/Shop", "Town", "World"}},
        {"Forest/Path", ERR_NOERR, {"-Town/Street/Shop", "-Street", "-Town", "+Forest", "+Forest/Path"},
         {"Forest", "Forest/Path", "World"}},
        // The same view again is left and made anew.
        {"Forest/Path", ERR_NOERR, {"-Forest/Path", "+Forest/Path"}, {"Forest/Path", "Forest", "World"}},
        // A view straight under the world has no sets.
        {"Hall", ERR_NOERR, {"-Forest/Path", "-Forest", "+Hall"}, {"Hall", "World"}},
        // A plane view in the middle of a path is no set: the view alone.
        {"Hall/Nook", ERR_NOERR, {"-Hall", "+Hall/Nook"}, {"Hall/Nook", "World"}},
        {nullptr, ERR_UNKNOWN, {"-Hall/Nook"}, {"World"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.view ? s.view : "(none)");
        CVViewSet* street = world->GetCurrentView() ? world->GetCurrentView()->GetViewSet() : nullptr;
        EXPECT_EQ(world->GoToView(s.view, nullptr, FALSE), s.result);
        EXPECT_EQ(TakeEvents(), s.events);
        EXPECT_EQ(Objects(), s.objects);
        EXPECT_EQ(s_shownNames.back(), s.view ? s.view : "NONE");
        if (s.view && std::strcmp(s.view, "Town/Street/Park") == 0) {
            EXPECT_EQ(world->GetCurrentView()->GetViewSet(), street) << "the entered set goes on";
        }
        if (s.view) {
            ASSERT_NE(world->GetCurrentView(), nullptr);
            EXPECT_STREQ(world->GetCurrentView()->GetName(), s.view);
            EXPECT_TRUE(world->GetCurrentView()->IsVisible());
        } else {
            EXPECT_EQ(world->GetCurrentView(), nullptr);
        }
    }
    EXPECT_EQ(world->IsViewVisited("Forest/Path"), 2);
    EXPECT_EQ(world->IsViewVisited("Town/Street/Shop"), 2);
    EXPECT_EQ(world->IsViewVisited("Town"), 0);
}

TEST_F(WorldTest, AChainOfSetsIsLinkedOutwardsAndUnlinkedWhenASetGoes)
{
    Geography();
    CGameWorld* world = MakeWorld();
    CVViewWindow* view = ResolveViewPath(world, "Town/Street/Shop/", world->GetWorldContainer());
    ASSERT_NE(view, nullptr);
    CVViewSet* street = view->GetViewSet();
    ASSERT_NE(street, nullptr);
    EXPECT_STREQ(street->GetName(), "Town/Street");
    EXPECT_EQ(street->GetView(), view);
    CVViewSet* town = street->GetParent();
    ASSERT_NE(town, nullptr);
    EXPECT_STREQ(town->GetName(), "Town");
    EXPECT_EQ(town->GetChild(), street);
    EXPECT_EQ(town->GetParent(), nullptr);
    // The set in the middle goes: the chain closes over it.
    CGameWorld::ReleaseObject(street);
    EXPECT_EQ(view->GetViewSet(), town);
    EXPECT_EQ(town->GetView(), view);
    EXPECT_EQ(town->GetChild(), nullptr);
    CGameWorld::ReleaseObject(view);
    EXPECT_EQ(town->GetView(), nullptr);
    CGameWorld::ReleaseObject(town);
    EXPECT_EQ(Objects(), Strings{"World"});

    // No view, a set in place of a view, a path past 79 characters.
    for (const char* bad : {"Town/Street/Nothing", "Town/Street", "Nothing",
                            "Town/Street/Shop/////////////////////////////////////////////////////////////////"})
        EXPECT_EQ(ResolveViewPath(world, bad, world->GetWorldContainer()), nullptr) << bad;
    EXPECT_EQ(Objects(), Strings{"World"});
}

TEST_F(WorldTest, ChainsOfPathsWithTrailingSlashesAViewInTheMiddleAndTheLengthLimit)
{
    Geography();
    // A 79-character path to a view, in a set: the longest there is. Names
    // have at most 63 characters, so it takes two.
    const std::string set(33, 'S'), longName = set + "/" + std::string(33, 'V');
    Add("/World/Town/Street/", set.c_str(), "ViewSet");
    Add("/World/Town/Street/" + set + "/", std::string(33, 'V').c_str(), "PlaneView");
    // A view named " " in Shop: a "/" followed by blanks is passed over,
    // so "Shop/ " is still Shop itself.
    Add("/World/Town/Street/Shop/", " ", "PlaneView");
    CGameWorld* world = MakeWorld();
    const std::string shop = "/World/Town/Street/Shop/";
    struct Case {
        std::string path;
        Strings chain;     // the view, then its sets outwards; empty: no view
        std::string node;  // where the view was made from; empty: not checked
    } cases[] = {
        {"Town/Street/Shop", {"Town/Street/Shop", "Town/Street", "Town"}, shop},
        {"Town/Street/Shop/", {"Town/Street/Shop/", "Town/Street", "Town"}, shop},
        {"Town/Street/Shop/ ", {"Town/Street/Shop/ ", "Town/Street", "Town"}, shop},
        {"Town/Street/Shop/   ", {"Town/Street/Shop/   ", "Town/Street", "Town"}, shop},
        {"Hall", {"Hall"}, ""},
        {"Hall/Nook", {"Hall/Nook"}, ""},  // Hall is a view, not a set: no chain
        {"Town/Street/" + longName, {"Town/Street/" + longName, "Town/Street/" + set, "Town/Street", "Town"}, ""},
        {"Town/Street/" + longName + "/", {}, ""},  // 80 characters
        {"Town/Street/Shop//", {}, ""},  // a "/" is passed over once only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FreeLogBuffer();
        CVViewWindow* view = ResolveViewPath(world, c.path.c_str(), world->GetWorldContainer());
        Strings chain;
        if (view) {
            chain.push_back(view->GetName());
            for (CVViewSet* set = view->GetViewSet(); set; set = set->GetParent())
                chain.push_back(set->GetName());
        }
        EXPECT_EQ(chain, c.chain);
        if (view && !c.node.empty()) {
            auto* made = KindCast<CVBContainer>(view->GetContainer());
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetHandle(), VB()->FindPath(c.node.c_str(), static_cast<u32>(c.node.size()), 0));
        }
        EXPECT_EQ(Log().find("longer than 79") != std::string::npos, c.path.size() > 79) << Log();
        // The sets go first, innermost to outermost, then the view.
        for (CVViewSet* set = view ? view->GetViewSet() : nullptr; set;) {
            CVViewSet* outer = set->GetParent();
            CGameWorld::ReleaseObject(set);
            set = outer;
        }
        CGameWorld::ReleaseObject(view);
        EXPECT_EQ(Objects(), Strings{"World"});
    }
}

// A set's objects: sixteen at most, those with "NoAutoLoad" left out
// whatever its value, a name that cannot be read made "untitled_viewset_obj".
std::vector<std::string> s_made;
const TObjectKind kSetKinds[] = {
    {"HotSpot",
     [](CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err) -> CVObject* {
         *err = ERR_NOERR;
         s_made.push_back("made");
         return new CVObject(w, node, tmpl);
     }},
    {nullptr, nullptr},
};

TEST_F(WorldTest, ASetMakesSixteenObjectsAtMostAndLeavesThoseThatAreNotLoaded)
{
    struct Case {
        int plain;       // definitions to make
        int noAutoLoad;  // of them, the first ones with NoAutoLoad (0 and 1 in turn)
        bool unnamed;    // the first one's name cannot be read
        size_t made;
    } cases[] = {{17, 0, false, 16}, {3, 2, false, 1}, {2, 0, true, 2}, {18, 2, false, 16}};
    g_pViewSetKinds = kSetKinds;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(round);
        s_made.clear();
        const std::string set = "Set" + std::to_string(round++);
        Add("/World/", set.c_str(), "ViewSet");
        const std::string path = "/World/" + set + "/";
        for (int i = 0; i < c.plain; ++i) {
            const std::string name = "O" + std::to_string(i);
            Add(path, name.c_str(), "HotSpot");
            if (i < c.noAutoLoad)
                SetLong(path + name + "/", "NoAutoLoad", i % 2);
        }
        if (c.unnamed) {
            // The first definition again, under a name id the dictionary
            // does not know.
            CContainer* own = At(path);
            ASSERT_TRUE(own);
            const TVBRecord* first = own->FindByName("O0", VBT_CONTAINER);
            ASSERT_TRUE(first);
            const u32 h = first->Handle();
            ASSERT_EQ(own->RemoveByName("O0"), ERR_NOERR);
            ASSERT_EQ(own->SetById(0x7FFFFF00, TVBRecordBuf::Container(h)), ERR_NOERR);
            VB()->ReleaseContainer(own);
        }
        CGameWorld world(VB());
        CContainer* node = At(path);
        CVObject* obj = world.CreateObject(set.c_str(), node, g_aViewKinds, nullptr);
        auto* vs = KindCast<CVViewSet>(obj);
        ASSERT_TRUE(vs);
        vs->Enter();
        EXPECT_EQ(s_made.size(), c.made);
        // Filled from the first slot on.
        Strings names;
        for (u32 i = 0; i < VIEWSET_MAX_OBJECTS; ++i) {
            CVObject* o = vs->GetObject(i);
            EXPECT_EQ(o != nullptr, i < c.made) << i;
            if (o)
                names.push_back(o->GetName());
        }
        if (c.unnamed) {
            EXPECT_NE(std::find(names.begin(), names.end(), "untitled_viewset_obj"), names.end());
        }
        if (c.plain == 17) {
            EXPECT_EQ(names.back(), "O15") << "the seventeenth is not made";
        }
        vs->Exit();
        for (u32 i = 0; i < VIEWSET_MAX_OBJECTS; ++i)
            EXPECT_EQ(vs->GetObject(i), nullptr);
        CGameWorld::ReleaseObject(vs);
        EXPECT_EQ(world.GetFirstObject(), nullptr);
    }
    g_pViewSetKinds = g_aViewSetKinds;
}

// An object whose template is not there is missing in play: the log names
// it and its template. Nothing is logged for the objects that were made,
// those left to scripts, and the containers that are no objects of the set
// by design: its views, a template of a kind it does not make, and data
// without a template.
TEST_F(WorldTest, AnObjectWhoseTemplateIsNotThereIsLoggedWithItsTemplate)
{
    g_pViewSetKinds = kSetKinds;
    Add("/Templates/", "Gadget", "none");
    SetString("/Templates/Gadget/", "Type", "Gadget");
    Add("/World/", "Garden", "ViewSet");
    Add("/World/Garden/", "Sun", "HotSpot");
    Add("/World/Garden/", "Moon", "Sprit");
    Add("/World/Garden/", "Star", "Gadget");
    Add("/World/Garden/", "Porch", "PlaneView");
    Add("/World/Garden/", "Later", "Sprit");
    SetLong("/World/Garden/Later/", "NoAutoLoad", 1);
    Add("/World/Garden/", "Data", "");
    s_made.clear();
    FreeLogBuffer();
    CGameWorld world(VB());
    auto* vs = KindCast<CVViewSet>(world.CreateObject("Garden", At("/World/Garden/"), g_aViewKinds, nullptr));
    ASSERT_TRUE(vs);
    vs->Enter();
    EXPECT_EQ(s_made.size(), 1u);
    EXPECT_EQ(Log(), "Object Moon skipped: its template Sprit is not in Templates.\n");
    vs->Exit();
    CGameWorld::ReleaseObject(vs);
    g_pViewSetKinds = g_aViewSetKinds;
    FreeLogBuffer();
}

TEST_F(WorldTest, AViewIsAnObjectAndAWindowAndKeepsUpTo512ObjectsThatGoWithIt)
{
    Geography();
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->GoToView("Hall", nullptr, FALSE), ERR_NOERR);
    CVViewWindow* view = world->GetCurrentView();
    CObject* asObject = static_cast<CVObject*>(view);
    EXPECT_EQ(KindCast<CVViewWindow>(asObject), view);
    EXPECT_EQ(KindCast<CWindow>(asObject), static_cast<CWindow*>(view));
    EXPECT_EQ(KindCast<CVViewSet>(asObject), nullptr);
    view->MakeCurrent(1);
    EXPECT_EQ(md.desktop->GetFocus(), static_cast<CWindow*>(view));
    CBitmap* thumb = reinterpret_cast<CBitmap*>(1);
    u8 flag = 1;
    view->GetThumbnail(&thumb, &flag);
    EXPECT_EQ(thumb, nullptr);
    EXPECT_EQ(flag, 0);

    for (int i = 0; i < VIEW_MAX_OBJECTS; ++i)
        ASSERT_EQ(view->AddNonVisual(CVObject::Create(world, nullptr, nullptr, nullptr)), ERR_NOERR) << i;
    std::unique_ptr<CVObject> extra(CVObject::Create(world, nullptr, nullptr, nullptr));
    EXPECT_EQ(view->AddNonVisual(extra.get()), OBJTOOMANY);
    EXPECT_EQ(view->GetObjectCount(), VIEW_MAX_OBJECTS);
    ASSERT_EQ(world->GoToView(nullptr, nullptr, FALSE), ERR_UNKNOWN);
    // The refused one is still the caller's; the others went with the view.
    EXPECT_EQ(Objects(), (Strings{"", "World"}));
}

TEST_F(WorldTest, AnImageDissolvesInAndIsGoneAfterwards)
{
    CGameWorld* world = MakeWorld();
    auto* grey = new CPalette;  // the bitmap's
    grey->SetSize(256);
    CBitmap b;
    ASSERT_EQ(b.Create(640, 480, PF_8, grey), ERR_NOERR);
    for (i16 y = 0; y < 480; ++y)
        for (i16 x = 0; x < 640; ++x)
            b.SetPixel(x, y, 77);
    ASSERT_EQ(BMPSave("C:\\splash.bmp", &b, BL_BACKWARD), ERR_NOERR);
    std::vector<u32> seen;
    md.window->m_onScreenDraw = [&] {
        seen.push_back(md.Screen(320, 240));
        AutoClockAdvance(40 * 1000);
    };
    EXPECT_EQ(world->DissolveToImage("C:\\splash.bmp"), ERR_NOERR);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 77u), seen.end());
    EXPECT_EQ(md.desktop->FirstChild(), nullptr);
    // A missing file dissolves into the screen as it is.
    EXPECT_EQ(world->DissolveToImage("C:\\missing.bmp"), ERR_NOERR);
    EXPECT_EQ(md.desktop->FirstChild(), nullptr);
}

TEST_F(WorldTest, AViewThatCannotBeMadeLeavesTheOldOneCurrent)
{
    Geography();
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->GoToView("Town/Street/Shop", nullptr, FALSE), ERR_NOERR);
    CVViewWindow* shop = world->GetCurrentView();
    TakeEvents();
    EXPECT_EQ(world->GoToView("Town/Street/Nowhere", nullptr, TRUE), ALLOCFAIL);
    EXPECT_EQ(world->GetCurrentView(), shop);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(Objects(), (Strings{"Town", "Town/Street", "Town/Street/Shop", "World"}));
}

TEST_F(WorldTest, AViewThatFailsToEnterLeavesNoneAndItsSetsLeaveAtTheNextChange)
{
    Geography();
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->GoToView("Town/Street/Shop", nullptr, FALSE), ERR_NOERR);
    TakeEvents();
    EXPECT_EQ(world->GoToView("Town/Street/Broken", nullptr, FALSE), ERR_UNKNOWN);
    EXPECT_EQ(world->GetCurrentView(), nullptr);
    EXPECT_EQ(TakeEvents(), (Strings{"-Town/Street/Shop", "+Town/Street/Broken"}));
    EXPECT_EQ(s_shownNames.back(), "NONE");
    EXPECT_EQ(world->IsViewVisited("Town/Street/Broken"), 0);
    EXPECT_EQ(world->GoToView("Forest/Path", nullptr, FALSE), ERR_NOERR);
    EXPECT_EQ(TakeEvents(), (Strings{"-Street", "-Town", "+Forest", "+Forest/Path"}));
    EXPECT_EQ(Objects(), (Strings{"Forest", "Forest/Path", "World"}));
}

TEST_F(WorldTest, TheWorldsEndLeavesTheViewTheSetsAndTheTopAndNothingStays)
{
    Geography();
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->GoToView("Town/Street/Shop", nullptr, FALSE), ERR_NOERR);
    TakeEvents();
    delete world;
    g_pWorld = nullptr;
    EXPECT_EQ(TakeEvents(), (Strings{"-World", "-Town/Street/Shop", "-Street", "-Town"}));
    EXPECT_EQ(s_shownNames.back(), "NONE");
    // The view's window went with it.
    EXPECT_EQ(md.desktop->FirstChild(), nullptr);
}

TEST_F(WorldTest, AViewChangeUnderTheDissolveShowsTheNewViewAtItsEnd)
{
    Geography();
    CGameWorld* world = MakeWorld();
    // The dissolve draws straight to the window: each of its draws moves
    // the clock on.
    md.window->m_onScreenDraw = [] { AutoClockAdvance(40 * 1000); };
    const int before = md.window->m_nScreenDraws;
    ASSERT_EQ(world->GoToView("Hall", nullptr, TRUE), ERR_NOERR);
    EXPECT_GT(md.window->m_nScreenDraws, before);
    EXPECT_TRUE(world->GetCurrentView()->IsVisible());
}

TEST_F(WorldTest, ObjectsAreMadeByTheKindTheirTemplateNames)
{
    Geography();
    Add("/World/", "Odd", "Nowhere");
    // A template of a kind that no table lists.
    Add("/Templates/", "Gadget", "Gadget");
    SetString("/Templates/Gadget/", "Type", "Gadget");
    Add("/World/", "Typeless", "Gadget");
    CGameWorld* world = MakeWorld();
    struct Case {
        const char* path;
        const TObjectKind* kinds;
        const char* error;  // null: made
    } cases[] = {
        {"/World/Town/", g_aViewKinds, nullptr},
        {"/World/Hall/", g_aViewKinds, nullptr},
        {"/World/Odd/", g_aViewKinds, "\"No such template in the templates directory\""},
        {"/World/Typeless/", g_aViewKinds, "\"No loader function for this type of object\""},
        {"/World/Hall/", g_aWorldTopKinds, "\"No loader function for this type of object\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ERR err = ERR_UNKNOWN;
        CVObject* obj = world->CreateObject(std::string(200, 'n').c_str(), At(c.path), c.kinds, &err);
        if (c.error) {
            EXPECT_EQ(obj, nullptr);
            EXPECT_STREQ(ErrText(err), c.error);
        } else {
            ASSERT_NE(obj, nullptr);
            EXPECT_EQ(err, ERR_NOERR);
            EXPECT_EQ(std::string(obj->GetName()), std::string(127, 'n'));
            CGameWorld::ReleaseObject(obj);
        }
    }
    EXPECT_EQ(world->CreateObject("x", nullptr, g_aViewKinds, nullptr), nullptr);
    EXPECT_EQ(Objects(), Strings{"World"});
    // Every container went back: the value base holds no reference.
    EXPECT_EQ(world->GetViewTemplate("Hall"), TRUE);
    EXPECT_EQ(world->GetViewTemplate("Town"), FALSE);
    EXPECT_EQ(world->GetViewTemplate("Nowhere"), FALSE);
    SetString("/World/Hall/", "Template", "sphericalVIEW");
    EXPECT_EQ(world->GetViewTemplate("Hall"), TRUE);
}

TEST_F(WorldTest, TemplatesAreFoundBesideTheViewThenInItsSetsOutwardsThenUnderTemplates)
{
    Geography();
    CGameWorld* world = MakeWorld();
    // Each place holds a "Gadget" that says where it is.
    const char* places[] = {"/World/Town/Street/Shop/", "/World/Town/Street/", "/World/Town/", "/Templates/"};
    for (const char* place : places) {
        Add(place, "Gadget", "none");
        SetString((std::string(place) + "Gadget/").c_str(), "Where", place);
    }
    Add("/World/", "Thing", "Gadget");
    auto where = [&]() -> std::string {
        CContainer* node = At("/World/Thing/");
        CContainer* t = g_pProject->FindTemplate(node);
        VB()->ReleaseContainer(node);
        if (!t)
            return "none";
        std::string w = t->GetString("Where") ? t->GetString("Where") : "?";
        VB()->ReleaseContainer(t);
        return w;
    };
    EXPECT_EQ(where(), "/Templates/") << "no view is current";
    ASSERT_EQ(world->GoToView("Town/Street/Shop", nullptr, FALSE), ERR_NOERR);
    for (const char* place : places) {
        EXPECT_EQ(where(), place);
        CContainer* c = At(place);
        ASSERT_EQ(c->RemoveByName("Gadget"), ERR_NOERR);
        VB()->ReleaseContainer(c);
    }
    EXPECT_EQ(where(), "none");
}

TEST_F(WorldTest, VisitedViewsCountEachVisitAndPassOverLongNames)
{
    CGameWorld* world = MakeWorld();
    for (int i = 0; i < 3; ++i)
        world->RememberVisitedView("A");
    world->RememberVisitedView("B");
    const std::string longName(128, 'x');
    world->RememberVisitedView(longName.c_str());
    world->RememberVisitedView(std::string(127, 'y').c_str());
    EXPECT_EQ(world->IsViewVisited("A"), 3);
    EXPECT_EQ(world->IsViewVisited("B"), 1);
    EXPECT_EQ(world->IsViewVisited("a"), 0);
    EXPECT_EQ(world->IsViewVisited(longName.c_str()), 0);
    EXPECT_EQ(world->IsViewVisited(std::string(127, 'y').c_str()), 1);
    Strings order;
    for (TVisitedView* v = world->GetVisitedViews(); v; v = v->pNext)
        order.push_back(v->szName);
    EXPECT_EQ(order, (Strings{std::string(127, 'y'), "B", "A"}));
    world->FreeVisitedViews();
    EXPECT_EQ(world->GetVisitedViews(), nullptr);
}

TEST_F(WorldTest, TheGameClockCountsAcrossTheClocksWrap)
{
    AutoClockSet(static_cast<u64>(0xFFFFFF00u) * 1000);
    CGameWorld* world = MakeWorld();
    EXPECT_EQ(world->GetGameTime(), 0u);
    AutoClockAdvance(0x100 * 1000 + 50 * 1000);  // past the wrap
    EXPECT_EQ(world->GetGameTime(), 0x100u + 50);
    world->SetGameTime(7000);
    AutoClockAdvance(5 * 1000);
    EXPECT_EQ(world->GetGameTime(), 7005u);
}

TEST_F(WorldTest, VariablesAreTheProjectsFoundByNameAndItemId)
{
    SetLong("/Globals/", "Score", 3);
    SetString("/Globals/", "Hero", "Mia");
    const u32 hKey = VB()->NewContainer();
    ASSERT_EQ(VB()->AddChild(hKey, VB()->FindPath("/Inventory/", 11, 0), "Key"), ERR_NOERR);
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->GetVarCount(), 3u);
    ASSERT_NE(world->FindGlobal("Score"), nullptr);
    EXPECT_EQ(world->FindGlobal("Score")->wType, STYPE_INT);
    EXPECT_EQ(world->FindGlobal("score"), nullptr);
    EXPECT_EQ(world->FindItem("Score"), nullptr);  // not an item
    ASSERT_NE(world->FindItem("Key"), nullptr);
    EXPECT_EQ(world->FindItemById(hKey), world->FindItem("Key"));
    EXPECT_EQ(world->FindItemById(hKey + 1000), nullptr);
}

// ---- cursor -----------------------------------------------------------------------

class WorldCursor : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // 6 x 4 cursors whose corner pixel is not drawn.
        for (const char* name : {"Hand", "Wait"})
            ASSERT_EQ(worldtest::PutCursorPicture(sb, name, 6, 4), ERR_NOERR);
        sb.ChangeDir("");
    }
    // A world whose current view is a bare plane view, "Yard", on the
    // desktop's window.
    CGameWorld* YardWorld();
    // The world goes; no drag image is left and every cursor's lock went
    // back to the cache.
    void EndWithCursorsReleased(CGameWorld* world);
};

TEST_F(WorldCursor, NamedCursorsItemsThatBlockThemAndTheEmptyName)
{
    CGameWorld* world = MakeWorld();
    struct Step {
        const char* name;
        u32 selected;
        ERR result;
        u32 tag;  // the frame's afterwards
    } steps[] = {
        {"Hand", 0, ERR_NOERR, CURSOR_TAG_NAMED},
        {"Wait", 0, ERR_NOERR, CURSOR_TAG_NAMED},
        {"Missing", 0, NOBMPFILE, 0},  // the old one is gone already
        {"Hand", 0, ERR_NOERR, CURSOR_TAG_NAMED},
        {"Wait", 7, ERR_NOERR, CURSOR_TAG_NAMED},  // an item as cursor: ignored
        {"", 7, ERR_NOERR, CURSOR_TAG_NAMED},
        {"", 0, ERR_NOERR, 0},
        {nullptr, 0, ERR_NOERR, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name ? s.name : "(null)");
        world->SetSelectedItem(s.selected);
        const ERR err = world->SetCursor(s.name);
        if (s.result == ERR_NOERR)
            EXPECT_EQ(err, ERR_NOERR) << ErrText(err);
        else
            EXPECT_NE(err, ERR_NOERR);
        EXPECT_EQ(world->GetCursorTag(), s.tag);
        if (s.tag) {
            // Centred in the view and never hit by the mouse.
            const TRect& r = world->GetCursorFrame()->Rect();
            EXPECT_EQ(r.left, 317);
            EXPECT_EQ(r.top, 238);
            EXPECT_EQ(r.right, 322);
            EXPECT_FALSE(world->GetCursorFrame()->HitTest(TPoint{318, 239}));
        }
    }
    // Every lock went back to the cache.
    u16 locks = 0, flags = 0;
    EXPECT_FALSE(cache.Peek(RT_BITMAP, "/Game Interface/Cursors/Hand.bmp", &locks, &flags) && locks);

    // An item's image: locked by the caller, released by the world.
    void* p = nullptr;
    ASSERT_EQ(cache.Load(RT_BITMAP, "/Game Interface/Cursors/Hand.bmp", &p, -1), ERR_NOERR);
    world->SetSelectedItem(7);
    ASSERT_EQ(world->SetCursorImage(static_cast<CBitmap*>(p)), ERR_NOERR);
    EXPECT_EQ(world->GetCursorTag(), CURSOR_TAG_ITEM);
    md.Pump();
    EXPECT_EQ(md.Screen(319, 239), 200u);
    EXPECT_NE(md.Screen(317, 238), 9u) << "the corner's colour is not drawn";
    // The inventory window hides it from the screen.
    world->HideCursorForInventory();
    md.Pump();
    EXPECT_NE(md.Screen(319, 239), 200u);
    delete world;
    g_pWorld = nullptr;
    ASSERT_TRUE(cache.Peek(RT_BITMAP, "/Game Interface/Cursors/Hand.bmp", &locks, &flags));
    EXPECT_EQ(locks, 0);
}

// A plane view without a background, enough to be current.
class CBarePlaneView : public CVPlaneViewWindow {
public:
    using CVPlaneViewWindow::CVPlaneViewWindow;
    ERR Enter() override { return CVObject::Enter(); }
};

// A plane view loader's answer: a bare plane view over the world's view rect.
CVObject* MakeBarePlaneView(CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err)
{
    const TRect rc = w->GetViewRect();
    *err = ERR_NOERR;
    return new CBarePlaneView(w, node, tmpl, w->GetRootView(), &rc);
}

CGameWorld* WorldCursor::YardWorld()
{
    g_pfnPlaneViewLoader = MakeBarePlaneView;
    g_pMainWindow = md.window;
    Add("/World/", "Yard", "PlaneView");
    CGameWorld* world = MakeWorld();
    EXPECT_EQ(world->GoToView("Yard", nullptr, FALSE), ERR_NOERR);
    return world;
}

void WorldCursor::EndWithCursorsReleased(CGameWorld* world)
{
    delete world;
    g_pWorld = nullptr;
    EXPECT_EQ(g_pActiveDragImage, nullptr);
    for (const char* file : {"/Game Interface/Cursors/Hand.bmp", "/Game Interface/Cursors/Wait.bmp"}) {
        u16 locks = 0, flags = 0;
        ASSERT_TRUE(cache.Peek(RT_BITMAP, file, &locks, &flags));
        EXPECT_EQ(locks, 0) << file;
    }
    g_pMainWindow = nullptr;
}

TEST_F(WorldCursor, OverAPlaneViewTheCursorFollowsTheMouseAndTheInventoryHidesIt)
{
    CGameWorld* world = YardWorld();
    ASSERT_NE(world->GetCurrentView(), nullptr);
    ASSERT_EQ(world->SetCursor("Hand"), ERR_NOERR);
    EXPECT_EQ(world->GetCursorFrame(), nullptr);
    CDragImageWindow* image = world->GetCursorImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(world->GetCursorTag(), CURSOR_TAG_NAMED);
    EXPECT_EQ(g_pActiveDragImage, image);
    EXPECT_EQ(image->GetTransparent(), 9u) << "the top-left pixel's colour";
    md.Move(100, 100);
    md.Pump();
    EXPECT_EQ(image->Rect().left, 97);
    EXPECT_EQ(image->Rect().top, 98);
    EXPECT_EQ(md.Screen(100, 100), 200u);
    EXPECT_NE(md.Screen(97, 98), 9u);

    // The inventory hides a named cursor and shows it again; an item's
    // image gives way to the system's pointer.
    world->HideCursorForInventory();
    EXPECT_EQ(g_pActiveDragImage, nullptr);
    world->RestoreCursorAfterInventory();
    EXPECT_EQ(g_pActiveDragImage, world->GetCursorImage());
    void* p = nullptr;
    ASSERT_EQ(cache.Load(RT_BITMAP, "/Game Interface/Cursors/Wait.bmp", &p, -1), ERR_NOERR);
    ASSERT_EQ(world->SetCursorImage(static_cast<CBitmap*>(p)), ERR_NOERR);
    EXPECT_EQ(world->GetCursorTag(), CURSOR_TAG_ITEM);
    world->HideCursorForInventory();
    world->RestoreCursorAfterInventory();
    EXPECT_EQ(world->GetCursorTag(), 0u);
    EXPECT_EQ(g_pActiveDragImage, nullptr);

    ASSERT_EQ(world->SetCursor("Hand"), ERR_NOERR);
    ASSERT_EQ(world->SetCursor(nullptr), ERR_NOERR);
    EXPECT_EQ(world->GetCursorImage(), nullptr);
    EXPECT_EQ(g_pActiveDragImage, nullptr);
    ASSERT_EQ(world->SetCursor("Wait"), ERR_NOERR);
    EndWithCursorsReleased(world);
}

// An item carried as the cursor, put down (in the inventory window or out of
// it), gives way to the named cursor the scripts asked for last, also one
// asked for while the item blocked it: in play no system pointer shows
// where the game draws none.
TEST_F(WorldCursor, AnItemPutDownGivesWayToTheNamedCursorAskedForLast)
{
    CGameWorld* world = YardWorld();
    ASSERT_NE(world->GetCurrentView(), nullptr);
    for (bool inInventory : {false, true}) {
        SCOPED_TRACE(inInventory);
        ASSERT_EQ(world->SetCursor("Hand"), ERR_NOERR);
        void* p = nullptr;
        ASSERT_EQ(cache.Load(RT_BITMAP, "/Game Interface/Cursors/Hand.bmp", &p, -1), ERR_NOERR);
        world->SetSelectedItem(7);
        ASSERT_EQ(world->SetCursorImage(static_cast<CBitmap*>(p)), ERR_NOERR);
        if (inInventory)
            world->HideCursorForInventory();
        ASSERT_EQ(world->SetCursor("Wait"), ERR_NOERR);
        EXPECT_EQ(world->GetCursorTag(), CURSOR_TAG_ITEM) << "the item blocks it";
        md.Move(60, 70);
        md.Pump();
        world->SetSelectedItem(0);
        EXPECT_EQ(world->GetCursorTag(), CURSOR_TAG_NAMED);
        CDragImageWindow* image = world->GetCursorImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(g_pActiveDragImage, image);
        md.Pump();
        EXPECT_EQ(md.Screen(60, 70), 200u) << "drawn under the pointer without a move";
        if (inInventory) {
            world->RestoreCursorAfterInventory();
            EXPECT_EQ(world->GetCursorImage(), image);
            EXPECT_TRUE(image->IsShown());
        }
        ASSERT_EQ(world->SetCursor(nullptr), ERR_NOERR);
    }
    EndWithCursorsReleased(world);
}

// An item made the cursor while no view is current (a game being loaded)
// shows centred; the plane view entered next carries it under the pointer
// at once, and a view that is no plane view centres it again. A cursor made
// over a plane view starts under the pointer too, not at the corner.
TEST_F(WorldCursor, TheCursorTakesTheFormOfEachViewEnteredAndStartsUnderThePointer)
{
    static bool s_plane;
    g_pfnPlaneViewLoader = [](CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err) -> CVObject* {
        return s_plane ? MakeBarePlaneView(w, node, tmpl, err) : MakeNotingView(w, node, tmpl, err);
    };
    g_pMainWindow = md.window;
    Add("/World/", "Yard", "PlaneView");
    Add("/World/", "Hut", "PlaneView");
    md.Move(100, 100);
    md.Pump();
    CGameWorld* world = MakeWorld();
    void* p = nullptr;
    ASSERT_EQ(cache.Load(RT_BITMAP, "/Game Interface/Cursors/Hand.bmp", &p, -1), ERR_NOERR);
    world->SetSelectedItem(7);
    ASSERT_EQ(world->SetCursorImage(static_cast<CBitmap*>(p)), ERR_NOERR);
    ASSERT_NE(world->GetCursorFrame(), nullptr) << "no view is current: centred";

    const struct {
        const char* view;
        bool plane;
    } steps[] = {{"Yard", true}, {"Hut", false}, {"Yard", true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.view);
        s_plane = s.plane;
        ASSERT_EQ(world->GoToView(s.view, nullptr, FALSE), ERR_NOERR);
        EXPECT_EQ(world->GetCursorTag(), CURSOR_TAG_ITEM);
        md.Pump();
        if (s.plane) {
            ASSERT_EQ(world->GetCursorFrame(), nullptr);
            ASSERT_NE(world->GetCursorImage(), nullptr);
            EXPECT_EQ(g_pActiveDragImage, world->GetCursorImage());
            EXPECT_EQ(world->GetCursorImage()->Rect().left, 97);
            EXPECT_EQ(world->GetCursorImage()->Rect().top, 98);
            EXPECT_EQ(md.Screen(100, 100), 200u);
            EXPECT_NE(md.Screen(319, 239), 200u);
        } else {
            EXPECT_EQ(world->GetCursorImage(), nullptr);
            EXPECT_EQ(g_pActiveDragImage, nullptr);
            ASSERT_NE(world->GetCursorFrame(), nullptr);
            EXPECT_EQ(world->GetCursorFrame()->Rect().left, 317);
            EXPECT_EQ(world->GetCursorFrame()->Rect().top, 238);
            EXPECT_EQ(md.Screen(319, 239), 200u);
        }
    }

    // A named cursor over the plane view: under the pointer before any move.
    world->SetSelectedItem(0);
    md.Move(40, 50);
    md.Pump();
    ASSERT_EQ(world->SetCursor("Wait"), ERR_NOERR);
    ASSERT_NE(world->GetCursorImage(), nullptr);
    EXPECT_EQ(world->GetCursorImage()->Rect().left, 37);
    EXPECT_EQ(world->GetCursorImage()->Rect().top, 48);
    delete world;
    g_pWorld = nullptr;
    // The item's lock went over to each new window and back to the cache once.
    u16 locks = 0, flags = 0;
    ASSERT_TRUE(cache.Peek(RT_BITMAP, "/Game Interface/Cursors/Hand.bmp", &locks, &flags));
    EXPECT_EQ(locks, 0);
    g_pMainWindow = nullptr;
}

// ---- examine text -----------------------------------------------------------------

class WorldExamine : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        sb.Put("Game Interface/Examine/gen.fnt", testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt"));
        sb.Put("Game Interface/Examine/Examine.ini",
               "[Examine]\nType=Dialog\nStyle=!HIDDEN,TRANSPARENT\nRectWH=0,440,640,40\n[Examine Objects]\nLine=\n"
               "[Line]\nType=Edit\nId=0x10000\nFont=/Game Interface/Examine/gen.fnt\nRectWH=8,4,620,30\n"
               "BufSize=256\nTextColor=255,255,255\n");
        const soundtest::Bytes wav = soundtest::Wav(1, 1, 22050, 16, soundtest::Bytes(22050 / 10 * 2, 0x10));
        sb.Put("Game Interface/Examine/say.wav", std::string(wav.begin(), wav.end()));
        sb.ChangeDir("");
    }
    // Lit pixels of the examine line on the screen.
    int Ink()
    {
        int n = 0;
        for (i16 y = 440; y < 480; ++y)
            for (i16 x = 0; x < 640; ++x)
                n += md.Screen(x, y) != 0;
        return n;
    }
    std::string Shown() const
    {
        CUIText* t = KindCast<CUIText>(g_pWorld->GetExamineWindow()->FindChild(EXAMINE_TEXT_ID));
        return t && t->GetBuffer() ? t->GetBuffer() : "<none>";
    }
};

TEST_F(WorldExamine, WithoutTheTemplateNothingShows)
{
    fs::remove(sb.Host("Game Interface/Examine/Examine.ini"));
    CGameWorld* world = MakeWorld();
    EXPECT_EQ(world->GetExamineWindow(), nullptr);
    EXPECT_EQ(world->ShowExamineText("A key.", 100), ERR_UNKNOWN);
    EXPECT_EQ(world->ShowExamineTextWithSound("A key.", "/Game Interface/Examine/say.wav"), ERR_UNKNOWN);
}

// Others keep the line's place clear before a game runs: it is where the
// template puts it; while a world runs, its own line's place.
TEST_F(WorldExamine, TheLinesPlaceIsKnownBeforeAWorldRuns)
{
    const std::string ini = testsupport::SandboxDrives::Get(sb.Host("Game Interface/Examine/Examine.ini"));
    const struct {
        const char* what;
        std::string from, to;  // the template's text changed so
        TRect place;
    } cases[] = {
        {"as the sample has it", "", "", TRect{0, 440, 639, 479}},
        {"by its corners", "RectWH=0,440,640,40", "Rect=20,400,619,429", TRect{20, 400, 619, 429}},
        {"hidden", "Style=!HIDDEN,", "Style=HIDDEN,", TRect{0, 0, -1, -1}},
        {"not a dialog", "Type=Dialog", "Type=Nothing", TRect{0, 0, -1, -1}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        std::string text = ini;
        if (!t.from.empty())
            text.replace(text.find(t.from), t.from.size(), t.to);
        sb.Put("Game Interface/Examine/Examine.ini", text);
        const TRect r = ExamineLinePlace(g_pRootView);
        EXPECT_EQ(IsRectEmpty(r), IsRectEmpty(t.place));
        if (!IsRectEmpty(t.place)) {
            EXPECT_EQ(r.left, t.place.left);
            EXPECT_EQ(r.top, t.place.top);
            EXPECT_EQ(r.right, t.place.right);
            EXPECT_EQ(r.bottom, t.place.bottom);
        }
    }
    EXPECT_TRUE(IsRectEmpty(ExamineLinePlace(nullptr)));
    fs::remove(sb.Host("Game Interface/Examine/Examine.ini"));
    EXPECT_TRUE(IsRectEmpty(ExamineLinePlace(g_pRootView)));
    EXPECT_EQ(Log().find("Examine"), std::string::npos) << "a missing line is no fault to log: " << Log();
    EXPECT_EQ(md.desktop->FirstChild(), nullptr) << "asking shows nothing";

    sb.Put("Game Interface/Examine/Examine.ini", ini);
    CGameWorld* world = MakeWorld();
    ASSERT_NE(world->GetExamineWindow(), nullptr);
    // The running world's own line, wherever it stands now.
    TRect moved{0, 300, 639, 339};
    world->GetExamineWindow()->SetRect(&moved, false, false);
    const TRect r = ExamineLinePlace(g_pRootView);
    EXPECT_EQ(r.top, 300);
    EXPECT_EQ(r.bottom, 339);
    world->GetExamineWindow()->ModifyStyle(0, WS_VISIBLE, false);
    EXPECT_TRUE(IsRectEmpty(ExamineLinePlace(g_pRootView))) << "a hidden line keeps no place";
}

TEST_F(WorldExamine, ASecondTextIsNotClearedByTheFirstOnesTimer)
{
    Geography();
    CGameWorld* world = MakeWorld();
    ASSERT_NE(world->GetExamineWindow(), nullptr);
    ASSERT_EQ(world->GoToView("Hall", nullptr, FALSE), ERR_NOERR);
    // Over the view, and it takes no input.
    EXPECT_EQ(md.desktop->FirstChild(), world->GetExamineWindow());
    CUIText* t = KindCast<CUIText>(world->GetExamineWindow()->FindChild(EXAMINE_TEXT_ID));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->HitTest(TPoint{20, 450}));
    EXPECT_EQ(t->Style() & TS_EDITABLE, 0u);
    // A click on the line, text or none, is the view's beneath it.
    s_events.clear();
    md.Click(20, 450);
    md.Click(630, 475);
    EXPECT_EQ(s_events, (std::vector<std::string>{"click Hall 20 450", "click Hall 630 475"}));

    ASSERT_EQ(world->ShowExamineText("A key.", 1000), ERR_NOERR);
    EXPECT_EQ(Shown(), "A key.");
    md.Pump();
    EXPECT_GT(Ink(), 0) << "the line shows over the view";
    AutoClockAdvance(600 * 1000);
    ASSERT_EQ(world->ShowExamineText("A door.", 1000), ERR_NOERR);
    AutoClockAdvance(500 * 1000);  // the first one's time is up
    md.Pump();
    EXPECT_EQ(Shown(), "A door.");
    AutoClockAdvance(600 * 1000);
    md.Pump(2);  // the timer, then the redraw
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Ink(), 0);
}

TEST_F(WorldExamine, ASpokenTextEndsWithItsSoundAndFreesTheChannel)
{
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->ShowExamineTextWithSound("Hello.", "/Game Interface/Examine/say.wav"), ERR_NOERR);
    ASSERT_NE(g_pMixer->m_pChannels[EXAMINE_CHANNEL].pSource, nullptr);
    EXPECT_EQ(Shown(), "Hello.");
    const SoundChannel& ch = g_pMixer->m_pChannels[EXAMINE_CHANNEL];
    EXPECT_EQ(ch.wKind, MSGKIND_CALL);
    EXPECT_EQ(ch.dwParam, (6u << 16) | 1u);
    for (int i = 0; i < 100 && !Shown().empty(); ++i) {
        AutoClockAdvance(20 * 1000);
        g_pMixer->Process();
        md.queue.RunDue(PlatTickCount(), 100);
    }
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(g_pMixer->m_pChannels[EXAMINE_CHANNEL].wKind, 0);
}

TEST_F(WorldExamine, ATextWithoutASoundShowsAloneAndOutlivesTheSpokenOne)
{
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    CGameWorld* world = MakeWorld();
    ASSERT_EQ(world->ShowExamineTextWithSound("Hello.", "/Game Interface/Examine/say.wav"), ERR_NOERR);
    CSound* spoken = g_pMixer->m_pChannels[EXAMINE_CHANNEL].pSource;
    ASSERT_NE(spoken, nullptr);
    FreeLogBuffer();
    ASSERT_EQ(world->ShowExamineTextWithSound("Bye.", nullptr), ERR_NOERR);
    EXPECT_EQ(Shown(), "Bye.");
    EXPECT_EQ(g_pMixer->m_pChannels[EXAMINE_CHANNEL].pSource, spoken) << "the spoken text plays on";
    EXPECT_EQ(Log(), "");
    for (int i = 0; i < 100 && g_pMixer->m_pChannels[EXAMINE_CHANNEL].wKind; ++i) {
        AutoClockAdvance(20 * 1000);
        g_pMixer->Process();
        md.queue.RunDue(PlatTickCount(), 100);
    }
    EXPECT_EQ(g_pMixer->m_pChannels[EXAMINE_CHANNEL].wKind, 0) << "the sound ended";
    EXPECT_EQ(Shown(), "Bye.");
}

}  // namespace
