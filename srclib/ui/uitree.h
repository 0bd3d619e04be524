// The tree control: a hierarchy of nodes shown one node a row, indented by
// depth, with a button that opens or closes a node (animated from a strip of
// button frames), optional dotted lines, a selected and a current node,
// scroll bars and notifications to a target. It draws no node content: the
// tree boxes (uitreebox.h) do. Nor does it draw a background: it is always
// WS_TRANSPARENT, so the window behind it is painted under every change.
//
// The caller owns the nodes; the control links, counts and draws them but
// never frees one. Each node keeps the number of rows its subtree shows
// below it (m_dwItems), so the n-th row is found in steps proportional to
// the depth and the scroll range without walking the tree. Row counts are
// kept up to date through expand, collapse, insert and remove; a change
// below a closed node changes no row above it.
//
// The tree keeps three node pointers (top row, selected, current). Before a
// subtree leaves the tree (RemoveNode), or its owner may free the children
// of a node being collapsed (MSG_TREECOLLAPSED), every such pointer is moved
// off it, so no pointer outlives its node.
//
// The installer's library names the class CTreeBox and binds scroll bars
// only through Setup (uivariant.h).
#pragma once

#include "srclib/ui/uicontrol.h"

class CUIScroll;

// Node state bits.
inline constexpr u32 TN_EXPANDED = 0x1;   // open: children are rows; a button shows
inline constexpr u32 TN_COLLAPSED = 0x2;  // closed: children hidden; a button shows (wins over EXPANDED)
inline constexpr u32 TN_SELECTED = 0x4;
inline constexpr u32 TN_CHECKED = 0x8;    // option states of the option tree box
inline constexpr u32 TN_UNCHECKED = 0x10;
inline constexpr u32 TN_PARTIAL = 0x20;
inline constexpr u32 TN_OPTIONS = TN_CHECKED | TN_UNCHECKED | TN_PARTIAL;

// Insert positions.
inline constexpr i16 TI_BEFORE = 0x3764;
inline constexpr i16 TI_AFTER = 0x3765;
inline constexpr i16 TI_CHILD = 0x3766;

// Tree style bits.
inline constexpr u32 TS_DRAWLINE = 0x10000000;
inline constexpr u32 TS_DRAWSELECTION = 0x20000000;

// Tree coordinates past 16 bits stop at the ends of the range.
inline i16 Clamp16(i32 v) { return static_cast<i16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Watches a window across a call out: a handler may delete it.
struct TWindowWatch {
    explicit TWindowWatch(CWindow* w) : window(w), desktop(w->GetDesktop()), ref(desktop, w) {}
    // Without a desktop no message reaches a handler, so nothing can go.
    bool operator()() const { return !desktop || (ref.Alive() && ref.Get() == window); }
    CWindow* window;
    CDesktop* desktop;
    CWindowRef ref;
};

// One node. Records are always allocated whole and zeroed: the control uses
// the first five fields, the tree boxes the rest.
struct TTreeNode {
    TTreeNode* pParent;      // null for a top-level node
    TTreeNode* pFirstChild;
    TTreeNode* pNext;        // next sibling (or next top-level node)
    u32 dwFlags;
    u32 m_dwItems;           // rows the subtree shows below the node
    uintptr_t dwUserData;    // the owner's (the folder tree keeps the volume number in the low byte)
    char* pText;
    CBitmap* pImage;
};

class CUITree : public CUIControl {
    DECLARE_CLASS_AS(CUITree, "CTreeBox", 0xC456456)
public:
    CUITree(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    // Frees no node.
    ~CUITree() override;

    void SetRect(const TRect* rect, bool redraw, bool moveChildren) override;
    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // ERR_UNKNOWN, changing nothing, for a null icon or a row height or
    // column count of 0.
    ERR Setup(TTreeNode* first, CBitmap* nodeIcon, u32 transparent, i16 rowHeight, i16 indent, i16 columns,
              u32 unused, CUIScroll* vScroll, CUIScroll* hScroll, i16 leftMargin);

    virtual void SetCurrent(TTreeNode* node);
    virtual void Select(TTreeNode* node);
    // Shows row index - offset at the top, keeping the last page full.
    virtual void ScrollTo(u32 index, u32 offset, bool updateBar);
    virtual void ScrollToNode(TTreeNode* node, u32 offset, bool updateBar);
    virtual bool IsInTree(TTreeNode* node);
    virtual void Expand(TTreeNode* node, bool animated, bool redraw);
    virtual void Collapse(TTreeNode* node, bool animated, bool redraw);
    // The subtree stays allocated: it is the caller's.
    virtual ERR RemoveNode(TTreeNode* node);
    virtual ERR InsertNode(TTreeNode* node, TTreeNode* reference, i16 position);
    virtual void DrawNode(TTreeNode* node, CDC* dc, i16 x, i16 y);
    virtual i16 GetNodeWidth(TTreeNode* node);
    virtual TTreeNode* NextVisible(TTreeNode* node, i16* depth);
    // Adds delta to the ancestors of the node, up to the first one that is
    // not open (whose rows do not show). True when the change reached the
    // top, that is the node's rows are rows of the tree.
    virtual bool AdjustItems(TTreeNode* node, i32 delta);
    virtual i16 RecalcMaxWidth();
    // 1 is the top row.
    virtual TTreeNode* NodeAtRow(i16 row);
    virtual TTreeNode* NodeFromPoint(i16 x, i16 y);
    virtual i32 GetNodeIndex(TTreeNode* node);
    virtual i16 GetDepth(TTreeNode* node);
    virtual void UpdateScrollBars();
    virtual void DrawRow(CDC* dc, TTreeNode* node, i16 depth, i16 row);

    void Recount(TTreeNode* node);
    u32 CountVisible(TTreeNode* node);
    i16 SubtreeWidth(TTreeNode* node);
    TTreeNode* NodeAtIndex(u32 index);
    u32 CountRows();

    TTreeNode* GetFirst() const { return m_pFirst; }
    TTreeNode* GetSelected() const { return m_pSelected; }
    TTreeNode* GetCurrent() const { return m_pCurrent; }
    TTreeNode* GetTop() const { return m_pTop; }
    i16 GetTopDepth() const { return m_nTopDepth; }
    u32 GetRows() const { return m_dwRows; }
    u32 GetPageRows() const { return m_dwPageRows; }
    i16 GetMaxWidth() const { return m_nMaxWidth; }
    i16 GetRowHeight() const { return m_nRowHeight; }
    i16 GetIndent() const { return m_nIndent; }
    i16 GetLeftMargin() const { return m_nLeftMargin; }
    CBitmap* GetNodeIcon() const { return m_pNodeIcon; }
    i16 GetNodeIconColumns() const { return m_nNodeIconColumns; }
    u32 GetIconTransparent() const { return m_dwIconTransparent; }
    const TRect* GetAnimRect() const { return m_pAnimRect; }
    i16 GetAnimFrame() const { return m_nAnimFrame; }
    // The bars while they live: a bar deleted on its own is no longer
    // answered (nor used).
    CUIScroll* GetVScroll() const { return LiveBar(m_pVScroll); }
    CUIScroll* GetHScroll() const { return LiveBar(m_pHScroll); }
    void SetScrollIds(u32 vId, u32 hId)
    {
        m_dwVScrollId = vId;
        m_dwHScrollId = hId;
    }
    u32 GetVScrollId() const { return m_dwVScrollId; }
    u32 GetHScrollId() const { return m_dwHScrollId; }
    void SetLineColor(const TColorRec& c) { m_LineColor = c; }
    // The template reader sets the button strip before Setup.
    void SetNodeIcon(CBitmap* icon, u32 transparent)
    {
        m_pNodeIcon = icon;
        m_dwIconTransparent = transparent;
    }

protected:
    static bool IsOpen(const TTreeNode* node);
    // The first row after the node's subtree, or null.
    static TTreeNode* NextAfterSubtree(TTreeNode* node);
    // Moves the top, selected and current pointers off the subtree below
    // (and with withNode, including) the node, before it leaves the rows.
    void LeaveSubtree(TTreeNode* node, bool withNode);
    // The horizontal bar's position, 0 without one.
    i16 HScrollPos();
    // The bar while it is still a child of the tree or of the tree's parent,
    // where bars live; a bar deleted on its own leaves the pointer behind,
    // which is compared but never followed.
    CUIScroll* LiveBar(CUIScroll* bar) const;
    // The button of a row: F by H, placed in the indent of its depth.
    TRect ButtonRect(i16 depth, i16 row);
    void AnimStep(TTreeNode* node);
    // Sends a notification at once; false when its handler deleted the tree.
    bool NotifyNow(u32 code, TTreeNode* node, uintptr_t param2);

    TTreeNode* m_pFirst = nullptr;
    CBitmap* m_pNodeIcon = nullptr;
    u32 m_dwIconTransparent = NO_TRANSPARENT;
    i16 m_nNodeIconColumns = 0;
    i16 m_nLeftMargin = 0;
    i16 m_nAnimFrame = 0;
    u32 m_bAnimExpand = 0;
    const TRect* m_pAnimRect = nullptr;
    TRect m_rcAnim{0, 0, -1, -1};
    // The node of the running animation; cleared when it leaves the rows,
    // so a frame still queued for it does nothing.
    TTreeNode* m_pAnimNode = nullptr;
    TTreeNode* m_pSelected = nullptr;
    TTreeNode* m_pCurrent = nullptr;
    CUIScroll* m_pVScroll = nullptr;
    CUIScroll* m_pHScroll = nullptr;
    u32 m_dwVScrollId = 0;
    u32 m_dwHScrollId = 0;
    TColorRec m_LineColor{0, 0, 0, 0};
    u32 m_dwLinePixel = 0xFFFFFFFF;
    u16 m_wLinePattern = 0x5555;
    i16 m_nRowHeight = 1;
    i16 m_nIndent = 1;
    u32 m_dwRows = 0;
    u32 m_dwPageRows = 0;
    i16 m_nMaxWidth = 0;
    TTreeNode* m_pTop = nullptr;
    i16 m_nTopDepth = 0;

private:
    // Draws the first frame of an animated expand or collapse.
    void StartAnimation(TTreeNode* node, bool expand);
    i16 SubtreeWidthAt(TTreeNode* node, i16 depth);
};
