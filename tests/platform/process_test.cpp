#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/endsignal.h"
#include "platform/process.h"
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
