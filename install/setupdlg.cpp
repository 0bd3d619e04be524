#include "install/setupdlg.h"

#include <memory>

#include "install/cursors.h"
#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setupstate.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "platform/endsignal.h"
#include "platform/window.h"
#include "srclib/gfx/graphics.h"
#include "srclib/win/debugwnd.h"

namespace {

ISetupStepper* g_pStepper = nullptr;

void PlatformWait(u32 ms) { PlatWaitMessage(ms); }
PFNSETUPWAIT g_pfnWait = PlatformWait;

// A control that shows a picture of install.ini owns it: the control's
// destroy callback deletes the bitmap kept in its user word.
void DeleteOwnedBitmap(CUIControl* control)
{
    delete reinterpret_cast<CBitmap*>(control->GetUserData());
    control->SetUserData(0);
}


// A value of exactly nTokens tokens whose first names a bitmap: the bitmap,
// or null with the failure shown.
std::unique_ptr<CBitmap> PictureOfValue(const char* value, u32 nTokens, CTokens* t)
{
    t->Split(value);
    if (t->Count() != nTokens) {
        ShowSetupMessage(ERR_SYNTAXERROR, {value});
        return nullptr;
    }
    std::unique_ptr<CBitmap> bitmap(LoadBitmapFile((*t)[0]));
    if (!bitmap)
        ShowSetupMessage(ERR_LOADBMP, {(*t)[0]});
    return bitmap;
}

}  // namespace

void OwnControlBitmap(CUIControl* pControl, CBitmap* pBitmap)
{
    pControl->SetUserData(reinterpret_cast<uintptr_t>(pBitmap));
    pControl->SetDestroyCallback(DeleteOwnedBitmap);
}

COSTerminal* SetupDisplay()
{
    CDesktop* desktop = SetupState() ? SetupState()->SetupDesktop() : nullptr;
    return desktop ? desktop->GetDisplay() : nullptr;
}

u32 SetupClock()
{
    COSTerminal* display = SetupDisplay();
    return display ? display->GetTime() : 0;
}

void SetSetupStepper(ISetupStepper* pStepper) { g_pStepper = pStepper; }
void SetSetupWait(PFNSETUPWAIT pfnWait) { g_pfnWait = pfnWait ? pfnWait : PlatformWait; }

u32 PumpSetupMessage()
{
    COSTerminal* display = SetupDisplay();
    // Asked to end: as a quit on a screen, as a cancel during the copy.
    if (!display || PlatEndSignal() || display->Pump() == 0)
        return PUMP_QUIT;
    if (g_pStepper) {
        PlatBusyStep();
        return g_pStepper->Step();
    }
    // Nothing copies: sleep until the next due message or input.
    CMsgHeap* queue = display->m_pQueue;
    const u32 due = queue ? queue->GetNextTime() : 0;
    const u32 now = display->GetTime();
    if (queue && queue->GetCount() > 0 && CMsgHeap::IsDue(due, now))
        return 0;
    const u32 wait = queue && queue->GetCount() > 0 ? due - now : 100;
    g_pfnWait(wait < 100 ? wait : 100);
    return 0;
}

CSetupDialog::CSetupDialog(CWindow* parent, const TRect* rect, u32 style)
    : CUIDialog(parent, rect, style | WS_SETCURSOR | WS_COLORUPDATE)
{
    SetWindowCursor(g_pCurArrow);
}

CSetupDialog::~CSetupDialog() = default;

CWindow* CSetupDialog::ChildFromPoint(const TPoint& pt)
{
    CWindow* child = CUIDialog::ChildFromPoint(pt);
    return child == m_pBackground ? nullptr : child;
}

uintptr_t CSetupDialog::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_SETUPLAYOUT) {
        InitControls();
        return 0;
    }
    return CUIDialog::HandleMessage(msg);
}

void CSetupDialog::OnMouse(u32 code, const TPoint& pt)
{
    const TRect& rc = Rect();
    if (code == EV_LBUTTONDBLCLK && pt.x > rc.right - 10 && pt.y > rc.bottom - 10 && pt.x <= rc.right &&
        pt.y <= rc.bottom) {
        if (CDesktop* desktop = GetDesktop())
            (new CXYWindow(desktop, GetDefaultFont()))->m_pszCopyFormat = XY_COPY_CORNER;
        return;
    }
    CUIDialog::OnMouse(code, pt);
}

i16 CSetupDialog::NcHitTest(const TPoint* pt, CCursor** cursor)
{
    // Only the picture itself drags: a button in the strip stays a button.
    if (pt && pt->y >= Rect().top && pt->y < Rect().top + m_nDragHeight && !ChildFromPoint(*pt))
        return HIT_CAPTION;
    return CUIDialog::NcHitTest(pt, cursor);
}

u32 CSetupDialog::LoadLayout(const char* pValue)
{
    delete m_pBackground;
    m_pBackground = MakeFramePicture(this, pValue, WS_VISIBLE);
    if (!m_pBackground)
        return 4;
    PostMessage(this, MSG_SETUPLAYOUT, 0, 0, 0);
    return 0;
}

u32 CSetupDialog::DoModal()
{
    CDesktop* desktop = GetDesktop();
    CWindowRef self(desktop, this);
    while (self.Get() && m_dwResult == 0) {
        if (PumpSetupMessage() == PUMP_QUIT)
            return PUMP_QUIT;
    }
    if (!self.Get())
        return SETUP_CANCEL;
    Invalidate(nullptr, false);
    return m_dwResult;
}

CUIButton* MakeButton(CWindow* pParent, const char* pValue, u32 dwStyle, u32 dwId, u32 dwTarget)
{
    CTokens t;
    std::unique_ptr<CBitmap> bitmap = PictureOfValue(pValue, 3, &t);
    if (!bitmap)
        return nullptr;
    auto* button = new CUIButton(pParent, nullptr, dwStyle | WS_SETCURSOR, dwId, dwTarget);
    button->SetImage(bitmap.get(), -1, -1, t[2], 1);
    TRect rc{};
    if (!ParseRect(t[1], &rc, button->GetCellWidth(), button->GetCellHeight(), &pParent->Rect())) {
        delete button;
        return nullptr;
    }
    button->SetRect(&rc, false, false);
    button->SetWindowCursor(g_pCurPowerHand);
    OwnControlBitmap(button, bitmap.release());
    return button;
}

CUIButton* LoadButton(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent, u32 dwStyle,
                      u32 dwId, u32 dwTarget)
{
    std::string value;
    if (ReadIniValue(pIni, pSection, pKey, &value) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {pSection, pKey});
        return nullptr;
    }
    return MakeButton(pParent, value.c_str(), dwStyle, dwId, dwTarget);
}

CUIFrame* MakeFramePicture(CWindow* pParent, const char* pValue, u32 dwStyle)
{
    CTokens t;
    std::unique_ptr<CBitmap> bitmap = PictureOfValue(pValue, 2, &t);
    if (!bitmap)
        return nullptr;
    CWindow* grand = pParent->GetParent();
    TRect rc{};
    if (!ParseRect(t[1], &rc, bitmap->GetWidth(), bitmap->GetHeight(), grand ? &grand->Rect() : nullptr))
        return nullptr;
    // The picture gives the size; the rectangle only its place.
    rc.right = static_cast<i16>(rc.left + bitmap->GetWidth() - 1);
    rc.bottom = static_cast<i16>(rc.top + bitmap->GetHeight() - 1);
    pParent->SetRect(&rc, false, true);
    auto* frame = new CUIFrame(pParent, &rc, dwStyle, 0, 0);
    frame->SetImage(bitmap.get(), -1, -1, 1, 0, 0, 0, 0);
    OwnControlBitmap(frame, bitmap.release());
    pParent->SendChildToBack(frame, false);
    return frame;
}
