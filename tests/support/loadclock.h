// Limits on how long a test waits for a program or an event, that hold on a
// loaded machine. The test runs share the machine with each other, with
// builds and with other users' work: a program that takes four minutes on a
// quiet machine may take ten when every core has two runs to serve. A limit
// here is counted in a quiet machine's time: while more runs wait for a core
// than there are cores, each real millisecond counts for the share of a core
// a run gets. A hung program is still caught, later in proportion to the load.
// ChildProcess::Wait and ReadLine (and so RunProgram) count their limits so.
#pragma once

#include <string>

namespace testsupport {

// How many times slower than on a quiet machine a run goes under the load
// /proc/loadavg describes ("1.00 0.50 0.25 3/120 4567": the one-minute
// average and the runs ready now, the reader among them) on that many
// cores: the larger of the two loads per core, at least 1. 1 when the text
// does not parse.
double LoadSlowdown(const std::string& loadavg, unsigned cores);

// The machine's slowdown now (read at most every 100 ms).
double MachineSlowdown();

class LoadDeadline {
public:
    // The limit, in milliseconds of a quiet machine, counted from now.
    explicit LoadDeadline(long long quietMs);
    // Whether the limit has passed; counts the time since the last call.
    bool Passed();
    // Milliseconds a caller may sleep before asking again: at most most,
    // never past the limit as a quiet machine would count it (0 once passed).
    int Left(int most);

private:
    long long quietUs_;
    double usedUs_ = 0;
    long long lastUs_;
};

}  // namespace testsupport
