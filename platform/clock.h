// The program's clocks, counted from program start: a 32-bit millisecond
// clock that wraps after about 49.7 days (callers subtract readings in
// unsigned arithmetic) and a 64-bit microsecond counter for measuring.
#pragma once

#include <cstdint>

// Milliseconds since program start, modulo 2^32.
uint32_t PlatTickCount();
// The high-resolution counter: ticks since program start.
uint64_t PlatCounter();
// Ticks of PlatCounter per second; 0 when the machine has no such counter
// (then only the millisecond clock is there).
uint64_t PlatCounterFrequency();
// Lets about a millisecond pass, for a caller that waits by polling the
// millisecond clock without holding a processor. On a test's virtual clock,
// which moves only when told, it moves that clock on by a millisecond, so
// that such a wait ends there too.
void PlatClockPause();
