// The mouse wheel as the OS window tells it to its desktop: one engine event
// a notch, at the pointer's point (param1), like the button events. A window
// that does not scroll ignores them.
#pragma once

#include "srclib/core/types.h"

inline constexpr u32 EV_WHEELUP = 0x131;    // a notch away from the user
inline constexpr u32 EV_WHEELDOWN = 0x132;  // a notch towards the user
