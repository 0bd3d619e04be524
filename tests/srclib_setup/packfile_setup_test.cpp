/*
 * Mounts pack files as drives and reads them through g_pfnFileOpen, the same entry point that
 * serves ordinary paths. Some packs are test data, others are built in the sandbox, either broken
 * on purpose or assembled by Pack from files the test has just written. Opening, mounting and
 * reading are checked with their error numbers, and g_wCount shows whether a mount was added or
 * removed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "srclib/files/packfile.h"
#include "srclib/files/winfile.h"
#include "srclib/fonttest.h"
#include "srclib/gfx/bmp.h"
#include "support/filelayer.h"

namespace {

const std::string kPak = std::string(TEST_DATA_DIR) + "/pack/game.pak";

class SetupPacks : public testsupport::FileLayerTest {
protected:
    SetupPacks() : FileLayerTest(5) {}
};

TEST_F(SetupPacks, NamesGetTheirBackslash)
{
    // The prefix is given without its backslash, yet the open below uses "pak1:\" and must find
    // it. Unmounting also takes the prefix in another case.
    ASSERT_EQ(PackMount(OpenHost(kPak), "pak1:"), 0u);
    // Starts as non-zero so that the check for 0 proves the open wrote it.
    ERR err = 1;
    CFile* f = g_pfnFileOpen("pak1:\\anim\\x.ani", FM_READ, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0u);
    char buf[10];
    EXPECT_EQ(f->Read(buf, 10, nullptr), 0u);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    delete f;
    EXPECT_EQ(g_wCount, 2);
    PackUnmount("PAK1:");
    EXPECT_EQ(g_wCount, 1);
}

TEST_F(SetupPacks, FailuresAreTheInstallersNumbers)
{
    ASSERT_EQ(PackMount(OpenHost(kPak), "pak1:\\"), 0u);
    ERR err = 0;
    // A pack is read-only: write or create in the mode is refused with 8001, whatever else is set.
    for (u16 mode : {u16(FM_WRITE), u16(FM_READ | FM_WRITE), u16(FM_READ | FM_CREATE), u16(FM_READ | FM_WRITE | FM_SHAREREAD)}) {
        err = 0;
        EXPECT_EQ(g_pfnFileOpen("pak1:\\a.bmp", mode, &err), nullptr) << mode;
        EXPECT_EQ(err, 8001u) << mode;
    }
    // One letter short of a.bmp: names must match in full.
    EXPECT_EQ(g_pfnFileOpen("pak1:\\a.bm", FM_READ, &err), nullptr);
    EXPECT_EQ(err, 0x30000008u);

    sb.Put("short.pak", "ZEPSYS");
    sb.Put("other.pak", std::string(60, 'x'));
    sb.Put("empty.pak", std::string("ZEPSYS PackFile\n\x1A", 17) + std::string(23, '\0'));
    struct Case {
        // short.pak ends inside the 40-byte header and gives 8004. The others give 8005: a wrong
        // signature, a proper header with zero entries, and a file that was not put there.
        const char* file;
        ERR err;
    } cases[] = {{"C:\\short.pak", 8004}, {"C:\\other.pak", 8005}, {"C:\\empty.pak", 8005}, {"C:\\none.pak", 8005}};
    for (const Case& c : cases)
        EXPECT_EQ(PackMount(Open(c.file), "pak2:"), c.err) << c.file;
    // The failed mounts add nothing; pak1 is still counted.
    EXPECT_EQ(g_wCount, 2);
}

// A pack of (name, bytes) pairs, names in upper case and in order.
std::string Pack(const std::vector<std::pair<std::string, std::string>>& files)
{
    auto u32le = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // The offsets depend on the directory's size, so a first pass builds it with zeros just to
    // measure it. An entry is a length byte, a zero, the name and two 32-bit values: F.FNT takes 2
    // + 5 + 8 = 15 bytes. With P.BMP the directory is 30, and the first file starts at 40 + 30 =
    // 70.
    std::string dir;
    for (const auto& f : files)
        dir += std::string{char(f.first.size()), 0} + f.first + u32le(0) + u32le(0);
    std::string body;
    u32 offset = 40 + static_cast<u32>(dir.size());
    dir.clear();
    for (const auto& f : files) {
        dir += std::string{char(f.first.size()), 0} + f.first + u32le(offset) + u32le(static_cast<u32>(f.second.size()));
        body += f.second;
        offset += static_cast<u32>(f.second.size());
    }
    return std::string("ZEPSYS PackFile\n\x1A", 17) + std::string(15, '\0') + u32le(static_cast<u32>(files.size())) +
           u32le(static_cast<u32>(dir.size())) + dir + body;
}

// The installer's pictures and fonts lie in its packs; their readers ask for
// shared reading, which a pack's slice grants as plain reading.
TEST_F(SetupPacks, PicturesAndFontsLoadFromAPack)
{
    CBitmap picture;
    ASSERT_EQ(picture.Create(3, 2, PF_8, drawtest::MakePalette(drawtest::SixteenColors())), ERR_NOERR);
    picture.SetPixel(2, 1, 9);
    ASSERT_EQ(BMPSave("C:\\p.bmp", &picture, BL_BACKWARD), ERR_NOERR);
    fonttest::GlyphFont g = fonttest::MakeGlyphFont({{'x', {".1", "1."}}}, 2, 0);
    CBMPFont font;
    ASSERT_EQ(font.SetData(g.bitmap, &g.header), ERR_NOERR);
    {
        ERR err = 0;
        // The inner block closes the font file before its bytes are read back for the pack.
        std::unique_ptr<CFile> f(g_pfnFileOpen("C:\\f.fnt", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
        ASSERT_TRUE(f);
        ASSERT_EQ(font.Write(f.get()), ERR_NOERR);
    }
    sb.Put("res.pak", Pack({{"F.FNT", sb.Get(sb.Host("f.fnt"))}, {"P.BMP", sb.Get(sb.Host("p.bmp"))}}));
    ASSERT_EQ(PackMount(Open("C:\\res.pak"), "res:"), 0u);
    ERR err = 1;
    std::unique_ptr<CBitmap> loaded(BMPLoad("res:\\p.bmp", &err, FALSE));
    ASSERT_TRUE(loaded) << err;
    EXPECT_EQ(loaded->GetWidth(), 3);
    EXPECT_EQ(loaded->GetPixel(2, 1), 9u);
    std::unique_ptr<CBMPFont> read(CBMPFont::Load("res:\\f.fnt"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetHeight(), 2);
    PackUnmount("res:");
}

}  // namespace
