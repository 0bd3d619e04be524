#include "game/viewwnd.h"

#include <new>

#include "game/viewset.h"
#include "game/world.h"

IMPLEMENT_CLASS(CVViewWindow, CVObject, CWindow)

TObjectLoader g_pfnPlaneViewLoader = CVViewWindow::Create;

CVViewWindow::CVViewWindow(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CWindow* pParent,
                           const TRect* pRect, u32 dwStyle)
    : CVObject(pWorld, pNode, pTemplate), CWindow(pParent, pRect, dwStyle)
{
}

CVViewWindow::~CVViewWindow()
{
    for (u16 i = 0; i < m_wObjects; ++i)
        CGameWorld::ReleaseObject(m_apObjects[i]);
    m_wObjects = 0;
    if (m_pViewSet && m_pViewSet->GetView() == this)
        m_pViewSet->LinkView(nullptr);
}

CVObject* CVViewWindow::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVViewWindow* view = nullptr;
    if (pWorld && pWorld->GetRootView()) {
        const TRect rc = pWorld->GetViewRect();
        view = new (std::nothrow) CVViewWindow(pWorld, pNode, pTemplate, pWorld->GetRootView(), &rc, 0);
    }
    if (pErr)
        *pErr = view ? ERR_NOERR : ALLOCFAIL;
    return view;
}

void CVViewWindow::MakeCurrent(i32)
{
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(this);
}

void CVViewWindow::GetThumbnail(CBitmap** ppBitmap, u8* pbFlag)
{
    if (ppBitmap)
        *ppBitmap = nullptr;
    if (pbFlag)
        *pbFlag = 0;
}

ERR CVViewWindow::AddNonVisual(CVObject* pObject)
{
    if (m_wObjects >= VIEW_MAX_OBJECTS)
        return OBJTOOMANY;
    m_apObjects[m_wObjects++] = pObject;
    return ERR_NOERR;
}
