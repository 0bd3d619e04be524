#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
    {
        testsupport::ScopedEnv w("PLAT_WINDIR", (tmp.path + "/set/").c_str());
        EXPECT_EQ(PlatWindowsFolder(), tmp.path + "/set");
    }
    {
        testsupport::ScopedEnv w("PLAT_WINDIR", nullptr);
        testsupport::ScopedEnv d("XDG_DATA_HOME", (tmp.path + "/data").c_str());
        EXPECT_EQ(PlatWindowsFolder(), tmp.path + "/data/Marbleby/windows");
    }
    {
        testsupport::ScopedEnv w("PLAT_WINDIR", "");
        testsupport::ScopedEnv d("XDG_DATA_HOME", "relative/ignored");
        testsupport::ScopedEnv h("HOME", (tmp.path + "/home").c_str());
        EXPECT_EQ(PlatWindowsFolder(), tmp.path + "/home/.local/share/Marbleby/windows");
    }
    // Each answer is a folder that exists.
    for (const char* sub : {"/set", "/data/Marbleby/windows", "/home/.local/share/Marbleby/windows"})
        EXPECT_TRUE(std::filesystem::is_directory(tmp.path + sub)) << sub;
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
