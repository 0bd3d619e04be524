#include "support/testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace testsupport {

std::string MakeTempDir(const char* tag)
{
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + tag + "-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

TempDir::TempDir(const char* tag) : path(MakeTempDir(tag)) {}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

ScopedEnv::ScopedEnv(const char* n, const char* value) : name(n)
{
    const char* cur = std::getenv(n);
    had = cur != nullptr;
    if (had)
        old = cur;
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

ScopedEnv::~ScopedEnv()
{
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

namespace {

const char kRoleVar[] = "MBTEST_CHILD_ROLE";
const char kArgVar[] = "MBTEST_CHILD_ARG";

long long NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

ChildRoleRegistration::ChildRoleRegistration(const char* name, ChildRoleFn fn)
{
    const char* role = std::getenv(kRoleVar);
    if (!role || std::strcmp(role, name) != 0)
        return;
    const char* arg = std::getenv(kArgVar);
    int code = fn(arg ? std::string(arg) : std::string());
    std::fflush(nullptr);
    _exit(code);
}

ChildProcess::ChildProcess(const char* role, const std::string& arg)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kRoleVar, sizeof(kRoleVar) - 1) != 0 && std::strncmp(*e, kArgVar, sizeof(kArgVar) - 1) != 0)
            env.emplace_back(*e);
    env.push_back(std::string(kRoleVar) + "=" + role);
    env.push_back(std::string(kArgVar) + "=" + arg);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {exe.data(), nullptr};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (pid <= 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    out_ = fds[0];
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && status_ < 0)
        Kill();
    if (out_ >= 0)
        close(out_);
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs)
{
    long long end = NowMs() + timeoutMs;
    for (;;) {
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        long long left = end - NowMs();
        if (out_ < 0 || left <= 0)
            return false;
        pollfd p{out_, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[256];
        ssize_t n = read(out_, buf, sizeof(buf));
        if (n <= 0)
            return false;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

int ChildProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    long long end = NowMs() + timeoutMs;
    while (status_ < 0) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 255;
            break;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        if (NowMs() >= end)
            return -1;
        usleep(2000);
    }
    return status_;
}

void ChildProcess::Kill()
{
    if (pid_ <= 0 || status_ >= 0)
        return;
    kill(pid_, SIGKILL);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    status_ = 128 + SIGKILL;
}

}  // namespace testsupport
