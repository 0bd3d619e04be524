/*
 * Plays the part of the operating system's display for windows under test. CMemTerminal::Pump
 * takes queued input, Deliver turns it into events for the window it names, and the base class's
 * pump then does the rest of the pass. Painting runs the other way: Repaint sends the paint event,
 * draws the back buffer through a ScreenDC onto the window's screen bitmap, and ReleaseDC counts
 * the presentation and records a frame. An event's receiver may destroy windows, so code that goes
 * on after SendEvent first asks HasWindow. MemDesktop puts a queue, display, window and desktop
 * together in the order a test needs.
 */
#include "support/memterm.h"

#include <cstring>
#include <new>

#include "platform/automation.h"
#include "platform/clock.h"
#include "srclib/gfx/memdc.h"
#include "srclib/win/wheel.h"

namespace testsupport {

namespace {

constexpr u32 VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;

// The unshifted character of a key on a US keyboard; 0 for keys without one.
u16 KeyChar(u32 vk)
{
    // The virtual key codes of digits and letters equal their ASCII codes, so the A key gives 'A'
    // (0x41), not 'a'.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return static_cast<u16>(vk);
    // The number pad's digits: 0x65 gives '5'.
    if (vk >= 0x60 && vk <= 0x69)
        return static_cast<u16>('0' + vk - 0x60);
    switch (vk) {
    case 0x08: return 0x08;  // Backspace
    case 0x09: return 0x09;  // Tab
    case 0x0D: return 0x0D;  // Enter
    case 0x1B: return 0x1B;  // Esc
    case 0x20: return ' ';
    case 0x6A: return '*';
    case 0x6B: return '+';
    case 0x6D: return '-';
    case 0x6E: return '.';
    case 0x6F: return '/';
    case 0xBA: return ';';
    case 0xBB: return '=';
    case 0xBC: return ',';
    case 0xBD: return '-';
    case 0xBE: return '.';
    case 0xBF: return '/';
    case 0xC0: return '`';
    case 0xDB: return '[';
    case 0xDC: return '\\';
    case 0xDD: return ']';
    case 0xDE: return '\'';
    default: return 0;
    }
}

// MouseLeave is left out because it carries no position; Deliver deals with it before asking here.
bool IsPointer(MemInputKind k)
{
    switch (k) {
    case MemInputKind::MouseMove:
    case MemInputKind::LeftDown:
    case MemInputKind::LeftUp:
    case MemInputKind::LeftDoubleClick:
    case MemInputKind::RightDown:
    case MemInputKind::RightUp:
    case MemInputKind::RightDoubleClick:
    case MemInputKind::WheelUp:
    case MemInputKind::WheelDown: return true;
    default: return false;
    }
}

// Meant for kinds that IsPointer accepts: of those, MouseMove alone falls to the default.
u32 PointerCode(MemInputKind k)
{
    switch (k) {
    case MemInputKind::LeftDown: return EV_LBUTTONDOWN;
    case MemInputKind::LeftUp: return EV_LBUTTONUP;
    case MemInputKind::LeftDoubleClick: return EV_LBUTTONDBLCLK;
    case MemInputKind::RightDown: return EV_RBUTTONDOWN;
    case MemInputKind::RightUp: return EV_RBUTTONUP;
    case MemInputKind::RightDoubleClick: return EV_RBUTTONDBLCLK;
    case MemInputKind::WheelUp: return EV_WHEELUP;
    case MemInputKind::WheelDown: return EV_WHEELDOWN;
    default: return EV_MOUSEMOVE;
    }
}

}  // namespace

// ---- CMemTerminal ------------------------------------------------------------

CMemTerminal::CMemTerminal(CMsgHeap* queue) : COSTerminal(queue), m_modes{{640, 480, PF_8}} {}

CMemTerminal::~CMemTerminal()
{
    // Windows are destroyed here, while this class still answers for them.
    while (m_pFirstWindow)
        DestroyWindow(m_pFirstWindow);
}

u32 CMemTerminal::GetTime()
{
    if (m_onGetTime)
        m_onGetTime();
    return PlatTickCount();
}

// Returns 0 when a quit was asked for, either before the call or by a receiver of the input. The
// flag is cleared on the way out, so one Quit ends one call, and input behind it stays queued for
// the next. Input pushed while another is delivered still goes out in the same pass.
int CMemTerminal::Pump()
{
    if (m_bQuit) {
        m_bQuit = false;
        return 0;
    }
    while (!m_input.empty()) {
        // Copied and taken off before delivery: a receiver may pump again, and would otherwise
        // meet the same input a second time.
        const MemInput input = m_input.front();
        m_input.pop_front();
        Deliver(input);
        if (m_bQuit) {
            m_bQuit = false;
            return 0;
        }
    }
    return COSTerminal::Pump();
}

void CMemTerminal::Quit() { m_bQuit = true; }

// Numbers count up from 1 and are not used again, so the number of a window that is gone does not
// find a later one, and 0 stays free to mean the oldest.
COSWindow* CMemTerminal::CreateWindow() { return new (std::nothrow) CMemOSWindow(this, ++m_nWindowsMade); }

// Compares addresses without looking into the window, so it may be asked about a pointer whose
// window has already been deleted.
bool CMemTerminal::HasWindow(const COSWindow* window) const
{
    for (COSWindow* w = m_pFirstWindow; w; w = w->m_pNext)
        if (w == window)
            return true;
    return false;
}

// With windows 3, 2, 1 in the list, 0 gives window 1, and window 2 once that is gone. The cast
// relies on CreateWindow making each window of this display.
CMemOSWindow* CMemTerminal::FindWindow(int number)
{
    CMemOSWindow* oldest = nullptr;
    for (COSWindow* w = m_pFirstWindow; w; w = w->m_pNext) {
        auto* m = static_cast<CMemOSWindow*>(w);
        if (number && m->m_nNumber == number)
            return m;
        oldest = m;  // the list is newest first
    }
    return number ? nullptr : oldest;
}

// Right and bottom are the last pixels inside: 640 x 480 gives 0, 0, 639, 479. That size also
// stands in when the current mode number is not in the list, since GetDisplayModeInfo then leaves
// its outputs alone.
TRect CMemTerminal::ScreenRect()
{
    i16 w = 640, h = 480, f = 0;
    GetDisplayModeInfo(m_nMode, &w, &h, &f);
    TRect r;
    SetRect(&r, 0, 0, static_cast<i16>(w - 1), static_cast<i16>(h - 1));
    return r;
}

COSWindow* CMemTerminal::WindowAtPoint(const TPoint* screen)
{
    // Newest first, so where windows overlap the one made last is found.
    for (COSWindow* w = m_pFirstWindow; w; w = w->m_pNext)
        if (static_cast<CMemOSWindow*>(w)->m_bCreated && PtInRect(w->m_rcWindow, *screen))
            return w;
    return nullptr;
}

COSWindow* CMemTerminal::WindowUnderCursor(TPoint* pt)
{
    *pt = m_ptPointer;
    // The number must be tested first, because FindWindow(0) would give the oldest window instead
    // of none. Keeping a number rather than a pointer makes a destroyed window read as none.
    return m_nPointerWindow ? FindWindow(m_nPointerWindow) : nullptr;
}

// A window that is not in the list drops the capture instead of leaving it with the previous
// holder.
void CMemTerminal::SetCapture(COSWindow* window) { m_pCapture = HasWindow(window) ? window : nullptr; }

void CMemTerminal::SetModalWindow(COSWindow* window)
{
    // Set before the focus moves, so the focus events already find the new modal window. Those
    // events may destroy it, hence the check before its cursor is asked for. Null ends the modal
    // state and leaves the focus where it is.
    m_pModalWindow = window;
    if (window) {
        SetFocus(window);
        if (HasWindow(window))
            SetCursor(window->GetCursor());
    }
}

bool CMemTerminal::GetKeyState(u32 virtualKey) { return virtualKey < 256 && m_keys[virtualKey]; }

void CMemTerminal::SetFocus(COSWindow* window)
{
    if (window == m_pFocus || (window && !HasWindow(window)))
        return;
    // As on the system, the two windows hear of it inside the call; either
    // may be gone after the other's event.
    COSWindow* old = m_pFocus;
    // Stored before either event goes out, so a receiver that calls GetFocus sees the new window.
    m_pFocus = window;
    if (old && HasWindow(old))
        old->SendEvent(EV_KILLFOCUS, 0, 0);
    if (window && HasWindow(window))
        window->SendEvent(EV_SETFOCUS, 0, 0);
}

bool CMemTerminal::SetDisplayMode(i16 mode)
{
    if (mode < 1 || static_cast<size_t>(mode) > m_modes.size())
        return false;
    m_nMode = mode;
    return true;
}

i16 CMemTerminal::NextDisplayMode(i16 previous)
{
    // Modes are numbered from 1, and 0 both starts and ends the walk: with two modes the answers
    // run 1, 2, 0.
    return previous >= 0 && static_cast<size_t>(previous) < m_modes.size() ? static_cast<i16>(previous + 1) : 0;
}

bool CMemTerminal::GetDisplayModeInfo(i16 mode, i16* width, i16* height, i16* format)
{
    if (mode < 1 || static_cast<size_t>(mode) > m_modes.size())
        return false;
    const Mode& m = m_modes[static_cast<size_t>(mode - 1)];
    *width = m.width;
    *height = m.height;
    *format = m.format;
    return true;
}

void CMemTerminal::SetModes(const std::vector<Mode>& modes, i16 current)
{
    m_modes = modes;
    m_nMode = current;
}

// Built from the keys that earlier KeyDown and KeyUp inputs left in m_keys, so a test that wants
// Ctrl+C must send the Ctrl key down first.
u32 CMemTerminal::Modifiers() const
{
    u32 mods = 0;
    if (m_keys[VK_MENU])
        mods |= KEYMOD_ALT;
    if (m_keys[VK_CONTROL])
        mods |= KEYMOD_CTRL;
    if (m_keys[VK_SHIFT])
        mods |= KEYMOD_SHIFT;
    return mods;
}

// Input for a window that is gone is dropped. MouseLeave comes before that check, since the
// pointer can leave when no window is left.
void CMemTerminal::Deliver(const MemInput& input)
{
    CMemOSWindow* w = FindWindow(input.window);
    if (input.kind == MemInputKind::MouseLeave) {
        m_nPointerWindow = 0;
        return;
    }
    if (!w)
        return;
    if (IsPointer(input.kind)) {
        TPoint client{static_cast<i16>(input.x), static_cast<i16>(input.y)};
        TPoint screen = client;
        w->ClientToScreen(&screen);
        m_ptPointer = screen;
        // The window's own number, not input.window: that may be 0, which here would mean no
        // window. Position and window are noted before the modal check, so WindowUnderCursor is
        // right for blocked windows too.
        m_nPointerWindow = w->m_nNumber;
        // While a window is modal, the others do not see the mouse.
        if (m_pModalWindow && m_pModalWindow != w)
            return;
        // Arms the EV_MOUSELEAVE that Idle sends when the pointer has gone.
        if (w->m_wMouseState == 0)
            w->m_wMouseState = 1;
        TMessage m;
        w->SendEvent(PointerCode(input.kind), PackPoint(client.x, client.y), 0, &m);
        // Set after SendEvent has had the message and before the queue processes it, so the queue
        // sees when the input was made, not when this pass took it.
        m.dwTime = input.time;
        if (m_pQueue)
            m_pQueue->Process(&m);
        return;
    }
    switch (input.kind) {
    case MemInputKind::KeyDown:
    case MemInputKind::KeyUp: {
        // The mask keeps the index inside the 256 entries of m_keys.
        const u32 vk = input.code & 0xFF;
        // Changed before the event is sent, so Modifiers counts the key itself: Shift going down
        // carries KEYMOD_SHIFT, Shift coming up does not.
        m_keys[vk] = input.kind == MemInputKind::KeyDown;
        // Key in the high word, character in the low one: the A key gives 0x00410041, and a key
        // without a character leaves the low word 0.
        w->SendEvent(input.kind == MemInputKind::KeyDown ? EV_KEYDOWN : EV_KEYUP, (vk << 16) | KeyChar(vk),
                     Modifiers());
        break;
    }
    case MemInputKind::Char:
        w->SendEvent(EV_CHAR, input.code, Modifiers());
        break;
    case MemInputKind::Close:
        // A nonzero answer agrees to the closing. The window object stays and just stops being
        // shown, unless the receiver has destroyed it, in which case it must not be touched.
        if (w->SendEvent(EV_CLOSE, 0, 0) && HasWindow(w))
            w->m_bCreated = false;
        break;
    case MemInputKind::FocusGained:
        SetFocus(w);
        break;
    case MemInputKind::FocusLost:
        // A loss reported for a window without the focus must not take it from the one that has
        // it.
        if (m_pFocus == w)
            SetFocus(nullptr);
        break;
    case MemInputKind::Expose:
        w->Repaint();
        break;
    case MemInputKind::Command:
        w->SendEvent(EV_COMMAND, input.code, 0);
        break;
    default:
        break;
    }
}

// ---- CMemOSWindow ------------------------------------------------------------

CMemOSWindow::CMemOSWindow(CMemTerminal* terminal, int number) : COSWindow(terminal), m_nNumber(number)
{
    const TRect screen = terminal->ScreenRect();
    m_rcDrawing = screen;
    m_rcWindow = screen;
}

CMemOSWindow::~CMemOSWindow() { delete m_pScreen; }

void CMemOSWindow::Idle()
{
    if (m_wMouseState == 1) {
        TPoint pt;
        if (!GetMousePos(&pt)) {
            // Cleared before the event, so the leave is sent once; the next pointer input
            // delivered to this window arms it again.
            m_wMouseState = 0;
            SendEvent(EV_MOUSELEAVE, 0, 0);
            // The receiver may have destroyed this window.
            if (!Terminal()->HasWindow(this))
                return;
        }
    }
    COSWindow::Idle();
}

ERR CMemOSWindow::Create()
{
    // Must come first: without it Repaint returns at once and GetDC(false) gives null, so nothing
    // would be presented.
    m_bCreated = true;
    SetPlacement(&m_rcWindow, false);
    Repaint();
    return ERR_NOERR;
}

ERR CMemOSWindow::Destroy()
{
    m_bCreated = false;
    return COSWindow::Destroy();
}

void CMemOSWindow::ScreenToClient(TPoint* pt)
{
    // A window edge left of or above the screen counts as 0. With the window at left 100 and the
    // drawing area at 20, screen x 150 becomes 30. ClientToScreen applies the same rule, so the
    // two undo each other.
    pt->x = static_cast<i16>(pt->x - (m_rcWindow.left < 0 ? 0 : m_rcWindow.left) - m_rcDrawing.left);
    pt->y = static_cast<i16>(pt->y - (m_rcWindow.top < 0 ? 0 : m_rcWindow.top) - m_rcDrawing.top);
}

void CMemOSWindow::ClientToScreen(TPoint* pt)
{
    pt->x = static_cast<i16>(pt->x + (m_rcWindow.left < 0 ? 0 : m_rcWindow.left) + m_rcDrawing.left);
    pt->y = static_cast<i16>(pt->y + (m_rcWindow.top < 0 ? 0 : m_rcWindow.top) + m_rcDrawing.top);
}

ERR CMemOSWindow::GetTitle(char* buffer, u32 size) { return ReadWindowTitle(m_szTitle, buffer, size); }

ERR CMemOSWindow::SetTitle(const char* text) { return StoreWindowTitle(m_szTitle, sizeof(m_szTitle), text); }

// For a window that is not full-screen, both values of drawingArea come to the same: the drawing
// area starts at 0, 0 with the size of rect. They differ in full screen, where true takes the size
// from rect and false keeps that of the present drawing area.
ERR CMemOSWindow::SetPlacement(const TRect* rect, bool drawingArea)
{
    // The window has no frame: its client area is its whole rectangle. A
    // full-screen window covers the screen with the drawing area centred.
    const TRect screen = Terminal()->ScreenRect();
    TRect area;
    if (drawingArea) {
        m_rcWindow = m_bFullScreen ? screen : *rect;
        SetRect(&area, 0, 0, static_cast<i16>(RectWidth(*rect) - 1), static_cast<i16>(RectHeight(*rect) - 1));
    } else {
        m_rcWindow = m_bFullScreen ? screen : *rect;
        area = m_rcDrawing;
        if (!m_bFullScreen)
            SetRect(&area, 0, 0, static_cast<i16>(RectWidth(m_rcWindow) - 1),
                    static_cast<i16>(RectHeight(m_rcWindow) - 1));
    }
    if (m_bFullScreen) {
        const i16 w = RectWidth(area), h = RectHeight(area);
        // A 320 x 200 area on a 640 x 480 screen starts at 160, 140. An area 800 wide would start
        // at -80, and the intersection below cuts it to the screen.
        SetRectWH(&area, static_cast<i16>((RectWidth(screen) - w) / 2), static_cast<i16>((RectHeight(screen) - h) / 2),
                  w, h);
        TRect client;
        SetRect(&client, 0, 0, static_cast<i16>(RectWidth(screen) - 1), static_cast<i16>(RectHeight(screen) - 1));
        IntersectRect(&area, area, client);
    }
    return COSWindow::SetPlacement(&area, true);
}

namespace {

// Counts what is drawn onto the screen.
class ScreenDC : public CMemoryDC {
public:
    ScreenDC(CBitmap* screen, CMemOSWindow* window) : CMemoryDC(screen), m_pWindow(window) {}
    void DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32 transparent,
                    TColorMap map) override
    {
        CMemoryDC::DrawBitmap(bitmap, x, y, w, h, sx, sy, transparent, map);
        // Counted before the hook runs, so the hook finds this draw already in the number.
        ++m_pWindow->m_nScreenDraws;
        if (m_pWindow->m_onScreenDraw)
            m_pWindow->m_onScreenDraw();
    }

private:
    CMemOSWindow* m_pWindow;
};

}  // namespace

// The screen context exists once the window is created and has a back buffer; before that the
// answer is null. It must go back through ReleaseDC, which deletes it and counts the presentation.
CDC* CMemOSWindow::GetDC(bool backBuffer)
{
    if (backBuffer)
        return COSWindow::GetDC(true);
    if (!m_bCreated || !m_pBackBuffer)
        return nullptr;
    const i16 w = m_pBackBuffer->GetWidth(), h = m_pBackBuffer->GetHeight(), f = m_pBackBuffer->GetFormat();
    // The screen bitmap follows the back buffer's size and format. When either changes it is made
    // anew, and what was presented before is lost.
    if (!m_pScreen || m_pScreen->GetWidth() != w || m_pScreen->GetHeight() != h || m_pScreen->GetFormat() != f) {
        delete m_pScreen;
        m_pScreen = new (std::nothrow) CBitmap;
        if (!m_pScreen)
            return nullptr;
        if (m_pScreen->Create(w, h, f, nullptr, BL_FORWARD, 0) != ERR_NOERR) {
            delete m_pScreen;
            m_pScreen = nullptr;
            return nullptr;
        }
        // Nothing presented yet reads as 0xFF bytes.
        if (u8* p = m_pScreen->LockBits()) {
            std::memset(p, 0xFF, m_pScreen->m_dwSize);
            m_pScreen->UnlockBits();
        }
    }
    m_dwSysDCStart = m_pTerminal->GetTime();
    return new (std::nothrow) ScreenDC(m_pScreen, this);
}

void CMemOSWindow::ReleaseDC(CDC* dc, const TRect* rects, i16 count)
{
    // The bitmap tells the two kinds of context apart: one on the screen bitmap ends here, others
    // go to the base class.
    if (dc && m_pScreen && dc->GetBitmap() == m_pScreen) {
        delete dc;
        // Taken at tick 1000 and released at 1016, a context adds 16. Both readings go through
        // GetTime, so a test's m_onGetTime hook runs for each.
        m_dwPresentTime += m_pTerminal->GetTime() - m_dwSysDCStart;
        ++m_nPresents;
        RecordFrame();
        return;
    }
    COSWindow::ReleaseDC(dc, rects, count);
}

void CMemOSWindow::RecordFrame()
{
    if (!Terminal()->m_bCapture || !m_pScreen)
        return;
    MemFrame f;
    f.window = m_nNumber;
    f.width = m_pScreen->GetWidth();
    f.height = m_pScreen->GetHeight();
    f.format = m_pScreen->GetFormat();
    f.bytesPerPixel = m_pScreen->GetBytesPerPixel();
    const size_t row = static_cast<size_t>(f.width) * static_cast<size_t>(f.bytesPerPixel);
    f.pixels.resize(row * static_cast<size_t>(f.height));
    // Rows are copied one by one through GetPixelAddress, so the frame is packed from the top
    // whatever the bitmap's own row layout. If the bits cannot be locked, the frame is still
    // recorded, with zero pixels.
    if (m_pScreen->LockBits()) {
        for (int y = 0; y < f.height; ++y)
            std::memcpy(&f.pixels[row * static_cast<size_t>(y)], m_pScreen->GetPixelAddress(0, static_cast<i16>(y)),
                        row);
        m_pScreen->UnlockBits();
    }
    // A copy, so later palette changes do not alter frames already recorded.
    if (f.format == PF_8)
        f.palette.assign(m_logical, m_logical + 256);
    Terminal()->m_frames.push_back(std::move(f));
}

void CMemOSWindow::Repaint()
{
    if (!m_bCreated)
        return;
    u32 p1, p2;
    TRect whole;
    GetRect(&whole, true);
    PackPaintRect(whole, &p1, &p2);
    SendEvent(EV_PAINT, p1, p2);
    // The paint event's receiver may have destroyed this window, so its members may be read only
    // after HasWindow has found it.
    if (!Terminal()->HasWindow(this) || !m_pBackBuffer || !m_pBackBuffer->m_hBits)
        return;
    CDC* screen = GetDC(false);
    if (!screen)
        return;
    // With a list of visible rectangles, what is covered keeps its old pixels on the screen. An
    // empty list draws nothing, yet ReleaseDC below still counts a presentation.
    if (m_pVisibleRects) {
        for (i16 i = 0; i < m_nVisibleRects; ++i) {
            const TRect& r = m_pVisibleRects[i];
            screen->DrawBitmap(m_pBackBuffer, r.left, r.top, RectWidth(r), RectHeight(r), r.left, r.top,
                               NO_TRANSPARENT, TColorMap::None());
        }
    } else {
        // The size is a bound larger than the picture; cutting it to the bitmaps is left to
        // DrawBitmap.
        screen->DrawBitmap(m_pBackBuffer, 0, 0, 32000, 32000, 0, 0, NO_TRANSPARENT, TColorMap::None());
    }
    ReleaseDC(screen, nullptr, 0);
}

u32 CMemOSWindow::ScreenPixel(i16 x, i16 y)
{
    if (!m_pScreen || x < 0 || y < 0 || x >= m_pScreen->GetWidth() || y >= m_pScreen->GetHeight())
        return 0xFFFFFFFF;
    return m_pScreen->GetPixel(x, y);
}

ERR CMemOSWindow::SetPalette(CPalette* palette, u32, u32, i32)
{
    // Like a logical palette: up to 256 colours that the screen then shows.
    if (!palette)
        return ERR_NOERR;
    if (!palette->GetCount())
        return ERR_UNKNOWN;
    // Entries beyond the palette's count keep their earlier colours: a palette of 16 changes
    // entries 0 to 15. The range arguments are ignored.
    for (u32 i = 0; i < 256 && i < palette->GetCount(); ++i)
        palette->GetEntry(i, &m_logical[i]);
    return COSWindow::SetPalette(palette, 0, 0, -1);
}

ERR CMemOSWindow::GetPalette(CPalette* palette)
{
    if (!palette || palette->SetSize(256) != ERR_NOERR)
        return ERR_UNKNOWN;
    for (u32 i = 0; i < 256; ++i)
        palette->SetEntry(i, &m_logical[i]);
    return ERR_NOERR;
}

bool CMemOSWindow::ShowCursor(u32)
{
    ++m_nCursorShow;
    return true;
}

bool CMemOSWindow::HideCursor(u32)
{
    --m_nCursorShow;
    return true;
}

// ---- MemDesktop ----------------------------------------------------------------

MemDesktop::MemDesktop(i16 width, i16 height, i16 format)
{
    window = static_cast<CMemOSWindow*>(terminal.CreateWindow());
    number = window->m_nNumber;
    // Must precede SetPlacement, which for a full-screen window would take the whole screen and
    // centre the drawing area in it.
    window->m_bFullScreen = 0;
    TRect r;
    SetRectWH(&r, 0, 0, width, height);
    window->SetPlacement(&r, true);
    window->SetBackBuffer(format);
    if (format == PF_8) {
        CPalette grey;
        grey.SetSize(256);
        for (u32 i = 0; i < 256; ++i) {
            const TColorRec c{static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
            grey.SetEntry(i, &c);
        }
        window->SetPalette(&grey, 0, 0, -1);
    }
    desktop = new CDesktop(window);
    alive = std::make_unique<CWindowRef>(desktop, desktop);
    // As a program starts: the whole desktop painted, then the window shown.
    desktop->Invalidate(nullptr, false);
    // The window is not created yet, so GetDC(false) still gives null; the first presentation
    // comes from the Repaint inside Create.
    desktop->Redraw();
    window->Create();
    Pump();
}

MemDesktop::~MemDesktop()
{
    // The desktop goes with its OS window, which goes with the display.
    while (terminal.m_pFirstWindow)
        terminal.DestroyWindow(terminal.m_pFirstWindow);
    AutoReset();
}

void MemDesktop::Pump(int passes)
{
    for (int i = 0; i < passes; ++i)
        terminal.Pump();
}

void MemDesktop::Input(MemInputKind kind, int x, int y, u32 code)
{
    MemInput in;
    in.kind = kind;
    // Sent by number, so input after the window has gone is dropped in Deliver instead of reaching
    // a dead pointer.
    in.window = number;
    in.x = x;
    in.y = y;
    in.code = code;
    terminal.Push(in);
    Pump();
}

// Empty until a screen context has first been taken. Otherwise the pixel at x, y is entry y *
// width + x: on a 64 x 48 window, 3, 2 is entry 131.
std::vector<u32> MemDesktop::ScreenPixels()
{
    std::vector<u32> out;
    CBitmap* s = window->Screen();
    if (!s)
        return out;
    for (i16 y = 0; y < s->GetHeight(); ++y)
        for (i16 x = 0; x < s->GetWidth(); ++x)
            out.push_back(s->GetPixel(x, y));
    return out;
}

}  // namespace testsupport
