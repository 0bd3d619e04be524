/*
 * Checks what the setup's debug helpers write and what they ask. The fixture swaps the debugger
 * output for a sink that collects each line in a global list, which the tests compare with the
 * exact text expected. Message boxes are answered from a queue filled beforehand, and time comes
 * from a clock that the tests move by hand. The abort case runs in a child process, since it ends
 * the program.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "srclib/core/debug.h"
#include "srclib/core/object.h"
#include "srclib/core/timestat.h"

namespace {

std::vector<std::string> g_out;
void Sink(const char* text) { g_out.emplace_back(text); }

// In the setup's library every trace reaches the debugger output.
struct SetupDebugTest : ::testing::Test {
    void SetUp() override
    {
        // Clears answers and boxes left by an earlier test before the sink starts to collect.
        AutoReset();
        g_out.clear();
        old = PlatSetDebugSink(Sink);
    }
    void TearDown() override
    {
        PlatSetDebugSink(old);
        AutoReset();
    }
    PlatDebugSink old = nullptr;
};

TEST_F(SetupDebugTest, TraceLinesReachTheDebuggerOutput)
{
    // The result is the number of characters written, newline included: "copied 3 of 9" has 13,
    // plus 1.
    EXPECT_EQ(TracePrintf("copied %u of %u\n", 3u, 9u), 14);
    TraceTBD("CSetupApp::Print", 120);
    const std::vector<std::string> expected = {"copied 3 of 9\n", "TBD function called CSetupApp::Print(120)."};
    EXPECT_EQ(g_out, expected);
}

class CDumped : public virtual CObject {
    DECLARE_CLASS(CDumped, 0x7F0001)
};
IMPLEMENT_CLASS(CDumped, CObject)

TEST_F(SetupDebugTest, ObjectDumpGoesToTheTrace)
{
    CDumped d;
    static_cast<const CObject&>(d).Dump();
    ASSERT_EQ(g_out.size(), 1u);
    EXPECT_EQ(g_out[0], "[CDumped]");
}

TEST_F(SetupDebugTest, AssertAlwaysReportsAndAlwaysAsks)
{
    g_bAssertBox = FALSE;  // the setup's library asks regardless
    // Answers are used in the order they were queued: Ignore goes to the first assertion and Retry
    // to the second.
    AutoBoxAnswer(IDIGNORE);
    AutoBoxAnswer(IDRETRY);  // no debugger attached: carries on
    AssertFailed("count < 10", "cfiles.cpp", 77);
    AssertFailed("p", "x.cpp", 1);
    ASSERT_EQ(g_out.size(), 2u);
    EXPECT_EQ(g_out[0], "Assert failed cfiles.cpp(77): count < 10\n");
    std::vector<AutoBoxShown> shown = AutoBoxesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].text, g_out[0]);
    EXPECT_EQ(shown[0].style, MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL);
    // The flag is global, so it is set again for the tests that follow.
    g_bAssertBox = TRUE;
}

TEST(SetupDebugDeathTest, AbortEndsTheProgramWithAFailureCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AutoBoxAnswer(IDABORT);
            AssertFailed("x", "f.cpp", 1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(ASSERT_ABORT_EXITCODE), "");
}

TEST_F(SetupDebugTest, TimeStatReportListsMeasuredSlots)
{
    AutoClockSet(0);
    TimeStatInit();
    TimeStatReport();
    EXPECT_TRUE(g_out.empty());  // nothing measured: nothing written

    TimeStatName(1, "TermProcess");
    // Three runs total 600 microseconds, which gives an average of 200, a least of 100 and a most
    // of 300.
    for (u64 us : {100, 300, 200}) {
        TimeStatStart(1);
        AutoClockAdvance(us);
        TimeStatStop(1);
    }
    TimeStatStart(14);  // started, never stopped: not listed
    // This slot was never started, so its time counts from the clock's 0 and comes to 600, the sum
    // of the three advances.
    TimeStatStop(127);  // unnamed
    TimeStatReport();
    const std::vector<std::string> expected = {
        "*** Time stats ***\n",
        "#    Name             Cnt      Total    Avg      Min      Max     \n",
        "---- ---------------- -------- -------- -------- -------- --------\n",
        "1    TermProcess      3        600      200      100      300     \n",
        "127  <unnamed>        1        600      600      600      600     \n",
        "---- ---------------- -------- -------- -------- -------- --------\n",
    };
    EXPECT_EQ(g_out, expected);
}

}  // namespace
