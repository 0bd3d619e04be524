// The game's traces are formatted and shown nowhere; its assertion reports
// carry the context text and ask only while the box is enabled.
#include "platform/msgbox.h"
#include "srclib/core/debug.h"
#include "srclib/core/debugreport.h"

using namespace debugreport;

void debugreport::TraceOut(const char*) {}

i32 AssertFailedQuiet(BOOL failed, const char* expression, const char* file, int line)
{
    if (!failed)
        return 0;
    const char* context = (g_pAssertContext && *g_pAssertContext) ? *g_pAssertContext : "";
    return FormatDebug("Assert failed %s(%d): %s\n%s\n", file, line, expression, context);
}

void AssertFailed(BOOL failed, const char* expression, const char* file, int line)
{
    if (!failed)
        return;
    AssertFailedQuiet(failed, expression, file, line);
    if (g_bAssertBox)
        AskAbortRetryIgnore(MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_SYSTEMMODAL);
}

void AssertFailed(const char* expression, const char* file, int line) { AssertFailed(TRUE, expression, file, line); }
