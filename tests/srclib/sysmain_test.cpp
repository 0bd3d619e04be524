/*
 * Exercises the start-up services: the instance mutex, the program entry, the message box, the
 * system version and the processor record. The mutex tests start copies of this program as child
 * processes, which find their roles by name and report through stdout or their exit code. The
 * services keep their state in process-wide globals, so a test that leaves a handle or a script
 * behind would disturb the next one. The box and processor tests therefore script the automation
 * layer first and call AutoReset when done.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/automation.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "srclib/core/sysmain.h"
#include "support/testsupport.h"

namespace {

// ---- Copies of this program that play the game's start-up.

// Opens the mutex, tells the test what it saw, and keeps running.
CHILD_ROLE(app_mutex_hold)
{
    std::printf("%d\n", CreateAppMutex() ? 1 : 0);
    // Output to a pipe is buffered in full. This process never ends by itself, so without the
    // flush the line would stay here and the test would wait in ReadLine.
    std::fflush(stdout);
    for (;;)
        pause();
}

// Opens the mutex and ends: 10 when another instance holds it, 11 when not.
CHILD_ROLE(app_mutex_probe)
{
    return CreateAppMutex() ? 10 : 11;
}

TEST(AppMutex, SecondInstanceSeesTheFirstUntilTheFirstDies)
{
    testsupport::TempDir runtime("mbrun");
    // Child processes inherit the variable, so all three instances look for the lock in the same
    // new folder and not in the user's own.
    testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path.c_str());

    testsupport::ChildProcess first("app_mutex_hold");
    ASSERT_TRUE(first.Started());
    std::string line;
    // The line arrives only after the first instance has made its call. Starting the second before
    // that would let the two race for the mutex.
    ASSERT_TRUE(first.ReadLine(&line));
    EXPECT_EQ(line, "0");  // the first instance is alone

    testsupport::ChildProcess second("app_mutex_probe");
    EXPECT_EQ(second.Wait(), 10);
    EXPECT_EQ(first.Wait(0), -1);  // the first is not disturbed

    first.Kill();  // no orderly end: the system drops its hold
    testsupport::ChildProcess third("app_mutex_probe");
    EXPECT_EQ(third.Wait(), 11);
}

TEST(AppMutex, HandleIsKeptAndTheProgramSeesItsOwnHold)
{
    testsupport::TempDir runtime("mbrun");
    testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path.c_str());
    EXPECT_STREQ(g_pszAppMutexName, "ZPVM Mutex");
    EXPECT_FALSE(CreateAppMutex());
    // The next call overwrites g_hAppMutex, so this copy is the only way left to close the first
    // handle.
    PlatMutex* first = g_hAppMutex;
    EXPECT_NE(first, nullptr);
    // A second call holds it a second time, as a second instance would.
    EXPECT_TRUE(CreateAppMutex());
    EXPECT_NE(g_hAppMutex, first);
    PlatCloseMutex(first);
    PlatCloseMutex(g_hAppMutex);
    // Later tests run in the same process and must not find a closed handle; the next one compares
    // this global with nullptr.
    g_hAppMutex = nullptr;
}

TEST(AppMutex, NoSafeLockFolderMeansNoMutexAndNoSecondInstance)
{
    testsupport::TempDir runtime("mbrun");
    testsupport::TempDir elsewhere("mbelse");
    // A symlink to another folder takes the place of a real one. The answer is then false, as for
    // a lone instance, so only the null handle tells the two cases apart.
    ASSERT_EQ(symlink(elsewhere.path.c_str(), (runtime.path + "/Marbleby").c_str()), 0);
    testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path.c_str());
    EXPECT_FALSE(CreateAppMutex());
    EXPECT_EQ(g_hAppMutex, nullptr);
}

// ---- Program entry

i16 g_result;
// Filled while FakeMain runs, which shows that WinMain stores its globals before it calls the main
// function and not after.
std::string g_seenCmdLine;
PlatModule* g_seenInstance;
i16 FakeMain()
{
    g_seenCmdLine = g_lpCmdLine;
    g_seenInstance = g_hInstance;
    return g_result;
}

TEST(WinMain, StoresTheGlobalsAndAnswersTheSignWidenedResult)
{
    char cmd[] = "-tool";
    // The result has 16 bits and the exit code is wider: 0x8000 must come out as -32768, not as
    // 32768.
    const struct {
        i16 result;
        int exitCode;
    } cases[] = {{0, 0}, {1, 1}, {-1, -1}, {32767, 32767}, {static_cast<i16>(0x8000), -32768}};
    for (const auto& c : cases) {
        g_result = c.result;
        g_seenCmdLine.clear();
        EXPECT_EQ(WinMain(PlatProgramModule(), nullptr, cmd, SW_SHOWDEFAULT, FakeMain), c.exitCode);
        EXPECT_EQ(g_seenCmdLine, "-tool");
        EXPECT_EQ(g_seenInstance, PlatProgramModule());
    }
    EXPECT_EQ(g_hInstance, PlatProgramModule());
    EXPECT_EQ(g_hPrevInstance, nullptr);
    EXPECT_EQ(g_nCmdShow, SW_SHOWDEFAULT);
}

// ---- Message box

TEST(SysMessageBox, ScriptedAnswerReachesTheCallerAndTheBoxIsTaskModal)
{
    AutoReset();
    // MB_TASKMODAL is or-ed into the style: MB_OK, which is 0, shows as MB_TASKMODAL alone, and a
    // style that has the bit already stays as it is.
    const struct {
        u32 style;
        int answer;
        u32 shown;
    } cases[] = {
        {MB_OK, IDOK, MB_TASKMODAL},
        {MB_YESNO | MB_ICONQUESTION, IDNO, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL},
        {MB_OKCANCEL | MB_TASKMODAL, IDCANCEL, MB_OKCANCEL | MB_TASKMODAL},
        {MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL, IDRETRY, MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL | MB_TASKMODAL},
    };
    // All answers are queued before the first box, and each box takes the next one in order.
    for (const auto& c : cases)
        AutoBoxAnswer(c.answer);
    for (const auto& c : cases)
        EXPECT_EQ(SysMessageBox("AlreadyRunning", "The game is already running.", c.style), c.answer);
    std::vector<AutoBoxShown> shown = AutoBoxesShown();
    // An ASSERT, because the loop below indexes cases by the number of boxes shown and would run
    // past the array if there were more.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].caption, "AlreadyRunning");
        EXPECT_EQ(shown[i].text, "The game is already running.");
        EXPECT_EQ(shown[i].style, cases[i].shown);
        EXPECT_FALSE(shown[i].owned);
    }
    AutoReset();
}

TEST(SystemServices, NoRunningInstanceWindowAndAFixedSystemVersion)
{
    EXPECT_EQ(ActivateRunningInstance(), nullptr);
    TOSVersion v;
    // A field that GetOSVersion left out would keep 0x5A bytes and fail its check.
    std::memset(&v, 0x5A, sizeof(v));
    GetOSVersion(&v);
    EXPECT_EQ(v.dwPlatform, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(v.dwMajor, 4u);
    EXPECT_EQ(v.dwMinor, 10u);
    EXPECT_STREQ(v.szServicePack, "");
    // 4.10 of the Windows 95 family is 98.
    EXPECT_FALSE(IsWindows95());
    EXPECT_TRUE(IsWindows98());
}

// ---- Processor identification

TEST(CPUInfo, RecordFromTheIdentificationLeaves)
{
    // Each register holds four characters, lowest byte first: 0x756E6547 is "Genu". The text runs
    // EBX, EDX, ECX, while the scripted leaves below list ECX before EDX.
    const u32 ebx = 0x756E6547, edx = 0x49656E69, ecx = 0x6C65746E;  // "GenuineIntel"
    struct Case {
        bool has;
        u32 highest;
        bool descriptors;
    };
    // Leaf 2 is scripted in every case, so with a highest leaf of 1 it is the limit that must keep
    // the descriptors from being read, not a lack of data.
    const Case cases[] = {{false, 0, false}, {true, 1, false}, {true, 2, true}, {true, 13, true}};
    for (const Case& c : cases) {
        AutoCpuSet(c.has, {{0, c.highest, ebx, ecx, edx},
                           {1, 0x000206A7, 0x11111111, 0x22222222, 0x178BFBFF},
                           {2, 0x76035A01, 0x00F0B2FF, 0, 0x00CA0000}});
        TCPUInfo info;
        // The fill tells untouched fields from written ones. Without CPUID the whole record must
        // be zeroed, padding included, since memcmp compares that too.
        std::memset(&info, 0xEE, sizeof(info));
        EXPECT_EQ(HasCPUID(), c.has);
        GetCPUInfo(&info);
        if (!c.has) {
            TCPUInfo zero;
            std::memset(&zero, 0, sizeof(zero));
            EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
            continue;
        }
        EXPECT_EQ(info.dwHighestLeaf, c.highest);
        EXPECT_STREQ(info.szVendor, "GenuineIntel");
        EXPECT_EQ(info.dwSignature, 0x000206A7u);
        EXPECT_EQ(info.dwFeatures, 0x178BFBFFu);
        if (c.descriptors) {
            EXPECT_EQ(info.adwDescriptors[0], 0x76035A01u);
            EXPECT_EQ(info.adwDescriptors[1], 0x00F0B2FFu);
            EXPECT_EQ(info.adwDescriptors[2], 0u);
            EXPECT_EQ(info.adwDescriptors[3], 0x00CA0000u);
        } else {
            for (u32 d : info.adwDescriptors)
                EXPECT_EQ(d, 0xEEEEEEEEu);  // left unwritten
        }
    }
    AutoReset();
}

TEST(CPUInfo, RealProcessorAnswers)
{
    // Drops scripted leaves, so that the calls below ask the real processor.
    AutoReset();
#if defined(__x86_64__)
    ASSERT_TRUE(HasCPUID());
    TCPUInfo info;
    GetCPUInfo(&info);
    EXPECT_GE(info.dwHighestLeaf, 1u);
    // Three registers of four characters make 12, and a longer result would mean the terminator is
    // missing.
    EXPECT_EQ(std::strlen(info.szVendor), 12u);
    EXPECT_NE(info.dwSignature, 0u);
#else
    EXPECT_FALSE(HasCPUID());
#endif
}

}  // namespace
