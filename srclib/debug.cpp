/*
 * Formats diagnostic texts into one global buffer and passes them to an optional hook, the
 * platform's debug output or an error box. Each formatting call overwrites the text before it, and
 * the box shows whatever the buffer holds, so a text must be formatted before AskAbortRetryIgnore
 * is called. VARIANT_SETUP selects which set of assertion functions is built.
 */
#include "srclib/debug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "platform/process.h"

char g_chDebugBuf[DEBUGBUF_SIZE];
TDebugHook g_pfnDebugHook = nullptr;
const char** g_pAssertContext = nullptr;
BOOL g_bAssertBox = TRUE;

namespace {

// vsnprintf into a buffer; the length of what is there (cut texts count what
// was kept, an encoding failure leaves an empty text).
i32 FormatInto(char* buf, u32 size, const char* format, va_list args)
{
    int n = std::vsnprintf(buf, size, format, args);
    if (n < 0) {
        buf[0] = 0;
        return 0;
    }
    // n is the length the whole text would have had: with a size of 16 and 20 characters, 15 are
    // kept and 15 is returned.
    return static_cast<u32>(n) < size ? n : static_cast<i32>(size - 1);
}

i32 FormatDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
i32 FormatDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    i32 n = FormatInto(g_chDebugBuf, DEBUGBUF_SIZE, format, args);
    va_end(args);
    return n;
}

// Asks the user; Abort ends the program here. Answers the button pressed.
int AskAbortRetryIgnore(u32 style)
{
    int answer = PlatMessageBox(nullptr, "Error", g_chDebugBuf, style);
    if (answer == IDABORT)
        PlatExitProcess(ASSERT_ABORT_EXITCODE);
    return answer;
}

}  // namespace

void DebugOutput(const char* text)
{
    // The hook does not replace the platform output; with a hook set, both get the text.
    if (g_pfnDebugHook)
        g_pfnDebugHook(text);
    PlatDebugOutput(text);
}

i32 TracePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    i32 n = FormatInto(g_chDebugBuf, DEBUGBUF_SIZE, format, args);
    va_end(args);
#ifdef VARIANT_SETUP
    DebugOutput(g_chDebugBuf);
#endif
    return n;
}

void Trace(const char* text, const char* file, int line)
{
    FormatDebug("Trace %s(%d): %s", file, line, text);
    DebugOutput(g_chDebugBuf);
}

#ifndef VARIANT_SETUP

i32 AssertFailedQuiet(BOOL failed, const char* expression, const char* file, int line)
{
    if (!failed)
        return 0;
    // Either the pointer or the text it leads to may be null; the context line is then empty.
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

#else  // VARIANT_SETUP

void AssertFailed(const char* expression, const char* file, int line)
{
    FormatDebug("Assert failed %s(%d): %s\n", file, line, expression);
    DebugOutput(g_chDebugBuf);
    // Retry breaks into the debugger and Ignore goes on; Abort is dealt with inside the call.
    if (AskAbortRetryIgnore(MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL) == IDRETRY)
        PlatDebugBreak();
}

void TraceTBD(const char* function, int line)
{
    FormatDebug("TBD function called %s(%d).", function, line);
    DebugOutput(g_chDebugBuf);
}

#endif
