/*
 * Shows a cached 8-bit bitmap, or one column cut from it, as a sprite, and recolours either by
 * palette index. The constructor and SetImage take the same path: lock the bitmap, make a column
 * picture when there are columns, install it, fit the rectangle, then copy the column's pixels.
 * Whether m_pStrip is set decides ownership: with a strip the shown picture is the sprite's own
 * and the strip is the cache's, without one the shown picture is itself the cache's.
 * ReleasePictures relies on that.
 */
#include "game/sprite.h"

#include <cstring>
#include <new>

#include "game/planeview.h"
#include "srclib/gfx/rect.h"
#include "srclib/gfx/resload.h"

IMPLEMENT_CLASS(CVSprite, CVHotSpot)

u32 SpriteTransparent(i32 nTColor, CBitmap* pPicture)
{
    // Below 1,000,000 the value is passed on as the index; the cast turns -1 into 0xFFFFFFFF.
    if (nTColor < TCOLOR_PIXEL)
        return static_cast<u32>(nTColor);
    if (!pPicture)
        return NO_TRANSPARENT;
    // 1012034 names the pixel x = 12, y = 34: 1012034 / 1000 is 1012, whose remainder by 1000 is
    // 12, and the last three digits give 34.
    const i32 x = (nTColor / 1000) % 1000, y = nTColor % 1000;
    // GetPixel answers NO_TRANSPARENT outside the picture: no transparency.
    return pPicture->GetPixel(static_cast<i16>(x), static_cast<i16>(y));
}

ERR MakeColumnPicture(CBitmap* pStrip, u16 wCols, CBitmap** ppPicture)
{
    *ppPicture = nullptr;
    if (!pStrip || !wCols)
        return BADPARAMS;
    CPalette* palette = nullptr;
    if (pStrip->GetPalette()) {
        // A copy, because the new bitmap takes ownership of the palette it is given while the
        // strip keeps its own.
        palette = new (std::nothrow) CPalette(*pStrip->GetPalette());
        if (!palette)
            return ALLOCFAIL;
    }
    auto* picture = new (std::nothrow) CBitmap;
    if (!picture) {
        // Create has not run yet, so no bitmap owns the palette copy and it must be deleted by
        // hand.
        delete palette;
        return ALLOCFAIL;
    }
    // The bitmap owns the palette from here on, whatever Create answers.
    if (picture->Create(static_cast<i16>(pStrip->GetWidth() / wCols), pStrip->GetHeight(), PF_8, palette) !=
        ERR_NOERR) {
        delete picture;
        return ERR_UNKNOWN;
    }
    *ppPicture = picture;
    return ERR_NOERR;
}

void CopyStripColumn(CBitmap* pStrip, CBitmap* pPicture, u16 wColumn)
{
    // The copy below counts pixels as bytes, so both bitmaps must have one byte per pixel.
    if (!pStrip || !pPicture || pStrip->GetBytesPerPixel() != 1 || pPicture->GetBytesPerPixel() != 1)
        return;
    const i32 w = pPicture->GetWidth();
    const i32 x = w * wColumn;
    const i32 h = pPicture->GetHeight() < pStrip->GetHeight() ? pPicture->GetHeight() : pStrip->GetHeight();
    // With a strip 100 wide and a picture 33 wide, column 2 covers 66 to 98 and fits; column 3
    // would end at 132 and is refused.
    if (w <= 0 || x + w > pStrip->GetWidth())
        return;
    u8* from = pStrip->LockBits();
    if (!from)
        return;
    u8* to = pPicture->LockBits();
    if (to) {
        // Row by row, because the two bitmaps may have different pitches.
        for (i32 y = 0; y < h; ++y)
            std::memcpy(to + static_cast<ptrdiff_t>(y) * pPicture->GetPitch(),
                        from + static_cast<ptrdiff_t>(y) * pStrip->GetPitch() + x, static_cast<size_t>(w));
        pPicture->UnlockBits();
    }
    // Reached also when the picture gave no bits, so the strip's lock is balanced either way.
    pStrip->UnlockBits();
}

bool ReplaceIndexInBitmap(CBitmap* pBitmap, u8 from, u8 to, const TRect* pArea)
{
    if (!pBitmap || from == to || pBitmap->GetFormat() != PF_8)
        return false;
    TRect area;
    pBitmap->GetRect(&area);
    // An area wholly outside the bitmap ends here, before the bits are touched.
    if (pArea && !IntersectRect(&area, area, *pArea))
        return false;
    // A cached picture may hand out fresh bits at each first lock: the
    // change must go into bits that stay.
    if (pBitmap->MakeBitsPlain() != ERR_NOERR)
        return false;
    u8* top = pBitmap->LockBits();
    if (!top)
        return false;
    bool changed = false;
    // Right and bottom are inclusive, hence <= in both loops.
    for (i32 y = area.top; y <= area.bottom; ++y) {
        u8* row = top + static_cast<ptrdiff_t>(y) * pBitmap->GetPitch();
        for (i32 x = area.left; x <= area.right; ++x) {
            if (row[x] == from) {
                row[x] = to;
                changed = true;
            }
        }
    }
    pBitmap->UnlockBits();
    return changed;
}

// ---- the sprite ------------------------------------------------------------------

CVSprite::CVSprite(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView)
    : CVHotSpot(pWorld, pNode, pTemplate, pOwnerView)
{
    m_wCols = static_cast<u16>(GetLong("Cols"));
    const char* name = GetString("ImageName");
    if (name && *name) {
        CBitmap* bitmap = nullptr;
        if ((m_errConstruct = LockPicture(name, &bitmap)) != ERR_NOERR)
            return;
        CBitmap* picture = bitmap;
        if (m_wCols) {
            // Set before the column picture is made: if that fails, the destructor still finds the
            // strip and unlocks it.
            m_pStrip = bitmap;
            if ((m_errConstruct = MakeColumnPicture(m_pStrip, m_wCols, &picture)) != ERR_NOERR)
                return;
            const u16 column = static_cast<u16>(GetLong("Column"));
            // A column past the last falls back to the first, so m_wColumn stays below m_wCols
            // whenever there is a strip.
            m_wColumn = column < m_wCols ? column : 0;
        }
        SetBitmap(picture);
        FitToPicture();
        if (CContainer* own = GetContainer()) {
            const TRect& rc = GetObjRect();
            own->SetByName("Pos", TVBRecordBuf::Rect(rc.left, rc.top, rc.right, rc.bottom));
        }
        if (m_pStrip)
            CopyStripColumn(m_pStrip, picture, m_wColumn);
    }
    // The error, not the value, tells whether "TColor" could be read, since 0 and -1 are both
    // valid values. Without it the owner view's transparent colour is used.
    ERR err = ERR_NOERR;
    const i32 tcolor = GetLong("TColor", &err);
    if (err == ERR_NOERR) {
        SetTransparent(SpriteTransparent(tcolor, GetImage()));
    } else {
        // The loader's sprites have no owner yet: they get none.
        auto* view = KindCast<CVPlaneViewWindow>(m_pOwnerView);
        SetTransparent(view ? view->GetTransparent() : NO_TRANSPARENT);
    }
}

CVSprite::~CVSprite() { ReleasePictures(); }

CVObject* CVSprite::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    auto* sprite = new (std::nothrow) CVSprite(pWorld, pNode, pTemplate);
    ERR err = sprite ? sprite->m_errConstruct : ALLOCFAIL;
    if (err != ERR_NOERR) {
        // The destructor gives back whatever the constructor had locked before it failed.
        delete sprite;
        sprite = nullptr;
    }
    if (pErr)
        *pErr = err;
    return sprite;
}

ERR CVSprite::LockPicture(const char* pszName, CBitmap** ppBitmap)
{
    *ppBitmap = nullptr;
    void* p = nullptr;
    if (!pszName || !g_pRLCache || g_pRLCache->Load(RT_BITMAP, pszName, &p, -1) != ERR_NOERR || !p)
        return INVALIDVALUE;
    auto* bitmap = static_cast<CBitmap*>(p);
    if (bitmap->GetFormat() != PF_8) {
        // The load succeeded and holds a lock, so a bitmap of another format must be unloaded
        // before it is refused.
        g_pRLCache->Unload(RT_BITMAP, &p);
        return INVALIDVALUE;
    }
    *ppBitmap = bitmap;
    return ERR_NOERR;
}

void CVSprite::UnlockPicture(CBitmap* pBitmap)
{
    void* p = pBitmap;
    if (p && g_pRLCache)
        g_pRLCache->Unload(RT_BITMAP, &p);
}

void CVSprite::ReleasePictures()
{
    if (m_pStrip) {
        UnlockPicture(m_pStrip);
        delete GetImage();
    } else {
        UnlockPicture(GetImage());
    }
    // Both pointers are cleared so that a later call, such as the destructor's after SetImage,
    // releases nothing twice.
    m_pStrip = nullptr;
    SetBitmap(nullptr);
}

void CVSprite::FitToPicture()
{
    CBitmap* picture = GetImage();
    if (!picture)
        return;
    TRect rc = GetObjRect();
    // The right and bottom edges belong to the rectangle: a picture 32 wide at left 10 ends at 41.
    rc.right = static_cast<i16>(rc.left + picture->GetWidth() - 1);
    rc.bottom = static_cast<i16>(rc.top + picture->GetHeight() - 1);
    // The loader's sprite is in no view yet.
    if (m_pOwnerView && GetZBuffer())
        m_pOwnerView->MoveObject(this, &rc);
    else
        MoveInView(rc);
}

ERR CVSprite::SetImage(const char* pszName)
{
    // Invalidates the old rectangle while it is still known; the call at the end covers the new
    // one, which may differ in size.
    if (m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
    // The new bitmap first: a name that gives none leaves the sprite as it
    // was, never drawing a bitmap it has let go of.
    CBitmap* bitmap = nullptr;
    if (ERR err = LockPicture(pszName, &bitmap))
        return err;
    CBitmap* picture = bitmap;
    // m_wCols never changes after construction, so a sprite with columns stays one, and m_wColumn
    // remains valid for the new strip.
    if (m_wCols) {
        if (ERR err = MakeColumnPicture(bitmap, m_wCols, &picture)) {
            UnlockPicture(bitmap);
            return err;
        }
    }
    ReleasePictures();
    if (m_wCols)
        m_pStrip = bitmap;
    SetBitmap(picture);
    FitToPicture();
    if (m_pStrip)
        CopyStripColumn(m_pStrip, picture, m_wColumn);
    ERR err = ERR_NOERR;
    const i32 tcolor = GetLong("TColor", &err);
    // Only a colour named by pixel depends on the picture and is looked up again; a plain index,
    // or the view's colour, stays as it was set.
    if (err == ERR_NOERR && tcolor >= TCOLOR_PIXEL)
        SetTransparent(SpriteTransparent(tcolor, picture));
    if (m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
    return ERR_NOERR;
}

void CVSprite::SetColumn(u16 wColumn)
{
    if (!m_pStrip || !GetImage() || wColumn >= m_wCols)
        return;
    // Overwrites the pixels of the same picture, so changes made to it by ReplaceColorInImage are
    // lost when a column is copied again, even the current one.
    CopyStripColumn(m_pStrip, GetImage(), wColumn);
    m_wColumn = wColumn;
}

bool CVSprite::ReplaceColorInImage(u8 from, u8 to, const TRect* pArea)
{
    return ReplaceIndexInBitmap(GetImage(), from, to, pArea);
}

// The shown column is a copy, so the new colour appears only once SetColumn copies from the strip
// again. Without a strip the answer is false.
bool CVSprite::ReplaceColorInStrip(u8 from, u8 to) { return ReplaceIndexInBitmap(m_pStrip, from, to, nullptr); }
