// Sprites (world-object kind "Sprite"): hot spots that show a picture. The
// picture is a whole 8-bit bitmap from the resource cache, or one column of
// a strip: a bitmap of "Cols" equal columns side by side, of which the
// sprite shows one ("Column") in a picture of its own. Scripts switch the
// column and recolour the sprite by palette index.
//
// A whole picture is the cached bitmap itself, shared with every other user
// of that file: recolouring it changes it for all of them until the cache
// drops it, and recolouring a strip likewise changes the cached strip.
//
// The transparent colour ("TColor") is a palette index, -1 for none, or,
// from 1,000,000 on, the pixel of the picture at ((v / 1000) % 1000,
// v % 1000); a pixel outside the picture names none.
#pragma once

#include "game/hotspot.h"
#include "srclib/gfx/graphics.h"

// The colour a "TColor" value names for the picture (which may be null):
// NO_TRANSPARENT for -1 and for a pixel outside the picture.
u32 SpriteTransparent(i32 nTColor, CBitmap* pPicture);
inline constexpr i32 TCOLOR_PIXEL = 1000000;

// A picture of one column's size for the strip: strip width / cols
// (integer division, so the columns that do not fill a whole column are
// never shown) by the strip's height, 8 bits, with a copy of the strip's
// palette when it has one. ALLOCFAIL when it cannot be had, ERR_UNKNOWN
// when the bitmap refuses the size.
ERR MakeColumnPicture(CBitmap* pStrip, u16 wCols, CBitmap** ppPicture);
// Copies column n of the strip (the picture's width wide) into the picture.
// Nothing when the column lies outside the strip or either has no bits.
void CopyStripColumn(CBitmap* pStrip, CBitmap* pPicture, u16 wColumn);
// Every pixel equal to from inside the area (clipped to the bitmap; the
// whole bitmap when null) becomes to. True when any pixel changed; false
// for from equal to to, a bitmap that is no 8-bit one or has no bits.
bool ReplaceIndexInBitmap(CBitmap* pBitmap, u8 from, u8 to, const TRect* pArea);

class CVSprite : public CVHotSpot {
    DECLARE_CLASS(CVSprite, 0)
public:
    // The picture from "ImageName" ("Cols" and "Column" for a strip), the
    // rectangle from "Pos" resized to the picture and written back as the
    // own "Pos", the transparent colour from "TColor". A name that gives no
    // 8-bit bitmap leaves INVALIDVALUE as the construction error.
    CVSprite(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView = nullptr);
    // The cached bitmaps released, the sprite's own column picture deleted.
    ~CVSprite() override;

    // The loader of kind "Sprite": null, with the construction error (or
    // ALLOCFAIL) in *pErr, when the sprite cannot show what it names.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

    // Shows another bitmap (a strip of the same column count when the
    // sprite has columns), moved to its size with the top-left corner kept.
    // The new bitmap is had before the old one goes: on failure
    // (INVALIDVALUE for a name that gives no 8-bit bitmap, ALLOCFAIL or
    // ERR_UNKNOWN for its column picture) the sprite shows what it showed.
    ERR SetImage(const char* pszName) override;
    // Shows that column of the strip; nothing without a strip or for a
    // column past the last. The view is not invalidated here.
    void SetColumn(u16 wColumn);
    // Recolours the shown picture (inside the area when given) or the whole
    // strip; true when a pixel changed. A whole picture and a strip are the
    // cache's bitmaps, shared with every other user of the file.
    bool ReplaceColorInImage(u8 from, u8 to, const TRect* pArea);
    bool ReplaceColorInStrip(u8 from, u8 to);

    u16 GetColumn() const { return m_wColumn; }
    u16 GetCols() const { return m_wCols; }
    CBitmap* GetStrip() const { return m_pStrip; }
    ERR GetConstructError() const { return m_errConstruct; }

private:
    // The bitmap of that name locked in the resource cache, when it is an
    // 8-bit one; INVALIDVALUE otherwise (nothing stays locked).
    static ERR LockPicture(const char* pszName, CBitmap** ppBitmap);
    static void UnlockPicture(CBitmap* pBitmap);
    // What the sprite shows goes: the cached picture or the strip back to
    // the cache, the column picture deleted.
    void ReleasePictures();
    // The rectangle takes the picture's size, its top-left corner kept:
    // through the owner view when there is one.
    void FitToPicture();

    CBitmap* m_pStrip = nullptr;  // locked in the resource cache
    u16 m_wColumn = 0;
    u16 m_wCols = 0;  // 0: the picture is a whole cached bitmap
    ERR m_errConstruct = ERR_NOERR;
};
