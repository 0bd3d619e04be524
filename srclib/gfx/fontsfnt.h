// The run-length font: one colour, glyphs stored as spans and written
// straight into the target's pixels in any pixel format, the cheapest text
// the library draws; and the converter from a bitmap font.
//
// SFNT file (little-endian):
//   0     4      "SFNT"
//   4     562    font header (font.h)
//   566   512    256 x i16: offset of each character's glyph in the data
//   1078  u32    size of the glyph data
//   1082  size   glyph data
// A glyph is height rows, each a count byte n and n span bytes: high nibble
// pixels to skip, low nibble pixels to set, from the glyph's left edge.
// Characters of width 0 have no glyph. Offsets are signed 16-bit, so every
// glyph begins within the first 32,767 bytes of the data.
//
// The file comes from outside, and drawing writes spans without tests where
// the cell lies inside the clip: so every glyph of a character with a width
// is walked when the font is read, and one that begins outside the data, runs
// past its end or sets pixels past the cell width refuses the font
// (BADFILEFORMAT).
#pragma once

#include "srclib/gfx/font.h"

class CSFont : public CFont {
    DECLARE_GAME_CLASS(CSFont)
public:
    CSFont();
    ~CSFont() override;

    ERR Read(CFile* file) override;
    ERR Write(CFile* file) override;
    // The text pixel becomes the map's value for ink level 1.
    void DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map) override;
    // The text pixel becomes the DC's pixel of colours[0]; the others are
    // not used.
    void DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                  u32 count) override;
    // The text pixel becomes pixels[0].
    void DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count) override;
    // Takes the glyph data block (from g_pPtrPool) and copies the header;
    // offsets and size stay as they are.
    virtual void SetImage(u8* data, const TFontHeader* header);

    // Builds the glyph data from a bitmap font. False when the font has no
    // usable glyph bitmap, memory runs out or a glyph would begin past what
    // a 16-bit offset reaches.
    bool Encode(CBMPFont* source);

    // Opens, reads and closes; null when the file cannot be read.
    static CSFont* Load(const char* path);

    const i16* GetOffsets() const { return m_anOffsets; }
    u32 GetDataSize() const { return m_dwDataSize; }
    const u8* GetData() const { return m_pImageData; }

private:
    ERR CheckGlyphs() const;
    void FreeData();
    void Draw(CDC* dc, i16 x, i16 y, const char* text, i32 length);

    u8* m_pImageData = nullptr;  // owned, from g_pPtrPool
    i16 m_anOffsets[256] = {};
    u32 m_dwDataSize = 0;
    u32 m_dwPixel = 0;  // a pixel of the target's format; kept between drawings
};

// Reads a bitmap font, encodes it and writes it as an SFNT file (opened with
// FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE once the encoding worked).
// TRUE when the file was written whole.
BOOL ConvertFontToSFNT(const char* source, const char* destination);
