#include "support/runprog.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::string BuiltProgram(const std::string& rel) { return std::string(TEST_BINARY_DIR) + "/" + rel; }

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    if (argv.empty())
        return -1;
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    pid_t pid;
    if (posix_spawn(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace testsupport
