// Automation: lets a test stand in for the user and for the machine, and read
// back what the program showed. Only tests use it. Until something here is
// called every service behaves as on a user's machine.
//
// Each service keeps its requests in the order they were made and answers them
// first in, first out; everything the program shows is recorded in order. A
// whole-program run will make the same requests from a script file named by
// PLAT_SCRIPT, one request per line, read at program start; the requests
// below are what such a line turns into, so the services need not know where
// a request came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Back to the real services: virtual clock off, queued answers dropped,
// records cleared, the real processor answers again.
void AutoReset();

// ---- Clock
// A virtual clock replaces the real one for the millisecond clock and the
// microsecond counter alike; it moves only when told to. Times count from
// program start, in microseconds.
void AutoClockSet(uint64_t microseconds);
void AutoClockAdvance(uint64_t microseconds);
// Makes the platform report that the machine has no high-resolution counter
// (PlatCounterFrequency answers 0), as on old hardware.
void AutoClockNoCounter(bool none);

// ---- Message boxes
// Queues the answer (a button id, ID*) for the next box. A box with no
// queued answer takes the real path: shown where a display exists, else
// written to stderr and answered with its default button.
void AutoBoxAnswer(int answer);
// How many queued answers are still unused.
size_t AutoBoxAnswersLeft();

struct AutoBoxShown {
    std::string caption;   // as the program passed them (its own code page)
    std::string text;
    uint32_t style = 0;    // MB_* bits as given
    bool owned = false;    // an owner window was given
    int answer = 0;        // what the program got back
    bool scripted = false; // the answer came from the queue
};
// Every box the program asked for since start (or the last reset), oldest
// first.
std::vector<AutoBoxShown> AutoBoxesShown();

// ---- Processor identification
// A processor that answers the identification leaves given here; leaves not
// listed answer four zeros. With hasCpuid false the processor has no
// identification instruction at all.
struct AutoCpuLeaf {
    uint32_t function;
    uint32_t eax, ebx, ecx, edx;
};
void AutoCpuSet(bool hasCpuid, const std::vector<AutoCpuLeaf>& leaves);

// ---- Used by the platform's own services.
namespace autoimpl {
bool ClockVirtual(uint64_t* microseconds);
bool ClockHidesCounter();
bool BoxTakeAnswer(int* answer);
void BoxRecord(const AutoBoxShown& box);
// True when automation supplies the processor; then *has and the leaf answer.
bool CpuOverride(bool* has);
bool CpuLeaf(uint32_t function, uint32_t out[4]);
}  // namespace autoimpl
