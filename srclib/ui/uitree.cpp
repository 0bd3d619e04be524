/*
 * Shows linked nodes as a scrolling list of rows of equal height, one row for each node whose
 * ancestors are open. A node's m_dwItems caches how many rows show below it, so a row number and a
 * node can be turned into each other without visiting hidden branches. Drawing and hit testing
 * start at m_pTop with m_nTopDepth and step on with NextVisible. Opening, closing, inserting and
 * removing must keep the cached counts, m_dwRows, the widest width and the bars in step. Messages
 * to the target can end the tree's life, so code that goes on afterwards asks a TWindowWatch
 * first.
 */
#include "srclib/ui/uitree.h"

#include <algorithm>

#include "srclib/core/debug.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/win/wheel.h"

IMPLEMENT_CLASS(CUITree, CUIControl)

namespace {

// Virtual keys the tree scrolls with.
constexpr u16 VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr u16 VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;

// Styles the tree gives its bars.
constexpr u32 BAR_STYLES = 0x70000;  // AUTOMOVE, AUTOREPEAT, AUTODISABLE

}  // namespace

// The tree paints its rows and nothing between them: what lies behind it
// is painted first wherever it is drawn, so a row that moves, scrolls or
// changes its button leaves nothing of its old picture.
CUITree::CUITree(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIControl(parent, rect, style | WS_TRANSPARENT, id, targetId, nullptr)
{
}

CUITree::~CUITree() = default;

// ---- Node relations ------------------------------------------------------------------

bool CUITree::IsOpen(const TTreeNode* node)
{
    // A node with both flags set counts as closed, and one with neither flag has no button and is
    // closed too.
    return node && (node->dwFlags & (TN_EXPANDED | TN_COLLAPSED)) == TN_EXPANDED;
}

TTreeNode* CUITree::NextAfterSubtree(TTreeNode* node)
{
    // Climbs until some level has a next sibling: from the last child of A, with B after A, the
    // answer is B. Null means that no row follows.
    for (TTreeNode* n = node; n; n = n->pParent)
        if (n->pNext)
            return n->pNext;
    return nullptr;
}

bool CUITree::IsInTree(TTreeNode* node)
{
    if (!node)
        return false;
    TTreeNode* top = node;
    // The climb reads pParent at each level, so the node must still be valid memory even when the
    // answer turns out to be false.
    while (top->pParent)
        top = top->pParent;
    for (TTreeNode* n = m_pFirst; n; n = n->pNext)
        if (n == top)
            return true;
    return false;
}

// Top-level nodes have depth 1 and null gives 0. A node whose root is not in the top-level list
// trips the assertion and gives -1.
i16 CUITree::GetDepth(TTreeNode* node)
{
    if (!node)
        return 0;
    i32 depth = 1;
    TTreeNode* top = node;
    for (; top->pParent; top = top->pParent)
        ++depth;
    for (TTreeNode* n = m_pFirst; n; n = n->pNext)
        if (n == top)
            return Clamp16(depth);
    ASSERT_SETUP_AS(0, "0");
    return -1;
}

// ---- Counting ------------------------------------------------------------------------------

u32 CUITree::CountVisible(TTreeNode* node)
{
    // Counts from the flags alone and ignores m_dwItems, so it is right even where the cached
    // counts are not yet.
    if (!IsOpen(node))
        return 0;
    u32 n = 0;
    for (TTreeNode* c = node->pFirstChild; c; c = c->pNext)
        n += 1 + CountVisible(c);
    return n;
}

// Rebuilds the cached counts bottom up. It also goes into closed nodes, so that an open node
// inside a closed one has its count ready when the outer one opens. Example: an open node with two
// children, one of them open with three leaves, gets (1 + 3) + (1 + 0) = 5.
void CUITree::Recount(TTreeNode* node)
{
    if (!node)
        return;
    // Settles a node marked both ways as collapsed, in line with IsOpen.
    if ((node->dwFlags & (TN_EXPANDED | TN_COLLAPSED)) == (TN_EXPANDED | TN_COLLAPSED))
        node->dwFlags &= ~TN_EXPANDED;
    u32 items = 0;
    for (TTreeNode* c = node->pFirstChild; c; c = c->pNext) {
        Recount(c);
        items += 1 + c->m_dwItems;  // each child's count is its CountVisible now
    }
    node->m_dwItems = IsOpen(node) ? items : 0;
}

// Relies on the cached counts, so Recount or AdjustItems must have run after the last change.
u32 CUITree::CountRows()
{
    u32 n = 0;
    for (TTreeNode* t = m_pFirst; t; t = t->pNext)
        n += 1 + t->m_dwItems;
    return n;
}

// Passes a change in the rows at or below a node to its ancestors; the node's own count is left to
// the caller. True means that each ancestor is open, so the rows really show and the caller must
// change m_dwRows as well.
bool CUITree::AdjustItems(TTreeNode* node, i32 delta)
{
    if (!node)
        return false;
    for (TTreeNode* a = node->pParent; a; a = a->pParent) {
        // Below a closed node the rows do not show, so nothing above it
        // counts them.
        if (!IsOpen(a))
            return false;
        // Widened to 64 bits before the sign is turned, as the smallest i32 has no positive
        // counterpart in 32 bits.
        ASSERT_SETUP_AS(!(delta < 0 && a->m_dwItems < static_cast<u32>(-static_cast<i64>(delta))),
                        "!(lCount<0 && p->m_dwItems<(DWORD) -lCount)");
        // A negative delta becomes a large unsigned number and the sum wraps round to the right
        // result: 5 plus the cast of -2 gives 3.
        a->m_dwItems += static_cast<u32>(delta);
    }
    return true;
}

// Finds the node at a row counted from 0, or null past the end. p is the row of the node at hand,
// and a whole subtree is skipped in one step when the index lies beyond it. Example: A is open
// with children a1 and a2. For index 2, the walk enters A (p = 1), skips a1 (p = 2) and returns
// a2.
TTreeNode* CUITree::NodeAtIndex(u32 index)
{
    TTreeNode* node = m_pFirst;
    if (index == 0)
        return node;
    u32 p = 0;
    while (node) {
        if (index < p + 1 + node->m_dwItems) {
            node = node->pFirstChild;
            ++p;
        } else {
            p += 1 + node->m_dwItems;
            node = node->pNext;
        }
        if (node && p == index)
            return node;
    }
    return nullptr;
}

// The reverse of NodeAtIndex: at each level it adds the rows of the earlier siblings, and one for
// the parent's own row. For a2 above that is 1 for a1 plus 1 for A, so 2. The number is that of a
// row only while the node's ancestors are open; a node outside the tree gives -1.
i32 CUITree::GetNodeIndex(TTreeNode* node)
{
    if (!IsInTree(node))
        return -1;
    u32 index = 0;
    for (TTreeNode* n = node; n; n = n->pParent) {
        for (TTreeNode* s = n->pParent ? n->pParent->pFirstChild : m_pFirst; s && s != n; s = s->pNext)
            index += 1 + s->m_dwItems;
        if (n->pParent)
            ++index;
    }
    return static_cast<i32>(index);
}

TTreeNode* CUITree::NextVisible(TTreeNode* node, i16* depth)
{
    TTreeNode* next = nullptr;
    if (node)
        next = node->pFirstChild && IsOpen(node) ? node->pFirstChild : NextAfterSubtree(node);
    // Worked out afresh by climbing to the root, since the next row may lie several levels up. At
    // the end of the tree the depth becomes 0.
    if (depth)
        *depth = GetDepth(next);
    return next;
}

// Rows count from 1 at the top of the view, unlike the indexes from 0 that NodeAtIndex takes.
TTreeNode* CUITree::NodeAtRow(i16 row)
{
    if (row < 1)
        return nullptr;
    TTreeNode* n = m_pTop;
    for (i16 i = 1; n && i < row; ++i)
        n = NextVisible(n, nullptr);
    return n;
}

// ---- Widths ----------------------------------------------------------------------------------

i16 CUITree::GetNodeWidth(TTreeNode*) { return 0; }

i16 CUITree::SubtreeWidthAt(TTreeNode* node, i16 depth)
{
    // The indent is counted once per level: depth 2 with an indent of 16 and a node 50 wide gives
    // 82.
    i16 w = Clamp16(depth * m_nIndent + GetNodeWidth(node));
    if (IsOpen(node))
        for (TTreeNode* c = node->pFirstChild; c; c = c->pNext)
            w = std::max(w, SubtreeWidthAt(c, static_cast<i16>(depth + 1)));
    return w;
}

i16 CUITree::SubtreeWidth(TTreeNode* node)
{
    return node ? SubtreeWidthAt(node, GetDepth(node)) : 0;
}

// Elsewhere the widest width is only raised. This walk over the showing rows is what lets it
// shrink once the widest row has closed or gone.
i16 CUITree::RecalcMaxWidth()
{
    i16 widest = 0;
    i16 depth = 1;
    for (TTreeNode* n = m_pFirst; n; n = NextVisible(n, &depth))
        widest = std::max(widest, Clamp16(depth * m_nIndent + GetNodeWidth(n)));
    m_nMaxWidth = widest;
    return widest;
}

// ---- Setup and geometry -------------------------------------------------------------------------

ERR CUITree::Setup(TTreeNode* first, CBitmap* nodeIcon, u32 transparent, i16 rowHeight, i16 indent, i16 columns,
                   u32, CUIScroll* vScroll, CUIScroll* hScroll, i16 leftMargin)
{
    // Row height and column count are divisors later on, so zero is refused here, before any field
    // has changed.
    if (!nodeIcon || rowHeight == 0 || columns == 0)
        return ERR_UNKNOWN;
    m_pFirst = first;
    m_pNodeIcon = nodeIcon;
    m_dwIconTransparent = transparent;
    m_nRowHeight = rowHeight;
    m_nIndent = indent;
    m_nNodeIconColumns = columns;
    m_pVScroll = vScroll;
    m_pHScroll = hScroll;
    m_nLeftMargin = leftMargin;
    m_pTop = first;
    m_nTopDepth = 1;
    const i32 height = Rect().bottom - Rect().top + 1;
    // The rectangle includes its right and bottom edges, hence the + 1. The division rounds up so
    // that a row cut off at the bottom counts: height 105 with rows of 20 gives 6.
    m_dwPageRows = height > 0 ? static_cast<u32>((height + rowHeight - 1) / rowHeight) : 0;
    // Makes the next Draw turn the line colour into a pixel value.
    ModifyStyle(WS_COLORUPDATE, 0, true);
    for (TTreeNode* t = m_pFirst; t; t = t->pNext) {
        // Must come before the sum below, which reads the count it leaves in m_dwItems.
        Recount(t);
        m_nMaxWidth = std::max(m_nMaxWidth, SubtreeWidth(t));
        m_dwRows += 1 + t->m_dwItems;
    }
    if (m_pHScroll)
        m_pHScroll->ModifyStyle(BAR_STYLES, 0, true);
    if (m_pVScroll)
        m_pVScroll->ModifyStyle(BAR_STYLES | SBS_VSCROLL, 0, true);
    // Needs m_dwRows, m_dwPageRows and m_nMaxWidth finished, as the ranges and the top row are
    // worked out from them.
    UpdateScrollBars();
    Invalidate(nullptr, false);
    return ERR_NOERR;
}

void CUITree::SetRect(const TRect* rect, bool redraw, bool moveChildren)
{
    CUIControl::SetRect(rect, redraw, moveChildren);
    const i32 height = Rect().bottom - Rect().top + 1;
    // For a positive height this rounds up just as Setup does: (105 - 1) / 20 + 1 is 6. The row
    // height must not be zero here.
    m_dwPageRows = static_cast<u32>((height - 1) / m_nRowHeight + 1);
    for (TTreeNode* t = m_pFirst; t; t = t->pNext)
        m_nMaxWidth = std::max(m_nMaxWidth, SubtreeWidth(t));
    UpdateScrollBars();
}

// Looks for the bar among the children of the tree and of its parent. The pointer passed in is
// only compared, never followed, so it may point to a window that no longer exists. A bar placed
// under another window counts as gone.
CUIScroll* CUITree::LiveBar(CUIScroll* bar) const
{
    if (!bar)
        return nullptr;
    // The live windows are the ones converted: the bar may be gone.
    for (const CWindow* owner : {static_cast<const CWindow*>(this), static_cast<const CWindow*>(GetParent())})
        for (CWindow* c = owner ? owner->FirstChild() : nullptr; c; c = c->NextSibling())
            if (KindCast<CUIScroll>(c) == bar)
                return bar;
    return nullptr;
}

i16 CUITree::HScrollPos()
{
    CUIScroll* h = GetHScroll();
    return h ? Clamp16(h->GetPos()) : 0;
}

void CUITree::UpdateScrollBars()
{
    if (CUIScroll* v = GetVScroll()) {
        const u32 n = CountRows();
        // The last row of a page may be cut off, so scrolling goes one row further to bring the
        // final row fully into view: 20 rows with a page of 6 give a maximum of 15.
        const u32 max = n < m_dwPageRows - 1 ? 0 : n - m_dwPageRows + 1;
        // Read before the range is changed, so that the view can return to the same place if it
        // still exists.
        const i32 old = v->GetPos();
        v->SetRange(0, static_cast<i32>(max), static_cast<i32>(m_dwPageRows), 1, false);
        v->SetPos(std::min<i32>(static_cast<i32>(max), old), false);
        // Finds the top node anew, as rows may have come or gone above it. ScrollTo limits the old
        // position by itself, and the bar has already been set, so it is not updated again.
        ScrollTo(static_cast<u32>(old), 0, false);
        v->Invalidate(nullptr, false);
    }
    if (CUIScroll* h = GetHScroll()) {
        const i32 width = Rect().right - Rect().left + 1;
        // The part that does not fit: a widest row of 300 with a margin of 10 in a view of 200 can
        // scroll by 110.
        const i32 max = std::max<i32>(0, m_nMaxWidth + m_nLeftMargin - width);
        h->SetRange(0, max, width, 1, true);
    }
}

void CUITree::ScrollTo(u32 index, u32 offset, bool updateBar)
{
    // Unsigned as the comparisons are: a page count of 0 makes page - 1 the
    // largest number.
    const u32 last = m_dwPageRows - 1;
    // The row at index ends up offset rows below the top: index 10 with offset 3 puts row 7 first.
    // An offset larger than the index wraps round and shows as negative in the signed test.
    u32 i = index - offset;
    ASSERT_SETUP_AS(static_cast<i32>(i) >= 0, "nPos>=0");
    // Limits the top row to what UpdateScrollBars allows: with 20 rows and a page of 6, a wish for
    // 18 leaves only 2 rows, fewer than 5, so 15 is used. This is why callers can pass a position
    // beyond the end.
    if (static_cast<i32>(i) < 0)
        i = 0;
    else if (i > m_dwRows || m_dwRows - i < last)
        i = m_dwRows < last ? 0 : m_dwRows - m_dwPageRows + 1;
    m_pTop = NodeAtIndex(i);
    // Kept beside m_pTop so that drawing and hit testing start with the right indent; the two must
    // change together.
    m_nTopDepth = GetDepth(m_pTop);
    if (CUIScroll* v = updateBar ? GetVScroll() : nullptr)
        v->SetPos(static_cast<i32>(i), true);
    Invalidate(nullptr, false);
}

void CUITree::ScrollToNode(TTreeNode* node, u32 offset, bool updateBar)
{
    const i32 index = GetNodeIndex(node);
    if (index >= 0)
        ScrollTo(static_cast<u32>(index), offset, updateBar);
}

// ---- Current and selected -------------------------------------------------------------------------

void CUITree::SetCurrent(TTreeNode* node)
{
    // Null is ignored, so a mouse that moves off the rows leaves the last current node in place.
    // Moving within one row sends nothing more.
    if (!node || node == m_pCurrent)
        return;
    m_pCurrent = node;
    Notify(m_dwTargetId, MSG_TREECURRENT, reinterpret_cast<uintptr_t>(node), 0, 0);
}

void CUITree::Select(TTreeNode* node)
{
    if (!node)
        return;
    // Sent only when another node is chosen, and before the flags change. MSG_TREESELECT below
    // goes out every time, also for the node already selected.
    if (node != m_pSelected)
        Notify(m_dwTargetId, MSG_TREESELCHANGE, reinterpret_cast<uintptr_t>(node), 0, 0);
    // Clearing comes before setting, so choosing the selected node again leaves it marked.
    if (m_pSelected)
        m_pSelected->dwFlags &= ~TN_SELECTED;
    node->dwFlags |= TN_SELECTED;
    m_pSelected = node;
    Notify(m_dwTargetId, MSG_TREESELECT, reinterpret_cast<uintptr_t>(node), 0, 0);
    Invalidate(nullptr, false);
}

// Returns whether the tree outlived the message. On false the caller must return without touching
// a member.
bool CUITree::NotifyNow(u32 code, TTreeNode* node, uintptr_t param2)
{
    TWindowWatch still(this);
    Notify(m_dwTargetId, code, reinterpret_cast<uintptr_t>(node), param2, -1);
    return still();
}

// Drops the tree's pointers into a subtree that is about to be hidden or taken out; withNode tells
// whether the node itself goes too. The links up and onward must still be whole, as both the test
// and the search for a new top row follow them.
void CUITree::LeaveSubtree(TTreeNode* node, bool withNode)
{
    auto inside = [&](const TTreeNode* p) {
        if (!p)
            return false;
        if (p == node)
            return withNode;
        for (const TTreeNode* a = p->pParent; a; a = a->pParent)
            if (a == node)
                return true;
        return false;
    };
    if (inside(m_pSelected))
        m_pSelected = nullptr;
    if (inside(m_pCurrent))
        m_pCurrent = nullptr;
    if (inside(m_pAnimNode)) {
        m_pAnimNode = nullptr;
        // Without the rectangle Draw stops painting the frame, and DrawRow shows buttons again.
        m_pAnimRect = nullptr;
    }
    if (inside(m_pTop)) {
        // The row that takes the top's place: the first one after the
        // subtree; at the end, the last row before it.
        TTreeNode* t = NextAfterSubtree(node);
        // The node stays when only its children go, so it can be the top row itself.
        if (!t && !withNode)
            t = node;
        if (!t) {
            const i32 index = GetNodeIndex(node);
            // Index 0 with nothing after the subtree means that no row is left, so the top becomes
            // null.
            t = index > 0 ? NodeAtIndex(static_cast<u32>(index - 1)) : nullptr;
        }
        m_pTop = t;
        m_nTopDepth = GetDepth(t);
    }
}

// ---- Expand and collapse ------------------------------------------------------------------------------

// The first frame is drawn at once; the target hears of the start only when
// the tree survived it.
void CUITree::StartAnimation(TTreeNode* node, bool expand)
{
    m_bAnimExpand = expand ? 1 : 0;
    m_nAnimFrame = 1;
    // Set before the step is sent, because AnimStep drops a step for any other node.
    m_pAnimNode = node;
    TWindowWatch still(this);
    SendMessage(this, MSG_TREEANIMSTEP, reinterpret_cast<uintptr_t>(node), 0, 0);
    if (!still())
        return;
    Notify(m_dwTargetId, expand ? MSG_TREEEXPANDSTART : MSG_TREECOLLAPSESTART, reinterpret_cast<uintptr_t>(node), 0, 0);
}

void CUITree::Expand(TTreeNode* node, bool animated, bool redraw)
{
    if (!node || IsOpen(node))
        return;
    // Only starts the frames; AnimStep calls back with animated false after the last one, and the
    // real opening happens then.
    if (animated) {
        StartAnimation(node, true);
        return;
    }
    // The target hears of it while the node is still closed and can fill in its children now.
    // Nodes inserted below a closed node add nothing to the ancestors, so the counting further
    // down takes them in once. The target may also have removed the node, hence the second test.
    if (!NotifyNow(MSG_TREEEXPANDING, node, 0) || !IsInTree(node))
        return;
    if (!node->pFirstChild) {
        // Nothing came to show below it (a folder emptied since it was
        // listed): no button that opens onto nothing.
        node->dwFlags &= ~(TN_EXPANDED | TN_COLLAPSED);
        if (redraw)
            Invalidate(nullptr, false);
        return;
    }
    // The flag must change before Recount, which gives a closed node a count of 0.
    node->dwFlags = (node->dwFlags & ~TN_COLLAPSED) | TN_EXPANDED;
    Recount(node);
    if (AdjustItems(node, static_cast<i32>(node->m_dwItems)))
        m_dwRows += node->m_dwItems;
    m_nMaxWidth = std::max(m_nMaxWidth, SubtreeWidth(node));
    UpdateScrollBars();
    if (redraw)
        Invalidate(nullptr, false);
}

void CUITree::Collapse(TTreeNode* node, bool animated, bool redraw)
{
    if (!node || (node->dwFlags & TN_COLLAPSED))
        return;
    if (animated) {
        StartAnimation(node, false);
        return;
    }
    const bool inTree = IsInTree(node);
    // Rows and width are measured while the node is still open; after the flag changes both would
    // leave out the children.
    const u32 n = CountVisible(node);
    const i16 w = inTree ? SubtreeWidth(node) : 0;
    node->m_dwItems -= n;
    // AdjustItems stands first so that it runs for a node outside the tree too. Only m_dwRows is
    // kept for nodes that belong to the tree.
    if (AdjustItems(node, -static_cast<i32>(n)) && inTree)
        m_dwRows -= n;
    node->dwFlags = (node->dwFlags & ~TN_EXPANDED) | TN_COLLAPSED;
    // The target may free the children now: nothing of ours may point there.
    if (inTree)
        LeaveSubtree(node, false);
    // The widest width can only have shrunk if this subtree reached it, so the full walk is spared
    // otherwise.
    if (inTree && w >= m_nMaxWidth)
        RecalcMaxWidth();
    if (!NotifyNow(MSG_TREECOLLAPSED, node, 0))
        return;
    // Asked again because the target may have removed the node while it handled the message.
    if (IsInTree(node)) {
        UpdateScrollBars();
        if (redraw)
            Invalidate(nullptr, false);
    }
}

void CUITree::AnimStep(TTreeNode* node)
{
    if (!node || node != m_pAnimNode)
        return;  // a frame of an animation that was given up
    ++m_nAnimFrame;
    // The rectangle is set by a click on a button. An animation started without one has no picture
    // to repaint.
    if (m_pAnimRect)
        Invalidate(m_pAnimRect, true);
    CDesktop* desktop = GetDesktop();
    if (desktop && desktop->GetDisplay()) {
        // The pump paints the frame now; anything may happen meanwhile.
        TWindowWatch still(this);
        desktop->GetDisplay()->Pump();
        // While the pump ran, the tree may have been destroyed or the animation given up or moved
        // to another node.
        if (!still() || node != m_pAnimNode)
            return;
    }
    // Posting each step lets other messages through between frames. With 4 columns the first call
    // makes the frame 2, two posted steps make it 3 and 4, and at 4 the change is carried out.
    if (m_nAnimFrame < m_nNodeIconColumns) {
        PostMessage(this, MSG_TREEANIMSTEP, reinterpret_cast<uintptr_t>(node), 0, 0);
        return;
    }
    // Cleared before the real change, so that the button is drawn again and the target's handlers
    // find no animation under way.
    m_pAnimRect = nullptr;
    m_pAnimNode = nullptr;
    if (m_bAnimExpand)
        Expand(node, false, true);
    else
        Collapse(node, false, true);
}

// ---- Insert and remove ---------------------------------------------------------------------------------

ERR CUITree::InsertNode(TTreeNode* node, TTreeNode* reference, i16 position)
{
    // In an empty tree the reference is not looked at and the node simply becomes the first.
    if (m_pFirst && !IsInTree(reference))
        return ERR_UNKNOWN;
    if (!node)
        return ERR_NOERR;
    if (!m_pFirst) {
        m_pFirst = node;
    } else if (position == TI_BEFORE) {
        // Points at the link that leads to the reference, be it the parent's pFirstChild, m_pFirst
        // or a sibling's pNext, so one assignment serves the first place and the later ones.
        TTreeNode** link = reference->pParent ? &reference->pParent->pFirstChild : &m_pFirst;
        while (*link != reference)
            link = &(*link)->pNext;
        *link = node;
        node->pNext = reference;
        node->pParent = reference->pParent;
    } else if (position == TI_AFTER) {
        node->pNext = reference->pNext;
        reference->pNext = node;
        node->pParent = reference->pParent;
    } else if (position == TI_CHILD) {
        // A new child goes in front of the children already there.
        node->pNext = reference->pFirstChild;
        reference->pFirstChild = node;
        node->pParent = reference;
    } else {
        return ERR_UNKNOWN;
    }
    // The node may bring children of its own, so its count is built from its flags before it is
    // passed upward.
    Recount(node);
    // The rows gained under an open parent: the node and what shows below it, so 4 for an open
    // node with three leaves. Under a closed parent nothing shows and nothing is added.
    const u32 d = !node->pParent || IsOpen(node->pParent) ? 1 + node->m_dwItems : 0;
    if (d && AdjustItems(node, static_cast<i32>(d)))
        m_dwRows += d;
    if (d)
        m_nMaxWidth = std::max(m_nMaxWidth, SubtreeWidth(node));
    if (!m_pTop) {
        m_pTop = m_pFirst;
        m_nTopDepth = 1;
    }
    UpdateScrollBars();
    return ERR_NOERR;
}

ERR CUITree::RemoveNode(TTreeNode* node)
{
    if (!IsInTree(node))
        return ERR_UNKNOWN;
    // Comes before the counts and links change, since the new top row is found through them. The
    // node is only unlinked here, not freed, and its children stay below it.
    LeaveSubtree(node, true);
    const u32 d = !node->pParent || IsOpen(node->pParent) ? 1 + node->m_dwItems : 0;
    if (d && AdjustItems(node, -static_cast<i32>(d)))
        m_dwRows -= d;
    // Done after d has been taken from the old count. InsertNode counts afresh if the node is put
    // back.
    node->m_dwItems -= CountVisible(node);
    // Measured while the node is still linked, because its depth is found by looking for its root
    // in the tree.
    const i16 w = SubtreeWidth(node);
    TTreeNode** link = node->pParent ? &node->pParent->pFirstChild : &m_pFirst;
    while (*link && *link != node)
        link = &(*link)->pNext;
    if (*link)
        *link = node->pNext;
    m_nTopDepth = GetDepth(m_pTop);
    // Runs after the unlinking, so that the walk no longer meets the removed rows.
    if (w >= m_nMaxWidth)
        RecalcMaxWidth();
    UpdateScrollBars();
    return ERR_NOERR;
}

// ---- Drawing --------------------------------------------------------------------------------------------

void CUITree::DrawNode(TTreeNode*, CDC*, i16, i16) {}

void CUITree::Draw(CDC* dc, const TRect*)
{
    if (!m_pNodeIcon)
        return;
    if (Style() & WS_COLORUPDATE) {
        dc->MapColor(&m_LineColor, &m_dwLinePixel);
        ModifyStyle(0, WS_COLORUPDATE, false);
    }
    if (m_pAnimRect && m_nNodeIconColumns > 0) {
        // The bitmap holds its frames side by side: 64 wide with 4 columns gives frames of 16, and
        // frame 2 is read from x = 16.
        const i16 f = static_cast<i16>(m_pNodeIcon->GetWidth() / m_nNodeIconColumns);
        dc->DrawBitmap(m_pNodeIcon, m_pAnimRect->left, m_pAnimRect->top, f, m_pNodeIcon->GetHeight(),
                       static_cast<i16>((m_nAnimFrame - 1) * f), 0, m_dwIconTransparent, TColorMap::None());
    }
    TTreeNode* n = m_pTop;
    i16 depth = m_nTopDepth;
    // DrawRow takes the row as an i16, so the loop stops at 32767 however many rows a page holds.
    for (u32 row = 1; n && row <= m_dwPageRows && row <= 32767; ++row) {
        DrawRow(dc, n, depth, static_cast<i16>(row));
        n = NextVisible(n, &depth);
    }
}

void CUITree::DrawRow(CDC* dc, TTreeNode* node, i16 depth, i16 row)
{
    const TRect& r = Rect();
    const i32 l = r.left + m_nLeftMargin - HScrollPos();
    const i32 t = r.top + (row - 1) * m_nRowHeight;
    const i32 b = t + m_nRowHeight;
    const i32 m = (t + b) / 2;
    const i32 indent = m_nIndent;
    if (Style() & TS_DRAWLINE) {
        // The line runs through the middle of the cell left of the node's content: at depth 3 with
        // an indent of 16 that is l + 40. It reaches the row's bottom only if a sibling follows,
        // and top-level nodes are not joined to each other.
        i32 x = l + (depth - 1) * indent + indent / 2;
        dc->Line(Clamp16(x), Clamp16(node->pParent ? t : m), Clamp16(x),
                 Clamp16(node->pParent && node->pNext ? b : m), m_dwLinePixel, m_wLinePattern);
        dc->Line(Clamp16(x), Clamp16(m), Clamp16(l + depth * indent), Clamp16(m), m_dwLinePixel, m_wLinePattern);
        // Carries the lines of ancestors through this row, one indent further left each time,
        // where an ancestor has a sibling still to come. Top-level ancestors are left out, as they
        // have no joining line.
        for (TTreeNode* a = node->pParent; a; a = a->pParent) {
            x -= indent;
            if (a->pNext && a->pParent)
                dc->Line(Clamp16(x), Clamp16(t), Clamp16(x), Clamp16(b), m_dwLinePixel, m_wLinePattern);
        }
    }
    // The node being opened or closed shows the animation's frame (Draw)
    // in place of its button.
    const bool button = (node->dwFlags & (TN_EXPANDED | TN_COLLAPSED)) != 0 && !(m_pAnimRect && node == m_pAnimNode);
    ASSERT_SETUP_AS(!button || (m_pNodeIcon && m_nNodeIconColumns > 0), "m_pNodeIcon && m_nNodeIconColumns");
    if (button && m_pNodeIcon && m_nNodeIconColumns > 0) {
        const i32 f = m_pNodeIcon->GetWidth() / m_nNodeIconColumns;
        const i32 h = m_pNodeIcon->GetHeight();
        // The first column shows a closed node and the last an open one; the columns between
        // belong to the animation.
        const i32 frame = (node->dwFlags & TN_COLLAPSED) ? 0 : m_nNodeIconColumns - 1;
        dc->DrawBitmap(m_pNodeIcon, Clamp16(l + (depth - 1) * indent + (indent - f) / 2),
                       Clamp16(t + (m_nRowHeight - h) / 2), static_cast<i16>(f), static_cast<i16>(h),
                       static_cast<i16>(frame * f), 0, m_dwIconTransparent, TColorMap::None());
    }
    // The content starts at the same x from which NodeFromPoint accepts a hit.
    DrawNode(node, dc, Clamp16(l + depth * indent), Clamp16(t));
}

// ---- Input ------------------------------------------------------------------------------------------------

TTreeNode* CUITree::NodeFromPoint(i16 x, i16 y)
{
    if (!m_pTop)
        return nullptr;
    const TRect& r = Rect();
    // Taking the margin off the point is the same as adding it to the row's left edge, as DrawRow
    // does. A point on the lines or the button lies left of the content and gives null.
    const i32 xx = x - m_nLeftMargin;
    if (xx < r.left || xx > r.right || y < r.top || y > r.bottom)
        return nullptr;
    // Rows count from 1: a point 45 below the top with rows of 20 falls in row 3.
    const i32 row = (y - r.top) / m_nRowHeight + 1;
    TTreeNode* n = m_pTop;
    i16 depth = m_nTopDepth;
    for (i32 i = 1; n && i < row; ++i)
        n = NextVisible(n, &depth);
    if (n && xx >= r.left + depth * m_nIndent - HScrollPos())
        return n;
    return nullptr;
}

TRect CUITree::ButtonRect(i16 depth, i16 row)
{
    ASSERT_SETUP_AS(m_pNodeIcon, "m_pNodeIcon");
    const TRect& r = Rect();
    const i32 f = m_pNodeIcon && m_nNodeIconColumns > 0 ? m_pNodeIcon->GetWidth() / m_nNodeIconColumns : 0;
    const i32 h = m_pNodeIcon ? m_pNodeIcon->GetHeight() : 0;
    // Matches where DrawRow paints the button as long as the icon fits its cell. The edges are
    // inclusive, so with a frame width of 0 the right edge lies before the left and no point hits
    // it.
    const i32 x = r.left + m_nLeftMargin - HScrollPos() + (depth - 1) * m_nIndent + std::max(0, (m_nIndent - f) / 2);
    const i32 y = r.top + (row - 1) * m_nRowHeight + std::max(0, (m_nRowHeight - h) / 2);
    return TRect{Clamp16(x), Clamp16(y), Clamp16(x + f - 1), Clamp16(y + h - 1)};
}

void CUITree::OnMouse(u32 code, const TPoint& pt)
{
    // Focus, selection and animation all call out to other code, so one watch covers the whole
    // handler and guards the call to the base class at the end.
    TWindowWatch still(this);
    if (code == EV_LBUTTONDOWN) {
        CDesktop* desktop = GetDesktop();
        if (desktop && desktop->GetFocus() != this)
            desktop->SetFocus(this);
        if (!still())
            return;
        const TRect& r = Rect();
        if (pt.x >= r.left + m_nLeftMargin) {
            if (TTreeNode* n = NodeFromPoint(pt.x, pt.y)) {
                Select(n);
            } else if (m_pTop && pt.y >= r.top && pt.y <= r.bottom) {
                // NodeFromPoint refused the point, perhaps only for lying left of the content, so
                // the row is found again without regard to x in order to test its button.
                const i32 row = (pt.y - r.top) / m_nRowHeight + 1;
                TTreeNode* rowNode = m_pTop;
                i16 depth = m_nTopDepth;
                for (i32 i = 1; rowNode && i < row; ++i)
                    rowNode = NextVisible(rowNode, &depth);
                if (rowNode && (rowNode->dwFlags & (TN_EXPANDED | TN_COLLAPSED)) && row <= 32767) {
                    const TRect b = ButtonRect(depth, static_cast<i16>(row));
                    if (pt.x >= b.left && pt.x <= b.right && pt.y >= b.top && pt.y <= b.bottom) {
                        // Kept in a member because the animation uses the rectangle in later
                        // messages, long after this call has returned.
                        m_rcAnim = b;
                        m_pAnimRect = &m_rcAnim;
                        if (IsOpen(rowNode))
                            Collapse(rowNode, true, true);
                        else
                            Expand(rowNode, true, true);
                    }
                }
            }
        }
    } else if (code == MOUSE_ENTER || code == EV_MOUSEMOVE) {
        SetCurrent(NodeFromPoint(pt.x, pt.y));
    } else if (code == EV_LBUTTONDBLCLK) {
        if (TTreeNode* n = NodeFromPoint(pt.x, pt.y))
            Notify(m_dwTargetId, MSG_TREEDBLCLK, reinterpret_cast<uintptr_t>(n), 0, 0);
    } else if (code == EV_WHEELUP || code == EV_WHEELDOWN) {
        // A row a notch, from the row at the top (a tree may have no bar).
        const i32 top = std::max<i32>(GetNodeIndex(m_pTop), 0);
        ScrollTo(static_cast<u32>(code == EV_WHEELUP ? std::max(top - 1, 0) : top + 1), 0, true);
    }
    if (still())
        CUIControl::OnMouse(code, pt);
}

void CUITree::OnKey(u32 code, u16 key, u16 ch)
{
    if (code == EV_KEYDOWN) {
        CUIScroll* v = GetVScroll();
        CUIScroll* h = GetHScroll();
        // The vertical keys move from the bar's position, so without a vertical bar they do
        // nothing, unlike the wheel.
        const i32 vpos = v ? v->GetPos() : 0;
        const i32 page = static_cast<i32>(m_dwPageRows);
        switch (key) {
        case VK_PRIOR:
            // Held at 0 before the cast, since a negative number would trip ScrollTo's assertion.
            if (v)
                ScrollTo(static_cast<u32>(std::max(vpos - page, 0)), 0, true);
            break;
        case VK_NEXT:
            if (v)
                ScrollTo(static_cast<u32>(vpos + page), 0, true);
            break;
        case VK_UP:
            if (v)
                ScrollTo(static_cast<u32>(std::max(vpos - 1, 0)), 0, true);
            break;
        case VK_DOWN:
            if (v)
                ScrollTo(static_cast<u32>(vpos + 1), 0, true);
            break;
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_RIGHT:
            // Home and End go to the ends of the horizontal range, not to the first and last row.
            if (h) {
                const i32 pos = h->GetPos();
                const i32 to = key == VK_END    ? h->GetMax()
                               : key == VK_HOME ? h->GetMin()
                               : key == VK_LEFT ? pos - h->GetStep()
                                                : pos + h->GetStep();
                h->SetPos(to, true);
                // Drawing reads the horizontal position from the bar, so a repaint is enough to
                // move the picture.
                Invalidate(nullptr, false);
            }
            break;
        default:
            break;
        }
    }
    CUIControl::OnKey(code, key, ch);
}

uintptr_t CUITree::HandleMessage(TMessage* msg)
{
    const u32 code = msg->dwCode;
    if (code == MSG_TREEANIMSTEP) {
        TWindowWatch still(this);
        AnimStep(reinterpret_cast<TTreeNode*>(msg->dwParam1));
        // The step can end in the target destroying the tree, and then the base class must not be
        // called.
        if (!still())
            return 0;
    } else if (code == MSG_DLGCREATED && kUI.treeBindsOnCreate) {
        // Bars are bound by id once the dialog's controls exist; a sibling
        // with that id that is no scroll bar is not taken for one.
        CWindow* parent = GetParent();
        // A bar already bound and still alive is kept, and an id of 0 means that there is none to
        // look for.
        if (parent && m_dwVScrollId && !GetVScroll())
            m_pVScroll = KindCast<CUIScroll>(parent->FindChild(m_dwVScrollId));
        if (parent && m_dwHScrollId && !GetHScroll())
            m_pHScroll = KindCast<CUIScroll>(parent->FindChild(m_dwHScrollId));
        UpdateScrollBars();
    } else if (code >= MSG_SCROLLPAGE && code <= MSG_SCROLLTHUMBUP) {
        // Compared as CWindow addresses, so the bar's pointer is cast to that base before the
        // test.
        const uintptr_t sender = msg->dwSender;
        CUIScroll* v = GetVScroll();
        CUIScroll* h = GetHScroll();
        if (v && sender == reinterpret_cast<uintptr_t>(static_cast<CWindow*>(v)))
            ScrollTo(static_cast<u32>(static_cast<i32>(static_cast<i16>(msg->dwParam1))), 0, false);
        else if (h && sender == reinterpret_cast<uintptr_t>(static_cast<CWindow*>(h)))
            Invalidate(nullptr, false);
    }
    return CUIControl::HandleMessage(msg);
}
