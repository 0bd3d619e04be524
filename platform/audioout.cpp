#include "platform/audioout.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "platform/clock.h"

struct PlatWaveOut {
    SDL_AudioDeviceID dev = 0;  // 0 on the discarding device
    PlatWaveFormat fmt{};
    PFNWAVEOUTCB callback = nullptr;
    uintptr_t instance = 0;
    uint32_t volume = 0xFFFFFFFF;
    size_t record = SIZE_MAX;  // index of its automation record, if one is kept

    std::mutex lock;  // the pending list and the header flags
    struct Pending {
        PlatWaveHeader* header;
        uint64_t end;  // queue offset just past its bytes
    };
    std::deque<Pending> pending;
    uint64_t written = 0;  // bytes handed to SDL's queue since open or reset

    // The discarding device, and a device that follows the clock: what it
    // has played of the written bytes, the clock reading it has played up
    // to, and the byte-milliseconds owed below one byte.
    bool discard = false;
    bool paced = false;  // played by the clock, though the device gets the bytes
    uint64_t played = 0;
    uint32_t playedTick = 0;
    uint64_t owed = 0;
    std::vector<uint8_t> scratch;

    std::thread notifier;
    std::atomic<bool> stop{false};

    // A stream that has played everything and got nothing new for a while
    // closes its SDL device (dev 0), so that SDL's audio thread stops
    // waking to hand silence to the card; the next write opens it again.
    std::string name;  // the device asked for, empty for the default one
    SDL_AudioSpec format{};  // what the device was opened with, for reopening it
    std::thread keeper;
    std::condition_variable wake;  // a write, or the stream's close
    uint64_t writes = 0;
};

namespace {

// Automation state of the output side.
struct State {
    std::mutex lock;
    std::vector<std::string> devices;  // replaces SDL's list when overridden
    bool devicesSet = false;
    std::map<AutoAudioOp, int> failures;
    std::vector<AutoAudioStream> written;
    bool keepWritten = false;  // whether streams opened now are recorded in written
    bool followClock = false;
};

State& S()
{
    static State* state = new State;
    return *state;
}

bool Fails(AutoAudioOp op) { return autoimpl::AudioFails(op); }

// How long a stream stays awake after its last write. Its buffers have
// long been played by then, so closing the device cuts nothing off.
constexpr auto kAwakeAfterWrite = std::chrono::milliseconds(1000);

// SDL's list of open devices is not guarded against an open and a close
// on two threads at once.
std::mutex& DeviceLock()
{
    static auto* m = new std::mutex;
    return *m;
}

SDL_AudioDeviceID OpenDevice(const char* name, const SDL_AudioSpec& want)
{
    std::lock_guard<std::mutex> g(DeviceLock());
    SDL_AudioSpec have{};
    return SDL_OpenAudioDevice(name, 0, &want, &have, 0);
}

void CloseDevice(SDL_AudioDeviceID dev)
{
    std::lock_guard<std::mutex> g(DeviceLock());
    SDL_CloseAudioDevice(dev);
}

// Puts the stream's device to sleep once it has had nothing to play for a
// while. Closing waits for SDL's audio thread and, on some drivers, for the
// card to drain, so it is done here rather than in the owner's loop.
void Keeper(PlatWaveOut* s)
{
    std::unique_lock<std::mutex> g(s->lock);
    while (!s->stop.load()) {
        if (!s->dev) {
            s->wake.wait(g);
            continue;
        }
        const uint64_t seen = s->writes;
        if (s->wake.wait_for(g, kAwakeAfterWrite, [&] { return s->stop.load() || s->writes != seen; }))
            continue;
        if (!s->pending.empty() || SDL_GetQueuedAudioSize(s->dev) != 0)
            continue;
        const SDL_AudioDeviceID dev = s->dev;
        s->dev = 0;
        g.unlock();
        CloseDevice(dev);
        g.lock();
    }
}

// What the discarding or a paced device has played by now. It plays at the
// stream's byte rate while it has bytes; time it spends with nothing to play
// is not owed to later writes (Write restarts the clock when it finds it
// idle).
uint64_t DiscardPlayed(PlatWaveOut* s)
{
    const uint32_t now = PlatTickCount();
    const uint64_t elapsed = static_cast<uint32_t>(now - s->playedTick);
    s->playedTick = now;
    const uint64_t rate = uint64_t{s->fmt.dwRate} * s->fmt.wChannels * (s->fmt.wBits / 8);
    s->owed += elapsed * rate;
    s->played += s->owed / 1000;
    s->owed %= 1000;
    if (s->played >= s->written) {
        s->played = s->written;
        s->owed = 0;
    }
    return s->played;
}

// How many of the bytes written since open or reset the device has taken
// from the queue by now.
uint64_t Consumed(PlatWaveOut* s)
{
    if (s->discard || s->paced)
        return DiscardPlayed(s);
    const uint64_t queued = s->dev ? SDL_GetQueuedAudioSize(s->dev) : 0;
    return s->written - std::min<uint64_t>(queued, s->written);
}

// Marks what the device has taken from the queue; answers the headers
// newly done.
std::vector<PlatWaveHeader*> Consume(PlatWaveOut* s)
{
    std::vector<PlatWaveHeader*> done;
    const uint64_t consumed = Consumed(s);
    while (!s->pending.empty() && s->pending.front().end <= consumed) {
        PlatWaveHeader* h = s->pending.front().header;
        s->pending.pop_front();
        h->dwFlags = (h->dwFlags & ~PLAT_WHDR_INQUEUE) | PLAT_WHDR_DONE;
        done.push_back(h);
    }
    return done;
}

void Notifier(PlatWaveOut* s)
{
    while (!s->stop.load()) {
        std::vector<PlatWaveHeader*> done;
        {
            std::lock_guard<std::mutex> g(s->lock);
            done = Consume(s);
        }
        for (PlatWaveHeader* h : done)
            s->callback(s, PLAT_WOM_DONE, s->instance, reinterpret_cast<uintptr_t>(h), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The buffer with the stream's gain applied, or the buffer itself at full
// volume.
const uint8_t* WithGain(PlatWaveOut* s, const uint8_t* data, uint32_t bytes)
{
    if (s->volume == 0xFFFFFFFF)
        return data;
    const uint32_t left = s->volume & 0xFFFF, right = s->volume >> 16;
    const uint32_t sides = s->fmt.wChannels == 2 ? 2 : 1;
    s->scratch.assign(data, data + bytes);
    uint8_t* out = s->scratch.data();
    if (s->fmt.wBits == 16) {
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const uint32_t g = (sides == 2 && (i / 2) % 2 == 1) ? right : left;
            int16_t v;
            std::memcpy(&v, out + i, 2);
            v = static_cast<int16_t>(static_cast<int32_t>(v) * static_cast<int32_t>(g) / 0xFFFF);
            std::memcpy(out + i, &v, 2);
        }
    } else {
        for (uint32_t i = 0; i < bytes; ++i) {
            const uint32_t g = (sides == 2 && i % 2 == 1) ? right : left;
            out[i] = static_cast<uint8_t>((static_cast<int32_t>(out[i]) - 128) * static_cast<int32_t>(g) / 0xFFFF + 128);
        }
    }
    return out;
}

}  // namespace

uint32_t PlatWaveOutCount()
{
    {
        State& st = S();
        std::lock_guard<std::mutex> g(st.lock);
        if (st.devicesSet)
            return static_cast<uint32_t>(st.devices.size());
    }
    if (!autoimpl::AudioUp())
        return 0;
    const int n = SDL_GetNumAudioDevices(0);
    return n > 0 ? static_cast<uint32_t>(n) : 0;
}

bool PlatWaveOutCaps(uint32_t id, PlatWaveCaps* caps)
{
    if (!caps || Fails(AutoAudioOp::OutCaps))
        return false;
    std::string name;
    if (id == PLAT_WAVE_MAPPER) {
        name = "Default output";
    } else if (id == PLAT_WAVE_DISCARD) {
        name = "No sound";
    } else {
        if (id >= PlatWaveOutCount())
            return false;
        State& st = S();
        std::lock_guard<std::mutex> g(st.lock);
        if (st.devicesSet) {
            name = st.devices[id];
        } else {
            const char* n = SDL_GetAudioDeviceName(static_cast<int>(id), 0);
            name = n ? n : "";
        }
    }
    std::memset(caps, 0, sizeof(*caps));
    std::strncpy(caps->szName, name.c_str(), sizeof(caps->szName) - 1);
    // SDL converts any of the twelve formats for the device, and the volume
    // is our own gain on each side.
    caps->dwFormats = 0xFFF;
    caps->dwSupport = PLAT_WAVECAPS_VOLUME | PLAT_WAVECAPS_LRVOLUME;
    caps->wChannels = 2;
    return true;
}

PlatWaveOut* PlatWaveOutOpen(uint32_t id, const PlatWaveFormat& fmt, PFNWAVEOUTCB callback, uintptr_t instance)
{
    if (Fails(AutoAudioOp::OutOpen))
        return nullptr;
    if ((fmt.wChannels != 1 && fmt.wChannels != 2) || (fmt.wBits != 8 && fmt.wBits != 16) || fmt.dwRate == 0 ||
        fmt.dwRate > 192000)
        return nullptr;
    const bool discard = id == PLAT_WAVE_DISCARD;
    if (!discard && !autoimpl::AudioUp())
        return nullptr;
    std::string name;
    bool named = false;
    if (id != PLAT_WAVE_MAPPER && !discard) {
        if (id >= PlatWaveOutCount())
            return nullptr;
        State& st = S();
        std::lock_guard<std::mutex> g(st.lock);
        if (!st.devicesSet) {
            const char* n = SDL_GetAudioDeviceName(static_cast<int>(id), 0);
            if (n) {
                name = n;
                named = true;
            }
        }
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(fmt.dwRate);
    want.format = fmt.wBits == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(fmt.wChannels);
    // Small enough that a sound written to a device that is awake starts
    // within about 25 ms at 22050 Hz.
    want.samples = 128;
    while (want.samples < 2048 && want.samples * 2u * 40 <= fmt.dwRate)
        want.samples = static_cast<Uint16>(want.samples * 2);
    want.callback = nullptr;  // queue mode
    SDL_AudioDeviceID dev = discard ? 0 : OpenDevice(named ? name.c_str() : nullptr, want);
    // No card behind the system's default output: play into nothing rather
    // than not at all, as where no driver starts.
    if (dev == 0 && !discard && !named && autoimpl::AudioFallBack())
        dev = OpenDevice(nullptr, want);
    if (dev == 0 && !discard)
        return nullptr;
    if (!discard)
        autoimpl::AudioDevicesOpen(1);
    auto* s = new PlatWaveOut;
    s->dev = dev;
    s->fmt = fmt;
    s->callback = callback;
    s->instance = instance;
    s->discard = discard;
    s->name = named ? name : std::string();
    s->format = want;
    s->playedTick = PlatTickCount();
    {
        State& st = S();
        std::lock_guard<std::mutex> g(st.lock);
        if (st.keepWritten) {
            s->record = st.written.size();
            st.written.push_back(AutoAudioStream{fmt.dwRate, fmt.wChannels, fmt.wBits, {}, discard, {}});
        }
        s->paced = !discard && st.followClock;
    }
    if (!discard)
        SDL_PauseAudioDevice(dev, 0);
    if (callback)
        s->notifier = std::thread(Notifier, s);
    if (!discard)
        s->keeper = std::thread(Keeper, s);
    return s;
}

bool PlatWaveOutPrepare(PlatWaveOut* s, PlatWaveHeader* h)
{
    if (!s || !h || !h->lpData || Fails(AutoAudioOp::OutPrepare))
        return false;
    std::lock_guard<std::mutex> g(s->lock);
    if (h->dwFlags & PLAT_WHDR_INQUEUE)
        return false;
    // The done mark stays until the buffer is written again, so an owner
    // whose write fails finds it done and tries again.
    h->dwFlags |= PLAT_WHDR_PREPARED;
    return true;
}

bool PlatWaveOutUnprepare(PlatWaveOut* s, PlatWaveHeader* h)
{
    if (!s || !h || Fails(AutoAudioOp::OutUnprepare))
        return false;
    std::lock_guard<std::mutex> g(s->lock);
    if (h->dwFlags & PLAT_WHDR_INQUEUE)
        return false;
    h->dwFlags &= ~PLAT_WHDR_PREPARED;
    return true;
}

bool PlatWaveOutWrite(PlatWaveOut* s, PlatWaveHeader* h)
{
    if (!s || !h || Fails(AutoAudioOp::OutWrite))
        return false;
    std::lock_guard<std::mutex> g(s->lock);
    if (!(h->dwFlags & PLAT_WHDR_PREPARED) || (h->dwFlags & PLAT_WHDR_INQUEUE))
        return false;
    const uint8_t* data = WithGain(s, h->lpData, h->dwBufferLength);
    // An idle device starts on these bytes now.
    if ((s->discard || s->paced) && DiscardPlayed(s) == s->written)
        s->playedTick = PlatTickCount();
    if (!s->discard && h->dwBufferLength) {
        // A device that went to sleep wakes for the bytes; it plays them as
        // soon as it is open, with no silence before them.
        if (!s->dev) {
            s->dev = OpenDevice(s->name.empty() ? nullptr : s->name.c_str(), s->format);
            if (!s->dev)
                return false;
            SDL_PauseAudioDevice(s->dev, 0);
        }
        if (SDL_QueueAudio(s->dev, data, h->dwBufferLength) != 0)
            return false;
        ++s->writes;
        s->wake.notify_one();
    }
    if (s->record != SIZE_MAX) {
        State& st = S();
        std::lock_guard<std::mutex> g2(st.lock);
        if (s->record < st.written.size()) {
            AutoAudioStream& rec = st.written[s->record];
            rec.bytes.insert(rec.bytes.end(), data, data + h->dwBufferLength);
            rec.played.insert(rec.played.end(), data, data + h->dwBufferLength);
        }
    }
    h->dwFlags = (h->dwFlags & ~PLAT_WHDR_DONE) | PLAT_WHDR_INQUEUE;
    s->written += h->dwBufferLength;
    s->pending.push_back({h, s->written});
    return true;
}

bool PlatWaveOutReset(PlatWaveOut* s)
{
    if (!s || Fails(AutoAudioOp::OutReset))
        return false;
    std::vector<PlatWaveHeader*> dropped;
    {
        std::lock_guard<std::mutex> g(s->lock);
        // What the device had not taken yet is never heard: the record of
        // what was played loses it, so that a mix written again after the
        // reset is not heard twice there.
        const uint64_t unplayed = s->written - Consumed(s);
        if (s->dev)
            SDL_ClearQueuedAudio(s->dev);
        if (unplayed && s->record != SIZE_MAX) {
            State& st = S();
            std::lock_guard<std::mutex> g2(st.lock);
            if (s->record < st.written.size()) {
                std::vector<uint8_t>& played = st.written[s->record].played;
                played.resize(played.size() - std::min<uint64_t>(unplayed, played.size()));
            }
        }
        for (auto& p : s->pending) {
            p.header->dwFlags = (p.header->dwFlags & ~PLAT_WHDR_INQUEUE) | PLAT_WHDR_DONE;
            dropped.push_back(p.header);
        }
        s->pending.clear();
        s->written = 0;
        s->played = 0;
        s->owed = 0;
    }
    if (s->callback)
        for (PlatWaveHeader* h : dropped)
            s->callback(s, PLAT_WOM_DONE, s->instance, reinterpret_cast<uintptr_t>(h), 0);
    return true;
}

bool PlatWaveOutClose(PlatWaveOut* s)
{
    if (!s || Fails(AutoAudioOp::OutClose))
        return false;
    {
        std::lock_guard<std::mutex> g(s->lock);
        Consume(s);
        if (!s->pending.empty())
            return false;
    }
    {
        std::lock_guard<std::mutex> g(s->lock);
        s->stop.store(true);
        s->wake.notify_one();
    }
    if (s->notifier.joinable())
        s->notifier.join();
    if (s->keeper.joinable())
        s->keeper.join();
    if (!s->discard) {
        if (s->dev)
            CloseDevice(s->dev);
        autoimpl::AudioDevicesOpen(-1);
    }
    delete s;
    return true;
}

void PlatWaveOutPoll(PlatWaveOut* s)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> g(s->lock);
    Consume(s);
}

uint32_t PlatWaveOutFlags(PlatWaveOut* s, const PlatWaveHeader* h)
{
    if (!s || !h)
        return 0;
    std::lock_guard<std::mutex> g(s->lock);
    return h->dwFlags;
}

bool PlatWaveOutSetVolume(PlatWaveOut* s, uint32_t volume)
{
    if (!s || Fails(AutoAudioOp::OutSetVolume))
        return false;
    std::lock_guard<std::mutex> g(s->lock);
    s->volume = volume;
    return true;
}

bool PlatWaveOutGetVolume(PlatWaveOut* s, uint32_t* volume)
{
    if (!s || !volume || Fails(AutoAudioOp::OutGetVolume))
        return false;
    std::lock_guard<std::mutex> g(s->lock);
    *volume = s->volume;
    return true;
}

// ---------------------------------------------------------------------------
// Automation

void AutoAudioOutputs(const std::vector<std::string>& names)
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    st.devices = names;
    st.devicesSet = true;
}

void AutoAudioFollowClock(bool follow)
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    st.followClock = follow;
}

void AutoAudioKeepWritten(bool keep)
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    st.keepWritten = keep;
}

std::vector<AutoAudioStream> AutoAudioWritten()
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    return st.written;
}

void autoimpl::AudioOutReset()
{
    State& st = S();
    std::lock_guard<std::mutex> g(st.lock);
    st.devices.clear();
    st.devicesSet = false;
    st.written.clear();
    st.followClock = false;
}
