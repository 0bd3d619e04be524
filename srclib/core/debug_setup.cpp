// The setup's traces and assertion reports all go to the debugger output,
// and every assertion asks.
#include "platform/msgbox.h"
#include "platform/process.h"
#include "srclib/core/debug.h"
#include "srclib/core/debugreport.h"

using namespace debugreport;

void debugreport::TraceOut(const char* text) { DebugOutput(text); }

void AssertFailed(const char* expression, const char* file, int line)
{
    FormatDebug("Assert failed %s(%d): %s\n", file, line, expression);
    DebugOutput(g_chDebugBuf);
    if (AskAbortRetryIgnore(MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL) == IDRETRY)
        PlatDebugBreak();
}

void TraceTBD(const char* function, int line)
{
    FormatDebug("TBD function called %s(%d).", function, line);
    DebugOutput(g_chDebugBuf);
}
