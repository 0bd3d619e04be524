// The game (and, with "-tool", the authoring tool).
#include "platform/process.h"
#include "srclib/core/sysmain.h"
#include "tool/toolinit.h"

// Defined by the game runtime: the whole program from start-up to shut-down.
i16 GameMain();

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    InstallToolHooks();
    return WinMain(PlatProgramModule(), nullptr, PlatCommandLine(), SW_SHOWDEFAULT, GameMain);
}
