#include "sound/soundfmt.h"

#include <cstring>
#include <thread>

u32 g_adwMixerTrail[MIXER_TRAIL_SIZE];
u32 g_dwMixerTrailCount = 0;
std::atomic<u32> g_bMixerBusy{0};
std::atomic<u32> g_bInIrq{0};
u32 g_bInMixBuffer = 0;
PFNCHECKMIXER g_pfnCheckMixerChannels = nullptr;
u32 g_bInSndProcess = 0;
u16 g_wMixActive = 0;
u16 g_wMixChannel = 0xFFFF;
u32 g_dwSoundNotifySeq = 0;

u32 ScaleFrames(u32 dwCount, SoundFormat from, SoundFormat to)
{
    const u32 rateFrom = SoundRate(from);
    if (rateFrom == 0)
        return 0;
    const double v = static_cast<double>(dwCount) * SoundRate(to) / rateFrom;
    if (v >= 4294967295.0)
        return 0xFFFFFFFF;
    return static_cast<u32>(v);
}

u32 SoundCheckpoint(u32 dwValue)
{
    if (g_dwMixerTrailCount < MIXER_TRAIL_SIZE) {
        g_adwMixerTrail[g_dwMixerTrailCount++] = dwValue;
        return g_dwMixerTrailCount;
    }
    std::memmove(g_adwMixerTrail, g_adwMixerTrail + 1, (MIXER_TRAIL_SIZE - 1) * sizeof(u32));
    g_adwMixerTrail[MIXER_TRAIL_SIZE - 1] = dwValue;
    g_dwMixerTrailCount = MIXER_TRAIL_SIZE;
    return g_dwMixerTrailCount;
}

void MixerStep(u32 dwValue)
{
    SoundCheckpoint(dwValue);
    if (g_pfnCheckMixerChannels)
        g_pfnCheckMixerChannels();
}

CMixerBusy::CMixerBusy() : m_dwSaved(g_bMixerBusy.exchange(1))
{
    while (g_bInIrq.load() != 0)
        std::this_thread::yield();
}

CMixerBusy::~CMixerBusy() { g_bMixerBusy.store(m_dwSaved); }
