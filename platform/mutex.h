// Named mutexes between processes. A named mutex is a lock file in the
// user's runtime folder ($XDG_RUNTIME_DIR/Marbleby, else a private
// /tmp/Marbleby-<uid>); each process that has the mutex open holds a shared
// lock on the file, and the system drops it when the process ends, however it
// ends. The mutex "already exists" when another open hold is alive, in this
// process or another; a lock file left by a dead process does not count.
#pragma once

#include <string>

struct PlatMutex;

// Opens the named mutex, making it when needed, and holds it until
// PlatCloseMutex or the end of the process. *alreadyExists (may be null)
// tells whether another hold was alive. Null when the mutex cannot be made;
// *alreadyExists is then false.
PlatMutex* PlatOpenMutex(const char* name, bool* alreadyExists);
void PlatCloseMutex(PlatMutex* mutex);

// The folder that holds the lock files, made private to the user when
// missing; "" when no safe folder can be had.
std::string PlatRuntimeFolder();
