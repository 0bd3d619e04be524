/*
 * Shows a value base as a tree of sections beside a list of the chosen section's fields, and lets
 * both be changed in place. Choosing a tree node swaps the container held in m_pCurrent and
 * refills the list; a node's children are read when it first opens. Clicks, keys and menu choices
 * mostly come back as posted messages, which lead to BeginEdit and later EndEdit, with one text
 * field laid over the row. The row's id ties it to its record, and m_nActiveItem, m_pActiveControl
 * and m_dwEditMode say what the next action applies to.
 */
#include "tool/vbedit.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/project.h"
#include "game/valuebase.h"
#include "platform/window.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/core/handlepool.h"
#include "srclib/gfx/resload.h"
#include "srclib/core/sysmain.h"
#include "srclib/win/winterm.h"
#include "srclib/ui/uimenu.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uitreebox.h"
#include "tool/toolwnd.h"

IMPLEMENT_CLASS(CValueBaseWindow, CUIDialog)

CUIMenu* g_pNewFieldMenu = nullptr;
// Set while a message box of the editor is up and until MSG_VB_BOXDONE arrives afterwards.
// HandleMessage then lets a blur or a scroll of the list pass without ending the edit, so a
// refused value stays in its field.
u32 g_bVBBoxOpen = 0;

namespace {

constexpr char kFramePath[] = "/Tool Interface/Shared/frame.bmp";
constexpr char kFontPath[] = "/Tool Interface/Shared/arial10.fnt";
constexpr i16 kMenuSize = 101;
constexpr i16 kMenuBorder = 3;
constexpr i16 kTreeIndent = 12;
constexpr i16 kItemWidth = 1000;
// The name column: names past 97 pixels are cut; values start 102 pixels
// right of the text margin; a click left of 100 pixels renames.
constexpr i32 kNameCut = 97;
// Width of the background behind a cut name, and the offset of the rename field's right edge from
// the row's left.
constexpr i32 kNameBack = 99;
constexpr i32 kValueColumn = 102;
constexpr i32 kRenameZone = 100;
constexpr i32 kValueEditLeft = 104;
// The box flag stays up this much longer than the box itself, so that a blur still on its way when
// the box closes does not throw the edit away.
constexpr u32 kBoxDelay = 50;
constexpr u32 kEditDelay = 50;
constexpr char kDuplicateName[] = "A section or field with this name already exists. Try a different name.";

// One kind of field the palette can make: the button that asks for it, the name MakeUniqueName
// starts from, the record type and the payload size in bytes. NewField looks the button up here,
// so a new kind needs an entry before its button does anything.
struct TNewField {
    u32 dwButton;
    const char* pszBase;
    u16 wType;
    u16 wPayload;
};
constexpr TNewField kNewFields[] = {
    {VBEDIT_NEWSTRING, "New String", VBT_STRING, 1}, {VBEDIT_NEWLONG, "New Long", VBT_LONG, 4},
    {VBEDIT_NEWPOINT, "New Point", VBT_POINT, 4},    {VBEDIT_NEWRECT, "New Rect", VBT_RECT, 8},
    {VBEDIT_NEWSCRIPT, "New Script", VBT_SCRIPT, 8},
};

// A letter that works like a button when no edit is open. OnKey folds a to z to upper case before
// comparing, so the letters here must be capitals.
struct TKeyButton {
    char ch;
    u32 dwButton;
};
constexpr TKeyButton kKeyButtons[] = {
    {'S', VBEDIT_NEWSECTION}, {'T', VBEDIT_NEWSTRING}, {'I', VBEDIT_NEWLONG},
    {'R', VBEDIT_NEWRECT},    {'C', VBEDIT_NEWSCRIPT},
};

struct TMenuChoice {
    const char* pszText;
    u32 dwButton;
};
// The commands are the button ids themselves: a choice from this menu is posted as a click of that
// button and takes the same way through OnButton.
constexpr TMenuChoice kKindMenu[] = {
    {"Int", VBEDIT_NEWLONG}, {"Text", VBEDIT_NEWSTRING}, {"Point", VBEDIT_NEWPOINT},
    {"Rect", VBEDIT_NEWRECT}, {"Script", VBEDIT_NEWSCRIPT},
};

// Gets a resource from the cache, or null without a cache or when loading fails. Each pointer
// obtained here has to go back through Release with the same type.
void* Lock(u32 dwType, const char* pszPath)
{
    void* p = nullptr;
    if (!g_pRLCache || g_pRLCache->Load(dwType, pszPath, &p, -1) != ERR_NOERR)
        return nullptr;
    return p;
}

// Null is accepted, so a failure path can hand over whatever it got. Unload receives the address
// of the parameter, which leaves the caller's own pointer unchanged.
void Release(u32 dwType, void* p)
{
    if (p && g_pRLCache)
        g_pRLCache->Unload(dwType, &p);
}

// Both flags count: a node with neither has no sections below it and is not open, and one with
// TN_COLLAPSED set is closed whatever the other says.
bool IsOpen(const TTreeNode* node) { return node && (node->dwFlags & (TN_EXPANDED | TN_COLLAPSED)) == TN_EXPANDED; }

// The node and everything below it; its siblings stay.
void FreeSubtree(TTreeNode* node)
{
    if (!node)
        return;
    for (TTreeNode* c = node->pFirstChild; c;) {
        // The sibling is read first, because FreeSubtree deletes the node that holds the link.
        TTreeNode* next = c->pNext;
        FreeSubtree(c);
        c = next;
    }
    // The label comes from UIStrDup and goes back to the pointer pool, while the node was made
    // with new; the two must not be mixed up.
    g_pPtrPool->Free(node->pText);
    delete node;
}

void FreeChildren(TTreeNode* node)
{
    for (TTreeNode* c = node->pFirstChild; c;) {
        TTreeNode* next = c->pNext;
        FreeSubtree(c);
        c = next;
    }
    // Clearing the link also makes the branch readable again: OnTreeExpand does nothing for a node
    // that still has children.
    node->pFirstChild = nullptr;
}

// The handle is what tree nodes carry in dwUserData, so this is how the section shown is matched
// with its node. Zero stands for no container, or one that is not of a value base.
u32 HandleOf(CContainer* c)
{
    CVBContainer* vbc = KindCast<CVBContainer>(c);
    return vbc ? vbc->GetHandle() : 0;
}

CValueBase* ValueBaseOf(CContainer* c)
{
    CVBContainer* vbc = KindCast<CVBContainer>(c);
    return vbc ? vbc->GetValueBase() : nullptr;
}

// The first 32 payload bits, as far as the payload goes.
u32 FirstWord(const TVBRecord* rec)
{
    // Zeroed first, so a short payload leaves the upper bytes zero: the two bytes 34 12 give
    // 0x1234.
    u8 w[4] = {};
    std::memcpy(w, rec->Payload(), rec->PayloadSize() < 4 ? rec->PayloadSize() : 4);
    return ReadU32LE(w);
}

bool HasContainerValue(CContainer* c)
{
    TVBRecord* r = nullptr;
    u32 id;
    while (c->Next(&r, &id) == ERR_NOERR)
        if (r->Type() == VBT_CONTAINER)
            return true;
    return false;
}

// A row's text: name, tab, value text, cut to what a row shows.
char* RowText(const char* pszName, const char* pszValue)
{
    // snprintf cuts and still terminates, so a long value cannot run over. The tab is the boundary
    // at which RowName and DrawFieldItem split the row again, and the copy returned belongs to the
    // list item that receives it.
    char text[VBEDIT_ITEM_MAX + 1];
    std::snprintf(text, sizeof text, "%s\t%s", pszName, pszValue);
    return UIStrDup(text);
}

// The name of a row (the text before the tab).
std::string RowName(const TListItem* item)
{
    if (!item || !item->pszText)
        return {};
    const char* tab = std::strchr(item->pszText, '\t');
    return tab ? std::string(item->pszText, static_cast<size_t>(tab - item->pszText)) : std::string(item->pszText);
}

// Takes over the new text and frees the old one. The new text must therefore be a block of its
// own, finished before the call; a caller that still needs the old name takes it with RowName
// first, which returns a copy.
void SetRowText(TListItem* item, char* text)
{
    g_pPtrPool->Free(item->pszText);
    item->pszText = text;
}

}  // namespace

// ---- Rows -------------------------------------------------------------------------

void FreeFieldItem(CUISList*, TListItem* item)
{
    g_pPtrPool->Free(item->pszText);
    item->pszText = nullptr;
}

// The height is the font's height plus its line gap, as the constructor computes it for
// SetItemSize, though without a font it is 0 here and 12 there.
void MeasureFieldItem(CUISList* list, u32, TPoint* size)
{
    const TRect& r = list->Rect();
    CFont* font = list->GetFont();
    size->x = static_cast<i16>(r.right - r.left - 4);
    size->y = static_cast<i16>(font ? font->GetHeight() + font->GetHeader().nLineGap : 0);
}

// Draws the name in the colours of the row's state and the value in the plain ones, so that a
// chosen row is highlighted on its name alone.
void DrawFieldItem(CUISList* list, u32 index, CDC* dc, const TRect* cell)
{
    TListItem* item = list->GetItem(index);
    CFont* font = list->GetFont();
    if (!item || !item->pszText || !font)
        return;
    const u32 state = list->GetItemState(index);
    const i32 height = cell->bottom - cell->top + 1;
    i32 left = cell->left;
    if ((list->Style() & LS_ICONONLY) && item->pIcon) {
        CBitmap* icon = item->pIcon;
        // The icon bitmap holds two pictures side by side, the plain one on the left and the
        // chosen one on the right. A bitmap 32 pixels wide gives two of 16, and a chosen row
        // copies from x = 16.
        const i16 w = static_cast<i16>(icon->GetWidth() / 2);
        const i16 h = icon->GetHeight();
        const i16 from = (item->wFlags & LIF_SELECTED) ? w : 0;
        dc->DrawBitmap(icon, static_cast<i16>(left + list->GetIconOffs()), static_cast<i16>(cell->top + (height - h) / 2),
                       w, h, from, 0, NO_TRANSPARENT, TColorMap::None());
        left += list->GetIconOffs() + w;
    }
    const i32 x = left + list->GetTextOffs();
    const i32 y = cell->top + (height - font->GetHeight()) / 2;
    const char* text = item->pszText;
    const char* tab = std::strchr(text, '\t');
    i32 nameLen = tab ? static_cast<i32>(tab - text) : static_cast<i32>(std::strlen(text));
    i32 nameWidth = font->GetTextWidth(text, nameLen);
    const bool cut = nameWidth > kNameCut;
    i32 dotsWidth = 0;
    // The dots count towards the limit: if they are 9 pixels wide, the name is fitted into 97 - 9
    // = 88. It is measured again afterwards because the dots are drawn right behind the letters
    // that remain.
    if (cut) {
        dotsWidth = font->GetTextWidth("...", 3);
        nameLen = font->FitText(static_cast<i16>(kNameCut - dotsWidth), text, nameLen);
        nameWidth = font->GetTextWidth(text, nameLen);
    }
    const u32 back = list->GetBkPixel(state);
    // The value 0xFFFFFFFF stands for no background. Otherwise the fill follows the name with 2
    // pixels of margin where the text starts: a name 40 pixels wide is backed from x to x + 44, a
    // cut one from x to x + 99.
    if (back != 0xFFFFFFFF) {
        TRect r{static_cast<i16>(x), static_cast<i16>(cell->top),
                static_cast<i16>(cut ? x + kNameBack : x + nameWidth + 4), static_cast<i16>(cell->bottom)};
        dc->FillRect(&r, back);
    }
    const u32 ink = list->GetFontPixel(state);
    if (cut)
        font->DrawGlyphs(dc, static_cast<i16>(x + 2 + nameWidth), static_cast<i16>(y), "...", 3, &ink, 1);
    font->DrawGlyphs(dc, static_cast<i16>(x + 2), static_cast<i16>(y), text, nameLen, &ink, 1);
    if (tab) {
        // State 0 is the colour of a row that is not chosen; the value has no highlight behind it
        // and keeps that colour.
        const u32 plain = list->GetFontPixel(0);
        font->DrawGlyphs(dc, static_cast<i16>(x + kValueColumn), static_cast<i16>(y), tab + 1, -1, &plain, 1);
    }
}

// Refills the list from the container and answers whether a section was among its values, which
// OnTreeSelect needs for the node's flags. A null container leaves the list empty. The old items
// are freed here, so no TListItem pointer may be used across this call.
bool FillFieldList(CUISList* list, CContainer* pContainer)
{
    list->RemoveItems(0, list->GetCount(), false);
    bool containers = false;
    CValueBase* vb = ValueBaseOf(pContainer);
    if (pContainer && vb) {
        TVBRecord* r = nullptr;
        u32 id;
        while (pContainer->Next(&r, &id) == ERR_NOERR) {
            char name[128];
            LookupVBName(vb->GetNames(), id, name);
            // The id stored with the row is how edits, deletion and ShowFields find the record
            // again; the name in the text is for display and for renaming.
            if (list->InsertItem(RowText(name, FormatVBValue(vb, r)), nullptr, id, FirstWord(r), LIST_NONE, false) !=
                ERR_NOERR)
                break;
            containers = containers || r->Type() == VBT_CONTAINER;
        }
    }
    list->SetFocusItem(LIST_NONE, false, false);
    list->Select(LIST_NONE, false, false, false);
    list->SetRolloverItem(LIST_NONE, false, false);
    list->Layout(list->GetCount(), false);
    list->ScrollTo(0, false, true, true);
    list->Invalidate(nullptr, false);
    return containers;
}

// ---- Tree -------------------------------------------------------------------------

void BuildNodePath(TTreeNode* node, char* pszOut, int size)
{
    // Works from the root down by calling itself for the parent first and then adding its own
    // label. The root's label is left out: a node B under A under the root gives "/A/B", and the
    // root itself gives an empty string.
    if (size <= 0)
        return;
    pszOut[0] = 0;
    if (!node || !node->pParent)
        return;
    BuildNodePath(node->pParent, pszOut, size);
    const size_t have = std::strlen(pszOut);
    const char* label = node->pText ? node->pText : "";
    // The terminator is counted in need. Adding B to "/A" takes 2 + 2 + 1 = 5 bytes, so a buffer
    // of 5 just holds "/A/B". A parent that came back empty although it is not the root did not
    // fit, and that failure is passed on downwards.
    const size_t need = std::strlen(label) + 1;
    // The whole path or nothing: a cut path would name another section.
    if ((node->pParent->pParent && !have) || have + need + 1 > static_cast<size_t>(size)) {
        pszOut[0] = 0;
        return;
    }
    pszOut[have] = '/';
    std::memcpy(pszOut + have + 1, label, need);
}

// The tree has to let go of the node before its memory is freed. Without a tree only the memory is
// dealt with, so the caller must then have unlinked the node itself.
void DeleteTreeNode(CUITree* tree, TTreeNode* node)
{
    if (!node)
        return;
    if (tree)
        tree->RemoveNode(node);
    FreeSubtree(node);
}

int ShowEditorBox(CWindow* palette, const char* pszCaption, const char* pszText, u32 style)
{
    // Set before the box opens, since the box takes the focus from the field and messages are
    // handled while it is up. The flag is cleared by a posted message, not here, so it outlives
    // this call.
    g_bVBBoxOpen = 1;
    const int answer = SysMessageBox(pszCaption, pszText, style);
    if (palette)
        palette->PostMessage(palette, MSG_VB_BOXDONE, 0, 0, kBoxDelay);
    return answer;
}

// ---- The palette ------------------------------------------------------------------

CValueBaseWindow::CValueBaseWindow(CWindow* parent, CValueBase* pVB) : CUIIniDialog(parent), m_pVB(pVB)
{
    // The template creates the tree, the list and the edit field, so it is loaded before GetTree,
    // GetList or GetEdit can find them.
    Load(VBEDIT_TEMPLATE);
    const u32 hRoot = m_pVB ? m_pVB->GetRootContainer() : 0;
    if (m_pVB)
        m_pCurrent = m_pVB->GetContainer(hRoot);
    // The root node is a member and not allocated, but its label is. It starts as collapsed so
    // that Expand below has something to open, which reads the first level of sections through
    // OnTreeExpand.
    m_Root.dwFlags = TN_COLLAPSED;
    m_Root.dwUserData = hRoot;
    m_Root.pText = UIStrDup("Root");
    CCommonTreeBox* tree = GetTree();
    CUISList* list = GetList();
    CFont* font = tree ? tree->GetFont() : nullptr;
    const i16 line = static_cast<i16>(font ? font->GetHeight() + font->GetHeader().nLineGap : 12);
    if (tree && tree->Setup(font, &m_Root, tree->GetNodeIcon(), tree->GetIconTransparent(), line, kTreeIndent, 2, 0,
                            nullptr, nullptr, 0) == ERR_NOERR) {
        tree->Expand(&m_Root, false, false);
        tree->Select(&m_Root);
    }
    if (list) {
        list->SetItemSize(kItemWidth, line);
        list->SetItemRoutines(DrawFieldItem, MeasureFieldItem);
        list->SetFreeItem(FreeFieldItem);
        ShowFields();
    }
    // The order matters: RestoreDialogRect has an effect only on a palette that already has its
    // own OS window, which SetupToolWindow makes.
    SetupToolWindow(this);
    InitControls();
    RestoreDialogRect(this, DLGRECT_VBEDIT);
}

CValueBaseWindow::~CValueBaseWindow()
{
    // The editor holds its script's container itself and stays open; it
    // must not clear a field of a palette that is gone.
    if (m_pScriptWindow)
        m_pScriptWindow->m_ppSelf = nullptr;
    m_pScriptWindow = nullptr;
    // The menu pointer is global, so the parent is checked before closing; a menu that another
    // palette opened is left to that palette.
    if (g_pNewFieldMenu && g_pNewFieldMenu->GetParent() == this)
        CloseMenu(false);
    if (m_pCurrent && m_pVB)
        m_pVB->ReleaseContainer(m_pCurrent);
    m_pCurrent = nullptr;
    // The tree lets go of its nodes before they are freed.
    if (CCommonTreeBox* tree = GetTree())
        tree->RemoveNode(&m_Root);
    // FreeChildren and not FreeSubtree, because the root node is part of this object and must not
    // be deleted. Its label is freed separately.
    FreeChildren(&m_Root);
    g_pPtrPool->Free(m_Root.pText);
    m_Root.pText = nullptr;
}

CCommonTreeBox* CValueBaseWindow::GetTree() { return GetChild<CCommonTreeBox>(VBEDIT_TREE); }
CUISList* CValueBaseWindow::GetList() { return GetChild<CUISList>(VBEDIT_LIST); }
CUIText* CValueBaseWindow::GetEdit() { return GetChild<CUIText>(VBEDIT_EDIT); }

uintptr_t CValueBaseWindow::Close(u32 result)
{
    // The place is read before the base class closes the palette, while the OS window is still
    // there.
    SaveDialogRect(this, DLGRECT_VBEDIT);
    return CUIIniDialog::Close(result);
}

// The node starts without links or flags; the caller puts it into the tree and sets TN_COLLAPSED
// where there are sections below. It keeps the container's handle as a number and holds no
// reference on the container. Null when memory is short.
TTreeNode* CValueBaseWindow::NewNode(u32 hContainer, const char* pszLabel)
{
    auto* node = new (std::nothrow) TTreeNode{};
    if (!node)
        return nullptr;
    node->dwUserData = hContainer;
    node->pText = UIStrDup(pszLabel);
    return node;
}

// Searches depth first and only among nodes already read from the value base. A section referenced
// from two places has one handle, and the first node found with it is returned.
TTreeNode* CValueBaseWindow::FindNode(TTreeNode* from, u32 hContainer)
{
    if (!from)
        return nullptr;
    if (from->dwUserData == hContainer)
        return from;
    for (TTreeNode* c = from->pFirstChild; c; c = c->pNext)
        if (TTreeNode* n = FindNode(c, hContainer))
            return n;
    return nullptr;
}

void CValueBaseWindow::OnTreeSelect(TTreeNode* node)
{
    CUISList* list = GetList();
    if (!node || !m_pVB || !list)
        return;
    if (m_dwEditMode && m_pCurrent && HandleOf(m_pCurrent) != static_cast<u32>(node->dwUserData)) {
        // Another section is to show (a search found it) while the author
        // types into a row of this one: what was typed is stored as Enter
        // stores it. A value refused keeps its section shown and the edit
        // open, and the tree goes back to that section.
        EndEdit(true);
        if (m_dwEditMode) {
            // The field a search wanted lies in the section that is not going to be shown, so it
            // is dropped; otherwise EditScript would look for it here. Selecting the old node
            // leads back into this method, but its handle then equals the current one and the edit
            // is not ended again.
            m_szPendingField[0] = 0;
            CCommonTreeBox* tree = GetTree();
            if (TTreeNode* back = tree ? FindNode(&m_Root, HandleOf(m_pCurrent)) : nullptr)
                tree->Select(back);
            return;
        }
    }
    // The new container is obtained before the old one is released: on failure the old section
    // stays shown, and choosing the same section again does not let go of it in between.
    CContainer* c = m_pVB->GetContainer(static_cast<u32>(node->dwUserData));
    if (!c)
        return;
    if (m_pCurrent)
        m_pVB->ReleaseContainer(m_pCurrent);
    m_pCurrent = c;
    // The node's flags are brought in line with the contents just read. With sections inside, a
    // node that is not open is marked as one that can be opened; without them both flags go.
    if (ShowFields()) {
        if (!IsOpen(node))
            node->dwFlags |= TN_COLLAPSED;
    } else {
        node->dwFlags &= ~(TN_EXPANDED | TN_COLLAPSED);
    }
    if (CCommonTreeBox* tree = GetTree())
        tree->Invalidate(nullptr, false);
    // Finishes a jump begun by SelectPath, now that the list holds the fields of the right
    // section. Without a pending field name it does nothing.
    EditScript(list);
}

// Reads the sections below a node when it opens for the first time. A node that has children is
// left alone, so whoever changes the contents must add the node by hand, as ShowNewSection does,
// or free the children first, as Refresh does.
void CValueBaseWindow::OnTreeExpand(TTreeNode* node)
{
    if (!node || node->pFirstChild || !m_pVB)
        return;
    CContainer* c = m_pVB->GetContainer(static_cast<u32>(node->dwUserData));
    if (!c)
        return;
    // Points at the slot the next child goes into, first the parent's pFirstChild and then the
    // last child's pNext, so the children keep the container's order without a search for the end.
    TTreeNode** link = &node->pFirstChild;
    TVBRecord* r = nullptr;
    u32 id;
    while (c->Next(&r, &id) == ERR_NOERR) {
        if (r->Type() != VBT_CONTAINER)
            continue;
        char label[128];
        LookupVBName(m_pVB->GetNames(), id, label);
        TTreeNode* child = NewNode(r->Handle(), label);
        if (!child)
            break;
        child->pParent = node;
        *link = child;
        link = &child->pNext;
        // The child's container is opened for a moment just to learn whether it has sections
        // itself; its own nodes are made when it is opened in its turn.
        if (CContainer* sub = m_pVB->GetContainer(r->Handle())) {
            if (HasContainerValue(sub))
                child->dwFlags |= TN_COLLAPSED;
            m_pVB->ReleaseContainer(sub);
        }
    }
    m_pVB->ReleaseContainer(c);
}

bool CValueBaseWindow::ShowFields()
{
    // A row chosen in the list before would be taken as chosen in the new
    // one: a click on the row at its place would start an edit instead of
    // choosing the row, and an edit still open would end on that row.
    CUISList* list = GetList();
    // The id is copied out before FillFieldList frees the items. From then on the pointer may be
    // tested for null, as the loop below does, but not followed.
    const TListItem* edited = m_dwEditMode && list && m_nActiveItem >= 0 ? list->GetItem(m_nActiveItem) : nullptr;
    const u32 editedId = edited ? static_cast<u32>(edited->dwUser1) : 0;
    m_nActiveItem = -1;
    m_nClickEditItem = -1;
    const bool containers = list && FillFieldList(list, m_pCurrent);
    if (m_dwEditMode && list) {
        // An edit open meanwhile (a script of the section stored, the
        // section imported) stays open on its value's row, found again by
        // the value's name: what the author typed is kept.
        u32 row = LIST_NONE;
        for (u32 i = 0; edited && i < list->GetCount() && row == LIST_NONE; ++i)
            if (static_cast<u32>(list->GetItem(i)->dwUser1) == editedId)
                row = i;
        if (row == LIST_NONE) {
            // The value is gone with the section's old contents.
            HideEdit();
            // The mode is cleared before the focus moves. The field's blur would otherwise call
            // EndEdit for an edit whose row no longer exists.
            m_dwEditMode = VBEDIT_NOEDIT;
            ListTakesFocus();
        } else {
            m_nActiveItem = static_cast<i32>(row);
            m_pActiveControl = list;
            list->Select(row, true, false, true);
            list->SetFocusItem(row, false, true);
            list->EnsureVisible(row, false, true);
            PlaceEdit(row, m_dwEditMode);
        }
    }
    return containers;
}

// Reads the section shown and its branch of the tree anew, after the value base was changed from
// elsewhere.
void CValueBaseWindow::Refresh()
{
    ShowFields();
    CCommonTreeBox* tree = GetTree();
    TTreeNode* node = tree ? tree->GetSelected() : nullptr;
    if (!node)
        return;
    if (IsOpen(node))
        tree->Collapse(node, false, false);
    // The old nodes go and the node is marked collapsed, since Expand reads children only for a
    // node that has none and is closed. If nothing comes back, both flags are removed and the node
    // can no longer be opened.
    FreeChildren(node);
    node->dwFlags = (node->dwFlags & ~TN_EXPANDED) | TN_COLLAPSED;
    tree->Expand(node, false, false);
    if (!node->pFirstChild)
        node->dwFlags &= ~(TN_EXPANDED | TN_COLLAPSED);
    tree->Invalidate(nullptr, false);
}

// Takes a path such as "/A/B/Field": the sections A and B are followed in the tree, and Field is
// kept in m_szPendingField until the list shows B. "/Field" names a value of the root. ERR_NOERR
// means that the section was found; the field itself is looked for later, in EditScript. A reason
// passed along is shown in the script editor.
ERR CValueBaseWindow::SelectPath(const char* pszPath, const char* pszWhy)
{
    CCommonTreeBox* tree = GetTree();
    if (!pszPath || *pszPath != '/' || !tree)
        return NOTFOUND;
    const char* last = std::strrchr(pszPath, '/');
    std::snprintf(m_szPendingField, sizeof m_szPendingField, "%s", last + 1);
    m_pendingWhy = pszWhy ? pszWhy : "";
    TTreeNode* node = &m_Root;
    // The last slash ends the sections: each round takes the text up to the next slash and looks
    // for a child with exactly that label, length included. A closed node is opened first, because
    // its children may not have been read yet.
    for (const char* p = pszPath + 1; p < last;) {
        const char* end = std::strchr(p, '/');
        const size_t n = static_cast<size_t>(end - p);
        if (node->dwFlags & TN_COLLAPSED)
            tree->Expand(node, false, true);
        TTreeNode* c = node->pFirstChild;
        while (c && !(c->pText && std::strlen(c->pText) == n && std::memcmp(c->pText, p, n) == 0))
            c = c->pNext;
        if (!c)
            return NOTFOUND;
        node = c;
        p = end + 1;
    }
    // Another node brings the field up through OnTreeSelect. When the section is chosen already
    // there is no change of selection to wait for, and a message posted to the palette does it
    // instead.
    if (node != tree->GetSelected()) {
        tree->Select(node);
        tree->ScrollToNode(node, 0, true);
    } else {
        PostMessage(this, MSG_VB_SELECTPENDING, 0, 0, 0);
    }
    return ERR_NOERR;
}

void CValueBaseWindow::GetSelectedPath(char* pszOut, u32 dwSize)
{
    if (!dwSize)
        return;
    CCommonTreeBox* tree = GetTree();
    TTreeNode* node = tree ? tree->GetSelected() : nullptr;
    BuildNodePath(node, pszOut, static_cast<int>(dwSize));
    CUISList* list = GetList();
    const u32 sel = list ? list->GetSelected() : LIST_NONE;
    // A field behind a section path that did not fit would name a field of
    // the root.
    const bool sectionLost = !pszOut[0] && node && node->pParent;
    if (TListItem* item = list && !sectionLost ? list->GetItem(sel) : nullptr) {
        const std::string name = RowName(item);
        const size_t have = std::strlen(pszOut);
        // There must be room for the slash, one character and the terminator. With 8 bytes and
        // "/A" in place, room is 8 - 2 - 2 = 4: the slash, four characters of the name and the
        // terminator fill the buffer exactly.
        if (have + 2 < dwSize) {
            pszOut[have] = '/';
            const size_t room = dwSize - have - 2;
            const size_t n = name.size() < room ? name.size() : room;
            std::memcpy(pszOut + have + 1, name.data(), n);
            pszOut[have + 1 + n] = 0;
        }
    }
    if (!pszOut[0] && dwSize >= 2)
        std::strcpy(pszOut, "/");
}

// Chooses the field that SelectPath left pending and, if it is a script, opens it. ERR_NOERR also
// when nothing is pending; NOTFOUND when the section has no such field, with the pending name left
// as it was.
ERR CValueBaseWindow::EditScript(CUISList* list)
{
    if (!m_szPendingField[0] || !list)
        return ERR_NOERR;
    u32 i = 0;
    while (i < list->GetCount() && RowName(list->GetItem(i)) != m_szPendingField)
        ++i;
    if (i >= list->GetCount())
        return NOTFOUND;
    list->Select(LIST_NONE, false, false, false);
    list->Select(i, true, true, true);
    list->EnsureVisible(i, false, true);
    if (m_pCurrent && m_pCurrent->FindByName(m_szPendingField, VBT_SCRIPT)) {
        // The reason is moved to a local first, because opening the editor can ask the author
        // about unstored text and messages may run meanwhile. It is shown only if the editor then
        // really has this script, since the author may have kept the other one.
        const std::string why = std::move(m_pendingWhy);
        OpenScriptEditor(m_szPendingField);
        CScriptWindow* editor = GetScriptWindow();
        if (!why.empty() && editor && editor->Shows(m_pCurrent, m_szPendingField))
            editor->ShowProblem(why.c_str());
    }
    m_szPendingField[0] = 0;
    m_pendingWhy.clear();
    return ERR_NOERR;
}

// Shows a script of the current section in the palette's one editor window, which is created on
// first use and then reused for other scripts.
void CValueBaseWindow::OpenScriptEditor(const char* pszName)
{
    if (!m_pCurrent || !GetDesktop())
        return;
    if (!m_pScriptWindow) {
        m_pScriptWindow = new (std::nothrow) CScriptWindow(GetDesktop(), nullptr);
        if (!m_pScriptWindow)
            return;
        // Gives the editor the address of the palette's pointer, so that the pointer can be
        // cleared when the editor goes. The destructor cuts this link from the other side.
        m_pScriptWindow->m_ppSelf = &m_pScriptWindow;
    }
    // The name first: the signature's buffer is static.
    const std::string name = pszName;
    CScriptWindow* editor = GetScriptWindow();
    if (!editor)
        return;
    // The script shown already keeps what was typed into it; another one
    // takes its place only when the text shown may go.
    if (editor->Shows(m_pCurrent, name.c_str()) && editor->HasUnstoredText())
        return;
    // The question may run messages, in which the palette, its section or the editor can go. The
    // reference to the palette is tested first, because m_pCurrent may be read only while the
    // palette still exists.
    CWindowRef self(GetDesktop(), this);
    if (!editor->AskToStore() || !self.Get() || !m_pCurrent || GetScriptWindow() != editor)
        return;
    editor->SetScript(m_pCurrent, name.c_str(), GetScriptDescr(m_pCurrent, name.c_str()), this);
}

// ---- Inline edits -------------------------------------------------------------------

void CValueBaseWindow::OnListClick(u32 index)
{
    // A first click on a row makes it the active one; a click on the row that is already active
    // starts an edit. Moving to another row in between starts over.
    CUISList* list = GetList();
    if (!list)
        return;
    if (m_pActiveControl == list && m_nActiveItem == static_cast<i32>(index)) {
        // The row's edit running now ends as when its field loses the focus,
        // field and all: the click's own edit may be none (a section or a
        // script opens), and a field left up would stand over other rows.
        if (m_dwEditMode)
            EndEdit(false);
        // Measured from the list's left edge: a click 60 pixels in renames, one 150 pixels in
        // edits the value.
        const u32 mode = m_ptClick.x - list->Rect().left < kRenameZone ? VBEDIT_RENAME : VBEDIT_VALUE;
        // Not at once: the field would open under the pointer, and the second
        // press of a double click would put the caret into it where the whole
        // text is to be selected.
        m_nClickEditItem = static_cast<i32>(index);
        PostMessage(this, MSG_VB_CLICKEDIT, mode, index, PlatGetDoubleClickTime());
        return;
    }
    m_nClickEditItem = -1;
    m_nActiveItem = static_cast<i32>(index);
    m_pActiveControl = list;
}

// Lays the edit field and its frame over a row and answers false when the row has no rectangle,
// which EditFollowsRow takes as scrolled out of sight. For a row starting at x = 20 a value field
// begins at 124, while a name field runs from 24 to 119.
bool CValueBaseWindow::PlaceEdit(u32 row, u32 mode)
{
    CUISList* list = GetList();
    CUIText* edit = GetEdit();
    TRect r;
    if (!list || !edit || list->GetItemRect(row, &r) != ERR_NOERR)
        return false;
    // A row that is partly below the list's lower edge gets a field cut to the part inside the
    // list.
    if (r.bottom > list->Rect().bottom)
        r.bottom = list->Rect().bottom;
    if (mode == VBEDIT_VALUE || mode == VBEDIT_VALUENEW) {
        r.left = static_cast<i16>(r.left + kValueEditLeft);
    } else {
        r.right = static_cast<i16>(r.left + kNameBack);
        r.left = static_cast<i16>(r.left + 4);
    }
    edit->SetRect(&r, false, false);
    if (CWindow* frame = FindChild(VBEDIT_EDITFRAME)) {
        const TRect f{static_cast<i16>(r.left - 2), static_cast<i16>(r.top - 2), static_cast<i16>(r.right + 2),
                      static_cast<i16>(r.bottom + 2)};
        frame->SetRect(&f, false, false);
    }
    Invalidate(nullptr, false);
    return true;
}

void CValueBaseWindow::EditFollowsRow()
{
    CUISList* list = GetList();
    if (!list || m_nActiveItem < 0)
        return;
    const u32 row = static_cast<u32>(m_nActiveItem);
    if (PlaceEdit(row, m_dwEditMode))
        return;
    // Scrolled out of sight: what was typed is stored as Enter stores it.
    // A value refused keeps the edit open, on its row brought back.
    EndEdit(true);
    if (m_dwEditMode) {
        list->EnsureVisible(row, false, true);
        PlaceEdit(row, m_dwEditMode);
    }
}

// Opens the field over the chosen row, for its name or its value according to the mode. A section
// or a script has no value to type: the first is chosen in the tree, the second opens in the
// script editor, and no field appears.
void CValueBaseWindow::BeginEdit(u32 mode)
{
    CUISList* list = GetList();
    CUIText* edit = GetEdit();
    CWindow* frame = FindChild(VBEDIT_EDITFRAME);
    m_nClickEditItem = -1;
    if (!list || !edit || !m_pCurrent)
        return;
    m_pActiveControl = list;
    const u32 sel = list->GetSelected();
    m_nActiveItem = sel == LIST_NONE ? -1 : static_cast<i32>(sel);
    TListItem* item = list->GetItem(sel);
    TRect r;
    if (!item || list->GetItemRect(sel, &r) != ERR_NOERR)
        return;
    if (mode == VBEDIT_VALUE || mode == VBEDIT_VALUENEW) {
        TVBRecord* rec = m_pCurrent->FindById(static_cast<u32>(item->dwUser1), 0);
        if (!rec)
            return;
        if (rec->Type() == VBT_CONTAINER) {
            CCommonTreeBox* tree = GetTree();
            TTreeNode* node = tree ? tree->GetSelected() : nullptr;
            if (node) {
                // The section's node exists only after its parent was opened, so that comes before
                // the search. The match is by handle, which does not depend on the label.
                if (!IsOpen(node))
                    tree->Expand(node, false, true);
                for (TTreeNode* c = node->pFirstChild; c; c = c->pNext)
                    if (c->dwUserData == rec->Handle()) {
                        tree->Select(c);
                        break;
                    }
            }
            // After the naming of a new field the mode is still set when this runs, because
            // EndEdit leaves it to the value edit that follows. No field opens here, so it has to
            // be reset.
            m_dwEditMode = VBEDIT_NOEDIT;
            ListTakesFocus();
            return;
        }
        if (rec->Type() == VBT_SCRIPT) {
            m_dwEditMode = VBEDIT_NOEDIT;
            // The keys stay with the palette: the editor is a window of its own.
            ListTakesFocus();
            OpenScriptEditor(RowName(item).c_str());
            return;
        }
        // The whole value: a row shows a long one cut.
        edit->SetText(FormatVBValue(m_pVB, rec), false);
    } else {
        edit->SetText(RowName(item).c_str(), false);
    }
    PlaceEdit(sel, mode);
    if (frame)
        frame->ModifyStyle(WS_VISIBLE, 0, true);
    edit->ModifyStyle(WS_VISIBLE, 0, true);
    // The mode first: the list's losing the focus must not end this edit.
    m_dwEditMode = mode;
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(edit);
    // After the focus, which puts the caret where it was.
    edit->SetSelection(0, edit->TextLength(), true);
    // Until the first press on the field, GetCursor and OnMouse keep that press away from it, so
    // the selection of the whole text survives.
    m_bFirstPress = true;
}

// Does nothing when the list has the focus already. Moving it can blur the edit field, so callers
// that want no further EndEdit reset m_dwEditMode first.
void CValueBaseWindow::ListTakesFocus()
{
    CDesktop* desktop = GetDesktop();
    if (CUISList* list = GetList(); desktop && desktop->GetFocus() != list)
        desktop->SetFocus(list);
}

void CValueBaseWindow::HideEdit()
{
    m_bFirstPress = false;
    if (CWindow* frame = FindChild(VBEDIT_EDITFRAME))
        frame->ModifyStyle(0, WS_VISIBLE, true);
    if (CUIText* edit = GetEdit())
        edit->ModifyStyle(0, WS_VISIBLE, true);
}

// Ends the edit running, storing what was typed when accept is set and dropping it otherwise. A
// name or value that is refused returns early with the field and the mode untouched, so callers
// test m_dwEditMode afterwards to learn whether the edit really ended.
void CValueBaseWindow::EndEdit(bool accept)
{
    CUISList* list = GetList();
    CUIText* edit = GetEdit();
    const u32 mode = m_dwEditMode;
    if (!list || !edit || mode == VBEDIT_NOEDIT)
        return;
    const char* text = edit->GetBuffer() ? edit->GetBuffer() : "";
    TListItem* item = m_nActiveItem >= 0 ? list->GetItem(static_cast<u32>(m_nActiveItem)) : nullptr;
    bool renamedSection = false;
    if (accept && item && m_pCurrent) {
        const u32 id = static_cast<u32>(item->dwUser1);
        if (mode == VBEDIT_RENAME || mode == VBEDIT_RENAMENEW) {
            const std::string old = RowName(item);
            // An unchanged name is passed over, since looking it up would find the row itself and
            // report a duplicate.
            if (old != text) {
                if (m_pCurrent->FindByName(text, 0)) {
                    ShowEditorBox(this, "Error", kDuplicateName, MB_OK);
                    return;
                }
                if (m_pCurrent->RenameByName(old.c_str(), text) != ERR_NOERR) {
                    // The name table takes names of at most 63 characters.
                    ShowEditorBox(this, "Error", "Invalid name.", MB_OK);
                    return;
                }
                // Ids belong to names, so the renamed value is found under a new one. The row has
                // to take it over, or later edits and deletion would look for the old id.
                const u32 newId = m_pCurrent->IdOf(text);
                TVBRecord* rec = m_pCurrent->FindById(newId, 0);
                item->dwUser1 = newId;
                if (rec) {
                    SetRowText(item, RowText(text, FormatVBValue(m_pVB, rec)));
                    if (rec->Type() == VBT_CONTAINER) {
                        CCommonTreeBox* tree = GetTree();
                        TTreeNode* node = tree ? tree->GetSelected() : nullptr;
                        // The tree shows the section's name as well. Its node is a child of the
                        // selected one; where the children were not read yet there is nothing to
                        // change.
                        for (TTreeNode* c = node ? node->pFirstChild : nullptr; c; c = c->pNext)
                            if (c->dwUserData == rec->Handle()) {
                                g_pPtrPool->Free(c->pText);
                                c->pText = UIStrDup(text);
                                tree->Invalidate(nullptr, false);
                            }
                        renamedSection = true;
                    }
                }
            }
        } else {
            const std::string typed = text;
            if (!ParseVBValue(m_pCurrent, id, typed.c_str())) {
                // The system's own words first, then what it wants instead.
                const TVBRecord* rec = m_pCurrent->FindById(id, 0);
                const std::string text = std::string("Invalid value.\n") + VBValueForm(rec ? rec->Type() : 0);
                ShowEditorBox(this, "Error", text.c_str(), MB_OK);
                return;
            }
            // The row shows what was stored, as it will when the list is read
            // again: a number without the blanks or the sign typed around it.
            // A text is stored as typed.
            if (const TVBRecord* rec = m_pCurrent->FindById(id, 0))
                SetRowText(item, RowText(RowName(item).c_str(), FormatVBValue(m_pVB, rec)));
        }
    }
    HideEdit();
    // A new field goes straight on from its name to its value. The mode stays set until BeginEdit
    // runs, which keeps OnKey from taking letters as buttons in between. A section has no value to
    // type, so it ends here like other edits.
    if (accept && mode == VBEDIT_RENAMENEW && !renamedSection) {
        PostMessage(this, MSG_VB_BEGINEDIT, VBEDIT_VALUENEW, reinterpret_cast<uintptr_t>(list), 0);
        return;
    }
    if (accept && m_nActiveItem >= 0)
        list->SetFocusItem(static_cast<u32>(m_nActiveItem), false, true);
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(list);
    Invalidate(nullptr, false);
    m_dwEditMode = VBEDIT_NOEDIT;
}

// ---- Buttons and menus --------------------------------------------------------------

void CValueBaseWindow::OnButton(u32 id)
{
    // An edit still open is dropped before the buttons change the rows it stands on.
    if (m_dwEditMode)
        EndEdit(false);
    switch (id) {
    case VBEDIT_NEWSECTION: NewSection(); break;
    case VBEDIT_DELETE: DeleteField(); break;
    case VBEDIT_FROMTEMPLATE:
    case VBEDIT_NEWFIELD: OpenMenu(id); break;
    default: NewField(id); break;
    }
}

void CValueBaseWindow::NewSection()
{
    if (!m_pVB || !m_pCurrent)
        return;
    const u32 h = m_pVB->NewContainer();
    if (!h)
        return;
    char name[VBNAME_SIZE];
    MakeUniqueName(m_pCurrent, "New Section", name);
    // Until AddChild succeeds the container belongs to no section, so on failure it is freed by
    // hand.
    if (m_pVB->AddChild(h, HandleOf(m_pCurrent), name) != ERR_NOERR) {
        m_pVB->GetStorage()->Free(h);
        return;
    }
    ShowNewSection(h, name, kEditDelay);
}

// Brings a section just added to m_pCurrent into the tree and the list, chooses its row and has
// its name edited after the delay. NewSection and NewFromTemplate both end here.
void CValueBaseWindow::ShowNewSection(u32 hSection, const char* pszName, u32 delay)
{
    CCommonTreeBox* tree = GetTree();
    CUISList* list = GetList();
    if (!tree || !list)
        return;
    if (TTreeNode* node = FindNode(&m_Root, HandleOf(m_pCurrent))) {
        const bool open = IsOpen(node);
        if (open)
            OnTreeSelect(node);
        else
            node->dwFlags |= TN_COLLAPSED;
        // Children once read are not read again when the node opens: the new
        // section joins them also while they are hidden.
        if (open || node->pFirstChild) {
            if (TTreeNode* n = NewNode(hSection, pszName)) {
                // Walks to the last child so that the section is added at the end; a node without
                // children gets it as its first.
                TTreeNode* lastChild = node->pFirstChild;
                while (lastChild && lastChild->pNext)
                    lastChild = lastChild->pNext;
                if (lastChild)
                    tree->InsertNode(n, lastChild, TI_AFTER);
                else
                    tree->InsertNode(n, node, TI_CHILD);
            }
        }
        tree->Invalidate(nullptr, false);
    }
    ShowFields();
    // The row is found by id and made active as a click would make it. BeginEdit works on the
    // list's selection, so this has to be done before its message arrives.
    const u32 id = m_pCurrent->IdOf(pszName);
    for (u32 i = 0; i < list->GetCount(); ++i)
        if (list->GetItem(i)->dwUser1 == id) {
            list->Select(i, true, false, true);
            list->SetFocusItem(i, false, true);
            list->EnsureVisible(i, false, true);
            m_nActiveItem = static_cast<i32>(i);
            m_pActiveControl = list;
            break;
        }
    PostMessage(this, MSG_VB_BEGINEDIT, VBEDIT_RENAMENEW, reinterpret_cast<uintptr_t>(list), delay);
}

void CValueBaseWindow::AddRow(u32 dwId)
{
    CUISList* list = GetList();
    TVBRecord* rec = m_pCurrent->FindById(dwId, 0);
    if (!list || !rec)
        return;
    char name[128];
    LookupVBName(m_pVB->GetNames(), dwId, name);
    if (list->InsertItem(RowText(name, FormatVBValue(m_pVB, rec)), nullptr, dwId, FirstWord(rec), LIST_NONE, true) !=
        ERR_NOERR)
        return;
    // The row was inserted without a position and stands at the end: with 5 rows now, it is number
    // 4.
    const u32 i = list->GetCount() - 1;
    list->Select(LIST_NONE, false, false, true);
    list->Select(i, true, false, true);
    list->SetFocusItem(i, false, true);
    list->EnsureVisible(i, false, true);
}

// Makes a field of the kind that belongs to the button, under a name not yet used in the section,
// and starts with editing that name. EndEdit then goes on to the value, which for a script means
// opening the editor. An id that is not in kNewFields does nothing.
void CValueBaseWindow::NewField(u32 id)
{
    const TNewField* kind = nullptr;
    for (const TNewField& k : kNewFields)
        if (k.dwButton == id)
            kind = &k;
    if (!kind || !m_pVB || !m_pCurrent)
        return;
    char name[VBNAME_SIZE];
    MakeUniqueName(m_pCurrent, kind->pszBase, name);
    TVBRecordBuf rec(kind->wType, kind->wPayload);
    if (kind->wType == VBT_SCRIPT) {
        // An empty source of its own, so the editor has a block to store into.
        CHandlePool* storage = m_pVB->GetStorage();
        const u32 h = storage->Alloc(1);
        const u8 zero = 0;
        if (!h)
            return;
        // The one byte is the terminator of an empty text. If it cannot be written, the block has
        // no owner yet and is freed here.
        if (storage->Write(h, &zero, 0, 1) != ERR_NOERR) {
            storage->Free(h);
            return;
        }
        rec = TVBRecordBuf::Script(h, 0);
    }
    if (m_pCurrent->SetByName(name, rec) != ERR_NOERR)
        return;
    AddRow(m_pCurrent->IdOf(name));
    if (CUISList* list = GetList())
        PostMessage(this, MSG_VB_BEGINEDIT, VBEDIT_RENAMENEW, reinterpret_cast<uintptr_t>(list), kEditDelay);
}

void CValueBaseWindow::DeleteField()
{
    // Works on the active row and only while the list was the last control used; KeyInTree makes
    // the tree active, so a delete after moving there does not hit a row.
    CUISList* list = GetList();
    if (!list || !m_pCurrent || m_pActiveControl != list || m_nActiveItem < 0)
        return;
    TListItem* item = list->GetItem(static_cast<u32>(m_nActiveItem));
    if (!item)
        return;
    const u32 id = static_cast<u32>(item->dwUser1);
    const TVBRecord* rec = m_pCurrent->FindById(id, 0);
    if (rec && rec->Type() == VBT_CONTAINER) {
        // The handle is copied before the question, because messages run while the box is up and
        // the record may not be read after it.
        const u32 h = rec->Handle();
        char question[160];
        std::snprintf(question, sizeof question, "Do you want to delete the section %s?", RowName(item).c_str());
        if (ShowEditorBox(this, "Confirm", question, MB_OKCANCEL) != IDOK)
            return;
        CCommonTreeBox* tree = GetTree();
        TTreeNode* node = tree ? tree->GetSelected() : nullptr;
        for (TTreeNode* c = node ? node->pFirstChild : nullptr; c; c = c->pNext)
            if (c->dwUserData == h) {
                DeleteTreeNode(tree, c);
                tree->Invalidate(nullptr, false);
                break;
            }
        // The box ran the queue: the row may have gone meanwhile.
        item = list->GetItem(static_cast<u32>(m_nActiveItem));
        // The index alone is not enough: another value may have taken the row's place, so its id
        // must still be the one asked about.
        if (!item || item->dwUser1 != id)
            return;
    }
    m_pCurrent->RemoveById(id);
    list->RemoveItems(static_cast<u32>(m_nActiveItem), 1, true);
}

// Builds the menu under the two buttons: the fixed kinds of field, or the templates allowed in the
// current section. In the second case an entry's command is the id of the template's name. Null
// when the menu, its frame or its font cannot be had.
CUIMenu* CValueBaseWindow::NewFieldDialog(const TRect* rect, bool fromTemplate)
{
    auto* menu = new (std::nothrow) CUIMenu(this, rect, WS_VISIBLE, 0, 0);
    if (!menu)
        return nullptr;
    auto* frame = static_cast<CBitmap*>(Lock(RT_BITMAP, kFramePath));
    auto* font = static_cast<CFont*>(Lock(RT_FONT, kFontPath));
    if (!frame || !font) {
        delete menu;
        Release(RT_BITMAP, frame);
        Release(RT_FONT, font);
        return nullptr;
    }
    // The frame bitmap is divided into a border of 3 pixels and a middle: one 24 pixels wide has
    // its middle between 3 and 21.
    menu->Setup(font, frame, kMenuBorder, static_cast<i16>(frame->GetWidth() - kMenuBorder), kMenuBorder,
                static_cast<i16>(frame->GetHeight() - kMenuBorder), -1, -1, 0, nullptr, nullptr);
    auto add = [menu](const char* text, u32 command) {
        auto* item = new (std::nothrow) TMenuItem;
        if (!item)
            return;
        item->pszText = UIStrDup(text);
        item->dwCommand = command;
        menu->InsertItem(item, -1);
    };
    if (!fromTemplate) {
        for (const TMenuChoice& c : kKindMenu)
            add(c.pszText, c.dwButton);
        return menu;
    }
    if (!g_pProject || !m_pVB)
        return menu;
    // The template of the current section may list in AllowedObjects what can be placed inside it.
    // Without such a list each section among the templates is offered.
    CContainer* tmpl = g_pProject->FindTemplate(m_pCurrent);
    CContainer* templates = m_pVB->GetContainer(g_pProject->GetTemplates());
    const char* allowed = tmpl ? tmpl->GetString("AllowedObjects") : nullptr;
    if (allowed) {
        const std::string list = allowed;
        const char* p = list.c_str();
        char token[VBNAME_SIZE];
        // The loop ends at the first item that is empty or too long, which is also how the end of
        // the text shows. "Door, Key" is read as two names; a name that is no template is passed
        // over and the reading goes on.
        while (ReadTextToken(&p, token, sizeof token) == ERR_NOERR) {
            u32 id = 0;
            if (templates && m_pVB->NameToId(token, FALSE, &id) == ERR_NOERR && id &&
                templates->FindById(id, VBT_CONTAINER))
                add(token, id);
        }
    } else if (templates) {
        TVBRecord* r = nullptr;
        u32 id;
        while (templates->Next(&r, &id) == ERR_NOERR)
            if (r->Type() == VBT_CONTAINER) {
                char name[128];
                add(LookupVBName(m_pVB->GetNames(), id, name), id);
            }
    }
    if (tmpl)
        m_pVB->ReleaseContainer(tmpl);
    if (templates)
        m_pVB->ReleaseContainer(templates);
    return menu;
}

void CValueBaseWindow::OpenMenu(u32 id)
{
    CWindow* button = FindChild(id);
    if (!button || g_pNewFieldMenu)
        return;
    const TRect& b = button->Rect();
    TRect rc;
    // The menu hangs from the button's lower left corner and overlaps it by a pixel. For a button
    // with left 40 and bottom 60 it covers 39 to 139 across and 59 to 159 down, 101 pixels each
    // way.
    rc.left = static_cast<i16>(b.left - 1);
    rc.top = static_cast<i16>(b.bottom - 1);
    rc.right = static_cast<i16>(rc.left + kMenuSize - 1);
    rc.bottom = static_cast<i16>(rc.top + kMenuSize - 1);
    CUIMenu* menu = NewFieldDialog(&rc, id == VBEDIT_FROMTEMPLATE);
    if (!menu)
        return;
    g_pNewFieldMenu = menu;
    // Remembered for the answer, because the two menus deliver different things: name ids of
    // templates or ids of buttons.
    m_bTemplateMenu = id == VBEDIT_FROMTEMPLATE;
    SendMessage(menu, MSG_DLGCREATED, 0, 0, 0);
    if (CDesktop* desktop = GetDesktop()) {
        desktop->SetModalWindow(menu);
        desktop->SetFocus(menu);
    }
}

void CValueBaseWindow::CloseMenu(bool redraw)
{
    CUIMenu* menu = g_pNewFieldMenu;
    // Cleared before the menu is taken down, so that a message arriving during the rest no longer
    // finds it and a second call returns at once.
    g_pNewFieldMenu = nullptr;
    if (!menu)
        return;
    menu->Invalidate(nullptr, false);
    // The font and frame are the resource cache's: taken back before the
    // menu goes, so its destructor does not delete them under the cache.
    CFont* font = menu->TakeFont();
    CBitmap* frame = menu->TakeFrame();
    delete menu;
    Release(RT_BITMAP, frame);
    Release(RT_FONT, font);
    if (CDesktop* desktop = GetDesktop()) {
        desktop->SetModalWindow(nullptr);
        if (CUISList* list = GetList())
            desktop->SetFocus(list);
    }
    if (redraw)
        Invalidate(nullptr, false);
}

// Makes a section in the current one after a template: its name is derived from the template's, a
// Template field records where it came from, and the values named in the template's "Copy Fields"
// are copied.
void CValueBaseWindow::NewFromTemplate(u32 dwTemplateId)
{
    if (!g_pProject || !m_pVB || !m_pCurrent)
        return;
    CContainer* templates = m_pVB->GetContainer(g_pProject->GetTemplates());
    if (!templates)
        return;
    const TVBRecord* r = templates->FindById(dwTemplateId, VBT_CONTAINER);
    // The record belongs to the container it was found in, so its handle is taken out before that
    // container is released.
    const u32 hTemplate = r ? r->Handle() : 0;
    m_pVB->ReleaseContainer(templates);
    CContainer* tmpl = m_pVB->GetContainer(hTemplate);
    if (!tmpl)
        return;
    const char* copy = tmpl->GetString("Copy Fields");
    const std::string copyFields = copy ? copy : "";
    char tname[128];
    LookupVBName(m_pVB->GetNames(), dwTemplateId, tname);
    // Larger than a name may be, so that the name is measured whole below and refused when too
    // long, not cut. A template called Door gives NewDoor, with a suffix if that is taken.
    char name[sizeof tname + 32];
    std::snprintf(name, sizeof name, "New%s", tname);
    MakeUniqueNameSuffix(m_pCurrent, name, sizeof name);
    if (std::strlen(name) >= VBNAME_SIZE) {
        m_pVB->ReleaseContainer(tmpl);
        ShowEditorBox(this, "Error", "The name of a section made from this template would pass 63 characters.",
                      MB_OK);
        return;
    }
    const u32 h = m_pVB->NewContainer();
    if (!h || m_pVB->AddChild(h, HandleOf(m_pCurrent), name) != ERR_NOERR) {
        if (h)
            m_pVB->GetStorage()->Free(h);
        m_pVB->ReleaseContainer(tmpl);
        return;
    }
    if (CContainer* section = m_pVB->GetContainer(h)) {
        u32 templateId = 0;
        if (m_pVB->NameToId("Template", TRUE, &templateId) == ERR_NOERR)
            section->SetTypedById(templateId, VBT_STRING, tname);
        const char* p = copyFields.c_str();
        while (*p) {
            // Items are separated by a comma or a semicolon, and blanks and tabs before an item
            // are skipped; those behind it stay part of the name. "Size, Color;Place" names three
            // fields.
            while (*p == ' ' || *p == '\t')
                ++p;
            const char* end = p + std::strcspn(p, ",;");
            const size_t n = static_cast<size_t>(end - p);
            // An item that does not fit its 100-byte buffer is skipped whole.
            if (n < 100) {
                char item[100];
                std::memcpy(item, p, n);
                item[n] = 0;
                u32 id = 0;
                if (n && m_pVB->NameToId(item, FALSE, &id) == ERR_NOERR && id) {
                    const TVBRecord* value = tmpl->FindById(id, 0);
                    section->SetById(id, value);
                    // A copied section reference is a reference more: without
                    // it deleting either holder would free the other's child.
                    if (value && value->Type() == VBT_CONTAINER)
                        m_pVB->AddRef(value->Handle());
                }
            }
            // Steps over the separator, but stays on the terminator so that the outer loop ends.
            p = *end ? end + 1 : end;
        }
        m_pVB->ReleaseContainer(section);
    }
    m_pVB->ReleaseContainer(tmpl);
    ShowNewSection(h, name, 0);
}

// ---- Keys and messages ------------------------------------------------------------

bool CValueBaseWindow::TreeHasFocus()
{
    CDesktop* desktop = GetDesktop();
    return desktop && desktop->GetFocus() == GetTree();
}

void CValueBaseWindow::KeyInTree(u16 key)
{
    CCommonTreeBox* tree = GetTree();
    TTreeNode* node = tree ? tree->GetSelected() : nullptr;
    if (!node)
        return;
    // Open counts here only with children present, so that Right and Down can follow pFirstChild.
    const bool open = IsOpen(node) && node->pFirstChild;
    switch (key) {
    case VK_LEFT:
        if (open)
            tree->Collapse(node, false, false);
        else if (node->pParent)
            tree->Select(node->pParent);
        break;
    case VK_UP: {
        if (!node->pParent)
            return;
        TTreeNode* prev = node->pParent->pFirstChild;
        if (prev == node) {
            tree->Select(node->pParent);
            break;
        }
        while (prev->pNext != node)
            prev = prev->pNext;
        // The row above is not the previous sibling itself when that is open, but the last visible
        // node inside it: with A open over B and C, Up from the sibling after A goes to C.
        while (IsOpen(prev) && prev->pFirstChild) {
            prev = prev->pFirstChild;
            while (prev->pNext)
                prev = prev->pNext;
        }
        tree->Select(prev);
        break;
    }
    case VK_RIGHT:
        if (open)
            tree->Select(node->pFirstChild);
        else if (node->dwFlags & TN_COLLAPSED)
            tree->Expand(node, false, false);
        break;
    case VK_DOWN: {
        if (open) {
            tree->Select(node->pFirstChild);
            break;
        }
        TTreeNode* n = node;
        // Without children to enter, climbs until a node has a following sibling. At the last
        // visible node there is none and the selection stays.
        while (n && !n->pNext)
            n = n->pParent;
        if (n)
            tree->Select(n->pNext);
        break;
    }
    default:
        return;
    }
    tree->Invalidate(nullptr, false);
    m_pActiveControl = tree;
    m_pActiveNode = tree->GetSelected();
}

void CValueBaseWindow::OnKey(u32 code, u16 key, u16 ch)
{
    if (code == EV_KEYDOWN + EV_FORWARDED && m_dwEditMode == VBEDIT_NOEDIT) {
        // Posted as a click of the Delete button, so the key takes the same way and the same
        // checks.
        if (key == VK_DELETE)
            PostMessage(this, MSG_BUTTONCLICK, VBEDIT_DELETE, 0, 0);
        // By its character; a key press that brings none (a held modifier)
        // by the key's own letter.
        const u16 c = ch ? ch : key;
        const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        for (const TKeyButton& k : kKeyButtons)
            if (c && c < 0x80 && upper == k.ch)
                PostMessage(this, MSG_BUTTONCLICK, k.dwButton, 0, 0);
        CUISList* list = GetList();
        CDesktop* desktop = GetDesktop();
        CCommonTreeBox* tree = GetTree();
        if (TreeHasFocus() && tree->GetSelected()) {
            KeyInTree(key);
        } else if (list && desktop && desktop->GetFocus() == list && list->GetSelected() != LIST_NONE) {
            // Return edits the value and F2, which is VK_F1 + 1, the name. Both are posted, so the
            // edit opens after this key has been dealt with.
            if (key == VK_RETURN)
                PostMessage(this, MSG_VB_BEGINEDIT, VBEDIT_VALUE, reinterpret_cast<uintptr_t>(list), 0);
            else if (key == VK_F1 + 1)
                PostMessage(this, MSG_VB_BEGINEDIT, VBEDIT_RENAME, reinterpret_cast<uintptr_t>(list), 0);
            m_pActiveControl = list;
            m_nActiveItem = static_cast<i32>(list->GetSelected());
        }
    }
    CUIIniDialog::OnKey(code, key, ch);
}

// While the first press is still awaited, the palette names itself as the target over the field.
// OnMouse therefore gets the press before the field does.
CWindow* CValueBaseWindow::GetCursor(const TPoint& pt, CCursor** cursor)
{
    CWindow* target = CUIIniDialog::GetCursor(pt, cursor);
    return m_bFirstPress && target == GetEdit() ? this : target;
}

void CValueBaseWindow::OnMouse(u32 code, const TPoint& pt)
{
    // A teacher starts editing a value by clicking it. An edit that opened
    // by itself (a new field's value after its name, Enter, F2) is clicked
    // all the same: that first press starts it as the click on its row
    // would have, so the whole text stays selected and what is typed
    // replaces it. Once anything was typed, or at the second press, the
    // field takes its presses itself.
    CUIText* edit = GetEdit();
    if (m_bFirstPress && edit && (code == EV_LBUTTONDOWN || code == EV_LBUTTONDBLCLK) && edit->HitTest(pt)) {
        m_bFirstPress = false;
        // The press is swallowed only while the whole text is still selected. Once something was
        // typed or the selection changed, it goes on to the field and sets the caret.
        if (edit->GetSelStart() != 0 || edit->GetSelEnd() != edit->TextLength())
            edit->OnMouse(code, pt);
        return;
    }
    // The list tells of a click by its row only; where in the row it fell
    // decides between renaming and editing the value.
    if (code == EV_LBUTTONDOWN + EV_FORWARDED || code == EV_LBUTTONDBLCLK + EV_FORWARDED)
        m_ptClick = pt;
    CUIIniDialog::OnMouse(code, pt);
}

uintptr_t CValueBaseWindow::HandleMessage(TMessage* msg)
{
    // Read as a node only for the messages of the tree; for the others the same parameter is an
    // index, an id or a mode.
    auto* node = reinterpret_cast<TTreeNode*>(msg->dwParam1);
    CWindow* sender = reinterpret_cast<CWindow*>(msg->dwSender);
    switch (msg->dwCode) {
    case MSG_TREESELECT:
        if (sender == GetTree())
            OnTreeSelect(node);
        break;
    case MSG_TREEEXPANDING:
        if (sender == GetTree())
            OnTreeExpand(node);
        break;
    case MSG_TREEDBLCLK:
        if (sender == GetTree() && GetParent())
            SendMessage(GetParent(), MSG_VB_NODEACTIVATED, HandleOf(m_pCurrent), 0, 0);
        break;
    case MSG_LISTCLICK:
        if (sender == GetList())
            OnListClick(static_cast<u32>(msg->dwParam1));
        break;
    case MSG_LISTSCROLLED:
        if (sender == GetList() && m_dwEditMode && !g_bVBBoxOpen)
            EditFollowsRow();
        break;
    case MSG_TEXTENTER:
        if (sender == GetEdit() && m_dwEditMode)
            EndEdit(true);
        return 0;
    case MSG_TEXTESCAPE:
        if (sender == GetEdit() && m_dwEditMode)
            EndEdit(false);
        return 0;
    case MSG_TEXTBLUR:
        // Losing the focus drops what was typed. The exception is a box of the editor, which takes
        // the focus itself while the edit must wait for its answer.
        if (sender == GetEdit() && m_dwEditMode && !g_bVBBoxOpen)
            EndEdit(false);
        break;
    case MSG_VB_BOXDONE:
        g_bVBBoxOpen = 0;
        return 0;
    case MSG_VB_BEGINEDIT:
        BeginEdit(static_cast<u32>(msg->dwParam1));
        return 0;
    case MSG_VB_CLICKEDIT:
        // Another click, a key's edit or the row's going since cancels it.
        if (CUISList* list = GetList(); m_nClickEditItem >= 0 && msg->dwParam2 == static_cast<u32>(m_nClickEditItem) &&
                                        m_pActiveControl == list && m_nActiveItem == m_nClickEditItem &&
                                        list->GetSelected() == msg->dwParam2)
            BeginEdit(static_cast<u32>(msg->dwParam1));
        m_nClickEditItem = -1;
        return 0;
    case MSG_VB_CONTAINERCHANGED:
        // The change is reported by handle, and the list is read again only if it shows that very
        // section.
        if (m_pCurrent && HandleOf(m_pCurrent) == msg->dwParam1)
            ShowFields();
        return 0;
    case MSG_VB_SCRIPTCLOSED:
        m_pScriptWindow = nullptr;
        return 0;
    case MSG_VB_REFRESH:
        Refresh();
        return 0;
    case MSG_VB_SELECTPENDING:
        EditScript(GetList());
        return 0;
    case MSG_BUTTONCLICK:
        // A range test: an id that OnButton handles is reached only if it lies between these two,
        // so a new button needs an id inside them.
        if (msg->dwParam1 >= VBEDIT_NEWSECTION && msg->dwParam1 <= VBEDIT_NEWSCRIPT)
            OnButton(static_cast<u32>(msg->dwParam1));
        break;
    case MSG_MENUCHOSEN:
    case MSG_MENUCANCEL:
        if (g_pNewFieldMenu && sender == g_pNewFieldMenu) {
            const bool chosen = msg->dwCode == MSG_MENUCHOSEN;
            const u32 choice = static_cast<u32>(msg->dwParam1);
            CloseMenu(!chosen);
            // The same number can be a name id or a button id, and only the remembered kind of
            // menu tells which. A template is used at once; a field kind is posted as the click of
            // its button.
            if (chosen && m_bTemplateMenu)
                NewFromTemplate(choice);
            else if (chosen)
                PostMessage(this, MSG_BUTTONCLICK, choice, 0, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return CUIIniDialog::HandleMessage(msg);
}
