// The lock that the game, setup and the uninstaller share: the file
// PRODUCT_LOCK_NAME in the Windows folder, held open for as long as one of
// them runs, so that nothing is installed or removed under a running game,
// and no game starts while its files are being changed. Its holder's name is
// in it (srclib/files/productlock.h).
#pragma once

#include <string>

#include "srclib/files/file.h"
#include "srclib/files/productlock.h"

// The lock file's path; false when the Windows folder is unknown.
bool ProductLockPath(std::string* pPath);
// Opens the lock file for who, made when missing (one a killed program left
// is taken over). Null when it cannot be had; *pErr then says why: SHARING
// when another program of the product holds it.
CFile* TakeProductLock(ERR* pErr, EProductProgram who);
// The program that holds the lock (Unknown when none can be told).
EProductProgram ProductLockHolder();
// Closes the lock and deletes its file. A program that took the file
// meanwhile holds it open, so it is not deleted under that program.
void ReleaseProductLock(CFile* pLock);
