// The limits of whole-program runs grow with the machine's load: how slow a
// run goes is read from the load the kernel reports, and a limit counted in
// a quiet machine's time still ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/loadclock.h"

namespace {

TEST(LoadClock, SlowdownFollowsTheLoadPerCore)
{
    const struct {
        const char* loadavg;
        unsigned cores;
        double want;
    } cases[] = {
        {"0.50 0.40 0.30 1/200 123\n", 8, 1.0},   // quiet: never faster than a quiet machine
        {"16.00 8.00 4.00 2/300 123\n", 8, 2.0},  // the minute's average, per core
        {"2.00 1.00 1.00 25/300 123\n", 8, 3.0},  // a load that just came: the runs ready now, less the reader
        {"30.00 9.00 3.00 3/300 123\n", 4, 7.5},
        {"", 8, 1.0},                             // unreadable: as quiet
        {"garbage", 8, 1.0},
        {"16.00 8.00 4.00 2/300 123\n", 0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(testsupport::LoadSlowdown(c.loadavg, c.cores), c.want) << c.loadavg << " on " << c.cores;
    EXPECT_GE(testsupport::MachineSlowdown(), 1.0);
}

TEST(LoadClock, ADeadlineEnds)
{
    testsupport::LoadDeadline none(0);
    EXPECT_TRUE(none.Passed());
    EXPECT_EQ(none.Left(100), 0);
    testsupport::LoadDeadline minute(60000);
    EXPECT_FALSE(minute.Passed());
    EXPECT_EQ(minute.Left(100), 100);
    testsupport::LoadDeadline brief(20);
    int waits = 0;
    for (int left; (left = brief.Left(100)) > 0; ++waits) {
        EXPECT_LE(left, 21);
        usleep(static_cast<useconds_t>(left) * 1000);
    }
    EXPECT_TRUE(brief.Passed());
    EXPECT_GE(waits, 1);
}

}  // namespace
