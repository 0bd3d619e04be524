/*
 * Runs the setup's WinMain with a main function that returns a chosen 16-bit value, and calls
 * SysMessageBox against answers queued beforehand, then compares the styles of the boxes recorded.
 * g_result carries the value of the current case into ProgramMain.
 */
#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/process.h"
#include "srclib/core/sysmain.h"

namespace {

i16 g_result;
i16 ProgramMain()
{
    EXPECT_STREQ(g_lpCmdLine, "D:\\");
    return g_result;
}

TEST(SetupWinMain, RunsTheGivenMainFunctionAndWidensItsResult)
{
    char cmd[] = "D:\\";
    // 0xFFFF is -1 in 16 bits and must leave as exit code -1, not 65535, so the widening has to
    // keep the sign.
    const struct {
        i16 result;
        int exitCode;
    } cases[] = {{0, 0}, {-2, -2}, {static_cast<i16>(0xFFFF), -1}, {0x7FFF, 0x7FFF}};
    for (const auto& c : cases) {
        g_result = c.result;
        EXPECT_EQ(WinMain(PlatProgramModule(), nullptr, cmd, SW_SHOWDEFAULT, ProgramMain), c.exitCode);
    }
    EXPECT_EQ(g_hAppMutex, nullptr);  // the setup never makes it
}

TEST(SetupSysMessageBox, BoxesAreSystemModal)
{
    AutoReset();
    const struct {
        u32 style;
        u32 shown;
    } cases[] = {
        {MB_OK, MB_SYSTEMMODAL},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL},
        {MB_YESNO | MB_SYSTEMMODAL, MB_YESNO | MB_SYSTEMMODAL},
        {MB_YESNO | MB_TASKMODAL, MB_YESNO | MB_TASKMODAL | MB_SYSTEMMODAL},
    };
    // Each answer differs, IDOK + i, so a call that took another call's answer would fail below.
    for (size_t i = 0; i < std::size(cases); ++i)
        AutoBoxAnswer(IDOK + static_cast<int>(i));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SysMessageBox("Setup", "Insert disk 2", cases[i].style), IDOK + static_cast<int>(i));
    std::vector<AutoBoxShown> shown = AutoBoxesShown();
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].style, cases[i].shown);
    AutoReset();
}

}  // namespace
