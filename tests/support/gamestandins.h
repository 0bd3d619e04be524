// Controls of the game runtime's stand-ins in the test programs.
#pragma once

#include "srclib/types.h"

namespace testsupport {
// What the stand-in GameMain runs; it answers 0 when this is null.
extern i16 (*g_pfnGameMain)();
// How often the sound code called CheckMixerChannels.
extern int g_nCheckMixerChannels;
}  // namespace testsupport
