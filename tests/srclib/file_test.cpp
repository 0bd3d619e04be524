/*
 * Tests the mount table, which sends a path to the file system with the longest matching prefix,
 * and the base classes CFile and CFileService. The mount tests put recording file systems into the
 * global table and check both which one was reached and what path it was given. The copy tests run
 * CopyWithin on a file held in memory and compare its bytes with what memmove makes of the same
 * data. FSInit has to come before a mount can succeed, and a service taken out by FSUnmount is the
 * caller's to delete, while FSDone deletes those still mounted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "srclib/files/file.h"
#include "support/vecfile.h"

namespace {

// A file system that remembers what reached it.
class CRecordingFS : public CFileService {
public:
    explicit CRecordingFS(std::string name) : name(std::move(name)) {}
    CFile* Open(const char* pPath, u16, ERR* pErr) override
    {
        last = pPath;
        // Setting an error here lets a test tell an open that arrived from one that found no
        // service, which leaves the caller's error as it was.
        if (pErr)
            *pErr = FILENOTFOUND;
        return nullptr;
    }
    BOOL Exists(const char* pPath) override
    {
        last = pPath;
        return TRUE;
    }
    ERR Delete(const char* pPath) override
    {
        last = pPath;
        return ERR_NOERR;
    }
    ERR Rename(const char* pOld, const char* pNew) override
    {
        last = std::string(pOld) + ">" + pNew;
        return ERR_NOERR;
    }
    ERR FindFirst(TFileFind* pFind, const char* pPath) override
    {
        last = pPath;
        // Replaces whatever service the caller left in the record, so a test can see who answered.
        pFind->pService = this;
        return ERR_NOERR;
    }
    std::string name;
    std::string last;
};

// The table for one test; FSDone deletes every service still mounted.
class MountTable : public ::testing::Test {
protected:
    // Eight slots are enough for each test of this fixture; the fullest one mounts five.
    void SetUp() override { FSInit(8); }
    void TearDown() override { FSDone(); }
    CRecordingFS* Mount(const char* prefix, const char* name)
    {
        // Must come from new, because FSDone deletes it unless FSUnmount hands it back first.
        auto* fs = new CRecordingFS(name);
        EXPECT_EQ(FSMount(prefix, fs, 0), ERR_NOERR);
        return fs;
    }
};

// Which file system a path reaches and what is left of it.
std::pair<std::string, std::string> Route(const char* path)
{
    // FSFindService moves this pointer past the matched prefix, so /cd/art/x.bmp comes back as
    // x.bmp. An empty prefix matches too but removes nothing.
    const char* rest = path;
    u16 maxLen = 0xFFFF, index = 0;
    CFileService* s = FSFindService(&rest, &maxLen, &index);
    if (!s)
        return {"none", rest};
    // The cast holds only because the tests using Route mount nothing but CRecordingFS objects.
    return {static_cast<CRecordingFS*>(s)->name, rest};
}

TEST_F(MountTable, LongestPrefixWinsAndTheRestIsHandedOn)
{
    // Mounted in neither length nor alphabetical order, so the results below cannot come from the
    // order of the calls.
    Mount("", "win");
    Mount("/CD/ART/", "art");
    Mount("/CD/", "cd");
    Mount("/hdd/pack/", "pack");
    // The closing slash is part of a prefix: /CD/ARTS/x has an S where /CD/ART/ needs the slash,
    // so it falls back to /CD/ with ARTS/x left over. /CD has no closing slash at all and goes to
    // the empty prefix with its path whole. Letter case is ignored in the match but kept in the
    // rest.
    struct Case {
        const char* path;
        const char* fs;
        const char* rest;
    } cases[] = {
        {"/cd/art/x.bmp", "art", "x.bmp"},
        {"/CD/ARTS/x", "cd", "ARTS/x"},
        {"/HDD/x", "win", "/HDD/x"},
        {"/Hdd/Pack/a", "pack", "a"},
        {"/CD/", "cd", ""},
        {"/CD", "win", "/CD"},
        {"C:\\GAME\\X.INI", "win", "C:\\GAME\\X.INI"},
        {"", "win", ""},
    };
    for (const Case& c : cases) {
        auto [fs, rest] = Route(c.path);
        EXPECT_EQ(fs, c.fs) << c.path;
        EXPECT_EQ(rest, c.rest) << c.path;
    }
}

TEST_F(MountTable, RecordsStaySortedWithPrefixesBeforeTheirExtensions)
{
    Mount("/cd/art/", "a");
    Mount("/CD/", "b");
    Mount("", "c");
    Mount("/[x]/", "d");  // '[' sorts before lower-case letters, after upper case
    Mount("/Cd/", "e");   // equal prefix goes after the one already there
    std::vector<std::string> order;
    for (u16 i = 0; i < g_wCount; ++i)
        order.push_back(static_cast<CRecordingFS*>(g_pFS[i].pService)->name);
    // The empty prefix comes first. Then d stands before b, which shows that prefixes are compared
    // in lower case: '[' is below 'c' but above 'C'. /cd/art/ extends /CD/ and so comes last,
    // although it was mounted first.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "d", "b", "e", "a"}));
}

TEST_F(MountTable, EqualPrefixesResolveToTheFirstMountedAndUnmountInThatOrder)
{
    CRecordingFS* first = Mount("/CD/", "first");
    CRecordingFS* second = Mount("/cd/", "second");
    EXPECT_EQ(Route("/cd/x").first, "first");
    // Unmounting removes the same entry that a lookup would reach, the older of the two, and
    // returns it. The later one then answers for the prefix.
    EXPECT_EQ(FSUnmount("/CD/"), first);
    delete first;
    EXPECT_EQ(Route("/cd/x").first, "second");
    EXPECT_EQ(FSUnmount("/cd/"), second);
    delete second;
    EXPECT_EQ(g_wCount, 0);
    EXPECT_EQ(FSUnmount("/cd/"), nullptr);
}

TEST_F(MountTable, UnmountNeedsTheWholePrefix)
{
    Mount("/CD/", "cd");
    // Neither a shorter nor a longer path may remove the entry; unmounting wants the prefix
    // itself, not a path that would be routed through it.
    EXPECT_EQ(FSUnmount("/CD"), nullptr);
    EXPECT_EQ(FSUnmount("/CD/x"), nullptr);
    EXPECT_EQ(g_wCount, 1);
    EXPECT_EQ(Route("/CD/x").first, "cd");
}

TEST_F(MountTable, ApiDefaultsDispatchOrReportNoService)
{
    // Nothing mounted yet.
    ERR err = ERR_NOERR;
    EXPECT_EQ(g_pfnFileOpen("/x", FM_READ, &err), nullptr);
    EXPECT_EQ(err, ERR_NOERR);  // left untouched
    EXPECT_EQ(g_pfnFileDelete("/x"), ERR_FILE);
    EXPECT_EQ(g_pfnMakeDir("/x", "y"), ERR_FILE);
    EXPECT_EQ(g_pfnRemoveDir("/x", "y"), ERR_FILE);
    EXPECT_EQ(g_pfnGetInfo("/x", 1, nullptr), ERR_FILE);
    EXPECT_EQ(g_pfnSetInfo("/x", 1, 0), ERR_FILE);
    EXPECT_FALSE(g_pfnFileExists("/x"));
    TFileFind find{};
    EXPECT_EQ(g_pfnFindFirst(&find, "/x"), ERR_FILE);
    EXPECT_EQ(g_pfnFindNext(&find), ERR_FILE);
    EXPECT_EQ(g_pfnFindClose(&find), ERR_FILE);

    CRecordingFS* win = Mount("", "win");
    CRecordingFS* cd = Mount("/CD/", "cd");
    EXPECT_EQ(g_pfnFileOpen("/cd/a.txt", FM_READ, &err), nullptr);
    EXPECT_EQ(err, FILENOTFOUND);
    EXPECT_EQ(cd->last, "a.txt");
    EXPECT_EQ(g_pfnFileDelete("C:\\a"), ERR_NOERR);
    EXPECT_EQ(win->last, "C:\\a");
    EXPECT_TRUE(g_pfnFileExists("/CD/b"));
    EXPECT_EQ(cd->last, "b");
    // Both names lose their prefix before the file system sees them, and the differing case of
    // /CD/ and /cd/ still counts as one file system.
    EXPECT_EQ(g_pfnFileRename("/CD/a", "/cd/b"), ERR_NOERR);
    EXPECT_EQ(cd->last, "a>b");
    // Between two file systems a rename cannot be done.
    EXPECT_EQ(g_pfnFileRename("/CD/a", "C:\\b"), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(g_pfnFileRename("C:\\b", "/CD/a"), ERR_NOTIMPLEMENTED);
    // Starts the record with the wrong service, so the check below fails unless the search really
    // went to cd.
    find.pService = win;
    EXPECT_EQ(g_pfnFindFirst(&find, "/CD/dir"), ERR_NOERR);
    EXPECT_EQ(find.pService, cd);
    EXPECT_EQ(cd->last, "dir");
    // The base file system answers "not implemented" for what it lacks.
    EXPECT_EQ(g_pfnMakeDir("/CD/", "x"), ERR_NOTIMPLEMENTED);
}

TEST(MountTableCapacity, FullTableRefusesAndDoneResetsTheCount)
{
    FSInit(2);
    auto* a = new CRecordingFS("a");
    auto* b = new CRecordingFS("b");
    // Lives on the stack, so it must never get into the table: FSDone would delete it. Both mounts
    // of it below are expected to be refused.
    CRecordingFS c("c");
    EXPECT_EQ(FSMount("/a/", a, 0), ERR_NOERR);
    EXPECT_EQ(FSMount("/b/", b, 0), ERR_NOERR);
    EXPECT_EQ(FSMount("/c/", &c, 0), OUTOFRANGE);
    EXPECT_EQ(g_wCount, 2);
    FSDone();  // deletes a and b
    EXPECT_EQ(g_wCount, 0);
    EXPECT_EQ(g_pFS, nullptr);
    // After FSDone there is no table, and mounting answers as if it were full instead of writing
    // through the null pointer.
    EXPECT_EQ(FSMount("/c/", &c, 0), OUTOFRANGE);
    const char* path = "/c/x";
    u16 maxLen = 0xFFFF, index = 0;
    EXPECT_EQ(FSFindService(&path, &maxLen, &index), nullptr);
}

using testsupport::CVecFile;

std::vector<u8> Pattern(size_t n)
{
    // Since 7 is odd, the first 256 values are all different, so a byte copied to the wrong place
    // shows up in a comparison.
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 7 + 3);
    return v;
}

TEST(CopyWithin, MatchesMemmoveOnOverlapsInBothDirections)
{
    // The direction of the copy matters. In the first case a copy from the front in chunks of 7
    // would write bytes 10 to 16, then read 7 to 13 for the next chunk and pick up four bytes it
    // had just changed. With the destination before the source, it is copying from the back that
    // would do this.
    struct Case {
        u32 dest, src, size, bufSize;
    } cases[] = {
        {10, 0, 100, 7},     // destination after the source, overlapping
        {0, 10, 100, 7},     // destination before the source, overlapping
        {3, 0, 200, 1},      // one byte at a time
        {50, 40, 60, 32},    // overlap shorter than the buffer
        {40, 50, 60, 32},
        {0, 100, 100, 64},   // adjacent, no overlap
        {5, 5, 100, 16},     // onto itself
        {150, 0, 100, 4096}, // one chunk
    };
    for (const Case& c : cases) {
        std::vector<u8> expect = Pattern(256);
        std::memmove(expect.data() + c.dest, expect.data() + c.src, c.size);
        CVecFile f(Pattern(256));
        EXPECT_EQ(f.CopyWithin(c.dest, c.src, c.size, c.bufSize, nullptr), ERR_NOERR);
        EXPECT_EQ(f.data, expect) << c.dest << " " << c.src << " " << c.size;
        // With the caller's buffer the result is the same.
        CVecFile g(Pattern(256));
        std::vector<u8> buf(c.bufSize);
        EXPECT_EQ(g.CopyWithin(c.dest, c.src, c.size, c.bufSize, buf.data()), ERR_NOERR);
        EXPECT_EQ(g.data, expect);
    }
}

TEST(CopyWithin, ClipsAtTheEndAndIgnoresASourceBeyondIt)
{
    // Moving "the rest of the file" down by 20 bytes.
    CVecFile f(Pattern(100));
    // Only 80 bytes lie after offset 20, and they move to the front. The file keeps its length, so
    // the last 20 bytes stay as they were.
    std::vector<u8> expect = Pattern(100);
    std::memmove(expect.data(), expect.data() + 20, 80);
    EXPECT_EQ(f.CopyWithin(0, 20, FILE_TO_END, 32768, nullptr), ERR_NOERR);
    EXPECT_EQ(f.data, expect);

    // Moving it up grows the file.
    CVecFile g(Pattern(100));
    EXPECT_EQ(g.CopyWithin(30, 90, FILE_TO_END, 4, nullptr), ERR_NOERR);
    ASSERT_EQ(g.data.size(), 100u);
    const std::vector<u8> orig = Pattern(100);
    EXPECT_EQ(std::vector<u8>(g.data.begin() + 30, g.data.begin() + 40),
              std::vector<u8>(orig.begin() + 90, orig.end()));
    CVecFile h(Pattern(100));
    // The last 10 bytes go to 95 to 104, which overlaps their source by five and makes the file
    // five bytes longer.
    EXPECT_EQ(h.CopyWithin(95, 90, FILE_TO_END, 4, nullptr), ERR_NOERR);
    ASSERT_EQ(h.data.size(), 105u);

    CVecFile k(Pattern(100));
    // A source past the end or exactly at it leaves nothing to copy. That counts as success, and
    // the file is not even read.
    EXPECT_EQ(k.CopyWithin(0, 101, 10, 4, nullptr), ERR_NOERR);
    EXPECT_EQ(k.CopyWithin(0, 100, 10, 4, nullptr), ERR_NOERR);
    EXPECT_EQ(k.data, Pattern(100));
    EXPECT_EQ(k.reads, 0);
}

TEST(CopyWithin, StopsAtTheFirstErrorAndRefusesAnEmptyBuffer)
{
    CVecFile f(Pattern(100));
    // With zero writes allowed the first one fails, so just one chunk has been read when the copy
    // stops.
    f.failWritesAfter = 0;
    EXPECT_EQ(f.CopyWithin(0, 10, 50, 8, nullptr), WRITEFAIL);
    EXPECT_EQ(f.reads, 1);
    EXPECT_EQ(f.CopyWithin(0, 10, 50, 0, nullptr), BADPARAMS);
    EXPECT_EQ(f.data, Pattern(100));
}

TEST(MemImage, HandsOutACopyAndCountsIt)
{
    CVecFile f(Pattern(64));
    void* img = nullptr;
    ASSERT_EQ(f.GetMemImage(10, 20, &img), ERR_NOERR);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::memcmp(img, Pattern(64).data() + 10, 20), 0);
    EXPECT_EQ(f.m_nMemImages, 1);
    EXPECT_EQ(f.ReleaseMemImage(img), ERR_NOERR);
    EXPECT_EQ(f.m_nMemImages, 0);

    // A read that fails leaves no block behind.
    img = &f;
    EXPECT_EQ(f.GetMemImage(60, 20, &img), ERR_EOF);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(f.m_nMemImages, 0);
    EXPECT_EQ(f.GetMemImage(0, 4, nullptr), BADPARAMS);
}

TEST(FileBase, DefaultsAndOwnershipOfTheMedia)
{
    // Counts destructor calls through a pointer, since the object itself is gone when the count is
    // checked.
    struct CCounted : CFile {
        explicit CCounted(int* n) : n(n) {}
        ~CCounted() override { ++*n; }
        int* n;
    };
    int deleted = 0;
    delete new CFile(new CCounted(&deleted), TRUE);
    EXPECT_EQ(deleted, 1);
    // Declared after the counter it points to, so its own destructor still finds the counter alive
    // when the test ends.
    CCounted kept(&deleted);
    delete new CFile(&kept, FALSE);
    EXPECT_EQ(deleted, 1);

    CFile f;
    EXPECT_EQ(f.m_bOpen, 0u);
    EXPECT_EQ(f.GetInfo(FILEINFO_HANDLE, nullptr, 0), UNKNOWNPID);
    EXPECT_EQ(f.SetInfo(1, 2, 3), UNKNOWNPID);
    // Serves as both buffer and count. The base Read succeeds with zero bytes, and the 99 shows
    // that the count really was written.
    u32 got = 99;
    EXPECT_EQ(f.Read(&got, 4, &got), ERR_NOERR);
    EXPECT_EQ(got, 0u);
    CFileService s;
    ERR err = ERR_FILE;
    EXPECT_EQ(s.GetFileOffset("x", &err), 0u);
    EXPECT_EQ(err, ERR_NOERR);
    err = ERR_FILE;
    // Unlike GetFileOffset, the base Open does not touch the error, so a caller that looks at it
    // has to set it beforehand.
    EXPECT_EQ(s.Open("x", FM_READ, &err), nullptr);
    EXPECT_EQ(err, ERR_FILE);
}

}  // namespace
