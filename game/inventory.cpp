/*
 * Shows the items carried as a row of picture frames in a dialog, where one can be picked up, put
 * back or combined with another. A press on a frame reaches the dialog as MSG_INV_FRAMECLICK, and
 * the dialog decides what it means. The frame's own flag, m_pSelected and the world's selected
 * item stand for the same choice. The picked picture, or a hand over whatever answers a click,
 * follows the pointer in a separate drag image window. Scrolling moves the frames themselves, and
 * m_dwFirstVisible records by how many places. Closing destroys the dialog, so code that may lead
 * there returns at once or asks a CWindowRef.
 */
#include "game/inventory.h"

#include <new>

#include "game/dragimage.h"
#include "game/log.h"
#include "game/valuebase.h"
#include "game/viewwnd.h"
#include "game/vobject.h"
#include "script/arena.h"
#include "srclib/data/containers.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uibutton.h"
#include "srclib/win/wheel.h"

CInventoryDialog* g_pInventoryWindow = nullptr;

// The null row ends the table.
const TObjectKind g_aInventoryItemKinds[] = {{"Inventory Item", CVObject::Create}, {nullptr, nullptr}};

IMPLEMENT_CLASS(CVInvItemFrame, CUIFrame)

namespace {

constexpr u16 VK_ESCAPE = 27;
constexpr u16 VK_F2 = 0x71;

// The item's picture ("Image" of its container) locked in the resource
// cache, or null.
CBitmap* LockItemImage(CGameWorld* pWorld, u32 dwItemId)
{
    CValueBase* vb = pWorld ? pWorld->GetValueBase() : nullptr;
    CContainer* c = vb && dwItemId ? vb->GetContainer(dwItemId) : nullptr;
    if (!c)
        return nullptr;
    void* p = nullptr;
    const char* name = c->GetString("Image");
    if (!name || !*name || !g_pRLCache || g_pRLCache->Load(RT_BITMAP, name, &p, -1) != ERR_NOERR)
        p = nullptr;
    // Only after Load, because the name was read from this container. It is released on the
    // failing paths too.
    vb->ReleaseContainer(c);
    return static_cast<CBitmap*>(p);
}

// Gives back a lock taken by LockItemImage or LoadGameCursor; null is allowed. Unload gets the
// address of a local copy, so callers clear their own pointer.
void UnlockBitmap(CBitmap* pBitmap)
{
    void* p = pBitmap;
    if (p && g_pRLCache)
        g_pRLCache->Unload(RT_BITMAP, &p);
}

// A release counts whether it came directly or with the forwarded mark.
bool IsKeyUp(u32 code) { return code == EV_KEYUP || code == EV_KEYUP + EV_FORWARDED; }

}  // namespace

// Makes a temporary script object from the item's container, so that its handlers can be called.
// The caller ends it with CGameWorld::ReleaseObject, as Combine does. Null when the item has no
// container; an item without a variable gets an empty name.
CVObject* MakeItemObject(CGameWorld* pWorld, u32 dwItemId)
{
    CValueBase* vb = pWorld ? pWorld->GetValueBase() : nullptr;
    CContainer* c = vb && dwItemId ? vb->GetContainer(dwItemId) : nullptr;
    if (!c)
        return nullptr;
    const GameVarRecord* var = pWorld->FindItemById(dwItemId);
    return pWorld->CreateObject(var ? var->szName : "", c, g_aInventoryItemKinds, nullptr);
}

// ---- CVInvItemFrame -------------------------------------------------------------------

CVInvItemFrame::CVInvItemFrame(CWindow* pParent, const TRect* pRect, u32 dwItemId, CBitmap* pBitmap)
    : CUIFrame(pParent, pRect, WS_VISIBLE | WS_TRANSPARENT, 0, 0), m_dwItemId(dwItemId)
{
    // The frame takes over the caller's lock on the bitmap, and its destructor gives it back.
    m_pBitmap = pBitmap;
}

CVInvItemFrame::~CVInvItemFrame()
{
    UnlockBitmap(m_pBitmap);
    m_pBitmap = nullptr;
}

// Both rectangles share one coordinate system, so the difference is the place within the dialog.
// Frames scrolled out of the row stay child windows; this range is what keeps them from drawing
// and from taking the pointer. INV_END_X itself is already outside.
bool CVInvItemFrame::IsPlaceShown() const
{
    const CWindow* dlg = GetParent();
    if (!dlg)
        return false;
    const i32 x = Rect().left - dlg->Rect().left;
    return x >= INV_FIRST_X && x < INV_END_X;
}

void CVInvItemFrame::Draw(CDC* dc, const TRect* clip)
{
    if (!IsPlaceShown())
        return;
    // A picked item leaves only a white outline in its place, as its picture is at the pointer.
    if (!m_bSelected) {
        CUIFrame::Draw(dc, clip);
        return;
    }
    const TColorRec white{255, 255, 255, 0};
    u32 pixel = 0;
    dc->MapColor(&white, &pixel);
    dc->FrameRect(&Rect(), pixel, 0xFFFF);
}

bool CVInvItemFrame::HitTest(const TPoint& pt) { return IsPlaceShown() && CWindow::HitTest(pt); }

void CVInvItemFrame::OnMouse(u32 code, const TPoint& pt)
{
    if (code == EV_LBUTTONDOWN) {
        // The frame does not change its own state: it sends its address and the state wanted, 1 to
        // pick and 0 to put back. Only the dialog knows whether another item is picked, which
        // turns the press into a combine.
        Notify(0, MSG_INV_FRAMECLICK, reinterpret_cast<uintptr_t>(this), m_bSelected ? 0 : 1, 0);
        return;
    }
    CUIFrame::OnMouse(code, pt);
}

// ---- CInventoryDialog -----------------------------------------------------------------

CInventoryDialog::CInventoryDialog(CWindow* pParent, CGameWorld* pWorld) : CUIIniDialog(pParent), m_pWorld(pWorld)
{
    CDesktop* desktop = GetDesktop();
    if (desktop) {
        auto* image = new (std::nothrow) CDragImageWindow(desktop);
        // The picture window is a child of the desktop, not of this dialog, so it is held by a
        // reference that can tell when it is gone.
        m_pDragImage = new (std::nothrow) CWindowRef(desktop, image);
    }
    g_pInventoryWindow = this;
    // The counterpart is RestoreCursorAfterInventory in the destructor, for a close with nothing
    // picked.
    if (m_pWorld)
        m_pWorld->HideCursorForInventory();
    // A failed load is only logged, and the dialog goes on without what the template would have
    // given.
    if (ERR err = Load(INVENTORY_TEMPLATE))
        LogPrintf(LOG_WARNING, "Error: Cannot load %s (%s)\n", INVENTORY_TEMPLATE, ErrText(err));
    InitControls();
    UpdateScrollButtons();
    if (desktop) {
        // From here on losing the focus closes the window, see OnKey.
        desktop->SetFocus(this);
        desktop->SetCapture(nullptr);
    }
    Invalidate(nullptr, false);
}

CInventoryDialog::~CInventoryDialog()
{
    if (g_pInventoryWindow == this)
        g_pInventoryWindow = nullptr;
    // The pointer is only compared, not followed: when another world has taken over, no cursor is
    // touched.
    CGameWorld* world = m_pWorld == g_pWorld ? m_pWorld : nullptr;
    CDragImageWindow* image = GetDragImage();
    if (image)
        image->Hide();
    // An item still picked leaves the window with the child, as the world's cursor.
    if (m_pSelected) {
        // The cursor holds a lock of its own: the frame's goes with the frame.
        if (world)
            if (CBitmap* copy = LockItemImage(world, m_pSelected->GetItemId()))
                world->SetCursorImage(copy);
    } else if (world) {
        world->RestoreCursorAfterInventory();
    }
    delete image;
    delete m_pDragImage;
    m_pDragImage = nullptr;
    m_pSelected = nullptr;
    // Only after the drag image window is deleted, since that may have been showing the hand.
    UnlockBitmap(m_pHand);
    m_pHand = nullptr;
}

ERR CInventoryDialog::LoadObjects(TTmplContext* ctx)
{
    // The m_pHand test keeps a second call from taking another lock. Without a hand picture the
    // dialog still works; OnMouse then skips the hover check.
    const char* hand = ctx && ctx->ini && ctx->pObject ? ctx->ini->GetString(ctx->pObject, "HandCursor") : nullptr;
    if (hand && *hand && !m_pHand && LoadGameCursor(hand, &m_pHand) != ERR_NOERR)
        LogPrintf(LOG_WARNING, "Error: Cannot load the cursor %s of %s\n", hand, INVENTORY_TEMPLATE);
    return CUIIniDialog::LoadObjects(ctx);
}

CDragImageWindow* CInventoryDialog::GetDragImage() const
{
    return m_pDragImage ? static_cast<CDragImageWindow*>(m_pDragImage->Get()) : nullptr;
}

void CInventoryDialog::AddInventoryItems()
{
    if (!m_pWorld)
        return;
    const GameVarRecord* vars = m_pWorld->GetVars();
    for (u32 i = 0; i < m_pWorld->GetVarCount(); ++i) {
        if (vars[i].wType != STYPE_TINVITEM)
            continue;
        // The value is 8 bytes: the flags in the first four, the item id in the last four.
        // OnItemAdded relies on the same layout.
        const u8* value = GameVarValue(&vars[i], 8);
        // The result is not looked at, so an item without a picture is left out and the others
        // still appear.
        if (value && (ReadU32LE(value) & INVITEM_IN_INVENTORY))
            AddItem(ReadU32LE(value + 4));
    }
}

// Appends a frame at the next place in the row. With m_dwItemCount 2 and m_dwFirstVisible 1 it is
// made two steps right of INV_FIRST_X and then moved back one, to the second place shown.
// ALLOCFAIL also stands for an item whose picture cannot be loaded.
ERR CInventoryDialog::AddItem(u32 dwItemId)
{
    CBitmap* bitmap = LockItemImage(m_pWorld, dwItemId);
    if (!bitmap)
        return ALLOCFAIL;
    TRect rc;
    SetRectWH(&rc, static_cast<i16>(Rect().left + INV_FIRST_X + INV_STEP_X * static_cast<i32>(m_dwItemCount)),
              static_cast<i16>(Rect().top + INV_TOP), bitmap->GetWidth(), bitmap->GetHeight());
    auto* frame = new (std::nothrow) CVInvItemFrame(this, &rc, dwItemId, bitmap);
    if (!frame) {
        // No frame took over the lock, so it is given back here.
        UnlockBitmap(bitmap);
        return ALLOCFAIL;
    }
    if (frame->SetImage(bitmap, 0, 0, 1, INV_IMAGE_MAX, 0, INV_IMAGE_MAX, 0) != ERR_NOERR) {
        // No UnlockBitmap here: the frame's destructor does it, and a second one would give back a
        // lock not held.
        delete frame;
        return ALLOCFAIL;
    }
    // Places made before a scroll have moved with it; this one joins them.
    if (m_dwFirstVisible) {
        TRect moved = frame->Rect();
        OffsetRect(&moved, static_cast<i16>(-INV_STEP_X * static_cast<i32>(m_dwFirstVisible)), 0);
        frame->SetRect(&moved, false, false);
    }
    // An item picked before the window opened shows as picked again.
    if (m_pWorld && dwItemId == m_pWorld->GetSelectedItem()) {
        frame->SetSelected(1);
        m_pSelected = frame;
        ShowPointer();
    }
    // Counted only once everything succeeded, so a failed item leaves no empty place.
    ++m_dwItemCount;
    UpdateScrollButtons();
    return ERR_NOERR;
}

CVInvItemFrame* CInventoryDialog::FindFrame(u32 dwItemId)
{
    for (CWindow* c = FirstChild(); c; c = c->NextSibling())
        if (auto* f = KindCast<CVInvItemFrame>(c); f && f->GetItemId() == dwItemId)
            return f;
    return nullptr;
}

// The address comes from a message, and its frame may have been deleted since. It is therefore
// only compared with the living children and not followed until one matches.
CVInvItemFrame* CInventoryDialog::FrameFromAddress(uintptr_t p)
{
    for (CWindow* c = FirstChild(); c; c = c->NextSibling())
        if (reinterpret_cast<uintptr_t>(c) == p)
            return KindCast<CVInvItemFrame>(c);
    return nullptr;
}

ERR CInventoryDialog::RemoveItem(u32 dwItemId)
{
    CVInvItemFrame* frame = dwItemId ? FindFrame(dwItemId) : nullptr;
    if (!frame)
        return BADPARAMS;
    // The selection goes before the frame does: m_pSelected would dangle otherwise, and the drag
    // image would still hold the bitmap the frame unlocks.
    if (frame == m_pSelected) {
        m_pSelected = nullptr;
        ShowPointer();
    }
    frame->Invalidate(nullptr, false);
    delete frame;
    return ERR_NOERR;
}

// Item 0, or the item already picked, puts down what is held. Only the window's side changes here;
// the world's selected item is left as it is.
ERR CInventoryDialog::SelectItem(u32 dwItemId)
{
    if (!dwItemId || (m_pSelected && m_pSelected->GetItemId() == dwItemId)) {
        PutDown();
        return ERR_NOERR;
    }
    // Looked up before the old selection is dropped, so an unknown item leaves everything as it
    // was.
    CVInvItemFrame* frame = FindFrame(dwItemId);
    if (!frame)
        return BADPARAMS;
    if (m_pSelected)
        m_pSelected->SetSelected(0);
    frame->SetSelected(1);
    m_pSelected = frame;
    ShowPointer();
    Invalidate(nullptr, false);
    return ERR_NOERR;
}

// The count test comes first because the subtraction is unsigned and would wrap with fewer than
// INV_SHOWN items. With INV_SHOWN + 2 items, m_dwFirstVisible can run from 0 to 2.
bool CInventoryDialog::CanScroll(bool bBack) const
{
    if (m_dwItemCount <= INV_SHOWN)
        return false;
    return bBack ? m_dwFirstVisible > 0 : m_dwFirstVisible < m_dwItemCount - INV_SHOWN;
}

void CInventoryDialog::UpdateScrollButtons()
{
    for (CWindow* c = FirstChild(); c; c = c->NextSibling()) {
        if (!KindCast<CUIButton>(c))
            continue;
        // Buttons outside the range of closing ids count as scroll buttons: INV_SCROLL_BACK_ID
        // goes back, any other forward.
        const u32 id = c->GetId();
        if (id >= IDD_CLOSE_FIRST && id <= IDD_CLOSE_LAST)
            continue;
        // Disabled, a button neither lights up under the pointer nor takes
        // a press; its look is the template's disabled one.
        const bool dead = !CanScroll(id == INV_SCROLL_BACK_ID);
        if (dead != ((c->Style() & CTL_DISABLED) != 0))
            c->ModifyStyle(dead ? CTL_DISABLED : 0, dead ? 0 : CTL_DISABLED, true);
    }
}

void CInventoryDialog::Scroll(i32 bBack)
{
    if (!CanScroll(bBack != 0))
        return;
    // Going back moves the frames to the right. One step of dx must match one step of
    // m_dwFirstVisible, because AddItem places later frames by that number.
    const i16 dx = bBack ? INV_STEP_X : static_cast<i16>(-INV_STEP_X);
    m_dwFirstVisible = bBack ? m_dwFirstVisible - 1 : m_dwFirstVisible + 1;
    for (CWindow* c = FirstChild(); c; c = c->NextSibling()) {
        if (auto* f = KindCast<CVInvItemFrame>(c)) {
            TRect rc = f->Rect();
            OffsetRect(&rc, dx, 0);
            f->SetRect(&rc, false, false);
        }
    }
    UpdateScrollButtons();
    Invalidate(nullptr, false);
}

// Chooses the picture at the pointer: the hand while something there answers, else the picked
// item, else none. With an item picked, moving onto a live button shows the hand, and moving off
// brings the item back.
void CInventoryDialog::ShowPointer()
{
    CDragImageWindow* image = GetDragImage();
    if (!image)
        return;
    CBitmap* bitmap = m_bHand && m_pHand ? m_pHand : m_pSelected ? m_pSelected->GetBitmap() : nullptr;
    if (!bitmap) {
        // The world's cursor comes back from under it.
        image->Hide();
        return;
    }
    if (image->GetImage() == bitmap && image->IsShown())
        return;
    // The old picture's place first: the new one may be smaller.
    image->Invalidate(nullptr, false);
    image->SetImage(bitmap, bitmap->GetPixel(0, 0), nullptr);
    // Under the pointer at once, not only from its next move on.
    image->MoveUnderPointer();
    image->Show();
    image->Invalidate(nullptr, false);
}

bool CInventoryDialog::Answers(const TPoint& pt)
{
    CDesktop* desktop = GetDesktop();
    // The desktop is asked, so another window lying on top at this point means no answer.
    CWindow* under = desktop ? desktop->WindowFromPoint(pt) : nullptr;
    if (!under || under->GetParent() != this)
        return false;
    // A place that is shown (the frame's hit test says so) picks, puts back
    // or combines.
    if (KindCast<CVInvItemFrame>(under))
        return true;
    // A button that does nothing (a scroll button with no room to scroll)
    // is disabled.
    return KindCast<CUIButton>(under) && !(under->Style() & CTL_DISABLED);
}

void CInventoryDialog::OnMouse(u32 code, const TPoint& pt)
{
    // The base handling may end in the window's deletion, so members are read only after the
    // reference was asked.
    CWindowRef self(GetDesktop(), this);
    CUIIniDialog::OnMouse(code, pt);
    if (!self.Get() || !m_pHand)
        return;
    // Without the forwarded mark, an event passed on by a child compares like one of the dialog's
    // own.
    const u32 event = code & ~EV_FORWARDED;
    if (event != MOUSE_CAPTURELOST && event != EV_WHEELUP && event != EV_WHEELDOWN)
        HoverAt(pt);
}

void CInventoryDialog::HoverAt(const TPoint& pt)
{
    const bool hand = m_pHand && Answers(pt);
    // Runs with the pointer's moves, so only a change goes on to ShowPointer.
    if (hand == m_bHand)
        return;
    m_bHand = hand;
    ShowPointer();
}

// Clears the window's side only; callers that end the choice for good set the world's selected
// item to 0 first.
void CInventoryDialog::PutDown()
{
    if (m_pSelected)
        m_pSelected->SetSelected(0);
    m_pSelected = nullptr;
    ShowPointer();
    Invalidate(nullptr, false);
}

// Runs the handler of the item clicked, with the picked one as its argument. m_pSelected must be
// set. The frame and the selection are read before the call only, since the script may remove
// items or close the window.
void CInventoryDialog::Combine(CVInvItemFrame* pFrame)
{
    CVObject* obj = MakeItemObject(m_pWorld, pFrame->GetItemId());
    if (!obj)
        return;
    if (const GameVarRecord* picked = m_pWorld->FindItemById(m_pSelected->GetItemId())) {
        CVObject::CallHandler(obj, "OnCombine", "void, item SelectedItem",
                              {ScriptCallArg::Word(STYPE_ITEM, picked->address)});
    }
    CGameWorld::ReleaseObject(obj);
}

void CInventoryDialog::OnItemAdded(uintptr_t dwItemRef)
{
    // A script address: 32 bits, and it must name 8 bytes of the arena.
    u8* value = dwItemRef <= 0xFFFFFFFFu ? static_cast<u8*>(ScriptPtr(static_cast<SRef>(dwItemRef), 8)) : nullptr;
    if (!value || !m_pWorld)
        return;
    const u32 id = ReadU32LE(value + 4);
    if (AddItem(id) != ERR_NOERR)
        return;
    Invalidate(nullptr, false);
    CValueBase* vb = m_pWorld->GetValueBase();
    CContainer* c = vb ? vb->GetContainer(id) : nullptr;
    if (!c)
        return;
    const GameVarRecord* var = m_pWorld->FindItemById(id);
    CVObject* obj = m_pWorld->CreateObject(var ? var->szName : "", c, g_aInventoryItemKinds, nullptr);
    // Set before OnAdd runs, so the script already finds the item in the inventory, and the arena
    // pointer is not used after a script. An item that AddItem refused never gets here.
    WriteU32LE(value, ReadU32LE(value) | INVITEM_IN_INVENTORY);
    // The handler may close the window (a native hides it).
    CWindowRef self(GetDesktop(), this);
    if (obj) {
        CVObject::CallHandler(obj, "OnAdd", "void", {});
        CGameWorld::ReleaseObject(obj);
    }
    // The zero parameter makes this message the one that closes the window, once the new item has
    // been shown for INV_ADD_SHOW_MS.
    if (self.Get())
        PostMessage(this, MSG_INV_ADDED, 0, 0, INV_ADD_SHOW_MS);
}

void CInventoryDialog::CloseWindow()
{
    // Copied because the member is gone after Close. The later comparison with g_pWorld keeps a
    // replaced world from being used.
    CGameWorld* world = m_pWorld;
    Invalidate(nullptr, false);
    // The window is gone when Close returns.
    Close(0);
    if (world && world == g_pWorld)
        if (CVViewWindow* view = world->GetCurrentView())
            view->MakeCurrent(1);
}

uintptr_t CInventoryDialog::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_INV_ADDED:
        // One message with two meanings: a script reference to the item just added, or 0 when its
        // showing time is over.
        if (msg->dwParam1) {
            OnItemAdded(msg->dwParam1);
        } else {
            CloseWindow();
        }
        return 0;
    case MSG_INV_FRAMECLICK: {
        CVInvItemFrame* frame = FrameFromAddress(msg->dwParam1);
        if (!frame)
            return 0;
        if (msg->dwParam2) {
            if (m_pSelected) {
                // Returns straight afterwards, because the script may have closed the window. The
                // picked item stays picked unless the script changed that.
                Combine(frame);
                return 0;
            }
            frame->SetSelected(1);
            if (m_pWorld)
                m_pWorld->SetSelectedItem(frame->GetItemId());
            m_pSelected = frame;
            ShowPointer();
            Invalidate(nullptr, false);
        } else {
            // The press was on the picked item itself: it goes back to its place, in the world as
            // well as here.
            if (m_pWorld)
                m_pWorld->SetSelectedItem(0);
            frame->SetSelected(0);
            PutDown();
        }
        return 0;
    }
    case MSG_BUTTONCLICK: {
        Scroll(msg->dwParam1 == INV_SCROLL_BACK_ID);
        // A scroll button that can go no further answers no more clicks.
        CDesktop* desktop = GetDesktop();
        // A button click carries no pointer position, so the window system is asked for it and the
        // desktop's origin added, which gives the coordinates HoverAt expects.
        TPoint pt{0, 0};
        if (desktop && desktop->GetOSWindow() && desktop->GetOSWindow()->GetMousePos(&pt))
            HoverAt(TPoint{static_cast<i16>(pt.x + desktop->GetOrigin().x),
                           static_cast<i16>(pt.y + desktop->GetOrigin().y)});
        break;
    }
    default:
        break;
    }
    return CUIIniDialog::HandleMessage(msg);
}

void CInventoryDialog::OnKey(u32 code, u16 key, u16 ch)
{
    // CloseWindow destroys the dialog, so each branch that calls it returns without going on to
    // the base class.
    if (code == KEY_FOCUSLOST) {
        CloseWindow();
        return;
    }
    if (IsKeyUp(code)) {
        if (key == VK_ESCAPE) {
            // The choice is cleared before closing; otherwise the destructor would turn the picked
            // item into the world's cursor.
            if (m_pWorld)
                m_pWorld->SetSelectedItem(0);
            PutDown();
            CloseWindow();
            return;
        }
        // Here the selection is kept, so this is the way to take a picked item out into the game.
        if (key == VK_F2 || ch == 'I' || ch == 'i') {
            CloseWindow();
            return;
        }
    }
    CUIIniDialog::OnKey(code, key, ch);
}
