// Timing statistics: named, numbered slots that measure code sections in
// microseconds (count, total, shortest, longest). Start and stop allocate
// nothing and write nothing.
#pragma once

#include "srclib/core/types.h"

struct TTimeStat {
    const char* pszName;  // kept, not copied; null shows as "<unnamed>"
    i64 qwStart;          // clock reading at the last start
    u32 dwMin;            // microseconds
    u32 dwMax;
    u32 dwCount;
    u32 dwTotal;          // stops at 0xFFFFFFFF rather than wrapping
    u8 bRunning;
};

inline constexpr u16 TIMESTAT_SLOTS = 128;
extern TTimeStat g_TimeStats[TIMESTAT_SLOTS];

// The clock: the high-resolution counter when the machine has one, else the
// millisecond clock (then durations are whole milliseconds).
extern BOOL g_bUseTickCount;
extern double g_dTicksPerUs;

// Slot numbers from TIMESTAT_SLOTS on are ignored.
void TimeStatInit();
void TimeStatName(u16 slot, const char* name);
void TimeStatStart(u16 slot);
void TimeStatStop(u16 slot);
void TimeStatDone();
// A table of the measured slots through TracePrintf; nothing when no slot has
// a measurement.
void TimeStatReport();
