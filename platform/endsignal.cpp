/*
 * Turns the ending signals into a number the program asks for when it suits it, and makes writes
 * past the file-size limit fail instead of ending the process. The handler does no more than store
 * that number.
 */
#include "platform/endsignal.h"

namespace {

volatile sig_atomic_t g_signal = 0;
// SIGXFSZ is ignored by this process for its own writes, not by what it was
// started with.
bool g_xfszIgnoredForUs = false;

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
    PlatIgnoreFileSizeSignal();
}

void PlatIgnoreFileSizeSignal()
{
    struct sigaction ignore {}, was {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The flag is set only when this call changed the setting; a repeated call finds SIG_IGN and
    // leaves the flag as it was.
    if (sigaction(SIGXFSZ, &ignore, &was) == 0 && was.sa_handler != SIG_IGN)
        g_xfszIgnoredForUs = true;
}

void PlatSignalsToDefault(sigset_t* set)
{
    sigemptyset(set);
    if (g_xfszIgnoredForUs)
        sigaddset(set, SIGXFSZ);
}

int PlatEndSignal() { return g_signal; }
