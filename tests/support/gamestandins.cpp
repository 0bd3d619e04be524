// Stand-ins for what the game runtime gives the library, for test programs
// that have no game runtime. A test makes GameMain do what it needs through
// testsupport::g_pfnGameMain.
#include "srclib/gamesvc.h"
#include "support/gamestandins.h"

namespace testsupport {
i16 (*g_pfnGameMain)() = nullptr;
int g_nCheckMixerChannels = 0;
}  // namespace testsupport

COSTerminal* g_pTerminal = nullptr;

i16 GameMain()
{
    return testsupport::g_pfnGameMain ? testsupport::g_pfnGameMain() : 0;
}

void CheckMixerChannels()
{
    ++testsupport::g_nCheckMixerChannels;
}
