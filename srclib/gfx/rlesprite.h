// Run-length encoded sprites: pictures whose transparent stretches are kept
// as counts only, drawn through blitter tables chosen by the two formats.
//
// Encoded block (the same bytes in memory and in an "RLE" file):
//   height x u32   row offsets from the start of the block (row 0 at 4 x h)
//   per row        pairs of u8 skip, u8 count, then count pixels in the
//                  sprite's format (none for a shape sprite, format 7);
//                  the skips and counts of a row add up to the width and
//                  the row ends with the pair that reaches it
//
// File "RLE" (little-endian):
//   0   3  "RLE"
//   3   1  not used (written 0, ignored)
//   4   2  width
//   6   2  height
//   8   2  format (1, 3, 4, 5, 6 or 7)
//   10  4  data size: bytes of the encoded block
//   14  4  palette entry count (0 = none)
//   18  4  transparent value
//   22 ..  palette entries (4 bytes each), then the encoded block
//
// A file comes from outside, so Read checks the whole block before the
// sprite is handed out: sizes, every row offset inside the block, and every
// row's pairs inside it adding up to the width. The blitters then trust it.
#pragma once

#include "srclib/files/file.h"
#include "srclib/gfx/graphics.h"

inline constexpr i16 RLE_SHAPE = 7;  // format of a sprite that stores counts only
inline constexpr u32 RLE_HEADER = 22;
inline constexpr int RLE_TABLES = 10;

class CRLESprite;

// A blitter draws the part (sx, sy, w, h) of the sprite at (x, y) of the
// target; the caller has clipped it to both. extra belongs to the blitter.
using RLEBLITTER = void (*)(CRLESprite* sprite, CBitmap* target, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h,
                            void* extra);

// The extra argument of the channel-table blend (table 9): a colour table
// (null: the sprite palette's table for the target's format) and 32 x 32
// bytes indexed by sprite channel x 32 + target channel.
struct TRLEChannelBlend {
    const u16* pColors;
    const u8* pTable;
};

// The extra argument of the recolour (table 10): the sprite's 16-bit pixel
// picks a byte, the byte picks the value written.
struct TRLERecolor {
    u16 awValues[256];
    const u8* pBytes;  // 65,536 bytes
};

class CRLESprite final : public virtual CObject {
public:
    CRLESprite();
    ~CRLESprite();
    CRLESprite(const CRLESprite&) = delete;
    CRLESprite& operator=(const CRLESprite&) = delete;

    void Reset();
    // Encodes the part of the source inside the inclusive rectangle (null:
    // all of it); pixels equal to transparent are left out. With shape set
    // only the counts are kept. FALSE when the part does not lie inside the
    // source or the block cannot be had; a sprite that held something is
    // emptied first.
    BOOL Encode(CBitmap* source, u32 transparent, const TRect* rect, BOOL shape);
    void Convert555To565();
    // The stored value, the transparent value in a transparent stretch or
    // outside the sprite, 0 at an opaque place of a shape sprite.
    u32 GetPixel(i16 x, i16 y);
    void Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, void* extra);
    // With clip set the part is clipped to the sprite and the target.
    void DrawToBitmap(CBitmap* target, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, void* extra, BOOL clip);

    static CRLESprite* Read(CFile* file, ERR* err);
    static CRLESprite* Load(const char* path, ERR* err);
    static ERR Write(CFile* file, CRLESprite* sprite, BOOL withPalette);
    // Writes beside the old file and takes its place.
    static ERR Save(const char* path, CRLESprite* sprite, BOOL withPalette);

    // Blitter table n (0 = the standard table every sprite uses), 64 entries
    // indexed by sprite format x 8 + target format.
    static const RLEBLITTER* BlitterTable(int n);

    HMEM m_hData = 0;
    i16 m_nWidth = 0;
    i16 m_nHeight = 0;
    i16 m_nBitsPerPixel = 0;
    i16 m_nFormat = 0;
    u32 m_dwDataSize = 0;
    CPalette* m_pPalette = nullptr;
    u32 m_dwTransparent = 0xFFFFFFFF;
    const RLEBLITTER* m_pBlitters;
};

// Builds the ten tables once; the first sprite constructed calls it.
void RLEInitBlitters();
