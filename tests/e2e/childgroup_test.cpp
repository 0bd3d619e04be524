// A test that gives up on a program ends all the program started: nothing
// it left running holds the test's output or its X server afterwards, even
// a grandchild that outlives its own parent's end.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/loadclock.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

// A shell that starts a sleeper, writes the sleeper's number to the file and
// waits for it: killing the shell alone leaves the sleeper running.
std::vector<std::string> ShellWithASleeper(const std::string& pidFile)
{
    return {"sh", "-c", "sleep 1000 & echo $! > \"$0\"; wait", pidFile};
}

// The process's number once the file holds it, within a minute; 0 if never.
pid_t AwaitPid(const std::string& file)
{
    for (testsupport::LoadDeadline deadline(60000); !deadline.Passed();) {
        pid_t pid = 0;
        std::ifstream in(file);
        if (in >> pid && pid > 0)
            return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Whether the process has ended (gone, or a zombie its new parent has not
// reaped yet), within ten seconds.
bool Ends(pid_t pid)
{
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (testsupport::LoadDeadline deadline(10000); !deadline.Passed();) {
        std::ifstream in(stat);
        std::string text;
        if (!std::getline(in, text))
            return true;
        const size_t paren = text.rfind(')');
        if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A copy that starts the shell with its sleeper and waits to be ended.
CHILD_ROLE(start_a_sleeper)
{
    testsupport::ChildProcess shell(ShellWithASleeper(arg));
    pause();
    return 0;
}

TEST(ChildGroup, GivingUpOnAProgramEndsAllItStarted)
{
    testsupport::TempDir dir("mbgroup");
    const std::string pidFile = dir.path + "/sleeper";
    const struct {
        const char* how;
        std::function<void()> giveUp;
    } cases[] = {
        {"a run that times out",
         [&] { EXPECT_EQ(testsupport::RunProgram(ShellWithASleeper(pidFile), {}, 3000), -1); }},
        {"a child the test leaves while it runs",
         [&] {
             testsupport::ChildProcess shell(ShellWithASleeper(pidFile));
             AwaitPid(pidFile);
         }},
        {"a copy in a role, whose own child started the sleeper",
         [&] {
             testsupport::ChildProcess copy("start_a_sleeper", pidFile);
             AwaitPid(pidFile);
             copy.Kill();
             EXPECT_EQ(copy.Wait(), 128 + SIGKILL);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::remove(pidFile.c_str());
        c.giveUp();
        const pid_t sleeper = AwaitPid(pidFile);
        ASSERT_GT(sleeper, 0) << "the sleeper never started";
        if (!Ends(sleeper)) {
            ADD_FAILURE() << "the sleeper " << sleeper << " still runs";
            kill(sleeper, SIGKILL);
        }
    }
}

}  // namespace
