// The memory window, which only the game's library has.
#include <cstdio>

#include "srclib/core/memalloc.h"
#include "srclib/win/debugwnd.h"

// ---- The memory window ----------------------------------------------------------------

TPoint g_ptMemWindowPos{0, 0};

namespace {

// Pairs a label with the address of a live counter, so a row shows the value at the moment its
// text is made. A blank row has null in both fields.
struct Row {
    const char* label;
    const u32* value;
};

// Rows 0, 5, 10, 15 and 19 stay empty.
const Row kRows[CMemWindow::ROWS] = {
    {nullptr, nullptr},
    {" Mem Used: ", &g_dwMemUsed},
    {" Handle Mem Used: ", &g_dwHandleMemUsed},
    {" Ptr Mem Used: ", &g_dwPtrMemUsed},
    {" New Mem Used: ", &g_dwNewMemUsed},
    {nullptr, nullptr},
    {" Max Mem Used: ", &g_dwMaxMemUsed},
    {" Max Handle Mem Used: ", &g_dwMaxHandleMemUsed},
    {" Max Ptr Mem Used: ", &g_dwMaxPtrMemUsed},
    {" Max New Mem Used: ", &g_dwMaxNewMemUsed},
    {nullptr, nullptr},
    {" Mem Limit: ", &g_dwMemLimit},
    {" Handle Mem Limit: ", &g_dwHandleMemLimit},
    {" Ptr Mem Limit: ", &g_dwPtrMemLimit},
    {" New Mem Limit: ", &g_dwNewMemLimit},
    {nullptr, nullptr},
    {" HLocked Mem: ", &g_dwHLockedMem},
    {" Max HLocked Mem: ", &g_dwMaxHLockedMem},
    {" HLocked Mem Limit: ", &g_dwHLockedMemLimit},
    {nullptr, nullptr},
};

}  // namespace

// Gives an empty text for a blank row or a row outside 0 to 19. A counter of 1048576 in row 1
// gives " Mem Used: 1048576", cut to fit if the buffer is shorter.
void CMemWindow::RowText(int row, char* buffer, size_t size)
{
    if (!buffer || !size)
        return;
    buffer[0] = 0;
    if (row < 0 || row >= ROWS || !kRows[row].label)
        return;
    std::snprintf(buffer, size, "%s%d", kRows[row].label, static_cast<int>(static_cast<i32>(*kRows[row].value)));
}

CMemWindow::CMemWindow(CWindow* parent, CFont* font) : CWindow(parent, nullptr, WS_VISIBLE), m_pFont(font)
{
    // Each axis is checked by itself: a saved (700, 50) opens at (0, 50).
    if (g_ptMemWindowPos.x < 0 || g_ptMemWindowPos.x > 638)
        g_ptMemWindowPos.x = 0;
    if (g_ptMemWindowPos.y < 0 || g_ptMemWindowPos.y > 478)
        g_ptMemWindowPos.y = 0;
    const i16 w = font ? font->GetTextWidth(" Max Handle Mem Used: 00000000 ", -1) : 0;
    const i16 h = font ? font->GetHeight() : 0;
    const TRect r{g_ptMemWindowPos.x, g_ptMemWindowPos.y, static_cast<i16>(g_ptMemWindowPos.x + w),
                  static_cast<i16>(g_ptMemWindowPos.y + ROWS * h)};
    // Nothing is invalidated here; the tick posted next, with no delay, asks for the first picture
    // at this size.
    SetRect(&r, false, false);
    PostMessage(this, MSG_MEMWINDOWTICK, 0, 0, 0);
}

void CMemWindow::Draw(CDC* dc, const TRect* clip)
{
    u32 black, white;
    BlackWhite(dc, &black, &white);
    dc->FillRect(clip, white);
    dc->FrameRect(&Rect(), black, 0xFFFF);
    if (!m_pFont)
        return;
    for (int k = 0; k < ROWS; ++k) {
        char text[64];
        RowText(k, text, sizeof text);
        if (text[0])
            m_pFont->DrawGlyphs(dc, Rect().left, static_cast<i16>(Rect().top + k * m_pFont->GetHeight()), text, -1,
                                &black, 1);
    }
}

// Each tick posts its successor, so one post from the constructor keeps the chain going until the
// window's destructor cancels what is queued for it.
uintptr_t CMemWindow::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_MEMWINDOWTICK) {
        PostMessage(this, MSG_MEMWINDOWTICK, 0, 0, 500);
        // Relinking under the same parent leaves the desktop's capture in place, so a tick does
        // not break off a drag.
        if (CWindow* parent = GetParent())
            parent->BringChildToFront(this, true);
        Invalidate(nullptr, true);
    }
    return 0;
}

void CMemWindow::OnMouse(u32 code, const TPoint& pt)
{
    CDesktop* d = GetDesktop();
    if (!d)
        return;
    switch (code) {
    case EV_LBUTTONDOWN:
        // The grab point is kept relative to the window's corner: a press at (110, 60) on a window
        // at (100, 50) stores (10, 10).
        m_ptGrab = pt;
        DesktopToClient(&m_ptGrab);
        d->SetCapture(this);
        break;
    case EV_LBUTTONUP: d->SetCapture(nullptr); break;
    case EV_MOUSEMOVE:
        if (d->GetCapture() == this) {
            TPoint p = pt;
            DesktopToClient(&p);
            TRect r = Rect();
            // With that grab, a move to (130, 65) gives p = (30, 15), so the window shifts by (20,
            // 5) to (120, 55) and the grabbed spot is under the pointer again.
            OffsetRect(&r, static_cast<i16>(p.x - m_ptGrab.x), static_cast<i16>(p.y - m_ptGrab.y));
            g_ptMemWindowPos = {r.left, r.top};
            SetRect(&r, true, false);
        }
        break;
    default: break;
    }
}

// Answers for any point itself, without asking children as the base method does.
CDDServer* CMemWindow::GetDragSource(const TPoint&) { return this; }
