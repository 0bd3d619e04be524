/*
 * Drives the pack file system through the same file-layer function pointers a program calls: mount
 * a pack under a path prefix, then open, read, seek, list and query paths below it. Expected
 * contents come from reading the unpacked tree directly from the host, so the pack code is never
 * checked against itself. Some packs are stored test data, others are built in memory by MakePack
 * so that single bytes can be damaged. Mounts live in global state: g_wCount counts the registered
 * services, and 1 means that no pack is left mounted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "srclib/core/primitives.h"
#include "srclib/files/lzssfile.h"
#include "srclib/files/memfile.h"
#include "srclib/files/packfile.h"
#include "srclib/files/winfile.h"
#include "support/filelayer.h"
#include "support/runprog.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

namespace {

using Bytes = std::vector<u8>;

// Holds the plain tree under files/, game.pak and game.lzs, which must both read back as that
// tree, and odd.pak with its folder records.
const std::string kData = std::string(TEST_DATA_DIR) + "/pack";

// Bypasses the file layer on purpose, as it supplies the reference bytes. A file that can't be
// opened gives an empty vector, not an error.
Bytes HostBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file in memory holding the bytes.
CFile* MemFile(const Bytes& b)
{
    // An empty vector still gets a one-byte block, while the sizes given to CMemFile stay 0.
    HMEM h = HAlloc(b.empty() ? 1 : static_cast<u32>(b.size()));
    std::memcpy(HLock(h), b.data(), b.size());
    HUnlock(h);
    return new CMemFile(h, static_cast<u32>(b.size()), static_cast<u32>(b.size()), 1, TRUE);
}

// A pack of the given files, bytes in directory order after the directory.
// The words must come sorted.
Bytes MakePack(const std::vector<std::pair<std::string, std::string>>& files)
{
    // Each directory record is a length byte, a byte telling how many leading characters are
    // shared with the previous word, the remaining characters, then a 4-byte offset and a 4-byte
    // size. Both length fields are single bytes, so a name may not exceed 255 characters.
    Bytes dir;
    std::string prev;
    for (auto& f : files) {
        const u32 n = static_cast<u32>(f.first.size());
        u32 shared = 0;
        // Both bounds are tested before the characters are compared, so a word that is a prefix of
        // its neighbour ends the loop cleanly. ANIM\Y.ANI after ANIM\X.ANI stops at 5, having
        // matched "ANIM\".
        while (shared < n && shared < prev.size() && f.first[shared] == prev[shared])
            ++shared;
        dir.push_back(static_cast<u8>(n));
        dir.push_back(static_cast<u8>(shared));
        dir.insert(dir.end(), f.first.begin() + shared, f.first.end());
        // The offsets depend on the size of the whole directory, which is known only after the
        // last record.
        dir.insert(dir.end(), 8, 0);  // offset and size, filled in below
        prev = f.first;
    }
    // The header is 40 bytes: the signature in 0 to 17, zeros up to 31, the word count at 32 and
    // the directory size at 36.
    Bytes out(40, 0);
    static const char sig[] = "ZEPSYS PackFile\n\x1A";
    std::memcpy(out.data(), sig, 18);  // the terminator is the 0x00 of the signature
    WriteU32LE(out.data() + 32, static_cast<u32>(files.size()));
    WriteU32LE(out.data() + 36, static_cast<u32>(dir.size()));
    // Offsets count from the start of the pack, not from the end of the directory. With the four
    // files of DamagedPacksAreRefused the directory takes 64 bytes, so the first entry lies at 104
    // and the second, after 4 bytes of data, at 108.
    u32 offset = 40 + static_cast<u32>(dir.size());
    size_t at = 0;
    for (auto& f : files) {
        // Length minus shared count gives the characters really stored: ANIM\X.ANI after A.BMP has
        // 10 - 1 = 9, so its offset field starts 2 + 9 bytes into the record.
        const u32 tail = dir[at] - dir[at + 1];
        u8* user = dir.data() + at + 2 + tail;
        WriteU32LE(user, offset);
        WriteU32LE(user + 4, static_cast<u32>(f.second.size()));
        offset += static_cast<u32>(f.second.size());
        at += 2 + tail + 8;
    }
    out.insert(out.end(), dir.begin(), dir.end());
    // Must follow the same order as the loop that handed out the offsets, or the entries would
    // point at each other's bytes.
    for (auto& f : files)
        out.insert(out.end(), f.second.begin(), f.second.end());
    return out;
}

// Equality covers name and attributes, so comparing two vectors of these also checks the order of
// a listing.
struct Found {
    std::string name;
    u32 attrib;
    bool operator==(const Found&) const = default;
};

// Lets gtest print a readable entry when a listing differs.
std::ostream& operator<<(std::ostream& o, const Found& f) { return o << f.name << "/" << std::hex << f.attrib; }

// The file layer as a program sets it up, with the test's own drive.
class PackFiles : public testsupport::FileLayerTest {
protected:
    // Collects a folder's entries in the order the search returns them. A failed first call
    // returns an empty list without closing the search, and its code reaches the caller through
    // pErr.
    static std::vector<Found> List(const std::string& folder, ERR* pErr = nullptr)
    {
        std::vector<Found> out;
        TFileFind find{};
        ERR err = g_pfnFindFirst(&find, folder.c_str());
        if (pErr)
            *pErr = err;
        if (err != ERR_NOERR)
            return out;
        // The first call has already filled in an entry, so it is stored before asking for the
        // next. The name is copied into a std::string because the same find block is reused by
        // every step.
        do
            out.push_back({find.pName, find.dwAttrib});
        while (g_pfnFindNext(&find) == ERR_NOERR);
        EXPECT_EQ(g_pfnFindClose(&find), ERR_NOERR);
        return out;
    }

    // Every file of the python tree read back through the mount, under
    // names in another case than the tree's.
    void ExpectAllFiles(const std::string& mount)
    {
        int count = 0;
        for (auto& e : fs::recursive_directory_iterator(kData + "/files")) {
            if (!e.is_regular_file())
                continue;
            // generic_string gives forward slashes, while words in a pack use backslashes, so each
            // nested name also checks that the two separators are treated alike.
            std::string rel = fs::relative(e.path(), kData + "/files").generic_string();
            std::string upper = rel;
            StrUpr(upper.data());
            const Bytes want = HostBytes(e.path().string());
            for (const std::string& name : {rel, upper}) {
                const std::string got = ReadAll(mount + name);
                EXPECT_EQ(got, std::string(want.begin(), want.end())) << name;
            }
            ++count;
        }
        // Guards against a tree that has lost files, where the loop would otherwise pass while
        // checking little or nothing.
        EXPECT_EQ(count, 9);
    }
};

TEST_F(PackFiles, PythonPackMountsAndReadsEveryFileWhateverTheCase)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    ExpectAllFiles("/cd/");
    // A fixed size, independent of the tree comparison above it.
    EXPECT_EQ(ReadAll("/cd/anim/intro.ani").size(), 20000u);
    EXPECT_EQ(ReadAll("/CD/Anim\\Intro.Ani"), ReadAll("/cd/anim/intro.ani"));
    PackUnmount("/cd/");
    EXPECT_EQ(g_wCount, 1);  // the Windows file system only
}

TEST_F(PackFiles, EnumerationListsFilesAndEachFolderOnce)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    ASSERT_EQ(PackMount(OpenHost(kData + "/odd.pak"), "/ODD/"), ERR_NOERR);
    // Everything in a pack is read-only, folders included.
    constexpr u32 F = FA_READONLY, D = FA_DIRECTORY | FA_READONLY;
    // The expected order is that of the sorted words, with a folder placed where its first path
    // stands. ANIMALS.TXT therefore comes before ANIM: the folder is known from words starting
    // "ANIM\", and the backslash sorts after the letter A. ANIM appears once although three files
    // lie in it.
    struct Case {
        const char* folder;
        std::vector<Found> want;
    } cases[] = {
        {"/CD/", {{"A.BMP", F}, {"ANIMALS.TXT", F}, {"ANIM", D}, {"B.WAV", F}, {"README.TXT", F}, {"SND", D}}},
        {"/cd/anim", {{"INTRO.ANI", F}, {"X.ANI", F}, {"Y.ANI", F}}},
        {"/cd/Anim/", {{"INTRO.ANI", F}, {"X.ANI", F}, {"Y.ANI", F}}},
        {"/cd/snd", {{"CLICK.WAV", F}, {"LOOPS", D}}},
        {"/cd/snd\\loops", {{"RAIN.WAV", F}}},
        // Folder records are folders, never files, and a folder's own record
        // names nothing inside it.
        {"/odd/", {{"DOCS", D}, {"EMPTY", D}, {"Z.BIN", F}}},
        {"/odd/docs", {{"A.TXT", F}, {"B.TXT", F}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(c.folder), c.want) << c.folder;

    // In turn: a mere prefix of a folder name, an unknown name, a file used as a folder, and a
    // folder that has only its own record. All four must fail on the first call, not succeed with
    // an empty listing.
    for (const char* none : {"/cd/ani", "/cd/nothing", "/cd/a.bmp", "/odd/empty"}) {
        ERR err = ERR_NOERR;
        EXPECT_TRUE(List(none, &err).empty()) << none;
        EXPECT_EQ(err, NOTFOUND) << none;
    }
    // Longer than any name in the pack; the search must report a plain miss. Only the error code
    // matters here, so the returned list is dropped.
    std::string longName(300, 'A');
    ERR err = ERR_NOERR;
    List("/cd/" + longName, &err);
    EXPECT_EQ(err, NOTFOUND);
}

TEST_F(PackFiles, OddLayoutsReadExactly)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/odd.pak"), "/ODD/"), ERR_NOERR);
    EXPECT_EQ(ReadAll("/odd/docs/a.txt"), "alpha document");
    EXPECT_EQ(ReadAll("/odd/docs/b.txt"), "beta");
    EXPECT_EQ(ReadAll("/odd/z.bin").size(), 90u);
    // A folder record opens as nothing.
    EXPECT_EQ(ReadAll("/odd/docs\\"), "<FILENOTFOUND>");
}

TEST_F(PackFiles, OpenRefusesWritingAndMissingNames)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    struct Case {
        const char* path;
        u16 mode;
        ERR err;
    } cases[] = {
        {"/cd/a.bmp", FM_READ | FM_WRITE, BADOPENMODE},
        {"/cd/a.bmp", FM_WRITE | FM_CREATE, BADOPENMODE},
        {"/cd/a.bm", FM_READ, FILENOTFOUND},
        {"/cd/anim", FM_READ, FILENOTFOUND},
        {"/cd/anim/x.ani/", FM_READ, FILENOTFOUND},
        {"/cd/a.bmp", FM_READ, ERR_NOERR},
    };
    for (const Case& c : cases) {
        // Starts as an error, so the successful case passes only if the open really stores
        // ERR_NOERR.
        ERR err = ERR_UNKNOWN;
        CFile* f = g_pfnFileOpen(c.path, c.mode, &err);
        EXPECT_EQ(err, c.err) << c.path;
        EXPECT_EQ(f != nullptr, c.err == ERR_NOERR) << c.path;
        delete f;
    }
}

TEST_F(PackFiles, ExistsAnswersForFilesAndFoldersOnly)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    // Folders need no record of their own to exist; a path below them is enough. Matching has to
    // end at a separator or at the end of the word, which is why "/cd/anim" is found but
    // "/cd/anima" is not, although ANIMALS.TXT begins with it.
    struct Case {
        const char* path;
        BOOL exists;
    } cases[] = {
        {"/cd/a.bmp", TRUE},
        {"/cd/ANIM/x.ani", TRUE},
        {"/cd/anim", TRUE},          // only through the paths inside it
        {"/cd/anim\\", TRUE},
        {"/cd/snd/loops", TRUE},
        {"/cd/", TRUE},
        {"/cd/animals.txt", TRUE},
        {"/cd/a.bm", FALSE},         // a prefix of a name is no file
        {"/cd/anima", FALSE},
        {"/cd/anim/x", FALSE},
        {"/cd/nothing", FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_pfnFileExists(c.path), c.exists) << c.path;
}

TEST_F(PackFiles, ReadsStopAtTheEndOfTheEntry)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen("/cd/anim/x.ani", FM_READ, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 10u);
    // Origin 0 seeks from the start, 1 from the current position and 2 from the end. The entry has
    // 10 bytes, so seeking -3 from the end and reading 2 gives "78" and leaves the position at 9.
    // A short read succeeds when the caller passes a count pointer: from 7, asking for 100 yields
    // "789". Without the pointer the caller couldn't learn of the shortfall, so the read fails
    // with ERR_EOF and the position stays put.
    struct Case {
        i32 seek;
        u16 origin;
        u32 count;
        bool withCount;
        ERR err;
        std::string got;
        u32 posAfter;
    } cases[] = {
        {0, 0, 10, true, ERR_NOERR, "0123456789", 10},
        {0, 0, 100, true, ERR_NOERR, "0123456789", 10},
        {0, 0, 100, false, ERR_EOF, "", 0},
        {7, 0, 100, true, ERR_NOERR, "789", 10},
        {-3, 2, 2, false, ERR_NOERR, "78", 9},
        {10, 0, 1, true, ERR_EOF, "", 10},
        {20, 0, 1, true, ERR_EOF, "", 20},     // a seek past the end is allowed
        {2, 0, 0, false, ERR_NOERR, "", 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(f->Seek(c.seek, c.origin), ERR_NOERR);
        std::string buf(c.count, '\0');
        // A value that no case expects: if Read left the count untouched, the resize to 77 would
        // make the comparison fail.
        u32 got = 77;
        EXPECT_EQ(f->Read(buf.data(), c.count, c.withCount ? &got : nullptr), c.err) << c.seek << "/" << c.count;
        if (c.withCount) {
            buf.resize(got);
            EXPECT_EQ(buf, c.got) << c.seek << "/" << c.count;
        } else if (c.err == ERR_NOERR) {
            EXPECT_EQ(buf, c.got);
        }
        EXPECT_EQ(f->GetPos(), c.posAfter) << c.seek << "/" << c.count;
    }
    // From 4, a step of -5 would land at -1. A refused seek must leave the position where it was.
    ASSERT_EQ(f->Seek(4, 0), ERR_NOERR);
    EXPECT_EQ(f->Seek(-5, 1), ERR_UNKNOWN);
    EXPECT_EQ(f->Seek(-1, 0), ERR_UNKNOWN);
    EXPECT_EQ(f->GetPos(), 4u);
    EXPECT_EQ(f->Write("x", 1, nullptr), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(f->Truncate(), ERR_NOTIMPLEMENTED);
    delete f;
}

TEST_F(PackFiles, FilesOfOnePackReadIndependently)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    const Bytes intro = HostBytes(kData + "/files/anim/intro.ani");
    const Bytes readme = HostBytes(kData + "/files/readme.txt");
    ERR err = ERR_NOERR;
    CFile* a = g_pfnFileOpen("/cd/anim/intro.ani", FM_READ, &err);
    CFile* b = g_pfnFileOpen("/cd/readme.txt", FM_READ, &err);
    ASSERT_TRUE(a && b);
    Bytes gotA, gotB;
    // The two files are read in turns with different chunk sizes, so that each read follows one
    // from another place in the same pack. If the entries shared a position, the collected bytes
    // would mix.
    u8 chunk[333];
    u32 n = 0;
    bool moreA = true, moreB = true;
    while (moreA || moreB) {
        // The assignment takes the result of the whole condition, and once it is false the short
        // circuit stops further reads of that file. The longer file then goes on alone. The count
        // n is shared but is used before the other file's read overwrites it.
        if (moreA && (moreA = a->Read(chunk, sizeof(chunk), &n) == ERR_NOERR && n > 0))
            gotA.insert(gotA.end(), chunk, chunk + n);
        if (moreB && (moreB = b->Read(chunk, 100, &n) == ERR_NOERR && n > 0))
            gotB.insert(gotB.end(), chunk, chunk + n);
    }
    EXPECT_EQ(gotA, intro);
    EXPECT_EQ(gotB, readme);
    delete a;
    delete b;
}

TEST_F(PackFiles, GetFileOffsetPointsAtTheBytes)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    const char* rest = "/cd/anim/x.ani";
    u16 maxLen = 0xFFFF, index = 0;
    // Goes in as the full path and comes back as the part after the mount prefix, which is the
    // form GetFileOffset takes.
    CFileService* s = FSFindService(&rest, &maxLen, &index);
    ASSERT_NE(s, nullptr);
    ERR err = ERR_UNKNOWN;
    const u32 at = s->GetFileOffset(rest, &err);
    EXPECT_EQ(err, ERR_NOERR);
    const Bytes pak = HostBytes(kData + "/game.pak");
    // Must abort the test rather than just record a failure, since the next line builds iterators
    // from this offset.
    ASSERT_LE(at + 10, pak.size());
    EXPECT_EQ(std::string(pak.begin() + at, pak.begin() + at + 10), "0123456789");
    // A missing name returns 0, so the error code is what tells a failure apart.
    EXPECT_EQ(s->GetFileOffset("ANIM\\Z.ANI", &err), 0u);
    EXPECT_EQ(err, FILENOTFOUND);
}

TEST_F(PackFiles, DamagedPacksAreRefused)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"A.BMP", "aaaa"}, {"ANIM\\X.ANI", "xx"}, {"ANIM\\Y.ANI", "yyy"}, {"B.WAV", "b"}};
    const Bytes good = MakePack(files);
    // Record 1 (ANIM\X.ANI) shares "A" with A.BMP; record 2 shares "ANIM\".
    const size_t rec1 = 40 + 2 + 5 + 8;
    // Start of the offset field of ANIM\X.ANI, after its two length bytes and the 9 stored
    // characters: 66. Its size field is 4 bytes further on.
    const size_t user1 = rec1 + 2 + 9;
    const size_t rec2 = user1 + 8;
    // Each case damages one property of a pack that is otherwise whole. The near 4 GB directory
    // size catches 32-bit sums: 0xFFFFFFF0 + 40 wraps to 24, which would look in range. The
    // wrapping entry does the same, as 0xFFFFFFF0 + 0x20 gives 0x10. For the boundary cases the
    // pack is 114 bytes and the entry starts at 108, so a size of 6 is accepted and 7 is refused.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        ERR err;
    } cases[] = {
        {"intact", [](Bytes&) {}, ERR_NOERR},
        {"byte 16 not 0x1A", [](Bytes& b) { b[16] = 0x1B; }, ERR_UNKNOWN},
        {"byte 17 not 0", [](Bytes& b) { b[17] = 1; }, ERR_UNKNOWN},
        {"shorter than the header", [](Bytes& b) { b.resize(39); }, ERR_EOF},
        {"directory past the end", [](Bytes& b) { WriteU32LE(b.data() + 36, static_cast<u32>(b.size())); },
         BADFILEFORMAT},
        {"directory size near 4 GB", [](Bytes& b) { WriteU32LE(b.data() + 36, 0xFFFFFFF0); }, BADFILEFORMAT},
        {"record cut by the directory's end",
         [](Bytes& b) { WriteU32LE(b.data() + 36, ReadU32LE(b.data() + 36) - 3); }, BADFILEFORMAT},
        {"shares more than the previous word has", [&](Bytes& b) { b[rec1 + 1] = 9; }, BADFILEFORMAT},
        {"shares more than its own length", [&](Bytes& b) { b[rec2] = 4; }, BADFILEFORMAT},
        {"word count too high", [](Bytes& b) { WriteU32LE(b.data() + 32, 5); }, BADFILEFORMAT},
        {"entry past the end of the pack",
         [&](Bytes& b) { WriteU32LE(b.data() + user1 + 4, 1000); }, BADFILEFORMAT},
        // The exact boundary: ending at the last byte of the pack is whole.
        {"entry ending at the pack's end",
         [&](Bytes& b) { WriteU32LE(b.data() + user1 + 4, static_cast<u32>(b.size()) - ReadU32LE(b.data() + user1)); },
         ERR_NOERR},
        {"entry ending one byte past the pack's end",
         [&](Bytes& b) {
             WriteU32LE(b.data() + user1 + 4, static_cast<u32>(b.size()) - ReadU32LE(b.data() + user1) + 1);
         },
         BADFILEFORMAT},
        {"entry offset and size wrap",
         [&](Bytes& b) {
             WriteU32LE(b.data() + user1, 0xFFFFFFF0);
             WriteU32LE(b.data() + user1 + 4, 0x20);
         },
         BADFILEFORMAT},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        Bytes b = good;
        c.damage(b);
        EXPECT_EQ(PackMount(MemFile(b), "/BAD/"), c.err) << c.what;
        // Clears the mount of the cases that succeed, and does nothing for those that were
        // refused.
        PackUnmount("/BAD/");
    }
    EXPECT_EQ(g_wCount, 1);
}

TEST_F(PackFiles, FolderNamesMustFitTheEnumeration)
{
    // Exactly at the limit, so the name must come back from the listing uncut.
    const std::string fits(PACK_MAXFOLDERNAME, 'F');
    ASSERT_EQ(PackMount(MemFile(MakePack({{fits + "\\X", "x"}})), "/OK/"), ERR_NOERR);
    EXPECT_EQ(List("/ok/"), (std::vector<Found>{{fits, FA_DIRECTORY | FA_READONLY}}));
    const std::string tooLong(PACK_MAXFOLDERNAME + 1, 'F');
    // The limit holds for every folder in a path: the first, a nested one, and one named only by
    // its own folder record.
    for (const std::string& word : {tooLong + "\\X", "A\\" + tooLong + "\\X", tooLong + "\\"})
        EXPECT_EQ(PackMount(MemFile(MakePack({{word, "x"}})), "/BAD/"), BADFILEFORMAT) << word;
    // A file name may be as long as a word.
    const std::string longFile = "A\\" + std::string(DICT_MAXWORD - 2, 'N');
    ASSERT_EQ(PackMount(MemFile(MakePack({{longFile, "n"}})), "/LONG/"), ERR_NOERR);
    EXPECT_EQ(ReadAll("/long/" + longFile), "n");
}

TEST_F(PackFiles, MountTakesTheFileWhateverHappens)
{
    EXPECT_EQ(PackMount(nullptr, "/CD/"), ERR_UNKNOWN);
    CFile* closed = new CFile;  // m_bOpen 0: deleted by the mount (the leak check sees it)
    EXPECT_EQ(PackMount(closed, "/CD/"), ERR_UNKNOWN);
    EXPECT_EQ(PackMount(MemFile(Bytes(10, 0)), "/CD/"), ERR_EOF);
    // None of the refused mounts may leave a service registered.
    EXPECT_EQ(g_wCount, 1);

    // An empty pack mounts and holds nothing.
    ASSERT_EQ(PackMount(MemFile(MakePack({})), "/EMPTY/"), ERR_NOERR);
    EXPECT_EQ(ReadAll("/empty/x"), "<FILENOTFOUND>");
    ERR err = ERR_NOERR;
    EXPECT_TRUE(List("/empty/", &err).empty());
    EXPECT_EQ(err, NOTFOUND);
    // Left for FSDone, which frees it with its name.
}

TEST_F(PackFiles, UnmountRemovesOnlyPacks)
{
    ASSERT_EQ(PackMount(OpenHost(kData + "/game.pak"), "/CD/"), ERR_NOERR);
    // This prefix lies inside the other pack's, so a path under /cd/odd/ matches both mounts and
    // has to reach the longer one.
    ASSERT_EQ(PackMount(OpenHost(kData + "/odd.pak"), "/CD/ODD/"), ERR_NOERR);
    EXPECT_EQ(g_wCount, 3);
    PackUnmount("");        // the Windows file system's prefix: not a pack
    PackUnmount("/CD");     // no such prefix
    EXPECT_EQ(g_wCount, 3);
    EXPECT_EQ(ReadAll("/cd/odd/docs/b.txt"), "beta");
    PackUnmount("/cd/odd/");
    EXPECT_EQ(g_wCount, 2);
    // With the inner pack gone, the path falls to the /CD/ pack, which has no such entry. The
    // outer mount must still work, as the next read shows.
    EXPECT_EQ(ReadAll("/cd/odd/docs/b.txt"), "<FILENOTFOUND>");
    EXPECT_EQ(ReadAll("/cd/anim/x.ani"), "0123456789");
    PackUnmount("/Cd/");
    EXPECT_EQ(g_wCount, 1);
}

TEST_F(PackFiles, CompressedPackMountsThroughTheOpenHook)
{
    // Stored in raw LZSS blocks by the python writer.
    ASSERT_EQ(LzssHookInstall(), ERR_NOERR);
    CFile* f = OpenHost(kData + "/game.lzs");
    ASSERT_EQ(LzssHookRemove(), ERR_NOERR);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->IsKindOf(CLzssFile::s_ClassId), nullptr);
    ASSERT_EQ(PackMount(f, "/CD/"), ERR_NOERR);
    ExpectAllFiles("/cd/");
    // Without the hook the same file is no pack.
    EXPECT_EQ(PackMount(OpenHost(kData + "/game.lzs"), "/RAW/"), ERR_UNKNOWN);
}

TEST_F(PackFiles, OurWriterMakesTheSamePack)
{
    testsupport::TempDir tmp("packwrite");
    const std::string tool = testsupport::BuiltProgram("hosttools/packwrite");
    ASSERT_TRUE(fs::exists(tool)) << tool;
    const std::string out = tmp.path + "/our.pak";
    ASSERT_EQ(testsupport::RunProgram({tool, "pack", out, kData + "/files"}), 0);
    // Demands identical bytes, so both writers must agree on the sorting, the prefix sharing and
    // the order of the data, not merely produce packs that can be read.
    EXPECT_EQ(HostBytes(out), HostBytes(kData + "/game.pak"));
    ASSERT_EQ(PackMount(OpenHost(out), "/OUR/"), ERR_NOERR);
    ExpectAllFiles("/our/");

    // Stored compressed, read back through the hook.
    struct Case {
        const char* codec;
        const char* block;
    } cases[] = {{"lzss:0xC4", "4096"}, {"lzss:0xA2", "1000"}, {"lzis:2", "8192"}, {"lzis:3", "65536"}};
    for (const Case& c : cases) {
        const std::string z = tmp.path + "/our.lz";
        ASSERT_EQ(testsupport::RunProgram({tool, "pack", z, kData + "/files", "-z", c.codec, "-b", c.block}), 0)
            << c.codec;
        // Shows that compression really took place; a pack stored plain would still pass all the
        // reads below.
        EXPECT_LT(HostBytes(z).size(), HostBytes(out).size()) << c.codec;
        LzssHookInstall();
        CFile* f = OpenHost(z);
        LzssHookRemove();
        ASSERT_EQ(PackMount(f, "/Z/"), ERR_NOERR) << c.codec;
        ExpectAllFiles("/z/");
        // The next round writes to the same path and mounts under the same prefix, so this pack
        // has to go first.
        PackUnmount("/z/");
    }
}

}  // namespace
