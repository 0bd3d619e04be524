/*
 * Images drawn cell by cell from a grid: cells of a bitmap, bevelled buttons and text over another
 * image, behind the common CImage interface. A caller sets up the content and the grid, chooses a
 * cell with SetCell and then calls Draw, which works from the chosen cell. Buttons and text keep
 * colours in per-cell records numbered row by row, and turn them into device pixels at the first
 * draw, with NO_TRANSPARENT marking a pixel not mapped yet. A text image has no grid of its own:
 * its cell, grid, size and properties are those of its background image.
 */
#include "srclib/gfx/image.h"

#include <algorithm>

#include "srclib/core/primitives.h"
#include "srclib/gfx/bmp.h"

IMPLEMENT_GAME_CLASS(CImage, CObject)
IMPLEMENT_GAME_CLASS(CBitmapImage, CImage)
IMPLEMENT_GAME_CLASS(CButtonImage, CImage)
IMPLEMENT_GAME_CLASS(CTextImage, CImage)

TColorMap ColorMapOf(uintptr_t value)
{
    if (value == 0)
        return TColorMap::None();
    if (value == COLORMAP_FROM_PALETTES)
        return TColorMap::FromPalettes();
    // Any other value is taken as the address of a table. The map keeps the pointer and not the
    // 256 bytes, so the table must stay alive as long as the map is in use.
    return TColorMap::Table(reinterpret_cast<const u8*>(value));
}

uintptr_t ColorMapValue(TColorMap map)
{
    switch (map.GetKind()) {
    case TColorMap::Kind::Table: return reinterpret_cast<uintptr_t>(map.GetTable());
    case TColorMap::Kind::FromPalettes: return COLORMAP_FROM_PALETTES;
    // A Matrix map has no property value and comes out as 0, the same as no map, so it does not
    // survive a trip through ColorMapOf.
    default: return 0;
    }
}

namespace {

// Cell sizes are found by dividing by these counts and SetGrid takes remainders by them, so every
// setter of a grid in this module checks them first.
bool GridOk(i32 xFrames, i32 yFrames) { return xFrames >= 1 && yFrames >= 1; }

// The per-cell record of a cell, or -1 for a cell past the records.
int RecordOf(i32 xFrames, i32 column, i32 row)
{
    // Row by row: with 4 columns, column 2 of row 1 is record 6. The product is formed in 64 bits
    // so that large cell numbers cannot wrap into the valid range. The column is not held against
    // the grid, so column 5 of row 0 shares record 5 with column 1 of row 1.
    i64 index = static_cast<i64>(xFrames) * row + column;
    return index >= 0 && index < IMAGE_CELL_RECORDS ? static_cast<int>(index) : -1;
}

}  // namespace

// ---- CImage -------------------------------------------------------------------

void CImage::Draw(CDC*, i16, i16, i16, i16, i16, i16) {}
i16 CImage::GetWidth() { return 0; }
i16 CImage::GetHeight() { return 0; }
ERR CImage::SetSize(i16, i16) { return ERR_NOTIMPLEMENTED; }
ERR CImage::SetCell(i32, i32) { return ERR_NOTIMPLEMENTED; }
// Goes through the virtual SetCell and GetCellY, so a class that overrides those two gets a
// working SetCellX without writing its own.
ERR CImage::SetCellX(i32 column) { return SetCell(column, GetCellY()); }
ERR CImage::SetCellY(i32 row) { return SetCell(GetCellX(), row); }
i32 CImage::GetCellX() { return 0; }
i32 CImage::GetCellY() { return 0; }
ERR CImage::SetGrid(i32, i32) { return ERR_NOTIMPLEMENTED; }
i32 CImage::GetGridX() { return 1; }
i32 CImage::GetGridY() { return 1; }
ERR CImage::SetProperty(i32, uintptr_t) { return ERR_NOTIMPLEMENTED; }
uintptr_t CImage::GetProperty(i32) { return 0; }
BOOL CImage::HasTransparency() { return FALSE; }

// ---- CBitmapImage ----------------------------------------------------------------

CBitmapImage::~CBitmapImage()
{
    if (m_bOwnBitmap)
        delete m_pBitmap;
}

void CBitmapImage::CutCells()
{
    // Whole pixels per cell: a bitmap 100 wide in 3 columns gives cells of 33, and the last pixel
    // column belongs to no cell. Must run again whenever the bitmap or the grid changes.
    m_nCellWidth = m_pBitmap ? static_cast<i16>(m_pBitmap->m_nWidth / m_nXFrames) : 0;
    m_nCellHeight = m_pBitmap ? static_cast<i16>(m_pBitmap->m_nHeight / m_nYFrames) : 0;
}

ERR CBitmapImage::SetBitmap(CBitmap* bitmap, i32 xFrames, i32 yFrames, BOOL own)
{
    // A grid of no columns would divide by zero.
    if (!GridOk(xFrames, yFrames))
        return BADPARAMS;
    // Setting the same bitmap again, perhaps with another grid or owner flag, must not delete it.
    if (m_bOwnBitmap && m_pBitmap != bitmap)
        delete m_pBitmap;
    m_pBitmap = bitmap;
    m_bOwnBitmap = own;
    m_nXFrames = xFrames;
    m_nYFrames = yFrames;
    m_nColumn = m_nRow = 0;
    CutCells();
    return ERR_NOERR;
}

ERR CBitmapImage::Load(const char* path, i32 xFrames, i32 yFrames)
{
    // Checked before loading, because SetBitmap refuses a bad grid without taking the bitmap, and
    // the loaded one would then have no owner.
    if (!GridOk(xFrames, yFrames))
        return BADPARAMS;
    ERR err = ERR_NOERR;
    CBitmap* bitmap = BMPLoad(path, &err, FALSE);
    if (!bitmap)
        return err;
    return SetBitmap(bitmap, xFrames, yFrames, TRUE);
}

void CBitmapImage::Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy)
{
    if (!dc || !m_pBitmap)
        return;
    // Keeps the copy from running into the neighbouring cell: in a cell 32 wide, sx 10 and w 40
    // leave 22 pixels.
    w = static_cast<i16>(std::min<int>(w, m_nCellWidth - sx));
    h = static_cast<i16>(std::min<int>(h, m_nCellHeight - sy));
    // A cell so far out that its position leaves 16 bits shows nothing.
    i64 left = static_cast<i64>(m_nColumn) * m_nCellWidth + sx;
    // The source position is the cell's corner plus the offset inside it: row 2 of cells 32 high
    // with sy 10 starts at 74. It is worked out in 64 bits so that the range test sees the true
    // value.
    i64 top = static_cast<i64>(m_nRow) * m_nCellHeight + sy;
    if (left < -0x8000 || left > 0x7FFF || top < -0x8000 || top > 0x7FFF)
        return;
    dc->DrawBitmap(m_pBitmap, x, y, w, h, static_cast<i16>(left), static_cast<i16>(top), m_dwTransparent,
                   m_ColorMap);
}

ERR CBitmapImage::SetCell(i32 column, i32 row)
{
    // Any cell is accepted here, even one outside the grid; Draw deals with the resulting
    // position.
    m_nColumn = column;
    m_nRow = row;
    return ERR_NOERR;
}

ERR CBitmapImage::SetGrid(i32 xFrames, i32 yFrames)
{
    if (!GridOk(xFrames, yFrames))
        return BADPARAMS;
    m_nXFrames = xFrames;
    m_nYFrames = yFrames;
    if (m_pBitmap)
        CutCells();
    // Brings the current cell back into a smaller grid: column 5 becomes column 1 when there are 4
    // columns.
    m_nColumn %= xFrames;
    m_nRow %= yFrames;
    return ERR_NOERR;
}

ERR CBitmapImage::SetProperty(i32 id, uintptr_t value)
{
    switch (id) {
    case IMGPROP_TRANSPARENT: m_dwTransparent = static_cast<u32>(value); return ERR_NOERR;
    case IMGPROP_COLORMAP: m_ColorMap = ColorMapOf(value); return ERR_NOERR;
    case IMGPROP_PALETTE:
        // The previous palette may still be held by whoever set it.
        if (!m_pBitmap)
            return BADPARAMS;
        // The palette goes into the bitmap itself, so every other user of that bitmap sees the
        // change too.
        m_pBitmap->m_pPalette = reinterpret_cast<CPalette*>(value);
        return ERR_NOERR;
    default: return ERR_NOTIMPLEMENTED;
    }
}

uintptr_t CBitmapImage::GetProperty(i32 id)
{
    switch (id) {
    case IMGPROP_SIZE: return m_pBitmap ? m_pBitmap->m_dwSize : 0;
    case IMGPROP_TRANSPARENT: return m_dwTransparent;
    case IMGPROP_COLORMAP: return ColorMapValue(m_ColorMap);
    case IMGPROP_PALETTE: return m_pBitmap ? reinterpret_cast<uintptr_t>(m_pBitmap->m_pPalette) : 0;
    case IMGPROP_FORMAT: return m_pBitmap ? static_cast<u32>(m_pBitmap->m_nFormat) : 0;
    case IMGPROP_BITS: return m_pBitmap ? m_pBitmap->m_hBits : 0;
    default: return 0;
    }
}

// ---- CButtonImage ----------------------------------------------------------------

CButtonImage::CButtonImage() = default;

int CButtonImage::Record() const { return RecordOf(m_nXFrames, m_nColumn, m_nRow); }

// The three pixels belong to the current cell only, so they are dropped together when the cell
// changes.
void CButtonImage::Unmap() { m_dwLeft = m_dwRight = m_dwFill = NO_TRANSPARENT; }

ERR CButtonImage::Setup(i16 w, i16 h, i32 xFrames, i32 yFrames)
{
    if (!GridOk(xFrames, yFrames))
        return BADPARAMS;
    m_nWidth = w;
    m_nHeight = h;
    m_nXFrames = xFrames;
    m_nYFrames = yFrames;
    return ERR_NOERR;
}

ERR CButtonImage::SetColors(const TColorRec* left, const TColorRec* right, const TColorRec* fill)
{
    // The colours go to the current cell, so select the cell with SetCell before calling this.
    int r = Record();
    if (r < 0 || !left || !right || !fill)
        return BADPARAMS;
    m_aLeft[r] = *left;
    m_aRight[r] = *right;
    m_aFill[r] = *fill;
    return ERR_NOERR;
}

void CButtonImage::Draw(CDC* dc, i16 x, i16 y, i16, i16, i16 sx, i16 sy)
{
    int r = Record();
    if (!dc || r < 0)
        return;
    // Mapped once per chosen cell; later draws reuse the pixels until SetCell drops them.
    if (m_dwLeft == NO_TRANSPARENT && m_dwRight == NO_TRANSPARENT && m_dwFill == NO_TRANSPARENT) {
        dc->MapColor(&m_aLeft[r], &m_dwLeft);
        dc->MapColor(&m_aRight[r], &m_dwRight);
        dc->MapColor(&m_aFill[r], &m_dwFill);
    }
    auto at = [](int v) { return static_cast<i16>(v); };
    // The button is drawn at its own size; the width and height passed to Draw are ignored. At 0,
    // 0 with size 10 by 6, the top line covers x 0 to 8, the left line y 0 to 5, the bottom line x
    // 1 to 9 and the right line y 0 to 4.
    const int X = x - sx, Y = y - sy, W = m_nWidth, H = m_nHeight;
    // The top-right corner belongs to the right colour and the bottom-left
    // one to the left colour.
    dc->Line(at(X), at(Y), at(X + W - 2), at(Y), m_dwLeft, 0xFFFF);
    dc->Line(at(X), at(Y), at(X), at(Y + H - 1), m_dwLeft, 0xFFFF);
    dc->Line(at(X + 1), at(Y + H - 1), at(X + W - 1), at(Y + H - 1), m_dwRight, 0xFFFF);
    dc->Line(at(X + W - 1), at(Y), at(X + W - 1), at(Y + H - 2), m_dwRight, 0xFFFF);
    // The area within the one-pixel border: corners 1, 1 and 8, 4 for the same 10 by 6 button.
    TRect inside = {at(X + 1), at(Y + 1), at(X + W - 2), at(Y + H - 2)};
    dc->FillRect(&inside, m_dwFill);
}

ERR CButtonImage::SetSize(i16 w, i16 h)
{
    m_nWidth = w;
    m_nHeight = h;
    return ERR_NOERR;
}

ERR CButtonImage::SetCell(i32 column, i32 row)
{
    m_nColumn = column;
    m_nRow = row;
    Unmap();
    return ERR_NOERR;
}

ERR CButtonImage::SetCellX(i32 column) { return SetCell(column, m_nRow); }
ERR CButtonImage::SetCellY(i32 row) { return SetCell(m_nColumn, row); }

ERR CButtonImage::SetGrid(i32 xFrames, i32 yFrames)
{
    if (!GridOk(xFrames, yFrames))
        return BADPARAMS;
    m_nXFrames = xFrames;
    m_nYFrames = yFrames;
    // Cell numbers mean other records under a new grid, so the choice starts over at the first
    // cell, which also drops the mapped pixels.
    return SetCell(0, 0);
}

// ---- CTextImage ------------------------------------------------------------------

CTextImage::CTextImage()
{
    std::fill(std::begin(m_aPixel), std::end(m_aPixel), NO_TRANSPARENT);
}

CTextImage::~CTextImage()
{
    g_pPtrPool->Free(m_pszText);
    if (m_bOwnFont)
        delete m_pFont;
    // The background is always owned, unlike the font, which has a flag; it must not be shared
    // with another owner.
    delete m_pBackground;
}

ERR CTextImage::SetText(const char* text, CFont* font, CImage* background)
{
    // The copy is made before anything is released. A failed allocation therefore leaves the image
    // as it was, with the new background still the caller's, and text may point into the string
    // held now.
    char* copy = nullptr;
    if (text) {
        u32 n = StrLen(text) + 1;
        copy = static_cast<char*>(g_pPtrPool->Alloc(n));
        if (!copy)
            return ALLOCFAIL;
        MemCpy(copy, text, n);
    }
    g_pPtrPool->Free(m_pszText);
    m_pszText = copy;
    if (m_bOwnFont && m_pFont != font)
        delete m_pFont;
    m_pFont = font;
    if (m_pBackground != background)
        delete m_pBackground;
    m_pBackground = background;
    // Styles do not carry over to a new text: call SetTextStyle after SetText, once for each cell
    // that needs one.
    for (u32 i = 0; i < IMAGE_CELL_RECORDS; ++i) {
        m_aOffset[i] = TPoint{0, 0};
        m_aColor[i] = TColorRec{0, 0, 0, 0};
        m_aPixel[i] = NO_TRANSPARENT;
    }
    return ERR_NOERR;
}

// Without a background the grid and cell getters all answer 0, which gives record 0, so plain text
// still has one style.
int CTextImage::Record() { return RecordOf(GetGridX(), GetCellX(), GetCellY()); }

ERR CTextImage::SetTextStyle(TPoint offset, const TColorRec* color)
{
    int r = Record();
    if (r < 0 || !color)
        return BADPARAMS;
    m_aOffset[r] = offset;
    m_aColor[r] = *color;
    // Forces the new colour to be mapped at the next draw of this cell.
    m_aPixel[r] = NO_TRANSPARENT;
    return ERR_NOERR;
}

void CTextImage::Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy)
{
    if (!dc)
        return;
    // The background goes first so that the text lies on top of it. The width and height limit the
    // background alone; they are not passed on to the text.
    if (m_pBackground)
        m_pBackground->Draw(dc, x, y, w, h, sx, sy);
    int r = Record();
    if (r < 0 || !m_pFont || !m_pszText)
        return;
    // Each record keeps its own mapped pixel, so changing the cell needs no reset here, unlike in
    // CButtonImage.
    if (m_aPixel[r] == NO_TRANSPARENT)
        dc->MapColor(&m_aColor[r], &m_aPixel[r]);
    // Subtracting sx and sy moves the text along with the part of the image shown: x 100, offset 8
    // and sx 5 put it at 103.
    m_pFont->DrawGlyphs(dc, static_cast<i16>(x + m_aOffset[r].x - sx), static_cast<i16>(y + m_aOffset[r].y - sy),
                        m_pszText, -1, &m_aPixel[r], 1);
}

i16 CTextImage::GetWidth() { return m_pBackground ? m_pBackground->GetWidth() : 0; }
i16 CTextImage::GetHeight() { return m_pBackground ? m_pBackground->GetHeight() : 0; }
ERR CTextImage::SetSize(i16 w, i16 h) { return m_pBackground ? m_pBackground->SetSize(w, h) : ERR_NOTIMPLEMENTED; }
ERR CTextImage::SetCell(i32 column, i32 row)
{
    return m_pBackground ? m_pBackground->SetCell(column, row) : ERR_NOTIMPLEMENTED;
}
ERR CTextImage::SetCellX(i32 column) { return m_pBackground ? m_pBackground->SetCellX(column) : ERR_NOTIMPLEMENTED; }
ERR CTextImage::SetCellY(i32 row) { return m_pBackground ? m_pBackground->SetCellY(row) : ERR_NOTIMPLEMENTED; }
i32 CTextImage::GetCellX() { return m_pBackground ? m_pBackground->GetCellX() : 0; }
i32 CTextImage::GetCellY() { return m_pBackground ? m_pBackground->GetCellY() : 0; }
ERR CTextImage::SetGrid(i32 xFrames, i32 yFrames)
{
    // Tested here as well, so that a bad grid answers BADPARAMS even when there is no background
    // to ask.
    if (!GridOk(xFrames, yFrames))
        return BADPARAMS;
    return m_pBackground ? m_pBackground->SetGrid(xFrames, yFrames) : ERR_NOTIMPLEMENTED;
}
i32 CTextImage::GetGridX() { return m_pBackground ? m_pBackground->GetGridX() : 0; }
i32 CTextImage::GetGridY() { return m_pBackground ? m_pBackground->GetGridY() : 0; }
ERR CTextImage::SetProperty(i32 id, uintptr_t value)
{
    return m_pBackground ? m_pBackground->SetProperty(id, value) : ERR_NOTIMPLEMENTED;
}
uintptr_t CTextImage::GetProperty(i32 id) { return m_pBackground ? m_pBackground->GetProperty(id) : 0; }
// With no background Draw leaves the area around the glyphs untouched, so bare text counts as
// transparent.
BOOL CTextImage::HasTransparency() { return m_pBackground ? m_pBackground->HasTransparency() : TRUE; }
