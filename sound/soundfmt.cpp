/*
 * Converts frame counts between sample rates and keeps the state the mixer's threads share: a
 * locked checkpoint trail, and the busy words through which a state change waits out a running
 * callback.
 */
#include "sound/soundfmt.h"

#include <cstring>
#include <thread>

u32 g_adwMixerTrail[MIXER_TRAIL_SIZE];
u32 g_dwMixerTrailCount = 0;
std::atomic<u32> g_bMixerBusy{0};
std::atomic<u32> g_bInIrq{0};
std::atomic<u32> g_bInMixBuffer{0};
PFNCHECKMIXER g_pfnCheckMixerChannels = nullptr;
std::atomic<u32> g_bInSndProcess{0};
std::atomic<u16> g_wMixActive{0};
std::atomic<u16> g_wMixChannel{0xFFFF};
std::atomic<u32> g_dwSoundNotifySeq{0};

namespace {

// Guards the trail; held for a few instructions, so a spin is enough.
std::atomic_flag g_trailLock = ATOMIC_FLAG_INIT;

}  // namespace

u32 ScaleFrames(u32 dwCount, SoundFormat from, SoundFormat to)
{
    const u32 rateFrom = SoundRate(from);
    if (rateFrom == 0)
        return 0;
    // Three frames from 44100 Hz to 22050 Hz give 1.5, cut to 1; a single frame gives 0, which Mix
    // passes to FillEnd.
    const double v = static_cast<double>(dwCount) * SoundRate(to) / rateFrom;
    if (v >= 4294967295.0)
        return 0xFFFFFFFF;
    return static_cast<u32>(v);
}

u32 SoundCheckpoint(u32 dwValue)
{
    while (g_trailLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    u32 count;
    if (g_dwMixerTrailCount < MIXER_TRAIL_SIZE) {
        g_adwMixerTrail[g_dwMixerTrailCount++] = dwValue;
        count = g_dwMixerTrailCount;
    } else {
        std::memmove(g_adwMixerTrail, g_adwMixerTrail + 1, (MIXER_TRAIL_SIZE - 1) * sizeof(u32));
        g_adwMixerTrail[MIXER_TRAIL_SIZE - 1] = dwValue;
        count = g_dwMixerTrailCount = MIXER_TRAIL_SIZE;
    }
    g_trailLock.clear(std::memory_order_release);
    return count;
}

void MixerStep(u32 dwValue)
{
    SoundCheckpoint(dwValue);
    // The trail lock is free again here, so the check can append entries without deadlock.
    if (g_pfnCheckMixerChannels)
        g_pfnCheckMixerChannels();
}

CMixerBusy::CMixerBusy() : m_dwSaved(g_bMixerBusy.exchange(1))
{
    // Busy is set before this wait, so a callback starting afterwards finds it. On the thread that
    // set g_bInIrq the wait would never end.
    while (g_bInIrq.load() != 0)
        std::this_thread::yield();
}

CMixerBusy::~CMixerBusy() { g_bMixerBusy.store(m_dwSaved); }
