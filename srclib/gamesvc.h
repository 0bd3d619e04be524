// What the library calls up into the game runtime for. The game runtime
// defines these; test programs link stand-ins.
#pragma once

#include "srclib/types.h"

class COSTerminal;

// The game's main function: the whole program from start-up to shut-down.
// WinMain calls it once, after the process globals are set, and makes its
// result the exit code.
i16 GameMain();

// Called by the sound code after every checkpoint it records: notes in the
// mixer trail when the game's mixer does not have its 16 channels. It must
// do nothing while there is no mixer (before the device exists, after it is
// deleted, and in programs without sound).
void CheckMixerChannels();

// The game's display object; its clock stamps sound-started notifications.
extern COSTerminal* g_pTerminal;
