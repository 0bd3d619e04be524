// The installer's screens: modal dialogs drawn from pictures whose places,
// buttons, fonts and colours come from their install.ini section. This
// module holds the screen base and the simple screens (Welcome, Exit,
// License, Readme) with the text panel of License and Readme.
#pragma once

#include <string>

#include "install/setupdlg.h"

class CFont;
class CEditCtl;

// Screen flags: the buttons a screen has, and whether it sets the picture
// behind all screens.
enum : u32 {
    SCR_BACK = 0x01,
    SCR_NEXT = 0x02,
    SCR_QUIT = 0x04,
    SCR_OK = 0x08,
    SCR_CANCEL = 0x10,
    SCR_RESUME = 0x20,
    SCR_EXIT = 0x40,
    SCR_DESKTOP = 0x80,
};
// Button ids.
inline constexpr u32 BTN_BACK = 9, BTN_NEXT = 4096, BTN_QUIT = 8, BTN_OK = 15, BTN_CANCEL = 10, BTN_RESUME = 273,
                     BTN_EXIT = 274;
// Screen results.
enum : u32 {
    SCREEN_NEXT = 1,
    SCREEN_CANCEL = 2,
    SCREEN_QUIT = 3,
    SCREEN_FAILED = 4,
    SCREEN_BACK = 5,
    SCREEN_OK = 6,
    SCREEN_EXIT = 7,
    SCREEN_RESUME = 8,
    SCREEN_NOSECTION = 42,
};

class CSetupScreen : public CSetupDialog {
public:
    CSetupScreen(CWindow* parent, CIniText* pIni, const char* pSection, u32 flags);
    ~CSetupScreen() override;

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    // 0, SCREEN_NOSECTION (the section has no keys), 28 or 4 (reported).
    virtual u32 Init();
    // Hides the screen, redraws the application, puts it behind its siblings.
    virtual void Close();
    // Shows the screen and runs it modally; its result.
    virtual u32 Run();

    const std::string& GetSection() const { return m_section; }
    u32 GetFlags() const { return m_dwFlags; }
    CFont* GetFont() const { return m_pFont; }
    u32 GetTextColour() const { return m_dwTextColour; }

protected:
    // What QUITBTN does: the Exit screen decides.
    virtual void OnQuit();
    // Brings the screen to the front and shows it.
    void Show();

    CIniText* m_pIni;
    std::string m_section;
    u32 m_dwFlags;
    CFont* m_pFont = nullptr;
    u32 m_dwTextColour;
    bool m_bMapColour = false;
};

class CWelcomeScreen : public CSetupScreen {
public:
    CWelcomeScreen(CWindow* parent, CIniText* pIni);
};

class CExitScreen : public CSetupScreen {
public:
    // Modal: its Init makes it the desktop's modal window.
    CExitScreen(CWindow* parent, CIniText* pIni);
};

// The text file of a License or Readme section in a read-only edit line
// with its two scroll bars, over the whole screen.
class CTextFileView : public CWindow {
public:
    CTextFileView(CWindow* parent, CIniText* pIni, const char* pSection);
    ~CTextFileView() override;
    // 0 or 4.
    u32 Init();
    // The panel lies over the whole screen but is only where its controls
    // are, so the screen's buttons beside them take their own clicks.
    bool HitTest(const TPoint& pt) override;
    CEditCtl* GetEdit() const { return m_pEdit; }
    const char* GetText() const { return m_text.c_str(); }

private:
    CIniText* m_pIni;
    std::string m_section;
    std::string m_text;
    CEditCtl* m_pEdit = nullptr;
};

// License and Readme: a screen with the text panel.
class CLicenseScreen : public CSetupScreen {
public:
    CLicenseScreen(CWindow* parent, CIniText* pIni);
    u32 Init() override;
    CTextFileView* GetView() const { return m_pView; }

protected:
    CLicenseScreen(CWindow* parent, CIniText* pIni, const char* pSection, u32 flags);
    CTextFileView* m_pView = nullptr;
};

class CReadmeScreen : public CLicenseScreen {
public:
    CReadmeScreen(CWindow* parent, CIniText* pIni);

protected:
    // QUITBTN ends the Readme at once.
    void OnQuit() override;
};
