// This folder, srclib/gfx/, holds drawing and images: geometry, palettes and
// bitmaps, the memory DC, pixel converters, picture files, fonts, the
// resource loaders and printing. The library's other areas, each a folder of
// srclib/: core/ (memory and pools, and the base every module stands on),
// data/ (tables and containers), files/ (files and mounts), win/ (windows and
// desktop), ui/ (controls and dialogs).
//
// Palettes, bitmaps, cursors and the drawing interface of every surface.
//
// A CBitmap is a block of pixel rows in a movable handle with a pixel format
// code and, for 8-bit pictures, a CPalette. The palette keeps lookup tables
// (inverse table, nearest-colour index, 16-bit tables) as caches so that no
// frame ever searches a palette per pixel. CDC is the one drawing interface:
// it keeps clip, bounds and origin and builds the composite operations on its
// virtual primitives, which CMemoryDC (memdc.h) and the window DC implement.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/core/object.h"
#include "srclib/gfx/rect.h"

// ---- Errors --------------------------------------------------------------

DECLARE_ERR(GRAPHICS, "GRAPHICS", 0x20)
DECLARE_ERR(PALNOMEM, "PALNOMEM", 0x21)
DECLARE_ERR(PALBIGINDEX, "PALBIGINDEX", 0x22)
DECLARE_ERR(BMPBADTYPE, "BMPBADTYPE", 0x23)
DECLARE_ERR(BMPNOMEM, "BMPNOMEM", 0x24)
DECLARE_ERR(BMPNOTLOCKED, "BMPNOTLOCKED", 0x25)

// ---- Pixel formats -------------------------------------------------------

enum : i16 {
    PF_NONE = 0,    // never created
    PF_8 = 1,       // index into the palette
    PF_INVALID = 2, // no format; creation refuses it
    PF_555 = 3,     // 16-bit, bit 15 zero, red 10-14, green 5-9, blue 0-4
    PF_24 = 4,      // bytes blue, green, red
    PF_32 = 5,      // bytes blue, green, red, 0
    PF_565 = 6,     // 16-bit, red 11-15, green 5-10, blue 0-4
};

// Bits per pixel of a format code; 0 for a code that is no pixel format.
inline int FormatBits(int format)
{
    switch (format) {
    case PF_8: return 8;
    case PF_555:
    case PF_565: return 16;
    case PF_24: return 24;
    case PF_32: return 32;
    default: return 0;
    }
}

// Bytes of one pixel row, padded to whole 32-bit words as bitmaps, BMP files
// and clipboard blocks keep them (depths up to 32 bits, widths up to 32767).
inline u32 BitmapRowBytes(u32 bits, u32 width) { return (bits * width + 31) / 32 * 4; }

// Row layouts: top row first with a positive pitch, or bottom row first (the
// pixel order of a BMP file) with a negative one.
inline constexpr i16 BL_FORWARD = 1;
inline constexpr i16 BL_BACKWARD = -1;

// ---- Colour map ------------------------------------------------------------

// The last argument of the bitmap drawing operations and of the pixel
// converters. For 8-bit sources it is a colour map: none, a table of 256
// bytes, or a request to build one from the two palettes on the spot. The
// ordered-dither converters take their dither matrix (64 signed bytes)
// through the same argument.
class TColorMap {
public:
    enum class Kind : u8 { None, Table, FromPalettes, Matrix };

    constexpr TColorMap() = default;
    static constexpr TColorMap None() { return TColorMap(); }
    static constexpr TColorMap Table(const u8* map) { return TColorMap(map ? Kind::Table : Kind::None, map); }
    static constexpr TColorMap FromPalettes() { return TColorMap(Kind::FromPalettes, nullptr); }
    static constexpr TColorMap Matrix(const i8* m) { return TColorMap(Kind::Matrix, m); }

    constexpr Kind GetKind() const { return m_kind; }
    constexpr bool IsNone() const { return m_kind == Kind::None; }
    // The 256 bytes of a Table map, else null.
    const u8* GetTable() const { return m_kind == Kind::Table ? static_cast<const u8*>(m_p) : nullptr; }
    // The 8 by 8 matrix of a Matrix argument, else null.
    const i8* GetMatrix() const { return m_kind == Kind::Matrix ? static_cast<const i8*>(m_p) : nullptr; }

private:
    constexpr TColorMap(Kind k, const void* p) : m_kind(k), m_p(p) {}
    Kind m_kind = Kind::None;
    const void* m_p = nullptr;
};

inline constexpr u32 NO_TRANSPARENT = 0xFFFFFFFF;

// A movable block locked for the length of a scope; get() is null when
// there is no block or the lock failed.
class TLockedBlock {
public:
    TLockedBlock() = default;
    explicit TLockedBlock(HMEM h) { Lock(h); }
    ~TLockedBlock() { Unlock(); }
    TLockedBlock(const TLockedBlock&) = delete;
    TLockedBlock& operator=(const TLockedBlock&) = delete;
    u8* Lock(HMEM h)
    {
        Unlock();
        m_h = h;
        m_p = h ? static_cast<u8*>(HLock(h)) : nullptr;
        return m_p;
    }
    void Unlock()
    {
        if (m_p)
            HUnlock(m_h);
        m_p = nullptr;
    }
    u8* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    HMEM m_h = 0;
    u8* m_p = nullptr;
};

class CPalette;
class CBitmap;

// A pixel converter: copies a block of w by h pixels from one format to
// another. Rows advance by the signed pitches (a negative one walks upwards
// in memory). transparent is a source pixel value that leaves the target
// pixel alone, NO_TRANSPARENT for none.
using PIXELCONV = ERR (*)(const u8* src, u8* dst, i16 srcPitch, i16 dstPitch, i16 w, i16 h, u32 transparent,
                          TColorMap map, CPalette* srcPal, CPalette* dstPal);

// Converter tables are indexed by source format * 8 + target format.
inline constexpr int CONV_TABLE_SIZE = 64;
inline constexpr int ConvIndex(int src, int dst) { return src * 8 + dst; }

// ---- CPalette -------------------------------------------------------------

class CPalette : public virtual CObject {
    DECLARE_CLASS(CPalette, 0xDAFD347)
public:
    CPalette();
    CPalette(const CPalette& src);
    CPalette& operator=(const CPalette&) = delete;
    virtual ~CPalette();

    virtual ERR GetEntry(u32 index, TColorRec* out);
    // A changed colour drops the lookup tables (they are built again on
    // their next use); the same colour leaves them.
    virtual ERR SetEntry(u32 index, const TColorRec* c);
    // Searches entries first..last from the caller's *distance (updated).
    virtual ERR FindNearestInRange(const TColorRec* c, u32 first, u32 last, u32* index, i16* distance);
    virtual ERR FindNearest(const TColorRec* c, u32* index);
    virtual ERR BuildInverseTable();
    virtual ERR BuildNearestIndex();
    virtual ERR Build555Table();
    // The installer's library has no 5-6-5 format (uivariant.h): its
    // bitmaps refuse it and its converters do not know it.
    virtual ERR Build565Table();

    // A count other than the current one drops the entries and every table.
    ERR SetSize(u32 count);
    // Locks the inverse table, building it first when missing: the build's
    // error, or ERR_UNKNOWN when the lock fails.
    ERR LockInverseTable(TLockedBlock* lock);
    u32 GetCount() const { return m_dwColors; }
    // Tables built from this palette elsewhere (the anti-aliased font's
    // blend tables) are keyed by both: the identity is unique for the run,
    // the stamp changes with every changed colour or count.
    u32 GetIdentity() const { return m_dwIdentity; }
    u32 GetStamp() const { return m_dwStamp; }

    // The tables are 32,768 bytes (inverse) and 256 u16 values (16-bit
    // tables, one per possible index, black past the entry count).
    static constexpr u32 INVERSE_SIZE = 32768;
    static constexpr u32 PIXEL_TABLE_ENTRIES = 256;

    HMEM m_hColors = 0;   // entries, 4 bytes each
    u32 m_dwColors = 0;   // entry count
    HMEM m_hInverse = 0;  // 5-5-5 colour -> nearest index
    HMEM m_hNearest = 0;  // 513 u32 offsets, then per-cell candidate lists
    HMEM m_h555 = 0;      // index -> 5-5-5 pixel
    HMEM m_h565 = 0;      // index -> 5-6-5 pixel

private:
    void FreeTables();
    ERR BuildPixelTable(HMEM* ph, bool is565);
    static u32 NextIdentity();

    u32 m_dwIdentity = NextIdentity();
    u32 m_dwStamp = 0;
};

// ---- CBitmap --------------------------------------------------------------

class CBitmap : public virtual CObject {
    DECLARE_CLASS(CBitmap, 0xDBECA82)
public:
    CBitmap();
    CBitmap(const CBitmap& src);
    CBitmap& operator=(const CBitmap&) = delete;
    virtual ~CBitmap();

    // Takes ownership of the palette in every case. BMPBADTYPE for a code
    // that is no pixel format, BADPARAMS for a negative size, a layout other
    // than BL_FORWARD and BL_BACKWARD, or rows too long for a 16-bit pitch;
    // BMPNOMEM when the block cannot be had.
    virtual ERR Create(i16 width, i16 height, i16 format, CPalette* palette, i16 layout = BL_FORWARD,
                       u32 extra = 0);
    // Flips the memory row order; every (x, y) keeps its pixel.
    virtual ERR SetBitsLayout(i16 layout);
    virtual ERR Convert555To565();
    // The pixel's address while the bits are locked by someone, else null.
    // Coordinates are not checked.
    virtual u8* GetPixelAddress(i16 x, i16 y);

    // Raw pixel value; 0xFFFFFFFF outside or without bits.
    u32 GetPixel(i16 x, i16 y);
    void SetPixel(i16 x, i16 y, u32 value);
    TRect* GetRect(TRect* out) const;

    // Pixel handles with a load callback (the compressed pixels of an LZSS
    // picture) may hand out a fresh copy on every first lock, so writes into
    // them are lost at the last unlock. Whoever writes pixels first makes the
    // bits a plain block of the same contents (while nobody holds them
    // locked); LOCKFAIL or BMPNOMEM when that cannot be done.
    ERR MakeBitsPlain();

    // Lock and unlock the pixel block; LockBits answers the address of the
    // top row (pixel 0, 0), null when there are no bits.
    u8* LockBits();
    void UnlockBits();
    // The top row's address in a locked block.
    u8* TopRow(u8* block) const
    {
        return m_nPitch >= 0 ? block : block + static_cast<ptrdiff_t>(m_nHeight - 1) * -m_nPitch;
    }

    i16 GetWidth() const { return m_nWidth; }
    i16 GetHeight() const { return m_nHeight; }
    i16 GetFormat() const { return m_nFormat; }
    i16 GetPitch() const { return m_nPitch; }
    int GetBytesPerPixel() const { return m_nBitsPerPixel / 8; }
    CPalette* GetPalette() const { return m_pPalette; }
    bool HasBits() const { return m_hBits != 0; }

    HMEM m_hBits = 0;
    i16 m_nWidth = 0;
    i16 m_nHeight = 0;
    i16 m_nBitsPerPixel = 0;
    i16 m_nPitch = 0;
    u32 m_dwSize = 0;
    i16 m_nFormat = PF_NONE;
    CPalette* m_pPalette = nullptr;
};

// The pixels of a bitmap locked for a scope (false when it has none).
class CBitmapPixels {
public:
    explicit CBitmapPixels(CBitmap* b) : m_pBitmap(b), m_pTop(b ? b->LockBits() : nullptr) {}
    ~CBitmapPixels()
    {
        if (m_pTop)
            m_pBitmap->UnlockBits();
    }
    CBitmapPixels(const CBitmapPixels&) = delete;
    CBitmapPixels& operator=(const CBitmapPixels&) = delete;
    explicit operator bool() const { return m_pTop != nullptr; }
    u8* Row(int y) const { return m_pTop + static_cast<ptrdiff_t>(y) * m_pBitmap->GetPitch(); }
    u8* At(int x, int y) const { return Row(y) + static_cast<ptrdiff_t>(x) * m_pBitmap->GetBytesPerPixel(); }

private:
    CBitmap* m_pBitmap;
    u8* m_pTop;
};

// ---- CCursor --------------------------------------------------------------

class CCursor final : public virtual CObject {
    DECLARE_CLASS(CCursor, 0xD376327)
public:
    // A null hot spot is the bitmap's top-left pixel.
    CCursor(CBitmap* bitmap, const TPoint* hotSpot, u32 transparent);
    // The bitmap's rectangle placed so that the hot spot lies on at; the
    // empty rectangle without a bitmap.
    TRect* GetRect(TRect* out, const TPoint* at) const;

    CBitmap* m_pBitmap;  // not owned
    TPoint m_ptHotSpot;
    u32 m_dwTransparent;
};

// ---- CDC ------------------------------------------------------------------

class CDC : public CObject {
    DECLARE_CLASS(CDC, 0x29875C8)
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    virtual void GetOrigin(TPoint* out);
    virtual void OffsetOrigin(i16 dx, i16 dy);
    // In drawing coordinates.
    virtual void GetClipRect(TRect* out);
    // Drawing coordinates in; kept inside the bounds; may end up empty.
    virtual void SetClipRect(const TRect* r);
    // In surface coordinates.
    virtual void GetBounds(TRect* out);
    virtual void GetReservedRect1(TRect* out);
    virtual void GetReservedRect2(TRect* out);
    virtual void MapColor(const TColorRec* c, u32* pixel);
    virtual void UnmapColor(const u32* pixel, TColorRec* c);
    virtual u32 GetPixel(i16 x, i16 y);
    virtual void SetPixel(i16 x, i16 y, u32 pixel);
    // The 16-bit dash pattern is used from bit 15 on, one bit per pixel.
    virtual void Line(i16 x1, i16 y1, i16 x2, i16 y2, u32 pixel, u16 pattern);
    virtual void FillRect(const TRect* r, u32 pixel);
    virtual void DrawCircle(i16 cx, i16 cy, i16 radius, u32 pixel);
    // Copies the surface rectangle (x, y, w, h) into the bitmap at (bx, by).
    virtual void CopyBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 bx, i16 by);
    virtual void DrawBitmap(CBitmap* bitmap, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, u32 transparent,
                            TColorMap map);
    virtual void ReservedOp1(u32, u32);
    virtual void DrawBitmapConv(CBitmap* bitmap, PIXELCONV* table, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy,
                                u32 transparent, TColorMap map);
    virtual void ReservedOp2(u32, u32, u32, u32);
    virtual void ReservedOp3(u32);
    virtual CBitmap* GetBitmap();
    virtual void FrameRect(const TRect* r, u32 pixel, u16 pattern);
    virtual void FrameRect2(const TRect* r, u32 pixelTopLeft, u32 pixelBottomRight);
    virtual void DrawCursor(CCursor* cursor, const TPoint* at);
    virtual void TileBitmap(TRect dst, CBitmap* bitmap, const TRect* src, u32 transparent, TColorMap map,
                            i16 offsetX, i16 offsetY);
    virtual void DrawSlicedBitmap(const TRect* dst, CBitmap* bitmap, const TRect* src, i16 leftW, i16 midW,
                                  i16 topH, i16 midH, u32 transparent, TColorMap map);

protected:
    TRect m_rcClip;    // surface coordinates, inside the bounds
    TRect m_rcBounds;  // the whole surface
    TPoint m_ptOrigin; // surface position of drawing coordinate 0, 0
};

// Rotates a 16-bit dash pattern left.
inline u16 RotatePattern(u16 p, unsigned n)
{
    n &= 15;
    return static_cast<u16>((p << n) | (p >> ((16 - n) & 15)));
}
