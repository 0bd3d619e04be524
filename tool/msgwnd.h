// The log palette: the game's log lines in a text control, filtered by a
// category mask the user changes through a small menu.
//
// The palette takes the log buffer's text over when it opens, and gives its
// whole text back to a new buffer when it goes, so the lines outlive it (for
// the crash record and its next opening). Its filter is its own: every
// opening starts with all categories shown.
#pragma once

#include "srclib/ui/uiinidlg.h"

class CUIMenu;
class CUIText;

inline constexpr char MSGDLG_TEMPLATE[] = "/Tool Interface/MsgDlg/MsgDlg.ini";
inline constexpr u32 MSGDLG_TEXT = 0x3001;
inline constexpr u32 MSGDLG_FILTERBUTTON = 0x20001;
inline constexpr u32 MSGDLG_CLOSEBUTTON = 0x20100;

// The categories the filter menu offers, in its order, ended by a null text.
struct TLogCategory {
    const char* pszText;
    u32 dwBit;
};
extern const TLogCategory g_aLogCategories[];

// The filter menu while it is open.
extern CUIMenu* g_pLogFilterMenu;

class CMessageWindow : public CUIIniDialog {
public:
    // Loads the template, moves onto an OS window of its own at the place
    // saved under "LogPalette", and takes the log buffer's text.
    explicit CMessageWindow(CWindow* parent);
    // Hands the text back to a new log buffer.
    ~CMessageWindow() override;

    uintptr_t HandleMessage(TMessage* msg) override;
    // Saves the palette's place under "LogPalette", then closes.
    uintptr_t Close(u32 result) override;

    // Appends the formatted line (at most 255 characters: a longer one is
    // cut) when the filter shares a bit with the category. A full text
    // refuses it.
    void AddLine(u32 dwCategory, const char* pszFormat, ...) __attribute__((format(printf, 3, 4)));
    // Sets the filter and says so in a tool line.
    void SetFilter(u32 dwMask);
    u32 GetFilter() const { return m_dwFilter; }

    // The log text, null when the template has no text control.
    CUIText* GetText();

private:
    void OpenFilterMenu();
    // The menu answered: it goes, its objects back to the resource cache.
    void CloseFilterMenu();

    u32 m_dwFilter = 0xFFFFFFFF;
};
