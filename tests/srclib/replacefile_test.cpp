// Saving over a file that the saver itself holds open: the old file is let
// go only once the new one is whole, and a failure leaves it as it was.
#include "srclib/files/replacefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/filelayer.h"
#include "support/testsupport.h"

namespace {

using testsupport::FileLayerTest;

struct THeld {
    CFile* file = nullptr;
    int letGo = 0;
};

// Writes what the held file holds, and one more byte.
ERR CopyPlusOne(CFile* pFile, void* pArg)
{
    CFile* held = static_cast<THeld*>(pArg)->file;
    std::string s(held->GetSize(), '\0');
    u32 got = 0, put = 0;
    if (ERR e = held->ReadAt(s.data(), 0, static_cast<u32>(s.size()), &got))
        return e;
    s += "+";
    return pFile->Write(s.data(), static_cast<u32>(s.size()), &put);
}

void Close(void* pArg)
{
    auto* h = static_cast<THeld*>(pArg);
    delete h->file;
    h->file = nullptr;
    ++h->letGo;
}

class ReplaceHeld : public FileLayerTest {
protected:
    static ERR SaveHeld(THeld* h, BOOL* pbLetGo)
    {
        return FSWriteReplacingHeld("C:\\f.dat", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, CopyPlusOne, Close, h,
                                    pbLetGo);
    }
    void Hold(THeld* h)
    {
        h->file = g_pfnFileOpen("C:\\f.dat", FM_READ | FM_WRITE, nullptr);
        ASSERT_NE(h->file, nullptr);
    }
};

TEST_F(ReplaceHeld, TheHeldFileIsLetGoJustBeforeItIsReplaced)
{
    sb.Put("f.dat", "old");
    THeld h;
    Hold(&h);
    // The plain form cannot replace a file held open, and keeps it.
    EXPECT_NE(FSWriteReplacing("C:\\f.dat", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, CopyPlusOne, &h),
              ERR_NOERR);
    EXPECT_EQ(sb.Get(sb.Host("f.dat")), "old");

    BOOL bLetGo = FALSE;
    EXPECT_EQ(SaveHeld(&h, &bLetGo), ERR_NOERR);
    EXPECT_TRUE(bLetGo);
    EXPECT_EQ(h.letGo, 1);
    EXPECT_EQ(sb.Get(sb.Host("f.dat")), "old+");
    EXPECT_FALSE(std::filesystem::exists(sb.Host("f.dat" + std::string(FS_TEMP_SUFFIX))));
}

TEST_F(ReplaceHeld, ANewFileThatCannotBeWrittenKeepsTheHeldOneAndItsHolder)
{
    sb.Put("f.dat", "old");
    // The name the new file is written under is taken by a folder.
    std::filesystem::create_directories(sb.Host("f.dat" + std::string(FS_TEMP_SUFFIX)));
    THeld h;
    Hold(&h);
    BOOL bLetGo = TRUE;
    EXPECT_NE(SaveHeld(&h, &bLetGo), ERR_NOERR);
    EXPECT_FALSE(bLetGo);
    EXPECT_EQ(h.letGo, 0);
    delete h.file;
    EXPECT_EQ(sb.Get(sb.Host("f.dat")), "old");
    EXPECT_EQ(FSWriteReplacingHeld("C:\\f.dat", FM_WRITE, CopyPlusOne, nullptr, &h, nullptr), BADPARAMS);
}

// A writer of so many bytes in blocks of at most so many.
struct TBytes {
    u32 dwSize;
    u32 dwBlock;
    char ch;
};

ERR WriteBytes(CFile* pFile, void* pArg)
{
    const auto* b = static_cast<const TBytes*>(pArg);
    const std::string block(b->dwBlock, b->ch);
    for (u32 done = 0; done < b->dwSize;) {
        const u32 n = std::min(b->dwBlock, b->dwSize - done);
        u32 put = 0;
        if (ERR e = pFile->Write(block.data(), n, &put))
            return e;
        done += n;
    }
    return ERR_NOERR;
}

class ReplaceFull : public FileLayerTest {
protected:
    static constexpr u16 kMode = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;
    // The files of the sandbox's root, each with its size.
    using Listing = std::vector<std::pair<std::string, uintmax_t>>;
    Listing Files() const
    {
        Listing out;
        for (const auto& e : std::filesystem::directory_iterator(sb.c))
            if (e.is_regular_file())
                out.emplace_back(e.path().filename().string(), e.file_size());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A device that takes no more (a file-size limit stands for it) fails the
// save with DISKFULL, whether the write that meets it is cut short or
// starts at the limit: the old files stay as they were and no new file is
// left beside them, for one file, a held one and a set.
TEST_F(ReplaceFull, AWritePastWhatTheDeviceTakesKeepsTheOldFilesAndLeavesNoNewOne)
{
    TBytes small{100, 100, 'n'}, cut{1500, 1500, 'n'}, atLimit{1100, 100, 'n'};
    struct Case {
        const char* what;
        std::function<ERR()> save;
    } const cases[] = {
        {"one file, a write cut short", [&] { return FSWriteReplacing("C:\\a.dat", kMode, WriteBytes, &cut); }},
        {"one file, a write at the limit",
         [&] { return FSWriteReplacing("C:\\a.dat", kMode, WriteBytes, &atLimit); }},
        {"a held file", [&] {
             THeld h;
             h.file = g_pfnFileOpen("C:\\a.dat", FM_READ, nullptr);
             BOOL bLetGo = TRUE;
             const ERR err = FSWriteReplacingHeld("C:\\a.dat", kMode, WriteBytes, Close, &cut, &bLetGo);
             EXPECT_FALSE(bLetGo);
             EXPECT_EQ(h.letGo, 0);
             delete h.file;
             return err;
         }},
        {"a set, its first file", [&] {
             const TFSNewFile set[] = {{"C:\\a.dat", kMode, WriteBytes, &cut},
                                       {"C:\\b.dat", kMode, WriteBytes, &small}};
             return FSWriteReplacingSet(set, 2);
         }},
        {"a set, its last file", [&] {
             const TFSNewFile set[] = {{"C:\\a.dat", kMode, WriteBytes, &small},
                                       {"C:\\b.dat", kMode, WriteBytes, &atLimit}};
             return FSWriteReplacingSet(set, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sb.Put("a.dat", "old a");
        sb.Put("b.dat", "old b");
        ERR err = ERR_NOERR;
        {
            testsupport::ScopedFileSizeLimit full(1000);
            ASSERT_TRUE(full.ok);
            err = c.save();
        }
        EXPECT_EQ(err, DISKFULL) << ErrText(err);
        EXPECT_EQ(sb.Get(sb.Host("a.dat")), "old a");
        EXPECT_EQ(sb.Get(sb.Host("b.dat")), "old b");
        EXPECT_EQ(Files(), (Listing{{"a.dat", 5}, {"b.dat", 5}}));
    }
}

// A set takes its places only when every file is whole: a writer that
// fails on the last file keeps the old set, and the new files made before
// it go; once it writes, the whole set is new.
TEST_F(ReplaceFull, ASetTakesItsPlacesTogether)
{
    sb.Put("a.dat", "old a");
    sb.Put("b.dat", "old b");
    TBytes a{3, 3, 'a'}, b{4, 4, 'b'};
    const PFNFILEWRITER fails = [](CFile*, void*) { return ERR_FILE; };
    const TFSNewFile failing[] = {{"C:\\a.dat", kMode, WriteBytes, &a}, {"C:\\b.dat", kMode, fails, &b}};
    EXPECT_EQ(FSWriteReplacingSet(failing, 2), ERR_FILE);
    EXPECT_EQ(Files(), (Listing{{"a.dat", 5}, {"b.dat", 5}}));

    const TFSNewFile set[] = {{"C:\\a.dat", kMode, WriteBytes, &a}, {"C:\\b.dat", kMode, WriteBytes, &b}};
    EXPECT_EQ(FSWriteReplacingSet(set, 2), ERR_NOERR);
    EXPECT_EQ(sb.Get(sb.Host("a.dat")), "aaa");
    EXPECT_EQ(sb.Get(sb.Host("b.dat")), "bbbb");
    EXPECT_EQ(Files(), (Listing{{"a.dat", 3}, {"b.dat", 4}}));

    const TFSNewFile unnamed[] = {{nullptr, kMode, WriteBytes, &a}};
    EXPECT_EQ(FSWriteReplacingSet(unnamed, 1), BADPARAMS);
    EXPECT_EQ(FSWriteReplacingSet(nullptr, 1), BADPARAMS);
}

// Where no new file can be made beside the old one (the folder takes no new
// files, or the new file's name is taken by a folder) but the old file may
// be written, the file is written in its own place, for one file as for a
// set; a file of a set that is not there yet cannot be made either, and
// fails the set with ACCESSDENIED: the files written in place before it
// take their old bytes back, so the whole set is as it was. A file the
// writer reads while it writes is never written in place.
TEST_F(ReplaceFull, WhereNoNewFileCanBeMadeTheOldFilesAreWrittenInPlace)
{
    namespace fs = std::filesystem;
    TBytes a{3, 3, 'a'}, b{4, 4, 'b'};
    const TFSNewFile set[] = {{"C:\\Saves\\a.dat", kMode, WriteBytes, &a},
                              {"C:\\Saves\\b.dat", kMode, WriteBytes, &b}};
    struct Case {
        const char* what;
        bool folderTakesNoNewFiles;  // else b.dat's new file's name is a folder's
        std::vector<const char*> there;  // the old files
        std::function<ERR()> save;
        ERR err;
        std::string aAfter, bAfter;  // "-": not there
    } const cases[] = {
        {"one file", true, {"a.dat"}, [&] { return FSWriteReplacing(set[0].pPath, kMode, WriteBytes, &a); },
         ERR_NOERR, "aaa", "-"},
        {"a set", true, {"a.dat", "b.dat"}, [&] { return FSWriteReplacingSet(set, 2); }, ERR_NOERR, "aaa", "bbbb"},
        {"a set, its new file's name a folder's", false, {"a.dat", "b.dat"},
         [&] { return FSWriteReplacingSet(set, 2); }, ERR_NOERR, "aaa", "bbbb"},
        {"a set, its first file not there", true, {"b.dat"}, [&] { return FSWriteReplacingSet(set, 2); },
         ACCESSDENIED, "-", "old b"},
        {"a set, its last file not there", true, {"a.dat"}, [&] { return FSWriteReplacingSet(set, 2); },
         ACCESSDENIED, "old a", "-"},
        {"a held file", true, {"a.dat"}, [&] {
             THeld h;
             h.file = g_pfnFileOpen(set[0].pPath, FM_READ, nullptr);
             BOOL bLetGo = TRUE;
             const ERR err = FSWriteReplacingHeld(set[0].pPath, kMode, WriteBytes, Close, &a, &bLetGo);
             EXPECT_FALSE(bLetGo);
             delete h.file;
             return err;
         },
         ACCESSDENIED, "old a", "-"},
    };
    const std::string folder = sb.Host("Saves"), blocked = sb.Host("Saves/b.dat") + FS_TEMP_SUFFIX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* name : c.there)
            sb.Put(std::string("Saves/") + name, std::string("old ") + name[0]);
        if (!c.folderTakesNoNewFiles)
            fs::create_directories(blocked);
        ERR err = ERR_NOERR;
        {
            std::optional<testsupport::ScopedFolderTakesNoNewFiles> noNewFiles;
            if (c.folderTakesNoNewFiles) {
                noNewFiles.emplace(folder);
                ASSERT_TRUE(noNewFiles->ok);
            }
            err = c.save();
        }
        EXPECT_EQ(err, c.err) << ErrText(err);
        for (const auto& [name, want] : {std::pair{"Saves/a.dat", c.aAfter}, std::pair{"Saves/b.dat", c.bAfter}})
            EXPECT_EQ(fs::exists(sb.Host(name)) ? sb.Get(sb.Host(name)) : "-", want) << name;
        for (const auto& e : fs::directory_iterator(folder))
            EXPECT_TRUE(e.path().extension() == ".dat" || e.path() == blocked) << e.path() << " is left";
    }
}

// Written in place, under a file-size limit that the new content does not
// fit into (a full disk or a quota fails the same way): the old bytes are
// put back, byte for byte, whether the new file is longer than the old one
// or the old one already passes the limit, for one file and for a set
// (a savegame and its picture) whichever of its files meets the limit. The
// same writes that fit take their places, longer or shorter than before.
TEST_F(ReplaceFull, AWriteInPlaceThatFailsPutsTheOldBytesBack)
{
    namespace fs = std::filesystem;
    const std::string oldA(600, 'o'), oldB(1500, 'p');  // b's old file passes the limit
    struct Case {
        const char* what;
        TBytes a, b;
        bool set;  // else a alone
        unsigned long long limit;
        ERR err;
    } const cases[] = {
        {"one file, growing past the limit", {1200, 100, 'a'}, {}, false, 1000, DISKFULL},
        {"one file, a single write past the limit", {1200, 1200, 'a'}, {}, false, 1000, DISKFULL},
        {"a set, its first file past the limit", {1200, 100, 'a'}, {10, 10, 'b'}, true, 1000, DISKFULL},
        {"a set, its last file past the limit", {10, 10, 'a'}, {1100, 100, 'b'}, true, 1000, DISKFULL},
        {"a set, an old file past the limit, the new one shorter", {10, 10, 'a'}, {1400, 700, 'b'}, true, 1000,
         DISKFULL},
        {"one file that fits, longer than before", {900, 100, 'a'}, {}, false, 1000, ERR_NOERR},
        {"a set that fits, each shorter than before", {5, 5, 'a'}, {7, 7, 'b'}, true, 1000, ERR_NOERR},
    };
    const std::string folder = sb.Host("Saves");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        sb.Put("Saves/a.dat", oldA);
        sb.Put("Saves/b.dat", oldB);
        const TFSNewFile set[] = {{"C:\\Saves\\a.dat", kMode, WriteBytes, const_cast<TBytes*>(&c.a)},
                                  {"C:\\Saves\\b.dat", kMode, WriteBytes, const_cast<TBytes*>(&c.b)}};
        ERR err = ERR_NOERR;
        {
            testsupport::ScopedFolderTakesNoNewFiles noNewFiles(folder);
            ASSERT_TRUE(noNewFiles.ok);
            testsupport::ScopedFileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.ok);
            err = FSWriteReplacingSet(set, c.set ? 2 : 1);
        }
        EXPECT_EQ(err, c.err) << ErrText(err);
        const bool saved = c.err == ERR_NOERR;
        EXPECT_TRUE(sb.Get(sb.Host("Saves/a.dat")) == (saved ? std::string(c.a.dwSize, 'a') : oldA));
        EXPECT_TRUE(sb.Get(sb.Host("Saves/b.dat")) == (saved && c.set ? std::string(c.b.dwSize, 'b') : oldB));
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "b.dat"}));
    }
}

}  // namespace

namespace {

// A set whose files lie in two folders, one that takes new files and one
// that does not: the first file is renamed into its place, the second is
// written in place and fails (a size limit past its old end, a file that
// cannot be made there): the first takes its old bytes back, or goes when
// it was not there, so the set is never half new. The same set that fits
// is all new.
TEST_F(ReplaceFull, ASetWrittenPartlyInPlaceIsNeverHalfNew)
{
    namespace fs = std::filesystem;
    TBytes a{300, 100, 'a'}, b{1200, 100, 'b'}, bSmall{10, 10, 'b'};
    struct Case {
        const char* what;
        bool aThere, bThere;
        TBytes* b;
        ERR err;
    } const cases[] = {
        {"the second file past the limit", true, true, &b, DISKFULL},
        {"the second file past the limit, the first new", false, true, &b, DISKFULL},
        {"the second file cannot be made", true, false, &bSmall, ACCESSDENIED},
        {"a set that fits", true, true, &bSmall, ERR_NOERR},
    };
    const std::string saves = sb.Host("Saves"), locked = sb.Host("Locked");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(saves);
        fs::remove_all(locked);
        fs::create_directories(saves);
        fs::create_directories(locked);
        if (c.aThere)
            sb.Put("Saves/a.dat", "old a");
        if (c.bThere)
            sb.Put("Locked/b.dat", "old b");
        const TFSNewFile set[] = {{"C:\\Saves\\a.dat", kMode, WriteBytes, &a},
                                  {"C:\\Locked\\b.dat", kMode, WriteBytes, c.b}};
        ERR err = ERR_NOERR;
        {
            testsupport::ScopedFolderTakesNoNewFiles noNewFiles(locked);
            ASSERT_TRUE(noNewFiles.ok);
            testsupport::ScopedFileSizeLimit limit(1000);
            ASSERT_TRUE(limit.ok);
            err = FSWriteReplacingSet(set, 2);
        }
        EXPECT_EQ(err, c.err) << ErrText(err);
        const bool saved = c.err == ERR_NOERR;
        auto now = [&](const std::string& rel) { return fs::exists(sb.Host(rel)) ? sb.Get(sb.Host(rel)) : "-"; };
        EXPECT_EQ(now("Saves/a.dat"), saved ? std::string(300, 'a') : c.aThere ? "old a" : "-");
        EXPECT_EQ(now("Locked/b.dat"), saved ? std::string(10, 'b') : c.bThere ? "old b" : "-");
        for (const auto& e : fs::directory_iterator(saves))
            EXPECT_EQ(e.path().extension(), ".dat") << e.path() << " is left";
    }
}

}  // namespace
