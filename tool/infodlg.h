// The info palette: where the mouse is in the current view, the object
// selected in edit mode with its rectangle, and the current view's name,
// which the author may overwrite to go to another view.
//
// The game reports to it through the tool's hooks (installed by the tool,
// so the game names no tool class); every report does nothing while the
// palette is closed. A line longer than its field holds is cut to the field.
#pragma once

#include "srclib/gfx/rect.h"
#include "srclib/ui/uiinidlg.h"

inline constexpr char INFODLG_TEMPLATE[] = "/Tool Interface/InfoDlg/InfoDlg.ini";
inline constexpr u32 INFODLG_MOUSE = 0x3001;
inline constexpr u32 INFODLG_OBJECT = 0x3002;
inline constexpr u32 INFODLG_OBJRECT = 0x3003;
inline constexpr u32 INFODLG_VIEW = 0x3004;
inline constexpr u32 INFODLG_CLOSEBUTTON = 0x20100;
inline constexpr u32 INFODLG_NAME_SIZE = 128;

class CInfoDialog : public CUIIniDialog {
public:
    // Loads the template onto an OS window of its own (the palette keeps no
    // place between openings) and shows the running world's current view,
    // or "NONE".
    explicit CInfoDialog(CWindow* parent);
    ~CInfoDialog() override;

    uintptr_t HandleMessage(TMessage* msg) override;

    void ShowMousePos(const TPoint* p);
    // Null: "No selected object."
    void ShowSelectedObject(const char* name);
    void ShowObjectRect(const TRect* r);
    // Shown in the view field and kept, to be given back when a typed name
    // is refused.
    void ShowViewName(const char* name);
    const char* GetViewName() const { return m_szViewName; }

private:
    uintptr_t OnCommand(TMessage* msg);
    void SetLine(u32 id, const char* text);
    void RestoreViewName() { SetLine(INFODLG_VIEW, m_szViewName); }

    char m_szViewName[INFODLG_NAME_SIZE] = {};
};

// The game's reports, as the tool's hooks take them: nothing without the
// palette.
void InfoShowMousePos(const TPoint* p);
void InfoShowSelectedObject(const char* name);
void InfoShowObjectRect(const TRect* r);
void InfoShowViewName(const char* name);
