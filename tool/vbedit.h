// The data tree palette: the authors' editor of a project's value base.
//
// On the left a tree of the containers (sections) from "Root"; on the right
// the values (fields) of the selected container, one row each as its name
// and its value's text. Fields and sections are renamed and values edited in
// place, fields of each kind, sections and sections made from a template are
// created and deleted, and a script field opens in the script editor. The
// palette's container is also what Import and Export work on, and searches
// show their hits in it through SelectPath.
//
// A node of the tree stands for a container (its handle in the node's user
// word) and owns a copy of its label; the palette makes and frees every node.
// A container's children are read when its node first opens. A row of the
// list owns its text (name, tab, value text, at most 255 characters shown:
// a longer value is cut on the screen only) and carries the value's name id
// and the first payload word.
//
// An inline edit is not lost to the list's being read again (a script of
// the section stored, the section imported) or scrolled: it stays open on
// its value's row, or is stored with Enter's checks when the row leaves
// the view or another section is shown.
//
// The palette shows message boxes of its own (a refused name or value, a
// question before a section goes). While one is up the inline edit loses the
// focus to it, which must not end the edit: g_bVBBoxOpen says so until 50 ms
// after the box.
#pragma once

#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uitreebox.h"
#include "tool/scriptwnd.h"
#include "tool/vbvalue.h"

class CContainer;
class CUIMenu;
class CUIText;
class CValueBase;

inline constexpr char VBEDIT_TEMPLATE[] = "/Tool Interface/VBEdit/VBEdit.ini";

// Children.
inline constexpr u32 VBEDIT_TREE = 0x3001;
inline constexpr u32 VBEDIT_LIST = 0x4001;
inline constexpr u32 VBEDIT_EDIT = 0x5001;
inline constexpr u32 VBEDIT_EDITFRAME = 0x5002;
inline constexpr u32 VBEDIT_NEWSECTION = 0x20001;
inline constexpr u32 VBEDIT_FROMTEMPLATE = 0x20002;
inline constexpr u32 VBEDIT_NEWFIELD = 0x20003;
inline constexpr u32 VBEDIT_DELETE = 0x20004;
inline constexpr u32 VBEDIT_NEWSTRING = 0x20005;
inline constexpr u32 VBEDIT_NEWLONG = 0x20006;
inline constexpr u32 VBEDIT_NEWPOINT = 0x20007;
inline constexpr u32 VBEDIT_NEWRECT = 0x20008;
inline constexpr u32 VBEDIT_NEWSCRIPT = 0x20009;

// Messages the palette sends itself or receives from its partners.
inline constexpr u32 MSG_VB_BOXDONE = 0x13001001;           // 50 ms after a box: g_bVBBoxOpen = 0
// MSG_VB_CONTAINERCHANGED (script stored: param1 the container's handle) and
// MSG_VB_SCRIPTCLOSED (the script window went) come from the script editor
// (scriptwnd.h).
inline constexpr u32 MSG_VB_REFRESH = 0x13003001;           // imported: read list and sub-tree again
inline constexpr u32 MSG_VB_NODEACTIVATED = 0x13003002;     // to the parent: param1 the current container's handle
inline constexpr u32 MSG_VB_SELECTPENDING = 0x16000574;     // select the pending field
inline constexpr u32 MSG_VB_BEGINEDIT = 0x16000575;         // param1 the edit mode, param2 the field list
// A click's edit, once the click can no longer become a double click:
// param1 the edit mode, param2 the row clicked.
inline constexpr u32 MSG_VB_CLICKEDIT = 0x16000576;

// Inline edit modes.
inline constexpr u32 VBEDIT_NOEDIT = 0;
inline constexpr u32 VBEDIT_RENAME = 1;
inline constexpr u32 VBEDIT_VALUE = 2;
inline constexpr u32 VBEDIT_RENAMENEW = 3;  // a value edit follows
inline constexpr u32 VBEDIT_VALUENEW = 4;

// A list row's text: name, tab and value text, cut to this many characters.
inline constexpr u32 VBEDIT_ITEM_MAX = 255;

// The open kind or template menu, or null.
extern CUIMenu* g_pNewFieldMenu;
// 1 while the palette shows a message box.
extern u32 g_bVBBoxOpen;

class CValueBaseWindow : public CUIIniDialog {
    DECLARE_CLASS(CValueBaseWindow, 0)
public:
    // Loads the template, shows the root container, and moves onto an OS
    // window of its own at the place saved under "VBEdit".
    CValueBaseWindow(CWindow* parent, CValueBase* pVB);
    // Closes the script window it opened, lets its container go and frees
    // its nodes.
    ~CValueBaseWindow() override;

    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;
    // The first press into an inline edit is the palette's (see OnMouse).
    CWindow* GetCursor(const TPoint& pt, CCursor** cursor) override;
    // Saves the palette's place under "VBEdit", then closes.
    uintptr_t Close(u32 result) override;

    // Shows the value at the path ("/A/B/field"): the sections are opened
    // along it (labels compared byte for byte), the last one selected, and
    // the field selected once the list shows it (a script opens in the
    // editor). NOTFOUND when a section is not there. A script opened so
    // shows pszWhy in its status line at once, when one is given (why it
    // was found, as Find next incorrect script finds it).
    ERR SelectPath(const char* pszPath, const char* pszWhy = nullptr);
    // The selected section's path, "/" and the selected field's name (cut to
    // fit); "/" when that would be empty.
    void GetSelectedPath(char* pszOut, u32 dwSize);
    // Selects the pending field in the list (a script field opens in the
    // editor) and forgets it; nothing without one. NOTFOUND (keeping it)
    // when no row has that name.
    ERR EditScript(CUISList* list);
    // The kind menu or the template menu at the rectangle, or null when its
    // frame or font cannot be had.
    CUIMenu* NewFieldDialog(const TRect* rect, bool fromTemplate);

    // The palette's container: Import and Export work on it.
    CContainer* GetCurrentContainer() const { return m_pCurrent; }
    CValueBase* GetValueBase() const { return m_pVB; }
    CCommonTreeBox* GetTree();
    CUISList* GetList();
    CUIText* GetEdit();
    u32 GetEditMode() const { return m_dwEditMode; }
    i32 GetActiveItem() const { return m_nActiveItem; }
    const char* GetPendingField() const { return m_szPendingField; }
    // The script window while it is open, else null.
    CScriptWindow* GetScriptWindow() const { return KindCast<CScriptWindow>(m_pScriptWindow); }

private:
    TTreeNode* NewNode(u32 hContainer, const char* pszLabel);
    // The node of the container below (and including) from, or null.
    TTreeNode* FindNode(TTreeNode* from, u32 hContainer);
    void OnTreeSelect(TTreeNode* node);
    void OnTreeExpand(TTreeNode* node);
    void Refresh();
    // The current container's rows shown anew (FillFieldList): none of them
    // is chosen, so the palette holds no chosen row either; whether any
    // value is a container.
    bool ShowFields();
    void OnListClick(u32 index);
    void BeginEdit(u32 mode);
    // The inline edit's field and frame over the row, in its name's or its
    // value's column for the mode; false when the row is not in sight.
    bool PlaceEdit(u32 row, u32 mode);
    // The list scrolled under an open edit: the field moves with its row;
    // a row scrolled out of sight has its edit stored as Enter stores it.
    void EditFollowsRow();
    void EndEdit(bool accept);
    void HideEdit();
    // A new value or an opened section or script ends no edit: the keys go
    // to the list again.
    void ListTakesFocus();
    void OnButton(u32 id);
    void NewSection();
    void NewField(u32 id);
    void DeleteField();
    void OpenMenu(u32 id);
    void CloseMenu(bool redraw);
    void NewFromTemplate(u32 dwTemplateId);
    // A new section's node in the tree below the current container's node,
    // the list read again and the new row selected for its renaming.
    void ShowNewSection(u32 hSection, const char* pszName, u32 delay);
    // A row for the value appended to the list, made the caret and the only
    // selection and scrolled to.
    void AddRow(u32 dwId);
    void OpenScriptEditor(const char* pszName);
    bool TreeHasFocus();
    void KeyInTree(u16 key);

    CValueBase* m_pVB;
    CContainer* m_pCurrent = nullptr;
    TTreeNode m_Root{};
    CUIDialog* m_pScriptWindow = nullptr;
    u32 m_dwEditMode = VBEDIT_NOEDIT;
    i32 m_nActiveItem = -1;
    // After keyboard moves in the tree its selected node is the active item.
    TTreeNode* m_pActiveNode = nullptr;
    CWindow* m_pActiveControl = nullptr;
    // Where the last click into the list fell.
    TPoint m_ptClick{0, 0};
    // The row whose click edit waits for the double-click time; -1 none.
    i32 m_nClickEditItem = -1;
    // The inline edit is open and has not been pressed into yet.
    bool m_bFirstPress = false;
    bool m_bTemplateMenu = false;
    char m_szPendingField[VBNAME_SIZE] = "";
    std::string m_pendingWhy;  // for the pending field's script editor
};

// The list's item routines: a row is its name (cut with "..." past 97
// pixels) on the state's background and its value text 102 pixels right of
// the text margin.
void DrawFieldItem(CUISList* list, u32 index, CDC* dc, const TRect* cell);
void MeasureFieldItem(CUISList* list, u32 index, TPoint* size);
// Frees a row's text.
void FreeFieldItem(CUISList* list, TListItem* item);
// One row per value in record order, nothing selected, laid out from the
// first row; whether any value is a container.
bool FillFieldList(CUISList* list, CContainer* pContainer);
// The path of the node from "Root" ("/A/B"), empty for the root and when it
// does not fit.
void BuildNodePath(TTreeNode* node, char* pszOut, int size);
// Takes the node out of the tree and frees it with its sub-tree.
void DeleteTreeNode(CUITree* tree, TTreeNode* node);
// A box of the palette (SysMessageBox): g_bVBBoxOpen is set until 50 ms
// after it. The box's answer.
int ShowEditorBox(CWindow* palette, const char* pszCaption, const char* pszText, u32 style);
