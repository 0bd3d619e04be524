// The game's hook on the desktop queue: every message the queue processes,
// window events included, passes here before it is dispatched. It shows the
// pointer again after a delay, runs the world's "OnNIS" on a key-down of
// Enter, Space, Escape (or a key without a code), lets only the characters
// a name may hold reach the sign-in screen, turns a close request of the main window
// into the end of the program (the z-order window's own closes only that
// window) and, in tool mode, hands the rest to the tool's commands.
#pragma once

#include "game/runstate.h"
#include "srclib/win/msgheap.h"

// The queue's hook protocol: 0 consumes (the queue answers *result).
u32 OnDesktopMessage(TMessage* msg, uintptr_t* result);
