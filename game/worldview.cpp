// What the world shows: entering the top set when it is made, the view
// changes along the chain of sets, the cursor and the examine text. It stands
// above the views and sets it drives; the world's own records are in
// world.cpp.
#include "game/world.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/dragimage.h"
#include "game/gamesound.h"
#include "game/openhook.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/vbcompile.h"
#include "game/viewset.h"
#include "game/viewwnd.h"
#include "game/vobject.h"
#include "script/arena.h"
#include "script/values.h"
#include "sound/mixer.h"
#include "srclib/core/primitives.h"
#include "srclib/data/containers.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/oswnd.h"
#include "srclib/win/transition.h"

namespace {

// The examine line only shows: the views beneath it keep the mouse where
// it lies over them (the library's INACTIVE test is the controls', not a
// dialog's).
class CExamineLine : public CUIIniDialog {
public:
    using CUIIniDialog::CUIIniDialog;
    bool HitTest(const TPoint&) override { return false; }
};

// A window on no desktop: a parent for what is read only to be measured.
class CDetached : public CWindow {
public:
    CDetached() = default;
};

// The outermost set of the chain around the innermost one.
CVViewSet* Outermost(CVViewSet* pSet)
{
    while (pSet && pSet->GetParent())
        pSet = pSet->GetParent();
    return pSet;
}

CContainer* TemplateNearCurrentView(const char* pszName)
{
    return g_pWorld ? g_pWorld->FindTemplateNearView(pszName) : nullptr;
}

u32 HandleOf(CVObject* pObject)
{
    CVBContainer* c = pObject ? KindCast<CVBContainer>(pObject->GetContainer()) : nullptr;
    return c ? c->GetHandle() : 0;
}

void SetVisible(CWindow* pWindow, bool bOn)
{
    pWindow->ModifyStyle(bOn ? WS_VISIBLE : 0, bOn ? 0 : WS_VISIBLE, true);
}

}  // namespace

// ---- construction -----------------------------------------------------------------

CGameWorld::CGameWorld(CValueBase* pValueBase) : m_pValueBase(pValueBase)
{
    g_pfnTemplateNearView = TemplateNearCurrentView;
}

CGameWorld::CGameWorld(CProject* pProject, CDesktop* pRootView)
    : m_pValueBase(pProject->GetValueBase()),
      m_pRootView(pRootView)
{
    g_pfnTemplateNearView = TemplateNearCurrentView;
    // The objects made from here on look their templates up through the
    // world, so it must be the world for them.
    g_pWorld = this;
    if (m_pValueBase) {
        m_hWorld = m_pValueBase->FindPath("/World/", 7, 0);
        CVObject* top = CreateObject("World", m_pValueBase->GetContainer(m_hWorld), g_aWorldTopKinds, nullptr);
        m_pTopSet = KindCast<CVViewSet>(top);
        if (!m_pTopSet)
            ReleaseObject(top);
    }
    LoadExamineWindow();
    if (m_pTopSet) {
        m_pTopSet->Enter();
        ERR err;
        const TRect rc = m_pTopSet->GetRect("ViewRect", &err);
        if (err == ERR_NOERR)
            m_rcView = rc;
    }
    pProject->RegisterGlobals();
    InitGlobals(pProject);
}

CGameWorld::~CGameWorld()
{
    RemoveCursor();
    if (m_pTopSet) {
        m_pTopSet->Exit();
        ReleaseObject(m_pTopSet);
        m_pTopSet = nullptr;
    }
    GoToView(nullptr, nullptr, FALSE);
    FreeVisitedViews();
    if (g_pDesktopQueue)
        g_pDesktopQueue->CancelTarget(MsgFuncWord(&CGameWorld::OnExamineTimer));
    if (g_pMixer && g_pMixer->m_bInit && m_pExamineText)
        g_pMixer->SetChannelTarget(EXAMINE_CHANNEL, 0, 0, 0);
    delete m_pExamineWindow;
    m_pExamineWindow = nullptr;
    m_pExamineText = nullptr;
    // Objects that nothing released (a script made and kept them) go with
    // the world.
    while (m_pObjects)
        ReleaseObject(m_pObjects);
    if (g_pWorld == this)
        g_pWorld = nullptr;
}

CContainer* CGameWorld::FindTemplateNearView(const char* pszName)
{
    if (!m_pCurrentView || !pszName || !*pszName || !m_pValueBase)
        return nullptr;
    CVObject* holder = m_pCurrentView;
    for (CVViewSet* set = m_pCurrentView->GetViewSet(); holder;) {
        CContainer* c = holder->GetContainer();
        if (const TVBRecord* rec = c ? c->FindByName(pszName, VBT_CONTAINER) : nullptr)
            return m_pValueBase->GetContainer(rec->Handle());
        holder = set;
        set = set ? set->GetParent() : nullptr;
    }
    return nullptr;
}

// ---- view changes -----------------------------------------------------------------

ERR CGameWorld::GoToView(const char* pszName, const TPoint*, BOOL bTransition)
{
    TTransition* transition = nullptr;
    if (bTransition && m_pRootView)
        transition =
            BeginTransition(m_pRootView, &m_rcView, DissolveEffect, VIEW_DISSOLVE_STEPS, VIEW_DISSOLVE_MS);

    CVViewSet* oldInner = m_pCurrentView ? m_pCurrentView->GetViewSet() : m_pChainSet;
    CVViewSet* oldSet = Outermost(oldInner);

    CVViewWindow* view = nullptr;
    if (pszName) {
        view = m_pValueBase && m_hWorld ? ResolveViewPath(this, pszName, m_hWorld) : nullptr;
        if (!view) {
            if (transition)
                EndTransition(transition);
            return ALLOCFAIL;
        }
    }
    CVViewSet* newSet = Outermost(view ? view->GetViewSet() : nullptr);

    // The common part: the sets that both chains share from the outside in.
    // The new chain's copies of them go, and the new view hangs under the
    // old, entered sets, whose objects live on.
    CVViewSet* sharedOld = nullptr;
    CVViewSet* sharedNew = nullptr;
    while (oldSet && newSet && HandleOf(oldSet) == HandleOf(newSet)) {
        sharedOld = oldSet;
        sharedNew = newSet;
        oldSet = oldSet->GetChild();
        newSet = newSet->GetChild();
    }

    if (m_pCurrentView) {
        CVViewWindow* old = m_pCurrentView;
        m_pCurrentView = nullptr;
        old->Exit();
        SetVisible(old, false);
        ReleaseObject(old);
    }
    // From the innermost outwards; each release closes the chain over the
    // set that went.
    if (oldSet) {
        CVViewSet* set = oldInner;
        while (set) {
            CVViewSet* outer = set->GetParent();
            const bool last = set == oldSet;
            set->Exit();
            ReleaseObject(set);
            if (last)
                break;
            set = outer;
        }
    }
    m_pChainSet = sharedOld;

    if (sharedNew) {
        // The copies from the outermost to the innermost shared one.
        for (CVViewSet* set = Outermost(sharedNew); set;) {
            CVViewSet* inner = set == sharedNew ? nullptr : set->GetChild();
            set->Detach();
            ReleaseObject(set);
            set = inner;
        }
        if (newSet)
            sharedOld->LinkChild(newSet);
        else
            sharedOld->LinkView(view);
    }

    if (m_pRootView)
        m_pRootView->Redraw();

    for (CVViewSet* set = newSet; set; set = set->GetChild()) {
        set->Enter();
        m_pChainSet = set;
    }

    if (view) {
        m_pCurrentView = view;
        if (view->Enter() != ERR_NOERR) {
            m_pCurrentView = nullptr;
            ReleaseObject(view);
        } else {
            SetVisible(view, true);
            FitCursorToView();
            KeepOverlaysInFront();
        }
    }

    if (transition)
        RunTransition(transition);
    if (m_pCurrentView)
        RememberVisitedView(m_pCurrentView->GetName());
    if (g_ToolHooks.pfnShowViewName)
        g_ToolHooks.pfnShowViewName(m_pCurrentView ? m_pCurrentView->GetName() : "NONE");
    return m_pCurrentView ? ERR_NOERR : ERR_UNKNOWN;
}

ERR CGameWorld::DissolveToImage(const char* pszFile)
{
    if (!m_pRootView)
        return ALLOCFAIL;
    TTransition* transition =
        BeginTransition(m_pRootView, &m_rcView, DissolveEffect, VIEW_DISSOLVE_STEPS, VIEW_DISSOLVE_MS);
    auto* frame = new (std::nothrow) CUIFrame(m_pRootView, &m_rcView, WS_VISIBLE, 0, 0);
    if (!frame) {
        if (transition)
            EndTransition(transition);
        return ALLOCFAIL;
    }
    CBitmap* bitmap = BMPLoad(pszFile, nullptr, FALSE);
    if (bitmap)
        frame->SetImage(bitmap, -1, -1, 1, bitmap->GetWidth(), 0, bitmap->GetHeight(), 0);
    SetVisible(frame, true);
    if (transition)
        RunTransition(transition);
    delete frame;
    delete bitmap;
    return ERR_NOERR;
}

BOOL CGameWorld::GetViewTemplate(const char* pszName)
{
    if (!m_pValueBase || !m_hWorld || !pszName)
        return FALSE;
    CContainer* c = m_pValueBase->GetContainerByPath(pszName, m_hWorld);
    if (!c)
        return FALSE;
    const char* tmpl = c->GetString("Template");
    const BOOL yes = tmpl && (StrCmpI(tmpl, "PlaneView") == 0 || StrCmpI(tmpl, "SphericalView") == 0);
    m_pValueBase->ReleaseContainer(c);
    return yes;
}

// ---- cursor -----------------------------------------------------------------------

void CGameWorld::RemoveCursor()
{
    RemoveCursorWindows();
    if (m_pCursorBitmap) {
        void* p = m_pCursorBitmap;
        if (g_pRLCache)
            g_pRLCache->Unload(RT_BITMAP, &p);
        m_pCursorBitmap = nullptr;
    }
    m_dwCursorTag = 0;
}

void CGameWorld::RemoveCursorWindows()
{
    if (m_pCursorFrame) {
        SetVisible(m_pCursorFrame, false);
        delete m_pCursorFrame;
        m_pCursorFrame = nullptr;
    }
    if (m_pCursorImage) {
        // The window shares the bitmap with the world's own lock, which
        // RemoveCursor releases once.
        m_pCursorImage->Hide();
        delete m_pCursorImage;
        m_pCursorImage = nullptr;
    }
}

void CGameWorld::FitCursorToView()
{
    // A cursor hidden for the inventory window is left to its closing.
    const bool plane = KindCast<CVPlaneViewWindow>(static_cast<CVObject*>(m_pCurrentView)) != nullptr;
    const bool misfit = plane ? m_pCursorFrame && (m_pCursorFrame->Style() & WS_VISIBLE)
                              : m_pCursorImage && m_pCursorImage->IsShown();
    if (!misfit || !m_pCursorBitmap)
        return;
    // The bitmap and its lock stay; only the window that shows it changes.
    RemoveCursorWindows();
    ShowCursorBitmap(m_pCursorBitmap, m_dwCursorTag);
}

ERR CGameWorld::ShowCursorBitmap(CBitmap* pBitmap, u32 dwTag)
{
    m_pCursorBitmap = pBitmap;
    if (!m_pRootView)
        return ERR_NOERR;
    if (KindCast<CVPlaneViewWindow>(static_cast<CVObject*>(m_pCurrentView))) {
        auto* image = new (std::nothrow) CDragImageWindow(m_pRootView);
        if (!image)
            return ALLOCFAIL;
        image->SetImage(pBitmap, pBitmap->GetPixel(0, 0), nullptr);
        image->MoveUnderPointer();
        m_pCursorImage = image;
        m_dwCursorTag = dwTag;
        image->Show();
        return ERR_NOERR;
    }
    // Centred in the view; its top-left pixel is the colour not drawn.
    const i16 w = pBitmap->GetWidth(), h = pBitmap->GetHeight();
    TRect rc;
    SetRectWH(&rc, static_cast<i16>(m_rcView.left + (m_rcView.right - m_rcView.left + 1 - w) / 2),
              static_cast<i16>(m_rcView.top + (m_rcView.bottom - m_rcView.top + 1 - h) / 2), w, h);
    auto* frame = new (std::nothrow) CUIFrame(m_pRootView, &rc, WS_TRANSPARENT | WS_VISIBLE | CTL_INACTIVE, 0, 0);
    if (!frame)
        return ALLOCFAIL;
    frame->SetImage(pBitmap, 0, 0, 1, w, 0, h, 0);
    m_pCursorFrame = frame;
    m_dwCursorTag = dwTag;
    frame->Invalidate(nullptr, false);
    return ERR_NOERR;
}

ERR CGameWorld::SetCursor(const char* pszName)
{
    m_strCursorName = pszName ? pszName : "";
    if (m_dwSelectedItem)
        return ERR_NOERR;
    RemoveCursor();
    if (!pszName || !*pszName)
        return ERR_NOERR;
    CBitmap* bitmap = nullptr;
    if (ERR err = LoadGameCursor(pszName, &bitmap))
        return err;
    return ShowCursorBitmap(bitmap, CURSOR_TAG_NAMED);
}

ERR CGameWorld::SetCursorImage(CBitmap* pBitmap)
{
    RemoveCursor();
    if (!pBitmap)
        return ERR_NOERR;
    return ShowCursorBitmap(pBitmap, CURSOR_TAG_ITEM);
}

void CGameWorld::SetSelectedItem(u32 dwItemId)
{
    const bool putDown = m_dwSelectedItem && !dwItemId && GetCursorTag() == CURSOR_TAG_ITEM;
    m_dwSelectedItem = dwItemId;
    if (putDown) {
        const std::string name = m_strCursorName;
        SetCursor(name.c_str());
    }
}

void CGameWorld::KeepOverlaysInFront()
{
    if (!m_pRootView)
        return;
    if (m_pExamineWindow)
        m_pRootView->BringChildToFront(m_pExamineWindow, true);
    if (m_pCursorFrame)
        m_pRootView->BringChildToFront(m_pCursorFrame, true);
    if (m_pCursorImage)
        m_pRootView->BringChildToFront(m_pCursorImage, true);
}

void CGameWorld::HideCursorForInventory()
{
    // Repainted where it was: the window opens elsewhere on the screen.
    if (m_pCursorFrame)
        SetVisible(m_pCursorFrame, false);
    if (m_pCursorImage)
        m_pCursorImage->Hide();
}

void CGameWorld::RestoreCursorAfterInventory()
{
    if (!m_pCursorFrame && !m_pCursorImage)
        return;
    if (m_dwCursorTag != CURSOR_TAG_NAMED) {
        // The item that was the cursor was put back.
        RemoveCursor();
        return;
    }
    if (m_pCursorFrame)
        SetVisible(m_pCursorFrame, true);
    if (m_pCursorImage) {
        m_pRootView->BringChildToFront(m_pCursorImage, false);
        m_pCursorImage->Show();
    }
}

// ---- examine text -----------------------------------------------------------------

void CGameWorld::LoadExamineWindow()
{
    if (!m_pRootView)
        return;
    auto* dlg = new (std::nothrow) CExamineLine(m_pRootView);
    if (!dlg)
        return;
    if (dlg->Load(EXAMINE_TEMPLATE) != ERR_NOERR || dlg->InitControls() != ERR_NOERR) {
        delete dlg;
        return;
    }
    // The text takes neither the focus nor keys.
    if (CUIText* text = KindCast<CUIText>(dlg->FindChild(EXAMINE_TEXT_ID)))
        text->CWindow::SetStyle((text->Style() & ~TS_EDIT) | CTL_INACTIVE, false);
    m_pExamineWindow = dlg;
}

CUIText* CGameWorld::ExamineText() const
{
    return m_pExamineWindow ? KindCast<CUIText>(m_pExamineWindow->FindChild(EXAMINE_TEXT_ID)) : nullptr;
}

TRect ExamineLinePlace(CDesktop* pRootView)
{
    const TRect none{0, 0, -1, -1};
    if (!pRootView)
        return none;
    if (g_pWorld && g_pWorld->GetRootView() == pRootView) {
        const CUIIniDialog* line = g_pWorld->GetExamineWindow();
        return line && line->IsVisible() ? line->Rect() : none;
    }
    // Content without the template makes no line, and asking for it is no
    // fault of the content's to log.
    CFile* file = OpenPastHook(EXAMINE_TEMPLATE, FM_READ, nullptr);
    if (!file)
        return none;
    delete file;
    // Read as the world reads it, but into a stand-in for the root view that
    // lies on no desktop, so nothing shows; the stand-in takes the line
    // with it.
    CDetached standIn;
    standIn.SetRect(&pRootView->Rect(), false, false);
    auto* line = new (std::nothrow) CExamineLine(&standIn);
    if (!line || line->Load(EXAMINE_TEMPLATE) != ERR_NOERR || !line->IsVisible())
        return none;
    return line->Rect();
}

ERR CGameWorld::ShowExamineText(const char* pszText, u32 dwMs)
{
    CUIText* text = ExamineText();
    if (!text)
        return ERR_UNKNOWN;
    ++m_wExamineCount;
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(&CGameWorld::OnExamineTimer);
    m.wClass = EXAMINE_TIMER_CLASS;
    m.dwCode = EXAMINE_TIMER_CODE;
    m.dwParam1 = m_wExamineCount;
    PostGameMessage(&m, dwMs);
    text->SetText(pszText ? pszText : "", true);
    m_pExamineText = text;
    return ERR_NOERR;
}

ERR CGameWorld::ShowExamineTextWithSound(const char* pszText, const char* pszFile)
{
    CUIText* text = ExamineText();
    if (!text)
        return ERR_UNKNOWN;
    // Without a sound the text shows alone, until the next one: what
    // channel 6 plays goes on, and its end clears an older text only.
    ++m_wExamineCount;
    if (pszFile) {
        PlaySoundFixed(pszFile, EXAMINE_CHANNEL);
        if (g_pMixer && g_pMixer->m_bInit)
            g_pMixer->SetChannelTarget(EXAMINE_CHANNEL, MSGKIND_CALL, MsgFuncWord(&CGameWorld::OnExamineTimer),
                                       (static_cast<uintptr_t>(EXAMINE_CHANNEL) << 16) | m_wExamineCount);
    }
    text->SetText(pszText ? pszText : "", true);
    m_pExamineText = text;
    return ERR_NOERR;
}

uintptr_t CGameWorld::OnExamineTimer(TMessage* pMsg)
{
    CGameWorld* world = g_pWorld;
    if (world && world->m_pExamineText && static_cast<u16>(pMsg->dwParam1) == world->m_wExamineCount)
        world->m_pExamineText->SetText("", true);
    if (pMsg->dwCode == SNDMSG_ENDED && g_pMixer && g_pMixer->m_bInit)
        g_pMixer->SetChannelTarget(static_cast<u16>(pMsg->dwParam1 >> 16), 0, 0, 0);
    return 0;
}
