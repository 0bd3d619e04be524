#include "install/screens.h"

#include <memory>

#include "install/ctlfactory.h"
#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setupstate.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/gfx/graphics.h"

namespace {

struct TButtonKey {
    u32 flag;
    const char* key;
    u32 id;
};
// The order in which a screen builds its buttons.
const TButtonKey kButtons[] = {
    {SCR_NEXT, "NEXTBTN", BTN_NEXT},     {SCR_QUIT, "QUITBTN", BTN_QUIT},       {SCR_BACK, "BACKBTN", BTN_BACK},
    {SCR_OK, "OKBTN", BTN_OK},           {SCR_CANCEL, "CANCELBTN", BTN_CANCEL}, {SCR_RESUME, "RESUMEBTN", BTN_RESUME},
    {SCR_EXIT, "EXITBTN", BTN_EXIT},
};

constexpr u32 kViewEditId = 270, kViewVertId = 268, kViewHorzId = 269;

}  // namespace

CSetupScreen::CSetupScreen(CWindow* parent, CIniText* pIni, const char* pSection, u32 flags)
    : CSetupDialog(parent, nullptr, 0), m_pIni(pIni), m_section(pSection ? pSection : ""), m_dwFlags(flags),
      m_dwTextColour(SETUP_NOCOLOUR)
{
}

CSetupScreen::~CSetupScreen() = default;

u32 CSetupScreen::Init()
{
    const char* s = m_section.c_str();
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(m_pIni, s, &keys) != ERR_NOERR || !keys || !*keys.get())
        return SCREEN_NOSECTION;
    std::string background;
    if (ReadIniValue(m_pIni, s, "BACKGROUND", &background) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {s, "BACKGROUND"});
        return ERR_MISSSEC;
    }
    if (LoadLayout(background.c_str()) != 0)
        return SCREEN_FAILED;
    for (const TButtonKey& b : kButtons)
        if ((m_dwFlags & b.flag) && !LoadButton(m_pIni, s, b.key, this, WS_VISIBLE, b.id, 0))
            return SCREEN_FAILED;
    m_pFont = LoadIniFont(m_pIni, s, "FONT");
    if (!m_pFont)
        return SCREEN_FAILED;
    if (LoadIniColour(m_pIni, s, "COLORTEXT", &m_dwTextColour) == ERR_NOERR) {
        m_bMapColour = true;
        ModifyStyle(WS_COLORUPDATE, 0, false);
    }
    i32 caption = 10;
    if (m_pIni->GetNumber(s, "CAPTION", &caption) != ERR_NOERR)
        caption = 10;
    m_nDragHeight = static_cast<i16>(caption);
    return 0;
}

void CSetupScreen::Draw(CDC* dc, const TRect* clip)
{
    if (m_bMapColour && (Style() & WS_COLORUPDATE)) {
        // The colour as a pixel of the surface, once; none stays none.
        if (m_dwTextColour != SETUP_NOCOLOUR)
            m_dwTextColour = SetupColourPixel(dc, m_dwTextColour);
        m_bMapColour = false;
        ModifyStyle(0, WS_COLORUPDATE, false);
    }
    CSetupDialog::Draw(dc, clip);
}

void CSetupScreen::Show()
{
    if (CWindow* parent = GetParent())
        parent->BringChildToFront(this, false);
    ModifyStyle(WS_VISIBLE, 0, true);
    Invalidate(nullptr, false);
}

u32 CSetupScreen::Run()
{
    CSetupState* run = SetupState();
    if ((m_dwFlags & SCR_DESKTOP) && run) {
        std::string value;
        if (ReadIniValue(m_pIni, m_section.c_str(), "DESKTOP", &value) == ERR_NOERR) {
            CTokens t(value.c_str());
            if (t.Count() == 1 && std::string(t[0]) == "0") {
                run->SetShownPicture(nullptr, 0, 0);
            } else {
                std::unique_ptr<CBitmap> picture(LoadBitmapFile(t[0]));
                if (!picture) {
                    ShowSetupMessage(ERR_LOADBMP, {t[0]});
                    return ERR_LOADBMP;
                }
                TRect rc{};
                if (!ParseRect(t[1], &rc, picture->GetWidth(), picture->GetHeight(), nullptr))
                    return ERR_COORD;
                run->PlacePictureColours(picture.get());
                run->SetShownPicture(std::move(picture), rc.left, rc.top);
            }
        }
    }
    Show();
    m_dwResult = 0;
    return DoModal();
}

void CSetupScreen::Close()
{
    ModifyStyle(0, WS_VISIBLE, true);
    if (SetupState())
        SetupState()->RedrawBackground(false);
    if (CWindow* parent = GetParent())
        parent->SendChildToBack(this, false);
}

void CSetupScreen::OnQuit()
{
    CWindow* parent = GetParent();
    auto* exitScreen = new CExitScreen(parent ? parent : this, m_pIni);
    CWindowRef ref(GetDesktop(), exitScreen);
    if (exitScreen->Init() != 0) {
        delete ref.Get();
        m_dwResult = SCREEN_QUIT;
        return;
    }
    Close();
    const u32 answer = exitScreen->Run();
    delete ref.Get();
    if (answer == SCREEN_EXIT || answer == PUMP_QUIT) {
        m_dwResult = SCREEN_QUIT;
        return;
    }
    Show();  // back as it was
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(this);
}

uintptr_t CSetupScreen::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_BUTTONCLICK)
        return CSetupDialog::HandleMessage(msg);
    switch (static_cast<u32>(msg->dwParam1)) {
    case BTN_BACK: m_dwResult = SCREEN_BACK; break;
    case BTN_NEXT: m_dwResult = SCREEN_NEXT; break;
    case BTN_CANCEL: m_dwResult = SCREEN_CANCEL; break;
    case BTN_OK: m_dwResult = SCREEN_OK; break;
    case BTN_RESUME: m_dwResult = SCREEN_RESUME; break;
    case BTN_EXIT: m_dwResult = SCREEN_EXIT; break;
    case BTN_QUIT: OnQuit(); break;
    default: return CSetupDialog::HandleMessage(msg);
    }
    return 0;
}

CWelcomeScreen::CWelcomeScreen(CWindow* parent, CIniText* pIni)
    : CSetupScreen(parent, pIni, "Welcome", SCR_NEXT | SCR_QUIT | SCR_DESKTOP)
{
}

CExitScreen::CExitScreen(CWindow* parent, CIniText* pIni)
    : CSetupScreen(parent, pIni, "Exit", SCR_RESUME | SCR_EXIT)
{
    ModifyStyle(DLG_MODAL, 0, false);
}

// ---- The text panel ------------------------------------------------------------

CTextFileView::CTextFileView(CWindow* parent, CIniText* pIni, const char* pSection)
    : CWindow(parent, &parent->Rect(), WS_VISIBLE | WS_TRANSPARENT), m_pIni(pIni), m_section(pSection)
{
}

CTextFileView::~CTextFileView() = default;

bool CTextFileView::HitTest(const TPoint& pt) { return CWindow::HitTest(pt) && ChildFromPoint(pt) != nullptr; }

u32 CTextFileView::Init()
{
    const char* s = m_section.c_str();
    SetRect(&GetParent()->Rect(), false, false);
    if (!LoadScrollBar(m_pIni, s, "SCROLLBARVER", this, false, WS_VISIBLE, kViewVertId, kViewEditId) ||
        !LoadScrollBar(m_pIni, s, "SCROLLBARHOR", this, true, WS_VISIBLE, kViewHorzId, kViewEditId))
        return SCREEN_FAILED;
    CFile* file = nullptr;
    if (OpenIniFile(m_pIni, s, "FILE", FM_READ | FM_SHAREREAD, &file) != 0)
        return SCREEN_FAILED;
    std::unique_ptr<CFile> owned(file);
    const u32 size = file->GetSize();
    m_text.assign(size, '\0');
    u32 got = 0;
    if (size > 0 && (file->Read(m_text.data(), size, &got) != ERR_NOERR || got != size)) {
        ShowSetupMessage(ERR_CANNOTREAD, {s});
        return SCREEN_FAILED;
    }
    owned.reset();
    m_pEdit = LoadEditLine(m_pIni, s, "EDIT", this, m_text.data(), static_cast<u32>(m_text.size() + 1),
                           WS_VISIBLE | EDS_MULTILINE | EDS_READONLY, kViewEditId, 0);
    if (!m_pEdit)
        return SCREEN_FAILED;
    m_pEdit->SetScrollBars(kViewVertId, kViewHorzId);
    return 0;
}

CLicenseScreen::CLicenseScreen(CWindow* parent, CIniText* pIni)
    : CLicenseScreen(parent, pIni, "License", SCR_BACK | SCR_NEXT | SCR_QUIT | SCR_DESKTOP)
{
}

CLicenseScreen::CLicenseScreen(CWindow* parent, CIniText* pIni, const char* pSection, u32 flags)
    : CSetupScreen(parent, pIni, pSection, flags)
{
}

u32 CLicenseScreen::Init()
{
    if (u32 r = CSetupScreen::Init())
        return r;
    m_pView = new CTextFileView(this, m_pIni, m_section.c_str());
    return m_pView->Init() == 0 ? 0u : static_cast<u32>(SCREEN_FAILED);
}

CReadmeScreen::CReadmeScreen(CWindow* parent, CIniText* pIni) : CLicenseScreen(parent, pIni, "Readme", SCR_QUIT) {}

void CReadmeScreen::OnQuit() { m_dwResult = SCREEN_QUIT; }
