// Colours drawn on an 8-bit bitmap through the memory DC: a fill and a
// text in a colour record land as the index of the nearest palette entry.
// The palette is the 16-colour one and the colours lie near its entries
// but on none, so no index equals a channel byte or the colour's low byte:
// a colour that reached the surface unmapped would show. Shared by the
// game's library tests and the installer's.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "drawtest.h"
#include "fonttest.h"

namespace paletteink {

inline void ExpectNearestEntriesForFillAndText()
{
    using drawtest::Rgb;
    struct Case {
        TColorRec colour;
        u32 index;
    };
    const Case cases[] = {
        {Rgb(250, 5, 5), 9},      {Rgb(10, 10, 240), 12},  {Rgb(200, 190, 185), 7},
        {Rgb(120, 130, 125), 8},  {Rgb(5, 120, 130), 6},   {Rgb(250, 250, 250), 15},
    };
    // One glyph: a column of background (the top-left pixel names it) and
    // one of ink level 1, two pixels high.
    fonttest::GlyphFont g = fonttest::MakeGlyphFont({{'x', {".1", ".1"}}}, 2, 0);
    CBMPFont font;
    ASSERT_EQ(font.SetData(g.bitmap, &g.header), ERR_NOERR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CBitmap target;
        ASSERT_EQ(target.Create(5, 2, PF_8, drawtest::MakePalette(drawtest::SixteenColors())), ERR_NOERR);
        CMemoryDC dc(&target);
        TRect all{0, 0, 4, 1};
        dc.FillRect(&all, 3);
        u32 pixel = 0xFFFF;
        dc.MapColor(&c.colour, &pixel);
        EXPECT_EQ(pixel, c.index);
        const TRect fill{0, 0, 0, 1};
        dc.FillRect(&fill, pixel);
        font.DrawText(&dc, 1, 0, "x", 1, &c.colour, 1);
        font.DrawGlyphs(&dc, 3, 0, "x", 1, &pixel, 1);
        for (i16 x : {0, 2, 4})
            for (i16 y = 0; y < 2; ++y)
                EXPECT_EQ(target.GetPixel(x, y), c.index) << "at " << x << ", " << y;
    }
}

}  // namespace paletteink
