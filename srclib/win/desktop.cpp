#include "srclib/win/desktop.h"

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/window.h"
#include "srclib/core/debug.h"

IMPLEMENT_CLASS(CWindow, CObject)
IMPLEMENT_CLASS(CDesktop, CWindow)

u32 g_dwMessageSeq = 0;
u32 g_bInRedraw = 0;
PFNDRAGCURSOR g_pfnDragCursor = nullptr;

namespace {

uintptr_t Id(const CWindow* w) { return reinterpret_cast<uintptr_t>(w); }

// Areas with inclusive edges, wide enough for any pair of 16-bit rectangles.
i64 Area(const TRect& r)
{
    return IsRectEmpty(r) ? 0 : (i64(r.right) - r.left + 1) * (i64(r.bottom) - r.top + 1);
}

constexpr u32 HOVER_CLICK_BITS = DS_LEFTDOWNHOVER | DS_RIGHTDOWNHOVER;

// The first of list[from], ..., list[n - 1] that overlaps r (RectsOverlap),
// or n. Every invalidation scans the whole dirty list, mostly of rectangles
// apart from r, so two of them are tested at a time: a rectangle is apart
// when left > r.right or top > r.bottom, or right < r.left or bottom < r.top,
// which with the last two edges complemented (~x falls as x rises) is one
// signed "greater" per edge.
i16 FirstOverlap(const TRect* list, i16 from, i16 n, const TRect& r)
{
    static_assert(sizeof(TRect) == 8, "four 16-bit edges");
    i16 i = from;
#if defined(__SSE2__)
    const __m128i flip = _mm_set_epi16(-1, -1, 0, 0, -1, -1, 0, 0);
    const __m128i edges = _mm_set_epi16(static_cast<i16>(~r.top), static_cast<i16>(~r.left), r.bottom, r.right,
                                        static_cast<i16>(~r.top), static_cast<i16>(~r.left), r.bottom, r.right);
    for (; i + 1 < n; i += 2) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + i));
        const int apart = _mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(pair, flip), edges));
        if ((apart & 0xFF) == 0)
            return i;
        if ((apart & 0xFF00) == 0)
            return static_cast<i16>(i + 1);
    }
#endif
    for (; i < n; ++i)
        if (RectsOverlap(list[i], r))
            return i;
    return n;
}

}  // namespace

// ---- A burst of clicks is one act --------------------------------------------------
//
// Children press twice, or three times, where once would do. Where the first
// press of such a burst, or that press's release, changed what lies under
// the pointer (a window opened, closed or was replaced there, a window's
// content there moved on: ContentAt), the presses after it would act on what
// the first one brought: take the child on from a room she has not seen, end
// the credits the first press started. So the burst is one act: every press
// after the first that comes within the double-click time and distance of
// the press before it does nothing, nor does its release. The times are
// those at which the user made the presses, so that a view slow to come,
// which keeps them waiting, does not split a burst. A burst that changes
// nothing arrives whole, as double clicks always did; a single click is
// always whole: its release goes where it would go, whatever the press
// changed, and nothing takes the pointer from a window that keeps it.
//
// Only a change the click made counts. Its press and its release are handled
// under a cause of their own (CMsgHeap::GetCause), which every message
// posted meanwhile carries on, and so do the messages those post: a change
// seen after the handling of any of them is the click's. A change seen after
// anything else (a timer, an animation, a key, a window dragged along by the
// pointer's moves) only becomes what the click is measured against. The
// change is looked for until the double-click time from the first press has
// passed; a view the click asked for that is slow to come still counts, as
// it comes in a message the click posted. Each button has its bursts (in the
// game a right press is a left one). The state is the display's, since a
// press may come to another of its desktops.

namespace {

// The installer's library routes clicks as it always did: its screens are a
// grown-up's, who clicks once.
constexpr bool kOneActClicks = !variant::kSetup;

// A button's bursts on a display.
struct TClick {
    COSTerminal* display = nullptr;
    u32 button = 0;               // ButtonBit
    CDesktop* desktop = nullptr;  // where the burst's first press came
    u32 lastPress = 0;            // when the user made the burst's last press
    TPoint screen{0, 0};          // and where, on the screen
    bool oneAct = false;          // the first press or its release changed what lies under the pointer
    bool dropUp = false;          // the button's next release does nothing
    // The first press's watch.
    bool watching = false;
    bool released = false;        // its release was handled
    u32 cause = 0;                // of the press and its release
    TPoint at{0, 0};              // the press point, desktop coordinates
    CWindow* under = nullptr;     // the window there, last seen; compared only
    u64 key = 0;                  // its content there
    bool gone = false;            // that window went away
};

std::vector<TClick> s_clicks;
u32 s_dwLastCause = 0;

TClick* ClickOf(COSTerminal* display, u32 button)
{
    for (TClick& c : s_clicks)
        if (c.display == display && c.button == button)
            return &c;
    return nullptr;
}

u32 ButtonBit(u32 code)
{
    switch (code) {
    case EV_LBUTTONDOWN:
    case EV_LBUTTONUP:
    case EV_LBUTTONDBLCLK: return 1;
    case EV_RBUTTONDOWN:
    case EV_RBUTTONUP:
    case EV_RBUTTONDBLCLK: return 2;
    default: return 0;
    }
}

bool IsRelease(u32 code) { return code == EV_LBUTTONUP || code == EV_RBUTTONUP; }

// Whether a press made then at that screen point may be the next of the
// burst.
bool NearLastPress(const TClick& c, const TPoint& screen, u32 time)
{
    return PlatIsDoubleClickNear(time - c.lastPress, screen.x - c.screen.x, screen.y - c.screen.y);
}

}  // namespace

// ---- CWindow -----------------------------------------------------------------

CWindow::CWindow() : m_dwStyle(WS_VISIBLE | WS_COLORUPDATE | WS_COLORAWARE) {}

CWindow::CWindow(CWindow* parent, const TRect* rect, u32 style)
    : m_Desktop(parent->m_Desktop), m_dwStyle(style)
{
    if (rect)
        m_rc = *rect;
    if (m_dwStyle & WS_COLORAWARE)
        m_dwStyle |= WS_COLORUPDATE;
    parent->AddChild(this, true);
    TouchDesktop(true);
}

CWindow::~CWindow()
{
    while (m_pFirstChild)
        delete m_pFirstChild;
    // The desktop's own destructor has done the rest for itself.
    if (m_Desktop == this)
        return;
    if (m_pParent) {
        TouchDesktop(true);
        Unlink();
    } else if (m_Desktop) {
        m_Desktop->RemoveDetached(this);
    }
    if (CMsgHeap* q = GetQueue())
        q->CancelTarget(Id(this));
    if (m_Desktop)
        m_Desktop->OnWindowRemoved(this);
}

CMsgHeap* CWindow::GetQueue() const
{
    // Through the display, which outlives its windows: a desktop that lost its
    // OS window must still cancel what its windows left in the queue.
    if (!m_Desktop || !m_Desktop->m_pDisplay)
        return nullptr;
    return m_Desktop->m_pDisplay->m_pQueue;
}

void CWindow::TouchDesktop(bool layout) const
{
    if (!m_Desktop)
        return;
    m_Desktop->m_bMouseChanged = 1;
    if (layout)
        m_Desktop->m_bLayoutChanged = 1;
}

void CWindow::Unlink()
{
    if (!m_pParent)
        return;
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pParent->m_pFirstChild = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    else
        m_pParent->m_pLastChild = m_pPrev;
    m_pNext = m_pPrev = nullptr;
    m_pParent = nullptr;
}

TRect* CWindow::GetRect(TRect* out)
{
    *out = m_rc;
    return out;
}

void CWindow::SetRect(const TRect* rect, bool redraw, bool moveChildren)
{
    if (EqualRect(*rect, m_rc))
        return;
    const TRect old = m_rc;
    m_rc = *rect;
    TouchDesktop(true);
    const i16 dx = static_cast<i16>(m_rc.left - old.left), dy = static_cast<i16>(m_rc.top - old.top);
    if (moveChildren && (dx || dy)) {
        for (CWindow* c = m_pFirstChild; c; c = c->m_pNext) {
            TRect r = c->m_rc;
            OffsetRect(&r, dx, dy);
            c->SetRect(&r, false, true);
        }
    }
    if (redraw) {
        TRect parts[4];
        SplitRectAround(old, m_rc, &parts[0], &parts[1], &parts[2], &parts[3]);
        for (const TRect& p : parts)
            if (!IsRectEmpty(p))
                Invalidate(&p, false);
        Invalidate(nullptr, false);
    }
}

u32 CWindow::GetStyle() { return m_dwStyle; }

void CWindow::SetStyle(u32 style, bool redraw)
{
    if (style == m_dwStyle)
        return;
    const u32 changed = style ^ m_dwStyle;
    // A window being hidden is invalidated while still visible: afterwards
    // nothing would be added for it and its picture would stay on screen.
    const bool hiding = (changed & WS_VISIBLE) && !(style & WS_VISIBLE);
    if (redraw && hiding)
        Invalidate(nullptr, false);
    m_dwStyle = style;
    TouchDesktop((changed & (WS_VISIBLE | WS_NOTPRESENTED)) != 0);
    if (redraw && !hiding)
        Invalidate(nullptr, false);
}

void CWindow::SetParent(CWindow* parent, bool redraw)
{
    if (parent == m_pParent)
        return;
    if (m_pParent)
        m_pParent->RemoveChild(this, redraw);
    if (parent)
        parent->AddChild(this, redraw);
}

void CWindow::SetDesktop(CDesktop* desktop)
{
    if (desktop == m_Desktop)
        return;
    if (m_Desktop) {
        if (!m_pParent)
            m_Desktop->RemoveDetached(this);
        m_Desktop->OnWindowRemoved(this);
    }
    m_Desktop = desktop;
    if (m_Desktop && !m_pParent)
        m_Desktop->AddDetached(this);
    for (CWindow* c = m_pFirstChild; c; c = c->m_pNext)
        c->SetDesktop(desktop);
}

u32 CWindow::GetId() { return 0; }

CWindow* CWindow::FindChild(u32 id)
{
    for (CWindow* c = m_pFirstChild; c; c = c->m_pNext)
        if (c->GetId() == id)
            return c;
    return nullptr;
}

void CWindow::Draw(CDC*, const TRect*) {}
void CWindow::DrawOver(CDC*, const TRect*) {}

void CWindow::Invalidate(const TRect* rect, bool withWindow)
{
    if (m_Desktop)
        m_Desktop->AddDirtyRect(rect ? rect : &m_rc, this, withWindow);
}

bool CWindow::HitTest(const TPoint& pt) { return IsVisible() && PtInRect(m_rc, pt); }

CWindow* CWindow::ChildFromPoint(const TPoint& pt)
{
    for (CWindow* c = m_pFirstChild; c; c = c->m_pNext)
        if (c->HitTest(pt))
            return c;
    return nullptr;
}

CWindow* CWindow::WindowFromPoint(const TPoint& pt)
{
    if (!HitTest(pt))
        return nullptr;
    CWindow* c = ChildFromPoint(pt);
    return c ? c->WindowFromPoint(pt) : this;
}

bool CWindow::IsRectUnobscured(const TRect* rect)
{
    TRect r = m_rc;
    if (rect)
        IntersectRect(&r, m_rc, *rect);
    for (CWindow* x = this; x; x = x->m_pParent) {
        for (CWindow* s = x->m_pPrev; s; s = s->m_pPrev)
            if (s->IsVisible() && RectsOverlap(s->m_rc, r))
                return false;
        if (!x->IsVisible() || !RectContains(r, x->m_rc))
            return false;
    }
    return true;
}

ERR CWindow::GetVisibleRects(TRect* out, i16* count, const TRect* clip)
{
    TRect list[MAX_VISIBLE_RECTS];
    i16 n = 0;
    TRect start = m_rc;
    if (clip)
        IntersectRect(&start, m_rc, *clip);
    if (!IsRectEmpty(start))
        list[n++] = start;
    CWindow* root = this;
    for (CWindow* x = this; x; x = x->m_pParent) {
        for (CWindow* s = x->m_pPrev; s && n; s = s->m_pPrev) {
            if (!s->IsVisible())
                continue;
            TRect opaque[MAX_OPAQUE_RECTS];
            i16 k = MAX_OPAQUE_RECTS;
            if (s->GetOpaqueRects(opaque, &k) != ERR_NOERR)
                continue;
            if (ERR err = SubtractRects(list, &n, MAX_VISIBLE_RECTS, opaque, k))
                return err;
        }
        if (!x->IsVisible()) {
            *count = 0;
            return ERR_NOERR;
        }
        ClipRectList(list, &n, x->m_rc);
        root = x;
    }
    if (root == m_Desktop && m_Desktop->m_pOSWindow) {
        TRect area;
        m_Desktop->m_pOSWindow->GetRect(&area, true);
        OffsetRect(&area, m_Desktop->m_ptOrigin.x, m_Desktop->m_ptOrigin.y);
        ClipRectList(list, &n, area);
    }
    return RectListToBands(list, n, out, count);
}

ERR CWindow::GetOpaqueRects(TRect* out, i16* count)
{
    out[0] = m_rc;
    *count = 1;
    return ERR_NOERR;
}

CWindow* CWindow::GetCursor(const TPoint& pt, CCursor** cursor)
{
    if (m_dwStyle & WS_SETCURSOR)
        *cursor = m_pCursor;
    if (CWindow* c = ChildFromPoint(pt))
        return c->GetCursor(pt, cursor);
    if (m_dwStyle & WS_FORCECURSOR)
        *cursor = m_pCursor;
    return this;
}

uintptr_t CWindow::HandleMessage(TMessage*) { return 0; }
void CWindow::OnKey(u32, u16, u16) {}
void CWindow::OnMouse(u32, const TPoint&) {}
u64 CWindow::ContentAt(const TPoint&) { return 0; }

TDragSource* CWindow::GetDragSource(const TPoint& pt)
{
    CWindow* c = ChildFromPoint(pt);
    return c ? c->GetDragSource(pt) : nullptr;
}

TDropTarget* CWindow::GetDropTarget(const TPoint& pt)
{
    for (CWindow* c = m_pFirstChild; c; c = c->m_pNext)
        if (c->HitTest(pt))
            if (TDropTarget* t = c->GetDropTarget(pt))
                return t;
    return nullptr;
}

void CWindow::ClientToDesktop(TPoint* pt) const
{
    pt->x = static_cast<i16>(pt->x + m_rc.left);
    pt->y = static_cast<i16>(pt->y + m_rc.top);
}

void CWindow::ClientToDesktopRect(TRect* r) const { OffsetRect(r, m_rc.left, m_rc.top); }

void CWindow::DesktopToClient(TPoint* pt) const
{
    pt->x = static_cast<i16>(pt->x - m_rc.left);
    pt->y = static_cast<i16>(pt->y - m_rc.top);
}

void CWindow::DesktopToClientRect(TRect* r) const
{
    OffsetRect(r, static_cast<i16>(-m_rc.left), static_cast<i16>(-m_rc.top));
}

void CWindow::AddChild(CWindow* child, bool redraw) { InsertChild(child, true, redraw); }

void CWindow::AddChildBack(CWindow* child, bool redraw) { InsertChild(child, false, redraw); }

void CWindow::InsertChild(CWindow* child, bool front, bool redraw)
{
    if (!child)
        return;
    // A window is in one list only.
    if (child->m_pParent)
        child->m_pParent->RemoveChild(child, false);
    if (child->m_Desktop)
        child->m_Desktop->RemoveDetached(child);
    if (front) {
        child->m_pPrev = nullptr;
        child->m_pNext = m_pFirstChild;
        (m_pFirstChild ? m_pFirstChild->m_pPrev : m_pLastChild) = child;
        m_pFirstChild = child;
    } else {
        child->m_pNext = nullptr;
        child->m_pPrev = m_pLastChild;
        (m_pLastChild ? m_pLastChild->m_pNext : m_pFirstChild) = child;
        m_pLastChild = child;
    }
    child->m_pParent = this;
    child->SetDesktop(m_Desktop);
    TouchDesktop(true);
    if (redraw)
        child->Invalidate(nullptr, false);
}

bool CWindow::RemoveChild(CWindow* child, bool redraw)
{
    if (!child || child->m_pParent != this)
        return false;
    TouchDesktop(true);
    if (redraw)
        child->Invalidate(nullptr, false);
    child->Unlink();
    if (child->m_Desktop)
        child->m_Desktop->AddDetached(child);
    return true;
}

bool CWindow::BringChildToFront(CWindow* child, bool redraw)
{
    if (!RemoveChild(child, false))
        return false;
    AddChild(child, redraw);
    return true;
}

bool CWindow::SendChildToBack(CWindow* child, bool redraw)
{
    if (!RemoveChild(child, false))
        return false;
    AddChildBack(child, redraw);
    return true;
}

void CWindow::DrawChildren(CDC* dc, const TRect* clip)
{
    for (CWindow* c = m_pLastChild; c; c = c->m_pPrev) {
        if (!c->IsVisible())
            continue;
        TRect r;
        if (!IntersectRect(&r, *clip, c->m_rc))
            continue;
        dc->SetClipRect(&r);
        c->Draw(dc, &r);
        c->DrawChildren(dc, &r);
        c->DrawOver(dc, &r);
    }
    dc->SetClipRect(clip);
}

namespace {

void FillWindowMessage(TMessage* m, CWindow* sender, CWindow* target, u32 code, uintptr_t p1, uintptr_t p2)
{
    m->wKind = MSGKIND_WINDOW;
    m->dwTarget = Id(target);
    m->wClass = MSGCLASS_WINDOW;
    m->dwSender = Id(sender);
    m->dwCode = code;
    m->dwParam1 = p1;
    m->dwParam2 = p2;
}

}  // namespace

ERR CWindow::PostMessage(CWindow* target, u32 code, uintptr_t param1, uintptr_t param2, u32 delay)
{
    TMessage m;
    FillWindowMessage(&m, this, target, code, param1, param2);
    m.dwSeq = ++g_dwMessageSeq;
    CMsgHeap* q = GetQueue();
    if (!q)
        return ERR_NOERR;
    m.dwTime = m_Desktop->m_pDisplay->GetTime();
    m.dwDueTime = m.dwTime + delay;
    return q->Post(&m);
}

uintptr_t CWindow::SendMessage(CWindow* target, u32 code, uintptr_t param1, uintptr_t param2, u32 delay)
{
    TMessage m;
    FillWindowMessage(&m, this, target, code, param1, param2);
    m.dwSeq = 0;
    CMsgHeap* q = GetQueue();
    if (!q)
        return 0;
    m.dwTime = m_Desktop->m_pDisplay->GetTime();
    m.dwDueTime = m.dwTime + delay;
    return q->Process(&m);
}

// ---- CWindowRef --------------------------------------------------------------

CWindowRef::CWindowRef(CDesktop* desktop, CWindow* window) : m_pDesktop(desktop), m_pWindow(window)
{
    if (m_pDesktop) {
        m_pNextRef = m_pDesktop->m_pRefs;
        m_pDesktop->m_pRefs = this;
    }
}

CWindowRef::~CWindowRef()
{
    if (!m_pDesktop)
        return;
    for (CWindowRef** link = &m_pDesktop->m_pRefs; *link; link = &(*link)->m_pNextRef) {
        if (*link == this) {
            *link = m_pNextRef;
            break;
        }
    }
}

// ---- CDesktop ----------------------------------------------------------------

CDesktop::CDesktop(COSWindow* osWindow) : m_pOSWindow(osWindow), m_pDisplay(osWindow->m_pTerminal)
{
    m_Desktop = this;
    m_dwStyle |= DS_TRIMDIRTY;
    osWindow->GetRect(&m_rc, true);
    osWindow->m_dwEventTarget = Id(this);
    osWindow->m_wEventKind = MSGKIND_WINDOW;
}

CDesktop::~CDesktop()
{
    while (m_pFirstChild)
        delete m_pFirstChild;
    if (m_pOSWindow && m_pOSWindow->m_dwEventTarget == Id(this)) {
        m_pOSWindow->m_dwEventTarget = 0;
        m_pOSWindow->m_wEventKind = 0;
    }
    if (CMsgHeap* q = m_pDisplay ? m_pDisplay->m_pQueue : nullptr)
        q->CancelTarget(Id(this));
    for (CWindowRef* r = m_pRefs; r; r = r->m_pNextRef) {
        r->m_pDesktop = nullptr;
        r->m_pWindow = nullptr;
    }
    m_pRefs = nullptr;
    std::erase_if(s_clicks, [this](const TClick& c) { return c.desktop == this; });
    // Windows taken out of the tree outlive it: they forget the desktop.
    for (CWindow* w : m_detached)
        ForgetDesktop(w);
    m_detached.clear();
}

void CDesktop::ForgetDesktop(CWindow* w)
{
    w->m_Desktop = nullptr;
    for (CWindow* c = w->m_pFirstChild; c; c = c->m_pNext)
        ForgetDesktop(c);
}

void CDesktop::AddDetached(CWindow* window)
{
    if (window != this)
        m_detached.push_back(window);
}

void CDesktop::RemoveDetached(CWindow* window)
{
    for (size_t i = 0; i < m_detached.size(); ++i) {
        if (m_detached[i] == window) {
            m_detached.erase(m_detached.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void CDesktop::Draw(CDC* dc, const TRect* clip)
{
    if (m_dwStyle & WS_COLORUPDATE) {
        const TColorRec black{0, 0, 0, 0};
        dc->MapColor(&black, &m_dwBackground);
        m_dwStyle &= ~WS_COLORUPDATE;
    }
    dc->FillRect(clip, m_dwBackground);
}

CWindow* CDesktop::GetCursor(const TPoint& pt, CCursor** cursor)
{
    if (m_pModal)
        return m_pModal->GetCursor(pt, cursor);
    return CWindow::GetCursor(pt, cursor);
}

void CDesktop::ClearHover()
{
    m_pHover = nullptr;
    m_dwStyle &= ~HOVER_CLICK_BITS;
}

uintptr_t CDesktop::HandleMessage(TMessage* msg)
{
    CWindowRef self(this, nullptr);
    switch (msg->dwCode & ~0xFFu) {
    case EV_IDLE:
        WatchClick(0);
        if (!self.Alive())
            return 0;
        EndClickWatchBy(m_pDisplay->GetTime());
        UpdateMouse(false);
        if (!self.Alive())
            return 0;
        UpdateOSRegion(false);
        Redraw();
        break;
    case 0x100:
        MouseEvent(msg);
        break;
    case 0x200:
        if (m_pFocus)
            m_pFocus->OnKey(msg->dwCode, static_cast<u16>(msg->dwParam1 >> 16), static_cast<u16>(msg->dwParam1));
        break;
    case EV_PAINT: {
        // The system repaints from a back buffer that has its pixels.
        if (m_pOSWindow && m_pOSWindow->m_pBackBuffer && m_pOSWindow->m_pBackBuffer->m_hBits)
            break;
        TRect r = UnpackPaintRect(msg->dwParam1, msg->dwParam2);
        OffsetRect(&r, m_ptOrigin.x, m_ptOrigin.y);
        AddDirtyRect(&r, this, false);
        UpdateOSRegion(false);
        Redraw();
        break;
    }
    case EV_PALETTECHANGED:
        MarkColorUpdate();
        AddDirtyRect(&m_rc, this, false);
        break;
    case EV_PLACEMENT:
        SizeChanged();
        break;
    case EV_DELETED:
        m_pOSWindow = nullptr;
        delete this;
        return 0;
    case EV_MOUSELEAVE:
        m_bMouseInside = 0;
        UpdateMouse(true);
        break;
    case EV_SETFOCUS:
        if (m_pRestoreFocus && !m_pFocus) {
            m_pFocus = m_pRestoreFocus;
            m_pRestoreFocus = nullptr;
            m_pFocus->OnKey(KEY_FOCUSGAINED, 1, 0);
        }
        break;
    case EV_KILLFOCUS:
        if (m_pFocus) {
            m_pFocus->OnKey(KEY_FOCUSLOST, 1, 0);
            if (!self.Alive())
                return 0;
            m_pRestoreFocus = m_pFocus;
            m_pFocus = nullptr;
        }
        break;
#ifndef VARIANT_SETUP
    case 0x1000:
    case EV_SCROLL: {
        const TPoint o{static_cast<i16>(msg->dwParam1 & 0xFFFF), static_cast<i16>(msg->dwParam2 & 0xFFFF)};
        if (EqualPoint(o, m_ptOrigin))
            break;
        m_ptOrigin = o;
        // The presented region is kept in drawing-area coordinates, so it
        // moves with the origin.
        m_bLayoutChanged = 1;
        AddDirtyRect(&m_rc, this, false);
        UpdateOSRegion(false);
        Redraw();
        break;
    }
#endif
    default:
        break;
    }
    return 0;
}

void CDesktop::MouseEvent(TMessage* msg)
{
    TPoint pt = UnpackPoint(msg->dwParam1);
    pt.x = static_cast<i16>(pt.x + m_ptOrigin.x);
    pt.y = static_cast<i16>(pt.y + m_ptOrigin.y);
    msg->dwParam1 = PackPoint(pt.x, pt.y);
    m_ptLastMouse = pt;
    m_bMouseInside = 1;

    // What changed since the last look was none of the click's doing.
    {
        CWindowRef self(this, nullptr);
        WatchClick(0);
        if (!self.Alive())
            return;
    }
    EndClickWatchBy(msg->dwTime);
    if (ButtonBit(msg->dwCode) && !IsRelease(msg->dwCode)) {
        CWindowRef self(this, nullptr);
        RunClickMessages(msg->dwCode, pt, msg->dwTime);
        if (!self.Alive())
            return;
    }

    CCursor* cursor = m_pDisplay->GetCursor();
    CWindow* w = GetCursor(pt, &cursor);
    if (m_pCapture && w != m_pCapture)
        w = nullptr;
    // Every handler below may delete windows, this desktop included.
    CWindowRef target(this, w);
    if (w != m_pHover) {
        if (CWindow* old = m_pHover) {
            old->OnMouse(MOUSE_LEAVE, pt);
            if (!target.Alive())
                return;
        }
        if (CWindow* t = target.Get()) {
            t->OnMouse(MOUSE_ENTER, pt);
            if (!target.Alive())
                return;
        }
        m_pHover = target.Get();
        m_dwStyle &= ~HOVER_CLICK_BITS;
    }
    m_bMouseChanged = 1;
    u32 code = msg->dwCode;
    if (IsRestOfBurst(code, pt, msg->dwTime)) {
        // The next press starts a click of its own, never a double click.
        m_dwStyle &= ~(ButtonBit(code) == 1 ? DS_LEFTDOWNHOVER : DS_RIGHTDOWNHOVER);
        return;
    }
    if (code == EV_LBUTTONDBLCLK && !(m_dwStyle & DS_LEFTDOWNHOVER))
        code = EV_LBUTTONDOWN;
    else if (code == EV_RBUTTONDBLCLK && !(m_dwStyle & DS_RIGHTDOWNHOVER))
        code = EV_RBUTTONDOWN;
    // The click's own press and release run under its cause.
    const u32 cause = IsRelease(code) ? ReleaseCause(code) : BeginClick(pt, code, msg->dwTime);
    CMsgHeap* queue = m_pDisplay->m_pQueue;
    const u32 outer = queue ? queue->GetCause() : 0;
    if (CWindow* to = m_pCapture ? m_pCapture : target.Get()) {
        if (cause && queue)
            queue->SetCause(cause);
        to->OnMouse(code, pt);
        if (queue)
            queue->SetCause(outer);
        if (!target.Alive())
            return;
    }
    if (code == EV_LBUTTONDOWN)
        m_dwStyle |= DS_LEFTDOWNHOVER;
    else if (code == EV_RBUTTONDOWN)
        m_dwStyle |= DS_RIGHTDOWNHOVER;
    if (cause)
        WatchClick(cause);
}

TPoint CDesktop::ScreenPoint(const TPoint& pt)
{
    TPoint screen{static_cast<i16>(pt.x - m_ptOrigin.x), static_cast<i16>(pt.y - m_ptOrigin.y)};
    if (m_pOSWindow)
        m_pOSWindow->ClientToScreen(&screen);
    return screen;
}

CWindow* CDesktop::WindowAt(const TPoint& pt)
{
    // Where the desktop would send a press there: a modal window takes
    // every press, within it or not.
    if (m_pModal) {
        CWindow* w = m_pModal->WindowFromPoint(pt);
        return w ? w : m_pModal;
    }
    return WindowFromPoint(pt);
}

u32 CDesktop::BeginClick(const TPoint& pt, u32 code, u32 time)
{
    const u32 button = ButtonBit(code);
    if (!kOneActClicks || !button || IsRelease(code))
        return 0;
    TClick* c = ClickOf(m_pDisplay, button);
    if (!c) {
        s_clicks.push_back(TClick{.display = m_pDisplay, .button = button});
        c = &s_clicks.back();
    }
    *c = TClick{.display = m_pDisplay, .button = button, .desktop = this, .lastPress = time, .screen = ScreenPoint(pt)};
    if (++s_dwLastCause == 0)
        ++s_dwLastCause;
    c->cause = s_dwLastCause;
    c->watching = true;
    c->at = pt;
    c->under = WindowAt(pt);
    c->key = c->under ? c->under->ContentAt(pt) : 0;
    if (CMsgHeap* queue = m_pDisplay->m_pQueue)
        queue->SetRunObserver(&CDesktop::WatchClicks);
    return c->cause;
}

u32 CDesktop::ReleaseCause(u32 code)
{
    TClick* c = ClickOf(m_pDisplay, ButtonBit(code));
    if (!c || !c->watching || c->released || c->desktop != this)
        return 0;
    c->released = true;
    // What the pointer's moves changed meanwhile (a window dragged along) is
    // none of the release's doing.
    WatchClick(0);
    return c->watching ? c->cause : 0;
}

namespace {

// The watched press's burst is one act: nothing more is looked for.
void OneAct(TClick* c)
{
    c->oneAct = true;
    c->watching = false;
}

// A look at what lies under a watched press, w being the window there now:
// a change is the click's when seen under its cause, else only the new
// measure.
void LookAtClick(TClick* c, CWindow* w, u32 cause)
{
    const u64 key = w ? w->ContentAt(c->at) : 0;
    if (!c->gone && w == c->under && key == c->key)
        return;
    c->under = w;
    c->key = key;
    c->gone = false;
    if (cause && cause == c->cause)
        OneAct(c);
}

}  // namespace

void CDesktop::ClickActed(u32 cause)
{
    for (TClick& c : s_clicks)
        if (cause && c.watching && c.cause == cause)
            OneAct(&c);
}

void CDesktop::WatchClick(u32 cause)
{
    for (TClick& c : s_clicks)
        if (c.watching && c.desktop == this)
            LookAtClick(&c, WindowAt(c.at), cause);
}

void CDesktop::EndClickWatchBy(u32 time)
{
    // Input is taken before the idle step: input made before the time that
    // a busy program has not taken yet is what it takes first.
    for (TClick& c : s_clicks)
        if (c.desktop == this && time - c.lastPress > PlatGetDoubleClickTime())
            c.watching = false;
}

void CDesktop::WatchClicks(CMsgHeap* queue, u32 cause)
{
    for (TClick& c : s_clicks)
        if (c.watching && c.desktop && c.display && c.display->m_pQueue == queue)
            LookAtClick(&c, c.desktop->WindowAt(c.at), cause);
}

void CDesktop::RunClickMessages(u32 code, const TPoint& pt, u32 time)
{
    // A busy program takes a burst in one pass, before the messages that
    // its first press or release posted would run in that pass (a control
    // that acts on its release tells its dialog by one): the press after is
    // judged by what they do, as when the program takes each event in a
    // pass of its own.
    const TClick* c = ClickOf(m_pDisplay, ButtonBit(code));
    CMsgHeap* queue = m_pDisplay->m_pQueue;
    if (!c || !queue || !c->watching || !NearLastPress(*c, ScreenPoint(pt), time))
        return;
    queue->RunDueOf(c->cause, m_pDisplay->GetTime(), kMsgRunPerPass);
}

bool CDesktop::IsRestOfBurst(u32 code, const TPoint& pt, u32 time)
{
    TClick* c = ClickOf(m_pDisplay, ButtonBit(code));
    if (!c)
        return false;
    if (IsRelease(code)) {
        const bool drop = c->dropUp;
        c->dropUp = false;
        return drop;
    }
    const TPoint screen = ScreenPoint(pt);
    if (!c->oneAct || !NearLastPress(*c, screen, time))
        return false;
    // The next press is measured from this one.
    c->lastPress = time;
    c->screen = screen;
    c->dropUp = true;
    c->watching = false;
    return true;
}

CWindow* CDesktop::GetCapture() { return m_pCapture; }

void CDesktop::SetCapture(CWindow* window)
{
    if (window == m_pCapture)
        return;
    CWindowRef self(this, nullptr);
    m_bMouseChanged = 1;
    CWindow* old = m_pCapture;
    m_pCapture = window;
    if (old) {
        old->OnMouse(MOUSE_CAPTURELOST, m_ptLastMouse);
        if (!self.Alive())
            return;
    }
    if (m_pCapture && m_pHover && m_pHover != m_pCapture) {
        CWindow* hover = m_pHover;
        ClearHover();
        hover->OnMouse(MOUSE_LEAVE, m_ptLastMouse);
        if (!self.Alive())
            return;
    }
    m_pDisplay->SetCapture(m_pCapture ? m_pOSWindow : nullptr);
}

void CDesktop::UpdateMouse(bool force)
{
    if (!m_pOSWindow || (!m_bMouseChanged && !force) || g_bInRedraw)
        return;
    struct Guard {
        Guard() { g_bInRedraw = 1; }
        ~Guard() { g_bInRedraw = 0; }
    } guard;
    CWindowRef self(this, nullptr);
    m_bMouseChanged = 0;
    const TPoint pt = m_ptLastMouse;
    if (!m_bMouseInside) {
        const bool hadCapture = m_pCapture != nullptr;
        if (CWindow* c = m_pCapture) {
            m_pCapture = nullptr;
            c->OnMouse(MOUSE_CAPTURELOST, pt);
            if (!self.Alive())
                return;
        }
        CWindow* hover = m_pHover;
        ClearHover();
        if (!hadCapture && hover)
            hover->OnMouse(MOUSE_LEAVE, pt);
        return;
    }
    CCursor* cursor = nullptr;
    auto decide = [&]() -> CWindow* {
        cursor = m_pOSWindow->GetCursor();
        CWindow* w = GetCursor(pt, &cursor);
        if (m_pCapture && w != m_pCapture) {
            w = nullptr;
            cursor = m_pOSWindow->GetCursor();
        }
        return w;
    };
    CWindowRef target(this, decide());
    if (target.Get() != m_pHover) {
        if (CWindow* old = m_pHover) {
            old->OnMouse(MOUSE_LEAVE, pt);
            if (!self.Alive() || !m_pOSWindow)
                return;
        }
        if (m_bMouseChanged) {
            target.Set(decide());
            m_bMouseChanged = 0;
        }
        if (CWindow* t = target.Get()) {
            t->OnMouse(MOUSE_ENTER, pt);
            if (!self.Alive() || !m_pOSWindow)
                return;
        }
        m_pHover = target.Get();
        m_dwStyle &= ~HOVER_CLICK_BITS;
    }
    if (g_pfnDragCursor)
        g_pfnDragCursor(&cursor);
    m_pOSWindow->SetCursor(cursor);
}

CWindow* CDesktop::GetFocus() { return m_pFocus; }

void CDesktop::SetFocus(CWindow* window)
{
    if (window == m_pFocus)
        return;
    CWindowRef self(this, nullptr);
    m_pRestoreFocus = m_pFocus;
    m_pFocus = window;
    if (m_pRestoreFocus) {
        m_pRestoreFocus->OnKey(KEY_FOCUSLOST, 0, 0);
        if (!self.Alive())
            return;
    }
    if (m_pFocus) {
        m_pFocus->OnKey(KEY_FOCUSGAINED, 0, 0);
        if (!self.Alive())
            return;
    }
    m_pRestoreFocus = m_pFocus;
    if (m_pFocus && m_pOSWindow)
        m_pDisplay->SetFocus(m_pOSWindow);
}

namespace {

// Trims r by the windows in front of the invalidated one, in painting order.
// An edge is moved only when r lies within V's extent across that edge, and
// it stops on V's border row or column, so the dirty area still touches V.
void TrimVisit(CWindow* v, TRect* r, CWindow* invalidated, bool withWindow)
{
    if (!v->IsVisible() || IsRectEmpty(*r))
        return;
    const bool own = v == invalidated;
    const bool covers = !own && !(v->Style() & WS_TRANSPARENT);
    const TRect& b = v->Rect();
    const bool across = r->left >= b.left && r->right <= b.right;
    if (across && covers) {
        if (b.top <= r->top && r->top < b.bottom)
            r->top = b.bottom;
        if (b.top < r->bottom && r->bottom <= b.bottom)
            r->bottom = b.top;
    }
    const bool down = r->top >= b.top && r->bottom <= b.bottom;
    if (down && covers) {
        if (b.left <= r->left && r->left < b.right)
            r->left = b.right;
        if (b.left < r->right && r->right <= b.right)
            r->right = b.left;
    }
    if (((across || down) && !own) || (own && withWindow))
        for (CWindow* c = v->LastChild(); c; c = c->PrevSibling())
            TrimVisit(c, r, invalidated, withWindow);
}

}  // namespace

void CDesktop::AddDirtyRect(const TRect* rect, CWindow* window, bool withWindow)
{
    if (!rect)
        return;
    TRect r = *rect;
    if (window) {
        if (withWindow)
            IntersectRect(&r, r, window->m_rc);
        CWindow* top = window;
        for (CWindow* x = window; x; x = x->m_pParent) {
            if (!x->IsVisible())
                return;
            if (x != window)
                IntersectRect(&r, r, x->m_rc);
            top = x;
        }
        // A window outside this desktop's tree shows nothing.
        if (top != this || IsRectEmpty(r))
            return;
        if (m_dwStyle & DS_TRIMDIRTY) {
            for (CWindow* x = window; x; x = x->m_pParent) {
                if (x == window)
                    TrimVisit(x, &r, window, withWindow);
                for (CWindow* s = x->m_pPrev; s; s = s->m_pPrev)
                    TrimVisit(s, &r, window, withWindow);
            }
        }
    }
    if (IsRectEmpty(r))
        return;
    AddMerged(r);
}

void CDesktop::AddMerged(TRect r)
{
    for (;;) {
        bool merged;
        do {
            merged = false;
            // Apart, their bounding box holds both without overlap: it is
            // never smaller than the sum.
            for (i16 i = 0; (i = FirstOverlap(m_arcDirty, i, m_nDirty, r)) < m_nDirty; ++i) {
                TRect u;
                UnionRect(&u, m_arcDirty[i], r);
                if (Area(u) < Area(m_arcDirty[i]) + Area(r)) {
                    m_arcDirty[i] = m_arcDirty[--m_nDirty];
                    r = u;
                    merged = true;
                    break;
                }
            }
        } while (merged);
        if (m_nDirty < MAX_DIRTY)
            break;
        TRect u;
        UnionRect(&u, m_arcDirty[--m_nDirty], r);
        r = u;
    }
    m_arcDirty[m_nDirty++] = r;
}

namespace {

void RegionWalk(CWindow* w, const TRect& parentClip, TRect* region, i16* n, i16 capacity)
{
    if (!w->IsVisible())
        return;
    TRect clip;
    if (!IntersectRect(&clip, parentClip, w->Rect()))
        return;
    if (w->Style() & WS_NOTPRESENTED) {
        SubtractRects(region, n, capacity, &clip, 1);
    } else {
        TRect opaque[CWindow::MAX_OPAQUE_RECTS];
        i16 k = CWindow::MAX_OPAQUE_RECTS;
        if (w->GetOpaqueRects(opaque, &k) == ERR_NOERR) {
            ClipRectList(opaque, &k, clip);
            AddRectsDisjoint(region, n, capacity, opaque, k);
        }
    }
    for (CWindow* c = w->LastChild(); c; c = c->PrevSibling())
        RegionWalk(c, clip, region, n, capacity);
}

}  // namespace

void CDesktop::UpdateOSRegion(bool force)
{
    if ((!force && !m_bLayoutChanged) || !m_pOSWindow)
        return;
    m_bLayoutChanged = 0;
    TRect region[MAX_REGION];
    i16 n = 0;
    RegionWalk(this, m_rc, region, &n, MAX_REGION);
    OffsetRectList(region, n, static_cast<i16>(-m_ptOrigin.x), static_cast<i16>(-m_ptOrigin.y));
    m_pOSWindow->SetVisibleRects(region, n);
    ++m_dwRegionCount;
    SendMessage(this, MSG_REGIONCHANGED, m_dwRegionCount, 0, 0);
}

void CDesktop::Redraw(u32)
{
#ifdef VARIANT_SETUP
    ASSERT(!m_nDirtyRedraw);
#endif
    if ((m_dwStyle & DS_NOREDRAW) || m_nDirtyRedraw || !m_pOSWindow || !m_nDirty)
        return;
    for (i16 i = 0; i < m_nDirty; ++i)
        m_arcRedraw[i] = m_arcDirty[i];
    m_nDirtyRedraw = m_nDirty;
    m_nDirty = 0;
    if (CDC* dc = m_pOSWindow->GetDC(true)) {
        const TPoint o = m_ptOrigin;
        dc->OffsetOrigin(static_cast<i16>(-o.x), static_cast<i16>(-o.y));
        for (i16 i = 0; i < m_nDirtyRedraw; ++i) {
            PaintRectSplit(dc, &m_arcRedraw[i], this);
            OffsetRect(&m_arcRedraw[i], static_cast<i16>(-o.x), static_cast<i16>(-o.y));
        }
        dc->OffsetOrigin(o.x, o.y);
        if (m_dwStyle & DS_NOPRESENT)
            m_pOSWindow->ReleaseDC(dc, nullptr, 0);
        else
            m_pOSWindow->ReleaseDC(dc, m_arcRedraw, m_nDirtyRedraw);
    } else {
        // Nothing could be drawn: the areas stay dirty for the next pass.
        for (i16 i = 0; i < m_nDirtyRedraw; ++i)
            AddMerged(m_arcRedraw[i]);
    }
    ++m_dwRedrawCount;
    m_nDirtyRedraw = 0;
}

void CDesktop::PaintRectSplit(CDC* dc, const TRect* rect, CWindow* from)
{
    if (!from || IsRectEmpty(*rect))
        return;
    TRect r = *rect;
    CWindow* cur = from;
    for (CWindow* c = cur->m_pFirstChild; c;) {
        TRect in;
        if (c->IsVisible() && IntersectRect(&in, r, c->m_rc) && Area(r) < 2 * Area(in)) {
            // A rectangle wholly inside the child (the usual case of a view
            // and its parts) leaves nothing around it to paint.
            if (!EqualRect(in, r)) {
                TRect parts[4];
                SplitRectAround(r, c->m_rc, &parts[0], &parts[1], &parts[2], &parts[3]);
                for (const TRect& p : parts)
                    PaintRectSplit(dc, &p, cur);
            }
            r = in;
            cur = c;
            c = cur->m_pFirstChild;
            continue;
        }
        c = c->m_pNext;
    }
    PaintRect(dc, &r, cur);
}

namespace {

u32 s_bFrameToggle = 0;

void PaintWindow(CWindow* w, CDC* dc, const TRect& rect)
{
    TRect r;
    if (!w->IsVisible() || !IntersectRect(&r, rect, w->Rect()))
        return;
    dc->SetClipRect(&r);
    w->Draw(dc, &r);
    w->DrawChildren(dc, &r);
    w->DrawOver(dc, &r);
}

}  // namespace

void CDesktop::PaintRect(CDC* dc, const TRect* rect, CWindow* from)
{
    if (!from || IsRectEmpty(*rect))
        return;
    const TRect r = *rect;
    CWindow* start = from;
    while (start && (start->m_dwStyle & WS_TRANSPARENT))
        start = start->m_pParent;
    if (!start) {
        dc->SetClipRect(&r);
        dc->FillRect(&r, 0);
        start = this;
    }
    for (CWindow* x = start; x; x = x->m_pPrev)
        PaintWindow(x, dc, r);
    for (CWindow* a = start->m_pParent; a; a = a->m_pParent) {
        dc->SetClipRect(&r);
        a->DrawOver(dc, &r);
        for (CWindow* x = a->m_pPrev; x; x = x->m_pPrev)
            PaintWindow(x, dc, r);
    }
    if (m_dwStyle & DS_FRAMEPAINT) {
        dc->SetClipRect(&r);
        dc->FrameRect(&r, s_bFrameToggle ? 0xFF : 0, 0xFFFF);
        s_bFrameToggle ^= 1;
    }
}

void CDesktop::MarkColorTree(CWindow* w)
{
    if (w->m_dwStyle & WS_COLORAWARE)
        w->m_dwStyle |= WS_COLORUPDATE;
    for (CWindow* c = w->m_pFirstChild; c; c = c->m_pNext)
        MarkColorTree(c);
}

void CDesktop::MarkColorUpdate() { MarkColorTree(this); }

void CDesktop::OnWindowRemoved(CWindow* window)
{
    if (!window)
        return;
    for (CWindowRef* r = m_pRefs; r; r = r->m_pNextRef)
        if (r->m_pWindow == window)
            r->m_pWindow = nullptr;
    if (window == m_pFocus) {
        m_pFocus = nullptr;
        PostMessage(this, MSG_FOCUSREMOVED, 0, 0, 0);
    }
    if (window == m_pRestoreFocus)
        m_pRestoreFocus = nullptr;
    if (window == m_pCapture) {
        m_pCapture = nullptr;
        m_pDisplay->SetCapture(nullptr);
    }
    if (window == m_pModal) {
        m_pModal = nullptr;
        m_pDisplay->SetModalWindow(nullptr);
    }
    if (window == m_pHover)
        ClearHover();
    for (TClick& c : s_clicks) {
        if (c.under == window) {
            c.under = nullptr;
            c.gone = true;
        }
    }
    m_bMouseChanged = 1;
    m_bLayoutChanged = 1;
}

void CDesktop::SizeChanged()
{
    if (!m_pOSWindow)
        return;
    CWindowRef self(this, nullptr);
    TRect r;
    m_pOSWindow->GetRect(&r, true);
    if (m_dwStyle & DS_KEEPRECT) {
        AddDirtyRect(&m_rc, this, false);
    } else if (m_ptOrigin.x || m_ptOrigin.y || RectWidth(m_rc) != RectWidth(r) ||
               RectHeight(m_rc) != RectHeight(r)) {
        m_ptOrigin = TPoint{0, 0};
        SetRect(&r, false, true);
        // A child's handler may delete or add children: each one is looked
        // up again before it is sent the message.
        std::vector<CWindow*> children;
        for (CWindow* c = m_pFirstChild; c; c = c->m_pNext)
            children.push_back(c);
        for (CWindow* c : children) {
            bool present = false;
            for (CWindow* x = m_pFirstChild; x && !present; x = x->m_pNext)
                present = x == c;
            if (!present)
                continue;
            SendMessage(c, MSG_DESKTOPRESIZED, 0, 0, 0);
            if (!self.Alive())
                return;
        }
        AddDirtyRect(&r, this, false);
    }
    if (!m_pOSWindow)
        return;
    UpdateOSRegion(false);
    Redraw();
}

// ---- CDesktopQueue -------------------------------------------------------------

CDesktopQueue::CDesktopQueue(i16 messages, i16 hooks) : CMsgHeap(static_cast<u32>(messages), hooks) {}

uintptr_t CDesktopQueue::Dispatch(TMessage* msg)
{
    if (msg->wKind != MSGKIND_WINDOW)
        return CMsgHeap::Dispatch(msg);
    CWindow* target = reinterpret_cast<CWindow*>(msg->dwTarget);
    return target ? target->HandleMessage(msg) : 0;
}
