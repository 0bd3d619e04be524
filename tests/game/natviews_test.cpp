// The natives of views and objects, called by handlers compiled from their
// text in a room built through the world's loaders: values read from an
// object's data and its template's, state values, view changes that wait
// for their message, handlers run by name, objects switched on and off and
// updated, objects made from templates of the view and its sets, moving and
// placing, the cursor and the examine text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hotspot.h"
#include "game/log.h"
#include "game/queuehook.h"
#include "game/timerobj.h"
#include "game/viewchange.h"
#include "game/viewwnd.h"
#include "natfixture.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uitext.h"

namespace {

using Notes = std::vector<std::string>;

// Each test adds the nodes and handlers it needs before it enters the room, since objects are made
// from the tree at that point. The tree is small and uneven on purpose: Chest overrides part of
// its template, two objects are called Lamp, and Hall is a second view to go to.
class ViewNatives : public nattest::ProbedRoom {
protected:
    void SetUp() override
    {
        // A fatal assertion in the base would only leave that function; the wrapper makes this one
        // return too, so nothing is built on a half-made room.
        ASSERT_NO_FATAL_FAILURE(ProbedRoom::SetUp());
        // The pending name is a global and the first request wins, so a name left from an earlier
        // test would make later requests lose.
        g_szPendingView[0] = 0;
        // A template of its own with values an object falls back to.
        AddNode("/Templates/", "Prop", "");
        SetString("/Templates/Prop/", "Type", "HotSpot");
        // Speed is in the template and in Chest with different values: reading 9 and not 7 shows
        // that the object's own data comes first. Depth, below, is in the template alone.
        SetLong("/Templates/Prop/", "Speed", 7);
        SetLong("/Templates/Prop/", "Depth", 3);
        // Values of the wrong type count as not found: GetInt on this string and GetStr on the
        // integer Speed both return false.
        SetString("/Templates/Prop/", "Title", "prop title");
        Set("/Templates/Prop/", "Home", TVBRecordBuf::Point(3, 4));
        Set("/Templates/Prop/", "Area", TVBRecordBuf::Rect(1, 2, 3, 4));
        // A sub-container of the template alone; GetSubHandle must not find it through Chest,
        // although plain values are found that way.
        AddNode("/Templates/Prop/", "Bag", "");

        Object("Chest", "Prop", {20, 20, 59, 59});
        SetLong("/World/Room/Chest/", "Speed", 9);
        // This rectangle also serves the moving test, whose handlers read it with GetRect and pass
        // it on to SetPos.
        Set("/World/Room/Chest/", "Area", TVBRecordBuf::Rect(300, 200, 339, 229));
        AddNode("/World/Room/Chest/", "Lid", "");
        Object("Lamp", "HotSpot", {400, 20, 419, 39});
        Solid("ball.bmp", 40, 40, 200);
        // The rectangle gives only the corner. The size comes from the 40 by 40 picture, which is
        // why the ball moved to 300,200 reads back as 300,200,339,239.
        Object("Ball", "Sprite", {100, 100, 100, 100});
        SetString("/World/Room/Ball/", "ImageName", "C:\\Pics\\ball.bmp");
        // The top set shares a name with an object of the room.
        AddNode("/World/", "Lamp", "Sound");
        SetLong("/World/Lamp/", "Active", 1);
        // The out point lies far off, so that the sound does not run out while a test is still
        // looking at whether it is active.
        SetLong("/World/Lamp/", "OutPoint", 100000);

        Solid("hall.bmp", 640, 480, 60);
        AddNode("/World/", "Hall", "PlaneView");
        SetString("/World/Hall/", "ImageName", "C:\\Pics\\hall.bmp");
    }
    void TearDown() override
    {
        g_szPendingView[0] = 0;
        ProbedRoom::TearDown();
    }
};

TEST_F(ViewNatives, ValueReadersTakeTheObjectsDataThenItsTemplatesAndLeaveTheOutArgumentWhenNothingIsFound)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Each row gives the object whose handler runs, the handler's text and the notes it must
    // leave. The variables start with values such as 77 that no container holds, so a failed read
    // that wrote anything would show. For Depth, Chest has no value of its own, the template has
    // 3, and the notes are true and 3.
    RunCases({
        {"Chest", "int n = 77; NoteBool(GetInt(\"Speed\", n)); NoteInt(n);", {"true", "9"}},
        {"Chest", "int n = 77; NoteBool(GetInt(\"Depth\", n)); NoteInt(n);", {"true", "3"}},
        {"Chest", "int n = 77; NoteBool(GetInt(\"Nothing\", n)); NoteInt(n);", {"false", "77"}},
        {"Chest", "int n = 77; NoteBool(GetInt(\"Title\", n)); NoteInt(n);", {"false", "77"}},
        {"Chest", "str k; int n = 5; NoteBool(GetInt(k, n)); NoteInt(n);", {"false", "5"}},
        {"Lamp", "int n = 77; NoteBool(GetInt(\"Chest\", \"Depth\", n)); NoteInt(n);", {"true", "3"}},
        {"Lamp", "int n = 77; NoteBool(GetInt(\"Nobody\", \"Depth\", n)); NoteInt(n);", {"false", "77"}},
        {"Chest", "str s = \"old\"; NoteBool(GetStr(\"Title\", s)); Note(s);", {"true", "prop title"}},
        {"Chest", "str s = \"old\"; NoteBool(GetStr(\"Speed\", s)); Note(s);", {"false", "old"}},
        // A string another variable shares is not written through.
        {"Chest", "str s = \"old\"; str t; t = s; NoteBool(GetStr(\"Title\", t)); Note(s); Note(t);",
         {"true", "old", "prop title"}},
        {"Chest", "str s; NoteBool(GetStr(\"Title\", s)); Note(s);", {"true", "prop title"}},
        {"Lamp", "str s = \"old\"; NoteBool(GetStr(\"Chest\", \"Title\", s)); Note(s);", {"true", "prop title"}},
        {"Lamp", "str s = \"old\"; str n; NoteBool(GetStr(n, \"Title\", s)); Note(s);", {"false", "old"}},
        {"Chest", "TRect r; NoteBool(GetRect(\"Area\", r)); NoteRect(r);", {"true", "300,200,339,229"}},
        {"Lamp", "TRect r; NoteBool(GetRect(\"Chest\", \"Area\", r)); NoteRect(r);", {"true", "300,200,339,229"}},
        {"Chest", "TPoint p; NoteBool(GetPoint(\"Home\", p)); NotePoint(p);", {"true", "3,4"}},
        {"Lamp", "TPoint p; NoteBool(GetPoint(\"Chest\", \"Home\", p)); NotePoint(p);", {"true", "3,4"}},
        {"Lamp", "TPoint p; NoteBool(GetPoint(\"Home\", p));", {"false"}},
        // Sub-containers only of the object's own data.
        {"Chest", "int h = 0; NoteBool(GetSubHandle(\"Lid\", h)); NoteBool(h > 0);", {"true", "true"}},
        {"Chest", "int h = 0; NoteBool(GetSubHandle(\"Bag\", h)); NoteInt(h);", {"false", "0"}},
        {"Chest", "str n; SetState(4); NoteInt(GetState()); SetState(\"Lamp\", -8); NoteInt(GetState(\"Lamp\"));"
                  "NoteInt(GetState(\"Nobody\")); SetState(n, 3); NoteInt(GetState(n));",
         {"4", "-8", "0", "0"}},
    });
}

// Two steps are told apart: the native only stores the wanted name in g_szPendingView, and the
// view changes once the message is pumped. A handler can therefore finish in the view it was
// started in.
TEST_F(ViewNatives, AViewChangeWaitsForItsMessageAndTheFirstRequestWins)
{
    // The dissolve draws straight to the window: each of its draws moves
    // the clock on.
    md.window->m_onScreenDraw = [] { AutoClockAdvance(40 * 1000); };
    // Such a name is expected to be dropped without a trace: nothing pending, the same view and an
    // empty log, unlike a short unknown name, which is logged.
    const std::string longName(200, 'H');
    // A name that is no view changes nothing, and the log names it; a
    // request that loses to an earlier one is no fault of its name.
    struct Case {
        std::string text;
        const char* pending;  // after the handler
        const char* view;     // after the message
        // The whole log text of the handler, compared for equality, so an extra line fails the
        // case as much as a missing one.
        const char* log;
    } cases[] = {
        {"GoToView(\"Hall\", 1, 2); GoToView(\"Room\", 0, 0); NoteCurrent();", "Hall", "Hall", ""},
        {"DissolveToView(\"Hall\", 65535, 0); NoteCurrent();", "Hall", "Hall", ""},
        {"GoToView(\"Nowhere\", 0, 0); NoteCurrent();", "", "Room",
         "No view Nowhere in World: the view does not change.\n"},
        {"GoToView(\"Lamp\", 0, 0); NoteCurrent();", "", "Room", "No view Lamp in World: the view does not change.\n"},
        {"str v; GoToView(v, 0, 0); DissolveToView(v, 0, 0); NoteCurrent();", "", "Room", ""},
        {"GoToView(\"" + longName + "\", 0, 0); NoteCurrent();", "", "Room", ""},
    };
    for (const Case& c : cases) {
        // Entering anew for each case brings back Room, since the cases before may have ended in
        // Hall.
        ASSERT_NO_FATAL_FAILURE(Enter());
        // Drops what entering the room may have logged, so that only the handler's own lines are
        // compared.
        FreeLogBuffer();
        // The handler goes on in the old view.
        EXPECT_EQ(RunText("Room", c.text), Notes{"Room"}) << c.text;
        // There may be no buffer at all when nothing was logged, and a std::string must not be
        // built from a null pointer.
        EXPECT_EQ(std::string(g_pszLogBuffer ? g_pszLogBuffer : ""), c.log) << c.text;
        FreeLogBuffer();
        // Has to be checked before the pump, because carrying out the change empties the name.
        EXPECT_STREQ(g_szPendingView, c.pending) << c.text;
        md.Pump();
        EXPECT_STREQ(g_pWorld->GetCurrentView()->GetName(), c.view) << c.text;
        // An emptied name is what lets a later request be accepted again.
        EXPECT_EQ(g_szPendingView[0], 0) << c.text;
        // The expectations do not stop the loop, so the name is cleared by hand to keep one failed
        // case from spoiling the next.
        g_szPendingView[0] = 0;
    }
}

// NoteCurrent is called inside the handlers and again after Exec returns. That shows both which
// object is current while the called handler runs and that the caller is current again afterwards.
TEST_F(ViewNatives, ExecRunsTheViewsHandlerAfterASlashTheCurrentObjectsOtherwiseAndEveryObjectOfAName)
{
    Handler("Room", "OnEntry", "Note(\"entry\"); NoteCurrent();");
    Handler("Room/Lamp", "OnOwn", "Note(\"own\"); NoteCurrent();");
    Handler("Room/Chest", "OnOwn", "Note(\"own\"); NoteCurrent();");
    // NoteCurrent would give Lamp for both objects of that name, so this handler leaves a text of
    // its own to be told apart by.
    Handler("Lamp", "OnOwn", "Note(\"sound's own\");");
    ASSERT_NO_FATAL_FAILURE(Enter());
    // In the first row the view's handler notes entry and Room, then the caller notes Lamp. A
    // backslash does not stand for the slash, and an unknown handler, an unknown object or a null
    // string runs nothing and stops nothing: the notes after it still come.
    RunCases({
        {"Lamp", "Exec(\"/OnEntry\"); NoteCurrent();", {"entry", "Room", "Lamp"}},
        {"Lamp", "Exec(\"\\\\OnEntry\"); Exec(\"/NoSuchHandler\"); NoteCurrent();", {"Lamp"}},
        {"Lamp", "str h; Exec(\"OnOwn\"); Exec(h); Exec(\"Chest\", h);", {"own", "Lamp"}},
        {"Lamp", "Exec(\"Chest\", \"OnOwn\"); Exec(\"Nobody\", \"OnOwn\");", {"own", "Chest"}},
        // The room's hot spot is the newer of the two objects of the name.
        {"Lamp", "Exec(\"Lamp\", \"OnOwn\");", {"own", "Lamp", "sound's own"}},
    });
}

TEST_F(ViewNatives, ActivateSwitchesEveryObjectOfTheNameAndUpdatesRunInListOrder)
{
    Handler("Room/Lamp", "IsActive", "Note(\"spot\");");
    Handler("Lamp", "IsActive", "Note(\"timer\");");
    Handler("Room/Chest", "IsActive", "Note(\"chest\");");
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Collected in list order, which the checks below rely on: index 0 is the object that a search
    // by name meets first.
    std::vector<CVObject*> lamps;
    for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext())
        if (std::string(o->GetName()) == "Lamp")
            lamps.push_back(o);
    ASSERT_EQ(lamps.size(), 2u);
    // The order is asserted, not assumed, because the single "spot" expected from UpdateObject
    // depends on the hot spot coming before the timer object.
    ASSERT_NE(KindCast<CVHotSpot>(lamps[0]), nullptr);
    ASSERT_NE(KindCast<CVTimerObj>(lamps[1]), nullptr);

    // One call has to switch off both objects, which the two checks after it confirm on the
    // objects themselves. A null name reads as not active.
    EXPECT_EQ(RunText("Chest", "str n; NoteBool(IsActive(\"Lamp\")); Activate(\"Lamp\", false);"
                                             "NoteBool(IsActive(\"Lamp\")); NoteBool(IsActive(n));"),
              (Notes{"true", "false", "false"}));
    EXPECT_FALSE(lamps[0]->IsActive());
    EXPECT_FALSE(lamps[1]->IsActive());
    // Only the second object is switched on. IsActive must still give true in the next handler, so
    // it cannot stop at the first object of the name.
    lamps[1]->SetActive(1);
    EXPECT_EQ(RunText("Chest", "NoteBool(IsActive(\"Lamp\")); Activate(\"Lamp\", true);"),
              Notes{"true"});
    EXPECT_TRUE(lamps[0]->IsActive());
    EXPECT_TRUE(lamps[1]->IsActive());

    // UpdateObject reaches only the first object of the name, hence spot without timer, while
    // Update takes the current object, Chest. An unknown name adds no note.
    EXPECT_EQ(RunText("Chest", "UpdateObject(\"Lamp\"); Update(); UpdateObject(\"Nobody\");"),
              (Notes{"spot", "chest"}));
    Notes order;
    // The expected order is read from the list itself, so the test does not depend on where Chest
    // stands among the objects.
    for (CVObject* o = g_pWorld->GetFirstObject(); o; o = o->GetNext())
        if (o == lamps[0] || o == lamps[1] || std::string(o->GetName()) == "Chest")
            order.push_back(o == lamps[0] ? "spot" : o == lamps[1] ? "timer" : "chest");
    // Each of the three must have been met exactly once, or the comparison with the notes of
    // UpdateAll would mean little.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(RunText("Lamp", "UpdateAll();"), order);
}

// The objects come from two levels, Extra from the view and Far from the set around it, while the
// handler names them without a path in both cases.
TEST_F(ViewNatives, CreateObjectMakesAnObjectLeftToScriptsFromTheViewOrItsSetsOnce)
{
    AddNode("/World/", "House", "ViewSet");
    AddNode("/World/House/", "Attic", "PlaneView");
    Solid("attic.bmp", 640, 480, 70);
    SetString("/World/House/Attic/", "ImageName", "C:\\Pics\\attic.bmp");
    Solid("extra.bmp", 30, 30, 230);
    AddNode("/World/House/Attic/", "Extra", "Sprite");
    // With the 30 by 30 picture this covers 500 to 529 across and 300 to 329 down; the pixels
    // tested below are chosen from that.
    Set("/World/House/Attic/Extra/", "Pos", TVBRecordBuf::Rect(500, 300, 500, 300));
    SetLong("/World/House/Attic/Extra/", "Visible", 1);
    SetString("/World/House/Attic/Extra/", "ImageName", "C:\\Pics\\extra.bmp");
    SetLong("/World/House/Attic/Extra/", "NoAutoLoad", 1);
    // Present, whatever its value: left to scripts.
    AddNode("/World/House/", "Far", "Timer");
    SetLong("/World/House/Far/", "NoAutoLoad", 0);
    SetLong("/World/House/Far/", "Active", 1);
    SetLong("/World/House/Far/", "OutPoint", 100000);
    // This handler runs while CreateObject is still at work, so its note stands before the true
    // that the native returns.
    Handler("House/Far", "OnStart", "Note(\"far starts\");");
    // Made with its view, not by a script.
    AddNode("/World/House/Attic/", "Auto", "Timer");
    // The world is made directly here because the test starts in the attic and not in Room.
    MakeWorld();
    ASSERT_EQ(g_pWorld->GoToView("House/Attic", nullptr, FALSE), ERR_NOERR);
    md.Pump();
    // These three checks make the later results meaningful: Extra and Far are not there until a
    // script asks, and Auto already is.
    ASSERT_EQ(worldtest::LiveObject("Extra"), nullptr);
    ASSERT_EQ(worldtest::LiveObject("Far"), nullptr);
    ASSERT_NE(worldtest::LiveObject("Auto"), nullptr);

    // The order of the rows matters. The second and the fourth repeat the row before them while
    // the object is alive and must get false, so no second object of the name is made.
    RunCases({
        {"House/Attic", "NoteBool(CreateObject(\"Extra\"));", {"true"}},
        {"House/Attic", "NoteBool(CreateObject(\"Extra\"));", {"false"}},
        {"House/Attic", "NoteBool(CreateObject(\"Far\"));", {"far starts", "true"}},
        {"House/Attic", "NoteBool(CreateObject(\"Far\"));", {"false"}},
        {"House/Attic", "str n; NoteBool(CreateObject(\"Auto\")); NoteBool(CreateObject(\"Nothing\")); NoteBool(CreateObject(n));",
         {"false", "false", "false"}},
    });

    CVViewWindow* attic = g_pWorld->GetCurrentView();
    auto* extra = KindCast<CVVisualObject>(worldtest::LiveObject("Extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetOwnerView(), attic);
    // The object has to use the view's own z buffer, the one the other things in the view are
    // stacked with.
    EXPECT_EQ(extra->GetZBuffer(), KindCast<CVPlaneViewWindow>(attic)->GetZBuffer());
    CVObject* far = worldtest::LiveObject("Far");
    ASSERT_NE(far, nullptr);
    bool held = false;
    // Being found by name does not prove that the view holds the object, so the view's array is
    // searched for the pointer itself.
    for (u16 i = 0; i < attic->GetObjectCount(); ++i)
        held = held || attic->GetObject(i) == far;
    EXPECT_TRUE(held) << "a timer goes into the view's array";
    const std::vector<u32> frame = Frame("natviews_create.png");
    // Must hold before the frame is indexed: an empty or smaller frame would be read past its end.
    ASSERT_EQ(frame.size(), 640u * 480u);
    // A pixel is found at row * 640 + column. Row 310, column 510 lies inside the new object; row
    // 340 in the same column lies below its last row, 329, and shows the attic's picture.
    EXPECT_EQ(frame[310 * 640 + 510], roomtest::Rgb(230)) << "the new object is drawn";
    EXPECT_EQ(frame[340 * 640 + 510], roomtest::Rgb(70));

    // Leaving the view releases what it made.
    ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
    // The pointers extra and far taken above are dead from here on, so the objects are looked up
    // by name again.
    EXPECT_EQ(worldtest::LiveObject("Extra"), nullptr);
    EXPECT_EQ(worldtest::LiveObject("Far"), nullptr);
}

TEST_F(ViewNatives, AnObjectTheFullViewCannotKeepIsReleasedNotEntered)
{
    AddNode("/World/Room/", "Tick", "Timer");
    // Keeps the timer from being made on entry, so that the view can be filled before a script
    // asks for it.
    SetLong("/World/Room/Tick/", "NoAutoLoad", 1);
    SetLong("/World/Room/Tick/", "Active", 1);
    SetLong("/World/Room/Tick/", "OutPoint", 100000);
    Handler("Room/Tick", "OnStart", "Note(\"tick starts\");");
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Plain objects take up every place that is left. A failing AddNonVisual ends the test through
    // the assertion, so the loop cannot spin without the count growing.
    while (Room()->GetObjectCount() < VIEW_MAX_OBJECTS)
        ASSERT_EQ(Room()->AddNonVisual(CVObject::Create(nullptr, nullptr, nullptr, nullptr)), ERR_NOERR);
    // The lone false also shows that OnStart never ran, as "tick starts" would stand before it:
    // the place in the view must be had before the object is started.
    EXPECT_EQ(RunText("Chest", "NoteBool(CreateObject(\"Tick\"));"), Notes{"false"});
    EXPECT_EQ(worldtest::LiveObject("Tick"), nullptr);
}

TEST_F(ViewNatives, MoveAndSetPosGoThroughTheViewAndThePictureFollows)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    std::vector<u32> frame = Frame("natviews_before_move.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    // The ball covers 100 to 139 both ways, so 110,110 lies in it. This proves that it was drawn
    // there before its absence is tested.
    EXPECT_EQ(frame[110 * 640 + 110], roomtest::Rgb(200));
    // The rows build on each other: the ball goes to 300,200 first and from there to 200,250. Move
    // keeps the size and sets the corner, 200 + 39 giving the right edge 239, while SetPos takes
    // over the whole rectangle. Unknown and null names return false.
    RunCases({
        {"Ball", "TRect r; NoteBool(Move(300, 200)); NoteBool(GetPos(r)); NoteRect(r);",
         {"true", "true", "300,200,339,239"}},
        {"Chest", "TRect r; NoteBool(Move(\"Ball\", 200, 250)); NoteBool(GetPos(\"Ball\", r)); NoteRect(r);",
         {"true", "true", "200,250,239,289"}},
        {"Chest", "TRect r; TRect q; GetRect(\"Area\", r); NoteBool(SetPos(\"Lamp\", r)); GetPos(\"Lamp\", q); NoteRect(q);",
         {"true", "300,200,339,229"}},
        {"Chest", "TRect r; TRect q; GetRect(\"Area\", r); NoteBool(SetPos(r)); GetPos(q); NoteRect(q);",
         {"true", "300,200,339,229"}},
        {"Chest", "TRect r; str n; NoteBool(Move(\"Nobody\", 1, 1)); NoteBool(GetPos(\"Nobody\", r)); NoteBool(Move(n, 1, 1));",
         {"false", "false", "false"}},
        // The view is no visual object of a view.
        {"Room", "TRect r; NoteBool(Move(1, 1)); NoteBool(GetPos(r));", {"false", "false"}},
    });
    frame = Frame("natviews_moved.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(frame[110 * 640 + 110], roomtest::Rgb(kBackground)) << "nothing is left where the ball was";
    // The ball ends at 200,250 to 239,289, which holds column 210, row 260.
    EXPECT_EQ(frame[260 * 640 + 210], roomtest::Rgb(200));
    EXPECT_EQ(frame[240 * 640 + 310], roomtest::Rgb(kBackground)) << "nor where it went first";
}

// The variable is set before the two calls and noted after them, so a call that took too much or
// too little from the handler's stack would be likely to spoil the 6. The null string must pass as
// well.
TEST_F(ViewNatives, StartConversationTakesItsArgumentAndNothingElse)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    EXPECT_EQ(RunText("Chest",
                      "int a = 6; str n; StartConversation(\"someone\"); StartConversation(n); NoteInt(a);"),
              Notes{"6"});
}

// Adds the files that the examine window and a named cursor are loaded from. They must be in place
// before the world is made, so they are written in SetUp and not in the test.
class ViewNativesScreen : public ViewNatives {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewNatives::SetUp());
        sb.Put("Game Interface/Examine/gen.fnt",
               testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt"));
        // The Id given to the edit line has to be the one Shown looks for, and its Font must name
        // the file stored just above.
        sb.Put("Game Interface/Examine/Examine.ini",
               "[Examine]\nType=Dialog\nStyle=!HIDDEN,TRANSPARENT\nRectWH=0,440,640,40\n[Examine Objects]\nLine=\n"
               "[Line]\nType=Edit\nId=0x10000\nFont=/Game Interface/Examine/gen.fnt\nRectWH=8,4,620,30\n"
               "BufSize=256\nTextColor=255,255,255\n");
        Solid("hand.bmp", 16, 16, 90);
        // SetCursor is given only the bare name hand, so the picture is copied to the cursor
        // directory, where that name is looked up.
        sb.Put("Game Interface/Cursors/hand.bmp", testsupport::SandboxDrives::Get(sb.Host("Pics/hand.bmp")));
        sb.ChangeDir("");
    }
    std::string Shown() const
    {
        CUIText* t = KindCast<CUIText>(g_pWorld->GetExamineWindow()->FindChild(EXAMINE_TEXT_ID));
        return t && t->GetBuffer() ? t->GetBuffer() : "<none>";
    }
};

TEST_F(ViewNativesScreen, TheCursorThePointerAndTheExamineText)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NE(g_pWorld->GetExamineWindow(), nullptr);

    RunText("Chest", "str n; SetCursor(n);");
    // A null name leaves the tag at 0, just as the empty name does further down; only a real name
    // gives the named tag.
    EXPECT_EQ(g_pWorld->GetCursorTag(), 0u);
    RunText("Chest", "SetCursor(\"hand\");");
    EXPECT_EQ(g_pWorld->GetCursorTag(), CURSOR_TAG_NAMED);
    RunText("Chest", "SetCursor(\"\");");
    EXPECT_EQ(g_pWorld->GetCursorTag(), 0u) << "the system's pointer";

    RunText("Chest", "HideMouse();");
    // State 0 is the hidden pointer. ShowMouse does not undo it at once but leaves state 2, a
    // pointer that is still waiting to appear.
    EXPECT_EQ(g_btCursorState, 0);
    RunText("Chest", "ShowMouse();");
    EXPECT_EQ(g_btCursorState, 2) << "the pointer appears 10 ms later";

    RunText("Chest", "SetExamineText(\"a shell\", 500);");
    EXPECT_EQ(Shown(), "a shell");
    RunText("Chest", "str t; SetExamineText(t, 500); SetExamineText(t, \"none.wav\");");
    // Both forms are tried with a null text, one with a time and one with a sound file, and
    // neither may disturb the text on show.
    EXPECT_EQ(Shown(), "a shell") << "a null text shows nothing";
    // The clock passes the 500 that the text was given, and the pump then lets the window act on
    // it. Both are needed before the text is gone.
    AutoClockAdvance(600 * 1000);
    md.Pump();
    EXPECT_EQ(Shown(), "");
    // Without a sound the text shows alone.
    RunText("Chest", "str s; SetExamineText(\"a stone\", s);");
    EXPECT_EQ(Shown(), "a stone");
}

}  // namespace
