/*
 * Turns a map's stored data into a dialog window and answers its clicks. CVMapObj::CreateMapWindow
 * reads the rectangle, the pictures and the place records and gives each place button its record's
 * handle as user data. CMapWindow::HandleMessage turns that handle back into the record, requests
 * the view change and closes the window. Bitmaps are locked in the shared cache g_pRLCache and
 * handed to a control, whose destroy callback gives them back; one that gets no control must be
 * unlocked by hand.
 */
#include "game/mapobj.h"

#include <new>
#include <vector>

#include "game/valuebase.h"
#include "game/viewchange.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitmpl.h"

IMPLEMENT_CLASS(CMapWindow, CUIDialog)
IMPLEMENT_CLASS(CVMapObj, CVObject)

namespace {

// Null for a null name too, so a GetString result can be passed in unchecked. Each bitmap returned
// needs one matching unload.
CBitmap* LockBitmap(const char* pszName)
{
    void* p = nullptr;
    if (!pszName || !g_pRLCache || g_pRLCache->Load(RT_BITMAP, pszName, &p, -1) != ERR_NOERR)
        return nullptr;
    return static_cast<CBitmap*>(p);
}

void UnlockBitmap(CBitmap* pBitmap)
{
    // Unload takes the address of a pointer, so it works on a copy and the caller's own pointer is
    // left as it was.
    void* p = pBitmap;
    if (p && g_pRLCache)
        g_pRLCache->Unload(RT_BITMAP, &p);
}

// A button on the map with its bitmap, which goes back to the cache with
// the button; null (the bitmap given back) when it cannot be made.
CUIButton* AddButton(CWindow* pMap, const TRect& rc, u32 dwId, CBitmap* pBitmap, const char* pszStates)
{
    auto* button = new (std::nothrow) CUIButton(pMap, &rc, WS_VISIBLE, dwId, 0);
    if (!button) {
        UnlockBitmap(pBitmap);
        return nullptr;
    }
    button->SetImage(pBitmap, -1, -1, pszStates, 1);
    TmplHoldBitmap(button, pBitmap);
    button->SetDestroyCallback(TmplReleaseButton);
    return button;
}

}  // namespace

// ---- the map window ----------------------------------------------------------------

CMapWindow::CMapWindow(CWindow* pParent) : CUIDialog(pParent, nullptr, WS_VISIBLE) { SetEscId(MAP_EXIT_ID); }

void CMapWindow::CloseMap()
{
    // Must come before Close, which deletes this window; after that call only globals may be used,
    // no member.
    Invalidate(nullptr, false);
    Close(0);
    // Deleted by now.
    if (CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr)
        view->MakeCurrent(1);
}

uintptr_t CMapWindow::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_BUTTONCLICK)
        return CUIDialog::HandleMessage(msg);
    const u32 id = static_cast<u32>(msg->dwParam1);
    if (id != MAP_EXIT_ID) {
        auto* button = GetChild<CUIButton>(id);
        CValueBase* vb = g_pWorld ? g_pWorld->GetValueBase() : nullptr;
        // The button holds a handle, not a pointer, so a record that has gone since the map was
        // built shows up here as null.
        CContainer* place = button && vb ? vb->GetContainer(static_cast<u32>(button->GetUserData())) : nullptr;
        if (!place)
            return 0;
        // The view point is optional; its four payload bytes are passed on as one u32.
        const TVBRecord* point = place->FindByName("ViewPoint", VBT_POINT);
        const u32 viewPoint = point ? ReadU32LE(point->Payload()) : VIEWPOINT_NONE;
        // The name is read from the container, so the request comes before the release. A place
        // without a view still closes the map.
        if (const char* view = place->GetString("View"))
            RequestViewChange(view, viewPoint, 0, false);
        vb->ReleaseContainer(place);
    }
    CloseMap();
    return 1;
}

void CMapWindow::OnKey(u32 code, u16 key, u16 ch)
{
    // Escape is matched by key code and M by character, hence both cases of the letter. Only
    // releases count, plain or forwarded; the rest goes to the dialog.
    if ((code == EV_KEYUP || code == EV_KEYUP + EV_FORWARDED) && (key == 27 || ch == 'M' || ch == 'm')) {
        CloseMap();
        return;
    }
    CUIDialog::OnKey(code, key, ch);
}

// ---- the map object -----------------------------------------------------------------

CVObject* CVMapObj::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    auto* map = new (std::nothrow) CVMapObj(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = map ? ERR_NOERR : ALLOCFAIL;
    return map;
}

bool IsMapObject(CVObject* pObject) { return KindCast<CVMapObj>(pObject) != nullptr; }

// Only a failure to make the window itself gives null. A background or button that cannot be made
// is left out and the rest is still built.
CMapWindow* CVMapObj::CreateMapWindow(CWindow* pParent)
{
    auto* window = new (std::nothrow) CMapWindow(pParent);
    if (!window)
        return nullptr;
    ERR err = ERR_NOERR;
    TRect rc = GetRect("Rectangle", &err);
    if (err != ERR_NOERR)
        rc = TRect{0, 0, 639, 479};
    window->SetRect(&rc, false, false);

    if (CBitmap* background = LockBitmap(GetString("Background"))) {
        auto* frame = new (std::nothrow) CUIFrame(window, &rc, WS_VISIBLE, 0, 0);
        if (frame && frame->SetImage(background, -1, -1, 1, background->GetWidth(), 0, background->GetHeight(), 0) ==
                         ERR_NOERR) {
            TmplHoldBitmap(frame, background);
            frame->SetDestroyCallback(TmplReleaseFrame);
        } else {
            // The destroy callback is not set yet, so deleting the frame would not give the bitmap
            // back. The frame may be null here, which delete allows.
            delete frame;
            UnlockBitmap(background);
        }
    }

    if (CBitmap* exit = LockBitmap(MAP_EXIT_BUTTON)) {
        // Right and bottom belong to the rectangle, so 16 pixels span 15: with rc.right 639 and
        // rc.top 0 the button covers 624 to 639 and 0 to 15.
        const TRect rcExit{static_cast<i16>(rc.right - (MAP_EXIT_SIZE - 1)), rc.top, rc.right,
                           static_cast<i16>(rc.top + MAP_EXIT_SIZE - 1)};
        AddButton(window, rcExit, MAP_EXIT_ID, exit, MAP_EXIT_STATES);
    }

    // The records first: making the places' objects must not meet a
    // container that changes under the walk.
    struct TRecordRef {
        bool bPlace;
        u32 hNode;
    };
    std::vector<TRecordRef> records;
    TVBRecord* rec = nullptr;
    u32 nameId = 0;
    // Records that are no places are kept as well, because the index in this list fixes the button
    // ids below.
    while (m_pContainer && m_pContainer->Next(&rec, &nameId) == ERR_NOERR && rec)
        records.push_back({rec->Type() == VBT_CONTAINER, rec->Handle()});

    CValueBase* vb = m_pWorld ? m_pWorld->GetValueBase() : nullptr;
    const TObjectKind kinds[] = {{"MapButton", CVObject::Create}, {nullptr, nullptr}};
    for (size_t i = 0; i < records.size(); ++i) {
        const u32 id = MAP_FIRST_PLACE_ID + static_cast<u32>(i);
        CContainer* node = records[i].bPlace && vb ? vb->GetContainer(records[i].hNode) : nullptr;
        if (!node)
            continue;
        // A node was found only if m_pWorld supplied the value base, so m_pWorld cannot be null
        // here.
        CVObject* place = m_pWorld->CreateObject("mapbtn", node, kinds, nullptr);
        if (!place)
            continue;
        ERR posErr = ERR_NOERR;
        const TPoint pos = place->GetPoint("Pos", &posErr);
        CBitmap* image = nullptr;
        // The bitmap is locked last, so a place that is unvisited or has no position leaves no
        // lock behind.
        if (m_pWorld->IsViewVisited(place->GetString("View")) && posErr == ERR_NOERR &&
            (image = LockBitmap(place->GetString("Image")))) {
            const char* states = place->GetString("ImgType");
            if (!states)
                states = MAP_PLACE_STATES;
            u8 columns[5];
            const i16 cols = UIReadStateMap(states, columns);
            // The image is a strip of equal columns, and the button is one column wide: 120 pixels
            // with 3 columns give 40. A count below 1 is taken as 1, which avoids dividing by
            // zero.
            const i16 w = static_cast<i16>(image->GetWidth() / (cols > 0 ? cols : 1));
            const i16 h = image->GetHeight();
            TRect rcPlace;
            // Pos is the centre, measured from the map's corner: with rc.left 100, pos.x 50 and w
            // 31, left is 150 - 15 = 135.
            rcPlace.left = static_cast<i16>(rc.left + pos.x - w / 2);
            rcPlace.top = static_cast<i16>(rc.top + pos.y - h / 2);
            rcPlace.right = static_cast<i16>(rcPlace.left + w);
            rcPlace.bottom = static_cast<i16>(rcPlace.top + h);
            if (CUIButton* button = AddButton(window, rcPlace, id, image, states))
                button->SetUserData(records[i].hNode);
        }
        // The object served only to read the place's values. It goes after the button is made,
        // since states may point to its text.
        CGameWorld::ReleaseObject(place);
    }
    return window;
}
