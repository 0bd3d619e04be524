#include "platform/msgbox.h"

#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/boxfront.h"
#include "platform/codepage.h"
#include "platform/hostinput.h"
#include "platform/video.h"
#include "platform/window.h"
#include "platform/wndtable.h"

namespace {

// SDL may show a box in a child process of its own (forked, so the box has a
// display connection apart from the program's). A program killed while the
// box waits would leave that child holding the display, and the box, for
// ever: a child forked while a box is being shown ends with its parent.
std::atomic<pid_t> g_boxParent{0};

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
    static const bool registered = pthread_atfork(nullptr, nullptr, EndWithParent) == 0;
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

// Characters of a UTF-8 text: its bytes but continuation bytes.
size_t Characters(std::string_view s)
{
    size_t n = 0;
    for (const unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The font of the box's text takes about kBoxCharPx a character (capitals
// and wide letters more), and a quarter of the width stays free for the
// box's margins and the way the window manager places it.
constexpr int kBoxCharPx = 8;
constexpr size_t kBoxMinColumns = 24;
constexpr size_t kBoxMaxColumns = 60;
// A screen whose size is not known (no video started) counts as the
// smallest one the programs run on.
constexpr int kBoxUnknownWidth = 640;

size_t BoxColumns()
{
    SDL_Rect bounds{};
    const bool known = SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0;
    return PlatBoxColumns(known ? bounds.w : kBoxUnknownWidth);
}

// Shows the box with SDL in this process and waits for it; 0 when it could
// not be shown.
int RunSdlBox(SDL_Window* parent, const ButtonSet& set, const std::string& caption, const std::string& text,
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
    data.window = parent;
    data.title = caption.c_str();
    const std::string message = PlatBoxShownText(caption, text, BoxColumns());
    data.message = message.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    int pressed = -1;
    GuardBoxChildren();
    g_boxParent = getpid();
    // A box waits for its answer in front of every window, a full-screen one
    // of another program included, and the newest box in front of those
    // shown before it (the game's box that tells why it cannot start yet
    // over the uninstaller's question, which holds the game up): each box
    // goes to the top of the windows kept in front when it shows.
    auto front = std::make_unique<winimpl::CBoxInFront>(caption);
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    front.reset();
    g_boxParent = 0;
    if (shown < 0)
        return 0;
    return pressed < 0 ? escape : pressed;
}

// A box stays above the window it belongs to: a box without an owner belongs
// to the program's active window, which the user is looking at.
SDL_Window* ParentOf(PlatWindow* owner)
{
    const winimpl::Wnd* parent = winimpl::Rec(owner ? owner : PlatGetActiveWindow());
    return parent && parent->visible ? parent->sdl : nullptr;
}

// On an X display the box is shown by a process of its own: this program's
// executable started again, which the environment tells to show one box,
// hand back the answer and end before anything of the program runs. Meanwhile
// this thread takes the display's events, so the program's windows show
// again what a closed dialog or the moved box uncovers, and their input is
// let go of. The new process starts from a fresh image: no lock another
// thread of this program held is inherited (a forked copy of this process
// could wait for ever on one held by a thread inside Xlib).
constexpr char kBoxEnv[] = "PLAT_MESSAGE_BOX_PARENT";
constexpr int kBoxFd = 3;

// Moves the whole size through io (a send or a read), going on after a part
// or an interruption; false when the other end is gone or an error came.
template <typename Io>
bool Whole(Io io, char* p, size_t size)
{
    while (size > 0) {
        const ssize_t n = io(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const void* data, size_t size)
{
    return Whole([fd](char* p, size_t n) { return send(fd, p, n, MSG_NOSIGNAL); },
                 const_cast<char*>(static_cast<const char*>(data)), size);
}

bool ReadAll(int fd, void* data, size_t size)
{
    return Whole([fd](char* p, size_t n) { return read(fd, p, n); }, static_cast<char*>(data), size);
}

bool SendText(int fd, const std::string& s)
{
    const uint32_t size = static_cast<uint32_t>(s.size());
    return SendAll(fd, &size, sizeof size) && SendAll(fd, s.data(), s.size());
}

bool ReadText(int fd, std::string* s)
{
    uint32_t size = 0;
    if (!ReadAll(fd, &size, sizeof size) || size > (64u << 20))
        return false;
    s->resize(size);
    return ReadAll(fd, s->data(), size);
}

#if defined(SDL_VIDEO_DRIVER_X11)
bool OnX11()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return SDL_WasInit(SDL_INIT_VIDEO) && driver && std::strcmp(driver, "x11") == 0;
}

// The answer, or 0 when the box process could not show the box.
int ShowInBoxProcess(SDL_Window* parent, const std::string& caption, const std::string& text, uint32_t style)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // The child's end is moved past the place it takes in the child, so the
    // move there always makes a descriptor the child keeps.
    const int childEnd = fcntl(pair[1], F_DUPFD_CLOEXEC, kBoxFd + 1);
    close(pair[1]);
    if (childEnd < 0) {
        close(pair[0]);
        return 0;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kBoxEnv) + "=" + std::to_string(getpid()));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "message-box";
    char* argv[] = {name, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, kBoxFd);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(childEnd);
    if (started != 0) {
        close(pair[0]);
        return 0;
    }
    const uint64_t owner = winimpl::HostWindowId(parent);
    int32_t answer = 0;
    if (SendAll(pair[0], &style, sizeof style) && SendAll(pair[0], &owner, sizeof owner) &&
        SendText(pair[0], caption) && SendText(pair[0], text)) {
        for (;;) {
            pollfd p{pair[0], POLLIN, 0};
            const int ready = poll(&p, 1, 15);
            if (ready > 0) {
                if (!ReadAll(pair[0], &answer, sizeof answer))
                    answer = 0;
                break;
            }
            if (ready < 0 && errno != EINTR)
                break;
            winimpl::PumpUnderBox();
        }
    }
    close(pair[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    winimpl::EndPumpUnderBox();
    return answer;
}

// In the box process, before anything of the program runs: shows the box
// asked for on the descriptor, writes the answer there and ends.
__attribute__((constructor(101))) void ShowAskedBox()
{
    const char* parentText = std::getenv(kBoxEnv);
    if (!parentText)
        return;
    const pid_t parent = static_cast<pid_t>(std::atol(parentText));
    unsetenv(kBoxEnv);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(1);
    uint32_t style = 0;
    uint64_t owner = 0;
    std::string caption, text;
    if (!ReadAll(kBoxFd, &style, sizeof style) || !ReadAll(kBoxFd, &owner, sizeof owner) ||
        !ReadText(kBoxFd, &caption) || !ReadText(kBoxFd, &text))
        _exit(1);
    int32_t answer = 0;
    const ButtonSet* set = SetOf(style);
    if (set && SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = owner ? SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(owner)))
                                   : nullptr;
        answer = RunSdlBox(window, *set, caption, text, style);
    }
    SendAll(kBoxFd, &answer, sizeof answer);
    _exit(0);
}
#endif

int ShowWithSdl(PlatWindow* owner, const ButtonSet& set, const std::string& caption, const std::string& text,
                uint32_t style)
{
    SDL_Window* parent = ParentOf(owner);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (OnX11())
        if (const int answer = ShowInBoxProcess(parent, caption, text, style))
            return answer;
#endif
    return RunSdlBox(parent, set, caption, text, style);
}

}  // namespace

namespace {

// Where each character of a UTF-8 text starts, and the text's end.
std::vector<size_t> CharacterStarts(std::string_view s)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            at.push_back(i);
    at.push_back(s.size());
    return at;
}

// The line in lines of at most columns characters: broken at the last blank
// that fits (the blank goes), else after the last separator of a path that
// fits, else where the line is full.
void WrapLine(std::string_view line, size_t columns, std::vector<std::string>* out)
{
    while (Characters(line) > columns) {
        const std::vector<size_t> at = CharacterStarts(line);
        const size_t full = at[columns];
        size_t cut = full, skip = 0;
        if (const size_t blank = line.substr(0, full + 1).rfind(' '); blank != std::string_view::npos && blank > 0) {
            cut = blank;
            skip = 1;
        } else if (const size_t sep = line.substr(0, full).find_last_of("\\/");
                   sep != std::string_view::npos && sep + 1 < full) {
            cut = sep + 1;
        }
        out->emplace_back(line.substr(0, cut));
        line.remove_prefix(cut + skip);
    }
    out->emplace_back(line);
}

}  // namespace

std::string PlatBoxShownText(const std::string& caption, const std::string& text, size_t columns)
{
    // The title bar's icon and buttons, in characters of the box's text,
    // which is about as wide as the caption's.
    constexpr size_t kTitleBarRoom = 16;
    columns = std::max<size_t>(columns, 1);
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t end = text.find('\n', at);
        WrapLine(std::string_view(text).substr(at, (end == std::string::npos ? text.size() : end) - at), columns,
                 &lines);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    size_t longest = 0, widest = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (Characters(lines[i]) > widest) {
            widest = Characters(lines[i]);
            longest = i;
        }
    // Half the difference on each side, rounded up unless the lines would
    // then pass the columns.
    const size_t want = std::min(Characters(caption) + kTitleBarRoom, columns);
    const size_t up = want < columns ? 1 : 0;
    const std::string side(widest >= want ? 0 : (want - widest + up) / 2, ' ');
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += (i ? "\n" : "") + side;
        out += lines[i];
        if (i == longest)
            out += side;
    }
    return out;
}

size_t PlatBoxColumns(int screenWidth)
{
    const size_t fit = static_cast<size_t>(std::max(screenWidth, 0) / 4 * 3 / kBoxCharPx);
    return std::clamp(fit, kBoxMinColumns, kBoxMaxColumns);
}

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
