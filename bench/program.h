// Whole programs measured from outside: started in a folder with an
// environment of their own, their threads' processor time and sleeps read
// from /proc, and an Xvfb server of their own to show them on.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace benchprog {

// Starts argv[0] (a path) in cwd with exactly env, stdout and stderr into the
// file out; -1 when it cannot start.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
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

// This process's environment without the variables that choose drives,
// folders and displays.
inline std::vector<std::string> PlainEnvironment()
{
    std::vector<std::string> env;
    for (char** v = environ; *v; ++v) {
        const std::string s = *v;
        if (s.rfind("PLAT_", 0) == 0 || s.rfind("SDL_", 0) == 0 || s.rfind("DISPLAY=", 0) == 0 ||
            s.rfind("WAYLAND_DISPLAY=", 0) == 0 || s.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(s);
    }
    return env;
}

inline bool HaveProgram(const char* name)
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

// An Xvfb server of 1024 x 768 x 24 on display :number, up once it answers;
// stopped with the object.
class Xvfb {
public:
    Xvfb(int number, const std::string& dir) : m_display(":" + std::to_string(number))
    {
        m_pid = Spawn({"/usr/bin/env", "Xvfb", m_display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                      PlainEnvironment(), dir, dir + "/xvfb" + std::to_string(number) + ".txt");
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 100 && m_pid > 0 && access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_up = m_pid > 0 && access(socket.c_str(), F_OK) == 0;
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool Up() const { return m_up; }
    const std::string& Display() const { return m_display; }

private:
    std::string m_display;
    pid_t m_pid = -1;
    bool m_up = false;
};

// What all threads of a process have done so far: processor time in
// nanoseconds (each thread's schedstat; the process's own counters tick
// only every 10 ms) and voluntary context switches, which count every time
// a thread went to sleep: on a timer, on a descriptor, on a lock or on a
// reply from a server.
struct Threads {
    double cpuNs = 0;
    double sleeps = 0;
    double mainSleeps = 0;  // the first thread's alone
};

// Reads a process's threads over and over. A thread that ends between two
// readings takes with it what it did since the last, so read often.
class ThreadReader {
public:
    explicit ThreadReader(pid_t pid) : m_pid(pid) {}
    // What all threads that ever were seen have done; false once the
    // process is gone.
    bool Read(Threads* out)
    {
        const std::string tasks = "/proc/" + std::to_string(m_pid) + "/task";
        DIR* d = opendir(tasks.c_str());
        if (!d)
            return false;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            Seen s;
            std::ifstream sched(tasks + "/" + e->d_name + "/schedstat");
            if (!(sched >> s.cpuNs))
                continue;
            std::ifstream status(tasks + "/" + e->d_name + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    s.sleeps = std::strtod(line.c_str() + 24, nullptr);
            m_seen[std::atoi(e->d_name)] = s;
        }
        closedir(d);
        *out = Threads{};
        for (const auto& [tid, s] : m_seen) {
            out->cpuNs += s.cpuNs;
            out->sleeps += s.sleeps;
            if (tid == m_pid)
                out->mainSleeps = s.sleeps;
        }
        return true;
    }

private:
    struct Seen {
        double cpuNs = 0, sleeps = 0;
    };
    pid_t m_pid;
    std::map<int, Seen> m_seen;
};

}  // namespace benchprog
