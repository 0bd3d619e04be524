// The z-buffer of a plane view: every visual object of the view in a draw
// list sorted by z (the order the view paints them in), and a grid of 16 by
// 16 pixel cells over the view's bitmap, each listing the objects that
// overlap it front-most first (what the mouse hit test walks). It knows
// objects only by their CZObj part.
//
// Cell mode is the view's: the z-buffer keeps the lists and the view paints
// and invalidates. Pixel mode, chosen before Init, also keeps the z of every
// pixel, redraws changed cells into the view bitmap itself and merges the
// cells it redrew into rectangles for the screen; it must paint what cell
// mode paints.
//
// Objects may be larger than their images (a rectangle set larger than its
// picture): pixels outside an image are transparent everywhere here, never
// read.
//
// Nodes come from a free list of the z-buffer's own blocks: a drag across
// the screen unlinks and links a node in hundreds of cells per step.
#pragma once

#include <vector>

#include "srclib/core/object.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"

class ZBuffer;

// CZObj is what a view's z-buffer keeps of each object it stacks:
// rectangle, z, image, transparent colour and the flags of drawing and hit
// testing. An object's rectangle and z change only through the z-buffer
// that holds it.
class CZObj : public virtual CObject {
    DECLARE_CLASS(CZObj, 0)
public:
    // No image, no transparent colour, visible, not active, not solid.
    CZObj();
    // Must have left its z-buffer.
    virtual ~CZObj();
    CZObj(const CZObj&) = delete;
    CZObj& operator=(const CZObj&) = delete;

    // Before the object is added to a z-buffer: its rectangle (right and
    // bottom inclusive) and z (0 asks the z-buffer for an automatic z).
    void InitPlace(const TRect& rc, u8 z)
    {
        m_rcObj = rc;
        m_btZ = z;
    }
    const TRect& GetObjRect() const { return m_rcObj; }
    u8 GetZ() const { return m_btZ; }
    // The z-buffer holding the object, null while it is in none.
    ZBuffer* GetZBuffer() const { return m_pZBuffer; }

    CBitmap* GetImage() const { return m_pImage; }
    void SetBitmap(CBitmap* pImage) { m_pImage = pImage; }
    // A pixel value not drawn and not hit; NO_TRANSPARENT for none.
    u32 GetTransparent() const { return m_dwTransparent; }
    void SetTransparent(u32 dwColor) { m_dwTransparent = dwColor; }
    bool IsVisible() const { return m_bVisible != 0; }
    void SetVisibleFlag(bool bVisible) { m_bVisible = bVisible; }
    // Only active objects are hit (the world object's active flag, copied).
    bool IsHitActive() const { return m_bHitActive != 0; }
    void SetHitActive(bool bActive) { m_bHitActive = bActive; }
    // Hit on the whole rectangle, transparent pixels too.
    bool IsSolid() const { return m_bSolid != 0; }
    void SetSolid(bool bSolid) { m_bSolid = bSolid; }
    // Hit on the image's non-transparent pixels, visible or not.
    bool IsArea() const { return m_bArea != 0; }
    void SetArea(bool bArea) { m_bArea = bArea; }

private:
    friend class ZBuffer;
    TRect m_rcObj{0, 0, -1, -1};
    u8 m_btZ = 0;
    CBitmap* m_pImage = nullptr;  // not owned
    u32 m_dwTransparent = NO_TRANSPARENT;
    u32 m_bVisible = 1;
    u32 m_bHitActive = 0;
    u32 m_bSolid = 0;
    u32 m_bArea = 0;
    ZBuffer* m_pZBuffer = nullptr;
    u32 m_dwDrawRank = 0;  // place in the draw list at the last pixel-mode update
};


inline constexpr i16 ZCELL_SIZE = 16;

// A node of the draw list or of a cell list.
struct TZNode {
    CZObj* pObj;
    u8 bCovers;  // cell lists: the object covers all 256 pixels of the cell
    TZNode* pNext;
    TZNode* pPrev;
};

// Cell flags.
inline constexpr u32 ZCELL_CHANGED = 1u << 0;
inline constexpr u32 ZCELL_INVALID = 1u << 1;
inline constexpr u32 ZCELL_Z_SHIFT = 2;  // 8 bits: highest z changed since the last update
inline constexpr u32 ZCELL_Z_MASK = 0xFFu << ZCELL_Z_SHIFT;
inline constexpr u32 ZCELL_ERASE = 1u << 10;
inline constexpr u32 ZCELL_HRUN_SHIFT = 11;  // 8 bits: invalid run ending here, in the row
inline constexpr u32 ZCELL_VRUN_SHIFT = 19;  // 8 bits: the same in the column
inline constexpr u32 ZCELL_RUN_MASK = 0xFF;
inline constexpr u32 ZCELL_ALL_FLAGS = (1u << 27) - 1;

struct TZCell {
    u32 dwFlags;
    TZNode* pHead;  // front-most
    TZNode* pTail;
};

// Asked by the hit test of every candidate: 0 passes it over.
using PFNZHITFILTER = bool (*)(CZObj* pObj);
extern PFNZHITFILTER g_pfnHitFilter;
// The z of the object most recently added to any z-buffer.
extern u8 g_nLastZ;
// Pixel mode's invalidations, the cells they covered and the rectangles
// they made; printed by the shut-down trace.
extern u32 g_dwZBufInvalidates;
extern u32 g_dwZBufInvalidCells;
extern u32 g_dwZBufInvalidRects;

// The counters as a block of the shut-down trace; nothing while they are 0.
void TraceZBufferStats();

// Gets each merged rectangle (view pixels) of ZBuffer::Invalidate.
using PFNZDIRTYRECT = void (*)(const TRect* pRect, void* pContext);

class ZBuffer {
public:
    static constexpr u32 MODE_PIXEL = 0;
    static constexpr u32 MODE_CELL = 1;

    ZBuffer() = default;
    ~ZBuffer();
    ZBuffer(const ZBuffer&) = delete;
    ZBuffer& operator=(const ZBuffer&) = delete;

    // Cell mode unless set otherwise before Init.
    void SetMode(u32 dwMode) { m_dwMode = dwMode; }
    u32 GetMode() const { return m_dwMode; }
    bool IsCellMode() const { return m_dwMode == MODE_CELL; }

    // The grid over the bitmap, which must be 8-bit palettised with 256
    // colours (BADPARAMS); ALLOCFAIL when the grid or the z map cannot be
    // had. Pixel mode draws into the bitmap from then on.
    ERR Init(CBitmap* pBitmap);
    // Frees the z map, every node and the grid.
    void FreeCells();
    // Frees the z map and the grid and takes every object off the draw list.
    void Destroy();

    // Into the draw list (an automatic z for z 0) and the cells of its
    // rectangle; ALLOCFAIL leaves it in the list and in part of its cells,
    // BADPARAMS when it is in a z-buffer already.
    ERR AddObject(CZObj* pObj);
    void RemoveObject(CZObj* pObj);
    // The object's rectangle becomes *pNew, its cells follow; the draw list
    // stays.
    ERR MoveObject(CZObj* pObj, const TRect* pNew);
    // Re-stacks the object in its cells and the draw list.
    void SetZ(CZObj* pObj, u8 z);

    // The front-most active object that takes a click at the view point:
    // by its image's non-transparent pixels, its whole rectangle when solid
    // or imageless, and (area objects) whether visible or not.
    CZObj* HitTest(i16 x, i16 y);
    // The next object of the point's cell whose rectangle holds the point,
    // after the given one (null: from the front).
    CZObj* FindAt(TPoint pt, CZObj* pAfter);
    // Whether the object's image has a non-transparent pixel at the view
    // point; a point outside the image (its rectangle may be larger, or
    // the point elsewhere) is no pixel. The object must have an image.
    bool IsHitPixel(const CZObj* pObj, i16 x, i16 y) const;
    // The first other object of the draw list with that z, visible and with
    // an image, that overlaps the object with a non-transparent pixel of
    // both images at one place.
    CZObj* FindCollision(CZObj* pObj, u8 z);

    // One cell's list: a node for the object in the cell at (col, row) at
    // its place by z (later ones of equal z in front); ALLOCFAIL. Unlink
    // removes the object's node, when it has one there.
    ERR InsertNode(i16 col, i16 row, CZObj* pObj, bool bCovers);
    void UnlinkNode(i16 col, i16 row, CZObj* pObj);

    // Pixel mode: cells to redraw up to z, the visible flag with its
    // cells marked, the redraw of every changed cell (true when some cell
    // reached the screen's list), and the merge of the invalid cells into
    // rectangles handed to the callback.
    void MarkRect(const TRect* pRect, u8 z);
    void SetVisible(CZObj* pObj, bool bVisible);
    bool Update();
    void Invalidate(PFNZDIRTYRECT pfnCallback, void* pContext);

    // Cell-mode painting: every visible object with an image, lowest z
    // first, where its rectangle (and its image) meets the clip.
    void DrawObjects(CDC* dc, const TRect* pClip) const;

    // The draw list: head highest z, tail lowest.
    const TZNode* GetDrawHead() const { return m_pDrawHead; }
    const TZNode* GetDrawTail() const { return m_pDrawTail; }
    const TZCell* GetCell(i16 col, i16 row) const
    {
        return m_pCells && col >= 0 && row >= 0 && col < m_nCols && row < m_nRows ? &m_pCells[row * m_nCols + col]
                                                                                   : nullptr;
    }
    i16 GetColumns() const { return m_nCols; }
    i16 GetRows() const { return m_nRows; }
    i16 GetWidth() const { return m_nWidth; }
    i16 GetHeight() const { return m_nHeight; }
    // Pixel mode: the z of the object that painted the pixel.
    u8 GetPixelZ(i16 x, i16 y) const { return m_pZMap ? m_pZMap[y * m_nWidth + x] : 0; }

    // Setting a cell's invalid bit with its run counters (pixel mode).
    void SetCellInvalid(i16 col, i16 row, bool bInvalid);

private:
    struct TChunk;

    TZNode* NewNode(CZObj* pObj);
    void FreeNode(TZNode* n);
    void FreeChunks();
    void FreeGrid();
    static u8 NextAutoZ();
    void AddToList(TZNode* n);
    void LinkByZ(TZNode* n);
    TZNode* FindListNode(CZObj* pObj) const;
    void RemoveFromList(CZObj* pObj);
    ERR AddToCells(CZObj* pObj, const TRect& rc);
    void RemoveFromCells(CZObj* pObj, const TRect& rc);
    bool ClippedRect(const TRect& rc, TRect* out) const;
    TZCell& Cell(i16 col, i16 row) { return m_pCells[row * m_nCols + col]; }
    void MarkCell(TZCell& c, u8 z, bool bErase);
    void Renumber(i16 col, i16 row);
    void RedrawCell(i16 col, i16 row, u8* top);

    CBitmap* m_pBitmap = nullptr;
    u8* m_pZMap = nullptr;
    TZCell* m_pCells = nullptr;
    i16 m_nCols = 0;
    i16 m_nRows = 0;
    i16 m_nWidth = 0;
    i16 m_nHeight = 0;
    u32 m_dwMode = MODE_CELL;
    TRect m_rcClip{0, 0, -1, -1};
    TZNode* m_pDrawHead = nullptr;
    TZNode* m_pDrawTail = nullptr;
    u32 m_bNeedsUpdate = 0;
    u32 m_bNeedsInvalidate = 0;
    TZNode* m_pFreeNodes = nullptr;
    TChunk* m_pChunks = nullptr;
    std::vector<CZObj*> m_Redraw;  // RedrawCell's scratch list
};
