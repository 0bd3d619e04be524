// The game's pump: every message of the thread, the mouse kept from the
// windows under a modal one.
#include "platform/window.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

bool CWinTerminal::DispatchWaiting()
{
    PlatMsg& m = m_msg;
    while (PlatPeekMessage(&m)) {
        if (m.message == WM_QUIT)
            return false;
        // While a window is modal, the others hear no mouse.
        if (m_pModalWindow && (IsClientMouseMessage(m.message) || IsNonClientMouseMessage(m.message)) &&
            FindWindow(m.window) != m_pModalWindow)
            continue;
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    }
    return true;
}
