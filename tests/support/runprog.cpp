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

std::vector<std::string> UnderWindowManager(const std::string& screen, const std::vector<std::string>& argv)
{
    // openbox runs its startup command once it has taken over the screen and
    // managed what was there, right before it waits for events. A window
    // mapped before then may have its request read into the manager's own
    // queue while it starts, where it waits unanswered until some other
    // event comes; the program would wait for its window for ever. That
    // openbox names itself on the root window says less: it does so early.
    static const char kScript[] =
        "ready=$(mktemp -d) || exit 125\n"
        "openbox --startup \"touch '$ready/started'\" >/dev/null 2>&1 &\n"
        "manager=$!\n"
        "while [ ! -e \"$ready/started\" ] && kill -0 $manager 2>/dev/null; do sleep 0.05; done\n"
        "[ -e \"$ready/started\" ]; started=$?\n"
        "rm -rf \"$ready\"\n"
        "[ $started = 0 ] || { echo 'openbox ended before it managed the screen' >&2; exit 125; }\n"
        "\"$@\"\n"
        "code=$?\n"
        "kill $manager\n"
        "exit $code\n";
    std::vector<std::string> cmd = {"xvfb-run", "-a", "-s", "-screen 0 " + screen, "sh", "-c", kScript, "sh"};
    cmd.insert(cmd.end(), argv.begin(), argv.end());
    return cmd;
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
