// The installer's desktop keeps its modal window to itself.
#include "srclib/core/debug.h"
#include "srclib/win/desktop.h"

void CDesktop::SetModalWindow(CWindow* window)
{
    if (window == m_pModal)
        return;
    ASSERT_SETUP_AS(!window || window->m_Desktop == this, "!pModalWindow || &pModalWindow->m_Desktop == this");
    m_pModal = window;
    m_bMouseChanged = 1;
}
