#include "game/dragimage.h"

#include <cstdio>

#include "game/runstate.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/resload.h"
#include "srclib/win/oswnd.h"

CDragImageWindow* g_pActiveDragImage = nullptr;

namespace {

// The shown window that the active one took over from. Left visible, it
// would stay drawn where the pointer last moved it; it is hidden instead and
// comes back when the one that took over is hidden.
CDragImageWindow* s_pSuspended = nullptr;

// Whether the pointer is shown, so that a drag image may be drawn for it.
bool PointerShown() { return g_btCursorState == 1; }

}  // namespace

CDragImageWindow::CDragImageWindow(CWindow* pParent) : CWindow(pParent, nullptr, WS_TRANSPARENT) {}

CDragImageWindow::~CDragImageWindow()
{
    Hide();
    if (s_pSuspended == this)
        s_pSuspended = nullptr;
}

ERR LoadGameCursor(const char* pszName, CBitmap** ppOut)
{
    *ppOut = nullptr;
    if (!g_pRLCache)
        return ERR_NOTIMPLEMENTED;
    char path[300];
    std::snprintf(path, sizeof path, "/Game Interface/Cursors/%s.bmp", pszName);
    void* p = nullptr;
    if (ERR err = g_pRLCache->Load(RT_BITMAP, path, &p, -1))
        return err;
    *ppOut = static_cast<CBitmap*>(p);
    return ERR_NOERR;
}

void CDragImageWindow::SetImage(CBitmap* pImage, u32 dwTransparent, const TPoint* pHotSpot)
{
    m_pImage = pImage;
    m_dwTransparent = dwTransparent;
    const i16 w = pImage ? pImage->GetWidth() : 0;
    const i16 h = pImage ? pImage->GetHeight() : 0;
    m_ptHotSpot = pHotSpot ? *pHotSpot : TPoint{static_cast<i16>(w / 2), static_cast<i16>(h / 2)};
    TRect rc;
    SetRectWH(&rc, 0, 0, w, h);
    SetRect(&rc, false, false);
}

bool CDragImageWindow::PointerOver(TPoint* pt) const
{
    CDesktop* desktop = GetDesktop();
    COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
    if (!os || !os->GetMousePos(pt))
        return false;
    // Over the window's menu strip the pointer is the system's: nothing is
    // drawn for it at the picture's edge.
    TRect drawing;
    os->GetRect(&drawing, true);
    return PtInRect(drawing, *pt);
}

void CDragImageWindow::MoveUnderPointer()
{
    CDesktop* desktop = GetDesktop();
    TPoint pt{0, 0};
    if (!PointerOver(&pt))
        return;
    TRect rc = Rect();
    OffsetRect(&rc, static_cast<i16>(pt.x + desktop->GetOrigin().x - m_ptHotSpot.x - rc.left),
               static_cast<i16>(pt.y + desktop->GetOrigin().y - m_ptHotSpot.y - rc.top));
    SetRect(&rc, false, false);
}

void CDragImageWindow::ReleaseImage()
{
    if (m_pImage && g_pRLCache) {
        void* p = m_pImage;
        g_pRLCache->Unload(RT_BITMAP, &p);
    }
    m_pImage = nullptr;
    m_dwTransparent = DRAG_NO_TRANSPARENT;
    m_ptHotSpot = TPoint{0, 0};
}

void CDragImageWindow::Show()
{
    if (!m_pImage || m_bShown)
        return;
    if (CDragImageWindow* other = g_pActiveDragImage; other && other != this && other->m_bShown) {
        // One waits at most: an older one stays hidden for good.
        s_pSuspended = nullptr;
        other->Hide();
        s_pSuspended = other;
    }
    if (s_pSuspended == this)
        s_pSuspended = nullptr;
    g_pActiveDragImage = this;
    if (g_pMainWindow)
        g_pMainWindow->HideCursor(0);
    // Drawn where it stands now: what lies beneath may have been painted
    // already, and the next mouse move may be a long way off. With the
    // pointer away from the window it waits for the pointer to come back:
    // drawn now, it would stand where no pointer is.
    TPoint pt{0, 0};
    if (PointerShown() && PointerOver(&pt))
        CWindow::SetStyle(Style() | WS_VISIBLE, true);
    if (CMsgHeap* queue = GetQueue())
        queue->AddHook(DragImageHook, 0);
    m_bShown = true;
}

void CDragImageWindow::Hide()
{
    // Its owner has put it away: it does not come back by itself.
    if (s_pSuspended == this)
        s_pSuspended = nullptr;
    if (!m_bShown)
        return;
    m_bShown = false;
    if (CMsgHeap* queue = GetQueue())
        queue->RemoveHook(DragImageHook);
    CWindow::SetStyle(Style() & ~WS_VISIBLE, true);
    if (!g_bGameMode && g_pMainWindow)
        g_pMainWindow->ShowCursor(0);
    // Only the active one: hiding a window that another has taken over
    // from must not stop the other one following the mouse.
    if (g_pActiveDragImage != this)
        return;
    g_pActiveDragImage = nullptr;
    if (CDragImageWindow* back = s_pSuspended) {
        s_pSuspended = nullptr;
        back->MoveUnderPointer();
        back->Show();
    }
}

void CDragImageWindow::Draw(CDC* dc, const TRect*)
{
    if (m_pImage)
        dc->DrawBitmap(m_pImage, Rect().left, Rect().top, 32000, 32000, 0, 0, m_dwTransparent, TColorMap::None());
}

void CDragImageWindow::FollowPointer(TPoint pt)
{
    const TRect old = Rect();
    TRect rc;
    SetRectWH(&rc, static_cast<i16>(pt.x - m_ptHotSpot.x), static_cast<i16>(pt.y - m_ptHotSpot.y),
              static_cast<i16>(old.right - old.left + 1), static_cast<i16>(old.bottom - old.top + 1));
    SetRect(&rc, false, false);
    // Back from away: drawn again from this move on, unless the pointer
    // is hidden.
    if (!IsVisible() && PointerShown())
        CWindow::SetStyle(Style() | WS_VISIBLE, false);
    // Clipped by the parents only: the old place must be repainted as well
    // as the new one.
    TRect both;
    UnionRect(&both, old, rc);
    Invalidate(&both, false);
}

void CDragImageWindow::PointerAway()
{
    if (IsVisible())
        CWindow::SetStyle(Style() & ~WS_VISIBLE, true);
}

void CDragImageWindow::PointerBack()
{
    // It stood where the pointer was when it went.
    TPoint pt{0, 0};
    MoveUnderPointer();
    if (!IsVisible() && PointerOver(&pt))
        CWindow::SetStyle(Style() | WS_VISIBLE, true);
}

void DragImagePointerChanged()
{
    CDragImageWindow* active = g_pActiveDragImage;
    if (!active || !active->IsShown())
        return;
    if (PointerShown())
        active->PointerBack();
    else
        active->PointerAway();
}

u32 DragImageHook(TMessage* msg, uintptr_t*)
{
    CDragImageWindow* active = g_pActiveDragImage;
    if (!active || msg->wKind != MSGKIND_WINDOW ||
        (msg->dwCode != EV_MOUSEMOVE && msg->dwCode != EV_MOUSELEAVE && msg->dwCode != EV_IDLE))
        return 1;
    CDesktop* desktop = active->GetDesktop();
    if (!desktop || msg->dwTarget != reinterpret_cast<uintptr_t>(static_cast<CWindow*>(desktop)))
        return 1;
    // The pointer went where the window hears no move of it (its menu
    // strip, the bars around its picture shown scaled): the picture goes,
    // and the system's pointer shows there.
    if (msg->dwCode == EV_IDLE) {
        TPoint over{0, 0};
        if (active->IsVisible() && !active->PointerOver(&over))
            active->PointerAway();
        return 1;
    }
    if (msg->dwCode == EV_MOUSELEAVE) {
        active->PointerAway();
        return 1;
    }
    // The event's point is the drawing area's; the desktop adds its scroll
    // origin when it dispatches the move.
    TPoint pt = UnpackPoint(msg->dwParam1);
    pt.x = static_cast<i16>(pt.x + desktop->GetOrigin().x);
    pt.y = static_cast<i16>(pt.y + desktop->GetOrigin().y);
    active->FollowPointer(pt);
    return 1;
}
