/*
 * Carries out a view change in two steps joined by g_szPendingView. RequestViewChange checks the
 * name, stores it and posts a message; OnGoToViewMessage later performs the change. The stored
 * name is both the argument and the lock that refuses further requests, so each step must clear it
 * when its work fails or ends.
 */
#include "game/viewchange.h"

#include <cstring>

#include "game/log.h"
#include "game/runstate.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "srclib/win/desktop.h"

char g_szPendingView[PENDING_VIEW_SIZE] = "";

bool RequestViewChange(const char* pszView, u32 dwViewPoint, u32 dwDissolve, bool bRedraw)
{
    if (!g_pWorld || !pszView || g_szPendingView[0] || std::strlen(pszView) >= PENDING_VIEW_SIZE || !g_pDesktopQueue)
        return false;
    if (!g_pWorld->GetViewTemplate(pszView)) {
        // Nothing happens, as asked; the log names the view, so that the
        // author finds the misspelt name or the missing section.
        LogPrintf(LOG_WARNING, "No view %s in World: the view does not change.\n", pszView);
        return false;
    }
    std::strcpy(g_szPendingView, pszView);
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(&OnGoToViewMessage);
    m.dwCode = VIEWCHANGE_CODE;
    m.dwParam1 = dwViewPoint;
    m.dwParam2 = dwDissolve;
    m.dwTime = m.dwDueTime = GameClock();
    m.dwSeq = ++g_dwMessageSeq;
    if (g_pDesktopQueue->Post(&m) != ERR_NOERR) {
        // Left pending, the name would refuse every later change.
        g_szPendingView[0] = 0;
        return false;
    }
    if (CVViewWindow* view = g_pWorld->GetCurrentView())
        view->ModifyStyle(0, WS_VISIBLE, bRedraw);
    return true;
}

uintptr_t OnGoToViewMessage(TMessage* pMsg)
{
    if (!g_pWorld || !g_szPendingView[0] || pMsg->dwCode != VIEWCHANGE_CODE)
        return 0;
    const u32 point = static_cast<u32>(pMsg->dwParam1);
    // A half of 0xFFFF is -1 as a coordinate, so a point with x or y of -1 counts as none.
    const TPoint pt{static_cast<i16>(point & 0xFFFF), static_cast<i16>(point >> 16)};
    const bool none = (point & 0xFFFF) == 0xFFFF || (point >> 16) == 0xFFFF;
    g_pWorld->GoToView(g_szPendingView, none ? nullptr : &pt, pMsg->dwParam2 ? TRUE : FALSE);
    if (CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr)
        view->MakeCurrent(1);
    // Cleared last: GoToView reads the name from this buffer, and a request made during the change
    // is still refused.
    g_szPendingView[0] = 0;
    return 0;
}
