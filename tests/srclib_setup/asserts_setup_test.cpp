// The installer's library reports a caller's broken promise through an
// assertion that names it in the setup's own words, then refuses as the
// game's library does quietly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/msgbox.h"
#include "srclib/gfx/copyxtoy.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/fontsfnt.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/memdc.h"
#include "srclib/ui/uitreebox.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::Rc;

namespace {

using Texts = std::vector<std::string>;

// The expressions of the reports that fn makes, in order. Each box is
// answered Ignore, so the code goes on as it does after a report; a report
// more than expected finds no answer and ends the test program.
template <class F>
Texts Reports(size_t expected, F&& fn)
{
    // The log of shown boxes can already hold earlier reports, so only the entries from this index
    // on belong to fn.
    const size_t before = AutoBoxesShown().size();
    // The answers are queued before fn runs, because an assertion asks for one in the middle of
    // the call.
    for (size_t i = 0; i < expected; ++i)
        AutoBoxAnswer(IDIGNORE);
    fn();
    EXPECT_EQ(AutoBoxAnswersLeft(), 0u) << "fewer reports than expected";
    Texts out;
    const std::vector<AutoBoxShown> shown = AutoBoxesShown();
    for (size_t i = before; i < shown.size(); ++i) {
        const std::string& t = shown[i].text;
        // A report reads "Assert failed x.cpp(1): p" plus a newline. In that one the mark is found
        // at 21 of 26 characters, so the expression starts at 24 and is 26 - 21 - 4 = 1 character
        // long, which leaves the newline out. A text without the mark is kept whole, so a failed
        // comparison shows it.
        const size_t at = t.find("): ");
        EXPECT_EQ(shown[i].caption, "Error");
        EXPECT_EQ(t.rfind("Assert failed ", 0), 0u) << t;
        out.push_back(at == std::string::npos ? t : t.substr(at + 3, t.size() - at - 4));
    }
    return out;
}

// Gives an 8-bit bitmap without a palette whose pixels all hold one value, so that a single pixel
// tells whether something was drawn over it. Both sizes must fit an i16, and the caller owns the
// result.
std::unique_ptr<CBitmap> Picture(int w, int h, u32 pixel)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, nullptr, BL_FORWARD, 0), ERR_NOERR);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixel(static_cast<i16>(x), static_cast<i16>(y), pixel);
    return b;
}

TEST(SetupAsserts, BitmapsPalettesAndDrawing)
{
    CBitmap b;
    ERR err = ERR_NOERR;
    // A layout of 0 is neither of the two allowed values. The report alone does not stop the call,
    // so the returned error is checked as well.
    EXPECT_EQ(Reports(1, [&] { err = b.Create(4, 4, PF_8, nullptr, 0, 0); }),
              Texts{"nBitsLayout == BL_FORWARD || nBitsLayout == BL_BACKWARD"});
    EXPECT_NE(err, ERR_NOERR) << "still refused";
    // The refusal leaves the bitmap usable: the same object is then created with a valid layout
    // and reports nothing.
    EXPECT_EQ(Reports(0, [&] { err = b.Create(4, 4, PF_8, nullptr, BL_BACKWARD, 0); }), Texts{});
    EXPECT_EQ(err, ERR_NOERR);

    CPalette empty;
    const TColorRec red{0, 0, 255, 0};
    // Marks the output with a value that the search would not leave by chance, so an untouched
    // index can be told from a found one.
    u32 index = 77;
    i16 distance = 32000;
    // Both searches run in one go and each reports the missing colours once, hence the same text
    // twice.
    EXPECT_EQ(Reports(2,
                      [&] {
                          empty.FindNearest(&red, &index);
                          empty.FindNearestInRange(&red, 0, 10, &index, &distance);
                      }),
              (Texts{"dwColors", "dwColors"}));
    EXPECT_EQ(index, 77u) << "nothing found";

    CPalette full;
    ASSERT_EQ(full.SetSize(4), ERR_NOERR);
    u8 map[256];
    // The map and the source are good here, so it is the last term, the colours of the
    // destination, that fails.
    EXPECT_EQ(Reports(1, [&] { err = BuildColorMap(map, &full, &empty, 0, 3); }),
              Texts{"pCMap && pSrc && pDest && pSrc->m_hColors && pDest->m_hColors"});
    EXPECT_NE(err, ERR_NOERR);
    // Now both palettes have colours and only the map is null. The text is the same because one
    // assertion covers all the arguments.
    EXPECT_EQ(Reports(1, [&] { err = BuildColorMap(nullptr, &full, &full, 0, 3); }),
              Texts{"pCMap && pSrc && pDest && pSrc->m_hColors && pDest->m_hColors"});
    EXPECT_NE(err, ERR_NOERR);

    std::unique_ptr<CBitmap> target = Picture(8, 8, 0), source = Picture(2, 2, 9);
    CMemoryDC dc(target.get());
    // The colour conversion list is missing. The source holds 9 and the target 0, so a 0 at the
    // corner shows that no pixel was copied.
    EXPECT_EQ(Reports(1, [&] { dc.DrawBitmapConv(source.get(), nullptr, 0, 0, 2, 2, 0, 0, NO_TRANSPARENT, {}); }),
              Texts{"pList"});
    EXPECT_EQ(target->GetPixel(0, 0), 0u) << "nothing drawn";
}

TEST(SetupAsserts, FontsWithoutTextOrGlyphs)
{
    std::unique_ptr<CBitmap> target = Picture(8, 8, 0);
    CMemoryDC dc(target.get());
    const u32 ink[1] = {3};
    CBMPFont bmp;
    CSFont sfnt;
    // The first two calls fail on the null text. The other three pass "A" and so can fail only on
    // the font image, which a font that was just constructed does not have. The texts are expected
    // in the order of the calls.
    EXPECT_EQ(Reports(5,
                      [&] {
                          bmp.GetTextWidth(nullptr, -1);
                          bmp.FitText(20, nullptr, -1);
                          bmp.DrawGlyphs(&dc, 0, 0, "A", -1, ink, 1);
                          bmp.DrawTextMapped(&dc, 0, 0, "A", -1, {});
                          sfnt.DrawGlyphs(&dc, 0, 0, "A", -1, ink, 1);
                      }),
              (Texts{"pText", "pText", "pText && m_pFontImage", "pText && m_pFontImage", "pText && m_pImageData"}));
}

TEST(SetupAsserts, AModalWindowOfAnotherDesktop)
{
    // The desktops are declared before the windows, so the windows on the stack are destroyed
    // first.
    MemDesktop d, other;
    CWindow own(d.desktop, nullptr, WS_VISIBLE);
    CWindow stray(other.desktop, nullptr, WS_VISIBLE);
    EXPECT_EQ(Reports(0, [&] { d.desktop->SetModalWindow(&own); }), Texts{});
    // Null meets the promise through its first half, so clearing the modal window needs no queued
    // answer.
    d.desktop->SetModalWindow(nullptr);
    EXPECT_EQ(Reports(1, [&] { d.desktop->SetModalWindow(&stray); }),
              Texts{"!pModalWindow || &pModalWindow->m_Desktop == this"});
    d.desktop->SetModalWindow(nullptr);
}

// A tree set up with no node button strip and a node that belongs to no
// tree: every promise the control checks, each once.
TEST(SetupAsserts, TreeControl)
{
    MemDesktop d(200, 200);
    const TRect r = Rc(0, 0, 99, 49);
    // The tree has had no set-up call, so it has no button strip. It is deleted at the end of the
    // test, while the nodes on the stack and the desktop still exist.
    auto* tree = new CCommonTreeBox(d.desktop, &r, WS_VISIBLE, 3, 0);
    TTreeNode top{}, child{}, stray{};
    top.dwFlags = TN_EXPANDED;
    // The child is linked by hand before its parent is inserted, and the insertion counts it: the
    // expanded top node ends up with one item below it.
    child.pParent = &top;
    top.pFirstChild = &child;
    ASSERT_EQ(tree->InsertNode(&top, nullptr, TI_CHILD), ERR_NOERR);
    ASSERT_EQ(top.m_dwItems, 1u);

    i16 depth = 0;
    // The expression is a plain 0, an assertion that fails whenever it is reached. Here that is
    // for a node which is not in the tree, and the depth comes back as -1.
    EXPECT_EQ(Reports(1, [&] { depth = tree->GetDepth(&stray); }), Texts{"0"});
    EXPECT_EQ(depth, -1);
    // The count is taken from the parent, not from the child itself: top goes from 1 to 0 without
    // a report. The second call would take 1 from 0, which the unsigned count cannot hold, so it
    // reports.
    EXPECT_EQ(Reports(0, [&] { tree->AdjustItems(&child, -1); }), Texts{});
    EXPECT_EQ(Reports(1, [&] { tree->AdjustItems(&child, -1); }),
              Texts{"!(lCount<0 && p->m_dwItems<(DWORD) -lCount)"});
    // Puts back the count of one child, which the calls above used up, so the later steps see a
    // consistent tree.
    top.m_dwItems = 1;
    EXPECT_EQ(Reports(1, [&] { tree->ScrollTo(0, 1, false); }), Texts{"nPos>=0"});

    std::unique_ptr<CBitmap> target = Picture(100, 50, 0);
    CMemoryDC dc(target.get());
    // The top node has a child, so its row needs a button and the missing strip is noticed.
    EXPECT_EQ(Reports(1, [&] { tree->DrawRow(&dc, &top, 1, 1); }), Texts{"m_pNodeIcon && m_nNodeIconColumns"});
    EXPECT_EQ(Reports(0, [&] { tree->DrawRow(&dc, &child, 2, 2); }), Texts{}) << "a leaf has no button";
    // A press left of the first row's text (rows are 1 pixel high and
    // indented by 1 without a set-up): its button is looked for without a
    // strip.
    EXPECT_EQ(Reports(1, [&] { tree->OnMouse(EV_LBUTTONDOWN, TPoint{0, 0}); }), Texts{"m_pNodeIcon"});
    delete tree;
}

TEST(SetupAsserts, DirectoryTreeWithoutBitmapsOrSortContext)
{
    MemDesktop d(200, 200);
    const TRect r = Rc(0, 0, 99, 49);
    auto* tree = new CDirTreeBox(d.desktop, &r, WS_VISIBLE, 3, 0);
    std::unique_ptr<CBitmap> icon = Picture(16, 8, 5);
    ERR err = ERR_NOERR;
    TDirTreeBitmaps* none = nullptr;
    EXPECT_EQ(Reports(1,
                      [&] {
                          err = tree->Setup(none, nullptr, icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr,
                                            0);
                      }),
              Texts{"m_pBmps"});
    EXPECT_EQ(err, 0xFFFEu);
    TTreeNode node{};
    node.dwFlags = TN_COLLAPSED;
    // The refused set-up left the tree without bitmaps, so expanding a node meets the same promise
    // again. The node travels as an integer in the message's first parameter and was never
    // inserted in the tree.
    EXPECT_EQ(Reports(1, [&] { tree->Notify(0, MSG_TREEEXPANDING, reinterpret_cast<uintptr_t>(&node), 0, -1); }),
              Texts{"m_pBmps"});
    EXPECT_EQ(node.pFirstChild, nullptr) << "nothing listed";

    // Starts at a value that neither comparison returns, so the 0 below must come from the call.
    i16 order = 5;
    // The tree is passed as a plain argument and carries the sort settings. Without it the two
    // entries count as equal, while with it "b" sorts after "a" and gives 1.
    EXPECT_EQ(Reports(1, [&] { order = CDirTreeBox::CompareEntries(nullptr, "b", FA_NORMAL, "a", FA_NORMAL); }),
              Texts{"pTHIS"});
    EXPECT_EQ(order, 0);
    EXPECT_EQ(Reports(0, [&] { order = CDirTreeBox::CompareEntries(tree, "b", FA_NORMAL, "a", FA_NORMAL); }),
              Texts{});
    EXPECT_EQ(order, 1);
    delete tree;
}

// An entry the file layer hands over without a name.
ERR FindNameless(TFileFind* find, const char*)
{
    // The search succeeds and the entry is a normal file, so the null name is the only thing wrong
    // with it.
    find->pService = nullptr;
    find->pData = nullptr;
    find->dwAttrib = FA_NORMAL;
    find->pName = nullptr;
    return ERR_NOERR;
}
// Ends the listing after the first entry, which is why exactly one report is expected.
ERR FindNoMore(TFileFind*) { return 0xFFFE; }
ERR FindClose(TFileFind*) { return ERR_NOERR; }

TEST(SetupAsserts, DirectoryTreeEntryWithoutName)
{
    MemDesktop d(200, 200);
    const TRect r = Rc(0, 0, 99, 49);
    auto* tree = new CDirTreeBox(d.desktop, &r, WS_VISIBLE, 3, 0);
    std::unique_ptr<CBitmap> icon = Picture(16, 8, 5), file = Picture(4, 4, 4);
    // With bitmaps in place the check for them passes, and the expansion gets as far as the
    // entry's name.
    TDirTreeBitmaps bmps{};
    bmps.pVolumeDefault = file.get();
    bmps.pFileDefault = file.get();
    bmps.dwMasks = 0xFFFF0000;  // no drive: the tree starts empty
    ASSERT_EQ(tree->Setup(&bmps, nullptr, icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr, 0), ERR_NOERR);
    // The file search goes through global pointers that other tests share, so they are saved here
    // and put back before the results are checked.
    const PFNFINDFIRST first = g_pfnFindFirst;
    const PFNFINDNEXT next = g_pfnFindNext;
    const PFNFINDCLOSE close = g_pfnFindClose;
    g_pfnFindFirst = FindNameless;
    g_pfnFindNext = FindNoMore;
    g_pfnFindClose = FindClose;
    TTreeNode node{};
    node.dwFlags = TN_COLLAPSED;
    const Texts reports =
        Reports(1, [&] { tree->Notify(0, MSG_TREEEXPANDING, reinterpret_cast<uintptr_t>(&node), 0, -1); });
    g_pfnFindFirst = first;
    g_pfnFindNext = next;
    g_pfnFindClose = close;
    EXPECT_EQ(reports, Texts{"pch"});
    EXPECT_EQ(node.pFirstChild, nullptr) << "the nameless entry is not listed";
    delete tree;
}

TEST(SetupAsserts, OptionWithoutStateToggled)
{
    MemDesktop d(200, 200);
    const TRect r = Rc(0, 0, 99, 49);
    auto* tree = new COptionTreeBox(d.desktop, &r, WS_VISIBLE, 3, 0);
    std::unique_ptr<CBitmap> icon = Picture(16, 8, 5), strip = Picture(24, 8, 7);
    // The two nodes are siblings, one without an option state and one checked, and become rows 1
    // and 2.
    TTreeNode plain{}, checked{};
    checked.dwFlags = TN_CHECKED;
    plain.pNext = &checked;
    ASSERT_EQ(tree->Setup(strip.get(), 12, nullptr, &plain, icon.get(), NO_TRANSPARENT, 10, 10, 2, 0, nullptr, nullptr),
              ERR_NOERR);
    // The check box of row 1 spans 2..10 across and 1..9 down.
    EXPECT_EQ(Reports(1, [&] { tree->OnMouse(EV_LBUTTONUP, TPoint{5, 5}); }), Texts{"0"});
    EXPECT_EQ(plain.dwFlags & TN_OPTIONS, 0u) << "it keeps no state";
    // Rows are 10 pixels high, so 15 down is the same spot in row 2 as 5 was in row 1. This node
    // has a state, and the click turns checked into unchecked.
    EXPECT_EQ(Reports(0, [&] { tree->OnMouse(EV_LBUTTONUP, TPoint{5, 15}); }), Texts{});
    EXPECT_EQ(checked.dwFlags & TN_OPTIONS, static_cast<u32>(TN_UNCHECKED));
    delete tree;
}

}  // namespace
