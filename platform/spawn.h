// Starting other programs: never through a shell (posix_spawn), the program
// named by a Windows path and found as the file service finds files, its
// resolved host path as argv[0]. The child inherits the environment (and so
// the drive map) and stdin, stdout and stderr, and no other descriptor.
// Every started child is reaped, so none is left as a zombie.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hostpath.h"

// Starts the program with the arguments (argv[1..]). With wait, waits for it
// and gives its exit code in *exitCode (128 + signal number when a signal
// ended it; may be null); without, a reaper thread collects it when it ends.
// PLATERR_FILE_NOT_FOUND / PLATERR_PATH_NOT_FOUND when it is missing,
// PLATERR_ACCESS_DENIED when it is no executable regular file, else the
// error of starting it. When waiting, started (if given) runs once the
// program has started and before the wait.
uint32_t PlatStartProgram(const char* program, const std::vector<std::string>& args, bool wait, int* exitCode,
                          const std::function<void()>& started = {});

// An argument string split as the Windows command line splits it: blanks and
// tabs separate outside double quotes, quotes group (a path with a blank is
// one argument) and are not part of the argument, "" inside quotes is a
// quote, and backslashes are plain except before a quote, where each pair
// gives one backslash and an odd one makes the quote plain.
std::vector<std::string> PlatSplitArguments(const std::string& line);
