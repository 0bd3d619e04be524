#include "platform/endsignal.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t g_signal = 0;

void Note(int sig)
{
    if (!g_signal)
        g_signal = sig;
}

}  // namespace

void PlatCatchEndSignals()
{
    struct sigaction sa {};
    sa.sa_handler = Note;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait in the host's event loop returns early, so the
    // request is seen at once.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

int PlatEndSignal() { return g_signal; }
