// Runs a program from a test: one of the project's own (tools/, apps/) or the
// test program itself.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Path of a program built in this build tree, e.g. "tools/packwrite".
std::string BuiltProgram(const std::string& rel);

// Starts argv[0] with the arguments (no shell), with the test's environment
// plus extraEnv ("NAME=value"), and waits for it; answers its exit status,
// or -1 when it could not be started or did not exit normally. What it
// prints goes to the test's own output.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

}  // namespace testsupport
