// The tree control on the memory display: row counts through expand,
// collapse, insert and remove; scrolling; clicks on buttons, content and
// empty rows; the button animation; notifications; bars bound by id; and
// the tree's node pointers moved off subtrees that leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "srclib/gfx/graphics.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitree.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

struct Heard {
    u32 code;
    TTreeNode* node;
};

// The tree's target (its parent): records what it hears and may act on a
// message sent at once.
struct Ear : CWindow {
    Ear(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    uintptr_t HandleMessage(TMessage* m) override
    {
        heard.push_back({m->dwCode, reinterpret_cast<TTreeNode*>(m->dwParam1)});
        if (onMessage)
            onMessage(m);
        return 0;
    }
    std::vector<u32> Codes() const
    {
        std::vector<u32> v;
        for (const Heard& h : heard)
            v.push_back(h.code);
        return v;
    }
    std::vector<Heard> heard;
    std::function<void(TMessage*)> onMessage;
};

// Nodes the test owns, each allocated on its own so that a use after a
// free is caught.
struct Nodes {
    TTreeNode* New(u32 flags = 0, TTreeNode* parent = nullptr)
    {
        all.push_back(std::make_unique<TTreeNode>());
        TTreeNode* n = all.back().get();
        *n = TTreeNode{};
        n->dwFlags = flags;
        if (parent) {
            n->pParent = parent;
            TTreeNode** link = &parent->pFirstChild;
            while (*link)
                link = &(*link)->pNext;
            *link = n;
        }
        return n;
    }
    // Top-level siblings in order.
    static void Chain(std::initializer_list<TTreeNode*> nodes)
    {
        TTreeNode* prev = nullptr;
        for (TTreeNode* n : nodes) {
            if (prev)
                prev->pNext = n;
            prev = n;
        }
    }
    void Free(TTreeNode* n)
    {
        for (auto& p : all)
            if (p.get() == n)
                p.reset();
    }
    std::vector<std::unique_ptr<TTreeNode>> all;
};

// Button strip: cols frames of 8 x 8; pixels of frame c hold 100 + c * 10.
std::unique_ptr<CBitmap> Icon(int cols)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(static_cast<i16>(cols * 8), 8, PF_8, nullptr), ERR_NOERR);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < cols * 8; ++x)
            b->SetPixel(static_cast<i16>(x), static_cast<i16>(y), static_cast<u32>(100 + (x / 8) * 10));
    return b;
}

// A tree of 80 x 40 (4 rows of 10), indent 10, in a target window.
struct TreeFixture {
    explicit TreeFixture(int cols = 2) : icon(Icon(cols))
    {
        ear = new Ear(md.desktop, Rc(0, 0, 159, 119));
        TRect r = Rc(0, 0, 79, 39);
        tree = new CUITree(ear, &r, WS_VISIBLE, 7, 0);
        columns = static_cast<i16>(cols);
    }
    ERR Setup(TTreeNode* first, CUIScroll* v = nullptr)
    {
        return tree->Setup(first, icon.get(), NO_TRANSPARENT, 10, 10, columns, 0, v, nullptr, 0);
    }
    MemDesktop md{160, 120};
    std::unique_ptr<CBitmap> icon;
    Ear* ear;
    CUITree* tree;
    i16 columns;
    Nodes nodes;
};

TEST(UITree, ThreeLeaves)
{
    TreeFixture f;
    TTreeNode* a = f.nodes.New();
    TTreeNode* b = f.nodes.New();
    TTreeNode* c = f.nodes.New();
    Nodes::Chain({a, b, c});
    ASSERT_EQ(f.Setup(a), ERR_NOERR);
    EXPECT_EQ(f.tree->GetRows(), 3u);
    EXPECT_EQ(f.tree->GetPageRows(), 4u);
    EXPECT_EQ(f.tree->GetNodeIndex(c), 2);
    EXPECT_EQ(f.tree->NodeAtIndex(2), c);
    EXPECT_EQ(f.tree->NodeAtIndex(3), nullptr);
    EXPECT_EQ(f.tree->GetDepth(b), 1);
    TTreeNode stray{};
    EXPECT_EQ(f.tree->GetNodeIndex(&stray), -1);
    EXPECT_EQ(f.tree->GetDepth(&stray), -1);
    EXPECT_EQ(f.tree->GetDepth(nullptr), 0);
}

TEST(UITree, ExpandAndCollapseCountRowsAndTellTheTarget)
{
    TreeFixture f;
    TTreeNode* p = f.nodes.New(TN_EXPANDED);
    TTreeNode* x = f.nodes.New(0, p);
    TTreeNode* y = f.nodes.New(0, p);
    ASSERT_EQ(f.Setup(p), ERR_NOERR);
    EXPECT_EQ(p->m_dwItems, 2u);
    EXPECT_EQ(f.tree->GetRows(), 3u);
    EXPECT_EQ(f.tree->GetNodeIndex(y), 2);
    EXPECT_EQ(f.tree->GetDepth(x), 2);

    u32 rowsSeen = 99, itemsSeen = 99;
    f.ear->onMessage = [&](TMessage* m) {
        if (m->dwCode == MSG_TREECOLLAPSED) {
            rowsSeen = f.tree->GetRows();
            itemsSeen = p->m_dwItems;
        }
    };
    f.tree->Collapse(p, false, true);
    EXPECT_EQ(rowsSeen, 1u) << "the target hears of the collapse after the change";
    EXPECT_EQ(itemsSeen, 0u);
    EXPECT_EQ(f.tree->GetRows(), 1u);
    EXPECT_EQ(p->dwFlags, TN_COLLAPSED);
    EXPECT_EQ(f.tree->GetNodeIndex(y), 2) << "hidden rows keep their place in the count";
    EXPECT_EQ(f.tree->NextVisible(p, nullptr), nullptr);

    f.ear->heard.clear();
    f.tree->Expand(p, false, true);
    EXPECT_EQ(f.tree->GetRows(), 3u);
    EXPECT_EQ(p->dwFlags, TN_EXPANDED);
    ASSERT_FALSE(f.ear->heard.empty());
    EXPECT_EQ(f.ear->heard[0].code, MSG_TREEEXPANDING);
    EXPECT_EQ(f.ear->heard[0].node, p);
}

TEST(UITree, InsertAndRemove)
{
    struct Case {
        const char* what;
        u32 parentFlags;
        i16 position;
        u32 rowsAfter;
    } cases[] = {
        {"leaf under a collapsed parent", TN_COLLAPSED, TI_CHILD, 2},
        {"leaf under an expanded parent", TN_EXPANDED, TI_CHILD, 4},
        {"before the parent", TN_COLLAPSED, TI_BEFORE, 3},
        {"after the parent", TN_EXPANDED, TI_AFTER, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeFixture f;
        TTreeNode* p = f.nodes.New(c.parentFlags);
        f.nodes.New(0, p);
        TTreeNode* q = f.nodes.New();
        Nodes::Chain({p, q});
        ASSERT_EQ(f.Setup(p), ERR_NOERR);
        TTreeNode* n = f.nodes.New();
        ASSERT_EQ(f.tree->InsertNode(n, p, c.position), ERR_NOERR);
        EXPECT_EQ(f.tree->GetRows(), c.rowsAfter);
        EXPECT_EQ(f.tree->GetRows(), f.tree->CountRows());
        EXPECT_TRUE(f.tree->IsInTree(n));
    }

    TreeFixture f;
    TTreeNode* p = f.nodes.New(TN_EXPANDED);
    TTreeNode* x = f.nodes.New(0, p);
    f.nodes.New(0, p);
    TTreeNode* q = f.nodes.New();
    Nodes::Chain({p, q});
    ASSERT_EQ(f.Setup(p), ERR_NOERR);
    ASSERT_EQ(f.tree->GetRows(), 4u);
    EXPECT_EQ(f.tree->InsertNode(f.nodes.New(), p, 0x1234), ERR_UNKNOWN);
    TTreeNode stray{};
    EXPECT_EQ(f.tree->InsertNode(f.nodes.New(), &stray, TI_AFTER), ERR_UNKNOWN);
    EXPECT_EQ(f.tree->RemoveNode(&stray), ERR_UNKNOWN);
    f.tree->Select(x);
    EXPECT_EQ(f.tree->RemoveNode(p), ERR_NOERR);
    EXPECT_EQ(f.tree->GetRows(), 1u) << "an expanded node with two children is three rows";
    EXPECT_EQ(f.tree->GetFirst(), q);
    EXPECT_EQ(f.tree->GetSelected(), nullptr);
    EXPECT_FALSE(f.tree->IsInTree(x));
}

TEST(UITree, DeepChangesBelowAClosedNodeLeaveTheRows)
{
    TreeFixture f;
    TTreeNode* g = f.nodes.New(TN_COLLAPSED);
    TTreeNode* p = f.nodes.New(TN_EXPANDED, g);
    f.nodes.New(0, p);
    ASSERT_EQ(f.Setup(g), ERR_NOERR);
    ASSERT_EQ(f.tree->GetRows(), 1u);
    ASSERT_EQ(f.tree->InsertNode(f.nodes.New(), p->pFirstChild, TI_AFTER), ERR_NOERR);
    EXPECT_EQ(f.tree->GetRows(), 1u);
    EXPECT_EQ(g->m_dwItems, 0u);
    EXPECT_EQ(p->m_dwItems, 2u);
    f.tree->Expand(g, false, false);
    EXPECT_EQ(f.tree->GetRows(), 4u);
    EXPECT_EQ(f.tree->GetRows(), f.tree->CountRows());
}

TEST(UITree, ScrollToKeepsTheLastPageFull)
{
    struct Case {
        int leaves;
        u32 index, offset;
        int topIndex;
    } cases[] = {
        {10, 100, 0, 7}, {10, 8, 0, 7}, {10, 7, 0, 7}, {10, 5, 2, 3}, {10, 1, 5, 0}, {2, 1, 0, 0}, {2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leaves << " leaves, " << c.index << " - " << c.offset);
        TreeFixture f;
        std::vector<TTreeNode*> leaves;
        for (int i = 0; i < c.leaves; ++i)
            leaves.push_back(f.nodes.New());
        for (size_t i = 1; i < leaves.size(); ++i)
            leaves[i - 1]->pNext = leaves[i];
        ASSERT_EQ(f.Setup(leaves[0]), ERR_NOERR);
        f.tree->ScrollTo(c.index, c.offset, false);
        EXPECT_EQ(f.tree->GetTop(), leaves[static_cast<size_t>(c.topIndex)]);
        EXPECT_EQ(f.tree->GetTopDepth(), 1);
    }
}

// The wheel over the tree scrolls it a row a notch, with or without a bar,
// and stops where the last page is full or the first row shows.
TEST(UITree, TheWheelScrollsARowANotch)
{
    for (const bool withBar : {false, true}) {
        SCOPED_TRACE(withBar ? "with a bar" : "without a bar");
        TreeFixture f;
        std::vector<TTreeNode*> leaves;
        for (int i = 0; i < 10; ++i)
            leaves.push_back(f.nodes.New());
        for (size_t i = 1; i < leaves.size(); ++i)
            leaves[i - 1]->pNext = leaves[i];
        const TRect barRect = Rc(80, 0, 89, 39);
        CUIScroll* bar = withBar ? new CUIScroll(f.ear, &barRect, WS_VISIBLE, 9, 7) : nullptr;
        ASSERT_EQ(f.Setup(leaves[0], bar), ERR_NOERR);
        f.md.Pump();
        const struct {
            MemInputKind kind;
            int notches;
            size_t top;
        } steps[] = {{MemInputKind::WheelDown, 3, 3}, {MemInputKind::WheelUp, 1, 2}, {MemInputKind::WheelDown, 8, 7},
                     {MemInputKind::WheelUp, 9, 0}};
        for (const auto& s : steps) {
            for (int i = 0; i < s.notches; ++i)
                f.md.Input(s.kind, 40, 20);
            f.md.Pump();
            EXPECT_EQ(f.tree->GetTop(), leaves[s.top]);
            if (bar) {
                EXPECT_EQ(bar->GetPos(), static_cast<i32>(s.top));
            }
        }
    }
}

TEST(UITree, SetupRefusesWithoutIconRowsOrColumns)
{
    TreeFixture f;
    TTreeNode* a = f.nodes.New();
    struct Case {
        const char* what;
        bool icon;
        i16 rowHeight, columns;
    } cases[] = {{"no icon", false, 10, 2}, {"row height 0", true, 0, 2}, {"no columns", true, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.tree->Setup(a, c.icon ? f.icon.get() : nullptr, NO_TRANSPARENT, c.rowHeight, 10, c.columns, 0,
                                nullptr, nullptr, 0),
                  ERR_UNKNOWN);
        EXPECT_EQ(f.tree->GetFirst(), nullptr);
        EXPECT_EQ(f.tree->GetRows(), 0u);
        EXPECT_EQ(f.tree->GetNodeIcon(), nullptr);
    }
}

TEST(UITree, BothFlagsCountAsCollapsed)
{
    TreeFixture f;
    TTreeNode* p = f.nodes.New(TN_EXPANDED | TN_COLLAPSED);
    f.nodes.New(0, p);
    ASSERT_EQ(f.Setup(p), ERR_NOERR);
    EXPECT_EQ(p->dwFlags, TN_COLLAPSED);
    EXPECT_EQ(p->m_dwItems, 0u);
    EXPECT_EQ(f.tree->GetRows(), 1u);
}

TEST(UITree, ClicksOnButtonsContentAndEmptyRows)
{
    TreeFixture f;
    TTreeNode* a = f.nodes.New(TN_COLLAPSED);
    TTreeNode* a1 = f.nodes.New(0, a);
    TTreeNode* c = f.nodes.New();
    Nodes::Chain({a, c});
    ASSERT_EQ(f.Setup(a), ERR_NOERR);
    f.md.Pump();

    // Below the last row: nothing.
    f.md.Click(40, 35);
    f.md.Pump();
    EXPECT_EQ(f.tree->GetSelected(), nullptr);
    EXPECT_EQ(a->dwFlags, TN_COLLAPSED);
    // On the button column but not the button itself, row 2 (a leaf): nothing.
    f.md.Click(4, 14);
    EXPECT_EQ(f.tree->GetSelected(), nullptr);
    // Right of the content start of row 2: selects C.
    f.md.Click(10, 15);
    f.md.Pump();
    EXPECT_EQ(f.tree->GetSelected(), c);
    EXPECT_TRUE(c->dwFlags & TN_SELECTED);
    // On A's button (x 1..8, y 1..8): the two-frame animation ends at once in
    // an expand.
    f.ear->heard.clear();
    f.md.Click(8, 8);
    f.md.Pump();
    EXPECT_EQ(a->dwFlags, TN_EXPANDED);
    EXPECT_EQ(f.tree->GetRows(), 3u);
    EXPECT_EQ(f.tree->NodeAtRow(2), a1);
    std::vector<u32> codes = f.ear->Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), MSG_TREEEXPANDING), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), MSG_TREEEXPANDSTART), codes.end());
    EXPECT_EQ(f.md.Screen(4, 4), 110u) << "the expanded button shows the last frame";
    // The button again: collapsed.
    f.md.Click(1, 1);
    f.md.Pump();
    EXPECT_EQ(a->dwFlags, TN_COLLAPSED);
    EXPECT_EQ(f.md.Screen(4, 4), 100u);
    // A double click on content.
    f.ear->heard.clear();
    f.md.Input(MemInputKind::LeftDown, 12, 3);
    f.md.Input(MemInputKind::LeftUp, 12, 3);
    f.md.Input(MemInputKind::LeftDoubleClick, 12, 3);
    f.md.Input(MemInputKind::LeftUp, 12, 3);
    f.md.Pump();
    codes = f.ear->Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), MSG_TREEDBLCLK), codes.end());
    EXPECT_EQ(f.tree->GetSelected(), a);
}

TEST(UITree, ALongerAnimationShowsEachFrame)
{
    // With frame 0 (the collapsed button) transparent or not: the animated
    // node shows the animation's frame in place of its button.
    for (u32 transparent : {100u, NO_TRANSPARENT}) {
        SCOPED_TRACE(transparent);
        TreeFixture f(4);
        TTreeNode* a = f.nodes.New(TN_COLLAPSED);
        f.nodes.New(0, a);
        ASSERT_EQ(f.tree->Setup(a, f.icon.get(), transparent, 10, 10, 4, 0, nullptr, nullptr, 0), ERR_NOERR);
        f.md.Pump();
        f.md.terminal.CaptureFrames(true);
        // Each frame is posted with no delay, so one pass of the queue runs
        // the animation through; the pump inside each step presents the frame.
        f.md.Click(4, 4);
        f.md.Pump();
        EXPECT_EQ(f.tree->GetAnimRect(), nullptr);
        EXPECT_EQ(a->dwFlags, TN_EXPANDED);
        std::vector<u32> shown;
        for (const auto& frame : f.md.terminal.Frames()) {
            u32 px = frame.pixels[static_cast<size_t>(4 * frame.width + 4) * frame.bytesPerPixel];
            if (px >= 100 && (shown.empty() || shown.back() != px))
                shown.push_back(px);
        }
        EXPECT_EQ(shown, (std::vector<u32>{110, 120, 130})) << "frames 1, 2, then the expanded button";
    }
}

// A window that paints its area in one colour, as a dialog's picture lies
// behind the folder tree.
struct Backdrop : CWindow {
    Backdrop(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    void Draw(CDC* dc, const TRect* clip) override { dc->FillRect(clip, kBackdrop); }
    static constexpr u32 kBackdrop = 7;
};

// The tree draws no background, so whatever a row showed before (a button,
// the "+" under an open node's transparent "-") must be painted over by what
// lies behind it when a node lower down opens or the tree scrolls a line.
TEST(UITree, RowsThatMoveLeaveNothingOfTheirOldPicture)
{
    MemDesktop md{160, 120};
    Backdrop* back = new Backdrop(md.desktop, Rc(0, 0, 159, 119));
    TRect r = Rc(0, 0, 79, 39);
    CUITree* tree = new CUITree(back, &r, WS_VISIBLE, 7, 0);
    // 8 x 8 buttons on transparent 0: "+" in 100, "-" in 110, both
    // crossing the middle row; only "+" has the middle column.
    CBitmap icon;
    ASSERT_EQ(icon.Create(16, 8, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < 8; ++y)
        for (i16 x = 0; x < 16; ++x)
            icon.SetPixel(x, y, y == 4 ? (x < 8 ? 100 : 110) : x == 4 ? 100 : 0);
    Nodes nodes;
    TTreeNode* a = nodes.New(TN_COLLAPSED);
    TTreeNode* b = nodes.New(TN_COLLAPSED);
    TTreeNode* c = nodes.New(TN_COLLAPSED);
    for (TTreeNode* n : {a, b, c})
        nodes.New(0, n);
    Nodes::Chain({a, b, c});
    ASSERT_EQ(tree->Setup(a, &icon, 0, 10, 10, 2, 0, nullptr, nullptr, 0), ERR_NOERR);
    md.Pump();
    // The buttons' middle column lies at x 5, their middle row 5 below a
    // row's top; row n's top at 10 * (n - 1).
    auto column = [&md](int row) { return md.Screen(5, 10 * (row - 1) + 2); };
    ASSERT_EQ(column(1), 100u);
    ASSERT_EQ(column(3), 100u);
    EXPECT_EQ(column(4), Backdrop::kBackdrop);

    md.Click(5, 15);  // B's button: B opens, its child moves C down a row
    md.Pump();
    ASSERT_EQ(b->dwFlags, TN_EXPANDED);
    EXPECT_EQ(column(1), 100u) << "A stays closed";
    EXPECT_EQ(column(2), Backdrop::kBackdrop) << "no + under B's -";
    EXPECT_EQ(md.Screen(5, 15), 110u) << "B's -";
    EXPECT_EQ(column(3), Backdrop::kBackdrop) << "B's child has no button; C's is gone from there";
    EXPECT_EQ(column(4), 100u) << "C, a row down";

    tree->ScrollTo(1, 0, false);  // one line: B, its child and C
    md.Pump();
    EXPECT_EQ(tree->GetTop(), b);
    EXPECT_EQ(column(1), Backdrop::kBackdrop) << "B's -, nothing of A's +";
    EXPECT_EQ(md.Screen(5, 5), 110u);
    EXPECT_EQ(column(2), Backdrop::kBackdrop);
    EXPECT_EQ(column(3), 100u) << "C";
    EXPECT_EQ(column(4), Backdrop::kBackdrop) << "an empty row";
}

TEST(UITree, RemovingTheSubtreeOfTheTopRowWithoutABar)
{
    TreeFixture f;
    TTreeNode* a = f.nodes.New(TN_EXPANDED);
    f.nodes.New(0, a);
    TTreeNode* a2 = f.nodes.New(0, a);
    f.nodes.New(0, a);
    TTreeNode* b = f.nodes.New();
    TTreeNode* c = f.nodes.New();
    Nodes::Chain({a, b, c});
    ASSERT_EQ(f.Setup(a), ERR_NOERR);
    f.tree->ScrollTo(2, 0, false);
    ASSERT_EQ(f.tree->GetTop(), a2);
    f.tree->SetCurrent(a2);
    ASSERT_EQ(f.tree->RemoveNode(a), ERR_NOERR);
    EXPECT_EQ(f.tree->GetTop(), b) << "the row that takes its place";
    EXPECT_EQ(f.tree->GetTopDepth(), 1);
    EXPECT_EQ(f.tree->GetCurrent(), nullptr);
    // The removed nodes are the caller's to free; drawing must not reach them.
    for (TTreeNode* n = a->pFirstChild; n;) {
        TTreeNode* next = n->pNext;
        f.nodes.Free(n);
        n = next;
    }
    f.nodes.Free(a);
    f.tree->Invalidate(nullptr, false);
    f.md.Pump();

    // The last rows: the top falls back to the row before.
    TreeFixture g;
    TTreeNode* p = g.nodes.New();
    TTreeNode* q = g.nodes.New(TN_EXPANDED);
    TTreeNode* q1 = g.nodes.New(0, q);
    Nodes::Chain({p, q});
    ASSERT_EQ(g.Setup(p), ERR_NOERR);
    g.tree->ScrollTo(2, 0, false);
    ASSERT_EQ(g.tree->GetTop(), p) << "three rows fit one page";
    g.tree->ScrollToNode(q1, 0, false);
    EXPECT_EQ(g.tree->GetTop(), p);
}

TEST(UITree, CollapsingMovesPointersOffTheHiddenRows)
{
    TreeFixture f;
    TTreeNode* a = f.nodes.New(TN_EXPANDED);
    TTreeNode* a1 = f.nodes.New(0, a);
    TTreeNode* a2 = f.nodes.New(0, a);
    TTreeNode* b = f.nodes.New();
    Nodes::Chain({a, b});
    ASSERT_EQ(f.Setup(a), ERR_NOERR);
    f.tree->Select(a1);
    f.tree->SetCurrent(a2);
    f.tree->ScrollTo(1, 0, false);
    ASSERT_EQ(f.tree->GetTop(), a1);
    // The target frees the children when it hears of the collapse.
    f.ear->onMessage = [&](TMessage* m) {
        if (m->dwCode == MSG_TREECOLLAPSED) {
            EXPECT_EQ(f.tree->GetSelected(), nullptr);
            EXPECT_EQ(f.tree->GetCurrent(), nullptr);
            EXPECT_EQ(f.tree->GetTop(), b);
            TTreeNode* n = a->pFirstChild;
            a->pFirstChild = nullptr;
            while (n) {
                TTreeNode* next = n->pNext;
                f.nodes.Free(n);
                n = next;
            }
        }
    };
    f.tree->Collapse(a, false, true);
    f.ear->onMessage = nullptr;
    f.md.Pump(2);
    f.md.Move(20, 5);
    f.md.Move(20, 15);
    EXPECT_EQ(f.tree->GetCurrent(), b);
}

TEST(UITree, BarsBoundByIdMustBeScrollBars)
{
    MemDesktop md(160, 120);
    auto icon = Icon(2);
    CUIDialog* dlg = new CUIDialog(md.desktop, nullptr, WS_VISIBLE);
    TRect r = Rc(0, 0, 79, 39);
    auto* tree = new CUITree(dlg, &r, WS_VISIBLE, 1, 0);
    TRect br = Rc(80, 0, 89, 39);
    new CUIButton(dlg, &br, WS_VISIBLE, 5, 0);
    auto* bar = new CUIScroll(dlg, &br, WS_VISIBLE | SBS_VSCROLL, 6, 1);
    Nodes nodes;
    std::vector<TTreeNode*> leaves;
    for (int i = 0; i < 10; ++i) {
        leaves.push_back(nodes.New());
        if (i)
            leaves[static_cast<size_t>(i) - 1]->pNext = leaves.back();
    }
    ASSERT_EQ(tree->Setup(leaves[0], icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr, 0), ERR_NOERR);
    tree->SetScrollIds(5, 0);
    dlg->InitControls();
    EXPECT_EQ(tree->GetVScroll(), nullptr) << "a button is no scroll bar";
    tree->SetScrollIds(6, 0);
    tree->SendMessage(tree, MSG_DLGCREATED, 0, 0, 0);
    ASSERT_EQ(tree->GetVScroll(), bar);
    EXPECT_EQ(bar->GetMax(), 7);
    EXPECT_EQ(bar->GetPage(), 4);
    // Keys scroll through the bar.
    md.desktop->SetFocus(tree);
    md.Input(MemInputKind::KeyDown, 0, 0, 0x22);  // Page Down
    md.Input(MemInputKind::KeyUp, 0, 0, 0x22);
    EXPECT_EQ(bar->GetPos(), 4);
    EXPECT_EQ(tree->GetTop(), leaves[4]);
    md.Input(MemInputKind::KeyDown, 0, 0, 0x22);
    md.Input(MemInputKind::KeyUp, 0, 0, 0x22);
    EXPECT_EQ(bar->GetPos(), 7);
    md.Input(MemInputKind::KeyDown, 0, 0, 0x26);  // Up
    EXPECT_EQ(tree->GetTop(), leaves[6]);
    // Removing rows realigns the top through the bar.
    for (int i = 9; i >= 5; --i)
        ASSERT_EQ(tree->RemoveNode(leaves[static_cast<size_t>(i)]), ERR_NOERR);
    EXPECT_EQ(bar->GetMax(), 2);
    EXPECT_EQ(tree->GetTop(), leaves[2]);
}

}  // namespace

namespace {

// Bars deleted on their own, as a dialog may do: the tree stops using them
// for scrolling, resizing, keys and drawing, and no longer answers them.
TEST(UITree, ABarDeletedAloneIsNoLongerUsed)
{
    TreeFixture f;
    std::vector<TTreeNode*> leaves;
    for (int i = 0; i < 10; ++i) {
        leaves.push_back(f.nodes.New());
        if (i)
            leaves[static_cast<size_t>(i) - 1]->pNext = leaves.back();
    }
    TRect vr = Rc(80, 0, 89, 39), hr = Rc(0, 40, 79, 49);
    auto* v = new CUIScroll(f.ear, &vr, WS_VISIBLE | SBS_VSCROLL, 8, 7);
    auto* h = new CUIScroll(f.ear, &hr, WS_VISIBLE, 9, 7);
    ASSERT_EQ(f.tree->Setup(leaves[0], f.icon.get(), NO_TRANSPARENT, 10, 10, f.columns, 0, v, h, 0), ERR_NOERR);
    ASSERT_EQ(f.tree->GetVScroll(), v);
    ASSERT_EQ(f.tree->GetHScroll(), h);
    f.tree->ScrollTo(4, 0, true);
    ASSERT_EQ(v->GetPos(), 4);
    delete v;
    delete h;
    EXPECT_EQ(f.tree->GetVScroll(), nullptr);
    EXPECT_EQ(f.tree->GetHScroll(), nullptr);

    f.tree->ScrollTo(2, 0, true);
    EXPECT_EQ(f.tree->GetTop(), leaves[2]);
    f.md.desktop->SetFocus(f.tree);
    for (u32 key : {0x22u, 0x28u, 0x23u, 0x27u})  // Page Down, Down, End, Right: no bar to move
        f.md.Input(MemInputKind::KeyDown, 0, 0, key);
    EXPECT_EQ(f.tree->GetTop(), leaves[2]);
    TRect smaller = Rc(0, 0, 59, 29);
    f.tree->SetRect(&smaller, true, false);
    EXPECT_EQ(f.tree->GetPageRows(), 3u);
    ASSERT_EQ(f.tree->RemoveNode(leaves[9]), ERR_NOERR);
    f.md.Pump(2);
}

}  // namespace
