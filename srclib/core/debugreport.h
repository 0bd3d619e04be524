// What the two variants' assertion reports and traces share
// (debug_game.cpp, debug_setup.cpp); nothing outside the debug module
// includes this.
#pragma once

#include "srclib/core/types.h"

namespace debugreport {

// Formats into g_chDebugBuf; answers the length kept there.
i32 FormatDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Asks the user about the report in g_chDebugBuf; Abort ends the program
// here. Answers the button pressed.
int AskAbortRetryIgnore(u32 style);
// Where a formatted trace goes: nowhere in the game's library, to the
// debugger output in the setup's.
void TraceOut(const char* text);

}  // namespace debugreport
