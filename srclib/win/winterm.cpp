/*
 * Runs the display on the platform's window system. Constructing it registers the window class
 * with OSWndProc, and from then on each Pump first dispatches the waiting system messages and then
 * runs the base pump. Calls that start from a system window or a COSWindow are matched against the
 * display's own window list by FindWindow and OwnWindow before window state is touched. Capture
 * changes write the mouse state that the windows also read and change themselves. Display modes
 * are numbered from 1, with 0 for none.
 */
#include "srclib/win/winterm.h"

#include <cstring>
#include <new>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/resource.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/file.h"
#include "srclib/win/wincursor.h"
#include "srclib/win/winoswnd.h"

CWinTerminal* g_pWinTerminal = nullptr;

std::unique_ptr<CWinTerminal> CreateWinTerminal(CMsgHeap* queue)
{
    return std::unique_ptr<CWinTerminal>(new (std::nothrow) CWinTerminal(queue));
}

CWinTerminal::CWinTerminal(CMsgHeap* queue)
    : COSTerminal(queue), m_dwStartTick(PlatTickCount()), m_hCursor(PlatLoadArrowCursor()), m_msg{}
{
    g_pWinTerminal = this;
    // A class that exists already (a second display) is used as it is.
    PlatRegisterClass(OSWNDCLASS, CS_DBLCLKS, OSWndProc, 1);
}

CWinTerminal::~CWinTerminal()
{
    PlatDestroyCursor(m_hCursor);
    m_hCursor = nullptr;
    // A display made later may have taken the global over; it is then left alone.
    if (g_pWinTerminal == this)
        g_pWinTerminal = nullptr;
}

int CWinTerminal::Pump()
{
    // Once the quit message is met, the base pump is not run.
    if (!DispatchWaiting())
        return 0;
    COSTerminal::Pump();
    return 1;
}

// The posted message ends a later Pump, which then returns 0; nothing is closed here.
void CWinTerminal::Quit() { PlatPostQuitMessage(0); }

// The new object has no system window yet, so OwnWindow does not find it until it is created.
COSWindow* CWinTerminal::CreateWindow() { return new (std::nothrow) CWinOSWindow(this); }

COSWindow* CWinTerminal::WindowAtPoint(const TPoint* screen)
{
    return FindWindow(PlatWindowFromPoint(PlatPoint{screen->x, screen->y}));
}

// The position is in screen coordinates and is written even when no window of this display lies
// under the pointer.
COSWindow* CWinTerminal::WindowUnderCursor(TPoint* pt)
{
    PlatPoint p;
    PlatGetCursorPos(&p);
    pt->x = static_cast<i16>(p.x);
    pt->y = static_cast<i16>(p.y);
    return FindWindow(PlatWindowFromPoint(p));
}

void CWinTerminal::ShowCursor() { PlatShowCursor(true); }

void CWinTerminal::HideCursor() { PlatShowCursor(false); }

// The window taking the capture goes to state 2 and the one losing it back to 1, so its leaving
// can be noticed again. Passing null, or a window that OwnWindow refuses, releases the capture.
void CWinTerminal::SetCapture(COSWindow* window)
{
    CWinOSWindow* w = OwnWindow(window);
    if (w) {
        PlatWindow* old = PlatSetCapture(w->m_hWnd);
        w->m_wMouseState = 2;
        // Setting the capture again on its present holder must not put its state back to 1.
        if (old && old != w->m_hWnd)
            if (CWinOSWindow* o = FindWindow(old))
                o->m_wMouseState = 1;
        return;
    }
    // The holder is read before the release, since afterwards it could no longer be told.
    PlatWindow* old = PlatGetCapture();
    PlatSetCapture(nullptr);
    PlatReleaseCapture();
    if (CWinOSWindow* o = FindWindow(old))
        o->m_wMouseState = 1;
}

CCursor* CWinTerminal::GetCursor() { return m_pCursor; }

void CWinTerminal::SetCursor(CCursor* cursor)
{
    ShowCursorShape(cursor, &m_pCursor, &m_hCursor);
}

// The game's pump compares against this window to drop mouse messages meant for others. Null ends
// modality but leaves focus and pointer shape as they are.
void CWinTerminal::SetModalWindow(COSWindow* window)
{
    m_pModalWindow = window;
    if (window) {
        SetFocus(window);
        SetCursor(window->GetCursor());
    }
}

bool CWinTerminal::GetKeyState(u32 virtualKey) { return (PlatGetKeyState(virtualKey) & 0x8000) != 0; }

COSWindow* CWinTerminal::GetFocus() { return FindWindow(PlatGetFocus()); }

void CWinTerminal::SetFocus(COSWindow* window)
{
    CWinOSWindow* w = OwnWindow(window);
    // Null, or a window that is not this display's, takes the focus away from whatever window of
    // the thread has it.
    PlatWindow* h = w ? w->m_hWnd : nullptr;
    if (PlatGetFocus() != h)
        PlatSetFocus(h);
}

// The mode number is the platform's index plus 1, so a match at index 4 gives 5. Size, depth and
// refresh rate must all agree; 0 means no listed mode does.
i16 CWinTerminal::GetDisplayMode()
{
    PlatDC* screen = PlatGetDC(nullptr);
    int w = PlatGetDeviceCaps(screen, HORZRES), h = PlatGetDeviceCaps(screen, VERTRES);
    int bits = PlatGetDeviceCaps(screen, PLANES) * PlatGetDeviceCaps(screen, BITSPIXEL);
    int refresh = PlatGetDeviceCaps(screen, VREFRESH);
    PlatReleaseDC(nullptr, screen);
    PlatDisplayMode m;
    for (int i = 0; PlatEnumDisplayMode(i, &m); ++i)
        if (m.width == w && m.height == h && m.bitsPerPixel == bits && m.refresh == refresh)
            return static_cast<i16>(i + 1);
    return 0;
}

bool CWinTerminal::SetDisplayMode(i16 mode)
{
    if (mode == GetDisplayMode())
        return true;
    PlatDisplayMode m;
    if (!PlatEnumDisplayMode(mode - 1, &m))
        return false;
    return PlatChangeDisplayMode(&m) == DISP_CHANGE_SUCCESSFUL;
}

// The number of the previous mode is also the index of the next: 0 starts the listing, 3 reads
// index 3 and returns 4, and 0 comes back at the end.
i16 CWinTerminal::NextDisplayMode(i16 previous)
{
    PlatDisplayMode m;
    return PlatEnumDisplayMode(previous, &m) ? static_cast<i16>(previous + 1) : 0;
}

bool CWinTerminal::GetDisplayModeInfo(i16 mode, i16* width, i16* height, i16* format)
{
    PlatDisplayMode m;
    if (!PlatEnumDisplayMode(mode - 1, &m))
        return false;
    *width = static_cast<i16>(m.width);
    *height = static_cast<i16>(m.height);
    // A depth outside this list still succeeds, with PF_NONE as its format.
    switch (m.bitsPerPixel) {
    case 8: *format = PF_8; break;
    case 16: *format = PF_555; break;
    case 24:
    case 32: *format = PF_24; break;
    default: *format = PF_NONE; break;
    }
    return true;
}

u32 CWinTerminal::GetTime() { return PlatTickCount(); }

void CWinTerminal::Control(u32 code, uintptr_t param)
{
    if (code == OSCTL_KEEPAWAKE) {
        m_bKeepAwake = param ? 1 : 0;
        return;
    }
    if (code != OSCTL_COPYRESOURCE || !param)
        return;
    const char* name = reinterpret_cast<const char*>(param);
    // The path starts right after the name's closing zero: for a name of 4 characters, at offset
    // 5.
    const char* path = name + std::strlen(name) + 1;
    size_t size = 0;
    const void* data = PlatFindResource(g_hInstance, "Binary", name, &size);
    // Checked before the file is opened, so a missing or empty resource never touches the path;
    // the upper limit keeps the size within the u32 that Write takes.
    if (!data || size == 0 || size > 0xFFFFFFFFu)
        return;
    ERR err = ERR_NOERR;
    CFile* file = g_pfnFileOpen(path, 0xF, &err);
    if (!file)
        return;
    u32 written = 0;
    file->Write(data, static_cast<u32>(size), &written);
    delete file;
}

CWinOSWindow* CWinTerminal::FindWindow(PlatWindow* handle)
{
    // A system window of the display's class holds its OS window in its
    // first word from Create until it is destroyed; one of any other class
    // holds something else there, or nothing, so the word is trusted only
    // once the display knows the window.
    auto* found = reinterpret_cast<CWinOSWindow*>(PlatGetWindowWord(handle, 0));
    // The word is only compared, not followed, until it equals a window in the list. The handle
    // must then agree too, so an OS window that now has another system window, or none, is not
    // returned.
    for (COSWindow* w = m_pFirstWindow; found && w; w = w->m_pNext)
        if (w == found)
            return found->m_hWnd == handle ? found : nullptr;
    return nullptr;
}

CWinOSWindow* CWinTerminal::OwnWindow(COSWindow* window)
{
    if (!window)
        return nullptr;
    uintptr_t handle = 0;
    // The handle starts at 0 in case the window does not supply one, and the final comparison
    // makes sure the window found is the very one asked about.
    window->GetProperty(OSPROP_HANDLE, &handle);
    CWinOSWindow* own = FindWindow(reinterpret_cast<PlatWindow*>(handle));
    return own == window ? own : nullptr;
}
