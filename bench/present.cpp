// Presenting a full 640x480 8-bit frame to a window's screen image through
// its logical palette, against its peers in the same run: memcpy of the
// frame's bytes and of the screen image's bytes, SDL_ConvertPixels of the
// same bytes to 32 bits (SDL has no palette path in SDL_ConvertPixels, so it
// reads them as 3-3-2 colour), and SDL_BlitSurface of the frame with its
// palette. Also the whole hand-over to the host window (dummy driver), and
// the virtual 640x480 mode scaled onto a larger host window, where a small
// changed area must cost a small part of a whole frame. The frame's
// conversion runs on each path: the fastest this processor has, the AVX2 path
// that processors with AVX2 but without AVX-512 VBMI run, and the plain loop
// of processors with neither.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/pixconv.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace {

constexpr int W = 640, H = 480;

intptr_t BenchProc(PlatWindow* w, uint32_t m, uintptr_t wp, intptr_t lp) { return PlatDefWindowProc(w, m, wp, lp); }

struct Setup {
    std::vector<uint8_t> frame;
    std::vector<uint32_t> image;
    PlatBitmapInfo info;
    PlatPalette* palette = nullptr;
    PlatWindow* hidden = nullptr;   // draws into its screen image only
    PlatWindow* shown = nullptr;    // also hands the picture to the host
    SDL_Surface* src8 = nullptr;
    SDL_Surface* dst32 = nullptr;

    Setup()
    {
        std::mt19937 rng(7);
        frame.resize(static_cast<size_t>(W) * H);
        for (uint8_t& b : frame)
            b = static_cast<uint8_t>(rng());
        image.resize(static_cast<size_t>(W) * H);
        PlatPaletteEntry e[256];
        SDL_Color colors[256];
        for (int i = 0; i < 256; ++i) {
            e[i] = PlatPaletteEntry{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
            colors[i] = SDL_Color{e[i].red, e[i].green, e[i].blue, 255};
        }
        palette = PlatCreatePalette(e, 256);
        info.width = W;
        info.height = -H;
        info.bitCount = 8;
        for (int i = 0; i < 256; ++i)
            info.colors[i] = static_cast<uint32_t>(i);
        PlatRegisterClass("BenchPresent", 0, BenchProc, 0);
        hidden = PlatCreateWindow(0, "BenchPresent", "bench", WS_POPUP, 0, 0, W, H, nullptr, nullptr, nullptr);
        shown = PlatCreateWindow(0, "BenchPresent", "bench", WS_POPUP, 0, 0, W, H, nullptr, nullptr, nullptr);
        if (shown)
            PlatShowWindow(shown, SW_SHOWNA);
        src8 = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), W, H, 8, W, SDL_PIXELFORMAT_INDEX8);
        SDL_SetPaletteColors(src8->format->palette, colors, 0, 256);
        SDL_SetSurfaceBlendMode(src8, SDL_BLENDMODE_NONE);
        dst32 = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGB888);
    }
};

Setup& S()
{
    static Setup* s = new Setup;
    return *s;
}

void Report(benchmark::State& state) { state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * W * H); }

void Frame_Ours(benchmark::State& state)
{
    Setup& s = S();
    if (!s.hidden) {
        state.SkipWithError("no window");
        return;
    }
    // The context is made once: what is measured is the frame's conversion
    // into the screen image.
    PlatDC* dc = PlatGetDC(s.hidden);
    PlatSelectPalette(dc, s.palette, false);
    PlatRealizePalette(dc);
    for (auto _ : state) {
        PlatSetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, s.frame.data(), &s.info, DIB_PAL_COLORS);
        benchmark::ClobberMemory();
    }
    PlatReleaseDC(s.hidden, dc);
    Report(state);
}

// Runs fn on the given conversion path (or the next slower one the
// processor has).
template <class Fn>
void OnPath(winimpl::PixelPath path, benchmark::State& state, Fn fn)
{
    winimpl::UsePixelPath(path);
    state.SetLabel(winimpl::PixelPathName());
    fn();
    winimpl::UsePixelPath(winimpl::PixelPath::Fastest);
}

void Frame_OursToHost(benchmark::State& state)
{
    state.SetLabel(winimpl::PixelPathName());
    Setup& s = S();
    if (!s.shown) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        PlatDC* dc = PlatGetDC(s.shown);
        PlatSelectPalette(dc, s.palette, false);
        PlatRealizePalette(dc);
        PlatSetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, s.frame.data(), &s.info, DIB_PAL_COLORS);
        PlatReleaseDC(s.shown, dc);
    }
    Report(state);
}

void Frame_OursAvx2(benchmark::State& state) { OnPath(winimpl::PixelPath::Avx2, state, [&] { Frame_Ours(state); }); }
void Frame_OursToHostAvx2(benchmark::State& state)
{
    OnPath(winimpl::PixelPath::Avx2, state, [&] { Frame_OursToHost(state); });
}
void Frame_OursPlain(benchmark::State& state) { OnPath(winimpl::PixelPath::Plain, state, [&] { Frame_Ours(state); }); }
void Frame_OursToHostPlain(benchmark::State& state)
{
    OnPath(winimpl::PixelPath::Plain, state, [&] { Frame_OursToHost(state); });
}

// The virtual mode: the window covers the 640x480 screen and the host shows
// it scaled, full screen on the dummy driver's larger desktop.
struct VirtualMode {
    VirtualMode()
    {
        PlatDisplayMode vga{640, 480, 8, 0};
        ok = PlatChangeDisplayMode(&vga) == DISP_CHANGE_SUCCESSFUL;
    }
    ~VirtualMode() { PlatChangeDisplayMode(nullptr); }
    bool ok = false;
};

void Scaled(benchmark::State& state, int side)
{
    Setup& s = S();
    VirtualMode mode;
    AutoWindowPicture pic;
    if (!s.shown || !mode.ok || !AutoGetWindowPicture(PlatWindowNumber(s.shown), &pic) ||
        pic.hostWidth <= W) {
        state.SkipWithError("no larger host window");
        return;
    }
    int x = 0;
    for (auto _ : state) {
        PlatDC* dc = PlatGetDC(s.shown);
        PlatSelectPalette(dc, s.palette, false);
        PlatRealizePalette(dc);
        // A square moving along the picture, or the whole frame.
        PlatSetDIBitsToDevice(dc, side < W ? x : 0, side < W ? 100 : 0, side, side < W ? side : H, 0, 0, 0, H,
                              s.frame.data(), &s.info, DIB_PAL_COLORS);
        PlatReleaseDC(s.shown, dc);
        x = (x + 7) % (W - side + 1);
    }
    state.counters["host_pixels"] = pic.hostWidth * pic.hostHeight;
}

void Scaled_WholeFrame(benchmark::State& state) { Scaled(state, W); }
void Scaled_Square32(benchmark::State& state) { Scaled(state, 32); }

void Frame_MemcpyFrameBytes(benchmark::State& state)
{
    Setup& s = S();
    std::vector<uint8_t> out(s.frame.size());
    for (auto _ : state) {
        std::memcpy(out.data(), s.frame.data(), s.frame.size());
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Frame_MemcpyImageBytes(benchmark::State& state)
{
    Setup& s = S();
    std::vector<uint32_t> from(s.image.size());
    for (auto _ : state) {
        std::memcpy(s.image.data(), from.data(), s.image.size() * 4);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Frame_SDLConvertPixels(benchmark::State& state)
{
    Setup& s = S();
    for (auto _ : state) {
        if (SDL_ConvertPixels(W, H, SDL_PIXELFORMAT_RGB332, s.frame.data(), W, SDL_PIXELFORMAT_RGB888,
                              s.image.data(), W * 4) != 0) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Frame_SDLBlitPalette(benchmark::State& state)
{
    Setup& s = S();
    for (auto _ : state) {
        SDL_BlitSurface(s.src8, nullptr, s.dst32, nullptr);
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(Frame_Ours);
BENCHMARK(Frame_OursToHost);
BENCHMARK(Frame_OursAvx2);
BENCHMARK(Frame_OursToHostAvx2);
BENCHMARK(Frame_OursPlain);
BENCHMARK(Frame_OursToHostPlain);
BENCHMARK(Frame_MemcpyFrameBytes);
BENCHMARK(Frame_MemcpyImageBytes);
BENCHMARK(Frame_SDLConvertPixels);
BENCHMARK(Frame_SDLBlitPalette);
BENCHMARK(Scaled_WholeFrame);
BENCHMARK(Scaled_Square32);

// The path the AVX2 runs take on this processor.
std::string AvxName()
{
    winimpl::UsePixelPath(winimpl::PixelPath::Avx2);
    std::string name = winimpl::PixelPathName();
    winimpl::UsePixelPath(winimpl::PixelPath::Fastest);
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    // Measured without a display of its own: the dummy driver keeps the
    // host's part the same on every machine.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    S();
    return RunWithRatios(
        argc, argv,
        {
            {"Frame_Ours", "Frame_MemcpyFrameBytes", "8-bit frame to the screen image / memcpy of the frame"},
            {"Frame_Ours", "Frame_MemcpyImageBytes", "8-bit frame to the screen image / memcpy of the image"},
            {"Frame_Ours", "Frame_SDLConvertPixels", "8-bit frame to the screen image / SDL_ConvertPixels"},
            {"Frame_Ours", "Frame_SDLBlitPalette", "8-bit frame to the screen image / SDL_BlitSurface"},
            {"Frame_OursToHost", "Frame_Ours", "with the hand-over to the host window / without"},
            {"Frame_OursToHost", "Frame_MemcpyImageBytes",
             std::string("8-bit frame into the host window / memcpy of the image, ") + winimpl::PixelPathName() +
                 " (goal: at most 1.5)"},
            {"Frame_OursAvx2", "Frame_MemcpyImageBytes",
             std::string("8-bit frame to the screen image / memcpy of the image, ") + AvxName() + " without VBMI"},
            {"Frame_OursToHostAvx2", "Frame_MemcpyImageBytes",
             std::string("8-bit frame into the host window / memcpy of the image, ") + AvxName() +
                 " without VBMI (goal: at most 1.5)"},
            {"Frame_OursPlain", "Frame_MemcpyImageBytes",
             "8-bit frame to the screen image / memcpy of the image, plain loop"},
            {"Frame_OursToHostPlain", "Frame_MemcpyImageBytes",
             "8-bit frame into the host window / memcpy of the image, plain loop"},
            {"Scaled_WholeFrame", "Frame_MemcpyImageBytes", "whole frame scaled into the host / memcpy of the image"},
            {"Scaled_Square32", "Scaled_WholeFrame", "32x32 square scaled / whole frame scaled"},
        });
}
