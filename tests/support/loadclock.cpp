/*
 * Turns real elapsed time into quiet-machine time. LoadDeadline adds up the microseconds between
 * calls of Passed, each stretch divided by what MachineSlowdown gives at that call.
 * MachineSlowdown feeds the text of /proc/loadavg to LoadSlowdown and keeps the answer per thread
 * for 100 ms.
 */
#include "support/loadclock.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

long long NowUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

double LoadSlowdown(const std::string& loadavg, unsigned cores)
{
    double average = 0;
    unsigned running = 0, total = 0;
    if (cores == 0 || std::sscanf(loadavg.c_str(), "%lf %*f %*f %u/%u", &average, &running, &total) != 3)
        return 1.0;
    // The one-minute average lags a load that just came; the runs ready now
    // see it at once but jump about, which the many samples of a wait smooth.
    const double ready = running > 0 ? running - 1.0 : 0.0;
    // With an average of 2.00, 9 runs ready and 4 cores, ready is 8 and the result is 8 / 4 = 2.
    return std::max(1.0, std::max(average, ready) / cores);
}

double MachineSlowdown()
{
    thread_local long long s_readUs = 0;
    thread_local double s_slowdown = 1.0;
    const long long now = NowUs();
    if (s_readUs == 0 || now - s_readUs >= 100000) {
        std::ifstream in("/proc/loadavg");
        std::stringstream text;
        text << in.rdbuf();
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        s_slowdown = LoadSlowdown(text.str(), cores > 0 ? static_cast<unsigned>(cores) : 1u);
        s_readUs = now;
    }
    return s_slowdown;
}

LoadDeadline::LoadDeadline(long long quietMs) : quietUs_(quietMs * 1000), lastUs_(NowUs()) {}

bool LoadDeadline::Passed()
{
    const long long now = NowUs();
    // The whole stretch since the last call is charged at the present load, so a waiter should ask
    // often.
    usedUs_ += static_cast<double>(now - lastUs_) / MachineSlowdown();
    lastUs_ = now;
    return usedUs_ >= static_cast<double>(quietUs_);
}

int LoadDeadline::Left(int most)
{
    if (Passed())
        return 0;
    const double left = (static_cast<double>(quietUs_) - usedUs_) / 1000.0;
    // The added 1 keeps a remainder under a millisecond from becoming a sleep of 0.
    return static_cast<int>(std::min<double>(most, left + 1));
}

}  // namespace testsupport
