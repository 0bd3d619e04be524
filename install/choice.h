// The screens on which the user makes the choices of an installation: the
// destination folder (SelectDir, with the Browse screen for a folder on any
// drive), the install type (SelectWindow), the components of an install type
// (a tree to tick) and the program group (SelectGroup). They hand the
// application the destination folder, the file manager of the files to copy
// and the group name; the free-space checks against the destination drive
// happen here.
//
// Every screen is built once, initialised once and run any number of times
// while the user moves back and forth; what it chose stays until it runs
// again. Init answers 0, or the id of the message shown (4, 28, ...), or 6
// where the screen is not part of this installation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "install/screens.h"

class CBrowseScreen;
class CWindowRef;
class CCommonTreeBox;
class CComponentTree;
class CDirTreeBox;
class CEditCtl;
class CFileMenager;
class CInstallTypeList;
struct TComponentNode;
struct TTreeNode;

// Control ids of the choice screens.
inline constexpr u32 CHOICE_LISTBOX = 11, CHOICE_SCROLLBAR = 12, CHOICE_BROWSEBTN = 13, CHOICE_EDIT = 14,
                     CHOICE_DIRTREE = 270, CHOICE_COMPTREE = 271;
// Init's answer of a screen that this installation does not have (the
// component screen of a type without ROOT, SelectGroup without shortcuts).
inline constexpr u32 SCREEN_SKIP = 6;
// The folder texts hold at most this many characters.
inline constexpr u32 CHOICE_MAX_FOLDER = 256;

// "SelectDir": the destination folder below the root of the destination
// drive (the first fixed drive, or the one picked in Browse).
class CSelectDirScreen : public CSetupScreen {
public:
    CSelectDirScreen(CWindow* parent, CIniText* pIni);
    ~CSelectDirScreen() override;

    // The screen's Init, then DEFPATHPC (required: 28) as the folder text,
    // the first fixed drive as the destination (its failure: 7 after its
    // message), BROWSEBTN and DESTRECT. 0, or the id of the message shown.
    u32 Init() override;
    // The destination drive's root and the folder, shortened to DESTRECT's
    // width and word-wrapped into it.
    void DrawOver(CDC* dc, const TRect* clip) override;
    // BROWSEBTN runs the Browse screen modally in this screen's place.
    uintptr_t HandleMessage(TMessage* msg) override;

    // The folder below the drive root; once the screen ended with 1 it ends
    // with a backslash (the application's m_chDestination).
    const std::string& GetFolder() const { return m_folder; }
    // The rectangle the destination is drawn in.
    const TRect& GetDestRect() const { return m_rcDest; }
    // The Browse screen once built (kept between uses), else null.
    CBrowseScreen* GetBrowse() const;
    // The destination path as drawn (before fitting to the width).
    std::string DestinationText() const;

private:
    void OnBrowse();

    std::string m_folder;
    TRect m_rcDest{};
    std::unique_ptr<CWindowRef> m_pBrowse;  // a CBrowseScreen on the desktop, ours to delete
};

// "Browse" (OK, Cancel): a folder tree of the fixed and network drives, and
// an edit line with the name of the folder to make below the picked one.
// Ends with 6 when a folder was picked (the destination drive and its
// cluster size then follow the pick), else 2.
class CBrowseScreen : public CSetupScreen {
public:
    // pEditText: the edit line's first text (the current folder text).
    CBrowseScreen(CWindow* parent, CIniText* pIni, const char* pEditText);
    ~CBrowseScreen() override;

    // The screen's Init, TREEVIEW as a folder tree with the first fixed
    // drive selected, RESULTDIRRECT and EDIT over the text, all selected.
    u32 Init() override;
    // Anything but OK leaves the name and the picked folder as they were
    // when the screen opened, so that the next OK does not take what was
    // cancelled.
    u32 Run() override;
    void DrawOver(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    // The picked node's folder below its drive, with a trailing backslash
    // (empty for a drive's root).
    const std::string& GetFolder() const { return m_folder; }
    // The edit line's text.
    const char* GetEditText() const { return m_edit.data(); }
    CDirTreeBox* GetTree() const { return m_pTree; }
    CEditCtl* GetEdit() const { return m_pEdit; }
    const TRect& GetResultRect() const { return m_rcResult; }
    // The path as drawn (before fitting to the width).
    std::string ResultText() const;

private:
    // The focused node's drive becomes the destination with its cluster
    // size; 6 with its folder taken, else 2 (ERR_FREESPACE shown).
    void Accept();
    bool NodeFolder(TTreeNode* node, std::string* out) const;
    // The selected node as its drive and the names of its folders, and the
    // node they name selected again (opening the folders on the way).
    struct TPick {
        u8 volume = 0xFF;
        std::vector<std::string> names;
    };
    TPick CurrentPick() const;
    void Repick(const TPick& pick);

    std::vector<char> m_edit;  // the edit line's buffer
    std::string m_folder;
    TRect m_rcResult{};
    CDirTreeBox* m_pTree = nullptr;  // children
    CEditCtl* m_pEdit = nullptr;
};

// What the install-type and component screens share: a text word-wrapped
// in its rectangle (the description, the hint), the required and free space
// of the destination drive, and NEXTBTN's check of the one against the
// other (too little space: ERR_NOTENOUGSPACE with both figures, and the
// screen stays).
class CSpaceScreen : public CSetupScreen {
public:
    void DrawOver(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    // The file manager whose files the screen counts (null: none).
    virtual CFileMenager* GetFileManager() const = 0;
    // The figures painted: required and free KB of the destination drive.
    u64 RequiredKB() const;
    u64 FreeKB() const { return m_qwFreeKB; }

protected:
    CSpaceScreen(CWindow* parent, CIniText* pIni, const char* pSection);
    // FREESPACERECT, REQUIREDSPACERECT and the free space; 0 or the id shown.
    u32 LoadSpaceFigures();
    // The free space again; 0 or ERR_FREESPACE (shown).
    u32 ReadFreeSpace();

    std::string m_text;
    TRect m_rcText{}, m_rcFree{}, m_rcRequired{};
    u64 m_qwFreeKB = 0;
};

// "SelectWindow": the install types, the keys of
// [SelectWindow.InstallTypes]. A type whose section has ROOT leaves the
// files to its component screen; any other lists them in FILES and gets a
// file manager of its own here. With a single type the screen is never
// shown, but it is still run when moving forward: its Run then makes only
// NEXTBTN's space check (1; too little space: the message and 5, back to
// the folder; a drive that cannot tell: 3).
class CSelectWindowScreen : public CSpaceScreen {
public:
    CSelectWindowScreen(CWindow* parent, CIniText* pIni);
    // Deletes every file manager it still holds.
    ~CSelectWindowScreen() override;

    u32 Init() override;
    // The figures follow the destination drive, which Browse may have
    // changed since the last run. A single type shows nothing (above).
    u32 Run() override;
    uintptr_t HandleMessage(TMessage* msg) override;

    // True when there is one install type only (no list; the screen is
    // passed over in both directions).
    bool IsSingleType() const { return m_types.size() == 1; }
    // The chosen type's name and its section "SelectWindow.InstallTypes.<type>".
    const std::string& GetTypeName() const;
    std::string GetTypeSection() const;
    // Whether the chosen type has a component tree (ROOT) instead of FILES.
    bool HasComponents() const;
    // The chosen type's file manager (null for a type with ROOT); the
    // screen keeps it while the user may still come back and choose again.
    CFileMenager* GetFileManager() const override;
    // Hands the chosen type's file manager over (at the install, before the
    // screens are deleted); the other types' managers stay with the screen.
    std::unique_ptr<CFileMenager> TakeFileManager();

    const std::string& GetDescription() const { return m_text; }
    CInstallTypeList* GetList() const { return m_pList; }

private:
    struct TType {
        std::string name;
        bool bComponents = false;
        std::unique_ptr<CFileMenager> pManager;
    };
    // The chosen type's description, its rectangle and the free space; 0 or
    // the id of the message shown.
    u32 ReadDescription();
    void Choose(size_t index);

    std::vector<TType> m_types;
    size_t m_nChosen = 0;
    CInstallTypeList* m_pList = nullptr;  // a child
};

// The component screen of an install type (its section
// "SelectWindow.InstallTypes.<type>"): the components under ROOT as a tree
// to tick, their hints, and the required and free space. The files of the
// ticked components and of the section's own FILES go to the screen's file
// manager.
//
// The component tree lives in the application (ppTree: built here on the
// first Init when empty, and kept for the whole run); the screen must be
// deleted before the tree it shows.
class CComponentScreen : public CSpaceScreen {
public:
    CComponentScreen(CWindow* parent, CIniText* pIni, const char* pTypeSection,
                     std::unique_ptr<TComponentNode>* ppTree);
    ~CComponentScreen() override;

    // 6 when the section has no ROOT (no component choice); else the
    // screen's Init, the tree, the file manager, TREEVIEW, HINT,
    // FREESPACERECT, REQUIREDSPACERECT and the free space. 0, 4, or the id
    // of the message shown.
    u32 Init() override;
    // The sizes and figures follow the destination drive, which Browse may
    // have changed since the last run.
    u32 Run() override;
    uintptr_t HandleMessage(TMessage* msg) override;

    CFileMenager* GetFileManager() const override { return m_pManager.get(); }
    // Hands the file manager over (at the install).
    std::unique_ptr<CFileMenager> TakeFileManager();

    // The hint shown (of the focused node).
    const std::string& GetHint() const { return m_text; }
    CComponentTree* GetTree() const { return m_pTree; }
    // The tree control's node that shows a component, null for none.
    TTreeNode* TreeNodeOf(const TComponentNode* pNode) const;

private:
    void MirrorTree(TComponentNode* pNode, TTreeNode* pParent, TTreeNode** ppLink);

    std::unique_ptr<TComponentNode>* m_ppTree;
    std::unique_ptr<CFileMenager> m_pManager;
    std::vector<std::unique_ptr<TTreeNode>> m_nodes;  // the tree control's view of the components
    CComponentTree* m_pTree = nullptr;  // a child
};

// "SelectGroup": the program group of the shortcuts, picked from the
// existing groups or typed.
class CSelectGroupScreen : public CSetupScreen {
public:
    CSelectGroupScreen(CWindow* parent, CIniText* pIni);
    ~CSelectGroupScreen() override;

    // 6 when Shortcuts.<platform> has no keys (no shortcuts: the screen is
    // skipped); else the screen's Init, LISTBOX, SCROLLBAR, the existing
    // groups sorted without regard to case, EDIT and the group name
    // (DEFGROUP, else the first existing group). 0 or the id shown.
    u32 Init() override;
    // After each run the edit line's text is selected again.
    u32 Run() override;
    uintptr_t HandleMessage(TMessage* msg) override;

    // The group name (the application's m_chGroup once the screen ended
    // with 1).
    const std::string& GetGroup() const { return m_group; }
    const std::vector<std::string>& GetGroups() const { return m_groups; }
    CInstallTypeList* GetList() const { return m_pList; }
    CEditCtl* GetEdit() const { return m_pEdit; }

private:
    std::string m_group;
    std::vector<std::string> m_groups;
    std::vector<char> m_edit;  // the edit line's buffer
    CInstallTypeList* m_pList = nullptr;  // children
    CEditCtl* m_pEdit = nullptr;
};
