// The crash report. When a fault escapes from the main loop the game
// restores the screen, shows the pointer and releases the single-instance
// lock; when the engine configuration's CrashLog switch is on it then
// appends a record to "crash.log" in the program folder and asks Abort
// (leave the loop and shut down), Retry (pass the fault on) or Ignore (go
// on). The same routine writes a shorter exit record when the game ends
// normally.
//
// The record is formatted into buffers that exist before any fault: the
// filter runs inside the signal handler and allocates nothing of its own.
#pragma once

#include "srclib/files/file.h"

class CVObject;

extern i32 g_bCrashReported;  // the crash box was shown, or the exit record requested

// What runs when the fault comes: the world object whose handler runs, the
// handler's name and the handle of its compiled code (0 when none; the
// Random native keys its sequences by it), saved and restored around every
// handler call by the world objects' module, which owns them.
extern CVObject* g_pCurObject;
extern const char* g_pszCurHandler;
extern u32 g_hCurScriptCode;
// The name of a world object, and of the world object a channel's
// notifications go to (a message target word); set by the world objects'
// module, so the record names objects without knowing their class.
extern const char* (*g_pfnObjectName)(const CVObject* pObject);
extern const char* (*g_pfnTargetName)(uintptr_t dwTarget);

// The build label of line 3.
inline constexpr char CRASH_BUILD_LABEL[] = "QT GMC6";
inline constexpr u32 CHCT_CHECKPOINT = 0x43484354;

// 1 leaves the main loop, 0 passes the fault on, -1 resumes at the faulting
// instruction. Called directly at shut-down for the exit record.
int CrashFilter();

// The blocks of the record, each written to the open file.
void DumpScriptStack(CFile* pFile);
void DumpMixerState(CFile* pFile);
void DumpMixerTraceback(CFile* pFile);

// Notes in the mixer's trail when the mixer runs with other than 16
// channels; the mixer calls it (g_pfnCheckMixerChannels) while it exists.
void CheckMixerChannels();

// Line 2 of a crash record as it would be now ("| Crash ..." and its line
// feed) in the caller's buffer.
void FormatCrashLine(char* pszOut, u32 dwSize);
