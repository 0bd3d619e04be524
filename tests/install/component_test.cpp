/*
 * Follows components from one item line of the ini file up to the question whether the disk has
 * room. A line is parsed into a node, sections become a tree, and sizes and states are summed from
 * the leaves up. Ticking then moves those sizes along the ancestors and hands each changed leaf to
 * a callback, which is how the file manager is kept in step. The sum has to come before any
 * ticking, because ticking moves the figures already stored in the leaves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/component.h"
#include "install/filemgr.h"
#include "setupfixture.h"
#include "srclib/files/winfile.h"

namespace {

using setuptest::SetupTest;

class Components : public SetupTest {
protected:
    // The message texts shown since the last call.
    std::vector<std::string> Boxes()
    {
        std::vector<std::string> texts;
        for (const auto& b : AutoBoxesShown())
            texts.push_back(b.text);
        AutoReset();
        return texts;
    }
    // Counts from 0 and follows the sibling links, giving null when there are fewer children,
    // which TreeFromSections uses to prove there is no third child. The node itself must not be
    // null.
    static const TComponentNode* Child(const TComponentNode* n, int i)
    {
        const TComponentNode* c = n->pFirstChild.get();
        while (c && i-- > 0)
            c = c->pNext.get();
        return c;
    }
    static TComponentNode* Child(TComponentNode* n, int i)
    {
        return const_cast<TComponentNode*>(Child(static_cast<const TComponentNode*>(n), i));
    }
};

// A short line leaves the node empty with result 0 and no message. A bad state or an icon that
// does not load also leaves it empty, but returns an error code and shows one message.
TEST_F(Components, ItemLines)
{
    Start("[Messages]\r\n");
    setuptest::SavePicture("C:\\icon.bmp", 4, 4, 16, [](int, int) -> u8 { return 1; });
    struct Case {
        const char* line;
        u32 result;
        u32 flags;
        const char* text;
        const char* hint;
        bool icon;
        const char* box;
    };
    // The opening word is matched exactly: TIF_OPEN gives TIF_EXPANDED, while closed and even
    // tif_open give TIF_COLLAPSED without a message. An icon of 0 means no picture.
    const Case cases[] = {
        {"TIF_CHECK 0 \"Game files\" \"All you need\" TIF_OPEN", 0, TIF_CHECK | TIF_EXPANDED, "Game files",
         "All you need", false, nullptr},
        {"TIF_UNCHECK 0 Music Tunes closed", 0, TIF_UNCHECK | TIF_COLLAPSED, "Music", "Tunes", false, nullptr},
        {"TIF_GREY C:\\icon.bmp Extras \"\" tif_open", 0, TIF_GREY | TIF_COLLAPSED, "Extras", "", true, nullptr},
        // Fewer than five tokens: the item stays empty, nothing is reported.
        {"TIF_CHECK 0 Text Hint", 0, 0, "", "", false, nullptr},
        {"", 0, 0, "", "", false, nullptr},
        // States are case-sensitive.
        {"tif_check 0 a b TIF_OPEN", ERR_INVALIDFORMAT, 0, "", "", false, "\"tif_check\""},
        {"TIF_OPEN 0 a b TIF_OPEN", ERR_INVALIDFORMAT, 0, "", "", false, "\"TIF_OPEN\""},
        {"TIF_CHECK missing.bmp a b TIF_OPEN", ERR_LOADBMP, 0, "", "", false, "missing.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TComponentNode node;
        // Whatever the node held before is cleared.
        node.dwFlags = TIF_GREY | TIF_EXPANDED;
        node.text = "old";
        node.hint = "old hint";
        EXPECT_EQ(ParseComponentItem(&node, c.line), c.result);
        EXPECT_EQ(node.dwFlags, c.flags);
        EXPECT_EQ(node.text, c.text);
        EXPECT_EQ(node.hint, c.hint);
        EXPECT_EQ(node.pIcon != nullptr, c.icon);
        const auto boxes = Boxes();
        if (!c.box) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        }
    }
}

// A tree of two groups and three leaves; one leaf section is missing.
const char kTree[] =
    "[Type.Full]\r\n"
    "ROOT = Comp \"Everything\" \"All parts\"\r\n"
    "[Comp]\r\n"
    "Base = TIF_CHECK 0 Base \"The game\" TIF_OPEN\r\n"
    "Extras = TIF_GREY 0 Extras \"More\" TIF_OPEN\r\n"
    "[Comp.Base]\r\n"
    "FILES = 1.a 1.b\r\n"
    "[Comp.Extras]\r\n"
    "Music = TIF_CHECK 0 Music \"Tunes\" TIF_OPEN\r\n"
    "Movies = TIF_UNCHECK 0 Movies \"Films\" x\r\n"
    "Empty = TIF_UNCHECK 0 Empty \"Nothing\" TIF_OPEN\r\n"
    "[Comp.Extras.Music]\r\n"
    "FILES = 1.c 1.a\r\n"
    "[Comp.Extras.Movies]\r\n"
    "FILES = 1.d\r\n"
    "[Comp.Extras.Empty]\r\n"
    "[CD1.Common]\r\n"
    "1.a = a.bin USERDEFINED\\ 70000\r\n"
    "1.b = b.bin USERDEFINED\\ 0\r\n"
    "1.c = c.bin USERDEFINED\\ 65536\r\n"
    "1.d = d.bin USERDEFINED\\ 4294967295\r\n";

// The section decides what a node is: Comp.Base holds FILES, so Base is a leaf and keeps the
// section's name, while Comp.Extras lists further items and becomes a group with an empty section
// name.
TEST_F(Components, TreeFromSections)
{
    Start(kTree);
    // Starts as 1 so that the 0 checked below must have been written by the build.
    u32 error = 1;
    auto root = BuildComponentTree(app->m_pIni.get(), "Comp", "TIF_CHECK 0 \"Everything\" \"All parts\" TIF_OPEN",
                                   &error);
    ASSERT_TRUE(root);
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(root->bLeaf);
    EXPECT_EQ(root->dwFlags, TIF_CHECK | TIF_EXPANDED);
    const TComponentNode* base = Child(root.get(), 0);
    const TComponentNode* extras = Child(root.get(), 1);
    ASSERT_TRUE(base && extras);
    EXPECT_EQ(Child(root.get(), 2), nullptr);
    EXPECT_TRUE(base->bLeaf);
    EXPECT_EQ(base->section, "Comp.Base");
    EXPECT_EQ(base->dwFlags, TIF_CHECK);  // a leaf has no expand state
    EXPECT_EQ(base->pParent, root.get());
    EXPECT_FALSE(extras->bLeaf);
    EXPECT_EQ(extras->section, "");
    EXPECT_EQ(extras->dwFlags, TIF_GREY | TIF_EXPANDED);
    const TComponentNode* empty = Child(extras, 2);
    ASSERT_TRUE(empty);
    // A group without keys has no expand state either.
    EXPECT_FALSE(empty->bLeaf);
    EXPECT_EQ(empty->dwFlags, TIF_UNCHECK);
    EXPECT_EQ(empty->text, "Empty");
    EXPECT_EQ(Child(extras, 1)->hint, "Films");
}

// An absent section does not end the build: the item stays as a leaf under the section name it
// would have had, and the one message names it.
TEST_F(Components, MissingSectionIsALeafAndIsReported)
{
    Start("[Comp]\r\nGone = TIF_CHECK 0 Gone hint TIF_OPEN\r\n");
    auto root = BuildComponentTree(app->m_pIni.get(), "Comp", "TIF_CHECK 0 R h TIF_OPEN");
    ASSERT_TRUE(root);
    const TComponentNode* gone = Child(root.get(), 0);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->bLeaf);
    EXPECT_EQ(gone->section, "Comp.Gone");
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Comp.Gone"), std::string::npos) << boxes[0];
}

TEST_F(Components, BadTreesGiveNoTree)
{
    // A bad item anywhere, and a chain of sections deeper than any real
    // tree, each end the build with the message shown.
    std::string deep = "[C]\r\nx = TIF_CHECK 0 t h TIF_OPEN\r\n";
    std::string section = "C";
    // Each round adds a section one level deeper, C.x, then C.x.x, and so on, and each holds an
    // item x again. So no level ends the chain until the names run out, COMPONENT_MAXDEPTH + 2
    // levels below C, which is past the limit.
    for (u32 i = 0; i < COMPONENT_MAXDEPTH + 2; ++i) {
        section += ".x";
        deep += "[" + section + "]\r\nx = TIF_CHECK 0 t h TIF_OPEN\r\n";
    }
    struct Case {
        std::string ini;
        u32 error;
    };
    // In the first ini, a is good and b has an unknown state, so the failure comes when part of
    // the tree is already built.
    const Case cases[] = {
        {"[C]\r\na = TIF_CHECK 0 t h x\r\nb = TIF_MAYBE 0 t h x\r\n[C.a]\r\nFILES=\r\n[C.b]\r\nFILES=\r\n",
         ERR_INVALIDFORMAT},
        {deep, ERR_INVALIDFORMAT},
    };
    for (const Case& c : cases) {
        Start(c.ini);
        u32 error = 0;
        EXPECT_FALSE(BuildComponentTree(app->m_pIni.get(), "C", "TIF_CHECK 0 R h TIF_OPEN", &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Boxes().size(), 1u);
    }
}

TEST_F(Components, SizesAndStatesFromTheLeavesUp)
{
    Start(kTree);
    auto root = BuildComponentTree(app->m_pIni.get(), "Comp", "TIF_CHECK 0 E A TIF_OPEN");
    ASSERT_TRUE(root);
    struct Case {
        u32 clusterBytes;
        u64 base, music, movies;  // clusters
    };
    // Base holds 1.a and 1.b, Music 1.c and 1.a, Movies 1.d, counted in whole clusters and rounded
    // up. With 512 bytes, 1.a takes 70000 / 512 = 136.7, so 137, and the 4294967295 bytes of 1.d
    // take 8388608.
    const Case cases[] = {
        // 70,000 bytes take 18 clusters of 4 KB, 65,536 take 16; a file of 0
        // bytes takes none.
        {4096, 18, 16 + 18, 1048576},
        {512, 137, 128 + 137, 8388608},
        {32768, 3, 2 + 3, 131072},
        {0, 0, 0, 0},  // no drive yet: nothing counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clusterBytes);
        // The return value is the root's new state: Base is ticked but Movies is not, so it is
        // grey. The same tree is summed again for each cluster size, so a new sum has to replace
        // the old figures.
        EXPECT_EQ(SumComponentSizes(app->m_pIni.get(), root.get(), c.clusterBytes), TIF_GREY);
        TComponentNode* base = Child(root.get(), 0);
        TComponentNode* extras = Child(root.get(), 1);
        TComponentNode* music = Child(extras, 0);
        TComponentNode* movies = Child(extras, 1);
        EXPECT_EQ(base->qwClusters, c.base);
        EXPECT_EQ(music->qwClusters, c.music);
        EXPECT_EQ(movies->qwClusters, c.movies);
        // An unticked leaf still gets its own size, ready for when it is ticked: 1048576 clusters
        // of 4096 bytes are 4194304 KB.
        EXPECT_EQ(movies->qwSizeKB, c.movies * c.clusterBytes / 1024);
        // Only ticked leaves count in their ancestors.
        EXPECT_EQ(extras->qwClusters, c.music);
        // With 512-byte clusters the root has 137 + 265 = 402 clusters, which are 201 KB, but its
        // KB below come to 68 + 132 = 200, because each leaf is rounded down by itself.
        EXPECT_EQ(root->qwClusters, c.base + c.music);
        // A group's KB is the sum of its ticked leaves' KB, each rounded down.
        EXPECT_EQ(root->qwSizeKB, c.base * c.clusterBytes / 1024 + c.music * c.clusterBytes / 1024);
        // The grey group became the mix of its children; a grey leaf would
        // become ticked.
        EXPECT_EQ(extras->dwFlags, TIF_GREY | TIF_EXPANDED);
        EXPECT_EQ(music->dwFlags, TIF_CHECK);
        EXPECT_EQ(root->dwFlags & TIF_STATES, TIF_GREY);
    }
}

// The root's own line says TIF_UNCHECK, so a ticked or grey result has to come from the two
// leaves. Their FILES are empty, which shows that the states do not depend on sizes.
TEST_F(Components, GroupStates)
{
    struct Case {
        const char* a;
        const char* b;
        u32 group;
    };
    const Case cases[] = {
        {"TIF_CHECK", "TIF_CHECK", TIF_CHECK},
        {"TIF_UNCHECK", "TIF_UNCHECK", TIF_UNCHECK},
        {"TIF_CHECK", "TIF_UNCHECK", TIF_GREY},
        {"TIF_GREY", "TIF_CHECK", TIF_CHECK},  // a grey leaf is ticked
        {"TIF_GREY", "TIF_UNCHECK", TIF_GREY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        Start(std::string("[G]\r\na = ") + c.a + " 0 a h x\r\nb = " + c.b +
              " 0 b h x\r\n[G.a]\r\nFILES=\r\n[G.b]\r\nFILES=\r\n");
        auto root = BuildComponentTree(app->m_pIni.get(), "G", "TIF_UNCHECK 0 G h TIF_OPEN");
        ASSERT_TRUE(root);
        EXPECT_EQ(SumComponentSizes(app->m_pIni.get(), root.get(), 4096), c.group);
        EXPECT_EQ(root->dwFlags, c.group | TIF_EXPANDED);
    }
}

// With 4 KB clusters the root starts at 18 + 34 = 52 clusters and Extras at 34. Ticking Movies
// adds its 1048576 to both, and unticking has to bring back the very same figures.
TEST_F(Components, TickingAndUntickingRestoresTheSizes)
{
    Start(kTree);
    auto root = BuildComponentTree(app->m_pIni.get(), "Comp", "TIF_CHECK 0 E A TIF_OPEN");
    ASSERT_TRUE(root);
    SumComponentSizes(app->m_pIni.get(), root.get(), 4096);
    TComponentNode* extras = Child(root.get(), 1);
    TComponentNode* movies = Child(extras, 1);
    const u64 rootBefore = root->qwClusters, extrasBefore = extras->qwClusters;

    std::vector<std::string> changed;
    auto record = [&](const TComponentNode* leaf) { changed.push_back(leaf->section); };

    UpdateTreeSizes(movies, true, record);
    EXPECT_EQ(changed, std::vector<std::string>{"Comp.Extras.Movies"});
    EXPECT_EQ(root->qwClusters, rootBefore + 1048576);
    EXPECT_EQ(extras->qwSizeKB, (extrasBefore + 1048576) * 4);
    EXPECT_EQ(movies->dwFlags & TIF_STATES, TIF_CHECK);
    EXPECT_EQ(extras->dwFlags & TIF_STATES, TIF_GREY);  // Empty is still unticked

    changed.clear();
    UpdateTreeSizes(movies, false, record);
    EXPECT_EQ(changed, std::vector<std::string>{"Comp.Extras.Movies"});
    EXPECT_EQ(root->qwClusters, rootBefore);
    EXPECT_EQ(extras->qwClusters, extrasBefore);

    // Ticking the partly ticked group counts only the leaves that change:
    // Music, already ticked, is not counted twice.
    changed.clear();
    UpdateTreeSizes(extras, true, record);
    EXPECT_EQ(changed, std::vector<std::string>{"Comp.Extras.Movies"});
    EXPECT_EQ(root->qwClusters, rootBefore + 1048576);
    // Empty has no leaves and so does not reach the callback, but it takes the tick as well;
    // otherwise Extras would stay grey as it did above.
    EXPECT_EQ(extras->dwFlags & TIF_STATES, TIF_CHECK);
    EXPECT_EQ(root->dwFlags & TIF_STATES, TIF_CHECK);

    // Unticking the root takes every ticked leaf out, down to nothing.
    changed.clear();
    UpdateTreeSizes(root.get(), false, record);
    EXPECT_EQ(changed, (std::vector<std::string>{"Comp.Base", "Comp.Extras.Music", "Comp.Extras.Movies"}));
    EXPECT_EQ(root->qwClusters, 0u);
    EXPECT_EQ(root->qwSizeKB, 0u);
    EXPECT_EQ(extras->qwClusters, 0u);
    EXPECT_EQ(Child(extras, 2)->dwFlags & TIF_STATES, TIF_UNCHECK);
}

// 1.a belongs to both Base and Music. The tree counts it in each of them, while the file manager
// counts it once and keeps a reference count, so the two totals differ.
TEST_F(Components, TickedLeavesFeedTheFileManagerOnce)
{
    // A file shared by two components stays counted while either is ticked.
    Start(kTree);
    // The file manager is handed no cluster size, so the global gets the same 4096 the tree is
    // summed with; otherwise the totals could not be compared.
    g_dwClusterBytes = 4096;
    auto root = BuildComponentTree(app->m_pIni.get(), "Comp", "TIF_CHECK 0 E A TIF_OPEN");
    ASSERT_TRUE(root);
    SumComponentSizes(app->m_pIni.get(), root.get(), 4096);
    CFileMenager fm(app.get(), app->m_pIni.get());
    TComponentNode* base = Child(root.get(), 0);
    TComponentNode* music = Child(Child(root.get(), 1), 0);
    ASSERT_EQ(fm.AddTree(base), 0u);
    ASSERT_EQ(fm.AddTree(music), 0u);
    const u64 before = fm.TotalClusters();
    // The root has 18 + 34 = 52 clusters; the manager has 18 for 1.a, 0 for 1.b and 16 for 1.c,
    // which is 34.
    EXPECT_EQ(before, root->qwClusters - 18);  // 1.a once, not twice
    UpdateTreeSizes(music, false, [&](const TComponentNode* leaf) { fm.RemoveTree(leaf); });
    EXPECT_EQ(fm.RefCount("1.a"), 1u);
    EXPECT_EQ(fm.TotalClusters(), 18u);
    UpdateTreeSizes(music, true, [&](const TComponentNode* leaf) { fm.AddTree(leaf); });
    EXPECT_EQ(fm.TotalClusters(), before);
}

TEST(ComponentSpace, KBOfClusters)
{
    struct Case {
        u64 clusters;
        u32 bytes;
        u64 kb;
    };
    // With 0x4000000000000000 clusters of 2048 the bytes, 2^73, do not fit in 64 bits though the
    // KB, 2^63, do, so the result cannot come from a plain 64-bit product. The case before it is
    // too large even in KB and stops at the highest value. A cluster size of 0 gives 0.
    const Case cases[] = {
        {0, 4096, 0},
        {1, 512, 0},  // half a KB rounds down
        {3, 512, 1},
        {1048576, 4096, 4194304},
        // Past 4 GB and past 32 bits of KB.
        {0x100000000ull, 4096, 0x400000000ull},
        {0xFFFFFFFFFFFFFFFFull, 65536, 0xFFFFFFFFFFFFFFFFull},  // saturates
        {0x4000000000000000ull, 2048, 0x8000000000000000ull},
        {12345, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClustersToKB(c.clusters, c.bytes), c.kb) << c.clusters << " x " << c.bytes;
}

TEST_F(Components, SpaceCheck)
{
    Start("[Messages]\r\n");
    // A drive of its own figures: the host's free space moves while other
    // tests write.
    const auto fixDrive = [] { AutoDiskFree('C', u64{123457} * 4096, 4096); };
    fixDrive();
    u32 clusterBytes = 0, freeClusters = 0;
    ASSERT_EQ(FSGetDiskFree(0, nullptr, nullptr, &clusterBytes, &freeClusters), ERR_NOERR);
    ASSERT_GT(clusterBytes, 0u);
    u64 kb = 0;
    EXPECT_EQ(GetFreeSpaceKB(0, &kb), 0u);
    EXPECT_EQ(kb, ClustersToKB(freeClusters, clusterBytes));
    EXPECT_EQ(CheckFreeSpace(0, 0), 0u);
    EXPECT_EQ(CheckFreeSpace(0, freeClusters), 0u);
    EXPECT_TRUE(Boxes().empty());
    // Boxes() has just run AutoReset, so the drive's figures are set again before the refusal is
    // checked.
    fixDrive();

    // The excess is exactly 2^32 clusters: a requirement cut to 32 bits would equal freeClusters
    // and pass.
    const u64 required = u64{freeClusters} + 0x100000000ull;
    EXPECT_EQ(CheckFreeSpace(0, required), ERR_NOTENOUGSPACE);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Not Enough Space. Free:" + std::to_string(kb) +
                            "K, Required:" + std::to_string(ClustersToKB(required, clusterBytes)) + "K");

    // A drive record that does not exist cannot tell its space.
    EXPECT_EQ(CheckFreeSpace(200, 1), ERR_FREESPACE);
    EXPECT_EQ(GetFreeSpaceKB(200, &kb), ERR_FREESPACE);
    EXPECT_EQ(Boxes().size(), 2u);
}

}  // namespace
