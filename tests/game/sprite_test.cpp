// Sprites: the column cut from a strip, the transparent colour a "TColor"
// value names and recolouring by palette index, on plain bitmaps; then
// sprites made by a plane view of a project of the tool: the picture, the
// rectangle and "Pos" they take from their bitmap or strip, the bitmaps the
// loader refuses, a new image had before the old one goes, recolouring that
// reaches every user of a cached bitmap, and a scene presented and clicked.
#include "game/sprite.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/planeview.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "worldfixture.h"

namespace {

// An 8-bit bitmap whose pixel at (x, y) is fill(x, y).
template <typename F>
std::unique_ptr<CBitmap> Make(i16 w, i16 h, F fill, i16 layout = BL_FORWARD, bool palette = true)
{
    auto b = std::make_unique<CBitmap>();
    CPalette* pal = nullptr;
    if (palette) {
        pal = new CPalette;
        pal->SetSize(256);
        const TColorRec c{1, 2, 3, 0};
        pal->SetEntry(77, &c);
    }
    EXPECT_EQ(b->Create(w, h, PF_8, pal, layout), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, fill(x, y));
    return b;
}

TEST(SpritePicture, AColumnIsTheStripWidthOverColsAndItsPixelsComeFromThatColumn)
{
    struct Case {
        i16 width;
        u16 cols, column;
        i16 expectWidth;
    } cases[] = {
        {100, 4, 0, 25},
        {100, 4, 3, 25},
        // The last three pixel columns belong to no column.
        {103, 4, 3, 25},
        {7, 1, 0, 7},
    };
    for (const Case& c : cases) {
        for (i16 layout : {BL_FORWARD, BL_BACKWARD}) {
            auto strip = Make(c.width, 6, [](i16 x, i16 y) { return static_cast<u32>((x + 3 * y) & 0xFF); }, layout);
            CBitmap* raw = nullptr;
            ASSERT_EQ(MakeColumnPicture(strip.get(), c.cols, &raw), ERR_NOERR);
            std::unique_ptr<CBitmap> picture(raw);
            EXPECT_EQ(picture->GetWidth(), c.expectWidth) << c.width << " / " << c.cols;
            EXPECT_EQ(picture->GetHeight(), 6);
            EXPECT_EQ(picture->GetFormat(), PF_8);
            ASSERT_NE(picture->GetPalette(), nullptr);
            EXPECT_NE(picture->GetPalette(), strip->GetPalette()) << "a copy of its own";
            TColorRec col{};
            picture->GetPalette()->GetEntry(77, &col);
            EXPECT_EQ(col.red, 3);
            CopyStripColumn(strip.get(), picture.get(), c.column);
            for (i16 y = 0; y < 6; ++y)
                for (i16 x = 0; x < picture->GetWidth(); ++x)
                    ASSERT_EQ(picture->GetPixel(x, y), strip->GetPixel(static_cast<i16>(x + c.expectWidth * c.column), y))
                        << "column " << c.column << " of " << c.width << " at " << x << ", " << y;
        }
    }
}

TEST(SpritePicture, ColumnsOutsideTheStripAndStripsWithoutPaletteOrRoom)
{
    auto strip = Make(100, 4, [](i16 x, i16) { return static_cast<u32>(x); }, BL_FORWARD, false);
    CBitmap* raw = nullptr;
    ASSERT_EQ(MakeColumnPicture(strip.get(), 4, &raw), ERR_NOERR);
    std::unique_ptr<CBitmap> picture(raw);
    EXPECT_EQ(picture->GetPalette(), nullptr);
    CopyStripColumn(strip.get(), picture.get(), 1);
    EXPECT_EQ(picture->GetPixel(0, 0), 25u);
    // Column 4 would read past the strip: the picture keeps column 1.
    CopyStripColumn(strip.get(), picture.get(), 4);
    EXPECT_EQ(picture->GetPixel(0, 0), 25u);
    // A strip narrower than its column count has no column to show.
    auto narrow = Make(3, 4, [](i16, i16) { return 1u; });
    EXPECT_EQ(MakeColumnPicture(narrow.get(), 4, &raw), ERR_UNKNOWN);
    EXPECT_EQ(raw, nullptr);
}

TEST(SpritePicture, TColorNamesAnIndexNoneOrAPixelOfThePicture)
{
    auto picture = Make(20, 20, [](i16 x, i16 y) { return static_cast<u32>(x * 10 + y); });
    struct Case {
        i32 tcolor;
        bool withPicture;
        u32 expect;
    } cases[] = {
        {-1, true, NO_TRANSPARENT},
        {0, true, 0},
        {7, true, 7},
        {999999, true, 999999},
        {1005012, true, 62},  // pixel (5, 12)
        {1000000, true, 0},   // pixel (0, 0)
        {2019019, true, 209}, // x and y modulo 1000: (19, 19)
        {1005020, true, NO_TRANSPARENT},  // below the picture
        {1999000, true, NO_TRANSPARENT},  // right of it
        {1005012, false, NO_TRANSPARENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpriteTransparent(c.tcolor, c.withPicture ? picture.get() : nullptr), c.expect) << c.tcolor;
}

TEST(SpritePicture, ReplacingAnIndexChangesOnlyThatIndexInsideTheClippedArea)
{
    auto fill = [](i16 x, i16 y) { return (x + y) % 2 ? 7u : 3u; };
    struct Case {
        u8 from, to;
        bool area;
        TRect rc;
        bool changed;
        TRect expectChanged;  // empty: nothing
    } cases[] = {
        {7, 7, false, {}, false, {1, 1, 0, 0}},
        {7, 9, false, {}, true, {0, 0, 9, 5}},
        {7, 9, true, {2, 1, 4, 3}, true, {2, 1, 4, 3}},
        {7, 9, true, {-5, -5, 1, 1}, true, {0, 0, 1, 1}},
        {7, 9, true, {8, 4, 100, 100}, true, {8, 4, 9, 5}},
        {7, 9, true, {20, 20, 30, 30}, false, {1, 1, 0, 0}},
        {7, 9, true, {4, 4, 2, 2}, false, {1, 1, 0, 0}},
        {8, 9, false, {}, false, {1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        for (i16 layout : {BL_FORWARD, BL_BACKWARD}) {
            auto b = Make(10, 6, fill, layout);
            EXPECT_EQ(ReplaceIndexInBitmap(b.get(), c.from, c.to, c.area ? &c.rc : nullptr), c.changed)
                << int(c.from) << " -> " << int(c.to);
            for (i16 y = 0; y < 6; ++y) {
                for (i16 x = 0; x < 10; ++x) {
                    const u32 was = fill(x, y);
                    const bool inside = PtInRect(c.expectChanged, TPoint{x, y});
                    ASSERT_EQ(b->GetPixel(x, y), inside && was == c.from ? c.to : was) << x << ", " << y;
                }
            }
        }
    }
    // Colours are palette indexes: other formats have none to replace.
    CBitmap deep;
    ASSERT_EQ(deep.Create(4, 4, PF_24, nullptr), ERR_NOERR);
    EXPECT_FALSE(ReplaceIndexInBitmap(&deep, 0, 1, nullptr));
}

// ---- sprites of a view -------------------------------------------------------------

constexpr u8 kSky = 10, kRed = 20, kBlue = 30, kKey = 50;

class SpriteWorld : public worldtest::ViewWorldTest {
protected:
    SpriteWorld()
        : ViewWorldTest("sprites.qpj", {{kSky, 120, 180, 250}, {kRed, 220, 30, 30}, {kBlue, 30, 30, 220},
                                        {kKey, 255, 0, 255}})
    {
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewWorldTest::SetUp());
        // Pixel (x, y) of a strip: x + 3 y, so every column differs.
        Pic("strip100.bmp", 100, 6, [](i16 x, i16 y) { return static_cast<u32>((x + 3 * y) & 0xFF); });
        Pic("strip103.bmp", 103, 6, [](i16 x, i16 y) { return static_cast<u32>((x + 3 * y) & 0xFF); });
        Pic("whole.bmp", 30, 20, [](i16 x, i16 y) { return x == 5 && y == 12 ? kKey : x < 15 ? kRed : 7u; });
        Pic("big.bmp", 50, 40, [](i16, i16) { return kBlue; });
        Pic("deep.bmp", 8, 8, [](i16, i16) { return 0x123456u; }, PF_24);
        SolidView("Garden", kSky);
        // The view's own transparent colour, which sprites never take.
        SetLong("/World/Garden/", "TColor", 7);
    }

    template <typename F>
    void Pic(const char* file, i16 w, i16 h, F fill, i16 format = PF_8)
    {
        Picture(std::string("C:\\Pics\\") + file, w, h, fill, format);
    }
    // A sprite of Garden at (x, y) showing the file (none: no "ImageName").
    std::string Sprite(const char* name, i16 x, i16 y, const char* file)
    {
        AddNode("/World/Garden/", name, "Sprite");
        const std::string path = std::string("/World/Garden/") + name + "/";
        Set(path, "Pos", TVBRecordBuf::Rect(x, y, x, y));
        SetLong(path, "Visible", 1);
        SetLong(path, "Active", 1);
        if (file)
            SetString(path, "ImageName", (std::string("C:\\Pics\\") + file).c_str());
        return path;
    }
    void Enter() { EnterView("Garden"); }
    static CVSprite* Live(const char* name) { return KindCast<CVSprite>(worldtest::LiveObject(name)); }
    u16 Locks(const char* file) { return ViewWorldTest::Locks(RT_BITMAP, std::string("C:\\Pics\\") + file); }
    static TRect OwnPos(const char* name) { return OwnRect(std::string("/World/Garden/") + name + "/", "Pos"); }
};

TEST_F(SpriteWorld, ASpriteTakesItsPictureSizeAndColumnAndWritesItsPlaceBack)
{
    struct Case {
        const char* name;
        const char* file;
        i32 cols, column;  // -1: no value
        i32 tcolor;        // -2: no value
        TRect rect;
        u16 shownColumn;
        u32 transparent;
    } cases[] = {
        {"Whole", "whole.bmp", -1, -1, -2, {10, 10, 39, 29}, 0, NO_TRANSPARENT},
        {"Cols100", "strip100.bmp", 4, -1, -2, {10, 40, 34, 45}, 0, NO_TRANSPARENT},
        {"Cols103", "strip103.bmp", 4, 3, -2, {10, 50, 34, 55}, 3, NO_TRANSPARENT},
        {"Column4", "strip100.bmp", 4, 4, -2, {10, 60, 34, 65}, 0, NO_TRANSPARENT},
        {"KeyPixel", "whole.bmp", -1, -1, 1005012, {50, 10, 79, 29}, 0, kKey},
        {"KeyOutside", "whole.bmp", -1, -1, 1030000, {90, 10, 119, 29}, 0, NO_TRANSPARENT},
        {"KeyIndex", "whole.bmp", -1, -1, 7, {130, 10, 159, 29}, 0, 7},
        // A strip's pixel is a pixel of the column shown: (5, 2) of column 1.
        {"StripKey", "strip100.bmp", 4, 1, 1005002, {10, 70, 34, 75}, 1, 36},
        {"NoImage", nullptr, -1, -1, -2, {200, 200, 220, 230}, 0, NO_TRANSPARENT},
    };
    for (const Case& c : cases) {
        const std::string path = Sprite(c.name, c.rect.left, c.rect.top, c.file);
        if (c.cols >= 0)
            SetLong(path, "Cols", c.cols);
        if (c.column >= 0)
            SetLong(path, "Column", c.column);
        if (c.tcolor != -2)
            SetLong(path, "TColor", c.tcolor);
        if (!c.file)
            Set(path, "Pos", TVBRecordBuf::Rect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom));
    }
    Enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVSprite* s = Live(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(EqualRect(s->GetObjRect(), c.rect));
        EXPECT_TRUE(EqualRect(OwnPos(c.name), c.rect)) << "\"Pos\" written back";
        EXPECT_EQ(s->GetColumn(), c.shownColumn);
        EXPECT_EQ(s->GetTransparent(), c.transparent);
        CBitmap* picture = s->GetImage();
        if (!c.file) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        ASSERT_NE(picture, nullptr);
        if (c.cols < 0) {
            EXPECT_EQ(s->GetStrip(), nullptr);
            continue;
        }
        // The column's own picture: 25 pixels of the strip from 25 x column.
        ASSERT_NE(s->GetStrip(), nullptr);
        EXPECT_NE(picture, s->GetStrip());
        for (i16 y = 0; y < 6; ++y)
            for (i16 x = 0; x < 25; ++x)
                ASSERT_EQ(picture->GetPixel(x, y), static_cast<u32>((x + 25 * c.shownColumn + 3 * y) & 0xFF));
    }
    // One cached bitmap for every whole sprite of a file; one strip.
    EXPECT_EQ(Locks("whole.bmp"), 4);
    EXPECT_EQ(Locks("strip100.bmp"), 3);
    EXPECT_EQ(Live("Whole")->GetImage(), Live("KeyIndex")->GetImage());
    delete g_pWorld;
    g_pWorld = nullptr;
    EXPECT_EQ(Locks("whole.bmp"), 0);
    EXPECT_EQ(Locks("strip100.bmp"), 0);
}

TEST_F(SpriteWorld, TheLoaderRefusesNamesThatGiveNo8BitBitmap)
{
    Sprite("Deep", 0, 0, "deep.bmp");
    Sprite("Gone", 0, 0, "nothing.bmp");
    SetLong(Sprite("DeepStrip", 0, 0, "deep.bmp"), "Cols", 2);
    Sprite("Fine", 0, 0, "whole.bmp");
    Enter();
    for (const char* name : {"Deep", "Gone", "DeepStrip"}) {
        EXPECT_EQ(worldtest::LiveObject(name), nullptr) << name;
        ERR err = ERR_NOERR;
        CContainer* node = At(std::string("/World/Garden/") + name + "/");
        EXPECT_EQ(g_pWorld->CreateObject(name, node, g_aPlaneViewKinds, &err), nullptr);
        EXPECT_EQ(err, INVALIDVALUE) << name;
    }
    EXPECT_NE(Live("Fine"), nullptr);
    EXPECT_EQ(Locks("deep.bmp"), 0) << "nothing refused stays locked";
}

TEST_F(SpriteWorld, ANewImageIsHadBeforeTheOldOneGoes)
{
    Sprite("Whole", 10, 10, "whole.bmp");
    SetLong(Sprite("Strip", 100, 100, "strip100.bmp"), "Column", 2);
    SetLong("/World/Garden/Strip/", "Cols", 4);
    SetLong("/World/Garden/Whole/", "TColor", 1005012);
    Pic("keyed.bmp", 50, 40, [](i16 x, i16 y) { return x == 5 && y == 12 ? kRed : kBlue; });
    Enter();
    CVSprite* whole = Live("Whole");
    CVSprite* strip = Live("Strip");
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(strip, nullptr);

    // Refused names leave the sprite drawing what it drew, still locked.
    for (const char* bad : {"C:\\Pics\\deep.bmp", "C:\\Pics\\nothing.bmp"}) {
        EXPECT_EQ(whole->SetImage(bad), INVALIDVALUE);
        EXPECT_EQ(strip->SetImage(bad), INVALIDVALUE);
    }
    EXPECT_EQ(Locks("whole.bmp"), 1);
    EXPECT_EQ(Locks("strip100.bmp"), 1);
    EXPECT_EQ(whole->GetImage()->GetPixel(0, 0), kRed);
    EXPECT_EQ(whole->GetTransparent(), kKey);

    // Taken: the new size from the same corner, the key pixel of the new
    // picture, the old bitmap given back.
    EXPECT_EQ(whole->SetImage("C:\\Pics\\keyed.bmp"), ERR_NOERR);
    EXPECT_TRUE(EqualRect(whole->GetObjRect(), TRect{10, 10, 59, 49}));
    EXPECT_EQ(whole->GetTransparent(), kRed);
    EXPECT_EQ(Locks("whole.bmp"), 0);
    EXPECT_EQ(Locks("keyed.bmp"), 1);
    // A strip keeps its column and count: 103 / 4 is 25 again.
    EXPECT_EQ(strip->SetImage("C:\\Pics\\strip103.bmp"), ERR_NOERR);
    EXPECT_EQ(strip->GetColumn(), 2);
    EXPECT_EQ(strip->GetImage()->GetPixel(0, 0), 50u);
    EXPECT_EQ(Locks("strip100.bmp"), 0);
    EXPECT_EQ(Locks("strip103.bmp"), 1);
    // The same file again is one lock, not two and not none.
    EXPECT_EQ(whole->SetImage("C:\\Pics\\keyed.bmp"), ERR_NOERR);
    EXPECT_EQ(Locks("keyed.bmp"), 1);
}

TEST_F(SpriteWorld, ColumnsAndRecolouringReachEveryUserOfTheCachedBitmap)
{
    Sprite("A", 10, 10, "whole.bmp");
    Sprite("B", 50, 10, "whole.bmp");
    for (const char* name : {"S", "T"}) {
        const std::string path = Sprite(name, 10, 100, "strip100.bmp");
        SetLong(path, "Cols", 4);
    }
    Enter();
    CVSprite *a = Live("A"), *b = Live("B"), *s = Live("S"), *t = Live("T");
    ASSERT_TRUE(a && b && s && t);

    EXPECT_FALSE(a->ReplaceColorInImage(7, 7, nullptr)) << "7 by 7 changes nothing";
    EXPECT_FALSE(a->ReplaceColorInImage(99, 98, nullptr)) << "no pixel has 99";
    const TRect corner{0, 0, 19, 9};
    EXPECT_TRUE(a->ReplaceColorInImage(7, kBlue, &corner));
    EXPECT_EQ(b->GetImage()->GetPixel(16, 5), kBlue) << "B shows the same cached bitmap";
    EXPECT_EQ(b->GetImage()->GetPixel(16, 15), 7u) << "outside the area";

    // The strip is the cache's, each sprite's column picture its own.
    EXPECT_TRUE(s->ReplaceColorInStrip(26, kKey));
    EXPECT_EQ(s->GetImage()->GetPixel(1, 0), 1u) << "column 0 shown: 26 is in column 1";
    t->SetColumn(1);
    EXPECT_EQ(t->GetColumn(), 1);
    EXPECT_EQ(t->GetImage()->GetPixel(1, 0), kKey);
    t->SetColumn(4);
    EXPECT_EQ(t->GetColumn(), 1) << "no fifth column";
    EXPECT_FALSE(a->ReplaceColorInStrip(7, 8)) << "a whole picture has no strip";
    a->SetColumn(0);
    EXPECT_EQ(a->GetColumn(), 0);
}

TEST_F(SpriteWorld, TheScenePaintsTheSpritesAndAClickRunsTheirHandler)
{
    Sprite("Whole", 100, 100, "whole.bmp");
    SetLong("/World/Garden/Whole/", "TColor", 7);
    const std::string strip = Sprite("Strip", 300, 200, "strip100.bmp");
    SetLong(strip, "Cols", 4);
    SetLong(strip, "Column", 1);
    PutScript("/World/Garden/Whole/", "OnLButtonDown", "Note(\"whole\");");
    PutScript(strip, "OnLButtonDown", "Note(\"strip\");");
    Enter();
    const testsupport::MemFrame& f = Present("sprites.png");
    auto at = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; };
    EXPECT_EQ(at(105, 105), kRed);
    EXPECT_EQ(at(120, 105), kSky) << "index 7 is transparent";
    EXPECT_EQ(at(130, 105), kSky) << "right of the picture";
    // Column 1 of the strip: pixel (x, y) is 25 + x + 3 y.
    EXPECT_EQ(at(300, 200), 25);
    EXPECT_EQ(at(310, 203), 44);
    EXPECT_EQ(at(325, 200), kSky);

    md.Click(105, 105);
    md.Click(120, 105);  // through the transparent part: the sky
    md.Click(310, 202);
    EXPECT_EQ(worldtest::Notes(), (std::vector<std::string>{"whole", "strip"}));
}

}  // namespace
