// The value-base name search: the find dialog starts a CVBNameFinder, and
// the tool command Find next (Ctrl+F) continues it, showing each hit in the
// data tree palette. The search lives in g_pNameFinder from the dialog's
// Find until Find next reports that the walk ended, the next Find replaces
// it, or the project it walks goes.
#pragma once

#include "game/valuebase.h"
#include "srclib/ui/uiinidlg.h"

inline constexpr char FINDDLG_TEMPLATE[] = "/Tool Interface/VBEdit/FindDlg.ini";

// Children of the find dialog.
inline constexpr u32 FINDDLG_TEXT = 0x5001;
inline constexpr u32 FINDDLG_CONTAINERS = 0x5002;
inline constexpr u32 FINDDLG_NAMES = 0x5003;
inline constexpr u32 FINDDLG_STRINGS = 0x5004;
inline constexpr u32 FINDDLG_FIND = 0x5011;
inline constexpr u32 FINDDLG_CANCEL = 0x5012;

// What a search looks at: names of containers, names of other values, the
// text of string values.
inline constexpr u16 FIND_CONTAINERS = 0x1;
inline constexpr u16 FIND_NAMES = 0x2;
inline constexpr u16 FIND_STRINGS = 0x4;
inline constexpr u16 FIND_ALL = FIND_CONTAINERS | FIND_NAMES | FIND_STRINGS;
// The longest text a search compares.
inline constexpr u32 FIND_TEXT_MAX = 63;

class CVBNameFinder : public CVBWalker {
public:
    // The text is cut to 63 characters.
    CVBNameFinder(CValueBase* pVB, const char* pszText, u16 wKinds);

    // Stops at a value whose name (or, for a string, whose text) equals the
    // searched text whole, ignoring the case of A to Z only.
    int Visit(CContainer* pContainer, const char* pszName, const TVBRecord* pRec) override;

    u16 GetKinds() const { return m_wKinds; }
    const char* GetText() const { return m_szText; }

private:
    u16 m_wKinds;
    char m_szText[FIND_TEXT_MAX + 1];
};

// The running search, null when none runs.
extern CVBNameFinder* g_pNameFinder;
// Ends the running search.
void DeleteNameFinder();

class CVBFindDialog : public CUIIniDialog {
public:
    // Nothing keeps a pointer to it: it lives until Find or Cancel closes it.
    explicit CVBFindDialog(CWindow* parent);

    uintptr_t HandleMessage(TMessage* msg) override;
    // Saves the place under "FindDialog", then closes.
    uintptr_t Close(u32 result) override;

    u16 GetKinds() const { return m_wKinds; }

private:
    void Find();

    u16 m_wKinds = FIND_ALL;
};

// The tool commands of the search and the script check; each does nothing
// without an open project.
void FindCommand();       // opens a find dialog
void FindNextCommand();   // the next hit, or the dialog when no search runs
void NextBadScriptCommand();
