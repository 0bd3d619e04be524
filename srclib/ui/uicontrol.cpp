/*
 * Keeps controls in place inside a dialog, carries their notifications, and lets the dialog be
 * dragged, resized and closed. When a dialog's rectangle changes, SetRect sends MSG_DLGMOVED to
 * each child; a control answers by computing its place with AlignToDialog, and a window that
 * answers 0 is simply shifted. Both sides measure from m_rcLayout, so the dialog's and the
 * controls' layout rectangles must be taken together, as TakeLayout and SaveLayout do. Events go
 * up from control to parent, while Notify looks for a target by id and falls back to the parent.
 */
#include "srclib/ui/uicontrol.h"

IMPLEMENT_CLASS(CUIControl, CWindow)
IMPLEMENT_CLASS(CUIDialog, CWindow)

namespace {

// The part of a change d that the weight takes of the weights' sum. Weights
// and rectangles come from templates, so the product may pass 32 bits: it
// wraps as a 32-bit product does, and the one quotient that does not fit
// (the smallest number by -1) wraps too instead of trapping.
i32 Share(i16 weight, i32 d, i32 sum)
{
    const i32 product = static_cast<i32>(static_cast<u32>(static_cast<i32>(weight)) * static_cast<u32>(d));
    if (sum == -1)
        return static_cast<i32>(0u - static_cast<u32>(product));
    // The quotient is cut toward zero: weight 1 of sum 3 takes 3 of 10 and -3 of -10. Callers must
    // rule out a sum of 0.
    return product / sum;
}

i32 WeightSum(const i16 w[3]) { return static_cast<i32>(w[0]) + w[1] + w[2]; }

ERR SetWeights(i16 out[3], i16 a, i16 b, i16 c)
{
    // Only the sum is tested, so 1, -1, 0 is refused although two weights are set. The test comes
    // before any write, which keeps the old weights intact.
    if (static_cast<i32>(a) + b + c == 0)
        return BADPARAMS;
    out[0] = a;
    out[1] = b;
    out[2] = c;
    return ERR_NOERR;
}

}  // namespace

// With weights 1, 2, 1 and a dialog that grows 10 wider without moving, the left edge moves by 10
// * 1 / 4 = 2 and the right edge by 2 + 5 = 7, so 10..50 becomes 12..57. The third weight counts
// only through the sum.
TRect AlignToDialog(const TRect& layout, const i16 h[3], const i16 v[3], const TRect& newDlg, const TRect& oldDlg)
{
    const i32 sH = WeightSum(h), sV = WeightSum(v);
    const i32 dW = (newDlg.right - newDlg.left) - (oldDlg.right - oldDlg.left);
    const i32 dH = (newDlg.bottom - newDlg.top) - (oldDlg.bottom - oldDlg.top);
    // Weights are refused when they sum to 0, so a zero sum here means the
    // weights never split anything: the control only follows the corner.
    // Only the low 16 bits are kept, so the sums run unsigned.
    auto u = [](i32 x) { return static_cast<u32>(x); };
    const u32 moveX = u(sH ? Share(h[0], dW, sH) : 0) + u(newDlg.left - oldDlg.left);
    const u32 moveY = u(sV ? Share(v[0], dH, sV) : 0) + u(newDlg.top - oldDlg.top);
    TRect r;
    r.left = static_cast<i16>(u(layout.left) + moveX);
    r.right = static_cast<i16>(u(layout.right) + moveX + u(sH ? Share(h[1], dW, sH) : 0));
    r.top = static_cast<i16>(u(layout.top) + moveY);
    r.bottom = static_cast<i16>(u(layout.bottom) + moveY + u(sV ? Share(v[1], dH, sV) : 0));
    return r;
}

// ---- CUIControl -------------------------------------------------------------------

CUIControl::CUIControl(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId, PFNCTLDESTROY destroy)
    : CWindow(parent, rect, style), m_dwId(id), m_dwTargetId(targetId), m_rcLayout(Rect()), m_pfnDestroy(destroy)
{
}

CUIControl::~CUIControl()
{
    // The derived class's destructor has already run here, so the callback may use the object only
    // as a CUIControl.
    if (m_pfnDestroy)
        m_pfnDestroy(this);
}

u32 CUIControl::GetId() { return m_dwId; }

bool CUIControl::HitTest(const TPoint& pt)
{
    if (kUI.inactiveTest && (GetStyle() & CTL_INACTIVE))
        return false;
    return CWindow::HitTest(pt);
}

ERR CUIControl::SetHAlign(i16 left, i16 width, i16 right) { return SetWeights(m_anHAlign, left, width, right); }

ERR CUIControl::SetVAlign(i16 top, i16 height, i16 bottom) { return SetWeights(m_anVAlign, top, height, bottom); }

// Edges are inclusive: a width of 50 at left 10 gives right 59. Each side is tested alone, so a
// given width survives an empty height. The layout rectangle is not changed here; it follows with
// the next MSG_DLGCREATED or MSG_DLGSAVELAYOUT.
void CUIControl::GrowEmpty(i16 width, i16 height)
{
    TRect r = Rect();
    if (RectWidth(r) == 0)
        r.right = static_cast<i16>(r.left + width - 1);
    if (RectHeight(r) == 0)
        r.bottom = static_cast<i16>(r.top + height - 1);
    if (!EqualRect(r, Rect()))
        SetRect(&r, false, false);
}

uintptr_t CUIControl::HandleMessage(TMessage* msg)
{
    const u32 code = msg->dwCode;
    if (code == MSG_DLGMOVED) {
        const TRect* newDlg = reinterpret_cast<const TRect*>(msg->dwParam1);
        const TRect* oldDlg = reinterpret_cast<const TRect*>(msg->dwParam2);
        TRect r = AlignToDialog(m_rcLayout, m_anHAlign, m_anVAlign, *newDlg, *oldDlg);
        SetRect(&r, false, true);
        // The 1 tells the dialog that the control has placed itself; with 0 the dialog would shift
        // it as well.
        return 1;
    }
    // In the installer's library the two are one code.
    if (code == MSG_DLGCREATED || code == MSG_DLGSAVELAYOUT) {
        CWindow* next;
        for (CWindow* c = FirstChild(); c; c = next) {
            next = c->NextSibling();
            // Each child gets its own copy, so a handler that changes the message does not affect
            // its siblings.
            TMessage copy = *msg;
            c->HandleMessage(&copy);
        }
        m_rcLayout = Rect();
        return 0;
    }
    if (code == MSG_GETCONTROL)
        return reinterpret_cast<uintptr_t>(this);
    return 0;
}

void CUIControl::OnKey(u32 code, u16 key, u16 ch)
{
    // A control inside another control is passed on once more by its parent, so EV_FORWARDED is
    // added at each level.
    if (CWindow* parent = GetParent())
        parent->OnKey(code + EV_FORWARDED, key, ch);
}

void CUIControl::OnMouse(u32 code, const TPoint& pt)
{
    if (!kUI.forwardMouse)
        return;
    if (CWindow* parent = GetParent())
        parent->OnMouse(code + EV_FORWARDED, pt);
}

uintptr_t CUIControl::Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay)
{
    CWindow* parent = GetParent();
    CWindow* target = nullptr;
    if (targetId) {
        target = FindChild(targetId);
        if (!target && parent)
            target = parent->FindChild(targetId);
    }
    // An id that matches no window is not an error: the parent hears the notification instead.
    if (!target)
        target = parent;
    if (!target)
        return 0;
    if (delay == -1)
        return SendMessage(target, code, param1, param2, 0);
    // A posted message is handled later, so anything its parameters point to must live until then.
    PostMessage(target, code, param1, param2, static_cast<u32>(delay));
    return 0;
}

// ---- CUIDialog ---------------------------------------------------------------------

CUIDialog::CUIDialog(CWindow* parent, const TRect* rect, u32 style) : CWindow(parent, rect, style), m_rcLayout(Rect())
{
}

CUIDialog::~CUIDialog()
{
    if (m_ppSelf)
        *m_ppSelf = nullptr;
    // Only the dialog that answers for the OS window lets go of it; the
    // window may host other dialogs' desktops never.
    if (CDesktop* desktop = GetDesktop())
        if (COSWindow* os = desktop->GetOSWindow())
            if (os->m_pHitTestOwner == static_cast<void*>(this))
                os->m_pHitTestOwner = nullptr;
}

void CUIDialog::SetRect(const TRect* rect, bool redraw, bool moveChildren)
{
    const TRect cur = Rect();
    if (EqualRect(*rect, cur))
        return;
    if (!moveChildren) {
        CWindow::SetRect(rect, redraw, false);
        return;
    }
    const i16 dx = static_cast<i16>(rect->left - cur.left);
    const i16 dy = static_cast<i16>(rect->top - cur.top);
    // The children get pointers to these local copies. That works because SendMessage handles the
    // message before it returns; a posted message would find them gone.
    const TRect newRect = *rect;
    const TRect layout = m_rcLayout;
    CWindow* prev;
    for (CWindow* c = LastChild(); c; c = prev) {
        prev = c->PrevSibling();
        const uintptr_t aligned = SendMessage(c, MSG_DLGMOVED, reinterpret_cast<uintptr_t>(&newRect),
                                              reinterpret_cast<uintptr_t>(&layout), 0);
        if (!aligned) {
            // A plain window has no layout rectangle, so it moves by the step from the dialog's
            // current position and keeps its size.
            TRect moved = c->Rect();
            OffsetRect(&moved, dx, dy);
            c->SetRect(&moved, false, true);
        }
    }
    // The dialog itself moves last, without moving the children again, and repaints whatever
    // redraw says, since the children were moved without repainting.
    CWindow::SetRect(&newRect, true, false);
}

CWindow* CUIDialog::GetCursor(const TPoint& pt, CCursor** cursor)
{
    if (NcHitTest(&pt, cursor) != HIT_CLIENT)
        return this;
    return CWindow::GetCursor(pt, cursor);
}

namespace {

// One edge of a drag: moves it by d, then keeps the size between min and
// max by moving the same edge back. True when it had to.
bool DragEdge(i16* edge, i16 other, bool leading, i16 d, i16 minSize, i16 maxSize)
{
    *edge = static_cast<i16>(*edge + d);
    // Sizes count both edges. With right at 199, a left edge dragged from 100 by 80 reaches 180
    // and leaves a size of 20; a minimum of 50 puts it back to 199 - 50 + 1 = 150.
    const i16 size = static_cast<i16>(leading ? other - *edge + 1 : *edge - other + 1);
    i16 limit;
    if (size > maxSize)
        limit = maxSize;
    else if (size < minSize)
        limit = minSize;
    else
        return false;
    *edge = static_cast<i16>(leading ? other - limit + 1 : other + limit - 1);
    return true;
}

}  // namespace

// A press stores the point and the hit code, each move applies the distance since the stored
// point, and a release or a lost capture clears the code, which ends the drag.
void CUIDialog::OnMouse(u32 code, const TPoint& pt)
{
    CDesktop* desktop = GetDesktop();
    switch (code) {
    case EV_LBUTTONDOWN:
        m_ptDrag = pt;
        if (kUI.pressRaises)
            if (CWindow* parent = GetParent())
                parent->BringChildToFront(this, true);
        if (desktop)
            desktop->SetFocus(this);
        m_nHitCode = static_cast<u16>(NcHitTest(&pt, nullptr));
        // A hit code of 0 is the client area: the press still gives the focus but starts no drag.
        if (m_nHitCode && desktop)
            desktop->SetCapture(this);
        break;
    case EV_LBUTTONUP:
        if (desktop)
            desktop->SetCapture(nullptr);
        m_nHitCode = 0;
        break;
    case MOUSE_CAPTURELOST:
        m_nHitCode = 0;
        break;
    case EV_MOUSEMOVE: {
        if (!m_nHitCode)
            break;
        // When a limit stops an edge, the drag point becomes that edge and not the pointer. An
        // edge held at 150 with the pointer at 180 then stays put until the pointer is back past
        // 150.
        TPoint at = pt;
        const i16 ddx = static_cast<i16>(pt.x - m_ptDrag.x);
        const i16 ddy = static_cast<i16>(pt.y - m_ptDrag.y);
        TRect r = Rect();
        // The caption is compared as a whole and first, because 21 also contains the bits of
        // HIT_LEFT and HIT_TOP.
        if (m_nHitCode == HIT_CAPTION) {
            OffsetRect(&r, ddx, ddy);
        } else {
            if ((m_nHitCode & HIT_TOP) && DragEdge(&r.top, r.bottom, true, ddy, m_ptMinSize.y, m_ptMaxSize.y))
                at.y = r.top;
            if ((m_nHitCode & HIT_BOTTOM) && DragEdge(&r.bottom, r.top, false, ddy, m_ptMinSize.y, m_ptMaxSize.y))
                at.y = r.bottom;
            if ((m_nHitCode & HIT_LEFT) && DragEdge(&r.left, r.right, true, ddx, m_ptMinSize.x, m_ptMaxSize.x))
                at.x = r.left;
            if ((m_nHitCode & HIT_RIGHT) && DragEdge(&r.right, r.left, false, ddx, m_ptMinSize.x, m_ptMaxSize.x))
                at.x = r.right;
        }
        SetRect(&r, true, true);
        m_ptDrag = at;
        break;
    }
    default:
        break;
    }
}

void CUIDialog::TellChildren(u32 code)
{
    CWindow* next;
    for (CWindow* c = FirstChild(); c; c = next) {
        // The next child is read before the message goes out, since the handler may delete or
        // reorder the current one.
        next = c->NextSibling();
        SendMessage(c, code, 0, 0, 0);
    }
}

void CUIDialog::TakeLayout()
{
    m_rcLayout = Rect();
    TellChildren(MSG_DLGCREATED);
    Invalidate(nullptr, false);
}

ERR CUIDialog::SaveLayout()
{
    // The dialog's rectangle and the controls' must be taken at the same moment. If only one were
    // renewed, the next resize would measure the change from a different starting point than the
    // controls.
    m_rcLayout = Rect();
    TellChildren(MSG_DLGSAVELAYOUT);
    return ERR_NOERR;
}

uintptr_t CUIDialog::CloseInParent(u32 result)
{
    CWindow* parent = GetParent();
    CDesktop* desktop = GetDesktop();
    if (parent) {
        // The owner may delete the dialog itself while it hears of the close.
        CWindowRef self(desktop, this);
        // The message is sent and not posted because its answer decides whether the dialog stays.
        const uintptr_t veto = SendMessage(parent, MSG_DLGCLOSED, result, 0, 0);
        if (veto)
            return veto;
        // If the parent has already deleted the dialog, nothing of it may be touched, so the
        // method leaves before Invalidate and the delete.
        if (!self.Get())
            return 0;
    }
    Invalidate(nullptr, false);
    // From here on only the local parent and desktop are used, which is why they were fetched at
    // the start.
    delete this;
    if (parent && desktop) {
        // The search starts at the front-most child, so the modal dialog nearest the front takes
        // over; if there is none, no call is made.
        for (CWindow* c = parent->FirstChild(); c; c = c->NextSibling()) {
            if (c->GetStyle() & DLG_MODAL) {
                desktop->SetModalWindow(c);
                break;
            }
        }
    }
    return 0;
}

i32 CUIDialog::NcHitTestCallback(COSWindow* osWindow, const TPoint* pt, uintptr_t arg)
{
    // The owner is read back from an untyped pointer, so whoever sets it must store the address of
    // a CUIDialog.
    auto* dialog = static_cast<CUIDialog*>(osWindow ? osWindow->m_pHitTestOwner : nullptr);
    if (!dialog)
        return 0;
    return dialog->NcHitTest(pt, reinterpret_cast<CCursor**>(arg));
}

// With this answer a press never starts a drag; a derived dialog must return edge or caption codes
// to become movable.
i16 CUIDialog::NcHitTest(const TPoint*, CCursor**) { return HIT_CLIENT; }

void CUIDialog::ModifyChildStyle(u32 id, u32 set, u32 clear, bool redraw)
{
    if (CWindow* child = FindChild(id))
        child->ModifyStyle(set, clear, redraw);
}

void CUIDialog::EnableChild(u32 id) { ModifyChildStyle(id, 0, CTL_DISABLED, true); }

void CUIDialog::DisableChild(u32 id) { ModifyChildStyle(id, CTL_DISABLED, 0, true); }

void* CUIDialog::GetChildOfClass(u32 id, TClassId cls)
{
    CWindow* child = FindChild(id);
    // A child of another class gives null just like a missing id, so callers of GetChild must test
    // the result.
    return child ? child->IsKindOf(cls) : nullptr;
}
