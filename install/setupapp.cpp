#include "install/setupapp.h"

#include <cstdio>

#include "install/component.h"
#include "install/effects.h"
#include "install/filemgr.h"
#include "install/msgwnd.h"
#include "install/runjournal.h"
#include "install/setupgfx.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/graphics.h"

CSetupApp* g_pMain = nullptr;
u32 g_dwCPUSpeed = 0;
u32 g_dwCDSpeed = 0;
bool g_bSlow = false;
std::string g_chRunAtExit;

namespace {

TRect DesktopArea(CDesktop* desktop)
{
    TRect rc{0, 0, -1, -1};
    if (desktop)
        desktop->GetRect(&rc);
    return rc;
}

}  // namespace

CSetupApp::CSetupApp(CDesktop* desktop, const char* pIniName)
    : CWindow(desktop, nullptr, WS_VISIBLE), m_pJournal(std::make_unique<CRunJournal>())
{
    SetSetupState(this);
    m_chIniName = pIniName ? pIniName : "";
    const TRect area = DesktopArea(desktop);
    SetRect(&area, false, false);
    if (g_pSysVol) {
        m_chWindowsDir = g_pSysVol->chPath;
        AddBackslash(&m_chWindowsDir);
        m_chSystemDir = m_chWindowsDir + "SYSTEM\\";
    }
    if (COSTerminal* display = desktop ? desktop->GetDisplay() : nullptr)
        display->GetDisplayModeInfo(display->GetDisplayMode(), &m_nScreenWidth, &m_nScreenHeight, &m_nPixelFormat);
    SetPlatform("WIN95");
}

CSetupApp::~CSetupApp()
{
    m_pFileMenager.reset();
    DeleteEffectWindow();
    // Screens still open may show the component tree: they go before it.
    while (CWindow* child = FirstChild())
        delete child;
    FreeComponentTree(std::move(m_pComponentTree));
    m_pShown.reset();
    m_pNext.reset();
    FreeLineTokens();
    FreeListTokens();
    ReleasePaks();
    if (g_pMain == this)
        g_pMain = nullptr;
    if (SetupState() == this)
        SetSetupState(nullptr);
}

void CSetupApp::DeleteEffectWindow()
{
    delete m_pEffectWnd;
    m_pEffectWnd = nullptr;
}

void CSetupApp::Draw(CDC* dc, const TRect* clip)
{
    dc->FillRect(clip, 0);
    if (!m_pEffectWnd && m_pShown)
        dc->DrawBitmap(m_pShown.get(), m_ptPicture.x, m_ptPicture.y, m_pShown->GetWidth(), m_pShown->GetHeight(), 0,
                       0, NO_TRANSPARENT, TColorMap::None());
}

uintptr_t CSetupApp::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_EFFECTDONE)
        return CWindow::HandleMessage(msg);
    if (m_pNext) {
        m_pShown = std::move(m_pNext);
        m_ptPicture = m_ptNext;
    }
    Invalidate(nullptr, false);
    return 0;
}

void CSetupApp::RedrawBackground(bool bNow)
{
    Invalidate(nullptr, false);
    if (CDesktop* desktop = bNow ? GetDesktop() : nullptr)
        desktop->Redraw();
}

u32 CSetupApp::ShowMessageWindow(const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey)
{
    return ShowCustomMessage(pValue, pArgs, nArgs, pKey);
}

ERR CSetupApp::SetBasePalette(CBitmap* pBase)
{
    auto pal = std::make_unique<CPalette>();
    if (pal->SetSize(256) != ERR_NOERR)
        return ERR_CREATEPALETTE;
    m_nBaseColours = 0;
    if (pBase && pBase->GetPalette()) {
        CPalette* src = pBase->GetPalette();
        const u32 n = src->GetCount() < 256 ? src->GetCount() : 256;
        for (u32 i = 0; i < n; ++i) {
            TColorRec c{};
            src->GetEntry(i, &c);
            pal->SetEntry(i, &c);
        }
        m_nBaseColours = n;
    }
    m_pPalette = std::move(pal);
    m_nPalStart = m_nPalEnd = 255;
    ApplyPalette();
    return ERR_NOERR;
}

void CSetupApp::ApplyPalette()
{
    CDesktop* desktop = GetDesktop();
    COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
    if (os && m_pPalette)
        os->SetPalette(m_pPalette.get(), 0, 0, 256);
    if (desktop)
        desktop->MarkColorUpdate();
}

void CSetupApp::PlacePictureColours(CBitmap* pPicture)
{
    if (!pPicture || pPicture->GetFormat() != PF_8 || !pPicture->GetPalette() || !m_pPalette)
        return;
    CPalette* src = pPicture->GetPalette();
    const u32 a = src->GetCount() < 256 ? src->GetCount() : 256;
    if (a == 0)
        return;
    const u32 base = m_nBaseColours;
    u32 start;
    if (m_nPalEnd != 255 && 255 - m_nPalEnd >= a)
        start = 256 - a;  // above the last picture
    else
        start = base < 256 ? base : 255;
    // Colours that do not fit below the palette's end are not placed; their
    // pixels take the nearest colour that was.
    const u32 placed = start + a > 256 ? 256 - start : a;
    for (u32 i = 0; i < placed; ++i) {
        TColorRec c{};
        src->GetEntry(i, &c);
        m_pPalette->SetEntry(start + i, &c);
    }
    m_nPalStart = start;
    m_nPalEnd = start + placed - 1;
    u8 remap[256];
    for (u32 i = 0; i < 256; ++i) {
        if (i < placed) {
            remap[i] = static_cast<u8>(start + i);
            continue;
        }
        TColorRec c{};
        src->GetEntry(i < a ? i : 0, &c);
        u32 index = start;
        i16 dist = 0x7FFF;
        m_pPalette->FindNearestInRange(&c, start, m_nPalEnd, &index, &dist);
        remap[i] = static_cast<u8>(index);
    }
    if (pPicture->MakeBitsPlain() == ERR_NOERR) {
        if (u8* bits = pPicture->LockBits()) {
            for (i16 y = 0; y < pPicture->GetHeight(); ++y) {
                u8* row = bits + static_cast<ptrdiff_t>(y) * pPicture->GetPitch();  // bits: the top row
                for (i16 x = 0; x < pPicture->GetWidth(); ++x)
                    row[x] = remap[row[x]];
            }
            pPicture->UnlockBits();
        }
    }
    ApplyPalette();
}

void CSetupApp::SetShownPicture(std::unique_ptr<CBitmap> pPicture, i16 x, i16 y)
{
    m_pShown = std::move(pPicture);
    m_ptPicture = TPoint{x, y};
    Invalidate(nullptr, false);
}

u32 CSetupApp::LoadBackgroundEntry(const char* pName, std::unique_ptr<CBitmap>* pPicture, TRect* pRect)
{
    u32 cd = 0;
    if (u32 r = GetCDNumber(pName, &cd))
        return r;
    char section[64];
    std::snprintf(section, sizeof section, "CD%u.BACKGROUNDS", cd);
    std::string value;
    if (ReadIniValue(m_pIni.get(), section, pName, &value) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {section, pName});
        return ERR_MISSSEC;
    }
    CTokens tokens(value.c_str());
    if (tokens.Count() < 2) {
        ShowSetupMessage(ERR_INVALIDFORMAT, {value, "BACKGROUNDS", pName});
        return ERR_INVALIDFORMAT;
    }
    std::unique_ptr<CBitmap> picture(LoadBitmapFile(tokens[0]));
    if (!picture) {
        ShowSetupMessage(ERR_LOADBMP, {tokens[0]});
        return ERR_LOADBMP;
    }
    if (!ParseRect(tokens[1], pRect, picture->GetWidth(), picture->GetHeight(), nullptr))
        return ERR_COORD;
    PlacePictureColours(picture.get());
    *pPicture = std::move(picture);
    return 0;
}

u32 CSetupApp::SetBackgroundLists(const char* pList)
{
    m_Rings.assign(m_nCDs, {});
    m_RingPos.assign(m_nCDs, 0);
    CTokens names(pList);
    if (names.Count() == 1 && StrCmp(names[0], "0") == 0)
        return 0;
    for (u32 i = 0; i < names.Count() && i < CTokens::MAX; ++i) {
        u32 cd = 0;
        if (GetCDNumber(names[i], &cd))
            return SETUP_CANCEL;
        m_Rings[cd - 1].push_back(names[i]);
    }
    return 0;
}

u32 CSetupApp::SetEffectList(const char* pList)
{
    m_pLastEffect = nullptr;
    m_Effects.clear();
    m_nEffectPos = 0;
    CTokens names(pList);
    if (names.Count() == 1 && StrCmp(names[0], "0") == 0)
        return 0;
    for (u32 i = 0; i < names.Count() && i < CTokens::MAX; ++i) {
        std::string value;
        if (ReadIniValue(m_pIni.get(), "EFFECTS", names[i], &value) != ERR_NOERR) {
            ShowSetupMessage(ERR_MISSSEC, {"EFFECTS", names[i]});
            return SETUP_CANCEL;
        }
        CTokens t(value.c_str());
        if (t.Count() < 4) {
            ShowSetupMessage(ERR_EFFECTFORMAT, {value, "EFFECTS", names[i]});
            return SETUP_CANCEL;
        }
        TEffectEntry e;
        e.name = names[i];
        e.nEffect = TextToNum(t[0]);
        e.p1 = TextToNum(t[1]);
        e.p2 = TextToNum(t[2]);
        e.p3 = TextToNum(t[3]);
        m_Effects.push_back(std::move(e));
    }
    return 0;
}

u32 CSetupApp::ChangeBackground()
{
    const u32 cd = m_nCurrentCD;
    if (m_Effects.empty() || cd < 1 || cd > m_Rings.size() || m_Rings[cd - 1].empty())
        return 0;
    // A change before the last effect ended: that effect's picture is taken
    // as shown at once.
    DeleteEffectWindow();
    if (m_pNext) {
        m_pShown = std::move(m_pNext);
        m_ptPicture = m_ptNext;
    }
    std::vector<std::string>& ring = m_Rings[cd - 1];
    size_t& pos = m_RingPos[cd - 1];
    const std::string name = ring[pos];
    pos = (pos + 1) % ring.size();
    std::unique_ptr<CBitmap> picture;
    TRect rc{};
    if (LoadBackgroundEntry(name.c_str(), &picture, &rc) != 0)
        return SETUP_CANCEL;
    if (!m_pShown) {
        SetShownPicture(std::move(picture), rc.left, rc.top);
        return 0;
    }
    size_t index;
    if (m_bRandom) {
        const u32 now = GetDesktop() && GetDesktop()->GetDisplay() ? GetDesktop()->GetDisplay()->GetTime() : 0;
        m_nEffectPos = (m_nEffectPos + now % m_Effects.size()) % m_Effects.size();
        index = m_nEffectPos;
    } else {
        index = m_nEffectPos;
        m_nEffectPos = (m_nEffectPos + 1) % m_Effects.size();
    }
    const TEffectEntry& e = m_Effects[index];
    m_pLastEffect = &e;
    m_pNext = std::move(picture);
    m_ptNext = TPoint{rc.left, rc.top};
    std::unique_ptr<CEffect> effect =
        CreateEffect(e.nEffect, e.p2, e.p1, e.p3, rc.right - rc.left + 1, rc.bottom - rc.top + 1);
    if (!effect) {
        ShowSetupMessage(ERR_CREATINGEFFECT, {e.name});
        return SETUP_CANCEL;
    }
    m_pEffectWnd = new CEffectWnd(this, &Rect(), WS_VISIBLE, std::move(effect));
    SendChildToBack(m_pEffectWnd, false);
    m_pEffectWnd->SetSource(m_pShown.get(), static_cast<i16>(m_ptPicture.x - Rect().left),
                            static_cast<i16>(m_ptPicture.y - Rect().top));
    m_pEffectWnd->SetDestination(m_pNext.get(), static_cast<i16>(m_ptNext.x - Rect().left),
                                 static_cast<i16>(m_ptNext.y - Rect().top));
    m_pEffectWnd->Start();
    return 0;
}

u32 CSetupApp::SetFirstBackground(const char* pName, const char* pSection)
{
    if (!pName || StrCmp(pName, "0") == 0) {
        SetShownPicture(nullptr, 0, 0);
        return 0;
    }
    u32 cd = 0;
    if (GetCDNumber(pName, &cd) != 0)
        return SETUP_CANCEL;
    if (cd != 1) {
        ShowSetupMessage(ERR_INITBITMAP, {pName, pSection ? pSection : "", "EFFECTS"});
        return SETUP_CANCEL;
    }
    std::unique_ptr<CBitmap> picture;
    TRect rc{};
    if (LoadBackgroundEntry(pName, &picture, &rc) != 0)
        return SETUP_CANCEL;
    SetShownPicture(std::move(picture), rc.left, rc.top);
    return 0;
}
