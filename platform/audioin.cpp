/*
 * Records by polling: PlatWaveInPoll has Take copy bytes into the front header of the stream's
 * list, and GiveBack unlinks that header and reports it once it is full. A header must be prepared
 * before it is added, and closing needs an empty list, so an owner with buffers still added resets
 * first. Injected samples are shared by all streams and guarded by a mutex; a stream's own fields
 * have no lock, so its calls belong on one thread.
 */
#include "platform/audioin.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation.h"

struct PlatWaveIn {
    SDL_AudioDeviceID dev = 0;
    bool started = false;
    PFNWAVEINCB callback = nullptr;
    uintptr_t instance = 0;
    // The headers stay the caller's: each must stay alive until it is handed back.
    std::deque<PlatWaveHeader*> added;  // filled front first
};

namespace {

// Capture samples given by automation, taken in place of the device's.
struct State {
    std::mutex lock;
    // Stays set when the samples run out, so a poll then gets nothing instead of turning to the
    // device.
    bool injecting = false;
    std::deque<uint8_t> samples;
};

State& S()
{
    static State* state = new State;
    return *state;
}

// What has been captured, up to want bytes, into p.
uint32_t Take(PlatWaveIn* s, uint8_t* p, uint32_t want)
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    if (!st.injecting)
        return SDL_DequeueAudio(s->dev, p, want);
    // A stopped stream leaves the injected samples waiting for its start.
    if (!s->started)
        return 0;
    // With 100 bytes wanted and 40 held, 40 are taken and removed.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(want, st.samples.size()));
    std::copy(st.samples.begin(), st.samples.begin() + n, p);
    st.samples.erase(st.samples.begin(), st.samples.begin() + n);
    return n;
}

bool Fails(AutoAudioOp op) { return autoimpl::AudioFails(op); }

// Hands the front buffer back.
void GiveBack(PlatWaveIn* s)
{
    PlatWaveHeader* h = s->added.front();
    // Unlinked and unmarked before the callback runs, because PlatWaveInAddBuffer refuses a header
    // still marked as queued and the callback may add this one again.
    s->added.pop_front();
    h->dwFlags = (h->dwFlags & ~PLAT_WHDR_INQUEUE) | PLAT_WHDR_DONE;
    if (s->callback)
        s->callback(s, PLAT_WIM_DATA, s->instance, reinterpret_cast<uintptr_t>(h), 0);
}

}  // namespace

uint32_t PlatWaveInCount()
{
    if (!autoimpl::AudioUp())
        return 0;
    const int n = SDL_GetNumAudioDevices(1);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

PlatWaveIn* PlatWaveInOpen(uint32_t id, const PlatWaveFormat& fmt, PFNWAVEINCB callback, uintptr_t instance)
{
    if (Fails(AutoAudioOp::InOpen))
        return nullptr;
    if ((fmt.wChannels != 1 && fmt.wChannels != 2) || (fmt.wBits != 8 && fmt.wBits != 16) || fmt.dwRate == 0 ||
        fmt.dwRate > 192000 || !autoimpl::AudioUp())
        return nullptr;
    std::string name;
    if (id != PLAT_WAVE_MAPPER) {
        if (id >= PlatWaveInCount())
            return nullptr;
        const char* n = SDL_GetAudioDeviceName(static_cast<int>(id), 1);
        if (n)
            name = n;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(fmt.dwRate);
    want.format = fmt.wBits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(fmt.wChannels);
    want.samples = 1024;
    want.callback = nullptr;  // queue mode: SDL keeps what it captured for us
    // An empty name becomes null, SDL's default capture device. The final 0 allows no format
    // changes, so SDL converts to the wanted format and have needs no check.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 1, &want, &have, 0);
    if (dev == 0)
        return nullptr;
    autoimpl::AudioDevicesOpen(1);
    auto* s = new PlatWaveIn;
    s->dev = dev;
    s->callback = callback;
    s->instance = instance;
    return s;
}

bool PlatWaveInPrepare(PlatWaveIn* s, PlatWaveHeader* h)
{
    if (!s || !h || !h->lpData || Fails(AutoAudioOp::InPrepare) || (h->dwFlags & PLAT_WHDR_INQUEUE))
        return false;
    h->dwFlags |= PLAT_WHDR_PREPARED;
    return true;
}

bool PlatWaveInUnprepare(PlatWaveIn* s, PlatWaveHeader* h)
{
    if (!s || !h || Fails(AutoAudioOp::InUnprepare) || (h->dwFlags & PLAT_WHDR_INQUEUE))
        return false;
    h->dwFlags &= ~PLAT_WHDR_PREPARED;
    return true;
}

bool PlatWaveInAddBuffer(PlatWaveIn* s, PlatWaveHeader* h)
{
    if (!s || !h || Fails(AutoAudioOp::InAdd) || !(h->dwFlags & PLAT_WHDR_PREPARED) || (h->dwFlags & PLAT_WHDR_INQUEUE))
        return false;
    h->dwFlags = (h->dwFlags & ~PLAT_WHDR_DONE) | PLAT_WHDR_INQUEUE;
    // A reused buffer fills from its start again.
    h->dwBytesRecorded = 0;
    s->added.push_back(h);
    return true;
}

bool PlatWaveInStart(PlatWaveIn* s)
{
    if (!s || Fails(AutoAudioOp::InStart))
        return false;
    SDL_PauseAudioDevice(s->dev, 0);
    s->started = true;
    return true;
}

bool PlatWaveInReset(PlatWaveIn* s)
{
    if (!s || Fails(AutoAudioOp::InReset))
        return false;
    // Paused before the queue is cleared, so no new capture lands in it afterwards.
    SDL_PauseAudioDevice(s->dev, 1);
    SDL_ClearQueuedAudio(s->dev);
    s->started = false;
    // Runs until the list is empty, so the callback must not add buffers again during a reset.
    while (!s->added.empty())
        GiveBack(s);
    return true;
}

bool PlatWaveInClose(PlatWaveIn* s)
{
    if (!s || Fails(AutoAudioOp::InClose) || !s->added.empty())
        return false;
    SDL_CloseAudioDevice(s->dev);
    autoimpl::AudioDevicesOpen(-1);
    delete s;
    return true;
}

void PlatWaveInPoll(PlatWaveIn* s)
{
    if (!s)
        return;
    // The callback may add the buffer again, so the front is looked at anew
    // after each one handed back.
    for (int handed = 0; !s->added.empty() && handed < 64; ++handed) {
        PlatWaveHeader* h = s->added.front();
        // A 4096-byte buffer holding 1000 wants 3096; if 500 arrive, the count becomes 1500 and
        // the next poll continues there.
        const uint32_t want = h->dwBufferLength - h->dwBytesRecorded;
        if (want > 0) {
            const uint32_t got = Take(s, h->lpData + h->dwBytesRecorded, want);
            h->dwBytesRecorded += got;
            if (got < want)
                return;
        }
        GiveBack(s);
    }
}

// ---------------------------------------------------------------------------
// Automation

void AutoCaptureSamples(const std::vector<uint8_t>& bytes)
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    // Even an empty vector switches the source away from the device.
    st.injecting = true;
    st.samples.insert(st.samples.end(), bytes.begin(), bytes.end());
}

void autoimpl::AudioInReset()
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    st.injecting = false;
    st.samples.clear();
}
