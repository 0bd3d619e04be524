// Images: things a control draws in one of several states without knowing
// what they are made of. An image is a grid of cells (XFrames columns by
// YFrames rows) of which the current cell is drawn; per-cell records are
// indexed XFrames x row + column.
//
// CBitmapImage cuts a bitmap into cells, CButtonImage draws a framed and
// filled rectangle in three colours per cell, CTextImage draws a text over
// another image with an offset and a colour per cell. Button and text images
// keep 10 cell records: a cell past them (or before the first) keeps no
// colours and draws no face or text. Grids have at least one column and one
// row; smaller grids are refused with BADPARAMS.
//
// Property values carry pointers (a palette, a colour map table), so they
// are uintptr_t wide. A colour map as a value is 0 (none), a pointer to 256
// index bytes, or 0xFFFFFFFF (built from the two palettes).
#pragma once

#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"

// Image properties (CImage::GetProperty / CImage::SetProperty).
enum : i32 {
    IMGPROP_SIZE = 1,         // the bitmap's size in bytes (read only)
    IMGPROP_TRANSPARENT = 2,  // the transparent pixel value, 0xFFFFFFFF none
    IMGPROP_COLORMAP = 3,     // the colour map, as above
    IMGPROP_PALETTE = 4,      // CPalette*; a new one goes to the bitmap
    IMGPROP_FORMAT = 5,       // the bitmap's pixel format code (read only)
    IMGPROP_BITS = 6,         // the bitmap's pixel handle (read only)
};

inline constexpr u32 IMAGE_CELL_RECORDS = 10;
inline constexpr uintptr_t COLORMAP_FROM_PALETTES = 0xFFFFFFFF;

// A colour map value and its drawing argument, both ways.
TColorMap ColorMapOf(uintptr_t value);
uintptr_t ColorMapValue(TColorMap map);

// ---- CImage -------------------------------------------------------------------

class CImage : public virtual CObject {
    DECLARE_GAME_CLASS(CImage)
public:
    CImage() = default;
    virtual ~CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Draws the current cell with its top-left corner at (x, y) of the DC's
    // drawing coordinates, starting (sx, sy) pixels into the cell, at most
    // w by h pixels.
    virtual void Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy);
    // The size of one cell.
    virtual i16 GetWidth();
    virtual i16 GetHeight();
    virtual ERR SetSize(i16 w, i16 h);
    virtual ERR SetCell(i32 column, i32 row);
    virtual ERR SetCellX(i32 column);
    virtual ERR SetCellY(i32 row);
    virtual i32 GetCellX();
    virtual i32 GetCellY();
    virtual ERR SetGrid(i32 xFrames, i32 yFrames);
    virtual i32 GetGridX();
    virtual i32 GetGridY();
    virtual ERR SetProperty(i32 id, uintptr_t value);
    virtual uintptr_t GetProperty(i32 id);
    virtual BOOL HasTransparency();
};

// ---- CBitmapImage ----------------------------------------------------------------

class CBitmapImage : public CImage {
    DECLARE_GAME_CLASS(CBitmapImage)
public:
    CBitmapImage() = default;
    ~CBitmapImage() override;

    // Drops the old bitmap when it was owned, takes the new one with its
    // grid; the current cell becomes 0, 0.
    virtual ERR SetBitmap(CBitmap* bitmap, i32 xFrames, i32 yFrames, BOOL own);
    // BMPLoad of the file, then SetBitmap (owned); on failure the loader's
    // error and the image unchanged.
    virtual ERR Load(const char* path, i32 xFrames, i32 yFrames);

    void Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy) override;
    i16 GetWidth() override { return m_nCellWidth; }
    i16 GetHeight() override { return m_nCellHeight; }
    // Stored as given; drawing a cell outside the bitmap draws what the DC
    // clips it to.
    ERR SetCell(i32 column, i32 row) override;
    i32 GetCellX() override { return m_nColumn; }
    i32 GetCellY() override { return m_nRow; }
    // The current cell is wrapped into the new grid.
    ERR SetGrid(i32 xFrames, i32 yFrames) override;
    i32 GetGridX() override { return m_nXFrames; }
    i32 GetGridY() override { return m_nYFrames; }
    ERR SetProperty(i32 id, uintptr_t value) override;
    uintptr_t GetProperty(i32 id) override;
    BOOL HasTransparency() override { return m_dwTransparent != NO_TRANSPARENT; }

    CBitmap* GetBitmap() const { return m_pBitmap; }

private:
    void CutCells();

    CBitmap* m_pBitmap = nullptr;
    u32 m_dwTransparent = NO_TRANSPARENT;
    BOOL m_bOwnBitmap = TRUE;
    i32 m_nColumn = 0, m_nRow = 0;
    i32 m_nXFrames = 1, m_nYFrames = 1;
    i16 m_nCellWidth = 0, m_nCellHeight = 0;
    TColorMap m_ColorMap;
};

// ---- CButtonImage ----------------------------------------------------------------

class CButtonImage : public CImage {
    DECLARE_GAME_CLASS(CButtonImage)
public:
    CButtonImage();

    // Size and grid; the current cell stays.
    virtual ERR Setup(i16 w, i16 h, i32 xFrames, i32 yFrames);
    // The colours of the current cell: top and left edges, bottom and right
    // edges, inside. Drawing keeps the pixels it mapped until the cell is
    // selected again.
    virtual ERR SetColors(const TColorRec* left, const TColorRec* right, const TColorRec* fill);

    // The face moved by (-sx, -sy); w and h do not limit it.
    void Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy) override;
    i16 GetWidth() override { return m_nWidth; }
    i16 GetHeight() override { return m_nHeight; }
    ERR SetSize(i16 w, i16 h) override;
    ERR SetCell(i32 column, i32 row) override;
    ERR SetCellX(i32 column) override;
    ERR SetCellY(i32 row) override;
    i32 GetCellX() override { return m_nColumn; }
    i32 GetCellY() override { return m_nRow; }
    ERR SetGrid(i32 xFrames, i32 yFrames) override;
    i32 GetGridX() override { return m_nXFrames; }
    i32 GetGridY() override { return m_nYFrames; }

private:
    // The current cell's record index, or -1 past the records.
    int Record() const;
    void Unmap();

    TColorRec m_aLeft[IMAGE_CELL_RECORDS] = {};
    TColorRec m_aRight[IMAGE_CELL_RECORDS] = {};
    TColorRec m_aFill[IMAGE_CELL_RECORDS] = {};
    u32 m_dwLeft = NO_TRANSPARENT, m_dwRight = NO_TRANSPARENT, m_dwFill = NO_TRANSPARENT;
    i16 m_nWidth = 0, m_nHeight = 0;
    i32 m_nColumn = 0, m_nRow = 0;
    i32 m_nXFrames = 1, m_nYFrames = 1;
};

// ---- CTextImage ------------------------------------------------------------------

// Cell, grid, size and property operations are those of the background;
// without one the image is a transparent text of size 0 with a 0 x 0 grid.
class CTextImage : public CImage {
    DECLARE_GAME_CLASS(CTextImage)
public:
    CTextImage();
    ~CTextImage() override;

    // Stores the font and takes the background (owned from now on), copies
    // the text and resets all cell records (offset 0, 0, black). A former
    // text, and a former background or owned font that is not given again,
    // are released.
    virtual ERR SetText(const char* text, CFont* font, CImage* background);
    // The offset and colour of the current cell's record.
    virtual ERR SetTextStyle(TPoint offset, const TColorRec* color);

    // The background, then the text in the cell's colour (ink level 1);
    // w and h do not limit the text.
    void Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy) override;
    i16 GetWidth() override;
    i16 GetHeight() override;
    ERR SetSize(i16 w, i16 h) override;
    ERR SetCell(i32 column, i32 row) override;
    ERR SetCellX(i32 column) override;
    ERR SetCellY(i32 row) override;
    i32 GetCellX() override;
    i32 GetCellY() override;
    ERR SetGrid(i32 xFrames, i32 yFrames) override;
    i32 GetGridX() override;
    i32 GetGridY() override;
    ERR SetProperty(i32 id, uintptr_t value) override;
    uintptr_t GetProperty(i32 id) override;
    BOOL HasTransparency() override;

    // Fonts of the resource cache belong to it: the creator clears this.
    void SetOwnsFont(BOOL own) { m_bOwnFont = own; }
    CImage* GetBackground() const { return m_pBackground; }
    CFont* GetFont() const { return m_pFont; }
    const char* GetText() const { return m_pszText; }

private:
    int Record();

    CImage* m_pBackground = nullptr;  // owned
    CFont* m_pFont = nullptr;
    TPoint m_aOffset[IMAGE_CELL_RECORDS] = {};
    TColorRec m_aColor[IMAGE_CELL_RECORDS] = {};
    u32 m_aPixel[IMAGE_CELL_RECORDS];
    char* m_pszText = nullptr;  // from g_pPtrPool
    BOOL m_bOwnFont = TRUE;
};
