/*
 * Formats diagnostic text and passes it on, either through the one shared buffer g_chDebugBuf or
 * through a growable CTraceBuffer. TracePrintf, Trace and FormatDebug all leave their text in the
 * shared buffer, and the outputs and the message box read it from there, so a report has to be
 * shown before the next one is formatted. CTraceBuffer formats in its own scratch block and leaves
 * the shared buffer alone.
 */
#include "srclib/core/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "srclib/core/debugreport.h"
#include "srclib/core/memalloc.h"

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
    // vsnprintf answers the length the whole text would have had. With size 1024, a text of 2000
    // characters gives 1023, and so does one of exactly 1024, because the terminator takes the
    // last byte.
    return static_cast<u32>(n) < size ? n : static_cast<i32>(size - 1);
}

}  // namespace

namespace debugreport {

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

}  // namespace debugreport

using namespace debugreport;

void DebugOutput(const char* text)
{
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
    TraceOut(g_chDebugBuf);
    return n;
}

void Trace(const char* text, const char* file, int line)
{
    FormatDebug("Trace %s(%d): %s", file, line, text);
    DebugOutput(g_chDebugBuf);
}

// Members are initialised in the order the class declares them, so m_pszText is set by the time
// m_dwCapacity tests it. A failed allocation leaves capacity 0, which sends the first append into
// the growth path.
CTraceBuffer::CTraceBuffer(u32 dwCapacity)
    : m_pszText(static_cast<char*>(g_pPtrPool->Alloc(dwCapacity))),
      m_pszScratch(static_cast<char*>(g_pPtrPool->Alloc(SCRATCH_SIZE))),
      m_dwCapacity(m_pszText ? dwCapacity : 0),
      m_dwLength(0)
{
    if (m_pszText && m_dwCapacity > 0)
        m_pszText[0] = 0;
    Append("ZepMain ");
}

CTraceBuffer::~CTraceBuffer()
{
    g_pPtrPool->Free(m_pszText);
    g_pPtrPool->Free(m_pszScratch);
}

u32 CTraceBuffer::Printf(const char* format, ...)
{
    if (!m_pszScratch)
        return 0;
    va_list args;
    va_start(args, format);
    i32 n = FormatInto(m_pszScratch, SCRATCH_SIZE, format, args);
    va_end(args);
    return AppendPiece(m_pszScratch, static_cast<u32>(n));
}

u32 CTraceBuffer::Append(const char* text)
{
    return AppendPiece(text, static_cast<u32>(std::strlen(text)));
}

u32 CTraceBuffer::AppendPiece(const char* piece, u32 len)
{
    // Counted in 64 bits so the sum cannot wrap; the 1 is for the terminator. With capacity 16,
    // length 8 and a piece of 30, need is 39 and the capacity goes 16, 32, 64.
    u64 need = static_cast<u64>(m_dwLength) + len + 1;
    if (need > m_dwCapacity) {
        // Doubling once may not be enough for a long piece.
        u64 cap = m_dwCapacity ? m_dwCapacity : 1;
        while (cap < need)
            cap *= 2;
        if (cap > 0xFFFFFFFFu)
            return 0;
        char* grown = static_cast<char*>(g_pPtrPool->Realloc(m_pszText, static_cast<u32>(cap)));
        if (!grown)
            return 0;
        m_pszText = grown;
        m_dwCapacity = static_cast<u32>(cap);
    }
    std::memcpy(m_pszText + m_dwLength, piece, len);
    m_dwLength += len;
    m_pszText[m_dwLength] = 0;
    return len;
}
