// Bitmap fonts: the 562-byte font header every font carries, the abstract
// font that measures from it, the bitmap font that keeps its glyphs in an
// 8-bit CBitmap, and the font that draws another one a few rows lower.
//
// Font header (little-endian, the first 562 bytes of every font file):
//   0   32 bytes  kept and written back as read
//   32  u16       height of every glyph cell, the line height
//   34  u16       cell width: the widest glyph
//   36  i16       an estimate used when run-length glyphs are encoded; the
//                 text control's scrolling margin
//   38  2 bytes   kept and written back as read
//   40  i16       line gap
//   42  i16       grown by COffFont by a negative offset
//   44  i16       grown by COffFont by a positive offset
//   46  i16       spacing: taken off each advance
//   48  i16       glyph count
//   50  u8 x 256  width of each character code
//   306 u8 x 256  glyph cell of each code; one at or past the count: no glyph
//
// A bitmap font file is that header followed by a complete BMP of the glyph
// bitmap: one cell wide, glyph count x height rows, cell i at rows i x height
// onwards, its top-left pixel the background value that is never drawn.
//
// The file comes from outside: the glyph bitmap is checked against the
// header when it is read (8 bits, room for every cell, every drawn width
// within the bitmap), and a font that fails is refused with BADFILEFORMAT.
//
// Texts are byte strings with a length; -1 means up to the terminating zero.
// Character codes of 0x80 and up index the tables unsigned.
//
// In the setup's variant a font is no CObject class (no class record), the
// bitmap font treats glyph value 0 as background, and an empty text measures
// as the spacing.
#pragma once

#include "srclib/files/file.h"
#include "srclib/gfx/graphics.h"

inline constexpr u32 FONT_HEADER_SIZE = 562;

struct TFontHeader {
    u8 abKeep[32];       // 0
    u16 wHeight;         // 32
    u16 wCellWidth;      // 34
    i16 nEstimate;       // 36
    u8 abKeep2[2];       // 38
    i16 nLineGap;        // 40
    i16 nGrowNegative;   // 42
    i16 nGrowPositive;   // 44
    i16 nSpacing;        // 46
    i16 nGlyphs;         // 48
    u8 abWidth[256];     // 50
    u8 abCell[256];      // 306

    // Field by field from / to the stored 562 bytes.
    void Load(const u8* p);
    void Store(u8* p) const;
    // Whether character code c has a glyph cell.
    bool HasGlyph(u8 c) const { return abCell[c] < nGlyphs; }
};

// Reads / writes the 562 stored bytes at the file's position. A short read
// is ERR_EOF.
ERR ReadFontHeader(CFile* file, TFontHeader* out);
ERR WriteFontHeader(CFile* file, const TFontHeader& h);

// The text length: -1 becomes the length up to the zero, any other negative
// length and a missing text give 0.
i32 FontTextLength(const char* text, i32 length);

// Opens the path for reading, reads a new F from it and closes the file;
// null when it cannot be opened or read.
template <class F>
F* LoadFontFile(const char* path)
{
    ERR e = ERR_NOERR;
    CFile* file = g_pfnFileOpen(path, FM_READ | FM_SHAREREAD | FM_SHAREWRITE, &e);
    if (!file)
        return nullptr;
    F* font = new F;
    if (font->Read(file)) {
        delete font;
        font = nullptr;
    }
    delete file;
    return font;
}

// ---- CFont ------------------------------------------------------------------

// A CObject in the game's library only: the setup's fonts have no record.
class CFont : public CGameObject<> {
    DECLARE_GAME_CLASS(CFont)
public:
    CFont();
    virtual ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Takes the glyph bitmap (owned from then on) and copies the header.
    virtual ERR SetData(CBitmap* glyphs, const TFontHeader* header);
    virtual ERR Read(CFile* file);
    virtual ERR Write(CFile* file);
    // Every font kind measures alike: only the header is read.
    virtual i16 GetTextWidth(const char* text, i32 length);
    virtual u16 GetCharWidth(u32 ch);
    virtual i16 GetHeight();
    // How many leading characters fit into width.
    virtual i32 FitText(i16 width, const char* text, i32 length);
    // (x, y) is the top-left corner of the first glyph cell in the DC's
    // drawing coordinates. Ink level k is drawn as map[k] (8-bit glyphs).
    virtual void DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map);
    // Ink level k in colours[k - 1] / in the DC's pixel pixels[k - 1].
    virtual void DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                          u32 count);
    virtual void DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count);

    const TFontHeader& GetHeader() const { return m_Header; }

protected:
    // Maps at most 256 colours with the DC and draws them with DrawGlyphs.
    void DrawMappedColors(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                          u32 count);

    TFontHeader m_Header;
};

// ---- CBMPFont ---------------------------------------------------------------

class CBMPFont : public CFont {
    DECLARE_GAME_CLASS(CBMPFont)
public:
    CBMPFont();
    ~CBMPFont() override;

    ERR SetData(CBitmap* glyphs, const TFontHeader* header) override;
    // Header, then the glyph bitmap from the same position; BADFILEFORMAT
    // when the bitmap does not hold what the header says.
    ERR Read(CFile* file) override;
    ERR Write(CFile* file) override;
    void DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map) override;
    void DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                  u32 count) override;
    // On targets other than 8 bits the glyph bitmap's palette takes the
    // colours of the ink levels (and keeps them until the next drawing).
    void DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count) override;

    // Opens, reads and closes; null when the file cannot be read.
    static CBMPFont* Load(const char* path);

    CBitmap* GetGlyphBitmap() const { return m_pFontImage; }
    // The glyph value drawn as background.
    u32 GetTransparent() const { return m_dwTransparent; }

protected:
    // BADFILEFORMAT unless the glyph bitmap holds every cell and width the
    // header names.
    ERR CheckGlyphBitmap() const;
    void ReplaceGlyphs(CBitmap* glyphs);

    CBitmap* m_pFontImage = nullptr;  // owned
    u32 m_dwTransparent = NO_TRANSPARENT;
};

// ---- COffFont ---------------------------------------------------------------

// Another font drawn |offset| rows lower (positive offset) or with |offset|
// rows more below it (negative); its header is the inner one's, grown.
class COffFont : public CFont {
    DECLARE_GAME_CLASS(COffFont)
public:
    // The inner font is not owned.
    COffFont(CFont* inner, i16 offset);
    ~COffFont() override;

    ERR SetData(CBitmap* glyphs, const TFontHeader* header) override;
    ERR Read(CFile* file) override;
    ERR Write(CFile* file) override;
    i16 GetTextWidth(const char* text, i32 length) override;
    u16 GetCharWidth(u32 ch) override;
    i16 GetHeight() override;
    i32 FitText(i16 width, const char* text, i32 length) override;
    void DrawTextMapped(CDC* dc, i16 x, i16 y, const char* text, i32 length, TColorMap map) override;
    void DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                  u32 count) override;
    void DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count) override;

private:
    void CopyHeader();
    i16 DrawY(i16 y) const { return m_nOffset > 0 ? static_cast<i16>(y + m_nOffset) : y; }

    CFont* m_pInner;  // not owned
    i16 m_nOffset;
};
