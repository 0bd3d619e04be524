// The signals that ask a program to end (SIGINT, SIGTERM, SIGHUP), taken as
// a request the program answers in order (the installer undoes what it made)
// instead of an end at any point; and SIGXFSZ ignored, so a write past the
// file-size limit fails like a full disk, with the program's own message,
// instead of ending the program silently.
#pragma once

// Installs the handlers; once is enough.
void PlatCatchEndSignals();
// The first of those signals that came since, or 0.
int PlatEndSignal();
