/*
 * Tests mounting file systems from a section of an INI file, where each key is a mount prefix and
 * each value a keyword with an argument. The fixture puts a compressed pack and two kinds of pool
 * file on a sandboxed drive C:. A test then writes a Tool.ini, loads it, mounts it through the
 * Mount helper and reads files back through the global file layer. The mount table is shared
 * state, so several tests note its prefixes first and compare them again after FSUnmountIni. The
 * keyword parser and the joining of paths are checked directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "srclib/data/hashini.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/filepool.h"
#include "srclib/files/hpfs.h"
#include "srclib/files/lzssfile.h"
#include "srclib/files/mount.h"
#include "srclib/files/winfile.h"
#include "support/filelayer.h"
#include "support/sandbox.h"


namespace {

const std::string kPackData = std::string(TEST_DATA_DIR) + "/pack";

// Reads in binary mode, so line ends are not translated. A file that cannot be opened gives an
// empty string, not an error.
std::string HostText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A match ignores case and skips blanks, the keyword, more blanks, at most one comma and blanks
// again: "  PACK ,  x.pak" leaves "x.pak", but "Pack,, x" leaves ", x". The keyword need not end
// at a word boundary, so "Packed, x" matches and leaves "ed, x". Without a match the rest is the
// whole value, leading blanks included.
TEST(MountKeywords, KeywordsCommasAndBlanks)
{
    struct Case {
        const char* value;
        const char* keyword;
        BOOL match;
        const char* rest;
    };
    const Case cases[] = {
        {"pack,x.pak", "Pack", TRUE, "x.pak"},
        {"  PACK ,  x.pak", "Pack", TRUE, "x.pak"},
        {"Pack x.pak", "Pack", TRUE, "x.pak"},
        {"\tPack\t,\tx.pak  ", "Pack", TRUE, "x.pak  "},
        {"Packed, x", "Pack", TRUE, "ed, x"},
        {"Pack,, x", "Pack", TRUE, ", x"},
        {"Pac", "Pack", FALSE, "Pac"},
        {"", "Trans", FALSE, ""},
        {"HPFS", "HPFS", TRUE, ""},
        {" xPack", "Pack", FALSE, " xPack"},
    };
    for (const Case& c : cases) {
        const char* rest = nullptr;
        EXPECT_EQ(MatchKeyword(c.value, c.keyword, &rest), c.match) << c.value;
        EXPECT_STREQ(rest, c.rest) << c.value;
    }
    const char* p = " \t x";
    SkipBlanks(&p);
    EXPECT_STREQ(p, "x");
    p = "  ";
    SkipBlanks(&p);
    EXPECT_STREQ(p, "");
}

// The file layer of a program, on the test's own drive C:.
class MountIni : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        // The base class must set up first: the lines below already use the sandbox and paths on
        // C:.
        FileLayerTest::SetUp();
        sb.Put("cd/game.lzs", HostText(kPackData + "/game.lzs"));
        sb.Put("data/other.bin", "neither kind of pool");
        MakeTree(true, "C:\\data\\fs.hpfs");
        MakeTree(false, "C:\\data\\fs.pool");
    }

    // A pool file holding docs/readme.txt and top.txt.
    static void MakeTree(bool bHpfs, const char* pPath)
    {
        // Both kinds of pool sit behind one base class, so the tree is built by the same code.
        // Each ASSERT here returns from MakeTree only, not from SetUp or the test.
        CHandlePool* pool;
        if (bHpfs) {
            auto* p = new CBFHP(nullptr, FALSE);
            ASSERT_EQ(p->CreatePath(pPath, 256, 0xFFFFFFFF), ERR_NOERR);
            pool = p;
        } else {
            auto* p = new CFileHandlePool;
            ASSERT_EQ(p->CreatePath(pPath, nullptr, nullptr, 16, 0), ERR_NOERR);
            pool = new CCacheHandlePool(p);
        }
        CHPFS fs(pool);
        ASSERT_EQ(fs.MakeDir("", "docs"), ERR_NOERR);
        for (const char* name : {"docs\\readme.txt", "top.txt"}) {
            ERR err;
            // The smart pointer closes each file at the end of its round, before the file system
            // it belongs to goes away.
            std::unique_ptr<CFile> f(fs.Open(name, FM_WRITE | FM_CREATE, &err));
            ASSERT_NE(f, nullptr);
            // The text names the kind of pool and the path, so a later read shows which of the two
            // pools answered.
            const std::string text = std::string(bHpfs ? "hpfs " : "pool ") + name;
            ASSERT_EQ(f->Write(text.data(), static_cast<u32>(text.size()), nullptr), ERR_NOERR);
        }
    }

    // A failed open comes back as the error text in angle brackets, so a comparison that fails
    // shows the reason, and a leading "<" marks a file that could not be opened.
    static std::string ReadAll(const char* pPath)
    {
        ERR err = ERR_NOERR;
        std::unique_ptr<CFile> f(g_pfnFileOpen(pPath, FM_READ | FM_SHAREREAD, &err));
        if (!f)
            return std::string("<") + ErrText(err) + ">";
        std::string s(f->GetSize(), '\0');
        u32 got = 0;
        f->Read(s.data(), static_cast<u32>(s.size()), &got);
        return s.substr(0, got);
    }

    static std::vector<std::string> List(const char* pFolder)
    {
        std::vector<std::string> out;
        TFileFind find{};
        // The loop ends on the first error, which is also how the end of the folder is reported.
        // The search is closed even when FindFirst found nothing.
        for (ERR err = g_pfnFindFirst(&find, pFolder); err == ERR_NOERR; err = g_pfnFindNext(&find))
            out.push_back(find.pName);
        g_pfnFindClose(&find);
        return out;
    }

    static std::vector<std::string> Prefixes()
    {
        std::vector<std::string> out;
        for (u16 i = 0; i < g_wCount; ++i)
            out.push_back(g_pFS[i].pPrefix);
        return out;
    }

    ERR Mount(CHashIni& ini, const char* base = nullptr)
    {
        // The hook has to be in place while the section is mounted, because the pack lies inside a
        // compressed file. It is removed straight after, yet later reads through the mounts must
        // still work.
        LzssHookInstall();
        ERR err = FSMountIni(&ini, "FS", base);
        LzssHookRemove();
        return err;
    }
};

TEST_F(MountIni, ToolIniMountsPacksPoolsAndTranslatedFolders)
{
    sb.Put("Tool.ini",
           "[FS]\n"
           "/CD/=Pack, C:\\cd\\game.lzs\n"
           "/HDD/=HPFS, C:\\data\\fs.hpfs\n"
           "/POOL/=hpfs,C:\\data\\fs.pool\n"
           "/ANIM/=Trans, /cd/anim\\\n"
           "/OTHER/=HPFS, C:\\data\\other.bin\n"
           "/X/=Something else\n");
    CHashIni ini(7, 31);
    ASSERT_EQ(ini.Load("C:\\Tool.ini"), ERR_NOERR);
    const std::vector<std::string> before = Prefixes();
    // Four of the six entries mount. The keyword HPFS serves both kinds of pool file, told apart
    // by their content; other.bin is neither, and the value of /X/ starts with no known keyword,
    // yet neither counts as an error.
    ASSERT_EQ(Mount(ini), ERR_NOERR) << "a pool file of another kind is skipped silently";

    EXPECT_EQ(List("/CD/"), (std::vector<std::string>{"A.BMP", "ANIMALS.TXT", "ANIM", "B.WAV", "README.TXT", "SND"}))
        << "the pack inside the compressed file";
    EXPECT_EQ(List("/anim/"), (std::vector<std::string>{"INTRO.ANI", "X.ANI", "Y.ANI"}));
    // /ANIM/ is only another name for a folder inside the /CD/ mount, so both paths must give the
    // same bytes, which are then compared with the unpacked file on the host.
    EXPECT_EQ(ReadAll("/ANIM/x.ani"), ReadAll("/CD/anim/x.ani"));
    EXPECT_EQ(ReadAll("/ANIM/x.ani"), HostText(kPackData + "/files/anim/x.ani"));
    EXPECT_EQ(ReadAll("/HDD/docs/README.TXT"), "hpfs docs\\readme.txt");
    EXPECT_EQ(ReadAll("/pool/top.txt"), "pool top.txt");
    EXPECT_EQ(List("/HDD/"), (std::vector<std::string>{"docs", "top.txt"}));
    EXPECT_EQ(Prefixes().size(), before.size() + 4);

    // NOTFOUND does not mean that the work stopped: the next check shows that the four real mounts
    // are gone.
    EXPECT_EQ(FSUnmountIni(&ini, "FS"), NOTFOUND) << "/OTHER/ and /X/ were never mounted";
    EXPECT_EQ(Prefixes(), before);
    EXPECT_EQ(ReadAll("/HDD/top.txt").substr(0, 1), "<");
}

// An installation names its folders relative to its program's folder: with
// that folder as the base, relative arguments count from it, and the others
// (a drive, a mount name) stay as they are.
TEST_F(MountIni, RelativeArgumentsCountFromTheBaseFolder)
{
    sb.Put("Tool.ini",
           "[FS]\n"
           "/CD/=Pack, cd\\game.lzs\n"
           "/HDD/=HPFS, data/fs.hpfs\n"
           "/ANIM/=Trans, /cd/anim\\\n"
           "/DATA/=Trans, data\\\n"
           "/POOL/=HPFS, C:\\data\\fs.pool\n");
    CHashIni ini(7, 31);
    ASSERT_EQ(ini.Load("C:\\Tool.ini"), ERR_NOERR);
    const std::vector<std::string> before = Prefixes();
    // The pack and the first pool have relative arguments and are found only if the base is put
    // before them. The argument of /ANIM/ starts with a slash and that of /POOL/ with a drive, so
    // both stay as written.
    ASSERT_EQ(Mount(ini, "C:\\"), ERR_NOERR);
    EXPECT_EQ(ReadAll("/ANIM/x.ani"), HostText(kPackData + "/files/anim/x.ani"));
    EXPECT_EQ(ReadAll("/HDD/top.txt"), "hpfs top.txt");
    EXPECT_EQ(ReadAll("/POOL/top.txt"), "pool top.txt");
    EXPECT_EQ(ReadAll("/DATA/other.bin"), "neither kind of pool");
    EXPECT_EQ(FSUnmountIni(&ini, "FS"), ERR_NOERR);
    EXPECT_EQ(Prefixes(), before);

    // The base is joined only to an argument with neither a drive nor a leading slash or
    // backslash: "out\" becomes "Z:\game\out\", while "D:CD" stays as it is. An empty argument
    // gives the base itself, and a null or empty base changes nothing.
    const struct {
        const char* base;
        const char* arg;
        const char* path;
    } paths[] = {
        {"Z:\\game\\", "out\\", "Z:\\game\\out\\"},
        {"Z:\\game\\", "", "Z:\\game\\"},
        {"Z:\\game\\", "D:\\CD\\", "D:\\CD\\"},
        {"Z:\\game\\", "D:CD", "D:CD"},
        {"Z:\\game\\", "/CD/ART/", "/CD/ART/"},
        {"Z:\\game\\", "\\root\\", "\\root\\"},
        {nullptr, "out\\", "out\\"},
        {"", "out\\", "out\\"},
    };
    for (const auto& p : paths)
        EXPECT_EQ(FSMountPath(p.base, p.arg), p.path) << p.arg;
}

TEST_F(MountIni, AFailedEntryIsReportedAndTheRestStillMount)
{
    sb.Put("Tool.ini",
           "[FS]\n"
           "/GONE/=Pack, C:\\cd\\missing.pak\n"
           "/BROKEN/=HPFS, C:\\cd\\missing.hpfs\n"
           "/HDD/=HPFS, C:\\data\\fs.hpfs\n"
           "=HPFS, C:\\data\\fs.pool\n");
    CHashIni ini(7, 31);
    ASSERT_EQ(ini.Load("C:\\Tool.ini"), ERR_NOERR);
    const std::vector<std::string> before = Prefixes();
    // The two failing entries stand before the good one, so /HDD/ mounts only if an error does not
    // end the loop. The error is kept and returned once the section is done.
    const ERR err = Mount(ini);
    EXPECT_NE(err, ERR_NOERR);
    EXPECT_NE(err, ERR_UNKNOWN) << "the last error met is the pool file's open";
    EXPECT_EQ(ReadAll("/HDD/top.txt"), "hpfs top.txt");
    EXPECT_EQ(Prefixes().size(), before.size() + 1) << "an entry without a name is skipped";
    // /GONE/ and /BROKEN/ never made it into the table, hence NOTFOUND, but /HDD/ is still
    // removed.
    EXPECT_EQ(FSUnmountIni(&ini, "FS"), NOTFOUND);
    EXPECT_EQ(Prefixes(), before);

    EXPECT_EQ(FSMountIni(nullptr, "FS"), BADPARAMS);
    EXPECT_EQ(FSMountIni(&ini, nullptr), BADPARAMS);
    // A section that does not exist counts as one with nothing to mount, unlike the null arguments
    // above.
    EXPECT_EQ(FSMountIni(&ini, "NoSuchSection"), ERR_NOERR);
    EXPECT_EQ(FSUnmountIni(&ini, "NoSuchSection"), ERR_NOERR);
}

TEST_F(MountIni, DamagedPoolFilesGiveThePoolsErrors)
{
    // The signature is right and the remaining bytes are zero. Such a file is recognised as a pool
    // and then refused with an error, unlike other.bin, which is passed over silently. The zeros
    // are added as a counted string because a plain literal would end at the first of them.
    sb.Put("data/bad.hpfs", std::string("HPFS") + std::string(28, '\0'));
    sb.Put("data/bad.pool", std::string("POOL") + std::string(32, '\0'));
    struct Case {
        const char* file;
        ERR err;
    };
    for (const Case& c : {Case{"C:\\data\\bad.hpfs", INVALIDFORMAT}, Case{"C:\\data\\bad.pool", INVALIDFORMAT}}) {
        sb.Put("Tool.ini", std::string("[FS]\n/BAD/=HPFS, ") + c.file + "\n");
        CHashIni ini(7, 31);
        ASSERT_EQ(ini.Load("C:\\Tool.ini"), ERR_NOERR);
        const u16 count = g_wCount;
        EXPECT_EQ(Mount(ini), c.err) << c.file;
        // A failed mount must leave no entry behind in the table.
        EXPECT_EQ(g_wCount, count) << c.file;
    }
}

}  // namespace
