/*
 * Tests CMemFile, a file whose content lives in a resizable memory block, in three forms: starting
 * empty, lying over a block the caller supplies, and holding a copy of another file. Bytes from
 * Pattern go in through Write or WriteAt and come back through Content, or are looked up in the
 * file underneath. CLoggingFile plays that underlying file and records write ranges and flushes,
 * so the write-back tests can tell when and where the copy was stored. The SaveAs test also needs
 * the global file layer, which it starts and mounts first and ends with FSDone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ramdisk.h"
#include "srclib/files/memfile.h"

namespace {

using ramdisk::Bytes;
using ramdisk::CRamDisk;
using ramdisk::CRamFile;

// The step of 7 shares no factor with 256, so the bytes repeat only after 256 positions and a
// shifted copy shows up as a mismatch. With the default seed the bytes run 3, 10, 17.
Bytes Pattern(size_t n, u8 seed = 3)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 7 + seed);
    return v;
}

// The content of a memory file, read through its own interface.
Bytes Content(CMemFile& f)
{
    Bytes out(f.GetSize());
    u32 got = 0;
    // An empty vector may give a null data pointer, so a file of size 0 is not read at all.
    // Otherwise the read leaves the file's position at the end, which matters to a caller that
    // goes on with Write.
    if (!out.empty()) {
        EXPECT_EQ(f.ReadAt(out.data(), 0, f.GetSize(), &got), ERR_NOERR);
    }
    return out;
}

// A file that remembers which ranges were written to it.
class CLoggingFile : public CRamFile {
public:
    CLoggingFile(CRamDisk* disk, Bytes bytes)
        : CRamFile(disk, std::make_shared<Bytes>(std::move(bytes)), FM_READ | FM_WRITE)
    {
    }
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override
    {
        // The range is half open, from pos up to but not including pos + dwCount. It is taken
        // before the base class writes, while pos is still the start of the range.
        writes.push_back({pos, pos + dwCount});
        return CRamFile::Write(pBuf, dwCount, pWritten);
    }
    // Does not call the base class: the tests need only the number of flushes.
    ERR Flush() override
    {
        ++flushes;
        return ERR_NOERR;
    }
    std::vector<std::pair<u32, u32>> writes;
    int flushes = 0;
};

// The block is one step more than the whole steps in the size: (size / step + 1) * step. So 1024
// gives 2 * 1024 = 2048, 1023 gives 1024, and 5000 with a step of 1000 gives 6000. Even an exact
// multiple leaves room to append.
TEST(MemFile, CopyOfAFileGetsTheStepAboveItsSize)
{
    struct Case {
        u32 size, step, block;
    } cases[] = {
        {1024, 0x400, 2048},
        {1023, 0x400, 1024},
        {0, 0x400, 1024},
        {5000, 1000, 6000},
    };
    CRamDisk disk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes bytes = Pattern(c.size);
        // The first flag hands the source over to the memory file, since nothing here deletes it;
        // the second, FALSE, turns write-back off.
        CMemFile f(new CRamFile(&disk, std::make_shared<Bytes>(bytes), FM_READ), TRUE, FALSE, c.step);
        ASSERT_EQ(f.m_bOpen, 1u);
        EXPECT_EQ(f.m_wMode, FM_READ);
        EXPECT_EQ(f.m_dwAllocedFileSize, c.block);
        EXPECT_EQ(f.GetSize(), c.size);
        EXPECT_EQ(Content(f), bytes);
    }
}

TEST(MemFile, ReadsReportTheEndWithWhatTheyCopied)
{
    Bytes bytes = Pattern(100);
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    ASSERT_EQ(f.Write(bytes.data(), 100, nullptr), ERR_NOERR);
    struct Case {
        u32 pos, count;
        ERR err;
        u32 got;
    } cases[] = {
        {95, 10, ERR_EOF, 5},   // passes the end: the rest, and EOF
        {0, 100, ERR_NOERR, 100},
        {100, 1, ERR_EOF, 0},   // at the end
        {250, 1, ERR_EOF, 0},   // beyond it
        {10, 0, ERR_NOERR, 0},  // nothing asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        u8 buf[128] = {};
        // Starts at a value no case expects, so a read that leaves the count unset fails the
        // check.
        u32 got = 77;
        EXPECT_EQ(f.ReadAt(buf, c.pos, c.count, &got), c.err);
        EXPECT_EQ(got, c.got);
        // The minimum keeps the pointer within the 100 expected bytes when the position is 250; no
        // bytes are compared there, because got is 0.
        EXPECT_EQ(0, std::memcmp(buf, bytes.data() + std::min<u32>(c.pos, 100), c.got));
        // The position advances by what was copied, not by what was asked: 95 + 5 = 100, while a
        // read at 250 leaves it at 250.
        EXPECT_EQ(f.GetPos(), c.pos + c.got);
    }
}

TEST(MemFile, WritingBeyondTheEndFillsTheGapWithZeros)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    ASSERT_EQ(f.m_bOpen, 1u);
    // Dirty the block first, so the gap cannot be zero by chance.
    Bytes junk(300, 0xEE);
    ASSERT_EQ(f.Write(junk.data(), 300, nullptr), ERR_NOERR);
    // Truncate cuts at the current position, so the position has to go back to 0 first to empty
    // the file.
    ASSERT_EQ(f.Seek(0, 0), ERR_NOERR);
    ASSERT_EQ(f.Truncate(), ERR_NOERR);
    ASSERT_EQ(f.GetSize(), 0u);

    Bytes ten = Pattern(10);
    u32 written = 0;
    ASSERT_EQ(f.WriteAt(ten.data(), 100, 10, &written), ERR_NOERR);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(f.GetSize(), 110u);
    EXPECT_EQ(f.GetPos(), 110u);
    // Bytes 0 to 99 were never written since the cut and must read as zero; the ten bytes follow,
    // for a size of 110.
    Bytes want(100, 0);
    want.insert(want.end(), ten.begin(), ten.end());
    EXPECT_EQ(Content(f), want);
}

TEST(MemFile, MaximumSizeIsAHardLimit)
{
    CMemFile f(0, 0, 1000, 0x400, TRUE);
    ASSERT_EQ(f.m_bOpen, 1u);
    Bytes bytes = Pattern(1000);
    ASSERT_EQ(f.Write(bytes.data(), 1000, nullptr), ERR_NOERR);
    // One step would give 1024 bytes, but the block is capped at the maximum of 1000.
    EXPECT_EQ(f.m_dwAllocedFileSize, 1000u);
    u32 written = 5;
    // A write that would pass the limit is refused whole: the count is set to 0, and size and
    // position stay put.
    EXPECT_EQ(f.Write("x", 1, &written), MEM_EXCEEDMAXSIZE);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(f.GetSize(), 1000u);
    EXPECT_EQ(f.GetPos(), 1000u);
    EXPECT_EQ(f.WriteAt("x", 999, 1, nullptr), ERR_NOERR);  // inside still works
    // The copy would end at 990 + 20 = 1010, so it is refused before the size changes.
    EXPECT_EQ(f.CopyWithin(990, 0, 20, 0, nullptr), MEM_EXCEEDMAXSIZE);
    EXPECT_EQ(f.GetSize(), 1000u);
}

TEST(MemFile, ManySmallWritesResizeTheBlockRarely)
{
    // A megabyte in 16-byte pieces: a block that grew by one step each time
    // would be copied a thousand times over.
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    Bytes piece = Pattern(16);
    u32 resizes = 0, block = f.m_dwAllocedFileSize;
    // This makes 65536 writes, and the content grows through 1024 steps of 0x400 bytes.
    for (u32 i = 0; i < (1u << 20) / 16; ++i) {
        ASSERT_EQ(f.Write(piece.data(), 16, nullptr), ERR_NOERR);
        if (f.m_dwAllocedFileSize != block) {
            ++resizes;
            block = f.m_dwAllocedFileSize;
            EXPECT_EQ(block % 0x400, 0u);
            EXPECT_GE(block, f.GetSize());
        }
    }
    EXPECT_EQ(f.GetSize(), 1u << 20);
    // The limit of 40 calls for growth in proportion to the block. Growing by a fifth each time
    // would pass it: 1.2 to the 40th is about 1470, more than the 1024-fold growth from one step
    // to a megabyte.
    EXPECT_LE(resizes, 40u);
    Bytes content = Content(f);
    for (u32 i = 0; i < content.size(); i += 4096)
        ASSERT_EQ(content[i], piece[i % 16]);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. With 50 bytes,
// -5 from the end gives 45 and +10 gives 60. A result below zero, such as 20 - 21, or an origin of
// 3 fails and leaves the position at 20.
TEST(MemFile, SeekFromEachOrigin)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    Bytes bytes = Pattern(50);
    ASSERT_EQ(f.Write(bytes.data(), 50, nullptr), ERR_NOERR);
    struct Case {
        u32 start;
        i32 offset;
        u16 origin;
        ERR err;
        u32 pos;
    } cases[] = {
        {20, 5, 0, ERR_NOERR, 5},    {20, 5, 1, ERR_NOERR, 25},   {20, -5, 2, ERR_NOERR, 45},
        {20, 10, 2, ERR_NOERR, 60},  // beyond the end is allowed
        {20, -21, 1, SEEKFAIL, 20},  {20, -1, 0, SEEKFAIL, 20},   {20, 0, 3, SEEKFAIL, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(f.Seek(static_cast<i32>(c.start), 0), ERR_NOERR);
        EXPECT_EQ(f.Seek(c.offset, c.origin), c.err);
        EXPECT_EQ(f.GetPos(), c.pos);
    }
}

TEST(MemFile, WriteBackCoversTheRangeWrittenAndTheNewLength)
{
    CRamDisk disk;
    Bytes original = Pattern(100);
    // Kept as a raw pointer because the test looks into it after the memory file is gone. The
    // first flag below is FALSE, so the test still owns it and deletes it at the end.
    auto* media = new CLoggingFile(&disk, original);
    {
        CMemFile f(media, FALSE, TRUE, 0x400);
        ASSERT_EQ(f.m_bOpen, 1u);
        Bytes a(10, 0xAA), b(10, 0xBB);
        ASSERT_EQ(f.WriteAt(a.data(), 10, 10, nullptr), ERR_NOERR);
        ASSERT_EQ(f.WriteAt(b.data(), 50, 10, nullptr), ERR_NOERR);
        EXPECT_TRUE(media->writes.empty());  // nothing before the flush
    }
    // Leaving the scope destroyed the memory file, and that alone stored the changes. The two
    // writes, 10 to 20 and 50 to 60, are merged into one range from 10 to 60, so the unchanged
    // bytes between them are written again too.
    ASSERT_EQ(media->writes.size(), 1u);
    EXPECT_EQ(media->writes[0], (std::pair<u32, u32>{10, 60}));
    EXPECT_EQ(media->flushes, 1);
    Bytes want = original;
    std::fill(want.begin() + 10, want.begin() + 20, 0xAA);
    std::fill(want.begin() + 50, want.begin() + 60, 0xBB);
    EXPECT_EQ(*media->data, want);

    // A truncated copy cuts the underlying file; a write near the cut that
    // the truncation removed again must not be written from beyond the end.
    {
        CMemFile f(media, FALSE, TRUE, 0x400);
        ASSERT_EQ(f.WriteAt("zz", 90, 2, nullptr), ERR_NOERR);
        // Cutting at 40 leaves the changed range 90 to 92 wholly outside the content, so the flush
        // has only the new length to pass on.
        ASSERT_EQ(f.Seek(40, 0), ERR_NOERR);
        ASSERT_EQ(f.Truncate(), ERR_NOERR);
        ASSERT_EQ(f.Flush(), ERR_NOERR);
        EXPECT_EQ(f.m_bChanged, FALSE);
    }
    // The 0xAA bytes at 10 to 19 survive the cut; the 0xBB bytes at 50 to 59 are gone.
    EXPECT_EQ(*media->data, Bytes(want.begin(), want.begin() + 40));
    delete media;
}

TEST(MemFile, WithoutWriteBackTheSourceIsNeverTouched)
{
    CRamDisk disk;
    auto* media = new CLoggingFile(&disk, Pattern(64));
    {
        CMemFile f(media, FALSE, FALSE, 0x400);
        ASSERT_EQ(f.WriteAt("abc", 0, 3, nullptr), ERR_NOERR);
        // WriteAt left the position at 3, so the copy shrinks to 3 bytes while the source must
        // keep its 64.
        ASSERT_EQ(f.Truncate(), ERR_NOERR);
        EXPECT_EQ(f.Flush(), ERR_NOERR);
    }
    EXPECT_TRUE(media->writes.empty());
    EXPECT_EQ(*media->data, Pattern(64));
    delete media;
}

// Each case runs on a vector as well, with memmove as the reference for overlapping ranges. The
// size is first cut to what lies after the source: 100 - 80 = 20 in the last case, which then ends
// at 25 and does not grow the file.
TEST(MemFile, CopyWithinMatchesMemmoveAndGrowsPastTheEnd)
{
    struct Case {
        u32 dest, src, size;
    } cases[] = {
        {10, 0, 50},        // overlapping, forward
        {0, 10, 50},        // overlapping, backward
        {90, 20, 30},       // passes the end: grows to 120
        {150, 0, 10},       // leaves a gap of zeros
        {5, 80, 0x7FFFFFFF},  // size cut at the end of the content
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
        Bytes model = Pattern(100);
        ASSERT_EQ(f.Write(model.data(), 100, nullptr), ERR_NOERR);
        u32 size = std::min<u32>(c.size, 100 - c.src);
        // The vector must grow before the memmove, which would otherwise write past its end. The
        // added bytes are zero, as the gap from 100 to 149 must be when copying to 150.
        if (c.dest + size > model.size())
            model.resize(c.dest + size, 0);
        std::memmove(model.data() + c.dest, model.data() + c.src, size);
        EXPECT_EQ(f.CopyWithin(c.dest, c.src, c.size, 32768, nullptr), ERR_NOERR);
        EXPECT_EQ(Content(f), model);
    }
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    ASSERT_EQ(f.Write("abc", 3, nullptr), ERR_NOERR);
    // Nothing lies after offset 3, so the size is cut to 0 and the call succeeds without a change.
    EXPECT_EQ(f.CopyWithin(0, 3, 10, 0, nullptr), ERR_NOERR);  // source at the end
    EXPECT_EQ(Content(f), (Bytes{'a', 'b', 'c'}));
}

TEST(MemFile, MemoryImagesPointIntoTheBlockAndPinIt)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 16, TRUE);
    Bytes bytes = Pattern(40);
    ASSERT_EQ(f.Write(bytes.data(), 40, nullptr), ERR_NOERR);
    void* image = nullptr;
    ASSERT_EQ(f.GetMemImage(8, 16, &image), ERR_NOERR);
    // The counter reads 0 with one image out, so 0 does not mean that there are none.
    EXPECT_EQ(f.m_nMemImages, 0);
    EXPECT_EQ(0, std::memcmp(image, bytes.data() + 8, 16));
    static_cast<u8*>(image)[0] = 0x55;  // writes through the image change the content
    // The block cannot move under the image.
    Bytes more = Pattern(200);
    // The write needs 40 + 200 = 240 bytes, more than the block holds, and growing it could leave
    // the image pointer dangling. It fails and the size stays at 40.
    EXPECT_EQ(f.Write(more.data(), 200, nullptr), REALLOCFAIL);
    EXPECT_EQ(f.GetSize(), 40u);
    EXPECT_EQ(f.ReleaseMemImage(image), ERR_NOERR);
    EXPECT_EQ(f.Write(more.data(), 200, nullptr), ERR_NOERR);
    EXPECT_EQ(Content(f)[8], 0x55);

    // The content now ends at 240, so 230 + 20 passes it by 10 bytes. No partial image is given,
    // and the pointer is set to null.
    EXPECT_EQ(f.GetMemImage(230, 20, &image), ERR_EOF);  // past the content
    EXPECT_EQ(image, nullptr);
}

TEST(MemFile, OverACallersBlock)
{
    HMEM h = HAlloc(8);
    ASSERT_NE(h, 0u);
    std::memcpy(HLock(h), "abcdefgh", 8);
    // The lock must be given back before the file takes the block, or the growth below would be
    // blocked.
    HUnlock(h);
    {
        CMemFile f(h, 8, 0xFFFFFFFF, 4, FALSE);
        ASSERT_EQ(f.m_bOpen, 1u);
        EXPECT_EQ(f.m_wMode, FM_READ | FM_WRITE);
        EXPECT_EQ(Content(f), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
        // X replaces the h at offset 7 and Y extends the content to 9 bytes; the block grows under
        // the same handle.
        ASSERT_EQ(f.WriteAt("XY", 7, 2, nullptr), ERR_NOERR);
        EXPECT_EQ(f.GetSize(), 9u);
        EXPECT_EQ(f.GetBlock(), h);
        // The write just grew the block: the file's own lock may not stop that.
        ASSERT_EQ(f.WriteAt("0123456789", 9, 10, nullptr), ERR_NOERR);
        EXPECT_EQ(f.GetSize(), 19u);
    }
    // Not owned: the block outlives the file, with the change in it, and
    // unlocked, so the owner can resize it again.
    EXPECT_EQ(HGetLockCount(h), 0);
    ASSERT_TRUE(HRealloc(h, 32));
    const char* p = static_cast<const char*>(HLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 19), "abcdefgXY0123456789");
    HUnlock(h);
    HFree(h);
}

TEST(MemFile, AFailedCopyLeavesTheFileClosed)
{
    // Size and seek succeed, so the copy gets as far as the read before it fails. A constructor
    // returns no error code, which leaves m_bOpen as the place to check.
    class CBrokenFile : public CFile {
    public:
        u32 GetSize() override { return 100; }
        ERR Read(void*, u32, u32*) override { return READFAIL; }
        ERR Seek(i32, u16) override { return ERR_NOERR; }
    };
    CMemFile f(new CBrokenFile, TRUE, FALSE, 0x400);
    EXPECT_EQ(f.m_bOpen, 0u);
}

TEST(MemFile, SaveAsWritesTheWholeContent)
{
    FSInit(4);
    auto* disk = new CRamDisk;
    ASSERT_EQ(FSMount("", disk, 0), ERR_NOERR);
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    ASSERT_EQ(f.Write("hello, file", 11, nullptr), ERR_NOERR);
    // The old text has 21 characters and the new one 11, so a save that did not cut the file would
    // leave a tail behind.
    disk->Put("out.bin", "older and longer text");
    EXPECT_EQ(f.SaveAs("out.bin"), ERR_NOERR);
    EXPECT_EQ(disk->Text("out.bin"), "hello, file");
    // Leaves room for 4 more bytes, too few for the 11 to be saved; the disk's error must come
    // back through SaveAs.
    disk->quota = disk->Used() + 4;
    EXPECT_EQ(f.SaveAs("other.bin"), DISKFULL);
    FSDone();
}

}  // namespace
