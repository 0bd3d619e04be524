/*
 * Keeps a list of small bitmaps and paints them into a picture that the hot spot shows. AddItem
 * and Update both go through StepItem, which picks the frame, locks its bitmap and sets the item's
 * rectangle. Adding draws just the new item on top, while a removal or a new frame repaints the
 * whole picture. m_dwPlaced counts the changes to the set of items, and LookAt returns it.
 */
#include "game/decoration.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/kindload.h"
#include "game/planeview.h"
#include "srclib/gfx/memdc.h"
#include "srclib/gfx/resload.h"
#include "platform/clock.h"
#include "sound/mixer.h"

IMPLEMENT_CLASS(CDecoration, CVHotSpot)

namespace {

constexpr u32 kNever = 0xFFFFFFFF;

u32 Now() { return g_pTerminal ? g_pTerminal->GetTime() : PlatTickCount(); }

// The name of the last item picked off, as its caller gets it.
char s_szPicked[DCRN_NAME_SIZE];

// An 8-bit bitmap from the resource cache, or null (anything else goes back).
CBitmap* LockBitmap(const char* pszName)
{
    void* p = nullptr;
    if (!g_pRLCache || g_pRLCache->Load(RT_BITMAP, pszName, &p, -1) != ERR_NOERR || !p)
        return nullptr;
    auto* bitmap = static_cast<CBitmap*>(p);
    if (bitmap->GetFormat() != PF_8) {
        g_pRLCache->Unload(RT_BITMAP, &p);
        return nullptr;
    }
    return bitmap;
}

// Takes null as well, so StepItem can pass the bitmap of an item that has none yet.
void UnlockBitmap(CBitmap* pBitmap)
{
    void* p = pBitmap;
    if (p && g_pRLCache)
        g_pRLCache->Unload(RT_BITMAP, &p);
}

}  // namespace

CDecoration::CDecoration(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView)
    : CVHotSpot(pWorld, pNode, pTemplate, pOwnerView),
      m_Items(FreeItem, offsetof(TDecoItem, pNext), offsetof(TDecoItem, pPrev))
{
    // The transparent colour must be settled before Clear below, which fills the new picture with
    // it.
    ERR err = ERR_NOERR;
    const i32 tcolor = GetLong("TColor", &err);
    if (err == ERR_NOERR)
        SetTransparent(static_cast<u32>(tcolor));
    else if (auto* view = KindCast<CVPlaneViewWindow>(pOwnerView))
        SetTransparent(view->GetTransparent());
    else
        SetTransparent(NO_TRANSPARENT);

    m_errCreate = NewObjectPicture(GetObjRect(), &m_pPicture);
    if (m_errCreate)
        return;
    SetBitmap(m_pPicture);
    Clear();
}

CDecoration::~CDecoration()
{
    m_Items.RemoveAll();
    // The base class is destroyed after this body, so it must let go of the picture before the
    // picture is deleted.
    SetBitmap(nullptr);
    delete m_pPicture;
}

CVObject* CDecoration::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    return LoadCheckedKind<CDecoration>(pWorld, pNode, pTemplate, pErr);
}

void CDecoration::FreeItem(void* pItem, uintptr_t)
{
    auto* item = static_cast<TDecoItem*>(pItem);
    UnlockBitmap(item->pBitmap);
    delete item;
}

// ---- items ------------------------------------------------------------------------

bool CDecoration::StepItem(TDecoItem* pItem, u32 dwNow)
{
    // A new item has dwNextStep 0 and wFrame 0, so its first step is due at once and shows frame
    // 1. With 3 frames a loop then shows 2 and 3, and the next count of 4 goes back to 1.
    if (dwNow < pItem->dwNextStep)
        return false;
    if (++pItem->wFrame > pItem->wFrames) {
        switch (pItem->wMode) {
        case DECO_STILL: break;
        case DECO_LOOP: pItem->wFrame = 1; break;
        // The last frame stays on show: the item becomes still and keeps its bitmap. As dwNextStep
        // is not moved here, the next step comes through the DECO_STILL case and sets it to
        // kNever.
        case DECO_ONCE:
            pItem->wMode = DECO_STILL;
            --pItem->wFrame;
            return false;
        case DECO_ONCE_REMOVE:
            m_Items.Remove(pItem);
            ++m_dwPlaced;
            return true;
        default: return false;
        }
    }
    // An item placed at 1000 with a delay of 100 is due at 1100; if that step runs at 1130, the
    // next is still planned for 1200. One call moves an item by one frame at most.
    if (pItem->wMode == DECO_STILL)
        pItem->dwNextStep = kNever;
    else
        // From the planned time, not from now: frames keep their rhythm
        // however late the step runs.
        pItem->dwNextStep = (pItem->dwNextStep ? pItem->dwNextStep : dwNow) + pItem->wDelay;

    char name[DCRN_NAME_SIZE + 16];  // the stem, a frame number of up to 5 digits, ".bmp"
    if (pItem->wMode == DECO_STILL)
        std::snprintf(name, sizeof name, "%s", pItem->szName);
    else
        std::snprintf(name, sizeof name, "%s%d.bmp", pItem->szName, pItem->wFrame);

    // An item that was animated has only a stem as its name, so once still it keeps the bitmap it
    // holds instead of loading by that name.
    if (!(pItem->wMode == DECO_STILL && pItem->pBitmap)) {
        CBitmap* bitmap = LockBitmap(name);
        if (!bitmap)
            return false;
        // The old bitmap is released only after the new one is locked, so a missing frame leaves
        // the previous one on show.
        UnlockBitmap(pItem->pBitmap);
        pItem->pBitmap = bitmap;
    }
    pItem->rcItem.right = static_cast<i16>(pItem->rcItem.left + pItem->pBitmap->GetWidth() - 1);
    pItem->rcItem.bottom = static_cast<i16>(pItem->rcItem.top + pItem->pBitmap->GetHeight() - 1);
    return true;
}

ERR CDecoration::AddItem(const char* pszName, i16 x, i16 y, i16 nMode, u16 wFrames, u16 wDelay)
{
    if (!pszName || std::strlen(pszName) >= DCRN_NAME_SIZE)
        return BADPARAMS;
    auto* item = new (std::nothrow) TDecoItem{};
    if (!item)
        return ALLOCFAIL;
    std::strcpy(item->szName, pszName);
    item->rcItem = {x, y, x, y};
    // Without frames the mode must be still: DECO_ONCE_REMOVE would make the first step remove an
    // item that is not yet in the list.
    item->wMode = wFrames ? nMode : DECO_STILL;
    item->wFrames = wFrames;
    item->wDelay = wDelay;
    // The result is not needed here; whether pBitmap was set tells if the item can be shown.
    StepItem(item, Now());
    if (!item->pBitmap) {
        FreeItem(item, 0);
        return NOTFOUND;
    }
    m_Items.InsertAfter(item, nullptr);
    ++m_dwPlaced;
    DrawItem(item);
    if (m_pOwnerView) {
        // The item's rectangle is relative to the picture: with the object's left at 100, an item
        // at 10 is invalidated from 110.
        TRect rc = item->rcItem;
        OffsetRect(&rc, GetObjRect().left, GetObjRect().top);
        m_pOwnerView->InvalidateRect(&rc);
    }
    return ERR_NOERR;
}

u64 CDecoration::LookAt(const TPoint&) const { return m_dwPlaced; }

void CDecoration::Update()
{
    const u32 now = Now();
    bool changed = false;
    for (auto* item = static_cast<TDecoItem*>(m_Items.m_pFirst); item;) {
        // A step may take the item out of the list.
        auto* next = item->pNext;
        // The |= operator evaluates its right side even when changed is already true, so every
        // item gets its step.
        changed |= StepItem(item, now);
        item = next;
    }
    if (changed)
        Redraw();
}

const char* CDecoration::RemoveItemAt(i16 x, i16 y)
{
    for (auto* item = static_cast<TDecoItem*>(m_Items.m_pFirst); item; item = item->pNext) {
        const TRect& rc = item->rcItem;
        if (x < rc.left || x > rc.right || y < rc.top || y > rc.bottom || !item->pBitmap)
            continue;
        if (item->pBitmap->GetPixel(static_cast<i16>(x - rc.left), static_cast<i16>(y - rc.top)) == GetTransparent())
            continue;
        // The name is copied out first, since the item must not be used after Remove.
        std::memcpy(s_szPicked, item->szName, sizeof s_szPicked);
        m_Items.Remove(item);
        ++m_dwPlaced;
        Redraw();
        return s_szPicked;
    }
    return nullptr;
}

void CDecoration::Clear()
{
    // A clear counts as one change however many items go, and as none when the list is already
    // empty.
    if (m_Items.m_dwCount)
        ++m_dwPlaced;
    m_Items.RemoveAll();
    ClearPicture();
    if (m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
}

// ---- the block --------------------------------------------------------------------

ERR CDecoration::WriteItems(CFile* pFile)
{
    std::vector<TDcrnEntry> entries;
    entries.reserve(m_Items.m_dwCount);
    for (auto* item = static_cast<const TDecoItem*>(m_Items.m_pFirst); item; item = item->pNext) {
        TDcrnEntry e;
        e.x = item->rcItem.left;
        e.y = item->rcItem.top;
        std::memcpy(e.szName, item->szName, sizeof e.szName);
        entries.push_back(e);
    }
    return DcrnWrite(pFile, entries.data(), static_cast<u32>(entries.size()));
}

ERR CDecoration::ReadItems(CFile* pFile)
{
    std::vector<TDcrnEntry> entries;
    if (ERR err = DcrnRead(pFile, &entries))
        return err;
    // Reached only after the whole block was accepted. An entry whose bitmap cannot be had is left
    // out, and the others are still placed.
    Clear();
    for (const TDcrnEntry& e : entries)
        AddItem(e.szName, e.x, e.y, DECO_STILL, 0, 0);
    return ERR_NOERR;
}

// ---- the picture ------------------------------------------------------------------

void CDecoration::ClearPicture()
{
    if (!m_pPicture || !m_pPicture->HasBits())
        return;
    CMemoryDC dc(m_pPicture);
    TRect rc;
    dc.FillRect(m_pPicture->GetRect(&rc), GetTransparent());
}

void CDecoration::DrawItem(const TDecoItem* pItem)
{
    if (!m_pPicture || !m_pPicture->HasBits() || !pItem->pBitmap)
        return;
    CMemoryDC dc(m_pPicture);
    dc.DrawBitmap(pItem->pBitmap, pItem->rcItem.left, pItem->rcItem.top, pItem->pBitmap->GetWidth(),
                  pItem->pBitmap->GetHeight(), 0, 0, GetTransparent(), TColorMap::None());
}

void CDecoration::Redraw()
{
    // Items may overlap, so one that goes or changes can uncover others; painting all of them
    // again in list order restores what lies beneath.
    ClearPicture();
    for (auto* item = static_cast<const TDecoItem*>(m_Items.m_pFirst); item; item = item->pNext)
        DrawItem(item);
    if (m_pOwnerView)
        m_pOwnerView->InvalidateObject(this);
}
