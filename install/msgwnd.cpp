/*
 * Shows a modal message window described by one text value and returns the user's answer as a
 * code. ShowCustomMessage creates the window, lets Init build it from the value's tokens, runs
 * DoModal only if Init returned 0, and then deletes it. HandleMessage turns button clicks and the
 * cancel message into m_dwResult; a failed build gives SETUP_CANCEL.
 */
#include "install/msgwnd.h"

#include "install/setupgfx.h"
#include "install/setupstate.h"
#include "install/setuputil.h"
#include "srclib/core/primitives.h"
#include "srclib/core/sysmain.h"
#include "srclib/gfx/font.h"

namespace {

std::string Quote3(const CTokens& t, u32 first)
{
    return "\"" + std::string(t[first]) + "\" \"" + t[first + 1] + "\" \"" + t[first + 2] + "\"";
}

}  // namespace

CMessageWnd::CMessageWnd(CWindow* parent, const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey)
    : CSetupDialog(parent, nullptr, WS_VISIBLE | DLG_MODAL), m_tokens(pValue), m_pArgs(pArgs), m_nArgs(nArgs),
      m_key(pKey ? pKey : "")
{
}

// Init takes the modal slot before its checks, so a failed build is undone here too, but only
// while this window still holds the slot.
CMessageWnd::~CMessageWnd()
{
    if (CDesktop* desktop = GetDesktop())
        if (desktop->GetModalWindow() == this)
            desktop->SetModalWindow(nullptr);
}

u32 CMessageWnd::Init()
{
    CDesktop* desktop = GetDesktop();
    if (desktop)
        desktop->SetModalWindow(this);
    if (m_tokens.Count() < 11) {
        SysMessageBox("Error", FormatSetupMessage("Error Invalid message format:%s", {m_key}).c_str(), MB_OK);
        return SETUP_CANCEL;
    }
    // Its own failures report through system boxes only: they never open
    // another message window.
    CMessageWindowBuild building;
    const std::string layout = "\"" + std::string(m_tokens[0]) + "\" \"" + m_tokens[1] + "\"";
    if (LoadLayout(layout.c_str()) != 0)
        return SETUP_CANCEL;
    // Without arguments the text is taken as it stands, so percent signs in it are not
    // interpreted.
    m_text = m_nArgs ? FormatSetupMessage(m_tokens[2], m_pArgs, m_nArgs) : std::string(m_tokens[2]);
    if (m_text.size() > SETUP_MSG_MAX)
        m_text.resize(SETUP_MSG_MAX);
    if (!ParseRect(m_tokens[3], &m_rcText, 0, 0, nullptr) || !ParseRect(m_tokens[5], &m_rcText2, 0, 0, nullptr))
        return SETUP_CANCEL;
    m_text2 = m_tokens[4];
    if (m_text2.size() > SETUP_MSG_MAX)
        m_text2.resize(SETUP_MSG_MAX);
    if (StrCmp(m_tokens[6], "0") == 0) {
        m_pFont = GetDefaultFont();
        if (!m_pFont) {
            SysMessageBox("Error", "Error Loading font: \"System Font\"", MB_OK);
            return SETUP_CANCEL;
        }
    } else {
        m_pFont = GetFont(m_tokens[6]);
        if (!m_pFont) {
            SysMessageBox("Error", FormatSetupMessage("Error Loading font: %s", {m_tokens[6]}).c_str(), MB_OK);
            return SETUP_CANCEL;
        }
    }
    if (ColourFromText(m_tokens[7], &m_dwColour) != 0 || ColourFromText(m_tokens[8], &m_dwColour2) != 0)
        return SETUP_CANCEL;
    m_nDragHeight = static_cast<i16>(TextToNum(m_tokens[9]));
    static const u32 ids[3] = {MSGWND_BUTTON1, MSGWND_BUTTON2, MSGWND_BUTTON3};
    // Buttons start at token 10 and take three tokens each, so 13 tokens give one button, 16 two
    // and 19 three; with 14 or 15 there is still one and the rest is ignored. The check in the
    // loop can fail for the first button alone, with 11 or 12 tokens.
    m_nButtons = m_tokens.Count() > 18 ? 3 : (m_tokens.Count() > 15 ? 2 : 1);
    for (u32 i = 0; i < m_nButtons; ++i) {
        if (m_tokens.Count() < 13 + 3 * i)
            return SETUP_CANCEL;
        if (!MakeButton(this, Quote3(m_tokens, 10 + 3 * i).c_str(), WS_VISIBLE, ids[i], 0))
            return SETUP_CANCEL;
    }
    Invalidate(nullptr, false);
    return 0;
}

void CMessageWnd::DrawOver(CDC* dc, const TRect* clip)
{
    CSetupDialog::DrawOver(dc, clip);
    // The text rectangles are relative to the window; adding its position at each draw keeps the
    // texts in place when it moves.
    auto place = [this](TRect r) {
        OffsetRect(&r, Rect().left, Rect().top);
        return r;
    };
    DrawWrappedText(dc, m_pFont, SetupColourPixel(dc, m_dwColour), m_text.c_str(), place(m_rcText));
    DrawWrappedText(dc, m_pFont, SetupColourPixel(dc, m_dwColour2), m_text2.c_str(), place(m_rcText2));
}

uintptr_t CMessageWnd::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_MSGWNDCANCEL) {
        m_dwResult = MSG_CANCEL;
        return 0;
    }
    if (msg->dwCode == MSG_BUTTONCLICK) {
        const u32 id = static_cast<u32>(msg->dwParam1);
        // An unknown id gives 3, which is below no button count and so is ignored. One or two
        // buttons answer MSG_OK and the code after it, three answer MSG_ABORT and the two codes
        // after it, so the button order fixes the result.
        const u32 n = id == MSGWND_BUTTON1 ? 0 : (id == MSGWND_BUTTON2 ? 1 : (id == MSGWND_BUTTON3 ? 2 : 3));
        if (n < m_nButtons)
            m_dwResult = m_nButtons == 3 ? MSG_ABORT + n : MSG_OK + n;
        return 0;
    }
    return CSetupDialog::HandleMessage(msg);
}

u32 ShowCustomMessage(const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey)
{
    CDesktop* desktop = SetupState() ? SetupState()->SetupDesktop() : nullptr;
    if (!desktop)
        return SETUP_CANCEL;
    auto* wnd = new CMessageWnd(desktop, pValue, pArgs, nArgs, pKey);
    CWindowRef ref(desktop, wnd);
    u32 result = wnd->Init();
    if (result == 0)
        result = wnd->DoModal();
    // The result has been stored by now; the pointer comes from ref rather than wnd, and deleting
    // null does nothing.
    delete ref.Get();
    return result;
}
