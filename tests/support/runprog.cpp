#include "support/runprog.h"

#include <unistd.h>

#include <cstdlib>

#include "support/testsupport.h"

namespace testsupport {

std::string BuiltProgram(const std::string& rel) { return std::string(TEST_BINARY_DIR) + "/" + rel; }

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int timeoutMs,
               const std::string& stdoutFile, bool stderrToo)
{
    ChildProcess child(argv, extraEnv, stdoutFile, stderrToo);
    if (!child.Started())
        return -1;
    const int code = child.Wait(timeoutMs);
    if (code < 0)
        child.Kill();
    return code;
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

}  // namespace testsupport
