#include "install/runprog.h"

#include <cstring>
#include <string>

#include "install/setupmain.h"
#include "platform/spawn.h"

BOOL RunProgram(const char* pProgram, const char* pArgs)
{
    if (!pProgram || !*pProgram)
        return FALSE;
    if (!pArgs)
        pArgs = "";
    if (std::strlen(pProgram) + 1 + std::strlen(pArgs) > RUN_LINE_MAX)
        return FALSE;
    return PlatStartProgram(pProgram, PlatSplitArguments(pArgs), false, nullptr) == PLATERR_NONE;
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
