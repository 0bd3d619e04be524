// DCT images: the library's own compressed true-colour pictures, decoded
// into 24-bit (PF_24) or 5-5-5 (PF_555) bitmaps. There is no writer.
//
// File (little-endian):
//   0   4  "DCT" and a zero byte
//   4   2  width
//   6   2  height
//   8   2  scale, 16 to 5,000: the coefficient step in 1/64 of a level
//   10 ..  block data
//
// Block data: 8 x 8 blocks in raster order, ceil(w / 8) across, ceil(h / 8)
// down, edge blocks coded whole and cropped. A block is three coded
// coefficient blocks (red, then green and blue as differences from red's
// coefficients), bits most significant first, running on from block to
// block without padding. A coded block is a DC category code with its value
// bits, then AC symbols of the standard luminance AC code set in zigzag
// order, ending with the end-of-block code. The block interface
// (CImageDecoder) reads the same blocks, each starting on a byte.
//
// The data comes from outside, and corrupt data is not detected as such:
// the decoder keeps every read and write inside its buffers instead. A run
// that passes the 64th coefficient ends the coded block there, so does a
// code that is not in the set (a DC code of eight or more 1 bits, sixteen
// 1 bits where an AC code is expected; those bits stay unread), and a
// stream that ends early reads as zeros. The bitmap is cleared before
// decoding, so a damaged file leaves no undefined pixels.
#pragma once

#include "srclib/files/file.h"
#include "srclib/gfx/graphics.h"

// The module's general error (also: no shared decoder), and the answer to a
// file that does not start with the signature.
DECLARE_ERR(DCTCOMPRESS, "DCTCOMPRESS", 0x38030001)
DECLARE_ERR(DCT_NOSIGNATURE, "DCT_NOSIGNATURE", 0x38030002)

inline constexpr u16 DCT_MIN_SCALE = 16;
inline constexpr u16 DCT_MAX_SCALE = 5000;
inline constexpr u32 DCT_HEADER = 10;

// The two code sets in the JPEG table form (17 counts, the first 0, then
// the numbers of codes of lengths 1 to 16; the symbols in code order). The
// DC set knows categories up to 15; the fixed decoder of DCTRead up to 10.
extern const u8 DCT_DC_COUNTS[17];
extern const u8 DCT_DC_SYMBOLS[16];
extern const u8 DCT_AC_COUNTS[17];
extern const u8 DCT_AC_SYMBOLS[162];

// ---- CImageDecoder -------------------------------------------------------

// Decodes a picture whose blocks arrive one at a time: ReadHeader, then
// SetBitmap, one DecodeBlock per block (the caller holds the bitmap's bits
// locked around them), then EndBitmap. Streams are the caller's memory and
// carry no length: a decoder may look up to 8 bytes past the last byte a
// block uses.
class CImageDecoder {
public:
    CImageDecoder() = default;
    virtual ~CImageDecoder() = default;
    CImageDecoder(const CImageDecoder&) = delete;
    CImageDecoder& operator=(const CImageDecoder&) = delete;

    // Stores the bitmap; value is the caller's and read by nobody.
    virtual ERR SetBitmap(CBitmap* bitmap, u32 value);
    virtual ERR DecodeBlock(const u8** stream, TRect rect);
    // Forgets the bitmap.
    virtual void EndBitmap();
    virtual ERR ReadHeader(const u8** stream);

    CBitmap* GetBitmap() const { return m_pBitmap; }

protected:
    CBitmap* m_pBitmap = nullptr;
};

// ---- CDCTDecoder ---------------------------------------------------------

class CDCTDecoder : public CImageDecoder {
public:
    // The tables are not copied: they must outlive the decoder.
    CDCTDecoder(const u8* dcCounts, const u8* acCounts, const u8* dcSymbols, const u8* acSymbols);

    // Reads a whole file into a new bitmap of format PF_24 or PF_555 in
    // *out. No bitmap for a missing signature (DCT_NOSIGNATURE), a format
    // other than those (ERR_NOTIMPLEMENTED) or when the bitmap cannot be
    // made or locked; after a bad scale (OUTOFRANGE) *out holds the
    // cleared bitmap.
    ERR DCTRead(CBitmap** out, CFile* file, i16 format);

    // 0 switches the ordered dither off; another strength builds its bias.
    void SetDither(i16 strength);
    i16 GetDither() const { return m_nDither; }

    // Reads the scale word (OUTOFRANGE outside 16 to 5,000).
    ERR ReadHeader(const u8** stream) override;
    // OUTOFRANGE for a bad stored scale, ERR_NOTIMPLEMENTED for a format
    // other than PF_24 and PF_555.
    ERR SetBitmap(CBitmap* bitmap, u32 value) override;
    // One block from bit 0 of the current byte; the stream moves past the
    // last byte used. The block lands at (left, top), right - left + 1 by
    // bottom - top + 1 pixels (at most 8 each), cut to the bitmap.
    ERR DecodeBlock(const u8** stream, TRect rect) override;
    void EndBitmap() override {}

    // Passes over one block through the code tables given at creation;
    // *bitPos (0 to 7) is the bit of the current byte the block starts at.
    void SkipBlock(const u8** stream, i16* bitPos);
    // Writes the samples of one block (64 each, in the bitmap's channel
    // width) at (x, y), cut to the bitmap, while its bits are locked.
    void PutBlock(CBitmap* bitmap, const u8* red, const u8* green, const u8* blue, i16 x, i16 y);

    // What the decoder was last built for, and how often the bias was built.
    u16 GetTableScale() const { return m_wScale; }
    i16 GetTableFormat() const { return m_nFormat; }
    u32 GetBiasBuilds() const { return m_dwBiasBuilds; }
    // The range table entry for v (-2,048 to 2,047).
    u8 Range(int v) const { return m_pRange[v]; }

private:
    struct TLimit {
        u16 wLimit;
        u16 wCount;
    };
    void BuildRange(u16 scale, i16 format);
    // Decodes one block whose bits start at bit pos of data into its
    // channel samples; answers the bit position after it.
    template <bool Checked>
    u64 DecodeSamples(const u8* data, u64 size, u64 pos, u8 r[64], u8 g[64], u8 b[64]) const;
    void WriteSamples(const i16 coef[64], u8 out[64]) const;

    TLimit m_AcLimits[17];
    TLimit m_DcLimits[17];
    u8 m_Range[4096];
    u8* m_pRange = m_Range + 2048;
    const u8* m_pDcSymbols;
    const u8* m_pAcSymbols;
    u16 m_wScale = 0;
    i16 m_nFormat = 0;
    u16 m_wHeaderScale = 0;  // what ReadHeader read, for SetBitmap
    i16 m_nDither = 0;
    i16 m_aBias[64] = {};
    const i16* m_pBias = nullptr;
    u32 m_dwBiasBuilds = 0;
};

// The inverse transform of one coefficient block (row-major), in place:
// the values the range table is then indexed with (before any dither).
void DCTInverseTransform(i16 block[64]);

// The shared decoder: DCTInit makes it from the four tables (deleting the
// one before; ALLOCFAIL leaves none), DCTDone deletes it.
ERR DCTInit(const u8* dcCounts, const u8* acCounts, const u8* dcSymbols, const u8* acSymbols);
void DCTDone();
CDCTDecoder* DCTSharedDecoder();
// The shared decoder's DCTRead with the dither strength; the bias is built
// again only when the strength differs from the decoder's. DCTCOMPRESS
// without a shared decoder.
ERR DCTReadFile(CBitmap** out, CFile* file, i16 format, i16 dither);
