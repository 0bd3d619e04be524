// The installer waiting on its first screen: the share of one processor core
// that `setup` takes over 20 seconds of doing nothing, under SDL's dummy video
// driver (tests and automated runs), beside the same under X (an Xvfb server
// of its own, where Xvfb is installed). Headless it should idle as quietly as
// on a display: goal under 0.5 % of a core.
//
// setup runs on the installation CD that tests/data/make_setup_cd.py writes,
// in a sandbox of drives of its own, started as a user starts it (no
// automation script), and is measured from a few seconds after its start,
// when its first screen stands, by the processor time of all its threads.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 20;

// The environment of this process without the variables that choose
// drives, folders and displays, plus the sandbox's.
std::vector<std::string> Environment(const std::string& sandbox, const std::string& cd,
                                     const std::vector<std::string>& display)
{
    std::vector<std::string> env = benchprog::PlainEnvironment();
    const std::string c = sandbox + "/c";
    env.push_back("PLAT_DRIVES=C=" + c + ":fixed;D=" + cd + ":cdrom");
    env.push_back("PLAT_WINDIR=" + c + "/Windows");
    env.push_back("PLAT_PROGRAMS=" + c + "/Users/Start Menu/Programs");
    env.push_back("PLAT_DESKTOP=" + c + "/Users/Desktop");
    env.push_back("PLAT_REGISTRY=" + sandbox + "/registry/store");
    env.push_back("XDG_DATA_HOME=" + sandbox + "/data");
    env.push_back("XDG_CONFIG_HOME=" + sandbox + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + sandbox + "/run");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.insert(env.end(), display.begin(), display.end());
    return env;
}

// Share of a core (in %) that setup took while idle, or a negative number
// when it did not stay up.
double IdleShare(const std::string& sandbox, const std::string& cd, const std::vector<std::string>& display,
                 const std::string& label)
{
    for (const char* sub : {"c/Windows", "c/Users/Start Menu/Programs", "c/Users/Desktop", "registry", "data",
                            "config", "run"})
        fs::create_directories(sandbox + "/" + sub);
    fs::permissions(sandbox + "/run", fs::perms::owner_all);
    const std::string out = sandbox + "/" + label + ".txt";
    pid_t pid = benchprog::Spawn({SETUP_PROGRAM, "D:\\"}, Environment(sandbox, cd, display), cd, out);
    if (pid < 0)
        return -1;
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    benchprog::ThreadReader threads(pid);
    benchprog::Threads before, after;
    const auto t0 = std::chrono::steady_clock::now();
    const bool read0 = threads.Read(&before);
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const bool read1 = threads.Read(&after);
    const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!running || !read0 || !read1) {
        std::fprintf(stderr, "%s: setup did not stay on its first screen; its output is in %s\n", label.c_str(),
                     out.c_str());
        return -1;
    }
    return 100.0 * (after.cpuNs - before.cpuNs) / wall;
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/mbidle-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = tmpl, cd = root + "/cd";
    fs::create_directories(cd);
    const std::string make = std::string("python3 '") + CD_SCRIPT + "' '" + cd + "' '" + UNINSTALLER_PROGRAM + "' '" +
                             UNINSTALLER_PROGRAM + "' > /dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "cannot write the installation CD with %s\n", CD_SCRIPT);
        fs::remove_all(root);
        return 1;
    }
    std::printf("setup idle on its first screen for %d s, processor time of all its threads\n", kMeasureSeconds);
    const double headless = IdleShare(root + "/dummy", cd, {"SDL_VIDEODRIVER=dummy"}, "dummy");
    if (headless >= 0)
        std::printf("dummy video driver: %.3f %% of a core (goal: under 0.5 %%)\n", headless);

    double x11 = -1;
    if (benchprog::HaveProgram("Xvfb")) {
        {
            const benchprog::Xvfb server(90 + static_cast<int>(getpid() % 400), root);
            if (server.Up())
                x11 = IdleShare(root + "/x11", cd, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}, "x11");
        }
        if (x11 >= 0)
            std::printf("X (Xvfb):           %.3f %% of a core\n", x11);
    } else {
        std::printf("X: no Xvfb here, not measured\n");
    }
    if (headless >= 0 && x11 > 0)
        std::printf("\nours / peer, time per run (below 1: ours is faster)\n"
                    "idle setup, dummy driver / X: %.2f\n",
                    headless / x11);
    fs::remove_all(root);
    return headless >= 0 ? 0 : 1;
}
