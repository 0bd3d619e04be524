// Inside the window system: the platform's own drawing on a window's picture
// (menus, scroll bars) with its font and colours.
#pragma once

#include <cstdint>

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

// A window's image with a clip.
struct Canvas {
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    PlatRect clip;
    void Fill(const PlatRect& r, uint32_t c);
    void HLine(int x1, int x2, int y, uint32_t c);
    void VLine(int x, int y1, int y2, uint32_t c);
    // Raised (in = false) or sunken 3-D frame just inside the rectangle.
    void Frame3D(const PlatRect& r, bool in);
    // Text in the program's code page; '&' marks are drawn as underlines
    // when mnemonics is true. Answers the width drawn.
    int Text(int x, int y, const char* text, uint32_t c, bool mnemonics);
};
Canvas ImageCanvas(Wnd* w);
// Width of a text in pixels (mnemonic marks not counted when mnemonics).
int TextWidth(const char* text, bool mnemonics);
// The eleven rows of a character's cell, bit 0x10 the left column of five.
void GlyphCell(unsigned char ch, uint8_t rows[11]);
inline constexpr int kFontAdvance = 6;
inline constexpr int kFontHeight = 11;  // rows of a glyph cell, accents to descenders
inline constexpr int kFontAscent = 9;   // rows above the baseline

// The colours of the platform's own drawing.
inline constexpr uint32_t kFace = 0xC0C0C0;
inline constexpr uint32_t kShadow = 0x808080;
inline constexpr uint32_t kHilight = 0xFFFFFF;
inline constexpr uint32_t kDark = 0x000000;
inline constexpr uint32_t kSelect = 0x000080;

}  // namespace winimpl
