/*
 * Tests a block-structured pool file on a RAM disk, both through the pool's own calls and by
 * reading the stored words back from the raw bytes. The early tests pin the layout: a header in
 * block 0, a head block per handle with size, depth and slots, index blocks once the slots run
 * out, and a chain of free-list blocks. Later ones damage stored fields or the file's length and
 * check which call refuses them. The last runs random operations against an in-memory map.
 * PoolFile carries them: Create or Reopen must succeed before the pool is used, and Flush comes
 * before raw bytes are compared with pending changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ramdisk.h"
#include "srclib/files/bfhp.h"
#include "support/corpus.h"

namespace {

using ramdisk::Bytes;

// One pool file on a RAM disk: the pool owns its CFile, the test keeps the
// bytes, so a pool can be dropped and the file opened again.
struct PoolFile {
    ramdisk::CRamDisk disk;
    // Declared after the disk, so it is destroyed first and anything it still writes on the way
    // out finds the disk alive.
    std::unique_ptr<CBFHP> pool;

    CFile* OpenFile(u16 mode) { return disk.Open("pool.hpfs", mode, nullptr); }
    ERR Create(u32 dwBlock, u32 dwMax = 0xFFFFFFFF)
    {
        pool = std::make_unique<CBFHP>(nullptr, FALSE);
        CFile* f = OpenFile(0xCF);
        ERR err = pool->Create(f, dwBlock, dwMax);
        // The pool takes over the CFile only when Create succeeds; after an error it is still ours
        // to delete. Reopen follows the same rule.
        if (err != ERR_NOERR)
            delete f;
        return err;
    }
    ERR Reopen()
    {
        // Dropping the old pool has to bring its pending changes to the file, as the lock test
        // reopens without a Flush.
        pool.reset();
        pool = std::make_unique<CBFHP>(nullptr, FALSE);
        CFile* f = OpenFile(0xC3);
        ERR err = pool->Open(f);
        if (err != ERR_NOERR)
            delete f;
        return err;
    }
    // Dereferences the disk's entry, so the file must already exist, made by Create or put there
    // by the test. The reference shows the current bytes, not a snapshot.
    Bytes& Data() { return *disk.files["pool.hpfs"]; }
    u32 Word(u32 offset) { return ReadU32LE(Data().data() + offset); }
};

// The offset counts bytes and n counts 32-bit words. Nothing is checked against the size of b, so
// the caller keeps the range inside it.
std::vector<u32> Words(const Bytes& b, u32 offset, u32 n)
{
    std::vector<u32> w;
    for (u32 i = 0; i < n; ++i)
        w.push_back(ReadU32LE(b.data() + offset + 4 * i));
    return w;
}

TEST(BFHP, NewFileHeaderAndFirstBlock)
{
    PoolFile f;
    ASSERT_EQ(f.Create(256), ERR_NOERR);
    ASSERT_EQ(f.pool->Flush(), ERR_NOERR);
    // Only the 32 header bytes are stored so far, although the block size is 256; the rest of
    // block 0 is not filled up.
    ASSERT_EQ(f.Data().size(), 32u);
    EXPECT_EQ(std::memcmp(f.Data().data(), "HPFS", 4), 0);
    // In order from offset 4: block size, block count (the header counts as one), maximum, free
    // count, current free-list block, a word that is 8 here, and the root handle.
    EXPECT_EQ(Words(f.Data(), 4, 7), (std::vector<u32>{256, 1, 0xFFFFFFFF, 0, 0, 8, 0}));
    // A handle is the number of its head block, so the first one is 1 and its head lies at 1 *
    // 256. The data block is 2, at 512, which makes three blocks with the header.
    const u32 h = f.pool->Alloc(10);
    EXPECT_EQ(h, 1u);
    ASSERT_EQ(f.pool->Write(h, "0123456789", 0, 10), ERR_NOERR);
    ASSERT_EQ(f.pool->Flush(), ERR_NOERR);
    EXPECT_EQ(f.Word(256), 10u) << "the head at offset 256: size";
    EXPECT_EQ(f.Word(260), 0u) << "depth 0";
    EXPECT_EQ(f.Word(264), 2u) << "its one data block";
    EXPECT_EQ(std::memcmp(f.Data().data() + 512, "0123456789", 10), 0);
    EXPECT_EQ(f.Word(8), 3u) << "block count";
}

TEST(BFHP, BlockSizesOutsideTheFormatAreRefused)
{
    // A block size must be a multiple of 4, at least 32 and at most BFHP_MAXBLOCK. 28 is a
    // multiple of 4 but too small, 33 and 34 are large enough but not multiples.
    for (u32 b : {0u, 4u, 28u, 30u, 33u, 34u, BFHP_MAXBLOCK + 4}) {
        PoolFile f;
        EXPECT_EQ(f.Create(b), BADPARAMS) << b;
    }
    PoolFile f;
    EXPECT_EQ(f.Create(32), ERR_NOERR);
    // A pool without a file must answer with error values rather than touch the missing CFile.
    CBFHP none(nullptr, FALSE);
    EXPECT_EQ(none.Create(nullptr, 256, 10), BADPARAMS);
    EXPECT_EQ(none.Open(nullptr), BADPARAMS);
    EXPECT_EQ(none.Alloc(1), 0u);
    EXPECT_EQ(none.Flush(), ERR_UNKNOWN);
}

TEST(BFHP, AFullHeadGrowsOneLevelAndShrinksBackToNothing)
{
    PoolFile f;
    ASSERT_EQ(f.Create(256), ERR_NOERR);
    CBFHP& p = *f.pool;
    // A 256-byte head has 64 words; size and depth take two, leaving 62 slots. At depth 0 each
    // slot names a data block, so 62 * 256 bytes is the most that fits without an index block.
    const u32 h = p.Alloc(62 * 256);
    ASSERT_EQ(h, 1u);
    EXPECT_EQ(p.GetDepth(h), 0u);
    ASSERT_EQ(p.Realloc(h, 62 * 256 + 1), h);
    EXPECT_EQ(p.GetDepth(h), 1u);
    ASSERT_EQ(p.Flush(), ERR_NOERR);
    // Data blocks 2..63 and 64, the index block taken after the data block.
    EXPECT_EQ(f.Word(256 + 8), 65u) << "head word 2 names the index block";
    std::vector<u32> expect;
    for (u32 b = 2; b <= 64; ++b)
        expect.push_back(b);
    EXPECT_EQ(Words(f.Data(), 65 * 256, 63), expect);
    // Header, head, 63 data blocks and one index block: 1 + 1 + 63 + 1 = 66.
    EXPECT_EQ(p.GetBlockCount(), 66u);

    ASSERT_EQ(p.Realloc(h, 0), h);
    EXPECT_EQ(p.GetDepth(h), 0u);
    EXPECT_EQ(p.GetSize(h), 0u);
    // The count falls by just one, so the data blocks went back while index block 65 still ended
    // the file. Block 64 is last afterwards, yet stays on the free list: a block already free is
    // not trimmed later.
    EXPECT_EQ(p.GetBlockCount(), 65u) << "the index block was the file's last: the file got shorter";
    EXPECT_EQ(p.GetFreeCount(), 63u) << "data blocks 2..64 are free";
    EXPECT_EQ(f.Data().size(), 65u * 256);
}

TEST(BFHP, FreeBlocksChainThroughFreeListBlocks)
{
    PoolFile f;
    ASSERT_EQ(f.Create(256), ERR_NOERR);
    CBFHP& p = *f.pool;
    // Alloc(0) takes a head and nothing else, so handles equal consecutive block numbers. 66 and
    // 67 stay allocated, which keeps the blocks freed below away from the file's end.
    for (u32 i = 1; i <= 67; ++i)
        ASSERT_EQ(p.Alloc(0), i);
    for (u32 h = 1; h <= 65; ++h)
        p.Free(h);
    // A free-list block is itself free and is counted. Block 1 becomes the first one: word 0 is
    // its link and the other 63 words hold blocks 2 to 64. It is then full, so block 65 starts the
    // next one and links back to 1.
    EXPECT_EQ(p.GetFreeCount(), 65u);
    ASSERT_EQ(p.Flush(), ERR_NOERR);
    EXPECT_EQ(f.Word(20), 65u) << "the current free-list block";
    EXPECT_EQ(f.Word(65 * 256), 1u) << "its word 0 names the first";
    EXPECT_EQ(Words(f.Data(), 256 + 4, 3), (std::vector<u32>{2, 3, 4}));
    EXPECT_EQ(p.Alloc(0), 65u) << "the free-list block itself is taken first";
    EXPECT_EQ(p.Alloc(0), 64u) << "then the first block's entries, last freed first";
    EXPECT_EQ(p.GetFreeCount(), 63u);

    // Giving back the file's last block shortens the file instead.
    p.Free(67);
    // Blocks 0 to 67 made 68; freeing 67 leaves 67, and the free count does not move.
    EXPECT_EQ(p.GetBlockCount(), 67u);
    EXPECT_EQ(p.GetFreeCount(), 63u);
}

TEST(BFHP, GrowthNeverPassesTheMaximumWithItsIndexBlocks)
{
    // B = 32: six top slots, eight words per index block.
    PoolFile f;
    // The maximum of 9 counts the header too. Header, head and six data blocks make 8, so exactly
    // one block is left.
    ASSERT_EQ(f.Create(32, 9), ERR_NOERR);
    CBFHP& p = *f.pool;
    const u32 h = p.Alloc(6 * 32);
    ASSERT_EQ(h, 1u);
    std::vector<u8> data = corpus::Random(6 * 32);
    ASSERT_EQ(p.Write(h, data.data(), 0, 6 * 32), ERR_NOERR);
    EXPECT_EQ(p.GetBlockCount(), 8u);
    // One more data block fits under the maximum, its index block does not.
    EXPECT_EQ(p.Realloc(h, 6 * 32 + 1), 0u);
    EXPECT_EQ(p.GetLastError(), ALLOCFAIL);
    // A refused Realloc must leave size, depth, block count and contents as they were. Growing by
    // one byte needs a data block and an index block, 8 + 2 = 10, which is over 9.
    EXPECT_EQ(p.GetSize(h), 6u * 32);
    EXPECT_EQ(p.GetDepth(h), 0u);
    EXPECT_EQ(p.GetBlockCount(), 8u);
    std::vector<u8> back(6 * 32);
    ASSERT_EQ(p.Read(h, back.data(), 0, 6 * 32), ERR_NOERR);
    EXPECT_EQ(back, data);
    EXPECT_EQ(p.Alloc(1), 0u) << "a head and a data block need two";
    EXPECT_EQ(p.GetBlockCount(), 8u) << "the head taken for it went back";
    EXPECT_NE(p.Alloc(0), 0u) << "a head alone fits";
}

TEST(BFHP, ReadAndWriteStayInsideTheHandle)
{
    PoolFile f;
    ASSERT_EQ(f.Create(64), ERR_NOERR);
    CBFHP& p = *f.pool;
    const u32 h = p.Alloc(100);
    char buf[200];
    struct Case {
        u32 offset, size;
        ERR err;
    };
    // A range that starts inside the handle is cut at its end: 50 bytes from offset 99 succeed and
    // move one byte. An offset equal to the size is already refused.
    const Case cases[] = {{0, 100, ERR_NOERR}, {99, 50, ERR_NOERR}, {100, 1, BADPARAMS}, {5000, 1, BADPARAMS}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.Write(h, buf, c.offset, c.size), c.err) << c.offset;
        EXPECT_EQ(p.Read(h, buf, c.offset, c.size), c.err) << c.offset;
    }
    // 0 is the header and never a handle. Handle 1 uses blocks 1 to 3, so 7 lies past the block
    // count.
    for (u32 bad : {0u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(p.Read(bad, buf, 0, 1), BADPARAMS) << bad;
        EXPECT_EQ(p.Realloc(bad, 10), 0u) << bad;
    }
    // Bytes grown into but never written read as zeros, even past the file's end.
    ASSERT_EQ(p.Realloc(h, 190), h);
    std::memset(buf, 0x55, sizeof buf);
    // Offset 128 is the start of the third 64-byte block, which only the Realloc added. 190 - 128
    // = 62 bytes remain, so buf[61] is the last one written and buf[62] keeps its fill.
    ASSERT_EQ(p.Read(h, buf, 128, 0xFFFFFFFF), ERR_NOERR);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[61], 0);
    EXPECT_EQ(static_cast<u8>(buf[62]), 0x55) << "cut at the handle's end";
}

TEST(BFHP, LockedCopiesReachTheFileAtTheLastChangedUnlock)
{
    PoolFile f;
    ASSERT_EQ(f.Create(32), ERR_NOERR);
    CBFHP& p = *f.pool;
    const u32 h = p.Alloc(100);
    std::vector<u8> data = corpus::Random(100);
    p.Write(h, data.data(), 0, 100);
    // With 32-byte blocks the 100 bytes are spread over four data blocks; Lock hands them out as
    // one contiguous copy, and Unlock with TRUE marks it changed so it is written back.
    auto* c = static_cast<u8*>(p.Lock(h));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::memcmp(c, data.data(), 100), 0);
    c[50] ^= 0xFF;
    p.Unlock(h, TRUE);
    ASSERT_EQ(f.Reopen(), ERR_NOERR);
    u8 b = 0;
    ASSERT_EQ(f.pool->Read(h, &b, 50, 1), ERR_NOERR);
    EXPECT_EQ(b, static_cast<u8>(data[50] ^ 0xFF));
}

// ---------------------------------------------------------------------------

// A pool file made whole, then one field changed.
Bytes Damaged(u32 offset, u32 value)
{
    PoolFile f;
    EXPECT_EQ(f.Create(32), ERR_NOERR);
    // 500 bytes need 16 data blocks, more than the six slots, hence two index blocks of eight
    // words. Head, data and index blocks are 1 to 19.
    u32 h = f.pool->Alloc(500);  // depth 1 with 32-byte blocks
    f.pool->SetRoot(h);
    u32 a = f.pool->Alloc(40);
    // This empty handle takes block 23 and keeps the three blocks of a, 20 to 22, off the file's
    // end. Without it, freeing a would shorten the file instead of filling the free list.
    f.pool->Alloc(0);
    f.pool->Free(a);  // three free blocks
    EXPECT_EQ(f.pool->GetFreeCount(), 3u);
    EXPECT_EQ(f.pool->Flush(), ERR_NOERR);
    Bytes b = f.Data();
    if (offset + 4 <= b.size())
        WriteU32LE(b.data() + offset, value);
    return b;
}

TEST(BFHP, DamagedFilesAreRefusedWhereTheDamageIsMet)
{
    // Header damage must be caught by Open, while damage in a handle's head shows up only when
    // that handle is read. The intact case writes the signature's own value back. A block count of
    // 0x08000000 times 32 bytes is 2^32, one more than a 32-bit offset can express.
    struct Case {
        const char* what;
        u32 offset, value;
        // When open is an error the loop never reaches the read, so the value in read has no
        // meaning there.
        ERR open, read;
    };
    // Block 1 is the head at offset 32 (size, depth 1, slots from 40).
    const Case cases[] = {
        {"intact", 0, 0x53465048, ERR_NOERR, ERR_NOERR},
        {"signature", 0, 0x4C4F4F50, INVALIDFORMAT, ERR_NOERR},
        {"block size 0", 4, 0, INVALIDFORMAT, ERR_NOERR},
        {"block size 30", 4, 30, INVALIDFORMAT, ERR_NOERR},
        {"huge block size", 4, 0x40000000, INVALIDFORMAT, ERR_NOERR},
        {"block count 0", 8, 0, INVALIDFORMAT, ERR_NOERR},
        {"block count past 32-bit offsets", 8, 0x08000000, INVALIDFORMAT, ERR_NOERR},
        {"free count above the blocks", 16, 1000, INVALIDFORMAT, ERR_NOERR},
        {"free-list block outside", 20, 5000, INVALIDFORMAT, ERR_NOERR},
        {"root outside", 28, 5000, INVALIDFORMAT, ERR_NOERR},
        {"depth 6", 32 + 4, 6, ERR_NOERR, INVALIDFORMAT},
        {"depth too small for the size", 32 + 4, 0, ERR_NOERR, INVALIDFORMAT},
        {"slot naming block 0", 32 + 8, 0, ERR_NOERR, INVALIDFORMAT},
        {"slot naming the header's past", 32 + 8, 0xFFFFFFF0, ERR_NOERR, INVALIDFORMAT},
    };
    for (const Case& c : cases) {
        PoolFile f;
        f.disk.files["pool.hpfs"] = std::make_shared<Bytes>(Damaged(c.offset, c.value));
        ERR err = f.Reopen();
        EXPECT_EQ(err, c.open) << c.what;
        if (err != ERR_NOERR)
            continue;
        u8 buf[500];
        EXPECT_EQ(f.pool->Read(1, buf, 0, 500), c.read) << c.what;
        if (c.read == ERR_NOERR)
            continue;
        // Resizing or freeing the damaged handle stops where the damage is
        // met; the rest of the pool still serves.
        f.pool->Realloc(1, 2000);
        f.pool->Free(1);
        // The results of Realloc and Free are left unchecked because what matters is that the pool
        // can still allocate after them.
        EXPECT_NE(f.pool->Alloc(100), 0u) << c.what;
    }
    PoolFile f;
    f.disk.files["pool.hpfs"] = std::make_shared<Bytes>(Bytes{'H', 'P', 'F', 'S', 0});
    EXPECT_EQ(f.Reopen(), ERR_EOF) << "a header cut short";
}

// A file holds every block its header counts, the last perhaps short (a
// kill while it was written). A count past the end is damage: the next block
// would be appended there, and a save would write the whole gap.
TEST(BFHP, TheBlockCountEndsInTheFile)
{
    const Bytes intact = Damaged(0, 0x53465048);
    const u32 count = ReadU32LE(intact.data() + 8);
    ASSERT_EQ(intact.size(), count * 32u);
    struct Case {
        const char* what;
        // cut is the number of bytes taken off the file's end; count is what the header is made to
        // claim. Cutting 31 of 32 leaves one byte of the last block, which is enough; cutting 32
        // removes the block.
        u32 cut, count;
        ERR open;
    };
    const Case cases[] = {
        {"whole", 0, count, ERR_NOERR},
        {"last block short", 31, count, ERR_NOERR},
        {"last block gone", 32, count, INVALIDFORMAT},
        {"one block more", 0, count + 1, INVALIDFORMAT},
        {"1 GiB of blocks", 0, 0x02000000, INVALIDFORMAT},
    };
    for (const Case& c : cases) {
        PoolFile f;
        Bytes b(intact.begin(), intact.end() - c.cut);
        WriteU32LE(b.data() + 8, c.count);
        f.disk.files["pool.hpfs"] = std::make_shared<Bytes>(b);
        EXPECT_EQ(f.Reopen(), c.open) << c.what;
        if (c.open != ERR_NOERR)
            continue;
        // 100 bytes take a head and four data blocks, which gives the bound of five blocks below.
        // Dropping the pool makes it save before the size is measured.
        f.pool->Alloc(100);
        f.pool.reset();
        EXPECT_LE(f.Data().size(), intact.size() + 5 * 32) << c.what << ": grew past the blocks it took";
    }

    // A handle grown and never written leaves the file short of its count
    // until the flush gives the last block its first byte.
    PoolFile f;
    ASSERT_EQ(f.Create(256), ERR_NOERR);
    const u32 h = f.pool->Alloc(1000);
    ASSERT_EQ(f.pool->Flush(), ERR_NOERR);
    // Head and four data blocks plus the header make 6, so the file is 5 * 256 + 1 = 1281 bytes
    // long. That one byte lets Open accept the count; the rest of the last block reads as zeros.
    EXPECT_EQ(f.Data().size(), (f.pool->GetBlockCount() - 1) * 256 + 1);
    ASSERT_EQ(f.Reopen(), ERR_NOERR);
    u8 buf[1000];
    std::memset(buf, 0x55, sizeof buf);
    ASSERT_EQ(f.pool->Read(h, buf, 0, 1000), ERR_NOERR);
    EXPECT_EQ(std::count(buf, buf + 1000, 0), 1000);
}

// ---------------------------------------------------------------------------

// Handles against a map of their bytes, through resizes, writes, locks and
// frees, with the pool dropped and the file opened again between rounds.
TEST(BFHP, RandomOperationsAgainstAModel)
{
    // Small blocks force deep trees: 19999 bytes are 625 blocks of 32, beyond the 6 * 8 * 8 = 384
    // that two index levels reach, but only 79 blocks of 256, which one level covers.
    for (u32 block : {32u, 64u, 256u}) {
        PoolFile f;
        ASSERT_EQ(f.Create(block), ERR_NOERR);
        std::map<u32, Bytes> model;
        corpus::Rng rng(block * 7 + 1);
        auto randomBytes = [&](u32 n) {
            Bytes b(n);
            for (auto& x : b)
                x = static_cast<u8>(rng.Next());
            return b;
        };
        auto check = [&](u32 h) {
            const Bytes& m = model[h];
            ASSERT_EQ(f.pool->GetSize(h), m.size()) << "block " << block << " handle " << h;
            // An empty handle has no valid offset, not even 0, so there is nothing to read.
            if (m.empty())
                return;
            Bytes got(m.size());
            // The oversized length relies on Read cutting at the handle's end, so got is filled
            // exactly and not overrun.
            ASSERT_EQ(f.pool->Read(h, got.data(), 0, 0xFFFFFFFF), ERR_NOERR);
            ASSERT_EQ(got, m) << "block " << block << " handle " << h;
        };
        for (int round = 0; round < 8; ++round) {
            for (int op = 0; op < 150; ++op) {
                const u32 what = rng.Next() % 10;
                const u32 size = rng.Next() % 3 == 0 ? rng.Next() % 20000 : rng.Next() % 700;
                auto pick = [&]() {
                    auto it = model.begin();
                    std::advance(it, rng.Next() % model.size());
                    return it->first;
                };
                // An empty model always leads here, so pick never takes a remainder by zero.
                if (what < 3 || model.empty()) {
                    const u32 h = f.pool->Alloc(size);
                    ASSERT_NE(h, 0u);
                    // Freed handles leave the model, so a reused number is fine; one that is still
                    // live is not.
                    ASSERT_EQ(model.count(h), 0u) << "a handle handed out twice";
                    model[h] = randomBytes(size);
                    if (size) {
                        ASSERT_EQ(f.pool->Write(h, model[h].data(), 0, size), ERR_NOERR);
                    }
                } else if (what < 5) {
                    const u32 h = pick();
                    Bytes& m = model[h];
                    const u32 old = static_cast<u32>(m.size());
                    ASSERT_EQ(f.pool->Realloc(h, size), h);
                    m.resize(size);
                    // Only the added tail is written. The old bytes are left alone, so a later
                    // check proves that the resize kept them.
                    if (size > old) {
                        Bytes fill = randomBytes(size - old);
                        std::copy(fill.begin(), fill.end(), m.begin() + old);
                        ASSERT_EQ(f.pool->Write(h, fill.data(), old, size - old), ERR_NOERR);
                    }
                } else if (what < 7) {
                    const u32 h = pick();
                    Bytes& m = model[h];
                    if (m.empty())
                        continue;
                    const u32 at = rng.Next() % m.size();
                    // n runs from 1 to the bytes left after at, so the write never needs cutting.
                    const u32 n = 1 + rng.Next() % (m.size() - at);
                    Bytes b = randomBytes(n);
                    std::copy(b.begin(), b.end(), m.begin() + at);
                    ASSERT_EQ(f.pool->Write(h, b.data(), at, n), ERR_NOERR);
                } else if (what < 8) {
                    const u32 h = pick();
                    Bytes& m = model[h];
                    if (m.empty())
                        continue;
                    auto* c = static_cast<u8*>(f.pool->Lock(h));
                    ASSERT_NE(c, nullptr);
                    ASSERT_EQ(std::memcmp(c, m.data(), m.size()), 0);
                    const u32 at = rng.Next() % m.size();
                    c[at] = m[at] = static_cast<u8>(rng.Next());
                    f.pool->Unlock(h, TRUE);
                } else if (what < 9) {
                    const u32 h = pick();
                    f.pool->Free(h);
                    ASSERT_EQ(f.pool->GetLastError(), ERR_NOERR);
                    model.erase(h);
                } else {
                    check(pick());
                }
            }
            ASSERT_EQ(f.pool->Flush(), ERR_NOERR);
            ASSERT_EQ(f.Reopen(), ERR_NOERR) << "round " << round;
            for (auto& [h, m] : model)
                check(h);
        }
        // With every handle gone, every block but the header is free.
        for (auto& [h, m] : model)
            f.pool->Free(h);
        // Freed blocks either joined the free list or shortened the file, and the equation holds
        // for both. An index or data block lost on any path would leave the free count too low.
        EXPECT_EQ(f.pool->GetFreeCount(), f.pool->GetBlockCount() - 1) << block;
    }
}

}  // namespace
