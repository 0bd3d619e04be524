// The game's own part of the dialog: Esc and Enter buttons, a focus child
// taken after the children hear of the layout, and an OS window of its own.
#include <new>

#include "srclib/files/file.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uicontrol.h"

uintptr_t CUIDialog::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_DESKTOPRESIZED && (GetStyle() & DLG_OSWINDOW)) {
        if (CDesktop* desktop = GetDesktop())
            SetRect(&desktop->Rect(), false, true);
        return 0;
    }
    if (msg->dwCode == MSG_TEXTENTER)
        PressButton(m_dwEnterId);
    return CWindow::HandleMessage(msg);
}

void CUIDialog::PressButton(u32 id)
{
    if (auto* button = GetChild<CUIButton>(id))
        button->Notify(button->GetTargetId(), MSG_BUTTONCLICK, id, 0, 0);
}

void CUIDialog::OnKey(u32 code, u16 key, u16 ch)
{
    if (code == EV_KEYUP || code == EV_KEYUP + EV_FORWARDED) {
        // The system never sends the virtual key 0: Enter arrives as a text
        // control's MSG_TEXTENTER, and 0 stands for it here.
        if (key == 27)
            PressButton(m_dwEscId);
        else if (key == 0)
            PressButton(m_dwEnterId);
    }
    CWindow::OnKey(code, key, ch);
}

ERR CUIDialog::InitControls()
{
    CDesktop* desktop = GetDesktop();
    TakeLayout();
    if (desktop && (GetStyle() & DLG_MODAL))
        desktop->SetModalWindow(this);
    if (desktop && m_dwFocusId)
        desktop->SetFocus(FindChild(m_dwFocusId));
    return ERR_NOERR;
}

uintptr_t CUIDialog::Close(u32 result)
{
    if (GetStyle() & DLG_OSWINDOW) {
        CDesktop* desktop = GetDesktop();
        COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
        if (os) {
            os->m_pHitTestOwner = nullptr;
            // The desktop goes with its OS window and takes the dialog along.
            desktop->GetDisplay()->DestroyWindow(os);
        }
        return 0;
    }
    return CloseInParent(result);
}

ERR CUIDialog::AttachOSWindow(COSWindow* osWindow)
{
    if (!osWindow)
        return BADPARAMS;
    if (CWindow* parent = GetParent())
        parent->RemoveChild(this, true);
    CDesktop* desktop = new (std::nothrow) CDesktop(osWindow);
    if (!desktop)
        return NOTENOUGHMEM;
    desktop->AddChild(this, true);
    // The dialog moves to the new desktop's corner; its controls re-align
    // from the layout so they come along instead of staying where the old
    // desktop had them.
    SetRect(&desktop->Rect(), true, true);
    osWindow->m_pHitTestOwner = this;
    osWindow->m_pfnHitTest = &CUIDialog::NcHitTestCallback;
    osWindow->m_ptMinTrack = m_ptMinSize;
    osWindow->m_ptMaxTrack = m_ptMaxSize;
    ModifyStyle(DLG_OSWINDOW, 0, false);
    Invalidate(nullptr, false);
    desktop->UpdateOSRegion(false);
    desktop->Redraw();
    return osWindow->Create();
}
