// Paint objects (world-object kind "Paint"): a hot spot with a picture that
// the child colours with the mouse. Four tools: a brush that paints a
// repeating texture anchored to the picture, a stamp put centred on the
// click, a fill that colours a whole region of a region map, and a rubber
// that erases a rectangle to the transparent colour. Each tool's bitmap has
// a key colour that the current paint colour replaces.
//
// The picture is the object's own: read from "ImageName" (which then gives
// the object its size) or made at the rectangle's size, and saved back as
// a BMP beside the old file, so a save that fails keeps the old picture.
// A picture without a palette of its own is written with the palette of
// the view's background, lent for the writing.
#pragma once

#include <string>

#include "game/hotspot.h"

class CMemoryDC;

// Tools.
inline constexpr u16 PAINT_NONE = 0;
inline constexpr u16 PAINT_BRUSH = 1;
inline constexpr u16 PAINT_FILL = 2;
inline constexpr u16 PAINT_RUBBER = 3;
inline constexpr u16 PAINT_STAMP = 4;

class CPaint : public CVHotSpot {
    DECLARE_CLASS(CPaint, 0)
public:
    // The picture from "ImageName" or a new one cleared to the transparent
    // colour ("TColor", 0 when missing); no colour, no tools, a 32 by 32
    // rubber; hit on its whole rectangle.
    CPaint(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView = nullptr);
    ~CPaint() override;

    // The loader of the kind: null with ALLOCFAIL or the construction's
    // error; *pErr 0 on success (pErr may be null).
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);
    // What the construction left: 0, or why the object cannot be used.
    ERR GetCreateError() const { return m_errCreate; }

    // The paint colour (a palette index; -1 none: brush, stamp and fill do
    // nothing); the tools are recoloured.
    void SetColor(i32 nColor);
    // Private copies of 8-bit tool bitmaps with their key colour (-1
    // none), recoloured; nothing before the picture exists or for another
    // depth. A copy that cannot be made leaves the tool gone.
    void SetBrush(CBitmap* pBitmap, i32 nKey);
    void SetStamp(CBitmap* pBitmap, i32 nKey);
    void SetFillPattern(CBitmap* pBitmap, i32 nKey);
    // The rubber becomes w by h when both are non-zero.
    void SetRubber(i16 w, i16 h);
    // A private copy of the region map (pixel values number the regions).
    void SetMap(CBitmap* pMap);
    // The tool, when its recoloured bitmap exists (the rubber always).
    void SelectBrush();
    void SelectFill();
    void SelectStamp();
    void SelectRubber();
    // Every picture pixel of the region takes the fill pattern's pixel.
    void Fill(u8 region);
    // The tools go (not the map), no colour, "SColor" again.
    void Reset();
    // The picture is cleared to the transparent colour.
    void Clear();
    // The picture as a BMP file under "ImageName" or the given name (its
    // error); nothing without a picture or a name.
    ERR Save();
    ERR SaveImage(const char* pszName);
    // A BMP file drawn over the picture at (0, 0), its transparent colour
    // left out; nothing is repainted.
    ERR LoadImage(const char* pszName);
    // A bitmap of the resource cache drawn over the picture, opaque.
    ERR SetImage(const char* pszName) override;
    // The brush's texture along a strip from (x, y) (a negative length runs
    // back); nothing calls them.
    void BrushStripH(i16 x, i16 y, i16 length);
    void BrushStripV(i16 x, i16 y, i16 length);
    // A stroke of the brush or the rubber (the chosen tool) from one point
    // of the picture to another; the object is repainted.
    void DrawLine(i16 x0, i16 y0, i16 x1, i16 y1);

    // The hot spot's handling, then the chosen tool on a press or a move
    // with the left button held.
    void HandleMouse(u32 dwCode, const TPoint* pViewPoint) override;

    i32 GetColor() const { return m_nColor; }
    u16 GetTool() const { return m_wTool; }
    const TRect& GetRubber() const { return m_rcRubber; }
    CBitmap* GetPicture() const { return m_pPicture; }
    bool IsReady() const { return m_bReady != 0; }

private:
    // The source copy and the recoloured bitmap of one tool.
    struct TTool {
        CBitmap* pSrc = nullptr;
        CBitmap* pDone = nullptr;
        i32 nKey = -1;
        i16 w = 0, h = 0;  // of the source
        void Free();
    };
    void SetTool(TTool* pTool, CBitmap* pBitmap, i32 nKey, bool bTile);
    void Recolor();
    void BrushAt(i16 x, i16 y);
    void RubberAt(i16 x, i16 y);
    // A rectangle of the picture repainted in the view.
    void InvalidatePicture(TRect rc);
    ERR SaveAs(const char* pszName);

    i32 m_nColor = -1;
    i32 m_nSColor = 0;
    TTool m_Fill, m_Brush, m_Stamp;
    CBitmap* m_pMap = nullptr;
    CBitmap* m_pPicture = nullptr;
    CMemoryDC* m_pDC = nullptr;
    TPoint m_ptLast{0, 0};
    u32 m_bReady = 0;
    TRect m_rcRubber{0, 0, 31, 31};
    u16 m_wTool = PAINT_NONE;
    // A copy: the object's own data changes under it ("Pos" is written
    // back while the object is made).
    std::string m_strImageName;
    bool m_bHasImageName = false;
    ERR m_errCreate = ERR_NOERR;
};
