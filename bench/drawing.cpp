// The per-frame drawing path against its peers, on full 640x480 frames:
// an 8-bit copy against memcpy of the same bytes, a colour-keyed 8-bit copy
// and an 8 to 32-bit conversion against SDL_BlitSurface, FillRect against
// memset, and error-diffusion dithering of a 24-bit frame to 8 bits against
// SDL's own (undithered) 24 to 8-bit blit and our plain converter.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "srclib/gfx/dither.h"
#include "srclib/gfx/memdc.h"

namespace {

constexpr int W = 640, H = 480;

// One generator with a fixed seed feeds the palette first and then the pixels, so the frames are
// the same in every run. Adding a draw anywhere changes everything drawn after it.
std::mt19937& Rng()
{
    static std::mt19937 rng(42);
    return rng;
}

CPalette* RandomPalette()
{
    CPalette* p = new CPalette;
    p->SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        TColorRec c{u8(Rng()()), u8(Rng()()), u8(Rng()()), 0};
        p->SetEntry(i, &c);
    }
    return p;
}

// An 8-bit frame with about a third of its pixels the key 0.
struct Frames {
    CBitmap src8, dst8, dst32, src24;
    // The two source surfaces are views of the pixels of src8 and src24, so ours and SDL read the
    // same memory. The two destination surfaces have pixels of their own.
    SDL_Surface* sSrc8;
    SDL_Surface* sDst8;
    SDL_Surface* sDst32;
    SDL_Surface* sSrc24;

    Frames()
    {
        src8.Create(W, H, PF_8, RandomPalette(), BL_FORWARD);
        // The destination has its own palette object with the same entries, so an index stands for
        // the same colour in both bitmaps.
        dst8.Create(W, H, PF_8, new CPalette(*src8.GetPalette()), BL_FORWARD);
        dst32.Create(W, H, PF_32, nullptr, BL_FORWARD);
        src24.Create(W, H, PF_24, nullptr, BL_FORWARD);
        u8* p = src8.LockBits();
        // A random byte can be 0 as well, so the share of key pixels is 1/3 + 2/3 x 1/256, about
        // 33.6%.
        for (int i = 0; i < W * H; ++i)
            p[i] = Rng()() % 3 == 0 ? 0 : u8(Rng()());
        u8* q = src24.LockBits();
        // A smooth picture with some noise, as photographs have.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // At x = 320, y = 240 the first two bytes are both 127, and the third is (560 + 0
                // to 15) & 255, which gives 48 to 63. Rows are stepped by the pitch because a
                // 24-bit row may be padded.
                u8* px = q + y * src24.GetPitch() + 3 * x;
                px[0] = u8(x * 255 / W);
                px[1] = u8(y * 255 / H);
                px[2] = u8((x + y + Rng()() % 16) & 255);
            }

        // SDL stores the pointer p and does not copy the pixels, so src8 must outlive this surface
        // and its pixels must not move. The same holds for q and src24 below.
        sSrc8 = SDL_CreateRGBSurfaceWithFormatFrom(p, W, H, 8, src8.GetPitch(), SDL_PIXELFORMAT_INDEX8);
        sDst8 = SDL_CreateRGBSurfaceWithFormat(0, W, H, 8, SDL_PIXELFORMAT_INDEX8);
        sDst32 = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGB888);
        sSrc24 = SDL_CreateRGBSurfaceWithFormatFrom(q, W, H, 24, src24.GetPitch(), SDL_PIXELFORMAT_BGR24);
        SDL_Color colors[256];
        for (u32 i = 0; i < 256; ++i) {
            TColorRec c;
            src8.GetPalette()->GetEntry(i, &c);
            colors[i] = SDL_Color{c.red, c.green, c.blue, 255};
        }
        // Both 8-bit surfaces get the colours of src8, so SDL has no need to translate indices
        // between them.
        SDL_SetPaletteColors(sSrc8->format->palette, colors, 0, 256);
        SDL_SetPaletteColors(sDst8->format->palette, colors, 0, 256);
        SDL_SetSurfaceBlendMode(sSrc8, SDL_BLENDMODE_NONE);
        SDL_SetSurfaceBlendMode(sSrc24, SDL_BLENDMODE_NONE);
        // The frames stay locked for the whole run, as a drawing surface
        // keeps its target.
    }
};

Frames& F()
{
    static Frames f;
    return f;
}

// Counts one byte per pixel whatever the depth, so the 24 and 32-bit runs also report 307,200 per
// pass. Read the rate as pixels per second; the time ratios don't depend on it.
void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H);
}

// ---- 8-bit copy ----------------------------------------------------------------

void Copy8_Ours(benchmark::State& state)
{
    CMemoryDC dc(&F().dst8);
    for (auto _ : state) {
        // The size of 32000 x 32000 is far beyond the frame, so the draw relies on being clipped
        // to 640 x 480.
        dc.DrawBitmap(&F().src8, 0, 0, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Copy8_Memcpy(benchmark::State& state)
{
    const u8* s = F().src8.LockBits();
    u8* d = F().dst8.LockBits();
    for (auto _ : state) {
        // A single copy of W * H bytes needs both bitmaps to have rows packed at W bytes.
        std::memcpy(d, s, size_t(W) * H);
        benchmark::ClobberMemory();
    }
    F().src8.UnlockBits();
    F().dst8.UnlockBits();
    Report(state);
}

// ---- Colour-keyed 8-bit copy ------------------------------------------------------

void Keyed8_Ours(benchmark::State& state)
{
    CMemoryDC dc(&F().dst8);
    for (auto _ : state) {
        // Here the argument after the source position is index 0, the key that fills about a third
        // of src8, where Copy8_Ours passes NO_TRANSPARENT.
        dc.DrawBitmap(&F().src8, 0, 0, 32000, 32000, 0, 0, 0, TColorMap::None());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Keyed8_SDL(benchmark::State& state)
{
    SDL_SetColorKey(F().sSrc8, SDL_TRUE, 0);
    for (auto _ : state) {
        SDL_BlitSurface(F().sSrc8, nullptr, F().sDst8, nullptr);
        benchmark::ClobberMemory();
    }
    // sSrc8 is shared with To32_SDL. A key left on it would turn that run into a keyed blit and
    // spoil its comparison with To32_Ours.
    SDL_SetColorKey(F().sSrc8, SDL_FALSE, 0);
    Report(state);
}

// ---- 8 to 32 bits -------------------------------------------------------------------

void To32_Ours(benchmark::State& state)
{
    CMemoryDC dc(&F().dst32);
    for (auto _ : state) {
        dc.DrawBitmap(&F().src8, 0, 0, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void To32_SDL(benchmark::State& state)
{
    for (auto _ : state) {
        SDL_BlitSurface(F().sSrc8, nullptr, F().sDst32, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state);
}

// ---- Fill ------------------------------------------------------------------------------

void Fill8_Ours(benchmark::State& state)
{
    CMemoryDC dc(&F().dst8);
    // The right and bottom edges belong to the rectangle, so 639 and 479 cover the full frame.
    TRect all{0, 0, W - 1, H - 1};
    u32 v = 0;
    for (auto _ : state) {
        // The value goes 1, 2, ... 255, 0, so no pass writes the value that the pass before it
        // left. Fill8_Memset follows the same sequence.
        dc.FillRect(&all, ++v & 255);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Fill8_Memset(benchmark::State& state)
{
    u8* d = F().dst8.LockBits();
    u32 v = 0;
    for (auto _ : state) {
        std::memset(d, int(++v & 255), size_t(W) * H);
        benchmark::ClobberMemory();
    }
    F().dst8.UnlockBits();
    Report(state);
}

// ---- 24 to 8 bits -------------------------------------------------------------------

void Dither24_Ours(benchmark::State& state)
{
    PIXELCONV table[CONV_TABLE_SIZE];
    BuildPixelConverters(table);
    // Replaces the one converter from 24 to 8 bits. It must come after BuildPixelConverters, which
    // would otherwise put the plain one back.
    table[ConvIndex(PF_24, PF_8)] = Dither24To8;
    CMemoryDC dc(&F().dst8);
    for (auto _ : state) {
        dc.DrawBitmapConv(&F().src24, table, 0, 0, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Dither24_PlainOurs(benchmark::State& state)
{
    CMemoryDC dc(&F().dst8);
    for (auto _ : state) {
        dc.DrawBitmap(&F().src24, 0, 0, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Dither24_SDL(benchmark::State& state)
{
    for (auto _ : state) {
        SDL_BlitSurface(F().sSrc24, nullptr, F().sDst8, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(Copy8_Ours);
BENCHMARK(Copy8_Memcpy);
BENCHMARK(Keyed8_Ours);
BENCHMARK(Keyed8_SDL);
BENCHMARK(To32_Ours);
BENCHMARK(To32_SDL);
BENCHMARK(Fill8_Ours);
BENCHMARK(Fill8_Memset);
BENCHMARK(Dither24_Ours);
BENCHMARK(Dither24_PlainOurs);
BENCHMARK(Dither24_SDL);

}  // namespace

int main(int argc, char** argv)
{
    F();  // frames and palettes before any timing
    return RunWithRatios(argc, argv, {
        {"Copy8_Ours", "Copy8_Memcpy", "640x480 8-bit copy / memcpy (goal: 1.5 at most)"},
        {"Keyed8_Ours", "Keyed8_SDL", "640x480 colour-keyed 8-bit copy / SDL_BlitSurface"},
        {"To32_Ours", "To32_SDL", "640x480 8 to 32-bit conversion / SDL_BlitSurface"},
        {"Fill8_Ours", "Fill8_Memset", "640x480 8-bit FillRect / memset"},
        {"Dither24_Ours", "Dither24_SDL", "640x480 Dither24To8 / SDL's undithered 24 to 8-bit blit"},
        {"Dither24_Ours", "Dither24_PlainOurs", "640x480 Dither24To8 / Copy24To8 (what dithering costs)"},
    }, [](const RatioReporter& reporter) {
        // A zero time means the dithering run has no result, for instance when filtered out, and
        // then nothing is printed. Times are in nanoseconds: 2,500,000 prints as 2.50 ms.
        if (double d = reporter.Time("Dither24_Ours"))
            std::printf("Dither24To8 per 640x480 frame: %.2f ms\n", d / 1e6);
    });
}
