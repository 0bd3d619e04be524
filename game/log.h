// The game's log: every diagnostic line (files not found, script errors,
// memory figures, what scripts print) goes through LogPrintf. In tool mode a
// line goes to the log palette while one is open, else into a 64 KB buffer
// that the palette takes over when it opens; in game mode the same happens
// only while the engine configuration's CrashLog switch is on, and then the
// crash report is the buffer's only reader.
#pragma once

#include <cstdarg>

#include "srclib/files/file.h"

// Category bits of a line (the palette filters by them).
inline constexpr u32 LOG_TOOL = 0x1;
inline constexpr u32 LOG_ENGINE = 0x2;
inline constexpr u32 LOG_SCRIPTS = 0x4;
inline constexpr u32 LOG_RESOURCE = 0x8;
inline constexpr u32 LOG_WARNING = 0x10;

// The buffer's block and the length its text may reach: lines are appended
// only while the text stays below the limit, so the last 4 KB stay free.
inline constexpr u32 LOG_BUFFER_SIZE = 65536;
inline constexpr u32 LOG_BUFFER_LIMIT = 61440;
// One line holds at most this many characters; a longer line is cut.
inline constexpr u32 LOG_LINE_MAX = 255;

// The buffered text (zero-terminated, from g_pPtrPool), or 0 before the
// first buffered line and while the palette holds the text.
extern char* g_pszLogBuffer;
extern CFile* g_pLogFile;

// Hands a line to the tool's log palette; false when none is open, and the
// line is buffered. Set by the tool while its palette exists.
extern bool (*g_pfnLogToPalette)(u32 dwCategory, const char* pszLine);

void LogPrintf(u32 dwCategory, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
// Formats one line into a buffer of LOG_LINE_MAX + 1 bytes, cutting a
// longer one; its length, or -1 when the format fails.
int LogFormatLine(char* pszLine, const char* pszFormat, va_list args) __attribute__((format(printf, 2, 0)));
// Opens the file for writing at its end (nothing in the game calls it).
ERR OpenLogFile(const char* pszPath);
void CloseLogFile();
// The length of the buffered text (0 without a buffer). The log keeps it, so
// appending never measures the text.
u32 LogBufferLength();
// Hands the buffer over (the palette takes its text): the caller frees it.
char* TakeLogBuffer();
// Makes a copy of the text the buffer (the palette gives its text back when
// it closes). False when the block cannot be had.
bool SetLogBuffer(const char* pszText);
// Frees the buffer (the end of the program).
void FreeLogBuffer();
