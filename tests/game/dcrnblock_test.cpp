// The decoration block against the python writer's fixtures
// (tests/data/deco/make_dcrn.py): blocks it writes are read, the writer here
// gives its bytes, and damaged blocks are refused whole.
#include "game/dcrnblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/vecfile.h"

namespace {

using Bytes = std::vector<u8>;

// A fixture that cannot be opened gives no bytes and no error of its own; the test using it fails
// on the comparison instead.
Bytes Fixture(const char* name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/deco/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 59 and 4 make 63 characters, the longest name that still leaves room for the terminator.
const std::string kLong = std::string(59, 'n') + ".bmp";

// Copies the name with its terminator and checks no length, so the name must fit szName.
TDcrnEntry Entry(i16 x, i16 y, const std::string& name)
{
    TDcrnEntry e;
    e.x = x;
    e.y = y;
    std::memcpy(e.szName, name.c_str(), name.size() + 1);
    return e;
}

// Holds the name as a string, so that a comparison ends at the terminator and ignores what the
// buffer has behind it.
struct Item {
    i16 x, y;
    std::string name;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const std::vector<TDcrnEntry>& entries)
{
    std::vector<Item> out;
    for (const TDcrnEntry& e : entries)
        out.push_back({e.x, e.y, e.szName});
    return out;
}

TEST(DcrnBlock, ReadsThePythonWritersBlocks)
{
    const std::vector<Item> three = {{10, 20, "star.bmp"}, {300, 200, "flower.bmp"}, {-1, 7, kLong}};
    const struct {
        const char* file;
        u32 skip;  // bytes before the block
        std::vector<Item> items;
    } cases[] = {
        {"three.dcrn", 0, three},
        {"junk.dcrn", 0, three},  // bytes after a terminator mean nothing
        {"prefixed.dcrn", 4, three},
        {"empty.dcrn", 0, {}},
        {"placed.dcrn", 0, {{4, 6, "C:\\Pics\\star"}, {30, 2, "C:\\Pics\\dot.bmp"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::CVecFile f(Fixture(c.file));
        // The block is read from the file's current position, not from its start: prefixed.dcrn
        // has four bytes ahead of it.
        f.pos = c.skip;
        // An entry already in the list must be replaced by the block's, also when the block is
        // empty.
        std::vector<TDcrnEntry> got = {Entry(1, 1, "old")};
        ASSERT_EQ(DcrnRead(&f, &got), ERR_NOERR);
        EXPECT_EQ(Items(got), c.items);
        // The reader must stop exactly at the end of the block, which is the end of the file here.
        EXPECT_EQ(f.pos, f.data.size());
    }
}

TEST(DcrnBlock, WritesThePythonWritersBytes)
{
    const struct {
        const char* file;
        std::vector<TDcrnEntry> entries;
    } cases[] = {
        {"three.dcrn", {Entry(10, 20, "star.bmp"), Entry(300, 200, "flower.bmp"), Entry(-1, 7, kLong)}},
        {"empty.dcrn", {}},
        {"placed.dcrn", {Entry(4, 6, "C:\\Pics\\star"), Entry(30, 2, "C:\\Pics\\dot.bmp")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Whatever a name's buffer held after its end is not written.
        std::vector<TDcrnEntry> entries = c.entries;
        // For star.bmp, eight characters, the filling starts at index 9. If the writer copied the
        // buffer as it stands, these bytes would show up against the fixture.
        for (TDcrnEntry& e : entries)
            std::memset(e.szName + std::strlen(e.szName) + 1, 0xAA, DCRN_NAME_SIZE - std::strlen(e.szName) - 1);
        testsupport::CVecFile f;
        ASSERT_EQ(DcrnWrite(&f, entries.data(), static_cast<u32>(entries.size())), ERR_NOERR);
        EXPECT_EQ(f.data, Fixture(c.file));
    }
}

TEST(DcrnBlock, DamagedBlocksAreRefusedWhole)
{
    const struct {
        const char* file;
        ERR err;
    } cases[] = {
        {"badtag.dcrn", INVALIDFORMAT},    {"overcount.dcrn", INVALIDFORMAT}, {"hugecount.dcrn", INVALIDFORMAT},
        {"unended.dcrn", INVALIDFORMAT},   {"short.dcrn", INVALIDFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::CVecFile f(Fixture(c.file));
        // This entry must survive every refusal, so a reader may not touch the list before the
        // whole block has proved good.
        std::vector<TDcrnEntry> got = {Entry(1, 2, "old")};
        EXPECT_EQ(DcrnRead(&f, &got), c.err);
        EXPECT_EQ(Items(got), (std::vector<Item>{{1, 2, "old"}}));
    }
    // A file that fails gives its own error, and nothing is taken.
    testsupport::CVecFile f(Fixture("three.dcrn"));
    // The block itself is good, so the error can only come from the reading, and it must not be
    // turned into INVALIDFORMAT.
    f.failReadsAfter = 1;
    std::vector<TDcrnEntry> got;
    EXPECT_EQ(DcrnRead(&f, &got), READFAIL);
    EXPECT_TRUE(got.empty());
}

TEST(DcrnBlock, AFailingWriteIsAnswered)
{
    testsupport::CVecFile f;
    // No write succeeds, so the very first failure has to reach the caller.
    f.failWritesAfter = 0;
    const TDcrnEntry e = Entry(1, 2, "a.bmp");
    EXPECT_EQ(DcrnWrite(&f, &e, 1), WRITEFAIL);
}

}  // namespace
