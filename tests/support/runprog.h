// Runs a program from a test: one of the project's own (hosttools/, apps/), a
// tool of the system (python3, ImageMagick, xvfb-run) or the test program
// itself in a role (testsupport.h). Every start goes through ChildProcess.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Path of a program built in this build tree, e.g. "hosttools/packwrite".
std::string BuiltProgram(const std::string& rel);

// Starts argv[0] (looked up on PATH when it names no folder) with the
// arguments, no shell, in the test's environment where extraEnv
// ("NAME=value") replaces or adds variables, and waits for it. Its stdout
// (with stderrToo, its stderr as well) goes to stdoutFile when one is named,
// else to the test's own output.
// Answers its exit code (128 + signal number when a signal ended it), or -1
// when it could not be started or did not end within timeoutMs (it is killed
// then, with all it started that kept its process group).
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
               int timeoutMs = 120000, const std::string& stdoutFile = std::string(), bool stderrToo = false);

// The command line that runs argv on an X server of its own (Xvfb through
// xvfb-run, one screen of the size given, e.g. "640x480x24") under openbox as
// its window manager, as a user's desktop has one. argv starts only once
// openbox has finished starting, and openbox ends with it. Its exit code is
// argv's, or 125 when openbox ended before it was ready (argv not run).
std::vector<std::string> UnderWindowManager(const std::string& screen, const std::vector<std::string>& argv);

// Whether a program of that name is on PATH.
bool OnPath(const std::string& program);

}  // namespace testsupport
