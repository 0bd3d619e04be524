// The installer's main function and the lock it shares with the game: the
// file "Marbleby.mtx" in the Windows folder, held open with exclusive sharing
// for the whole run, so that the game and the installer never run at once.
#pragma once

#include "srclib/sysmain.h"
#include "srclib/types.h"

inline constexpr const char* SETUP_LOCK_NAME = PRODUCT_LOCK_NAME;

// The whole program: the library's services, the lock, the full-screen
// window, the installation, the shut-down in reverse order, and then the
// program the installation chose to start. Always 0.
i16 SetupMain();

// Opens the lock file; false when the Windows folder is unknown or another
// program holds the file open.
bool CreateSetupLock();
// Closes the lock file when it is open, then deletes it.
void RemoveSetupLock();
// Step 4 of the start: the lock, or the box that says another program of the
// product runs (its caption and text from the current folder's install.ini
// when it has them). True when the lock was taken.
bool TakeSetupLockOrExplain();

// Shows the setup's window minimised (while another program runs in front)
// or maximised again.
void MinimizeSetupWindow(bool bMinimize);
