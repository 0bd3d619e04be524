/*
 * Finds, tests and sets display modes through the three functions of s_pSource. SwitchTo640x480
 * saves the current position, picks a target with SetDisplayMode, which only tests, and has
 * ApplyDisplayMode make the change. Both restore functions depend on the saved position and do
 * nothing while it is 0.
 */
#include "game/modeswitch.h"

u16 g_wSavedDisplayMode = 0;

namespace {

int ScreenCaps(int index) { return PlatGetDeviceCaps(nullptr, index); }

const TDisplayModeSource kPlatformSource = {PlatEnumDisplayMode, ScreenCaps, PlatChangeDisplayMode};
const TDisplayModeSource* s_pSource = &kPlatformSource;

bool SameMode(const PlatDisplayMode& m, i32 width, i32 height, i32 bits, i32 refresh)
{
    return m.width == width && m.height == height && m.bitsPerPixel == bits && m.refresh == refresh;
}

// Positions are u16 and 1-based, so the walk ends where a position would
// no longer fit.
constexpr int kMaxModes = 0xFFFE;

}  // namespace

// The pointer is kept, not the table's contents, so a source given here must outlive its use.
void SetDisplayModeSource(const TDisplayModeSource* pSource) { s_pSource = pSource ? pSource : &kPlatformSource; }

u16 FindDisplayMode()
{
    const int width = s_pSource->pfnCaps(HORZRES);
    const int height = s_pSource->pfnCaps(VERTRES);
    // Depth is planes times bits per plane: 1 x 32 gives 32, 4 x 1 gives 4.
    const int bits = s_pSource->pfnCaps(PLANES) * s_pSource->pfnCaps(BITSPIXEL);
    const int refresh = s_pSource->pfnCaps(VREFRESH);
    PlatDisplayMode m;
    for (int i = 0; i < kMaxModes && s_pSource->pfnEnum(i, &m); ++i)
        if (SameMode(m, width, height, bits, refresh))
            return static_cast<u16>(i + 1);
    return 0;
}

u16 SetDisplayMode(i32 nWidth, i32 nHeight, i32 nBits, i32 nRefresh)
{
    PlatDisplayMode m;
    // A matching mode that fails the test does not end the walk, as a later entry with the same
    // values may pass.
    for (int i = 0; i < kMaxModes && s_pSource->pfnEnum(i, &m); ++i)
        if (SameMode(m, nWidth, nHeight, nBits, nRefresh) &&
            s_pSource->pfnChange(&m, CDS_TEST) == DISP_CHANGE_SUCCESSFUL)
            return static_cast<u16>(i + 1);
    return 0;
}

bool ApplyDisplayMode(u16 wPosition)
{
    if (wPosition == FindDisplayMode())
        return true;
    PlatDisplayMode m;
    // Positions start at 1 and the list at 0, so position 1 asks for entry 0; 0 is ruled out
    // first, or entry -1 would be asked for.
    if (wPosition == 0 || !s_pSource->pfnEnum(wPosition - 1, &m))
        return false;
    return s_pSource->pfnChange(&m, 0) == DISP_CHANGE_SUCCESSFUL;
}

bool SwitchTo640x480()
{
    // Saved before the switch is tried, so it stays set even if no 640 x 480 mode is found.
    g_wSavedDisplayMode = FindDisplayMode();
    if (g_wSavedDisplayMode == 0)
        return false;
    const i32 bits = s_pSource->pfnCaps(PLANES) * s_pSource->pfnCaps(BITSPIXEL);
    const i32 refresh = s_pSource->pfnCaps(VREFRESH);
    u16 position = SetDisplayMode(640, 480, 8, refresh);
    if (position == 0)
        position = SetDisplayMode(640, 480, bits, refresh);
    return position != 0 && ApplyDisplayMode(position);
}

void RestoreDisplayMode()
{
    if (g_wSavedDisplayMode != 0)
        ApplyDisplayMode(g_wSavedDisplayMode);
}

void RestoreDisplayModeQuietly()
{
    if (g_wSavedDisplayMode != 0)
        PlatRestoreDisplay();
}
