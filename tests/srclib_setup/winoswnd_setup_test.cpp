// The installer's display: screens that fill the display, windows that take
// their own messages in their idle steps, and the window procedure of that
// library.
#include <gtest/gtest.h>

#include <memory>

#include <vector>

#include "platform/automation.h"
#include "platform/window.h"
#include "srclib/win/desktop.h"
#include "srclib/win/wheel.h"
#include "srclib/win/winoswnd.h"

namespace {

struct Event {
    u32 code;
    uintptr_t p1, p2;
};
std::vector<Event> g_events;

u32 Record(TMessage* m, uintptr_t*)
{
    if (m->wClass == MSGCLASS_OSWINDOW && m->dwCode != EV_IDLE)
        g_events.push_back(Event{m->dwCode, m->dwParam1, m->dwParam2});
    return 1;
}

class SetupDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoReset();
        g_events.clear();
        queue.AddHook(Record, 0);
        term = CreateWinTerminal(&queue);
        ASSERT_TRUE(term);
        w = static_cast<CWinOSWindow*>(term->CreateWindow());
        ASSERT_TRUE(w);
        w->m_bFullScreen = 0;
        // No placement: the installer's screen takes the whole display.
        ASSERT_EQ(w->Create(), ERR_NOERR);
    }
    void TearDown() override
    {
        term.reset();
        AutoReset();
    }
    void Key(AutoSdlKind kind, const char* name)
    {
        AutoSdlEvent e;
        e.kind = kind;
        e.window = PlatWindowNumber(w->m_hWnd);
        e.key = name;
        ASSERT_TRUE(AutoSdlPush(e));
    }
    std::vector<Event> Only(u32 code)
    {
        std::vector<Event> out;
        for (const Event& e : g_events)
            if (e.code == code)
                out.push_back(e);
        return out;
    }

    CDesktopQueue queue{100, 10};
    std::unique_ptr<CWinTerminal> term;
    CWinOSWindow* w = nullptr;
};

TEST_F(SetupDisplay, AScreenWithoutPlacementFillsTheDisplay)
{
    EXPECT_EQ(RectWidth(w->m_rcDrawing), PlatGetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(RectHeight(w->m_rcDrawing), PlatGetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(w->m_hWnd);
    EXPECT_EQ(CREATINGWND, 0x12010002u);
}

TEST_F(SetupDisplay, WindowsTakeTheirInputInTheirIdleStepWithAltAndCtrlOnly)
{
    term->Pump();
    g_events.clear();
    Key(AutoSdlKind::KeyDown, "Left Shift");
    Key(AutoSdlKind::KeyDown, "Left Ctrl");
    Key(AutoSdlKind::KeyDown, "A");
    term->Pump();
    std::vector<Event> downs = Only(EV_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[2].p1, ('A' << 16) | 'A');
    // The state of the keyboard now, Ctrl without Shift.
    EXPECT_EQ(downs[2].p2, KEYMOD_CTRL);
    EXPECT_EQ(Only(EV_CHAR).size(), 1u);
    EXPECT_EQ(Only(EV_CHAR)[0].p1, 1u);
    // Keys and characters are answered 0 without the system's handling.
    EXPECT_EQ(PlatSendMessage(w->m_hWnd, WM_KEYDOWN, VK_F10, 0), 0);
}

// The wheel reaches the installer's screens as it reaches the game's: an
// event a notch, at the pointer's place in the window.
TEST_F(SetupDisplay, TheWheelComesAnEventANotch)
{
    term->Pump();
    g_events.clear();
    AutoSdlEvent e;
    e.kind = AutoSdlKind::MouseMove;
    e.window = PlatWindowNumber(w->m_hWnd);
    e.x = 30;
    e.y = 40;
    ASSERT_TRUE(AutoSdlPush(e));
    e.kind = AutoSdlKind::Wheel;
    e.wheel = -2;
    ASSERT_TRUE(AutoSdlPush(e));
    e.wheel = 1;
    ASSERT_TRUE(AutoSdlPush(e));
    term->Pump();
    const std::vector<Event> down = Only(EV_WHEELDOWN), up = Only(EV_WHEELUP);
    ASSERT_EQ(down.size(), 2u);
    ASSERT_EQ(up.size(), 1u);
    for (const Event& ev : {down[0], down[1], up[0]})
        EXPECT_EQ(ev.p1, PackPoint(30, 40));
}

TEST_F(SetupDisplay, TheProcedureOfTheInstallersLibrary)
{
    g_events.clear();
    // Focus events arrive even for the window itself; moves tell nothing.
    PlatSendMessage(w->m_hWnd, WM_SETFOCUS, reinterpret_cast<uintptr_t>(w->m_hWnd), 0);
    PlatSendMessage(w->m_hWnd, WM_MOVE, 0, 0);
    PlatSendMessage(w->m_hWnd, WM_MENUSELECT, MakeLong(0, MF_POPUP), 16);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].code, EV_SETFOCUS);
    // Task switching is refused in every mode; the screen saver never.
    term->Control(OSCTL_KEEPAWAKE, 1);
    EXPECT_EQ(PlatSendMessage(w->m_hWnd, WM_SYSCOMMAND, SC_TASKLIST, 0), 0);
    EXPECT_EQ(PlatSendMessage(w->m_hWnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    // Without a back buffer a repaint asks for the area in drawing-area
    // coordinates.
    g_events.clear();
    PlatRect r{10, 20, 30, 25};
    PlatValidateRect(w->m_hWnd, nullptr);
    PlatInvalidateRect(w->m_hWnd, &r, false);
    PlatSendMessage(w->m_hWnd, WM_PAINT, 0, 0);
    std::vector<Event> paint = Only(EV_PAINT);
    ASSERT_EQ(paint.size(), 1u);
    EXPECT_EQ(paint[0].p1, (10u << 16) | 20u);
    EXPECT_EQ(paint[0].p2, (29u << 16) | 24u);
    // Quitting reaches the display's pump even when a window met it first.
    term->Quit();
    w->Idle();
    EXPECT_EQ(term->Pump(), 0);
}

}  // namespace
