/*
 * Holds what a test asks for until the platform's services come for it, and records what those
 * services report back. The global functions are the test's side; those in autoimpl are the
 * services' side, which read the requests, use them up or add to the records. Both meet in one
 * state, guarded by a single mutex except for the change counter, the kill point and the noting
 * switch, which are atomic. Lists are handed out as copies, so a caller can go through one while
 * services add to the original. AutoReset clears the state and then resets display, audio and file
 * dialogs.
 */
#include "platform/automation.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace {

// One state for the whole process; services may be asked from any thread.
// It is never destroyed, so services stay usable while statics go away.
struct State {
    // Not recursive: code that holds it must not call another function here that takes it.
    std::mutex lock;
    // Kept apart from the time, since 0 is a valid virtual time.
    bool clockVirtual = false;
    uint64_t clockNow = 0;
    bool noCounter = false;
    std::deque<int> boxAnswers;
    std::vector<AutoBoxShown> boxesShown;
    void (*boxWatch)(const AutoBoxShown&) = nullptr;
    // Apart from cpuHas, so that a supplied processor without the instruction differs from no
    // supplied processor at all.
    bool cpuOverride = false;
    bool cpuHas = false;
    std::vector<AutoCpuLeaf> cpuLeaves;
    bool cpuClockSet = false;
    uint32_t cpuClock = 0;
    struct Disk {
        char letter;
        uint64_t freeBytes;
        uint32_t clusterBytes;
    };
    std::vector<Disk> disks;
    int printerRefusals = 0;
    uint64_t frames = 0;
    // Counted on every file created or written: outside the lock, which
    // only a noted change takes.
    std::atomic<uint64_t> changes{0};
    // 0 never matches, because the counter is raised before it is compared and so starts at 1.
    std::atomic<uint64_t> killAt{0};
    std::atomic<bool> noteChanges{false};
    std::vector<AutoChange> changesNoted;
};

State& S()
{
    static State* state = new State;
    return *state;
}

}  // namespace

// The lock is held to the end, also through the three resets below, so they must not ask this
// state for anything that locks it.
void AutoReset()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.clockVirtual = false;
    s.clockNow = 0;
    s.noCounter = false;
    s.boxAnswers.clear();
    s.boxesShown.clear();
    s.boxWatch = nullptr;
    s.cpuOverride = false;
    s.cpuHas = false;
    s.cpuLeaves.clear();
    // cpuClock keeps its old value, which CpuClock hands out only while this flag is set.
    s.cpuClockSet = false;
    s.disks.clear();
    s.printerRefusals = 0;
    s.frames = 0;
    s.changes = 0;
    s.killAt = 0;
    s.noteChanges = false;
    s.changesNoted.clear();
    autoimpl::DisplayReset();
    autoimpl::AudioReset();
    autoimpl::FileDialogReset();
}

void AutoClockSet(uint64_t microseconds)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.clockVirtual = true;
    s.clockNow = microseconds;
}

// Also turns the virtual clock on. Without an earlier AutoClockSet it counts from 0, so a first
// advance of 5000 makes the time 5 ms.
void AutoClockAdvance(uint64_t microseconds)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.clockVirtual = true;
    s.clockNow += microseconds;
}

void AutoClockNoCounter(bool none)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.noCounter = none;
}

void AutoBoxAnswer(int answer)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.boxAnswers.push_back(answer);
}

size_t AutoBoxAnswersLeft()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.boxAnswers.size();
}

void AutoBoxWatch(void (*fn)(const AutoBoxShown& box))
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.boxWatch = fn;
}

std::vector<AutoBoxShown> AutoBoxesShown()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.boxesShown;
}

void AutoCpuSet(bool hasCpuid, const std::vector<AutoCpuLeaf>& leaves)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.cpuOverride = true;
    s.cpuHas = hasCpuid;
    s.cpuLeaves = leaves;
}

void AutoCpuClockSet(uint32_t mhz)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.cpuClockSet = true;
    s.cpuClock = mhz;
}

namespace {

// Drives are named in either case and kept in upper case.
char DriveLetter(char letter) { return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter; }

}  // namespace

// Keeps one entry per drive, and a later call replaces the earlier figures. With a clusterBytes of
// 0 the entry stays but DiskFree passes over it, as if none had been given.
void AutoDiskFree(char letter, uint64_t freeBytes, uint32_t clusterBytes)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    letter = DriveLetter(letter);
    for (State::Disk& d : s.disks)
        if (d.letter == letter) {
            d = {letter, freeBytes, clusterBytes};
            return;
        }
    s.disks.push_back({letter, freeBytes, clusterBytes});
}

// Replaces what was left of an earlier count instead of adding to it; a negative count is stored
// as 0.
void AutoPrinterRefuseDraws(int count)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.printerRefusals = count > 0 ? count : 0;
}

uint64_t AutoFramesPresented()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.frames;
}

// Counted from program start or the last reset, not from this call: with 10 changes already made,
// 12 stops the second one from now.
void AutoKillAtChange(uint64_t n) { S().killAt = n; }

// Turning it off keeps the notes already taken; only a reset clears them.
void AutoNoteChanges(bool on) { S().noteChanges = on; }

std::vector<AutoChange> AutoChangesNoted()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.changesNoted;
}

uint64_t AutoChangeCount() { return S().changes; }

namespace autoimpl {

// Must be called before the change is made: with a kill point of 3, two changes are done and the
// third never happens. The atomic increment gives each thread its own number, so just one call can
// match.
void Change(const char* what, std::string_view path)
{
    State& s = S();
    if (++s.changes == s.killAt) {
        // Nothing runs after this: no handler, no exit function, no flush.
        kill(getpid(), SIGKILL);
        // Keeps this thread from returning and making its change before the signal ends the
        // process.
        for (;;)
            pause();
    }
    if (s.noteChanges) {
        std::lock_guard<std::mutex> g(s.lock);
        s.changesNoted.push_back({what, std::string(path)});
    }
}

// Finds the path through the descriptor's link in /proc. A folder /tmp/a with the name b gives
// /tmp/a/b, while the root gives /b without a doubled slash.
void ChangeByFd(const char* what, int fd, const char* name)
{
    std::string path;
    if (S().noteChanges) {
        char buf[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
        // readlink adds no closing zero, so the length comes from n. If it fails, the link's own
        // path is noted instead.
        path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : link;
        if (name)
            path += (path == "/" ? "" : "/") + std::string(name);
    }
    // Called even when nothing is noted, because the change must still be counted and may be the
    // kill point.
    Change(what, path);
}

// On false both outputs are left untouched, so the caller must not read them.
bool DiskFree(char letter, uint64_t* freeBytes, uint32_t* clusterBytes)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    letter = DriveLetter(letter);
    for (const State::Disk& d : s.disks)
        if (d.letter == letter && d.clusterBytes) {
            *freeBytes = d.freeBytes;
            *clusterBytes = d.clusterBytes;
            return true;
        }
    return false;
}

bool PrinterRefusesDraw()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.printerRefusals <= 0)
        return false;
    --s.printerRefusals;
    return true;
}

void FramePresented()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.frames;
}

bool CpuClock(uint32_t* mhz)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.cpuClockSet)
        *mhz = s.cpuClock;
    return s.cpuClockSet;
}

bool ClockVirtual(uint64_t* microseconds)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.clockVirtual)
        *microseconds = s.clockNow;
    return s.clockVirtual;
}

bool ClockHidesCounter()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.noCounter;
}

bool BoxTakeAnswer(int* answer)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.boxAnswers.empty())
        return false;
    *answer = s.boxAnswers.front();
    s.boxAnswers.pop_front();
    return true;
}

// The box is recorded before the watcher runs, so a watcher that calls AutoBoxesShown finds it
// last in the list.
void BoxRecord(const AutoBoxShown& box)
{
    State& s = S();
    void (*watch)(const AutoBoxShown&) = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.boxesShown.push_back(box);
        watch = s.boxWatch;
    }
    // Outside the lock: the watcher may use automation itself.
    if (watch)
        watch(box);
}

bool CpuOverride(bool* has)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.cpuOverride)
        *has = s.cpuHas;
    return s.cpuOverride;
}

// False means only that no processor was supplied. Once one is, the answer is true even for a leaf
// that is not listed, and the first of two entries for the same leaf wins.
bool CpuLeaf(uint32_t function, uint32_t out[4])
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.cpuOverride)
        return false;
    out[0] = out[1] = out[2] = out[3] = 0;
    for (const AutoCpuLeaf& l : s.cpuLeaves) {
        if (l.function == function) {
            out[0] = l.eax;
            out[1] = l.ebx;
            out[2] = l.ecx;
            out[3] = l.edx;
            break;
        }
    }
    return true;
}

}  // namespace autoimpl
