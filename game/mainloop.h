// The game's one loop between start-up and shut-down. Each pass the display
// handles every waiting system message and the due messages of the desktop
// queue, then the sound side takes one step: the voice recorder while a
// recording runs, else the wave-output mixer. Periodic work is done by queue
// messages that post themselves again, so when nothing is due the loop
// waits for the next input, due message or audio deadline instead of
// spinning. The whole loop runs inside the crash guard, whose filter is the
// crash report's.
#pragma once

#include "game/runstate.h"

// Returns when the loop ends, or when the crash filter answers Abort.
void RunMainLoop();

// How long the loop may wait before its next pass: 0 when something is due
// now. now is the display's clock.
u32 MainLoopIdleWait(u32 now);
