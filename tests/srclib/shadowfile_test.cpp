/*
 * Checks a file layer that keeps written bytes in a separate store and leaves its base alone until
 * a commit copies them back. A small fixture joins a base, a store and the shadow, so a test can
 * write through the shadow and then look at the extent table, the store and the base separately.
 * Extents map file ranges to store ranges; other ranges come from the base, or read as zeros where
 * the base was cut or never reached. Block size 0 records exact ranges, larger sizes widen new
 * extents towards a block grid. Several tests make the store or base fail on a chosen call, and
 * the last one compares random operations with a byte vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "srclib/files/shadowfile.h"
#include "support/vecfile.h"

namespace {

using testsupport::CVecFile;
using Bytes = std::vector<u8>;

// The step of 13 is odd, so values repeat only after 256 bytes, and seeds that differ give
// different bytes at every index. A byte from the wrong source or a nearby offset therefore shows
// up. Seed 1 starts 1, 14, 27.
Bytes Pattern(size_t n, u8 seed = 1)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 13 + seed);
    return v;
}

// A shadow over a base the test keeps; the store belongs to the shadow.
struct Shadow {
    // Members are built in this order and destroyed in reverse: the base must exist before the
    // shadow gets its address and must outlive it.
    CVecFile base;
    CVecFile* store = new CVecFile();
    CShadowFile file;
    // FALSE leaves the base with this struct; it is a member, not a heap object, so the shadow
    // must not delete it.
    Shadow(Bytes content, u32 blockSize) : base(std::move(content)), file(store, &base, blockSize, FALSE) {}

    // The read must end with exactly the code in expect. A read that runs past the end needs
    // ERR_EOF and returns only the bytes that were there.
    Bytes Read(u32 pos, u32 count, ERR expect = ERR_NOERR) { return testsupport::ReadBytes(file, pos, count, expect); }
    Bytes All() { return Read(0, file.GetSize()); }
    void Write(u32 pos, const Bytes& bytes) { testsupport::WriteBytes(file, pos, bytes); }
    void TruncateAt(u32 pos) { testsupport::TruncateAt(file, pos); }
};

// Half-open range: from is included, to is not, and both must lie within the vector.
Bytes Slice(const Bytes& v, size_t from, size_t to) { return Bytes(v.begin() + from, v.begin() + to); }

TEST(ShadowFile, BlockWideningCopiesTheBlockFromTheBaseFirst)
{
    // 10 bytes at the end of a 1,000-byte base with 512-byte blocks: one
    // extent for 512 to 1024, bytes 512 to 999 taken from the base.
    Bytes base = Pattern(1000);
    Shadow s(base, 512);
    Bytes data = Pattern(10, 200);
    s.Write(1000, data);

    EXPECT_EQ(s.file.GetSize(), 1010u);
    ASSERT_EQ(s.file.GetExtentCount(), 1u);
    const TShadowExtent& x = s.file.GetExtent(0);
    EXPECT_EQ(x.dwOffset, 512u);
    EXPECT_EQ(x.dwLength, 512u);
    EXPECT_EQ(x.dwStoreOffset, 0u);
    Bytes store = s.store->data;
    ASSERT_EQ(store.size(), 512u);
    // The extent starts at 512, so a store index is the file offset minus 512. The write at 1000
    // lands at 488, ends at 498, and 14 zeros fill the block up to 1024 although the file ends at
    // 1010.
    EXPECT_EQ(Slice(store, 0, 488), Slice(base, 512, 1000));
    EXPECT_EQ(Slice(store, 488, 498), data);
    EXPECT_EQ(Slice(store, 498, 512), Bytes(14, 0));

    Bytes want = base;
    want.insert(want.end(), data.begin(), data.end());
    EXPECT_EQ(s.All(), want);
    EXPECT_EQ(s.base.data, base) << "the base is untouched until a commit";
}

TEST(ShadowFile, WritesThatFollowEachOtherMakeOneRecord)
{
    struct Case {
        u32 blockSize, first, len1, len2;
    } cases[] = {
        {0, 100, 10, 20},   // exact extents
        {1, 0, 3, 5},
        {16, 8, 8, 40},     // the second write starts on the grid
        {16, 3, 20, 30},    // the first widens past where the second starts
    };
    // Traced for {16, 3, 20, 30}: the first write covers 3 to 23 and widens to 0 to 32. The second
    // starts at 23, so its first 9 bytes fall inside that record and the rest must extend it
    // instead of opening another.
    for (const Case& c : cases) {
        Shadow s(Pattern(300), c.blockSize);
        s.Write(c.first, Pattern(c.len1, 7));
        s.Write(c.first + c.len1, Pattern(c.len2, 9));
        EXPECT_EQ(s.file.GetExtentCount(), 1u) << "block size " << c.blockSize;
        Bytes want = Pattern(300);
        // The temporary vector lives until the end of the full expression, so its iterator stays
        // valid during the copy.
        std::copy_n(Pattern(c.len1, 7).begin(), c.len1, want.begin() + c.first);
        std::copy_n(Pattern(c.len2, 9).begin(), c.len2, want.begin() + c.first + c.len1);
        EXPECT_EQ(s.All(), want) << "block size " << c.blockSize;
    }
}

TEST(ShadowFile, ReadCrossesFromBaseIntoAnExtentAndOut)
{
    for (u32 blockSize : {0u, 64u}) {
        Bytes base = Pattern(1000);
        Shadow s(base, blockSize);
        Bytes data = Pattern(50, 99);
        // With 64-byte blocks the range 400 to 450 widens to 384 to 512, so the borders between
        // base and store move while the bytes read must stay the same.
        s.Write(400, data);
        Bytes want = Slice(base, 300, 600);
        std::copy(data.begin(), data.end(), want.begin() + 100);
        EXPECT_EQ(s.Read(300, 300), want);
        EXPECT_EQ(s.file.GetPos(), 600u);
    }
}

TEST(ShadowFile, ReadsEndAtTheSize)
{
    // A short read reports ERR_EOF but still delivers what exists: 20 bytes asked at 90 give 10.
    // Asking for nothing succeeds even past the end.
    Shadow s(Pattern(100), 0);
    struct Case {
        u32 pos, count;
        ERR err;
        u32 got;
    } cases[] = {
        {90, 10, ERR_NOERR, 10},
        {90, 20, ERR_EOF, 10},
        {100, 1, ERR_EOF, 0},
        {150, 5, ERR_EOF, 0},
        {150, 0, ERR_NOERR, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.Read(c.pos, c.count, c.err).size(), c.got) << c.pos << "+" << c.count;
}

TEST(ShadowFile, BytesCutByTruncationDoNotComeBack)
{
    for (u32 blockSize : {0u, 1u, 512u}) {
        Bytes base = Pattern(1000);
        Shadow s(base, blockSize);
        s.TruncateAt(100);
        EXPECT_EQ(s.file.GetSize(), 100u);
        EXPECT_EQ(s.Read(90, 20, ERR_EOF), Slice(base, 90, 100));
        Bytes data = Pattern(10, 50);
        // With 512-byte blocks this write shares its block with the cut range. Widening may take
        // only bytes 0 to 100 from the base; 100 to 500 must be zeros, though the base still holds
        // old bytes there.
        s.Write(500, data);
        Bytes want = Slice(base, 0, 100);
        want.resize(500, 0);
        want.insert(want.end(), data.begin(), data.end());
        EXPECT_EQ(s.All(), want) << "block size " << blockSize;
        // The commit has to put zeros over the base's old bytes from 100 to 500 and shorten it to
        // 510.
        ASSERT_EQ(s.file.Commit(), ERR_NOERR);
        EXPECT_EQ(s.base.data, want) << "block size " << blockSize;
    }
}

TEST(ShadowFile, WideningAfterATruncationInsideABlockKeepsWhatWasWritten)
{
    // The cut leaves the first record ending at 100, off the 512-byte grid;
    // the write at 300 must not widen back over it.
    Shadow s(Pattern(2000), 512);
    Bytes a = Pattern(512, 77);
    s.Write(0, a);
    s.TruncateAt(100);
    Bytes b = Pattern(10, 31);
    s.Write(300, b);
    Bytes want = Slice(a, 0, 100);
    want.resize(300, 0);
    want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(s.All(), want);
    // Records are sorted by offset and never overlap; they may touch, hence less-or-equal.
    // Unsigned i starts at 1 so that i - 1 cannot wrap.
    for (u32 i = 1; i < s.file.GetExtentCount(); ++i) {
        const TShadowExtent& p = s.file.GetExtent(i - 1);
        EXPECT_LE(p.dwOffset + p.dwLength, s.file.GetExtent(i).dwOffset);
    }
    // Growing by truncation shows zeros past the old end, even inside a
    // record that the widening made longer than the file.
    s.TruncateAt(400);
    want.resize(400, 0);
    EXPECT_EQ(s.All(), want);
    ASSERT_EQ(s.file.Commit(), ERR_NOERR);
    EXPECT_EQ(s.base.data, want);
}

TEST(ShadowFile, CommitGivesTheBaseTheLogicalContentAndEmptiesTheStore)
{
    struct Case {
        const char* name;
        u32 baseSize, writePos, writeLen, truncateAt;  // truncateAt 0: none
    } cases[] = {
        {"grows", 1000, 900, 300, 0},
        {"shrinks", 1000, 10, 20, 600},
        {"gap past the end", 100, 5000, 10, 0},
        {"several pieces of the copy buffer", 10, 0, 100000, 0},
    };
    for (u32 blockSize : {0u, 512u}) {
        for (const Case& c : cases) {
            Shadow s(Pattern(c.baseSize), blockSize);
            s.Write(c.writePos, Pattern(c.writeLen, 3));
            // Zero means no truncation, so this table cannot express a cut to an empty file.
            if (c.truncateAt)
                s.TruncateAt(c.truncateAt);
            // Taken through the shadow before the commit, so the base is compared with what
            // readers saw, not with a separately built result.
            Bytes before = s.All();
            ASSERT_EQ(s.file.Commit(), ERR_NOERR) << c.name;
            EXPECT_EQ(s.base.data, before) << c.name;
            EXPECT_EQ(s.file.GetExtentCount(), 0u) << c.name;
            EXPECT_EQ(s.store->data.size(), 0u) << c.name;
            // One flush per commit, however many pieces were written.
            EXPECT_EQ(s.base.flushes, 1) << c.name;
            EXPECT_EQ(s.All(), before) << c.name;
            // The store starts afresh.
            s.Write(1, Pattern(3, 8));
            // A commit empties the store, so the next record begins at store offset 0 again
            // instead of after the old bytes.
            EXPECT_EQ(s.file.GetExtent(0).dwStoreOffset, 0u) << c.name;
        }
    }
}

// Whether anything is left to commit: bytes written back as the base has
// them are no difference; other bytes, another length or a cut are, in a
// long record too.
TEST(ShadowFile, DiffersFromBaseOnlyWhereItsBytesDo)
{
    const Bytes base = Pattern(70000);
    struct Case {
        const char* name;
        u32 pos;
        Bytes bytes;
        u32 truncateAt;  // 0: none
        bool differs;
    } cases[] = {
        {"nothing written", 0, {}, 0, false},
        {"the same bytes", 10, Slice(base, 10, 300), 0, false},
        {"the same bytes, many pieces", 0, Slice(base, 0, 70000), 0, false},
        {"one byte other", 10, Bytes{static_cast<u8>(base[10] ^ 1)}, 0, true},
        {"one byte other far in a long record", 0, [&] { Bytes b = base; b[65000] ^= 1; return b; }(), 0, true},
        {"grown", 69990, Pattern(20), 0, true},
        {"cut", 0, {}, 500, true},
    };
    for (u32 blockSize : {0u, 512u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(blockSize));
            // Writing all 70000 bytes with 512-byte blocks may pad the last block to 70144. Those
            // 144 bytes lie past the file's end and must not count as a difference.
            Shadow s(base, blockSize);
            if (!c.bytes.empty())
                s.Write(c.pos, c.bytes);
            // The cut case has no record at all, so the length alone must make the file differ.
            if (c.truncateAt)
                s.TruncateAt(c.truncateAt);
            EXPECT_EQ(s.file.DiffersFromBase(), c.differs);
        }
    }
}

TEST(ShadowFile, SetBaseOnlyWhileNothingIsShadowed)
{
    class CTracked : public CVecFile {
    public:
        CTracked(Bytes d, bool* gone) : CVecFile(std::move(d)), m_gone(gone) {}
        ~CTracked() override { *m_gone = true; }
        bool* m_gone;
    };
    // Declared before the shadow, because the tracked base writes to it from its destructor.
    bool oldGone = false;
    CShadowFile s(new CVecFile(), new CTracked(Pattern(100), &oldGone), 0, TRUE);

    CVecFile wrongSize(Pattern(99)), closed(Pattern(100));
    closed.m_bOpen = 0;
    EXPECT_EQ(s.SetBase(nullptr, FALSE), BADPARAMS);
    EXPECT_EQ(s.SetBase(&wrongSize, FALSE), BADPARAMS);
    EXPECT_EQ(s.SetBase(&closed, FALSE), BADPARAMS);
    // A refused call must leave the old base in place and undeleted.
    EXPECT_FALSE(oldGone);

    CVecFile copy(Pattern(100, 9));
    ASSERT_EQ(s.SetBase(&copy, FALSE), ERR_NOERR);
    EXPECT_TRUE(oldGone) << "the owned old base is deleted";
    u8 b = 0;
    ASSERT_EQ(s.ReadAt(&b, 0, 1, nullptr), ERR_NOERR);
    EXPECT_EQ(b, Pattern(100, 9)[0]);

    // From here a record exists, so a new base is refused even though its 100 bytes are the right
    // length: the record was made over the old base.
    ASSERT_EQ(s.WriteAt("x", 5, 1, nullptr), ERR_NOERR);
    CVecFile another(Pattern(100));
    EXPECT_EQ(s.SetBase(&another, FALSE), BADPARAMS) << "after a write, before a commit";
    ASSERT_EQ(s.Commit(), ERR_NOERR);
    EXPECT_EQ(copy.data[5], 'x');
    EXPECT_EQ(s.SetBase(&another, FALSE), ERR_NOERR);
}

// A commit into a copy: the base is closed while the copy takes its place;
// a copy that took it becomes the base with nothing shadowed, and when none
// did the old base comes back under the changes.
TEST(ShadowFile, ClosedBaseComesBackOrACopyTakesItsPlace)
{
    // Two separate records, 10 to 13 and 290 to 310, over a 300-byte base. The logical size of 310
    // thus differs from the base's own length, which the checks below tell apart.
    Shadow s(Pattern(300), 0);
    s.Write(10, {1, 2, 3});
    s.Write(290, Pattern(20, 7));  // grows to 310
    const Bytes shown = s.All();

    s.file.CloseBase();
    EXPECT_FALSE(s.file.HasBase());
    u8 b;
    EXPECT_EQ(s.file.ReadAt(&b, 100, 1, nullptr), ERR_FILE) << "from the base";
    EXPECT_EQ(s.file.ReadAt(&b, 11, 1, nullptr), ERR_NOERR) << "from the store";
    // Nothing can be written back while the base is closed; the records must survive the refusal,
    // as the later read of the whole content shows.
    EXPECT_EQ(s.file.Commit(), ERR_FILE);
    // Only the base's own length comes back.
    CVecFile wrong(Pattern(310));
    EXPECT_EQ(s.file.SetBase(&wrong, FALSE), BADPARAMS);
    CVecFile again(Pattern(300));
    // Unlike an open base, a closed one may be replaced while records exist, provided the length
    // is the old 300.
    ASSERT_EQ(s.file.SetBase(&again, FALSE), ERR_NOERR);
    EXPECT_EQ(s.All(), shown);
    EXPECT_EQ(s.file.GetExtentCount(), 2u);

    // A copy must already hold the changes, so its length is compared with the logical 310, not
    // with the base's 300.
    CVecFile shortCopy(Slice(shown, 0, 300));
    EXPECT_EQ(s.file.TakeCopy(&shortCopy, FALSE), BADPARAMS);
    CVecFile copy(shown);
    ASSERT_EQ(s.file.TakeCopy(&copy, FALSE), ERR_NOERR);
    EXPECT_EQ(s.file.GetExtentCount(), 0u);
    EXPECT_EQ(s.store->GetSize(), 0u);
    EXPECT_EQ(s.All(), shown);
    s.Write(0, {9});
    EXPECT_EQ(copy.data[0], shown[0]) << "the copy is the new base, changed only by a commit";
    ASSERT_EQ(s.file.Commit(), ERR_NOERR);
    EXPECT_EQ(copy.data[0], 9);
    EXPECT_EQ(again.data, Pattern(300)) << "the old base was never written";
}

TEST(ShadowFile, HasItsOwnClassRecord)
{
    Shadow s(Pattern(10), 0);
    // Asking through the root type shows that the answer comes from the object itself and not from
    // the pointer's type.
    CObject* obj = &s.file;
    EXPECT_STREQ(obj->GetClass(), "CShadowFile");
    EXPECT_EQ(KindCast<CShadowFile>(obj), &s.file);
    EXPECT_EQ(KindCast<CFile>(obj), static_cast<CFile*>(&s.file));
    EXPECT_EQ(KindCast<CShadowFile>(&s.base), nullptr);
}

TEST(ShadowFile, SeekClampsAndNeverFails)
{
    Shadow s(Pattern(100), 0);
    struct Case {
        i32 offset;
        u16 origin;
        u32 pos;
    } cases[] = {
        {-5, 0, 0}, {40, 0, 40}, {-50, 1, 0}, {10, 1, 10}, {-10, 2, 90}, {20, 2, 120}, {7, 9, 120},
    };
    // The rows depend on their order, since origin 1 counts from the position the row before left.
    // From 40, -50 clamps to 0, and then 10 gives 10. Origin 2 counts from the end and may go past
    // it, to 120; the unknown origin 9 leaves the position alone.
    for (const Case& c : cases) {
        EXPECT_EQ(s.file.Seek(c.offset, c.origin), ERR_NOERR);
        EXPECT_EQ(s.file.GetPos(), c.pos) << c.offset << " from " << c.origin;
    }
}

TEST(ShadowFile, FailedStoreWriteLeavesTheBaseBytesVisible)
{
    for (u32 blockSize : {0u, 64u}) {
        Bytes base = Pattern(1000);
        Shadow s(base, blockSize);
        // The widening's writes (if any) go through, the caller's bytes fail.
        s.store->failWritesAfter = blockSize ? 2 : 0;
        // A nonzero start value proves that the failing call sets the count to 0.
        u32 put = 99;
        Bytes data = Pattern(10, 5);
        EXPECT_EQ(s.file.WriteAt(data.data(), 100, 10, &put), WRITEFAIL);
        EXPECT_EQ(put, 0u);
        EXPECT_EQ(s.file.GetExtentCount(), 0u);
        s.store->failWritesAfter = -1;
        EXPECT_EQ(s.All(), base) << "block size " << blockSize;

        // A write over an existing record and past it: the first piece is
        // counted, the failing second one is not.
        s.Write(200, Pattern(10, 6));
        u32 extents = s.file.GetExtentCount();
        // The limit counts writes since the store was made, so adding 1 to the present count lets
        // exactly one more through.
        s.store->failWritesAfter = s.store->writes + 1;
        Bytes more = Pattern(blockSize ? 100 : 20, 8);
        u32 at = blockSize ? 200 : 205;
        EXPECT_EQ(s.file.WriteAt(more.data(), at, static_cast<u32>(more.size()), &put), WRITEFAIL);
        // With blocks, the record covers 192 to 256, so a write at 200 has 56 bytes inside it.
        // Without, the record 200 to 210 takes 5 bytes from 205. Position and count stop there,
        // and no record is added for the rest.
        u32 firstPiece = blockSize ? 256 - 200 : 5;
        EXPECT_EQ(put, firstPiece);
        EXPECT_EQ(s.file.GetPos(), at + firstPiece);
        EXPECT_EQ(s.file.GetExtentCount(), extents);
    }
}

TEST(ShadowFile, FailedBaseReadWhileWideningAddsNothing)
{
    Shadow s(Pattern(1000), 512);
    // The block 512 to 1024 needs base bytes around the three written ones, so the very first base
    // read fails and its code reaches the caller.
    s.base.failReadsAfter = 0;
    EXPECT_EQ(s.file.WriteAt("abc", 700, 3, nullptr), READFAIL);
    EXPECT_EQ(s.file.GetExtentCount(), 0u);
    EXPECT_EQ(s.file.GetSize(), 1000u);
}

TEST(ShadowFile, FailedCommitGoesOnLater)
{
    // Three records; the base refuses the second write of the commit.
    Shadow s(Pattern(100000), 0);
    s.Write(10, Pattern(40000, 1));
    s.Write(50000, Pattern(10, 2));
    s.Write(90000, Pattern(20000, 3));
    ASSERT_EQ(s.file.GetExtentCount(), 3u);
    Bytes want = s.All();
    s.base.failWritesAfter = 1;
    EXPECT_EQ(s.file.Commit(), WRITEFAIL);
    // The first 32768 bytes went back and left the table.
    EXPECT_EQ(s.file.GetExtentCount(), 3u);
    // The record 10 to 40010 now begins at 32778 with 7232 bytes left. Bytes already written back
    // are read from the base and the rest from the store, so the content looks unchanged.
    EXPECT_EQ(s.file.GetExtent(0).dwOffset, 10u + 32768);
    EXPECT_EQ(s.All(), want);
    s.base.failWritesAfter = -1;
    // Cleared so that the first entry belongs to the second attempt.
    s.base.writeLog.clear();
    ASSERT_EQ(s.file.Commit(), ERR_NOERR);
    EXPECT_EQ(s.base.writeLog.front().first, 10u + 32768) << "goes on where it stopped";
    EXPECT_EQ(s.base.data, want);
}

// Random writes, reads, truncations and commits against a plain byte vector.
TEST(ShadowFile, MatchesAPlainFileUnderRandomOperations)
{
    for (u32 blockSize : {0u, 1u, 7u, 64u, 512u}) {
        // A fixed seed per block size makes a failing step repeatable.
        std::mt19937 rng(blockSize + 11);
        // n must not be 0, because it is the divisor; the calls below add a constant or pass one.
        auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
        Bytes model = Pattern(pick(3000));
        Shadow s(model, blockSize);
        for (int step = 0; step < 1500; ++step) {
            u32 op = pick(100);
            // Positions reach up to 599 bytes past the end, so writes leave gaps and truncations
            // can also grow the file.
            u32 pos = pick(static_cast<u32>(model.size()) + 600);
            if (op < 45) {
                Bytes data(1 + pick(op < 40 ? 100 : 2000));
                for (u8& b : data)
                    b = static_cast<u8>(rng());
                s.Write(pos, data);
                // Growing the model first fills any gap with zeros, which the shadow must show as
                // well.
                if (model.size() < pos + data.size())
                    model.resize(pos + data.size(), 0);
                std::copy(data.begin(), data.end(), model.begin() + pos);
            } else if (op < 76) {
                u32 count = pick(700);
                // The test for pos comes first because the unsigned subtraction would wrap past
                // the end.
                u32 have = pos < model.size() ? std::min<u32>(count, static_cast<u32>(model.size()) - pos) : 0;
                ERR expect = count > have ? ERR_EOF : ERR_NOERR;
                ASSERT_EQ(s.Read(pos, count, expect), Slice(model, pos, pos + have)) << "step " << step;
            } else if (op < 80) {
                u32 src = pick(static_cast<u32>(model.size()) + 10), size = pick(1500);
                // The fourth argument varies from 1 to 600 and is not given to the model, so the
                // result must not depend on it.
                ASSERT_EQ(s.file.CopyWithin(pos, src, size, 1 + pick(600), nullptr), ERR_NOERR);
                testsupport::MoveBytes(model, pos, src, size);
            } else if (op < 90) {
                s.TruncateAt(pos);
                model.resize(pos, 0);
            } else if (op < 96) {
                // Now and then the base refuses a write in the middle of
                // the commit; the next one must go on from there.
                bool fail = pick(3) == 0;
                // Zero to two more base writes pass. A commit that needs no more than that still
                // succeeds, so the checks below go by the returned code, not by this flag.
                if (fail)
                    s.base.failWritesAfter = s.base.writes + static_cast<int>(pick(3));
                ERR err = s.file.Commit();
                // Lifted at once, so that later commits are not refused by an old limit.
                s.base.failWritesAfter = -1;
                if (!fail) {
                    ASSERT_EQ(err, ERR_NOERR);
                }
                if (err == ERR_NOERR) {
                    ASSERT_EQ(s.base.data, model) << "step " << step;
                    ASSERT_EQ(s.file.GetExtentCount(), 0u);
                }
            } else {
                // The model stays as it is: a flush may not change size or content.
                ASSERT_EQ(s.file.Flush(), ERR_NOERR);
            }
            ASSERT_EQ(s.file.GetSize(), model.size()) << "step " << step;
            for (u32 i = 1; i < s.file.GetExtentCount(); ++i) {
                const TShadowExtent& p = s.file.GetExtent(i - 1);
                ASSERT_GT(p.dwLength, 0u);
                ASSERT_LE(p.dwOffset + p.dwLength, s.file.GetExtent(i).dwOffset);
            }
            // The whole content is compared at 30 of the 1500 steps; size and record order are
            // checked at every one.
            if (step % 50 == 0) {
                ASSERT_EQ(s.All(), model) << "block size " << blockSize << " step " << step;
            }
        }
        // Writes back whatever the last steps left, including the rest of a commit that failed.
        ASSERT_EQ(s.file.Commit(), ERR_NOERR);
        EXPECT_EQ(s.base.data, model);
    }
}

}  // namespace
