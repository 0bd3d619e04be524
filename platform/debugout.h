// The debugger output: diagnostic text that a developer watches while the
// program runs. It goes to stderr unless a sink takes it.
#pragma once

using PlatDebugSink = void (*)(const char* text);

// Writes the text as it is (the caller supplies any line end).
void PlatDebugOutput(const char* text);
// Sends every later output to the sink instead of stderr; null restores
// stderr. Answers the sink that was set before.
PlatDebugSink PlatSetDebugSink(PlatDebugSink sink);
