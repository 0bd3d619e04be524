// Helpers shared by the font tests: glyph sheets drawn as text pictures,
// headers built from them, and the ink a text leaves on a target.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drawtest.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/memdc.h"

namespace fonttest {

// One glyph: rows of '.' (background 0) and '1'..'9' (ink levels).
struct Glyph {
    unsigned char ch;
    std::vector<std::string> rows;  // each row's length is the glyph's width
};

// A header and an 8-bit glyph bitmap (one cell per glyph, in the order
// given) made from glyph pictures; cell width = the widest glyph. Codes
// without a glyph get width 0 and the cell 255.
struct GlyphFont {
    TFontHeader header{};
    CBitmap* bitmap = nullptr;  // handed to the font that takes it
};

inline GlyphFont MakeGlyphFont(const std::vector<Glyph>& glyphs, int height, int spacing, u8 background = 0)
{
    GlyphFont f;
    std::memset(&f.header, 0, sizeof f.header);
    for (int i = 0; i < 32; ++i)
        f.header.abKeep[i] = static_cast<u8>(0xA0 + i);
    int cellWidth = 1;
    for (const Glyph& g : glyphs)
        for (const std::string& r : g.rows)
            cellWidth = std::max<int>(cellWidth, static_cast<int>(r.size()));
    f.header.wHeight = static_cast<u16>(height);
    f.header.wCellWidth = static_cast<u16>(cellWidth);
    f.header.nEstimate = 4;
    f.header.nSpacing = static_cast<i16>(spacing);
    f.header.nGlyphs = static_cast<i16>(glyphs.size());
    std::memset(f.header.abCell, 255, 256);
    f.bitmap = new CBitmap;
    EXPECT_EQ(f.bitmap->Create(static_cast<i16>(cellWidth), static_cast<i16>(height * glyphs.size()), PF_8,
                               nullptr, BL_BACKWARD),
              ERR_NOERR);
    for (int y = 0; y < f.bitmap->GetHeight(); ++y)
        for (int x = 0; x < cellWidth; ++x)
            f.bitmap->SetPixel(i16(x), i16(y), background);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        f.header.abCell[g.ch] = static_cast<u8>(i);
        f.header.abWidth[g.ch] = static_cast<u8>(g.rows.empty() ? 0 : g.rows[0].size());
        for (size_t r = 0; r < g.rows.size() && int(r) < height; ++r)
            for (size_t x = 0; x < g.rows[r].size(); ++x) {
                char v = g.rows[r][x];
                f.bitmap->SetPixel(i16(x), i16(i * height + r), v == '.' ? background : u32(v - '0'));
            }
    }
    return f;
}

// Characters 0.. of 70 rows with one ink pixel each: 140 bytes of
// run-length glyph apiece, so with 256 of them the later glyphs would begin
// past what 16-bit offsets reach (200 still fit).
inline GlyphFont LongGlyphsFont(int characters)
{
    std::vector<Glyph> glyphs;
    for (int c = 0; c < characters; ++c)
        glyphs.push_back({static_cast<unsigned char>(c), std::vector<std::string>(70, ".1")});
    return MakeGlyphFont(glyphs, 70, 0);
}

// An 8-bit target filled with one value, with a palette of 256 grey steps.
inline CBitmap* MakeTarget(int w, int h, int format, u32 fill)
{
    CBitmap* b = new CBitmap;
    CPalette* pal = nullptr;
    if (format == PF_8) {
        std::vector<TColorRec> grey;
        for (int i = 0; i < 256; ++i)
            grey.push_back(drawtest::Rgb(i, i, i));
        pal = drawtest::MakePalette(grey);
    }
    EXPECT_EQ(b->Create(static_cast<i16>(w), static_cast<i16>(h), static_cast<i16>(format), pal), ERR_NOERR);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(i16(x), i16(y), fill);
    return b;
}

// The target's pixels as rows of text: '.' where the pixel still holds the
// fill value, else the index of its value in inks plus 1 ('?' when none).
inline std::vector<std::string> Ink(CBitmap& b, u32 fill, const std::vector<u32>& inks)
{
    std::vector<u32> px = drawtest::Pixels(b);
    std::vector<std::string> rows;
    for (int y = 0; y < b.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < b.GetWidth(); ++x) {
            u32 v = px[size_t(y) * b.GetWidth() + x];
            char c = '?';
            if (v == fill)
                c = '.';
            for (size_t i = 0; i < inks.size() && c == '?'; ++i)
                if (inks[i] == v)
                    c = static_cast<char>('1' + i);
            row += c;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace fonttest
