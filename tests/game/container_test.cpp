// Containers: where a stored value lands in the record buffer, what is
// written back, the typed readers, and the blocks refused at load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "vbfixture.h"

using vbtest::Layout;
using vbtest::VBTest;

namespace {

using TLayout = std::vector<std::pair<std::string, u32>>;

// A record of an opaque type with payloadSize bytes.
std::vector<u8> Other(u16 type, u32 payloadSize, u8 fill = 0xAB)
{
    // A record is a 16-bit total size, a 16-bit type and the payload. The size counts the 4-byte
    // head, so Other(9, 12) makes a record of 16 bytes.
    std::vector<u8> r(4 + payloadSize, fill);
    WriteU16LE(r.data(), static_cast<u16>(payloadSize + 4));
    WriteU16LE(r.data() + 2, type);
    return r;
}
// Only a view of the vector's bytes, valid while the vector lives unchanged. Passing a temporary
// straight into a call works, as it lives until the statement ends.
const TVBRecord* Rec(const std::vector<u8>& r) { return reinterpret_cast<const TVBRecord*>(r.data()); }

class ContainerTest : public VBTest {
protected:
    // The container block of the root as stored after a save.
    std::vector<u8> RootBlock()
    {
        // Changes stay in the container's buffer until a save, so without this the pool block
        // would be the old one.
        EXPECT_EQ(vb->Save(), ERR_NOERR);
        const u32 h = vb->GetRootContainer();
        std::vector<u8> b(Pool()->GetSize(h));
        EXPECT_EQ(Pool()->Read(h, b.data(), 0, static_cast<u32>(b.size())), ERR_NOERR);
        return b;
    }
};

TEST_F(ContainerTest, PlacementOfReplacedAndGrownValues)
{
    using Op = std::function<void(CContainer*)>;
    // The operation runs later, inside the case loop, so it keeps its own copy of the record
    // instead of a reference.
    auto put = [](const char* name, std::vector<u8> r) {
        return Op([name, r](CContainer* c) { ASSERT_EQ(c->SetByName(name, Rec(r)), ERR_NOERR); });
    };
    auto putLong = [](const char* name) {
        return Op([name](CContainer* c) { ASSERT_EQ(c->SetByName(name, TVBRecordBuf::Long(5)), ERR_NOERR); });
    };
    auto remove = [](const char* name) { return Op([name](CContainer* c) { ASSERT_EQ(c->RemoveByName(name), ERR_NOERR); }); };
    struct Case {
        const char* what;
        std::vector<Op> before;  // on a new container
        // Without a reload the container still has the spare room of a new one: ids, records and
        // free records add up to 256 bytes. After a reload there is none, so what follows must
        // free, merge, compact or grow.
        bool reload;             // written back and read again (packed) first
        Op op;
        // Names and record sizes in buffer order, with an empty name for a free record. Each also
        // takes 4 bytes for its id, so shrinking 16 to 8 leaves 8 bytes, a free record of 4.
        // Shrinking 12 to 8 leaves only 4, too few for an id and a record, so the value moves. In
        // the merging case 8 + 4 + 8 = 20 bytes become free: 12 for the value, 8 for a free record
        // of 4.
        TLayout expect;
    } cases[] = {
        {"16 to 8: in place, a free record of 4 behind",
         {put("a", Other(9, 12)), putLong("b")}, false, putLong("a"),
         {{"a", 8}, {"", 4}, {"b", 8}, {"", 220}}},
        {"12 to 8: the old place is freed, the value goes to the first fit",
         {put("a", Other(VBT_RECT, 8)), putLong("b")}, false, putLong("a"),
         {{"", 12}, {"b", 8}, {"a", 8}, {"", 212}}},
        {"same size: overwritten in place",
         {putLong("a"), putLong("b")}, true, put("a", Other(VBT_POINT, 4)),
         {{"a", 8}, {"b", 8}}},
        {"no room: compacted, the buffer grows by the record",
         {putLong("a"), putLong("b")}, true, put("a", Other(VBT_RECT, 8)),
         {{"b", 8}, {"a", 12}}},
        {"two free neighbours merge into a fit",
         {putLong("a"), putLong("b"), putLong("c")}, true,
         [&](CContainer* c) { remove("b")(c); put("a", Other(VBT_RECT, 8))(c); },
         {{"a", 12}, {"", 4}, {"c", 8}}},
        {"a new name takes the exact fit of a removed value",
         {putLong("a"), putLong("b")}, true,
         [&](CContainer* c) { remove("a")(c); putLong("c")(c); },
         {{"c", 8}, {"b", 8}}},
        {"scattered room: compacted, the rest one free record",
         {putLong("a"), putLong("x"), putLong("b"), putLong("y")}, true,
         [&](CContainer* c) { remove("a")(c); remove("b")(c); put("z", Other(9, 8))(c); },
         {{"x", 8}, {"y", 8}, {"z", 12}, {"", 4}}},
        {"scattered room: compacted, the value fills the end exactly",
         {putLong("a"), putLong("x"), putLong("b")}, true,
         [&](CContainer* c) { remove("a")(c); remove("b")(c); put("z", Other(9, 16))(c); },
         {{"x", 8}, {"z", 20}}},
    };
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts on a new base, so that no free room is left over from the one before.
        New();
        {
            // The scope ends the hold on the root before the base is reopened.
            auto root = At("/");
            for (Op& op : k.before)
                op(root.c);
        }
        if (k.reload) {
            Reopen();
        }
        {
            auto root = At("/");
            ASSERT_TRUE(root.c);
            k.op(root.c);
            EXPECT_EQ(Layout(vb.get(), root.vbc()), k.expect);
        }
        // Written back, the records are packed in buffer order.
        TLayout packed;
        // Free records are not stored; what is left keeps its order, which need not be the order
        // in which the values were set.
        for (auto& e : k.expect)
            if (!e.first.empty())
                packed.push_back(e);
        Reopen();
        auto again = At("/");
        EXPECT_EQ(Layout(vb.get(), again.vbc()), packed);
    }
}

TEST_F(ContainerTest, WriteBackPacksTheRecords)
{
    // A new container writes back as {0, reference count}.
    EXPECT_EQ(RootBlock(), (std::vector<u8>{0, 0, 0, 0, 1, 0, 0, 0}));
    {
        auto root = At("/");
        ASSERT_EQ(root->SetByName("n", TVBRecordBuf::Long(-2)), ERR_NOERR);
        // Setting a typed value needs an existing record. The failed call must not use up an id
        // either, or "s" would not get 0x1001 below.
        ASSERT_EQ(root->SetTypedByName("s", VBT_STRING, "hi"), NOTFOUND);  // makes no ids
        // Makes the record that the next line then replaces with the text.
        ASSERT_EQ(root->SetByName("s", Rec(Other(VBT_STRING, 3, 0))), ERR_NOERR);
        ASSERT_EQ(root->SetTypedByName("s", VBT_STRING, "hi"), ERR_NOERR);
    }
    // Ids are given out in the order in which names are first used, from 0x1000 up.
    const u32 n = 0x1000, s = 0x1001;
    std::vector<u8> expect = {0, 0, 0, 0, 1, 0, 0, 0};
    auto rec = [&](u32 id, std::vector<u8> r) {
        u8 idb[4];
        WriteU32LE(idb, id);
        expect.insert(expect.end(), idb, idb + 4);
        expect.insert(expect.end(), r.begin(), r.end());
    };
    // Size 8, type 2, then -2 in little-endian order. The string below has size 7: the head of 4,
    // two characters and the zero.
    rec(n, {8, 0, 2, 0, 0xFE, 0xFF, 0xFF, 0xFF});
    rec(s, {7, 0, 3, 0, 'h', 'i', 0});
    EXPECT_EQ(RootBlock(), expect);
    // Removing a value shrinks the block by its 4 + size bytes.
    {
        auto root = At("/");
        ASSERT_EQ(root->RemoveByName("n"), ERR_NOERR);
        EXPECT_EQ(root->RemoveByName("n"), NOTFOUND);
        EXPECT_EQ(root->RemoveByName("never"), NOTFOUND);
    }
    // The 4-byte id and the 8-byte record of "n" are gone: 31 bytes become 19.
    EXPECT_EQ(RootBlock().size(), expect.size() - 12);
}

TEST_F(ContainerTest, TypedReadersAndRenames)
{
    auto root = At("/");
    ASSERT_EQ(root->SetByName("l", TVBRecordBuf::Long(42)), ERR_NOERR);
    ASSERT_EQ(root->SetByName("p", TVBRecordBuf::Point(3, -4)), ERR_NOERR);
    ASSERT_EQ(root->SetByName("r", TVBRecordBuf::Rect(1, 2, -3, 4)), ERR_NOERR);
    ASSERT_EQ(root->SetByName("s", Rec(Other(VBT_STRING, 1, 0))), ERR_NOERR);
    EXPECT_EQ(root->GetLong("l"), 42);
    // A missing value and one of another type both read as -1, so a caller cannot tell either from
    // a stored -1.
    EXPECT_EQ(root->GetLong("p"), -1);  // another type
    EXPECT_EQ(root->GetLong("none"), -1);
    EXPECT_EQ(root->GetPoint("p").y, -4);
    EXPECT_EQ(root->GetPoint("l").x, -1);
    EXPECT_EQ(root->GetRect("r").right, -3);
    EXPECT_EQ(root->GetRect("none").bottom, -1);
    EXPECT_STREQ(root->GetString("s"), "");
    // Null tells a value of another type from an empty text, which comes back as "".
    EXPECT_EQ(root->GetString("l"), nullptr);
    EXPECT_EQ(root->SetTypedById(root->IdOf("l"), VBT_SCRIPT, "12345678"), ERR_NOTIMPLEMENTED);

    // A rename onto a name the container has leaves two records of one id;
    // look-ups find the earlier.
    ASSERT_EQ(root->RenameByName("p", "l"), ERR_NOERR);
    EXPECT_EQ(root->GetLong("l"), 42);
    // The record now goes by the id of "l", so the old name finds nothing, although the point
    // itself is still in the buffer behind the long.
    EXPECT_EQ(root->FindByName("p", 0), nullptr);
    EXPECT_EQ(root->RenameByName("gone", "x"), NOTFOUND);
    ASSERT_EQ(root->RenameByName("r", "brand new"), ERR_NOERR);
    EXPECT_EQ(root->GetRect("brand new").left, 1);
    // An id that no record has is refused, whatever the new id is.
    EXPECT_EQ(root->RenameById(0x9999, 0x1000), NOTFOUND);
    EXPECT_TRUE(root->IsModified());
    // With the earlier one gone, the later record of the id is found.
    ASSERT_EQ(root->RemoveByName("l"), ERR_NOERR);
    EXPECT_EQ(root->GetPoint("l").y, -4);
    ASSERT_EQ(root->RemoveByName("l"), ERR_NOERR);
    EXPECT_EQ(root->FindByName("l", 0), nullptr);
    EXPECT_EQ(root->RemoveByName("l"), NOTFOUND);
}

// Renames onto taken names leave several records of one id; the index of
// first records that changes keep up to date must answer what a walk of the
// buffer answers after every change, through replacements in place, moves to
// a free record, compactions and growth.
TEST_F(ContainerTest, LookUpsFindTheRecordAWalkFindsThroughEveryChange)
{
    auto root = At("/");
    std::vector<u32> ids;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "d" + std::to_string(i);
        ASSERT_EQ(root->SetByName(name.c_str(), TVBRecordBuf::Long(i)), ERR_NOERR);
        ids.push_back(root->IdOf(name.c_str()));
    }
    // Goes through the buffer from its start, as Next does when handed a null record, and stops at
    // the first match. It is the plain answer that the index is held against.
    auto walkFirst = [&](u32 want) -> TVBRecord* {
        TVBRecord* r = nullptr;
        u32 id;
        while (root->Next(&r, &id) == ERR_NOERR)
            if (id == want)
                return r;
        return nullptr;
    };
    corpus::Rng rng(5);
    for (int step = 0; step < 3000; ++step) {
        const u32 id = ids[rng.Next() % ids.size()];
        // Worked out before the change, which may itself add or take away the record. Setting a
        // value succeeds either way, so only renames and removes use it.
        const ERR expect = walkFirst(id) ? ERR_NOERR : NOTFOUND;
        switch (rng.Next() % 4) {
        case 0:
            // Sizes from 4 to 43 bytes, so that a replacement may fit its old place, shrink in it
            // or have to move.
            ASSERT_EQ(root->SetById(id, Rec(Other(0x30, rng.Next() % 40, static_cast<u8>(step)))), ERR_NOERR);
            break;
        case 1:
            ASSERT_EQ(root->SetById(id, TVBRecordBuf::Long(step)), ERR_NOERR);
            break;
        case 2:
            // The target may be taken, or be the same id; this is what piles up several records
            // under one id.
            EXPECT_EQ(root->RenameById(id, ids[rng.Next() % ids.size()]), expect);
            break;
        default:
            // Takes away the first record of the id only, after which a later one, if there is
            // one, must be found in its place.
            EXPECT_EQ(root->RemoveById(id), expect);
        }
        // Pointers are compared, not values, so finding the wrong one of two equal records fails
        // too. All 40 ids are checked, since moving one record can shift others.
        for (u32 each : ids)
            ASSERT_EQ(root->FindById(each, 0), walkFirst(each)) << "step " << step << ", id " << each;
    }
}

TEST_F(ContainerTest, RecordsThatCouldNotBeReadBackAreRefused)
{
    auto root = At("/");
    std::vector<u8> noZero = Other(VBT_STRING, 3, 'x');
    // With its zero the text takes 65532 bytes, and with the 4-byte head 65536, one more than a
    // 16-bit size can tell.
    std::vector<u8> longText(0xFFFF - 3, 'y');  // a text of 0xFFFF - 4 characters
    longText.back() = 0;
    struct Case {
        const char* what;
        std::vector<u8> rec;
    } cases[] = {
        {"string without its zero", noZero},
        {"container of 6 bytes", Other(VBT_CONTAINER, 2)},
        {"script of 8 bytes", Other(VBT_SCRIPT, 4)},
        {"long of 12 bytes", Other(VBT_LONG, 8)},
        {"size below 4", {2, 0, 9, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(root->SetByName("v", Rec(c.rec)), BADPARAMS);
        // A refused record must not leave its name behind with half a value.
        EXPECT_EQ(root->FindByName("v", 0), nullptr);
    }
    // The longest text fits the size field; one more character does not.
    const char* text = reinterpret_cast<const char*>(longText.data());
    EXPECT_EQ(root->SetTypedByName("v", VBT_STRING, text), BADPARAMS);
    // Starting one character later gives 65531 bytes with the zero, so a size of 65535, the
    // largest there is; the text itself has 65530 characters.
    EXPECT_EQ(root->SetTypedByName("v", VBT_STRING, text + 1), ERR_NOERR);
    EXPECT_EQ(std::strlen(root->GetString("v")), 0xFFFFu - 5);
}

TEST_F(ContainerTest, DamagedBlocksGiveNoContainer)
{
    // Builds a stored block: 8 bytes with the reference count 1, then each record behind an id,
    // here 0x1000 for all of them.
    auto block = [](std::vector<std::vector<u8>> records) {
        std::vector<u8> b = {0, 0, 0, 0, 1, 0, 0, 0};
        for (auto& r : records) {
            b.insert(b.end(), {0x00, 0x10, 0, 0});
            b.insert(b.end(), r.begin(), r.end());
        }
        return b;
    };
    std::vector<u8> overrun = block({Other(VBT_LONG, 4)});
    // Offset 12 is the first record's size field, behind the 8-byte head and the id. It now claims
    // 9 bytes where only 8 are left.
    WriteU16LE(&overrun[12], 9);
    std::vector<u8> tail = block({Other(VBT_LONG, 4)});
    // Three bytes are too few even for another id.
    tail.insert(tail.end(), {1, 2, 3});
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        bool ok;
    } cases[] = {
        {"empty, 8 bytes", block({}), true},
        {"one long", block({Other(VBT_LONG, 4)}), true},
        {"opaque type of any size", block({Other(0x40, 0), Other(0x41, 300)}), true},
        {"under 8 bytes", {0, 0, 0, 0, 1, 0, 0}, false},
        {"record past the end", overrun, false},
        {"bytes left over", tail, false},
        {"size below 4", block({{2, 0, 2, 0}}), false},
        {"string without zero", block({Other(VBT_STRING, 2, 'x')}), false},
        {"container of 12 bytes", block({Other(VBT_CONTAINER, 8)}), false},
        {"script of 8 bytes", block({Other(VBT_SCRIPT, 4)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 h = Pool()->Alloc(static_cast<u32>(c.bytes.size()));
        ASSERT_NE(h, 0u);
        // Written straight into the pool, past the checks that setting a value would make, so that
        // only the load can refuse it.
        ASSERT_EQ(Pool()->Write(h, c.bytes.data(), 0, static_cast<u32>(c.bytes.size())), ERR_NOERR);
        CContainer* got = vb->GetContainer(h);
        EXPECT_EQ(got != nullptr, c.ok);
        // A container that was handed out has to be given back; for a refused block there is
        // nothing to release.
        if (got)
            vb->ReleaseContainer(got);
    }
    EXPECT_EQ(vb->GetContainer(0), nullptr);
}

// Random sets, renames and removes on a few containers against a plain map
// per container, written back and read again between rounds, with a small
// cache so that containers also leave and come back in the middle of a
// round.
TEST_F(ContainerTest, RandomChangesAgreeWithAPlainMapAcrossReloads)
{
    // The old base goes before its cache is replaced; New then makes one that works with the small
    // cache.
    vb.reset();
    cache = NewCache(600);
    New();
    const char* const kPaths[] = {"/", "/A/", "/A/B/", "/C/"};
    // Parents first: B can only be added once /A/ exists.
    AddContainer("/", "A");
    AddContainer("/A/", "B");
    AddContainer("/", "C");
    // name -> encoded record; containers are left alone by the changes.
    std::map<std::string, std::map<std::string, std::vector<u8>>> model;
    corpus::Rng rng(11);
    auto randomRecord = [&]() {
        switch (rng.Next() % 4) {
        case 0: {
            TVBRecordBuf r = TVBRecordBuf::Long(static_cast<i32>(rng.Next()));
            return std::vector<u8>(r.raw, r.raw + 8);
        }
        case 1: {
            TVBRecordBuf r = TVBRecordBuf::Rect(1, 2, 3, static_cast<i16>(rng.Next()));
            return std::vector<u8>(r.raw, r.raw + 12);
        }
        case 2: {
            // A payload of 1 to 60 equal letters, the last then turned into the zero that a string
            // record must end with.
            std::vector<u8> r = Other(VBT_STRING, 1 + rng.Next() % 60, 'a' + rng.Next() % 26);
            r.back() = 0;
            return r;
        }
        default:
            return Other(0x30, rng.Next() % 100, static_cast<u8>(rng.Next()));
        }
    };
    for (int round = 0; round < 12; ++round) {
        for (int step = 0; step < 60; ++step) {
            const char* path = kPaths[rng.Next() % 4];
            auto& m = model[path];
            // With only 25 names to a container, most of them are soon in use, so sets replace,
            // and renames and removes often find their name.
            const std::string name = "v" + std::to_string(rng.Next() % 25);
            // Held for one step only, so between steps the container is free to leave the cache.
            auto c = At(path);
            ASSERT_TRUE(c.c) << path;
            switch (rng.Next() % 5) {
            case 0:
            case 1:
            case 2: {
                std::vector<u8> r = randomRecord();
                ASSERT_EQ(c->SetByName(name.c_str(), Rec(r)), ERR_NOERR);
                m[name] = r;
                break;
            }
            case 3: {
                const std::string to = "v" + std::to_string(rng.Next() % 25);
                // A target equal to the name itself counts as taken. If the old name is missing,
                // the rename must fail whether or not the target exists.
                if (m.count(to) || !m.count(name)) {
                    if (!m.count(name)) {
                        EXPECT_NE(c->RenameByName(name.c_str(), to.c_str()), ERR_NOERR);
                    }
                    break;  // renames onto a taken name are the edge test's
                }
                ASSERT_EQ(c->RenameByName(name.c_str(), to.c_str()), ERR_NOERR);
                m[to] = m[name];
                m.erase(name);
                break;
            }
            default:
                // The erase returns 1 or 0, so it changes the model and tells the expected result
                // at once.
                ASSERT_EQ(c->RemoveByName(name.c_str()), m.erase(name) ? ERR_NOERR : NOTFOUND);
            }
            // Look-ups see every change at once.
            for (const auto& [n, rec] : m) {
                const TVBRecord* r = c->FindByName(n.c_str(), 0);
                ASSERT_TRUE(r) << n;
                ASSERT_EQ(std::vector<u8>(r->raw, r->raw + r->Size()), rec) << n;
            }
            // Covers the other side, which the loop over the model cannot see: a name just removed
            // or renamed away must no longer be found.
            ASSERT_EQ(c->FindByName(name.c_str(), 0) != nullptr, m.count(name) == 1);
        }
        Reopen();
        for (const char* path : kPaths) {
            SCOPED_TRACE(std::string(path) + " after round " + std::to_string(round));
            auto c = At(path);
            ASSERT_TRUE(c.c);
            std::map<std::string, std::vector<u8>> seen;
            TVBRecord* r = nullptr;
            u32 id;
            while (c->Next(&r, &id) == ERR_NOERR) {
                char name[64];
                ASSERT_EQ(GetValueName(vb.get(), id, name, sizeof name), ERR_NOERR);
                // A, B and C are records in their parents too, but the model holds only plain
                // values.
                if (r->Type() == VBT_CONTAINER)
                    continue;
                // Two records of one name would overwrite each other in the map and pass
                // unnoticed.
                EXPECT_FALSE(seen.count(name)) << name;
                seen[name] = std::vector<u8>(r->raw, r->raw + r->Size());
            }
            // Comparing whole maps catches lost and changed values as well as ones that should
            // have gone.
            EXPECT_EQ(seen, model[path]);
        }
    }
}

}  // namespace
