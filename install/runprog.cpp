#include "install/runprog.h"

#include <cstring>
#include <string>

#include "platform/spawn.h"

namespace {

PFNMINIMIZESETUP g_pfnMinimize = nullptr;

void MinimizeSetup(bool bMinimize)
{
    if (g_pfnMinimize)
        g_pfnMinimize(bMinimize);
}

}  // namespace

void SetSetupMinimizer(PFNMINIMIZESETUP pfnMinimize) { g_pfnMinimize = pfnMinimize; }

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
                        MinimizeSetup(true);
                        minimized = true;
                    }) == PLATERR_NONE;
    if (minimized)
        MinimizeSetup(false);
    return ok;
}
