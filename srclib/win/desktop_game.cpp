// The game's desktop tells the display of its modal window, so that the
// display's other OS windows hear no mouse while it is up.
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

void CDesktop::SetModalWindow(CWindow* window)
{
    if (window == m_pModal)
        return;
    m_pModal = window;
    m_bMouseChanged = 1;
    m_pDisplay->SetModalWindow(window ? m_pOSWindow : nullptr);
}
