// The value base: its root block, name ids, paths, reference counts and
// the freeing of sub-trees, the walker, and the projects it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/runprog.h"
#include "support/testsupport.h"
#include "vbfixture.h"

using vbtest::VBTest;

namespace {

std::vector<u8> BlockOf(CHandlePool* pool, u32 h)
{
    std::vector<u8> b(pool->GetSize(h));
    if (!b.empty()) {
        EXPECT_EQ(pool->Read(h, b.data(), 0, static_cast<u32>(b.size())), ERR_NOERR);
    }
    return b;
}

// Stops at every value and keeps the paths it stopped at.
class PathWalker : public CVBWalker {
public:
    using CVBWalker::CVBWalker;
    int Visit(CContainer*, const char*, const TVBRecord*) override { return 1; }
    int Report(const TVBRecord*) override
    {
        paths.push_back(GetPath());
        return 0;
    }
    std::vector<std::string> WalkAll(const char* from, size_t limit = 1000)
    {
        paths.clear();
        SetPath(from, 1);
        while (paths.size() < limit && Walk() == ERR_NOERR) {
        }
        return paths;
    }
    std::vector<std::string> paths;
};

class ValueBaseTest : public VBTest {};

TEST_F(ValueBaseTest, NewStorageGetsItsRootBlockOnSave)
{
    EXPECT_EQ(Pool()->GetRoot(), 0u);  // registered by Save only
    ASSERT_EQ(vb->Save(), ERR_NOERR);
    const u32 root = Pool()->GetRoot();
    ASSERT_NE(root, 0u);
    EXPECT_EQ(root, vb->GetRootBlock());
    std::vector<u8> expect(24, 0);
    WriteU32LE(&expect[0], vb->GetRootContainer());
    WriteU32LE(&expect[4], 0x1000);
    std::memcpy(&expect[8], "HDIC", 4);
    WriteU32LE(&expect[12], 16);
    WriteU32LE(&expect[16], 74);
    EXPECT_EQ(BlockOf(Pool(), root), expect);
    EXPECT_EQ(BlockOf(Pool(), vb->GetRootContainer()), (std::vector<u8>{0, 0, 0, 0, 1, 0, 0, 0}));
    // The saved file opens again as the same value base.
    Reopen();
    EXPECT_EQ(vb->GetRootBlock(), root);
    EXPECT_EQ(vb->GetNextId(), 0x1000u);
}

TEST_F(ValueBaseTest, NameIdsRiseAndAreReusedByName)
{
    {
        auto root = At("/");
        ASSERT_EQ(root->SetByName("a", TVBRecordBuf::Long(1)), ERR_NOERR);
        EXPECT_EQ(root->IdOf("a"), 0x1000u);
        EXPECT_EQ(vb->GetNextId(), 0x1001u);
        ASSERT_EQ(root->RemoveByName("a"), ERR_NOERR);
        EXPECT_EQ(vb->GetNextId(), 0x1001u);
        ASSERT_EQ(root->SetByName("b", TVBRecordBuf::Long(2)), ERR_NOERR);
        ASSERT_EQ(root->SetByName("a", TVBRecordBuf::Long(3)), ERR_NOERR);
        EXPECT_EQ(root->IdOf("a"), 0x1000u);
        EXPECT_EQ(root->IdOf("b"), 0x1001u);
        EXPECT_EQ(vb->GetNextId(), 0x1002u);
        // Names the table cannot hold get no id.
        EXPECT_EQ(root->SetByName(std::string(64, 'n').c_str(), TVBRecordBuf::Long(4)), BADPARAMS);
    }
    Reopen();
    EXPECT_EQ(vb->GetNextId(), 0x1002u);
    char name[64];
    EXPECT_EQ(GetValueName(vb.get(), 0x1001, name, sizeof name), ERR_NOERR);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(GetValueName(vb.get(), 0x2000, name, sizeof name), NOTFOUND);
    EXPECT_STREQ(name, "b");  // the last entry examined
    char out[128];
    EXPECT_STREQ(LookupVBName(vb->GetNames(), 0x1000, out), "a");
    EXPECT_STREQ(LookupVBName(vb->GetNames(), 0x2000, out), "unknown");
}

TEST_F(ValueBaseTest, PathsResolveThroughContainers)
{
    const u32 a = AddContainer("/", "A");
    const u32 b = AddContainer("/A/", "B");
    {
        auto ca = At("/A/");
        ASSERT_EQ(ca->SetByName("s", TVBRecordBuf::Long(1)), ERR_NOERR);
    }
    const u32 root = vb->GetRootContainer();
    struct Case {
        const char* path;
        u32 start;
        u32 expect;
    } cases[] = {
        {"/", 0, root},       {"", 0, root},      {"/A", 0, a},     {"/A/", 0, a},
        {"/A/B", 0, b},       {"B", a, b},        {"/B", a, 0},     {"/A/s", 0, 0},
        {"/A/s/x", 0, 0},     {"/missing", 0, 0}, {"//A", 0, 0},    {"A", 0, a},
        {"", a, a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vb->FindPath(c.path, static_cast<u32>(std::strlen(c.path)), c.start), c.expect) << c.path;
    const std::string tooLong = "/" + std::string(64, 'A');
    EXPECT_EQ(vb->FindPath(tooLong.c_str(), static_cast<u32>(tooLong.size()), 0), 0u);
    // The length bounds where segments start, not where they end.
    EXPECT_EQ(vb->FindPath("/A/B", 3, 0), a);
    EXPECT_EQ(vb->FindPath("/A/B", 2, 0), a);

    ASSERT_EQ(vb->SetValueAtPath("/A/B/v", TVBRecordBuf::Point(7, 8), 0), ERR_NOERR);
    u8 buf[8] = {};
    ASSERT_EQ(vb->GetValueAtPath("/A/B/v", buf, sizeof buf, 0), ERR_NOERR);
    EXPECT_EQ(ReadI16LE(buf + 6), 8);
    EXPECT_EQ(vb->GetValueAtPath("/A/B/none", buf, sizeof buf, 0), NOTFOUND);
    EXPECT_EQ(vb->SetValueAtPath("/Z/v", TVBRecordBuf::Long(1), 0), NOTFOUND);
    EXPECT_EQ(vb->AddChild(vb->NewContainer(), 0xFFFF, "x"), NOTFOUND);
}

TEST_F(ValueBaseTest, WalkVisitsDepthFirstInRecordOrder)
{
    AddContainer("/", "A");
    {
        auto a = At("/A/");
        ASSERT_EQ(a->SetByName("x", TVBRecordBuf::Long(1)), ERR_NOERR);
        ASSERT_EQ(a->SetByName("y", TVBRecordBuf::Long(2)), ERR_NOERR);
    }
    PathWalker w(vb.get());
    EXPECT_EQ(w.WalkAll("/"), (std::vector<std::string>{"/A", "/A/x", "/A/y"}));
    EXPECT_EQ(w.Walk(), NOTFOUND);
    EXPECT_STREQ(w.GetPath(), "");
    // From inside a container the walk goes on through the rest of the tree.
    AddContainer("/", "Z");
    EXPECT_EQ(w.WalkAll("/A/"), (std::vector<std::string>{"/A/x", "/A/y", "/Z"}));
    EXPECT_EQ(w.WalkAll("/A/x"), (std::vector<std::string>{"/A/y", "/Z"}));
    EXPECT_EQ(w.WalkAll("/A/gone"), (std::vector<std::string>{"/A/x", "/A/y", "/Z"}));
    EXPECT_EQ(w.WalkAll("/none/x"), std::vector<std::string>{});
    EXPECT_EQ(w.WalkAll("no slash"), (std::vector<std::string>{"/A", "/A/x", "/A/y", "/Z"}));
    // Report's answer marks the value's container changed.
    struct Marker : PathWalker {
        using PathWalker::PathWalker;
        int Report(const TVBRecord*) override { return 1; }
    } m(vb.get());
    ASSERT_EQ(vb->Save(), ERR_NOERR);
    ASSERT_EQ(m.SetPath("/A/", 0), ERR_NOERR);
    auto a = At("/A/");
    EXPECT_TRUE(a->IsModified());
}

TEST_F(ValueBaseTest, WalkEndsOnDamagedTrees)
{
    const u32 a = AddContainer("/", "A");
    {
        auto ca = At("/A/");
        // A reference back to itself and to the root: a cycle.
        ASSERT_EQ(ca->SetByName("self", TVBRecordBuf::Container(a)), ERR_NOERR);
        ASSERT_EQ(ca->SetByName("up", TVBRecordBuf::Container(vb->GetRootContainer())), ERR_NOERR);
        // Two records of one id, as a rename onto a taken name leaves them.
        ASSERT_EQ(ca->SetByName("d1", TVBRecordBuf::Long(1)), ERR_NOERR);
        ASSERT_EQ(ca->SetByName("d2", TVBRecordBuf::Long(2)), ERR_NOERR);
        ASSERT_EQ(ca->RenameByName("d2", "d1"), ERR_NOERR);
    }
    PathWalker w(vb.get());
    EXPECT_EQ(w.WalkAll("/"), (std::vector<std::string>{"/A", "/A/self", "/A/up", "/A/d1", "/A/d1"}));

    // A chain deeper than a path holds: containers whose path would not fit
    // are not entered.
    std::string path = "/";
    const std::string name(60, 'n');
    for (int i = 0; i < 6; ++i) {
        AddContainer(path.c_str(), (name + std::to_string(i)).c_str());
        path += name + std::to_string(i) + "/";
    }
    std::vector<std::string> all = w.WalkAll("/");
    ASSERT_FALSE(all.empty());
    size_t longest = 0;
    for (auto& p : all)
        longest = std::max(longest, p.size());
    EXPECT_LT(longest, 256u);
    EXPECT_EQ(all.back().size(), 4 * 62u);  // "/n..n0/n..n1/n..n2/n..n3"
}

TEST_F(ValueBaseTest, DroppingTheLastReferenceFreesTheSubTree)
{
    // Root -> A -> B, B holding a long or, for a ring, a reference back to
    // A. Answers how many blocks went back to the pool once A was dropped
    // and everything left the cache.
    auto dropPair = [&](bool ring) {
        const u32 a = AddContainer("/", "A");
        const u32 b = AddContainer("/A/", "B");
        {
            auto cb = At("/A/B/");
            if (ring) {
                EXPECT_EQ(cb->SetByName("back", TVBRecordBuf::Container(a)), ERR_NOERR);
                EXPECT_EQ(vb->AddRef(a), ERR_NOERR);
            } else {
                EXPECT_EQ(cb->SetByName("v", TVBRecordBuf::Long(1)), ERR_NOERR);
            }
        }
        // Uncached: the counts live in the blocks.
        EXPECT_EQ(vb->Save(), ERR_NOERR);
        cache->Purge(0);
        EXPECT_EQ(BlockOf(Pool(), b)[4], 1);
        // Blocks given back: on the free list, or cut off the file's end.
        auto unused = [&] { return Pool()->GetFreeCount() - Pool()->GetBlockCount(); };
        const u32 freeBefore = unused();
        {
            auto root = At("/");
            EXPECT_EQ(root->RemoveByName("A"), ERR_NOERR);
        }
        cache->Purge(0);
        if (ring) {
            // B still refers to A: nothing went yet. Dropping that reference
            // frees the ring, each block once.
            EXPECT_EQ(unused(), freeBefore);
            CContainer* cb = vb->GetContainer(b);
            EXPECT_TRUE(cb);
            if (cb) {
                EXPECT_EQ(cb->RemoveByName("back"), ERR_NOERR);
                vb->ReleaseContainer(cb);
            }
            cache->Purge(0);
        }
        EXPECT_EQ(vb->FindPath("/A", 2, 0), 0u);
        return unused() - freeBefore;
    };
    const u32 plain = dropPair(false);
    EXPECT_GT(plain, 0u);
    EXPECT_EQ(dropPair(true), plain);

    // A count never goes below 0, in the block or in memory.
    const u32 c = vb->NewContainer();
    ASSERT_EQ(vb->Release(c), ERR_NOERR);
    EXPECT_EQ(BlockOf(Pool(), c), (std::vector<u8>(8, 0)));
    ASSERT_EQ(vb->AddRef(c), ERR_NOERR);
    CContainer* held = vb->GetContainer(c);
    ASSERT_TRUE(held);
    ASSERT_EQ(vb->Release(c), ERR_NOERR);
    ASSERT_EQ(vb->Release(c), ERR_NOERR);
    EXPECT_EQ(held->GetRefCount(), 0u);
    vb->ReleaseContainer(held);
}

TEST_F(ValueBaseTest, BlockCopiesAreSharedThroughTheCache)
{
    const u32 h = Pool()->Alloc(5);
    ASSERT_EQ(Pool()->Write(h, "abcd", 0, 5), ERR_NOERR);
    const void* p = vb->LockBlock(h);
    ASSERT_TRUE(p);
    EXPECT_STREQ(static_cast<const char*>(p), "abcd");
    EXPECT_EQ(vb->LockBlock(h), p);
    vb->ReleaseBlock(p);
    vb->ReleaseBlock(p);
    EXPECT_EQ(vb->LockBlock(Pool()->Alloc(0)), nullptr);
    EXPECT_EQ(vb->LockBlock(0), nullptr);
}

TEST_F(ValueBaseTest, DamagedRootBlockOrNameTableIsRefused)
{
    {
        auto root = At("/");
        ASSERT_EQ(root->SetByName("keep", TVBRecordBuf::Long(1)), ERR_NOERR);
    }
    const std::vector<u8> good = Saved();
    const u32 rootBlock = vb->GetRootBlock();
    // Changes one root block by writing through a pool on a copy of the file.
    auto damaged = [&](const std::function<void(CBFHP&)>& change) {
        auto* f = new testsupport::CVecFile(good);
        CBFHP pool(nullptr, FALSE);
        EXPECT_EQ(pool.Open(f), ERR_NOERR);
        change(pool);
        EXPECT_EQ(pool.Flush(), ERR_NOERR);
        return f->data;
    };
    auto poke = [&](u32 offset, u32 value) {
        return damaged([&](CBFHP& pool) {
            u8 v[4];
            WriteU32LE(v, value);
            EXPECT_EQ(pool.Write(rootBlock, v, offset, 4), ERR_NOERR);
        });
    };
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"root block under 8 bytes", damaged([&](CBFHP& pool) { pool.Realloc(rootBlock, 6); })},
        {"no name table", damaged([&](CBFHP& pool) { pool.Realloc(rootBlock, 8); })},
        {"signature", poke(8, 0x43494448 + 1)},
        {"entries of 80 bytes", poke(16, 80)},
        {"entries of 60 bytes", poke(16, 60)},
        {"more entries than bytes", poke(20, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(OpenBytes(c.bytes), ERR_NOERR);
        EXPECT_FALSE(vb);
    }
    ASSERT_EQ(OpenBytes(good), ERR_NOERR);
    auto root = At("/");
    EXPECT_EQ(root->GetLong("keep"), 1);
}

TEST_F(ValueBaseTest, SaveReportsTheFirstWriteError)
{
    {
        auto root = At("/");
        ASSERT_EQ(root->SetByName("v", TVBRecordBuf::Long(1)), ERR_NOERR);
    }
    file->failWritesAfter = static_cast<int>(file->writes);
    EXPECT_NE(vb->Save(), ERR_NOERR);
    file->failWritesAfter = -1;
    EXPECT_EQ(vb->Save(), ERR_NOERR);
    Reopen();
    auto root = At("/");
    EXPECT_EQ(root->GetLong("v"), 1);
}

// The python reader, written from the stored layouts alone, dumps a project
// file that this side made; both dumps agree value for value.
TEST_F(ValueBaseTest, PythonReaderAgreesWithTheProjectFile)
{
    AddContainer("/", "World");
    AddContainer("/World/", "Hall");
    {
        auto root = At("/");
        ASSERT_EQ(root->SetByName("ScriptVersion", TVBRecordBuf::Long(-123456)), ERR_NOERR);
        ASSERT_EQ(root->SetTypedByName("ScriptVersion", VBT_LONG, "\x07\x00\x00\x00"), ERR_NOERR);
        auto hall = At("/World/Hall/");
        ASSERT_EQ(hall->SetByName("Pos", TVBRecordBuf::Point(-3, 400)), ERR_NOERR);
        ASSERT_EQ(hall->SetByName("Box", TVBRecordBuf::Rect(1, -2, 300, 4)), ERR_NOERR);
        ASSERT_EQ(hall->SetByName("Title", TVBRecordBuf(VBT_STRING, 1)), ERR_NOERR);
        ASSERT_EQ(hall->SetTypedByName("Title", VBT_STRING, "Caf\xE9 = 5; ok"), ERR_NOERR);
        const u32 src = Pool()->Alloc(6);
        ASSERT_EQ(Pool()->Write(src, "x=1;\n", 0, 6), ERR_NOERR);
        ASSERT_EQ(hall->SetByName("OnClick", TVBRecordBuf::Script(src, 0)), ERR_NOERR);
        std::vector<u8> other = {9, 0, 0x30, 0, 1, 2, 3, 4, 5};
        ASSERT_EQ(hall->SetByName("Blob", reinterpret_cast<const TVBRecord*>(other.data())), ERR_NOERR);
        // Enough values for a record buffer that spans several blocks.
        auto world = At("/World/");
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(world->SetByName(("n" + std::to_string(i)).c_str(), TVBRecordBuf::Long(i * 1000)),
                      ERR_NOERR);
    }
    testsupport::TempDir dir("vbdump");
    const std::string project = dir.path + "/game.qpj", dump = dir.path + "/dump.txt";
    {
        std::vector<u8> bytes = Saved();
        std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
    }
    const std::string theirs = vbtest::PythonDump(project, dump);
    const std::string ours = vbtest::DumpTree(vb.get());
    EXPECT_EQ(theirs, ours);
    EXPECT_NE(ours.find("/World/Hall/Title\tstr 436166e9203d2035"), std::string::npos);
}

}  // namespace
