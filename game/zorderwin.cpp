/*
 * Counts how many objects in the current plane view's draw list share each z value and paints the
 * 256 totals as a grid in a separate OS window. Opening builds the OS window, a desktop on it and
 * the grid window, then posts the first refresh message; handling that message recounts, repaints
 * and posts the next one, so the refresh keeps itself going. A close request is turned into a
 * private message, and handling that tears everything down. The global window pointer ties these
 * steps together and is what tells whether the window is open.
 */
#include "game/zorderwin.h"

#include <new>

#include "game/planeview.h"
#include "game/runstate.h"
#include "game/visobj.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "platform/winmsg.h"
#include "sound/mixer.h"
#include "srclib/core/debug.h"
#include "srclib/win/winoswnd.h"

CZOrderUsageWindow* g_pZOrderWindow = nullptr;
i32 g_bZOrderListed = 0;

namespace {

// Posted by a close request of the window's own OS window: the request is
// answered first, the window goes in a later pass of the queue.
constexpr u32 kMsgClose = 0x17020002;
// Visible with a caption; no system menu, as the window has nothing to offer
// there.
constexpr u32 kWindowStyle = WS_SYSVISIBLE | WS_CAPTION;
constexpr u16 kSolid = 0xFFFF;

u32 Pixel(CDC* dc, u8 red, u8 green, u8 blue)
{
    const TColorRec c{.blue = blue, .green = green, .red = red, .reserved = 0};
    u32 pixel = 0;
    dc->MapColor(&c, &pixel);
    return pixel;
}

COSWindow* ZOrderOSWindow()
{
    CDesktop* desktop = g_pZOrderWindow ? g_pZOrderWindow->GetDesktop() : nullptr;
    return desktop ? desktop->GetOSWindow() : nullptr;
}

}  // namespace

CZOrderUsageWindow::CZOrderUsageWindow(CWindow* parent, const TRect* rect, u32 style) : CWindow(parent, rect, style)
{
    Recount();
}

CZOrderUsageWindow::~CZOrderUsageWindow()
{
    if (g_pZOrderWindow == this)
        g_pZOrderWindow = nullptr;
}

// Integer division drops the remainder: a width of 256 gives 16 pixels a cell, 250 gives 15 and
// leaves a 10-pixel strip outside the grid, and a width below 16 gives 0.
i16 CZOrderUsageWindow::CellWidth() const { return static_cast<i16>(RectWidth(Rect()) / CELLS); }
i16 CZOrderUsageWindow::CellHeight() const { return static_cast<i16>(RectHeight(Rect()) / CELLS); }

void CZOrderUsageWindow::Recount()
{
    for (u32& count : m_adwCounters)
        count = 0;
    CVPlaneViewWindow* view = g_pWorld ? KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()) : nullptr;
    const ZBuffer* zbuffer = view ? view->GetZBuffer() : nullptr;
    if (zbuffer) {
        for (const TZNode* n = zbuffer->GetDrawHead(); n; n = n->pNext) {
            // An 8-bit z cannot index outside the 256 counters.
            const u8 z = n->pObj->GetZ();
            ++m_adwCounters[z];
            if (!g_bZOrderListed)
                if (const CVVisualObject* visual = KindCast<CVVisualObject>(n->pObj))
                    TracePrintf("%s  -  %d\n", visual->GetName(), z);
        }
    }
    // Set even when no z-buffer was found, so later counts stay silent either way.
    g_bZOrderListed = 1;
}

uintptr_t CZOrderUsageWindow::HandleMessage(TMessage* msg)
{
    const uintptr_t result = CWindow::HandleMessage(msg);
    if (msg->dwCode == MSG_ZORDERCOUNT) {
        Recount();
        Invalidate(nullptr, false);
        // Each refresh posts just one successor, which keeps a single chain of messages running.
        PostMessage(this, MSG_ZORDERCOUNT, 0, 0, ZORDER_COUNT_MS);
    } else if (msg->dwCode == kMsgClose && g_pZOrderWindow == this) {
        // Closing deletes the desktop and this window with it, so no member may be touched
        // afterwards.
        CloseZOrderWindow();
        return 0;
    }
    return result;
}

void CZOrderUsageWindow::Draw(CDC* dc, const TRect* /*clip*/)
{
    const i16 w = CellWidth(), h = CellHeight();
    const i16 left = Rect().left, top = Rect().top;
    const u32 black = Pixel(dc, 0, 0, 0), green = Pixel(dc, 0, 255, 0), red = Pixel(dc, 255, 0, 0);
    for (int r = 0; r < CELLS; ++r) {
        for (int c = 0; c < CELLS; ++c) {
            // Row-major index: z = 37 is counted in row 2, column 5, since 2 * 16 + 5 = 37.
            const u32 count = m_adwCounters[r * CELLS + c];
            TRect cell;
            SetRectWH(&cell, static_cast<i16>(left + c * w), static_cast<i16>(top + r * h), w, h);
            dc->FillRect(&cell, count == 0 ? black : count == 1 ? green : red);
        }
    }
    const u32 grey = Pixel(dc, 100, 100, 100);
    // Runs to CELLS inclusive, as 16 cells need 17 lines each way; drawn after the fills, which
    // would otherwise cover them.
    for (int k = 0; k <= CELLS; ++k) {
        const i16 y = static_cast<i16>(top + k * h), x = static_cast<i16>(left + k * w);
        dc->Line(left, y, Rect().right, y, grey, kSolid);
        dc->Line(x, top, x, Rect().bottom, grey, kSolid);
    }
    // Besides the initial -1, this rejects a click in the strip left by the division: with
    // 15-pixel cells, x = 245 gives column 16.
    if (m_nSelCol >= 0 && m_nSelCol < CELLS && m_nSelRow >= 0 && m_nSelRow < CELLS) {
        TRect cell;
        SetRectWH(&cell, static_cast<i16>(left + m_nSelCol * w), static_cast<i16>(top + m_nSelRow * h), w, h);
        dc->FrameRect(&cell, Pixel(dc, 0, 0, 255), kSolid);
    }
}

void CZOrderUsageWindow::OnMouse(u32 code, const TPoint& pt)
{
    CWindow::OnMouse(code, pt);
    if (code != EV_LBUTTONDOWN)
        return;
    const i16 w = CellWidth(), h = CellHeight();
    // A window under 16 pixels wide or high has cells of size 0, and the divisions below would
    // divide by zero.
    if (w <= 0 || h <= 0)
        return;
    const i16 col = static_cast<i16>(pt.x / w), row = static_cast<i16>(pt.y / h);
    if (col == m_nSelCol && row == m_nSelRow)
        return;
    m_nSelCol = col;
    m_nSelRow = row;
    Invalidate(nullptr, false);
}

void OpenZOrderWindow()
{
    if (g_pZOrderWindow || !g_pTerminal)
        return;
    COSWindow* os = g_pTerminal->CreateWindow();
    if (!os)
        return;
    // Owned by the main window, it stays in front of it and goes with it.
    uintptr_t mainHandle = 0;
    if (g_pMainWindow)
        g_pMainWindow->GetProperty(OSPROP_HANDLE, &mainHandle);
    os->SetProperty(OSPROP_PARENT, mainHandle);
    os->m_bFullScreen = 0;
    // Placed as the tool's palettes are, off the game's caption and menu and
    // the tool's other windows.
    TRect place = ZORDER_WINDOW_RECT;
    if (g_ToolHooks.pfnPlaceToolWindow)
        g_ToolHooks.pfnPlaceToolWindow(os, &place);
    os->SetPlacement(&place, true);
    os->SetProperty(OSPROP_STYLE, kWindowStyle);
    os->SetBackBuffer(PF_555);
    os->SetTitle(ZORDER_WINDOW_TITLE);
    os->Create();
    CDesktop* desktop = new (std::nothrow) CDesktop(os);
    if (!desktop) {
        g_pTerminal->DestroyWindow(os);
        return;
    }
    constexpr TRect kGrid{0, 0, 255, 255};
    g_pZOrderWindow = new (std::nothrow) CZOrderUsageWindow(desktop, &kGrid, WS_VISIBLE);
    if (!g_pZOrderWindow) {
        // An empty window would stay on the screen with nothing to close it.
        delete desktop;
        g_pTerminal->DestroyWindow(os);
        return;
    }
    // Starts the refresh chain; without this first message only the constructor's count would be
    // shown.
    g_pZOrderWindow->PostMessage(g_pZOrderWindow, MSG_ZORDERCOUNT, 0, 0, ZORDER_COUNT_MS);
    // Placed again now that the style is known, so the drawing area is the
    // grid's size whatever the caption takes.
    os->SetPlacement(&place, true);
    desktop->SetRect(&kGrid, false, false);
    desktop->UpdateOSRegion(false);
    desktop->Redraw();
    os->Create();
}

void CloseZOrderWindow()
{
    if (!g_pZOrderWindow)
        return;
    CDesktop* desktop = g_pZOrderWindow->GetDesktop();
    // Must be fetched before the global is cleared, because the lookup goes through it.
    COSWindow* os = ZOrderOSWindow();
    // Cleared ahead of the delete, so a nested call to this function during teardown returns at
    // once.
    g_pZOrderWindow = nullptr;
    delete desktop;
    if (os && os->m_pTerminal)
        os->m_pTerminal->DestroyWindow(os);
}

bool TakeZOrderCloseRequest(const TMessage* msg)
{
    COSWindow* os = ZOrderOSWindow();
    // A non-null os also proves that g_pZOrderWindow is set, which the post below relies on.
    if (!msg || msg->dwCode != EV_CLOSE || !os || msg->dwSender != reinterpret_cast<uintptr_t>(os))
        return false;
    g_pZOrderWindow->PostMessage(g_pZOrderWindow, kMsgClose, 0, 0, 0);
    return true;
}
