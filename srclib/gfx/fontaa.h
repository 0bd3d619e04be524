// The anti-aliased font: a bitmap font whose glyph values are coverage
// levels, 0 background to 7 full ink, and 1 to 6 laying the text colour
// over the target's pixel in sevenths. It blends straight into the target's
// pixels by table look-up; the tables depend on the text colour and the
// target's pixel format (and for 8-bit targets on the palette) and live in
// one least-recently-used cache of 16 for the whole program.
//
// The file is the bitmap font's (font.h); on top of that font's checks, a
// glyph value above 7 refuses the font (BADFILEFORMAT), since the values
// index the blend tables.
//
// Blend tables by pixel format (k the level 0..7):
//   1       2,048 bytes  [p * 8 + k]: palette index nearest entry p blended
//   3      16,896 bytes  u16 red part [r * 8 + k] (bits 10-14), then
//                        u16 green-blue part [gb * 8 + k], gb 10 bits
//   4 and 5 6,144 bytes  byte parts red, green, blue: [part * 2048 + k * 256 + v]
//   6      33,280 bytes  as 3 with red in bits 11-15 and an 11-bit gb
//
// The game's library only has it (fontaa_game.cpp).
#pragma once

#include "srclib/gfx/font.h"

class CAAFontCache {
public:
    static constexpr int ENTRIES = 16;

    struct Entry {
        u32 dwStamp = 0;  // the use clock at the last use; 0 when free
        TColorRec color{};
        i16 nFormat = 0;
        u32 dwPalette = 0;       // format 1: identity of the palette
        u32 dwPaletteStamp = 0;  // format 1: its change stamp then
        u8* pTable = nullptr;    // from g_pPtrPool, owned
    };

    CAAFontCache();
    ~CAAFontCache();
    CAAFontCache(const CAAFontCache&) = delete;
    CAAFontCache& operator=(const CAAFontCache&) = delete;

    // The blend table for the colour's three channels and the format; the
    // palette (format 1 only) is the 8-bit target's: a format-1 table holds
    // that palette's indices and serves it only while its colours stay as
    // they were. Null when a table cannot be had. The cache keeps the table.
    const u8* GetTable(const TColorRec* color, i16 format, CPalette* palette);
    // Frees every table.
    void Clear();
    // Frees the tables of 8-bit targets.
    void ClearPalettized();

    const Entry& GetEntry(int i) const { return m_aEntries[i]; }
    u32 GetClock() const { return m_dwClock; }

    // Bytes of a table for the format; 0 for a format without tables.
    static u32 TableSize(i16 format);

private:
    bool Matches(const Entry& e, const TColorRec& c, i16 format, const CPalette* palette) const;
    void FreeEntry(Entry& e);

    u32 m_dwClock = 0;
    const Entry* m_pLast = nullptr;  // the shortcut: the entry found last
    Entry m_aEntries[ENTRIES];
};

extern CAAFontCache* g_pAAFontCache;

// Made before any anti-aliased text is drawn, freed after the last.
void AAFontCacheInit();
void AAFontCacheTerm();

// Answers the CBMPFont record: it has none of its own.
class CAAFont : public CBMPFont {
public:
    CAAFont();

    // The bitmap font's read, then every glyph value checked.
    ERR Read(CFile* file) override;
    // Draws in colours[0]; the other colours are not used.
    void DrawText(CDC* dc, i16 x, i16 y, const char* text, i32 length, const TColorRec* colors,
                  u32 count) override;
    // Draws in the colour of pixels[0].
    void DrawGlyphs(CDC* dc, i16 x, i16 y, const char* text, i32 length, const u32* pixels, u32 count) override;
};
