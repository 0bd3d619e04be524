// The first sound after a long silence: the game's wave-output device (22050
// Hz, 16-bit mono, 16 channels, 200 ms buffers, polled from a loop as the
// main loop does) stays open and idle for a minute, then a sound starts; what
// counts is the time from the start (the channel set playing and the same
// pass's Process) until SDL's audio thread takes the sound's first bytes
// from the device's queue for the driver. Beside it, the same on a device
// that has just played (still awake), and whether what the device is given
// starts with the sound's own first sample (no silence or stale bytes before
// it, which would delay it or click). The peer is SDL itself: a device
// opened and handed the same bytes, measured the same way. The silence
// lasts SOUNDWAKE_SECONDS (default 60); SDL's audio driver is the dummy one
// unless SDL_AUDIODRIVER names another. Goal: within 30 ms.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/process.h"
#include "sound/waveout.h"
#include "srclib/core/memalloc.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr u32 kRate = 22050;

// A sine tone with a non-zero first sample, so its start is seen.
class CTone : public CSound {
public:
    CTone()
    {
        m_dwFormat = MakeSoundFormat(kRate, 16, 1);
        m_bReady = 1;
        for (u32 i = 0; i < kRate / 2; ++i)
            m_data.push_back(static_cast<i16>(8000 * std::sin(0.3 + i * 2 * 3.14159265 * 440 / kRate)));
    }
    u32 Mix(void* pDst, u32 dwPos, u32 dwFrames, SoundConverter* pConv, u32 dwMode) override
    {
        const u32 len = static_cast<u32>(m_data.size());
        if (dwPos >= len)
            return 0;
        const u32 n = std::min(dwFrames, len - dwPos);
        pConv->pfnConvert[dwMode](pDst, m_data.data() + dwPos, n, n, pConv);
        return n;
    }
    u32 GetLength(SoundFormat) override { return static_cast<u32>(m_data.size()); }
    ERR Fill() override { return ERR_NOERR; }
    void OnDetach(SoundFormat, u32) override {}
    std::vector<i16> m_data;
};

// Whether SDL has begun taking queued bytes for its driver on any of its
// devices: a device's queue below what was queued into it.
bool Taken(u32 queued)
{
    for (SDL_AudioDeviceID id = 1; id < 32; ++id) {
        const u32 q = SDL_GetQueuedAudioSize(id);
        if (q > 0 && q < queued)
            return true;
    }
    return false;
}

// Waits, stepping the loop, until the driver has begun to play; the time it
// took in milliseconds, or -1.
template <class Step>
double UntilTaken(u32 queued, Clock::time_point from, Step step)
{
    while (Clock::now() - from < std::chrono::seconds(2)) {
        step();
        if (Taken(queued))
            return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return -1;
}

// Steps the device as the main loop would while idle for the time.
void Idle(CWaveOutDevice& d, double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        d.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(d.Draining() ? 50 : 250));
    }
}

struct Start {
    double ms = -1;
    bool clean = false;
};

Start PlayAfter(CWaveOutDevice& d, CTone& tone, double silence)
{
    Idle(d, silence);
    const size_t before = AutoAudioWritten().back().bytes.size();
    const u32 buffers = 2 * d.m_dwFrames * 2;
    d.SetChannelSource(0, &tone, 0);
    const auto t0 = Clock::now();
    d.PlayChannel(0);
    d.Process();
    Start s;
    s.ms = UntilTaken(buffers, t0, [&] { d.Process(); });
    // What the device was given next starts with the tone: no silence or
    // stale bytes before it.
    const std::vector<u8> out = AutoAudioWritten().back().bytes;
    i16 first = 0;
    if (out.size() >= before + 2)
        std::memcpy(&first, &out[before], 2);
    s.clean = out.size() > before && std::abs(first - (tone.m_data[0] & ~15)) <= 16;
    return s;
}

Start PeerAfter(const CTone& tone)
{
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 512;
    const u32 bytes = 2 * 4400 * 2;
    const auto t0 = Clock::now();
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    Start s;
    if (!dev)
        return s;
    SDL_QueueAudio(dev, tone.m_data.data(), bytes);
    SDL_PauseAudioDevice(dev, 0);
    s.ms = UntilTaken(bytes, t0, [] {});
    s.clean = true;
    SDL_CloseAudioDevice(dev);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* env = std::getenv("SOUNDWAKE_SECONDS");
    const double silence = env ? std::atof(env) : 60.0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    PlatStart(argc, argv);
    AutoAudioKeepWritten(true);  // PlayAfter reads what the device was given
    CTone tone;
    CWaveOutDevice d;
    d.m_bPolled = 1;
    if (d.Init(MakeSoundFormat(kRate, 16, 1), 16, 200) != ERR_NOERR || d.Open() != ERR_NOERR) {
        std::fprintf(stderr, "the sound output does not open\n");
        return 1;
    }
    std::printf("first sound after %.0f s of silence, time until SDL's %s driver takes its first bytes\n",
                silence, SDL_GetCurrentAudioDriver());
    const Start asleep = PlayAfter(d, tone, silence);
    // Played out, then at once again: the device is still awake.
    Idle(d, 0.7);
    const Start awake = PlayAfter(d, tone, 0);
    d.Close();
    const Start peer = PeerAfter(tone);
    std::printf("after the silence: %.1f ms%s (goal: at most 30 ms)\n", asleep.ms,
                asleep.clean ? ", starting with the sound's first sample" : ", NOT starting with the sound");
    std::printf("on a device just played:   %.1f ms%s\n", awake.ms,
                awake.clean ? ", starting with the sound's first sample" : ", NOT starting with the sound");
    std::printf("SDL opening a device and queueing the sound: %.1f ms\n", peer.ms);
    if (asleep.ms > 0 && peer.ms > 0)
        std::printf("\nours / peer, time per run (below 1: ours is faster)\nfirst sound after the silence / "
                    "SDL open and queue: %.2f\n",
                    asleep.ms / peer.ms);
    return asleep.ms >= 0 ? 0 : 1;
}
