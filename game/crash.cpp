/*
 * Describes what was running when a fault came, appends that to crash.log and turns the answer to
 * a message box into a return value. CrashFilter leads: BuildCrashLine fills s_szCrashLine,
 * WriteRecord copies it to the file with the stack, mixer and log blocks, and the box then shows
 * the same line. PutF and the path of crash.log share s_szLine, so its content lasts only until
 * the next PutF.
 */
#include "game/crash.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/gamesound.h"
#include "game/log.h"
#include "game/modeswitch.h"
#include "game/openhook.h"
#include "game/runstate.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "sound/soundfmt.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/random.h"
#include "srclib/core/sysmain.h"
#include "srclib/win/oswnd.h"

i32 g_bCrashReported = 0;
const char* (*g_pfnObjectName)(const CVObject* pObject) = nullptr;
const char* (*g_pfnTargetName)(uintptr_t dwTarget) = nullptr;

namespace {

// The record's lines are formatted here; nothing is allocated once a fault
// has come.
char s_szCrashLine[1024];
char s_szLine[512];

void Put(CFile* f, const char* text, u32 length) { f->Write(text, length, nullptr); }
void Put(CFile* f, const char* text) { Put(f, text, static_cast<u32>(std::strlen(text))); }

// vsnprintf returns the length the whole text would have had, so a longer text is cut to the 511
// characters that fit. No argument may point into s_szLine, which is overwritten while the
// arguments are read.
void __attribute__((format(printf, 2, 3))) PutF(CFile* f, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(s_szLine, sizeof s_szLine, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (n >= static_cast<int>(sizeof s_szLine))
        n = sizeof s_szLine - 1;
    Put(f, s_szLine, static_cast<u32>(n));
}

// Appends to the crash line, never past its buffer.
void Append(u32* at, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(u32* at, const char* format, ...)
{
    if (*at >= sizeof s_szCrashLine - 1)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(s_szCrashLine + *at, sizeof s_szCrashLine - *at, format, args);
    va_end(args);
    // n is the length wanted, not the length written, so the position stops at 1023, the index of
    // the closing zero: 50 characters wanted at 1000 leave it at 1023, and later calls return at
    // once.
    if (n > 0)
        *at = std::min<u32>(*at + static_cast<u32>(n), sizeof s_szCrashLine - 1);
}

// Null without a compiler or for a number it does not find; the crash line then ends after the
// script line's number.
const char* NativeName(u16 wNative)
{
    CScriptCompiler* compiler = g_ScriptRuntime.m_pCompiler;
    if (!compiler)
        return nullptr;
    const ScriptFuncInfo* f = compiler->FindFunction(wNative);
    return f ? f->szName : nullptr;
}

void BuildCrashLine()
{
    u32 at = 0;
    Append(&at, "| Crash");
    if (g_bInMixerStep)
        Append(&at, " (in sound)");
    if (g_pCurObject) {
        const char* name = g_pfnObjectName ? g_pfnObjectName(g_pCurObject) : nullptr;
        Append(&at, " in %s", name ? name : "");
    }
    if (g_pszCurHandler)
        Append(&at, "::%s", g_pszCurHandler);
    if (CScriptContext* ctx = g_pScriptContext) {
        Append(&at, "(%lu)", static_cast<unsigned long>(ctx->m_dwLine));
        if (const char* native = NativeName(ctx->m_wNative))
            Append(&at, ": %s", native);
    }
    Append(&at, "\n");
}

void WriteMemoryLines()
{
    LogPrintf(LOG_ENGINE, "\n******** TOTAL MEMORY USAGE: **************\n");
    LogPrintf(LOG_ENGINE, "Max memory used: %d bytes\n", static_cast<int>(g_dwMaxMemUsed));
    LogPrintf(LOG_ENGINE, "Max memory used for handles: %d bytes\n", static_cast<int>(g_dwMaxHandleMemUsed));
    LogPrintf(LOG_ENGINE, "Max memory used for ptrs: %d bytes\n", static_cast<int>(g_dwMaxPtrMemUsed));
    LogPrintf(LOG_ENGINE, "*******************************************\n");
}

// Appends the record to crash.log; the file is left out when it can be
// neither opened nor made.
void WriteRecord(bool crash)
{
    if (!g_pPrgVol)
        return;
    std::snprintf(s_szLine, sizeof s_szLine, "%scrash.log", g_pPrgVol->chPath);
    // Past the game's open hook: a missing crash.log is no file to log.
    CFile* f = OpenPastHook(s_szLine, FM_WRITE, nullptr);
    // The first open neither creates nor truncates, so earlier records stay. The second can use
    // the path again because no PutF has yet overwritten s_szLine.
    if (!f)
        f = OpenPastHook(s_szLine, FM_WRITE | FM_CREATE | FM_TRUNCATE, nullptr);
    if (!f)
        return;
    f->Seek(0, 2);
    Put(f, " __________________\n");
    if (crash)
        Put(f, s_szCrashLine);
    u16 year = 0, month = 0, day = 0;
    GetToday(&year, &month, &day);
    PutF(f, "| PC %s %d/%02d\n", CRASH_BUILD_LABEL, month, day);
    Put(f, "'^^^^^^^^^^^^^^^^^^\n");
    if (crash) {
        DumpScriptStack(f);
        DumpMixerState(f);
    }
    // These totals go to the log, not to f. They come before the log text is fetched, so what the
    // log keeps of them is copied too.
    WriteMemoryLines();
    const char* text = g_pszLogBuffer;
    if (!text && g_ToolHooks.pfnLogText)
        text = g_ToolHooks.pfnLogText();
    if (text && *text) {
        Put(f, text);
        Put(f, "\n\n");
    }
    delete f;
}

void ShowPointer()
{
    if (g_pMainWindow)
        g_pMainWindow->ShowCursor(0);
}

}  // namespace

void FormatCrashLine(char* pszOut, u32 dwSize)
{
    BuildCrashLine();
    std::snprintf(pszOut, dwSize, "%s", s_szCrashLine);
}

// With g_bCrashReported at 0 a call counts as a crash, with the full record and the box. Once it
// is 1, a call adds at most the short record and returns 0, be it for the exit or a further fault.
int CrashFilter()
{
    if (!g_bCrashReported) {
        ShowPointer();
        DeleteLockFile();
        RestoreDisplayModeQuietly();
    }
    if (!g_bCrashLog)
        return 0;
    const bool first = !g_bCrashReported;
    if (first)
        BuildCrashLine();
    // The record needs the line with its line feed, so it is written before the box's text is cut
    // in the same buffer.
    WriteRecord(first);
    if (!first)
        return 0;

    g_bCrashReported = 1;
    ShowPointer();
    g_btCursorState = 1;
    // The box shows line 2 from "Crash" on, without its line feed.
    char* text = s_szCrashLine + 2;
    if (char* lf = std::strchr(text, '\n'))
        *lf = 0;
    switch (SysMessageBox("Error", text, MB_ABORTRETRYIGNORE)) {
    case IDABORT: return 1;
    case IDIGNORE: return -1;
    default: return 0;
    }
}

void DumpScriptStack(CFile* pFile)
{
    const CScriptContext* ctx = g_pScriptContext;
    if (!ctx || !ctx->m_pStackBase)
        return;
    const u32 size = ctx->m_dwStackSize;
    const u8* base = ctx->m_pStackBase;
    const u32 used = static_cast<u32>(ctx->m_pSp - base);
    PutF(pFile, "\nInterpreter Stack (%d / %d):\n", static_cast<int>(used), static_cast<int>(size));
    // One line of 16 entries at a time: ">" marks the stack pointer's byte.
    static const char kHex[] = "0123456789ABCDEF";
    // Shows the whole stack, not just the used part. A full row is 16 * 3 characters, a gap after
    // the eighth byte and a line feed, exactly the 50 of line. A size of 40 gives two full rows
    // and one of 8 bytes, which gets its line feed after the loop.
    for (u32 row = 0; row < size; row += 16) {
        char line[16 * 3 + 2];
        u32 at = 0;
        for (u32 i = row; i < size && i < row + 16; ++i) {
            line[at++] = base + i == ctx->m_pSp ? '>' : ' ';
            line[at++] = kHex[base[i] >> 4];
            line[at++] = kHex[base[i] & 15];
            if (i - row == 7)
                line[at++] = ' ';
        }
        if (row + 16 <= size)
            line[at++] = '\n';
        Put(pFile, line, at);
    }
    Put(pFile, "\n\n");
}

void DumpMixerState(CFile* pFile)
{
    const CWaveOutDevice* mixer = g_pMixer;
    if (!mixer)
        return;
    // The first flag found set wins, so the order matters: g_bInMixerStep tested earlier would
    // hide the two more exact answers whenever it is set with them.
    if (g_bInMixBuffer)
        PutF(pFile, "\nMixer is in MixBuffer, channel %d / %d active / %d total\n",
             static_cast<int>(g_wMixChannel), static_cast<int>(g_wMixActive),
             mixer->m_nChannels);
    else if (g_bInSndProcess)
        PutF(pFile, "\nMixer is in SndProcess, channel %d / %d\n", static_cast<int>(g_wMixChannel),
             mixer->m_nChannels);
    else if (g_bInMixerStep)
        Put(pFile, "\nMixer is somewhere in Process!!!\n");
    else if (g_bInIrq)
        Put(pFile, "\nMixer is in IRQ!\n");
    else
        Put(pFile, "\nMixer is not in Process\n");

    if (mixer->m_pChannels) {
        for (u16 i = 0; i < mixer->m_nChannels; ++i) {
            const SoundChannel& ch = mixer->m_pChannels[i];
            if (!ch.pSource)
                continue;
            const bool playing = (ch.dwFlags & SCF_PLAYING) != 0;
            PutF(pFile, "  Ch %d: pos %d / %d, %s", i, static_cast<int>(ch.dwPos), static_cast<int>(ch.dwLength),
                 playing ? "playing" : "finished");
            if (ch.dwFlags & SCF_LOOP)
                Put(pFile, ", looped");
            if (playing && ch.wKind == MSGKIND_OBJECT && g_pfnTargetName)
                if (const char* name = g_pfnTargetName(ch.dwTarget))
                    PutF(pFile, ", target: %s", name);
            Put(pFile, "\n");
        }
        Put(pFile, "\n");
    }
    DumpMixerTraceback(pFile);
}

void DumpMixerTraceback(CFile* pFile)
{
    Put(pFile, "\nMixer traceback:\n");
    // The counter may run past the array, so it is limited to its size. A count of 3 prints
    // entries 2, 1 and 0; a count of 0 prints none.
    const u32 count = g_dwMixerTrailCount < MIXER_TRAIL_SIZE ? g_dwMixerTrailCount : MIXER_TRAIL_SIZE;
    for (u32 i = count; i-- > 0;)
        PutF(pFile, "  %d\n", static_cast<int>(g_adwMixerTrail[i]));
    Put(pFile, "----------\n");
}

void CheckMixerChannels()
{
    if (g_pMixer && g_pMixer->m_nChannels != 16)
        SoundCheckpoint(CHCT_CHECKPOINT);
}
