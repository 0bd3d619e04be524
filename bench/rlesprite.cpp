// Run-length sprites against the memory DC's colour-keyed bitmap draw, on a
// 320x240 sprite with large transparent regions (a figure on an empty
// ground): 8-bit and 5-5-5 copies, and the blend tables' four-pixel step
// against the pair step.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <random>

#include "srclib/gfx/memdc.h"
#include "srclib/gfx/rlesprite.h"

namespace {

constexpr int W = 320, H = 240;

struct Sprites {
    CBitmap src8, src16, dst8, dst16;
    CRLESprite rle8, rle16;

    Sprites()
    {
        // The fixed seed gives the same noise and holes in every run, so figures of different runs
        // compare.
        std::mt19937 rng(42);
        src8.Create(W, H, PF_8, nullptr);
        src16.Create(W, H, PF_555, nullptr);
        dst8.Create(640, 480, PF_8, nullptr);
        dst16.Create(640, 480, PF_555, nullptr);
        // An ellipse of noise on transparent ground, with a few holes.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double dx = (x - W / 2.0) / (W / 2.0), dy = (y - H / 2.0) / (H / 2.0);
                // rng() % 17 is drawn only inside the ellipse and is 0 about once in 17, which
                // makes a hole. At the corner x = 0, y = 0 the sum is 1 + 1 = 2, so it stays
                // ground; at the centre it is 0.
                const bool inside = dx * dx + dy * dy < 0.9 && rng() % 17;
                // Noise starts at 1 because 0 marks the ground, both for Encode below and for
                // DrawBitmap's colour key. Both depths share one `inside`, so their shapes match.
                src8.SetPixel(i16(x), i16(y), inside ? 1 + rng() % 255 : 0);
                src16.SetPixel(i16(x), i16(y), inside ? 1 + rng() % 0x7FFE : 0);
            }
        rle8.Encode(&src8, 0, nullptr, FALSE);
        rle16.Encode(&src16, 0, nullptr, FALSE);
    }
};

Sprites& S()
{
    static Sprites s;
    return s;
}

void Rle8_Ours(benchmark::State& state)
{
    // Made outside the loop, so only the draw is timed.
    CMemoryDC dc(&S().dst8);
    for (auto _ : state)
        S().rle8.Draw(&dc, 100, 80, W, H, 0, 0, nullptr);
}

void Rle8_MemDC(benchmark::State& state)
{
    CMemoryDC dc(&S().dst8);
    // Same place and size as Rle8_Ours. 100 + 320 and 80 + 240 stay within the 640x480 target.
    for (auto _ : state)
        dc.DrawBitmap(&S().src8, 100, 80, W, H, 0, 0, 0, TColorMap::None());
}

void Rle16_Ours(benchmark::State& state)
{
    CMemoryDC dc(&S().dst16);
    for (auto _ : state)
        S().rle16.Draw(&dc, 100, 80, W, H, 0, 0, nullptr);
}

void Rle16_MemDC(benchmark::State& state)
{
    CMemoryDC dc(&S().dst16);
    for (auto _ : state)
        dc.DrawBitmap(&S().src16, 100, 80, W, H, 0, 0, 0, TColorMap::None());
}

void Blend(benchmark::State& state, int table)
{
    CRLESprite& s = S().rle16;
    s.m_pBlitters = CRLESprite::BlitterTable(table);
    CMemoryDC dc(&S().dst16);
    for (auto _ : state)
        s.Draw(&dc, 100, 80, W, H, 0, 0, nullptr);
    // `s` is the sprite Rle16_Ours draws too; without table 0 put back, a later run of it would
    // time the blend.
    s.m_pBlitters = CRLESprite::BlitterTable(0);
}

void Blend16_Quads(benchmark::State& state) { Blend(state, 7); }
void Blend16_Pairs(benchmark::State& state) { Blend(state, 6); }

BENCHMARK(Rle8_Ours);
BENCHMARK(Rle8_MemDC);
BENCHMARK(Rle16_Ours);
BENCHMARK(Rle16_MemDC);
BENCHMARK(Blend16_Quads);
BENCHMARK(Blend16_Pairs);

}  // namespace

int main(int argc, char** argv)
{
    S();  // sprites before any timing
    // The first two names must match the registered benchmarks, or the ratio is left out. In the
    // last row the peer is our own pair step.
    return RunWithRatios(argc, argv, {
        {"Rle8_Ours", "Rle8_MemDC", "320x240 8-bit sprite draw / memory DC colour-keyed DrawBitmap"},
        {"Rle16_Ours", "Rle16_MemDC", "320x240 5-5-5 sprite draw / memory DC colour-keyed DrawBitmap"},
        {"Blend16_Quads", "Blend16_Pairs", "5-5-5 blend, four-pixel steps / pair steps"},
    });
}
