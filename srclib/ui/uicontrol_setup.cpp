// The installer's own part of the dialog: it takes the focus or the
// modality before its children hear of the layout, has no Esc and Enter
// buttons and always closes into the parent it was made in.
#include "srclib/core/debug.h"
#include "srclib/ui/uicontrol.h"

uintptr_t CUIDialog::HandleMessage(TMessage* msg) { return CWindow::HandleMessage(msg); }

void CUIDialog::OnKey(u32 code, u16 key, u16 ch) { CWindow::OnKey(code, key, ch); }

ERR CUIDialog::InitControls()
{
    if (CDesktop* desktop = GetDesktop()) {
        if (GetStyle() & DLG_MODAL)
            desktop->SetModalWindow(this);
        else
            desktop->SetFocus(this);
    }
    TakeLayout();
    return ERR_NOERR;
}

uintptr_t CUIDialog::Close(u32 result)
{
    CWindow* m_pParent = GetParent();
    ASSERT(m_pParent);
    return CloseInParent(result);
}
