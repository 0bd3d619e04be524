// Starting a program from the installer: the program is named by a Windows
// path and started directly (never through a shell), as its own argv[0],
// with the arguments split as the Windows command line splits them.
#pragma once

#include "srclib/core/types.h"

// The whole command line (program, a blank, the arguments) may hold at most
// this many characters; a longer one is refused, never cut.
inline constexpr u32 RUN_LINE_MAX = 255;

// True when the program was started (it is not waited for).
BOOL RunProgram(const char* pProgram, const char* pArgs);
// Starts the program without arguments and waits for it to end, with setup's
// window minimised meanwhile. True when it was started.
BOOL RunAndWait(const char* pFile);

// What minimises setup's window (true) and shows it again (false) around a
// program RunAndWait waits for. The program's start-up, which owns the
// window, puts it in (setupmain.h); with none the window stays as it is.
using PFNMINIMIZESETUP = void (*)(bool bMinimize);
void SetSetupMinimizer(PFNMINIMIZESETUP pfnMinimize);
