// Tree boxes: the folder tree over a sandbox of drives (volumes by type,
// folders read when they open and freed when they close, names re-cased for
// display, sorting, paths), and the option tree's three-state check boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "srclib/files/winfile.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uitreebox.h"
#include "support/memterm.h"
#include "support/rects.h"
#include "support/sandbox.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// Fills a new 8-bit bitmap with one pixel value and hands it to the caller to own. A failed Create
// is reported as a test failure, but the function still goes on and returns the bitmap.
std::unique_ptr<CBitmap> Picture(int w, int h, u32 pixel)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, nullptr), ERR_NOERR);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(static_cast<i16>(x), static_cast<i16>(y), pixel);
    return b;
}

// Stands as the parent of the trees and writes down what they tell it. Code and parameters are
// copied out of the message, so a test can go through them, in the order they came, after the call
// that sent them has returned. The answer is 0 whatever the message.
struct Ear : CWindow {
    Ear(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    uintptr_t HandleMessage(TMessage* m) override
    {
        heard.push_back({m->dwCode, m->dwParam1, m->dwParam2});
        return 0;
    }
    struct Heard {
        u32 code;
        uintptr_t p1, p2;
    };
    std::vector<Heard> heard;
};

// C: (fixed) and D: (a CD) of the test's own, the file layer over them, and
// a folder tree on the memory display.
class DirTree : public ::testing::Test {
protected:
    // The sandbox is told to take the folder of cd as drive D:, so cd must exist first. Members
    // are built in the order they are declared, not in the order of an initialiser list, which is
    // why cd has to stay above sb in the class.
    DirTree() : sb("D=" + cd.path + ":cdrom", false) {}
    void SetUp() override
    {
        // The file layer comes up before the tree's parent is made, and TearDown goes the other
        // way: the window first, then WinFSDone, then FSDone.
        ASSERT_EQ(FSInit(50), ERR_NOERR);
        ASSERT_EQ(WinFSInit(), ERR_NOERR);
        ear = new Ear(md.desktop, Rc(0, 0, 199, 199));
        bmps.pVolumeDefault = volume.get();
        bmps.pCdrom = cdrom.get();
        bmps.pFolder = folder.get();
        bmps.pFileDefault = file.get();
        // The low half of dwMasks holds the volume types to show; Make swaps that half for its own
        // mask and leaves the high half as it is set here.
        bmps.dwMasks = 0xFFFF0000 | VF_FIXED;
    }
    void TearDown() override
    {
        delete ear;
        WinFSDone();
        FSDone();
    }
    // Builds a tree of 150 by 100 pixels, which is ten rows of 10. The fixture keeps the bitmaps,
    // so they outlast the tree; the caller must delete the tree before the test ends.
    CDirTreeBox* Make(u32 style = WS_VISIBLE, u32 mask = VF_FIXED)
    {
        // bmps is shared by all calls within a test, so the old type bits are cleared before the
        // new ones go in. Without that, a mask of VF_CDROM after one of VF_FIXED would show both
        // drives.
        bmps.dwMasks = (bmps.dwMasks & 0xFFFF0000) | mask;
        TRect r = Rc(0, 0, 149, 99);
        auto* t = new CDirTreeBox(ear, &r, style, 1, 0);
        EXPECT_EQ(t->Setup(&bmps, nullptr, icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr, 0),
                  ERR_NOERR);
        return t;
    }
    // Follows the pNext links from the given node, so the result is one level in the order shown,
    // without grandchildren. A null first node gives an empty list.
    static std::vector<std::string> Labels(TTreeNode* first)
    {
        std::vector<std::string> v;
        for (TTreeNode* n = first; n; n = n->pNext)
            v.push_back(n->pText);
        return v;
    }
    // Looks through direct children for the label as shown, with case counting: "README.TXT" is
    // not found where the tree shows "Readme.txt". The answer is nullptr when nothing matches, so
    // a test should check it before using the node.
    static TTreeNode* Child(TTreeNode* parent, const std::string& label)
    {
        for (TTreeNode* n = parent->pFirstChild; n; n = n->pNext)
            if (label == n->pText)
                return n;
        return nullptr;
    }

    testsupport::TempDir cd{"mbcd"};
    testsupport::SandboxDrives sb;
    MemDesktop md{200, 200};
    Ear* ear = nullptr;
    std::unique_ptr<CBitmap> icon = Picture(16, 8, 5);
    std::unique_ptr<CBitmap> volume = Picture(4, 4, 1), cdrom = Picture(4, 4, 2), folder = Picture(4, 4, 3),
                             file = Picture(4, 4, 4);
    TDirTreeBitmaps bmps{};
};

TEST_F(DirTree, VolumesByTypeMask)
{
    struct Case {
        u32 mask;
        std::vector<std::string> labels;
    } cases[] = {
        {VF_FIXED, {"C:\\"}},
        {VF_CDROM, {"D:\\"}},
        {VF_FIXED | VF_CDROM, {"C:\\", "D:\\"}},
        {VF_REMOTE, {}},
    };
    // C: holds a file; the CD is empty, and a drive with nothing to list
    // shows no button that would open onto nothing.
    sb.Put("x.txt", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        CDirTreeBox* t = Make(WS_VISIBLE, c.mask);
        EXPECT_EQ(Labels(t->GetFirst()), c.labels);
        for (TTreeNode* n = t->GetFirst(); n; n = n->pNext) {
            // The whole flag word is compared, so a stray bit fails as well as a wrong button. C:
            // is closed with something to list and holds TN_COLLAPSED alone; D: holds 0.
            EXPECT_EQ(n->dwFlags, n->pText[0] == 'D' ? 0u : TN_COLLAPSED) << n->pText;
            EXPECT_EQ(n->pImage, n->pText[0] == 'D' ? cdrom.get() : volume.get());
        }
        delete t;
    }
    TRect r = Rc(0, 0, 9, 9);
    CDirTreeBox t(ear, &r, WS_VISIBLE, 1, 0);
    // The cast gives the null pointer the type of the bitmap table. Setup has to refuse a missing
    // table with an error instead of building a tree without pictures.
    EXPECT_EQ(t.Setup(static_cast<TDirTreeBitmaps*>(nullptr), nullptr, icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr, 0), ERR_UNKNOWN);
}

TEST_F(DirTree, FoldersReadWhenTheyOpenWithPathsFromRealNames)
{
    sb.Put("A/B/deep.txt", "x");
    sb.Put("A/README.TXT", "x");
    sb.Put("A/MixedCase.txt", "x");
    std::filesystem::create_directories(sb.Host("A/Empty"));
    sb.Put("A/.hidden", "x");
    CDirTreeBox* t = Make(WS_VISIBLE | TBS_SORTEDALPHABETICAL);
    TTreeNode* c = t->GetFirst();
    t->Expand(c, false, true);
    TTreeNode* a = Child(c, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dwFlags, TN_COLLAPSED) << "a folder with something to list shows a button";
    t->Expand(a, false, true);
    // Three rules meet in this list: "README.TXT" is shown as "Readme.txt", "MixedCase.txt" keeps
    // its capitals, and ".hidden" is left out.
    EXPECT_EQ(Labels(a->pFirstChild), (std::vector<std::string>{"B", "Empty", "MixedCase.txt", "Readme.txt"}));
    TTreeNode* empty = Child(a, "Empty");
    EXPECT_EQ(empty->dwFlags, 0u) << "an empty folder is a leaf";
    EXPECT_EQ(empty->pImage, folder.get());
    TTreeNode* readme = Child(a, "Readme.txt");
    EXPECT_EQ(readme->pImage, file.get());
    // The label is for display, so the name on disk has to be kept beside it. The paths further
    // down are built from this real name and would otherwise end in "Readme.txt".
    EXPECT_STREQ(CDirTreeBox::RealName(readme), "README.TXT");
    // A file two levels down carries the same dwUserData as the root node of its volume.
    EXPECT_EQ(readme->dwUserData, c->dwUserData);
    TTreeNode* b = Child(a, "B");
    t->Expand(b, false, true);

    char path[64];
    EXPECT_EQ(t->GetNodePath(b, path, sizeof path), ERR_NOERR);
    EXPECT_STREQ(path, "C:\\A\\B\\");
    // The folder path is the node path without the volume: "C:\A\B\" becomes "A\B\". For the
    // volume's own node nothing is left, which gives an empty string and no error.
    EXPECT_EQ(t->GetFolderPath(b, path, sizeof path), ERR_NOERR);
    EXPECT_STREQ(path, "A\\B\\");
    EXPECT_EQ(t->GetNodePath(readme, path, sizeof path), ERR_NOERR);
    EXPECT_STREQ(path, "C:\\A\\README.TXT\\");
    EXPECT_EQ(t->GetFolderPath(c, path, sizeof path), ERR_NOERR);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(t->GetNodePath(nullptr, path, sizeof path), ERR_NOERR);
    EXPECT_STREQ(path, "");
    // Sizes: the text and its terminator must fit.
    EXPECT_EQ(t->GetNodePath(b, path, 7), BUFFERTOOSMALL);
    // A buffer that is too small is left with an empty string, not with the front part of a path
    // that could be taken for another folder.
    EXPECT_STREQ(path, "");
    // "C:\A\B\" has 7 characters and needs 8 bytes with its terminator, so 7 fails and 8 is the
    // smallest size that works. "A\B\" has 4 characters, hence the limits 4 and 5 below.
    EXPECT_EQ(t->GetNodePath(b, path, 8), ERR_NOERR);
    EXPECT_EQ(t->GetFolderPath(b, path, 4), BUFFERTOOSMALL);
    EXPECT_EQ(t->GetFolderPath(b, path, 5), ERR_NOERR);

    // Names as the file system gives them.
    delete t;
    t = Make(WS_VISIBLE | TBS_KEEPCASE | TBS_SORTEDALPHABETICAL);
    t->Expand(t->GetFirst(), false, true);
    // The node is looked up again because the old pointer belonged to the tree that was just
    // deleted.
    a = Child(t->GetFirst(), "A");
    t->Expand(a, false, true);
    EXPECT_NE(Child(a, "README.TXT"), nullptr);
    delete t;
}

// A folder emptied after it was listed loses its button when it is opened,
// and no row comes under it.
TEST_F(DirTree, AFolderEmptiedSinceItWasListedOpensOntoNoButton)
{
    sb.Put("A/B/deep.txt", "x");
    CDirTreeBox* t = Make();
    t->Expand(t->GetFirst(), false, true);
    TTreeNode* a = Child(t->GetFirst(), "A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->dwFlags, TN_COLLAPSED);
    // A is already listed but still closed here, so its row is in this count. Opening it later
    // must not change the number, as there is nothing left to show below it.
    const u32 rows = t->GetRows();
    std::filesystem::remove_all(sb.Host("A/B"));
    t->Expand(a, false, true);
    // Neither bit may stay: the folder is not open and not closed either, but a leaf, just like
    // one that was empty from the start.
    EXPECT_EQ(a->dwFlags & (TN_EXPANDED | TN_COLLAPSED), 0u);
    EXPECT_EQ(a->pFirstChild, nullptr);
    EXPECT_EQ(t->GetRows(), rows);
    delete t;
}

TEST_F(DirTree, SortingStyles)
{
    // The names are put in out of order and in mixed case. Sorting by byte value would give Beta,
    // Gamma.txt, alpha.txt, zeta, so the expected lists hold only if case is ignored. The trailing
    // "x" files are there to make zeta and Beta folders.
    for (const char* f : {"S/zeta/x", "S/Beta/x", "S/alpha.txt", "S/Gamma.txt"})
        sb.Put(f, "x");
    // Alphabetical order mixes folders with files, and it wins when it is combined with folders
    // first. The two grouping styles put one kind before the other and still sort by name within
    // each group.
    struct Case {
        u32 style;
        std::vector<std::string> order;
    } cases[] = {
        {TBS_SORTEDALPHABETICAL, {"alpha.txt", "Beta", "Gamma.txt", "zeta"}},
        {TBS_SORTEDALPHABETICAL | TBS_SORTEDFOLDERSFILES, {"alpha.txt", "Beta", "Gamma.txt", "zeta"}},
        {TBS_SORTEDFOLDERSFILES, {"Beta", "zeta", "alpha.txt", "Gamma.txt"}},
        {TBS_SORTEDFILESFOLDERS, {"alpha.txt", "Gamma.txt", "Beta", "zeta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        CDirTreeBox* t = Make(WS_VISIBLE | c.style);
        t->Expand(t->GetFirst(), false, false);
        TTreeNode* s = Child(t->GetFirst(), "S");
        ASSERT_NE(s, nullptr);
        t->Expand(s, false, false);
        EXPECT_EQ(Labels(s->pFirstChild), c.order);
        delete t;
    }
}

TEST_F(DirTree, AFolderOf300EntriesAndReadingAnew)
{
    for (int i = 0; i < 300; ++i) {
        char name[32];
        // The files are made from f299 down to f000, so a list in the order of creation would
        // start at the wrong end and fail the checks on front and back.
        std::snprintf(name, sizeof name, "Big/f%03d.dat", 299 - i);
        sb.Put(name, "");
    }
    CDirTreeBox* t = Make(WS_VISIBLE | TBS_SORTEDALPHABETICAL);
    TTreeNode* c = t->GetFirst();
    t->Expand(c, false, true);
    TTreeNode* big = Child(c, "Big");
    ASSERT_NE(big, nullptr);
    t->Expand(big, false, true);
    std::vector<std::string> labels = Labels(big->pFirstChild);
    ASSERT_EQ(labels.size(), 300u);
    EXPECT_EQ(labels.front(), "f000.dat");
    EXPECT_EQ(labels.back(), "f299.dat");
    EXPECT_EQ(big->m_dwItems, 300u);
    const u32 rows = t->GetRows();
    // The item count of a node covers all rows shown below it, not just its direct children: Big's
    // 300 files are part of C:'s number. The one added is the row of C: itself.
    EXPECT_EQ(rows, 1 + c->m_dwItems);
    EXPECT_EQ(rows, t->CountRows());

    // Closing frees the children; opening reads the folder again.
    t->Collapse(big, false, true);
    EXPECT_EQ(big->pFirstChild, nullptr);
    EXPECT_EQ(t->GetRows(), rows - 300);
    sb.Put("Big/new.dat", "");
    t->Expand(big, false, true);
    // new.dat was written while Big was closed, so 301 entries can come only from a fresh reading
    // of the folder. A list kept from the first opening would still have 300.
    EXPECT_EQ(Labels(big->pFirstChild).size(), 301u);
    EXPECT_NE(Child(big, "new.dat"), nullptr);
    delete t;
}

// Selection and hover both point at r.txt, a grandchild of P. Closing P frees that whole branch,
// so the tree must drop both pointers even though the node it closes is neither of them.
TEST_F(DirTree, CollapsingTheParentOfTheSelectedNode)
{
    sb.Put("P/Q/r.txt", "x");
    sb.Put("P/s.txt", "x");
    CDirTreeBox* t = Make(WS_VISIBLE | TBS_SORTEDALPHABETICAL);
    TTreeNode* c = t->GetFirst();
    t->Expand(c, false, true);
    TTreeNode* p = Child(c, "P");
    t->Expand(p, false, true);
    TTreeNode* q = Child(p, "Q");
    t->Expand(q, false, true);
    md.Pump();
    // Select r.txt (row 4, depth 4: content from x = 40) and hover it.
    md.Click(45, 35);
    md.Move(46, 35);
    ASSERT_NE(t->GetSelected(), nullptr);
    EXPECT_STREQ(t->GetSelected()->pText, "r.txt");
    ASSERT_EQ(t->GetCurrent(), t->GetSelected());
    // P's button: row 2, depth 2, x 11..18.
    md.Click(14, 14);
    md.Pump();
    EXPECT_EQ(p->pFirstChild, nullptr);
    EXPECT_EQ(t->GetSelected(), nullptr);
    EXPECT_EQ(t->GetCurrent(), nullptr);
    EXPECT_EQ(t->GetRows(), 1 + c->m_dwItems);
    // Everything the tree does next stays off the freed nodes.
    md.Move(46, 35);
    md.Click(45, 35);
    md.Move(25, 15);
    t->Invalidate(nullptr, false);
    md.Pump(2);
    // The pointer rests at (25, 15): y 15 is in row 2, and content at depth 2 starts at x 20, so
    // the node under it is P, past its button.
    EXPECT_EQ(t->GetCurrent(), p);
    md.Click(25, 15);  // selecting clears the mark of the old selection, if the tree still had one
    EXPECT_EQ(t->GetSelected(), p);
    delete t;
}

TEST_F(DirTree, TheTopRowInsideAClosingFolder)
{
    sb.Put("P/a.txt", "x");
    sb.Put("P/b.txt", "x");
    sb.Put("Z.txt", "x");
    CDirTreeBox* t = Make(WS_VISIBLE | TBS_SORTEDFOLDERSFILES);
    TTreeNode* c = t->GetFirst();
    t->Expand(c, false, true);
    TTreeNode* p = Child(c, "P");
    t->Expand(p, false, true);
    // The view is cut to two rows so that six rows can scroll: C:, P, a.txt, b.txt, Windows,
    // Z.txt. ScrollTo counts from 0, so row 3 puts b.txt at the top.
    TRect twoRows = Rc(0, 0, 149, 19);
    t->SetRect(&twoRows, false, false);
    t->ScrollTo(3, 0, false);
    ASSERT_STREQ(t->GetTop()->pText, "b.txt");
    // Closing P takes out a.txt and b.txt and leaves four rows. With the top node itself freed,
    // the tree has to find another; Windows, now at index 2, is also the last top that still fills
    // a view of two rows.
    t->Collapse(p, false, true);
    ASSERT_NE(t->GetTop(), nullptr);
    // C:, P, Windows (the sandbox's Windows folder), Z.txt.
    EXPECT_STREQ(t->GetTop()->pText, "Windows") << "the row that takes its place";
    md.Pump();
    delete t;
}

// ---- Option tree -------------------------------------------------------------------

struct OptionTree {
    // Links an open, checked parent p to two checked children, x then y. The tree is made but not
    // set up; a test must call Setup with p before it uses the tree.
    OptionTree()
    {
        ear = new Ear(md.desktop, Rc(0, 0, 199, 199));
        TRect r = Rc(0, 0, 99, 49);
        tree = new COptionTreeBox(ear, &r, WS_VISIBLE, 3, 0);
        p = New(TN_EXPANDED | TN_CHECKED, nullptr);
        x = New(TN_CHECKED, p);
        y = New(TN_CHECKED, p);
        p->pFirstChild = x;
        x->pNext = y;
    }
    // The vector holds pointers to the nodes, so a node keeps its address when the vector grows,
    // and the raw pointers p, x and y stay good. Only the parent link is set here; child and
    // sibling links are the caller's work.
    TTreeNode* New(u32 flags, TTreeNode* parent)
    {
        nodes.push_back(std::make_unique<TTreeNode>());
        TTreeNode* n = nodes.back().get();
        n->dwFlags = flags;
        n->pParent = parent;
        return n;
    }
    MemDesktop md{200, 200};
    Ear* ear;
    COptionTreeBox* tree;
    std::unique_ptr<CBitmap> icon = Picture(16, 8, 5);
    std::unique_ptr<CBitmap> strip = Picture(24, 8, 7);
    std::vector<std::unique_ptr<TTreeNode>> nodes;
    TTreeNode *p, *x, *y;
};

TEST(OptionTree, TogglesCarryDownAndUp)
{
    OptionTree o;
    EXPECT_EQ(o.tree->Setup(nullptr, 12, nullptr, o.p, o.icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr),
              ERR_UNKNOWN);
    ASSERT_EQ(o.tree->Setup(o.strip.get(), 12, nullptr, o.p, o.icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr,
                            nullptr),
              ERR_NOERR);
    // The width of 12 given to Setup becomes the left margin, a column kept for the check boxes.
    // The boxes therefore stand at the same x whatever the depth of the node.
    EXPECT_EQ(o.tree->GetLeftMargin(), 12);
    o.md.Pump();
    // X's box: row 2, x 2..10, y 11..19.
    o.md.Click(6, 15);
    o.md.Pump();
    EXPECT_EQ(o.x->dwFlags & TN_OPTIONS, TN_UNCHECKED);
    EXPECT_EQ(o.p->dwFlags & TN_OPTIONS, TN_PARTIAL) << "one child checked, one not";
    ASSERT_GE(o.ear->heard.size(), 2u);
    // The messages are gone through in the order they were heard. Seeing the "changing" message
    // after the step message for x fails, and both must have come by the end. Messages about other
    // nodes, such as the parent brought in line, are passed over.
    bool changing = false, changed = false;
    for (const auto& h : o.ear->heard) {
        if (h.code == MSG_TREEOPTIONCHANGING && h.p1 == reinterpret_cast<uintptr_t>(o.x)) {
            EXPECT_FALSE(changed);
            EXPECT_EQ(h.p2 & TN_OPTIONS, TN_CHECKED) << "told before, with the old flags";
            changing = true;
        }
        if (h.code == MSG_TREEANIMSTEP && h.p1 == reinterpret_cast<uintptr_t>(o.x)) {
            EXPECT_EQ(h.p2 & TN_OPTIONS, TN_UNCHECKED);
            changed = true;
        }
    }
    EXPECT_TRUE(changing && changed);

    // Each step starts from what the one before it left, so their order matters. The first finds p
    // partly checked, x off and y on, after the click above. Toggling a partly checked node clears
    // it instead of checking it.
    struct Step {
        const char* what;
        TTreeNode* node;
        u32 p, x, y;
    } steps[] = {
        {"partly checked parent becomes unchecked, with its children", o.p, TN_UNCHECKED, TN_UNCHECKED, TN_UNCHECKED},
        {"and checked again", o.p, TN_CHECKED, TN_CHECKED, TN_CHECKED},
        {"one child off", o.y, TN_PARTIAL, TN_CHECKED, TN_UNCHECKED},
        {"the other off: all unchecked", o.x, TN_UNCHECKED, TN_UNCHECKED, TN_UNCHECKED},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        o.tree->Toggle(s.node);
        EXPECT_EQ(o.p->dwFlags & TN_OPTIONS, s.p);
        EXPECT_EQ(o.x->dwFlags & TN_OPTIONS, s.x);
        EXPECT_EQ(o.y->dwFlags & TN_OPTIONS, s.y);
    }
    // Beside the box and in the row's content: no toggle.
    o.md.Click(11, 15);
    // The box ends at x 10, so a click at x 11 misses it by one pixel. x must stay unchecked, as
    // the last step left it.
    EXPECT_EQ(o.x->dwFlags & TN_OPTIONS, TN_UNCHECKED);
    // A closed parent is not brought in line.
    o.tree->Collapse(o.p, false, true);
    o.tree->Toggle(o.x);
    EXPECT_EQ(o.p->dwFlags & TN_OPTIONS, TN_UNCHECKED);
    // A node with no option state keeps none.
    o.p->dwFlags &= ~TN_OPTIONS;
    // Toggling p hands its state down even when it has none: x, toggled just before, loses its
    // option bits too.
    o.tree->Toggle(o.p);
    EXPECT_EQ(o.p->dwFlags & TN_OPTIONS, 0u);
    EXPECT_EQ(o.x->dwFlags & TN_OPTIONS, 0u);
}

// An owner that fills a node as it opens: a child with option bits of its
// own, a child with a grandchild that has none, and a child that has none.
// It answers every message with 7.
struct Filler : CWindow {
    Filler(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    uintptr_t HandleMessage(TMessage* m) override
    {
        // Hooks a, b and d under the opening node in that order, with c under b. The flags are
        // written anew each time this message comes, so sending it again wipes out what the tree
        // had put there.
        if (m->dwCode == MSG_TREEEXPANDING) {
            auto* node = reinterpret_cast<TTreeNode*>(m->dwParam1);
            a.dwFlags = TN_UNCHECKED;
            b.dwFlags = TN_COLLAPSED | TN_CHECKED;
            c.dwFlags = 0;
            d.dwFlags = 0;
            a.pParent = b.pParent = d.pParent = node;
            a.pNext = &b;
            b.pNext = &d;
            b.pFirstChild = &c;
            c.pParent = &b;
            node->pFirstChild = &a;
        }
        return 7;
    }
    // The nodes are part of the window and live as long as it does.
    TTreeNode a{}, b{}, c{}, d{};
};

TEST(OptionTree, ChildrenAddedAsANodeOpensTakeItsOption)
{
    // What a, b, c and d hold after the opening. Under a partly checked node
    // the children that hold a check keep it (it says they differ, as the
    // setup's components, all made before any opens, do), and only those
    // without one take the node's.
    struct Case {
        const char* what;
        u32 option;
        u32 a, b, c, d;
    } cases[] = {
        {"a checked node", TN_CHECKED, TN_CHECKED, TN_CHECKED, TN_CHECKED, TN_CHECKED},
        {"an unchecked node", TN_UNCHECKED, TN_UNCHECKED, TN_UNCHECKED, TN_UNCHECKED, TN_UNCHECKED},
        {"a partly checked node", TN_PARTIAL, TN_UNCHECKED, TN_CHECKED, 0, TN_PARTIAL},
        {"a node with no option state", 0, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Desktop, owner and nodes are made afresh for each case, so no option bits are carried
        // over from the one before.
        MemDesktop md{200, 200};
        auto* owner = new Filler(md.desktop, Rc(0, 0, 199, 199));
        TRect r = Rc(0, 0, 99, 49);
        auto* tree = new COptionTreeBox(owner, &r, WS_VISIBLE, 3, 0);
        TTreeNode n{};
        // The node is marked closed but has no children yet; they come from the owner when it is
        // told of the opening.
        n.dwFlags = TN_COLLAPSED | k.option;
        std::unique_ptr<CBitmap> icon = Picture(16, 8, 5), strip = Picture(24, 8, 7);
        ASSERT_EQ(tree->Setup(strip.get(), 12, nullptr, &n, icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr,
                              nullptr),
                  ERR_NOERR);
        tree->Expand(&n, false, true);
        ASSERT_EQ(n.pFirstChild, &owner->a);
        EXPECT_EQ(n.dwFlags & TN_OPTIONS, k.option) << "the node keeps its own";
        EXPECT_EQ(owner->a.dwFlags & TN_OPTIONS, k.a);
        EXPECT_EQ(owner->b.dwFlags & TN_OPTIONS, k.b);
        // In the partly checked case b keeps its own check, and c below it stays at 0: the node's
        // option is not carried past a child that holds one. d, with none, takes TN_PARTIAL.
        EXPECT_EQ(owner->c.dwFlags & TN_OPTIONS, k.c);
        EXPECT_EQ(owner->d.dwFlags & TN_OPTIONS, k.d);
        EXPECT_EQ(owner->b.dwFlags & TN_COLLAPSED, TN_COLLAPSED) << "only the option bits change";
        // c is not counted, because b is still closed.
        EXPECT_EQ(tree->GetRows(), 4u) << "the node and its three children";

        // Sent at once: the owner's answer to an opening node is not passed
        // back, its answer to anything else is.
        const auto p1 = reinterpret_cast<uintptr_t>(&n);
        // This makes Filler write its flags again, so it has to come after the checks on a, b, c
        // and d.
        EXPECT_EQ(tree->Notify(0, MSG_TREEEXPANDING, p1, 0, -1), 0u);
        EXPECT_EQ(tree->Notify(0, MSG_TREEOPTIONCHANGING, p1, n.dwFlags, -1), 7u);
        md.Pump();
        // The owner is deleted while n and the bitmaps still exist; as locals of the loop body
        // they go after this line.
        delete owner;
    }
}

}  // namespace
