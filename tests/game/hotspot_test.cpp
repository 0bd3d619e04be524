// Hot spots: which handler each mouse event runs in play (the active and
// modal gate, a carried item's combine, polygon against rectangle, the
// check after a release), the exit after a deactivation, the edit-mode drags
// saved into the own data, handlers that release their own object, the
// loader and the value look-ups.
#include "game/hotspot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/planeview.h"
#include "game/queuehook.h"
#include "game/runstate.h"
#include "game/world.h"
#include "platform/pngfile.h"
#include "script/callscript.h"
#include "script/scriptstr.h"
#include "script/values.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "worldfixture.h"

namespace {

using Strings = std::vector<std::string>;

// Handlers append their names here through the script's Note call. The tests read it with Take,
// which empties it, so each check sees what ran since the previous one.
std::vector<std::string> s_notes;

// Reads the string argument on top of the script stack: sp points just past it, so the 4-byte
// reference lies at sp - 4. The stack itself is left as it was; the native that calls this pops
// the argument by returning sp - 4.
std::string TakeText(u8* sp)
{
    SRef s;
    std::memcpy(&s, sp - 4, 4);
    // The text is copied before the reference is given back, because the script string may not
    // outlive its release.
    std::string text = ScriptStrText(s);
    ScriptStrRelease(s);
    return text;
}

u8* NativeNote(u8* sp, ScriptArg)
{
    s_notes.push_back(TakeText(sp));
    return sp - 4;
}

// Looks a live object up by name. A null result is how the release test sees that an object is
// gone, so look the spot up again rather than keep an old pointer.
CVHotSpot* Spot(const char* name) { return KindCast<CVHotSpot>(worldtest::LiveObject(name)); }

// Releases the live object of that name, as a script may.
u8* NativeRelease(u8* sp, ScriptArg)
{
    // The name is a copy of its own, so the release below does not depend on the script's string.
    const std::string name = TakeText(sp);
    CGameWorld::ReleaseObject(Spot(name.c_str()));
    return sp - 4;
}

// Adds Note and Release to the script runtime after the game's own types. Both take one string and
// return nothing, so the one-entry type array serves for both.
u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 s = STYPE_STR;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &s);
    rt->RegisterNative(NativeRelease, "Release", STYPE_VOID, 1, &s);
    return 100;
}
// The fixture's constructor passes this array with a count of 1; a second registrar needs that
// count raised too.
const ScriptRegistrar kRegistrars[] = {Registrar};

// The item a combine handed to the script, as the game's marshalling of
// items would push it.
u32 s_itemPushed = 0;
// Returns 0 for a type it does not handle and 1 for an item. SetUp installs it as the marshalling
// hook and TearDown takes it out again.
int ItemMarshal(u16 wType, u8** psp, u8**, const ScriptCallArg* pArg)
{
    if (wType != STYPE_ITEM)
        return 0;
    // A null psp asks only whether the type is handled: the answer is still 1, but nothing is
    // pushed and s_itemPushed keeps its value.
    if (psp) {
        s_itemPushed = pArg->word;
        ScriptPushAddr(psp, pArg->word);
    }
    return 1;
}

// The room's picture is filled with the grass index alone. Blue is in its palette because an
// indexed frame can show only colours its palette holds, and the outline test looks for pure blue.
constexpr u8 kBlueIndex = 30, kGrassIndex = 40;

// Add writes one script for each name, and that script notes the same name, so the expected lists
// in the tests are spelled exactly as here.
const char* const kHandlers[] = {"OnLButtonDown", "OnLButtonUp",  "OnLDoubleClick", "OnRButtonDown", "OnRButtonUp",
                                 "OnRDoubleClick", "OnMouseEnter", "OnMouseExit",    "OnCombine"};

// Prepares a 640 by 480 room with a plain picture but does not create the world. Tests first add
// their hot spots to the data, then call MakeWorld, or Enter when they also need the open view.
class HotSpotTest : public worldtest::GameWorldTest {
protected:
    HotSpotTest() : GameWorldTest(kRegistrars, 1, "h.qpj") {}
    void SetUp() override
    {
        // The base must be set up first, since the terminal, the window and the data used below
        // come from it; a fatal failure there ends this SetUp at once.
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_pTerminal = &md.terminal;
        g_pMainWindow = md.window;
        g_bEditMode = 0;
        g_nModalLevel = 0;
        g_pfnScriptMarshal = ItemMarshal;
        s_notes.clear();
        s_itemPushed = 0;
        // An empty file puts the Pics folder in place before the bitmap is saved into it.
        sb.Put("Pics/.keep", "");
        CBitmap sky;
        auto* pal = new CPalette;
        pal->SetSize(256);
        // Both colours start at zero, so blue ends as 0, 0, 255. Grass is 40, 160, 60, which is
        // the 0x28A03C that the outline test compares with; change the two together.
        TColorRec blue{}, grass{};
        blue.blue = 255;
        grass.red = 40;
        grass.green = 160;
        grass.blue = 60;
        pal->SetEntry(kBlueIndex, &blue);
        pal->SetEntry(kGrassIndex, &grass);
        ASSERT_EQ(sky.Create(640, 480, PF_8, pal), ERR_NOERR);
        for (i16 y = 0; y < 480; ++y)
            for (i16 x = 0; x < 640; ++x)
                sky.SetPixel(x, y, kGrassIndex);
        ASSERT_EQ(BMPSave("C:\\Pics\\sky.bmp", &sky, BL_BACKWARD), ERR_NOERR);
        AddNode("/World/", "Room", "PlaneView");
        SetString("/World/Room/", "ImageName", "C:\\Pics\\sky.bmp");
    }
    void TearDown() override
    {
        // The base is torn down while the terminal and window pointers are still set; they are
        // cleared only afterwards.
        GameWorldTest::TearDown();
        g_pfnScriptMarshal = nullptr;
        g_bEditMode = 0;
        g_nModalLevel = 0;
        g_pTerminal = nullptr;
        g_pMainWindow = nullptr;
        // The globals outlive a test, so the cursor state is put back along with the others and a
        // change made by one test does not reach the next.
        g_btCursorState = 1;
    }

    // A hot spot of the room whose every handler notes its own name.
    static void Add(const char* name, TRect rc, i32 active, i32 modal, const char* polygon = nullptr)
    {
        // Everything is written into the hot spot's own node, not into a live object. An object
        // made from that node later picks the values up, so callers may change single values or
        // scripts after Add and before they create it.
        const std::string path = std::string("/World/Room/") + name + "/";
        AddNode("/World/Room/", name, "HotSpot");
        Set(path, "Pos", TVBRecordBuf::Rect(rc.left, rc.top, rc.right, rc.bottom));
        SetLong(path, "Active", active);
        SetLong(path, "Modal", modal);
        SetLong(path, "Visible", 1);
        if (polygon)
            SetString(path, "Polygon", polygon);
        for (const char* h : kHandlers)
            PutScript(path, h, std::string("Note(\"") + h + "\");");
        // Declares the combine handler's parameter as an item, which is what sends the carried
        // item through ItemMarshal.
        SetString(path, "OnCombine Descr", "void, item SelectedItem");
    }
    // Opens the room as the game would, for tests that need a view or a drawn frame. Whatever the
    // handlers noted while it opened is dropped, so a test starts with an empty log.
    void Enter()
    {
        MakeWorld();
        ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
        md.Pump();
        s_notes.clear();
    }
    // Swapping with an empty list returns the notes and clears the log in one step.
    static Strings Take()
    {
        Strings n;
        n.swap(s_notes);
        return n;
    }
    // A hot spot of the room's data outside any view.
    static std::unique_ptr<CVHotSpot> Make(const char* name)
    {
        // Needs a world, so MakeWorld must have run. The two references that At hands out are
        // given back once the constructor has used them; the spot itself belongs to the caller,
        // and no view filters the events sent to it.
        CContainer* node = At(std::string("/World/Room/") + name + "/");
        CContainer* tmpl = At("/Templates/HotSpot/");
        auto spot = std::make_unique<CVHotSpot>(g_pWorld, node, tmpl);
        spot->SetName(name);
        VB()->ReleaseContainer(node);
        VB()->ReleaseContainer(tmpl);
        return spot;
    }
    // Reads the rectangle from the stored data, so a test can tell what was saved from what the
    // object currently holds.
    static TRect SavedPos(const char* name) { return OwnRect(std::string("/World/Room/") + name + "/", "Pos"); }
};

// The edges are inclusive: 100 to 199 is 100 pixels, the size of the picture used in the drag
// test.
constexpr TRect kBox{100, 100, 199, 199};
// A triangle: (310, 110) is inside it, (390, 190) only inside its rectangle.
constexpr TRect kTriRect{300, 100, 399, 199};
// The slanted side joins (399,100) and (300,199), where x + y is 499. So (310,110) with 420 is
// inside, (390,190) with 580 is outside, and (349,150) lies on the line.
constexpr char kTri[] = "300,100;399,100;300,199";

// Sends one event per case straight to a fresh object and compares the handlers that ran. The
// table shows the gate: modal 0 passes at level 0, modal 2 at level 2, and modal -1 at either,
// even when inactive.
TEST_F(HotSpotTest, EachEventRunsItsHandlerThroughTheGateAndTheClickArea)
{
    const u32 hKey = VB()->NewContainer();
    // The 11 is the length of "/Inventory/". The key has to be in the data before MakeWorld,
    // because the world is later asked for an item of that name.
    ASSERT_EQ(VB()->AddChild(hKey, VB()->FindPath("/Inventory/", 11, 0), "Key"), ERR_NOERR);
    struct Case {
        const char* what;
        const char* spot;
        // The first two are written to the hot spot's data; level becomes the global modal level
        // while the event is handled.
        i32 active, modal, level;
        bool item;  // the child carries the key
        u32 code;
        TPoint at;
        Strings notes;
    } cases[] = {
        {"an active press", "Box", 1, 0, 0, false, EV_LBUTTONDOWN, {150, 150}, {"OnLButtonDown"}},
        {"an inactive one gets no press", "Box", 0, 0, 0, false, EV_LBUTTONDOWN, {150, 150}, {}},
        {"nor an enter", "Box", 0, 0, 0, false, VMOUSE_ENTER, {150, 150}, {}},
        {"but its leave", "Box", 0, 0, 0, false, VMOUSE_LEAVE, {150, 150}, {"OnMouseExit"}},
        {"modal -1 takes events inactive", "Box", 0, -1, 0, false, EV_LBUTTONDOWN, {150, 150}, {"OnLButtonDown"}},
        {"modal 2 at level 2", "Box", 1, 2, 2, false, EV_LBUTTONDOWN, {150, 150}, {"OnLButtonDown"}},
        {"modal 2 at level 0", "Box", 1, 2, 0, false, EV_LBUTTONDOWN, {150, 150}, {}},
        {"modal 0 at level 2", "Box", 1, 0, 2, false, EV_LBUTTONDOWN, {150, 150}, {}},
        {"modal -1 at level 2", "Box", 1, -1, 2, false, EV_LBUTTONDOWN, {150, 150}, {"OnLButtonDown"}},
        {"a press trusts the view's hit test", "Tri", 1, 0, 0, false, EV_LBUTTONDOWN, {390, 190}, {"OnLButtonDown"}},
        {"a right press outside the polygon", "Tri", 1, 0, 0, false, EV_RBUTTONDOWN, {390, 190}, {}},
        {"a right press inside it", "Tri", 1, 0, 0, false, EV_RBUTTONDOWN, {310, 110}, {"OnRButtonDown"}},
        {"a double click outside it", "Tri", 1, 0, 0, false, EV_LBUTTONDBLCLK, {390, 190}, {}},
        {"a double click inside it", "Tri", 1, 0, 0, false, EV_LBUTTONDBLCLK, {310, 110}, {"OnLDoubleClick"}},
        {"a right double click inside it", "Tri", 1, 0, 0, false, EV_RBUTTONDBLCLK, {310, 110}, {"OnRDoubleClick"}},
        {"a right release anywhere", "Tri", 1, 0, 0, false, EV_RBUTTONUP, {390, 190}, {"OnRButtonUp"}},
        {"an enter", "Box", 1, 0, 0, false, VMOUSE_ENTER, {150, 150}, {"OnMouseEnter"}},
        {"a move", "Box", 1, 0, 0, false, EV_MOUSEMOVE, {150, 150}, {}},
        {"carried: a right press does nothing", "Box", 1, 0, 0, true, EV_RBUTTONDOWN, {150, 150}, {}},
        {"carried: a press outside the polygon", "Tri", 1, 0, 0, true, EV_LBUTTONDOWN, {390, 190}, {}},
        {"carried: a press inside combines", "Tri", 1, 0, 0, true, EV_LBUTTONDOWN, {310, 110}, {"OnCombine"}},
        {"carried: a leave does nothing", "Box", 1, 0, 0, true, VMOUSE_LEAVE, {150, 150}, {}},
        {"carried: inactive gets no combine", "Box", 0, 0, 0, true, EV_LBUTTONDOWN, {150, 150}, {}},
        {"a release inside", "Box", 1, 0, 0, false, EV_LBUTTONUP, {150, 150}, {"OnLButtonUp"}},
        {"a release outside", "Box", 1, 0, 0, false, EV_LBUTTONUP, {250, 150}, {"OnLButtonUp", "OnMouseExit"}},
        {"a release outside the polygon", "Tri", 1, 0, 0, false, EV_LBUTTONUP, {390, 190},
         {"OnLButtonUp", "OnMouseExit"}},
        {"a release on an inactive one", "Box", 0, -1, 0, false, EV_LBUTTONUP, {150, 150},
         {"OnLButtonUp", "OnMouseExit"}},
        {"a lost capture inside", "Box", 1, 0, 0, false, VMOUSE_CAPTURE_LOST, {150, 150}, {}},
        {"a lost capture outside", "Box", 1, 0, 0, false, VMOUSE_CAPTURE_LOST, {0, 0}, {"OnMouseExit"}},
    };
    // The active and modal values given here do not matter, as each case overwrites them.
    Add("Box", kBox, 1, 0);
    Add("Tri", kTriRect, 1, 0, kTri);
    MakeWorld();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = std::string("/World/Room/") + c.spot + "/";
        SetLong(path, "Active", c.active);
        SetLong(path, "Modal", c.modal);
        // Made after the values are set, and anew for every case, so that the inside flag starts
        // clear and no state carries over.
        std::unique_ptr<CVHotSpot> spot = Make(c.spot);
        g_nModalLevel = c.level;
        // Zero stands for nothing carried; otherwise the key's container handle selects the item.
        g_pWorld->SetSelectedItem(c.item ? hKey : 0);
        s_itemPushed = 0;
        // A release ends with a check whether the pointer still counts as being on the spot. At
        // (250,150), past the right edge at 199, the exit follows the release; on an inactive spot
        // it follows even at (150,150).
        spot->HandleMouse(c.code, &c.at);
        EXPECT_EQ(Take(), c.notes);
        // Only an enter that ran its handler sets the flag. The enter refused by an inactive spot
        // must leave it clear, as must every other event here.
        EXPECT_EQ(spot->IsInside(), c.code == VMOUSE_ENTER && !c.notes.empty());
        if (c.item && !c.notes.empty()) {
            ASSERT_NE(g_pWorld->FindItem("Key"), nullptr);
            EXPECT_EQ(s_itemPushed, g_pWorld->FindItem("Key")->address) << "the carried item's variable";
        }
    }
}

// The pointer rests on a hot spot that a script deactivates: its next update
// reports the exit once, and gives the cursor back.
TEST_F(HotSpotTest, ADeactivatedHotSpotUnderThePointerExitsAtItsNextUpdate)
{
    Add("Box", kBox, 1, 0);
    MakeWorld();
    std::unique_ptr<CVHotSpot> spot = Make("Box");
    const TPoint at{150, 150};
    spot->HandleMouse(VMOUSE_ENTER, &at);
    ASSERT_TRUE(spot->IsInside());
    spot->Update();
    EXPECT_EQ(Take(), Strings{"OnMouseEnter"}) << "active: the update reports nothing";
    // The data still says Active 1; the script overrules it at the next update. It is added while
    // the object is alive, after the first update has shown that an active spot reports nothing.
    PutScript("/World/Room/Box/", "IsActive", "return false;");
    spot->Update();
    EXPECT_FALSE(spot->IsActive());
    EXPECT_FALSE(spot->IsHitActive()) << "the hit test follows the flag";
    EXPECT_FALSE(spot->IsInside());
    EXPECT_EQ(Take(), Strings{"OnMouseExit"});
    // The update before cleared the inside flag, so there is no exit left to report.
    spot->Update();
    EXPECT_EQ(Take(), Strings{}) << "once";
}

// Handlers that release their own object: nothing of it is touched after
// them (ASan watches), and the view's pointers to it are gone.
TEST_F(HotSpotTest, AHandlerMayReleaseItsOwnObject)
{
    struct Case {
        const char* handler;
        u32 code;
        TPoint at;
        Strings notes;
    } cases[] = {
        {"OnLButtonUp", EV_LBUTTONUP, {250, 150}, {"OnLButtonUp"}},  // the exit would follow
        {"OnMouseExit", VMOUSE_LEAVE, {250, 150}, {"OnMouseExit"}},
        {"OnMouseEnter", VMOUSE_ENTER, {150, 150}, {"OnMouseEnter"}},
        {"OnLButtonDown", EV_LBUTTONDOWN, {150, 150}, {"OnLButtonDown"}},
    };
    // Each hot spot is named after the handler it tests. Add gives it the plain scripts, then that
    // one script is replaced by one that notes its name and releases the object, so the order of
    // the two calls matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        Add(c.handler, kBox, 1, 0);
        PutScript(std::string("/World/Room/") + c.handler + "/", c.handler,
                  std::string("Note(\"") + c.handler + "\"); Release(\"" + c.handler + "\");");
    }
    Enter();
    auto* view = KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView());
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        CVHotSpot* spot = Spot(c.handler);
        ASSERT_NE(spot, nullptr);
        // The view is made to hold the spot in all four roles, so the release has to clear every
        // one of them.
        view->SetMouseObject(spot, 1);
        view->SetRolloverObject(spot);
        view->SetSelectedObject(spot);
        view->SetAttachedObject(spot, TPoint{1, 1});
        // Drops anything noted while the roles were being set.
        Take();
        // After this call spot points to a released object and must not be used; the checks below
        // go by its name. For the release at (250,150), outside the box, the missing OnMouseExit
        // shows that handling stopped once the object was gone.
        spot->HandleMouse(c.code, &c.at);
        EXPECT_EQ(Take(), c.notes);
        EXPECT_EQ(Spot(c.handler), nullptr) << "released";
        EXPECT_EQ(view->GetMouseObject(), nullptr);
        EXPECT_EQ(view->GetRolloverObject(), nullptr);
        EXPECT_EQ(view->GetSelectedObject(), nullptr);
        EXPECT_EQ(view->GetAttachedObject(), nullptr);
    }
}

// Edit mode: a drag of the whole object, of a corner, of a vertex; a
// picture only moves whole; the release saves "Pos" and "Polygon".
TEST_F(HotSpotTest, EditDragsReshapeAndSaveOnRelease)
{
    // For a rectangle, handles 0 to 3 are the corners clockwise from the top left; for a polygon,
    // the handle is the vertex's index. Moving vertex 1 to (220,90) also refits the rectangle
    // round the points, giving 100, 90, 220, 199.
    struct Case {
        const char* what;
        const char* polygon;
        bool image;
        i16 handle;
        TPoint from, to;
        TRect rect;       // afterwards
        const char* saved;  // "Polygon" afterwards, null: none
    } cases[] = {
        {"corner 2 of a rectangle", nullptr, false, 2, {199, 199}, {204, 204}, {100, 100, 204, 204}, nullptr},
        {"corner 0 of a rectangle", nullptr, false, 0, {100, 100}, {90, 95}, {90, 95, 199, 199}, nullptr},
        {"corner 1", nullptr, false, 1, {199, 100}, {209, 90}, {100, 90, 209, 199}, nullptr},
        {"corner 3", nullptr, false, 3, {100, 199}, {95, 209}, {95, 100, 199, 209}, nullptr},
        {"the whole rectangle", nullptr, false, HOTSPOT_WHOLE, {150, 150}, {160, 140}, {110, 90, 209, 189}, nullptr},
        {"a vertex", "100,100;199,100;100,199", false, 1, {199, 100}, {220, 90}, {100, 90, 220, 199},
         "100,100;220,90;100,199"},
        {"the whole polygon", "100,100;199,100;100,199", false, HOTSPOT_WHOLE, {120, 120}, {125, 130},
         {105, 110, 204, 209}, "105,110;204,110;105,209"},
        {"a picture's corner", nullptr, true, 2, {199, 199}, {204, 204}, {100, 100, 199, 199}, nullptr},
        {"a whole picture", nullptr, true, HOTSPOT_WHOLE, {150, 150}, {155, 155}, {105, 105, 204, 204}, nullptr},
    };
    g_bEditMode = 1;
    // Exactly as large as kBox, and declared outside the loop so that it outlives every spot that
    // shows it.
    CBitmap picture;
    ASSERT_EQ(picture.Create(100, 100, PF_8, nullptr), ERR_NOERR);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name, S0, S1 and so on, gives each case its own node, so one case's saved values
        // cannot pass for another's.
        const std::string name = "S" + std::to_string(n++);
        Add(name.c_str(), kBox, 1, 0, c.polygon);
        // The world is made once, when the first hot spot is in the data; later ones are added
        // beside it and built directly by Make.
        if (!g_pWorld)
            MakeWorld();
        std::unique_ptr<CVHotSpot> spot = Make(name.c_str());
        if (c.image)
            spot->SetBitmap(&picture);
        spot->StartDrag(c.from, c.handle);
        // The drag goes through a halfway point, so a step added twice would show. For corner 2
        // the pointer goes from 199 over 201 to 204, and the corner must end at 204.
        const TPoint mid{static_cast<i16>((c.from.x + c.to.x) / 2), static_cast<i16>((c.from.y + c.to.y) / 2)};
        spot->HandleMouse(EV_MOUSEMOVE, &mid);
        spot->HandleMouse(EV_LBUTTONDOWN, &c.to);  // no drag step
        spot->HandleMouse(EV_MOUSEMOVE, &c.to);
        EXPECT_TRUE(spot->IsDragging());
        EXPECT_TRUE(spot->HasMoved());
        spot->HandleMouse(EV_LBUTTONUP, &c.to);
        EXPECT_FALSE(spot->IsDragging());
        const TRect& rc = spot->GetObjRect();
        // Comparing whole vectors prints all four edges when a case fails.
        EXPECT_EQ((std::vector<int>{rc.left, rc.top, rc.right, rc.bottom}),
                  (std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
        // A picture's handle drag saves nothing; every other release does.
        const TRect saved = SavedPos(name.c_str());
        const TRect want = c.image && c.handle != HOTSPOT_WHOLE ? kBox : c.rect;
        EXPECT_EQ((std::vector<int>{saved.left, saved.top, saved.right, saved.bottom}),
                  (std::vector<int>{want.left, want.top, want.right, want.bottom}));
        CContainer* own = At("/World/Room/" + name + "/");
        const TVBRecord* poly = own->FindByName("Polygon", VBT_STRING);
        if (c.saved) {
            ASSERT_NE(poly, nullptr);
            EXPECT_STREQ(reinterpret_cast<const char*>(poly->Payload()), c.saved);
        }
        // Given back after the last use of poly, which points into this container.
        VB()->ReleaseContainer(own);
        // Takes the test's bitmap off the spot before the spot is destroyed at the end of the
        // pass.
        spot->SetBitmap(nullptr);
    }
}

// A capture lost in the middle of a drag ends it where the pointer last was.
TEST_F(HotSpotTest, ALostCaptureEndsTheDragWhereItWas)
{
    g_bEditMode = 1;
    Add("Box", kBox, 1, 0);
    MakeWorld();
    std::unique_ptr<CVHotSpot> spot = Make("Box");
    spot->StartDrag(TPoint{150, 150}, HOTSPOT_WHOLE);
    const TPoint to{160, 150};
    spot->HandleMouse(EV_MOUSEMOVE, &to);
    // The point that comes with a lost capture must not count as a move: taken as one, it would
    // shift the left edge to -50. The expected 110 is 100 plus the 10 pixels of the one real move.
    const TPoint none{0, 0};
    spot->HandleMouse(VMOUSE_CAPTURE_LOST, &none);
    EXPECT_FALSE(spot->IsDragging());
    EXPECT_EQ(spot->GetObjRect().left, 110);
    EXPECT_EQ(SavedPos("Box").left, 110);
    // Without a drag, edit mode runs no handler.
    spot->HandleMouse(EV_LBUTTONDOWN, &to);
    spot->HandleMouse(VMOUSE_ENTER, &to);
    EXPECT_EQ(Take(), Strings{});
}

// Checks that a hot spot can be made with or without data, and that look-ups try the object's own
// data before the template, match the value's type and report whether anything was found.
TEST_F(HotSpotTest, TheLoaderAndTheValueLookUps)
{
    Add("Box", kBox, 1, 0);
    SetString("/World/Room/Box/", "Label", "own");
    // Stored as a long and in the template alone, so it tests the fallback, the miss when no
    // template is given, and the string look-up's refusal of another type.
    SetLong("/Templates/HotSpot/", "Weight", 7);
    SetString("/Templates/HotSpot/", "Label", "template's");
    SetString("/Templates/HotSpot/", "Shade", "grey");
    AddNode("/World/", "Sign", "HotSpot");  // a view set makes hot spots too
    MakeWorld();
    EXPECT_NE(KindCast<CVHotSpot>(worldtest::LiveObject("Sign")), nullptr);
    CContainer* own = At("/World/Room/Box/");
    CContainer* tmpl = At("/Templates/HotSpot/");
    // Starts as an error so that the check for ERR_NOERR proves the loader wrote it.
    ERR err = ERR_UNKNOWN;
    CVObject* obj = CreateHotSpot(g_pWorld, own, tmpl, &err);
    ASSERT_NE(KindCast<CVHotSpot>(obj), nullptr);
    EXPECT_EQ(err, ERR_NOERR);
    EXPECT_TRUE(KindCast<CVHotSpot>(obj)->IsHitActive()) << "an active hot spot takes clicks from the start";
    CGameWorld::ReleaseObject(obj);
    // Null containers and a null error pointer are accepted; with no data to make it active, the
    // object takes no clicks.
    obj = CreateHotSpot(g_pWorld, nullptr, nullptr, nullptr);
    ASSERT_NE(obj, nullptr);
    EXPECT_FALSE(KindCast<CVHotSpot>(obj)->IsHitActive());
    CGameWorld::ReleaseObject(obj);

    EXPECT_STREQ(FindStringValue("Label", own, tmpl), "own");
    EXPECT_STREQ(FindStringValue("Shade", own, tmpl), "grey");
    EXPECT_EQ(FindStringValue("Weight", own, tmpl), nullptr) << "a long is no string";
    EXPECT_EQ(FindStringValue("Label", nullptr, nullptr), nullptr);
    // Zero alone does not mean a miss: "Modal" is found with the value 0, while "Missing" also
    // gives 0 but with NOTFOUND. A string such as "Label" counts as not found when a long is asked
    // for.
    struct Case {
        const char* name;
        CContainer* own;
        CContainer* tmpl;
        i32 value;
        ERR err;
    } cases[] = {
        {"Modal", own, tmpl, 0, ERR_NOERR},   {"Active", own, tmpl, 1, ERR_NOERR}, {"Weight", own, tmpl, 7, ERR_NOERR},
        {"Weight", own, nullptr, 0, NOTFOUND}, {"Label", own, tmpl, 0, NOTFOUND},  {"Missing", own, tmpl, 0, NOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ERR e = ERR_UNKNOWN;
        EXPECT_EQ(FindLongValue(c.name, c.own, c.tmpl, &e), c.value);
        EXPECT_EQ(e, c.err);
        u32 id = 0;
        ASSERT_EQ(VB()->NameToId(c.name, TRUE, &id), ERR_NOERR);
        e = ERR_UNKNOWN;
        // The look-up by id must agree with the one by name in both value and error, so the error
        // is reset before this second call.
        EXPECT_EQ(FindLongValueEx(id, c.own, c.tmpl, &e), c.value);
        EXPECT_EQ(e, c.err);
    }
    EXPECT_EQ(FindLongValue("Missing", own, tmpl, nullptr), 0);
    VB()->ReleaseContainer(own);
    VB()->ReleaseContainer(tmpl);
}

// Edit mode draws each hot spot's outline in blue: its rectangle, or its
// polygon. The frame is saved beside the build (hotspot_outlines.png).
TEST_F(HotSpotTest, EditModeOutlinesInBlue)
{
    g_bEditMode = 1;
    Add("Box", kBox, 1, 0);
    Add("Tri", kTriRect, 1, 0, kTri);
    Enter();
    // Capturing is on just for this repaint, so the last frame kept is the room with its outlines.
    md.terminal.CaptureFrames(true);
    md.window->Repaint();
    md.terminal.CaptureFrames(false);
    ASSERT_FALSE(md.terminal.Frames().empty());
    const testsupport::MemFrame& f = md.terminal.Frames().back();
    ASSERT_EQ(f.width, 640);
    // Turns palette indexes into 0xRRGGBB values, so the checks do not depend on where a colour
    // sits in the frame's palette.
    std::vector<u32> rgb;
    for (u8 i : f.pixels)
        rgb.push_back((u32{f.palette[i].red} << 16) | (u32{f.palette[i].green} << 8) | f.palette[i].blue);
    // Written before the probes are checked, so the picture is there to look at when one of them
    // fails.
    PlatWritePng(std::string(TEST_BINARY_DIR) + "/hotspot_outlines.png", f.width, f.height, rgb);
    // Pixels are stored row by row, and the 640 here relies on the width asserted above: (150,100)
    // is element 64150.
    auto at = [&](int x, int y) { return rgb[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
    const u32 blue = 0x0000FF, grass = 0x28A03C;
    // Blue points lie on an outline and grass points beside it. The two in the triangle's empty
    // corner show that a polygon replaces the rectangular frame instead of being drawn along with
    // it.
    struct Probe {
        int x, y;
        u32 colour;
        const char* what;
    } probes[] = {
        {150, 100, blue, "the box's top edge"},   {199, 150, blue, "its right edge"},
        {150, 150, grass, "inside the box"},       {350, 100, blue, "the triangle's top"},
        {300, 150, blue, "its left side"},         {349, 150, blue, "its slanted side"},
        {390, 190, grass, "its rectangle's corner"}, {399, 199, grass, "no frame round its rectangle"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what;
}

}  // namespace
