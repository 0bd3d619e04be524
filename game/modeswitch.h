// The display-mode switch of game mode: at start-up the game remembers the
// display's mode and switches to 640 x 480, in 8 bits per pixel where the
// display offers it, else in the current depth; at shut-down and in the
// crash filter it switches back.
//
// Modes are named by their position in the display's list of modes, from
// 1; 0 means none. A mode is compared by width, height, bits per pixel and
// refresh rate, all four exactly, so a display whose 640 x 480 modes lack
// the current refresh rate cannot be switched.
#pragma once

#include "platform/screen.h"
#include "srclib/core/types.h"

// The position of the mode that was current before the switch; 0 when not
// known or not switched.
extern u16 g_wSavedDisplayMode;

// The position of the mode the display is in now; 0 when the list lacks it.
u16 FindDisplayMode();
// The position of the first mode of these four values that the display
// accepts in a test switch; 0 when none. Nothing is switched.
u16 SetDisplayMode(i32 nWidth, i32 nHeight, i32 nBits, i32 nRefresh);
// Switches to the mode at that position: true at once when it is the
// current one, else true when the display took it.
bool ApplyDisplayMode(u16 wPosition);
// Remembers the current mode and switches to 640 x 480 at 8 bits, else at
// the current depth, both at the current refresh rate. False when the
// current mode is not in the list, no such mode exists or the switch fails.
bool SwitchTo640x480();
// Back to the remembered mode; nothing before a switch.
void RestoreDisplayMode();
// The crash path's restore: the display's own mode back without telling
// the windows, and only when a switch was made.
void RestoreDisplayModeQuietly();

// Where the modes come from: the platform's display, unless a test gives a
// display of its own (null: the platform's again).
struct TDisplayModeSource {
    bool (*pfnEnum)(int index, PlatDisplayMode* mode);
    int (*pfnCaps)(int index);
    int (*pfnChange)(const PlatDisplayMode* mode, u32 dwFlags);
};
void SetDisplayModeSource(const TDisplayModeSource* pSource);
