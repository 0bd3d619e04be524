// A fixed-width font for the text and menu control tests: every printable
// character but the space is a solid block of ink level 1, so what a control
// drew can be read back as blocks; the space has no glyph.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "srclib/gfx/font.h"

namespace texttest {

// A font class of the test's own may stand in for CBMPFont (one that notes
// what is drawn, say).
template <class Font = CBMPFont>
std::unique_ptr<Font> BlockFont(int width = 10, int height = 8, int spacing = 0, int lineGap = 0)
{
    TFontHeader h{};
    h.wHeight = static_cast<u16>(height);
    h.wCellWidth = static_cast<u16>(width);
    h.nEstimate = 4;
    h.nLineGap = static_cast<i16>(lineGap);
    h.nSpacing = static_cast<i16>(spacing);
    h.nGlyphs = 1;
    for (int c = 0; c < 256; ++c) {
        h.abWidth[c] = static_cast<u8>(c >= 32 ? width : 0);
        h.abCell[c] = static_cast<u8>(c > 32 ? 0 : 255);
    }
    CBitmap* glyphs = new CBitmap;
    EXPECT_EQ(glyphs->Create(static_cast<i16>(width + 1), static_cast<i16>(height), PF_8, nullptr, BL_BACKWARD),
              ERR_NOERR);
    // Cell column 0 is the background sample; the block is one pixel in.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x <= width; ++x)
            glyphs->SetPixel(static_cast<i16>(x), static_cast<i16>(y), x == 0 || x == width ? 0 : 1);
    auto font = std::make_unique<Font>();
    EXPECT_EQ(font->SetData(glyphs, &h), ERR_NOERR);
    return font;
}

}  // namespace texttest
