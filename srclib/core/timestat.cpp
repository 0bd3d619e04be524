/*
 * Times code sections into a fixed table of slots and prints the results. TimeStatInit picks the
 * clock and its scale, so it has to run before the first start. TimeStatStart stores a clock
 * reading, TimeStatStop turns the time since then into microseconds and folds it into the slot's
 * figures, and TimeStatReport prints the slots that have a count. A slot holds one start reading,
 * so a second start before the stop replaces the first.
 */
#include "srclib/core/timestat.h"

#include "platform/clock.h"
#include "srclib/core/debug.h"

TTimeStat g_TimeStats[TIMESTAT_SLOTS];
BOOL g_bUseTickCount = FALSE;
double g_dTicksPerUs = 0.0;

namespace {

i64 ReadClock()
{
    return g_bUseTickCount ? static_cast<i64>(PlatTickCount()) : static_cast<i64>(PlatCounter());
}

u32 Saturate(u64 v)
{
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(v);
}

// Microseconds since the slot's start reading.
u32 Elapsed(const TTimeStat& t)
{
    if (g_bUseTickCount) {
        // The millisecond clock wraps; the difference in 32 bits does not care.
        u32 ms = PlatTickCount() - static_cast<u32>(t.qwStart);
        // Started at 0xFFFFFFF0 and read at 0x10, ms is 32 and the answer 32000. The product needs
        // 64 bits once ms exceeds 4294967.
        return Saturate(static_cast<u64>(ms) * 1000u);
    }
    i64 ticks = static_cast<i64>(PlatCounter()) - t.qwStart;
    // The rate is 0 until TimeStatInit has run and must not reach the division.
    if (ticks <= 0 || g_dTicksPerUs <= 0.0)
        return 0;
    double us = static_cast<double>(ticks) / g_dTicksPerUs;
    // The limit is tested first because converting a double too large for u32 is undefined.
    return us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(us);
}

}  // namespace

void TimeStatInit()
{
    u64 freq = PlatCounterFrequency();
    g_bUseTickCount = freq == 0;
    // A 10 MHz counter gives 10.0, so 250 ticks count as 25 microseconds.
    g_dTicksPerUs = static_cast<double>(freq) / 1000000.0;
    for (TTimeStat& t : g_TimeStats) {
        t.pszName = nullptr;
        t.dwMin = 0;
        t.dwMax = 0;
        t.dwCount = 0;
        t.bRunning = 0;
    }
}

void TimeStatName(u16 slot, const char* name)
{
    if (slot >= TIMESTAT_SLOTS)
        return;
    TTimeStat& t = g_TimeStats[slot];
    t.pszName = name;
    t.dwMin = 0;
    t.dwMax = 0;
    t.dwCount = 0;
}

void TimeStatStart(u16 slot)
{
    if (slot >= TIMESTAT_SLOTS)
        return;
    TTimeStat& t = g_TimeStats[slot];
    t.bRunning = 1;
    t.qwStart = ReadClock();
}

void TimeStatStop(u16 slot)
{
    if (slot >= TIMESTAT_SLOTS)
        return;
    TTimeStat& t = g_TimeStats[slot];
    u32 d = Elapsed(t);
    // The first measurement sets both limits; otherwise a dwMin cleared to 0 could never rise to a
    // real time.
    if (t.dwCount == 0 || d > t.dwMax)
        t.dwMax = d;
    if (t.dwCount == 0 || d < t.dwMin)
        t.dwMin = d;
    t.dwTotal = Saturate(static_cast<u64>(t.dwTotal) + d);
    t.dwCount++;
    t.bRunning = 0;
}

void TimeStatDone() {}

void TimeStatReport()
{
    bool any = false;
    for (const TTimeStat& t : g_TimeStats)
        any = any || t.dwCount != 0;
    if (!any)
        return;
    static const char kHead[] = "%-4s %-16s %-8s %-8s %-8s %-8s %-8s\n";
    static const char kRule4[] = "----";
    static const char kRule8[] = "--------";
    static const char kRule16[] = "----------------";
    TracePrintf("*** Time stats ***\n");
    TracePrintf(kHead, "#", "Name", "Cnt", "Total", "Avg", "Min", "Max");
    TracePrintf(kHead, kRule4, kRule16, kRule8, kRule8, kRule8, kRule8, kRule8);
    for (u16 i = 0; i < TIMESTAT_SLOTS; ++i) {
        const TTimeStat& t = g_TimeStats[i];
        if (t.dwCount == 0)
            continue;
        // Slots without a count were skipped above, so the division is never by zero; the average
        // loses its fraction.
        TracePrintf("%-4d %-16s %-8u %-8u %-8u %-8u %-8u\n", i, t.pszName ? t.pszName : "<unnamed>", t.dwCount,
                    t.dwTotal, t.dwTotal / t.dwCount, t.dwMin, t.dwMax);
    }
    TracePrintf(kHead, kRule4, kRule16, kRule8, kRule8, kRule8, kRule8, kRule8);
}
