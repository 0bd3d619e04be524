// The queue hook's cases and the main loop's passes: what ends the loop,
// the sound step, the recording's time limit and the idle wait.
#include <gtest/gtest.h>

#include "game/gamesound.h"
#include "game/mainloop.h"
#include "game/queuehook.h"
#include "game/runstate.h"
#include "platform/automation.h"
#include "script/callscript.h"
#include "sound/mixer.h"
#include "sound/mixtest.h"
#include "srclib/win/desktop.h"
#include "support/memterm.h"

namespace {

class GameLoop : public ::testing::Test {
protected:
    GameLoop() : queue(100, 10), term(&queue)
    {
        AutoReset();
        AutoClockSet(1000 * 1000);
        g_pDesktopQueue = &queue;
        g_pTerminal = &term;
        g_pMainWindow = term.CreateWindow();
        queue.AddHook(OnDesktopMessage, 0);
        queue.AddHook(Probe, -5);
        g_bGameMode = 1;
        g_bQuitGame = 0;
        g_btCursorState = 1;
    }
    ~GameLoop() override
    {
        g_ToolHooks = {};
        g_pMainWindow = nullptr;
        g_pTerminal = nullptr;
        g_pDesktopQueue = nullptr;
        g_bGameMode = 0;
        g_bQuitGame = 0;
        AutoReset();
    }
    // A hook behind ours tells whether a message got past it.
    static u32 Probe(TMessage*, uintptr_t*)
    {
        s_reached = true;
        return 1;
    }
    uintptr_t Send(u16 kind, u16 cls, u32 code, bool* consumed)
    {
        TMessage m{};
        m.wKind = kind;
        m.wClass = cls;
        m.dwCode = code;
        s_reached = false;
        const uintptr_t r = queue.Process(&m);
        *consumed = !s_reached;
        return r;
    }
    static inline bool s_reached = false;
    CDesktopQueue queue;
    testsupport::CMemTerminal term;
};

TEST_F(GameLoop, QueueHookCases)
{
    static u32 toolCalls = 0;
    toolCalls = 0;
    g_ToolHooks.pfnQueueHook = [](TMessage*, uintptr_t*) -> u32 {
        ++toolCalls;
        return 0;
    };
    struct Case {
        i32 gameMode;
        u8 cursorBefore;
        u16 kind;
        u32 code;
        bool consumed;
        u8 cursorAfter;
        u32 toolCalls;
    } cases[] = {
        // The pointer-show message while the show is pending; in tool mode the
        // system pointer is shown as well.
        {1, 2, MSGKIND_EVENT, MSG_SHOWPOINTER, true, 1, 0},
        {0, 2, MSGKIND_EVENT, MSG_SHOWPOINTER, true, 1, 0},
        // Hidden again meanwhile: not ours, it goes on (to the tool too).
        {1, 0, MSGKIND_EVENT, MSG_SHOWPOINTER, false, 0, 0},
        {0, 0, MSGKIND_EVENT, MSG_SHOWPOINTER, true, 0, 1},
        // A close request of the main window, any kind, either mode.
        {1, 1, MSGKIND_EVENT, EV_CLOSE, true, 1, 0},
        {0, 1, MSGKIND_WINDOW, EV_CLOSE, true, 1, 0},
        // Game mode passes every other message on, menu commands included;
        // tool mode hands them to the tool.
        {1, 1, MSGKIND_EVENT, EV_COMMAND, false, 1, 0},
        {1, 1, MSGKIND_WINDOW, EV_KEYDOWN, false, 1, 0},
        {0, 1, MSGKIND_EVENT, EV_COMMAND, true, 1, 1},
    };
    for (const Case& c : cases) {
        g_bGameMode = c.gameMode;
        g_btCursorState = c.cursorBefore;
        toolCalls = 0;
        bool consumed = false;
        const uintptr_t r = Send(c.kind, MSGCLASS_OSWINDOW, c.code, &consumed);
        SCOPED_TRACE(::testing::Message() << "mode " << c.gameMode << " code 0x" << std::hex << c.code);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(g_btCursorState, c.cursorAfter);
        EXPECT_EQ(toolCalls, c.toolCalls);
        if (c.code == EV_CLOSE) {
            EXPECT_EQ(r, 0u);
        }
    }
}

TEST_F(GameLoop, CloseEndsTheLoopAtItsNextPump)
{
    term.Push({testsupport::MemInputKind::Close, 0, 0, 0, 0});
    RunMainLoop();
    EXPECT_EQ(term.InputLeft(), 0u);
}

TEST_F(GameLoop, QuitGameEndsTheLoopBeforeTheSoundStep)
{
    soundtest::CFakeDevice fake;
    // A message that sets the flag as the QuitGame native does.
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord([](TMessage*) -> uintptr_t {
        g_bQuitGame = 1;
        return 0;
    });
    m.dwDueTime = 0;
    queue.Post(&m);
    RunMainLoop();
    EXPECT_EQ(g_bQuitGame, 1);
    EXPECT_EQ(g_bInMixerStep, 0);
}

TEST_F(GameLoop, RecordingStopsInTheFirstPassAtTenSecondsThenTheMixerPlaysAgain)
{
    // The platform's discarding device, paced by the test's clock: the
    // output opens again whatever audio driver an earlier test left chosen.
    CWaveOutDevice mixer;
    ASSERT_EQ(mixer.SelectDevice(WAVE_DISCARD_ID), ERR_NOERR);
    ASSERT_EQ(mixer.Init(0x562202, 16, 200), ERR_NOERR);
    g_pMixer = &mixer;
    AutoCaptureSamples(std::vector<u8>(4000, 0x80));
    g_pRecorder = new CWaveRecorder;
    ASSERT_EQ(g_pRecorder->Open(0x2B1100, 5, RECORDER_MAPPER), ERR_NOERR);
    g_bRecordingVoice = 1;
    g_dwRecordStart = term.GetTime();
    // Each pass begins a second later; pass n runs its sound step at the
    // start + n seconds. The hook notes the first pass that finds the
    // recording gone.
    static int passes = 0, goneAt = 0;
    passes = goneAt = 0;
    queue.AddHook([](TMessage* m, uintptr_t*) -> u32 {
        if (m->dwCode != EV_IDLE)
            return 1;
        ++passes;
        if (!g_pRecorder && !goneAt)
            goneAt = passes;
        // While recording the output stays closed: the mixer is not stepped.
        if (g_pRecorder && g_pMixer->m_bRunning)
            goneAt = -1;
        AutoClockAdvance(1000 * 1000);
        if (passes == 14)
            g_bQuitGame = 1;
        return 1;
    }, 5);
    RunMainLoop();
    EXPECT_EQ(goneAt, 11);
    EXPECT_EQ(g_pRecorder, nullptr);
    EXPECT_EQ(g_bRecordingVoice, 0);
    EXPECT_EQ(mixer.m_bRunning, 1u);
    mixer.Close();
    g_pMixer = nullptr;
}

TEST_F(GameLoop, IdleWaitUntilTheNextDueMessageOrAudioDeadline)
{
    const u32 now = term.GetTime();
    EXPECT_EQ(MainLoopIdleWait(now), 1000u);  // nothing due: the longest wait
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord([](TMessage*) -> uintptr_t { return 0; });
    m.dwDueTime = now + 40;
    queue.Post(&m);
    EXPECT_EQ(MainLoopIdleWait(now), 40u);
    EXPECT_EQ(MainLoopIdleWait(now + 40), 0u);
    EXPECT_EQ(MainLoopIdleWait(now + 100), 0u);
    // The discarding device plays at the pace of the test's clock.
    CWaveOutDevice mixer;
    ASSERT_EQ(mixer.SelectDevice(WAVE_DISCARD_ID), ERR_NOERR);
    ASSERT_EQ(mixer.Init(0x562202, 16, 200), ERR_NOERR);
    g_pMixer = &mixer;
    EXPECT_EQ(MainLoopIdleWait(now), 40u);  // not running: no deadline
    ASSERT_EQ(mixer.Open(), ERR_NOERR);
    EXPECT_EQ(MainLoopIdleWait(now), 40u);  // the message is due first
    // While it plays its buffers: a quarter of the 200 ms buffer when that
    // comes first.
    EXPECT_LE(MainLoopIdleWait(now - 1000), 50u);
    EXPECT_GE(MainLoopIdleWait(now - 1000), 45u);
    // Played out with nothing playing, it sleeps and sets no deadline.
    AutoClockAdvance(500 * 1000);
    mixer.Process();
    EXPECT_FALSE(mixer.Draining());
    const u32 later = term.GetTime() - 1000;
    EXPECT_EQ(MainLoopIdleWait(later), now + 40 - later);  // only the message's time
    mixer.Close();
    g_pMixer = nullptr;
}

}  // namespace
