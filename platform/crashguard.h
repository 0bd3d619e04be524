// The crash guard: runs a routine so that a fault inside it (an invalid
// memory access, an illegal instruction, an arithmetic fault, an abort) is
// put before the program's own filter instead of ending the process at once.
// The filter answers as a structured exception filter does:
//   PLAT_CRASH_HANDLE (1): the guarded routine is left where it stands and
//                          PlatRunGuarded answers true;
//   PLAT_CRASH_PASS (0):   the fault takes the system's default action (the
//                          process ends with the signal, leaving a core where
//                          the system keeps them);
//   PLAT_CRASH_RESUME (-1): execution goes on at the faulting instruction.
//
// The filter runs on a stack of its own inside the signal handler, with the
// program in whatever state the fault left it: it should write into buffers
// it made before and touch as little as it can. Only the thread that runs
// the guard is guarded; a fault on another thread takes the default action.
#pragma once

inline constexpr int PLAT_CRASH_HANDLE = 1;
inline constexpr int PLAT_CRASH_PASS = 0;
inline constexpr int PLAT_CRASH_RESUME = -1;

// The fault's signal number is given for information.
using PlatCrashFilter = int (*)(int signal);

// Runs fn(arg) under the guard; true when the filter answered
// PLAT_CRASH_HANDLE and the routine was left. Guards do not nest: an inner
// call runs its routine unguarded by a second handler (the outer filter
// still sees its faults).
bool PlatRunGuarded(void (*fn)(void*), void* arg, PlatCrashFilter filter);
