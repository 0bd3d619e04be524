/*
 * Checks a block cache laid over an in-memory file, both for the bytes it hands back and for the
 * transfers that reach the file beneath. The helper struct keeps the file and the cache together;
 * reads and writes go in through the cache, while the file logs each transfer as a position and a
 * count. Taking a log also empties it, so an expectation covers what happened since the last look.
 * Some tests set limits after which the file fails its reads or writes, and lift them again to see
 * that nothing was lost. The last test compares the cache with a plain byte vector over thousands
 * of random steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "srclib/files/blockcache.h"
#include "support/vecfile.h"

namespace {

using testsupport::CVecFile;
using Bytes = std::vector<u8>;
using Log = std::vector<std::pair<u32, u32>>;

constexpr u32 kAll = 0xFFFFFFFF;

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 1 and byte 256 is
// 2. Without it, blocks of 32768 bytes would be identical and a read from the wrong block would go
// unnoticed.
Bytes Pattern(size_t n, u8 seed = 1)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 13 + seed + i / 251);
    return v;
}

// Takes the half-open range from..to; the caller must keep to within the vector, as nothing is
// clipped here.
Bytes Slice(const Bytes& v, size_t from, size_t to) { return Bytes(v.begin() + from, v.begin() + to); }

// A cache over a file the test keeps.
struct Cached {
    CVecFile file;
    // Must stay declared after the file: it is built with the file's address and has to be
    // destroyed before it.
    CBlockCacheFile cache;
    Cached(Bytes content, u32 blockSize, u32 slots, BOOL writeThrough = FALSE, u32 rangeStart = 0,
           u32 rangeLength = kAll)
        : file(std::move(content)), cache(&file, blockSize, slots, writeThrough, rangeStart, rangeLength, FALSE)
    {
    }
    // Runs while both members still exist, so changes left in the cache can still be written to
    // the file.
    ~Cached() { cache.Flush(); }

    // The result holds just the bytes that were got, so it is shorter than count at the end of the
    // file. The read also moves the cache's position, which tests check through GetPos.
    Bytes Read(u32 pos, u32 count, ERR expect = ERR_NOERR) { return testsupport::ReadBytes(cache, pos, count, expect); }
    void Write(u32 pos, const Bytes& bytes) { testsupport::WriteBytes(cache, pos, bytes); }
    void TruncateAt(u32 pos) { testsupport::TruncateAt(cache, pos); }
    // What reached the file since the last call.
    Log Reads() { return std::exchange(file.readLog, {}); }
    Log Writes() { return std::exchange(file.writeLog, {}); }
};

TEST(BlockCacheFile, OneSlotOverAHundredThousandBytes)
{
    // The game's set-up: one slot, the whole file as cached range.
    Bytes content = Pattern(100000);
    Cached c(content, 32768, 1);
    // The steps depend on their order, since each one starts with the block the earlier ones left
    // in the slot. With 100000 bytes the blocks start at 0, 32768, 65536 and 98304, and the last
    // one holds 1696 bytes.
    struct Step {
        u32 pos, count;
        Log fileReads;  // what the file sees
    } steps[] = {
        {0, 28, {{0, 32768}}},             // loads block 0
        {32760, 16, {{32768, 32768}}},     // 8 bytes from block 0, then block 1 into the one slot
        {98300, 16, {{98300, 16}}},        // blocks 2 and 3, neither cached: straight from the file
        {32770, 100, {}},                  // block 1 is still held
        {99990, 10, {{98304, 1696}}},      // the last block holds only what lies below the size
    };
    for (const Step& s : steps) {
        EXPECT_EQ(c.Read(s.pos, s.count), Slice(content, s.pos, s.pos + s.count)) << s.pos;
        EXPECT_EQ(c.cache.GetPos(), s.pos + s.count);
        EXPECT_EQ(c.Reads(), s.fileReads) << s.pos;
        EXPECT_TRUE(c.cache.CheckList());
    }
    // With the second block of a crossing read held, its part is copied
    // first and the one slot then receives the first block.
    EXPECT_EQ(c.Read(65540, 4), Slice(content, 65540, 65544));
    // Block 2 now takes the slot from block 3, which sets up the crossing read that follows.
    EXPECT_EQ(c.Reads(), (Log{{65536, 32768}}));
    // 6 bytes come from block 1 and 14 from block 2. Loading block 1 first would push out block 2
    // and cost a second load, which the log would show.
    EXPECT_EQ(c.Read(65530, 20), Slice(content, 65530, 65550));
    EXPECT_EQ(c.Reads(), (Log{{32768, 32768}}));
}

TEST(BlockCacheFile, ReadsAroundTheSize)
{
    Cached c(Pattern(100), 64, 2);
    struct Case {
        u32 pos, count;
        ERR err;
        u32 got;
    } cases[] = {
        {100, 10, ERR_NOERR, 0},  // at the size: nothing, no error
        {101, 10, ERR_EOF, 0},    // beyond it
        {90, 20, ERR_NOERR, 10},  // passing it: the bytes up to it
        {0, 0, ERR_NOERR, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.Read(k.pos, k.count, k.err).size(), k.got) << k.pos;
        // A refused read leaves the position where the seek put it: 101 stays 101.
        EXPECT_EQ(c.cache.GetPos(), k.pos + k.got);
    }
}

TEST(BlockCacheFile, WritesStayInTheCacheUntilFlushed)
{
    for (u32 slots : {2u, 3u, 4u}) {
        Bytes content = Pattern(1000);
        Cached c(content, 64, slots);
        Bytes data = Pattern(10, 77);
        // Bytes 100 to 109 lie in block 1, which covers 64 to 127.
        c.Write(100, data);
        EXPECT_EQ(c.file.data, content) << "the file has not seen the write yet";
        EXPECT_TRUE(c.Writes().empty());
        // A direct read of a range larger than two blocks still shows it.
        Bytes want = content;
        std::copy(data.begin(), data.end(), want.begin() + 100);
        EXPECT_EQ(c.Read(0, 500), Slice(want, 0, 500));
        // Looks at the last entry because the log may still hold the load of block 1 that the
        // write needed.
        EXPECT_EQ(c.Reads().back(), (std::pair<u32, u32>{0, 500})) << "read straight from the file";
        ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
        EXPECT_EQ(c.file.data, want);
        // The whole block goes out, although 10 of its bytes changed.
        EXPECT_EQ(c.Writes(), (Log{{64, 64}}));
        EXPECT_EQ(c.file.flushes, 0) << "the file's own flush is not called";
    }
}

TEST(BlockCacheFile, WriteThroughReachesTheFileAndUpdatesCachedBlocks)
{
    Bytes content = Pattern(1000);
    Cached c(content, 64, 3, TRUE);
    EXPECT_EQ(c.Read(60, 10), Slice(content, 60, 70));  // blocks 0 and 1 cached
    // Drops the two loads from the log, so that the later check for no reads speaks of the second
    // read alone.
    c.Reads();
    Bytes data = Pattern(20, 5);
    // Bytes 55 to 74 cross the boundary at 64: 9 fall in block 0 and 11 in block 1, yet the file
    // sees one write of exactly 20 bytes.
    c.Write(55, data);
    EXPECT_EQ(c.Writes(), (Log{{55, 20}}));
    std::copy(data.begin(), data.end(), content.begin() + 55);
    EXPECT_EQ(c.file.data, content);
    EXPECT_EQ(c.Read(50, 30), Slice(content, 50, 80));
    EXPECT_TRUE(c.Reads().empty()) << "served from the updated cache";
    ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
    EXPECT_TRUE(c.Writes().empty()) << "nothing was left changed";
}

TEST(BlockCacheFile, TruncationKeepsBlocksBelowTheCutAndDropsTheirChangesAbove)
{
    Bytes content = Pattern(100000);
    Cached c(content, 32768, 4);
    c.Write(32768 + 5, Pattern(5, 1));  // block 1, changed
    c.Write(65536 + 5, Pattern(5, 2));  // block 2, changed
    c.Write(98304 + 5, Pattern(5, 3));  // block 3, changed
    // The cut at 40000 falls inside block 1, which covers 32768 to 65535, so that block is kept in
    // part while blocks 2 and 3 go entirely.
    c.TruncateAt(40000);
    // The file is cut at once, without waiting for a flush.
    EXPECT_EQ(c.file.data.size(), 40000u);
    EXPECT_TRUE(c.cache.CheckList());
    c.Reads();
    Bytes want = Slice(content, 0, 40000);
    std::copy_n(Pattern(5, 1).begin(), 5, want.begin() + 32773);
    EXPECT_EQ(c.Read(32768, 7232), Slice(want, 32768, 40000));
    EXPECT_TRUE(c.Reads().empty()) << "block 1 stays cached";
    ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
    // The block is written only up to the new size, 7232 bytes instead of 32768; a full block
    // would make the file grow again.
    EXPECT_EQ(c.Writes(), (Log{{32768, 40000 - 32768}})) << "blocks 2 and 3 were dropped with their changes";
    EXPECT_EQ(c.file.data, want);

    // Growing again shows zeros, not what the cut took off block 1.
    c.Write(50000, Pattern(4, 9));
    want.resize(50000, 0);
    Bytes tail = Pattern(4, 9);
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(c.Read(0, 50004), want);
    ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
    EXPECT_EQ(c.file.data, want);
}

TEST(BlockCacheFile, FlushWritesBlocksInAscendingOrder)
{
    Bytes content = Pattern(200);
    Cached c(content, 16, 4);
    // Three changed blocks and the one read below fit the four slots, so nothing is written early
    // by making room. They are changed in the order 7, 2, 5 and must come out as 2, 5, 7.
    for (u32 b : {7u, 2u, 5u})
        c.Write(b * 16 + 1, Pattern(3, static_cast<u8>(b)));
    c.Read(0, 4);  // an unchanged block in the fourth slot is not written
    EXPECT_TRUE(c.Writes().empty());
    ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
    EXPECT_EQ(c.Writes(), (Log{{32, 16}, {80, 16}, {112, 16}}));
}

TEST(BlockCacheFile, GapsNeverWrittenReadAsZeros)
{
    for (u32 slots : {1u, 2u, 4u}) {
        Cached c(Pattern(100), 64, slots);
        Bytes data = Pattern(10, 3);
        // Leaves bytes 100 to 299 unwritten: the end of block 1, blocks 2 and 3, and the start of
        // block 4.
        c.Write(300, data);
        Bytes want = Pattern(100);
        want.resize(300, 0);
        want.insert(want.end(), data.begin(), data.end());
        // A 70-byte read is longer than a block, so it crosses at least one boundary, and the step
        // of 37 shifts where that boundary falls.
        for (u32 pos = 0; pos < 310; pos += 37)
            EXPECT_EQ(c.Read(pos, std::min(70u, 310 - pos)), Slice(want, pos, std::min(pos + 70u, 310u)))
                << slots << " slots at " << pos;
        EXPECT_EQ(c.Read(0, 310), want);
        ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
        EXPECT_EQ(c.file.data, want);
    }
}

TEST(BlockCacheFile, FailedLoadLeavesTheSlotFreeAndTheNextReadTriesAgain)
{
    Bytes content = Pattern(1000);
    for (u32 slots : {1u, 2u, 3u}) {
        Cached c(content, 64, slots);
        EXPECT_EQ(c.Read(0, 10), Slice(content, 0, 10));
        // Allows as many reads as were already made, so the next one fails; -1 lifts the limit.
        c.file.failReadsAfter = c.file.reads;
        // Starts at a value no read here can give, which shows that a failed read sets the count
        // to 0.
        u32 got = 99;
        u8 buf[100];
        EXPECT_EQ(c.cache.ReadAt(buf, 200, 10, &got), READFAIL);
        EXPECT_EQ(got, 0u);
        // Bytes 250 to 269 cross from block 3 into block 4 at 256.
        EXPECT_EQ(c.cache.ReadAt(buf, 250, 20, &got), READFAIL) << "two blocks";
        EXPECT_TRUE(c.cache.CheckList());
        c.file.failReadsAfter = -1;
        EXPECT_EQ(c.Read(200, 10), Slice(content, 200, 210));
        EXPECT_EQ(c.Read(250, 20), Slice(content, 250, 270));
        EXPECT_EQ(c.Read(0, 10), Slice(content, 0, 10));
        EXPECT_TRUE(c.cache.CheckList());
    }
}

TEST(BlockCacheFile, FailedWriteBackKeepsTheChanges)
{
    Bytes content = Pattern(1000);
    Cached c(content, 64, 2);
    c.Write(10, Pattern(5, 4));
    c.Write(70, Pattern(5, 5));
    c.file.failWritesAfter = 0;
    // Block 5 needs a slot: the least recently used one (block 0) must be
    // written back first, and that fails.
    u8 buf[8];
    EXPECT_EQ(c.cache.ReadAt(buf, 330, 8, nullptr), WRITEFAIL);
    EXPECT_EQ(c.cache.Flush(), WRITEFAIL);
    c.file.failWritesAfter = -1;
    // Succeeds only if both blocks are still marked as changed after the two failures; a mark
    // cleared too early would lose the write without an error.
    ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
    std::copy_n(Pattern(5, 4).begin(), 5, content.begin() + 10);
    std::copy_n(Pattern(5, 5).begin(), 5, content.begin() + 70);
    EXPECT_EQ(c.file.data, content);
}

TEST(BlockCacheFile, SeekRefusesWhatLiesOutside)
{
    Cached c(Pattern(100), 16, 2);
    // The cases run in order on one cache, since origin 1 counts from the position left before.
    // From 40, an offset of -41 would give -1 and is refused, while -40 gives 0. Origin 2 counts
    // from the size, and 100 + 20 = 120 shows that a position past the end is allowed.
    struct Case {
        i32 offset;
        u16 origin;
        ERR err;
        u32 pos;
    } cases[] = {
        {40, 0, ERR_NOERR, 40}, {-41, 1, SEEKFAIL, 40}, {-40, 1, ERR_NOERR, 0},
        {20, 2, ERR_NOERR, 120}, {-5, 0, SEEKFAIL, 120}, {1, 3, SEEKFAIL, 120},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.cache.Seek(k.offset, k.origin), k.err);
        EXPECT_EQ(c.cache.GetPos(), k.pos);
    }
}

TEST(BlockCacheFile, ConstructionNeedsABlockSizeAndASlot)
{
    CVecFile f(Pattern(10));
    // 0x10000 blocks of 0x10000 bytes make 2^32 bytes, one more than a u32 can hold.
    CBlockCacheFile noBlocks(&f, 0, 1, FALSE, 0, kAll, FALSE), noSlots(&f, 16, 0, FALSE, 0, kAll, FALSE),
        tooBig(&f, 0x10000, 0x10000, FALSE, 0, kAll, FALSE), ok(&f, 16, 1, FALSE, 0, kAll, FALSE);
    EXPECT_EQ(noBlocks.m_bOpen, 0u);
    EXPECT_EQ(noSlots.m_bOpen, 0u);
    EXPECT_EQ(tooBig.m_bOpen, 0u);
    EXPECT_EQ(ok.m_bOpen, 1u);
    EXPECT_EQ(noSlots.WriteAt("x", 0, 1, nullptr), LOCKFAIL);
    EXPECT_EQ(ok.GetClass(), CFile::s_ClassId) << "no class record of its own";
}

TEST(BlockCacheFile, MemoryImageShowsUnwrittenChanges)
{
    Cached c(Pattern(100), 16, 2);
    c.Write(20, Bytes{1, 2, 3});
    void* image = nullptr;
    ASSERT_EQ(c.cache.GetMemImage(18, 6, &image), ERR_NOERR);
    Bytes want = Slice(Pattern(100), 18, 24);
    // The image starts at 18, so the bytes written at 20 appear from index 2.
    want[2] = 1, want[3] = 2, want[4] = 3;
    EXPECT_EQ(Bytes(static_cast<u8*>(image), static_cast<u8*>(image) + 6), want);
    EXPECT_EQ(c.cache.ReleaseMemImage(image), ERR_NOERR);

    c.Write(40, Bytes{4});
    c.file.failWritesAfter = 0;
    // Byte 40 lies outside the requested 0 to 7, yet its failed write still refuses the image:
    // pending changes are written back first, wherever they are.
    EXPECT_EQ(c.cache.GetMemImage(0, 8, &image), WRITEFAIL) << "an image without the change is refused";
    EXPECT_EQ(image, nullptr);
    // Lets the flush in the destructor write the change.
    c.file.failWritesAfter = -1;
}

// Random reads, writes, truncations and flushes against a plain byte vector,
// for every slot count and kind of cached range.
TEST(BlockCacheFile, MatchesAPlainFileUnderRandomOperations)
{
    struct Config {
        u32 blockSize, slots;
        BOOL writeThrough;
        u32 rangeStart, rangeLength;
    } configs[] = {
        {64, 1, FALSE, 0, kAll}, {64, 2, FALSE, 0, kAll},     {64, 3, FALSE, 0, kAll},
        {64, 4, FALSE, 0, kAll}, {100, 4, FALSE, 300, 2000}, {16, 3, TRUE, 0, kAll},
        {7, 2, FALSE, 50, 500}, {1, 4, FALSE, 0, kAll},
    };
    for (const Config& cfg : configs) {
        // The seed comes from the configuration, 641 for the first one, so a failing step number
        // can be reproduced.
        std::mt19937 rng(cfg.blockSize * 10 + cfg.slots);
        auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
        Bytes model = Pattern(pick(3000));
        Cached c(model, cfg.blockSize, cfg.slots, cfg.writeThrough, cfg.rangeStart, cfg.rangeLength);
        std::string where = "block " + std::to_string(cfg.blockSize) + " slots " + std::to_string(cfg.slots);
        for (int step = 0; step < 3000; ++step) {
            u32 op = pick(100);
            // Reaches up to 199 bytes past the end, so that writes leave gaps and reads meet
            // ERR_EOF.
            u32 pos = pick(static_cast<u32>(model.size()) + 200);
            // Mostly transfers of one or two blocks, the cache's own paths.
            u32 len = 1 + (pick(4) ? pick(2 * cfg.blockSize) : pick(700));
            // Out of 100 steps, about 40 write, 41 read, 4 copy within the file, 7 set the size
            // and 8 flush.
            if (op < 40) {
                Bytes data(len);
                for (u8& b : data)
                    b = static_cast<u8>(rng());
                c.Write(pos, data);
                if (model.size() < pos + len)
                    model.resize(pos + len, 0);
                std::copy(data.begin(), data.end(), model.begin() + pos);
            } else if (op < 81) {
                // A read at exactly the size gives no bytes and no error; one beyond it gives
                // ERR_EOF.
                u32 have = pos < model.size() ? std::min<u32>(len, static_cast<u32>(model.size()) - pos) : 0;
                ERR expect = pos > model.size() ? ERR_EOF : ERR_NOERR;
                ASSERT_EQ(c.Read(pos, len, expect), Slice(model, pos, pos + have)) << where << " step " << step;
            } else if (op < 85) {
                // Through the cache's own reads and writes, in pieces of a
                // block or two as often as not.
                u32 src = pick(static_cast<u32>(model.size()) + 10);
                ASSERT_EQ(c.cache.CopyWithin(pos, src, len, 1 + pick(2 * cfg.blockSize), nullptr), ERR_NOERR);
                testsupport::MoveBytes(model, pos, src, len);
            } else if (op < 92) {
                c.TruncateAt(pos);
                // The position may lie past the end, in which case the call makes the file longer
                // and the new bytes are zero.
                model.resize(pos, 0);
            } else {
                ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
                // The file itself can be compared only here, right after a flush; between flushes
                // it may lag behind the model.
                ASSERT_EQ(c.file.data, model) << where << " step " << step;
            }
            ASSERT_EQ(c.cache.GetSize(), model.size());
            ASSERT_TRUE(c.cache.CheckList()) << where << " step " << step;
        }
        ASSERT_EQ(c.cache.Flush(), ERR_NOERR);
        EXPECT_EQ(c.file.data, model) << where;
    }
}

}  // namespace
