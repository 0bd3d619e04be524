/*
 * Tests CFileHandlePool, which hands out blocks inside a file and keeps a table of the free
 * extents, and CCacheHandlePool, which puts handles that do not change in front of it. The files
 * live on a RAM disk, so a test can compare what the pool reports with the bytes stored. A 36-byte
 * header comes first; each block is a 4-byte size word followed by its data, rounded up to whole
 * granules, and its handle is the file offset of the data. The last table entry has size
 * 0xFFFFFFFF and stands for the open end of the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ramdisk.h"
#include "srclib/files/filepool.h"
#include "support/corpus.h"

namespace {

using ramdisk::Bytes;
using TExtent = std::pair<u32, u32>;  // offset, size

// One pool in one RAM disk file, which can be created, dropped and loaded again. The disk is
// declared before the pool, so it outlives the pool when both are destroyed.
struct PoolFile {
    ramdisk::CRamDisk disk;
    std::unique_ptr<CFileHandlePool> pool;

    ERR Create(u32 dwGranule, u32 dwDefault = 0)
    {
        pool = std::make_unique<CFileHandlePool>();
        CFile* f = disk.Open("a.pool", 0xCF, nullptr);
        ERR err = pool->Create(f, nullptr, nullptr, dwGranule, dwDefault);
        // A pool that could not be created has not taken over the file, so it is deleted here;
        // after success it must not be.
        if (err != ERR_NOERR)
            delete f;
        return err;
    }
    ERR Load(BOOL bReadOnly = FALSE)
    {
        // The old pool has to go before the file is opened again, or two pools would work on the
        // same file.
        pool.reset();
        pool = std::make_unique<CFileHandlePool>();
        CFile* f = disk.Open("a.pool", bReadOnly ? 0xC1 : 0xC3, nullptr);
        ERR err = pool->Load(f, nullptr, nullptr, bReadOnly);
        if (err != ERR_NOERR)
            delete f;
        return err;
    }
    Bytes& Data() { return *disk.files["a.pool"]; }
    // The free extents in table order, not the blocks in use.
    std::vector<TExtent> Table()
    {
        std::vector<TExtent> t;
        for (u32 i = 0; i < pool->GetExtentCount(); ++i)
            t.push_back({pool->GetExtent(i).dwOffset, pool->GetExtent(i).dwSize});
        return t;
    }
};

TEST(FilePool, BlocksTakeWholeGranulesAndComeBackIntoTheTable)
{
    PoolFile f;
    ASSERT_EQ(f.Create(16), ERR_NOERR);
    EXPECT_EQ(f.Table(), (std::vector<TExtent>{{36, 0xFFFFFFFF}}));
    // The size word and 10 bytes make 14, rounded up to one granule of 16. The extent covers 36 to
    // 51, the handle is 40 and free space starts again at 52.
    const u32 h = f.pool->Alloc(10);
    EXPECT_EQ(h, 40u);
    EXPECT_EQ(ReadU32LE(f.Data().data() + 36), 10u);
    EXPECT_EQ(f.Table(), (std::vector<TExtent>{{52, 0xFFFFFFFF}}));
    f.pool->Free(h);
    EXPECT_EQ(f.Table(), (std::vector<TExtent>{{36, 0xFFFFFFFF}}));

    // Holes between blocks, then merged again from both sides.
    u32 a = f.pool->Alloc(12), b = f.pool->Alloc(28), c = f.pool->Alloc(12);
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, b + 32);
    f.pool->Free(a);
    f.pool->Free(c);
    // Freeing c joins it to the open end, while a stays a separate hole because b lies between
    // them.
    EXPECT_EQ(f.Table(), (std::vector<TExtent>{{36, 16}, {84, 0xFFFFFFFF}}));
    EXPECT_EQ(f.pool->Alloc(1), a) << "first fit";
    f.pool->Free(a);
    // Freeing b joins the hole before it and the open end after it into one entry.
    f.pool->Free(b);
    EXPECT_EQ(f.Table(), (std::vector<TExtent>{{36, 0xFFFFFFFF}}));
    EXPECT_EQ(f.pool->GetBlockCount(), 0u);
}

TEST(FilePool, FlushWritesHeaderAndTableAndCutsTheFile)
{
    PoolFile f;
    ASSERT_EQ(f.Create(8, 20), ERR_NOERR);
    // Block a takes 20 + 4 = 24 bytes from 36, and b takes 4 + 4 = 8 from 60, so the last block
    // ends at 68.
    u32 a = f.pool->Alloc(0xFFFFFFFF);  // the default size
    u32 b = f.pool->Alloc(4);
    f.pool->SetRoot(b);
    f.pool->Free(a);
    ASSERT_EQ(f.pool->Flush(), ERR_NOERR);
    // Table {36, 24} {68, end} stored in the gap at 36; the file ends at 68.
    const Bytes& d = f.Data();
    ASSERT_EQ(d.size(), 68u);
    EXPECT_EQ(std::memcmp(d.data(), "POOL", 4), 0);
    std::vector<u32> words;
    for (u32 i = 1; i < 9; ++i)
        words.push_back(ReadU32LE(d.data() + 4 * i));
    // In this list the first word is the table's offset, the second its number of entries, and the
    // last three are the default size, the granule and the root handle. The table needs 2 * 8 = 16
    // bytes, which fit into the free gap of 24.
    EXPECT_EQ(words, (std::vector<u32>{36, 2, 1, 0, 36, 20, 8, b}));
    EXPECT_EQ(ReadU32LE(d.data() + 36), 36u);
    EXPECT_EQ(ReadU32LE(d.data() + 40), 24u);
    ASSERT_EQ(f.Load(), ERR_NOERR);
    EXPECT_EQ(f.pool->GetRoot(), b);
    EXPECT_EQ(f.pool->GetSize(b), 4u);
    // The gap that holds the stored table is still listed as free after loading.
    EXPECT_EQ(f.Table(), (std::vector<TExtent>{{36, 24}, {68, 0xFFFFFFFF}}));
}

TEST(FilePool, GrowingKeepsTheHandleOnlyWhenTheNeighbourIsFree)
{
    PoolFile f;
    ASSERT_EQ(f.Create(16), ERR_NOERR);
    struct Move {
        u32 from, to;
    };
    // Static because the callback is a plain function pointer and its lambda cannot capture
    // anything. It is cleared since a static keeps its contents when the test is repeated in one
    // process.
    static std::vector<Move> moves;
    moves.clear();
    f.pool->m_pfnMove = [](u32 a, u32 b, uintptr_t) {
        moves.push_back({a, b});
        return ERR_NOERR;
    };
    u32 a = f.pool->Alloc(10), b = f.pool->Alloc(10), c = f.pool->Alloc(10);
    f.pool->Write(a, "abcdefghij", 0, 10);
    f.pool->Free(b);
    // 20 + 4 bytes round up to 32, exactly a's granule plus the one b gave back.
    EXPECT_EQ(f.pool->Realloc(a, 20), a) << "grows into the free neighbour";
    EXPECT_TRUE(moves.empty());
    // Now 112 bytes are needed and c stands in the way, so the block moves behind c. The callback
    // must be told the old and the new handle, and the data must come along.
    const u32 moved = f.pool->Realloc(a, 100);
    EXPECT_NE(moved, a);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, a);
    EXPECT_EQ(moves[0].to, moved);
    char buf[11] = {};
    EXPECT_EQ(f.pool->Read(moved, buf, 0, 10), ERR_NOERR);
    EXPECT_STREQ(buf, "abcdefghij");
    EXPECT_EQ(f.pool->Realloc(moved, 1000), moved) << "the last block grows into the end";
    EXPECT_EQ(f.pool->Realloc(moved, 100), moved);

    // A refused move leaves everything as it was.
    f.pool->m_pfnMove = [](u32, u32, uintptr_t) { return ERR_UNKNOWN; };
    const std::vector<TExtent> before = f.Table();
    EXPECT_EQ(f.pool->Realloc(moved, 100), moved) << "same size";
    u32 d = f.pool->Alloc(4);
    // c is followed by the moved block and needs 512 bytes, so it can grow only by moving, which
    // the callback refuses. The table comparison below shows that no space stays reserved for the
    // failed move.
    EXPECT_EQ(f.pool->Realloc(c, 500), 0u);
    EXPECT_EQ(f.pool->GetSize(c), 10u);
    f.pool->Free(d);
    EXPECT_EQ(f.Table(), before);
}

TEST(FilePool, WritesAndReadsStopAtTheStoredSize)
{
    PoolFile f;
    ASSERT_EQ(f.Create(4), ERR_NOERR);
    u32 a = f.pool->Alloc(6), b = f.pool->Alloc(6);
    // Each block takes 6 + 4 = 10 bytes, rounded up to 12, so b's size word follows right after
    // a's extent. A write running past a would hit it first.
    ASSERT_EQ(b, a + 12);
    char buf[32];
    std::memset(buf, 'x', sizeof buf);
    // Runs once with the block only in the file and once while a locked copy exists, as both ways
    // must keep the same limits.
    for (bool locked : {false, true}) {
        if (locked) {
            ASSERT_NE(f.pool->Lock(a), nullptr);
        }
        EXPECT_EQ(f.pool->Write(a, buf, 2, 20), OUTOFRANGE) << locked;
        EXPECT_EQ(f.pool->Read(a, buf, 0, 20), OUTOFRANGE) << locked;
        EXPECT_EQ(f.pool->Read(a, buf, 7, 1), OUTOFRANGE) << locked;
        // Reading from the very end with the open size is a valid read of zero bytes, while
        // starting one byte further on is an error.
        EXPECT_EQ(f.pool->Read(a, buf, 6, 0xFFFFFFFF), ERR_NOERR) << locked;
        if (locked)
            f.pool->Unlock(a, FALSE);
        EXPECT_EQ(f.pool->GetSize(b), 6u) << "the neighbour's size word is intact";
    }
    // Handles that name no block.
    for (u32 bad : {0u, 36u, a + 2, a + 12 + 12, 0x7FFFFFF0u}) {
        EXPECT_EQ(f.pool->Write(bad, buf, 0, 1), BADPARAMS) << bad;
        EXPECT_EQ(f.pool->Lock(bad), nullptr) << bad;
        EXPECT_EQ(f.pool->Realloc(bad, 50), 0u) << bad;
        f.pool->Free(bad);
    }
    f.pool->Free(a);
    const u32 blocks = f.pool->GetBlockCount();
    // The second free must not change the table or the block count, or the same space could be
    // handed out twice.
    f.pool->Free(a);
    EXPECT_EQ(f.pool->GetLastError(), BADPARAMS) << "freed twice";
    EXPECT_EQ(f.pool->GetBlockCount(), blocks);
    f.pool->Unlock(b, TRUE);
    EXPECT_EQ(f.pool->GetLastError(), NOTFOUND);
}

TEST(FilePool, LockedBlocksAreCopiesWrittenBackAtTheLastUnlock)
{
    PoolFile f;
    ASSERT_EQ(f.Create(16), ERR_NOERR);
    u32 h = f.pool->Alloc(8);
    f.pool->Write(h, "12345678", 0, 8);
    auto* p = static_cast<char*>(f.pool->Lock(h));
    // A second lock returns the same copy and is counted, so it takes two unlocks before the block
    // is written back.
    EXPECT_EQ(f.pool->Lock(h), p);
    EXPECT_EQ(f.pool->GetHandle(p), h);
    p[0] = 'X';
    EXPECT_EQ(f.pool->Realloc(h, 100), 0u) << "not while locked";
    EXPECT_EQ(f.pool->GetLastError(), BADPARAMS);
    f.pool->Unlock(h, FALSE);
    // One lock is still held, so the file keeps the old byte.
    EXPECT_EQ(f.Data()[h], '1');
    f.pool->Unlock(h, FALSE);
    EXPECT_EQ(f.Data()[h], 'X') << "written back whatever the flag said";
    EXPECT_EQ(f.pool->GetPtr(h), nullptr);

    // No Flush is called here, so the pool must have saved its header and table by itself for the
    // handle to work after loading.
    ASSERT_EQ(f.Load(TRUE), ERR_NOERR);
    EXPECT_EQ(f.pool->Alloc(4), 0u);
    EXPECT_EQ(f.pool->GetLastError(), WRITEPROTECTED);
    EXPECT_EQ(f.pool->Write(h, "z", 0, 1), WRITEPROTECTED);
    // Locking still works in a read-only pool, as the change is made only in the memory copy.
    p = static_cast<char*>(f.pool->Lock(h));
    p[1] = 'Y';
    f.pool->Unlock(h, TRUE);
    EXPECT_EQ(f.Data()[h + 1], '2') << "a read-only pool writes nothing back";
}

// A pool file made whole, then one field changed.
Bytes Damaged(u32 offset, u32 value)
{
    PoolFile f;
    EXPECT_EQ(f.Create(16), ERR_NOERR);
    // With a granule of 16 the blocks cover 36 to 51, 52 to 99 and 100 to 115. Freeing a leaves a
    // gap of 16 bytes, exactly the size of a table with two entries, so the table is stored at 36.
    // The offsets used by the damage cases depend on this.
    u32 a = f.pool->Alloc(10);
    u32 b = f.pool->Alloc(40);
    f.pool->Alloc(5);
    f.pool->SetRoot(b);
    f.pool->Free(a);
    EXPECT_EQ(f.pool->Flush(), ERR_NOERR);
    // Header, table of 2 at offset 36: {36, 16}, {end offset, end}.
    Bytes d = f.Data();
    // Changes a single 32-bit word, and only if it lies wholly inside the file.
    if (offset + 4 <= d.size())
        WriteU32LE(d.data() + offset, value);
    return d;
}

TEST(FilePool, DamagedFilesAreRefusedOnLoad)
{
    struct Case {
        const char* what;
        u32 offset, value;
        ERR err;
    };
    // The intact case writes back the signature already there, so it shows that the undamaged file
    // loads. The count 0x20000000 times 8 bytes is 2^32, which would wrap to zero in 32 bits and
    // pass a careless size check. An extent at 40 is refused because 40 - 36 = 4 is no multiple of
    // 16.
    const Case cases[] = {
        {"intact", 0, 0x4C4F4F50, ERR_NOERR},
        {"signature", 0, 0x53465048, NOTPOOLFILE},
        {"granule 0", 28, 0, INVALIDFORMAT},
        {"table past the end", 4, 0x10000, INVALIDFORMAT},
        {"table inside the header", 4, 8, INVALIDFORMAT},
        {"no entries", 8, 0, INVALIDFORMAT},
        {"more entries than the file holds", 8, 0x20000000, INVALIDFORMAT},
        {"no end entry", 36 + 12, 16, ERR_UNKNOWN},
        {"entry inside the header", 36, 20, INVALIDFORMAT},
        {"entries out of order", 36 + 8, 36, INVALIDFORMAT},
        {"entry off the granule", 36, 40, INVALIDFORMAT},
        {"empty entry", 36 + 4, 0, INVALIDFORMAT},
        {"root names no block", 32, 44, INVALIDFORMAT},
        {"end entry past the file", 36 + 8, 0x1000, INVALIDFORMAT},
    };
    for (const Case& c : cases) {
        PoolFile f;
        f.disk.files["a.pool"] = std::make_shared<Bytes>(Damaged(c.offset, c.value));
        EXPECT_EQ(f.Load(), c.err) << c.what;
    }
}

// ---------------------------------------------------------------------------

// Stable handles in front of the moving ones, against a map of their bytes,
// with compaction steps and the pool loaded again between rounds.
TEST(FilePool, StableHandlesRandomlyAgainstAModel)
{
    ramdisk::CRamDisk disk;
    // Uses EXPECT because ASSERT returns without a value, which a function that returns a pool
    // cannot do.
    auto open = [&](bool create) {
        auto* inner = new CFileHandlePool;
        CFile* f = disk.Open("m.pool", create ? 0xCF : 0xC3, nullptr);
        EXPECT_EQ(create ? inner->Create(f, nullptr, nullptr, 16, 0) : inner->Load(f, nullptr, nullptr, FALSE),
                  ERR_NOERR);
        return std::make_unique<CCacheHandlePool>(inner);
    };
    auto pool = open(true);
    std::map<u32, Bytes> model;
    // A fixed seed makes each run go through the same operations, so a failure can be repeated.
    corpus::Rng rng(5);
    auto bytes = [&](u32 n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<u8>(rng.Next());
        return b;
    };
    for (int round = 0; round < 6; ++round) {
        for (int op = 0; op < 200; ++op) {
            const u32 what = rng.Next() % 10;
            const u32 size = rng.Next() % 3000;
            auto pick = [&]() {
                auto it = model.begin();
                // The modulo needs a model that is not empty; the first branch below makes sure of
                // it by allocating whenever the model is.
                std::advance(it, rng.Next() % model.size());
                return it->first;
            };
            if (what < 3 || model.empty()) {
                const u32 h = pool->Alloc(size);
                ASSERT_NE(h, 0u);
                // A handle still in use must not be given out again, though one that was freed may
                // come back.
                ASSERT_EQ(model.count(h), 0u);
                model[h] = bytes(size);
                if (size) {
                    ASSERT_EQ(pool->Write(h, model[h].data(), 0, size), ERR_NOERR);
                }
            } else if (what < 5) {
                const u32 h = pick();
                Bytes& m = model[h];
                const u32 old = static_cast<u32>(m.size());
                // The handle must stay the same even when the block behind it has to move, unlike
                // in the inner pool.
                ASSERT_EQ(pool->Realloc(h, size), h);
                m.resize(size);
                if (size > old) {
                    // Only the added tail is written, so the comparison after loading also proves
                    // that Realloc kept the old bytes.
                    Bytes fill = bytes(size - old);
                    std::copy(fill.begin(), fill.end(), m.begin() + old);
                    ASSERT_EQ(pool->Write(h, fill.data(), old, size - old), ERR_NOERR);
                }
            } else if (what < 6) {
                const u32 h = pick();
                Bytes& m = model[h];
                if (m.empty())
                    continue;
                auto* c = static_cast<u8*>(pool->Lock(h));
                ASSERT_NE(c, nullptr);
                ASSERT_EQ(std::memcmp(c, m.data(), m.size()), 0);
                // Changes the locked copy and the model together, so a lost write-back shows up in
                // a later comparison.
                c[0] = m[0] = static_cast<u8>(rng.Next());
                pool->Unlock(h, TRUE);
            } else if (what < 8) {
                const u32 h = pick();
                pool->Free(h);
                model.erase(h);
            } else {
                ERR err = pool->Compact();
                // Each call does one step; both answers are fine here, since steps come at random
                // moments when there may be nothing left to move.
                ASSERT_TRUE(err == ERR_NOERR || err == COMPACTED) << ErrText(err);
            }
        }
        ASSERT_EQ(pool->Flush(), ERR_NOERR);
        // Dropped before open runs, because a plain assignment would open the file a second time
        // while the old pool still had it.
        pool.reset();
        pool = open(false);
        for (auto& [h, m] : model) {
            // The handles in the model come from before the reload, so they must name the same
            // blocks in the newly loaded pool.
            ASSERT_EQ(pool->GetSize(h), m.size()) << h;
            Bytes got(m.size());
            if (!m.empty()) {
                ASSERT_EQ(pool->Read(h, got.data(), 0, 0xFFFFFFFF), ERR_NOERR);
            }
            ASSERT_EQ(got, m) << "round " << round << " handle " << h;
        }
    }
    // Compacted whole, the file holds the blocks, the table block and the
    // header with no gap left behind the last block.
    while (pool->Compact() == ERR_NOERR) {
    }
    ASSERT_EQ(pool->Flush(), ERR_NOERR);
    auto* inner = static_cast<CFileHandlePool*>(pool->GetInner());
    // The one remaining extent is the open end, so no gap is left between the blocks either.
    EXPECT_EQ(inner->GetExtentCount(), 1u);
}

}  // namespace
