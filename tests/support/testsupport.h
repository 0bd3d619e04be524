// Helpers shared by the test programs.
#pragma once

#include <string>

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

// ---- Child processes
// A test may start copies of its own program that play a role: hold a lock,
// probe it, end in a certain way. A role is a function registered in the test
// file with CHILD_ROLE(name) { ... return exitCode; }. A copy started for a
// role runs it while the program is being set up, before any test, and ends
// with the role's answer as its exit code. The role gets the one argument
// given to StartChild. What it writes to stdout reaches the test
// (ChildProcess::ReadLine).
using ChildRoleFn = int (*)(const std::string& arg);
struct ChildRoleRegistration {
    ChildRoleRegistration(const char* name, ChildRoleFn fn);
};
#define CHILD_ROLE(name)                                                                             \
    static int ChildRole_##name(const std::string& arg);                                             \
    static ::testsupport::ChildRoleRegistration s_childRole_##name(#name, ChildRole_##name);        \
    static int ChildRole_##name([[maybe_unused]] const std::string& arg)

class ChildProcess {
public:
    // Starts a copy of this program for the role; Started() tells whether it ran.
    ChildProcess(const char* role, const std::string& arg = std::string());
    ~ChildProcess();  // kills and reaps a child that still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The next line the child wrote (without its line end); false when the
    // child ended or nothing came within the time.
    bool ReadLine(std::string* line, int timeoutMs = 20000);
    // The exit code once the child ended; 128 + signal number when a signal
    // ended it; -1 when it did not end within the time.
    int Wait(int timeoutMs = 20000);
    // Ends the child with SIGKILL and reaps it.
    void Kill();

private:
    int pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string pending_;
};

}  // namespace testsupport
