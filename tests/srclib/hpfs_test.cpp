/*
 * Tests the folder-and-file service CHPFS and its file object CHPFile on pool files held on a RAM
 * disk. Most tests build a Service, which creates a fresh pool and mounts CHPFS on it, then work
 * through its Put, Get and List helpers; Reopen flushes and mounts the same pool file again to
 * show what was really stored. The HPFS tests run once for each of two pool kinds, while the
 * HPFile test drives CHPFile directly on a CBFHP pool. The last test checks random operations
 * against an in-memory model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ramdisk.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/filepool.h"
#include "srclib/files/hpfs.h"
#include "support/corpus.h"

namespace {

using ramdisk::Bytes;

// A CHPFS over either kind of pool file, kept on a RAM disk so that it can
// be taken down and mounted again.
struct Service {
    // Declared before fs, since members are destroyed in reverse order: the service goes first,
    // while the disk under its pool file still exists.
    ramdisk::CRamDisk disk;
    bool hpfs;
    std::unique_ptr<CHPFS> fs;

    explicit Service(bool bHpfs) : hpfs(bHpfs) { Open(true); }
    // A void method rather than constructor code, because gtest's ASSERT macros need a function
    // they can return from. A failed assertion leaves only this method: fs stays empty and the
    // caller carries on.
    void Open(bool bCreate)
    {
        // The old service has to be gone before its pool file is opened again, or two mounts would
        // work on the same file.
        fs.reset();
        CFile* f = disk.Open("fs.pool", bCreate ? 0xCF : 0xC3, nullptr);
        if (hpfs) {
            auto* p = new CBFHP(nullptr, FALSE);
            ASSERT_EQ(bCreate ? p->Create(f, 64, 0xFFFFFFFF) : p->Open(f), ERR_NOERR);
            fs = std::make_unique<CHPFS>(p);
        } else {
            auto* p = new CFileHandlePool;
            ASSERT_EQ(bCreate ? p->Create(f, nullptr, nullptr, 16, 0) : p->Load(f, nullptr, nullptr, FALSE),
                      ERR_NOERR);
            // This kind runs behind CCacheHandlePool, so what a test does through GetPool() passes
            // the cache as well.
            fs = std::make_unique<CHPFS>(new CCacheHandlePool(p));
        }
    }
    void Reopen()
    {
        // Flushed while the old service still stands, and checked, so that a failed flush shows
        // here and not later as missing data.
        ASSERT_EQ(fs->GetPool()->Flush(), ERR_NOERR);
        Open(false);
    }
    // Replaces the whole content or makes the file, and gives the first error of open or write.
    // The file is closed before returning; it is opened without sharing, so leaving it open would
    // make later opens fail.
    ERR Put(const char* path, const std::string& text)
    {
        ERR err;
        CFile* f = fs->Open(path, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
        if (!f)
            return err;
        err = f->Write(text.data(), static_cast<u32>(text.size()), nullptr);
        delete f;
        return err;
    }
    // An open error comes back as text such as "<NOTFOUND>", so one comparison covers both content
    // and failure.
    std::string Get(const char* path)
    {
        ERR err;
        CFile* f = fs->Open(path, FM_READ | FM_SHAREREAD, &err);
        if (!f)
            return std::string("<") + ErrText(err) + ">";
        // Filled with zero bytes beforehand, so a short read leaves zeros at the end and the
        // comparison with the expected text fails.
        std::string s(f->GetSize(), '\0');
        u32 got = 0;
        f->Read(s.data(), static_cast<u32>(s.size()), &got);
        delete f;
        return s;
    }
    // "name" for files, "name/" for folders, in entry order.
    std::vector<std::string> List(const char* path)
    {
        std::vector<std::string> out;
        TFileFind find{};
        // An empty folder gives NOMOREFILES from FindFirst itself; the loop is then skipped and
        // the list is empty. Any other error fails the check below the loop.
        ERR err = fs->FindFirst(&find, path);
        while (err == ERR_NOERR) {
            out.push_back(std::string(find.pName) + (find.dwAttrib & FA_DIRECTORY ? "/" : ""));
            err = fs->FindNext(&find);
        }
        EXPECT_EQ(err, NOMOREFILES);
        fs->FindClose(&find);
        return out;
    }
    u32 RootSize() { return fs->GetPool()->GetSize(fs->GetRootHandle()); }
};

// The parameter picks the pool kind: true for CBFHP, false for CFileHandlePool.
class HPFS : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Pools, HPFS, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "HPFSFile" : "POOLFile"; });

TEST_P(HPFS, FoldersAreMadeBeforeFilesGoInThem)
{
    Service s(GetParam());
    ERR err;
    // The missing folder "d" is not made on the way. The root's size is checked next, since a
    // half-made entry would show there as bytes.
    EXPECT_EQ(s.fs->Open("d/f", FM_WRITE | FM_CREATE, &err), nullptr);
    EXPECT_EQ(err, NOTFOUND);
    EXPECT_EQ(s.RootSize(), 0u) << "nothing left behind";
    ASSERT_EQ(s.fs->MakeDir("", "d"), ERR_NOERR);
    EXPECT_EQ(s.RootSize(), 9u) << "one entry of 8 + 1 bytes";
    EXPECT_EQ(s.Put("d/f", "hello"), ERR_NOERR);
    EXPECT_EQ(s.Get("D\\F"), "hello") << "names match without regard to case, either separator";
    EXPECT_EQ(s.Get("/d/f"), "hello") << "one leading separator is ignored";
    for (const char* root : {"", "/", "\\"})
        EXPECT_EQ(s.List(root), std::vector<std::string>{"d/"}) << root;
    EXPECT_TRUE(s.fs->Exists("d"));
    // A trailing separator is accepted after a folder but not after a file, as the next check
    // shows.
    EXPECT_TRUE(s.fs->Exists("d/"));
    EXPECT_FALSE(s.fs->Exists("d/f/"));
    EXPECT_EQ(s.fs->Open("d", FM_READ, &err), nullptr);
    EXPECT_EQ(err, ERR_UNKNOWN) << "a folder is no file";
    EXPECT_EQ(s.fs->MakeDir("d/f", "x"), ERR_UNKNOWN) << "a file is no folder";
    EXPECT_EQ(s.fs->MakeDir("", "D"), ERR_UNKNOWN) << "the name exists";
    // The longest name is 252 characters: 253 is refused, 252 passes. With the 8 bytes before the
    // name, the largest entry is 260 bytes.
    EXPECT_EQ(s.fs->MakeDir("", std::string(253, 'n').c_str()), BADPARAMS);
    EXPECT_EQ(s.fs->MakeDir("", std::string(252, 'n').c_str()), ERR_NOERR);
    s.Reopen();
    EXPECT_EQ(s.Get("d/f"), "hello");
    // Two entries: "d" and the name of 252 characters. The refused "D" and the name of 253 left
    // none.
    EXPECT_EQ(s.List("").size(), 2u);
}

TEST_P(HPFS, ListingsGiveEntriesInOrderWithAttributes)
{
    Service s(GetParam());
    ASSERT_EQ(s.Put("file", "1"), ERR_NOERR);
    ASSERT_EQ(s.fs->MakeDir("", "sub"), ERR_NOERR);
    EXPECT_EQ(s.List(""), (std::vector<std::string>{"file", "sub/"}));
    TFileFind find{};
    // Three answers are kept apart: NOMOREFILES for a folder without entries, NOTFOUND for a
    // missing name, ERR_UNKNOWN for a file.
    EXPECT_EQ(s.fs->FindFirst(&find, "sub"), NOMOREFILES) << "an empty folder";
    s.fs->FindClose(&find);
    EXPECT_EQ(s.fs->FindFirst(&find, "nothing"), NOTFOUND);
    EXPECT_EQ(s.fs->FindFirst(&find, "file"), ERR_UNKNOWN);
}

// Sharing is judged both ways: the first open must share what the second wants to do, and the
// second must share what the first is doing. In the last case the first shares everything, yet the
// second is refused because it does not share writing with the writer already there.
TEST_P(HPFS, OpenFilesShareAsTheirModesAllow)
{
    Service s(GetParam());
    ASSERT_EQ(s.Put("f", "abc"), ERR_NOERR);
    struct Case {
        const char* what;
        u16 first, second;
        bool ok;
    };
    const Case cases[] = {
        {"reader without sharing", FM_READ, FM_READ | FM_SHAREREAD, false},
        {"two sharing readers", FM_READ | FM_SHAREREAD, FM_READ | FM_SHAREREAD, true},
        {"writer after a reader that shares only reading", FM_READ | FM_SHAREREAD, FM_WRITE | FM_SHAREREAD, false},
        {"writer after a reader that shares writing", FM_READ | FM_SHAREREAD | FM_SHAREWRITE,
         FM_WRITE | FM_SHAREREAD | FM_SHAREWRITE, true},
        {"reader that does not share with a writer", FM_WRITE | FM_SHAREREAD | FM_SHAREWRITE, FM_READ | FM_SHAREREAD,
         false},
    };
    for (const Case& c : cases) {
        ERR err;
        std::unique_ptr<CFile> a(s.fs->Open("f", c.first, &err));
        ASSERT_NE(a, nullptr) << c.what;
        // Opened as "F", so the conflict must be found on the same file whatever the case of the
        // name. Both files close at the end of each turn, so the next case starts with none open.
        std::unique_ptr<CFile> b(s.fs->Open("F", c.second, &err));
        EXPECT_EQ(b != nullptr, c.ok) << c.what;
        EXPECT_EQ(err, c.ok ? ERR_NOERR : ERR_UNKNOWN) << c.what;
        if (b) {
            CHPFSFile* cursor = nullptr;
            // The search starts from a null cursor and uses a's handle, yet finds b: both opens
            // stand on one handle and the newer comes first.
            EXPECT_TRUE(s.fs->FindOpenFile(&cursor, static_cast<CHPFile*>(a.get())->GetHandle()));
            EXPECT_EQ(cursor, b.get()) << "most recently opened first";
        }
    }
    // Deleting a file that is open would leave the file on a freed handle.
    {
        // The inner block closes the file at its end; the same Delete is refused inside it and
        // works right after.
        ERR err;
        std::unique_ptr<CFile> a(s.fs->Open("f", FM_READ | FM_SHAREREAD, &err));
        EXPECT_EQ(s.fs->Delete("f"), ERR_UNKNOWN);
        EXPECT_EQ(s.fs->RemoveDir("", "f"), ERR_UNKNOWN);
    }
    EXPECT_EQ(s.fs->Delete("f"), ERR_NOERR);
    EXPECT_FALSE(s.fs->Exists("f"));
    EXPECT_EQ(s.fs->Delete("f"), NOTFOUND);
}

TEST_P(HPFS, CreateTruncatesAndRemoveDirWantsAnEmptyFolder)
{
    Service s(GetParam());
    ASSERT_EQ(s.Put("f", "some bytes"), ERR_NOERR);
    ERR err;
    // FM_CREATE without FM_TRUNCATE is enough to empty an existing file: the ten bytes written
    // above are gone.
    delete s.fs->Open("f", FM_WRITE | FM_CREATE, &err);
    EXPECT_EQ(s.Get("f"), "");
    ASSERT_EQ(s.fs->MakeDir("", "d"), ERR_NOERR);
    ASSERT_EQ(s.Put("d/x", "1"), ERR_NOERR);
    // Refused while "d/x" is in the folder; the same call succeeds once that file is deleted.
    EXPECT_EQ(s.fs->RemoveDir("", "d"), ERR_UNKNOWN);
    EXPECT_EQ(s.fs->Delete("d"), ERR_UNKNOWN) << "Delete takes files only";
    EXPECT_EQ(s.fs->Delete("d/x"), ERR_NOERR);
    EXPECT_EQ(s.fs->RemoveDir("", "d"), ERR_NOERR);
    EXPECT_EQ(s.List(""), std::vector<std::string>{"f"});
}

TEST_P(HPFS, RenamesMoveEntriesNotData)
{
    Service s(GetParam());
    ASSERT_EQ(s.fs->MakeDir("", "a"), ERR_NOERR);
    ASSERT_EQ(s.fs->MakeDir("a", "x"), ERR_NOERR);
    ASSERT_EQ(s.fs->MakeDir("", "b"), ERR_NOERR);
    ASSERT_EQ(s.Put("a/x/f", "deep"), ERR_NOERR);
    ASSERT_EQ(s.Put("a/g", "shallow"), ERR_NOERR);
    ERR err;
    std::unique_ptr<CHPFile> f(static_cast<CHPFile*>(s.fs->Open("a/g", FM_READ | FM_SHAREREAD, &err)));
    const u32 h = f->GetHandle();
    f.reset();
    EXPECT_EQ(s.fs->Rename("a/g", "b/g2"), ERR_NOERR);
    f.reset(static_cast<CHPFile*>(s.fs->Open("b/g2", FM_READ, &err)));
    EXPECT_EQ(f->GetHandle(), h) << "the same handle under its new name";
    // This open did not share reading, so Get("b/g2") further down would be refused if it stayed
    // open.
    f.reset();

    // A deep lookup caches folder a/x; renaming a must not leave it there.
    EXPECT_EQ(s.Get("a/x/f"), "deep");
    // Read twice on purpose: the repeat finds the folder in the cache, which the hit count
    // confirms. Without a filled cache the rename below would prove nothing about stale entries.
    EXPECT_EQ(s.Get("a/x/f"), "deep");
    EXPECT_GT(s.fs->GetCacheHits(), 0u);
    EXPECT_EQ(s.fs->Rename("a", "c"), ERR_NOERR);
    EXPECT_EQ(s.Get("a/x/f"), "<NOTFOUND>");
    EXPECT_EQ(s.Get("c/x/f"), "deep");

    struct Case {
        const char* what;
        const char* from;
        const char* to;
    };
    // The tree now holds c/x/f and b/g2. Moving c below itself would cut the subtree off from the
    // root, as its only entry would lie inside it.
    const Case refused[] = {
        {"into its own subtree", "c", "c/x/c"},
        {"into itself", "c", "c/c"},
        {"onto an existing name", "c", "b"},
        {"the root", "", "r"},
        {"into a missing folder", "b", "nowhere/b"},
        {"into a file", "b", "c/x/f/b"},
    };
    for (const Case& c : refused) {
        // Only a failure is asked for, not a certain error. Reading both files after each try
        // shows that a refused rename has not already removed the old entry.
        EXPECT_NE(s.fs->Rename(c.from, c.to), ERR_NOERR) << c.what;
        EXPECT_EQ(s.Get("c/x/f"), "deep") << c.what;
        EXPECT_EQ(s.Get("b/g2"), "shallow") << c.what;
    }
    EXPECT_EQ(s.fs->Rename("missing", "m"), NOTFOUND);
    EXPECT_EQ(s.fs->Rename("c/x", "x2"), ERR_NOERR) << "out of its parent";
    EXPECT_EQ(s.Get("x2/f"), "deep");
}

TEST_P(HPFS, DamagedFolderEntriesStopTheWalk)
{
    Service s(GetParam());
    ASSERT_EQ(s.Put("one", "1"), ERR_NOERR);
    ASSERT_EQ(s.Put("two", "2"), ERR_NOERR);
    // The second entry claims a name longer than what is left of the folder.
    CHandlePool* pool = s.fs->GetPool();
    u8 len[2];
    WriteU16LE(len, 200);
    // "one" takes 8 + 3 = 11 bytes, so the second entry starts at 11 and its name length lies 6
    // bytes in. After its 8 bytes just 3 remain, far fewer than the 200 claimed.
    ASSERT_EQ(pool->Write(s.fs->GetRootHandle(), len, 11 + 6, 2), ERR_NOERR);
    EXPECT_EQ(s.Get("one"), "1");
    // A lookup that reaches the damage reports it, while a listing simply ends there with
    // NOMOREFILES, as List checks. Entries before the damage stay usable in both.
    EXPECT_EQ(s.Get("two"), "<INVALIDFORMAT>");
    EXPECT_EQ(s.List(""), std::vector<std::string>{"one"});
}

TEST(HPFile, GrowsItsHandleAndReadsToItsEnd)
{
    ramdisk::CRamDisk disk;
    CBFHP pool(nullptr, FALSE);
    ASSERT_EQ(pool.Create(disk.Open("p", 0xCF, nullptr), 32, 0xFFFFFFFF), ERR_NOERR);
    // A freed handle's blocks, full of bytes, are what the file grows into.
    const u32 old = pool.Alloc(200);
    std::vector<u8> junk(200, 0xEE);
    pool.Write(old, junk.data(), 0, 200);
    // Allocated while the old handle is still taken, so it gets a handle of its own; freeing the
    // old one afterwards releases the 0xEE bytes for it to grow into.
    const u32 h = pool.Alloc(0);
    pool.Free(old);

    CHPFile f(&pool, h, FM_READ | FM_WRITE);
    u32 n = 0;
    EXPECT_EQ(f.Write("0123456789", 10, &n), ERR_NOERR);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(f.GetSize(), 10u);
    EXPECT_EQ(pool.GetSize(h), 10u);
    char buf[300];
    EXPECT_EQ(f.Seek(0, 2), ERR_NOERR);
    EXPECT_EQ(f.Read(buf, 5, &n), ERR_NOERR);
    EXPECT_EQ(n, 0u);
    // Back from 10 to 6, which leaves 4 bytes. A read of 5 fails without a count and leaves the
    // position at 6; with a count it succeeds, reports 4 and ends at 10. The refused seek below
    // also leaves the position alone.
    EXPECT_EQ(f.Seek(-4, 1), ERR_NOERR);
    EXPECT_EQ(f.Read(buf, 5, nullptr), ERR_UNKNOWN) << "past the end without a count";
    EXPECT_EQ(f.GetPos(), 6u);
    EXPECT_EQ(f.Read(buf, 5, &n), ERR_NOERR);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(f.Seek(-1, 0), SEEKFAIL);
    EXPECT_EQ(f.GetPos(), 10u);

    // A write past the end leaves zeros between, not the freed handle's bytes.
    EXPECT_EQ(f.Seek(150, 0), ERR_NOERR);
    EXPECT_EQ(f.Write("end", 3, &n), ERR_NOERR);
    EXPECT_EQ(f.GetSize(), 153u);
    f.Seek(0, 0);
    ASSERT_EQ(f.Read(buf, 153, nullptr), ERR_NOERR);
    EXPECT_EQ(std::memcmp(buf, "0123456789", 10), 0);
    EXPECT_EQ(std::count(buf + 10, buf + 150, 0), 140);
    EXPECT_EQ(std::memcmp(buf + 150, "end", 3), 0);

    // Truncate cuts at the current position, and the pool's handle must shrink along with the
    // file.
    f.Seek(4, 0);
    EXPECT_EQ(f.Truncate(), ERR_NOERR);
    EXPECT_EQ(f.GetSize(), 4u);
    EXPECT_EQ(pool.GetSize(h), 4u);
    EXPECT_EQ(f.Flush(), ERR_NOERR) << "the pool's answer";
}

// ---------------------------------------------------------------------------

// Folders and files against a model, through creation, writes, renames and
// removals, with the service mounted again between rounds.
TEST_P(HPFS, RandomOperationsAgainstAModel)
{
    Service s(GetParam());
    // The root is the empty path and stays in the set, so there is always a folder to pick.
    std::set<std::string> folders{""};
    std::map<std::string, std::string> files;
    // A fixed seed for each pool kind, so the two kinds get different sequences.
    corpus::Rng rng(GetParam() ? 11 : 12);
    const char* const names[] = {"a", "B", "cc", "Dd", "eee"};
    auto join = [](const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; };
    // Needs a set that is not empty, because of the modulo; callers check files first. It returns
    // a copy, so the picked path outlives a later erase from the model.
    auto pickFrom = [&](const auto& set) {
        auto it = set.begin();
        std::advance(it, rng.Next() % set.size());
        return *it;
    };
    // Compares whole paths without regard to case, as the service does, against folders and files
    // alike, since both share one set of names.
    auto taken = [&](const std::string& path) {
        std::string lower = path;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& d : folders) {
            std::string l = d;
            for (auto& c : l)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (l == lower)
                return true;
        }
        for (auto& [f, t] : files) {
            std::string l = f;
            for (auto& c : l)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (l == lower)
                return true;
        }
        return false;
    };
    for (int round = 0; round < 5; ++round) {
        for (int op = 0; op < 120; ++op) {
            const u32 what = rng.Next() % 8;
            const std::string dir = pickFrom(folders);
            const std::string path = join(dir, names[rng.Next() % 5]);
            // Fewer than four separators keeps folders at most four names deep. When this test
            // fails for a 0, the next branch may still write a file at that path.
            if (what == 0 && !taken(path) && std::count(path.begin(), path.end(), '/') < 4) {
                // For a path in the root, rfind gives npos and adding 1 wraps to 0, so the whole
                // path is the name; "a/B" gives 1 + 1 and the name "B".
                ASSERT_EQ(s.fs->MakeDir(dir.c_str(), path.substr(path.rfind('/') + 1).c_str()), ERR_NOERR) << path;
                folders.insert(path);
            } else if (what <= 2 && (!taken(path) || files.count(path))) {
                // Lengths run from 0 to 299, so empty files occur too, and rewriting may grow or
                // shrink a file.
                std::string text(rng.Next() % 300, 'x');
                for (auto& c : text)
                    c = static_cast<char>('a' + rng.Next() % 26);
                ASSERT_EQ(s.Put(path.c_str(), text), ERR_NOERR) << path;
                files[path] = text;
            } else if (what == 3 && !files.empty()) {
                const std::string f = pickFrom(files).first;
                ERR err;
                std::unique_ptr<CFile> file(s.fs->Open(f.c_str(), FM_READ | FM_WRITE, &err));
                ASSERT_NE(file, nullptr) << f;
                const std::string more(1 + rng.Next() % 100, 'y');
                file->Seek(0, 2);
                ASSERT_EQ(file->Write(more.data(), static_cast<u32>(more.size()), nullptr), ERR_NOERR);
                files[f] += more;
            } else if (what == 4 && !files.empty()) {
                const std::string f = pickFrom(files).first;
                ASSERT_EQ(s.fs->Delete(f.c_str()), ERR_NOERR) << f;
                files.erase(f);
            } else if (what == 5 && !files.empty() && !taken(path)) {
                // The target is free and its folder exists, so the rename has to succeed, and
                // source and target cannot be the same path.
                const std::string f = pickFrom(files).first;
                ASSERT_EQ(s.fs->Rename(f.c_str(), path.c_str()), ERR_NOERR) << f << " -> " << path;
                files[path] = files[f];
                files.erase(f);
            } else if (what == 6 && folders.size() > 1) {
                const std::string d = pickFrom(folders);
                if (d.empty())
                    continue;
                // Empty means that no folder or file path begins with d and a slash; rfind from
                // position 0 tests just the start. A folder with content must be refused, and the
                // model then keeps it.
                bool empty = true;
                for (auto& x : folders)
                    empty &= x.rfind(d + "/", 0) != 0;
                for (auto& [f, t] : files)
                    empty &= f.rfind(d + "/", 0) != 0;
                const size_t slash = d.rfind('/');
                const std::string parent = slash == std::string::npos ? "" : d.substr(0, slash);
                const std::string name = slash == std::string::npos ? d : d.substr(slash + 1);
                ASSERT_EQ(s.fs->RemoveDir(parent.c_str(), name.c_str()), empty ? ERR_NOERR : ERR_UNKNOWN) << d;
                if (empty)
                    folders.erase(d);
            } else if (what == 7) {
                // Direct children have their last slash right after dir: for "a", "a/B" has it at
                // 1, the length of "a", but "a/B/cc" has it at 3. In the root they have no slash
                // at all.
                std::vector<std::string> expect;
                for (auto& d : folders)
                    if (!d.empty() && d.rfind('/') == (dir.empty() ? std::string::npos : dir.size()) &&
                        d.rfind(dir.empty() ? "" : dir + "/", 0) == 0)
                        expect.push_back(d.substr(dir.empty() ? 0 : dir.size() + 1) + "/");
                for (auto& [f, t] : files)
                    if (f.rfind('/') == (dir.empty() ? std::string::npos : dir.size()) &&
                        f.rfind(dir.empty() ? "" : dir + "/", 0) == 0)
                        expect.push_back(f.substr(dir.empty() ? 0 : dir.size() + 1));
                std::vector<std::string> got = s.List(dir.c_str());
                // Both sides are sorted, because the service lists in entry order while the model
                // is ordered by path.
                std::sort(got.begin(), got.end());
                std::sort(expect.begin(), expect.end());
                ASSERT_EQ(got, expect) << "folder '" << dir << "'";
            }
        }
        // After the new mount, contents and folders have to come from the pool file. The next
        // round goes on with this service and the same model, so damage would carry forward and
        // show.
        s.Reopen();
        for (auto& [f, t] : files)
            ASSERT_EQ(s.Get(f.c_str()), t) << f;
        for (auto& d : folders)
            ASSERT_TRUE(s.fs->Exists(d.c_str())) << d;
    }
}

}  // namespace
