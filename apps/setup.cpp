// The installer.
#include "platform/process.h"
#include "srclib/core/sysmain.h"

// Defined by the installer: the whole program from start-up to shut-down.
i16 SetupMain();

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    return WinMain(PlatProgramModule(), nullptr, PlatCommandLine(), SW_SHOWDEFAULT, SetupMain);
}
