/*
 * Holds the values the run's shared state has before start-up fills it in, and the few routines
 * that work on it: the clock, the request to quit and the posting of delayed messages.
 */
#include "game/runstate.h"

#include "platform/clock.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

CHashIni* g_pEngineIni = nullptr;
CDesktopQueue* g_pDesktopQueue = nullptr;
COSWindow* g_pMainWindow = nullptr;
CDesktop* g_pRootView = nullptr;

i32 g_bGameMode = 0;
i32 g_bEditMode = 0;
i32 g_bSlowMode = 0;
i32 g_bCrashLog = 0;
i32 g_bOutsidePAKFirst = 0;
u32 g_dwAnimReadLimit = 0xFFFFFFFF;
i32 g_bPrinterReady = 0;

TToolHooks g_ToolHooks = {};

i32 g_bQuitGame = 0;
u32 g_dwQuitCause = 0;

void AskToQuit()
{
    g_bQuitGame = 1;
    g_dwQuitCause = g_pDesktopQueue ? g_pDesktopQueue->GetCause() : 0;
}
i32 g_bInMixerStep = 0;
u8 g_btCursorState = 1;

u32 GameClock() { return g_pTerminal ? g_pTerminal->GetTime() : PlatTickCount(); }

void PostGameMessage(TMessage* pMsg, u32 dwDelay)
{
    if (!g_pDesktopQueue)
        return;
    pMsg->dwTime = GameClock();
    pMsg->dwDueTime = pMsg->dwTime + dwDelay;
    // The counter is raised for each posted message, so of two with the same due time the later
    // one has the higher number.
    pMsg->dwSeq = ++g_dwMessageSeq;
    g_pDesktopQueue->Post(pMsg);
}
