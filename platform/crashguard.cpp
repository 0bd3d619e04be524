#include "platform/crashguard.h"

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <pthread.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// The running guard. Only its own thread's faults reach its filter.
struct Guard {
    sigjmp_buf leave;
    PlatCrashFilter filter = nullptr;
    pthread_t thread{};
    struct sigaction old[kSignalCount];
};
Guard* g_guard = nullptr;

// Large enough for the filter's own calls (file writes, the message box).
constexpr size_t kAltStackSize = 256 * 1024;

void DefaultAction(int sig)
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void OnFault(int sig, siginfo_t*, void*)
{
    Guard* g = g_guard;
    if (!g || !pthread_equal(g->thread, pthread_self())) {
        // Not ours: the fault ends the process as it would have.
        DefaultAction(sig);
        raise(sig);
        return;
    }
    const int answer = g->filter(sig);
    if (answer == PLAT_CRASH_HANDLE)
        siglongjmp(g->leave, 1);
    if (answer == PLAT_CRASH_RESUME)
        return;
    // Pass on: the default action as soon as the handler returns (the
    // signal is blocked until then); a fault that raised no signal of its own
    // through the instruction (abort, raise) ends here too.
    DefaultAction(sig);
    raise(sig);
}

}  // namespace

bool PlatRunGuarded(void (*fn)(void*), void* arg, PlatCrashFilter filter)
{
    if (g_guard || !filter) {
        fn(arg);
        return false;
    }
    stack_t alt {}, oldAlt {};
    alt.ss_sp = std::malloc(kAltStackSize);
    alt.ss_size = kAltStackSize;
    const bool haveAlt = alt.ss_sp && sigaltstack(&alt, &oldAlt) == 0;

    Guard guard;
    guard.filter = filter;
    guard.thread = pthread_self();
    struct sigaction sa {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | (haveAlt ? SA_ONSTACK : 0);
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &sa, &guard.old[i]);
    g_guard = &guard;

    // Saving the signal mask lets a left handler's signal be taken again.
    volatile bool left = false;
    if (sigsetjmp(guard.leave, 1) == 0)
        fn(arg);
    else
        left = true;

    g_guard = nullptr;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &guard.old[i], nullptr);
    if (haveAlt)
        sigaltstack(&oldAlt, nullptr);
    std::free(alt.ss_sp);
    return left;
}
