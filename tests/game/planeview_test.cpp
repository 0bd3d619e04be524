// The plane view on a project of the tool: its background and objects
// painted in z order in the presented frame, the palette it gives the
// window, loads that fail (and release what they took), objects left for
// scripts, a full array of non-visual objects, leaving with everything
// released, the rollover re-check, the input block, the pointer kept on a
// line or in an area, the switch chords, and pixel mode painting what cell
// mode paints.
#include "game/planeview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/log.h"
#include "game/mapobj.h"
#include "game/queuehook.h"
#include "game/runstate.h"
#include "game/visobj.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "platform/automation.h"
#include "platform/pngfile.h"
#include "script/callscript.h"
#include "script/scriptstr.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/graphics.h"
#include "support/memterm.h"
#include "worldfixture.h"

namespace {

// Colours of the fixture's palette (entry: r, g, b).
constexpr u8 kSky = 10, kRed = 20, kBlue = 30, kGreen = 40, kHole = 50;

// What ran, in order: "+name" an object's entry, "-name" its exit, "~name"
// its deletion, "<handler name" a view handler with its object's name.
std::vector<std::string> s_events;

u8* NativeNote(u8* sp, ScriptArg)
{
    SRef s;
    std::memcpy(&s, sp - 4, 4);
    s_events.push_back(ScriptStrText(s));
    ScriptStrRelease(s);
    return sp - 4;
}

// The live visual object of that name, or null.
CVVisualObject* Visual(const char* name)
{
    for (CVObject* o = g_pWorld ? g_pWorld->GetFirstObject() : nullptr; o; o = o->GetNext())
        if (std::strcmp(o->GetName(), name) == 0)
            return KindCast<CVVisualObject>(o);
    return nullptr;
}

// Hides the current view's object of that name when it is "Door".
u8* NativeHideDoor(u8* sp, ScriptArg)
{
    SRef s;
    std::memcpy(&s, sp - 4, 4);
    const bool door = std::strcmp(ScriptStrText(s), "Door") == 0;
    ScriptStrRelease(s);
    auto* view = g_pWorld ? KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()) : nullptr;
    if (view && door)
        view->SetObjectVisible(Visual("Door"), false);
    return sp - 4;
}

u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 s = STYPE_STR;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &s);
    rt->RegisterNative(NativeHideDoor, "HideDoor", STYPE_VOID, 1, &s);
    return 100;
}
const ScriptRegistrar kRegistrars[] = {Registrar};

// A picture kind as the sprites will be: its "ImageName" locked in the
// resource cache, its own "TColor" or the view's, active for hits when its
// data says "Active".
class CTestPicture : public CVVisualObject {
public:
    CTestPicture(CGameWorld* w, CContainer* node, CContainer* tmpl) : CVVisualObject(w, node, tmpl) {}
    ~CTestPicture() override
    {
        s_events.push_back("~" + std::string(GetName()));
        if (m_pBitmap) {
            void* p = m_pBitmap;
            g_pRLCache->Unload(RT_BITMAP, &p);
        }
    }
    ERR Enter() override
    {
        s_events.push_back("+" + std::string(GetName()));
        // Entered again when shown: the picture is had once.
        if (const char* name = m_pBitmap ? nullptr : GetString("ImageName")) {
            void* p = nullptr;
            if (g_pRLCache->Load(RT_BITMAP, name, &p, -1) == ERR_NOERR) {
                m_pBitmap = static_cast<CBitmap*>(p);
                SetBitmap(m_pBitmap);
            }
        }
        ERR err;
        const i32 t = GetLong("TColor", &err);
        auto* view = static_cast<CVPlaneViewWindow*>(GetOwnerView());
        SetTransparent(err == ERR_NOERR ? static_cast<u32>(t) : view ? view->GetTransparent() : NO_TRANSPARENT);
        SetHitActive(GetLong("Active") != 0);
        return CVVisualObject::Enter();
    }
    ERR Exit() override
    {
        s_events.push_back("-" + std::string(GetName()));
        return CVVisualObject::Exit();
    }
    void Update() override
    {
        s_events.push_back("update " + std::string(GetName()));
        CVVisualObject::Update();
    }
    void HandleMouse(u32 code, const TPoint*) override
    {
        s_events.push_back((code == VMOUSE_ENTER ? "enter " : code == VMOUSE_LEAVE ? "leave " : "lost ") +
                           std::string(GetName()));
    }
    CBitmap* m_pBitmap = nullptr;
};

// A thing that does not draw (as timers and sounds).
class CTestThing : public CVObject {
public:
    using CVObject::CVObject;
    ~CTestThing() override { s_events.push_back("~" + std::string(GetName())); }
    ERR Enter() override
    {
        s_events.push_back("+" + std::string(GetName()));
        return CVObject::Enter();
    }
};

// A map, as far as a view looks for one.
class CTestMap : public CVObject {
    DECLARE_CLASS(CTestMap, 0)
public:
    using CVObject::CVObject;
};
IMPLEMENT_CLASS(CTestMap, CVObject)

CVObject* LoadTestMap(CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err)
{
    *err = ERR_NOERR;
    return new CTestMap(w, node, tmpl);
}
bool IsTestMap(CVObject* o) { return KindCast<CTestMap>(o) != nullptr; }

const TObjectKind kKinds[] = {
    {"Map", LoadTestMap},
    {"Sprite",
     [](CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err) -> CVObject* {
         *err = ERR_NOERR;
         return new CTestPicture(w, node, tmpl);
     }},
    {"Timer",
     [](CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err) -> CVObject* {
         *err = ERR_NOERR;
         return new CTestThing(w, node, tmpl);
     }},
    {nullptr, nullptr},
};

// The fixture's palette: entry i is grey, but for the named colours.
const worldtest::TNamedColour kNamed[] = {{0, 1, 2, 3},          {255, 4, 5, 6},        {kSky, 120, 180, 250},
                                          {kRed, 220, 30, 30},   {kBlue, 30, 30, 220},  {kGreen, 30, 200, 60},
                                          {kHole, 255, 0, 255}};
CPalette* FixturePalette() { return worldtest::NamedPalette(kNamed); }

class PlaneViewTest : public worldtest::GameWorldTest {
protected:
    PlaneViewTest() : GameWorldTest(kRegistrars, 1, "w.qpj") {}
    void SetUp() override
    {
        g_bEditMode = 0;
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_pTerminal = &md.terminal;
        g_pMainWindow = md.window;
        g_pPlaneViewKinds = kKinds;
        g_pfnPlaneViewLoader = CreatePlaneView;
        s_events.clear();
        sb.Put("Pics/.keep", "");
    }
    void TearDown() override
    {
        GameWorldTest::TearDown();
        g_pPlaneViewKinds = g_aPlaneViewKinds;
        g_pfnPlaneViewLoader = CreatePlaneView;
        g_MapKind = {CVMapObj::Create, IsMapObject};
        g_AnimHooks = {nullptr, nullptr, nullptr};
        g_btCursorState = 1;
        g_ToolHooks.pfnShowSelectedObject = nullptr;
        g_ToolHooks.pfnShowObjectRect = nullptr;
        g_bEditMode = 0;
        g_pTerminal = nullptr;
        g_pMainWindow = nullptr;
        g_nSwitchKeys1 = g_nSwitchKeys2 = 0;
    }

    void Add(const std::string& parent, const char* name, const char* tmpl) { AddNode(parent, name, tmpl); }
    // A view under /World/ with its background picture.
    void View(const char* name, const char* image)
    {
        Add("/World/", name, "PlaneView");
        if (image)
            SetString(std::string("/World/") + name + "/", "ImageName", image);
    }
    // A picture object of the view at (x, y) with the z and picture.
    void Picture(const char* view, const char* name, i16 x, i16 y, i16 w, i16 h, i32 z, const char* image,
                 i32 active = 0)
    {
        const std::string parent = std::string("/World/") + view + "/";
        Add(parent, name, "Sprite");
        const std::string path = parent + name + "/";
        Set(path, "Pos", TVBRecordBuf::Rect(x, y, static_cast<i16>(x + w - 1), static_cast<i16>(y + h - 1)));
        Set(path, "ZOrder", TVBRecordBuf::Long(z));
        Set(path, "Visible", TVBRecordBuf::Long(1));
        Set(path, "Active", TVBRecordBuf::Long(active));
        SetString(path, "ImageName", image);
    }
    // An 8-bit picture of the fixture's palette filled by fill(x, y).
    template <typename F>
    void Bitmap(const char* file, i16 w, i16 h, F fill, i16 format = PF_8)
    {
        CBitmap b;
        ASSERT_EQ(b.Create(w, h, format, format == PF_8 ? FixturePalette() : nullptr), ERR_NOERR);
        for (i16 y = 0; y < h; ++y)
            for (i16 x = 0; x < w; ++x)
                b.SetPixel(x, y, fill(x, y));
        ASSERT_EQ(BMPSave((std::string("C:\\Pics\\") + file).c_str(), &b, BL_BACKWARD), ERR_NOERR);
    }
    void Solid(const char* file, i16 w, i16 h, u8 colour)
    {
        Bitmap(file, w, h, [colour](i16, i16) { return colour; });
    }

    CVPlaneViewWindow* Current() { return KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()); }
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> e;
        e.swap(s_events);
        return e;
    }
    u16 Locks(const char* file)
    {
        u16 locks = 0, flags = 0;
        return cache.Peek(RT_BITMAP, (std::string("C:\\Pics\\") + file).c_str(), &locks, &flags) ? locks : 0;
    }
    // The presented frame as colours through the window's palette; saved
    // as a PNG beside the build.
    std::vector<u32> Frame(const char* png)
    {
        md.terminal.CaptureFrames(true);
        md.window->Repaint();
        md.terminal.CaptureFrames(false);
        std::vector<u32> rgb;
        const std::vector<testsupport::MemFrame>& frames = md.terminal.Frames();
        if (frames.empty())
            return rgb;
        const testsupport::MemFrame& f = frames.back();
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            const TColorRec& c = f.palette[f.pixels[i]];
            rgb.push_back((static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue);
        }
        PlatWritePng(std::string(TEST_BINARY_DIR) + "/" + png, f.width, f.height, rgb);
        return rgb;
    }

};

u32 Rgb(u8 r, u8 g, u8 b) { return (static_cast<u32>(r) << 16) | (static_cast<u32>(g) << 8) | b; }

using Strings = std::vector<std::string>;

// A sky background with three pictures over each other: red at z 5, blue
// at z 3 under it, and a green one of automatic z (the one after the last
// added, blue's) with a transparent hole.
class PlaneViewScene : public PlaneViewTest {
protected:
    void SetUp() override
    {
        PlaneViewTest::SetUp();
        Solid("sky.bmp", 640, 480, kSky);
        Solid("red.bmp", 100, 80, kRed);
        Solid("blue.bmp", 100, 80, kBlue);
        Bitmap("green.bmp", 60, 60,
               [](i16 x, i16 y) { return x >= 20 && x < 40 && y >= 20 && y < 40 ? kHole : kGreen; });
        View("Garden", "C:\\Pics\\sky.bmp");
        Picture("Garden", "Red", 100, 100, 100, 80, 5, "C:\\Pics\\red.bmp");
        Picture("Garden", "Blue", 150, 140, 100, 80, 3, "C:\\Pics\\blue.bmp");
        Picture("Garden", "Green", 180, 120, 60, 60, 0, "C:\\Pics\\green.bmp");
        Set("/World/Garden/Green/", "TColor", TVBRecordBuf::Long(kHole));
    }
    // The scene's frame, in cell or pixel mode, saved under the name.
    std::vector<u32> Show(bool bPixel, const char* png)
    {
        static bool s_pixel;
        s_pixel = bPixel;
        g_pfnPlaneViewLoader = [](CGameWorld* w, CContainer* node, CContainer* tmpl, ERR* err) -> CVObject* {
            CVObject* v = CreatePlaneView(w, node, tmpl, err);
            static_cast<CVPlaneViewWindow*>(v)->UsePixelMode(s_pixel);
            return v;
        };
        delete g_pWorld;
        MakeWorld();
        EXPECT_EQ(g_pWorld->GoToView("Garden", nullptr, FALSE), ERR_NOERR);
        if (!Current())
            return {};
        EXPECT_EQ(Current()->IsPixelMode(), bPixel);
        md.Pump();
        return Frame(png);
    }
};

TEST_F(PlaneViewScene, TheViewPaintsItsObjectsInZOrderInThePresentedFrame)
{
    const std::vector<u32> frame = Show(false, "planeview_zorder.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    // The green one's z is the one after the last added (blue's): over
    // blue, under red.
    const TZNode* head = Current()->GetZBuffer()->GetDrawHead();
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->pNext, nullptr);
    EXPECT_EQ(head->pObj->GetZ(), 5);
    EXPECT_EQ(head->pNext->pObj->GetZ(), 4);
    auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
    const u32 sky = Rgb(120, 180, 250), red = Rgb(220, 30, 30), blue = Rgb(30, 30, 220), green = Rgb(30, 200, 60);
    struct Probe {
        int x, y;
        u32 colour;
        const char* what;
    } probes[] = {
        {10, 10, sky, "the background"},
        {120, 120, red, "red alone"},
        {160, 170, red, "red over blue"},
        {240, 210, blue, "blue alone"},
        {185, 125, red, "red over green"},
        {210, 125, green, "green alone"},
        {220, 175, green, "green over blue"},
        {205, 145, blue, "through green's hole: blue"},
        {205, 135, green, "above the hole"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " at " << p.x << ", " << p.y;
    // The palette's ends: white and black whatever the file had there.
    const testsupport::MemFrame& f = md.terminal.Frames().back();
    EXPECT_EQ(f.palette[0].red, 255);
    EXPECT_EQ(f.palette[0].blue, 255);
    EXPECT_EQ(f.palette[255].red, 0);
    EXPECT_EQ(f.palette[255].green, 0);
}

TEST_F(PlaneViewScene, PixelModePaintsWhatCellModePaints)
{
    const std::vector<u32> cell = Show(false, "planeview_cell.png");
    const std::vector<u32> pixel = Show(true, "planeview_pixel.png");
    ASSERT_EQ(cell.size(), 640u * 480u);
    EXPECT_TRUE(cell == pixel);
    // A move repaints the same in both modes.
    std::vector<u32> moved[2];
    for (int mode = 0; mode < 2; ++mode) {
        Show(mode == 1, "planeview_move.png");
        const TRect to{300, 300, 399, 379};
        EXPECT_EQ(Current()->MoveObject(Visual("Red"), &to), ERR_NOERR);
        Current()->FlushZBuffer();
        md.Pump();
        moved[mode] = Frame(mode ? "planeview_move_pixel.png" : "planeview_move_cell.png");
    }
    ASSERT_EQ(moved[0].size(), 640u * 480u);
    EXPECT_TRUE(moved[0] == moved[1]);
    EXPECT_EQ(moved[0][320 * 640 + 320], Rgb(220, 30, 30));
    EXPECT_EQ(moved[0][120 * 640 + 120], Rgb(120, 180, 250)) << "the old place shows the sky again";
}

TEST_F(PlaneViewTest, LoadsThatFailReleaseWhatTheyTookAndLogTheBadPicture)
{
    Solid("sky.bmp", 64, 48, kSky);
    Bitmap("deep.bmp", 64, 48, [](i16, i16) { return 0x1234; }, PF_565);
    struct Case {
        const char* image;
        ERR err;
        const char* log;
    } cases[] = {
        {nullptr, NOTFOUND, nullptr},
        {"C:\\Pics\\deep.bmp", INVALIDVALUE, "Ivalid view background bitmap: C:\\Pics\\deep.bmp\n"},
        {"C:\\Pics\\missing.bmp", INVALIDVALUE, nullptr},
    };
    int n = 0;
    MakeWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image ? c.image : "(no ImageName)");
        const std::string name = "V" + std::to_string(n++);
        View(name.c_str(), c.image);
        Picture(name.c_str(), "Pic", 0, 0, 10, 10, 2, "C:\\Pics\\sky.bmp");
        FreeLogBuffer();
        CContainer* node = At("/World/" + name + "/");
        ERR err = ERR_NOERR;
        auto* view = static_cast<CVPlaneViewWindow*>(
            g_pWorld->CreateObject(name.c_str(), node, g_aViewKinds, &err));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->Enter(), c.err);
        EXPECT_EQ(view->GetZBuffer(), nullptr);
        EXPECT_EQ(view->GetBackground(), nullptr);
        EXPECT_EQ(Locks("deep.bmp"), 0);
        EXPECT_EQ(Locks("sky.bmp"), 0);
        EXPECT_EQ(TakeEvents(), Strings{}) << "no object was made";
        if (c.log) {
            EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
        }
        CGameWorld::ReleaseObject(view);
    }
    // Through the world: the view goes and the old one stays current.
    View("Good", "C:\\Pics\\sky.bmp");
    ASSERT_EQ(g_pWorld->GoToView("Good", nullptr, FALSE), ERR_NOERR);
    EXPECT_EQ(g_pWorld->GoToView("V1", nullptr, FALSE), ERR_UNKNOWN);
    EXPECT_EQ(Locks("sky.bmp"), 0);
}

TEST_F(PlaneViewTest, LeavingReleasesEveryObjectAndTheBackground)
{
    Solid("sky.bmp", 640, 480, kSky);
    Solid("red.bmp", 20, 20, kRed);
    View("Room", "C:\\Pics\\sky.bmp");
    Picture("Room", "A", 10, 10, 20, 20, 3, "C:\\Pics\\red.bmp");
    Picture("Room", "B", 20, 20, 20, 20, 4, "C:\\Pics\\red.bmp");
    Add("/World/Room/", "Clock", "Timer");
    // Made later by a script, whatever the value.
    Picture("Room", "Later", 0, 0, 5, 5, 2, "C:\\Pics\\red.bmp");
    Set("/World/Room/Later/", "NoAutoLoad", TVBRecordBuf::Long(0));
    PutScript("/World/Room/", "OnEntry", "Note(\"entry\");");
    PutScript("/World/Room/", "OnExit", "Note(\"exit\");");
    MakeWorld();
    TakeEvents();
    ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
    EXPECT_EQ(TakeEvents(), (Strings{"+A", "+B", "+Clock", "entry"}));
    EXPECT_EQ(Locks("sky.bmp"), 1);
    EXPECT_EQ(Locks("red.bmp"), 2);
    CVPlaneViewWindow* view = Current();
    EXPECT_EQ(view->GetObjectCount(), 1);
    EXPECT_EQ(g_bInputBlocked, 1);
    md.Pump();
    EXPECT_EQ(g_bInputBlocked, 0) << "the view's own message lifts the block";

    ASSERT_EQ(g_pWorld->GoToView(nullptr, nullptr, FALSE), ERR_UNKNOWN);
    // Highest z first, then the array, then the view itself.
    EXPECT_EQ(TakeEvents(), (Strings{"exit", "-B", "~B", "-A", "~A", "~Clock"}));
    EXPECT_EQ(Locks("sky.bmp"), 0);
    EXPECT_EQ(Locks("red.bmp"), 0);
    for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext())
        EXPECT_STREQ(o->GetName(), "World");
}

TEST_F(PlaneViewTest, TheArrayTakes512NonVisualObjectsAndReleasesThe513thUnentered)
{
    Solid("sky.bmp", 64, 48, kSky);
    View("Busy", "C:\\Pics\\sky.bmp");
    for (int i = 0; i < 513; ++i)
        Add("/World/Busy/", ("T" + std::to_string(i)).c_str(), "Timer");
    MakeWorld();
    TakeEvents();
    ASSERT_EQ(g_pWorld->GoToView("Busy", nullptr, FALSE), ERR_NOERR);
    const Strings events = TakeEvents();
    ASSERT_EQ(events.size(), 513u);
    EXPECT_EQ(events[511], "+T511");
    EXPECT_EQ(events[512], "~T512") << "refused, released, never entered";
    EXPECT_EQ(Current()->GetObjectCount(), 512);
    EXPECT_EQ(Current()->AddNonVisual(Current()), OBJTOOMANY);
}

// The rollover re-check: an "OnMouseEnter" that hides the object under the
// pointer makes the running check look again and report the leave; off the
// main window nothing changes.
TEST_F(PlaneViewTest, ARecheckFromAnEnterHandlerOnlyCountsAndTheOuterOneReportsTheLeave)
{
    Solid("sky.bmp", 640, 480, kSky);
    Solid("red.bmp", 40, 40, kRed);
    View("Hall", "C:\\Pics\\sky.bmp");
    Picture("Hall", "Door", 100, 100, 40, 40, 3, "C:\\Pics\\red.bmp", 1);
    Picture("Hall", "Mat", 300, 300, 40, 40, 3, "C:\\Pics\\red.bmp", 1);
    SetString("/World/Hall/", "OnMouseEnter Descr", "void, int x, int y, str name");
    SetString("/World/Hall/", "OnMouseExit Descr", "void, int x, int y, str name");
    PutScript("/World/Hall/", "OnMouseEnter", "Note(name); HideDoor(name);");
    PutScript("/World/Hall/", "OnMouseExit", "Note(name);");
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("Hall", nullptr, FALSE), ERR_NOERR);
    CVPlaneViewWindow* view = Current();
    // Points of the view: the pointer's own moves report through the view's
    // mouse dispatch.
    TakeEvents();
    const TPoint onMat{320, 320}, onDoor{120, 120};
    view->RecheckRollover(&onMat);
    EXPECT_EQ(TakeEvents(), (Strings{"enter Mat", "Mat"}));
    ASSERT_NE(view->GetRolloverObject(), nullptr);
    EXPECT_STREQ(view->GetRolloverObject()->GetName(), "Mat");

    view->RecheckRollover(&onDoor);
    EXPECT_EQ(TakeEvents(), (Strings{"leave Mat", "Mat", "enter Door", "Door", "leave Door", "Door"}));
    EXPECT_EQ(view->GetRolloverObject(), nullptr);
    EXPECT_EQ(g_nRolloverDepth, 0);

    // Off the window: the last report stands.
    const TPoint mat{310, 310};
    view->RecheckRollover(&mat);
    TakeEvents();
    md.Input(testsupport::MemInputKind::MouseLeave);
    view->RecheckRollover(nullptr);
    EXPECT_EQ(TakeEvents(), Strings{});
    ASSERT_NE(view->GetRolloverObject(), nullptr);
    EXPECT_STREQ(view->GetRolloverObject()->GetName(), "Mat");
}

// Area masks: the mask is smaller than the screen, and a point outside it
// is never allowed.
TEST(AreaPath, TracesAndFindsPointsOnlyInsideTheMask)
{
    CBitmap mask;
    auto* pal = new CPalette;
    pal->SetSize(256);
    ASSERT_EQ(mask.Create(20, 20, PF_8, pal), ERR_NOERR);
    for (i16 y = 0; y < 20; ++y)
        for (i16 x = 0; x < 20; ++x)
            mask.SetPixel(x, y, x >= 5 && x < 15 ? 1 : 0);
    struct Trace {
        TPoint from, to;
        bool all;
        TPoint last;
    } traces[] = {
        {{6, 10}, {6, 10}, true, {6, 10}},
        {{6, 10}, {10, 14}, true, {10, 14}},
        {{6, 10}, {18, 10}, false, {14, 10}},
        {{6, 10}, {30, 10}, false, {14, 10}},   // beyond the mask
        {{2, 2}, {10, 2}, false, {2, 2}},       // the first probe fails
        {{14, 0}, {14, -5}, false, {14, 0}},    // above the mask
        {{5, 5}, {8, 8}, true, {8, 8}},
        {{12, 3}, {17, 19}, false, {14, 11}},  // y is the longer axis
    };
    for (const Trace& t : traces) {
        TPoint to = t.to;
        EXPECT_EQ(TraceAreaPath(t.from, &to, &mask, 1), t.all) << t.to.x << ", " << t.to.y;
        EXPECT_EQ(to.x, t.last.x) << t.to.x << ", " << t.to.y;
        EXPECT_EQ(to.y, t.last.y) << t.to.x << ", " << t.to.y;
    }
    struct Find {
        TPoint from, point, found;
        u32 value;
    } finds[] = {
        {{10, 2}, {18, 19}, {14, 19}, 1},    // along x towards from
        {{10, 10}, {18, 12}, {12, 10}, 1},   // y passes from first: around from
        {{10, 10}, {25, 25}, {12, 10}, 1},   // outside the mask: around from
        {{10, 10}, {18, 10}, {12, 10}, 1},   // straight across: around from
        {{10, 2}, {10, 30}, {10, 4}, 1},     // straight below, outside
        {{10, 10}, {18, 12}, {18, 12}, 7},   // the value nowhere: it stays
    };
    for (const Find& f : finds) {
        TPoint p = f.point;
        FindAreaPoint(f.from, &p, &mask, f.value);
        EXPECT_EQ(p.x, f.found.x) << f.point.x << ", " << f.point.y;
        EXPECT_EQ(p.y, f.found.y) << f.point.x << ", " << f.point.y;
    }
}

// The pointer on a line: held Left steps it 5 pixels every 10 ms down to
// the line's smallest x; the pointer follows every warp as the system's.
TEST_F(PlaneViewTest, LeftHeldOnALineMovesThePointerFivePixelsEveryTenMilliseconds)
{
    Solid("sky.bmp", 640, 480, kSky);
    View("Shore", "C:\\Pics\\sky.bmp");
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("Shore", nullptr, FALSE), ERR_NOERR);
    CVPlaneViewWindow* view = Current();
    md.Move(300, 50);
    auto follow = [&] {
        const std::vector<AutoPoint> warps = AutoCursorWarps();
        if (!warps.empty())
            md.Move(warps.back().x, warps.back().y);
    };
    view->SetLineRestriction(200, 220, 400);
    follow();
    TPoint pt{};
    ASSERT_TRUE(GetGameMousePos(&pt));
    EXPECT_EQ(pt.x, 300);
    EXPECT_EQ(pt.y, 200);

    view->OnKey(EV_KEYDOWN, 0x25, 0);
    EXPECT_EQ(view->GetRestriction(), RESTRICT_LINE);
    for (int ms = 0; ms < 100; ms += 10) {
        md.Pump();
        follow();
        AutoClockAdvance(10 * 1000);
    }
    md.Pump();
    follow();
    ASSERT_TRUE(GetGameMousePos(&pt));
    EXPECT_GE(pt.x, 245);
    EXPECT_LE(pt.x, 250);
    for (int ms = 0; ms < 300; ms += 10) {
        md.Pump();
        follow();
        AutoClockAdvance(10 * 1000);
    }
    ASSERT_TRUE(GetGameMousePos(&pt));
    EXPECT_EQ(pt.x, 220) << "stops at the line's smallest x";
    view->OnKey(EV_KEYUP, 0x25, 0);
    const size_t warps = AutoCursorWarps().size();
    for (int i = 0; i < 5; ++i) {
        md.Pump();
        AutoClockAdvance(10 * 1000);
    }
    EXPECT_EQ(AutoCursorWarps().size(), warps) << "released: no more steps";
}

// Ctrl with K runs "SecretSwitch" on every key event while both are held
// (another key's repeats too), Ctrl with L "SecretSwitch2".
TEST_F(PlaneViewTest, TheSwitchChordsRunTheirHandlersOnEveryKeyWhileHeld)
{
    Solid("sky.bmp", 64, 48, kSky);
    View("Den", "C:\\Pics\\sky.bmp");
    PutScript("/World/Den/", "SecretSwitch", "Note(\"one\");");
    PutScript("/World/Den/", "SecretSwitch2", "Note(\"two\");");
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("Den", nullptr, FALSE), ERR_NOERR);
    CVPlaneViewWindow* view = Current();
    TakeEvents();
    struct Step {
        u32 code;
        u16 key;
        Strings events;
    } steps[] = {
        {EV_KEYDOWN, 'K', {}},
        {EV_KEYDOWN, 0x11, {"one"}},
        {EV_KEYDOWN, 'A', {"one"}},
        {EV_KEYDOWN, 'A', {"one"}},
        {EV_KEYUP, 'A', {"one"}},
        {EV_KEYDOWN, 'L', {"one", "two"}},
        {EV_KEYUP, 'K', {"two"}},
        {EV_KEYUP, 0x11, {}},
        {EV_KEYDOWN, 'A', {}},
    };
    int n = 0;
    for (const Step& s : steps) {
        view->OnKey(s.code, s.key, 0);
        EXPECT_EQ(TakeEvents(), s.events) << "step " << n;
        ++n;
    }
}

// The pointer inside an area: the mask picture (smaller than the screen,
// indexed by desktop coordinates) allows where it has the area object's
// transparent colour; a point outside it comes back near the last allowed
// point, also from beyond the picture.
TEST_F(PlaneViewTest, AnAreaKeepsThePointerOnTheMasksAllowedPixels)
{
    Solid("sky.bmp", 640, 480, kSky);
    Bitmap("mask.bmp", 64, 48, [](i16 x, i16) { return x >= 10 && x < 30 ? kHole : kGreen; });
    View("Yard", "C:\\Pics\\sky.bmp");
    Picture("Yard", "Mask", 400, 400, 64, 48, 2, "C:\\Pics\\mask.bmp");
    Set("/World/Yard/Mask/", "TColor", TVBRecordBuf::Long(kHole));
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("Yard", nullptr, FALSE), ERR_NOERR);
    CVPlaneViewWindow* view = Current();
    CVVisualObject* mask = Visual("Mask");
    ASSERT_NE(mask, nullptr);
    view->SetAreaRestriction(15, 20, mask);
    ASSERT_FALSE(AutoCursorWarps().empty());
    EXPECT_EQ(AutoCursorWarps().back().x, 15);
    EXPECT_EQ(AutoCursorWarps().back().y, 20);
    struct Case {
        int x, y;
        i16 wantX, wantY;
    } cases[] = {
        {20, 30, 20, 30},    // allowed
        {40, 20, 17, 20},    // beside the area: two pixels from the last allowed point
        {35, 25, 29, 25},    // along x back into it
        {300, 300, 17, 20},  // beyond the picture: nothing there is allowed
    };
    for (const Case& c : cases) {
        md.Move(c.x, c.y);
        // The move itself has made its point the last allowed one: each
        // case asks from (15, 20).
        view->SetAreaRestriction(15, 20, mask);
        TPoint pt{};
        ASSERT_TRUE(GetGameMousePos(&pt));
        EXPECT_EQ(pt.x, c.wantX) << c.x << ", " << c.y;
        EXPECT_EQ(pt.y, c.wantY) << c.x << ", " << c.y;
    }
    view->RemoveRestriction();
    md.Move(300, 300);
    TPoint pt{};
    ASSERT_TRUE(GetGameMousePos(&pt));
    EXPECT_EQ(pt.x, 300);
}

// Showing and hiding: an animation hidden while stopped lets go of its
// frames, one shown enters again, and the object on the pointer takes the
// system pointer's place; every update steps the animations still there.
TEST_F(PlaneViewTest, ShowingAndHidingReachAnimationsAndThePointer)
{
    static std::vector<std::string> hidden;
    static bool stopped;
    hidden.clear();
    stopped = true;
    g_AnimHooks = {[](CVVisualObject* o) { return std::strncmp(o->GetName(), "Anim", 4) == 0; },
                   [](CVVisualObject*) { return stopped; },
                   [](CVVisualObject* o) { hidden.push_back(o->GetName()); }};
    Solid("sky.bmp", 640, 480, kSky);
    Solid("red.bmp", 20, 20, kRed);
    View("Stage", "C:\\Pics\\sky.bmp");
    Picture("Stage", "Anim1", 10, 10, 20, 20, 3, "C:\\Pics\\red.bmp");
    Picture("Stage", "Prop", 50, 50, 20, 20, 4, "C:\\Pics\\red.bmp");
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("Stage", nullptr, FALSE), ERR_NOERR);
    CVPlaneViewWindow* view = Current();
    CVVisualObject* anim = Visual("Anim1");
    CVVisualObject* prop = Visual("Prop");
    ASSERT_TRUE(anim && prop);
    TakeEvents();

    view->SetObjectVisible(anim, true);
    EXPECT_EQ(TakeEvents(), Strings{}) << "visible already: nothing";
    view->SetObjectVisible(anim, false);
    EXPECT_FALSE(anim->IsVisible());
    EXPECT_EQ(hidden, Strings{"Anim1"});
    stopped = false;
    view->SetObjectVisible(anim, true);
    EXPECT_EQ(TakeEvents(), Strings{"+Anim1"}) << "shown: it enters";
    view->SetObjectVisible(anim, false);
    EXPECT_EQ(hidden, Strings{"Anim1"}) << "a playing animation keeps its frames";

    // Attached, the object stands for the hidden system pointer.
    view->SetAttachedObject(prop, TPoint{3, 4});
    ShowMousePointer(false);
    view->SetObjectVisible(prop, false);
    EXPECT_EQ(g_btCursorState, 2) << "the system pointer shows again";
    view->SetObjectVisible(prop, true);
    EXPECT_EQ(g_btCursorState, 0) << "the object is the pointer";
    g_btCursorState = 1;

    // An update of the view steps its animations alone.
    TakeEvents();
    view->Update();
    EXPECT_EQ(TakeEvents(), Strings{"update Anim1"});
}

// The map of a view: the one "MapName" names, made for the caller, else
// the first among the view's objects; none without the map kind.
TEST_F(PlaneViewTest, AViewFindsItsMapByNameOrAmongItsObjects)
{
    Solid("sky.bmp", 64, 48, kSky);
    View("Field", "C:\\Pics\\sky.bmp");
    Add("/World/Field/", "Tick", "Timer");
    Add("/World/Field/", "Atlas", "Map");
    View("Named", "C:\\Pics\\sky.bmp");
    Add("/", "Maps", "Map");
    SetString("/World/Named/", "MapName", "/Maps/");
    View("Lost", "C:\\Pics\\sky.bmp");
    SetString("/World/Lost/", "MapName", "/Nowhere/");
    MakeWorld();
    struct Case {
        const char* view;
        bool installed;
        const char* found;
        i32 byName;
    } cases[] = {
        {"Field", false, nullptr, 0},
        {"Field", true, "Atlas", 0},
        {"Named", true, "/Maps/", 1},
        {"Lost", true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        g_MapKind = c.installed ? TMapKind{LoadTestMap, IsTestMap} : TMapKind{nullptr, nullptr};
        ASSERT_EQ(g_pWorld->GoToView(c.view, nullptr, FALSE), ERR_NOERR);
        i32 byName = -1;
        CVObject* map = Current()->FindMapObject(&byName);
        EXPECT_EQ(byName, c.byName);
        if (!c.found) {
            EXPECT_EQ(map, nullptr);
            continue;
        }
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->GetName(), c.found);
        if (byName)
            CGameWorld::ReleaseObject(map);
    }
}

// Edit mode: the selection's name and rectangle go to the info palette,
// its vertices are marked in blue, and objects are found stacked under
// each other at a point.
TEST_F(PlaneViewTest, EditModeShowsTheSelectionAndStepsThroughStackedObjects)
{
    static std::vector<std::string> shown;
    shown.clear();
    Solid("sky.bmp", 640, 480, kSky);
    Solid("red.bmp", 40, 40, kRed);
    View("Desk", "C:\\Pics\\sky.bmp");
    Picture("Desk", "Top", 100, 100, 40, 40, 9, "C:\\Pics\\red.bmp");
    Picture("Desk", "Under", 110, 110, 40, 40, 4, "C:\\Pics\\red.bmp");
    MakeWorld();
    g_bEditMode = 1;
    ASSERT_EQ(g_pWorld->GoToView("Desk", nullptr, FALSE), ERR_NOERR);
    CVPlaneViewWindow* view = Current();
    const TPoint pt{120, 120};
    CVVisualObject* first = view->ObjectAtPoint(&pt, &pt, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "Top");
    CVVisualObject* second = view->ObjectAtPoint(&pt, &pt, first);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Under");
    EXPECT_NE(view->ObjectAtPoint(&pt, &pt, second), first);
    CVVisualObject* pair[] = {first, second};
    EXPECT_EQ(CompareObjectZ(&pair[0], &pair[1]), 1);
    EXPECT_EQ(CompareObjectZ(&pair[1], &pair[0]), -1);
    EXPECT_EQ(CompareObjectZ(&pair[0], &pair[0]), 0);

    view->ShowSelectionInfo(1);
    EXPECT_TRUE(shown.empty()) << "nothing without the palette";
    g_ToolHooks.pfnShowSelectedObject = [](const char* name) { shown.push_back(name ? name : "(none)"); };
    g_ToolHooks.pfnShowObjectRect = [](const TRect* r) {
        shown.push_back(r ? std::to_string(r->left) + "," + std::to_string(r->bottom) : "(none)");
    };
    view->ShowSelectionInfo(1);
    view->SetSelectedObject(second);
    view->ShowSelectionInfo(1);
    view->ShowSelectionInfo(0);
    EXPECT_EQ(shown, (Strings{"(none)", "(none)", "Under", "110,149", "110,149"}));

    md.Pump();
    const std::vector<u32> frame = Frame("planeview_edit.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(frame[110 * 640 + 110], Rgb(30, 30, 220)) << "a mark on the selection's corner";
    EXPECT_EQ(frame[149 * 640 + 149], Rgb(30, 30, 220));
    EXPECT_EQ(frame[130 * 640 + 130], Rgb(220, 30, 30)) << "inside: the picture";
}

}  // namespace
