// The debugger output: diagnostic text that a developer watches while the
// program runs (pool and memory statistics at exit, traces). A sink takes
// it when one is set; otherwise it goes to stderr only when PLAT_DEBUG is
// set to anything but "" or "0", so a user's normal run stays quiet.
#pragma once

using PlatDebugSink = void (*)(const char* text);

// Writes the text as it is (the caller supplies any line end).
void PlatDebugOutput(const char* text);
// Sends every later output to the sink instead of stderr; null restores
// stderr. Answers the sink that was set before.
PlatDebugSink PlatSetDebugSink(PlatDebugSink sink);
