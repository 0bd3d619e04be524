// The installer.
#include "platform/process.h"
#include "srclib/sysmain.h"

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    return WinMain(PlatProgramModule(), nullptr, PlatCommandLine(), SW_SHOWDEFAULT, SetupMain);
}
