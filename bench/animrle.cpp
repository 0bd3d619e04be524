// Decoding 640x480 RLM frames (a cartoon-like frame of long runs, a noisy one
// of literal stretches, a delta with a transparent index) beside memcpy of
// the same output bytes; bytes/s are of the decoded frame.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/ratio.h"
#include "game/animstream.h"

namespace {

constexpr i16 W = 640, H = 480;

// The one frame serves both as the scratch picture the encoder reads and as the target of the
// decoding runs. The vector named out is the zero-filled source for the memcpy peer.
struct TState {
    std::unique_ptr<CBitmap> frame = std::make_unique<CBitmap>();
    std::vector<u8> runs, noise, out = std::vector<u8>(static_cast<size_t>(W) * H);
    TState()
    {
        frame->Create(W, H, PF_8, nullptr);
        std::mt19937 rng(167);
        // Rows are reached from the top row by the pitch, so the fill does not assume rows lie W
        // bytes apart. The code buffer starts at the encoder's bound and is cut to the n bytes
        // written.
        auto encode = [&](auto pixel) {
            u8* p = frame->TopRow(frame->LockBits());
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    p[y * frame->GetPitch() + x] = pixel(x, y);
            frame->UnlockBits();
            std::vector<u8> code(RleEncodeBound(W, H));
            u32 n = 0;
            RleEncodeFrame(frame.get(), code.data(), &n);
            code.resize(n);
            return code;
        };
        // Blocks of 37 x 29 pixels share one index: at (100, 60), 100 / 37 + 60 / 29 = 2 + 2 = 4.
        runs = encode([](int x, int y) { return static_cast<u8>((x / 37 + y / 29) % 12); });
        // Four pixels in five get a random byte and the rest get 0, which NoiseDelta_Decode later
        // names as its transparent index.
        noise = encode([&](int, int) { return static_cast<u8>(rng() % 5 ? rng() : 0); });
    }
};

TState& S()
{
    static TState s;
    return s;
}

void Decode(benchmark::State& state, const std::vector<u8>& code, i32 transparent)
{
    for (auto _ : state) {
        RleDecodeFrame(S().frame.get(), code.data(), static_cast<u32>(code.size()), transparent);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * W * H);
}

void Runs_Decode(benchmark::State& state) { Decode(state, S().runs, ANIM_NO_TRANSPARENT); }
void Noise_Decode(benchmark::State& state) { Decode(state, S().noise, ANIM_NO_TRANSPARENT); }
void NoiseDelta_Decode(benchmark::State& state) { Decode(state, S().noise, 0); }

void Frame_Memcpy(benchmark::State& state)
{
    // One memcpy covers the whole frame, so this relies on rows being packed at W bytes.
    u8* p = S().frame->LockBits();
    for (auto _ : state) {
        std::memcpy(p, S().out.data(), S().out.size());
        benchmark::ClobberMemory();
    }
    S().frame->UnlockBits();
    state.SetBytesProcessed(state.iterations() * W * H);
}

BENCHMARK(Runs_Decode);
BENCHMARK(Noise_Decode);
BENCHMARK(NoiseDelta_Decode);
BENCHMARK(Frame_Memcpy);

}  // namespace

int main(int argc, char** argv)
{
    // Builds and encodes both pictures here, so that no timed run pays for it.
    S();
    return RunWithRatios(argc, argv, {
        {"Runs_Decode", "Frame_Memcpy", "640x480 frame of runs / memcpy of the frame"},
        {"Noise_Decode", "Frame_Memcpy", "640x480 frame of literals / memcpy of the frame"},
        {"NoiseDelta_Decode", "Frame_Memcpy", "640x480 delta, transparent index / memcpy of the frame"},
    });
}
