#include "platform/endsignal.h"

namespace {

volatile sig_atomic_t g_signal = 0;

void Note(int sig)
{
    if (!g_signal)
        g_signal = sig;
}

}  // namespace

void PlatHandleEndSignals(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : kPlatEndSignals) {
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

void PlatCatchEndSignals()
{
    PlatHandleEndSignals(Note);
    signal(SIGXFSZ, SIG_IGN);
}

int PlatEndSignal() { return g_signal; }
