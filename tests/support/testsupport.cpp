/*
 * Starts, talks with and reaps child processes for tests, and makes scoped changes to the process
 * or a folder that destructors undo. A role child is this same executable started again with two
 * variables set: RunChildRoleIfAny finds them, runs the registered function and ends the process
 * there. The ChildProcess constructors all lead to Start, and status_ stays negative until Wait or
 * Kill has reaped the child. Groups of running children stand in a fixed table, which the handler
 * set by EndChildrenWithTheTest goes through before the program dies.
 */
#include "support/testsupport.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "support/loadclock.h"

extern char** environ;

namespace testsupport {

std::string MakeTempDir(const char* tag)
{
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + tag + "-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

TempDir::TempDir(const char* tag) : path(MakeTempDir(tag)) {}

TempDir::~TempDir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

ScopedEnv::ScopedEnv(const char* n, const char* value) : name(n)
{
    // The pointer from getenv may go stale with the next setenv, so the value is copied before the
    // change.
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

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long long bytes)
{
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    oldCur = old.rlim_cur;
    oldMax = old.rlim_max;
    // Ignored before the limit drops, so no write can meet the new limit while the signal would
    // still end the process.
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit goes down: an unprivileged process could not raise a lowered hard limit
    // again.
    small.rlim_cur = bytes;
    ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    // Both stay zero when getrlimit failed; nothing was changed then, so nothing is restored.
    if (oldMax || oldCur) {
        const rlimit old{oldCur, oldMax};
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
}

namespace {

// Root's power to write where a file's mode says no, on or off in the
// effective set of the calling thread (the permitted set keeps it).
bool SetModeOverride(bool on)
{
    // Pid 0 names the calling thread. Version 3 spreads each set over two 32-bit words;
    // CAP_DAC_OVERRIDE is number 1, so its bit lies in the first. The sets are read before they
    // are written so that the other capabilities stay as they are.
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &head, caps) != 0)
        return false;
    constexpr unsigned kBit = 1u << CAP_DAC_OVERRIDE;
    caps[0].effective = on ? caps[0].effective | kBit : caps[0].effective & ~kBit;
    return syscall(SYS_capset, &head, caps) == 0;
}

}  // namespace

ScopedFolderTakesNoNewFiles::ScopedFolderTakesNoNewFiles(const std::string& path) : folder(path)
{
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || chmod(folder.c_str(), st.st_mode & 0555) != 0)
        return;
    // Set only once chmod has worked, so zero tells the destructor to leave the mode alone. A
    // folder of mode 0755 has 0555 meanwhile.
    oldMode = st.st_mode & 07777;
    if (geteuid() == 0)
        powerGivenUp = SetModeOverride(false);
    // Mode bits alone do not prove a refusal, so ok comes from really trying to create a file.
    const std::string probe = folder + "/probe-of-a-new-file";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ok = fd < 0;
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
    }
}

ScopedFolderTakesNoNewFiles::~ScopedFolderTakesNoNewFiles()
{
    // Capabilities belong to a thread, so the object must go on the thread that made it.
    if (powerGivenUp)
        SetModeOverride(true);
    if (oldMode)
        chmod(folder.c_str(), oldMode);
}

namespace {

const char kRoleVar[] = "MBTEST_CHILD_ROLE";
const char kArgVar[] = "MBTEST_CHILD_ARG";

// A copy playing a role leaves its children in its own group.
bool g_playingRole = false;

// The groups of the children that run, for the ending signals' handler,
// which may touch nothing but lock-free atomics.
std::atomic<pid_t> g_groups[256];
pid_t g_testProgram = 0;

void NoteGroup(pid_t group)
{
    // A failed exchange overwrites its expected value with the slot's content, so that value is
    // set anew for each slot. With all 256 slots taken the group goes unnoted, which only the
    // signal handler depends on.
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, group))
            return;
    }
}

void ForgetGroup(pid_t group)
{
    // The slot must be freed once the child is reaped: the kernel may give the number to an
    // unrelated group, which the handler would then kill.
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t was = group;
        if (slot.compare_exchange_strong(was, 0))
            return;
    }
}

void EndGroupsAndDie(int sig)
{
    // A copy made by fork inherits the handler, not the children.
    if (getpid() == g_testProgram)
        for (std::atomic<pid_t>& slot : g_groups)
            if (const pid_t group = slot.load())
                kill(-group, SIGKILL);
    // The signal is blocked while its handler runs, so the raise takes effect on return. The
    // process then ends by the signal itself, and its parent sees that.
    signal(sig, SIG_DFL);
    raise(sig);
}


std::map<std::string, ChildRoleFn>& Roles()
{
    // Roles register while static objects are being made, in no fixed order across source files; a
    // static local exists from its first use.
    static std::map<std::string, ChildRoleFn> roles;
    return roles;
}

}  // namespace

ChildRoleRegistration::ChildRoleRegistration(const char* name, ChildRoleFn fn) { Roles()[name] = fn; }

void RunChildRoleIfAny()
{
    const char* role = std::getenv(kRoleVar);
    if (!role)
        return;
    auto it = Roles().find(role);
    if (it == Roles().end()) {
        std::fprintf(stderr, "no child role named %s in this program\n", role);
        _exit(127);
    }
    // Set before the role runs, because Start reads it to decide whether a child gets its own
    // group.
    g_playingRole = true;
    const char* arg = std::getenv(kArgVar);
    int code = it->second(arg ? std::string(arg) : std::string());
    // The role's end is its answer: no static destructors, no test output.
    std::fflush(nullptr);
    _exit(code);
}

void EndChildrenWithTheTest()
{
    static_assert(std::atomic<pid_t>::is_always_lock_free);
    g_testProgram = getpid();
    struct sigaction sa {};
    sa.sa_handler = EndGroupsAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_DFL)
            sigaction(sig, &sa, nullptr);
    }
}

ChildProcess::ChildProcess(const char* role, const std::string& arg)
{
    // The resolved path contains a slash, so posix_spawnp does not search PATH for it.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    Start({exe}, {std::string(kRoleVar) + "=" + role, std::string(kArgVar) + "=" + arg}, true, std::string());
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                           const std::string& stdoutFile, bool stderrToo)
{
    // A program started by a role's copy plays no role of its own.
    std::vector<std::string> env = extraEnv;
    env.push_back(std::string(kRoleVar));
    env.push_back(std::string(kArgVar));
    Start(argv, env, false, stdoutFile, false, stderrToo);
}

ChildProcess::ChildProcess(Talk, const std::vector<std::string>& argv) { Start(argv, {}, true, std::string(), true); }

bool ChildProcess::WriteLine(const std::string& line)
{
    const std::string all = line + "\n";
    // One write may take only part of the text, so the rest is sent in further turns. Without a
    // stdin pipe the loop is skipped and the answer is false.
    for (size_t done = 0; in_ >= 0 && done < all.size();) {
        ssize_t n = write(in_, all.data() + done, all.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return in_ >= 0;
}

void ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool pipeOut,
                         const std::string& stdoutFile, bool pipeIn, bool stderrToo)
{
    if (argv.empty())
        return;
    // The test's environment, less every variable extraEnv names; an entry
    // without '=' only removes.
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> env;
    // With PATH=/bin inherited and PATH=/x given, the first is left out here and the second added
    // below, so the child sees a single PATH.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extraEnv)
            replaced = replaced || nameOf(x) == nameOf(entry);
        if (!replaced)
            env.push_back(entry);
    }
    for (const std::string& x : extraEnv)
        if (x.find('=') != std::string::npos)
            env.push_back(x);
    std::vector<std::string> args = argv;
    auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (std::string& s : strings)
            out.push_back(s.data());
        out.push_back(nullptr);
        return out;
    };
    // These arrays point into the strings of args and env, which must not change or go before the
    // spawn.
    std::vector<char*> argp = pointers(args), envp = pointers(env);

    // Close-on-exec leaves the child only the duplicates on 0 and 1. Otherwise a child started
    // later could hold a write end open, and ReadLine would not see the end of the output.
    int fds[2] = {-1, -1}, ins[2] = {-1, -1};
    if (pipeOut && pipe2(fds, O_CLOEXEC) != 0)
        return;
    if (pipeIn && pipe2(ins, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Outside the terminal's foreground group a child that touched the
    // terminal would be stopped: its input is the pipe or nothing.
    if (pipeIn)
        posix_spawn_file_actions_adddup2(&fa, ins[0], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (pipeOut)
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    else if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&fa, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so descriptor 1 is already the file when 2 is made a
    // copy of it.
    if (!pipeOut && !stdoutFile.empty() && stderrToo)
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // The ending signals the tests send are answered whatever the runner
    // was started ignoring (a background job ignores SIGINT): programs keep
    // what they were started ignoring. SIGXFSZ too: a test that ran
    // PlatStart or holds a ScopedFileSizeLimit ignores it, and a child
    // must meet the file-size limit as a program started from a shell does.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
        sigaddset(&ending, sig);
    posix_spawnattr_setsigdefault(&attr, &ending);
    short flags = POSIX_SPAWN_SETSIGDEF;
    const bool ownGroup = !g_playingRole;
    if (ownGroup) {
        // Group 0 means a new group numbered like the child's pid, which is why Kill can use
        // -pid_. The spawn sets it before the program runs.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argp[0], &fa, &attr, argp.data(), envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end has to go, or read would never report the child's end.
    if (pipeOut)
        close(fds[1]);
    if (pipeIn)
        close(ins[0]);
    if (pid <= 0) {
        if (pipeOut)
            close(fds[0]);
        if (pipeIn)
            close(ins[1]);
        return;
    }
    pid_ = pid;
    ownGroup_ = ownGroup;
    if (ownGroup_)
        NoteGroup(pid_);
    out_ = fds[0];
    in_ = ins[1];
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && status_ < 0)
        Kill();
    if (out_ >= 0)
        close(out_);
    if (in_ >= 0)
        close(in_);
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs)
{
    LoadDeadline deadline(timeoutMs);
    for (;;) {
        // One read may bring several lines: after "a\nb\n" this call gives "a", and the next gives
        // "b" without touching the pipe.
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            *line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        const int left = deadline.Left(100);
        if (out_ < 0 || left <= 0)
            return false;
        pollfd p{out_, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r == 0 || (r < 0 && errno == EINTR))
            continue;
        if (r < 0)
            return false;
        char buf[256];
        ssize_t n = read(out_, buf, sizeof(buf));
        // At the end of the pipe or on an error, text without a line end stays in pending_ and is
        // not handed out.
        if (n <= 0)
            return false;
        pending_.append(buf, static_cast<size_t>(n));
    }
}

int ChildProcess::Wait(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    LoadDeadline deadline(timeoutMs);
    // A child already reaped skips the loop, so asking again gives the same code. Running out of
    // time leaves the child running; ending it is up to the caller.
    while (status_ < 0) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            // An exit with 3 gives 3, and an end by SIGKILL (9) gives 137.
            Reaped(WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 255);
            break;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        if (deadline.Passed())
            return -1;
        usleep(2000);
    }
    return status_;
}

void ChildProcess::Kill()
{
    if (pid_ <= 0 || status_ >= 0)
        return;
    // The group goes first: until the child is reaped its number names no
    // other group.
    kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    // Recorded as 137 even if the child had ended by itself just before, since st is not looked
    // at.
    Reaped(128 + SIGKILL);
}

void ChildProcess::Reaped(int status)
{
    // A status of zero or more marks the pid as used up: Kill and Signal then do nothing, as the
    // number may name another process.
    status_ = status;
    if (ownGroup_)
        ForgetGroup(pid_);
}

void ChildProcess::Signal(int sig)
{
    if (pid_ > 0 && status_ < 0)
        kill(pid_, sig);
}

}  // namespace testsupport
