// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), taken as
// a request the program answers in order (the installer undoes what it made)
// instead of an end at any point.
//
// A signal the process was started ignoring (nohup, a background job) stays
// ignored: whoever started it asked for that.
//
// SIGXFSZ is ignored by every program from its start (PlatStart), so a write
// past the file-size limit (ulimit -f) fails with EFBIG like a write to a
// full disk: the save answers its error with the program's own box and the
// program goes on, where the signal would end it silently with a part file
// left behind.
#pragma once

#include <signal.h>

inline constexpr int kPlatEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Installs the handlers (and ignores SIGXFSZ, as PlatStart does); once is
// enough.
void PlatCatchEndSignals();
// The first of those signals that came since, or 0.
int PlatEndSignal();

// Makes handler the handler of each of those signals the process was not
// started ignoring. No SA_RESTART: a wait returns early, so the signal is
// answered at once.
void PlatHandleEndSignals(void (*handler)(int));

// SIGXFSZ ignored from now on; called by PlatStart. Ignoring survives exec,
// so the programs this one starts get the signal back at its default
// (PlatSignalsToDefault) unless this process was itself started ignoring it.
void PlatIgnoreFileSizeSignal();
// The signals a program started from this one gets back at their defaults
// (posix_spawnattr_setsigdefault): those this process ignores for itself.
void PlatSignalsToDefault(sigset_t* set);
