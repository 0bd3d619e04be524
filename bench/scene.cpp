// A moving scene, as a game shows it: 16 sprites of 64 x 64 8-bit pixels
// with a transparent colour over a 640 x 480 8-bit background, moved every
// 16 ms, and presented to a 640 x 480 window. Ours runs the game's main loop
// over a desktop of windows on the 8-bit back buffer, in the game's 640 x 480
// mode played in a window; each sprite is a window that lets the background
// show through its transparent colour. The sprites move on a
// queue message that posts itself again 16 ms after it ran, as the world's
// update messages do. The peer is a plain SDL2 program drawing the same
// scene: background and colour-keyed sprites blitted into an 8-bit frame,
// the frame converted into the window surface and the surface updated, at
// 60 frames a second on its own clock.
//
// Both run for the same time in the same process on the same video driver
// (SDL's dummy driver unless SDL_VIDEODRIVER names another, for example x11
// with DISPLAY set to an Xvfb server), in turns: a run of ours, a run of the
// peer, then the other way round, and so on, so that a change of the
// machine's load falls on both. What counts is the processor time of the
// whole process per presented frame, and the frames a second: medians of the
// runs, and the median of the pairs' ratios.
//
// With SCENE_FRAMES set to a folder, both sides show the sprites at the same
// places once more at the end; the two pictures are written there as
// ours.png and sdl.png and compared pixel by pixel. SCENE_PAIRS sets the
// number of pairs (16 by default) and SCENE_PLAY_MS the length of each run
// (1000 ms); SCENE_SIDE=ours or sdl plays one side only, for profiling it
// (the ratios then mean nothing).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/gamewindow.h"
#include "bench/ratio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/mainloop.h"
#include "game/modeswitch.h"
#include "game/runstate.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/pngfile.h"
#include "platform/process.h"
#include "platform/window.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

namespace {

constexpr int kW = 640, kH = 480, kSprite = 64, kSprites = 16;
constexpr u32 kPeriodMs = 16;
// The length of each run; SCENE_PLAY_MS sets another.
u32 PlayMs()
{
    static const u32 ms = [] {
        const char* v = std::getenv("SCENE_PLAY_MS");
        const int n = v ? std::atoi(v) : 0;
        return n > 0 ? static_cast<u32>(n) : 1000u;
    }();
    return ms;
}
constexpr u8 kClear = 0;  // the sprites' transparent colour

// The pictures and the sprites' paths, the same for both.
struct Art {
    std::vector<u8> background, sprite;
    SDL_Color colors[256];
    struct Mover {
        int x, y, dx, dy;
        void Step()
        {
            if (x + dx < 0 || x + dx > kW - kSprite)
                dx = -dx;
            if (y + dy < 0 || y + dy > kH - kSprite)
                dy = -dy;
            x += dx;
            y += dy;
        }
    };
    std::vector<Mover> start;

    Art()
    {
        std::mt19937 rng(11);
        background.resize(static_cast<size_t>(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                background[static_cast<size_t>(y) * kW + x] = static_cast<u8>(1 + (x / 8 + y / 8) % 200);
        sprite.resize(kSprite * kSprite);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                const int cx = x - kSprite / 2, cy = y - kSprite / 2;
                sprite[static_cast<size_t>(y) * kSprite + x] =
                    cx * cx + cy * cy < 30 * 30 ? static_cast<u8>(200 + (x + y) % 50) : kClear;
            }
        for (SDL_Color& c : colors)
            c = SDL_Color{static_cast<u8>(rng()), static_cast<u8>(rng()), static_cast<u8>(rng()), 255};
        for (int i = 0; i < kSprites; ++i)
            start.push_back(Mover{static_cast<int>(rng() % (kW - kSprite)), static_cast<int>(rng() % (kH - kSprite)),
                                  (static_cast<int>(rng() % 7) - 3) | 1, (static_cast<int>(rng() % 5) - 2) | 1});
    }
};

const Art& TheArt()
{
    static Art* a = new Art;
    return *a;
}

struct Figures {
    double cpu = 0;
    int frames = 0;
    double seconds = 0;
};

// The value a share q of the values lie below (0.5: the median), between
// neighbours where it falls between two.
double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const size_t i = static_cast<size_t>(at);
    return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * (at - static_cast<double>(i)) : v[i];
}

double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

// ---- Ours

// A window that shows one 8-bit picture, drawn with its transparent colour;
// with one, what lies behind shows through, so the window is transparent to
// the desktop's painting.
class PictureWindow : public CWindow {
public:
    PictureWindow(CWindow* parent, const TRect& r, CBitmap* picture, u32 transparent)
        : CWindow(parent, &r, WS_VISIBLE | (transparent == NO_TRANSPARENT ? 0 : WS_TRANSPARENT)), m_pic(picture),
          m_transparent(transparent)
    {
    }
    void Draw(CDC* dc, const TRect* clip) override
    {
        TRect at;
        GetRect(&at);
        dc->DrawBitmap(m_pic, clip->left, clip->top, RectWidth(*clip), RectHeight(*clip),
                       static_cast<i16>(clip->left - at.left), static_cast<i16>(clip->top - at.top), m_transparent,
                       TColorMap::None());
    }

private:
    CBitmap* m_pic;
    u32 m_transparent;
};

class CountingDesktop : public CDesktop {
public:
    using CDesktop::CDesktop;
    void Redraw(u32 unused) override
    {
        if (GetDirtyCount())
            ++frames;
        CDesktop::Redraw(unused);
    }
    int frames = 0;
};

bool FillBitmap(CBitmap* b, int w, int h, const std::vector<u8>& pixels)
{
    if (b->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, nullptr, BL_FORWARD, 0) != ERR_NOERR)
        return false;
    u8* p = b->LockBits();
    if (!p)
        return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(p + static_cast<ptrdiff_t>(y) * b->GetPitch(), &pixels[static_cast<size_t>(y) * w],
                    static_cast<size_t>(w));
    b->UnlockBits();
    return true;
}

struct Game : TGameWindow<CountingDesktop> {
    Game()
    {
        const Art& art = TheArt();
        TRect rc{0, 0, kW - 1, kH - 1};
        CPalette palette;
        palette.SetSize(256);
        for (u32 i = 0; i < 256; ++i) {
            TColorRec c{};
            c.red = art.colors[i].r;
            c.green = art.colors[i].g;
            c.blue = art.colors[i].b;
            palette.SetEntry(i, &c);
        }
        g_pMainWindow->SetPalette(&palette, 0, 0, 256);
        ok = FillBitmap(&background, kW, kH, art.background) && FillBitmap(&sprite, kSprite, kSprite, art.sprite);
        new PictureWindow(desktop, rc, &background, NO_TRANSPARENT);
        for (const Art::Mover& m : art.start) {
            TRect r;
            SetRectWH(&r, static_cast<i16>(m.x), static_cast<i16>(m.y), kSprite, kSprite);
            sprites.push_back(new PictureWindow(desktop, r, &sprite, kClear));
        }
        desktop->Redraw(0);
    }
    static Game* s_game;
    static uintptr_t Tick(TMessage* m)
    {
        Game& g = *s_game;
        // How long after the start of its due millisecond the move runs.
        g.late.push_back(static_cast<double>(PlatCounter()) - 1000.0 * m->dwDueTime);
        const u32 now = g_pTerminal->GetTime();
        if (now - g.start >= PlayMs()) {
            g_bQuitGame = 1;
            return 0;
        }
        for (Art::Mover& m : g.movers)
            m.Step();
        g.Place();
        // Again a period after it ran, as the world's update messages.
        m->dwTime = now;
        m->dwDueTime = now + kPeriodMs;
        g_pDesktopQueue->Post(m);
        return 0;
    }
    // The sprites to the movers' places; drawn in the next pass.
    void Place()
    {
        for (size_t i = 0; i < sprites.size(); ++i) {
            TRect r;
            SetRectWH(&r, static_cast<i16>(movers[i].x), static_cast<i16>(movers[i].y), kSprite, kSprite);
            sprites[i]->SetRect(&r, true, false);
        }
    }
    // One frame of the sprites at these places, drawn and presented.
    void Show(const std::vector<Art::Mover>& at)
    {
        movers = at;
        Place();
        desktop->Redraw(0);
        g_pTerminal->Pump();
    }
    Figures Play()
    {
        s_game = this;
        movers = TheArt().start;
        g_bQuitGame = 0;
        start = g_pTerminal->GetTime();
        CallAt(Tick, start + kPeriodMs);
        const int frames = desktop->frames;
        const double cpu = CpuSeconds();
        RunMainLoop();
        return Figures{CpuSeconds() - cpu, desktop->frames - frames, (g_pTerminal->GetTime() - start) / 1000.0};
    }
    bool Ok() const { return ok; }
    bool ok = false;
    u32 start = 0;
    CBitmap background, sprite;
    std::vector<CWindow*> sprites;
    std::vector<Art::Mover> movers;
    std::vector<double> late;  // microseconds, every move of every run
};
Game* Game::s_game = nullptr;

// ---- The SDL program

struct Peer {
    SDL_Window* window = nullptr;
    SDL_Surface *background = nullptr, *sprite = nullptr, *frame = nullptr;

    Peer()
    {
        const Art& art = TheArt();
        window = SDL_CreateWindow("scene", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kW, kH, SDL_WINDOW_SHOWN);
        background = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
        sprite = SDL_CreateRGBSurfaceWithFormat(0, kSprite, kSprite, 8, SDL_PIXELFORMAT_INDEX8);
        frame = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
        if (!window || !background || !sprite || !frame)
            return;
        for (SDL_Surface* s : {background, sprite, frame})
            SDL_SetPaletteColors(s->format->palette, art.colors, 0, 256);
        auto fill = [](SDL_Surface* s, const std::vector<u8>& px) {
            for (int y = 0; y < s->h; ++y)
                std::memcpy(static_cast<u8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch, &px[static_cast<size_t>(y) * s->w],
                            static_cast<size_t>(s->w));
        };
        fill(background, art.background);
        fill(sprite, art.sprite);
        SDL_SetColorKey(sprite, SDL_TRUE, kClear);
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    }
    bool Ok() const { return window && frame; }

    // One frame of the sprites at these places, drawn and presented.
    void Show(const std::vector<Art::Mover>& at) const
    {
        SDL_BlitSurface(background, nullptr, frame, nullptr);
        for (const Art::Mover& m : at) {
            SDL_Rect to{m.x, m.y, kSprite, kSprite};
            SDL_BlitSurface(sprite, nullptr, frame, &to);
        }
        SDL_Surface* out = SDL_GetWindowSurface(window);
        SDL_BlitSurface(frame, nullptr, out, nullptr);
        SDL_UpdateWindowSurface(window);
    }
    Figures Play()
    {
        std::vector<Art::Mover> movers = TheArt().start;
        const double cpu = CpuSeconds();
        const u64 start = SDL_GetTicks64();
        int frames = 0;
        for (;;) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
            const u64 now = SDL_GetTicks64();
            if (now - start >= PlayMs())
                break;
            for (Art::Mover& m : movers)
                m.Step();
            Show(movers);
            ++frames;
            // The next frame on a 60 a second grid.
            const u64 next = start + static_cast<u64>(frames + 1) * 1000 / 60;
            const u64 after = SDL_GetTicks64();
            if (next > after)
                SDL_Delay(static_cast<u32>(next - after));
        }
        return Figures{CpuSeconds() - cpu, frames, (SDL_GetTicks64() - start) / 1000.0};
    }

    // What the window shows now, 0x00RRGGBB.
    std::vector<u32> Shown() const
    {
        SDL_Surface* out = SDL_GetWindowSurface(window);
        if (!out)
            return {};
        std::vector<u32> px(static_cast<size_t>(out->w) * out->h);
        SDL_ConvertPixels(out->w, out->h, out->format->format, out->pixels, out->pitch, SDL_PIXELFORMAT_RGB888,
                          px.data(), out->w * 4);
        for (u32& p : px)
            p &= 0xFFFFFF;
        return px;
    }
};

std::string g_frames;  // what SaveFrames found

// The machine's load over the last minute, as the figures' context; -1 where
// it cannot be read.
double LoadAverage()
{
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}
double g_loadBefore = -1, g_loadAfter = -1;

// Both sides show the sprites at the places of one moment (after the same
// number of steps), and the pictures are compared pixel by pixel.
void SaveFrames(const char* folder, Game& game, const Peer& peer)
{
    std::vector<Art::Mover> at = TheArt().start;
    for (int step = 0; step < 100; ++step)
        for (Art::Mover& m : at)
            m.Step();
    game.Show(at);
    peer.Show(at);
    std::vector<u32> ours;
    int w = 0, h = 0;
    const std::string dir = folder;
    const CWinOSWindow* window = g_pWinTerminal ? g_pWinTerminal->OwnWindow(g_pMainWindow) : nullptr;
    if (!window || !AutoGetHostPixels(PlatWindowNumber(window->m_hWnd), &ours, &w, &h) || !PlatWritePng(dir + "/ours.png", w, h, ours))
        std::fprintf(stderr, "could not save the game's frame in %s\n", folder);
    const std::vector<u32> theirs = peer.Shown();
    if (!PlatWritePng(dir + "/sdl.png", kW, kH, theirs))
        std::fprintf(stderr, "could not save the SDL program's frame in %s\n", folder);
    if (w != kW || h != kH) {
        g_frames = "the game's window is " + std::to_string(w) + " x " + std::to_string(h);
        return;
    }
    size_t differ = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        differ += ours[i] != theirs[i];
    g_frames = "frames in " + dir + ": " + std::to_string(differ) + " of " + std::to_string(kW * kH) +
               " pixels differ";
}

int Pairs()
{
    const char* v = std::getenv("SCENE_PAIRS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 16;
}

// SCENE_SIDE=ours or sdl plays only that side in the pairs, so that a
// profiler or a counter of the whole process sees it alone.
bool PlaySide(const char* side)
{
    const char* only = std::getenv("SCENE_SIDE");
    return !only || std::strcmp(only, side) == 0;
}
bool PlayOurs() { return PlaySide("ours"); }
bool PlayPeer() { return PlaySide("sdl"); }

// What the pairs gave: medians of each program's runs and of the pairs'
// ratios, and the quartiles of those ratios (how steady they were).
struct Result {
    double oursCpuPerFrame = 0, peerCpuPerFrame = 0, oursFps = 0, peerFps = 0, ratio = 0, ratioLow = 0,
           ratioHigh = 0, lateMedian = 0, late90 = 0;
};
Result g_result;

// Each iteration plays a pair to warm both up (pictures paged in, surfaces
// made), then Pairs() pairs of runs, ours first in every other pair. The time
// of an iteration is our median processor time per presented frame.
void BM_Scenes(benchmark::State& state)
{
    static Game* game = new Game;
    static Peer* peer = new Peer;
    if (!game->Ok() || !peer->Ok()) {
        state.SkipWithError(game->Ok() ? "no SDL window" : "the scene was not made");
        return;
    }
    auto perFrame = [](const Figures& f) { return f.frames ? f.cpu / f.frames : 1.0; };
    auto fps = [](const Figures& f) { return f.seconds > 0 ? f.frames / f.seconds : 0.0; };
    g_loadBefore = LoadAverage();
    for (auto _ : state) {
        if (PlayOurs())
            game->Play();
        if (PlayPeer())
            peer->Play();
        game->late.clear();
        std::vector<double> oursCpu, peerCpu, oursFps, peerFps, ratios;
        for (int pair = 0; pair < Pairs(); ++pair) {
            Figures ours, theirs;
            if (pair % 2 == 0) {
                ours = PlayOurs() ? game->Play() : Figures{};
                theirs = PlayPeer() ? peer->Play() : Figures{};
            } else {
                theirs = PlayPeer() ? peer->Play() : Figures{};
                ours = PlayOurs() ? game->Play() : Figures{};
            }
            oursCpu.push_back(perFrame(ours));
            peerCpu.push_back(perFrame(theirs));
            oursFps.push_back(fps(ours));
            peerFps.push_back(fps(theirs));
            ratios.push_back(perFrame(ours) / perFrame(theirs));
        }
        g_result = Result{Median(oursCpu),       Median(peerCpu),          Median(oursFps),
                          Median(peerFps),       Median(ratios),           Quantile(ratios, 0.25),
                          Quantile(ratios, 0.75),    Median(game->late),       Quantile(game->late, 0.9)};
        state.SetIterationTime(g_result.oursCpuPerFrame);
    }
    if (const char* folder = std::getenv("SCENE_FRAMES"))
        SaveFrames(folder, *game, *peer);
    g_loadAfter = LoadAverage();
    state.counters["ours_us"] = g_result.oursCpuPerFrame * 1e6;
    state.counters["sdl_us"] = g_result.peerCpuPerFrame * 1e6;
    state.counters["ours_fps"] = g_result.oursFps;
    state.counters["sdl_fps"] = g_result.peerFps;
    state.counters["ratio"] = g_result.ratio;
}
BENCHMARK(BM_Scenes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // A window of the picture's size on every driver, as the peer's.
    setenv("PLAT_WINDOWED", "1", 1);
    PlatStart(argc, argv);
    // As the game does at its start: the picture's own mode, which windowed
    // play shows in a window of the picture's size.
    if (!SwitchTo640x480())
        std::fprintf(stderr, "the 640 x 480 mode could not be set\n");
    return RunWithRatios(argc, argv, {}, [](const RatioReporter&) {
        if (g_result.ratio <= 0)
            return;
        std::printf("\nprocessor time per presented frame, 16 sprites, %s driver, %d pairs of %u ms runs "
                    "(goal: at most 1.0, both at 58 frames a second or more)\n"
                    "  ours %.0f us at %.1f frames a second, SDL program %.0f us at %.1f frames a second\n"
                    "  ours / SDL program, median of the pairs: %.2f (half of the pairs between %.2f and %.2f)\n",
                    std::getenv("SDL_VIDEODRIVER"), Pairs(), PlayMs(), g_result.oursCpuPerFrame * 1e6, g_result.oursFps,
                    g_result.peerCpuPerFrame * 1e6, g_result.peerFps, g_result.ratio, g_result.ratioLow,
                    g_result.ratioHigh);
        std::printf("  ours: a move ran %.0f us after the start of its due millisecond (median; 90 %% within %.0f us)\n",
                    g_result.lateMedian, g_result.late90);
        std::printf("  the machine's load (one minute) before and after: %.1f, %.1f\n", g_loadBefore, g_loadAfter);
        if (!g_frames.empty())
            std::printf("  %s\n", g_frames.c_str());
    });
}
