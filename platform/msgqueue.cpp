// The message queue: messages posted, characters made from keys, and input
// taken for one window while another's messages were asked for. Input turns
// into messages only when the program takes it; WM_PAINT comes last, for a
// window with an invalid area.
#include "platform/msgqueue.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "platform/autoscript.h"
#include "platform/clock.h"
#include "platform/cursorshow.h"
#include "platform/focus.h"
#include "platform/hostinput.h"
#include "platform/video.h"
#include "platform/wndtable.h"

namespace winimpl {
namespace {

struct Queue {
    std::deque<PlatMsg> translated;  // characters made by PlatTranslateMessage
    std::deque<PlatMsg> waiting;     // input made while another window's messages were asked for
    std::deque<PlatMsg> posted;
    bool quitPosted = false;
    int quitCode = 0;
    bool hostPumped = false;  // the host's input was taken in this pass
    uint32_t dispatchedTime = 0;  // of the message PlatDispatchMessage handed on last
};

// How often SDL's pump runs at the least while the display connection stays
// quiet, for what SDL does in a pump besides reading the connection (an end
// signal becomes its quit event there).
constexpr uint64_t kPumpRoundUs = 100000;

// What is known of SDL's display connection, where the wait sleeps on one.
// After a look at it (a pump) or a sleep on it that it stayed silent
// through, it holds nothing we have not taken until SDL sends a request on
// it. Until then a pass takes only what waits in SDL's own queue (pushed
// there, or read by the look) and the wait goes to sleep without a look:
// a pump costs SDL's round of its devices and two system calls, and a
// frame's passes and its wait would pump three times where nothing can
// have come. What comes later wakes the sleep.
struct HostWatch {
    const HostDisplay* display = nullptr;  // null: the connection is always asked
    bool quiet = false;
    uint64_t requests = 0;  // sent on the connection when it was last known quiet
    uint64_t pumpedAt = 0;  // microseconds

    bool MayHaveSpoken(uint64_t now) const
    {
        return !display || !quiet || HostDisplayRequests(display) != requests || now - pumpedAt >= kPumpRoundUs;
    }
    void Pumped(uint64_t now)
    {
        Silent();
        pumpedAt = now;
    }
    void Silent()
    {
        quiet = display != nullptr;
        requests = HostDisplayRequests(display);
    }
};

HostWatch& Watch()
{
    static HostWatch w;
    return w;
}

uint64_t MonotonicMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

Queue& Q()
{
    static Queue* q = new Queue;
    return *q;
}

bool TakeQuit(PlatMsg* msg)
{
    Queue& s = Q();
    if (!s.quitPosted)
        return false;
    s.quitPosted = false;
    *msg = PlatMsg{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<uintptr_t>(s.quitCode);
    msg->time = PlatTickCount();
    return true;
}

}  // namespace

void ForgetWindowMessages(const Wnd* w)
{
    Queue& s = Q();
    auto gone = [h = w->handle](const PlatMsg& m) { return m.window == h; };
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(), gone), s.posted.end());
    s.waiting.erase(std::remove_if(s.waiting.begin(), s.waiting.end(), gone), s.waiting.end());
    s.translated.erase(std::remove_if(s.translated.begin(), s.translated.end(), gone), s.translated.end());
}

void QueueReset()
{
    Q() = Queue{};
    Watch().quiet = false;
}

}  // namespace winimpl

using namespace winimpl;

intptr_t PlatSendMessage(PlatWindow* hWnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return Send(Rec(hWnd), message, wParam, lParam);
}

bool PlatPostMessage(PlatWindow* hWnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (hWnd && !Rec(hWnd))
        return false;
    PlatMsg m;
    m.window = hWnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = PlatTickCount();
    Q().posted.push_back(m);
    return true;
}

void PlatPostQuitMessage(int exitCode)
{
    Q().quitPosted = true;
    Q().quitCode = exitCode;
}

namespace {

bool PeekOnce(PlatMsg* msg)
{
    Queue& s = Q();
    if (!msg)
        return false;
    for (int round = 0; round < 2; ++round) {
        if (!s.waiting.empty()) {
            *msg = s.waiting.front();
            s.waiting.pop_front();
            return true;
        }
        if (!s.translated.empty()) {
            *msg = s.translated.front();
            s.translated.pop_front();
            return true;
        }
        if (!s.posted.empty()) {
            *msg = s.posted.front();
            s.posted.pop_front();
            return true;
        }
        if (TakeQuit(msg))
            return true;
        if (TakeInput(msg))
            return true;
        // Each pass takes the host's input once, so that a stream of input
        // cannot keep the program from its idle work.
        if (round == 0 && !s.hostPumped) {
            s.hostPumped = true;
            const uint64_t now = MonotonicMicroseconds();
            const bool ask = Watch().MayHaveSpoken(now);
            PumpHost(ask);
            if (ask)
                Watch().Pumped(now);
            continue;
        }
        break;
    }
    for (Wnd* w : Windows()) {
        if (IsLive(w) && w->visible && w->hasUpdate) {
            *msg = PlatMsg{};
            msg->window = Handle(w);
            msg->message = WM_PAINT;
            msg->time = PlatTickCount();
            return true;
        }
    }
    s.hostPumped = false;
    AskScreenSaver();
    // A menu opened or closed, a drag begun or ended, with the pointer held
    // still: whether it shows is settled once a pass.
    ApplyCursor();
    return false;
}

}  // namespace

bool PlatPeekMessage(PlatMsg* msg)
{
    // Finding nothing to do is when a scripted run's next input arrives.
    while (!PeekOnce(msg)) {
        if (!msg || !AutoScriptIdle())
            return false;
    }
    return true;
}

bool PlatPeekMessageFor(PlatMsg* msg, PlatWindow* hWnd)
{
    Queue& s = Q();
    if (!msg)
        return false;
    if (!hWnd)
        return PlatPeekMessage(msg);
    PlatWindow* want = hWnd == PLAT_THREAD_MESSAGES ? nullptr : hWnd;
    auto take = [&](std::deque<PlatMsg>& q) {
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (it->window == want) {
                *msg = *it;
                q.erase(it);
                return true;
            }
        }
        return false;
    };
    if (take(s.waiting) || take(s.translated) || take(s.posted))
        return true;
    if (TakeQuit(msg))
        return true;
    if (!InputWaiting())
        PumpHost();
    // Input becomes messages in its order; those for other windows wait.
    PlatMsg m;
    while (TakeInput(&m)) {
        if (m.window == want) {
            *msg = m;
            return true;
        }
        s.waiting.push_back(m);
    }
    Wnd* w = Rec(want);
    if (w && w->visible && w->hasUpdate) {
        *msg = PlatMsg{};
        msg->window = want;
        msg->message = WM_PAINT;
        msg->time = PlatTickCount();
        return true;
    }
    return false;
}

bool PlatTranslateMessage(const PlatMsg* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return false;
    bool ctrl = PlatGetKeyState(VK_CONTROL) & 0x8000;
    bool alt = PlatGetKeyState(VK_MENU) & 0x8000;
    uint32_t vk = static_cast<uint32_t>(msg->wParam);
    uint32_t ch = 0;
    switch (vk) {
    case VK_RETURN: ch = ctrl ? 10 : 13; break;
    case VK_TAB: ch = ctrl ? 0 : 9; break;
    case VK_ESCAPE: ch = 27; break;
    case VK_BACK: ch = ctrl ? 127 : 8; break;
    default:
        // Ctrl with a letter is a control character; with Alt as well it
        // is the host's AltGr and gives text of its own.
        if (ctrl && !alt) {
            if (vk >= 'A' && vk <= 'Z')
                ch = vk - 'A' + 1;
            else if (vk == VK_OEM_4)
                ch = 27;
            else if (vk == VK_OEM_5)
                ch = 28;
            else if (vk == VK_OEM_6)
                ch = 29;
        }
        break;
    }
    if (!ch)
        return false;
    PlatMsg m = *msg;
    m.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    m.wParam = ch;
    Q().translated.push_back(m);
    return true;
}

intptr_t PlatDispatchMessage(const PlatMsg* msg)
{
    if (!msg || !msg->window)
        return 0;
    Q().dispatchedTime = msg->time;
    return Send(Rec(msg->window), msg->message, msg->wParam, msg->lParam);
}

uint32_t PlatGetMessageTime() { return Q().dispatchedTime; }

void PlatBusyStep() { AutoScriptBusy(); }

namespace {

// The wait sleeps on descriptors of its own, until its due time to the
// microsecond. SDL's drivers without a display (dummy, offscreen) have
// nothing to block on, and SDL_WaitEventTimeout polls them every
// millisecond: a headless program would wake about a thousand times a second
// while idle. Everything that reaches their queue is pushed (automation
// input, window events, SDL's quit on a signal), and every push passes the
// event watches first, so a watch rings a descriptor. On an X display the
// wait also sleeps on the display connection: SDL's own wait counts whole
// milliseconds, so a wait to the start of a tick took a second sleep for
// the rest, and it asked the connection several times more a frame than one
// pump does. An end signal cuts the sleep short, as it cuts SDL's own waits.
// A wait of n milliseconds ends when the millisecond clock has moved on by
// n, at the start of that tick rather than up to a tick after it: a
// message due then is handled on time, and a period counted from it does
// not stretch by the part of a tick that had passed when the wait began.
uint64_t MicrosecondsToTick(uint32_t milliseconds)
{
    if (PlatCounterFrequency() != 1000000u)
        return uint64_t{milliseconds} * 1000u;
    const uint64_t now = PlatCounter();
    return (now / 1000u + milliseconds) * 1000u - now;
}

class DescriptorWait {
public:
    // The wait of this display, or null where SDL's own wait is used. On X
    // the connection is known once a window is open; until then SDL waits.
    static DescriptorWait* Get()
    {
        static DescriptorWait* w = nullptr;
        static bool settled = false;
        if (!settled)
            w = Make(&settled);
        return w;
    }
    bool Wait(uint64_t microseconds)
    {
        const uint64_t due = MonotonicMicroseconds() + microseconds;
        // The pass before the wait took in all the host had; only what rang
        // since, or a display connection that may have spoken since it was
        // last asked (see HostWatch), needs another look. On a display
        // pumping also sends what the connection holds back, and takes in
        // what it has already read.
        bool look = m_display >= 0 && Watch().MayHaveSpoken(MonotonicMicroseconds());
        for (;;) {
            if (m_rung.exchange(false)) {
                uint64_t rings;
                while (read(m_ring, &rings, sizeof rings) > 0) {
                }
                look = true;
            }
            if (look && Arrived())
                return true;
            const uint64_t now = MonotonicMicroseconds();
            if (now >= due)
                return false;
            pollfd p[2] = {{m_ring, POLLIN, 0}, {m_display, POLLIN, 0}};
            const timespec left{static_cast<time_t>((due - now) / 1000000), static_cast<long>((due - now) % 1000000 * 1000)};
            const int rang = ppoll(p, m_display >= 0 ? 2 : 1, &left, nullptr);
            if (rang == 0)
                Watch().Silent();
            if (rang <= 0)
                return false;
            look = true;
            if (!(p[0].revents & POLLIN))
                continue;  // the display spoke: the next pump takes it in
            // SDL calls its watches before the event joins the queue, so a
            // push from another thread rings a moment early: give it that
            // moment. A ring whose event never comes (a filter dropped it)
            // goes back to sleep until the due time.
            for (int k = 0; k < 1000; ++k) {
                if (Arrived())
                    return true;
                std::this_thread::yield();
            }
        }
    }

private:
    DescriptorWait(int ring, int display) : m_ring(ring), m_display(display) {}
    bool Arrived() const
    {
        const uint64_t now = MonotonicMicroseconds();
        SDL_PumpEvents();
        Watch().Pumped(now);
        return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    static DescriptorWait* Make(bool* settled)
    {
        *settled = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver)
            return nullptr;
        int display = -1;
        if (std::strcmp(driver, "x11") == 0) {
            Watch().display = FindHostDisplay();
            display = HostDisplayFd(Watch().display);
            if (display < 0) {
                *settled = false;
                return nullptr;
            }
        } else if (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0) {
            return nullptr;
        }
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return nullptr;
        // The kernel may end a sleep up to its slack late (50 us unless
        // set), to wake several sleepers at once: a periodic update runs
        // that much later, and where that reaches into the next millisecond
        // its next run, counted from then, is due a millisecond later.
        prctl(PR_SET_TIMERSLACK, 1000UL);
        auto* w = new DescriptorWait(fd, display);
        SDL_AddEventWatch(Ring, w);
        return w;
    }
    static int SDLCALL Ring(void* self, SDL_Event* e)
    {
        // SDL marks the end of each poll with an event of its own, which is
        // no input: every pass would ring for it.
        if (e && e->type == SDL_POLLSENTINEL)
            return 0;
        auto* w = static_cast<DescriptorWait*>(self);
        // Noted before the ring, so a wait that finds no note will see it ring.
        w->m_rung = true;
        const uint64_t one = 1;
        (void)!write(w->m_ring, &one, sizeof one);
        return 0;
    }

    int m_ring;
    int m_display;  // -1 without a display connection
    // The ring was written since a wait last emptied it; at first, events
    // from before the watch may wait in the host's queue.
    std::atomic<bool> m_rung{true};
};

}  // namespace

bool PlatWaitMessage(uint32_t milliseconds)
{
    Queue& s = Q();
    if (!s.waiting.empty() || !s.translated.empty() || !s.posted.empty() || InputWaiting() || s.quitPosted)
        return true;
    // A program that waits is idle: a scripted run's next input comes now.
    if (AutoScriptWait())
        return true;
    if (!VideoOk())
        return false;
    const uint64_t wait = MicrosecondsToTick(milliseconds);
    if (DescriptorWait* own = DescriptorWait::Get())
        return own->Wait(wait);
    // SDL waits whole milliseconds: those, then the rest of the tick.
    const uint64_t end = MonotonicMicroseconds() + wait;
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint64_t>(wait / 1000u, 0x7FFFFFFF))) == 1)
        return true;
    if (const uint64_t now = MonotonicMicroseconds(); now < end)
        std::this_thread::sleep_for(std::chrono::microseconds(end - now));
    return false;
}
