// The ini dialog: a dialog built from a template file, with pages, radio
// groups, Tab focus movement, close buttons, border controls and a caption
// text, all chosen by the controls' identifiers:
//
//   0x10001-0x10015   border controls: the area is a border of hit code id - 0x10000
//   0x1007F           caption text: its text becomes the title of the dialog's own OS window
//   0x10080-0x100FF   close buttons: a click closes the dialog with id - 0x10080
//   0x02xxxx          radio buttons: ids differing only in the low byte are one group
//   top byte p != 0   page member: shown only while page p is shown
//
// A game dialog derives from it, calls Load with its template path, then
// InitControls, then fetches its controls by id.
//
// Only the game's library has the dialogs read from ini texts (uiinidlg_game.cpp).
#pragma once

#include "srclib/ui/uicontrol.h"
#include "srclib/ui/uitmpl.h"

inline constexpr u32 IDD_BORDER_FIRST = 0x10001;
inline constexpr u32 IDD_BORDER_LAST = 0x10015;
inline constexpr u32 IDD_CAPTION = 0x1007F;
inline constexpr u32 IDD_CLOSE_FIRST = 0x10080;
inline constexpr u32 IDD_CLOSE_LAST = 0x100FF;
inline constexpr u32 IDD_RADIO_MASK = 0xFF0000;
inline constexpr u32 IDD_RADIO = 0x20000;

class CUIIniDialog : public CUIDialog {
public:
    // Visible, with the empty rectangle, on no page.
    explicit CUIIniDialog(CWindow* parent);
    ~CUIIniDialog() override;

    uintptr_t HandleMessage(TMessage* msg) override;
    // Tab moves the focus among the TABSTOP children; the rest as a dialog.
    void OnKey(u32 code, u16 key, u16 ch) override;
    // Page 1, then the dialog's own set-up, then the caption text.
    ERR InitControls() override;
    i16 NcHitTest(const TPoint* pt, CCursor** cursor) override;

    // The objects of the context's dialog section with the library's kinds.
    virtual ERR LoadObjects(TTmplContext* ctx);
    // Reads the template: the dialog's own section (by default the file's
    // name without folder and extension), its Params section (by default
    // "<section> Params") and its objects. BADPARAMS for an empty path or a
    // missing section; the file's error; NOTFOUND for a missing or unknown
    // "Type"; else the last reader error.
    virtual ERR Load(const char* path, const char* section = nullptr, const char* params = nullptr);

    void ShowPage(u32 page);
    // Row 1 for the member, row 0 for the rest of its group.
    void SelectRadio(u32 id, u32 member);
    // The member number of the group's button that is on; -1 for none.
    i32 GetRadioValue(u32 groupId);
    // -1 without such a button.
    i32 GetButtonState(u32 id);
    u32 GetPage() const { return m_dwPage; }

protected:
    u32 m_dwPage = 0;

private:
    // The caption text's text becomes the title of the dialog's OS window.
    void TakeCaption(CWindow* window);
};
