// Font files: the generated fixtures (tests/data/fonts/make_fonts.py) read
// through drive paths, damaged copies refused, the converter checked against
// the script's own run-length encoding and against the ink of the original.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "fonttest.h"
#include "srclib/gfx/fontaa.h"
#include "srclib/gfx/fontsfnt.h"
#include "support/filelayer.h"
#include "support/vecfile.h"

using namespace drawtest;
using namespace fonttest;

namespace {

const std::string kFonts = std::string(TEST_DATA_DIR) + "/fonts/";

// Reads a whole host file; binary mode keeps its bytes unchanged. A file that cannot be opened
// gives an empty vector and no error, so a missing fixture only shows in the checks that follow.
std::vector<u8> HostBytes(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string b = s.str();
    return std::vector<u8>(b.begin(), b.end());
}

class FontFiles : public testsupport::FileLayerTest {
protected:
    // Turns a fixture's name into the drive path that the loading functions take. HostBytes needs
    // the host path instead.
    static std::string Z(const std::string& name) { return PlatHostToZ(kFonts + name); }
    KeepHandleTable keep;
};

// Every code that has a glyph in the generated font.
const char kText[] = "ABCgiW|\xE9";

// The generated font's shapes as the script draws them ('A' and 'i').
TEST_F(FontFiles, GeneratedBitmapFontReadsItsGlyphs)
{
    std::unique_ptr<CBMPFont> f(CBMPFont::Load(Z("gen.fnt").c_str()));
    ASSERT_NE(f, nullptr);
    const TFontHeader& h = f->GetHeader();
    EXPECT_EQ(h.wHeight, 9);
    EXPECT_EQ(h.wCellWidth, 8);
    EXPECT_EQ(h.nSpacing, 1);
    EXPECT_EQ(h.nGlyphs, 8);
    EXPECT_EQ(h.nLineGap, 2);
    EXPECT_EQ(h.abKeep[0], 0x40);
    EXPECT_EQ(f->GetCharWidth('A'), 8u);
    EXPECT_EQ(f->GetCharWidth('i'), 3u);
    // Only the low byte of the code counts, so 0x1E9 is measured as 0xE9.
    EXPECT_EQ(f->GetCharWidth(0x1E9), 8u);
    EXPECT_EQ(f->GetTextWidth("Ai", -1), 8 - 1 + 3);
    EXPECT_EQ(f->GetTransparent(), 0u);
    std::unique_ptr<CBitmap> t(MakeTarget(11, 9, PF_8, 0));
    CMemoryDC dc(t.get());
    const u32 inks[2] = {1, 2};
    // 'A' takes columns 0 to 7 and 'i' starts at 8 - 1 = 7, so the dot in the middle of its three
    // columns lands in column 8.
    f->DrawGlyphs(&dc, 0, 0, "Ai", -1, inks, 2);
    const std::vector<std::string> want = {
        "...........",
        "..11....1..",
        ".1..1......",
        "1....1.11..",
        "111111..1..",
        "1....1..1..",
        "1....1.111.",
        "...........",
        "...........",
    };
    EXPECT_EQ(Ink(*t, 0, {1, 2}), want);
}

TEST_F(FontFiles, WrittenBackByteForByte)
{
    // The plain bitmap font class reads and writes the anti-aliased file as well, so both kinds
    // share one layout.
    for (const char* name : {"gen.fnt", "gen.aaf"}) {
        SCOPED_TRACE(name);
        const std::vector<u8> bytes = HostBytes(kFonts + name);
        testsupport::CVecFile in(bytes);
        CBMPFont f;
        ASSERT_EQ(f.Read(&in), ERR_NOERR);
        testsupport::CVecFile out;
        ASSERT_EQ(f.Write(&out), ERR_NOERR);
        EXPECT_EQ(out.data, bytes);
    }
    // A font without glyphs has nothing to write and must report an error.
    CBMPFont empty;
    testsupport::CVecFile none;
    EXPECT_NE(empty.Write(&none), ERR_NOERR);
}

// Offsets into the fixture: the header, then the BMP whose 8-entry or
// 4-entry colour table precedes the bottom-up rows.
constexpr size_t kGlyphCount = 48, kWidths = 50;

// Each case damages a copy of a good file and names the result Read must give. The glyph count is
// 16 bits, little-endian, with its sign in byte 49, so 0x80 there turns 8 into 0x8008, which is
// -32760. The widths start at 50, one byte for each character code. Nine glyphs of 9 rows would
// need 81 rows where the bitmap has 72.
TEST_F(FontFiles, DamagedFontsAreRefused)
{
    const std::vector<u8> fnt = HostBytes(kFonts + "gen.fnt"), aaf = HostBytes(kFonts + "gen.aaf");
    // The pixels follow the font header, the 14-byte BMP file header, the 40-byte info header and
    // 4 bytes for each colour table entry. That is 70 bytes past the font header in gen.fnt and 86
    // in gen.aaf.
    const size_t fntPixels = FONT_HEADER_SIZE + 14 + 40 + 4 * 4, aafPixels = FONT_HEADER_SIZE + 14 + 40 + 8 * 4;
    // ERR_UNKNOWN stands for any error.
    struct Case {
        const char* what;
        bool aa;
        std::function<void(std::vector<u8>&)> damage;
        ERR expect;
    } cases[] = {
        {"one glyph more than the rows hold", false, [](auto& b) { b[kGlyphCount] = 9; }, BADFILEFORMAT},
        {"a negative glyph count", false, [](auto& b) { b[kGlyphCount + 1] = 0x80; }, BADFILEFORMAT},
        {"a width past the cell", false, [](auto& b) { b[kWidths + 'A'] = 9; }, BADFILEFORMAT},
        {"a wide character without glyph", false, [](auto& b) { b[kWidths + 'Z'] = 200; }, ERR_NOERR},
        {"cut inside the header", false, [](auto& b) { b.resize(500); }, ERR_EOF},
        {"cut inside the pixels", false, [](auto& b) { b.resize(b.size() - 10); }, ERR_UNKNOWN},
        {"a level above 7", true, [&](auto& b) { b[aafPixels + 3] = 8; }, BADFILEFORMAT},
        {"level 7", true, [&](auto& b) { b[aafPixels + 3] = 7; }, ERR_NOERR},
        {"the bitmap font takes any value", false, [&](auto& b) { b[fntPixels + 3] = 200; }, ERR_NOERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that the damage of one cannot reach the next.
        std::vector<u8> bytes = c.aa ? aaf : fnt;
        c.damage(bytes);
        testsupport::CVecFile file(bytes);
        // The class matters for the result: the anti-aliased font refuses a pixel value of 8,
        // while the bitmap font accepts 200.
        std::unique_ptr<CBMPFont> f(c.aa ? new CAAFont : new CBMPFont);
        const ERR e = f->Read(&file);
        if (c.expect == ERR_UNKNOWN)
            EXPECT_NE(e, ERR_NOERR);  // any error: the BMP reader's own
        else
            EXPECT_EQ(ErrText(e), ErrText(c.expect));
        // Reading is all or nothing: a glyph bitmap is present exactly when Read succeeded.
        EXPECT_EQ(f->GetGlyphBitmap() != nullptr, e == ERR_NOERR);
    }
    // A glyph bitmap of 16 bits holds no glyph values.
    CBitmap* b16 = new CBitmap;
    // 72 rows are 8 glyphs of 9 rows, just as the header from gen.fnt describes, so the pixel
    // depth is all that is wrong.
    ASSERT_EQ(b16->Create(8, 72, PF_555, nullptr), ERR_NOERR);
    TFontHeader h;
    h.Load(fnt.data());
    CBMPFont wide;
    wide.SetData(b16, &h);
    testsupport::CVecFile out;
    ASSERT_EQ(wide.Write(&out), ERR_NOERR);
    // Writing leaves the position at the end, so it goes back to the start before the font is
    // read.
    out.pos = 0;
    CBMPFont back;
    EXPECT_EQ(ErrText(back.Read(&out)), ErrText(BADFILEFORMAT));
}

TEST_F(FontFiles, ConvertedFontMatchesTheScriptAndDrawsTheSameInk)
{
    // The host's view of the file that the converter writes under its drive path.
    const std::string out = sb.Host("gen.sfnt");
    ASSERT_TRUE(ConvertFontToSFNT(Z("gen.fnt").c_str(), "C:\\gen.sfnt"));
    EXPECT_EQ(HostBytes(out), HostBytes(kFonts + "gen.sfnt"));
    std::unique_ptr<CBMPFont> bmp(CBMPFont::Load(Z("gen.fnt").c_str()));
    std::unique_ptr<CSFont> sfnt(CSFont::Load("C:\\gen.sfnt"));
    ASSERT_NE(bmp, nullptr);
    ASSERT_NE(sfnt, nullptr);
    for (int format : {PF_8, PF_555, PF_565, PF_24, PF_32}) {
        SCOPED_TRACE(format);
        std::unique_ptr<CBitmap> a(MakeTarget(70, 12, format, 0)), b(MakeTarget(70, 12, format, 0));
        CMemoryDC da(a.get()), db(b.get());
        const u32 px = format == PF_8 ? 77 : 0x4321;
        // The SFNT form has a single ink, so both levels of the bitmap font get the same value to
        // make the two drawings comparable.
        const u32 pixels[2] = {px, px};
        bmp->DrawGlyphs(&da, 1, 2, kText, -1, pixels, 2);
        sfnt->DrawGlyphs(&db, 1, 2, kText, -1, pixels, 1);
        EXPECT_EQ(Pixels(*a), Pixels(*b));
        // Two fonts that both drew nothing would match as well, so the result must also differ
        // from a blank target.
        std::unique_ptr<CBitmap> blank(MakeTarget(70, 12, format, 0));
        EXPECT_NE(Pixels(*a), Pixels(*blank));
    }
}

TEST_F(FontFiles, ConversionFailuresAnswerZeroAndWriteNothing)
{
    // Glyph data past 16-bit offsets.
    GlyphFont g = LongGlyphsFont(256);
    CBMPFont big;
    big.SetData(g.bitmap, &g.header);
    ERR e = ERR_NOERR;
    // The converter works on files and not on font objects, so the oversized font is first written
    // to the sandbox drive.
    CFile* f = g_pfnFileOpen("C:\\big.fnt", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &e);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(big.Write(f), ERR_NOERR);
    // The file object goes before the conversion, which opens the same path.
    delete f;
    // An existing output has to survive a failed conversion, so the converter may not truncate it
    // before encoding has succeeded.
    sb.Put("old.sfnt", "older");
    EXPECT_FALSE(ConvertFontToSFNT("C:\\big.fnt", "C:\\old.sfnt"));
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host("old.sfnt")), "older");
    EXPECT_FALSE(ConvertFontToSFNT("C:\\missing.fnt", "C:\\new.sfnt"));
    EXPECT_FALSE(g_pfnFileExists("C:\\new.sfnt"));
    EXPECT_FALSE(ConvertFontToSFNT(Z("gen.sfnt").c_str(), "C:\\new.sfnt"));  // no bitmap font
    EXPECT_FALSE(g_pfnFileExists("C:\\new.sfnt"));
}

TEST_F(FontFiles, AntiAliasedFixtureDrawsEveryLevel)
{
    // DrawText has no effect without the cache, so it is made before anything is drawn.
    AAFontCacheInit();
    std::unique_ptr<CAAFont> f(LoadFontFile<CAAFont>(Z("gen.aaf").c_str()));
    ASSERT_NE(f, nullptr);
    std::unique_ptr<CBitmap> t(MakeTarget(70, 9, PF_24, 0));
    CMemoryDC dc(t.get());
    const TColorRec white = Rgb(255, 255, 255);
    f->DrawText(&dc, 0, 0, kText, -1, &white, 1);
    // The colours are grey, so the low byte stands for the whole pixel. The sets must match
    // exactly: a level missing from the drawing fails just as a value outside the eight does.
    std::set<u32> seen;
    for (u32 p : Pixels(*t))
        seen.insert(p & 0xFF);
    // Levels 0..7 of white on black: 0, 36, 73, 109, 146, 182, 219, 255.
    EXPECT_EQ(seen, (std::set<u32>{0, 36, 73, 109, 146, 182, 219, 255}));
    AAFontCacheTerm();
}

}  // namespace
