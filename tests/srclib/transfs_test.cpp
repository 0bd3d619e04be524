/*
 * Checks a file service that puts a fixed prefix in front of each path and hands the call to
 * another service. Two recording services stand in for real ones, one mounted under the empty
 * prefix and one under "/CD/", and each notes the last call that reached it as a line of text. A
 * test makes a call, either on a CTransFS directly or through the FS functions and a TransMount,
 * and then reads that text to see which service was asked and with what path. Since the text
 * outlives the call, it is cleared wherever a stale value could pass for a result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "srclib/files/transfs.h"

namespace {

// A file system that answers every call and remembers what reached it.
class CEchoFS : public CFileService {
public:
    // Fails with a definite error, so a test can tell that the target's own answer came back
    // through the translation.
    CFile* Open(const char* pPath, u16, ERR* pErr) override
    {
        last = std::string("open ") + pPath;
        if (pErr)
            *pErr = FILENOTFOUND;
        return nullptr;
    }
    BOOL Exists(const char* pPath) override
    {
        last = std::string("exists ") + pPath;
        return TRUE;
    }
    ERR Delete(const char* pPath) override
    {
        last = std::string("delete ") + pPath;
        return ERR_NOERR;
    }
    ERR Rename(const char* pOld, const char* pNew) override
    {
        last = std::string("rename ") + pOld + " " + pNew;
        return ERR_NOERR;
    }
    ERR MakeDir(const char* pPath, const char* pDirName) override
    {
        last = std::string("mkdir ") + pPath + " " + pDirName;
        return ERR_NOERR;
    }
    ERR RemoveDir(const char* pPath, const char* pDirName) override
    {
        last = std::string("rmdir ") + pPath + " " + pDirName;
        return ERR_NOERR;
    }
    // Writes itself into the record, which lets a test see which service an enumeration is bound
    // to.
    ERR FindFirst(TFileFind* pFind, const char* pPath) override
    {
        last = std::string("find ") + pPath;
        pFind->pService = this;
        pFind->pName = "first";
        return ERR_NOERR;
    }
    ERR FindNext(TFileFind*) override
    {
        last = "next";
        return NOMOREFILES;
    }
    ERR FindClose(TFileFind*) override
    {
        last = "close";
        return ERR_NOERR;
    }
    ERR GetInfo(const char* pPath, u32, void*) override
    {
        last = std::string("info ") + pPath;
        return ERR_NOERR;
    }
    // Nonzero on purpose: CTransFS answers 0 by itself, so a forwarded call would show.
    u32 GetFileOffset(const char* pPath, ERR* pErr) override
    {
        last = std::string("offset ") + pPath;
        if (pErr)
            *pErr = ERR_NOERR;
        return 1234;
    }
    // Holds only the latest call; each method overwrites it.
    std::string last;
};

// The empty mount takes the paths that "/CD/" does not match, so a path with no mount of its own
// still arrives at win.
class TransFS : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSInit(8);
        ASSERT_EQ(FSMount("", win, 0), ERR_NOERR);
        ASSERT_EQ(FSMount("/CD/", cd, 0), ERR_NOERR);
    }
    void TearDown() override { FSDone(); }
    CEchoFS* win = new CEchoFS;
    CEchoFS* cd = new CEchoFS;
};

TEST_F(TransFS, PathsReachTheTargetWithThePrefixInFront)
{
    // Built straight on win without a mount, so these paths do not pass through the FS lookup
    // first. The prefix is joined as it is, with no separator added. Rename gets it on both paths,
    // while MakeDir and RemoveDir get it on the path but not on the separate directory name.
    CTransFS t("D:\\GAME\\", win);
    TFileFind find{};
    ERR err = ERR_NOERR;
    struct Case {
        std::function<void()> call;
        const char* seen;
    } cases[] = {
        {[&] { t.Open("anim/x.ani", FM_READ, &err); }, "open D:\\GAME\\anim/x.ani"},
        {[&] { t.Exists("a.txt"); }, "exists D:\\GAME\\a.txt"},
        {[&] { t.Delete("a.txt"); }, "delete D:\\GAME\\a.txt"},
        {[&] { t.Rename("a", "sub\\b"); }, "rename D:\\GAME\\a D:\\GAME\\sub\\b"},
        {[&] { t.MakeDir("saves\\", "new"); }, "mkdir D:\\GAME\\saves\\ new"},
        {[&] { t.RemoveDir("saves\\", "old"); }, "rmdir D:\\GAME\\saves\\ old"},
        {[&] { t.FindFirst(&find, "maps"); }, "find D:\\GAME\\maps"},
        {[&] { t.FindNext(&find); }, "next"},
        {[&] { t.FindClose(&find); }, "close"},
        {[&] { t.GetInfo("x", FSINFO_FULLPATH, nullptr); }, "info D:\\GAME\\x"},
    };
    for (auto& c : cases) {
        // Without this, a case that forwarded nothing could pass on the text of the case before
        // it.
        win->last.clear();
        c.call();
        EXPECT_EQ(win->last, c.seen);
    }
    EXPECT_EQ(err, FILENOTFOUND);  // the target's answer is the answer
}

TEST_F(TransFS, EnumerationRecordsBelongToTheTarget)
{
    ASSERT_EQ(TransMount("/ART/", "/CD/ART/"), ERR_NOERR);
    TFileFind find{};
    ASSERT_EQ(FSFindFirst(&find, "/ART/sprites"), ERR_NOERR);
    EXPECT_EQ(cd->last, "find ART/sprites");
    // The record names cd and not the translating service, so the next step goes to cd with no
    // path to translate.
    EXPECT_EQ(find.pService, cd);
    EXPECT_EQ(FSFindNext(&find), NOMOREFILES);
    EXPECT_EQ(cd->last, "next");
}

TEST_F(TransFS, MountResolvesThePathOnce)
{
    // The lower-case "/cd/" still finds the "/CD/" mount, and "/hdd/" below finds "/HDD/": mount
    // names match without regard to case.
    ASSERT_EQ(TransMount("/ART/", "/cd/ART/"), ERR_NOERR);
    // No named mount matches, so the empty one takes it and the whole host path becomes the
    // prefix.
    ASSERT_EQ(TransMount("/HDD/", "C:\\Games\\Product\\"), ERR_NOERR);
    ERR err = ERR_NOERR;
    EXPECT_EQ(FSOpen("/ART/x.bmp", FM_READ, &err), nullptr);
    EXPECT_EQ(cd->last, "open ART/x.bmp");
    EXPECT_TRUE(FSFileExists("/hdd/save\\1.qsv"));
    EXPECT_EQ(win->last, "exists C:\\Games\\Product\\save\\1.qsv");

    const char* path = "/ART/";
    u16 maxLen = 0xFFFF, index = 0;
    CFileService* s = FSFindService(&path, &maxLen, &index);
    CTransFS* t = KindCast<CTransFS>(s);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_pTarget, cd);
    // The file offset is not asked of the target.
    ERR offErr = FILENOTFOUND;
    EXPECT_EQ(t->GetFileOffset("x.bmp", &offErr), 0u);
    // Starts as an error above, so this shows that success was really written.
    EXPECT_EQ(offErr, ERR_NOERR);
    EXPECT_EQ(cd->last, "open ART/x.bmp");
}

TEST_F(TransFS, AnEmptyPrefixPassesPathsUnchanged)
{
    // A null prefix counts as an empty one, and GetPrefix then yields an empty string, not null.
    CTransFS t(nullptr, cd);
    EXPECT_TRUE(t.Exists("Same\\Path.txt"));
    EXPECT_EQ(cd->last, "exists Same\\Path.txt");
    char buf[TRANS_PREFIX_MAX];
    ASSERT_NE(t.GetPrefix(buf), nullptr);
    EXPECT_STREQ(buf, "");
}

TEST_F(TransFS, PathsThatDoNotFitAreRefused)
{
    std::string prefix(200, 'p');
    CTransFS t(prefix.c_str(), win);
    ASSERT_TRUE(t.IsValid());
    // Prefix, path and terminator fill the buffer exactly: 200 characters, then TRANS_PATH_MAX -
    // 201, then the zero. One more character must fail.
    std::string fits(TRANS_PATH_MAX - 1 - prefix.size(), 'f');
    std::string tooLong = fits + "x";
    char buf[TRANS_PATH_MAX];
    ASSERT_NE(t.MakePath(buf, fits.c_str()), nullptr);
    EXPECT_EQ(std::string(buf), prefix + fits);
    EXPECT_EQ(t.MakePath(buf, tooLong.c_str()), nullptr);
    // A refusal empties the buffer, so no partial path is left in it.
    EXPECT_STREQ(buf, "");
    char small[8];
    EXPECT_EQ(t.MakePath(small, "a", sizeof small), nullptr);

    win->last.clear();
    ERR err = ERR_NOERR;
    TFileFind find{};
    EXPECT_EQ(t.Open(tooLong.c_str(), FM_READ, &err), nullptr);
    EXPECT_EQ(err, BUFFERTOOSMALL);
    // The recording service says TRUE to any path, so FALSE can only come from the translation.
    EXPECT_FALSE(t.Exists(tooLong.c_str()));
    EXPECT_EQ(t.Delete(tooLong.c_str()), BUFFERTOOSMALL);
    // One path that does not fit refuses the whole rename, even though the other would fit.
    EXPECT_EQ(t.Rename("a", tooLong.c_str()), BUFFERTOOSMALL);
    EXPECT_EQ(t.MakeDir(tooLong.c_str(), "d"), BUFFERTOOSMALL);
    EXPECT_EQ(t.FindFirst(&find, tooLong.c_str()), BUFFERTOOSMALL);
    EXPECT_EQ(win->last, "");  // nothing cut short reached the target
}

TEST_F(TransFS, PrefixesThatDoNotFitAreRefused)
{
    std::string longest(TRANS_PREFIX_MAX - 1, 'q');
    std::string tooLong(TRANS_PREFIX_MAX, 'q');
    CTransFS ok(longest.c_str(), win);
    EXPECT_TRUE(ok.IsValid());
    char small[16];
    EXPECT_EQ(ok.GetPrefix(small, sizeof small), nullptr);

    // Never the target's root in place of a prefix that did not fit.
    CTransFS bad(tooLong.c_str(), win);
    // A constructor cannot return an error, so IsValid reports it; until a fitting prefix is set,
    // calls are refused.
    EXPECT_FALSE(bad.IsValid());
    win->last.clear();
    EXPECT_FALSE(bad.Exists("a"));
    EXPECT_EQ(bad.Delete("a"), BUFFERTOOSMALL);
    EXPECT_EQ(win->last, "");

    EXPECT_EQ(ok.SetPrefix(tooLong.c_str()), BUFFERTOOSMALL);
    char buf[TRANS_PREFIX_MAX];
    EXPECT_EQ(std::string(ok.GetPrefix(buf)), longest);  // unchanged
    EXPECT_EQ(bad.SetPrefix("sub/"), ERR_NOERR);
    EXPECT_TRUE(bad.Exists("a"));
    EXPECT_EQ(win->last, "exists sub/a");

    // The "/CD/" part finds its mount, but the rest is one character too long for a prefix.
    std::string path = "/CD/" + tooLong;
    EXPECT_EQ(TransMount("/LONG/", path.c_str()), BUFFERTOOSMALL);
    const char* probe = "/LONG/x";
    u16 maxLen = 0xFFFF, index = 0;
    EXPECT_EQ(FSFindService(&probe, &maxLen, &index), win);  // nothing mounted
}

TEST_F(TransFS, DotsNeverClimbAboveThePrefix)
{
    ASSERT_EQ(TransMount("/SAVE/", "C:\\Games\\Product\\Saves\\"), ERR_NOERR);
    CTransFS direct("C:\\Games\\Product\\Saves\\", win);
    // A ".." with nothing left to remove is dropped. In "a\..\..\..\b.sav" the first one removes
    // "a", the other two have no effect, and "b.sav" remains. Once dots are applied the separators
    // become backslashes, and a leading one is kept, hence the double backslash. Three dots are an
    // ordinary name.
    struct Case {
        const char* path;  // below the mount
        const char* seen;  // what the host's file system is asked
    } cases[] = {
        {"..\\..\\secret.ini", "C:\\Games\\Product\\Saves\\secret.ini"},
        {"a\\..\\..\\..\\b.sav", "C:\\Games\\Product\\Saves\\b.sav"},
        {"/../x/./y/", "C:\\Games\\Product\\Saves\\\\x\\y\\"},
        {"..", "C:\\Games\\Product\\Saves\\"},
        {"one/two.sav", "C:\\Games\\Product\\Saves\\one/two.sav"},  // nothing to apply: as given
        {"...\\x", "C:\\Games\\Product\\Saves\\...\\x"},
    };
    for (const Case& c : cases) {
        win->last.clear();
        FSFileExists((std::string("/SAVE/") + c.path).c_str());
        EXPECT_EQ(win->last, std::string("exists ") + c.seen) << "through the file API: " << c.path;
        win->last.clear();
        direct.Exists(c.path);
        EXPECT_EQ(win->last, std::string("exists ") + c.seen) << "called directly: " << c.path;
    }
    // Below any other prefix too, before the file system sees the path.
    cd->last.clear();
    // The path stays with cd as "x"; it does not climb out of the mount and end up at win.
    FSDelete("/CD/..\\..\\x");
    EXPECT_EQ(cd->last, "delete x");
    FSRename("/CD/a/../../b", "/CD/./c");
    EXPECT_EQ(cd->last, "rename b c");
}

TEST_F(TransFS, TheMountKeepsItsOwnCopyOfTheName)
{
    char name[] = "/ART/";
    ASSERT_EQ(TransMount(name, "/CD/ART/"), ERR_NOERR);
    // Same length, so the caller's buffer now spells another mount name; the lookup below must
    // still find "/ART/".
    std::strcpy(name, "/XYZ/");
    ERR err = ERR_NOERR;
    FSOpen("/ART/x.bmp", FM_READ, &err);
    EXPECT_EQ(cd->last, "open ART/x.bmp");
    EXPECT_EQ(TransMount(nullptr, "/CD/"), BADPARAMS);
}

// Does without the fixture, because its empty mount would accept any path and NOTFOUND could not
// occur.
TEST(TransMountAlone, NothingTakesThePath)
{
    FSInit(4);
    EXPECT_EQ(TransMount("/X/", "/nowhere/"), NOTFOUND);
    EXPECT_EQ(g_wCount, 0u);
    FSDone();
}

}  // namespace
