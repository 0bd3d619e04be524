// The buffered mixer mixing one 200 ms buffer of the game's format (22050 Hz,
// 16-bit mono, 4400 frames) with 1, 2 and 16 looping channels, against
// SDL_MixAudioFormat mixing the same channels into a cleared buffer. The
// "realtime" counter says how many times faster than real time a buffer is
// mixed (the goal is at least 1000).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstring>
#include <memory>
#include <vector>

#include "sound/bufmixer.h"
#include "tests/support/corpus.h"

namespace {

constexpr SoundFormat kGame = 0x562202;
// One second at the 22050 Hz of the game's format; at two bytes a frame, a sound takes 44100
// bytes.
constexpr u32 kSourceFrames = 22050;

// A sound held in memory in the mixer's format, played through the
// channel's converter like any source.
class CMemSound : public CSound {
public:
    explicit CMemSound(u32 seed) : m_data(corpus::Random(kSourceFrames * 2, seed)) { m_dwFormat = kGame; }
    // Returns the number of frames converted: fewer than asked near the end, 0 from frame 22050
    // on. The early return also keeps the unsigned subtraction below from wrapping.
    u32 Mix(void* pDst, u32 dwPos, u32 dwFrames, SoundConverter* pConv, u32 dwMode) override
    {
        if (dwPos >= kSourceFrames)
            return 0;
        // At position 22000 a request for 4400 frames gets the last 50.
        const u32 n = std::min(dwFrames, kSourceFrames - dwPos);
        pConv->pfnConvert[dwMode](pDst, m_data.data() + static_cast<size_t>(dwPos) * 2, n, n, pConv);
        return n;
    }
    u32 GetLength(SoundFormat) override { return kSourceFrames; }
    std::vector<u8> m_data;
};

// The device hooks do nothing but report success, so no sound device is opened and the benchmark
// calls MixBuffer itself.
class CBenchMixer : public CBufferedMixer {
public:
    u32 IsFormatSupported(SoundFormat) override { return 1; }
    ERR Open() override { return ERR_NOERR; }
    ERR Close() override { return ERR_NOERR; }
};

void SetRealtime(benchmark::State& state)
{
    // Each iteration mixes 0.2 s of sound, and kIsRate divides the sum by the measured time: 1000
    // iterations in 0.1 s give 200 / 0.1 = 2000.
    state.counters["realtime"] = benchmark::Counter(0.2 * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void Mixer_Ours(benchmark::State& state)
{
    const u16 channels = static_cast<u16>(state.range(0));
    std::vector<std::unique_ptr<CMemSound>> sounds;
    // Declared after the sounds, so it is destroyed before them, on the early return too.
    CBenchMixer m;
    if (m.Init(kGame, 16, 200) != ERR_NOERR) {
        state.SkipWithError("Init failed");
        return;
    }
    for (u16 i = 0; i < channels; ++i) {
        sounds.push_back(std::make_unique<CMemSound>(i + 1));
        m.SetChannelSource(i, sounds.back().get(), 0);
        // A sound lasts about five buffers (22050 / 4400), so without looping the channels would
        // soon run out and the loop would measure silence.
        m.SetChannelLoop(i, 1);
        m.SetChannelVolume(i, 3000, 3000);
        m.PlayChannel(i);
    }
    std::vector<u8> out(m.m_dwFrames * 2 + 32);
    for (auto _ : state) {
        m.MixBuffer(out.data(), m.m_dwFrames);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealtime(state);
    for (u16 i = 0; i < channels; ++i)
        m.SetChannelSource(i, nullptr, 0);
}
BENCHMARK(Mixer_Ours)->Arg(1)->Arg(2)->Arg(16);

void Mixer_Sdl(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const u32 frames = 4400;
    std::vector<std::vector<u8>> sounds;
    for (int i = 0; i < channels; ++i)
        sounds.push_back(corpus::Random(kSourceFrames * 2, i + 1));
    std::vector<u8> out(frames * 2);
    u32 pos = 0;
    for (auto _ : state) {
        // SDL_MixAudioFormat adds to what the buffer holds, so without clearing, the sound of
        // earlier iterations would pile up.
        std::memset(out.data(), 0, out.size());
        for (const auto& s : sounds)
            SDL_MixAudioFormat(out.data(), s.data() + static_cast<size_t>(pos) * 2, AUDIO_S16LSB, frames * 2, 94);
        // Wraps at 17650, so pos is at most 17649 and a read of 4400 frames stays inside the
        // sound. After 17600 comes 22000 % 17650 = 4350.
        pos = (pos + frames) % (kSourceFrames - frames);
        benchmark::DoNotOptimize(out.data());
    }
    SetRealtime(state);
}
BENCHMARK(Mixer_Sdl)->Arg(1)->Arg(2)->Arg(16);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {
                             {"Mixer_Ours/1", "Mixer_Sdl/1", "200 ms buffer, 1 channel / SDL_MixAudioFormat"},
                             {"Mixer_Ours/2", "Mixer_Sdl/2", "200 ms buffer, 2 channels / SDL_MixAudioFormat"},
                             {"Mixer_Ours/16", "Mixer_Sdl/16", "200 ms buffer, 16 channels / SDL_MixAudioFormat"},
                         });
}
