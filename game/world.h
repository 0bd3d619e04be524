// The game world: one running game of the open project. There is at most
// one, g_pWorld; the sign-in screen makes it for a new or loaded game, the
// tool's New command makes it in tool mode, and the game deletes it at
// shut-down.
//
// The world holds the top view set "World", the current view and the chain
// of view sets around it, every live world object (each joins the world's
// list when it is made and leaves it when it is deleted; the natives find a
// named object by a walk of that list), the game clock, the global script
// variables (the project's, taken over for the game), the visited views,
// the game cursor and the examine-text line.
//
// Objects are made by name from the project's value base: the template
// that the node names says the kind ("Type"), and a table of kinds gives
// the kind's loader. A view change leaves the old view and the sets that
// differ from the new chain (innermost first), enters the new sets
// (outermost first) and the new view, optionally under a dissolve.
#pragma once

#include <string>
#include <vector>

#include "game/project.h"
#include "srclib/gfx/rect.h"
#include "srclib/win/msgheap.h"

class CBitmap;
class CContainer;
class CDesktop;
class CDragImageWindow;
class CGameWorld;
class CUIFrame;
class CUIIniDialog;
class CUIText;
class CValueBase;
class CVObject;
class CVViewSet;
class CVViewWindow;

// A kind of world object and the loader that makes one: the loader gets
// the world, the object's node and its template (keeping references of its
// own) and answers the object or null, with its reason in *pErr.
using TObjectLoader = CVObject* (*)(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);
struct TObjectKind {
    const char* pszKind;  // matched against the template's "Type", case aside
    TObjectLoader pfnLoader;
};

// The tables of kinds, each ended by a null name: what the world's top may
// be, what a view path's levels may be (views and sets), and what a view
// set makes on entry.
extern const TObjectKind g_aWorldTopKinds[];
extern const TObjectKind g_aViewKinds[];
extern const TObjectKind g_aViewSetKinds[];

// A visited view and the times it was entered; the newest first-visited
// view is at the head of the world's list.
inline constexpr u32 VISITED_NAME_SIZE = 128;
struct TVisitedView {
    char szName[VISITED_NAME_SIZE];
    u16 wCount;
    TVisitedView* pNext;
};

// Flags of a TInvItem value (its first word; the low 16 bits count the
// times it was examined).
inline constexpr u32 INVITEM_IN_INVENTORY = 0x10000;
inline constexpr u32 INVITEM_USED = 0x20000;

// The bytes of a game variable's value in the script arena, or null when
// the record names nothing of that size there (scripts write the arena).
u8* GameVarValue(const GameVarRecord* pVar, u32 dwBytes);

// The examine text: the control's id in the examine window, the template
// that makes the window, the sound channel of a spoken text.
inline constexpr u32 EXAMINE_TEXT_ID = 0x10000;
inline constexpr char EXAMINE_TEMPLATE[] = "/Game Interface/Examine/Examine.ini";
inline constexpr u16 EXAMINE_CHANNEL = 6;
inline constexpr u32 EXAMINE_TIMER_CLASS = 0x10;
inline constexpr u32 EXAMINE_TIMER_CODE = 0x10000;

// Where the examine line of a world made on the root view stands there: the
// running world's own line (empty while it is hidden), else where the
// template puts the line the next world will make, so that others can keep
// its place clear before a game runs. Empty without a root view, or when
// the template is missing, cannot be read or hides the line.
TRect ExamineLinePlace(CDesktop* pRootView);

// What a cursor frame shows: a named cursor or an inventory item's image.
inline constexpr u32 CURSOR_TAG_ITEM = 1;
inline constexpr u32 CURSOR_TAG_NAMED = 2;

// The screen transition of a view change.
inline constexpr u32 VIEW_DISSOLVE_STEPS = 5;
inline constexpr u32 VIEW_DISSOLVE_MS = 2000;

class CGameWorld {
public:
    // The world of the project on the root view: the top set "World" made
    // and entered, the view rectangle from its "ViewRect", the project's
    // global variables registered again with their initial values and taken
    // over, the clock started; the examine window made when the content
    // has its template.
    CGameWorld(CProject* pProject, CDesktop* pRootView);
    // A world of objects alone, on a value base: no project, no views.
    explicit CGameWorld(CValueBase* pValueBase);
    // The cursor removed, the top set left and released, the current view
    // and its chain left, the visited list freed, the examine window gone.
    ~CGameWorld();
    CGameWorld(const CGameWorld&) = delete;
    CGameWorld& operator=(const CGameWorld&) = delete;

    // Makes the object of the node (a container reference that this call
    // releases) by the kind its template names; the name is kept (at most
    // 127 characters). Null, with the reason in *pErr, when the template or
    // the kind is missing or the loader fails.
    CVObject* CreateObject(const char* pszName, CContainer* pNode, const TObjectKind* pKinds, ERR* pErr);
    // The objects that a view or a view set makes when it is entered: one
    // for each container of its own data, taken all first (an entry may run
    // scripts that change the data), in the container's order. An entry
    // whose container has "NoAutoLoad" is left for a script to make.
    struct TObjectNode {
        u32 hNode;
        u32 dwNameId;
    };
    static std::vector<TObjectNode> ObjectNodes(CContainer* pOwn);
    // Makes the object of such an entry, named by its value name (else the
    // untitled name); null when it is left for a script or cannot be made.
    CVObject* CreateNodeObject(const TObjectNode& node, const char* pszUntitled, const TObjectKind* pKinds);
    // The template of that name beside the current view: a container of the
    // name in the view's own container, else in each set of its chain from
    // the innermost outwards. Null without a current view or such a
    // container; otherwise a container the caller releases.
    CContainer* FindTemplateNearView(const char* pszName);
    // Deletes a world object (nothing for null).
    static void ReleaseObject(CVObject* pObject);

    // Changes to the view of the path below "/World/" (null: to no view),
    // optionally under the dissolve. 0 when a view is current afterwards,
    // else ERR_UNKNOWN; ALLOCFAIL when the view cannot be made, the old view
    // then still current. The view point is not used.
    ERR GoToView(const char* pszName, const TPoint* pViewPoint, BOOL bTransition);
    // Shows the bitmap file over the view rectangle for the length of a
    // dissolve. ALLOCFAIL when its frame cannot be made.
    ERR DissolveToImage(const char* pszFile);
    // 1 when the name is a view whose "Template" is "PlaneView" or
    // "SphericalView" (case aside), else 0.
    BOOL GetViewTemplate(const char* pszName);

    // The game cursor "/Game Interface/Cursors/<name>.bmp"; an empty or
    // missing name gives the system's pointer. Over a plane view the
    // picture follows the mouse (a drag image, its top-left pixel's colour
    // not drawn, the pointer at its middle); elsewhere it is a frame
    // centred in the view. Ignored (0) while an inventory item is the
    // cursor (the name is still remembered for when the item is put down);
    // the resource cache's error when the bitmap cannot be had (the old
    // cursor is gone already).
    ERR SetCursor(const char* pszName);
    // A bitmap locked in the resource cache by the caller as the cursor, shown
    // as SetCursor shows one; the world releases it when the cursor goes.
    ERR SetCursorImage(CBitmap* pBitmap);
    // The cursor's tag (CURSOR_TAG_...), 0 without one.
    u32 GetCursorTag() const { return m_pCursorFrame || m_pCursorImage ? m_dwCursorTag : 0; }
    CUIFrame* GetCursorFrame() const { return m_pCursorFrame; }
    CDragImageWindow* GetCursorImage() const { return m_pCursorImage; }
    // The inventory window hides the cursor while it is open; when it closes
    // without a picked item, a named cursor shows again and an item's image
    // gives way to the system's pointer.
    void HideCursorForInventory();
    void RestoreCursorAfterInventory();

    // The text in the examine window, cleared after ms milliseconds, or
    // when the sound file played on channel 6 ends (a null file: the text
    // alone, until the next one). ERR_UNKNOWN without an examine window. A
    // newer text is not cleared by an older one's end.
    ERR ShowExamineText(const char* pszText, u32 dwMs);
    ERR ShowExamineTextWithSound(const char* pszText, const char* pszFile);
    // The queue's call (kind 2) that ends a shown text. 0.
    static uintptr_t OnExamineTimer(TMessage* pMsg);
    CUIIniDialog* GetExamineWindow() const { return m_pExamineWindow; }

    // Names of more than 127 characters are not remembered (and count 0).
    void RememberVisitedView(const char* pszName);
    u16 IsViewVisited(const char* pszName) const;
    void FreeVisitedViews();
    TVisitedView* GetVisitedViews() const { return m_pVisited; }
    // A record at the head of the list (a loaded game rebuilds it); names
    // of more than 127 characters are passed over.
    void AddVisitedView(const char* pszName, u16 wCount);

    // The project's variables taken over; the clock starts at 0 and the
    // visited list and the selected item are cleared.
    void InitGlobals(CProject* pProject);
    GameVarRecord* FindItemById(u32 dwItemId) const;
    GameVarRecord* FindItem(const char* pszName) const;
    GameVarRecord* FindGlobal(const char* pszName) const;
    u32 GetVarCount() const { return m_dwVarCount; }
    GameVarRecord* GetVars() const { return m_pVars; }

    // Milliseconds of play: the clock's steps since the last call are added
    // (a wrap of the clock counts as any other step).
    u32 GetGameTime();
    // A loaded game's time; the clock counts on from now.
    void SetGameTime(u32 dwTime);

    u32 GetSelectedItem() const { return m_dwSelectedItem; }
    // An item put down while its image is the cursor gives way to the named
    // cursor asked for last (asked for while the item was the cursor too):
    // in play the system's pointer stays hidden, so the player would see
    // no pointer at all until the next rollover set one.
    void SetSelectedItem(u32 dwItemId);

    CValueBase* GetValueBase() const { return m_pValueBase; }
    CDesktop* GetRootView() const { return m_pRootView; }
    const TRect& GetViewRect() const { return m_rcView; }
    CVViewWindow* GetCurrentView() const { return m_pCurrentView; }
    CVViewSet* GetTopViewSet() const { return m_pTopSet; }
    u32 GetWorldContainer() const { return m_hWorld; }

    // Saves the game as the path without its last extension + ".qsv"
    // (after the top set's "OnSave"), a thumbnail (deleted here) beside it
    // as ".bmp"; the save's error. The two take their places together: when
    // either cannot be written, the old savegame and thumbnail stay. Loads
    // a savegame into this world (one made for the load), the top set's
    // "OnLoad" last; the load's error, with nothing changed, when the file
    // cannot be read.
    ERR SaveGame(const char* pszPath, CBitmap* pThumbnail);
    ERR LoadGame(const char* pszPath);

    // The objects' own bookkeeping (the object's constructor and destructor
    // call these): new objects go to the head of the list.
    void AddObject(CVObject* pObject);
    void RemoveObject(CVObject* pObject);
    CVObject* GetFirstObject() const { return m_pObjects; }
    // Whether the object is still in the list: handlers may release any
    // object, so callers holding one across a handler ask before using it.
    bool HasObject(const CVObject* pObject) const;

private:
    // The cursor frame or image window (its bitmap released) goes.
    void RemoveCursor();
    // The frame or image window goes; the bitmap and the tag stay.
    void RemoveCursorWindows();
    // Shows the bitmap (locked in the resource cache) as the cursor: the
    // image window over a plane view, else the frame.
    ERR ShowCursorBitmap(CBitmap* pBitmap, u32 dwTag);
    // A cursor shown in the form of the view before (a game loaded with no
    // view current shows its item centred) takes the form the current view
    // wants: the image under the pointer over a plane view, else the frame.
    void FitCursorToView();
    // Loads the examine window when the content has its template.
    void LoadExamineWindow();
    // The examine window and the cursor stay in front of the views.
    void KeepOverlaysInFront();
    CUIText* ExamineText() const;

    u32 m_dwGameTime = 0;
    u32 m_dwLastClock = 0;
    u32 m_dwVarCount = 0;
    GameVarRecord* m_pVars = nullptr;
    TVisitedView* m_pVisited = nullptr;
    u32 m_dwSelectedItem = 0;
    CValueBase* m_pValueBase = nullptr;
    TRect m_rcView{0, 0, 639, 479};
    CDesktop* m_pRootView = nullptr;
    CUIIniDialog* m_pExamineWindow = nullptr;
    CUIText* m_pExamineText = nullptr;  // the control a shown text went to
    u16 m_wExamineCount = 0;
    CUIFrame* m_pCursorFrame = nullptr;
    CDragImageWindow* m_pCursorImage = nullptr;
    CBitmap* m_pCursorBitmap = nullptr;  // locked in the resource cache
    u32 m_dwCursorTag = 0;
    std::string m_strCursorName;  // the named cursor asked for last
    CVViewWindow* m_pCurrentView = nullptr;
    // The innermost set of the chain that was last entered: it stays the
    // old chain when the new view failed to enter, so that its sets leave
    // at the next change instead of living on unseen.
    CVViewSet* m_pChainSet = nullptr;
    u32 m_hWorld = 0;
    CVObject* m_pObjects = nullptr;  // linked through each object's next field
    CVViewSet* m_pTopSet = nullptr;
};

extern CGameWorld* g_pWorld;
