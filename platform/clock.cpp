#include "platform/clock.h"

#include <time.h>

#include "platform/automation.h"

namespace {

uint64_t MonotonicMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Read once, at the first clock query; program start calls it first thing.
uint64_t StartMicroseconds()
{
    static const uint64_t start = MonotonicMicroseconds();
    return start;
}

uint64_t MicrosecondsSinceStart()
{
    uint64_t t;
    if (autoimpl::ClockVirtual(&t))
        return t;
    uint64_t start = StartMicroseconds();  // first, so that it never lies after now
    return MonotonicMicroseconds() - start;
}

}  // namespace

uint32_t PlatTickCount()
{
    return static_cast<uint32_t>(MicrosecondsSinceStart() / 1000u);
}

uint64_t PlatCounter()
{
    return MicrosecondsSinceStart();
}

uint64_t PlatCounterFrequency()
{
    return autoimpl::ClockHidesCounter() ? 0 : 1000000u;
}

void PlatClockPause()
{
    uint64_t t;
    if (autoimpl::ClockVirtual(&t)) {
        AutoClockAdvance(1000);
        return;
    }
    const timespec ms = {0, 1000 * 1000};
    nanosleep(&ms, nullptr);
}
