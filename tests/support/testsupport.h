// Helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder; empty on failure.
std::string MakeTempDir(const char* tag);

// A temporary folder removed with everything in it when the object goes.
struct TempDir {
    explicit TempDir(const char* tag = "mbtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

// Sets an environment variable for the life of the object, then restores it.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value);  // null value: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    std::string name;
    bool had;
    std::string old;
};

// A full device for the life of the object: the process may write files of
// at most that many bytes (the kernel then refuses with EFBIG, SIGXFSZ
// ignored meanwhile); both come back afterwards. ok tells whether the limit
// took.
struct ScopedFileSizeLimit {
    explicit ScopedFileSizeLimit(unsigned long long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool ok = false;
    unsigned long long oldCur = 0, oldMax = 0;
    void (*oldHandler)(int) = nullptr;
};

// A folder that takes no new files for the life of the object, while the
// files in it may still be written: its mode loses its write bits, and a
// root test gives up, in its own thread meanwhile, the power that passes
// file modes. ok tells whether it took (a new file there is refused).
struct ScopedFolderTakesNoNewFiles {
    explicit ScopedFolderTakesNoNewFiles(const std::string& folder);
    ~ScopedFolderTakesNoNewFiles();
    ScopedFolderTakesNoNewFiles(const ScopedFolderTakesNoNewFiles&) = delete;
    ScopedFolderTakesNoNewFiles& operator=(const ScopedFolderTakesNoNewFiles&) = delete;
    bool ok = false;
    std::string folder;
    unsigned oldMode = 0;
    bool powerGivenUp = false;
};

// ---- Child processes
// A test may start copies of its own program that play a role: hold a lock,
// probe it, end in a certain way. A role is a function registered in the test
// file with CHILD_ROLE(name) { ... return exitCode; }. A copy started for a
// role runs it from main, once every static object is made and before any
// test, and ends with the role's answer as its exit code; it never shows up
// as a test. The role gets the one argument given to ChildProcess. What it
// writes to stdout reaches the test (ChildProcess::ReadLine).
using ChildRoleFn = int (*)(const std::string& arg);
struct ChildRoleRegistration {
    ChildRoleRegistration(const char* name, ChildRoleFn fn);
};
#define CHILD_ROLE(name)                                                                             \
    static int ChildRole_##name(const std::string& arg);                                             \
    static ::testsupport::ChildRoleRegistration s_childRole_##name(#name, ChildRole_##name);        \
    static int ChildRole_##name([[maybe_unused]] const std::string& arg)

// Runs the role this process was started for, if any, and ends the process
// with its answer; returns when the process plays no role. Called by main.
void RunChildRoleIfAny();

// Makes an ending signal (SIGINT, SIGTERM, SIGHUP) that ends the test
// program end its children's groups first: they are not in the terminal's
// foreground group, so a Ctrl+C no longer reaches them by itself. Signals the
// program was started ignoring stay ignored. Called by main, after the roles.
void EndChildrenWithTheTest();

// A program started from a test: never through a shell, always reaped.
// The test program starts each child in a process group of its own, so a
// test that gives up on a child (Kill, or the end of the object while the
// child runs) ends everything the child started and that kept its group,
// whatever the child did about its own end: nothing stays behind holding the
// test's output or its X server. A copy playing a role keeps its children in
// its own group, which the test ends as a whole. A child's input is empty
// (but for Talk's pipe), as it must not touch the terminal.
class ChildProcess {
public:
    // A copy of this program for the role, its stdout read by ReadLine.
    ChildProcess(const char* role, const std::string& arg = std::string());
    // argv[0] (looked up on PATH when it names no folder) with the
    // arguments, in the test's environment where extraEnv ("NAME=value")
    // replaces or adds variables. Its stdout (with stderrToo, its stderr as
    // well) goes to stdoutFile when one is named, else to the test's own
    // output.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                          const std::string& stdoutFile = std::string(), bool stderrToo = false);
    // argv as above with both its stdin and its stdout on pipes: the test
    // talks with it line by line (WriteLine, ReadLine).
    struct Talk {};
    ChildProcess(Talk, const std::vector<std::string>& argv);
    ~ChildProcess();  // kills and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Its process id, to signal it.
    int Pid() const { return pid_; }
    // The next line the child wrote (without its line end); false when the
    // child ended or nothing came within the time.
    bool ReadLine(std::string* line, int timeoutMs = 20000);
    // Writes the line and a line end to the child's stdin (Talk only).
    bool WriteLine(const std::string& line);
    // The exit code once the child ended; 128 + signal number when a signal
    // ended it; -1 when it did not end within the time.
    int Wait(int timeoutMs = 20000);
    // Ends the child and what it started in its group with SIGKILL, and
    // reaps the child.
    void Kill();
    // Sends the signal to the child alone, while it has not been reaped
    // (Wait says how it ended).
    void Signal(int sig);

private:
    void Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool pipeOut,
               const std::string& stdoutFile, bool pipeIn = false, bool stderrToo = false);

    // Done with the child: it was reaped.
    void Reaped(int status);

    int pid_ = -1;
    bool ownGroup_ = false;
    int out_ = -1;
    int in_ = -1;
    int status_ = -1;
    std::string pending_;
};

}  // namespace testsupport
