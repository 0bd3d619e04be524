// The uninstaller.
#include "platform/process.h"
#include "srclib/core/sysmain.h"

// Defined by the uninstaller: the whole program from start-up to shut-down.
i16 UninstMain();

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    return WinMain(PlatProgramModule(), nullptr, PlatCommandLine(), SW_SHOWDEFAULT, UninstMain);
}
