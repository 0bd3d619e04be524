// Diagnostics: a printf-style trace, assertion reports with an
// Abort/Retry/Ignore box, the debugger output with an optional hook, and a
// growable text buffer for composing reports.
//
// In the game's library the trace only formats into the shared buffer and is
// shown nowhere; the setup's library sends every trace and
// every assertion report to the debugger output.
#pragma once

#include "srclib/core/types.h"
#include "srclib/core/variant.h"

// Shared by every formatter here; each call overwrites it. Texts that do not
// fit are cut to its size.
inline constexpr u32 DEBUGBUF_SIZE = 16384;
extern char g_chDebugBuf[DEBUGBUF_SIZE];

// Called with every debugger output before it goes to the system; none is
// installed by the programs.
using TDebugHook = void (*)(const char* text);
extern TDebugHook g_pfnDebugHook;

// When set, the text it points to is appended to assertion reports.
extern const char** g_pAssertContext;
// Assertion reports show their box only while this is set.
extern BOOL g_bAssertBox;

// The exit code of a program ended by the Abort button of an assertion box.
inline constexpr int ASSERT_ABORT_EXITCODE = 3;

// The hook first, then the system's debugger output.
void DebugOutput(const char* text);

// Formats into g_chDebugBuf and answers the length of the text there. The
// game's library sends it nowhere; the setup's passes it to DebugOutput.
i32 TracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Trace <file>(<line>): <text>" to the debugger output.
void Trace(const char* text, const char* file, int line);

// Reports a failed assertion as "Assert failed <file>(<line>): <expression>".
// The game's library adds the context text and, while g_bAssertBox is set,
// asks Abort/Retry/Ignore: Abort ends the program with
// ASSERT_ABORT_EXITCODE; Retry and Ignore return. The setup's sends every
// report to the debugger output and always asks: Abort ends the program,
// Retry stops in the debugger (when one is attached), Ignore returns.
void AssertFailed(const char* expression, const char* file, int line);

// The game's reports: nothing when failed is 0, else as above; the quiet
// one shows no box and answers the report's length (0 when not failed).
void AssertFailed(BOOL failed, const char* expression, const char* file, int line);
i32 AssertFailedQuiet(BOOL failed, const char* expression, const char* file, int line);
// The setup's report of a call of a function that is not written yet.
void TraceTBD(const char* function, int line);

#define ASSERT(e) ((e) ? (void)0 : AssertFailed(#e, __FILE__, __LINE__))
// A promise that only the setup's library checks, reported with the text
// given apart from the condition: each promise is named in the words the
// setup's reports always used, whatever the names in the code here.
#define ASSERT_SETUP_AS(e, text) \
    (variant::kSetup && !(e) ? AssertFailed(text, __FILE__, __LINE__) : (void)0)

// A growable text for composing reports, from g_pPtrPool. It starts as
// "ZepMain ". When a piece does not fit, the text doubles its capacity until
// it does; when that fails nothing is appended and 0 is answered.
class CTraceBuffer {
public:
    static constexpr u32 SCRATCH_SIZE = 1024;

    explicit CTraceBuffer(u32 dwCapacity);
    ~CTraceBuffer();
    CTraceBuffer(const CTraceBuffer&) = delete;
    CTraceBuffer& operator=(const CTraceBuffer&) = delete;

    // Formats into the scratch (pieces are cut to SCRATCH_SIZE - 1) and
    // appends; answers the length appended.
    u32 Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    u32 Append(const char* text);

    const char* GetText() const { return m_pszText ? m_pszText : ""; }
    u32 GetLength() const { return m_dwLength; }
    u32 GetCapacity() const { return m_dwCapacity; }

private:
    u32 AppendPiece(const char* piece, u32 len);

    char* m_pszText;
    char* m_pszScratch;
    u32 m_dwCapacity;
    u32 m_dwLength;
};
