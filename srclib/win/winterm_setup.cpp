// The installer's pump: its windows take their own messages in their idle
// steps, so the pump takes only those of the thread itself.
#include "platform/window.h"
#include "srclib/win/winterm.h"

bool CWinTerminal::DispatchWaiting()
{
    PlatMsg& m = m_msg;
    while (PlatPeekMessageFor(&m, PLAT_THREAD_MESSAGES)) {
        if (m.message == WM_QUIT)
            return false;
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    }
    return true;
}
