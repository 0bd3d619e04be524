// The tool mode's cases of the desktop queue's hook, after the cases that
// run in both modes: the clipboard exchange when a window of the program is
// deactivated or activated, the shortcuts, the menu's update when it is
// about to be used, and the menu commands.
//
// A shortcut is not run where it is pressed: the key event itself becomes
// the menu command's event and goes back into the queue, so the command runs
// in a later pass exactly as if it had been chosen from the menu. The menu's
// states only guard the menu; every command checks its own conditions.
// While a modal dialog runs, no command runs and no key becomes one.
#pragma once

#include "srclib/win/msgheap.h"

// The queue hook's protocol: 0 consumes (a shortcut and the menu update),
// anything else passes the message on.
u32 ToolQueueHook(TMessage* msg, uintptr_t* result);

// Greys and checks the main window's menu items for what exists now.
void UpdateToolMenu();
