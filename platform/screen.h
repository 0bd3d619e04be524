// What a window shows: device contexts that draw into a window's picture,
// logical palettes, device-independent pixel blocks copied to the screen,
// and the display modes.
//
// Every window keeps its picture in memory, 32 bits a pixel, and hands it to
// SDL when a drawing pass ends (PlatReleaseDC, PlatEndPaint): the host never
// asks the program to repaint what it already drew. The screen is a
// true-colour device, never a palette device; an 8-bit picture is shown
// through the logical palette selected into the context.
//
// The display modes are the desktop's own and a 640 x 480 x 8 mode that is
// virtual: switching to it makes the screen 640 x 480 for the program, and a
// window covering that screen is shown scaled to fill the real one (or a
// window, when PLAT_WINDOWED=1 asks for windowed play), keeping its shape;
// the pointer is mapped back. The switch is undone at exit.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

struct PlatDC;
struct PlatPalette;

// ---- Device contexts

// A context on the client area (client coordinates). Drawing shows when it
// is released.
PlatDC* PlatGetDC(PlatWindow* window);
int PlatReleaseDC(PlatWindow* window, PlatDC* dc);

struct PlatPaint {
    PlatDC* dc = nullptr;
    bool erase = false;
    PlatRect paint;  // the area to repaint, client coordinates
};
// Takes the window's invalid area for repainting: the context is clipped to
// it and the area becomes valid.
PlatDC* PlatBeginPaint(PlatWindow* window, PlatPaint* paint);
bool PlatEndPaint(PlatWindow* window, const PlatPaint* paint);

// Device capabilities; a null context asks about the screen.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int RASTERCAPS = 38;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int VREFRESH = 116;
inline constexpr int RC_PALETTE = 0x0100;
int PlatGetDeviceCaps(PlatDC* dc, int index);

// ---- Colours

// A colour value: 0x00BBGGRR, or an index into the context's palette.
using PlatColor = uint32_t;
inline constexpr PlatColor PlatRGB(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<PlatColor>(r) | (static_cast<PlatColor>(g) << 8) | (static_cast<PlatColor>(b) << 16);
}
inline constexpr PlatColor PlatPaletteIndex(uint32_t index) { return 0x01000000u | (index & 0xFFFF); }

struct PlatPaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

PlatPalette* PlatCreatePalette(const PlatPaletteEntry* entries, int count);
bool PlatDeletePalette(PlatPalette* palette);
bool PlatUnrealizePalette(PlatPalette* palette);
int PlatGetPaletteEntries(PlatPalette* palette, int first, int count, PlatPaletteEntry* out);
// Answers the palette selected before.
PlatPalette* PlatSelectPalette(PlatDC* dc, PlatPalette* palette, bool background);
// Answers the number of entries mapped.
int PlatRealizePalette(PlatDC* dc);
// The screen's own palette: none here (answers 0), as on every true-colour
// screen.
int PlatGetSystemPaletteEntries(PlatDC* dc, int first, int count, PlatPaletteEntry* out);

// ---- Drawing (client coordinates; none of these clip to more than the
// context's own area)

bool PlatSetPixel(PlatDC* dc, int x, int y, PlatColor color);
// Fills the rectangle, right and bottom excluded.
bool PlatFillRect(PlatDC* dc, const PlatRect* rect, PlatColor color);
// A one-pixel line from the first point up to, not including, the second;
// dotted lines draw every other pixel.
bool PlatLine(PlatDC* dc, int x1, int y1, int x2, int y2, PlatColor color, bool dotted);

// A device-independent pixel block: rows are padded to 4 bytes; a negative
// height means the top row comes first, else the bottom row does.
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t DIB_PAL_COLORS = 1;
struct PlatBitmapInfo {
    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t sizeImage = 0;
    // 8 bits: with DIB_PAL_COLORS 16-bit palette indices in the low halves,
    // with DIB_RGB_COLORS blue, green, red, 0 bytes. BI_BITFIELDS: the red,
    // green and blue masks in the first three words.
    uint32_t colors[256] = {};
};
// A copy of a width by height part of a source block, from (sx, sy) of the
// source (rows counted from the top) to (x, y).
struct PlatBlit {
    int x = 0, y = 0, width = 0, height = 0, sx = 0, sy = 0;
};
// Cuts the copy to the source's sourceWidth by sourceHeight pixels, then its
// destination to the clip (right and bottom excluded), moving the source
// part along. False when nothing is left. Worked in int, so that sizes such
// as 32,000 past an offset cannot wrap into a larger part.
bool PlatClipBlit(PlatBlit* blit, int sourceWidth, int sourceHeight, const PlatRect& clip);

// Copies the source rectangle (xSrc, ySrc counted from the block's bottom
// left corner, as the system counts them) to (x, y). Only whole blocks are
// drawn: startScan 0 and scanLines covering every row. Answers the rows
// drawn (0 when nothing was).
int PlatSetDIBitsToDevice(PlatDC* dc, int x, int y, int width, int height, int xSrc, int ySrc, int startScan,
                          int scanLines, const void* bits, const PlatBitmapInfo* info, uint32_t usage);

// ---- Display modes

struct PlatDisplayMode {
    int width = 0, height = 0, bitsPerPixel = 0, refresh = 0;
};
// Mode number index of the list (0 first); false past its end.
bool PlatEnumDisplayMode(int index, PlatDisplayMode* mode);
bool PlatGetCurrentDisplayMode(PlatDisplayMode* mode);
inline constexpr int DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr int DISP_CHANGE_FAILED = -1;
inline constexpr int DISP_CHANGE_BADMODE = -2;
// Only asks whether the switch would succeed; nothing changes.
inline constexpr uint32_t CDS_TEST = 0x2;
// Switches to a mode of the list (null: back to the desktop's own).
// WM_DISPLAYCHANGE reaches every window inside the call. With CDS_TEST the
// answer is the same, but the display stays as it is.
int PlatChangeDisplayMode(const PlatDisplayMode* mode, uint32_t flags = 0);
// Back to the desktop's own mode, quietly; for the exit and crash paths.
void PlatRestoreDisplay();
