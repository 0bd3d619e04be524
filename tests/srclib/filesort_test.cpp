#include <gtest/gtest.h>

#include <vector>

#include "srclib/data/filesort.h"
#include "support/vecfile.h"

using testsupport::CVecFile;

namespace {

// Records of 6 bytes: a 16-bit key and a 32-bit serial number; only the key
// is compared, so the serials show whether equal keys kept their order.
constexpr u32 kRec = 6;
constexpr u32 kHeader = 10;  // bytes before the first record that must stay

i16 CmpKey(const void* a, const void* b)
{
    u16 x = ReadU16LE(a), y = ReadU16LE(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<u8> Records(u32 count, u32 seed)
{
    std::vector<u8> v(count * kRec);
    u32 r = seed;
    for (u32 i = 0; i < count; ++i) {
        r = r * 1103515245u + 12345u;
        WriteU16LE(&v[i * kRec], static_cast<u16>((r >> 16) % 23));  // many equal keys
        WriteU32LE(&v[i * kRec + 2], i);
    }
    return v;
}

std::vector<u8> InFile(const std::vector<u8>& recs)
{
    std::vector<u8> d(kHeader, 0xEE);
    d.insert(d.end(), recs.begin(), recs.end());
    d.push_back(0x77);  // and after the last
    return d;
}

TEST(FileSort, BubbleSortMatchesTheMemorySortStably)
{
    for (u32 count : {0u, 1u, 2u, 7u, 8u, 61u}) {
        std::vector<u8> recs = Records(count, count + 3);
        std::vector<u8> expect = recs;
        BubbleSort(expect.data(), kRec, count, CmpKey);
        CVecFile f(InFile(recs));
        ERR err = ERR_UNKNOWN;
        EXPECT_EQ(FileBubbleSort(&f, kHeader, kRec, count, CmpKey, &err), ERR_NOERR);
        EXPECT_EQ(err, ERR_NOERR);
        EXPECT_EQ(f.data, InFile(expect)) << count;
        EXPECT_TRUE(FileIsSorted(&f, kHeader, kRec, count, CmpKey));
        if (count > 2) {
            CVecFile unsorted(InFile(recs));
            EXPECT_FALSE(FileIsSorted(&unsorted, kHeader, kRec, count, CmpKey, &err));
            EXPECT_EQ(err, ERR_NOERR);
        }
        // With the caller's buffers the result is the same.
        u8 a[kRec], b[kRec];
        CVecFile g(InFile(recs));
        EXPECT_EQ(FileBubbleSort(&g, kHeader, kRec, count, CmpKey, nullptr, a, b), ERR_NOERR);
        EXPECT_EQ(g.data, f.data);
    }
}

TEST(FileSort, SearchesAnswerLikeTheirMemoryTwins)
{
    const u32 count = 40;
    std::vector<u8> recs = Records(count, 99);
    std::vector<u8> sorted = recs;
    BubbleSort(sorted.data(), kRec, count, CmpKey);
    CVecFile unsortedFile(InFile(recs)), sortedFile(InFile(sorted));
    for (u16 key = 0; key < 26; ++key) {  // present, absent, beyond both ends
        u8 k[kRec] = {};
        WriteU16LE(k, key);
        ERR err = ERR_UNKNOWN;
        EXPECT_EQ(FileLinearSearch(&unsortedFile, kHeader, kRec, count, k, CmpKey, &err),
                  LinearSearch(recs.data(), kRec, count, k, CmpKey))
            << key;
        EXPECT_EQ(err, ERR_NOERR);
        err = ERR_UNKNOWN;
        u8 buf[kRec];
        EXPECT_EQ(FileBinarySearch(&sortedFile, kHeader, kRec, count, k, CmpKey, &err, buf),
                  BinarySearch(sorted.data(), kRec, count, k, CmpKey))
            << key;
        EXPECT_EQ(err, ERR_NOERR);
    }
    u8 k[kRec] = {};
    EXPECT_EQ(FileBinarySearch(&sortedFile, kHeader, kRec, 0, k, CmpKey), 0u);
    EXPECT_EQ(FileLinearSearch(&sortedFile, kHeader, kRec, 0, k, CmpKey), 0u);
}

TEST(FileSort, ErrorsStopTheOperationAndAreReported)
{
    std::vector<u8> recs = Records(20, 5);
    u8 k[kRec] = {};
    WriteU16LE(k, 1000);  // never found: every record would be read

    CVecFile f(InFile(recs));
    f.failReadsAfter = 3;
    ERR err = ERR_NOERR;
    EXPECT_EQ(FileLinearSearch(&f, kHeader, kRec, 20, k, CmpKey, &err), 20u);
    EXPECT_EQ(err, READFAIL);
    f.reads = 0;
    EXPECT_EQ(FileBinarySearch(&f, kHeader, kRec, 20, k, CmpKey, &err), 20u);
    EXPECT_EQ(err, READFAIL);
    f.reads = 0;
    EXPECT_FALSE(FileIsSorted(&f, kHeader, kRec, 20, CmpKey, &err));
    EXPECT_EQ(err, READFAIL);

    CVecFile w(InFile(recs));
    w.failWritesAfter = 1;
    EXPECT_EQ(FileBubbleSort(&w, kHeader, kRec, 20, CmpKey, &err), WRITEFAIL);
    EXPECT_EQ(err, WRITEFAIL);
    EXPECT_EQ(w.writes, 1);

    // Records past the end of the file: the short read is the error.
    CVecFile s(InFile(recs));
    EXPECT_EQ(FileBubbleSort(&s, kHeader, kRec, 25, CmpKey, &err), ERR_EOF);

    // Records that would pass 4 GB, no comparator, an empty record size.
    CVecFile z;
    EXPECT_EQ(FileBubbleSort(&z, 0xFFFFFFF0u, 8, 3, CmpKey), BADPARAMS);
    EXPECT_EQ(FileLinearSearch(&z, 0, kRec, 3, k, nullptr, &err), 3u);
    EXPECT_EQ(err, BADPARAMS);
    EXPECT_EQ(FileBinarySearch(&z, 0, 0, 3, k, CmpKey, &err), 3u);
    EXPECT_EQ(err, BADPARAMS);
    EXPECT_EQ(z.reads, 0);
}

}  // namespace
