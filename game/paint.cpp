/*
 * Lets the player paint with the mouse into an 8-bit picture that the object owns and shows as its
 * bitmap. Tool bitmaps are copied in and recoloured to the current colour, a selected tool decides
 * what a mouse event does, and the changed area of the owner view is then invalidated. Painting
 * goes through one memory DC bound to the picture, in coordinates relative to the object's top
 * left corner. Fill works by region, looked up in a separate map bitmap. A tool needs its bitmap
 * set before it can be selected, except the rubber, which needs none.
 */
#include "game/paint.h"

#include <new>

#include "game/paintops.h"
#include "game/kindload.h"
#include "game/lentpalette.h"
#include "game/planeview.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/memdc.h"
#include "srclib/gfx/resload.h"

IMPLEMENT_CLASS(CPaint, CVHotSpot)

namespace {

bool Is8Bit(const CBitmap* b) { return b && b->GetFormat() == PF_8 && b->HasBits(); }

// Right and bottom are inclusive: left 10 and width 5 give right 14.
TRect SizeRect(i16 left, i16 top, i16 w, i16 h)
{
    return {left, top, static_cast<i16>(left + w - 1), static_cast<i16>(top + h - 1)};
}

}  // namespace

// Can be repeated, as the pointers are nulled. The key colour is left alone; Reset sets it
// separately.
void CPaint::TTool::Free()
{
    delete pSrc;
    delete pDone;
    pSrc = pDone = nullptr;
    w = h = 0;
}

CPaint::CPaint(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView)
    : CVHotSpot(pWorld, pNode, pTemplate, pOwnerView)
{
    m_nSColor = GetLong("SColor");
    SetTransparent(static_cast<u32>(GetLong("TColor")));
    if (const char* name = GetString("ImageName")) {
        m_strImageName = name;
        m_bHasImageName = true;
    }

    if (m_bHasImageName) {
        ERR err = ERR_NOERR;
        m_pPicture = BMPLoad(m_strImageName.c_str(), &err, FALSE);
        if (m_pPicture) {
            // The object keeps its top left corner but takes its size from the loaded picture, and
            // Pos in the container is updated to agree.
            const TRect rc = SizeRect(GetObjRect().left, GetObjRect().top, m_pPicture->GetWidth(), m_pPicture->GetHeight());
            MoveInView(rc);
            if (CContainer* own = GetContainer())
                own->SetByName("Pos", TVBRecordBuf::Rect(rc.left, rc.top, rc.right, rc.bottom));
        }
    }
    bool bClear = !m_bHasImageName;
    if (!m_pPicture) {
        m_errCreate = NewObjectPicture(GetObjRect(), &m_pPicture);
        if (m_errCreate)
            return;
        // A picture that could not be read starts as clean as a new one,
        // not with whatever the new block held.
        bClear = true;
    }
    SetBitmap(m_pPicture);
    m_pDC = new (std::nothrow) CMemoryDC(m_pPicture);
    if (!m_pDC) {
        m_errCreate = ALLOCFAIL;
        return;
    }
    if (bClear)
        Clear();
    SetSolid(true);
    GetGameMousePos(&m_ptLast);
    // Reached only when picture and DC both exist, so code that tests this flag may use them
    // without checking again.
    m_bReady = 1;
}

CPaint::~CPaint()
{
    m_Fill.Free();
    m_Brush.Free();
    m_Stamp.Free();
    delete m_pMap;
    // The DC goes before the picture it draws into, and the base class is made to drop its bitmap
    // before that picture is deleted.
    delete m_pDC;
    SetBitmap(nullptr);
    delete m_pPicture;
}

CVObject* CPaint::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    return LoadCheckedKind<CPaint>(pWorld, pNode, pTemplate, pErr);
}

// ---- tools ------------------------------------------------------------------------

void CPaint::SetColor(i32 nColor)
{
    m_nColor = nColor;
    Recolor();
}

void CPaint::Recolor()
{
    // The finished bitmap is made again from the untouched source each time, so one colour change
    // never builds on another. With no colour chosen (-1) the key colour is replaced by itself.
    for (TTool* t : {&m_Fill, &m_Brush, &m_Stamp})
        if (t->pSrc && t->pDone)
            PaintRecolor(t->pSrc, t->pDone, t->nKey, m_nColor != -1 ? m_nColor : t->nKey, t == &m_Brush);
}

void CPaint::SetTool(TTool* pTool, CBitmap* pBitmap, i32 nKey, bool bTile)
{
    if (!m_bReady || !Is8Bit(pBitmap))
        return;
    // The brush is kept as a 2 by 2 tile, so a full brush-sized piece can be cut from any offset
    // within it: an 8 by 8 brush gets a 16 by 16 bitmap.
    const int n = bTile ? 2 : 1;
    const i16 w = pBitmap->GetWidth(), h = pBitmap->GetHeight();
    // Bitmaps of the right size are reused. If new ones cannot be made both are freed, and the
    // null pDone is what keeps the tool from being selected or used.
    if (!pTool->pDone || pTool->pDone->GetWidth() != w * n || pTool->pDone->GetHeight() != h * n) {
        pTool->Free();
        pTool->pSrc = new (std::nothrow) CBitmap;
        pTool->pDone = new (std::nothrow) CBitmap;
        if (!pTool->pSrc || !pTool->pDone || pTool->pSrc->Create(w, h, PF_8, nullptr) != ERR_NOERR ||
            pTool->pDone->Create(static_cast<i16>(w * n), static_cast<i16>(h * n), PF_8, nullptr) != ERR_NOERR) {
            pTool->Free();
            return;
        }
    }
    // Only the pixels are copied, so the caller keeps its bitmap. Size and key must be stored
    // before Recolor, which reads the key.
    CMemoryDC dc(pTool->pSrc);
    dc.DrawBitmap(pBitmap, 0, 0, w, h, 0, 0, NO_TRANSPARENT, TColorMap::None());
    pTool->w = w;
    pTool->h = h;
    pTool->nKey = nKey;
    Recolor();
}

void CPaint::SetBrush(CBitmap* pBitmap, i32 nKey) { SetTool(&m_Brush, pBitmap, nKey, true); }
void CPaint::SetStamp(CBitmap* pBitmap, i32 nKey) { SetTool(&m_Stamp, pBitmap, nKey, false); }
void CPaint::SetFillPattern(CBitmap* pBitmap, i32 nKey) { SetTool(&m_Fill, pBitmap, nKey, false); }

void CPaint::SetRubber(i16 w, i16 h)
{
    // A zero width or height leaves the old size in force.
    if (w && h)
        m_rcRubber = SizeRect(m_rcRubber.left, m_rcRubber.top, w, h);
}

void CPaint::SetMap(CBitmap* pMap)
{
    delete m_pMap;
    m_pMap = pMap ? new (std::nothrow) CBitmap(*pMap) : nullptr;
}

void CPaint::SelectBrush()
{
    // Without a bitmap the request is ignored and the earlier tool stays selected.
    if (m_Brush.pDone)
        m_wTool = PAINT_BRUSH;
}
void CPaint::SelectFill()
{
    if (m_Fill.pDone)
        m_wTool = PAINT_FILL;
}
void CPaint::SelectStamp()
{
    if (m_Stamp.pDone)
        m_wTool = PAINT_STAMP;
}
void CPaint::SelectRubber() { m_wTool = PAINT_RUBBER; }

void CPaint::Reset()
{
    // The picture, the region map and the rubber's size survive a reset; tools, colour and
    // selection do not.
    m_Fill.Free();
    m_Brush.Free();
    m_Stamp.Free();
    m_nColor = -1;
    m_nSColor = GetLong("SColor");
    m_Fill.nKey = m_Brush.nKey = m_Stamp.nKey = -1;
    m_wTool = PAINT_NONE;
    if (m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
}

// ---- painting ---------------------------------------------------------------------

void CPaint::Fill(u8 region)
{
    // Does not invalidate the view; HandleMouse does that after the call.
    if (m_Fill.pDone && m_pMap && m_pPicture)
        PaintFillRegion(m_pPicture, m_pMap, m_Fill.pDone, region);
}

void CPaint::Clear()
{
    if (m_pDC && m_pPicture) {
        TRect rc;
        m_pDC->FillRect(m_pPicture->GetRect(&rc), GetTransparent());
    }
    if (m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
}

void CPaint::BrushAt(i16 x, i16 y)
{
    PaintBrushAt(m_pDC, m_Brush.pDone, m_Brush.w, m_Brush.h, x, y, GetTransparent());
}

void CPaint::RubberAt(i16 x, i16 y)
{
    // The size is recovered from the old inclusive rectangle, so 10 to 14 gives 5 again.
    // HandleMouse relies on the moved rectangle to know what to invalidate.
    m_rcRubber = SizeRect(x, y, static_cast<i16>(m_rcRubber.right - m_rcRubber.left + 1),
                          static_cast<i16>(m_rcRubber.bottom - m_rcRubber.top + 1));
    if (m_pDC)
        m_pDC->FillRect(&m_rcRubber, GetTransparent());
}

void CPaint::BrushStripH(i16 x, i16 y, i16 length)
{
    PaintBrushStrip(m_pDC, m_Brush.pDone, m_Brush.w, m_Brush.h, x, y, length, false, GetTransparent());
}

void CPaint::BrushStripV(i16 x, i16 y, i16 length)
{
    PaintBrushStrip(m_pDC, m_Brush.pDone, m_Brush.w, m_Brush.h, x, y, length, true, GetTransparent());
}

void CPaint::DrawLine(i16 x0, i16 y0, i16 x1, i16 y1)
{
    // Any tool but the brush rubs here, so callers must check the tool first, as HandleMouse does.
    const bool brush = m_wTool == PAINT_BRUSH;
    auto point = [&](i16 x, i16 y) {
        if (brush)
            BrushAt(x, y);
        else
            RubberAt(x, y);
    };
    if (x0 == x1 && y0 == y1) {
        point(x0, y0);
        return;
    }
    PaintLinePoints(x0, y0, x1, y1, point);
    if (m_pOwnerView) {
        TRect rc = GetObjRect();
        m_pOwnerView->InvalidateRect(&rc);
    }
}

void CPaint::InvalidatePicture(TRect rc)
{
    if (!m_pOwnerView)
        return;
    // Turns picture coordinates into view coordinates: with the object at left 100, a left edge of
    // 5 becomes 105.
    OffsetRect(&rc, GetObjRect().left, GetObjRect().top);
    m_pOwnerView->InvalidateRect(&rc);
}

void CPaint::HandleMouse(u32 dwCode, const TPoint* pViewPoint)
{
    // A handler of the hot spot may release the object.
    CVisualRef self(this);
    CVHotSpot::HandleMouse(dwCode, pViewPoint);
    if (!self.Get() || m_wTool == PAINT_NONE || !m_bReady || !pViewPoint)
        return;
    const TPoint p{static_cast<i16>(pViewPoint->x - GetObjRect().left),
                   static_cast<i16>(pViewPoint->y - GetObjRect().top)};
    // Brush, fill and stamp do nothing until a colour is chosen; the rubber works without one.
    const bool colour = m_nColor != -1;
    if (dwCode == EV_LBUTTONDOWN) {
        switch (m_wTool) {
        case PAINT_BRUSH:
            if (m_Brush.pDone && colour) {
                BrushAt(p.x, p.y);
                InvalidatePicture(SizeRect(p.x, p.y, m_Brush.w, m_Brush.h));
            }
            break;
        case PAINT_FILL:
            if (m_pMap && colour) {
                // Outside the map is no region.
                const u32 r = m_pMap->GetPixel(p.x, p.y);
                // The map's pixel value is itself the region number handed to Fill. The value
                // equal to SColor is never filled.
                if (r != 0xFFFFFFFF && static_cast<i32>(r) != m_nSColor) {
                    Fill(static_cast<u8>(r));
                    if (m_pOwnerView)
                        m_pOwnerView->InvalidateObject(this);
                }
            }
            break;
        case PAINT_RUBBER:
            RubberAt(p.x, p.y);
            InvalidatePicture(m_rcRubber);
            break;
        case PAINT_STAMP:
            if (m_Stamp.pDone && colour) {
                // The stamp is centred on the pointer: at x 50 a width of 9 covers 46 to 54.
                const TRect rc = SizeRect(static_cast<i16>(p.x - m_Stamp.w / 2), static_cast<i16>(p.y - m_Stamp.h / 2),
                                          m_Stamp.w, m_Stamp.h);
                m_pDC->DrawBitmap(m_Stamp.pDone, rc.left, rc.top, m_Stamp.w, m_Stamp.h, 0, 0, GetTransparent(),
                                  TColorMap::None());
                InvalidatePicture(rc);
            }
            break;
        default: break;
        }
    } else if (dwCode == EV_MOUSEMOVE && g_bLeftButtonDown) {
        // Joining this point to the last one closes the gaps a fast drag would leave. Fill and
        // stamp act only on the press.
        if ((m_wTool == PAINT_BRUSH && m_Brush.pDone && colour) || m_wTool == PAINT_RUBBER)
            DrawLine(p.x, p.y, m_ptLast.x, m_ptLast.y);
    }
    // Stored for presses and for moves with the button up as well, so a drag starts from where the
    // button went down.
    m_ptLast = p;
}

// ---- pictures ---------------------------------------------------------------------

ERR CPaint::SaveAs(const char* pszName)
{
    if (!m_pPicture || !pszName)
        return ERR_NOERR;
    // A picture of no palette of its own is written with the background's,
    // which it only borrows for the writing.
    CLentPalette lent(m_pPicture, BackgroundPalette(KindCast<CVPlaneViewWindow>(m_pOwnerView)));
    return BMPSave(pszName, m_pPicture, 0);
}

// Without an ImageName the name is null, and SaveAs then writes nothing and reports no error.
ERR CPaint::Save() { return SaveAs(m_bHasImageName ? m_strImageName.c_str() : nullptr); }

ERR CPaint::SaveImage(const char* pszName) { return SaveAs(pszName); }

ERR CPaint::LoadImage(const char* pszName)
{
    if (!m_bReady || !pszName)
        return ERR_NOERR;
    ERR err = ERR_NOERR;
    CBitmap* bitmap = BMPLoad(pszName, &err, FALSE);
    if (!bitmap)
        return err;
    // Pixels of the transparent colour are skipped, so the earlier painting stays visible there,
    // whereas SetImage copies every pixel.
    m_pDC->DrawBitmap(bitmap, 0, 0, bitmap->GetWidth(), bitmap->GetHeight(), 0, 0, GetTransparent(), TColorMap::None());
    delete bitmap;
    return ERR_NOERR;
}

ERR CPaint::SetImage(const char* pszName)
{
    if (!m_bReady || !pszName || !g_pRLCache)
        return ERR_NOERR;
    void* p = nullptr;
    // A load that reports no error but yields no bitmap is answered as NOTFOUND.
    if (ERR err = g_pRLCache->Load(RT_BITMAP, pszName, &p, -1); err || !p)
        return err ? err : NOTFOUND;
    auto* bitmap = static_cast<CBitmap*>(p);
    ERR err = ERR_NOERR;
    if (bitmap->GetFormat() == PF_8)
        m_pDC->DrawBitmap(bitmap, 0, 0, m_pPicture->GetWidth(), m_pPicture->GetHeight(), 0, 0, NO_TRANSPARENT,
                          TColorMap::None());
    else
        err = INVALIDFORMAT;
    // The bitmap belongs to the cache, so it is unloaded rather than deleted, also when its format
    // was refused.
    g_pRLCache->Unload(RT_BITMAP, &p);
    if (!err && m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
    return err;
}
