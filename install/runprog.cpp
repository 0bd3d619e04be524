#include "install/runprog.h"

#include <cstring>
#include <string>
#include <vector>

#include "install/setupmain.h"
#include "platform/spawn.h"

namespace {

std::vector<std::string> SplitAtBlanks(const char* p)
{
    std::vector<std::string> out;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        if (p > start)
            out.emplace_back(start, p);
    }
    return out;
}

}  // namespace

BOOL RunProgram(const char* pProgram, const char* pArgs)
{
    if (!pProgram || !*pProgram)
        return FALSE;
    if (!pArgs)
        pArgs = "";
    if (std::strlen(pProgram) + 1 + std::strlen(pArgs) > RUN_LINE_MAX)
        return FALSE;
    return PlatStartProgram(pProgram, SplitAtBlanks(pArgs), false, nullptr) == PLATERR_NONE;
}

BOOL RunAndWait(const char* pFile)
{
    if (!pFile || !*pFile)
        return FALSE;
    // The program runs in front of setup's full-screen window while setup waits.
    bool minimized = false;
    const bool ok = PlatStartProgram(pFile, {}, true, nullptr, [&minimized] {
                        MinimizeSetupWindow(true);
                        minimized = true;
                    }) == PLATERR_NONE;
    if (minimized)
        MinimizeSetupWindow(false);
    return ok;
}
