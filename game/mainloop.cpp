#include "game/mainloop.h"

#include "game/crash.h"
#include "game/gamesound.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/world.h"
#include "platform/crashguard.h"
#include "platform/window.h"
#include "sound/mixer.h"
#include "srclib/core/timestat.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

namespace {

constexpr u16 kSlotPump = 1;
constexpr u16 kSlotSound = 2;

// The longest single wait: a safety net for a wake-up the loop cannot see.
// Everything the loop serves wakes it (input, due messages, a playing
// sound's refill), so the net is wide: an idle game wakes only for its own
// timers.
constexpr u32 kMaxWaitMs = 1000;
// The recorder's buffers are handed back only by its Process.
constexpr u32 kRecorderWaitMs = 10;

// The view that asked for the recording hears that it ended, as after a
// click that stops it.
void EndRecordingByTime()
{
    StopRecording();
    CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr;
    if (auto* plane = KindCast<CVPlaneViewWindow>(view))
        CVObject::CallHandler(plane, "OnRecordStop", "void", nullptr, 0);
}

void SoundStep()
{
    if (g_pRecorder) {
        if (g_pTerminal->GetTime() - g_dwRecordStart < RECORD_LIMIT_MS)
            g_pRecorder->Process();
        else
            EndRecordingByTime();
    } else if (g_pMixer) {
        g_pMixer->Process();
    }
}

u32 MessagesRun() { return g_pDesktopQueue ? g_pDesktopQueue->GetRunCount() : 0; }

// The game asked to end. In the tool the teacher's work is at stake: it is
// asked about between passes, where no script runs that the closing of the
// project could pull away from under it.
bool QuitAgreed()
{
    if (g_bGameMode || !g_ToolHooks.pfnAskToQuit || g_ToolHooks.pfnAskToQuit())
        return true;
    g_bQuitGame = 0;
    return false;
}

void Passes(void*)
{
    for (;;) {
        const u32 ran = MessagesRun();
        if (!g_pTerminal->Pump())
            break;
        if (g_bQuitGame && QuitAgreed())
            break;
        TimeStatStop(kSlotPump);
        g_bInMixerStep = 1;
        TimeStatStart(kSlotSound);
        SoundStep();
        TimeStatStop(kSlotSound);
        g_bInMixerStep = 0;
        TimeStatStart(kSlotPump);
        // The messages of this pass ran after the idle step: what they
        // changed is drawn and presented by the next pass's, at once rather
        // than after the wait, so the wake-up for the next due message finds
        // the frame done and runs the message on time.
        if (MessagesRun() != ran)
            continue;
        if (const u32 wait = MainLoopIdleWait(g_pTerminal->GetTime()))
            PlatWaitMessage(wait);
    }
}

int Filter(int) { return CrashFilter(); }

}  // namespace

u32 MainLoopIdleWait(u32 now)
{
    u32 wait = kMaxWaitMs;
    if (g_pDesktopQueue && g_pDesktopQueue->GetCount()) {
        const u32 due = g_pDesktopQueue->GetNextTime();
        if (CMsgHeap::IsDue(due, now))
            return 0;
        if (due - now < wait)
            wait = due - now;
    }
    if (g_pRecorder && wait > kRecorderWaitMs)
        wait = kRecorderWaitMs;
    if (g_pMixer && g_pMixer->Draining()) {
        // Refilled well before the device runs dry: a quarter of a buffer.
        // A device that sleeps (nothing playing) needs no wake-up: a sound
        // starts from a handler, and the same pass mixes it.
        const u32 rate = SoundRate(g_pMixer->m_dwFormat);
        const u32 bufferMs = rate ? static_cast<u32>(u64{g_pMixer->m_dwFrames} * 1000 / rate) : 0;
        if (bufferMs / 4 < wait)
            wait = bufferMs / 4;
    }
    return wait;
}

void RunMainLoop()
{
    TimeStatStart(kSlotPump);
    if (g_pTerminal)
        PlatRunGuarded(Passes, nullptr, Filter);
    TimeStatStop(kSlotPump);
}
