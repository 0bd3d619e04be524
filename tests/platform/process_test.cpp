#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/endsignal.h"
#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace {

TEST(Process, CommandLineIsTheArgumentsJoinedBySingleBlanks)
{
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{"game"}, ""},
        {{"game", "-tool"}, "-tool"},
        {{"game", "a", "b c", ""}, "a b c "},
        {{"setup", "D:\\INSTALL\\"}, "D:\\INSTALL\\"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        std::vector<std::string> copy = c.args;
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        PlatStart(static_cast<int>(copy.size()), argv.data());
        EXPECT_STREQ(PlatCommandLine(), c.line);
    }
}

// Started under nohup, a program keeps SIGHUP ignored; the other ending
// signals are noted as requests. Run in a child: the handlers stay.
TEST(Process, EndSignalsIgnoredAtStartStayIgnored)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGHUP, SIG_IGN);
        signal(SIGTERM, SIG_DFL);
        PlatCatchEndSignals();
        raise(SIGHUP);
        const bool hupIgnored = PlatEndSignal() == 0;
        raise(SIGTERM);
        _exit(hupIgnored && PlatEndSignal() == SIGTERM ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Started as a shell starts it (SIGXFSZ at its default), under a file-size
// limit: a program's write past the limit is a failed write that says the
// device is full, and the program lives on to answer it. Without the
// platform's start the same write ends it: the limit is really met.
TEST(Process, AWritePastTheFileSizeLimitFailsAndTheProgramLivesOn)
{
    testsupport::TempDir tmp("fsize");
    const std::string path = tmp.path + "/big.bin";
    struct Case {
        const char* what;
        bool started;  // PlatStart ran
        int status;    // the exit code, or 128 + the signal that ended it
    } const cases[] = {
        {"a program", true, 0},
        {"a bare process", false, 128 + SIGXFSZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_DFL);
            if (c.started) {
                char name[] = "game";
                char* argv[] = {name, nullptr};
                PlatStart(1, argv);
            }
            const rlimit small = {1000, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &small) != 0)
                _exit(10);
            const PLATFILE f = PlatCreateFile(PlatHostToZ(path).c_str(), PLAT_ACCESS_WRITE, 0, PLAT_CREATE_ALWAYS,
                                              PLAT_HINT_NONE);
            if (f == PLATFILE_INVALID)
                _exit(11);
            // The first write is cut at the limit (the kernel takes what
            // fits); the next one starts at it, where the signal comes.
            const std::string block(1500, 'x');
            uint32_t first = 0, second = 7;
            const bool ok1 = PlatWriteFile(f, block.data(), 1500, &first);
            const uint32_t err1 = PlatGetLastError();
            const bool ok2 = PlatWriteFile(f, block.data(), 10, &second);
            const uint32_t err2 = PlatGetLastError();
            PlatCloseFile(f);
            _exit(!ok1 && err1 == PLATERR_DISK_FULL && first == 1000 && !ok2 && err2 == PLATERR_DISK_FULL &&
                          second == 0
                      ? 0
                      : 12);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const int got = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        EXPECT_EQ(got, c.status);
        EXPECT_EQ(std::filesystem::file_size(path), 1000u);
    }
}

// A program that starts as a shell started it ("default") or ignoring
// SIGXFSZ ("ignore"), then starts a shell that sends itself the signal: 1
// when the signal ended that shell, 0 when it lived on.
CHILD_ROLE(start_signalling_shell)
{
    signal(SIGXFSZ, arg == "ignore" ? SIG_IGN : SIG_DFL);
    char name[] = "setup";
    char* argv[] = {name, nullptr};
    PlatStart(1, argv);
    const std::string shell = PlatHostToZ(std::filesystem::canonical("/bin/sh").string());
    int code = -1;
    if (PlatStartProgram(shell.c_str(), {"-c", "kill -XFSZ $$; exit 0"}, true, &code) != 0)
        return 3;
    return code == 128 + SIGXFSZ ? 1 : code == 0 ? 0 : 2;
}

// The signal ignored for the program's own writes is not passed on: a
// program it starts meets the limit at the signal's default, unless the
// program itself was started ignoring it (then whoever started it asked so
// for the whole tree).
TEST(Process, StartedProgramsGetTheFileSizeSignalAsThisProgramGotIt)
{
    testsupport::SandboxDrives sb;
    const std::pair<const char*, int> cases[] = {{"default", 1}, {"ignore", 0}};
    for (const auto& [start, ended] : cases) {
        testsupport::ChildProcess program("start_signalling_shell", start);
        EXPECT_EQ(program.Wait(), ended) << start;
    }
}

TEST(Process, HostFolderOfAPath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/c/registry/store", "/srv/c/registry"}, {"/store", "/"}, {"store", "."}, {"dir/store", "dir"},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(PlatHostFolderOf(path), folder) << path;
}

TEST(Process, ProgramFolderHoldsTheRunningExecutable)
{
    std::string exe = PlatModuleFileName(PlatProgramModule());
    EXPECT_EQ(exe, PlatModuleFileName(nullptr));
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
    EXPECT_EQ(PlatProgramFolder() + "/test_platform", exe);
    EXPECT_TRUE(std::filesystem::is_directory(PlatProgramFolder()));
}

TEST(Process, WindowsFolderFromSettingOrUserDataFolder)
{
    testsupport::TempDir tmp("winfolder");
    const std::string home = tmp.path + "/home";
    struct Case {
        const char* what;
        const char* windir;  // PLAT_WINDIR (0: unset)
        std::string xdg;     // XDG_DATA_HOME ("-": unset)
        std::string home;    // HOME ("-": unset)
        std::string expect;  // "" when there is no place, with a reason naming HOME
        std::string made;    // the first folder made for it, which must be private
    } cases[] = {
        {"setting", "/set/", "-", home, "/set", "/set"},
        {"data folder", "", "/data", home, "/data/Marbleby/windows", "/data/Marbleby"},
        {"relative data folder ignored", "", "relative/ignored", home, "/home/.local/share/Marbleby/windows",
         "/home"},
        {"home alone", nullptr, "-", home, "/home/.local/share/Marbleby/windows", "/home"},
        {"no home: no /tmp either", nullptr, "-", "-", "", ""},
        {"relative home", nullptr, "relative", "home", "", ""},
    };
    for (const Case& c : cases) {
        std::string windir = c.windir && *c.windir ? tmp.path + c.windir : (c.windir ? "" : std::string());
        std::string xdg = c.xdg[0] == '/' ? tmp.path + c.xdg : c.xdg;
        testsupport::ScopedEnv w("PLAT_WINDIR", c.windir ? windir.c_str() : nullptr);
        testsupport::ScopedEnv d("XDG_DATA_HOME", c.xdg == "-" ? nullptr : xdg.c_str());
        testsupport::ScopedEnv h("HOME", c.home == "-" ? nullptr : c.home.c_str());
        // Asked without make (a remover's question), the place is the one a
        // make gives, and nothing is made.
        const std::string expect = c.expect.empty() ? std::string() : tmp.path + c.expect;
        const bool there = !expect.empty() && std::filesystem::exists(expect);
        std::string whyPlace;
        const std::string place = PlatWindowsFolder(&whyPlace, false);
        EXPECT_EQ(place, expect) << c.what;
        EXPECT_EQ(!expect.empty() && std::filesystem::exists(expect), there) << c.what << ": a question made it";
        std::string why;
        std::string got = PlatWindowsFolder(&why);
        if (c.expect.empty()) {
            EXPECT_EQ(got, "") << c.what;
            EXPECT_NE(why.find("HOME"), std::string::npos) << c.what << ": " << why;
            EXPECT_EQ(whyPlace, why) << c.what;
            continue;
        }
        EXPECT_EQ(got, tmp.path + c.expect) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(got)) << c.what;
        struct stat st;
        ASSERT_EQ(stat((tmp.path + c.made).c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
    }
}

// The folders a program of the product makes for its places where they
// were missing, below the home folder (~/.local, ~/.local/share, ~/.config),
// are its own too, so an installation lists them and its removal takes
// them once empty; the home folder itself, a folder beside the places and
// a folder above a place named outside the home folder are not.
TEST(Process, FoldersBetweenTheHomeFolderAndThePlacesAreOwnFolders)
{
    testsupport::TempDir tmp("ownfolders");
    const std::string home = tmp.path + "/home";
    std::filesystem::create_directories(home + "/.local/share/Other");
    std::filesystem::create_directories(home + "/.config/Marbleby");
    std::filesystem::create_directories(tmp.path + "/srv/win");
    testsupport::ScopedEnv h("HOME", home.c_str());
    testsupport::ScopedEnv d("XDG_DATA_HOME", nullptr);
    testsupport::ScopedEnv c("XDG_CONFIG_HOME", nullptr);
    testsupport::ScopedEnv r("PLAT_REGISTRY", nullptr);
    testsupport::ScopedEnv w("PLAT_WINDIR", (tmp.path + "/srv/win").c_str());
    ASSERT_FALSE(PlatDataFolder().empty());
    const struct {
        std::string folder;
        bool own;
    } cases[] = {
        {home + "/.local/share/Marbleby", true}, {home + "/.local/share", true}, {home + "/.local", true},
        {home + "/.config/Marbleby", true},      {home + "/.config", true},      {home, false},
        {home + "/.local/share/Other", false},   {tmp.path + "/srv/win", true},  {tmp.path + "/srv", false},
        {tmp.path, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(PlatIsOwnFolder(k.folder), k.own) << k.folder;
}

TEST(Process, ReportsItselfAsTheLastWindows95FamilyRelease)
{
    PlatOSVersion v;
    std::memset(&v, 0xAB, sizeof(v));
    PlatGetOSVersion(&v);
    EXPECT_EQ(v.platform, 2u);
    EXPECT_EQ(v.major, 4u);
    EXPECT_EQ(v.minor, 10u);
    EXPECT_GT(v.build, 1000u);
    EXPECT_STREQ(v.servicePack, "");
}

}  // namespace
