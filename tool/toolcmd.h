// The tool mode's menu commands. Each checks its own condition and does
// nothing when it fails: the menu's grey items only guard the menu, while
// shortcuts and posted commands arrive whatever it shows.
#pragma once

#include "srclib/types.h"

// Runs the command (CMD_*); ids without a command do nothing.
void RunToolCommand(u32 dwCommand);
