// The lock file the game, setup and the uninstaller share: one file in the
// Windows folder, held open by whichever of them runs, so that nothing is
// installed or removed under a running game and no game starts while its
// files are changed. The holder writes its own name into the file, and the
// file is shared for reading (never for writing, which every taker asks
// for), so a program kept out can tell the user which program runs and
// whether waiting for it helps.
#pragma once

#include "srclib/files/file.h"

enum class EProductProgram { Unknown, Game, Setup, Uninstaller };

// Opens the lock file at pPath (made when missing; one a killed program
// left is taken over) and writes who's name into it. Null when it cannot be
// had; *pErr (may be null) then says why: SHARING while another program of
// the product holds it.
CFile* OpenProductLock(const char* pPath, EProductProgram who, ERR* pErr);
// Which program holds the lock file at pPath: Unknown when none can be told
// (the file is gone, or its holder wrote no name, as a program from before
// the names did).
EProductProgram ProductLockHolder(const char* pPath);
