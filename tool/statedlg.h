// The game status palette: the running world's global variables that have
// a text form, one line of name and value each, refreshed every second,
// edited in place and optionally sorted; its button opens a script window
// for a script of the author's own.
//
// A first click selects a line, a second click on the same line opens the
// edit field over its value: Enter stores it, Esc, leaving the field,
// scrolling or a click elsewhere drops the edit. The refresh is a message
// the palette posts to itself; it goes with the palette. The palette shows
// the world it was made for and nothing once that is no longer the running
// world (the tool closes it with the world).
#pragma once

#include "srclib/ui/uiinidlg.h"

class CGameWorld;
struct GameVarRecord;
class CUISList;

inline constexpr char STATEDLG_TEMPLATE[] = "/Tool Interface/StateDlg/StateDlg.ini";
inline constexpr u32 STATEDLG_LIST = 0x4001;
inline constexpr u32 STATEDLG_EDIT = 0x5001;
inline constexpr u32 STATEDLG_EDITFRAME = 0x5002;
inline constexpr u32 STATEDLG_USERSCRIPT = 0x2002;
inline constexpr u32 STATEDLG_SORT = 0x5003;
inline constexpr u32 MSG_STATEREFRESH = 0x160004D2;
inline constexpr u32 STATEDLG_REFRESH_MS = 1000;

// The line's layout: the name from 2 pixels (cut with "..." past 147), the
// value from 152, the edit field from 150 (all from the item's left edge
// plus the list's indent for the texts).
inline constexpr i16 STATEDLG_NAME_X = 2;
inline constexpr i16 STATEDLG_NAME_WIDTH = 147;
inline constexpr i16 STATEDLG_VALUE_X = 152;
inline constexpr i16 STATEDLG_EDIT_X = 150;

class CStateDialog : public CUIIniDialog {
public:
    // Loads the template onto an OS window of its own at the place saved
    // under "StateDlg", fills the list unsorted and starts the refresh.
    CStateDialog(CWindow* parent, CGameWorld* world);
    ~CStateDialog() override;

    uintptr_t HandleMessage(TMessage* msg) override;
    // Saves the place under "StateDlg", then closes.
    uintptr_t Close(u32 result) override;

    // One line per variable with a text form, in the world's order, sorted
    // when sorting is on. ERR_UNKNOWN without the list (null: the palette's
    // own).
    ERR FillList(CUISList* list);
    // Every line's text made anew from its variable, sorted when sorting is
    // on.
    void Refresh();
    // The edit field over the value of the item. ERR_UNKNOWN for an item
    // that is not shown or has no value.
    ERR StartEdit(u32 index);
    // With store, the field's text given to the item's variable first.
    void EndEdit(u32 index, int store);
    void SaveRect();

    bool IsEditing() const { return m_dwEditing != 0; }
    bool IsSorted() const { return m_dwSorted != 0; }
    CUISList* GetList();

private:
    uintptr_t OnCommand(TMessage* msg);
    // The world while it is still the running one.
    CGameWorld* World() const;
    // The variable an item shows, null when it is gone.
    GameVarRecord* ItemVar(CUISList* list, u32 index) const;
    // Sorts when sorting is on; the last click keeps following its item.
    void SortList(CUISList* list);
    void OnSortButton(bool sorted);
    // A script window of its own for a script the author types and runs.
    void OpenUserScript();

    CGameWorld* m_pWorld;
    u32 m_dwEditing = 0;
    u32 m_dwSorted = 0;
};

// The free-item, measuring and drawing routines of the palette's list.
void StateMeasureItem(CUISList* list, u32 index, TPoint* size);
void StateDrawItem(CUISList* list, u32 index, CDC* dc, const TRect* cell);
