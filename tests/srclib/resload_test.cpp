/*
 * Checks how resource locators are split, how the default loader turns them into files, and how a
 * reference-counting cache behaves in front of another loader. The loader tests go through real
 * files on a sandboxed C: drive. Most cache tests put the cache before a fake chain whose count of
 * made objects and list of freed ones show whether a call was answered from the cache or passed
 * on. A resource is locked by a load, released by an unload, and charged to the cache's memory
 * while it lies unlocked. The last test joins both halves through the global cache pointer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fonttest.h"
#include "srclib/data/hashini.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/fontaa.h"
#include "srclib/gfx/fontsfnt.h"
#include "srclib/gfx/resload.h"
#include "support/sandbox.h"

namespace {

std::string Piece(const TRLPiece& p) { return p.pText ? std::string(p.pText, p.dwLength) : "<none>"; }

}  // namespace

TEST(ParseLocator, PiecesOfLocators)
{
    // The directory is split off only when the path starts with a slash, so "dir/sub/x.bmp" stays
    // whole in the name. A drive letter reads as a scheme, and backslashes do not separate:
    // "C:\Games\x.bmp" gives scheme "C" and name "\Games\x.bmp". A slash after '#' belongs to the
    // part.
    struct {
        const char* loc;
        const char *scheme, *host, *dir, *name, *part;
    } cases[] = {
        {"file:/dir/sub/x.bmp#2", "file", "<none>", "/dir/sub/", "x.bmp", "2"},
        {"file://server/dir/sub/x.bmp#2", "file", "server", "/dir/sub/", "x.bmp", "2"},
        {"/abs/x.bmp", "<none>", "<none>", "/abs/", "x.bmp", "<none>"},
        {"dir/sub/x.bmp", "<none>", "<none>", "<none>", "dir/sub/x.bmp", "<none>"},
        {"x.bmp#3", "<none>", "<none>", "<none>", "x.bmp", "3"},
        {":x", "", "<none>", "<none>", "x", "<none>"},
        {"C:\\Games\\x.bmp", "C", "<none>", "<none>", "\\Games\\x.bmp", "<none>"},
        {"http://h#p", "http", "h", "<none>", "", "p"},
        {"file:/a/b#c/d", "file", "<none>", "/a/", "b", "c/d"},
        {"//host/x", "<none>", "host", "/", "x", "<none>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.loc);
        TRLLocator l = CRL::ParseLocator(c.loc);
        EXPECT_EQ(Piece(l.scheme), c.scheme);
        EXPECT_EQ(Piece(l.host), c.host);
        EXPECT_EQ(Piece(l.dir), c.dir);
        EXPECT_EQ(Piece(l.name), c.name);
        EXPECT_EQ(Piece(l.part), c.part);
    }
    // A null locator is accepted and gives pieces with null text.
    TRLLocator none = CRL::ParseLocator(nullptr);
    EXPECT_EQ(none.name.pText, nullptr);
    EXPECT_EQ(none.scheme.pText, nullptr);
}

TEST(ResourceLoader, BaseLoaderAndChainEnd)
{
    CRL base;
    void* r = nullptr;
    EXPECT_EQ(base.Load(RT_BITMAP, "x", &r, -1), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(base.Save(RT_BITMAP, "x", &r, -1), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(base.Unload(RT_BITMAP, &r), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(base.Forward(), 0u);
    CDefRL def;
    CRLCache cache(&def, 10, 1000, nullptr);
    EXPECT_EQ(cache.Forward(), 0u);
    EXPECT_NE(cache.IsKindOf(CRLCache::s_ClassId), nullptr);
    EXPECT_EQ(def.IsKindOf(CRLCache::s_ClassId), nullptr);
    // Types nobody makes: passed on, and the end of the chain answers.
    EXPECT_EQ(def.Load(0x16000014, "x", &r, -1), ERR_NOERR);
    // Success with a null pointer: for a type that no loader makes, a caller has to look at the
    // pointer as well as the error code.
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(def.Load(RT_BITMAP, "x", nullptr, -1), BADPARAMS);
    // Any non-null pointer will do here. It is a stack object, so the unload must refuse the
    // unknown type without freeing it. A null pointer of a known type, just below, is accepted as
    // nothing to do.
    r = &def;
    EXPECT_EQ(def.Unload(0x16000014, &r), BADPARAMS);
    r = nullptr;
    EXPECT_EQ(def.Unload(RT_BITMAP, &r), ERR_NOERR);
}

// ---- the default loader on files

namespace {

// Gives each test a fresh sandbox as drive C: and a default loader on it. The sandbox is a member,
// so it is there before SetUp and outlasts TearDown, which closes the file layers in the reverse
// order of their opening.
class DefLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSInit(8);
        ASSERT_EQ(WinFSInit(), ERR_NOERR);
    }
    void TearDown() override
    {
        WinFSDone();
        FSDone();
    }
    // Makes the parent folders on the host side, then saves through the C: path, so the bitmap
    // takes the same route as the loads under test. A failed ASSERT leaves only this helper; the
    // calling test runs on.
    void PutBitmap(const std::string& rel, i16 w, i16 h)
    {
        CBitmap b;
        ASSERT_EQ(b.Create(w, h, PF_24, nullptr, BL_BACKWARD), ERR_NOERR);
        std::filesystem::create_directories(std::filesystem::path(drives.Host(rel)).parent_path());
        ASSERT_EQ(BMPSave(("C:\\" + rel).c_str(), &b, BL_BACKWARD), ERR_NOERR);
    }
    // A bitmap font file: the header and a BMP of its glyph bitmap.
    void PutFont(const std::string& rel)
    {
        // The one glyph, 'A', is three columns wide; the font tests later look for this width.
        fonttest::GlyphFont g = fonttest::MakeGlyphFont({{'A', {"...", ".1.", ".1."}}}, 3, 0);
        CBMPFont f;
        ASSERT_EQ(f.SetData(g.bitmap, &g.header), ERR_NOERR);
        ERR err = ERR_NOERR;
        CFile* file = g_pfnFileOpen(("C:\\" + rel).c_str(), FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(f.Write(file), ERR_NOERR);
        delete file;
    }
    testsupport::SandboxDrives drives;
    CDefRL def;
};

}  // namespace

TEST_F(DefLoader, BitmapsAndImagesWithParameters)
{
    PutBitmap("pic.bmp", 5, 3);
    void* r = nullptr;
    ASSERT_EQ(def.Load(RT_BITMAP, "C:\\pic.bmp", &r, -1), ERR_NOERR);
    EXPECT_EQ(static_cast<CBitmap*>(r)->GetWidth(), 5);
    EXPECT_EQ(def.Unload(RT_BITMAP, &r), ERR_NOERR);
    EXPECT_EQ(r, nullptr);
    ASSERT_EQ(def.Load(RT_IMAGE, "C:\\pic.bmp,3,2", &r, -1), ERR_NOERR);
    // The height is still the file's own 3: the numbers after the commas are cut from the file
    // name and do not change it.
    EXPECT_EQ(static_cast<CBitmap*>(r)->GetHeight(), 3);
    EXPECT_EQ(def.Unload(RT_IMAGE, &r), BADPARAMS);  // images go back as bitmaps
    EXPECT_EQ(def.Unload(RT_BITMAP, &r), ERR_NOERR);
    r = nullptr;
    EXPECT_EQ(def.Load(RT_BITMAP, "C:\\missing.bmp", &r, -1), FILENOTFOUND);
    EXPECT_EQ(r, nullptr);
    // A file name that does not fit the loader's 255 characters is refused, not cut.
    std::string longName = "C:\\" + std::string(260, 'p') + ".bmp,1";
    // The path before the comma has 3 + 260 + 4 = 267 characters, which is past the 255.
    EXPECT_EQ(def.Load(RT_IMAGE, longName.c_str(), &r, -1), BUFFERTOOSMALL);
}

TEST_F(DefLoader, InisAreMadeEvenFromMissingFiles)
{
    drives.Put("game.ini", "[Main]\r\nA=1\r\n");
    void* r = nullptr;
    ASSERT_EQ(def.Load(RT_INI, "C:\\game.ini", &r, -1), ERR_NOERR);
    auto* ini = static_cast<CHashIni*>(r);
    EXPECT_NE(ini->FindEntry("Main", "A"), nullptr);
    EXPECT_EQ(def.Unload(RT_INI, &r), ERR_NOERR);
    // A missing INI is no error, unlike a missing bitmap or font: the load gives an object without
    // the section, and it has to be unloaded like one read from a file.
    ASSERT_EQ(def.Load(RT_INI, "C:\\none.ini", &r, -1), ERR_NOERR);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<CHashIni*>(r)->FindSection("Main"), nullptr);
    EXPECT_EQ(def.Unload(RT_INI, &r), ERR_NOERR);
}

TEST_F(DefLoader, FontKindsByFile)
{
    PutFont("plain.fnt");
    PutFont("lower.aaf");
    PutFont("upper.AAF");
    ASSERT_TRUE(ConvertFontToSFNT("C:\\plain.fnt", "C:\\runs.fnt"));
    // Both the name and the content decide the class. The ".aaf" ending counts in lower case only,
    // so "upper.AAF" loads as a plain bitmap font, while "plain.fnt" and "runs.fnt" share an
    // ending and differ by what is in them.
    struct {
        const char* loc;
        const char* kind;
    } cases[] = {
        {"C:\\plain.fnt", "CBMPFont"},
        {"C:\\lower.aaf", "CAAFont"},
        {"C:\\upper.AAF", "CBMPFont"},
        {"C:\\runs.fnt", "CSFont"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.loc);
        void* r = nullptr;
        ASSERT_EQ(def.Load(RT_FONT, c.loc, &r, -1), ERR_NOERR);
        auto* f = static_cast<CFont*>(r);
        // The anti-aliased font reports the bitmap font's record.
        std::string kind = dynamic_cast<CAAFont*>(f)   ? "CAAFont"
                           : dynamic_cast<CSFont*>(f)  ? "CSFont"
                           : dynamic_cast<CBMPFont*>(f) ? "CBMPFont"
                                                        : "?";
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(f->GetCharWidth('A'), 3);
        EXPECT_EQ(def.Unload(RT_FONT, &r), ERR_NOERR);
    }
    void* r = nullptr;
    EXPECT_EQ(def.Load(RT_FONT, "C:\\none.fnt", &r, -1), FILENOTFOUND);
    drives.Put("broken.fnt", "not a font");
    EXPECT_NE(def.Load(RT_FONT, "C:\\broken.fnt", &r, -1), ERR_NOERR);
    EXPECT_EQ(r, nullptr);
}

TEST_F(DefLoader, SavePathsComeFromTheLocator)
{
    CBitmap b;
    ASSERT_EQ(b.Create(4, 2, PF_24, nullptr, BL_BACKWARD), ERR_NOERR);
    std::filesystem::create_directories(drives.Host("dir/sub"));
    // The host and the '#' part do not reach the path: the first two locators end up as x.bmp and
    // y.bmp in the same folder as the third, which has neither.
    for (const char* loc : {"file:/dir/sub/x.bmp#2", "file://server/dir/sub/y.bmp#2", "/dir/sub/z.bmp"}) {
        SCOPED_TRACE(loc);
        ASSERT_EQ(def.Save(RT_BITMAP, loc, &b, -1), ERR_NOERR);
    }
    for (const char* name : {"x.bmp", "y.bmp", "z.bmp"})
        EXPECT_TRUE(std::filesystem::exists(drives.Host(std::string("dir/sub/") + name))) << name;
    // Another scheme keeps the whole locator as the path.
    ASSERT_EQ(def.Save(RT_BITMAP, "C:\\dir\\w.bmp#1", &b, -1), ERR_NOERR);
    // The "#1" is not part of the file's name here either.
    EXPECT_TRUE(std::filesystem::exists(drives.Host("dir/w.bmp")));
}

TEST_F(DefLoader, AFailedFontSaveIsReportedAndKeepsTheOldFile)
{
    PutFont("keep.fnt");
    std::string before = drives.Get(drives.Host("keep.fnt"));
    CBMPFont empty;  // no glyph bitmap: it cannot be written
    EXPECT_NE(def.Save(RT_FONT, "C:\\keep.fnt", &empty, -1), ERR_NOERR);
    EXPECT_EQ(drives.Get(drives.Host("keep.fnt")), before);
    // A font loaded and saved again must give the same bytes, so the copy is compared with the
    // bytes read at the start.
    void* r = nullptr;
    ASSERT_EQ(def.Load(RT_FONT, "C:\\keep.fnt", &r, -1), ERR_NOERR);
    ASSERT_EQ(def.Save(RT_FONT, "C:\\copy.fnt", r, -1), ERR_NOERR);
    EXPECT_EQ(drives.Get(drives.Host("copy.fnt")), before);
    def.Unload(RT_FONT, &r);
}

// ---- the cache

namespace {

// A chain that makes a new object for every load and counts what it frees.
struct FakeChain : CRL {
    // Remembers its locator, so that a free can be logged by name, and its serial number in the
    // order of making.
    struct Res {
        std::string loc;
        int n;
    };
    int made = 0;
    std::vector<std::string> freed;
    ERR Load(u32, const char* loc, void** r, i32) override
    {
        // Fails before the count or the caller's pointer is touched, so a failed load leaves no
        // trace in the chain.
        if (std::string(loc) == "missing")
            return FILENOTFOUND;
        *r = new Res{loc, ++made};
        return ERR_NOERR;
    }
    ERR Unload(u32, void** r) override
    {
        // Expects a live Res made with new. The locator is copied to the log before the delete,
        // and a null pointer is not handled.
        auto* res = static_cast<Res*>(*r);
        freed.push_back(res->loc);
        delete res;
        *r = nullptr;
        return ERR_NOERR;
    }
    ERR Save(u32, const char*, void*, i32) override { return ERR_NOERR; }
};

// Type 9 charged 400 bytes, type 8 flagged not to be shared, type 7 not
// cached, type 11 charged 1,000.
BOOL TestSize(u32 type, void*, u32* size, u16* flags)
{
    // The sizes are chosen against the test cache's limit of 1,000: two resources of type 9 fit
    // (800), a third does not (1,200), and one of type 11 reaches the limit alone. The default
    // case leaves size and flags unset, as its FALSE means they are not used.
    switch (type) {
    case 9: *size = 400, *flags = 0; return TRUE;
    case 8: *size = 10, *flags = RLF_NOSHARE; return TRUE;
    case 11: *size = 1000, *flags = 0; return TRUE;
    default: return FALSE;
    }
}

struct Cache {
    FakeChain chain;
    // Declared after the chain, so it is destroyed first: its destructor still frees unlocked
    // resources through the chain.
    CRLCache cache{&chain, 17, 1000, TestSize};
    void* Load(u32 type, const char* loc)
    {
        void* r = nullptr;
        EXPECT_EQ(cache.Load(type, loc, &r, -1), ERR_NOERR);
        return r;
    }
    // Gives the lock count, or 0xFFFF when there is no entry, so an entry with 0 locks can be told
    // from a missing one. Peeking adds no lock.
    u16 Locks(u32 type, const char* loc)
    {
        u16 n = 0xFFFF;
        return cache.Peek(type, loc, &n, nullptr) ? n : 0xFFFF;
    }
};

}  // namespace

TEST(RLCache, LocksAreCountedAndTheLastReleaseKeepsTheResource)
{
    Cache c;
    void* a = c.Load(9, "pics\\a.bmp");
    void* b = c.Load(9, "PICS\\A.BMP");  // the case of A-Z does not matter
    EXPECT_EQ(a, b);
    EXPECT_EQ(c.Locks(9, "pics\\a.bmp"), 2);
    EXPECT_EQ(c.cache.Unload(9, &a), ERR_NOERR);
    EXPECT_NE(a, nullptr);  // locks remain: the pointer stays
    // Memory counts unlocked resources only, so it stays 0 until the last lock is gone and falls
    // back to 0 when the entry is locked again.
    EXPECT_EQ(c.cache.GetMem(), 0u);
    EXPECT_EQ(c.cache.Unload(9, &b), ERR_NOERR);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c.cache.GetMem(), 400u);
    EXPECT_TRUE(c.chain.freed.empty());
    // Found again without the chain.
    void* again = c.Load(9, "pics\\a.bmp");
    EXPECT_EQ(c.chain.made, 1);
    EXPECT_EQ(c.cache.GetMem(), 0u);
    c.cache.Unload(9, &again);
    // Another type is another entry.
    void* other = c.Load(8, "pics\\a.bmp");
    EXPECT_EQ(c.chain.made, 2);
    c.cache.Unload(8, &other);
}

TEST(RLCache, TheLeastRecentlyReleasedGoFirst)
{
    Cache c;
    void* a = c.Load(9, "A");
    void* b = c.Load(9, "B");
    void* x = c.Load(9, "C");
    // A and B together are charged 800. C would make it 1,200, so A, released first, is freed and
    // 800 remain.
    c.cache.Unload(9, &a);
    c.cache.Unload(9, &b);
    EXPECT_TRUE(c.chain.freed.empty());
    c.cache.Unload(9, &x);  // A goes before C joins
    EXPECT_EQ(c.chain.freed, std::vector<std::string>{"A"});
    EXPECT_EQ(c.cache.GetMem(), 800u);
    EXPECT_EQ(c.Locks(9, "A"), 0xFFFF);
    // A lock takes B off the list; then C is the oldest.
    void* lockedB = c.Load(9, "B");
    // With B locked, the list holds C alone. D brings it to 800, and E would bring 1,200, so C
    // goes. D and E are left for the purge, which makes four freed.
    void* d = c.Load(9, "D");
    c.cache.Unload(9, &d);
    void* e = c.Load(9, "E");
    c.cache.Unload(9, &e);
    EXPECT_EQ(c.chain.freed, (std::vector<std::string>{"A", "C"}));
    // Purge(0) leaves only what is locked.
    EXPECT_EQ(c.cache.Purge(0), ERR_NOERR);
    EXPECT_EQ(c.cache.GetMem(), 0u);
    EXPECT_EQ(c.chain.freed.size(), 4u);
    EXPECT_EQ(c.Locks(9, "B"), 1);
    c.cache.Unload(9, &lockedB);
}

TEST(RLCache, UncachedAndOversizedResourcesGoBackToTheChain)
{
    Cache c;
    void* i1 = c.Load(7, "game.ini");
    void* i2 = c.Load(7, "game.ini");
    EXPECT_NE(i1, i2);  // never cached: every load makes a new one
    c.cache.Unload(7, &i1);
    c.cache.Unload(7, &i2);
    EXPECT_EQ(c.chain.freed.size(), 2u);
    EXPECT_EQ(i1, nullptr);

    void* big = c.Load(11, "big");
    c.cache.Unload(11, &big);  // as large as the limit: not kept
    EXPECT_EQ(c.chain.freed.size(), 3u);
    EXPECT_EQ(c.cache.GetMem(), 0u);
    EXPECT_EQ(c.Locks(11, "big"), 0xFFFF);

    void* r = nullptr;
    // A failed load passes on the chain's error and leaves no entry behind.
    EXPECT_EQ(c.cache.Load(9, "missing", &r, -1), FILENOTFOUND);
    EXPECT_EQ(c.Locks(9, "missing"), 0xFFFF);
}

TEST(RLCache, UnsharedResourcesGetANewObjectWhileLocked)
{
    Cache c;
    void* first = c.Load(8, "anim");
    void* second = c.Load(8, "anim");
    EXPECT_NE(first, second);
    EXPECT_EQ(c.Locks(8, "anim"), 1);
    // Unload gets a type and a pointer but no locator, so the cache must tell the two "anim"
    // objects apart by address. The second never became an entry, and the first keeps its one
    // lock.
    c.cache.Unload(8, &second);  // straight to the chain
    EXPECT_EQ(c.chain.freed.size(), 1u);
    EXPECT_EQ(c.Locks(8, "anim"), 1);
    c.cache.Unload(8, &first);
    void* third = c.Load(8, "anim");  // unlocked now: the cached one
    EXPECT_EQ(c.chain.made, 2);
    c.cache.Unload(8, &third);
}

TEST(RLCache, DiscardSaveAndInsert)
{
    Cache c;
    EXPECT_EQ(c.cache.Discard(9, "none"), NOTFOUND);
    void* a = c.Load(9, "a");
    c.cache.Unload(9, &a);
    EXPECT_EQ(c.cache.Discard(9, "A"), ERR_NOERR);  // unlocked: gone now
    EXPECT_EQ(c.chain.freed.size(), 1u);
    EXPECT_EQ(c.cache.GetMem(), 0u);

    void* b = c.Load(9, "b");
    // Discarding a locked entry only hides it from lookups. The holder's object lives on until its
    // release, so an old and a new "b" exist side by side for a while.
    EXPECT_EQ(c.cache.Discard(9, "b"), ERR_NOERR);  // locked: gone at its release
    EXPECT_EQ(c.Locks(9, "b"), 0xFFFF);
    void* b2 = c.Load(9, "b");  // a new one meanwhile
    EXPECT_NE(b2, b);
    c.cache.Unload(9, &b);
    EXPECT_EQ(c.chain.freed.size(), 2u);
    EXPECT_EQ(b, nullptr);

    // Saving drops a cached copy: one still locked goes at its last release.
    EXPECT_EQ(c.cache.Save(9, "b", b2, -1), ERR_NOERR);
    EXPECT_EQ(c.Locks(9, "b"), 0xFFFF);
    c.cache.Unload(9, &b2);
    EXPECT_EQ(c.chain.freed.size(), 3u);

    // Made with new as a Res because the chain will delete it as one. It goes in with one lock,
    // which p stands for.
    auto* outside = new FakeChain::Res{"outside", 0};
    void* p = outside;
    EXPECT_EQ(c.cache.Insert(9, "outside", &p, 300, 0, 1), ERR_NOERR);
    EXPECT_EQ(c.Load(9, "outside"), outside);
    EXPECT_EQ(c.Locks(9, "outside"), 2);
    // Inserted with no locks, so it is on the unlocked list at once. "outside" is locked and adds
    // nothing to the memory figure.
    void* q = new FakeChain::Res{"kept", 0};
    EXPECT_EQ(c.cache.Insert(9, "kept", &q, 0, 0, 0), ERR_NOERR);
    EXPECT_EQ(c.cache.GetMem(), 1u);  // a size of 0 is charged as 1
    // Two releases for the two locks, one from Insert and one from the Load above. The first
    // leaves p as it is because a lock remains, so p can be used again.
    c.cache.Unload(9, &p);
    c.cache.Unload(9, &p);
    EXPECT_EQ(c.cache.Discard(9, "kept"), ERR_NOERR);
}

TEST(RLCache, UncountedResourcesStayTheCachesUntilPurged)
{
    FakeChain chain;
    CRLCache cache(&chain, 17, 1000, CRLCache::DefaultSize);  // type 6: 1 byte, uncounted
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(cache.Load(6, "pal", &a, -1), ERR_NOERR);
    EXPECT_EQ(cache.GetMem(), 1u);  // on the list at once
    // Loads of an uncounted type take no lock. An unload clears the caller's pointer and nothing
    // more, so other holders keep a valid object until a purge frees it.
    ASSERT_EQ(cache.Load(6, "pal", &b, -1), ERR_NOERR);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.Unload(6, &a), ERR_NOERR);
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(chain.freed.empty());
    void* c = nullptr;
    ASSERT_EQ(cache.Load(6, "pal", &c, -1), ERR_NOERR);
    EXPECT_EQ(static_cast<FakeChain::Res*>(c)->loc, "pal");  // still alive
    EXPECT_EQ(cache.Purge(0), ERR_NOERR);
    EXPECT_EQ(chain.freed, std::vector<std::string>{"pal"});
    // A release without a lock changes nothing.
    Cache d;
    void* x = d.Load(9, "x");
    // The first release clears x, so a copy is needed to release a second time. The charge must
    // stay 400 rather than 800, and the purge must free the object once.
    void* copy = x;
    d.cache.Unload(9, &x);
    d.cache.Unload(9, &copy);
    EXPECT_EQ(d.cache.GetMem(), 400u);
    EXPECT_EQ(d.cache.Purge(0), ERR_NOERR);
    EXPECT_EQ(d.chain.freed.size(), 1u);
}

TEST(RLCache, LocatorsAreNeverCut)
{
    Cache c;
    std::string name255(255, 'n'), name256(256, 'n');
    void* r = c.Load(9, name255.c_str());
    EXPECT_NE(r, nullptr);
    c.cache.Unload(9, &r);
    EXPECT_EQ(c.cache.Load(9, name256.c_str(), &r, -1), BUFFERTOOSMALL);
    // Two long locators that share their first 255 characters stay apart.
    EXPECT_EQ(c.cache.Load(9, (name255 + "x").c_str(), &r, -1), BUFFERTOOSMALL);
    void* q = nullptr;
    EXPECT_EQ(c.cache.Insert(9, name256.c_str(), &q, 1, 0, 0), BUFFERTOOSMALL);
}

TEST(RLCache, DestructionFreesOnlyWhatIsUnlocked)
{
    FakeChain chain;
    // Declared outside the inner block so that the pointer outlives the cache, whose destructor
    // must leave the still locked object alone.
    void* held = nullptr;
    {
        CRLCache cache(&chain, 5, 1000, TestSize);
        void* loose = nullptr;
        ASSERT_EQ(cache.Load(9, "loose", &loose, -1), ERR_NOERR);
        cache.Unload(9, &loose);
        ASSERT_EQ(cache.Load(9, "held", &held, -1), ERR_NOERR);
    }
    EXPECT_EQ(chain.freed, std::vector<std::string>{"loose"});
    chain.Unload(9, &held);  // the holder's to free
}

TEST(RLCache, DefaultSizes)
{
    CBitmap b;
    ASSERT_EQ(b.Create(10, 4, PF_8, nullptr), ERR_NOERR);
    fonttest::GlyphFont g = fonttest::MakeGlyphFont({{'A', {"...", ".1."}}, {'B', {"..", "1."}}}, 2, 0);
    CBMPFont f;
    f.SetData(g.bitmap, &g.header);
    // The bitmap's 10-byte rows are padded to 12, so 4 rows and 26 more bytes make 74. The size
    // and flags columns also show what is written: a null resource of type 9 gets its flags but no
    // size.
    struct {
        u32 type;
        void* res;
        BOOL cached;
        u32 size;
        u16 flags;
    } cases[] = {
        {1, nullptr, TRUE, 1, RLF_UNCOUNTED},
        {6, nullptr, TRUE, 1, RLF_UNCOUNTED},
        {9, &b, TRUE, 12 * 4 + 26, 0},
        {9, nullptr, TRUE, 77, 0},  // left as it was
        {10, &f, TRUE, 2 * 3 * 2 + 566, 0},
        {7, nullptr, FALSE, 77, 0xEE},
        {25, &b, FALSE, 77, 0xEE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Marker values that show whether the call wrote to its outputs. They are set anew for
        // each case.
        u32 size = 77;
        u16 flags = 0xEE;
        EXPECT_EQ(CRLCache::DefaultSize(c.type, c.res, &size, &flags), c.cached);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(DefLoader, TheCacheInFrontOfTheDefaultLoader)
{
    PutBitmap("a.bmp", 8, 8);
    CRLCache cache(&def, 500, 0x106000, CRLCache::DefaultSize);
    g_pRLCache = &cache;
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(g_pRLCache->Load(RT_BITMAP, "C:\\a.bmp", &a, -1), ERR_NOERR);
    ASSERT_EQ(g_pRLCache->Load(RT_BITMAP, "c:\\A.BMP", &b, -1), ERR_NOERR);
    EXPECT_EQ(a, b);
    g_pRLCache->Unload(RT_BITMAP, &a);
    g_pRLCache->Unload(RT_BITMAP, &b);
    // A row of 8 pixels at 3 bytes is 24 bytes and needs no padding: 8 * 24 + 26 = 218. It is
    // charged once, as both spellings of the path led to one entry.
    EXPECT_EQ(cache.GetMem(), 8u * 24 + 26);
    auto* down = KindCast<CRLCache>(g_pRLCache);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->Purge(0), ERR_NOERR);
    EXPECT_EQ(cache.GetMem(), 0u);
    // The cache is local to this test, so the global pointer must not outlive it.
    g_pRLCache = nullptr;
}
