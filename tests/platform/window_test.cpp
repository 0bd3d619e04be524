// Windows on SDL's dummy driver: messages sent inside calls, input turned
// into the system's messages, focus, capture, drags and the screen saver.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/winmsg.h"
#include "winsys.h"

using namespace winsys;

namespace {

// The derived fixture is empty: it gives these tests a suite name of their own, while set-up,
// tear-down and shared state stay those of WindowTest.
struct WindowsTest : WindowTest {};

// Nothing is pumped in this test, so a message found in the log must have been sent inside the
// call made just before it. Clearing the log ahead of a call ties what follows to that call alone.
TEST_F(WindowsTest, ShowingAWindowActivatesAndFocusesItBeforeTheCallReturns)
{
    PlatWindow* a = MakeWindow(WS_POPUP, 10, 20, 200, 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(Codes(Only({WM_NCCREATE, WM_CREATE})), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE}));
    Log().clear();
    PlatShowWindow(a, SW_SHOW);
    // The same five codes serve as filter and as expected order. Other messages sent while showing
    // are dropped by the filter, so the test pins the relative order and not the full traffic.
    std::vector<uint32_t> order = {WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(Codes(Only({WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS})), order);
    EXPECT_EQ(PlatGetFocus(), a);
    EXPECT_EQ(PlatGetForegroundWindow(), a);

    // A second window takes the activation: the first hears it at once, and
    // the program as a whole stays active.
    PlatWindow* b = MakeWindow(WS_POPUP, 300, 20, 200, 100);
    Log().clear();
    PlatShowWindow(b, SW_SHOW);
    // The log is split by window without a filter, so the list for the first window is exact: it
    // may hear these three messages and nothing else while the second is shown.
    std::vector<Logged> toA, toB;
    for (const Logged& l : Log())
        (l.window == a ? toA : toB).push_back(l);
    EXPECT_EQ(Codes(toA), (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
    // WM_ACTIVATE keeps the activation state in the low word of wParam and a minimized flag in the
    // high word, hence the mask.
    EXPECT_EQ(toA[1].wParam & 0xFFFF, WA_INACTIVE);
    // WM_KILLFOCUS names the window that receives the focus, so the loser can already tell where
    // it went.
    EXPECT_EQ(toA[2].wParam, reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(Codes(Only({WM_ACTIVATEAPP})).size(), 0u);
    EXPECT_EQ(PlatGetFocus(), b);

    // Focus back to the first: kill and set arrive inside the call.
    Log().clear();
    // The return value is the window that had the focus before the call, not the one that has it
    // now.
    EXPECT_EQ(PlatSetFocus(a), b);
    EXPECT_EQ(Codes(Only({WM_KILLFOCUS, WM_SETFOCUS})), (std::vector<uint32_t>{WM_KILLFOCUS, WM_SETFOCUS}));
    EXPECT_EQ(Only({WM_SETFOCUS})[0].window, a);
}

TEST_F(WindowsTest, PlacementChangesReachTheWindowInsideTheCall)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 10, 20, 200, 100);
    PlatShowWindow(w, SW_SHOW);
    // One call and what the window must hear from it. The two parameters are compared only when
    // the matching message was logged, so a 0 beside a message that is not expected is just a
    // filler.
    struct Case {
        int x, y, width, height;
        uint32_t flags;
        std::vector<uint32_t> heard;
        intptr_t moveParam, sizeParam;
    };
    // The cases build on each other and must keep their order. The first leaves the window at
    // 40,50 and the second makes it 300 by 120; only because of both does the third ask for what
    // already holds and stay silent. The fourth changes place and size together and gives the
    // order, move before size.
    const Case cases[] = {
        {40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_MOVE}, PackPointParam(40, 50), 0},
        {0, 0, 300, 120, SWP_NOMOVE | SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_SIZE}, 0, PackPointParam(300, 120)},
        {40, 50, 300, 120, SWP_NOZORDER, {}, 0, 0},  // nothing changed: nothing heard
        {1, 2, 3, 4, SWP_NOZORDER, {WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, PackPointParam(1, 2),
         PackPointParam(3, 4)},
    };
    for (const Case& c : cases) {
        Log().clear();
        // SWP_NOACTIVATE is added to every case so that placing the window does not also bring
        // activation into play.
        PlatSetWindowPos(w, nullptr, c.x, c.y, c.width, c.height, c.flags | SWP_NOACTIVATE);
        EXPECT_EQ(Codes(Only({WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE})), c.heard) << c.x << "," << c.width;
        for (const Logged& l : Log()) {
            if (l.message == WM_MOVE) {
                EXPECT_EQ(l.lParam, c.moveParam);
            }
            if (l.message == WM_SIZE) {
                EXPECT_EQ(l.lParam, c.sizeParam);
            }
        }
    }
    // The last case must also show in the stored rectangle: left 1 and width 3, so a popup this
    // small is not widened.
    PlatRect r;
    PlatGetWindowRect(w, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.Width(), 3);
}

TEST_F(WindowsTest, ACreationTheWindowRefusesFailsAndDestroysIt)
{
    // The answer hook decides per message: returning true makes *r the result, returning false
    // leaves the message to its usual course. Here only WM_CREATE is answered, and -1 is the value
    // by which a window refuses to be created.
    SetAnswer([](PlatWindow*, uint32_t m, uintptr_t, intptr_t, intptr_t* r) {
        if (m != WM_CREATE)
            return false;
        *r = -1;
        return true;
    });
    PlatWindow* w = PlatCreateWindow(0, "WinsysTest", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, nullptr);
    // The refused window still hears WM_DESTROY after WM_CREATE, which lets a window procedure
    // release what it set up before it refused.
    EXPECT_EQ(Codes(Only({WM_CREATE, WM_DESTROY})), (std::vector<uint32_t>{WM_CREATE, WM_DESTROY}));
    EXPECT_EQ(PlatCreateWindow(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowsTest, ClicksBecomeDoubleClicksInTheSystemsOrder)
{
    // A click stands for a press and a release at the same point and time. Buttons carry SDL's
    // numbers, 1 for left and 3 for right.
    struct Click {
        int x, y;
        uint32_t afterMs;  // time since the previous click
        int button;
    };
    struct Case {
        const char* name;
        const char* cls;
        std::vector<Click> clicks;
        std::vector<uint32_t> heard;
    };
    const uint32_t L = WM_LBUTTONDOWN, LU = WM_LBUTTONUP, LD = WM_LBUTTONDBLCLK;
    // The cases sit on both sides of each limit. From 5,6 to 7,4 is two pixels on each axis and
    // still pairs, while 8,6 is three away and does not; 500 ms pairs, 501 does not. A double
    // click uses up the pair, so a third quick click is a plain press again, and a press of
    // another button in between also breaks it.
    const Case cases[] = {
        {"three quick clicks", "WinsysTest", {{5, 6, 0, 1}, {5, 6, 100, 1}, {5, 6, 100, 1}}, {L, LU, LD, LU, L, LU}},
        {"within two pixels", "WinsysTest", {{5, 6, 0, 1}, {7, 4, 100, 1}}, {L, LU, LD, LU}},
        {"three pixels away", "WinsysTest", {{5, 6, 0, 1}, {8, 6, 100, 1}}, {L, LU, L, LU}},
        {"at the time limit", "WinsysTest", {{5, 6, 0, 1}, {5, 6, 500, 1}}, {L, LU, LD, LU}},
        {"too slow", "WinsysTest", {{5, 6, 0, 1}, {5, 6, 501, 1}}, {L, LU, L, LU}},
        {"class without double clicks", "WinsysPlain", {{5, 6, 0, 1}, {5, 6, 10, 1}}, {L, LU, L, LU}},
        {"right button", "WinsysTest", {{5, 6, 0, 3}, {5, 6, 10, 3}},
         {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}},
        {"other button between", "WinsysTest", {{5, 6, 0, 1}, {5, 6, 10, 3}, {5, 6, 10, 1}},
         {L, LU, WM_RBUTTONDOWN, WM_RBUTTONUP, L, LU}},
    };
    for (const Case& c : cases) {
        PlatWindow* w = MakeWindow(WS_POPUP, 100, 50, 200, 100, c.cls);
        PlatShowWindow(w, SW_SHOW);
        // The clock counts microseconds, hence the factor of 1000 below. Each case sets it back to
        // the same start and uses a new window, and its first press must be heard as a single one.
        uint64_t now = 1000000;
        AutoClockSet(now);
        Pump();
        Log().clear();
        // The host's own click count rises with every click, even in the cases that are too slow
        // or too far apart. Those expect plain presses all the same, so the messages must follow
        // from time, place, button and class and not from this count.
        int clicks = 1;
        for (const Click& k : c.clicks) {
            now += uint64_t{k.afterMs} * 1000;
            AutoClockSet(now);
            Sdl(w, AutoSdlKind::MouseDown, k.x, k.y, clicks, k.button);
            Sdl(w, AutoSdlKind::MouseUp, k.x, k.y, clicks, k.button);
            ++clicks;
        }
        std::vector<Logged> got = Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                        WM_RBUTTONUP, WM_RBUTTONDBLCLK});
        EXPECT_EQ(Codes(got), c.heard) << c.name;
        // Each click gives two messages, so messages 2k and 2k+1 belong to click k: index 3 is the
        // release of the second click. The second bound keeps the lookup inside the click list if
        // more messages arrive than expected.
        for (size_t i = 0; i < got.size() && i / 2 < c.clicks.size(); ++i) {
            EXPECT_EQ(ParamX(got[i].lParam), c.clicks[i / 2].x) << c.name;
            EXPECT_EQ(ParamY(got[i].lParam), c.clicks[i / 2].y) << c.name;
        }
        // The next case opens its window at the same place, so this one has to be gone first.
        PlatDestroyWindow(w);
    }
}

TEST_F(WindowsTest, PointerMotionIsMergedWithinOnePass)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 200, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    Log().clear();
    // Events are queued here without being handled. The Sdl helper would not do, since other tests
    // find its messages in the log as soon as it returns, and then no two motions would share a
    // pass.
    auto push = [&](AutoSdlKind k, int x, int y) {
        AutoSdlEvent e;
        e.kind = k;
        e.window = PlatWindowNumber(w);
        e.x = x;
        e.y = y;
        // A failed ASSERT leaves only the lambda, not the test; the lambda must return void for it
        // to compile.
        ASSERT_TRUE(AutoSdlPush(e));
    };
    // Six events become three messages. The moves to 1,1 and 2,2 are absorbed by 3,3; the press
    // ends that run, so a later move may not be merged across it; 4,4 is then absorbed by 9,8.
    push(AutoSdlKind::MouseMove, 1, 1);
    push(AutoSdlKind::MouseMove, 2, 2);
    push(AutoSdlKind::MouseMove, 3, 3);
    push(AutoSdlKind::MouseDown, 3, 3);
    push(AutoSdlKind::MouseMove, 4, 4);
    push(AutoSdlKind::MouseMove, 9, 8);
    Pump();
    std::vector<Logged> got = Only({WM_MOUSEMOVE, WM_LBUTTONDOWN});
    ASSERT_EQ(Codes(got), (std::vector<uint32_t>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE}));
    EXPECT_EQ(got[0].lParam, PackPointParam(3, 3));
    EXPECT_EQ(got[2].lParam, PackPointParam(9, 8));
    // The last move comes after the press with no release, so its wParam has to report the left
    // button as held.
    EXPECT_EQ(got[2].wParam & MK_LBUTTON, MK_LBUTTON);
    // Every mouse message was preceded by a hit test of its own.
    EXPECT_EQ(Only({WM_NCHITTEST}).size(), 3u);
}

TEST_F(WindowsTest, KeysGiveVirtualKeysAndCharacters)
{
    // With text set, what is the text typed and kind is not used; otherwise what is the host's
    // name of a key and kind tells press from release.
    struct Step {
        bool text;
        AutoSdlKind kind;
        const char* what;
    };
    struct Heard {
        uint32_t message;
        uintptr_t wParam;
    };
    // The heard list is complete for the six key and character messages filtered below, so a
    // character that should not appear fails the case just as a missing one does.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Heard> heard;
    };
    const AutoSdlKind D = AutoSdlKind::KeyDown, U = AutoSdlKind::KeyUp;
    // Control characters come from the key press itself: Ctrl+Z gives 26 as Z is the 26th letter,
    // Enter 13, Ctrl+Enter 10. Printable ones come only from text events, which is why the
    // punctuation case, having none, expects no WM_CHAR. Left and right Ctrl both give VK_CONTROL.
    // The eight bytes of code page text give three characters. With Alt held the messages are the
    // WM_SYS kind, and F10 gets them even without Alt.
    const Case cases[] = {
        {"Ctrl+Z",
         {{false, D, "Left Ctrl"}, {false, D, "Z"}, {false, U, "Z"}, {false, U, "Left Ctrl"}},
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'Z'}, {WM_CHAR, 26}, {WM_KEYUP, 'Z'}, {WM_KEYUP, VK_CONTROL}}},
        {"Enter", {{false, D, "Return"}, {false, U, "Return"}},
         {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}, {WM_KEYUP, VK_RETURN}}},
        {"Tab", {{false, D, "Tab"}}, {{WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}}},
        {"Escape", {{false, D, "Escape"}}, {{WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 27}}},
        {"Backspace", {{false, D, "Backspace"}}, {{WM_KEYDOWN, VK_BACK}, {WM_CHAR, 8}}},
        {"Ctrl+Enter", {{false, D, "Right Ctrl"}, {false, D, "Return"}},
         {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 10}}},
        {"typed letter", {{false, D, "A"}, {true, D, "a"}, {false, U, "A"}},
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}}},
        {"text in the code page", {{true, D, "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad"}},
         {{WM_CHAR, 0xE9}, {WM_CHAR, 0x80}, {WM_CHAR, '?'}}},
        {"arrows and function keys", {{false, D, "Left"}, {false, D, "F5"}, {false, D, "Keypad Enter"}},
         {{WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_F1 + 4}, {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, 13}}},
        {"Alt with a letter", {{false, D, "Left Alt"}, {false, D, "F"}, {true, D, "f"}},
         {{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'F'}, {WM_SYSCHAR, 'f'}}},
        {"F10", {{false, D, "F10"}, {false, U, "F10"}}, {{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}}},
        {"punctuation", {{false, D, ";"}, {false, D, "["}}, {{WM_KEYDOWN, VK_OEM_1}, {WM_KEYDOWN, VK_OEM_4}}},
    };
    for (const Case& c : cases) {
        PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 100, 100);
        PlatShowWindow(w, SW_SHOW);
        Pump();
        // Showing the window and the first pump have their own messages; the log starts empty so
        // that only the steps are judged.
        Log().clear();
        for (const Step& s : c.steps) {
            if (s.text)
                Text(w, s.what);
            else
                Key(w, s.kind, s.what);
        }
        Pump();
        std::vector<Logged> got = Only({WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR});
        // The sizes must match before the loop, as it indexes the expected list by the position in
        // the received one.
        ASSERT_EQ(got.size(), c.heard.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, c.heard[i].message) << c.name << " #" << i;
            EXPECT_EQ(got[i].wParam, c.heard[i].wParam) << c.name << " #" << i;
            EXPECT_EQ(got[i].window, w);
        }
        PlatDestroyWindow(w);
        // Some cases end with keys still down: Ctrl+Enter never releases Ctrl, and the Alt case
        // never releases Alt. A modifier carried over would change the messages of the next case,
        // so the state is reset between them.
        AutoReset();
    }
}

TEST_F(WindowsTest, HeldKeysRepeatWithThePreviousStateBitSet)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 100, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    Log().clear();
    Key(w, AutoSdlKind::KeyDown, "Backspace");
    // The event is built by hand because the repeat flag has to be set, which the Key calls in
    // these tests do not do.
    AutoSdlEvent again;
    again.kind = AutoSdlKind::KeyDown;
    again.window = PlatWindowNumber(w);
    again.key = "Backspace";
    again.repeat = true;
    ASSERT_TRUE(AutoSdlPush(again));
    Pump();
    std::vector<Logged> downs = Only({WM_KEYDOWN});
    ASSERT_EQ(downs.size(), 2u);
    // Bit 30 of a key message's lParam tells whether the key was already down before it. The cast
    // takes the low 32 bits, where the flags are, as an unsigned value before shifting.
    EXPECT_EQ((static_cast<uint32_t>(downs[0].lParam) >> 30) & 1, 0u);
    EXPECT_EQ((static_cast<uint32_t>(downs[1].lParam) >> 30) & 1, 1u);
    EXPECT_EQ(Only({WM_CHAR}).size(), 2u);  // each repeat types again
}

// The logger notes the Shift state as each message is handled. The keys are queued together and
// handled by a single pump, so the host's events are ahead of the messages being read.
TEST_F(WindowsTest, KeyStateIsThatOfTheMessageBeingHandled)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 100, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    Log().clear();
    // All four arrive in one pass; the state each message sees is its own.
    Key(w, AutoSdlKind::KeyDown, "Left Shift");
    Key(w, AutoSdlKind::KeyDown, "A");
    Key(w, AutoSdlKind::KeyUp, "Left Shift");
    Key(w, AutoSdlKind::KeyUp, "A");
    Pump();
    std::vector<Logged> keys = Only({WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(keys.size(), 4u);
    // If the handlers saw the state at the end of the batch, Shift would be up for all four. The
    // first two must see it down, and the release must already see it up.
    EXPECT_TRUE(keys[0].shiftDown);   // Shift down
    EXPECT_TRUE(keys[1].shiftDown);   // A down, Shift held
    EXPECT_FALSE(keys[2].shiftDown);  // Shift up
    EXPECT_FALSE(keys[3].shiftDown);
    // Once the batch is done, the asynchronous state and the state tied to messages have to agree
    // that Shift is up, the latter asked for the left key in particular.
    EXPECT_EQ(PlatGetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(PlatGetKeyState(VK_LSHIFT) & 0x8000, 0);
}

TEST_F(WindowsTest, CaptureTakesThePointerEverywhereInClientCoordinates)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 100, 100, 200, 100);
    PlatWindow* other = MakeWindow(WS_POPUP, 400, 100, 100, 100);
    PlatShowWindow(other, SW_SHOW);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    // The window holding the capture is the one at 100,100; the events below are given to the
    // other, at 400,100, to show that the capture overrides the window under the pointer.
    PlatSetCapture(w);
    Log().clear();
    // Over the other window (host coordinates of that window).
    Sdl(other, AutoSdlKind::MouseMove, 10, 20);
    std::vector<Logged> got = Only({WM_MOUSEMOVE});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, w);
    // The point is converted between the two windows: 10,20 in the other is 410,120 on the screen,
    // and less the origin 100,100 that makes 310,20. The result lies beyond the captured window's
    // width of 200 and is not clipped.
    EXPECT_EQ(got[0].lParam, PackPointParam(310, 20));
    EXPECT_EQ(Only({WM_NCHITTEST}).size(), 0u);  // no hit test while captured
    // The log is cleared before the release, so WM_CAPTURECHANGED can only come from that call.
    Log().clear();
    PlatReleaseCapture();
    EXPECT_EQ(Codes(Only({WM_CAPTURECHANGED})), (std::vector<uint32_t>{WM_CAPTURECHANGED}));
    Sdl(other, AutoSdlKind::MouseMove, 11, 20);
    got = Only({WM_MOUSEMOVE});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, other);
}

TEST_F(WindowsTest, HitTestCodesMoveAndSizeTheWindowWithinItsLimits)
{
    // The hook holds this variable by reference, so the test can turn the whole window from a
    // caption into a sizing corner by assigning to it.
    intptr_t code = HTCAPTION;
    SetAnswer([&](PlatWindow*, uint32_t m, uintptr_t, intptr_t lp, intptr_t* r) {
        if (m == WM_NCHITTEST) {
            *r = code;
            return true;
        }
        if (m == WM_GETMINMAXINFO) {
            // For WM_GETMINMAXINFO lParam points to a structure the window fills in. These limits,
            // 150 by 80 and 300 by 200, are the ones the resize cases run into.
            PlatMinMaxInfo* mmi = reinterpret_cast<PlatMinMaxInfo*>(lp);
            mmi->minTrackSize = PlatPoint{150, 80};
            mmi->maxTrackSize = PlatPoint{300, 200};
            *r = 0;
            return true;
        }
        return false;
    });
    PlatWindow* w = MakeWindow(WS_POPUP, 100, 100, 200, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    Log().clear();
    // Pressed at 50,50 and moved to 80,70, the pointer travels 30,20, so the window goes from
    // 100,100 to 130,120.
    Sdl(w, AutoSdlKind::MouseDown, 50, 50);
    Sdl(w, AutoSdlKind::MouseMove, 80, 70);
    PlatRect r;
    PlatGetWindowRect(w, &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 120);
    EXPECT_FALSE(Only({WM_MOVE}).empty());
    // The release says 50,50 because the window has moved along: 130+50 and 120+50 are the same
    // screen point, 180,170, that the move reached from the old origin.
    Sdl(w, AutoSdlKind::MouseUp, 50, 50);
    // The drag took the pointer: the window heard no client clicks.
    EXPECT_TRUE(Only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
    EXPECT_EQ(Codes(Only({WM_NCLBUTTONDOWN})), (std::vector<uint32_t>{WM_NCLBUTTONDOWN}));

    struct Case {
        int dx, dy;
        int width, height;
    };
    // From 200 by 100, a drag of -100,-100 would give 100 by 0 and is held at the minimum of 150
    // by 80; 500,500 would give 700 by 600 and is held at 300 by 200; 20,10 lies between the
    // limits and is taken as it is, 220 by 110.
    const Case cases[] = {{-100, -100, 150, 80}, {500, 500, 300, 200}, {20, 10, 220, 110}};
    AutoClockSet(1000000);
    for (const Case& c : cases) {
        // Apart in time, so that the presses are no double click.
        AutoClockAdvance(1000000);
        // Each case starts from the same rectangle, since the drag before it left another size
        // behind.
        PlatSetWindowPos(w, nullptr, 100, 100, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        code = HTBOTTOMRIGHT;
        // 199,99 is the last pixel of a window 200 by 100. Dragging the bottom right corner leaves
        // the origin in place, so all three events can be given relative to the same point, and
        // left must still be 100 afterwards.
        Sdl(w, AutoSdlKind::MouseDown, 199, 99);
        Sdl(w, AutoSdlKind::MouseMove, 199 + c.dx, 99 + c.dy);
        Sdl(w, AutoSdlKind::MouseUp, 199 + c.dx, 99 + c.dy);
        PlatGetWindowRect(w, &r);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.Width(), c.width) << c.dx;
        EXPECT_EQ(r.Height(), c.height) << c.dy;
    }
}

// Pointer input at a point of the screen, as the host gives it: relative to
// where the host window stands.
void AtScreen(PlatWindow* w, AutoSdlKind kind, int x, int y) { Sdl(w, kind, x, y, 1, 1, true); }

// Under a window manager a window reaches the places the program asks for
// late, and the pointer's events come relative to where the host window
// stands meanwhile. Dragged by its caption, a window follows the pointer and
// stays where the button goes up, whatever the size and number of the steps
// and however late the moves arrive.
TEST_F(WindowsTest, ACaptionDragEndsWhereThePointerEndsWhileTheHostMovesTheWindowLate)
{
    // Every point of the window counts as caption, so a press anywhere starts a move.
    SetAnswer([](PlatWindow*, uint32_t m, uintptr_t, intptr_t, intptr_t* r) {
        if (m != WM_NCHITTEST)
            return false;
        *r = HTCAPTION;
        return true;
    });
    // One motion of the pointer relative to the last, followed by the number of outstanding host
    // moves that are let through before the next motion.
    struct Step {
        int dx, dy;
        int arrive;  // places asked for that the window reaches after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool heldStill;  // every move arrives before the button goes up
    };
    // Repeats a group of steps: five times a pair of 10 pixel steps makes ten steps and a motion
    // of 100, with one host move arriving per pair.
    auto repeat = [](int n, std::vector<Step> each) {
        std::vector<Step> all;
        for (int i = 0; i < n; ++i)
            all.insert(all.end(), each.begin(), each.end());
        return all;
    };
    const Case cases[] = {
        {"one step of 100", {{100, 0, 0}}, false},
        {"one step of 100, held still", {{100, 0, 0}}, true},
        {"one step of -100, +100, held still", {{-100, 100, 0}}, true},
        {"50 left in one step", {{-50, 0, 0}}, false},
        {"two steps of 50", {{50, 0, 0}, {50, 0, 0}}, false},
        {"two steps of 50, held still", {{50, 0, 0}, {50, 0, 0}}, true},
        {"ten steps of 10, every other one arriving", repeat(5, {{10, 0, 0}, {10, 0, 1}}), false},
        {"large steps, each arriving a step late", {{150, -40, 0}, {300, 60, 1}, {-20, 200, 1}}, true},
        {"many small steps, each arriving at once", repeat(60, {{2, 1, 1}}), false},
    };
    // From here on a place asked for stays pending until AutoHostMovesArrive lets it through, so
    // the window's own position and the host window's can differ during a drag.
    AutoHostMovesLate(true);
    AutoClockSet(1000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Apart in time, so that no press makes a double click.
        AutoClockAdvance(1000000);
        PlatWindow* w = MakeWindow(WS_POPUP, 300, 200, 160, 120);
        PlatShowWindow(w, SW_SHOW);
        Pump();
        // The press is at 80,10 inside the window, which stands at 300,200. That offset must hold
        // for the whole drag.
        int x = 380, y = 210;
        AtScreen(w, AutoSdlKind::MouseDown, x, y);
        for (const Step& s : c.steps) {
            x += s.dx;
            y += s.dy;
            AtScreen(w, AutoSdlKind::MouseMove, x, y);
            // Arrivals come after the motion and before the pump, so the host's report of an older
            // place is handled while the button is down and newer places may still be pending.
            AutoHostMovesArrive(s.arrive);
            Pump();
        }
        // The expected origin is the start plus the pointer's whole travel. For the large steps
        // that is 150+300-20=430 and -40+60+200=220, giving 730,420.
        const int left = 300 + x - 380, top = 200 + y - 210;
        PlatRect r;
        // With the button still down and the pointer at rest, late arrivals must not shift the
        // window. They change where the host window stands, and with it what a relative pointer
        // position means, without any motion of the pointer.
        if (c.heldStill) {
            AutoHostMovesArrive();
            Pump();
            PlatGetWindowRect(w, &r);
            EXPECT_EQ(r.left, left) << "held still";
            EXPECT_EQ(r.top, top) << "held still";
        }
        AtScreen(w, AutoSdlKind::MouseUp, x, y);
        AutoHostMovesArrive();
        Pump();
        PlatGetWindowRect(w, &r);
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
        EXPECT_EQ(r.Width(), 160);
        // Nothing may be left to arrive: handling the last reports must not have made the window
        // ask for yet another place.
        EXPECT_EQ(AutoHostMovesArrive(), 0) << "the host is where the window is";
        PlatPoint at;
        PlatGetCursorPos(&at);
        EXPECT_EQ(at.x, x);
        EXPECT_EQ(at.y, y);
        PlatDestroyWindow(w);
    }

    // A place the host reports that the program never asked for (the user
    // moved the window by the manager's frame) is taken, also while a place
    // the program asked for is still on its way.
    PlatWindow* w = MakeWindow(WS_POPUP, 300, 200, 160, 120);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    // The request for 340,200 stays on its way, as host moves are still late. The report of 50,60
    // that follows matches no place asked for, so it has to win over the pending one.
    PlatSetWindowPos(w, nullptr, 340, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sdl(w, AutoSdlKind::Moved, 50, 60);
    PlatRect r;
    PlatGetWindowRect(w, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
}

TEST_F(WindowsTest, TheHostsCloseButtonAsksTheWindow)
{
    bool refuse = true;
    // Answering WM_CLOSE keeps it from the default handling, which would destroy the window. The
    // flag is held by reference, so the same hook refuses the first request and lets the second
    // pass.
    SetAnswer([&](PlatWindow*, uint32_t m, uintptr_t, intptr_t, intptr_t* r) {
        if (m == WM_CLOSE && refuse) {
            *r = 0;
            return true;
        }
        return false;
    });
    PlatWindow* w = MakeWindow(WS_POPUP | WS_CAPTION, 0, 0, 100, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    Log().clear();
    Sdl(w, AutoSdlKind::Close);
    // The host's button takes the same way as a system menu command: WM_SYSCOMMAND with SC_CLOSE
    // comes first and leads to WM_CLOSE. The missing WM_DESTROY shows that the refusal held.
    EXPECT_EQ(Codes(Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY})), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_EQ(Only({WM_SYSCOMMAND})[0].wParam, SC_CLOSE);
    EXPECT_TRUE(PlatIsWindow(w));
    refuse = false;
    Log().clear();
    Sdl(w, AutoSdlKind::Close);
    EXPECT_EQ(Codes(Only({WM_CLOSE, WM_DESTROY})), (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(PlatIsWindow(w));
}

TEST_F(WindowsTest, TheHostsFocusChangesActivateAndDeactivateTheProgram)
{
    PlatWindow* a = MakeWindow(WS_POPUP, 0, 0, 100, 100);
    PlatWindow* b = MakeWindow(WS_POPUP, 200, 0, 100, 100);
    // The order of showing matters: the window shown last is the active one when the host takes
    // the focus away.
    PlatShowWindow(b, SW_SHOW);
    PlatShowWindow(a, SW_SHOW);
    Pump();
    Log().clear();
    Sdl(a, AutoSdlKind::FocusLost);
    std::vector<Logged> toA;
    for (const Logged& l : Only({WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP}))
        if (l.window == a)
            toA.push_back(l);
    // When the whole program loses the focus, WM_KILLFOCUS comes first and WM_ACTIVATEAPP last.
    // This differs from activation passing between two windows of the program, where WM_KILLFOCUS
    // follows the activation messages.
    EXPECT_EQ(Codes(toA), (std::vector<uint32_t>{WM_KILLFOCUS, WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP}));
    // The wParam of WM_ACTIVATEAPP is 0 when the program is deactivated and 1 when it is
    // activated, as checked again below.
    EXPECT_EQ(toA.back().wParam, 0u);
    EXPECT_EQ(Only({WM_ACTIVATEAPP}).size(), 2u);  // every window hears it
    EXPECT_EQ(PlatGetForegroundWindow(), nullptr);
    EXPECT_EQ(PlatGetFocus(), nullptr);

    Log().clear();
    Sdl(b, AutoSdlKind::FocusGained);
    EXPECT_EQ(PlatGetForegroundWindow(), b);
    EXPECT_EQ(PlatGetFocus(), b);
    EXPECT_EQ(Only({WM_ACTIVATEAPP}).size(), 2u);
    EXPECT_EQ(Only({WM_ACTIVATEAPP})[0].wParam, 1u);

    // Focus passing between two windows of the program in one batch is no
    // change of the application's state.
    Log().clear();
    // Both events are queued before a single pump. Handled in separate passes, the loss alone
    // would deactivate the program, as it did above; together they only move the focus.
    AutoSdlEvent lost;
    lost.kind = AutoSdlKind::FocusLost;
    lost.window = PlatWindowNumber(b);
    AutoSdlEvent gained;
    gained.kind = AutoSdlKind::FocusGained;
    gained.window = PlatWindowNumber(a);
    ASSERT_TRUE(AutoSdlPush(lost));
    ASSERT_TRUE(AutoSdlPush(gained));
    Pump();
    EXPECT_TRUE(Only({WM_ACTIVATEAPP}).empty());
    EXPECT_EQ(PlatGetFocus(), a);
}

TEST_F(WindowsTest, TheScreenSaverRunsOnlyWhenTheActiveWindowLetsItsRequestThrough)
{
    bool refuse = true;
    SetAnswer([&](PlatWindow*, uint32_t m, uintptr_t wp, intptr_t, intptr_t* r) {
        // The low four bits of a WM_SYSCOMMAND wParam are used by the system itself, so they are
        // masked off before comparing with the command.
        if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_SCREENSAVE && refuse) {
            *r = 1;
            return true;
        }
        return false;
    });
    AutoClockSet(5000000);
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 100, 100);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    EXPECT_FALSE(AutoScreenSaverAllowed());
    // The clock is set by hand and has not moved, so the earlier refusal still stands although the
    // window would now agree. Only the advance of 1000000 microseconds makes the next pump ask
    // again.
    refuse = false;
    Pump();
    EXPECT_FALSE(AutoScreenSaverAllowed());  // asked again only after a second
    AutoClockAdvance(1000000);
    Pump();
    EXPECT_TRUE(AutoScreenSaverAllowed());
}

TEST_F(WindowsTest, AnInvalidAreaIsPaintedOnceWhenNothingElseWaits)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 100, 80);
    PlatShowWindow(w, SW_SHOW);
    // The painting due from showing the window is done first, so that the count below belongs to
    // the two rectangles alone.
    Pump();
    Log().clear();
    PlatRect a{10, 10, 20, 20}, b{30, 5, 40, 15};
    PlatInvalidateRect(w, &a, false);
    PlatInvalidateRect(w, &b, false);
    PlatRect u;
    // The update area is one rectangle around both: the smaller left and top, 10 and 5, and the
    // larger right and bottom, 40 and 20. It also covers ground that neither was given.
    ASSERT_TRUE(PlatGetUpdateRect(w, &u));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 5);
    EXPECT_EQ(u.right, 40);
    EXPECT_EQ(u.bottom, 20);
    Pump();
    // Two invalidations are answered by one WM_PAINT, and afterwards no update area is left, so
    // further pumps have nothing to paint.
    EXPECT_EQ(Only({WM_PAINT}).size(), 1u);
    EXPECT_FALSE(PlatGetUpdateRect(w, &u));
}

TEST_F(WindowsTest, PostedQuitEndsThePassAfterPostedMessages)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    PlatPostMessage(w, WM_USER + 1, 7, 8);
    PlatPostQuitMessage(3);
    PlatMsg m;
    // Each peek takes its message off the queue, or the second would return the first message
    // again. The quit comes after the posted message and carries the exit code, 3, in wParam.
    ASSERT_TRUE(PlatPeekMessage(&m));
    EXPECT_EQ(m.message, WM_USER + 1);
    EXPECT_EQ(m.wParam, 7u);
    ASSERT_TRUE(PlatPeekMessage(&m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

// Under the dummy driver the wait sleeps instead of polling SDL: it must
// still end when input arrives, from whatever thread, and when its time is up.
TEST_F(WindowsTest, AWaitEndsWithInputFromAnyThreadOrItsTime)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    PlatShowWindow(w, SW_SHOW);
    Pump();
    using Clock = std::chrono::steady_clock;
    // Measures real time with a clock that never goes back, independent of the clock set by the
    // Auto functions, and hands out the wait's own result beside the time.
    auto waited = [](uint32_t ms, bool* result) {
        const auto start = Clock::now();
        *result = PlatWaitMessage(ms);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    bool result = true;
    // The wait is asked for 60 ms and must last at least 55, which leaves room for rounding. A
    // false result means that the time ran out without input.
    EXPECT_GE(waited(60, &result), 55);
    EXPECT_FALSE(result);

    // The delay gives the main thread time to be inside the wait, so that the push has to wake it
    // and is not simply found on entry.
    std::thread pusher([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        AutoSdlEvent e;
        e.kind = AutoSdlKind::KeyDown;
        e.window = PlatWindowNumber(w);
        e.key = "A";
        AutoSdlPush(e);
    });
    // The limit is 20 seconds, so returning in under 10 proves that the input ended the wait, with
    // ample room for a slow machine.
    EXPECT_LT(waited(20000, &result), 10000);
    pusher.join();
    EXPECT_TRUE(result);
    // The wait only reports that input is there; the event must still be queued for this pump to
    // turn into one WM_KEYDOWN.
    Pump();
    EXPECT_EQ(Only({WM_KEYDOWN}).size(), 1u);

    // Here the message is posted before the wait begins, so the wait has to notice what is already
    // queued and not just new arrivals.
    PlatPostMessage(w, WM_USER, 0, 0);
    EXPECT_LT(waited(20000, &result), 10000);
    EXPECT_TRUE(result);
    Pump();
}

}  // namespace

namespace {

TEST_F(WindowsTest, ScrollBarsTurnClicksAndThumbDragsIntoScrollMessages)
{
    PlatWindow* w = MakeWindow(WS_POPUP, 0, 0, 100, 116);
    PlatShowWindow(w, SW_SHOW);
    PlatShowScrollBar(w, SB_VERT, true);
    PlatSetScrollRange(w, SB_VERT, 0, 50, true);
    PlatRect c;
    PlatGetClientRect(w, &c);
    // The bar takes 16 pixels from the client area, 100-16=84, so x 92 in the events below lies in
    // the middle of the bar.
    EXPECT_EQ(c.Width(), 84);
    Pump();
    // The bar is 116 high: arrows of 16 at both ends, a thumb of 16 and 68
    // pixels of track for 50 positions.
    struct Case {
        int y;  // pointer, along the bar
        uint32_t code;
    };
    // At position 0 the thumb covers 16 to 32. So 8 hits the upper arrow, 108 the lower one, which
    // starts at 100, and 60 the track below the thumb, which pages down. No one sets a position in
    // answer, so the thumb stays at the top for all three.
    const Case clicks[] = {{8, SB_LINEUP}, {108, SB_LINEDOWN}, {60, SB_PAGEDOWN}};
    for (const Case& k : clicks) {
        Log().clear();
        Sdl(w, AutoSdlKind::MouseDown, 92, k.y);
        Sdl(w, AutoSdlKind::MouseUp, 92, k.y);
        std::vector<Logged> got = Only({WM_VSCROLL});
        ASSERT_EQ(got.size(), 2u) << k.y;
        // The low word of wParam is the scroll code; for thumb messages the high word adds the
        // position. Each click ends with SB_ENDSCROLL on release.
        EXPECT_EQ(LoWord(got[0].wParam), k.code) << k.y;
        EXPECT_EQ(LoWord(got[1].wParam), SB_ENDSCROLL);
        AutoClockAdvance(1000000);  // no double clicks
    }
    // Dragging the thumb from the top to the end of the track.
    Log().clear();
    AutoClockAdvance(1000000);
    // The press at 20 is on the thumb. Moving 34 of the 68 track pixels gives 34*50/68=25; moving
    // 200 runs past the end and is held at 50. The release reports the final position once more
    // before SB_ENDSCROLL.
    Sdl(w, AutoSdlKind::MouseDown, 92, 20);
    Sdl(w, AutoSdlKind::MouseMove, 92, 20 + 34);
    Sdl(w, AutoSdlKind::MouseMove, 92, 20 + 200);
    Sdl(w, AutoSdlKind::MouseUp, 92, 20 + 200);
    std::vector<Logged> got = Only({WM_VSCROLL});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(LoWord(got[0].wParam), SB_THUMBTRACK);
    EXPECT_EQ(HiWord(got[0].wParam), 25);
    EXPECT_EQ(LoWord(got[1].wParam), SB_THUMBTRACK);
    EXPECT_EQ(HiWord(got[1].wParam), 50);
    EXPECT_EQ(LoWord(got[2].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(HiWord(got[2].wParam), 50);
    EXPECT_EQ(LoWord(got[3].wParam), SB_ENDSCROLL);
    // The window decides the position; the bar shows what it is told.
    EXPECT_EQ(PlatSetScrollPos(w, SB_VERT, 70, true), 0);
    EXPECT_EQ(PlatGetScrollPos(w, SB_VERT), 50);
}

}  // namespace

namespace {

TEST_F(WindowsTest, AHandleOfADestroyedWindowStaysDeadWhenItsPlaceIsTaken)
{
    // This window keeps the focus throughout, so the loop over dead handles can tell whether any
    // of them disturbs it.
    PlatWindow* kept = MakeWindow(WS_POPUP, 0, 0, 50, 50);
    PlatShowWindow(kept, SW_SHOW);
    PlatWindow* stale = PlatCreateWindow(0, "WinsysTest", "gone", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, nullptr);
    ASSERT_TRUE(stale);
    ASSERT_TRUE(PlatDestroyWindow(stale));
    // Many windows come and go in the places the first one left.
    std::vector<PlatWindow*> seen;
    for (int i = 0; i < 300; ++i) {
        PlatWindow* w = PlatCreateWindow(0, "WinsysTest", "churn", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, nullptr);
        ASSERT_TRUE(w);
        EXPECT_NE(w, stale);
        seen.push_back(w);
        // Two of every three windows are destroyed at once and the third stays, so 100 remain
        // alive. New windows thus find both freed and occupied places, and none may be given the
        // stale handle again.
        if (i % 3 != 2)
            PlatDestroyWindow(w);
    }
    PlatWindow* live = MakeWindow(WS_POPUP, 0, 0, 40, 40);
    ASSERT_TRUE(PlatIsWindow(live));
    // The oldest handle and the first two of the churn are all dead by now, after many windows
    // have been made since. Calls on them must fail quietly, and a message sent to them must reach
    // no window, including one that took their place.
    for (PlatWindow* h : {stale, seen[0], seen[1]}) {
        EXPECT_FALSE(PlatIsWindow(h));
        EXPECT_FALSE(PlatSetWindowText(h, "x"));
        EXPECT_FALSE(PlatPostMessage(h, WM_USER, 0, 0));
        Log().clear();
        EXPECT_EQ(PlatSendMessage(h, WM_USER, 0, 0), 0);
        EXPECT_TRUE(Log().empty());
        // A dead handle neither takes the focus nor takes it away.
        EXPECT_EQ(PlatSetFocus(h), nullptr);
        EXPECT_EQ(PlatGetFocus(), kept);
        EXPECT_EQ(PlatGetDC(h), nullptr);
    }
    // Indexes 2, 5, 8 and so on are the windows left alive above. Their handles must still work
    // after all the reuse around them, and this also removes them.
    for (size_t i = 2; i < seen.size(); i += 3)
        EXPECT_TRUE(PlatDestroyWindow(seen[i]));
}

// A window made with a parent is owned by it: it stays in front of its
// owner whichever of them is activated, and others still go in front of
// both.
TEST_F(WindowsTest, AnOwnedWindowStaysInFrontOfItsOwner)
{
    PlatWindow* owner = MakeWindow(WS_POPUP, 0, 0, 300, 300);
    PlatWindow* owned = PlatCreateWindow(0, "WinsysTest", "owned", WS_POPUP, 50, 50, 100, 100, owner, nullptr, nullptr);
    ASSERT_TRUE(owned);
    // This window was made by calling PlatCreateWindow directly in order to name an owner, so it
    // is added by hand to the fixture's list.
    made.push_back(owned);
    PlatWindow* other = MakeWindow(WS_POPUP, 0, 0, 300, 300);
    for (PlatWindow* w : {owner, owned, other})
        PlatShowWindow(w, SW_SHOW);
    PlatPoint pointer{0, 0};
    PlatGetCursorPos(&pointer);
    // A point inside all three that is not the pointer's.
    const PlatPoint inside{pointer.x == 60 ? 61 : 60, 60};
    // Activating the owner raises it, yet the owned window, which covers 50 to 150 on both axes,
    // must still be found at the point.
    PlatSetFocus(owner);
    EXPECT_EQ(PlatWindowFromPoint(inside), owned);
    PlatSetFocus(other);
    EXPECT_EQ(PlatWindowFromPoint(inside), other);
    // Raising the owner has to bring the owned window along. If only the owner moved up, it would
    // itself be found at the point, with the owned window left behind the other one.
    PlatSetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(PlatWindowFromPoint(inside), owned);
    PlatSetFocus(owned);
    EXPECT_EQ(PlatWindowFromPoint(inside), owned);
}

}  // namespace
