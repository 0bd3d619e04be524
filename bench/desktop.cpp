// One redraw of dirty rectangles that together cover a 640 x 480 8-bit back
// buffer: a full-screen picture window is painted into the back buffer and
// the rectangles are presented to a screen surface. The peer is memcpy of
// the same 307,200 bytes; a redraw moves them twice (picture to back buffer,
// back buffer to screen), so 2.0 is the floor. Tiles: one rectangle of the
// whole screen, 50 tiles of 64 x 96 (as many as the desktop keeps apart),
// and 500 tiles of 32 x 19 or 20 (merged by the desktop as they come).
// Beside the 50 tiles, their floor: each tile copied row by row from the
// picture into the back buffer, then the back buffer presented to the screen
// in one copy, with no work for a rectangle beyond its copy.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "srclib/gfx/memdc.h"
#include "srclib/win/desktop.h"

namespace {

constexpr i16 kWidth = 640, kHeight = 480;

// The screen is a bitmap: presenting copies into it.
class ScreenWindow : public COSWindow {
public:
    explicit ScreenWindow(COSTerminal* t) : COSWindow(t)
    {
        m_screen.Create(kWidth, kHeight, PF_8, nullptr, BL_FORWARD, 0);
    }
    CDC* GetDC(bool backBuffer) override
    {
        if (backBuffer)
            return COSWindow::GetDC(true);
        return new (std::nothrow) CMemoryDC(&m_screen);
    }

private:
    CBitmap m_screen;
};

// A view that shows one picture, as the game's views do.
class PictureWindow : public CWindow {
public:
    PictureWindow(CWindow* parent, const TRect& r, CBitmap* picture) : CWindow(parent, &r, WS_VISIBLE), m_pic(picture)
    {
    }
    void Draw(CDC* dc, const TRect* clip) override
    {
        dc->DrawBitmap(m_pic, clip->left, clip->top, RectWidth(*clip), RectHeight(*clip), clip->left, clip->top,
                       NO_TRANSPARENT, TColorMap::None());
    }

private:
    CBitmap* m_pic;
};

// The tiles of a cols x rows grid over the screen (edges rounded, so every
// pixel lies in exactly one tile).
std::vector<TRect> Grid(int cols, int rows)
{
    std::vector<TRect> tiles;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            TRect r;
            const int left = x * kWidth / cols, top = y * kHeight / rows;
            SetRectWH(&r, static_cast<i16>(left), static_cast<i16>(top),
                      static_cast<i16>((x + 1) * kWidth / cols - left), static_cast<i16>((y + 1) * kHeight / rows - top));
            tiles.push_back(r);
        }
    return tiles;
}

struct Scene {
    Scene()
    {
        window = new ScreenWindow(&terminal);
        window->m_bFullScreen = 0;
        TRect area;
        SetRectWH(&area, 0, 0, kWidth, kHeight);
        window->SetPlacement(&area, true);
        window->SetBackBuffer(PF_8);
        picture.Create(kWidth, kHeight, PF_8, nullptr, BL_FORWARD, 0);
        if (u8* p = picture.LockBits()) {
            for (u32 i = 0; i < picture.m_dwSize; ++i)
                p[i] = static_cast<u8>(i * 7 + (i >> 9));
            picture.UnlockBits();
        }
        desktop = new CDesktop(window);
        view = new PictureWindow(desktop, area, &picture);
        desktop->Redraw();  // the first picture; from here on only the tiles
    }
    ~Scene() { terminal.DestroyWindow(window); }

    CDesktopQueue queue{100, 10};
    COSTerminal terminal{&queue};
    ScreenWindow* window;
    CDesktop* desktop;
    CBitmap picture;
    PictureWindow* view;
};

// dirty: how many rectangles the desktop must hold apart before the redraw
// (0: whatever it made of them).
void Redraw(benchmark::State& state, int cols, int rows, int dirty)
{
    Scene s;
    const std::vector<TRect> tiles = Grid(cols, rows);
    for (auto _ : state) {
        for (const TRect& r : tiles)
            s.view->Invalidate(&r, true);
        if (dirty && s.desktop->GetDirtyCount() != dirty) {
            state.SkipWithError("the tiles merged");
            break;
        }
        s.desktop->Redraw();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_DesktopRedraw1(benchmark::State& state) { Redraw(state, 1, 1, 1); }
void BM_DesktopRedraw50(benchmark::State& state) { Redraw(state, 10, 5, 50); }
void BM_DesktopRedraw500(benchmark::State& state) { Redraw(state, 20, 25, 0); }

void BM_Memcpy(benchmark::State& state)
{
    std::vector<u8> src(static_cast<size_t>(kWidth) * kHeight, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

// The 50 tiles' copies into the back buffer and one present of it.
void BM_Floor50(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(kWidth) * kHeight;
    std::vector<u8> picture(size), back(size), screen(size);
    for (size_t i = 0; i < size; ++i)
        picture[i] = static_cast<u8>(i * 7 + (i >> 9));
    const std::vector<TRect> tiles = Grid(10, 5);
    const auto copy = [&](u8* to, const u8* from) {
        for (const TRect& r : tiles)
            for (i16 y = r.top; y <= r.bottom; ++y) {
                const size_t at = static_cast<size_t>(y) * kWidth + r.left;
                std::memcpy(to + at, from + at, static_cast<size_t>(RectWidth(r)));
            }
    };
    for (auto _ : state) {
        copy(back.data(), picture.data());
        std::memcpy(screen.data(), back.data(), size);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_DesktopRedraw1);
BENCHMARK(BM_DesktopRedraw50);
BENCHMARK(BM_DesktopRedraw500);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Floor50);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(
        argc, argv,
        {{"BM_DesktopRedraw1", "BM_Memcpy", "redraw of the whole 640x480x8 screen / memcpy of 307200 bytes"},
         {"BM_DesktopRedraw50", "BM_Memcpy",
          "redraw of 50 rectangles over 640x480x8 / memcpy of 307200 bytes"},
         {"BM_DesktopRedraw50", "BM_Floor50",
          "redraw of 50 rectangles / their 50 tile copies and the present alone (goal: at most 1.15)"},
         {"BM_Floor50", "BM_Memcpy", "the 50 tiles' floor / memcpy of 307200 bytes"},
         {"BM_DesktopRedraw500", "BM_Memcpy", "redraw of 500 rectangles over 640x480x8 / memcpy of 307200 bytes"}});
}
