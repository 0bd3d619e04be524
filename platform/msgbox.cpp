#include "platform/msgbox.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/automation.h"
#include "platform/codepage.h"
#include "platform/hostinput.h"
#include "platform/window.h"
#include "platform/wndtable.h"

namespace {

// SDL may show a box in a child process of its own (forked, so the box has a
// display connection apart from the program's). A program killed while the
// box waits would leave that child holding the display, and the box, for
// ever: a child forked while a box is being shown ends with its parent.
std::atomic<pid_t> g_boxParent{0};
// Set once the box's own process exists: from then on SDL only waits for it
// in the thread that shows the box.
std::atomic<bool> g_boxForked{false};

void NoteBoxForked()
{
    if (g_boxParent.load() == getpid())
        g_boxForked = true;
}

void EndWithParent()
{
    pid_t parent = g_boxParent.load();
    if (parent == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);  // the parent ended before the signal was asked for
}

void GuardBoxChildren()
{
    static const bool registered = pthread_atfork(nullptr, NoteBoxForked, EndWithParent) == 0;
    (void)registered;
}

struct ButtonSet {
    int ids[3];
    int count;
};

// The buttons of each set, left to right.
const ButtonSet kSets[] = {
    {{IDOK}, 1},
    {{IDOK, IDCANCEL}, 2},
    {{IDABORT, IDRETRY, IDIGNORE}, 3},
    {{IDYES, IDNO, IDCANCEL}, 3},
    {{IDYES, IDNO}, 2},
    {{IDRETRY, IDCANCEL}, 2},
};

const ButtonSet* SetOf(uint32_t style)
{
    uint32_t type = style & MB_TYPEMASK;
    return type < sizeof(kSets) / sizeof(kSets[0]) ? &kSets[type] : nullptr;
}

const char* ButtonText(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

bool IsHeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool DisplayExists()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !IsHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

// The answer when the box is closed without a button: Cancel where there is
// one, OK on a box with only OK, else the default button.
int CloseAnswer(const ButtonSet& set, uint32_t style)
{
    for (int i = 0; i < set.count; ++i)
        if (set.ids[i] == IDCANCEL)
            return IDCANCEL;
    return set.count == 1 ? set.ids[0] : PlatMessageBoxDefault(style);
}

int ShowWithSdl(PlatWindow* owner, const ButtonSet& set, const std::string& caption, const std::string& text,
                uint32_t style)
{
    int def = PlatMessageBoxDefault(style);
    int escape = CloseAnswer(set, style);
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < set.count; ++i) {
        buttons[i].flags = 0;
        if (set.ids[i] == def)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (set.ids[i] == escape)
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = ButtonText(set.ids[i]);
    }
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (style & MB_ICONMASK) {
    case MB_ICONSTOP: flags |= SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONEXCLAMATION: flags |= SDL_MESSAGEBOX_WARNING; break;
    default: flags |= SDL_MESSAGEBOX_INFORMATION; break;
    }
    SDL_MessageBoxData data{};
    data.flags = flags;
    // A box stays above the window it belongs to: a box without an owner
    // belongs to the program's active window, which the user is looking at.
    const winimpl::Wnd* parent = winimpl::Rec(owner ? owner : PlatGetActiveWindow());
    data.window = parent && parent->visible ? parent->sdl : nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    int pressed = -1;
    GuardBoxChildren();
    g_boxParent = getpid();
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    g_boxParent = 0;
    if (shown < 0)
        return 0;
    return pressed < 0 ? escape : pressed;
}

}  // namespace

int PlatMessageBoxDefault(uint32_t style)
{
    const ButtonSet* set = SetOf(style);
    if (!set)
        return 0;
    uint32_t index = (style & MB_DEFMASK) >> 8;
    return static_cast<int>(index) < set->count ? set->ids[index] : set->ids[0];
}

int PlatMessageBox(PlatWindow* owner, const char* caption, const char* text, uint32_t style)
{
    AutoBoxShown box;
    box.caption = caption ? caption : "";
    box.text = text ? text : "";
    box.style = style;
    box.owned = owner != nullptr;

    int answer = 0;
    const ButtonSet* set = SetOf(style);
    if (autoimpl::BoxTakeAnswer(&answer)) {
        box.scripted = true;
    } else if (set) {
        std::string cap = PlatCodePageToUtf8(box.caption.c_str());
        std::string msg = PlatCodePageToUtf8(box.text.c_str());
        if (DisplayExists())
            answer = ShowWithSdl(owner, *set, cap, msg, style);
        if (answer == 0) {
            answer = PlatMessageBoxDefault(style);
            std::fprintf(stderr, "%s: %s [%s]\n", cap.c_str(), msg.c_str(), ButtonText(answer));
            std::fflush(stderr);
        }
    }
    box.answer = answer;
    autoimpl::BoxRecord(box);
    return answer;
}
