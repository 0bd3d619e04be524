// The game's main loop when nothing is due: the processor time one second
// of play costs, against its peer in the same run, the same loop spinning
// without waiting (pump and sound step back to back, as a loop that never
// sleeps runs). Both run on the real display (SDL's dummy video driver
// unless another is set) with one self-posting message every 100 ms, as an
// animation timer posts, and end after one second of the display's clock.
// The times reported are processor time per second of play.
#include <benchmark/benchmark.h>

#include "bench/gamewindow.h"
#include "bench/ratio.h"

#include <cstdlib>
#include <ctime>

#include "game/mainloop.h"
#include "game/runstate.h"
#include "platform/process.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"
#include "srclib/win/winterm.h"

namespace {

constexpr u32 kPlayMs = 1000;
constexpr u32 kTickMs = 100;

struct Game : TGameWindow<> {
    static uintptr_t Tick(TMessage* m)
    {
        if (g_pTerminal->GetTime() - s_start >= kPlayMs) {
            g_bQuitGame = 1;
            return 0;
        }
        m->dwTime = g_pTerminal->GetTime();
        m->dwDueTime = m->dwTime + kTickMs;
        g_pDesktopQueue->Post(m);
        return 0;
    }
    void Start()
    {
        g_bQuitGame = 0;
        s_start = g_pTerminal->GetTime();
        CallAt(Tick, s_start + kTickMs);
    }
    static inline u32 s_start = 0;
};

Game& TheGame()
{
    static Game game;
    return game;
}

void BM_IdleGameLoop(benchmark::State& state)
{
    Game& game = TheGame();
    for (auto _ : state) {
        game.Start();
        const double cpu = CpuSeconds();
        RunMainLoop();
        state.SetIterationTime(CpuSeconds() - cpu);
    }
}
BENCHMARK(BM_IdleGameLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SpinningLoop(benchmark::State& state)
{
    Game& game = TheGame();
    for (auto _ : state) {
        game.Start();
        const double cpu = CpuSeconds();
        while (g_pTerminal->Pump() && !g_bQuitGame) {
        }
        state.SetIterationTime(CpuSeconds() - cpu);
    }
}
BENCHMARK(BM_SpinningLoop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    PlatStart(argc, argv);
    return RunWithRatios(argc, argv,
                         {{"BM_IdleGameLoop/iterations:3/manual_time", "BM_SpinningLoop/iterations:3/manual_time",
                           "processor time of one second of idle play, waiting loop / spinning loop"}});
}
