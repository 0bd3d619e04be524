/*
 * Starts a program found by its Windows path, and splits an argument line into the kind of list
 * such a start takes. A start resolves and checks the file, builds argv and spawns; the child is
 * then reaped by the calling thread, which can hand back the exit code, or by a detached thread
 * that drops it. The splitter works on its string alone and shares no state with the start.
 */
#include "platform/spawn.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/endsignal.h"
#include "platform/hostpath.h"

extern char** environ;

namespace {

// A normal exit gives the program's own code, a signal 128 plus its number: SIGKILL (9) reads as
// 137.
int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait before the child ends, so EINTR repeats it; another failure
    // gives -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return ExitCodeOf(status);
}

}  // namespace

uint32_t PlatStartProgram(const char* program, const std::vector<std::string>& args, bool wait, int* exitCode,
                          const std::function<void()>& started)
{
    TResolved r;
    if (uint32_t err = PlatResolve(program, PlatFind::Existing, &r))
        return err;
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0)
        return PlatErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode) || access(r.host.c_str(), X_OK) != 0)
        return PLATERR_ACCESS_DENIED;

    std::vector<char*> argv;
    argv.push_back(r.host.data());
    // argv needs writable pointers and args is const. They point into these copies and r.host, so
    // neither may change before the spawn.
    std::vector<std::string> copies(args);
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The platform opens everything close-on-exec, but descriptors that other
    // code (libraries, the host) opened may not be: close all but stdio.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    // What this program ignores for its own sake is not the child's choice.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    PlatSignalsToDefault(&defaults);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // The set of default signals takes effect only with this flag.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, r.host.c_str(), &fa, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return PlatErrorFromErrno(rc);
    if (wait) {
        if (started)
            started();
        int code = WaitFor(pid);
        if (exitCode)
            *exitCode = code;
    } else {
        std::thread([pid] { WaitFor(pid); }).detach();
    }
    return PLATERR_NONE;
}

std::vector<std::string> PlatSplitArguments(const std::string& line)
{
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg)
                args.push_back(arg);
            arg.clear();
            inArg = false;
            ++i;
            continue;
        }
        // Set before a character is kept, so a bare "" still yields an empty argument.
        inArg = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\')
                ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                // Backslashes before a quote escape each other, and an odd
                // one the quote.
                arg.append(n / 2, '\\');
                // An even run leaves the quote for the next round, where it opens or closes
                // quoting: a\\"b c" gives the one argument a\b c.
                if (n % 2) {
                    arg += '"';
                    ++i;
                }
            } else {
                arg.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                arg += '"';  // "" inside quotes is a quote
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        arg += c;
        ++i;
    }
    // A quote left open runs to the end of the line, and its text still counts as an argument.
    if (inArg)
        args.push_back(arg);
    return args;
}
