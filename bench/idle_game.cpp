// The sample game left at its sign-in screen (the players' list, the name
// field with its blinking caret): per second of idling, the share of one
// core that all its threads take and how often they wake. A wake-up is
// counted as a voluntary context switch of any of its threads: each time a
// thread goes to sleep (on a timer, on the display connection, on a lock, on
// a reply of the X server) it costs one wake-up to go on.
//
// Three runs at the same time, so a change of the machine's load falls on
// all: SDL's dummy video driver; an Xvfb server with the window surface as
// the game makes it under X (an image shared with the server, handed over
// without waiting for it); and, the peer, an Xvfb server with SDL's own
// window surface (PLAT_XSHM=0), which waits for the server's answer after
// each update. The goals: under 0.5 % of a core and at most 5 wake-ups a
// second, headless and under X.
//
// The game is this build's, on the sample that scripts/play.sh assembles
// from this build folder into bench-sample/ (quick when nothing changed).
// Each run has a sandbox of its own (HOME and XDG folders), SDL's dummy
// audio driver and a script that skips the intro with three Escapes, as a
// child does, and photographs the sign-in into artefacts/ of this build
// folder. The servers have no window manager, so the game's full-screen
// window stays at its 640 x 480 in a corner. From a few seconds after the
// start, the threads are read every 50 ms; the figures are medians (and
// quartiles) over windows of two seconds. The sign-in reminds the child by
// voice now and then: the windows with a sound in them are the outliers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/program.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSettleMs = 8000;
constexpr int kWindowMs = 2000;
constexpr int kWindows = 12;
constexpr int kReadMs = 50;

struct Quartiles {
    double q1 = 0, median = 0, q3 = 0;
};

Quartiles Of(std::vector<double> v)
{
    Quartiles q;
    if (v.empty())
        return q;
    std::sort(v.begin(), v.end());
    auto at = [&](double f) {
        const double pos = f * static_cast<double>(v.size() - 1);
        const size_t lo = static_cast<size_t>(pos);
        const size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
    };
    q.q1 = at(0.25);
    q.median = at(0.5);
    q.q3 = at(0.75);
    return q;
}

struct Run {
    Run(std::string l, std::vector<std::string> e) : label(std::move(l)), env(std::move(e)) {}
    std::string label;
    std::vector<std::string> env;  // the display's variables
    std::string sandbox, picture;
    pid_t pid = -1;
    std::unique_ptr<benchprog::ThreadReader> reader;
    benchprog::Threads last;
    Clock::time_point lastAt;
    std::vector<double> cpu, wakes, mainWakes;  // per window: % of a core, a second, a second
    bool lost = false;
};

bool Start(Run& r, const std::string& install, const std::string& root, const std::string& art)
{
    r.sandbox = root + "/" + r.label;
    for (const char* sub : {"data", "config", "run"})
        fs::create_directories(r.sandbox + "/" + sub);
    fs::permissions(r.sandbox + "/run", fs::perms::owner_all, fs::perm_options::replace);
    r.picture = art + "/idle_game_" + r.label + ".png";
    fs::remove(r.picture);
    {
        std::ofstream script(r.sandbox + "/script");
        script << "wait 5\nkey Escape\nwait 5\nkey Escape\nwait 5\nkey Escape\nwait 50\npicture " << r.picture << "\n";
    }
    std::vector<std::string> env = benchprog::PlainEnvironment();
    env.insert(env.end(), {"HOME=" + r.sandbox, "XDG_DATA_HOME=" + r.sandbox + "/data",
                           "XDG_CONFIG_HOME=" + r.sandbox + "/config", "XDG_RUNTIME_DIR=" + r.sandbox + "/run",
                           "PLAT_SCRIPT=" + r.sandbox + "/script", "SDL_AUDIODRIVER=dummy"});
    env.insert(env.end(), r.env.begin(), r.env.end());
    r.pid = benchprog::Spawn({install + "/game"}, env, install, r.sandbox + "/output.txt");
    if (r.pid < 0)
        return false;
    r.reader = std::make_unique<benchprog::ThreadReader>(r.pid);
    return true;
}

void Stop(Run& r)
{
    if (r.pid <= 0)
        return;
    int status = 0;
    if (waitpid(r.pid, &status, WNOHANG) == 0) {
        kill(r.pid, SIGKILL);
        waitpid(r.pid, &status, 0);
    }
    r.pid = -1;
}

void Print(const char* what, const Quartiles& q, const char* unit)
{
    std::printf("  %-28s %7.3f%s (half of the windows between %.3f and %.3f)\n", what, q.median, unit, q.q1, q.q3);
}

}  // namespace

int main()
{
    const std::string build = BUILD_DIR, install = build + "/bench-sample", art = build + "/artefacts";
    const std::string assemble = std::string("bash '") + PLAY_SCRIPT + "' assemble '" + build + "' '" + install +
                                 "' > '" + build + "/bench-sample.txt' 2>&1";
    if (std::system(assemble.c_str()) != 0) {
        std::fprintf(stderr, "cannot assemble the sample game; see %s/bench-sample.txt\n", build.c_str());
        return 1;
    }
    fs::create_directories(art);
    char tmpl[] = "/tmp/mbidlegame-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = tmpl;

    std::vector<Run> runs;
    runs.emplace_back("dummy", std::vector<std::string>{"SDL_VIDEODRIVER=dummy"});
    std::vector<std::unique_ptr<benchprog::Xvfb>> servers;
    if (benchprog::HaveProgram("Xvfb")) {
        const int base = 100 + static_cast<int>(getpid() % 300) * 2;
        for (const char* label : {"x11", "x11_sdl_surface"}) {
            servers.push_back(std::make_unique<benchprog::Xvfb>(base + static_cast<int>(servers.size()), root));
            if (!servers.back()->Up()) {
                std::fprintf(stderr, "Xvfb %s did not start\n", servers.back()->Display().c_str());
                continue;
            }
            std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + servers.back()->Display()};
            if (std::string(label) == "x11_sdl_surface")
                env.push_back("PLAT_XSHM=0");
            runs.emplace_back(label, env);
        }
    } else {
        std::printf("X: no Xvfb here, not measured\n");
    }
    for (Run& r : runs)
        if (!Start(r, install, root, art))
            std::fprintf(stderr, "%s: the game did not start\n", r.label.c_str());

    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    for (Run& r : runs) {
        r.lastAt = Clock::now();
        r.lost = !r.reader || !r.reader->Read(&r.last);
    }
    // Windows end at the same moments for all runs; between them every
    // thread is read often, so one that ends takes little with it.
    for (int w = 0; w < kWindows; ++w) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kWindowMs);
        benchprog::Threads now;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kReadMs));
            for (Run& r : runs)
                if (!r.lost && !r.reader->Read(&now))
                    r.lost = true;
        }
        for (Run& r : runs) {
            if (r.lost || !r.reader->Read(&now)) {
                r.lost = true;
                continue;
            }
            const Clock::time_point at = Clock::now();
            const double seconds = std::chrono::duration<double>(at - r.lastAt).count();
            r.cpu.push_back(100.0 * (now.cpuNs - r.last.cpuNs) / (seconds * 1e9));
            r.wakes.push_back((now.sleeps - r.last.sleeps) / seconds);
            r.mainWakes.push_back((now.mainSleeps - r.last.mainSleeps) / seconds);
            r.last = now;
            r.lastAt = at;
        }
    }
    for (Run& r : runs)
        Stop(r);
    servers.clear();

    std::printf("the sample game idle at its sign-in, %d windows of %d ms from %d ms after the start; "
                "all threads\n",
                kWindows, kWindowMs, kSettleMs);
    bool ok = true;
    const Run* ours = nullptr;
    const Run* peer = nullptr;
    for (const Run& r : runs) {
        std::printf("%s:\n", r.label.c_str());
        if (r.lost || r.wakes.empty() || !fs::exists(r.picture)) {
            std::printf("  did not stay at the sign-in (no picture %s); its output is in %s/output.txt\n",
                        r.picture.c_str(), r.sandbox.c_str());
            ok = false;
            continue;
        }
        Print("share of a core", Of(r.cpu), " %");
        Print("wake-ups a second", Of(r.wakes), "  ");
        Print("of them the main thread's", Of(r.mainWakes), "  ");
        std::printf("  the sign-in as it showed it: %s\n", r.picture.c_str());
        if (r.label == "x11")
            ours = &r;
        if (r.label == "x11_sdl_surface")
            peer = &r;
    }
    std::printf("goals: under 0.5 %% of a core, at most 5 wake-ups a second\n");
    if (ours && peer) {
        std::printf("\nours / peer (below 1: ours wakes or works less)\n"
                    "X, shared image / SDL's window surface: wake-ups %.2f, processor time %.2f\n",
                    Of(ours->wakes).median / Of(peer->wakes).median, Of(ours->cpu).median / Of(peer->cpu).median);
    }
    if (ok)
        fs::remove_all(root);
    return ok ? 0 : 1;
}
