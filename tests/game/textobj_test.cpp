// Text objects made by a plane view of a project of the tool: the font
// from the resource cache, the picture exactly as big as the text with the
// rectangle following it, the highlighted letter, an empty text, no font,
// the highlight colour a negative colour keeps, and the text presented.
#include "game/textobj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/planeview.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "worldfixture.h"

namespace {

constexpr u8 kSky = 10, kInk = 20, kMark = 30, kPaper = 40;
constexpr char kFont[] = "C:\\Fonts\\gen.fnt";

class TextWorld : public worldtest::ViewWorldTest {
protected:
    TextWorld()
        : ViewWorldTest("texts.qpj", {{kSky, 120, 180, 250}, {kInk, 20, 20, 20}, {kMark, 220, 30, 30},
                                      {kPaper, 250, 250, 210}})
    {
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewWorldTest::SetUp());
        sb.Put("Fonts/gen.fnt", testsupport::SandboxDrives::Get(std::string(TEST_DATA_DIR) + "/fonts/gen.fnt"));
        SolidView("Garden", kSky);
    }
    // A text of Garden at (x, y); no font for a null one.
    std::string Text(const char* name, i16 x, i16 y, const char* font, const char* text)
    {
        AddNode("/World/Garden/", name, "Text");
        const std::string path = std::string("/World/Garden/") + name + "/";
        Set(path, "Pos", TVBRecordBuf::Rect(x, y, x, y));
        SetLong(path, "Visible", 1);
        if (font)
            SetString(path, "FontName", font);
        if (text)
            SetString(path, "Text", text);
        return path;
    }
    void Enter() { EnterView("Garden"); }
    static CText* Live(const char* name) { return KindCast<CText>(worldtest::LiveObject(name)); }
    u16 FontLocks() { return Locks(RT_FONT, kFont); }
    // Where each colour of the picture lies: the columns of its leftmost
    // and rightmost pixel, and its count.
    struct Spread {
        int left = 9999, right = -1, count = 0;
    };
    static Spread Of(CBitmap* b, u32 colour)
    {
        Spread s;
        for (i16 y = 0; y < b->GetHeight(); ++y)
            for (i16 x = 0; x < b->GetWidth(); ++x)
                if (b->GetPixel(x, y) == colour) {
                    s.left = std::min<int>(s.left, x);
                    s.right = std::max<int>(s.right, x);
                    ++s.count;
                }
        return s;
    }
};

TEST_F(TextWorld, TheTextTakesItsFontColoursAndAPictureOfItsOwnSize)
{
    const std::string path = Text("Label", 100, 200, kFont, "ABC");
    SetLong(path, "Color", kInk);
    SetLong(path, "HLColor", kMark);
    SetLong(path, "TColor", kPaper);
    Text("Plain", 10, 10, kFont, nullptr);
    Enter();
    CText* label = Live("Label");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->GetFont(), nullptr);
    EXPECT_EQ(FontLocks(), 2);
    // "ABC" in the fixture's font: 7 + 7 + 8 pixels.
    const i16 w = label->GetFont()->GetTextWidth("ABC", -1);
    EXPECT_EQ(w, 22);
    CBitmap* picture = label->GetImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), w);
    EXPECT_EQ(picture->GetHeight(), 9);
    EXPECT_EQ(picture->GetPalette(), nullptr);
    EXPECT_TRUE(EqualRect(label->GetObjRect(), TRect{100, 200, static_cast<i16>(100 + w - 1), 208}));
    EXPECT_EQ(label->GetTransparent(), kPaper);
    EXPECT_GT(Of(picture, kInk).count, 0);
    EXPECT_EQ(Of(picture, kInk).count + Of(picture, kPaper).count, w * 9) << "ink on paper, nothing else";

    // The defaults: ink 255, highlight 0, no letter, transparent 0.
    CText* plain = Live("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetColor(), 255u);
    EXPECT_EQ(plain->GetHLColor(), 0u);
    EXPECT_EQ(plain->GetLetterHL(), 0u);
    EXPECT_EQ(plain->GetTransparent(), 0u);
    EXPECT_EQ(plain->GetImage(), nullptr) << "no text yet";

    // A longer text grows the picture from the same corner.
    label->SetText("ABCAB");
    EXPECT_EQ(label->GetImage()->GetWidth(), label->GetFont()->GetTextWidth("ABCAB", -1));
    EXPECT_EQ(label->GetObjRect().left, 100);
    EXPECT_EQ(label->GetObjRect().right, 100 + label->GetImage()->GetWidth() - 1);
    delete g_pWorld;
    g_pWorld = nullptr;
    EXPECT_EQ(FontLocks(), 0);
}

TEST_F(TextWorld, OneLetterIsHighlightedWhereTheWidthsOfItsPrefixesPutIt)
{
    const std::string path = Text("Label", 100, 200, kFont, "ABC");
    SetLong(path, "Color", kInk);
    SetLong(path, "HLColor", kMark);
    SetLong(path, "TColor", kPaper);
    Enter();
    CText* label = Live("Label");
    ASSERT_NE(label, nullptr);
    CFont* font = label->GetFont();
    ASSERT_NE(font, nullptr);
    const Spread plain = Of(label->GetImage(), kInk);
    struct Case {
        u32 letter;
        bool marked;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {100, false}};
    for (const Case& c : cases) {
        label->SetHighlight(c.letter, -1);
        label->Redraw();
        CBitmap* picture = label->GetImage();
        const Spread ink = Of(picture, kInk), mark = Of(picture, kMark);
        EXPECT_EQ(ink.count + mark.count, plain.count) << "letter " << c.letter << ": the same glyphs";
        if (!c.marked) {
            EXPECT_EQ(mark.count, 0) << "letter " << c.letter;
            continue;
        }
        // The marked pixels lie between the widths of the prefixes.
        const int from = c.letter > 1 ? font->GetTextWidth("ABC", static_cast<i32>(c.letter - 1)) : 0;
        const int to = font->GetTextWidth("ABC", static_cast<i32>(c.letter));
        EXPECT_GT(mark.count, 0) << "letter " << c.letter;
        EXPECT_GE(mark.left, from) << "letter " << c.letter;
        EXPECT_LT(mark.right, to) << "letter " << c.letter;
    }
    // A negative colour keeps the highlight colour; another sets it.
    label->SetHighlight(1, -5);
    EXPECT_EQ(label->GetHLColor(), kMark);
    label->SetHighlight(1, kSky);
    label->Redraw();
    EXPECT_EQ(label->GetHLColor(), kSky);
    EXPECT_GT(Of(label->GetImage(), kSky).count, 0);
}

TEST_F(TextWorld, AnEmptyTextKeepsThePictureAndNoFontDrawsNothing)
{
    const std::string path = Text("Label", 100, 200, kFont, "AB");
    SetLong(path, "Color", kInk);
    SetLong(path, "HLColor", kMark);
    Text("Fontless", 10, 10, nullptr, "AB");
    Enter();
    CText* label = Live("Label");
    ASSERT_NE(label, nullptr);
    CBitmap* picture = label->GetImage();
    ASSERT_NE(picture, nullptr);
    const TRect rc = label->GetObjRect();
    const Spread before = Of(picture, kInk);
    ASSERT_GT(before.count, 0);
    EXPECT_TRUE(label->HasDrawingContext());

    label->SetText("");
    EXPECT_STREQ(label->GetText(), "");
    EXPECT_EQ(label->GetImage(), picture);
    EXPECT_TRUE(EqualRect(label->GetObjRect(), rc));
    EXPECT_FALSE(label->HasDrawingContext());
    // Without a context a redraw changes nothing: the old drawing stays.
    label->SetHighlight(1, -1);
    label->Redraw();
    EXPECT_EQ(Of(picture, kInk).count, before.count);
    EXPECT_EQ(Of(picture, kMark).count, 0);
    // A null text is no text; the picture still stays.
    label->SetText(nullptr);
    EXPECT_EQ(label->GetText(), nullptr);
    EXPECT_EQ(label->GetImage(), picture);

    CText* fontless = Live("Fontless");
    ASSERT_NE(fontless, nullptr);
    EXPECT_EQ(fontless->GetFont(), nullptr);
    EXPECT_STREQ(fontless->GetText(), "AB");
    EXPECT_EQ(fontless->GetImage(), nullptr);
    EXPECT_TRUE(EqualRect(fontless->GetObjRect(), TRect{10, 10, 10, 10}));
}

TEST_F(TextWorld, TheTextIsPresentedOverTheViewFollowsANewTextAndTakesClicksOnItsInk)
{
    const std::string path = Text("Label", 100, 200, kFont, "ABC");
    SetLong(path, "Active", 1);
    PutScript(path, "OnLButtonDown", "Note(\"text\");");
    SetLong(path, "Color", kInk);
    SetLong(path, "HLColor", kMark);
    SetLong(path, "LetterHL", 2);
    SetLong(path, "TColor", kPaper);
    Enter();
    CText* label = Live("Label");
    ASSERT_NE(label, nullptr);
    auto frame = [&](const char* png) { return Present(png).pixels; };
    std::vector<u8> shown = frame("text_abc.png");
    auto count = [&](const std::vector<u8>& px, u8 colour, int x0, int x1) {
        int n = 0;
        for (int y = 200; y < 209; ++y)
            for (int x = x0; x <= x1; ++x)
                n += px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] == colour;
        return n;
    };
    // The paper is transparent: the sky shows between the letters.
    EXPECT_EQ(count(shown, kPaper, 90, 140), 0);
    EXPECT_GT(count(shown, kSky, 100, 121), 0);
    EXPECT_GT(count(shown, kInk, 100, 107), 0) << "A";
    EXPECT_GT(count(shown, kMark, 107, 114), 0) << "B highlighted";
    EXPECT_EQ(count(shown, kMark, 100, 106) + count(shown, kMark, 115, 121), 0);

    // A click on the paper between the letters misses, one on the ink hits.
    int inkX = -1, inkY = -1, paperX = -1;
    for (int x = 100; x < 122 && paperX < 0; ++x)
        if (shown[200 * 640 + static_cast<size_t>(x)] == kSky)
            paperX = x;
    for (int y = 200; y < 209 && inkX < 0; ++y)
        for (int x = 100; x < 107 && inkX < 0; ++x)
            if (shown[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] == kInk)
                inkX = x, inkY = y;
    ASSERT_GE(inkX, 0);
    ASSERT_GE(paperX, 0);
    md.Click(paperX, 200);
    EXPECT_TRUE(worldtest::Notes().empty());
    md.Click(inkX, inkY);
    EXPECT_EQ(worldtest::Notes(), (std::vector<std::string>{"text"}));

    // A shorter text: where the rest of the old one was, the sky again.
    label->SetText("A");
    shown = frame("text_a.png");
    EXPECT_GT(count(shown, kInk, 100, 107), 0);
    EXPECT_EQ(count(shown, kInk, 108, 121) + count(shown, kMark, 100, 121), 0);
}

}  // namespace
