/*
 * Shows a game world's variables as lines of a list, keeps their texts up to date and lets one
 * value at a time be edited. FillList makes the items and gives each the index of its variable in
 * dwUser1; ItemVar goes back from item to variable by it, so a sort can move items freely.
 * OnCommand takes the messages of the list, the field, the buttons and the refresh. The last click
 * is shared state: it decides when StartEdit runs and names the item EndEdit stores to, so it has
 * to follow its line through a sort.
 */
#include "tool/statedlg.h"

#include <new>
#include <string>

#include "game/vartext.h"
#include "game/world.h"
#include "script/values.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/scriptwnd.h"
#include "tool/toolstate.h"
#include "tool/toolwnd.h"

namespace {

constexpr i16 kItemWidth = 1000;
constexpr char kEllipsis[] = "...";

// The last click on a list item, whichever palette's list it was: a second
// click on the same item opens its edit.
CWindow* s_pClickList = nullptr;
// An index, not a pointer: a sort that moves the item leaves this behind unless SortList or
// OnSortButton brings it along.
u32 s_dwClickItem = LIST_NONE;

// Whole texts compared with only A to Z folded.
i16 CompareLines(const void* a, const void* b)
{
    // A missing text counts as empty. The tab after a name is compared too, and being lower than a
    // letter or digit it puts the name ab before abc whatever their values.
    const char* ta = static_cast<const TListItem*>(a)->pszText;
    const char* tb = static_cast<const TListItem*>(b)->pszText;
    return StrCmpI(ta ? ta : "", tb ? tb : "");
}

// The item's text becomes the line: in its own block when that is long
// enough, else in a new copy. False when no copy can be made (the old text
// stays).
bool SetItemText(TListItem* item, const char* line)
{
    const u32 length = StrLen(line);
    // The old text's length stands in for the block's size, which is not kept: after 12345 became
    // 7, the text 123 takes a new copy.
    if (item->pszText && length <= StrLen(item->pszText)) {
        MemCpy(item->pszText, line, length + 1);
        return true;
    }
    char* copy = UIStrDup(line);
    if (!copy)
        return false;
    if (item->pszText)
        g_pPtrPool->Free(item->pszText);
    item->pszText = copy;
    return true;
}

i16 FontHeight(CUISList* list) { return list->GetFont() ? list->GetFont()->GetHeight() : 0; }

// Draws at most the part of the text that fits into width pixels.
void DrawPart(CDC* dc, CFont* font, i32 x, i32 y, const char* text, i32 length, i32 width, u32 pixel)
{
    if (width <= 0 || length <= 0)
        return;
    const i32 fit = font->FitText(static_cast<i16>(width < 0x7FFF ? width : 0x7FFF), text, length);
    if (fit > 0)
        font->DrawGlyphs(dc, static_cast<i16>(x), static_cast<i16>(y), text, fit, &pixel, 1);
}

}  // namespace

void StateMeasureItem(CUISList* list, u32, TPoint* size)
{
    const TRect& r = list->Rect();
    size->x = static_cast<i16>(r.right - r.left + 1 - 4);
    size->y = FontHeight(list);
}

void StateDrawItem(CUISList* list, u32 index, CDC* dc, const TRect* cell)
{
    TListItem* item = list->GetItem(index);
    CFont* font = list->GetFont();
    if (!item || !item->pszText || !font)
        return;
    const u32 state = list->GetItemState(index);
    // The cell runs 1000 pixels wide; what is drawn stays inside the list.
    const i32 listWidth = list->Rect().right - list->Rect().left + 1;
    TRect clip;
    dc->GetClipRect(&clip);
    if (clip.right >= listWidth)
        clip.right = static_cast<i16>(listWidth - 1);
    if (clip.right < clip.left)
        return;
    dc->SetClipRect(&clip);
    if (list->GetBkPixel(state) != 0xFFFFFFFF) {
        TRect back{cell->left, cell->top, static_cast<i16>(listWidth - 1), cell->bottom};
        dc->FillRect(&back, list->GetBkPixel(state));
    }
    const u32 pixel = list->GetFontPixel(state);
    const i32 indent = list->GetTextOffs();
    // Centres the text: a cell from 10 to 29 and a font 12 high give 10 + (20 - 12) / 2 = 14.
    const i32 y = cell->top + (cell->bottom - cell->top + 1 - font->GetHeight()) / 2;
    const i32 right = listWidth - cell->left;  // the visible width from the item's left edge

    const char* text = item->pszText;
    const char* tab = StrChr(text, '\t');
    const i32 nameLength = tab ? static_cast<i32>(tab - text) : static_cast<i32>(StrLen(text));
    const i32 nameX = cell->left + STATEDLG_NAME_X + indent;
    if (font->GetTextWidth(text, nameLength) > STATEDLG_NAME_WIDTH) {
        // The dots have to fit into the name's width too: dots 9 pixels wide leave 147 - 9 = 138
        // for the name. When no letter fits, the dots start where the name would.
        const i32 room = STATEDLG_NAME_WIDTH - font->GetTextWidth(kEllipsis, -1);
        const i32 fit = room > 0 ? font->FitText(static_cast<i16>(room), text, nameLength) : 0;
        if (fit > 0)
            font->DrawGlyphs(dc, static_cast<i16>(nameX), static_cast<i16>(y), text, fit, &pixel, 1);
        const i32 dotsX = nameX + (fit > 0 ? font->GetTextWidth(text, fit) : 0);
        font->DrawGlyphs(dc, static_cast<i16>(dotsX), static_cast<i16>(y), kEllipsis, -1, &pixel, 1);
    } else {
        DrawPart(dc, font, nameX, y, text, nameLength, right - (nameX - cell->left), pixel);
    }
    if (tab) {
        const i32 valueX = cell->left + STATEDLG_VALUE_X + indent;
        DrawPart(dc, font, valueX, y, tab + 1, static_cast<i32>(StrLen(tab + 1)), right - (valueX - cell->left),
                 pixel);
    }
}

CStateDialog::CStateDialog(CWindow* parent, CGameWorld* world) : CUIIniDialog(parent), m_pWorld(world)
{
    Load(STATEDLG_TEMPLATE);
    // The template's image buttons take only the control styles; the sort
    // button must step its row on each click.
    ModifyChildStyle(STATEDLG_SORT, BTN_TOGGLE, 0, false);
    if (CUISList* list = GetList()) {
        list->SetItemSize(kItemWidth, FontHeight(list));
        list->SetItemRoutines(StateDrawItem, StateMeasureItem);
        // Matches the UIStrDup copies that FillList and SetItemText give to the items, and is set
        // before the first of them goes in.
        list->SetFreeItem(UIStrFree);
        FillList(list);
    }
    SetupToolWindow(this);
    InitControls();
    PostMessage(this, MSG_STATEREFRESH, 0, 0, STATEDLG_REFRESH_MS);
    RestoreDialogRect(this, DLGRECT_STATE);
}

CStateDialog::~CStateDialog()
{
    // The refresh would otherwise come due for a palette that is gone.
    if (CMsgHeap* queue = GetQueue())
        queue->CancelCode(reinterpret_cast<uintptr_t>(static_cast<CWindow*>(this)), MSG_STATEREFRESH);
    // These outlive the palette. Left set, they could make a first click in a later list at the
    // same address pass for a second one.
    if (s_pClickList && s_pClickList == FindChild(STATEDLG_LIST)) {
        s_pClickList = nullptr;
        s_dwClickItem = LIST_NONE;
    }
}

CUISList* CStateDialog::GetList() { return GetChild<CUISList>(STATEDLG_LIST); }

// Compares the pointers without following m_pWorld, which may already be deleted. On null FillList
// leaves the list empty and ItemVar finds nothing.
CGameWorld* CStateDialog::World() const { return m_pWorld && m_pWorld == g_pWorld ? m_pWorld : nullptr; }

GameVarRecord* CStateDialog::ItemVar(CUISList* list, u32 index) const
{
    CGameWorld* world = World();
    TListItem* item = list ? list->GetItem(index) : nullptr;
    if (!world || !item || item->dwUser1 >= world->GetVarCount())
        return nullptr;
    return &world->GetVars()[item->dwUser1];
}

ERR CStateDialog::FillList(CUISList* list)
{
    if (!list)
        list = GetList();
    if (!list)
        return ERR_UNKNOWN;
    list->RemoveItems(0, list->GetCount(), false);
    list->Select(LIST_NONE, false, false, false);
    if (CGameWorld* world = World()) {
        for (u32 i = 0; i < world->GetVarCount(); ++i) {
            // Variables without a text form get no line, so item and variable indexes drift apart:
            // if variable 1 has none, item 1 shows variable 2.
            const char* line = VarToText(&world->GetVars()[i], 1);
            if (!line)
                continue;
            char* text = UIStrDup(line);
            // Once inserted, the text belongs to the list; only a refused one is freed here. A
            // failure ends the filling, and the lines made so far stay.
            if (!text || list->InsertItem(text, nullptr, i, 0, LIST_NONE, false) != ERR_NOERR) {
                if (text)
                    g_pPtrPool->Free(text);
                break;
            }
        }
    }
    SortList(list);
    list->Layout(list->GetCount(), false);
    // From the top: a list laid out anew keeps its old first line.
    list->ScrollTo(0, false, true, true);
    return ERR_NOERR;
}

void CStateDialog::SortList(CUISList* list)
{
    if (!m_dwSorted)
        return;
    // The last click stays on its line, wherever the line goes.
    const bool follow = s_pClickList == list && s_dwClickItem != LIST_NONE && s_dwClickItem == list->GetSelected();
    list->SortItems(CompareLines, false);
    if (follow)
        s_dwClickItem = list->GetSelected();
}

void CStateDialog::Refresh()
{
    CUISList* list = GetList();
    if (!list)
        return;
    // Adds and removes no lines; one whose variable gives no text keeps its old one. The sort
    // comes afterwards because it compares the new texts.
    for (u32 i = 0; i < list->GetCount(); ++i) {
        const GameVarRecord* var = ItemVar(list, i);
        const char* line = var ? VarToText(var, 1) : nullptr;
        if (line)
            SetItemText(list->GetItem(i), line);
    }
    SortList(list);
    list->Invalidate(nullptr, false);
}

ERR CStateDialog::StartEdit(u32 index)
{
    CUISList* list = GetList();
    CUIText* field = GetChild<CUIText>(STATEDLG_EDIT);
    TListItem* item = list ? list->GetItem(index) : nullptr;
    const GameVarRecord* var = ItemVar(list, index);
    TRect rc;
    if (!field || !item || !item->pszText || !var || list->GetItemRect(index, &rc) != ERR_NOERR)
        return ERR_UNKNOWN;
    const char* tab = StrChr(item->pszText, '\t');
    if (!tab)
        return ERR_UNKNOWN;
    const char* value = tab + 1;
    // For this type the field holds 1 or 0 for the INVITEM_IN_INVENTORY bit instead of the line's
    // text, and 0 when there are no value bytes.
    if (var->wType == STYPE_TINVITEM) {
        const u8* p = GameVarValue(var, 8);
        value = p && (ReadU32LE(p) & INVITEM_IN_INVENTORY) ? "1" : "0";
    }
    // A value the field cannot hold whole would be stored cut.
    if (!field->GetBuffer() || StrLen(value) >= field->GetBufSize())
        return ERR_UNKNOWN;

    // The field ends at the list's edge because the item can run far past it. An item starting at
    // 10 puts the field at 160.
    rc.left = static_cast<i16>(rc.left + STATEDLG_EDIT_X);
    rc.right = list->Rect().right;
    field->SetText(value, false);
    field->SetRect(&rc, false, false);
    if (CWindow* frame = FindChild(STATEDLG_EDITFRAME)) {
        TRect around = rc;
        InflateRect(&around, 2, 2, 2, 2);
        frame->SetRect(&around, false, false);
        frame->ModifyStyle(WS_VISIBLE, 0, true);
    }
    const u32 number = var->wType == STYPE_INT ? TS_NUMBER : 0;
    // The field is shared by all types, so the last edit's flag has to go: STYPE_INT sets
    // TS_NUMBER and clears nothing, another type sets only WS_VISIBLE and clears TS_NUMBER.
    field->ModifyStyle(WS_VISIBLE | number, TS_NUMBER & ~number, true);
    field->SetSelection(0, field->TextLength(), true);
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(field);
    m_dwEditing = 1;
    return ERR_NOERR;
}

// Also runs with no edit open, as the Esc and blur messages call it unchecked; it then hides what
// is already hidden. The index matters only with store.
void CStateDialog::EndEdit(u32 index, int store)
{
    CUISList* list = GetList();
    CUIText* field = GetChild<CUIText>(STATEDLG_EDIT);
    if (store && field && field->GetBuffer()) {
        GameVarRecord* var = ItemVar(list, index);
        // The line is made from the variable, not from the typed text, so it shows what was
        // stored. Unless TextToVar returns 1 the line stays as it was.
        if (var && TextToVar(field->GetBuffer(), var) == 1)
            if (const char* line = VarToText(var, 1))
                SetItemText(list->GetItem(index), line);
    }
    if (field)
        field->ModifyStyle(0, WS_VISIBLE, true);
    if (CWindow* frame = FindChild(STATEDLG_EDITFRAME))
        frame->ModifyStyle(0, WS_VISIBLE, true);
    // The focus leaves the field only after the storing: a MSG_TEXTBLUR that this brings runs
    // EndEdit again with store 0.
    if (CDesktop* desktop = GetDesktop(); desktop && list)
        desktop->SetFocus(list);
    Invalidate(nullptr, false);
    m_dwEditing = 0;
}

void CStateDialog::OnSortButton(bool sorted)
{
    m_dwSorted = sorted ? 1 : 0;
    CUISList* list = GetList();
    if (!list)
        return;
    // A copy, because FillList removes the items and their texts.
    std::string selected;
    const bool hadSelection = list->GetItem(list->GetSelected()) && list->GetItem(list->GetSelected())->pszText;
    if (hadSelection)
        selected = list->GetItem(list->GetSelected())->pszText;
    // Taken before FillList clears the selection; for the same reason SortList cannot follow the
    // click during that fill.
    const bool follow = hadSelection && s_pClickList == list && s_dwClickItem == list->GetSelected();
    // Filled anew rather than just sorted, since this is what brings back the world's order when
    // sorting goes off.
    FillList(list);
    if (hadSelection) {
        for (u32 i = 0; i < list->GetCount(); ++i) {
            const char* text = list->GetItem(i)->pszText;
            // The indexes may have changed, so the line is found by its whole text; the first of
            // equal lines is taken.
            if (text && selected == text) {
                list->Select(i, true, false, true);
                list->EnsureVisible(i, false, true);
                if (follow)
                    s_dwClickItem = i;
                break;
            }
        }
    }
    Refresh();
}

void CStateDialog::OpenUserScript()
{
    // The editor places itself; the rectangle is the one the data tree
    // palette hands over too.
    const TRect rc{100, 100, 419, 299};
    if (auto* editor = new (std::nothrow) CScriptWindow(this, &rc))
        editor->SetUserScript(this);
}

uintptr_t CStateDialog::HandleMessage(TMessage* msg) { return OnCommand(msg); }

uintptr_t CStateDialog::OnCommand(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_LISTCLICK: {
        auto* sender = reinterpret_cast<CWindow*>(msg->dwSender);
        const u32 index = static_cast<u32>(msg->dwParam1);
        // Clicking item 3 twice opens its edit, and further clicks on it change nothing while that
        // is open. A click on item 5 then drops the edit and only remembers 5.
        if (sender == s_pClickList && index == s_dwClickItem) {
            if (!m_dwEditing && sender == GetList())
                StartEdit(index);
        } else {
            if (m_dwEditing)
                EndEdit(s_dwClickItem, 0);
            s_pClickList = sender;
            s_dwClickItem = index;
        }
        return 0;
    }
    case MSG_TEXTENTER:
        if (m_dwEditing)
            EndEdit(s_dwClickItem, 1);
        return 0;
    // The field was placed over the item's rectangle once and does not move with the list, so
    // scrolling ends the edit.
    case MSG_LISTSCROLLED:
        if (m_dwEditing)
            EndEdit(s_dwClickItem, 0);
        return 0;
    case MSG_TEXTESCAPE:
    case MSG_TEXTBLUR:
        EndEdit(s_dwClickItem, 0);
        return 0;
    case MSG_STATEREFRESH:
        // Posted whether or not an edit is open, so the refresh goes on after the edit ends.
        PostMessage(this, MSG_STATEREFRESH, 0, 0, STATEDLG_REFRESH_MS);
        // A sort during an edit could move the item away from under the field.
        if (!m_dwEditing)
            Refresh();
        return 0;
    case MSG_BUTTONCLICK:
        if (msg->dwParam1 == STATEDLG_SORT) {
            OnSortButton(msg->dwParam2 != 0);
            return 0;
        }
        if (msg->dwParam1 == STATEDLG_USERSCRIPT) {
            OpenUserScript();
            return 0;
        }
        break;
    default:
        break;
    }
    return CUIIniDialog::HandleMessage(msg);
}

void CStateDialog::SaveRect() { SaveDialogRect(this, DLGRECT_STATE); }

uintptr_t CStateDialog::Close(u32 result)
{
    // The place is read before the base class closes the window.
    SaveRect();
    return CUIIniDialog::Close(result);
}
