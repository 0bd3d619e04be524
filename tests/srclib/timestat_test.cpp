#include <gtest/gtest.h>

#include "platform/automation.h"
#include "srclib/core/timestat.h"

namespace {

struct TimeStatTest : ::testing::Test {
    void SetUp() override
    {
        AutoReset();
        AutoClockSet(1000000);
        TimeStatInit();
    }
    void TearDown() override { AutoReset(); }

    // Runs one measured section of the given length on the virtual clock.
    static void Measure(u16 slot, u64 us)
    {
        TimeStatStart(slot);
        AutoClockAdvance(us);
        TimeStatStop(slot);
    }
};

TEST_F(TimeStatTest, MeasurementsKeepCountTotalMinAndMax)
{
    EXPECT_FALSE(g_bUseTickCount);
    EXPECT_DOUBLE_EQ(g_dTicksPerUs, 1.0);
    struct Step {
        u64 us;
        u32 min, max, count, total;
    };
    // The first measurement sets min, max and total alike.
    const Step steps[] = {
        {250, 250, 250, 1, 250},
        {100, 100, 250, 2, 350},
        {900, 100, 900, 3, 1250},
        {0, 0, 900, 4, 1250},
        {900, 0, 900, 5, 2150},
    };
    TimeStatName(3, "Step");
    for (const Step& s : steps) {
        Measure(3, s.us);
        const TTimeStat& t = g_TimeStats[3];
        EXPECT_EQ(t.dwMin, s.min) << s.us;
        EXPECT_EQ(t.dwMax, s.max) << s.us;
        EXPECT_EQ(t.dwCount, s.count) << s.us;
        EXPECT_EQ(t.dwTotal, s.total) << s.us;
        EXPECT_EQ(t.bRunning, 0);
    }
    TimeStatStart(3);
    EXPECT_EQ(g_TimeStats[3].bRunning, 1);
}

TEST_F(TimeStatTest, RenamingClearsMinMaxAndCountButKeepsTotal)
{
    Measure(4, 500);
    Measure(4, 700);
    TimeStatName(4, "Anim Setup");
    const TTimeStat& t = g_TimeStats[4];
    EXPECT_STREQ(t.pszName, "Anim Setup");
    EXPECT_EQ(t.dwCount, 0u);
    EXPECT_EQ(t.dwMin, 0u);
    EXPECT_EQ(t.dwMax, 0u);
    EXPECT_EQ(t.dwTotal, 1200u);
    Measure(4, 800);  // the new first measurement sets min and max again
    EXPECT_EQ(t.dwMin, 800u);
    EXPECT_EQ(t.dwMax, 800u);
    EXPECT_EQ(t.dwTotal, 2000u);
}

TEST_F(TimeStatTest, StopWithoutStartMeasuresFromTheLastStartReading)
{
    // Slot 120 is started nowhere in this program: its start reading is 0,
    // so the clock's reading is the measurement.
    AutoClockSet(5000);
    TimeStatStop(120);
    EXPECT_EQ(g_TimeStats[120].dwMax, 5000u);

    Measure(5, 10);
    AutoClockAdvance(40);
    TimeStatStop(5);  // again from the same start
    EXPECT_EQ(g_TimeStats[5].dwMax, 50u);
    EXPECT_EQ(g_TimeStats[5].dwTotal, 60u);
}

TEST_F(TimeStatTest, MillisecondClockWhenThereIsNoCounter)
{
    AutoClockNoCounter(true);
    // Just before the millisecond clock wraps.
    AutoClockSet(4294967290ull * 1000);
    TimeStatInit();
    EXPECT_TRUE(g_bUseTickCount);
    struct Case {
        u64 us;
        u32 measured;
    };
    const Case cases[] = {
        {999, 0},        // below the clock's resolution
        {1000, 1000},
        {12500, 12000},  // whole milliseconds
        {8000, 8000},    // across the wrap of the millisecond clock
    };
    for (const Case& c : cases) {
        AutoClockSet(4294967290ull * 1000);
        TimeStatName(6, "ms");
        Measure(6, c.us);
        EXPECT_EQ(g_TimeStats[6].dwMax, c.measured) << c.us;
    }
}

TEST_F(TimeStatTest, LongDurationsAndTotalsStopAtTheLargestValue)
{
    Measure(7, 5000000000ull);  // over 71 minutes
    EXPECT_EQ(g_TimeStats[7].dwMax, 0xFFFFFFFFu);
    EXPECT_EQ(g_TimeStats[7].dwTotal, 0xFFFFFFFFu);
    TimeStatName(8, "sum");
    Measure(8, 3000000000ull);
    Measure(8, 3000000000ull);
    EXPECT_EQ(g_TimeStats[8].dwTotal, 0xFFFFFFFFu);
    EXPECT_EQ(g_TimeStats[8].dwCount, 2u);
}

TEST_F(TimeStatTest, InitClearsSlotsAndOutOfRangeSlotsAreIgnored)
{
    TimeStatName(9, "x");
    Measure(9, 10);
    TimeStatStart(9);
    TimeStatInit();
    const TTimeStat& t = g_TimeStats[9];
    EXPECT_EQ(t.pszName, nullptr);
    EXPECT_EQ(t.dwCount, 0u);
    EXPECT_EQ(t.dwMin, 0u);
    EXPECT_EQ(t.dwMax, 0u);
    EXPECT_EQ(t.bRunning, 0);
    for (u16 slot : {u16(128), u16(0xFFFF)}) {
        TimeStatName(slot, "bad");
        TimeStatStart(slot);
        TimeStatStop(slot);
    }
    TimeStatDone();
}

}  // namespace
