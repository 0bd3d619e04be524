#include "srclib/win/oswnd.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "srclib/gfx/memdc.h"

u32 g_dwEventSeq = 0;

namespace {

// Fills an engine event the way both the display and its windows send them.
void FillEvent(TMessage* m, u16 kind, uintptr_t target, u16 cls, uintptr_t sender, u32 code, uintptr_t p1,
               uintptr_t p2, u32 now)
{
    m->wKind = kind;
    m->dwTarget = target;
    m->wClass = cls;
    m->dwSender = sender;
    m->dwCode = code;
    m->dwParam1 = p1;
    m->dwParam2 = p2;
    m->dwSeq = ++g_dwEventSeq;
    m->dwTime = now;
    m->dwDueTime = now;
}

uintptr_t Id(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Copies n entries; the destination drops its lookup tables where a colour
// changes.
ERR CopyPaletteEntries(CPalette* dst, u32 firstDst, CPalette* src, u32 firstSrc, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        TColorRec c;
        if (ERR err = src->GetEntry(firstSrc + i, &c))
            return err;
        if (ERR err = dst->SetEntry(firstDst + i, &c))
            return err;
    }
    return ERR_NOERR;
}

// A screen that has no palette to give shows black until one is set; the
// entries it could not fill say so instead of holding whatever memory held.
void ClearPaletteEntries(CPalette* palette)
{
    const TColorRec black{0, 0, 0, 0};
    for (u32 i = 0; i < palette->GetCount(); ++i)
        palette->SetEntry(i, &black);
}

}  // namespace

// ---- COSTerminal -------------------------------------------------------------

COSTerminal::COSTerminal(CMsgHeap* queue) : m_pQueue(queue) {}

COSTerminal::~COSTerminal()
{
    while (m_pFirstWindow)
        COSTerminal::DestroyWindow(m_pFirstWindow);
    if (m_pQueue)
        m_pQueue->CancelTarget(Id(this));
}

int COSTerminal::Pump()
{
    // An idle handler may destroy OS windows, its own or others: the list is
    // walked again from the head after every event, taking the first window
    // not yet served in this pass.
    const u32 pass = ++m_dwIdlePass;
    for (;;) {
        COSWindow* w = m_pFirstWindow;
        while (w && w->m_dwIdlePass == pass)
            w = w->m_pNext;
        if (!w)
            break;
        w->m_dwIdlePass = pass;
        w->Idle();
    }
    if (m_pQueue)
        m_pQueue->RunDue(GetTime(), kMsgRunPerPass);
    return 1;
}

uintptr_t COSTerminal::SendEvent(u32 code, uintptr_t param1, uintptr_t param2, TMessage* out)
{
    TMessage local;
    TMessage* m = out ? out : &local;
    FillEvent(m, m_wEventKind, m_dwEventTarget, MSGCLASS_DISPLAY, Id(this), code, param1, param2, GetTime());
    if (out || !m_pQueue)
        return 0;
    return m_pQueue->Process(m);
}

void COSTerminal::Quit() {}

COSWindow* COSTerminal::CreateWindow() { return nullptr; }

void COSTerminal::DestroyWindow(COSWindow* window)
{
    if (!window)
        return;
    for (COSWindow** link = &m_pFirstWindow; *link; link = &(*link)->m_pNext) {
        if (*link != window)
            continue;
        *link = window->m_pNext;
        window->m_pNext = nullptr;
        if (m_pModalWindow == window)
            m_pModalWindow = nullptr;
        delete window;
        return;
    }
}

COSWindow* COSTerminal::WindowAtPoint(const TPoint*) { return nullptr; }
COSWindow* COSTerminal::WindowUnderCursor(TPoint*) { return nullptr; }
void COSTerminal::ShowCursor() {}
void COSTerminal::HideCursor() {}
void COSTerminal::SetCapture(COSWindow*) {}
CCursor* COSTerminal::GetCursor() { return nullptr; }
void COSTerminal::SetCursor(CCursor*) {}
void COSTerminal::SetModalWindow(COSWindow*) {}
bool COSTerminal::GetKeyState(u32) { return false; }
COSWindow* COSTerminal::GetFocus() { return nullptr; }
void COSTerminal::SetFocus(COSWindow*) {}
i16 COSTerminal::GetDisplayMode() { return 0; }
bool COSTerminal::SetDisplayMode(i16) { return false; }
i16 COSTerminal::NextDisplayMode(i16) { return 0; }
bool COSTerminal::GetDisplayModeInfo(i16, i16*, i16*, i16*) { return false; }
u32 COSTerminal::GetTime() { return 0; }
void COSTerminal::Control(u32, uintptr_t) {}
void COSTerminal::Reserved(uintptr_t, uintptr_t) {}

i16 FindOSDisplayMode(COSTerminal* display, i16 width, i16 height, i16 format)
{
    i16 found = -1;
    for (i16 mode = display->NextDisplayMode(0); mode; mode = display->NextDisplayMode(mode)) {
        i16 w = 0, h = 0, f = 0;
        if (!display->GetDisplayModeInfo(mode, &w, &h, &f))
            continue;
        if (w < width || h < height || f != format)
            continue;
        if (found == -1 || (w == width && h == height))
            found = mode;
    }
    return found;
}

// ---- COSWindow ---------------------------------------------------------------

COSWindow::COSWindow(COSTerminal* terminal) : m_pTerminal(terminal), m_dwCreateTime(terminal->GetTime())
{
    m_pNext = terminal->m_pFirstWindow;
    terminal->m_pFirstWindow = this;
}

COSWindow::~COSWindow()
{
    if (CMsgHeap* q = m_pTerminal->m_pQueue) {
        q->CancelTarget(Id(this));
        TMessage m;
        COSWindow::SendEvent(EV_DELETED, 0, 0, &m);
        q->Process(&m);
    }
    delete m_pBackBuffer;
    m_pBackBuffer = nullptr;
    delete[] m_pVisibleRects;
    m_pVisibleRects = nullptr;
}

void COSWindow::Idle()
{
    if (m_pTerminal->m_pQueue)
        SendEvent(EV_IDLE, 0, 0);
}

uintptr_t COSWindow::SendEvent(u32 code, uintptr_t param1, uintptr_t param2, TMessage* out)
{
    TMessage local;
    TMessage* m = out ? out : &local;
    FillEvent(m, m_wEventKind, m_dwEventTarget, MSGCLASS_OSWINDOW, Id(this), code, param1, param2,
              m_pTerminal->GetTime());
    CMsgHeap* q = m_pTerminal->m_pQueue;
    if (out || !q)
        return 0;
    return q->Process(m);
}

ERR COSWindow::SetBackBuffer(i16 format)
{
    if (format == -1) {
        i16 w = 0, h = 0, f = 0;
        if (!m_pTerminal->GetDisplayModeInfo(m_pTerminal->GetDisplayMode(), &w, &h, &f) || f == 0)
            return BADPARAMS;  // the display cannot say its format
        format = f;
    }
    if (format == 0) {
        delete m_pBackBuffer;
        m_pBackBuffer = nullptr;
        return ERR_NOERR;
    }
    if (!m_pBackBuffer) {
        m_pBackBuffer = new (std::nothrow) CBitmap;
        if (!m_pBackBuffer)
            return ALLOCFAIL;
    }
    i16 w = RectWidth(m_rcDrawing), h = RectHeight(m_rcDrawing);
    if (w <= 0 || h <= 0)
        w = h = 1;
    CBitmap* bb = m_pBackBuffer;
    if (bb->GetWidth() == w && bb->GetHeight() == h && bb->GetFormat() == format)
        return ERR_NOERR;
    CPalette* aside = bb->m_pPalette;
    bb->m_pPalette = nullptr;
    ERR err = bb->Create(w, h, format, nullptr, BL_FORWARD, 0);
    if (!err && format == PF_8) {
        if (!aside) {
            aside = new (std::nothrow) CPalette;
            if (!aside)
                err = ALLOCFAIL;
            else if (GetPalette(aside) != ERR_NOERR)
                ClearPaletteEntries(aside);
        }
        if (!err) {
            bb->m_pPalette = aside;
            aside = nullptr;
        }
    }
    delete aside;
    if (err) {
        delete m_pBackBuffer;
        m_pBackBuffer = nullptr;
    }
    return err;
}

ERR COSWindow::Create() { return ERR_NOERR; }

ERR COSWindow::Destroy()
{
    delete m_pBackBuffer;
    m_pBackBuffer = nullptr;
    SendEvent(EV_DESTROYED, 0, 0);
    return ERR_NOERR;
}

void COSWindow::ScreenToClient(TPoint* pt)
{
    pt->x = static_cast<i16>(pt->x - m_rcDrawing.left);
    pt->y = static_cast<i16>(pt->y - m_rcDrawing.top);
}

void COSWindow::ClientToScreen(TPoint* pt)
{
    pt->x = static_cast<i16>(pt->x + m_rcDrawing.left);
    pt->y = static_cast<i16>(pt->y + m_rcDrawing.top);
}

ERR StoreWindowTitle(char* title, size_t titleSize, const char* text)
{
    if (!text || !titleSize)
        return ERR_UNKNOWN;
    const size_t n = std::strlen(text);
    const size_t keep = n < titleSize ? n : titleSize - 1;
    std::memcpy(title, text, keep);
    title[keep] = 0;
    return keep == n ? ERR_NOERR : BUFFERTOOSMALL;
}

ERR ReadWindowTitle(const char* title, char* buffer, u32 size)
{
    if (!buffer || !size)
        return ERR_UNKNOWN;
    return StoreWindowTitle(buffer, size, title);
}

ERR COSWindow::GetTitle(char*, u32) { return ERR_NOERR; }
ERR COSWindow::SetTitle(const char*) { return ERR_NOERR; }

TRect* COSWindow::GetRect(TRect* out, bool drawingArea)
{
    if (drawingArea)
        return SetRect(out, 0, 0, static_cast<i16>(RectWidth(m_rcDrawing) - 1),
                       static_cast<i16>(RectHeight(m_rcDrawing) - 1));
    *out = m_rcWindow;
    return out;
}

ERR COSWindow::SetPlacement(const TRect* rect, bool drawingArea)
{
    if (!drawingArea) {
        m_rcWindow = *rect;
        return ERR_NOERR;
    }
    const TRect old = m_rcDrawing;
    m_rcDrawing = *rect;
    ERR err = ERR_NOERR;
    if (m_pBackBuffer)
        err = SetBackBuffer(m_pBackBuffer->GetFormat());
    TMessage m;
    SendEvent(EV_PLACEMENT, 0, 0, &m);
    if (!EqualRect(old, m_rcDrawing) && m_pTerminal->m_pQueue)
        m_pTerminal->m_pQueue->Process(&m);
    return err;
}

void COSWindow::SetPos(COSWindow*, u32) {}
ERR COSWindow::SetScrollRange(i16, i16) { return ERR_NOTIMPLEMENTED; }
ERR COSWindow::SetScrollPos(i16, i16) { return ERR_NOTIMPLEMENTED; }

CDC* COSWindow::GetDC(bool backBuffer)
{
    if (!backBuffer || !m_pBackBuffer)
        return nullptr;
    if (!m_pBackBuffer->m_hBits) {
        m_pBackBuffer->m_hBits = HAlloc(m_pBackBuffer->m_dwSize);
        if (!m_pBackBuffer->m_hBits)
            return nullptr;
    }
    m_dwBackDCStart = m_pTerminal->GetTime();
    return new (std::nothrow) CMemoryDC(m_pBackBuffer);
}

void COSWindow::CopyPieces(CDC* screen, const TRect* pieces, i16 count)
{
    for (i16 i = 0; i < count; ++i) {
        const TRect& r = pieces[i];
        screen->DrawBitmap(m_pBackBuffer, r.left, r.top, RectWidth(r), RectHeight(r), r.left, r.top, NO_TRANSPARENT,
                           TColorMap::None());
    }
}

void COSWindow::PresentPieces(CDC* screen, TRect* pieces, i16 count)
{
    TRect bands[MAX_VISIBLE_RECTS];
    i16 n = MAX_VISIBLE_RECTS;
    if (RectListToBands(pieces, count, bands, &n) != ERR_NOERR)
        CopyPieces(screen, pieces, count);
    else
        CopyPieces(screen, bands, n);
}

namespace {

// Whether a and b overlap or lie side by side (corners touching included).
bool Touch(const TRect& a, const TRect& b)
{
    return a.left <= b.right + 1 && b.left <= a.right + 1 && a.top <= b.bottom + 1 && b.top <= a.bottom + 1;
}

}  // namespace

void COSWindow::PresentGroups(CDC* screen, const TRect* rects, i16 count)
{
    // Rectangles that overlap or touch form a group (each labelled by the
    // first of its group), and a group goes out as the bands of its union:
    // the strips a moved window leaves beside its new place join the rows
    // of that place, so no strip a few pixels wide is copied row by row on
    // its own, and overlaps are copied once. Groups apart are not cut at one
    // another's edges. The pixels are those of copying each rectangle.
    i16 group[kMaxGrouped];
    for (i16 i = 0; i < count; ++i) {
        group[i] = i;
        if (IsRectEmpty(rects[i]))
            continue;
        for (i16 j = 0; j < i; ++j) {
            if (IsRectEmpty(rects[j]) || group[j] == group[i] || !Touch(rects[i], rects[j]))
                continue;
            // Joining two groups: the later label gives way everywhere.
            const i16 from = group[i] > group[j] ? group[i] : group[j], to = group[i] < group[j] ? group[i] : group[j];
            for (i16 k = 0; k <= i; ++k)
                if (group[k] == from)
                    group[k] = to;
        }
    }
    TRect pieces[MAX_VISIBLE_RECTS];
    i16 n = 0;
    for (i16 g = 0; g < count; ++g) {
        if (group[g] != g || IsRectEmpty(rects[g]))
            continue;
        TRect members[kMaxGrouped];
        i16 k = 0;
        for (i16 i = g; i < count; ++i)
            if (group[i] == g && !IsRectEmpty(rects[i]))
                members[k++] = rects[i];
        TRect bands[MAX_VISIBLE_RECTS];
        i16 made = MAX_VISIBLE_RECTS;
        if (k == 1) {
            bands[0] = members[0];
            made = 1;
        } else if (RectListToBands(members, k, bands, &made) != ERR_NOERR) {
            // Too many bands: the group's rectangles cut one another instead.
            made = 0;
            for (i16 i = 0; i < k; ++i)
                if (AddRectsDisjoint(bands, &made, MAX_VISIBLE_RECTS, &members[i], 1) != ERR_NOERR) {
                    CopyPieces(screen, bands, made);
                    made = 0;
                    AddRectsDisjoint(bands, &made, MAX_VISIBLE_RECTS, &members[i], 1);
                }
        }
        if (n + made > MAX_VISIBLE_RECTS) {
            CopyPieces(screen, pieces, n);
            n = 0;
        }
        for (i16 i = 0; i < made; ++i)
            pieces[n++] = bands[i];
    }
    CopyPieces(screen, pieces, n);
}

void COSWindow::ReleaseDC(CDC* dc, const TRect* rects, i16 count)
{
    if (!dc)
        return;
    CBitmap* bitmap = dc->GetBitmap();
    delete dc;
    if (!bitmap || bitmap != m_pBackBuffer)
        return;
    m_dwDrawTime += m_pTerminal->GetTime() - m_dwBackDCStart;
    if (CDC* screen = GetDC(false)) {
        if (!m_pVisibleRects && count <= kMaxGrouped) {
            PresentGroups(screen, rects, count);
        } else if (!m_pVisibleRects) {
            // Overlaps are copied once: each rectangle is cut by those
            // before it and the rest stays whole, so rectangles apart (the
            // common frame of things moving here and there) go as they are.
            // Bands across the whole list would cut every rectangle at the
            // edges of all the others beside it, and each piece costs a
            // copy of its own. The pixels are those of copying each.
            TRect pieces[MAX_VISIBLE_RECTS];
            i16 n = 0;
            for (i16 i = 0; i < count; ++i) {
                const i16 before = n;
                if (AddRectsDisjoint(pieces, &n, MAX_VISIBLE_RECTS, &rects[i], 1) == ERR_NOERR)
                    continue;
                // Full: what is gathered goes out, and the rectangle starts
                // the next list.
                CopyPieces(screen, pieces, before);
                n = 0;
                AddRectsDisjoint(pieces, &n, MAX_VISIBLE_RECTS, &rects[i], 1);
            }
            CopyPieces(screen, pieces, n);
        } else {
            // The visible parts of all rectangles are gathered into one list
            // so that overlaps are copied once; when the next rectangle's
            // parts would not fit, what is gathered goes out first. Every
            // rectangle is presented, however many there are.
            TRect pieces[MAX_VISIBLE_RECTS];
            i16 n = 0;
            for (i16 i = 0; i < count; ++i) {
                TRect parts[MAX_VISIBLE_RECTS];
                i16 k = m_nVisibleRects;
                for (i16 j = 0; j < k; ++j)
                    parts[j] = m_pVisibleRects[j];
                ClipRectList(parts, &k, rects[i]);
                if (n + k > MAX_VISIBLE_RECTS) {
                    PresentPieces(screen, pieces, n);
                    n = 0;
                }
                for (i16 j = 0; j < k; ++j)
                    pieces[n++] = parts[j];
            }
            if (n)
                PresentPieces(screen, pieces, n);
        }
        ReleaseDC(screen, nullptr, 0);
    }
    // The screen context may have been the back buffer's last user.
    if (m_bReleaseBits && m_pBackBuffer && m_pBackBuffer->m_hBits) {
        HFree(m_pBackBuffer->m_hBits);
        m_pBackBuffer->m_hBits = 0;
    }
}

ERR COSWindow::SetVisibleRects(TRect* rects, i16 count)
{
    delete[] m_pVisibleRects;
    m_pVisibleRects = nullptr;
    m_nVisibleRects = 0;
    if (count <= 0)
        return ERR_NOERR;
    TRect bands[MAX_VISIBLE_RECTS];
    i16 n = MAX_VISIBLE_RECTS;
    if (ERR err = RectListToBands(rects, count, bands, &n))
        return err;
    if (n == 0)
        return ERR_NOERR;
    TRect whole;
    GetRect(&whole, true);
    if (n == 1 && EqualRect(bands[0], whole))
        return ERR_NOERR;
    m_pVisibleRects = new (std::nothrow) TRect[n];
    if (!m_pVisibleRects)
        return ALLOCFAIL;
    for (i16 i = 0; i < n; ++i)
        m_pVisibleRects[i] = bands[i];
    m_nVisibleRects = n;
    return ERR_NOERR;
}

ERR COSWindow::SetPalette(CPalette* palette, u32 firstDst, u32 firstSrc, i32 count)
{
    if (!palette || !m_pBackBuffer || !m_pBackBuffer->m_pPalette)
        return ERR_NOERR;
    CPalette* dst = m_pBackBuffer->m_pPalette;
    const u32 dn = dst->GetCount(), sn = palette->GetCount();
    if (firstDst >= dn || firstSrc >= sn)
        return BADPARAMS;
    u32 n = count < 0 ? 0xFFFFFFFFu : static_cast<u32>(count);
    if (n > dn - firstDst)
        n = dn - firstDst;
    if (n > sn - firstSrc)
        n = sn - firstSrc;
    ERR err = CopyPaletteEntries(dst, firstDst, palette, firstSrc, n);
    if (err)
        return err;
    SendEvent(EV_PALETTECHANGED, 0, 0);
    return ERR_NOERR;
}

ERR COSWindow::GetPalette(CPalette* palette)
{
    if (!palette || !m_pBackBuffer || !m_pBackBuffer->m_pPalette)
        return ERR_NOERR;
    CPalette* src = m_pBackBuffer->m_pPalette;
    if (ERR err = palette->SetSize(src->GetCount()))
        return err;
    return CopyPaletteEntries(palette, 0, src, 0, src->GetCount());
}

bool COSWindow::GetMousePos(TPoint* pt)
{
    COSWindow* under = m_pTerminal->WindowUnderCursor(pt);
    ScreenToClient(pt);
    return under == this;
}

bool COSWindow::ShowCursor(u32) { return false; }
bool COSWindow::HideCursor(u32) { return false; }
CCursor* COSWindow::GetCursor() { return nullptr; }
void COSWindow::SetCursor(CCursor*) {}
ERR COSWindow::SetProperty(u32, uintptr_t) { return ERR_NOERR; }
ERR COSWindow::GetProperty(u32, uintptr_t*) { return ERR_NOERR; }
