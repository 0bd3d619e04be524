/*
 * Keeps a view's objects stacked by z in two kinds of list, one draw list and a list per 16-pixel
 * grid cell, whose nodes all come from one pool. Adding, moving, hiding, restacking or removing an
 * object marks the cells under its rectangle. In pixel mode Update then redraws the marked cells
 * into the bitmap and sets the invalid bit of those whose pixels changed, and Invalidate merges
 * these into rectangles for a callback and clears the bits. An object's nodes are found again
 * through its stored rectangle, so that must still be the one it was added with. A null m_pCells
 * means there is no grid, and objects then live in the draw list alone.
 */
#include "game/zbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "srclib/core/debug.h"
#include "srclib/core/timestat.h"

IMPLEMENT_CLASS(CZObj, CObject)

CZObj::CZObj() = default;

CZObj::~CZObj()
{
    // An object deleted while stacked would leave nodes pointing at it.
    if (m_pZBuffer)
        m_pZBuffer->RemoveObject(this);
}

PFNZHITFILTER g_pfnHitFilter = nullptr;
// Starting at 1 makes 2 the first automatic z when nothing was added before.
u8 g_nLastZ = 1;
u32 g_dwZBufInvalidates = 0;
u32 g_dwZBufInvalidCells = 0;
u32 g_dwZBufInvalidRects = 0;

namespace {

inline constexpr u16 TIMESTAT_ZBUFUPDATE = 12;
inline constexpr u16 TIMESTAT_ZBUFINVALIDATE = 13;
// The pool grows by this many nodes at a time.
inline constexpr u32 NODES_PER_CHUNK = 256;

// The z sits in bits 2 to 9 of the flags: a z of 5 is stored as 20.
u8 CellZ(u32 flags) { return static_cast<u8>((flags & ZCELL_Z_MASK) >> ZCELL_Z_SHIFT); }
u32 HRun(u32 flags) { return (flags >> ZCELL_HRUN_SHIFT) & ZCELL_RUN_MASK; }
u32 VRun(u32 flags) { return (flags >> ZCELL_VRUN_SHIFT) & ZCELL_RUN_MASK; }
// Runs longer than the counter's 8 bits read as 255: shorter than they
// are, so a merge only stops early, never takes a cell that is not invalid.
u32 WithRuns(u32 flags, u32 h, u32 v)
{
    // Without the cap a run of 256 would carry out of its own 8 bits: 256 shifted by 11 is bit 19,
    // the lowest bit of the vertical run.
    h = std::min(h, ZCELL_RUN_MASK);
    v = std::min(v, ZCELL_RUN_MASK);
    return (flags & ~(ZCELL_RUN_MASK << ZCELL_HRUN_SHIFT | ZCELL_RUN_MASK << ZCELL_VRUN_SHIFT)) |
           h << ZCELL_HRUN_SHIFT | v << ZCELL_VRUN_SHIFT;
}

// The pixels of an image locked once for many reads; coordinates are the
// caller's to check.
class CPixelReader {
public:
    // A null bitmap or a failed lock leaves m_pTop null. Inside then refuses every point, so
    // callers that ask it before At read nothing.
    explicit CPixelReader(CBitmap* b) : m_pBitmap(b), m_pTop(b ? b->LockBits() : nullptr)
    {
        if (m_pTop) {
            m_nPitch = b->GetPitch();
            m_nBytes = b->GetBytesPerPixel();
        }
    }
    ~CPixelReader()
    {
        // Unlocks only what the constructor managed to lock.
        if (m_pTop)
            m_pBitmap->UnlockBits();
    }
    // A copy would unlock the same bitmap a second time.
    CPixelReader(const CPixelReader&) = delete;
    CPixelReader& operator=(const CPixelReader&) = delete;

    bool Valid() const { return m_pTop != nullptr; }
    bool Inside(i32 x, i32 y) const
    {
        // m_pTop is tested first because m_pBitmap may be null when it is.
        return m_pTop && x >= 0 && y >= 0 && x < m_pBitmap->GetWidth() && y < m_pBitmap->GetHeight();
    }
    u32 At(i32 x, i32 y) const
    {
        const u8* p = m_pTop + static_cast<ptrdiff_t>(y) * m_nPitch + static_cast<ptrdiff_t>(x) * m_nBytes;
        // Puts the pixel's bytes together lowest first, so the value can be compared with an
        // object's transparent colour. In a 3-byte image the bytes 10, 20, 30 (hex) read as
        // 302010.
        switch (m_nBytes) {
        case 1: return p[0];
        case 2: return ReadU16LE(p);
        case 3: return p[0] | p[1] << 8 | p[2] << 16;
        default: return ReadU32LE(p);
        }
    }

private:
    CBitmap* m_pBitmap;
    u8* m_pTop;
    i32 m_nPitch = 0;
    i32 m_nBytes = 1;
};

}  // namespace

// Blocks are chained only so that FreeChunks can delete them; a single node goes back to the free
// list, never to the heap.
struct ZBuffer::TChunk {
    TChunk* pNext;
    TZNode aNodes[NODES_PER_CHUNK];
};

ZBuffer::~ZBuffer()
{
    // The order matters: FreeCells walks nodes that lie inside the chunks, and it also clears the
    // back pointer of each listed object, so that a later destructor of the object does not call
    // into this z-buffer.
    FreeCells();
    FreeChunks();
}

// ---- nodes -----------------------------------------------------------------------

TZNode* ZBuffer::NewNode(CZObj* pObj)
{
    // A block is allocated only when the free list is empty. Its nodes are threaded through pNext
    // alone; the other fields are set when a node is handed out.
    if (!m_pFreeNodes) {
        TChunk* chunk = new (std::nothrow) TChunk;
        if (!chunk)
            return nullptr;
        chunk->pNext = m_pChunks;
        m_pChunks = chunk;
        for (u32 i = 0; i < NODES_PER_CHUNK; ++i) {
            chunk->aNodes[i].pNext = m_pFreeNodes;
            m_pFreeNodes = &chunk->aNodes[i];
        }
    }
    TZNode* n = m_pFreeNodes;
    m_pFreeNodes = n->pNext;
    *n = {pObj, 0, nullptr, nullptr};
    return n;
}

void ZBuffer::FreeNode(TZNode* n)
{
    // pNext now links the free list, so a caller walking a list must read the next node before it
    // frees this one.
    n->pObj = nullptr;
    n->pNext = m_pFreeNodes;
    m_pFreeNodes = n;
}

void ZBuffer::FreeChunks()
{
    while (m_pChunks) {
        TChunk* next = m_pChunks->pNext;
        delete m_pChunks;
        m_pChunks = next;
    }
    // The free nodes lay in the deleted blocks.
    m_pFreeNodes = nullptr;
}

// ---- set-up ----------------------------------------------------------------------

ERR ZBuffer::Init(CBitmap* pBitmap)
{
    // Tested before FreeGrid, so a refused bitmap leaves the present grid as it was. A bitmap
    // without a palette passes.
    if (!pBitmap || pBitmap->GetFormat() != PF_8 ||
        (pBitmap->GetPalette() && pBitmap->GetPalette()->GetCount() != 256))
        return BADPARAMS;
    // Objects already added stay in the draw list; the cells start empty.
    FreeGrid();
    const i16 w = pBitmap->GetWidth(), h = pBitmap->GetHeight();
    // Rounds up so that a partial cell at the edge counts: a width of 640 gives 639 / 16 + 1 = 40
    // columns, 641 gives 41.
    const i16 cols = static_cast<i16>((w - 1) / ZCELL_SIZE + 1), rows = static_cast<i16>((h - 1) / ZCELL_SIZE + 1);
    // The trailing parentheses zero the cells: no flags, empty lists.
    m_pCells = new (std::nothrow) TZCell[static_cast<size_t>(cols) * rows]();
    if (!m_pCells)
        return ALLOCFAIL;
    // Only pixel mode gets a z map and keeps the bitmap. Update tests the map and DrawObjects the
    // bitmap before using them.
    if (m_dwMode == MODE_PIXEL) {
        m_pZMap = new (std::nothrow) u8[static_cast<size_t>(w) * h]();
        if (!m_pZMap) {
            // A grid without its z map must not remain, since m_pCells alone tells the other
            // methods that there is a grid.
            delete[] m_pCells;
            m_pCells = nullptr;
            return ALLOCFAIL;
        }
        m_pBitmap = pBitmap;
    }
    m_nWidth = w;
    m_nHeight = h;
    m_nCols = cols;
    m_nRows = rows;
    // Right and bottom are inclusive: a 640 by 480 bitmap gives 0, 0, 639, 479.
    m_rcClip = {0, 0, static_cast<i16>(w - 1), static_cast<i16>(h - 1)};
    m_bNeedsUpdate = 0;
    m_bNeedsInvalidate = 0;
    return ERR_NOERR;
}

void ZBuffer::FreeCells()
{
    // The cells go first, then the draw list is emptied from its head. RemoveFromList finds the
    // head at once, so the loop does not search.
    FreeGrid();
    while (m_pDrawHead)
        RemoveFromList(m_pDrawHead->pObj);
}

void ZBuffer::FreeGrid()
{
    delete[] m_pZMap;
    m_pZMap = nullptr;
    if (m_pCells) {
        // Needs the old column and row counts, which are zeroed only after the loop. The nodes
        // return to the pool and serve the next grid.
        for (i32 i = 0; i < i32(m_nCols) * m_nRows; ++i) {
            for (TZNode* n = m_pCells[i].pHead; n;) {
                TZNode* next = n->pNext;
                FreeNode(n);
                n = next;
            }
        }
        delete[] m_pCells;
        m_pCells = nullptr;
    }
    m_nCols = m_nRows = 0;
    m_pBitmap = nullptr;
}

// The node blocks stay allocated for reuse until the destructor.
void ZBuffer::Destroy() { FreeCells(); }

// ---- the draw list ---------------------------------------------------------------

namespace {

// Lists of nodes, doubly linked: the draw list and each cell's.
void LinkBefore(TZNode* n, TZNode* at, TZNode*& head, TZNode*& tail)
{
    // A null place means the end of the list, so the old tail becomes the predecessor. Both links
    // of the node are set before its neighbours, or head and tail, are turned to it.
    n->pNext = at;
    n->pPrev = at ? at->pPrev : tail;
    (n->pPrev ? n->pPrev->pNext : head) = n;
    (at ? at->pPrev : tail) = n;
}

// The head and tail passed must be those of the list the node is in. The node keeps its own links,
// so it has to be freed or linked again.
void Unlink(TZNode* n, TZNode*& head, TZNode*& tail)
{
    (n->pPrev ? n->pPrev->pNext : head) = n->pNext;
    (n->pNext ? n->pNext->pPrev : tail) = n->pPrev;
}

}  // namespace

// One above the last z given to an added object, whichever z-buffer took it, as the counter is
// shared.
u8 ZBuffer::NextAutoZ() { return static_cast<u8>(g_nLastZ + 1); }

void ZBuffer::LinkByZ(TZNode* n)
{
    // Passes objects of equal z, so the newcomer goes behind them: a 3 added to 5, 3, 3, 1 lands
    // just before the 1. InsertNode does the opposite in a cell's list and stops at the first
    // equal z.
    const u8 z = n->pObj->m_btZ;
    TZNode* at = m_pDrawHead;
    while (at && at->pObj->m_btZ >= z)
        at = at->pNext;
    LinkBefore(n, at, m_pDrawHead, m_pDrawTail);
}

void ZBuffer::AddToList(TZNode* n)
{
    CZObj* obj = n->pObj;
    if (!obj->m_btZ)
        obj->m_btZ = NextAutoZ();
    // An explicit z moves the counter too: after an object with z 40 the next automatic z is 41.
    g_nLastZ = obj->m_btZ;
    LinkByZ(n);
}

TZNode* ZBuffer::FindListNode(CZObj* pObj) const
{
    TZNode* n = m_pDrawHead;
    while (n && n->pObj != pObj)
        n = n->pNext;
    return n;
}

void ZBuffer::RemoveFromList(CZObj* pObj)
{
    // An object that is not in the list is left untouched. Otherwise the cleared back pointer is
    // what lets it be added to a z-buffer again.
    TZNode* n = FindListNode(pObj);
    if (!n)
        return;
    Unlink(n, m_pDrawHead, m_pDrawTail);
    pObj->m_pZBuffer = nullptr;
    FreeNode(n);
}

// ---- cells -----------------------------------------------------------------------

bool ZBuffer::ClippedRect(const TRect& rc, TRect* out) const
{
    // False without a grid and for a rectangle wholly outside the view. When true, the result lies
    // inside the view, so cell indexes made from it are valid.
    return m_pCells && IntersectRect(out, rc, m_rcClip);
}

void ZBuffer::MarkCell(TZCell& c, u8 z, bool bErase)
{
    // Marks add up until the next redraw: changes at z 3 and then z 7 leave 7, which covers both,
    // and an erase mark is not taken back by a later mark without it.
    const u8 zc = std::max(CellZ(c.dwFlags), z);
    c.dwFlags = (c.dwFlags & ~ZCELL_Z_MASK) | u32(zc) << ZCELL_Z_SHIFT | ZCELL_CHANGED | (bErase ? ZCELL_ERASE : 0);
    m_bNeedsUpdate = 1;
}

ERR ZBuffer::InsertNode(i16 col, i16 row, CZObj* pObj, bool bCovers)
{
    TZNode* n = NewNode(pObj);
    if (!n)
        return ALLOCFAIL;
    n->bCovers = bCovers;
    TZCell& c = Cell(col, row);
    TZNode* at = c.pHead;
    // Stops at the first object of equal or lower z, which puts the new node in front of its
    // equals.
    while (at && at->pObj->m_btZ > pObj->m_btZ)
        at = at->pNext;
    LinkBefore(n, at, c.pHead, c.pTail);
    return ERR_NOERR;
}

void ZBuffer::UnlinkNode(i16 col, i16 row, CZObj* pObj)
{
    TZCell& c = Cell(col, row);
    for (TZNode* n = c.pHead; n; n = n->pNext) {
        if (n->pObj == pObj) {
            Unlink(n, c.pHead, c.pTail);
            FreeNode(n);
            // Must leave here, because the freed node's pNext now leads into the free list.
            return;
        }
    }
}

ERR ZBuffer::AddToCells(CZObj* pObj, const TRect& rc)
{
    // The rectangle must be clipped already, as the columns and rows index the grid directly.
    const i16 c0 = rc.left / ZCELL_SIZE, c1 = rc.right / ZCELL_SIZE;
    const i16 r0 = rc.top / ZCELL_SIZE, r1 = rc.bottom / ZCELL_SIZE;
    for (i16 row = r0; row <= r1; ++row) {
        for (i16 col = c0; col <= c1; ++col) {
            // Only the first and last column and row can be partly covered. For left 8 and right
            // 47 the columns are 0 to 2: column 0 is partial since 8 % 16 is not 0, column 2 is
            // full since 47 % 16 is 15. In a view 100 pixels wide the clipped right edge is 99,
            // and 99 % 16 is 3, so the last column never counts as covered; RedrawCell then only
            // draws more than it needs.
            const bool bCovers = !(col == c0 && rc.left % ZCELL_SIZE) && !(col == c1 && rc.right % ZCELL_SIZE != 15) &&
                                 !(row == r0 && rc.top % ZCELL_SIZE) && !(row == r1 && rc.bottom % ZCELL_SIZE != 15);
            const ERR err = InsertNode(col, row, pObj, bCovers);
            // The cells done so far keep their nodes. RemoveObject still works afterwards, since
            // UnlinkNode does nothing in a cell without a node of the object.
            if (err != ERR_NOERR)
                return err;
            // No erase is needed: the new object paints over pixels of its own or a lower z.
            MarkCell(Cell(col, row), pObj->m_btZ, false);
        }
    }
    return ERR_NOERR;
}

void ZBuffer::RemoveFromCells(CZObj* pObj, const TRect& rc)
{
    for (i16 row = rc.top / ZCELL_SIZE; row <= rc.bottom / ZCELL_SIZE; ++row) {
        for (i16 col = rc.left / ZCELL_SIZE; col <= rc.right / ZCELL_SIZE; ++col) {
            // Marked with the z the object was painted at, so that the redraw clears its pixels
            // and lets what lies behind show again. The object's z and rectangle must therefore
            // still be the old ones.
            MarkCell(Cell(col, row), pObj->m_btZ, true);
            UnlinkNode(col, row, pObj);
        }
    }
}

// ---- objects ---------------------------------------------------------------------

ERR ZBuffer::AddObject(CZObj* pObj)
{
    // A second node of one object would outlive its removal.
    if (pObj->m_pZBuffer)
        return BADPARAMS;
    // Taken before the object is touched, so on failure it still belongs to no z-buffer.
    TZNode* n = NewNode(pObj);
    if (!n)
        return ALLOCFAIL;
    pObj->m_pZBuffer = this;
    // Has to come before AddToCells, because it settles an automatic z and the cells are ordered
    // by z.
    AddToList(n);
    TRect rc;
    return ClippedRect(pObj->m_rcObj, &rc) ? AddToCells(pObj, rc) : ERR_NOERR;
}

void ZBuffer::RemoveObject(CZObj* pObj)
{
    RemoveFromList(pObj);
    TRect rc;
    if (ClippedRect(pObj->m_rcObj, &rc))
        RemoveFromCells(pObj, rc);
}

ERR ZBuffer::MoveObject(CZObj* pObj, const TRect* pNew)
{
    if (EqualRect(*pNew, pObj->m_rcObj))
        return ERR_NOERR;
    TRect rc;
    // The old cells are left through the old rectangle; once m_rcObj is overwritten they could no
    // longer be found.
    if (ClippedRect(pObj->m_rcObj, &rc))
        RemoveFromCells(pObj, rc);
    pObj->m_rcObj = *pNew;
    return ClippedRect(*pNew, &rc) ? AddToCells(pObj, rc) : ERR_NOERR;
}

void ZBuffer::SetZ(CZObj* pObj, u8 z)
{
    if (z == pObj->m_btZ)
        return;
    TRect rc;
    if (ClippedRect(pObj->m_rcObj, &rc)) {
        // The removal must see the old z and the insertion the new one. Going from 9 to 4, the
        // cells are marked for erasing up to 9, which clears the pixels painted at 9; with 4 they
        // would stay.
        RemoveFromCells(pObj, rc);
        pObj->m_btZ = z;
        AddToCells(pObj, rc);
    } else {
        // A z of 0 is stored as it is here, with no automatic z.
        pObj->m_btZ = z;
    }
    if (TZNode* n = FindListNode(pObj)) {
        // The same node is linked again, so nothing is allocated and the object's back pointer
        // stays valid.
        Unlink(n, m_pDrawHead, m_pDrawTail);
        LinkByZ(n);
    }
}

// ---- finding ---------------------------------------------------------------------

bool ZBuffer::IsHitPixel(const CZObj* pObj, i16 x, i16 y) const
{
    // A rectangle may be set larger than its image: nothing is there.
    CBitmap* image = pObj->m_pImage;
    // From view to image coordinates: with the rectangle's left at 100, view x 105 is image column
    // 5. The difference is taken in 32 bits, as two 16-bit values can differ by more than 16 bits
    // hold.
    const i32 ix = i32(x) - pObj->m_rcObj.left, iy = i32(y) - pObj->m_rcObj.top;
    if (ix < 0 || iy < 0 || ix >= image->GetWidth() || iy >= image->GetHeight())
        return false;
    return image->GetPixel(static_cast<i16>(ix), static_cast<i16>(iy)) != pObj->m_dwTransparent;
}

CZObj* ZBuffer::HitTest(i16 x, i16 y)
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || !m_pCells)
        return nullptr;
    const TPoint pt{x, y};
    // The cell's list runs from the front, so the first object that accepts the point is the
    // front-most one.
    for (TZNode* n = Cell(x / ZCELL_SIZE, y / ZCELL_SIZE).pHead; n; n = n->pNext) {
        CZObj* obj = n->pObj;
        if (!obj->m_bHitActive || (g_pfnHitFilter && !g_pfnHitFilter(obj)) || !PtInRect(obj->m_rcObj, pt))
            continue;
        // Decided before the solid flag, so an object that is both area and solid is hit only on
        // its image's pixels, if it has an image. The visible flag is not asked.
        if (obj->m_bArea) {
            if (!obj->m_pImage || IsHitPixel(obj, x, y))
                return obj;
            continue;
        }
        // Taken without a look at the visible flag: a hidden solid object still gets the hit.
        if (obj->m_bSolid || !obj->m_pImage)
            return obj;
        if (obj->m_bVisible && IsHitPixel(obj, x, y))
            return obj;
    }
    return nullptr;
}

CZObj* ZBuffer::FindAt(TPoint pt, CZObj* pAfter)
{
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight || !m_pCells)
        return nullptr;
    TZNode* n = Cell(pt.x / ZCELL_SIZE, pt.y / ZCELL_SIZE).pHead;
    // Passing each result back in steps through all objects under the point. An object that has no
    // node in this cell ends the search with null.
    if (pAfter) {
        while (n && n->pObj != pAfter)
            n = n->pNext;
        if (!n)
            return nullptr;
        n = n->pNext;
    }
    for (; n; n = n->pNext) {
        if (PtInRect(n->pObj->m_rcObj, pt))
            return n->pObj;
    }
    return nullptr;
}

CZObj* ZBuffer::FindCollision(CZObj* pObj, u8 z)
{
    if (!pObj->m_pImage)
        return nullptr;
    const TRect& a = pObj->m_rcObj;
    // Walks the draw list and not the cells, so it also finds overlaps outside the view or before
    // Init.
    for (TZNode* n = m_pDrawHead; n; n = n->pNext) {
        CZObj* other = n->pObj;
        if (other == pObj || other->m_btZ != z || !other->m_bVisible || !other->m_pImage)
            continue;
        const TRect& b = other->m_rcObj;
        TRect both;
        if (!IntersectRect(&both, a, b))
            continue;
        // Locked only for candidates whose rectangles overlap, and released by the destructors on
        // the early return too. If either lock fails, no pixel is inside and the pair does not
        // collide.
        CPixelReader pa(pObj->m_pImage), pb(other->m_pImage);
        for (i32 y = both.top; y <= both.bottom; ++y) {
            for (i32 x = both.left; x <= both.right; ++x) {
                // One view point in the coordinates of each image.
                const i32 ax = x - a.left, ay = y - a.top, bx = x - b.left, by = y - b.top;
                if (pa.Inside(ax, ay) && pb.Inside(bx, by) && pa.At(ax, ay) != pObj->m_dwTransparent &&
                    pb.At(bx, by) != other->m_dwTransparent)
                    return other;
            }
        }
    }
    return nullptr;
}

// ---- pixel mode ------------------------------------------------------------------

void ZBuffer::MarkRect(const TRect* pRect, u8 z)
{
    TRect rc;
    if (!ClippedRect(*pRect, &rc))
        return;
    for (i16 row = rc.top / ZCELL_SIZE; row <= rc.bottom / ZCELL_SIZE; ++row)
        for (i16 col = rc.left / ZCELL_SIZE; col <= rc.right / ZCELL_SIZE; ++col)
            MarkCell(Cell(col, row), z, false);
}

void ZBuffer::SetVisible(CZObj* pObj, bool bVisible)
{
    pObj->m_bVisible = bVisible;
    TRect rc;
    if (!ClippedRect(pObj->m_rcObj, &rc))
        return;
    // Hiding needs the erase mark to take the object's pixels away; showing only paints it on top
    // of what has a lower or equal z.
    for (i16 row = rc.top / ZCELL_SIZE; row <= rc.bottom / ZCELL_SIZE; ++row)
        for (i16 col = rc.left / ZCELL_SIZE; col <= rc.right / ZCELL_SIZE; ++col)
            MarkCell(Cell(col, row), pObj->m_btZ, !bVisible);
}

void ZBuffer::RedrawCell(i16 col, i16 row, u8* top)
{
    // Works in steps: save the old pixels, clear those the change may affect, choose the objects,
    // paint them back to front, then compare with the saved pixels. Needs the bitmap locked and
    // the draw ranks set, which Update does.
    TZCell& cell = Cell(col, row);
    const u8 zc = CellZ(cell.dwFlags);
    const i32 x0 = col * ZCELL_SIZE, y0 = row * ZCELL_SIZE;
    // Cells at the right and bottom edge may be cut: in a view 100 pixels wide, column 6 runs from
    // 96 to 99 and w is 4.
    const i32 x1 = std::min<i32>(x0 + ZCELL_SIZE - 1, m_nWidth - 1);
    const i32 y1 = std::min<i32>(y0 + ZCELL_SIZE - 1, m_nHeight - 1);
    const i32 w = x1 - x0 + 1;
    const i16 pitch = m_pBitmap->GetPitch();
    // The bitmap's rows are a pitch apart, while the z map's rows are exactly the view's width.
    auto pixel = [&](i32 x, i32 y) -> u8& { return top[static_cast<ptrdiff_t>(y) * pitch + x]; };
    auto zAt = [&](i32 x, i32 y) -> u8& { return m_pZMap[static_cast<ptrdiff_t>(y) * m_nWidth + x]; };

    u8 before[ZCELL_SIZE * ZCELL_SIZE];
    for (i32 y = y0; y <= y1; ++y) {
        // Saved before any clearing, so the comparison at the end is with the cell as it was
        // before this redraw.
        std::memcpy(&before[(y - y0) * ZCELL_SIZE], &pixel(x0, y), static_cast<size_t>(w));
        if (!(cell.dwFlags & ZCELL_ERASE))
            continue;
        for (i32 x = x0; x <= x1; ++x) {
            // Pixels with a higher z belong to objects in front of the change and stay. For the
            // rest the z must drop to 0 as well, or objects further back would fail the z test
            // below.
            if (zAt(x, y) <= zc) {
                zAt(x, y) = 0;
                pixel(x, y) = 0;
            }
        }
    }

    // The objects to draw, front-most first: those in front of the changes
    // keep their pixels, and nothing of a lower z shows behind an opaque
    // object that covers the cell. Objects of its z still may: which of
    // equal z is on top is the draw list's order, not the cell's (a move
    // puts an object first in its new cells, not on top).
    m_Redraw.clear();
    bool bClosed = false;
    u8 closedZ = 0;
    for (TZNode* n = cell.pHead; n; n = n->pNext) {
        CZObj* obj = n->pObj;
        const u8 z = obj->m_btZ;
        // The list is sorted by falling z, so nothing after this point can show.
        if (bClosed && z < closedZ)
            break;
        if (z > zc || !obj->m_bVisible || !obj->m_pImage)
            continue;
        m_Redraw.push_back(obj);
        const TRect& r = obj->m_rcObj;
        // The rectangle covering the cell is not enough, since the image may be smaller. With left
        // at 0 and the cell ending at x 31, the image must be at least 32 wide.
        if (!bClosed && n->bCovers && obj->m_dwTransparent == NO_TRANSPARENT &&
            obj->m_pImage->GetWidth() > x1 - r.left && obj->m_pImage->GetHeight() > y1 - r.top) {
            bClosed = true;
            closedZ = z;
        }
    }
    // Rank 0 is the head of the draw list, so the highest rank, the rearmost object, comes first.
    // Ranks differ between objects, so the order is definite.
    std::sort(m_Redraw.begin(), m_Redraw.end(),
              [](const CZObj* a, const CZObj* b) { return a->m_dwDrawRank > b->m_dwDrawRank; });

    // Back to front; a pixel of an object in front of the changes is kept
    // by its higher z. Transparent pixels (and those outside the image)
    // leave what is below.
    for (CZObj* obj : m_Redraw) {
        CPixelReader image(obj->m_pImage);
        if (!image.Valid())
            continue;
        const u8 z = obj->m_btZ;
        const u32 transparent = obj->m_dwTransparent;
        const TRect& r = obj->m_rcObj;
        const i32 ox0 = std::max<i32>(x0, r.left), ox1 = std::min<i32>(x1, r.right);
        const i32 oy0 = std::max<i32>(y0, r.top), oy1 = std::min<i32>(y1, r.bottom);
        for (i32 y = oy0; y <= oy1; ++y) {
            for (i32 x = ox0; x <= ox1; ++x) {
                const i32 ix = x - r.left, iy = y - r.top;
                // An equal z passes, so among equals the one painted last, nearest the head of the
                // draw list, ends on top.
                if (!image.Inside(ix, iy) || z < zAt(x, y))
                    continue;
                const u32 v = image.At(ix, iy);
                if (v == transparent)
                    continue;
                pixel(x, y) = static_cast<u8>(v);
                zAt(x, y) = z;
            }
        }
    }

    bool bChanged = false;
    for (i32 y = y0; y <= y1 && !bChanged; ++y)
        bChanged = std::memcmp(&before[(y - y0) * ZCELL_SIZE], &pixel(x0, y), static_cast<size_t>(w)) != 0;
    // The invalid bit and the runs are kept: they may date from an earlier update that Invalidate
    // has not yet collected.
    cell.dwFlags &= ~(ZCELL_CHANGED | ZCELL_ERASE | ZCELL_Z_MASK);
    // A cell redrawn to the same pixels is not passed on to Invalidate.
    if (bChanged) {
        SetCellInvalid(col, row, true);
        m_bNeedsInvalidate = 1;
    }
}

bool ZBuffer::Update()
{
    // Cell mode has no z map and ends here. The result also stays true for cells left from an
    // earlier update until Invalidate has run.
    if (!m_bNeedsUpdate || !m_pZMap)
        return m_bNeedsInvalidate != 0;
    u8* top = m_pBitmap->LockBits();
    // Returns before the flag is cleared, so the marked cells wait for the next call.
    if (!top)
        return m_bNeedsInvalidate != 0;
    TimeStatStart(TIMESTAT_ZBUFUPDATE);
    m_bNeedsUpdate = 0;
    // Numbered afresh from the head on each redraw, as objects may have been added, removed or
    // restacked since.
    u32 rank = 0;
    for (TZNode* n = m_pDrawHead; n; n = n->pNext)
        n->pObj->m_dwDrawRank = rank++;
    for (i16 row = 0; row < m_nRows; ++row)
        for (i16 col = 0; col < m_nCols; ++col)
            if (Cell(col, row).dwFlags & ZCELL_CHANGED)
                RedrawCell(col, row, top);
    m_pBitmap->UnlockBits();
    TimeStatStop(TIMESTAT_ZBUFUPDATE);
    return m_bNeedsInvalidate != 0;
}

void ZBuffer::SetCellInvalid(i16 col, i16 row, bool bInvalid)
{
    TZCell& c = Cell(col, row);
    // The runs are already right for an unchanged bit.
    if (((c.dwFlags & ZCELL_INVALID) != 0) == bInvalid)
        return;
    if (bInvalid) {
        c.dwFlags |= ZCELL_INVALID;
        // A cell that is not invalid has runs of 0, so next to one, or at the grid's edge, the
        // count starts at 1.
        c.dwFlags = WithRuns(c.dwFlags, col ? HRun(Cell(col - 1, row).dwFlags) + 1 : 1,
                             row ? VRun(Cell(col, row - 1).dwFlags) + 1 : 1);
    } else {
        c.dwFlags = WithRuns(c.dwFlags & ~ZCELL_INVALID, 0, 0);
    }
    Renumber(col, row);
}

void ZBuffer::Renumber(i16 col, i16 row)
{
    // Runs count from the left and from above, so a change affects only the invalid cells directly
    // after it, up to the first gap. With column 2 cleared, the row runs 1 2 3 4 5 become 1 2 0 1
    // 2. Each loop rewrites one counter and passes the other through unchanged.
    for (i16 x = static_cast<i16>(col + 1); x < m_nCols && (Cell(x, row).dwFlags & ZCELL_INVALID); ++x) {
        TZCell& c = Cell(x, row);
        c.dwFlags = WithRuns(c.dwFlags, HRun(Cell(x - 1, row).dwFlags) + 1, VRun(c.dwFlags));
    }
    for (i16 y = static_cast<i16>(row + 1); y < m_nRows && (Cell(col, y).dwFlags & ZCELL_INVALID); ++y) {
        TZCell& c = Cell(col, y);
        c.dwFlags = WithRuns(c.dwFlags, HRun(c.dwFlags), VRun(Cell(col, y - 1).dwFlags) + 1);
    }
}

void ZBuffer::Invalidate(PFNZDIRTYRECT pfnCallback, void* pContext)
{
    if (!m_pCells)
        return;
    TimeStatStart(TIMESTAT_ZBUFINVALIDATE);
    ++g_dwZBufInvalidates;
    auto invalid = [&](i16 col, i16 row) { return (Cell(col, row).dwFlags & ZCELL_INVALID) != 0; };
    for (i16 r0 = 0; r0 < m_nRows; ++r0) {
        for (i16 c0 = 0; c0 < m_nCols;) {
            if (!invalid(c0, r0)) {
                ++c0;
                continue;
            }
            i16 c1 = c0, r1 = r0;
            // Square steps while the next row and column, corner included,
            // are invalid: the corner's runs say so.
            while (c1 + 1 < m_nCols && r1 + 1 < m_nRows) {
                // For a square from column 2 to 3 the new corner is in column 4 and needs a
                // horizontal run of at least 3, and likewise downwards. Together with the square
                // already found, that proves the larger square has no gap.
                const u32 f = Cell(static_cast<i16>(c1 + 1), static_cast<i16>(r1 + 1)).dwFlags;
                if (!(f & ZCELL_INVALID) || HRun(f) < u32(c1 + 1 - c0 + 1) || VRun(f) < u32(r1 + 1 - r0 + 1))
                    break;
                ++c1;
                ++r1;
            }
            bool bWider = false;
            while (c1 + 1 < m_nCols) {
                // The bottom cell of the next column answers for the whole column: its vertical
                // run must reach up to r0.
                const u32 f = Cell(static_cast<i16>(c1 + 1), r1).dwFlags;
                if (!(f & ZCELL_INVALID) || VRun(f) < u32(r1 - r0 + 1))
                    break;
                ++c1;
                bWider = true;
            }
            // Tried only if no column was added. If one was, the square stopped because the row
            // below has a gap or is off the grid, so going down would fail as well.
            while (!bWider && r1 + 1 < m_nRows) {
                const u32 f = Cell(c1, static_cast<i16>(r1 + 1)).dwFlags;
                if (!(f & ZCELL_INVALID) || HRun(f) < u32(c1 - c0 + 1))
                    break;
                ++r1;
            }
            // Clearing backwards from the bottom right keeps Renumber short: inside the rectangle
            // the next cell is already clear and stops it. Forwards, each step would renumber the
            // rest of the run.
            for (i16 row = r1; row >= r0; --row)
                for (i16 col = c1; col >= c0; --col)
                    SetCellInvalid(col, row, false);
            // Made of whole cells, so it may reach past the view: in one 100 pixels wide the last
            // column ends at 6 * 16 + 15 = 111. The callback has to allow for that.
            const TRect rc{static_cast<i16>(c0 * ZCELL_SIZE), static_cast<i16>(r0 * ZCELL_SIZE),
                           static_cast<i16>(c1 * ZCELL_SIZE + 15), static_cast<i16>(r1 * ZCELL_SIZE + 15)};
            g_dwZBufInvalidCells += u32(c1 - c0 + 1) * u32(r1 - r0 + 1);
            ++g_dwZBufInvalidRects;
            // Without a callback the cells are still cleared and counted.
            if (pfnCallback)
                pfnCallback(&rc, pContext);
            c0 = static_cast<i16>(c1 + 1);
        }
    }
    m_bNeedsInvalidate = 0;
    TimeStatStop(TIMESTAT_ZBUFINVALIDATE);
}

// ---- painting --------------------------------------------------------------------

void ZBuffer::DrawObjects(CDC* dc, const TRect* pClip) const
{
    // Update has already painted the objects into the bitmap, so only the clipped part is copied.
    if (m_dwMode == MODE_PIXEL && m_pBitmap) {
        TRect rc;
        if (IntersectRect(&rc, *pClip, m_rcClip))
            dc->DrawBitmap(m_pBitmap, rc.left, rc.top, RectWidth(rc), RectHeight(rc), rc.left, rc.top, NO_TRANSPARENT,
                           TColorMap::None());
        return;
    }
    // From the tail, the lowest z, to the head, so objects further front paint over those behind.
    for (const TZNode* n = m_pDrawTail; n; n = n->pPrev) {
        const CZObj* obj = n->pObj;
        if (!obj->m_bVisible || !obj->m_pImage)
            continue;
        const TRect& r = obj->m_rcObj;
        TRect rc;
        if (!IntersectRect(&rc, r, *pClip))
            continue;
        // The source position is cut to the image by the DC.
        dc->DrawBitmap(obj->m_pImage, rc.left, rc.top, RectWidth(rc), RectHeight(rc), static_cast<i16>(rc.left - r.left),
                       static_cast<i16>(rc.top - r.top), obj->m_dwTransparent, TColorMap::None());
    }
}

void TraceZBufferStats()
{
    // Also keeps the averages below from dividing by zero. They are whole numbers rounded down: 7
    // cells in 2 invalidates print as 3.
    if (!g_dwZBufInvalidates)
        return;
    const u32 n = g_dwZBufInvalidates;
    TracePrintf("****** Z-Buffer invalidates ******\n");
    TracePrintf("Count: %d\n", static_cast<int>(n));
    TracePrintf("Slots: %d total, avg. %d per draw\n", static_cast<int>(g_dwZBufInvalidCells),
                static_cast<int>(g_dwZBufInvalidCells / n));
    TracePrintf("Rects: %d total, avg. %d per draw\n", static_cast<int>(g_dwZBufInvalidRects),
                static_cast<int>(g_dwZBufInvalidRects / n));
    TracePrintf("**********************************\n");
}
