// The display modes: the desktop's own, any others automation gives, and
// the virtual 640 x 480 x 8 mode in which pictures are scaled to the host.
#include "platform/dispmode.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/automation.h"
#include "platform/present.h"
#include "platform/video.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

struct Display {
    std::vector<PlatDisplayMode> autoModes;  // the desktop's modes as automation gives them
    // Index 0 is the desktop's mode; ScreenIsVirtual treats every other index as virtual.
    size_t current = 0;                      // index into Modes()
    bool exitHooked = false;
    std::vector<AutoDisplaySwitch> switches;  // for automation's report
};

Display& D()
{
    static Display* d = new Display;
    return *d;
}

PlatDisplayMode HostDesktopMode()
{
    // The answer when video cannot start or SDL gives no usable size.
    PlatDisplayMode m{1024, 768, 32, 60};
    SDL_DisplayMode dm;
    if (EnsureVideo() && SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.w > 0 && dm.h > 0) {
        m.width = dm.w;
        m.height = dm.h;
        int bytes = SDL_BYTESPERPIXEL(dm.format);
        // Four bytes or more count as 32 bits, 3 as 24, 2 as 16; a format of 0 bytes is put to 32
        // below.
        m.bitsPerPixel = bytes >= 4 ? 32 : bytes * 8;
        if (m.bitsPerPixel <= 0)
            m.bitsPerPixel = 32;
        m.refresh = dm.refresh_rate > 0 ? dm.refresh_rate : 60;
    }
    return m;
}

// The desktop's own mode first, then any other the desktop has, then the
// virtual 640 x 480 x 8 mode.
std::vector<PlatDisplayMode> Modes()
{
    // Built anew on each call, so the host's mode is asked for again whenever automation gave
    // none. The order matters, since Display::current is an index into this list.
    Display& d = D();
    std::vector<PlatDisplayMode> list = d.autoModes;
    if (list.empty())
        list.push_back(HostDesktopMode());
    bool has = false;
    for (const PlatDisplayMode& m : list)
        has = has || (m.width == 640 && m.height == 480 && m.bitsPerPixel == 8);
    // Added only when the list lacks it, so it is not listed twice; it takes the refresh rate of
    // the first mode.
    if (!has)
        list.push_back(PlatDisplayMode{640, 480, 8, list[0].refresh});
    return list;
}

PlatDisplayMode CurrentMode()
{
    std::vector<PlatDisplayMode> list = Modes();
    // The list may have become shorter since current was set: index 2 in a list of two gives the
    // last entry, 1.
    return list[std::min(D().current, list.size() - 1)];
}

// Nothing to restore on a display that is gone.
void RestoreAtExit()
{
    if (!HostDisplayLost())
        PlatRestoreDisplay();
}

}  // namespace

bool ScreenIsVirtual() { return D().current != 0; }
int ScreenWidth() { return CurrentMode().width; }
int ScreenHeight() { return CurrentMode().height; }
PlatDisplayMode CurrentDisplayMode() { return CurrentMode(); }
PlatDisplayMode DesktopMode() { return Modes()[0]; }

void DisplayModesReset()
{
    Display& d = D();
    // Noted before the fields are cleared, so the host windows are brought into line only when
    // something really changes.
    bool changed = !d.autoModes.empty() || d.current != 0;
    d.autoModes.clear();
    d.current = 0;
    d.switches.clear();
    if (changed && VideoOk())
        SyncAllHosts();
}

}  // namespace winimpl

using namespace winimpl;

bool PlatEnumDisplayMode(int index, PlatDisplayMode* mode)
{
    std::vector<PlatDisplayMode> list = Modes();
    // The false past the last index is how a caller counting up from 0 learns that the list has
    // ended.
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !mode)
        return false;
    *mode = list[static_cast<size_t>(index)];
    return true;
}

bool PlatGetCurrentDisplayMode(PlatDisplayMode* mode)
{
    if (!mode)
        return false;
    *mode = CurrentMode();
    return true;
}

int PlatChangeDisplayMode(const PlatDisplayMode* mode, uint32_t flags)
{
    Display& d = D();
    std::vector<PlatDisplayMode> list = Modes();
    // A null mode keeps index 0, which asks for the desktop's mode.
    size_t index = 0;
    if (mode) {
        index = list.size();
        for (size_t i = 0; i < list.size(); ++i) {
            const PlatDisplayMode& m = list[i];
            // A refresh of 0 on either side matches any rate, so a request for 640 x 480 x 8 at 0
            // takes the first mode of that size and depth.
            if (m.width == mode->width && m.height == mode->height && m.bitsPerPixel == mode->bitsPerPixel &&
                (mode->refresh == 0 || m.refresh == 0 || m.refresh == mode->refresh)) {
                index = i;
                break;
            }
        }
        if (index == list.size())
            return DISP_CHANGE_BADMODE;
    }
    // A test, or a change to the mode already in force, ends here: nothing is recorded and no
    // window gets a message.
    if ((flags & CDS_TEST) || index == d.current)
        return DISP_CHANGE_SUCCESSFUL;
    // Set before the hosts are synced and the windows told, so that whatever they ask about the
    // screen gives the new mode.
    d.current = index;
    d.switches.push_back({{list[index].width, list[index].height, list[index].bitsPerPixel, list[index].refresh}, false});
    // Registered once, and only when the desktop's mode is first left; a program that never leaves
    // it has nothing to restore at exit.
    if (index != 0 && !d.exitHooked) {
        d.exitHooked = true;
        std::atexit(RestoreAtExit);
    }
    SyncAllHosts();
    PresentAll();
    const PlatDisplayMode& m = list[index];
    // The loop runs over a list of its own, so a handler that opens or closes windows does not
    // upset the iteration.
    std::vector<Wnd*> all = Windows();
    for (Wnd* w : all)
        Send(w, WM_DISPLAYCHANGE, static_cast<uintptr_t>(m.bitsPerPixel),
             static_cast<intptr_t>(MakeLong(static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height))));
    return DISP_CHANGE_SUCCESSFUL;
}

void PlatRestoreDisplay()
{
    Display& d = D();
    // Makes a second call harmless, such as the one at exit after the program has already restored
    // the mode itself.
    if (d.current == 0)
        return;
    d.current = 0;
    const PlatDisplayMode desk = Modes()[0];
    d.switches.push_back({{desk.width, desk.height, desk.bitsPerPixel, desk.refresh}, true});
    // The mode and the report are already updated by now; the host windows are touched only while
    // SDL's video is still up, which it may not be at exit.
    if (!VideoOk() || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SyncAllHosts();
}

std::vector<AutoDisplaySwitch> AutoDisplaySwitches() { return D().switches; }

void AutoDisplayModes(const std::vector<AutoDisplayMode>& modes)
{
    Display& d = D();
    d.autoModes.clear();
    for (const AutoDisplayMode& m : modes)
        d.autoModes.push_back(PlatDisplayMode{m.width, m.height, m.bitsPerPixel, m.refresh});
    // An index into the old list means nothing in the new one, so the desktop's mode is in force
    // again.
    d.current = 0;
    SyncAllHosts();
}
