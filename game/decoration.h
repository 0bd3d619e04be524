// Decorations (world-object kind "Decoration"): a hot spot with a picture
// of its own on which scripts place items, small bitmaps at chosen points,
// still or animated frame by frame from numbered files ("%s%d.bmp"). Items
// can be picked off again by a point, and the whole set saved to a file and
// loaded back as the "DCRN" block (game/dcrnblock.h).
//
// Items are kept and drawn in the order they were placed, so a later one
// covers an earlier one and a pick finds the earliest under the point.
// Their bitmaps are locked in the resource cache while they are shown.
//
// A block read from a file is checked whole before the items are replaced:
// damaged input leaves the decoration as it was.
#pragma once

#include "game/dcrnblock.h"
#include "game/hotspot.h"
#include "srclib/data/containers.h"

// Modes of an item: still; frames in a loop; frames once, then still on
// the last; frames once, then the item goes.
inline constexpr i16 DECO_STILL = 0;
inline constexpr i16 DECO_LOOP = 1;
inline constexpr i16 DECO_ONCE = 2;
inline constexpr i16 DECO_ONCE_REMOVE = 3;

struct TDecoItem {
    TDecoItem* pNext;
    TDecoItem* pPrev;
    // Left and top where it was placed; right and bottom from its bitmap
    // (inclusive), in the picture's coordinates.
    TRect rcItem;
    // A bitmap name, or the stem of the frame names of an animated item.
    char szName[DCRN_NAME_SIZE];
    CBitmap* pBitmap;  // locked in the resource cache
    i16 wMode;
    u16 wFrames;  // numbered from 1
    u16 wDelay;   // ms between frames
    u16 wFrame;
    u32 dwNextStep;  // clock time of the next frame; 0xFFFFFFFF never
};

class CDecoration : public CVHotSpot {
    DECLARE_CLASS(CDecoration, 0)
public:
    // The picture at the rectangle's size, cleared to the transparent
    // colour ("TColor", else the owner view's, else none).
    CDecoration(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView = nullptr);
    // Every item's bitmap goes back to the cache.
    ~CDecoration() override;

    // The loader of the kind: null with ALLOCFAIL or the construction's
    // error; *pErr 0 on success (pErr may be null).
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);
    // What the construction left: 0, or why the object cannot be used.
    ERR GetCreateError() const { return m_errCreate; }

    // Places an item at (x, y) of the picture and shows its first frame
    // (with frames 0 it is still, named by name itself). BADPARAMS for a
    // name of 64 characters or more, NOTFOUND when its bitmap cannot be had
    // (nothing is placed then).
    ERR AddItem(const char* pszName, i16 x, i16 y, i16 nMode, u16 wFrames, u16 wDelay);
    // Picks off the earliest item whose bitmap has a pixel other than the
    // transparent colour at (x, y) of the picture: its name, valid until
    // the next pick; null when there is none.
    const char* RemoveItemAt(i16 x, i16 y);
    // Every item goes; the picture is cleared.
    void Clear();
    // The items as a block at the file's position: the file's error.
    ERR WriteItems(CFile* pFile);
    // A block from the file's position replaces the items, each still and
    // named as saved (animated ones by their stem). INVALIDFORMAT or the
    // file's error leave the items as they were.
    ERR ReadItems(CFile* pFile);

    // The AutoUpdate step: every item's frame moves on when it is due, and
    // the picture is redrawn when any changed. The base update does not
    // run.
    void Update() override;
    // Changes with every item put on or taken off: a child's press that
    // puts a sticker on changes what lies under the pointer, while an
    // animated item's frames do not.
    u64 LookAt(const TPoint& ptView) const override;

    // The items in their order (tests).
    const TDecoItem* GetFirstItem() const { return static_cast<const TDecoItem*>(m_Items.m_pFirst); }
    u32 GetItemCount() const { return m_Items.m_dwCount; }

private:
    // Moves the item on to its next frame when it is due at now: true when
    // the picture must change (a mode 3 item is then gone).
    bool StepItem(TDecoItem* pItem, u32 dwNow);
    // The picture cleared and every item drawn again; the object repainted.
    void Redraw();
    void ClearPicture();
    void DrawItem(const TDecoItem* pItem);
    static void FreeItem(void* pItem, uintptr_t);

    CDList m_Items;
    CBitmap* m_pPicture = nullptr;
    u32 m_dwPlaced = 0;  // items put on and taken off
    ERR m_errCreate = ERR_NOERR;
};
