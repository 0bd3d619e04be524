// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), taken as
// a request the program answers in order (the installer undoes what it made)
// instead of an end at any point; and SIGXFSZ ignored, so a write past the
// file-size limit fails like a full disk, with the program's own message,
// instead of ending the program silently.
//
// A signal the process was started ignoring (nohup, a background job) stays
// ignored: whoever started it asked for that.
#pragma once

#include <signal.h>

inline constexpr int kPlatEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers; once is enough.
void PlatCatchEndSignals();
// The first of those signals that came since, or 0.
int PlatEndSignal();

// Makes handler the handler of each of those signals the process was not
// started ignoring. No SA_RESTART: a wait returns early, so the signal is
// answered at once.
void PlatHandleEndSignals(void (*handler)(int));
