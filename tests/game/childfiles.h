// The game's file system as a child process of the game tests starts it:
// the program folder C:\Game, the volumes and the game's open hook.
#pragma once

#include "game/openhook.h"
#include "srclib/files/file.h"
#include "srclib/files/winfile.h"

namespace childtest {

inline void StartGameFiles()
{
    FSInit(50);
    WinFSInit();
    FSSetProgramFolder("C:\\Game");
    FSInitVolumes();
    InstallOpenFileHook();
}

}  // namespace childtest
