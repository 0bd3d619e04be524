#include "game/queuehook.h"

#include "game/dragimage.h"
#include "game/runstate.h"
#include "game/signin.h"
#include "game/viewset.h"
#include "game/world.h"
#include "game/zorderwin.h"
#include "platform/winmsg.h"
#include "sound/mixer.h"
#include "srclib/win/oswnd.h"

u32 OnDesktopMessage(TMessage* msg, uintptr_t* result)
{
    if (msg->wKind == MSGKIND_EVENT && msg->dwCode == MSG_SHOWPOINTER && g_btCursorState == 2) {
        // In game mode the system pointer stays as it is: the game draws
        // its own, which shows again in either mode.
        if (!g_bGameMode && g_pMainWindow)
            g_pMainWindow->ShowCursor(0);
        g_btCursorState = 1;
        DragImagePointerChanged();
        return 0;
    }
    // The keys that cut short what plays without the player: the world's
    // top view set decides what that is. The key still reaches the window.
    if (msg->wClass == MSGCLASS_OSWINDOW && msg->dwCode == EV_KEYDOWN) {
        const uintptr_t key = (msg->dwParam1 >> 16) & 0xFFFF;
        if (key == VK_RETURN || key == VK_SPACE || key == VK_ESCAPE || key == 0) {
            if (g_pWorld && g_pWorld->GetTopViewSet())
                CVObject::CallHandler(g_pWorld->GetTopViewSet(), "OnNIS", "void", nullptr, 0);
            return 1;
        }
    }
    // Only the characters a name may hold reach the sign-in's name field.
    if (SignInRefusesChar(msg))
        return 0;
    if (msg->dwCode == EV_CLOSE) {
        if (TakeZOrderCloseRequest(msg)) {
            *result = 0;
            return 0;
        }
        if (!g_bGameMode && g_ToolHooks.pfnExit)
            g_ToolHooks.pfnExit();
        else if (g_pTerminal)
            g_pTerminal->Quit();
        *result = 0;
        return 0;
    }
    if (!g_bGameMode && g_ToolHooks.pfnQueueHook)
        return g_ToolHooks.pfnQueueHook(msg, result);
    return 1;
}
