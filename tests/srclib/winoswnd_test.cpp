// The display and its OS windows on the platform's windows (SDL's dummy
// driver): the window procedure's events, placement, focus, modality,
// presenting through the logical palette, menus, cursors and resources.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/resource.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "srclib/files/file.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/memdc.h"
#include "srclib/win/desktop.h"
#include "srclib/win/wheel.h"
#include "srclib/win/winoswnd.h"
#include "support/sandbox.h"

namespace {

// The parts of a processed message that the tests compare. In the expected lists of the message
// table the sender stays 0, because the loop there checks it against the window itself.
struct Event {
    u32 code;
    uintptr_t p1, p2;
    uintptr_t sender;
};

// One log for the whole process, since the queue's hook is a plain function with no place to carry
// a test object. It outlives each test, so SetUp and TearDown both empty it.
std::vector<Event>& Events()
{
    static std::vector<Event> e;
    return e;
}

// Called with the event as it is processed; may answer it.
u32 (*g_onEvent)(TMessage*, uintptr_t*) = nullptr;

// Queue hook behind every event check here. The event is logged before g_onEvent may answer it, so
// an event that a callback stops still shows in the log. A callback returns 1 to let processing go
// on; the close test sets *result and returns 0 to give its own answer.
u32 RecordEvents(TMessage* m, uintptr_t* result)
{
    // Messages of other classes and the idle event are left out; otherwise the exact lists of
    // codes would change with the number of pump passes.
    if ((m->wClass == MSGCLASS_DISPLAY || m->wClass == MSGCLASS_OSWINDOW) && m->dwCode != EV_IDLE)
        Events().push_back(Event{m->dwCode, m->dwParam1, m->dwParam2, m->dwSender});
    return g_onEvent ? g_onEvent(m, result) : 1;
}

// Messages carry windows, menus and records as integers, so pointers take this form both when
// passed in and when compared.
uintptr_t Id(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Gives each test a fresh queue and display with the recording hook in place. Windows from Make
// belong to the display and go with it, so tests hold them as plain pointers and do not delete
// them.
class WinDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Run at both ends of a test, because tests push host input, set the clock and switch
        // display modes, and that state lives outside the fixture.
        AutoReset();
        Events().clear();
        g_onEvent = nullptr;
        // The test of dropped mouse moves depends on the 100: the 50 messages it posts are exactly
        // half of it. Change one and the other must follow.
        queue = new CDesktopQueue(100, 10);
        // Hooked in before the display exists, so that nothing told while windows are being
        // created can be missed.
        queue->AddHook(RecordEvents, 0);
        term = CreateWinTerminal(queue);
        // A failed ASSERT in SetUp keeps the test body from running, so tests may use term without
        // checking it; TearDown still runs.
        ASSERT_TRUE(term);
        screenW = PlatGetSystemMetrics(SM_CXSCREEN);
        screenH = PlatGetSystemMetrics(SM_CYSCREEN);
    }
    void TearDown() override
    {
        // Cleared before the display goes, so events told during its destruction do not reach a
        // callback whose test is over.
        g_onEvent = nullptr;
        // The display was created on this queue and must go first. When a test has already reset
        // term, this does nothing.
        term.reset();
        delete queue;
        Events().clear();
        AutoReset();
    }

    // A window whose drawing area is w x h, placed at (x, y), created.
    CWinOSWindow* Make(bool fullScreen, u32 style, i16 x, i16 y, i16 w, i16 h, const char* menu = nullptr)
    {
        // The terminal hands out the base type; the cast gives tests access to the fields of the
        // Windows implementation, such as m_hWnd and m_rcDrawing.
        CWinOSWindow* win = static_cast<CWinOSWindow*>(term->CreateWindow());
        EXPECT_TRUE(win);
        // Mode, style, menu and placement are all set before Create, so that the system window is
        // made from them. Setting them later would test a change to a standing window instead.
        win->m_bFullScreen = fullScreen ? 1 : 0;
        win->SetProperty(OSPROP_STYLE, style);
        if (menu)
            win->SetProperty(OSPROP_MENUNAME, reinterpret_cast<uintptr_t>(menu));
        // The rectangle names the drawing area, not the outer window: a window with a menu strip
        // ends up with its outer top edge above y.
        TRect r;
        SetRectWH(&r, x, y, w, h);
        win->SetPlacement(&r, true);
        EXPECT_EQ(win->Create(), ERR_NOERR);
        return win;
    }
    // Runs the display's loop a fixed number of steps, so a test cannot hang waiting for input.
    // The result of each step is dropped; a test about quitting has to call term->Pump itself.
    void Pump(int passes = 2)
    {
        for (int i = 0; i < passes; ++i)
            term->Pump();
    }
    // The event codes in the order they were processed. Sender 0 takes in every window, which is
    // unambiguous because no window object has address 0.
    std::vector<u32> Codes(uintptr_t sender = 0)
    {
        std::vector<u32> out;
        for (const Event& e : Events())
            if (!sender || e.sender == sender)
                out.push_back(e.code);
        return out;
    }
    // Returns copies, so a result stays valid after the log is cleared or grows. Counts run from
    // the last clear, not from the last call.
    std::vector<Event> Only(u32 code)
    {
        std::vector<Event> out;
        for (const Event& e : Events())
            if (e.code == code)
                out.push_back(e);
        return out;
    }
    // Queues one input event as the host would send it; nothing reaches the window before the next
    // Pump. The point counts from the system window's corner, menu strip included, so tests on a
    // full-screen window add the drawing area's offset themselves. Being void, it may use ASSERT,
    // but a failure leaves just this helper and not the test.
    void Sdl(CWinOSWindow* w, AutoSdlKind kind, int x = 0, int y = 0, int clicks = 1, const char* key = "")
    {
        AutoSdlEvent e;
        e.kind = kind;
        e.window = PlatWindowNumber(w->m_hWnd);
        e.x = x;
        e.y = y;
        e.clicks = clicks;
        e.key = key;
        ASSERT_TRUE(AutoSdlPush(e));
    }
    // The presented colour at a point of the window's drawing area.
    uint32_t Shown(CWinOSWindow* w, int x, int y)
    {
        // Without a picture the answer is 0xFFFFFFFF. Colours here are 0xRRGGBB with a zero top
        // byte, so that value equals no expected colour and an equality check fails.
        AutoWindowPicture pic;
        if (!AutoGetWindowPicture(PlatWindowNumber(w->m_hWnd), &pic))
            return 0xFFFFFFFF;
        // Two offsets lie between a drawing-area point and the picture: the client area within the
        // window, and the drawing area within the client area, which is not zero where a
        // full-screen window centres it.
        int px = pic.clientX + w->m_rcDrawing.left + x, py = pic.clientY + w->m_rcDrawing.top + y;
        return pic.pixels[static_cast<size_t>(py) * pic.width + px];
    }

    // Owned by the fixture through a plain pointer and deleted in TearDown, after the display that
    // uses it.
    CDesktopQueue* queue = nullptr;
    // Held by a smart pointer so that a test can destroy the display early and check that this
    // works.
    std::unique_ptr<CWinTerminal> term;
    int screenW = 0, screenH = 0;
};

// A palette in which every index has its own colour, since red equals the index: a pixel shown
// through the wrong entry cannot pass by chance. The caller deletes it.
CPalette* Ramp()
{
    CPalette* p = new CPalette;
    p->SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        // The record's order is blue, green, red, reserved. Entry 200 gets blue 55, green 100 and
        // red 200.
        TColorRec c{u8(255 - i), u8(i / 2), u8(i), 0};
        p->SetEntry(i, &c);
    }
    return p;
}
// The colour of Ramp's entry i as the window picture gives it; must be kept in step with Ramp. For
// 200 it is 200, 100, 55, or 0xC86437.
uint32_t RampRgb(u32 i) { return (i << 16) | ((i / 2) << 8) | (255 - i); }

// ---- The window procedure ----------------------------------------------------

TEST_F(WinDisplay, EachMessageBecomesItsEngineEvent)
{
    // The second window serves as the other party in the focus messages. It is made first, so that
    // the window under test is the last one created and activated.
    CWinOSWindow* other = Make(false, WS_POPUP, 0, 0, 10, 10);
    CWinOSWindow* w = Make(true, WS_POPUP, 0, 0, 640, 480);
    Pump();
    // Mouse messages carry client points while events carry drawing-area points. These offsets are
    // added on the way in and must be gone on the way out.
    const i16 dl = w->m_rcDrawing.left, dt = w->m_rcDrawing.top;
    ASSERT_EQ(dl, (screenW - 640) / 2);
    struct Case {
        const char* name;
        u32 message;
        uintptr_t wParam;
        intptr_t lParam;
        std::vector<Event> events;  // sender left out
    };
    // A focus message names the other window in wParam. When that is the window itself, no focus
    // has really moved and no event is expected.
    const uintptr_t self = Id(w->m_hWnd), them = Id(other->m_hWnd);
    // Key events pack the key code in the high word and its character in the low word: number pad
    // 7 is code 0x67 with '7', while F10 has no character and leaves 0. Mouse events pack a signed
    // point, so a press at (dl - 2, dt - 4) arrives as (-2, -4). An empty list means the message
    // must stay silent.
    const Case cases[] = {
        {"move", WM_MOVE, 0, 0, {{EV_PLACEMENT, 0, 0, 0}}},
        {"activate", WM_ACTIVATE, WA_ACTIVE, 0, {{EV_ACTIVATE, 0, 0, 0}}},
        {"activate by click", WM_ACTIVATE, WA_CLICKACTIVE, 0, {{EV_ACTIVATE, 0, 0, 0}}},
        {"deactivate", WM_ACTIVATE, WA_INACTIVE, 0, {{EV_DEACTIVATE, 0, 0, 0}}},
        {"focus from another window", WM_SETFOCUS, them, 0, {{EV_SETFOCUS, 0, 0, 0}}},
        {"focus from itself", WM_SETFOCUS, self, 0, {}},
        {"focus lost", WM_KILLFOCUS, 0, 0, {{EV_KILLFOCUS, 0, 0, 0}}},
        {"focus lost to itself", WM_KILLFOCUS, self, 0, {}},
        {"close", WM_CLOSE, 0, 0, {{EV_CLOSE, 0, 0, 0}}},
        {"display", WM_DISPLAYCHANGE, 8, PackPointParam(640, 480), {{EV_DISPLAYCHANGE, 0, 0, 0}}},
        {"letter", WM_KEYDOWN, 'A', 0, {{EV_KEYDOWN, ('A' << 16) | 'A', 0, 0}}},
        {"number pad", WM_KEYDOWN, VK_NUMPAD0 + 7, 0, {{EV_KEYDOWN, (0x67u << 16) | '7', 0, 0}}},
        {"system key up", WM_SYSKEYUP, VK_F10, 0, {{EV_KEYUP, VK_F10 << 16, 0, 0}}},
        {"enter up", WM_KEYUP, VK_RETURN, 0, {{EV_KEYUP, (VK_RETURN << 16) | 13, 0, 0}}},
        {"character", WM_CHAR, 26, 0, {{EV_CHAR, 26, 0, 0}}},
        {"command", WM_COMMAND, MakeLong(1234, 1), 0, {{EV_COMMAND, 1234, 0, 0}}},
        {"pointer", WM_MOUSEMOVE, 0, PackPointParam(dl + 10, dt + 20), {{EV_MOUSEMOVE, PackPoint(10, 20), 0, 0}}},
        {"left down", WM_LBUTTONDOWN, 0, PackPointParam(dl - 2, dt - 4), {{EV_LBUTTONDOWN, PackPoint(-2, -4), 0, 0}}},
        {"left up", WM_LBUTTONUP, 0, PackPointParam(dl, dt), {{EV_LBUTTONUP, 0, 0, 0}}},
        {"left double", WM_LBUTTONDBLCLK, 0, PackPointParam(dl + 1, dt), {{EV_LBUTTONDBLCLK, PackPoint(1, 0), 0, 0}}},
        {"right down", WM_RBUTTONDOWN, 0, PackPointParam(dl, dt + 1), {{EV_RBUTTONDOWN, PackPoint(0, 1), 0, 0}}},
        {"right up", WM_RBUTTONUP, 0, PackPointParam(dl, dt), {{EV_RBUTTONUP, 0, 0, 0}}},
        {"right double", WM_RBUTTONDBLCLK, 0, PackPointParam(dl, dt), {{EV_RBUTTONDBLCLK, 0, 0, 0}}},
        // The wheel comes at the pointer's place on the screen, a notch
        // 120; a finer step is a notch too.
        {"wheel away", WM_MOUSEWHEEL, MakeLong(0, 120), PackPointParam(dl + 10, dt + 20),
         {{EV_WHEELUP, PackPoint(10, 20), 0, 0}}},
        {"wheel towards by two", WM_MOUSEWHEEL, MakeLong(0, static_cast<u16>(-240)), PackPointParam(dl, dt + 3),
         {{EV_WHEELDOWN, PackPoint(0, 3), 0, 0}, {EV_WHEELDOWN, PackPoint(0, 3), 0, 0}}},
        {"wheel a little", WM_MOUSEWHEEL, MakeLong(0, 30), PackPointParam(dl, dt), {{EV_WHEELUP, 0, 0, 0}}},
        {"application leaves", WM_ACTIVATEAPP, 0, 0, {{EV_APPDEACTIVATE, 0, 0, 0}}},
        {"application returns", WM_ACTIVATEAPP, 1, 0, {{EV_APPACTIVATE, 0, 0, 0}}},
        {"frame", WM_NCACTIVATE, 0, 0, {}},
        {"background", WM_ERASEBKGND, 0, 0, {}},
        {"anything else", WM_USER + 5, 1, 2, {}},
    };
    for (const Case& c : cases) {
        Events().clear();
        // Sending runs the window procedure at once, so the events are checked without a Pump in
        // between.
        PlatSendMessage(w->m_hWnd, c.message, c.wParam, c.lParam);
        // Must be an ASSERT: the loop below indexes the log by the expected count and would read
        // past its end if fewer events came.
        ASSERT_EQ(Events().size(), c.events.size()) << c.name;
        for (size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_EQ(Events()[i].code, c.events[i].code) << c.name;
            EXPECT_EQ(Events()[i].p1, c.events[i].p1) << c.name;
            EXPECT_EQ(Events()[i].p2, c.events[i].p2) << c.name;
            EXPECT_EQ(Events()[i].sender, Id(w)) << c.name;
        }
        // The display keeps its own flag of whether the program is active, and it has to follow
        // the message. The table leaves before it returns, so the flag is set again at the end.
        if (c.message == WM_ACTIVATEAPP) {
            EXPECT_EQ(term->m_bAppActive, c.wParam ? 1u : 0u);
        }
    }
    // A close nobody allowed leaves the window standing.
    EXPECT_TRUE(PlatIsWindow(w->m_hWnd));
}

TEST_F(WinDisplay, ModifierBitsAreTheKeyStateOfTheMessage)
{
    CWinOSWindow* w = Make(true, WS_POPUP, 0, 0, 64, 48);
    Pump();
    Events().clear();
    // The keys are nested: Ctrl and Shift go down before Z and come up after it, so every event
    // has a known set of held keys.
    Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Left Ctrl");
    Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Left Shift");
    Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Z");
    Sdl(w, AutoSdlKind::KeyUp, 0, 0, 1, "Z");
    Sdl(w, AutoSdlKind::KeyUp, 0, 0, 1, "Left Shift");
    Sdl(w, AutoSdlKind::KeyUp, 0, 0, 1, "Left Ctrl");
    Pump();
    // Ctrl turns Z into control character 26, the letter's place in the alphabet, and Shift does
    // not alter that. The two modifier keys give no character, hence a single event.
    std::vector<Event> chars = Only(EV_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].p1, 26u);  // Ctrl+Z
    EXPECT_EQ(chars[0].p2, KEYMOD_CTRL | KEYMOD_SHIFT);
    std::vector<Event> downs = Only(EV_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    // The key event keeps the plain letter in its low word even with Ctrl held; just the character
    // event carries the 26.
    EXPECT_EQ(downs[2].p1, ('Z' << 16) | 'Z');
    EXPECT_EQ(downs[0].p2, KEYMOD_CTRL);  // the key's own press already counts
    std::vector<Event> ups = Only(EV_KEYUP);
    ASSERT_EQ(ups.size(), 3u);
    // The last release is Ctrl's. Its own bit is already off in the event, just as its press
    // already counted.
    EXPECT_EQ(ups[2].p2, 0u);
}

TEST_F(WinDisplay, MenuOpeningIsToldOnceUntilTheMenuCloses)
{
    CWinOSWindow* w = Make(true, WS_POPUP, 0, 0, 64, 48);
    Events().clear();
    // Not a real menu: nothing that handles WM_MENUSELECT may follow this pointer.
    PlatMenu* any = reinterpret_cast<PlatMenu*>(0x10);
    // The low word is the item and the high word its flags. Opening a pop-up comes first, then a
    // plain item is highlighted; together they may give one event.
    PlatSendMessage(w->m_hWnd, WM_MENUSELECT, MakeLong(0, MF_POPUP | MF_HILITE), Id(any));
    PlatSendMessage(w->m_hWnd, WM_MENUSELECT, MakeLong(101, MF_HILITE), Id(any));
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_MENUOPEN}));
    // Flags of 0xFFFF with no menu are the system's sign that the menu has closed. This must
    // re-arm the event, so that the next selection is told again.
    PlatSendMessage(w->m_hWnd, WM_MENUSELECT, MakeLong(0, 0xFFFF), 0);
    PlatSendMessage(w->m_hWnd, WM_MENUSELECT, MakeLong(1, MF_POPUP | MF_HILITE), Id(any));
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_MENUOPEN, EV_MENUOPEN}));
    PlatSendMessage(w->m_hWnd, WM_MENUSELECT, MakeLong(0, 0xFFFF), 0);
}

TEST_F(WinDisplay, SystemCommandsAreRefusedByModeAndByTheKeepAwakeFlag)
{
    // The first number is the depth: 0 for an item of the strip, 1 for an entry in the pop-up of
    // the strip item before it. The third is the command number.
    const PlatMenuItemDef items[] = {{0, "&File", 0, 0}, {1, "&Open", 7, 0}};
    ASSERT_TRUE(PlatRegisterMenu("CmdMenu", items, 2));
    CWinOSWindow* w = Make(false, 0x00CA0000, 100, 100, 200, 100, "CmdMenu");
    Pump();
    struct Case {
        u32 fullScreen;
        u32 keepAwake;
        uintptr_t command;
        intptr_t result;
        bool menuOpens;
    };
    // A refused menu command and an accepted one both return 0, so menuOpens has to tell them
    // apart. The saver and monitor commands return 1 when refused. SC_KEYMENU has to match exactly
    // to be refused, whereas SC_MONITORPOWER is refused with extra low bits set as well.
    const Case cases[] = {
        {0, 0, SC_KEYMENU, 0, true},       // a window in a window: the menu opens
        {1, 0, SC_KEYMENU, 0, false},      // full screen: refused
        {1, 0, SC_KEYMENU + 1, 0, true},   // only the exact command is refused
        {0, 0, SC_SCREENSAVE, 0, false},   // passed to the system
        {0, 1, SC_SCREENSAVE, 1, false},   // refused while the display is kept awake
        {0, 1, SC_MONITORPOWER + 2, 1, false},
        {1, 1, SC_SCREENSAVE, 1, false},
    };
    for (const Case& c : cases) {
        // Only the flag changes, not the standing window: the decision is taken from the flag when
        // the command arrives, so one window serves every case.
        w->m_bFullScreen = c.fullScreen;
        term->Control(OSCTL_KEEPAWAKE, c.keepAwake);
        Events().clear();
        // For the menu command the last parameter is the letter typed, here the one that picks
        // &File.
        intptr_t r = PlatSendMessage(w->m_hWnd, WM_SYSCOMMAND, c.command, 'f');
        EXPECT_EQ(r, c.result) << std::hex << c.command << " full " << c.fullScreen;
        EXPECT_EQ(!Only(EV_MENUOPEN).empty(), c.menuOpens) << std::hex << c.command << " full " << c.fullScreen;
        // Two presses leave any menu the command opened, so that the next case starts without one.
        // Where none opened they find nothing to close.
        Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Escape");
        Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Escape");
        Pump();
    }
    // The platform lets the host's saver run only while the flag is off.
    AutoClockSet(10000000);
    term->Control(OSCTL_KEEPAWAKE, 1);
    Pump();
    EXPECT_FALSE(AutoScreenSaverAllowed());
    term->Control(OSCTL_KEEPAWAKE, 0);
    // Permission is checked after the clock has moved on from the moment the flag was cleared, not
    // right at that moment.
    AutoClockAdvance(2000000);
    Pump();
    EXPECT_TRUE(AutoScreenSaverAllowed());
}

TEST_F(WinDisplay, MouseMovesAreDroppedWhileTheQueueIsHalfFull)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 64, 48);
    Pump();
    TMessage m{};
    m.wKind = MSGKIND_EVENT;
    // No window has this value; it is a tag by which the waiting messages can be cancelled
    // together below.
    m.dwTarget = 0x1234;
    for (int i = 0; i < 50; ++i) {
        // Due far in the future, so the messages stay in the queue and keep it at 50 of 100 places
        // while the move is sent.
        m.dwDueTime = term->GetTime() + 100000;
        ASSERT_EQ(queue->Post(&m), ERR_NOERR);
    }
    Events().clear();
    PlatSendMessage(w->m_hWnd, WM_MOUSEMOVE, 0, PackPointParam(3, 4));
    EXPECT_TRUE(Only(EV_MOUSEMOVE).empty());
    // Cancelled messages go at the compaction the next move triggers.
    queue->CancelTarget(0x1234);
    // The same move as before, now let through: the compaction empties the 50 places before the
    // fill level is judged.
    PlatSendMessage(w->m_hWnd, WM_MOUSEMOVE, 0, PackPointParam(3, 4));
    EXPECT_EQ(Only(EV_MOUSEMOVE).size(), 1u);
    // State 1 means the pointer is in the window; 0 means it is not and 2 that the window holds
    // the capture.
    EXPECT_EQ(w->m_wMouseState, 1);
}

TEST_F(WinDisplay, HitTestingMapsTheDialogsCodesAndIgnoresWindowsUnderAModalOne)
{
    CWinOSWindow* a = Make(false, WS_POPUP, 100, 100, 200, 100);
    CWinOSWindow* b = Make(false, WS_POPUP, 400, 100, 200, 100);
    Pump();
    // Static because the hit-test callback is a plain function pointer, so its lambda can capture
    // nothing.
    static i32 s_code;
    static TPoint s_seen;
    a->m_pfnHitTest = [](COSWindow*, const TPoint* pt, uintptr_t) {
        s_seen = *pt;
        return s_code;
    };
    struct Case {
        i32 code;
        intptr_t hit;
    };
    // The codes are bits: 1 left, 2 right, 4 top, 8 bottom, so 5 is 4 + 1, the top left corner.
    // Left with right (3) and top with bottom (12) make no sense and count as client area. 21 is a
    // value of its own for the caption.
    const Case cases[] = {{0, HTCLIENT},     {1, HTLEFT},       {2, HTRIGHT},        {4, HTTOP},
                          {5, HTTOPLEFT},    {6, HTTOPRIGHT},   {8, HTBOTTOM},       {9, HTBOTTOMLEFT},
                          {10, HTBOTTOMRIGHT}, {21, HTCAPTION}, {3, HTCLIENT},       {12, HTCLIENT}};
    for (const Case& c : cases) {
        s_code = c.code;
        EXPECT_EQ(PlatSendMessage(a->m_hWnd, WM_NCHITTEST, 0, PackPointParam(150, 130)), c.hit) << c.code;
    }
    // The message gives a screen point. The window's drawing area starts at (100, 100), so (150,
    // 130) becomes (50, 30).
    EXPECT_EQ(s_seen.x, 50);  // drawing-area coordinates
    EXPECT_EQ(s_seen.y, 30);
    // Removed so that the hit tests below show the effect of the modal window alone.
    a->m_pfnHitTest = nullptr;

    // Making a window modal also moves the focus to it, away from b, which was created last.
    term->SetModalWindow(a);
    EXPECT_EQ(term->GetFocus(), a);
    // The point lies well inside b, so nothing but the modal window explains the answer.
    EXPECT_EQ(PlatSendMessage(b->m_hWnd, WM_NCHITTEST, 0, PackPointParam(450, 130)), HTNOWHERE);
    EXPECT_EQ(PlatSendMessage(a->m_hWnd, WM_NCHITTEST, 0, PackPointParam(150, 130)), HTCLIENT);
    // Clicks on the other window reach nobody; on the modal one they arrive.
    Events().clear();
    Sdl(b, AutoSdlKind::MouseDown, 20, 20);
    Sdl(b, AutoSdlKind::MouseUp, 20, 20);
    Pump();
    EXPECT_TRUE(Only(EV_LBUTTONDOWN).empty());
    EXPECT_TRUE(Only(EV_LBUTTONUP).empty());
    Sdl(a, AutoSdlKind::MouseDown, 20, 30);
    Pump();
    ASSERT_EQ(Only(EV_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Only(EV_LBUTTONDOWN)[0].sender, Id(a));
    EXPECT_EQ(Only(EV_LBUTTONDOWN)[0].p1, PackPoint(20, 30));
    term->SetModalWindow(nullptr);
    Sdl(b, AutoSdlKind::MouseDown, 5, 6);
    Pump();
    // The log was not cleared since the click on a, so b's click is the second entry.
    ASSERT_EQ(Only(EV_LBUTTONDOWN).size(), 2u);
    EXPECT_EQ(Only(EV_LBUTTONDOWN)[1].sender, Id(b));
}

// ---- Placement, focus, leaving -------------------------------------------------

TEST_F(WinDisplay, AFullScreenWindowCoversTheScreenWithItsDrawingAreaCentred)
{
    // Created by hand instead of through Make, because the event told by SetPlacement before
    // Create is part of the test. The full-screen flag is not set either: a new window is expected
    // to be full screen from the start.
    CWinOSWindow* w = static_cast<CWinOSWindow*>(term->CreateWindow());
    ASSERT_TRUE(w);
    TRect r;
    SetRectWH(&r, static_cast<i16>((screenW - 640) / 2), static_cast<i16>((screenH - 480) / 2), 640, 480);
    w->SetProperty(OSPROP_STYLE, WS_POPUP);
    Events().clear();
    w->SetPlacement(&r, true);
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_PLACEMENT}));
    ASSERT_EQ(w->Create(), ERR_NOERR);
    TRect got;
    w->GetRect(&got, false);
    // The rectangle's right and bottom edges are inclusive, so a window over the whole screen ends
    // at the screen size minus 1.
    EXPECT_EQ(got.right, screenW - 1);
    EXPECT_EQ(got.bottom, screenH - 1);
    EXPECT_EQ(w->m_rcDrawing.left, (screenW - 640) / 2);
    EXPECT_EQ(w->m_rcDrawing.top, (screenH - 480) / 2);
    EXPECT_EQ(RectWidth(w->m_rcDrawing), 640);
    // Creation told the placement, then the activation and the focus.
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_PLACEMENT, EV_PLACEMENT, EV_APPACTIVATE, EV_ACTIVATE, EV_SETFOCUS}));

    // The system window changes size: the area moves to stay centred, and
    // nothing is told.
    Events().clear();
    PlatSetWindowPos(w->m_hWnd, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Half of what is left over on each axis: (1000 - 640) / 2 = 180 and (700 - 480) / 2 = 110.
    EXPECT_EQ(w->m_rcDrawing.left, 180);
    EXPECT_EQ(w->m_rcDrawing.top, 110);
    EXPECT_EQ(RectWidth(w->m_rcDrawing), 640);
    EXPECT_TRUE(Only(EV_PLACEMENT).empty());
    // A move always is.
    PlatSetWindowPos(w->m_hWnd, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Only(EV_PLACEMENT).size(), 1u);
}

TEST_F(WinDisplay, ACaptionedWindowIsSizedAroundItsDrawingAreaAndFollowsItsSize)
{
    const PlatMenuItemDef items[] = {{0, "&File", 0, 0}, {1, "E&xit", 9, 0}};
    ASSERT_TRUE(PlatRegisterMenu("ToolMenu", items, 2));
    // The menu was registered as "ToolMenu"; its name is found without regard to case.
    CWinOSWindow* w = Make(false, 0x00CA0000, 192, 144, 640, 480, "toolmenu");
    TRect got;
    w->GetRect(&got, false);
    EXPECT_EQ(got.left, 192);
    // The outer window starts one menu strip above the requested y, so that the drawing area keeps
    // its place and its full height.
    EXPECT_EQ(got.top, 144 - PlatGetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(got.bottom, 144 + 479);
    PlatRect client;
    // The client area leaves out the menu strip, so it matches the requested size exactly and the
    // drawing area starts at its corner.
    PlatGetClientRect(w->m_hWnd, &client);
    EXPECT_EQ(client.Width(), 640);
    EXPECT_EQ(client.Height(), 480);
    EXPECT_EQ(w->m_rcDrawing.left, 0);
    EXPECT_EQ(RectHeight(w->m_rcDrawing), 480);
    uintptr_t menu = 0;
    w->GetProperty(OSPROP_MENU, &menu);
    EXPECT_EQ(menu, Id(PlatGetMenu(w->m_hWnd)));
    EXPECT_NE(menu, 0u);
    Events().clear();
    PlatSetWindowPos(w->m_hWnd, nullptr, 0, 0, 300, 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(RectWidth(w->m_rcDrawing), 300);
    // The strip takes 20 of the 220 rows. Unlike a full-screen window, which keeps its drawing
    // area's size and centres it, this one lets the area follow the window and tells the new
    // placement.
    EXPECT_EQ(RectHeight(w->m_rcDrawing), 200);
    EXPECT_EQ(Only(EV_PLACEMENT).size(), 1u);
}

TEST_F(WinDisplay, FocusMovesBetweenWindowsWithTheirEventsInTheSystemsOrder)
{
    CWinOSWindow* a = Make(false, WS_POPUP, 0, 0, 50, 50);
    CWinOSWindow* b = Make(false, WS_POPUP, 100, 0, 50, 50);
    // Creating a window gives it the focus, so the last one made has it.
    EXPECT_EQ(term->GetFocus(), b);
    Events().clear();
    term->SetFocus(a);
    std::vector<std::pair<uintptr_t, u32>> got;
    for (const Event& e : Events())
        got.push_back({e.sender, e.code});
    // First the activation changes hands, then the keyboard focus, and in each pair the losing
    // window is told before the gaining one.
    std::vector<std::pair<uintptr_t, u32>> want = {
        {Id(b), EV_DEACTIVATE}, {Id(a), EV_ACTIVATE}, {Id(b), EV_KILLFOCUS}, {Id(a), EV_SETFOCUS}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(term->GetFocus(), a);
    Events().clear();
    term->SetFocus(a);  // already there: nothing
    EXPECT_TRUE(Events().empty());

    // The host takes the keyboard away: the program is told it went inactive.
    Pump();
    Events().clear();
    Sdl(a, AutoSdlKind::FocusLost);
    Pump();
    // Here the focus goes before the activation, the reverse of a move between two windows.
    // Filtering by sender checks the order within each window and leaves the order between the
    // windows open.
    EXPECT_EQ(Codes(Id(a)), (std::vector<u32>{EV_KILLFOCUS, EV_DEACTIVATE, EV_APPDEACTIVATE}));
    EXPECT_EQ(Codes(Id(b)), (std::vector<u32>{EV_APPDEACTIVATE}));
    EXPECT_EQ(term->m_bAppActive, 0u);
}

TEST_F(WinDisplay, ThePointerLeavingIsToldOnceByTheIdleStep)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 100, 100);
    Pump();
    Sdl(w, AutoSdlKind::MouseMove, 10, 10);
    Pump();
    // The pointer has to be known inside first; without that there would be nothing to leave.
    EXPECT_EQ(w->m_wMouseState, 1);
    Events().clear();
    Sdl(w, AutoSdlKind::Leave);
    Pump(3);
    // Three passes ran, yet the event came once: telling it sets the state back to 0, which the
    // next check confirms.
    EXPECT_EQ(Only(EV_MOUSELEAVE).size(), 1u);
    EXPECT_EQ(w->m_wMouseState, 0);
    // Capture keeps the window's state apart from the pointer's place.
    term->SetCapture(w);
    EXPECT_EQ(w->m_wMouseState, 2);
    term->SetCapture(nullptr);
    // Giving up the capture sets 1 even here, where the host has already reported the pointer
    // gone.
    EXPECT_EQ(w->m_wMouseState, 1);
}

// The display knows its own windows by their system windows: a window of
// another kind, one not made yet, and a system window of another class that
// holds a display window's address in its word are none of its own, and
// asked of them it does what it does for no window.
TEST_F(WinDisplay, OnlyTheDisplaysOwnWindowsAreTakenForIt)
{
    CWinOSWindow* a = Make(false, WS_POPUP, 0, 0, 50, 50);
    CWinOSWindow* b = Make(false, WS_POPUP, 20, 0, 50, 50);
    // An object of the base class on the same display: it belongs to the terminal but has no
    // Windows part, so treating it as a CWinOSWindow would read fields it does not have.
    auto* plain = new COSWindow(term.get());
    // Never given to Create, so it has the right type but no system window to be recognised by.
    auto* notMade = static_cast<CWinOSWindow*>(term->CreateWindow());
    ASSERT_TRUE(notMade);
    EXPECT_EQ(term->FindWindow(a->m_hWnd), a);
    EXPECT_EQ(term->OwnWindow(b), b);
    for (COSWindow* w : {static_cast<COSWindow*>(plain), static_cast<COSWindow*>(notMade), (COSWindow*)nullptr})
        EXPECT_EQ(term->OwnWindow(w), nullptr);

    PlatRegisterClass("NotTheDisplays", 0, PlatDefWindowProc, 1);
    PlatWindow* other = PlatCreateWindow(0, "NotTheDisplays", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // A real display window's address, a stray number and zero. The lookup must not trust the
    // word, as following the stray number as a pointer would crash.
    for (uintptr_t word : {Id(a), uintptr_t{0x1234560}, uintptr_t{0}}) {
        PlatSetWindowWord(other, 0, word);
        EXPECT_EQ(term->FindWindow(other), nullptr) << word;
    }
    PlatDestroyWindow(other);

    term->SetCapture(a);
    EXPECT_EQ(a->m_wMouseState, 2);
    // A window that is not the display's own counts as none, so the call acts like
    // SetCapture(nullptr).
    term->SetCapture(plain);
    EXPECT_EQ(a->m_wMouseState, 1) << "the capture is given up";
    EXPECT_EQ(PlatGetCapture(), nullptr);
    term->SetFocus(a);
    EXPECT_EQ(term->GetFocus(), a);
    term->SetFocus(notMade);
    // In the same way, focus on a window that was not made ends with no window having it, instead
    // of leaving it with a.
    EXPECT_EQ(term->GetFocus(), nullptr);
    // Behind b, a is under it where they overlap; behind a window of
    // another kind, it goes to the top.
    const TPoint both{30, 10};
    // a covers x from 0 to 49 and b from 20 to 69, so the test point at x = 30 lies in both, and
    // the stacking order alone decides which is found.
    a->SetPos(b, 0);
    EXPECT_EQ(term->WindowAtPoint(&both), b);
    a->SetPos(plain, 0);
    EXPECT_EQ(term->WindowAtPoint(&both), a);
    // Handing these back to the terminal frees them; the one made with new goes the same way as
    // the one from CreateWindow.
    term->DestroyWindow(plain);
    term->DestroyWindow(notMade);
}

TEST_F(WinDisplay, ClosingFromTheHostIsAskedAndAllowedByTheEvent)
{
    CWinOSWindow* w = Make(false, 0x00CA0000, 10, 10, 100, 100);
    Pump();
    Events().clear();
    Sdl(w, AutoSdlKind::Close);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_CLOSE}));
    EXPECT_TRUE(w->m_hWnd);
    // Returning 0 with the result set to 1 allows the close. Other events return 1 and take their
    // usual course, since closing sends more of them.
    g_onEvent = [](TMessage* m, uintptr_t* result) -> u32 {
        if (m->dwCode != EV_CLOSE)
            return 1;
        *result = 1;
        return 0;
    };
    Sdl(w, AutoSdlKind::Close);
    Pump();
    // Allowed: the object lets go of its system window, which goes.
    EXPECT_EQ(w->m_hWnd, nullptr);
    // Just the system window is gone. The object stays in the display's list, so a pointer to it
    // remains valid until the display goes.
    EXPECT_TRUE(term->m_pFirstWindow == w);
}

TEST_F(WinDisplay, TitlesAreKeptTo127Characters)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 10, 10);
    std::string longTitle(200, 'x');
    // Index 126 is the last of the 127 characters kept. The mark shows that the title is cut
    // exactly there and not one earlier.
    longTitle[126] = 'y';
    // The error reports the cut, but the shortened title is set all the same.
    EXPECT_EQ(w->SetTitle(longTitle.c_str()), BUFFERTOOSMALL);
    char shown[256];
    EXPECT_EQ(PlatGetWindowText(w->m_hWnd, shown, sizeof(shown)), 127);
    EXPECT_EQ(shown[126], 'y');
    char buf[200];
    EXPECT_EQ(w->GetTitle(buf, sizeof(buf)), ERR_NOERR);
    EXPECT_EQ(std::strlen(buf), 127u);
    // Ten bytes hold nine characters and the closing zero; the buffer is filled as far as it goes
    // and ended properly even though the call reports an error.
    EXPECT_EQ(w->GetTitle(buf, 10), BUFFERTOOSMALL);
    EXPECT_STREQ(buf, "xxxxxxxxx");
    EXPECT_EQ(w->GetTitle(nullptr, 10), ERR_UNKNOWN);
    EXPECT_EQ(w->SetTitle(nullptr), ERR_UNKNOWN);
    EXPECT_EQ(w->SetTitle("Marbleby"), ERR_NOERR);
}

// ---- Pictures ------------------------------------------------------------------

TEST_F(WinDisplay, AnEightBitBackBufferIsShownThroughTheLogicalPalette)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 10, 10, 640, 480);
    ASSERT_EQ(w->SetBackBuffer(PF_8), ERR_NOERR);
    CPalette* ramp = Ramp();
    Events().clear();
    // Setting the palette tells the program once, so that it can redraw.
    ASSERT_EQ(w->SetPalette(ramp, 0, 0, -1), ERR_NOERR);
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_PALETTECHANGED}));
    // With true the drawing goes to the back buffer and becomes visible when the DC is released
    // with the rectangles to show; with false, as in later tests, it goes straight to the window.
    CDC* dc = w->GetDC(true);
    ASSERT_TRUE(dc);
    TRect r[3];
    SetRectWH(&r[0], 0, 0, 640, 480);
    dc->FillRect(&r[0], 7);
    SetRectWH(&r[1], 100, 50, 20, 10);
    dc->FillRect(&r[1], 200);
    SetRectWH(&r[2], 600, 470, 40, 10);
    dc->FillRect(&r[2], 255);
    w->ReleaseDC(dc, r, 3);
    EXPECT_EQ(Shown(w, 0, 0), RampRgb(7));
    EXPECT_EQ(Shown(w, 639, 0), RampRgb(7));
    EXPECT_EQ(Shown(w, 100, 50), RampRgb(200));
    // The last pixel inside the 20 x 10 rectangle at (100, 50). The next check, one column further
    // right, must see the background again.
    EXPECT_EQ(Shown(w, 119, 59), RampRgb(200));
    EXPECT_EQ(Shown(w, 120, 59), RampRgb(7));
    EXPECT_EQ(Shown(w, 639, 479), RampRgb(255));
    // The palette read back is the logical one.
    CPalette back;
    ASSERT_EQ(w->GetPalette(&back), ERR_NOERR);
    TColorRec c;
    back.GetEntry(200, &c);
    EXPECT_EQ(c.red, 200);
    EXPECT_EQ(c.green, 100);
    EXPECT_EQ(c.blue, 55);
    // SetPalette does not take the palette over: it remains the test's to delete.
    delete ramp;
}

// The screen is no palette device: before a palette is set the window shows
// black, and its 8-bit back buffer's palette says so (every entry black, none
// left as whatever memory held).
TEST_F(WinDisplay, AnEightBitBackBufferBeforeAnyPaletteIsBlack)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 16, 8);
    ASSERT_EQ(w->SetBackBuffer(PF_8), ERR_NOERR);
    CPalette* pal = w->m_pBackBuffer->GetPalette();
    ASSERT_TRUE(pal);
    ASSERT_EQ(pal->GetCount(), 256u);
    for (u32 i = 0; i < 256; ++i) {
        // Filled with ones beforehand, so an entry that GetEntry does not write cannot pass for
        // black.
        TColorRec c{1, 1, 1, 1};
        ASSERT_EQ(pal->GetEntry(i, &c), ERR_NOERR);
        EXPECT_EQ(c.blue | c.green | c.red | c.reserved, 0) << i;
    }
}

TEST_F(WinDisplay, BackBuffersOfEveryFormatShowTheirColours)
{
    const i16 formats[] = {PF_555, PF_24, PF_32, PF_565};
    // In the record's order these are red, green, blue and white. Each channel is 0 or 255, so
    // they come through the 15- and 16-bit formats without rounding, and one exact comparison fits
    // all formats.
    const TColorRec colours[] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 40, 10);
    for (i16 f : formats) {
        ASSERT_EQ(w->SetBackBuffer(f), ERR_NOERR) << f;
        // Fetched anew for each format, since setting a back buffer replaces the one the previous
        // DC drew on.
        CDC* dc = w->GetDC(true);
        ASSERT_TRUE(dc);
        TRect all[1];
        SetRectWH(&all[0], 0, 0, 40, 10);
        for (int i = 0; i < 4; ++i) {
            u32 pixel = 0;
            // Turns the colour into the pixel value of the current format; FillRect takes such a
            // value and not a colour.
            dc->MapColor(&colours[i], &pixel);
            TRect r;
            SetRectWH(&r, static_cast<i16>(10 * i), 0, 10, 10);
            dc->FillRect(&r, pixel);
        }
        w->ReleaseDC(dc, all, 1);
        for (int i = 0; i < 4; ++i) {
            uint32_t want = (u32(colours[i].red) << 16) | (u32(colours[i].green) << 8) | colours[i].blue;
            // Each colour fills a stripe 10 wide; the sample is taken from its middle.
            EXPECT_EQ(Shown(w, 10 * i + 5, 5), want) << "format " << f << " colour " << i;
        }
    }
}

TEST_F(WinDisplay, AnEightBitBitmapDrawnAfterAFiveSixFiveOneShowsEveryIndexAsItself)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 256, 2);
    CPalette* ramp = Ramp();
    w->SetPalette(ramp, 0, 0, -1);
    CBitmap b565, b8;
    ASSERT_EQ(b565.Create(4, 1, PF_565, nullptr), ERR_NOERR);
    ASSERT_EQ(b8.Create(256, 1, PF_8, nullptr), ERR_NOERR);
    u8* p = b565.LockBits();
    // Four pixels of two bytes each; all bits set is white in this format.
    std::memset(p, 0xFF, 8);
    b565.UnlockBits();
    p = b8.LockBits();
    for (int i = 0; i < 256; ++i)
        p[i] = static_cast<u8>(i);
    b8.UnlockBits();
    CDC* dc = w->GetDC(false);
    ASSERT_TRUE(dc);
    // The order is the point of the test: the 16-bit bitmap goes first, so anything it leaves
    // behind in the drawing state would distort the 8-bit one that follows.
    dc->DrawBitmap(&b565, 0, 1, 4, 1, 0, 0, NO_TRANSPARENT, TColorMap::None());
    dc->DrawBitmap(&b8, 0, 0, 256, 1, 0, 0, NO_TRANSPARENT, TColorMap::None());
    w->ReleaseDC(dc, nullptr, 0);
    EXPECT_EQ(Shown(w, 0, 1), 0xFFFFFFu);
    for (u32 i : {0u, 1u, 2u, 100u, 254u, 255u})
        EXPECT_EQ(Shown(w, static_cast<int>(i), 0), RampRgb(i)) << i;
    delete ramp;
}

TEST_F(WinDisplay, ARepaintCopiesEachVisibleRectangleFromAndToItsOwnPlace)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 100, 40);
    ASSERT_EQ(w->SetBackBuffer(PF_8), ERR_NOERR);
    CPalette* ramp = Ramp();
    w->SetPalette(ramp, 0, 0, -1);
    Pump();
    // Back buffer: value x + 1 in column x. The screen first shows 0 everywhere.
    CBitmap* bb = w->m_pBackBuffer;
    // Each column holds a value of its own, so a pixel on the screen shows which column it was
    // copied from. Rows are stepped by the pitch, which may be larger than the width.
    u8* bits = bb->LockBits();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            bits[y * bb->GetPitch() + x] = static_cast<u8>(x + 1);
    bb->UnlockBits();
    CDC* screen = w->GetDC(false);
    TRect all;
    SetRectWH(&all, 0, 0, 100, 40);
    screen->FillRect(&all, 0);
    w->ReleaseDC(screen, nullptr, 0);
    TRect vis[2];
    // Two touching rectangles, columns 10 to 29 and 30 to 44, with different sources: a repaint
    // that reused the first one's place for the second would show at column 30.
    SetRectWH(&vis[0], 10, 5, 20, 10);
    SetRectWH(&vis[1], 30, 5, 15, 10);
    ASSERT_EQ(w->SetVisibleRects(vis, 2), ERR_NOERR);
    Events().clear();
    PlatInvalidateRect(w->m_hWnd, nullptr, false);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<u32>{EV_PAINT}));
    // The second parameter packs the painted area's lower right corner, inclusive: 99 and 39 for a
    // window of 100 x 40.
    EXPECT_EQ(Only(EV_PAINT)[0].p2, (99u << 16) | 39u);
    EXPECT_EQ(Shown(w, 10, 5), RampRgb(11));
    EXPECT_EQ(Shown(w, 29, 14), RampRgb(30));
    // Column 30 must show 31. A copy taken from the buffer's left edge would show 1 and one taken
    // from the first rectangle's place 11.
    EXPECT_EQ(Shown(w, 30, 5), RampRgb(31));
    EXPECT_EQ(Shown(w, 44, 14), RampRgb(45));
    EXPECT_EQ(Shown(w, 45, 5), RampRgb(0));  // outside both
    EXPECT_EQ(Shown(w, 10, 4), RampRgb(0));
    delete ramp;
}

TEST_F(WinDisplay, ClicksOfTheHostArriveAsDownDoubleDownAtDrawingAreaPoints)
{
    CWinOSWindow* w = Make(true, WS_POPUP, 0, 0, 640, 480);
    Pump();
    const int dl = w->m_rcDrawing.left, dt = w->m_rcDrawing.top;
    Events().clear();
    for (int clicks = 1; clicks <= 3; ++clicks) {
        // The x varies with the click count, 6, 5, 6, so each recorded event can be matched to the
        // click that caused it.
        Sdl(w, AutoSdlKind::MouseDown, dl + 5 + clicks % 2, dt + 7, clicks);
        Sdl(w, AutoSdlKind::MouseUp, dl + 5 + clicks % 2, dt + 7, clicks);
    }
    Pump();
    std::vector<Event> clicks;
    for (const Event& e : Events())
        if (e.code == EV_LBUTTONDOWN || e.code == EV_LBUTTONDBLCLK)
            clicks.push_back(e);
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0].code, EV_LBUTTONDOWN);
    EXPECT_EQ(clicks[1].code, EV_LBUTTONDBLCLK);
    // The third quick click starts afresh as a plain press; it is not a second double click.
    EXPECT_EQ(clicks[2].code, EV_LBUTTONDOWN);
    EXPECT_EQ(clicks[0].p1, PackPoint(6, 7));
    EXPECT_EQ(clicks[1].p1, PackPoint(5, 7));
    EXPECT_EQ(clicks[2].p1, PackPoint(6, 7));
    EXPECT_EQ(Only(EV_LBUTTONUP).size(), 3u);
}

// ---- Menus -----------------------------------------------------------------------

const PlatMenuItemDef kToolMenu[] = {
    {0, "&File", 0, 0}, {1, "&New", 101, 0}, {1, "&Open...", 102, MF_GRAYED}, {1, "E&xit", 103, 0},
    {0, "&View", 0, 0}, {1, "&Grid", 201, 0},
};

TEST_F(WinDisplay, TheMenuOfACaptionedWindowOpensOnceAndGivesCommands)
{
    ASSERT_TRUE(PlatRegisterMenu("Tool", kToolMenu, sizeof(kToolMenu) / sizeof(kToolMenu[0])));
    CWinOSWindow* w = Make(false, 0x00CA0000, 100, 100, 320, 200, "TOOL");
    Pump();
    // The picture under the pop-up's second item, when the opening is told.
    static CWinOSWindow* s_w;
    static std::vector<uint32_t> s_atOpen;
    s_w = w;
    // Static, so it would keep the entries of an earlier run when the tests are repeated within
    // one process.
    s_atOpen.clear();
    g_onEvent = [](TMessage* m, uintptr_t*) -> u32 {
        if (m->dwCode == EV_MENUOPEN) {
            AutoWindowPicture pic;
            AutoGetWindowPicture(PlatWindowNumber(s_w->m_hWnd), &pic);
            // Taken inside the callback, at the moment the opening is told. The event must come
            // before the pop-up covers the window's contents.
            s_atOpen.push_back(pic.pixels[static_cast<size_t>(47) * pic.width + 20]);
        }
        return 1;
    };
    // Reads the picture at window coordinates, without the drawing-area offset of Shown, because
    // the menu strip and the place it opens over are addressed from the window's corner.
    auto at = [&](int x, int y) {
        AutoWindowPicture pic;
        AutoGetWindowPicture(PlatWindowNumber(w->m_hWnd), &pic);
        return pic.pixels[static_cast<size_t>(y) * pic.width + x];
    };
    Events().clear();
    Sdl(w, AutoSdlKind::MouseDown, 10, 10);
    Sdl(w, AutoSdlKind::MouseUp, 10, 10);
    Pump();
    ASSERT_EQ(Only(EV_MENUOPEN).size(), 1u);
    ASSERT_EQ(s_atOpen.size(), 1u);
    EXPECT_NE(s_atOpen[0], 0xC0C0C0u);   // not drawn yet when told
    EXPECT_EQ(at(20, 47), 0xC0C0C0u);    // drawn after
    // Moving over the items and to the next strip item tells nothing more.
    Sdl(w, AutoSdlKind::MouseMove, 20, 30);
    Sdl(w, AutoSdlKind::MouseMove, 50, 10);
    // The pointer comes back to &File, so that its pop-up and not that of &View is open for the
    // clicks below.
    Sdl(w, AutoSdlKind::MouseMove, 10, 10);
    Pump();
    EXPECT_EQ(Only(EV_MENUOPEN).size(), 1u);
    // The grey item gives nothing; Exit gives its command.
    Sdl(w, AutoSdlKind::MouseDown, 20, 47);
    Sdl(w, AutoSdlKind::MouseUp, 20, 47);
    Pump();
    // The greyed item also leaves the pop-up open, which the click on Exit below depends on.
    EXPECT_TRUE(Only(EV_COMMAND).empty());
    Sdl(w, AutoSdlKind::MouseDown, 20, 64);
    Sdl(w, AutoSdlKind::MouseUp, 20, 64);
    Pump();
    ASSERT_EQ(Only(EV_COMMAND).size(), 1u);
    EXPECT_EQ(Only(EV_COMMAND)[0].p1, 103u);
    EXPECT_NE(at(20, 47), 0xC0C0C0u);  // closed
    // Opening again is told again.
    Sdl(w, AutoSdlKind::MouseDown, 10, 10);
    Pump();
    EXPECT_EQ(Only(EV_MENUOPEN).size(), 2u);
    Sdl(w, AutoSdlKind::MouseUp, 10, 10);
    // Closes the menu again, so that the display is not torn down with a menu open.
    Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Escape");
    Sdl(w, AutoSdlKind::KeyDown, 0, 0, 1, "Escape");
    Pump();
}

TEST_F(WinDisplay, MenuItemPropertiesNeedAMenu)
{
    ASSERT_TRUE(PlatRegisterMenu("Tool", kToolMenu, sizeof(kToolMenu) / sizeof(kToolMenu[0])));
    CWinOSWindow* plain = Make(false, WS_POPUP, 0, 0, 20, 20);
    // Item 201, not enabled and checked, with a new text. That is why the state read back below is
    // both checked and greyed.
    TMenuItemRecord item{201, 0, 1, "&Grid lines"};
    const u32 ids[] = {OSPROP_ITEMTEXT, OSPROP_ITEMCHECK, OSPROP_ITEMSTATE};
    for (u32 id : ids)
        EXPECT_EQ(plain->SetProperty(id, Id(&item)), ERR_UNKNOWN) << std::hex << id;
    CWinOSWindow* w = Make(false, 0x00CA0000, 50, 50, 200, 100, "Tool");
    for (u32 id : ids)
        EXPECT_EQ(w->SetProperty(id, Id(&item)), ERR_NOERR) << std::hex << id;
    PlatMenu* m = PlatGetMenu(w->m_hWnd);
    EXPECT_EQ(PlatGetMenuState(m, 201), MF_CHECKED | MF_GRAYED);
    // Both fields are turned round, and each property applies its own one; after the two calls no
    // flag is left.
    item.dwEnabled = 1;
    item.dwChecked = 0;
    w->SetProperty(OSPROP_ITEMCHECK, Id(&item));
    w->SetProperty(OSPROP_ITEMSTATE, Id(&item));
    EXPECT_EQ(PlatGetMenuState(m, 201), 0u);
    // A new menu after creation replaces the strip's.
    w->SetProperty(OSPROP_MENUNAME, Id("tool"));
    EXPECT_NE(PlatGetMenu(w->m_hWnd), nullptr);
    // This property works the other way from the rest: the value passed in is the address of a
    // buffer, into which the name is copied. The buffer must be large enough for it, and stays the
    // test's to delete.
    uintptr_t cls = Id(new char[64]);
    w->GetProperty(OSPROP_CLASSNAME, &cls);
    EXPECT_STREQ(reinterpret_cast<char*>(cls), "OSWndClass");
    delete[] reinterpret_cast<char*>(cls);
    uintptr_t handle = 0;
    w->GetProperty(OSPROP_HANDLE, &handle);
    EXPECT_EQ(handle, Id(w->m_hWnd));
}

// ---- Cursors, modes, resources ----------------------------------------------------

TEST_F(WinDisplay, CursorsAreMadeFromEightBitBitmapsOfTheirOwnSize)
{
    // 40 x 3, larger than the system's 32 x 32 standard, with the transparent
    // value 5 and black (0) and white (other) pixels.
    CBitmap bm;
    ASSERT_EQ(bm.Create(40, 3, PF_8, nullptr), ERR_NOERR);
    u8* p = bm.LockBits();
    // Row by row through the pitch, so the padding that may follow the 40 pixels is not taken for
    // pixels.
    for (int y = 0; y < 3; ++y)
        std::memset(p + y * bm.GetPitch(), 5, 40);
    p[0] = 0;                      // (0, 0) black
    p[39] = 9;                     // (39, 0) white
    p[2 * bm.GetPitch() + 8] = 1;  // (8, 2) white
    bm.UnlockBits();
    TPoint hot{3, 1};
    CCursor cursor(&bm, &hot, 5);
    PlatCursor* made = CreateCursorFromBitmap(&cursor);
    ASSERT_TRUE(made);
    PlatSetCursor(made);
    AutoCursorShape s = AutoCursorCurrent();
    EXPECT_EQ(s.width, 40);
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.hotX, 3);
    EXPECT_EQ(s.hotY, 1);
    // One bit per pixel, so 40 pixels take 5 bytes a row and 15 in all. Transparent is AND 1 with
    // XOR 0, black 0 with 0, white 0 with 1. Pixel (0, 0) is the top bit of byte 0, (39, 0) the
    // lowest bit of byte 4, and (8, 2) the top bit of byte 10 + 1.
    std::vector<u8> andMask(15, 0xFF), xorMask(15, 0);
    andMask[0] = 0x7F;
    andMask[4] = 0xFE;
    xorMask[4] = 0x01;
    andMask[10 + 1] = 0x7F;
    xorMask[10 + 1] = 0x80;
    EXPECT_EQ(s.andMask, andMask);
    EXPECT_EQ(s.xorMask, xorMask);
    // The arrow takes over first, so the cursor is not destroyed while it is the one shown.
    PlatSetCursor(PlatLoadArrowCursor());
    PlatDestroyCursor(made);

    CBitmap b16;
    ASSERT_EQ(b16.Create(8, 8, PF_565, nullptr), ERR_NOERR);
    CCursor wide(&b16, &hot, 0);
    // A bitmap that is not 8-bit, no cursor and a cursor without a bitmap all give the system
    // arrow. That one is shared, so a caller must not destroy it like a cursor made for it.
    EXPECT_EQ(CreateCursorFromBitmap(&wide), PlatLoadArrowCursor());
    EXPECT_EQ(CreateCursorFromBitmap(nullptr), PlatLoadArrowCursor());
    CCursor none(nullptr, &hot, 0);
    EXPECT_EQ(CreateCursorFromBitmap(&none), PlatLoadArrowCursor());

    // The display shows the shape of the cursor set, once made.
    term->SetCursor(&cursor);
    EXPECT_EQ(AutoCursorCurrent().width, 40);
    term->SetCursor(nullptr);
    EXPECT_TRUE(AutoCursorCurrent().arrow);
}

TEST_F(WinDisplay, DisplayModesAreTheDesktopsAndTheVirtualEightBitOne)
{
    AutoDisplayModes({{1024, 768, 32, 60}});
    EXPECT_EQ(term->GetDisplayMode(), 1);
    std::vector<i16> walked;
    // Mode numbers start at 1; 0 both starts the walk and ends it.
    for (i16 m = term->NextDisplayMode(0); m; m = term->NextDisplayMode(m))
        walked.push_back(m);
    EXPECT_EQ(walked, (std::vector<i16>{1, 2}));
    i16 w = 0, h = 0, f = 0;
    ASSERT_TRUE(term->GetDisplayModeInfo(1, &w, &h, &f));
    // The desktop's 32-bit mode is reported as the engine's 24-bit format.
    EXPECT_EQ(f, PF_24);
    ASSERT_TRUE(term->GetDisplayModeInfo(2, &w, &h, &f));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(f, PF_8);
    // Values no mode has, to show that a failed query leaves the caller's variable alone.
    w = h = f = 77;
    EXPECT_FALSE(term->GetDisplayModeInfo(3, &w, &h, &f));
    EXPECT_EQ(w, 77);
    EXPECT_EQ(FindOSDisplayMode(term.get(), 640, 480, PF_8), 2);
    EXPECT_TRUE(term->SetDisplayMode(2));
    EXPECT_EQ(term->GetDisplayMode(), 2);
    // Choosing the virtual mode changes the screen size the platform reports, not just the mode
    // number.
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_TRUE(term->SetDisplayMode(2));
    EXPECT_FALSE(term->SetDisplayMode(9));
    EXPECT_TRUE(term->SetDisplayMode(1));
    EXPECT_EQ(term->GetDisplayMode(), 1);
    // A back buffer in the display's format follows the current mode.
    CWinOSWindow* win = Make(false, WS_POPUP, 0, 0, 8, 8);
    // Format -1 asks for the display's own; with mode 1 set again, that is 24-bit.
    ASSERT_EQ(win->SetBackBuffer(-1), ERR_NOERR);
    EXPECT_EQ(win->m_pBackBuffer->GetFormat(), PF_24);
}

TEST_F(WinDisplay, AProgramResourceIsCopiedToAFileThroughTheFileLayer)
{
    // Set up before the file layer starts, so that C: already leads into the sandbox.
    testsupport::SandboxDrives sb;
    FSInit(50);
    ASSERT_EQ(WinFSInit(), ERR_NOERR);
    // The zero in the middle shows that the copy goes by size and not by string length: 12 bytes,
    // the closing zero included.
    const char data[] = "binary\0data";
    PlatRegisterResource("Binary", "Readme.bin", data, sizeof(data));
    PlatRegisterResource("Binary", "Empty", data, 0);
    auto copy = [&](const char* name, const char* path) {
        // The control takes a single pointer, so the resource name and the path travel in one
        // block, each ended by a zero. The string must outlive the call.
        std::string arg = std::string(name) + '\0' + path + '\0';
        term->Control(OSCTL_COPYRESOURCE, Id(arg.data()));
    };
    copy("README.BIN", "C:\\out.bin");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("out.bin")), std::string(data, sizeof(data)));
    copy("Empty", "C:\\empty.bin");
    copy("Missing", "C:\\missing.bin");
    // The target folder does not exist; the call has no result to check, so the point is that the
    // test gets past it.
    copy("Readme.bin", "C:\\no\\such\\folder\\x.bin");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("empty.bin")), "<missing>");
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("missing.bin")), "<missing>");
    // Taken down in the reverse of the order in which they were started.
    WinFSDone();
    FSDone();
}

TEST_F(WinDisplay, TheQuitRequestEndsThePump)
{
    Make(false, WS_POPUP, 0, 0, 10, 10);
    EXPECT_EQ(term->Pump(), 1);
    term->Quit();
    // The request is used up by the step that reports it, so the step after it runs normally
    // again.
    EXPECT_EQ(term->Pump(), 0);
    EXPECT_EQ(term->Pump(), 1);
}

}  // namespace

namespace {

TEST_F(WinDisplay, ScrollRangesMakeRoomForEachOtherAndScrollingTellsBothPositions)
{
    CWinOSWindow* w = Make(false, WS_POPUP, 0, 0, 200, 100);
    Pump();
    Events().clear();
    // Content of 300 x 100 in a window of 200 x 100. The horizontal bar takes 16 rows, leaving 84,
    // so 16 rows are hidden; the vertical bar then takes 16 columns, leaving 184, so 300 - 184 =
    // 116 columns are hidden.
    ASSERT_EQ(w->SetScrollRange(300, 100), ERR_NOERR);
    // Wider content: a horizontal bar, whose height the vertical range then
    // needs, which in turn needs a vertical bar.
    EXPECT_EQ(w->m_nHScrollRange, 100 + 16);
    EXPECT_EQ(w->m_nVScrollRange, 16);
    EXPECT_EQ(RectWidth(w->m_rcDrawing), 184);
    EXPECT_EQ(RectHeight(w->m_rcDrawing), 84);
    EXPECT_FALSE(Only(EV_PLACEMENT).empty());
    // Asked again for the same content, the ranges stay.
    ASSERT_EQ(w->SetScrollRange(300, 100), ERR_NOERR);
    EXPECT_EQ(w->m_nHScrollRange, 116);
    EXPECT_EQ(w->m_nVScrollRange, 16);
    int lo = -1, hi = -1;
    PlatGetScrollRange(w->m_hWnd, SB_HORZ, &lo, &hi);
    // The system's bar must have been given the same range, as the platform draws and moves its
    // thumb by it.
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 116);

    struct Case {
        u32 message;
        uintptr_t wParam;
        bool told;
        uintptr_t h, v;
    };
    // The cases build on each other: each starts from the position the one before left. Both
    // positions are told even when one moves, and a command that changes nothing tells nothing,
    // such as a line down at 116.
    const Case cases[] = {
        {WM_HSCROLL, SB_LINEDOWN, true, 1, 0},
        {WM_HSCROLL, SB_PAGEDOWN, true, 116, 0},  // a page of 184 stops at the end
        {WM_HSCROLL, SB_LINEDOWN, false, 0, 0},
        {WM_HSCROLL, MakeLong(SB_THUMBTRACK, 50), true, 50, 0},
        {WM_HSCROLL, MakeLong(SB_THUMBPOSITION, 0xFFFF), true, 0, 0},  // -1 kept inside the range
        {WM_HSCROLL, SB_BOTTOM, true, 116, 0},
        {WM_HSCROLL, SB_ENDSCROLL, false, 0, 0},
        {WM_VSCROLL, SB_LINEDOWN, true, 116, 1},
        {WM_VSCROLL, SB_PAGEUP, true, 116, 0},
        {WM_VSCROLL, SB_LINEUP, false, 0, 0},
        {WM_HSCROLL, SB_TOP, true, 0, 0},
    };
    for (const Case& c : cases) {
        Events().clear();
        PlatSendMessage(w->m_hWnd, c.message, c.wParam, 0);
        std::vector<Event> got = Only(EV_SCROLL);
        ASSERT_EQ(got.size(), c.told ? 1u : 0u) << std::hex << c.message << " " << c.wParam;
        if (c.told) {
            EXPECT_EQ(got[0].p1, c.h) << std::hex << c.wParam;
            EXPECT_EQ(got[0].p2, c.v) << std::hex << c.wParam;
        }
    }
    // The window's own bars move the content too: the platform draws them and
    // turns a click on an arrow into the line command.
    Events().clear();
    PlatRect wr;
    PlatGetWindowRect(w->m_hWnd, &wr);
    AutoSdlEvent click;
    click.window = PlatWindowNumber(w->m_hWnd);
    // The bars are 16 wide, so 8 is the middle of the vertical one. Its lower arrow ends where the
    // horizontal bar begins, hence another 16 up from the bottom.
    click.x = wr.Width() - 8;        // the vertical bar's lower arrow
    click.y = wr.Height() - 16 - 8;
    click.kind = AutoSdlKind::MouseDown;
    ASSERT_TRUE(AutoSdlPush(click));
    click.kind = AutoSdlKind::MouseUp;
    ASSERT_TRUE(AutoSdlPush(click));
    Pump();
    ASSERT_EQ(Only(EV_SCROLL).size(), 1u);
    // The table left the vertical position at 0, so one line down makes it 1.
    EXPECT_EQ(Only(EV_SCROLL)[0].p2, 1u);
    // Content that fits takes the bars away again.
    ASSERT_EQ(w->SetScrollRange(10, 10), ERR_NOERR);
    // Zero or less means that everything fits and no bar is needed; the exact value is left open.
    EXPECT_LE(w->m_nHScrollRange, 0);
    EXPECT_LE(w->m_nVScrollRange, 0);
    EXPECT_EQ(RectWidth(w->m_rcDrawing), 200);
}

}  // namespace

namespace {

// A window that paints itself in one palette entry and notes its clicks.
class Swatch : public CWindow {
public:
    Swatch(CWindow* parent, const TRect* r, u32 pixel) : CWindow(parent, r, WS_VISIBLE), m_pixel(pixel) {}
    // Fills just the clip it is given, so a pixel in its colour also shows that the desktop asked
    // for that part.
    void Draw(CDC* dc, const TRect* clip) override { dc->FillRect(clip, m_pixel); }
    // Notes presses and double clicks with their points; releases and moves are passed over, so
    // two clicks leave two entries.
    void OnMouse(u32 code, const TPoint& pt) override
    {
        if (code == EV_LBUTTONDOWN || code == EV_LBUTTONDBLCLK)
            clicks.push_back({code, pt});
    }
    u32 m_pixel;
    std::vector<std::pair<u32, TPoint>> clicks;
};

TEST_F(WinDisplay, ADesktopOnTheWindowPaintsThroughTheBackBufferAndGetsTheClicks)
{
    CWinOSWindow* w = Make(true, WS_POPUP, 0, 0, 64, 48);
    ASSERT_EQ(w->SetBackBuffer(PF_8), ERR_NOERR);
    CPalette* ramp = Ramp();
    w->SetPalette(ramp, 0, 0, -1);
    // Made with new and not deleted here: the desktop and the swatch on it go with the display.
    CDesktop* desk = new CDesktop(w);
    TRect r;
    SetRectWH(&r, 10, 8, 20, 16);
    Swatch* swatch = new Swatch(desk, &r, 77);
    TRect all;
    SetRectWH(&all, 0, 0, 64, 48);
    // Marks the whole area for painting; the drawing itself happens during the Pump.
    desk->Invalidate(&all, false);
    Pump();
    EXPECT_EQ(Shown(w, 10, 8), RampRgb(77));
    // The swatch is 20 x 16 at (10, 8), so (29, 23) is its last pixel and x = 30 is already
    // outside.
    EXPECT_EQ(Shown(w, 29, 23), RampRgb(77));
    EXPECT_NE(Shown(w, 30, 23), RampRgb(77));
    // A click of the host reaches the swatch at its own point; the next one
    // soon after is its double click.
    const int dl = w->m_rcDrawing.left, dt = w->m_rcDrawing.top;
    for (int clicks = 1; clicks <= 2; ++clicks) {
        Sdl(w, AutoSdlKind::MouseDown, dl + 15, dt + 10, clicks);
        Sdl(w, AutoSdlKind::MouseUp, dl + 15, dt + 10, clicks);
    }
    Pump();
    ASSERT_EQ(swatch->clicks.size(), 2u);
    EXPECT_EQ(swatch->clicks[0].first, EV_LBUTTONDOWN);
    EXPECT_EQ(swatch->clicks[1].first, EV_LBUTTONDBLCLK);
    // The point counts from the drawing area's corner, not from the swatch's own corner at (10,
    // 8), which would have made it (5, 2).
    EXPECT_EQ(swatch->clicks[0].second.x, 15);
    EXPECT_EQ(swatch->clicks[0].second.y, 10);
    // Deleting the display takes the windows and the desktop with it.
    term.reset();
    delete ramp;
}

}  // namespace
