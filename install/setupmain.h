// The installer's main function and the lock it shares with the game: the
// file "Marbleby.mtx" in the Windows folder, held open for the whole run
// (shared only for reading its holder's name), so that the game and the
// installer never run at once.
#pragma once

#include "srclib/core/object.h"
#include "srclib/core/sysmain.h"
#include "srclib/core/types.h"

inline constexpr const char* SETUP_LOCK_NAME = PRODUCT_LOCK_NAME;

// The exit code of a run that did not install (refused, failed, cancelled);
// a run ended by a signal answers 128 + the signal's number.
inline constexpr i16 SETUP_EXIT_FAILED = 1;

// The whole program: the library's services, the lock, the full-screen
// window, the installation, the shut-down in reverse order, and then the
// program the installation chose to start. 0 only when the installation
// completed.
i16 SetupMain();

// Opens the lock file; false when the Windows folder is unknown or another
// program holds the file open (*pErr: SHARING) or it cannot be made.
bool CreateSetupLock(ERR* pErr = nullptr);
// Closes the lock file when it is open, then deletes it.
void RemoveSetupLock();
// The start's check for another running program of the product: the lock,
// or the box that says which program runs (setup, the uninstaller, else the
// game; caption and text from the current folder's install.ini when it has
// them: SetupRunning, UninstallerRunning, AlreadyRunning), with Retry that
// tries again once it has ended and Cancel (the default) that gives up. A
// lock that cannot be made at all is said as such (Retry tries again). True
// when the lock was taken.
bool TakeSetupLockOrExplain();

// Shows the setup's window minimised (while another program runs in front)
// or maximised again.
void MinimizeSetupWindow(bool bMinimize);
