// The plane view's mouse in play, driven as a user drives it: SDL events
// through automation into the platform's display (SDL's dummy driver), the
// desktop, the view and its hot spots. Clicks blocked after the view became
// current, the rest of a click that led to another view kept from that
// view, right clicks in game and tool mode, "OnClick" and the object it
// names, carrying an object and dropping it with and without "Accept",
// refused attaches and detaches, handlers that release what the view holds,
// the pointer kept on a line or in an area, the stop of a voice recording,
// and a played scene seen through the game variables its handlers set.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/dragimage.h"
#include "game/gamesound.h"
#include "game/hotspot.h"
#include "game/natives/natives.h"
#include "game/planeview.h"
#include "game/queuehook.h"
#include "game/runstate.h"
#include "game/vbcompile.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/window.h"
#include "script/callscript.h"
#include "script/scriptstr.h"
#include "script/values.h"
#include "sound/mixer.h"
#include "sound/recorder.h"
#include "srclib/gfx/bmp.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"
#include "support/platscreen.h"
#include "worldfixture.h"

namespace {

using Strings = std::vector<std::string>;

Strings s_notes;

std::string Text(u8* at)
{
    SRef s;
    std::memcpy(&s, at, 4);
    std::string text = ScriptStrText(s);
    ScriptStrRelease(s);
    return text;
}

u8* NativeNote(u8* sp, ScriptArg)
{
    s_notes.push_back(Text(sp - 4));
    return sp - 4;
}

// Two words: what happened and to whom.
u8* NativeNote2(u8* sp, ScriptArg)
{
    const std::string what = Text(sp - 8);
    s_notes.push_back(what + " " + Text(sp - 4));
    return sp - 8;
}

CVVisualObject* Visual(const char* name) { return KindCast<CVVisualObject>(worldtest::LiveObject(name)); }

u8* NativeRelease(u8* sp, ScriptArg)
{
    CGameWorld::ReleaseObject(Visual(Text(sp - 4).c_str()));
    return sp - 4;
}

// What the child does while a view is slow to come: each event that many
// milliseconds after the one before.
struct TMeanwhile {
    u32 ms;
    AutoSdlEvent event;
};
std::vector<TMeanwhile> s_meanwhile;

// A view that is slow to come: its entry takes that many milliseconds, and
// the child's input made meanwhile waits for the program.
u8* NativeTakeTime(u8* sp, ScriptArg)
{
    i32 ms = 0;
    std::memcpy(&ms, sp - 4, 4);
    for (const TMeanwhile& m : s_meanwhile) {
        AutoClockAdvance(u64{m.ms} * 1000);
        ms -= static_cast<i32>(m.ms);
        EXPECT_TRUE(AutoSdlPush(m.event));
    }
    s_meanwhile.clear();
    AutoClockAdvance(static_cast<u64>(ms > 0 ? ms : 0) * 1000);
    return sp - 4;
}

// A sprite's picture from now on: "C:\Pics\" and the file name.
u8* NativeLook(u8* sp, ScriptArg)
{
    if (CVVisualObject* v = Visual(Text(sp - 8).c_str())) {
        EXPECT_EQ(v->SetImage(("C:\\Pics\\" + Text(sp - 4)).c_str()), ERR_NOERR);
    }
    return sp - 8;
}

// An object that took no clicks takes them from now on.
u8* NativeWake(u8* sp, ScriptArg)
{
    if (CVVisualObject* v = Visual(Text(sp - 4).c_str()))
        v->SetHitActive(true);
    return sp - 4;
}

u32 Registrar(CScriptRuntime* rt)
{
    worldtest::RegisterGameTypes(rt);
    const u16 s = STYPE_STR, i = STYPE_INT, ss[] = {STYPE_STR, STYPE_STR}, sii[] = {STYPE_STR, STYPE_INT, STYPE_INT};
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &s);
    rt->RegisterNative(NativeNote2, "Note2", STYPE_VOID, 2, ss);
    rt->RegisterNative(NativeRelease, "Release", STYPE_VOID, 1, &s);
    rt->RegisterNative(N200_GoToView, "GoToView", STYPE_VOID, 3, sii);
    rt->RegisterNative(N202_SetCursor, "SetCursor", STYPE_VOID, 1, &s);
    rt->RegisterNative(NativeTakeTime, "TakeTime", STYPE_VOID, 1, &i);
    rt->RegisterNative(NativeWake, "Wake", STYPE_VOID, 1, &s);
    rt->RegisterNative(NativeLook, "Look", STYPE_VOID, 2, ss);
    return 100;
}
const ScriptRegistrar kRegistrars[] = {Registrar};

// The handlers of a hot spot, each noting "<object>.<handler>".
const char* const kObjectHandlers[] = {"OnLButtonDown", "OnLButtonUp",   "OnRButtonDown", "OnRButtonUp",
                                       "OnMouseEnter",  "OnMouseExit"};

constexpr char kViewSig[] = "void, int x, int y, str name";
constexpr char kAcceptSig[] = "bool, str id, int* x, int* y, int w, int h";
constexpr char kAttachSig[] = "bool, int* x, int* y";
constexpr char kDetachSig[] = "bool, str idHolder, TRect* rc";

class PlaneMouseTest : public worldtest::GameWorldTest {
protected:
    PlaneMouseTest() : GameWorldTest(kRegistrars, 1, "m.qpj") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_bEditMode = 0;
        g_bGameMode = 0;
        g_nModalLevel = 0;
        g_bLeftButtonDown = 0;
        g_pfnScriptMarshal = PushItemArgument;
        s_notes.clear();
        // The platform's display in place of the fixture's memory one.
        testsupport::PlatformScreen screen;
        ASSERT_NO_FATAL_FAILURE(screen.Open(&md.queue));
        term = std::move(screen.term);
        main = screen.main;
        root = screen.root;
        g_pTerminal = term.get();
        g_pMainWindow = main;
        g_pRootView = root;
        ASSERT_EQ(main->Create(), ERR_NOERR);

        sb.Put("Pics/.keep", "");
        CBitmap sky;
        auto* pal = new CPalette;
        pal->SetSize(256);
        ASSERT_EQ(sky.Create(640, 480, PF_8, pal), ERR_NOERR);
        ASSERT_EQ(BMPSave("C:\\Pics\\sky.bmp", &sky, BL_BACKWARD), ERR_NOERR);
        AddNode("/World/", "Yard", "PlaneView");
        SetString("/World/Yard/", "ImageName", "C:\\Pics\\sky.bmp");
        ViewHandler("OnClick", "Note2(\"click\", name);");
        ViewHandler("OnMouseEnter", "Note2(\"enter\", name);");
        ViewHandler("OnMouseExit", "Note2(\"exit\", name);");
    }
    void TearDown() override
    {
        EndGame();
        StopRecording();
        g_pRootView = nullptr;
        g_pMainWindow = nullptr;
        g_pTerminal = nullptr;
        term.reset();
        GameWorldTest::TearDown();
        g_pfnScriptMarshal = nullptr;
        g_bGameMode = 0;
        g_bEditMode = 0;
        g_nModalLevel = 0;
        g_bInputBlocked = 0;
        g_bDetaching = 0;
        g_btCursorState = 1;
    }

    // A script value compiled against its signature, as the tool's check
    // leaves it (game mode runs only compiled code).
    static void Handler(const std::string& path, const char* name, const char* sig, const std::string& text)
    {
        PutScript(path, name, text);
        SetString(path, (std::string(name) + " Descr").c_str(), sig);
        CContainer* c = At(path);
        ASSERT_EQ(CompileScriptRecord(VB(), c, c->FindByName(name, VBT_SCRIPT), sig), ERR_NOERR) << text;
        VB()->ReleaseContainer(c);
    }
    static void ViewHandler(const char* name, const std::string& text)
    {
        Handler("/World/Yard/", name, kViewSig, text);
    }
    // A hot spot of the yard (or another view) at z with the usual handlers.
    static void Spot(const char* name, TRect rc, i32 z, i32 attach = 0, const std::string& view = "/World/Yard/")
    {
        const std::string path = view + name + "/";
        AddNode(view, name, "HotSpot");
        Set(path, "Pos", TVBRecordBuf::Rect(rc.left, rc.top, rc.right, rc.bottom));
        SetLong(path, "Active", 1);
        SetLong(path, "Visible", 1);
        SetLong(path, "ZOrder", z);
        SetLong(path, "Attach", attach);
        for (const char* h : kObjectHandlers) {
            const bool bPoint = std::strncmp(h, "OnMouse", 7) != 0;
            Handler(path, h, bPoint ? "void, int x, int y" : "void", std::string("Note(\"") + name + "." + h + "\");");
        }
    }
    static std::string PathOf(const char* name) { return std::string("/World/Yard/") + name + "/"; }

    // The world in the yard; with bUnblock the view's own message has come.
    void Enter(bool bUnblock = true)
    {
        MakeWorld(root);
        ASSERT_EQ(g_pWorld->GoToView("Yard", nullptr, FALSE), ERR_NOERR);
        if (bUnblock)
            Pump();
        s_notes.clear();
    }
    CGameWorld* MakeWorld(CDesktop* pRoot)
    {
        g_pWorld = new CGameWorld(g_pProject, pRoot);
        return g_pWorld;
    }
    CVPlaneViewWindow* View() { return KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()); }

    void Push(AutoSdlKind kind, int x, int y, int button = 1, int clicks = 1)
    {
        AutoSdlEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.picture = true;
        e.button = button;
        e.clicks = clicks;
        ASSERT_TRUE(AutoSdlPush(e));
    }
    void Pump()
    {
        for (int i = 0; i < 2; ++i) {
            term->Pump();
            md.queue.RunDue(term->GetTime(), 100);
        }
    }
    void Move(int x, int y)
    {
        Push(AutoSdlKind::MouseMove, x, y);
        Pump();
    }
    // Without a pump: a click the view gets at the next one. A second
    // passes first, so that clicks in a row are no double clicks.
    void QueueClick(int x, int y, int button = 1)
    {
        AutoClockAdvance(1000 * 1000);
        Push(AutoSdlKind::MouseMove, x, y);
        Push(AutoSdlKind::MouseDown, x, y, button);
        Push(AutoSdlKind::MouseUp, x, y, button);
    }
    void Click(int x, int y, int button = 1)
    {
        QueueClick(x, y, button);
        Pump();
    }
    static Strings Take()
    {
        Strings n;
        n.swap(s_notes);
        return n;
    }
    static std::vector<int> RectOf(const char* name)
    {
        CVVisualObject* v = Visual(name);
        if (!v)
            return {};
        const TRect& r = v->GetObjRect();
        return {r.left, r.top, r.right, r.bottom};
    }

    std::unique_ptr<CWinTerminal> term;
    CWinOSWindow* main = nullptr;
    CDesktop* root = nullptr;
};

constexpr TRect kBox{100, 100, 199, 199};
constexpr TRect kCup{300, 100, 339, 139};
constexpr TRect kBowl{400, 300, 499, 399};

// Presses that were queued before the view's own message are dropped, and
// their releases with them; the block is for left presses only, and a
// game-mode right press then acts as a left one, its release as a left
// release. In tool mode's play a right click reaches the object as one. The view's own message asks what
// the still pointer is over.
TEST_F(PlaneMouseTest, BlockedPressesAndRightClicksInGameAndToolMode)
{
    struct Case {
        const char* what;
        bool game, unblocked;
        int button;
        Strings notes;
    } cases[] = {
        {"a blocked left click", false, false, 1, {}},
        {"a blocked right click (tool)", false, false, 3, {"Box.OnRButtonDown", "Box.OnRButtonUp"}},
        {"a blocked right click (game)", true, false, 3, {"click Box", "Box.OnLButtonDown", "Box.OnLButtonUp"}},
        {"a left click", false, true, 1, {"click Box", "Box.OnLButtonDown", "Box.OnLButtonUp"}},
        {"a right click (tool)", false, true, 3, {"Box.OnRButtonDown", "Box.OnRButtonUp"}},
        {"a right click (game)", true, true, 3, {"click Box", "Box.OnLButtonDown", "Box.OnLButtonUp"}},
        {"a left click (game)", true, true, 1, {"click Box", "Box.OnLButtonDown", "Box.OnLButtonUp"}},
    };
    Spot("Box", kBox, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_bGameMode = c.game;
        delete g_pWorld;
        MakeWorld(root);
        Move(150, 150);
        ASSERT_EQ(g_pWorld->GoToView("Yard", nullptr, FALSE), ERR_NOERR);
        // The pointer was over the box already: its rollover comes with the
        // view's own message, or with the first input that is not dropped.
        const Strings rollover{"Box.OnMouseEnter", "enter Box"};
        Take();
        if (c.unblocked) {
            Pump();
            EXPECT_EQ(Take(), rollover) << "the still pointer's rollover as the view takes input";
        }
        QueueClick(150, 150, c.button);
        Pump();
        Strings notes = Take();
        if (!c.unblocked) {
            ASSERT_GE(notes.size(), 2u);
            EXPECT_EQ(Strings(notes.begin(), notes.begin() + 2), rollover);
            notes.erase(notes.begin(), notes.begin() + 2);
        }
        EXPECT_EQ(notes, c.notes);
    }
}

// A press on the yard's door takes the child to the hall, whose red door
// stands where the yard's door was. The rest of that click is the yard's
// and does nothing in the hall: the release of a press held over the
// change (and the press drags nothing there meanwhile), the second press of
// a double click with its release, also when the hall is slower to come
// than a double click (the child made the rest of the double click while it
// came), and when the whole double click was queued before the change. A
// press elsewhere in the double-click time is a click of its own, and so is
// a press on the red door after the double-click time.
TEST_F(PlaneMouseTest, TheRestOfAClickThatChangedTheViewDoesNothingThere)
{
    constexpr int kStep = 80;  // milliseconds between a child's presses and releases
    struct Input {
        AutoSdlKind kind;
        int x, y, clicks;
        bool pump;  // a pass of the loop after it; without: the next one comes at once
    };
    constexpr Input kUp{AutoSdlKind::MouseUp, 150, 150, 1, true};
    constexpr Input kDouble{AutoSdlKind::MouseDown, 150, 150, 2, true};
    struct Case {
        const char* what;
        int entryMs;  // how long the hall takes to come
        std::vector<Input> after;  // after the press that changes the view
        Strings hall;  // the hall's notes of them
    } cases[] = {
        {"a double click", 0, {kUp, kDouble, kUp}, {}},
        {"a double click the slow hall keeps waiting", 700, {}, {}},
        {"a press held over the change", 0,
         {{AutoSdlKind::MouseMove, 160, 160, 1, true}, {AutoSdlKind::MouseUp, 160, 160, 1, true}}, {}},
        {"a double click queued before the change", 0,
         {{AutoSdlKind::MouseUp, 150, 150, 1, false}, {AutoSdlKind::MouseDown, 150, 150, 2, false}, kUp}, {}},
        {"a press elsewhere", 0,
         {kUp, {AutoSdlKind::MouseDown, 450, 350, 1, true}, {AutoSdlKind::MouseUp, 450, 350, 1, true}},
         {"click Lamp", "Lamp.OnLButtonDown", "Lamp.OnLButtonUp"}},
    };
    g_bGameMode = 1;
    Spot("Door", kBox, 3);
    Handler(PathOf("Door"), "OnLButtonDown", "void, int x, int y",
            "Note(\"Door.OnLButtonDown\"); GoToView(\"Hall\", 0, 0);");
    const std::string hall = "/World/Hall/";
    AddNode("/World/", "Hall", "PlaneView");
    SetString(hall, "ImageName", "C:\\Pics\\sky.bmp");
    Handler(hall, "OnClick", kViewSig, "Note2(\"click\", name);");
    Spot("Red", kBox, 3, 0, hall);
    Spot("Lamp", kBowl, 3, 0, hall);
    // The presses and releases that reached a view (rollover aside).
    auto pressNotes = [] {
        Strings n = Take();
        std::erase_if(n, [](const std::string& note) {
            return note.find("Mouse") != std::string::npos || note.find("enter ") == 0 || note.find("exit ") == 0;
        });
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handler(hall, "OnEntry", "void", "TakeTime(" + std::to_string(c.entryMs) + ");");
        delete g_pWorld;
        AutoClockAdvance(1000 * 1000);
        Enter();
        Move(150, 150);
        Take();
        AutoClockAdvance(kStep * 1000);
        Push(AutoSdlKind::MouseDown, 150, 150);
        if (c.after.empty()) {
            for (const Input& in : {kUp, kDouble, kUp}) {
                AutoSdlEvent e;
                e.kind = in.kind;
                e.x = in.x;
                e.y = in.y;
                e.picture = true;
                e.clicks = in.clicks;
                s_meanwhile.push_back({kStep, e});
            }
        }
        if (c.after.empty() || c.after.front().pump) {
            Pump();
            ASSERT_STREQ(View()->GetName(), "Hall");
            EXPECT_EQ(g_bLeftButtonDown, 0) << "the press held over the change drags nothing in the hall";
            EXPECT_EQ(pressNotes(), (Strings{"click Door", "Door.OnLButtonDown"}));
        }
        for (const Input& in : c.after) {
            AutoClockAdvance(kStep * 1000);
            Push(in.kind, in.x, in.y, 1, in.clicks);
            if (in.pump)
                Pump();
        }
        ASSERT_STREQ(View()->GetName(), "Hall");
        Strings notes = pressNotes();
        std::erase_if(notes, [](const std::string& n) { return n == "click Door" || n == "Door.OnLButtonDown"; });
        EXPECT_EQ(notes, c.hall);
        EXPECT_EQ(g_bLeftButtonDown, 0);

        // A deliberate click on the red door after the double-click time.
        AutoClockAdvance((PlatGetDoubleClickTime() + 20) * 1000);
        Push(AutoSdlKind::MouseMove, 150, 150);
        Push(AutoSdlKind::MouseDown, 150, 150);
        Pump();
        AutoClockAdvance(kStep * 1000);
        Push(AutoSdlKind::MouseUp, 150, 150);
        Pump();
        EXPECT_EQ(pressNotes(), (Strings{"click Red", "Red.OnLButtonDown", "Red.OnLButtonUp"}));
    }
}

// A double click on an object: where its first press changed what lies
// under the pointer (the object went, or another one over it began to take
// clicks) its second press reaches nothing, and neither does its release;
// the release of the first press goes where it always goes, to the object
// under the pointer (the lid takes clicks but is not active: it lets the
// release go by). Where the first press changed nothing the object gets
// both clicks.
TEST_F(PlaneMouseTest, ADoubleClickWhoseFirstPressChangedTheObjectThereIsOneAct)
{
    constexpr int kStep = 80;
    struct Case {
        const char* what;
        const char* onPress;
        Strings notes;
    } cases[] = {
        {"a press that changes nothing", "",
         {"click Box", "Box.OnLButtonDown", "Box.OnLButtonUp", "click Box", "Box.OnLButtonDown", "Box.OnLButtonUp"}},
        {"a press that takes the object away", "Release(\"Box\");",
         {"click Box", "Box.OnLButtonDown", "Under.OnLButtonUp"}},
        {"a press that wakes an object over it", "Wake(\"Lid\");", {"click Box", "Box.OnLButtonDown"}},
    };
    g_bGameMode = 1;
    Spot("Under", kBox, 2);
    Spot("Box", kBox, 3);
    Spot("Lid", kBox, 5);
    SetLong(PathOf("Lid"), "Active", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handler(PathOf("Box"), "OnLButtonDown", "void, int x, int y",
                std::string("Note(\"Box.OnLButtonDown\"); ") + c.onPress);
        delete g_pWorld;
        AutoClockAdvance(1000 * 1000);
        Enter();
        Move(150, 150);
        Take();
        for (int i = 0; i < 4; ++i) {
            AutoClockAdvance(kStep * 1000);
            Push(i % 2 ? AutoSdlKind::MouseUp : AutoSdlKind::MouseDown, 150, 150, 1, i == 2 ? 2 : 1);
            Pump();
        }
        Strings notes = Take();
        std::erase_if(notes, [](const std::string& n) {
            return n.find("Mouse") != std::string::npos || n.find("enter ") == 0 || n.find("exit ") == 0;
        });
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(g_bLeftButtonDown, 0);
    }
}

namespace {

// A picture flipped every 150 ms by the game's own timing, which no click
// started; it ends with the object.
uintptr_t BlinkStep(TMessage*)
{
    static bool s_lit = false;
    CVVisualObject* v = Visual("Blinker");
    if (!v)
        return 0;
    s_lit = !s_lit;
    EXPECT_EQ(v->SetImage(s_lit ? "C:\\Pics\\down.bmp" : "C:\\Pics\\up.bmp"), ERR_NOERR);
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(&BlinkStep);
    PostGameMessage(&m, 150);
    return 0;
}

// A mole that a timer brings out of its hole.
uintptr_t MoleUp(TMessage*)
{
    if (CVVisualObject* v = Visual("Mole"))
        v->SetActive(1);
    return 0;
}

void PostCall(TMsgFunc fn, u32 delayMs)
{
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(fn);
    PostGameMessage(&m, delayMs);
}

}  // namespace

// A child's clicks as they come, in the game: a single click is whole, slow
// or quick, on a drawn button that gives itself a pressed look on its press
// and acts (takes the child to the hall) on its release, with either
// button (the release of a right press taken as a left one is a left one); a burst of presses
// whose first one (or its release) changed what lies under the pointer is
// one act, right presses too; a picture that changes by itself (a blinking
// object) and an object a timer brings under the pointer take clicks as any
// other; an object carried on the pointer follows it in small steps.
TEST_F(PlaneMouseTest, SingleClicksAreWholeAndBurstsOneAct)
{
    struct Step {
        AutoSdlKind kind;
        int x, y;
        u32 ms;         // after the step before
        int button = 1;
        int clicks = 1;
    };
    using K = AutoSdlKind;
    auto click = [](int x, int y, u32 holdMs, u32 afterMs, int button = 1, int clicks = 1) {
        return std::vector<Step>{{K::MouseDown, x, y, afterMs, button, clicks}, {K::MouseUp, x, y, holdMs, button, 1}};
    };
    auto join = [](std::initializer_list<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Strings button{"click Btn", "Btn.OnLButtonDown", "Btn.OnLButtonUp"};
    const Strings door{"click Door", "Door.OnLButtonDown"};
    const Strings blinker{"click Blinker", "Blinker.OnLButtonDown", "Blinker.OnLButtonUp"};
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* view;  // the view at the end
        Strings notes;
        void (*start)();   // before the first step, none: nothing
    };
    const Case cases[] = {
        {"a slow click on a drawn button", click(150, 150, 800, 80), "Hall", button, nullptr},
        {"a quick click on a drawn button", click(150, 150, 60, 80), "Hall", button, nullptr},
        {"a double click on a drawn button", join({click(150, 150, 80, 80), click(150, 150, 80, 80, 1, 2)}), "Hall",
         button, nullptr},
        {"a triple click on a drawn button",
         join({click(150, 150, 60, 80), click(150, 150, 60, 60, 1, 2), click(150, 150, 60, 60)}), "Hall", button,
         nullptr},
        {"a right click on a drawn button", click(150, 150, 80, 80, 3), "Hall", button, nullptr},
        {"a slow right click on a drawn button", click(150, 150, 800, 80, 3), "Hall", button, nullptr},
        {"a right double click on a drawn button", join({click(150, 150, 80, 80, 3), click(150, 150, 80, 80, 3, 2)}),
         "Hall", button, nullptr},
        {"a triple click on a door", join({click(350, 150, 60, 80), click(350, 150, 60, 60, 1, 2), click(350, 150, 60, 60)}),
         "Hall", door, nullptr},
        {"a right double click on a door", join({click(350, 150, 80, 80, 3), click(350, 150, 80, 80, 3, 2)}), "Hall",
         door, nullptr},
        {"a right triple click on a door",
         join({click(350, 150, 60, 80, 3), click(350, 150, 60, 60, 3, 2), click(350, 150, 60, 60, 3)}), "Hall", door,
         nullptr},
        {"two clicks 2 s apart on a blinking object", join({click(450, 350, 80, 80), click(450, 350, 80, 1920)}),
         "Yard", {blinker[0], blinker[1], blinker[2], blinker[0], blinker[1], blinker[2]},
         [] { PostCall(&BlinkStep, 100); }},
        {"clicks at every moment on a blinking object",
         join({click(450, 350, 70, 80), click(450, 350, 70, 530), click(450, 350, 70, 610), click(450, 350, 70, 590)}),
         "Yard", {blinker[0], blinker[1], blinker[2], blinker[0], blinker[1], blinker[2], blinker[0], blinker[1],
                  blinker[2], blinker[0], blinker[1], blinker[2]},
         [] { PostCall(&BlinkStep, 100); }},
        {"a double click on a blinking object", join({click(450, 350, 80, 80), click(450, 350, 80, 80, 1, 2)}), "Yard",
         {blinker[0], blinker[1], blinker[2], blinker[0], blinker[1], blinker[2]},
         [] { PostCall(&BlinkStep, 100); }},
        {"a click on the mole a timer brought", join({click(150, 400, 60, 80), click(150, 400, 60, 120, 1, 2)}), "Yard",
         {"click Hole", "Hole.OnLButtonDown", "Hole.OnLButtonUp", "click Mole", "Mole.OnLButtonDown",
          "Mole.OnLButtonUp"},
         [] { PostCall(&MoleUp, 230); }},
    };
    g_bGameMode = 1;
    const auto pic = [](const char* file, u8 colour) {
        CBitmap b;
        auto* pal = new CPalette;
        pal->SetSize(256);
        ASSERT_EQ(b.Create(100, 100, PF_8, pal), ERR_NOERR);
        for (i16 y = 0; y < 100; ++y)
            for (i16 x = 0; x < 100; ++x)
                b.SetPixel(x, y, colour);
        ASSERT_EQ(BMPSave((std::string("C:\\Pics\\") + file).c_str(), &b, BL_BACKWARD), ERR_NOERR);
    };
    pic("up.bmp", 5);
    pic("down.bmp", 6);
    for (const char* name : {"Btn", "Blinker"}) {
        const std::string path = PathOf(name);
        AddNode("/World/Yard/", name, "Sprite");
        const TRect at = std::strcmp(name, "Btn") == 0 ? kBox : kBowl;
        Set(path, "Pos", TVBRecordBuf::Rect(at.left, at.top, at.left, at.top));
        SetLong(path, "Active", 1);
        SetLong(path, "Visible", 1);
        SetLong(path, "ZOrder", 3);
        SetString(path, "ImageName", "C:\\Pics\\up.bmp");
        Handler(path, "OnLButtonDown", "void, int x, int y", std::string("Note(\"") + name + ".OnLButtonDown\");");
        Handler(path, "OnLButtonUp", "void, int x, int y", std::string("Note(\"") + name + ".OnLButtonUp\");");
    }
    Handler(PathOf("Btn"), "OnLButtonDown", "void, int x, int y", "Note(\"Btn.OnLButtonDown\"); Look(\"Btn\", \"down.bmp\");");
    Handler(PathOf("Btn"), "OnLButtonUp", "void, int x, int y",
            "Note(\"Btn.OnLButtonUp\"); Look(\"Btn\", \"up.bmp\"); GoToView(\"Hall\", 0, 0);");
    Spot("Door", kCup, 3);
    Set(PathOf("Door"), "Pos", TVBRecordBuf::Rect(300, 100, 399, 199));
    Handler(PathOf("Door"), "OnLButtonDown", "void, int x, int y",
            "Note(\"Door.OnLButtonDown\"); GoToView(\"Hall\", 0, 0);");
    const TRect hole{100, 350, 199, 449};
    Spot("Hole", hole, 3);
    Spot("Mole", hole, 5);
    SetLong(PathOf("Mole"), "Active", 0);
    const std::string hall = "/World/Hall/";
    AddNode("/World/", "Hall", "PlaneView");
    SetString(hall, "ImageName", "C:\\Pics\\sky.bmp");
    Handler(hall, "OnClick", kViewSig, "Note2(\"click\", name);");
    Spot("Red", TRect{0, 0, 639, 479}, 1, 0, hall);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete g_pWorld;
        AutoClockAdvance(1000 * 1000);
        Enter();
        Move(c.steps.front().x, c.steps.front().y);
        if (c.start)
            c.start();
        Take();
        for (const Step& st : c.steps) {
            // The loop wakes for what is due meanwhile.
            AutoClockAdvance(u64{st.ms} * 1000);
            Pump();
            Push(st.kind, st.x, st.y, st.button, st.clicks);
            Pump();
        }
        AutoClockAdvance(600 * 1000);
        Pump();
        Strings notes = Take();
        std::erase_if(notes, [](const std::string& n) {
            return n.find("Mouse") != std::string::npos || n.find("enter ") == 0 || n.find("exit ") == 0 ||
                   n.find("RButton") != std::string::npos;
        });
        EXPECT_EQ(notes, c.notes);
        EXPECT_STREQ(View()->GetName(), c.view);
        EXPECT_EQ(g_bLeftButtonDown, 0);
        md.queue.CancelTarget(MsgFuncWord(&BlinkStep));
        md.queue.CancelTarget(MsgFuncWord(&MoleUp));
    }
}

// An object carried on the pointer follows it all the way, in however many
// small steps, and a press puts it down.
TEST_F(PlaneMouseTest, ACarriedObjectFollowsThePointerInSmallSteps)
{
    struct Case {
        const char* what;
        int step;
        u32 stepMs;
    };
    const Case cases[] = {{"2 px steps", 2, 10}, {"1 px steps at once", 1, 0}, {"10 px steps, slowly", 10, 100}};
    g_bGameMode = 1;
    Spot("Bear", kCup, 3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete g_pWorld;
        AutoClockAdvance(1000 * 1000);
        Enter();
        Move(310, 110);
        Push(AutoSdlKind::MouseDown, 310, 110);
        Pump();
        AutoClockAdvance(60 * 1000);
        Push(AutoSdlKind::MouseUp, 310, 110);
        Pump();
        for (int i = c.step; i <= 200; i += c.step) {
            AutoClockAdvance(u64{c.stepMs} * 1000);
            Move(310 + i, 110);
        }
        EXPECT_EQ(RectOf("Bear"), (std::vector<int>{500, 100, 539, 139}));
        AutoClockAdvance(1000 * 1000);
        Push(AutoSdlKind::MouseDown, 510, 110);
        Pump();
        Push(AutoSdlKind::MouseUp, 510, 110);
        Pump();
        EXPECT_EQ(RectOf("Bear"), (std::vector<int>{300, 100, 339, 139})) << "put back where it lives";
    }
}

// "OnClick" sees every press with the name of what was clicked, and the
// press then goes to the object that bears that name: none when the
// handler released it (and then nothing is attached), none on the empty
// background.
TEST_F(PlaneMouseTest, OnClickAndTheObjectItNames)
{
    struct Case {
        const char* what;
        TPoint at;
        const char* onClick;
        Strings notes;
        bool cupAttached;
    } cases[] = {
        {"the empty background", {600, 450}, "Note2(\"click\", name);", {"click "}, false},
        {"an object to carry", {320, 120}, "Note2(\"click\", name);", {"click Cup", "Cup.OnLButtonDown"}, true},
        {"released by OnClick", {320, 120}, "Note2(\"click\", name); Release(name);", {"click Cup"}, false},
    };
    Spot("Box", kBox, 3);
    Spot("Cup", kCup, 4, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewHandler("OnClick", c.onClick);
        delete g_pWorld;
        // The click of the case before is over: the new world under the
        // pointer is no change that click made.
        AutoClockAdvance(1000 * 1000);
        Enter();
        Move(c.at.x, c.at.y);
        Take();
        Push(AutoSdlKind::MouseDown, c.at.x, c.at.y);
        Pump();
        EXPECT_EQ(Take(), c.notes);
        CVVisualObject* cup = Visual("Cup");
        EXPECT_EQ(View()->GetAttachedObject() != nullptr, c.cupAttached);
        if (c.cupAttached) {
            EXPECT_EQ(View()->GetAttachedObject(), cup);
            EXPECT_EQ(View()->GetGrabOffset().x, 20);
            EXPECT_EQ(View()->GetGrabOffset().y, 20);
        }
        Push(AutoSdlKind::MouseUp, c.at.x, c.at.y);
        Pump();
    }
}

// A carried object dropped where nothing takes it goes back to its "Pos";
// an "Accept" that answers true places it where the handler says (10 pixels
// right of where it was let go); handlers that release the carried object
// while it is dropped leave the view holding nothing of it.
TEST_F(PlaneMouseTest, DropsWithAndWithoutAccept)
{
    struct Case {
        const char* what;
        const char* accept;  // the bowl's, null: none
        const char* onDetach;
        Strings notes;
        std::vector<int> cup;  // afterwards; empty: released
    } cases[] = {
        {"no target", nullptr, "Note2(\"detach\", idHolder); return true;", {"detach ", "click "}, {300, 100, 339, 139}},
        {"an Accept that refuses", "Note2(\"accept\", id); return false;", "Note2(\"detach\", idHolder); return true;",
         {"accept Cup", "detach ", "click "}, {300, 100, 339, 139}},
        {"an Accept that moves x by 10", "Note2(\"accept\", id); x = x + 10; return true;",
         "Note2(\"detach\", idHolder); return true;", {"accept Cup", "detach Bowl", "click "}, {440, 330, 479, 369}},
        {"an Accept that releases the carried", "Note2(\"accept\", id); Release(id); return true;",
         "Note2(\"detach\", idHolder); return true;", {"accept Cup", "click "}, {}},
        {"an OnDetach that releases it", "return true;", "Note2(\"detach\", idHolder); Release(\"Cup\"); return true;",
         {"detach Bowl", "click "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndGame();
        g_pProject = new CProject(("d" + std::to_string(&c - cases) + ".qpj").c_str());
        AddNode("/World/", "Yard", "PlaneView");
        SetString("/World/Yard/", "ImageName", "C:\\Pics\\sky.bmp");
        ViewHandler("OnClick", "Note2(\"click\", name);");
        Spot("Cup", kCup, 10, 1);
        Spot("Bowl", kBowl, 5);
        Handler(PathOf("Cup"), "OnDetach", kDetachSig, c.onDetach);
        if (c.accept)
            Handler(PathOf("Bowl"), "Accept", kAcceptSig, c.accept);
        Enter();
        Click(320, 120);  // picked up 20, 20 inside
        ASSERT_EQ(View()->GetAttachedObject(), Visual("Cup"));
        Move(450, 350);
        EXPECT_EQ(RectOf("Cup"), (std::vector<int>{430, 330, 469, 369})) << "carried with the pointer";
        Take();
        Push(AutoSdlKind::MouseDown, 450, 350);
        Pump();
        // Cup is in front of the bowl where it was let go: the press names
        // no object once the drop is done.
        Strings notes = Take();
        std::erase_if(notes, [](const std::string& n) { return n.find("Cup.") == 0 || n.find("Bowl.") == 0; });
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(View()->GetAttachedObject(), nullptr);
        EXPECT_EQ(RectOf("Cup"), c.cup);
        Push(AutoSdlKind::MouseUp, 450, 350);
        Pump();
    }
}

// A carried object takes the place of the pointer the game draws: the hand
// goes as the cup is picked up, a hand set meanwhile (the room's
// "OnMouseEnter" sets it as the carried cup passes over the bowl) is not
// drawn either, and the drop brings it back under the pointer once the
// pointer's show message has come, 10 ms later. In play and in the tool's
// play alike.
TEST_F(PlaneMouseTest, ACarriedObjectTakesTheDrawnPointersPlace)
{
    ASSERT_EQ(worldtest::PutCursorPicture(sb, "hand", 12, 16), ERR_NOERR);
    md.queue.AddHook(OnDesktopMessage, 0);
    for (i32 gameMode : {1, 0}) {
        SCOPED_TRACE(gameMode);
        EndGame();
        g_bGameMode = 0;  // a project made anew opens in the tool
        g_pProject = new CProject(("h" + std::to_string(gameMode) + ".qpj").c_str());
        AddNode("/World/", "Yard", "PlaneView");
        SetString("/World/Yard/", "ImageName", "C:\\Pics\\sky.bmp");
        ViewHandler("OnMouseEnter", "SetCursor(\"hand\");");
        Spot("Cup", kCup, 10, 1);
        Spot("Bowl", kBowl, 15);
        g_bGameMode = gameMode;
        g_btCursorState = 1;
        Enter();
        Move(200, 50);
        ASSERT_EQ(g_pWorld->SetCursor("hand"), ERR_NOERR);  // as a room's "OnEntry" does
        auto drawn = [] {
            CDragImageWindow* image = g_pWorld->GetCursorImage();
            return image && image->IsShown() && image->IsVisible();
        };
        ASSERT_TRUE(drawn()) << "the hand is the pointer";

        Click(320, 120);
        ASSERT_EQ(View()->GetAttachedObject(), Visual("Cup"));
        EXPECT_FALSE(drawn()) << "the cup is the pointer now";
        const CDragImageWindow* before = g_pWorld->GetCursorImage();
        Move(450, 350);
        EXPECT_EQ(RectOf("Cup"), (std::vector<int>{430, 330, 469, 369}));
        ASSERT_NE(g_pWorld->GetCursorImage(), nullptr);
        EXPECT_NE(g_pWorld->GetCursorImage(), before) << "the bowl's entry sets the hand anew";
        EXPECT_FALSE(drawn()) << "a hand set while the cup is carried";

        Push(AutoSdlKind::MouseDown, 450, 350);
        Push(AutoSdlKind::MouseUp, 450, 350);
        Pump();
        EXPECT_EQ(View()->GetAttachedObject(), nullptr);
        EXPECT_FALSE(drawn()) << "not before the pointer's show message";
        AutoClockAdvance(20 * 1000);
        Pump();
        ASSERT_TRUE(drawn()) << "the hand is back after the drop";
        const TRect& at = g_pWorld->GetCursorImage()->Rect();
        EXPECT_EQ(at.left, 450 - 6);
        EXPECT_EQ(at.top, 350 - 8);
    }
    md.queue.RemoveHook(OnDesktopMessage);
}

// An "OnAttach" that refuses leaves the object in place; an "OnDetach" that
// refuses keeps the carried object on the pointer and so refuses the attach
// of another.
TEST_F(PlaneMouseTest, RefusedAttachAndDetach)
{
    Spot("Cup", kCup, 10, 1);
    Spot("Mug", TRect{400, 100, 439, 139}, 20, 1);
    Spot("Jug", TRect{500, 100, 539, 139}, 20, 1);
    Handler(PathOf("Jug"), "OnAttach", kAttachSig, "Note(\"Jug.OnAttach\"); return false;");
    Handler(PathOf("Mug"), "OnAttach", kAttachSig, "Note(\"Mug.OnAttach\"); return true;");
    Handler(PathOf("Cup"), "OnDetach", kDetachSig, "Note2(\"detach\", idHolder); return false;");
    Enter();
    Click(520, 120);
    EXPECT_EQ(View()->GetAttachedObject(), nullptr) << "Jug refused";
    EXPECT_EQ(RectOf("Jug"), (std::vector<int>{500, 100, 539, 139}));

    Click(320, 120);
    ASSERT_EQ(View()->GetAttachedObject(), Visual("Cup"));
    Move(420, 120);
    Take();
    Push(AutoSdlKind::MouseDown, 420, 120);
    Pump();
    // The drop is refused, then the press goes to the mug in front, whose
    // attach asks the cup to leave: refused again.
    EXPECT_EQ(Take(), (Strings{"detach ", "click Mug", "Mug.OnLButtonDown", "Mug.OnAttach", "detach "}));
    EXPECT_EQ(View()->GetAttachedObject(), Visual("Cup"));
    EXPECT_EQ(RectOf("Mug"), (std::vector<int>{400, 100, 439, 139}));
    EXPECT_EQ(g_bDetaching, 0);
}

// The pointer kept on a line, and in an area along the straight way from
// the last allowed point.
TEST_F(PlaneMouseTest, MovesStayOnTheLineAndInTheArea)
{
    Enter();
    View()->SetLineRestriction(200, 100, 400);
    Move(500, 300);
    ASSERT_FALSE(AutoCursorWarps().empty());
    EXPECT_EQ(AutoCursorWarps().back().x, 400 + 40);  // the window's place on the screen
    EXPECT_EQ(AutoCursorWarps().back().y, 200 + 30);
    TPoint pt{};
    GetGameMousePos(&pt);
    EXPECT_EQ(pt.x, 400);
    EXPECT_EQ(pt.y, 200);

    // The area: where the mask has its transparent colour, x below 300.
    CBitmap mask;
    auto* pal = new CPalette;
    pal->SetSize(256);
    ASSERT_EQ(mask.Create(640, 480, PF_8, pal), ERR_NOERR);
    for (i16 y = 0; y < 480; ++y)
        for (i16 x = 0; x < 640; ++x)
            mask.SetPixel(x, y, x < 300 || (x >= 400 && x < 500) ? 7 : 1);
    CVHotSpot area(g_pWorld, nullptr, nullptr);
    area.SetBitmap(&mask);
    area.SetTransparent(7);
    View()->SetAreaRestriction(290, 100, &area);
    struct Step {
        const char* what;
        TPoint to, at;
    } steps[] = {
        {"into the island across the gap: the edge on the way", {450, 100}, {299, 100}},
        {"just outside: back along the axes", {310, 110}, {299, 110}},
        {"inside", {250, 200}, {250, 200}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        const size_t warps = AutoCursorWarps().size();
        Move(st.to.x, st.to.y);
        const bool moved = st.to.x != st.at.x || st.to.y != st.at.y;
        ASSERT_EQ(AutoCursorWarps().size(), warps + (moved ? 1 : 0));
        if (moved) {
            EXPECT_EQ(AutoCursorWarps().back().x, st.at.x + 40);
            EXPECT_EQ(AutoCursorWarps().back().y, st.at.y + 30);
        }
        GetGameMousePos(&pt);
        EXPECT_EQ(pt.x, st.at.x);
        EXPECT_EQ(pt.y, st.at.y);
    }
    View()->RemoveRestriction();
    area.SetBitmap(nullptr);
}

// A press during a voice recording stops it and runs "OnRecordStop", and
// reaches nothing else.
TEST_F(PlaneMouseTest, APressStopsARecording)
{
    Spot("Box", kBox, 3);
    Handler("/World/Yard/", "OnRecordStop", "void", "Note(\"stopped\");");
    Enter();
    Move(150, 150);
    Take();
    g_pRecorder = new CWaveRecorder;
    g_bRecordingVoice = 1;
    Move(160, 160);
    Push(AutoSdlKind::MouseDown, 160, 160);
    Push(AutoSdlKind::MouseUp, 160, 160);
    Pump();
    EXPECT_EQ(g_pRecorder, nullptr);
    // The release comes after the recording: it goes its usual way.
    EXPECT_EQ(Take(), (Strings{"stopped", "Box.OnLButtonUp"}));
}

// A scene played by the pointer alone: the handlers add their digit to the
// game variable "Trail", so its value is the order they ran in. Over the
// box (1: the view's enter), a click on it (2: "OnClick", 3: the box's
// press), the cup picked up (4: its "OnAttach") and dropped on the bowl (5:
// "Accept", 6: the cup's "OnDetach"), then over the box again (1) with the
// key carried, whose click (2) combines it with the box (7: "OnCombine").
TEST_F(PlaneMouseTest, APlayedSceneRunsItsHandlersInOrder)
{
    SetLong("/Globals/", "Trail", 0);
    ASSERT_EQ(g_pProject->RegisterGlobals(), ERR_NOERR);  // for the handlers' compiling
    const u32 hKey = VB()->NewContainer();
    ASSERT_EQ(VB()->AddChild(hKey, VB()->FindPath("/Inventory/", 11, 0), "Key"), ERR_NOERR);
    auto step = [](int digit) { return "Trail = Trail * 10 + " + std::to_string(digit) + ";"; };
    ViewHandler("OnMouseEnter", "if name == \"Box\" then { " + step(1) + " }");
    ViewHandler("OnClick", "if name == \"Box\" then { " + step(2) + " }");
    Spot("Box", kBox, 3);
    Spot("Cup", kCup, 10, 1);
    Spot("Bowl", kBowl, 5);
    Handler(PathOf("Box"), "OnLButtonDown", "void, int x, int y", step(3));
    Handler(PathOf("Cup"), "OnAttach", kAttachSig, step(4) + " return true;");
    Handler(PathOf("Bowl"), "Accept", kAcceptSig, step(5) + " return true;");
    Handler(PathOf("Cup"), "OnDetach", kDetachSig, step(6) + " return true;");
    Handler(PathOf("Box"), "OnCombine", "void, item SelectedItem", step(7));
    g_bGameMode = 1;
    Enter();
    auto trail = [] {
        const GameVarRecord* v = g_pWorld->FindGlobal("Trail");
        const u8* p = v ? GameVarValue(v, 4) : nullptr;
        return p ? ReadI32LE(p) : -1;
    };
    Move(150, 150);
    EXPECT_EQ(trail(), 1);
    Click(150, 150);
    EXPECT_EQ(trail(), 123);
    Click(320, 120);
    EXPECT_EQ(trail(), 1234);
    Move(450, 350);
    Click(450, 350);
    EXPECT_EQ(trail(), 123456);
    EXPECT_EQ(RectOf("Cup"), (std::vector<int>{430, 330, 469, 369}));
    g_pWorld->SetSelectedItem(hKey);
    Move(160, 160);
    EXPECT_EQ(trail(), 1234561) << "over the box again";
    Click(160, 160);
    EXPECT_EQ(trail(), 123456127);
}

// Edit mode, by the pointer and the keys: a double click selects the
// object and opens its value path; a press on a corner drags it, saved on
// release; Ctrl adds a vertex, Alt takes one away; Shift steps down through
// stacked objects.
TEST_F(PlaneMouseTest, EditModeSelectsDragsAndReshapes)
{
    static std::vector<std::string> paths, selected;
    paths.clear();
    selected.clear();
    g_ToolHooks.pfnEditValuePath = [](const char* path) { paths.push_back(path); };
    g_ToolHooks.pfnShowSelectedObject = [](const char* name) { selected.push_back(name ? name : "(none)"); };
    g_ToolHooks.pfnShowObjectRect = [](const TRect*) {};
    g_bEditMode = 1;
    Spot("Box", kBox, 3);
    Spot("Big", TRect{50, 50, 250, 250}, 2);
    Enter();
    auto key = [&](AutoSdlKind kind, const char* name) {
        AutoSdlEvent e;
        e.kind = kind;
        e.key = name;
        ASSERT_TRUE(AutoSdlPush(e));
    };
    auto chordClick = [&](const char* held, int x, int y) {
        key(AutoSdlKind::KeyDown, held);
        Pump();
        Click(x, y);
        key(AutoSdlKind::KeyUp, held);
        Pump();
    };
    auto poly = [](const char* name) { return Visual(name)->GetPolygon().m_dwCount; };

    Move(150, 150);
    Push(AutoSdlKind::MouseDown, 150, 150);
    Push(AutoSdlKind::MouseUp, 150, 150);
    Push(AutoSdlKind::MouseDown, 150, 150, 1, 2);
    Push(AutoSdlKind::MouseUp, 150, 150, 1, 2);
    Pump();
    EXPECT_EQ(View()->GetSelectedObject(), Visual("Box"));
    EXPECT_EQ(paths, Strings{"/World/Yard/Box"});
    EXPECT_EQ(selected, Strings{"Box"});
    EXPECT_EQ(Take(), Strings{}) << "edit mode runs no handler";

    // The bottom-right corner's handle, dragged by (10, 5).
    Move(198, 198);
    Push(AutoSdlKind::MouseDown, 198, 198);
    Push(AutoSdlKind::MouseMove, 203, 200);
    Push(AutoSdlKind::MouseMove, 208, 203);
    Push(AutoSdlKind::MouseUp, 208, 203);
    Pump();
    EXPECT_EQ(RectOf("Box"), (std::vector<int>{100, 100, 209, 204}));
    EXPECT_EQ(View()->GetMouseObject(), nullptr);
    CContainer* own = At(PathOf("Box"));
    const TVBRecord* pos = own->FindByName("Pos", VBT_RECT);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(ReadI16LE(pos->Payload() + 4), 209) << "saved on release";
    VB()->ReleaseContainer(own);

    chordClick("Left Ctrl", 260, 150);
    EXPECT_EQ(poly("Box"), 5u) << "the corners and the new vertex";
    EXPECT_EQ(RectOf("Box"), (std::vector<int>{100, 100, 260, 204}));
    chordClick("Left Alt", 258, 152);
    EXPECT_EQ(poly("Box"), 4u);
    chordClick("Left Alt", 150, 150);
    EXPECT_EQ(poly("Box"), 4u) << "no vertex there";

    chordClick("Left Shift", 150, 150);
    EXPECT_EQ(View()->GetSelectedObject(), Visual("Big")) << "the one below";
    chordClick("Left Shift", 150, 150);
    EXPECT_EQ(View()->GetSelectedObject(), nullptr) << "nothing below that";
    Click(150, 150);
    EXPECT_EQ(View()->GetSelectedObject(), Visual("Box")) << "a plain press selects the front-most";
    EXPECT_EQ(selected.back(), "Box");
    g_ToolHooks.pfnEditValuePath = nullptr;
    g_ToolHooks.pfnShowSelectedObject = nullptr;
    g_ToolHooks.pfnShowObjectRect = nullptr;
}

// A drop target's picture smaller than its rectangle: a point beyond the
// picture is no pixel, so the target does not take the drop there; a solid
// target takes it anywhere in its rectangle.
TEST_F(PlaneMouseTest, ADropTargetIsHitOnlyWhereItsPictureIs)
{
    Spot("Cup", kCup, 10, 1);
    Spot("Bowl", kBowl, 5);
    Handler(PathOf("Bowl"), "Accept", kAcceptSig, "Note2(\"accept\", id); return true;");
    CBitmap picture;
    ASSERT_EQ(picture.Create(20, 20, PF_8, nullptr), ERR_NOERR);
    struct Case {
        const char* what;
        bool solid;
        TPoint at;
        Strings notes;
    } cases[] = {
        {"on the picture", false, {410, 310}, {"accept Cup"}},
        {"beyond it", false, {480, 380}, {}},
        {"beyond it, solid", true, {480, 380}, {"accept Cup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete g_pWorld;
        Enter();
        CVVisualObject* bowl = Visual("Bowl");
        bowl->SetBitmap(&picture);
        bowl->SetTransparent(NO_TRANSPARENT);
        bowl->SetSolid(c.solid);
        Click(320, 120);
        ASSERT_EQ(View()->GetAttachedObject(), Visual("Cup"));
        Move(c.at.x, c.at.y);
        Take();
        Push(AutoSdlKind::MouseDown, c.at.x, c.at.y);
        Pump();
        Strings notes = Take();
        std::erase_if(notes, [](const std::string& n) { return n.find("accept") != 0; });
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(View()->GetAttachedObject(), nullptr);
        Push(AutoSdlKind::MouseUp, c.at.x, c.at.y);
        Pump();
        Visual("Bowl")->SetBitmap(nullptr);
    }
}

// Rollover handlers that release objects: the one being left (its own
// "OnMouseExit") or the one about to be entered (the view's "OnMouseExit"):
// nothing released is entered or kept as the rollover.
TEST_F(PlaneMouseTest, RolloverHandlersMayReleaseObjects)
{
    struct Case {
        const char* what;
        const char* path;  // whose "OnMouseExit" releases
        const char* sig;
        const char* script;
        Strings notes;
        const char* rollover;  // afterwards, null: none
    } cases[] = {
        {"the left object itself", "/World/Yard/Box/", "void", "Note(\"Box.OnMouseExit\"); Release(\"Box\");",
         {"Box.OnMouseExit", "exit Box", "Cup.OnMouseEnter", "enter Cup"}, "Cup"},
        {"the object to enter", "/World/Yard/", kViewSig, "Note2(\"exit\", name); Release(\"Cup\");",
         {"Box.OnMouseExit", "exit Box"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndGame();
        g_pProject = new CProject(("r" + std::to_string(&c - cases) + ".qpj").c_str());
        AddNode("/World/", "Yard", "PlaneView");
        SetString("/World/Yard/", "ImageName", "C:\\Pics\\sky.bmp");
        ViewHandler("OnMouseEnter", "Note2(\"enter\", name);");
        ViewHandler("OnMouseExit", "Note2(\"exit\", name);");
        Spot("Box", kBox, 3);
        Spot("Cup", kCup, 4);
        Handler(c.path, "OnMouseExit", c.sig, c.script);
        Enter();
        Move(150, 150);
        Take();
        Move(320, 120);
        Strings notes = Take();
        std::erase(notes, "Cup.OnMouseExit");
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(View()->GetRolloverObject(), c.rollover ? Visual(c.rollover) : nullptr);
        Move(600, 400);
    }
}

}  // namespace

// What the pointer is over is decided again whenever the window under it
// changes, not at its next move over the view: a window opened over the view
// under the still pointer (the bag's) leaves the object there, and a re-check
// meanwhile finds nothing under the window; the pointer moving onto such a
// window, or off the game's window, leaves it too; the window closing under
// the still pointer, or the pointer coming back, enters it again.
TEST_F(PlaneMouseTest, TheObjectUnderThePointerFollowsTheWindowUnderIt)
{
    Spot("Box", kBox, 3);
    Enter();
    const Strings enter{"Box.OnMouseEnter", "enter Box"}, exit{"Box.OnMouseExit", "exit Box"};
    Move(150, 150);
    EXPECT_EQ(Take(), enter);
    const TRect rc{140, 140, 260, 260};
    auto* over = new CWindow(root, &rc, WS_VISIBLE);
    Pump();
    EXPECT_EQ(Take(), exit) << "a window opened under the pointer";
    EXPECT_EQ(View()->GetRolloverObject(), nullptr);
    View()->RecheckRollover(nullptr);
    Move(160, 160);
    EXPECT_EQ(Take(), Strings{}) << "the box lies under the window";
    Move(120, 120);
    EXPECT_EQ(Take(), enter);
    Move(150, 150);
    EXPECT_EQ(Take(), exit) << "moved onto the window";
    delete over;
    Pump();
    EXPECT_EQ(Take(), enter) << "the window closed under the pointer";
    EXPECT_EQ(View()->GetRolloverObject(), Visual("Box"));
    Push(AutoSdlKind::Leave, 0, 0);
    Pump();
    EXPECT_EQ(Take(), exit) << "off the game's window";
    View()->RecheckRollover(nullptr);
    EXPECT_EQ(Take(), Strings{});
    Move(150, 150);
    EXPECT_EQ(Take(), enter) << "back over the box";
}
