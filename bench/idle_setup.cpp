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
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 20;

// Processor time of every thread of the process so far, in nanoseconds
// (each thread's schedstat; the process's own counters tick only every 10 ms).
double CpuNs(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d)
        return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns;
    }
    closedir(d);
    return total;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
            const std::string& out)
{
    std::vector<char*> a, e;
    for (const auto& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The environment of this process without the variables that choose
// drives, folders and displays, plus the sandbox's.
std::vector<std::string> Environment(const std::string& sandbox, const std::string& cd,
                                     const std::vector<std::string>& display)
{
    std::vector<std::string> env;
    for (char** v = environ; *v; ++v) {
        const std::string s = *v;
        if (s.rfind("PLAT_", 0) == 0 || s.rfind("SDL_", 0) == 0 || s.rfind("DISPLAY=", 0) == 0 ||
            s.rfind("WAYLAND_DISPLAY=", 0) == 0 || s.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(s);
    }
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
    pid_t pid = Spawn({SETUP_PROGRAM, "D:\\"}, Environment(sandbox, cd, display), cd, out);
    if (pid < 0)
        return -1;
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = CpuNs(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const double cpu1 = CpuNs(pid);
    const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    int status = 0;
    const bool running = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!running || cpu0 < 0 || cpu1 < 0) {
        std::fprintf(stderr, "%s: setup did not stay on its first screen; its output is in %s\n", label.c_str(),
                     out.c_str());
        return -1;
    }
    return 100.0 * (cpu1 - cpu0) / wall;
}

bool HaveProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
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
    if (HaveProgram("Xvfb")) {
        const int number = 90 + static_cast<int>(getpid() % 400);
        const std::string display = ":" + std::to_string(number);
        pid_t server = Spawn({"/usr/bin/env", "Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                             Environment(root + "/x", cd, {}), root, root + "/xvfb.txt");
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (server > 0 && access(socket.c_str(), F_OK) == 0)
            x11 = IdleShare(root + "/x11", cd, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"}, "x11");
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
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
