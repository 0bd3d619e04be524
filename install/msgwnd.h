// The picture window that install.ini may put in place of a message box:
// a [Messages] value of at least 11 tokens (background picture and place,
// the message text and its rectangle, a second text and its rectangle, the
// font, the two colours, the drag-strip height, then one to three buttons of
// three tokens each).
#pragma once

#include <string>

#include "install/setupdlg.h"
#include "install/setupmsg.h"
#include "install/tokens.h"

// Button ids of the message window, first to third.
inline constexpr u32 MSGWND_BUTTON1 = 0x3454;
inline constexpr u32 MSGWND_BUTTON2 = 0x3452;
inline constexpr u32 MSGWND_BUTTON3 = 0x9865;
// Sent to the window: it ends as if cancelled.
inline constexpr u32 MSG_MSGWNDCANCEL = 0x3345;

class CMessageWnd : public CSetupDialog {
public:
    CMessageWnd(CWindow* parent, const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey);
    ~CMessageWnd() override;

    // Becomes the desktop's modal window and builds itself. 0, or
    // SETUP_CANCEL (its failure box has been shown).
    u32 Init();

    void DrawOver(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    const std::string& GetText() const { return m_text; }
    const std::string& GetText2() const { return m_text2; }
    u32 GetButtonCount() const { return m_nButtons; }

private:
    CTokens m_tokens;
    const TMsgArg* m_pArgs;
    u32 m_nArgs;
    std::string m_key;
    std::string m_text, m_text2;
    TRect m_rcText{0, 0, -1, -1}, m_rcText2{0, 0, -1, -1};
    CFont* m_pFont = nullptr;
    u32 m_dwColour = 0, m_dwColour2 = 0;
    u32 m_nButtons = 0;
};

// A message window from a [Messages] value (at least 11 tokens), modal on
// the desktop; its button, or 0xFFFE when it could not be built (its own
// failure box has been shown). pKey names the entry in failure boxes.
u32 ShowCustomMessage(const char* pValue, const TMsgArg* pArgs, u32 nArgs, const char* pKey);
