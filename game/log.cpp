/*
 * Formats diagnostic lines and passes each to the open log file, if there is one, and then to
 * either the palette hook or a memory buffer. The buffer is allocated by the first line that needs
 * it, and its text length is kept beside it, so the two must change together. Taking or freeing
 * the buffer resets both, and the next buffered line starts a new one.
 */
#include "game/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/runstate.h"
#include "srclib/core/memalloc.h"

char* g_pszLogBuffer = nullptr;
CFile* g_pLogFile = nullptr;
bool (*g_pfnLogToPalette)(u32 dwCategory, const char* pszLine) = nullptr;

namespace {
// Length of the text in g_pszLogBuffer; meaningful only while it exists.
u32 s_dwLogLength = 0;
}  // namespace

void LogPrintf(u32 dwCategory, const char* pszFormat, ...)
{
    if (g_bGameMode && !g_bCrashLog)
        return;
    char line[LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, pszFormat);
    const int n = LogFormatLine(line, pszFormat, args);
    va_end(args);
    if (n < 0)
        return;
    const u32 dwLength = static_cast<u32>(n);

    if (g_pLogFile)
        g_pLogFile->Write(line, dwLength, nullptr);
    if (g_pfnLogToPalette && g_pfnLogToPalette(dwCategory, line))
        return;
    if (!g_pszLogBuffer) {
        g_pszLogBuffer = static_cast<char*>(g_pPtrPool->Alloc(LOG_BUFFER_SIZE));
        if (!g_pszLogBuffer)
            return;
        g_pszLogBuffer[0] = 0;
        s_dwLogLength = 0;
    }
    // A line that doesn't fit is dropped whole, but a shorter one may still get in: at length
    // 61300, 140 characters are refused and 139 accepted.
    if (s_dwLogLength + dwLength >= LOG_BUFFER_LIMIT)
        return;
    std::memcpy(g_pszLogBuffer + s_dwLogLength, line, dwLength + 1);
    s_dwLogLength += dwLength;
}

int LogFormatLine(char* pszLine, const char* pszFormat, va_list args)
{
    // The result is the uncut length, so a 300-character line must come back as 255 or the caller
    // would copy past its array.
    const int n = std::vsnprintf(pszLine, LOG_LINE_MAX + 1, pszFormat, args);
    if (n < 0)
        return -1;
    // vsnprintf cut a longer line to the buffer; its length is what fits.
    return n > static_cast<int>(LOG_LINE_MAX) ? static_cast<int>(LOG_LINE_MAX) : n;
}

ERR OpenLogFile(const char* pszPath)
{
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen(pszPath, FM_WRITE, &err);
    if (!f)
        return err ? err : ERR_UNKNOWN;
    f->Seek(0, 2);
    // The old file is closed only now, so a failed open leaves it in use.
    CloseLogFile();
    g_pLogFile = f;
    return ERR_NOERR;
}

void CloseLogFile()
{
    delete g_pLogFile;
    g_pLogFile = nullptr;
}

u32 LogBufferLength() { return g_pszLogBuffer ? s_dwLogLength : 0; }

char* TakeLogBuffer()
{
    char* p = g_pszLogBuffer;
    g_pszLogBuffer = nullptr;
    s_dwLogLength = 0;
    return p;
}

bool SetLogBuffer(const char* pszText)
{
    // The old text goes first, even if the allocation below fails, so pszText must not point into
    // the current buffer.
    FreeLogBuffer();
    const size_t len = std::strlen(pszText);
    // The text comes from a palette whose capacity is at most the block.
    const u32 dwLength = len >= LOG_BUFFER_SIZE ? LOG_BUFFER_SIZE - 1 : static_cast<u32>(len);
    g_pszLogBuffer = static_cast<char*>(g_pPtrPool->Alloc(LOG_BUFFER_SIZE));
    if (!g_pszLogBuffer)
        return false;
    std::memcpy(g_pszLogBuffer, pszText, dwLength);
    g_pszLogBuffer[dwLength] = 0;
    s_dwLogLength = dwLength;
    return true;
}

void FreeLogBuffer()
{
    if (g_pszLogBuffer)
        g_pPtrPool->Free(g_pszLogBuffer);
    g_pszLogBuffer = nullptr;
    s_dwLogLength = 0;
}
