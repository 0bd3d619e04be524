// Fonts in the installer's library: no class records, numbered errors, an
// empty text measures as the spacing and glyph value 0 is the background.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>

#include "srclib/fonttest.h"
#include "srclib/paletteink.h"
#include "srclib/gfx/fontsfnt.h"
#include "support/vecfile.h"

using namespace drawtest;
using namespace fonttest;

// Checked at compile time, so a change of base class stops the build and no test has to run.
static_assert(!std::is_base_of_v<CObject, CFont>, "the setup's fonts are no CObject classes");

TEST(FontSetup, EightBitFillAndTextTakeTheNearestEntries)
{
    paletteink::ExpectNearestEntriesForFillAndText();
}

TEST(FontSetup, EmptyTextsMeasureAsTheSpacing)
{
    // The expected widths fit a sum of (glyph width - 2) over the text, plus 2 at the end. "AA" is
    // 8 + 8 + 2 = 18, "ii" is 0 + 0 + 2 = 2, and an empty text leaves the bare 2.
    GlyphFont g = MakeGlyphFont({{'A', {"1........."}}, {'i', {".."}}}, 1, 2);
    CBMPFont f;
    ASSERT_EQ(f.SetData(g.bitmap, &g.header), ERR_NOERR);
    EXPECT_EQ(f.GetTextWidth("", -1), 2);
    EXPECT_EQ(f.GetTextWidth("ii", -1), 2);
    EXPECT_EQ(f.GetTextWidth("AA", -1), 18);
    // Two glyphs take exactly 18, which still fits; a third would need 26.
    EXPECT_EQ(f.FitText(18, "AAA", -1), 2);
    CFont plain;
    // 0xFFFF is the number of ERR_NOTIMPLEMENTED: the base font has no reader of its own.
    EXPECT_EQ(plain.Read(nullptr), 0xFFFFu);
}

TEST(FontSetup, GlyphValueZeroIsTheBackground)
{
    KeepHandleTable keep;
    // The top-left pixel holds 3: the game's font would leave 3 out.
    GlyphFont g = MakeGlyphFont({{'x', {"3.3"}}}, 1, 0);
    CBMPFont f;
    f.SetData(g.bitmap, &g.header);
    std::unique_ptr<CBitmap> t(MakeTarget(3, 1, PF_8, 9));
    CMemoryDC dc(t.get());
    // Glyph value v takes pixels[v - 1], so the 3s draw 50 and the 0 between them leaves the
    // target's 9 standing.
    const u32 pixels[3] = {0, 0, 50};
    f.DrawGlyphs(&dc, 0, 0, "x", -1, pixels, 3);
    EXPECT_EQ(Ink(*t, 9, {50}), std::vector<std::string>{"1.1"});
}

TEST(FontSetup, SfntErrorsAreNumbers)
{
    KeepHandleTable keep;
    testsupport::CVecFile file(std::vector<u8>{'S', 'F', 'N', 'X', 0, 0});
    CSFont f;
    EXPECT_EQ(f.Read(&file), 0x30000009u);
}

TEST(FontSetup, GeneratedFontReadsAndConverts)
{
    KeepHandleTable keep;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt", std::ios::binary);
    // The stream iterators take the bytes raw, without skipping white space. The extra parentheses
    // keep the line from being read as a function declaration.
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    testsupport::CVecFile file(bytes);
    CBMPFont f;
    ASSERT_EQ(f.Read(&file), ERR_NOERR);
    EXPECT_EQ(f.GetTextWidth("AB", -1), 15);
    CSFont s;
    ASSERT_TRUE(s.Encode(&f));
    std::unique_ptr<CBitmap> a(MakeTarget(20, 9, PF_8, 0)), b(MakeTarget(20, 9, PF_8, 0));
    CMemoryDC da(a.get()), db(b.get());
    const u32 pixels[2] = {5, 5};
    f.DrawGlyphs(&da, 0, 0, "AB", -1, pixels, 2);
    s.DrawGlyphs(&db, 0, 0, "AB", -1, pixels, 1);
    // Encoding must not change the picture: both fonts draw the same text on equal blank targets.
    EXPECT_EQ(Pixels(*a), Pixels(*b));
    file.data.resize(600);
    // The first read moved the position, so it goes back to the start. The failed read must also
    // drop the glyph bitmap left by the good one.
    file.pos = 0;
    EXPECT_NE(f.Read(&file), ERR_NOERR);
    EXPECT_EQ(f.GetGlyphBitmap(), nullptr);
}
