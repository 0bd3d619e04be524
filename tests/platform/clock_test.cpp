/*
 * Checks the microsecond counter and the millisecond tick count, first against a clock set by
 * hand, then against the real one. The automation calls change state that outlives a test, so the
 * fixture resets it after each one.
 */
#include <gtest/gtest.h>

#include "platform/automation.h"
#include "platform/clock.h"

namespace {

struct ClockTest : ::testing::Test {
    void TearDown() override { AutoReset(); }
};

TEST_F(ClockTest, VirtualClockDrivesBothClocksAndTheMillisecondClockWraps)
{
    struct Case {
        uint64_t us;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0},
        {999, 0},
        {1000, 1},
        {4294967295ull * 1000, 4294967295u},
        {4294967296ull * 1000, 0},             // wraps after 2^32 ms
        {(4294967296ull + 7) * 1000 + 999, 7},
    };
    for (const Case& c : cases) {
        AutoClockSet(c.us);
        EXPECT_EQ(PlatTickCount(), c.ticks) << c.us;
        EXPECT_EQ(PlatCounter(), c.us);
    }
    AutoClockSet(4294967295ull * 1000);
    uint32_t before = PlatTickCount();
    // The tick goes from 4294967295 to 2, and 2 - 4294967295 is 3 in 32 bits.
    AutoClockAdvance(3000);
    // Readings across the wrap subtract correctly in 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(PlatTickCount() - before), 3u);
}

TEST_F(ClockTest, RealClockCountsFromStartInMicroseconds)
{
    EXPECT_EQ(PlatCounterFrequency(), 1000000u);
    uint64_t a = PlatCounter();
    uint32_t t = PlatTickCount();
    uint64_t b = PlatCounter();
    EXPECT_LE(a, b);
    // Both count from the same start: the millisecond reading lies between.
    EXPECT_LE(a / 1000, t);
    // One millisecond of slack: with a = 1999 and b = 2001, t may be 1, 2 or 3.
    EXPECT_LE(t, b / 1000 + 1);
}

TEST_F(ClockTest, MachineWithoutCounterReportsNoFrequency)
{
    AutoClockNoCounter(true);
    EXPECT_EQ(PlatCounterFrequency(), 0u);
    AutoReset();
    EXPECT_EQ(PlatCounterFrequency(), 1000000u);
}

}  // namespace
