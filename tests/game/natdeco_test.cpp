// The natives of the interactive kinds in a room, run by scripts of the
// room's objects: decorations and their file (a value, then the block; a
// short file, a damaged block, a save that fails on a full device keeping
// the old file), the mouse restriction, paint objects found in one pass,
// the modal level, animations, sprite columns and colour replacement.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/animobj.h"
#include "game/animstream.h"
#include "game/decoration.h"
#include "game/paint.h"
#include "game/sprite.h"
#include "platform/remover.h"
#include "natfixture.h"
#include "support/testsupport.h"

namespace {

using Strings = std::vector<std::string>;
using nattest::NativeStack;

// Palette indexes for the test pictures. kClear is also the TColor of Deco and Canvas, so it is
// what an empty pixel of either reads as. Some scripts repeat these values as literals, such as 7
// for kKey in PaintSetStamp and 30 for kPic in ReplaceColor, so a change here has to be made there
// too.
constexpr u8 kClear = 3, kDot = 21, kStar = 22, kKey = 7, kPic = 30;

std::string Fixture(const std::string& rel)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string and no error here, so it shows up only in the checks of the test that uses it.
    std::ifstream f(std::string(TEST_DATA_DIR) + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Records and pictures are put in place first and the room is entered last, because the objects
// the tests look up exist only after Enter. A test that needs one more object adds its records and
// calls Enter again, then finds the object itself.
class DecoNatives : public nattest::NativesRoom {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a called function only leaves that function; the wrapper makes
        // SetUp stop as well instead of building on a half-made room.
        ASSERT_NO_FATAL_FAILURE(NativesRoom::SetUp());
        Solid("dot.bmp", 4, 4, kDot);
        Solid("star.bmp", 6, 4, kStar);
        Object("Deco", "Decoration", TRect{100, 50, 163, 97});
        SetLong("/World/Room/Deco/", "TColor", kClear);
        // Hot spots at each modal level.
        const struct {
            const char* name;
            i16 x;
            i32 modal;
        } spots[] = {{"A", 300, 0}, {"B", 350, 2}, {"C", 400, -1}};
        // The spots are 20 wide and 50 apart, so a probe at x 310, 360 or 410 falls into exactly
        // one of A, B and C.
        for (const auto& s : spots) {
            Object(s.name, "HotSpot", TRect{s.x, 300, static_cast<i16>(s.x + 19), 319});
            SetLong(std::string("/World/Room/") + s.name + "/", "Modal", s.modal);
        }
        Object("Canvas", "Paint", TRect{200, 100, 239, 129});
        SetLong("/World/Room/Canvas/", "TColor", kClear);
        // Sprites: a stamp, a picture of one colour, a strip of 4 columns.
        Picture("stamp.bmp", 6, 6, [](int x, int) { return x < 3 ? kKey : 60; });
        Solid("pic.bmp", 10, 10, kPic);
        // With Cols set to 4 below, each column is 4 pixels wide and has one colour, 20 plus its
        // number: x = 13 gives 20 + 13 / 4 = 23, column 3. Used as a paint map, the same value is
        // the region number.
        Picture("strip.bmp", 16, 4, [](int x, int) { return 20 + x / 4; });
        const struct {
            const char* name;
            const char* file;
            i16 x;
        } sprites[] = {{"Stamp", "stamp.bmp", 0}, {"Pic", "pic.bmp", 20}, {"Strip", "strip.bmp", 40}};
        for (const auto& s : sprites) {
            Object(s.name, "Sprite", TRect{s.x, 400, static_cast<i16>(s.x + 9), 409});
            SetString(std::string("/World/Room/") + s.name + "/", "ImageName", (std::string("C:\\Pics\\") + s.file).c_str());
        }
        SetLong("/World/Room/Strip/", "Cols", 4);
        ASSERT_NO_FATAL_FAILURE(Enter());
        deco = Find<CDecoration>("Deco");
        ASSERT_NE(deco, nullptr);
    }
    void TearDown() override
    {
        // Both are globals that outlive the room. The modal test ends at level -3 and the
        // animation test ends with activity disabled, and either would carry over into the next
        // test of the same process.
        g_nModalLevel = 0;
        g_bActivityDisabled = 0;
        NativesRoom::TearDown();
    }

    // Walks the linked list from its first item and gives each as name@left,top, so one comparison
    // checks names, places and order together.
    Strings Items()
    {
        Strings out;
        for (const TDecoItem* i = deco->GetFirstItem(); i; i = i->pNext)
            out.push_back(std::string(i->szName) + "@" + std::to_string(i->rcItem.left) + "," +
                          std::to_string(i->rcItem.top));
        return out;
    }
    void PutFile(const std::string& rel, const std::string& bytes) { sb.Put(rel, bytes); }
    // The four little-endian bytes that stand before the block in a decoration file; 5 becomes 05
    // 00 00 00.
    static std::string Value(u32 v)
    {
        std::string s(4, '\0');
        WriteU32LE(reinterpret_cast<u8*>(s.data()), v);
        return s;
    }

    CDecoration* deco = nullptr;
};

TEST_F(DecoNatives, ItemsPlacedPickedAndCleared)
{
    Run("Deco", "AddDecoration(\"Deco\", 4, 6, \"C:/Pics/dot.bmp\"); AddDecoration(\"Deco\", 30, 2, "
                "\"C:/Pics/star.bmp\", 0, 0, 0); AddDecoration(\"Deco\", 1, 1, \"C:/Pics/none.bmp\");");
    EXPECT_EQ(Items(), (Strings{"C:/Pics/dot.bmp@4,6", "C:/Pics/star.bmp@30,2"}));
    struct Pick {
        int x, y;
        i32 found;
        const char* name;
    } picks[] = {{5, 7, 1, "C:/Pics/dot.bmp"}, {5, 7, 0, "C:/Pics/dot.bmp"}, {31, 3, 1, "C:/Pics/star.bmp"}};
    // A pick takes the item away. The 4 x 4 dot placed at 4,6 covers 5,7, so the first pick finds
    // it and the second, at the same point, misses and leaves S as it was. The order of the picks
    // therefore matters, and the list is empty after the last.
    for (const Pick& p : picks) {
        Run("Deco", "N = GetDecoration(\"Deco\", " + std::to_string(p.x) + ", " + std::to_string(p.y) + ", S);");
        EXPECT_EQ(N(), p.found);
        EXPECT_EQ(S(), p.name) << "a miss leaves the text";
    }
    EXPECT_EQ(Items(), Strings{});
    Run("Deco", "str s; AddDecoration(\"Deco\", 4, 6, \"C:/Pics/dot.bmp\"); ClearDecoration(\"Deco\"); "
                "AddDecoration(\"A\", 4, 6, \"C:/Pics/dot.bmp\"); AddDecoration(\"Deco\", 4, 6, s);");
    // The cleared item is gone, and neither later call adds one: A is a hot spot, not a
    // decoration, and s is a null string. The pixel checked next lay inside the dot and has its
    // background back.
    EXPECT_EQ(Items(), Strings{});
    EXPECT_EQ(deco->GetImage()->GetPixel(5, 7), kClear);
}

TEST_F(DecoNatives, TheFileIsAValueAndTheBlock)
{
    Run("Deco", "AddDecoration(\"Deco\", 4, 6, \"C:/Pics/dot.bmp\"); AddDecoration(\"Deco\", 30, 2, \"C:/Pics/star.bmp\");"
                "R = SaveDecoration(\"Deco\", \"C:/Pics/deco.dat\", -2);");
    EXPECT_EQ(R(), 1);
    const std::string saved = sb.Get(sb.Host("Pics/deco.dat"));
    // The value takes 4 bytes, the tag and the item count 8, and each item 68: 148 bytes for two
    // items. An item starts with left and top as 16-bit numbers, followed by its name.
    ASSERT_EQ(saved.size(), 4u + 8 + 2 * 68);
    EXPECT_EQ(saved.substr(0, 8), Value(0xFFFFFFFE) + "DCRN");
    EXPECT_EQ(saved.substr(8, 4), Value(2));
    EXPECT_EQ(saved.substr(12, 4), std::string("\x04\0\x06\0", 4));
    // The explicit length of 16 takes in the terminating zero after the 15 characters of the name;
    // without it the comparison would stop at the text.
    EXPECT_EQ(saved.substr(16, 16), std::string("C:/Pics/dot.bmp\0", 16));

    // Read back over other items; then files the python writer made and
    // damaged ones.
    PutFile("Pics/prefixed.dat", Fixture("deco/prefixed.dcrn"));
    PutFile("Pics/badtag.dat", Value(77) + Fixture("deco/badtag.dcrn"));
    PutFile("Pics/short.dat", "AB\0");
    PutFile("Pics/value.dat", Value(5));
    const Strings both{"C:/Pics/dot.bmp@4,6", "C:/Pics/star.bmp@30,2"};
    // ok is what LoadDecoration returns in R, n is what N holds afterwards, and items is the list
    // after the call.
    struct Case {
        const char* file;
        i32 ok, n;
        Strings items;
    } cases[] = {
        {"C:/Pics/deco.dat", 1, -2, both},
        {"C:/Pics/prefixed.dat", 1, 0x44434241, {}},  // its pictures are not here
        {"C:/Pics/badtag.dat", 0, 77, {"C:/Pics/dot.bmp@9,9"}},  // the value is read, the block refused
        {"C:/Pics/short.dat", 0, 99, {"C:/Pics/dot.bmp@9,9"}},   // too short for the value
        {"C:/Pics/value.dat", 0, 5, {"C:/Pics/dot.bmp@9,9"}},    // no block
        {"C:/Pics/missing.dat", 0, 99, {"C:/Pics/dot.bmp@9,9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // 99 marks N as untouched: a file too short for the value leaves it, while value.dat sets
        // it to 5 before the lack of a block fails the load. The item placed at 9,9 in the same
        // way shows whether a refused load kept the old list.
        SetN(99);
        Run("Deco", std::string("ClearDecoration(\"Deco\"); AddDecoration(\"Deco\", 9, 9, \"C:/Pics/dot.bmp\"); "
                                "R = LoadDecoration(\"Deco\", \"") +
                        c.file + "\", N);");
        EXPECT_EQ(R(), c.ok);
        EXPECT_EQ(N(), c.n);
        EXPECT_EQ(Items(), c.items);
    }
    // Nothing without the decoration or a file name.
    SetN(99);
    // The four results are added up, so a single 0 in R shows that each call failed. A exists but
    // is a hot spot, and Nobody does not exist.
    Run("Deco", "str f; R = LoadDecoration(\"Deco\", f, N) + LoadDecoration(\"A\", \"C:/Pics/deco.dat\", N) + "
                "SaveDecoration(\"Deco\", f, 1) + SaveDecoration(\"Nobody\", \"C:/Pics/x.dat\", 1);");
    EXPECT_EQ(R(), 0);
    EXPECT_EQ(N(), 99);
    EXPECT_EQ(sb.Get(sb.Host("Pics/x.dat")), "<missing>");
}

TEST_F(DecoNatives, ASaveThatFailsOnAFullDeviceKeepsTheOldFile)
{
    Run("Deco", "AddDecoration(\"Deco\", 4, 6, \"C:/Pics/dot.bmp\"); R = SaveDecoration(\"Deco\", \"C:/Pics/deco.dat\", 1);");
    ASSERT_EQ(R(), 1);
    const std::string old = sb.Get(sb.Host("Pics/deco.dat"));
    // With these the list has 21 items, so the new file needs 12 + 21 * 68 = 1440 bytes, past the
    // limit of 1000 below. The old file with its one item is 80 bytes.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(deco->AddItem("C:/Pics/star.bmp", static_cast<i16>(i), 0, DECO_STILL, 0, 0), ERR_NOERR);
    // Declared outside the block because the limit ends with it; the files are then read back
    // without the limit in force.
    bool ok = true;
    {
        // The new file passes the limit; the old one is far below it.
        testsupport::ScopedFileSizeLimit full(1000);
        ASSERT_TRUE(full.ok);
        // The native itself: a script would be stored in the project's file.
        ok = NativeStack().Str("Deco").Str("C:/Pics/deco.dat").Int(2).CallBool(N344_SaveDecoration);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(sb.Get(sb.Host("Pics/deco.dat")), old) << "the old file is whole";
    EXPECT_EQ(sb.Get(sb.Host("Pics/deco.dat") + PLAT_TEMP_SUFFIX), "<missing>") << "no part file is left";
}

TEST_F(DecoNatives, TheMouseRestrictionOfTheHandlersView)
{
    // From an object's handler, its view; from the view's, the view.
    Run("A", "SetMRHLine(200, 100, 400);");
    EXPECT_EQ(Room()->GetRestriction(), RESTRICT_LINE);
    // The line lies at y = 200 from x = 100 to 400. The point is left of it and below it, so x is
    // raised to 100 and y is pulled to 200.
    TPoint pt{20, 300};
    Room()->RestrictPoint(&pt);
    EXPECT_EQ(pt.x, 100);
    EXPECT_EQ(pt.y, 200);
    Run("Room", "MRRemove();");
    EXPECT_EQ(Room()->GetRestriction(), RESTRICT_NONE);
    Run("Room", "SetMRMask(\"Nobody\", 1, 1);");
    EXPECT_EQ(Room()->GetRestriction(), RESTRICT_NONE);
    Run("A", "SetMRMask(\"Pic\", 25, 405);");
    EXPECT_EQ(Room()->GetRestriction(), RESTRICT_AREA);
    // An object outside any plane view restricts nothing.
    Run("A", "MRRemove();");
    CVObject* loose = CVObject::Create(g_pWorld, nullptr, nullptr, nullptr);
    loose->SetName("Loose");
    CVObject* cur = g_pCurObject;
    // The native acts for the current object, which a script run would set. Called directly, it
    // needs the object put there by hand, and the old one must be back before loose is released,
    // or the global would point at a freed object.
    g_pCurObject = loose;
    NativeStack().Int(1).Int(2).Int(3).CallVoid(N346_SetMRHLine);
    g_pCurObject = cur;
    CGameWorld::ReleaseObject(loose);
    EXPECT_EQ(Room()->GetRestriction(), RESTRICT_NONE);
}

TEST_F(DecoNatives, PaintToolsFromSpritesAndTheLastObjectOfAName)
{
    auto* canvas = Find<CPaint>("Canvas");
    ASSERT_NE(canvas, nullptr);
    Run("Canvas", "PaintSelectStamp(\"Canvas\"); PaintSelectBrush(\"Canvas\"); PaintSelectFill(\"Canvas\");");
    EXPECT_EQ(canvas->GetTool(), PAINT_NONE) << "no tools yet";
    Run("Canvas", "PaintSetColor(\"Canvas\", 40); PaintSetStamp(\"Canvas\", \"Stamp\", 7); PaintSelectStamp(\"Canvas\");");
    EXPECT_EQ(canvas->GetColor(), 40);
    EXPECT_EQ(canvas->GetTool(), PAINT_STAMP);
    Run("Canvas", "PaintSelectRubber(\"Canvas\"); PaintSetRubber(\"Canvas\", 0, 9);");
    EXPECT_EQ(canvas->GetTool(), PAINT_RUBBER);
    EXPECT_EQ(canvas->GetRubber().right, 31) << "a 0 keeps the old size";
    // The right and bottom edges belong to the rectangle, so a width of 10 gives a difference of 9
    // and a height of 20 one of 19.
    Run("Canvas", "PaintSetRubber(\"Canvas\", 10, 20);");
    EXPECT_EQ(canvas->GetRubber().right - canvas->GetRubber().left, 9);
    EXPECT_EQ(canvas->GetRubber().bottom - canvas->GetRubber().top, 19);

    // A fill pattern and a map from sprites, a region filled.
    Run("Canvas", "PaintSetFillPattern(\"Canvas\", \"Pic\", 0); PaintSetMap(\"Canvas\", \"Strip\"); "
                  "PaintSelectFill(\"Canvas\"); PaintFill(\"Canvas\", 20); PaintFill(\"Canvas\", 276);");
    EXPECT_EQ(canvas->GetTool(), PAINT_FILL);
    CBitmap* pic = canvas->GetPicture();
    // Region 20 is the 4 x 4 area of the map's column 0, so 0,0 gets the pattern's colour while
    // 5,0 lies beside the region.
    EXPECT_EQ(pic->GetPixel(0, 0), kPic) << "region 20 of the strip's first column";
    EXPECT_EQ(pic->GetPixel(5, 0), kClear) << "a region number past 255 fills nothing";

    // Objects of other kinds, a sprite without a picture, and a sprite of
    // the paint's own name: nothing.
    Run("Canvas", "PaintReset(\"Canvas\"); PaintSetStamp(\"Canvas\", \"A\", 7); PaintSetStamp(\"A\", \"Stamp\", 7); "
                  "PaintSetStamp(\"Canvas\", \"Canvas\", 7); PaintSelectStamp(\"Canvas\");");
    EXPECT_EQ(canvas->GetTool(), PAINT_NONE);
    EXPECT_EQ(canvas->GetColor(), -1);
    auto* stamp = Find<CVSprite>("Stamp");
    // Kept so that it can be put back after the check; the scripts further down need Stamp to have
    // its picture again. This relies on SetBitmap leaving the replaced bitmap alive.
    CBitmap* image = stamp->GetImage();
    stamp->SetBitmap(nullptr);
    Run("Canvas", "PaintSetStamp(\"Canvas\", \"Stamp\", 7); PaintSelectStamp(\"Canvas\");");
    EXPECT_EQ(canvas->GetTool(), PAINT_NONE);
    stamp->SetBitmap(image);

    // A second object of the paint's name, newer (so first in the list):
    // the natives that name a sprite take the last of the name.
    const u32 h = VB()->NewContainer();
    ASSERT_EQ(VB()->AddChild(h, VB()->FindPath("/World/", 7, 0), "Canvas2"), ERR_NOERR);
    SetString("/World/Canvas2/", "Template", "Paint");
    Set("/World/Canvas2/", "Pos", TVBRecordBuf::Rect(0, 0, 9, 9));
    CVObject* twin = g_pWorld->CreateObject("Canvas", VB()->GetContainer(h), g_aPlaneViewKinds, nullptr);
    ASSERT_NE(KindCast<CPaint>(twin), nullptr);
    ASSERT_EQ(g_pWorld->GetFirstObject(), twin);
    Run("A", "PaintSetStamp(\"Canvas\", \"Stamp\", 7); PaintSelectStamp(\"Canvas\");");
    EXPECT_EQ(KindCast<CPaint>(twin)->GetTool(), PAINT_NONE) << "the twin got no stamp";
    // Called on the object itself, so it does not depend on which Canvas a name finds. PaintReset
    // had left this one without a stamp, so the tool can change only if PaintSetStamp reached it.
    canvas->SelectStamp();
    EXPECT_EQ(canvas->GetTool(), PAINT_STAMP) << "the room's canvas did";
    // From here on Canvas names one object again, which the scripts below count on.
    CGameWorld::ReleaseObject(twin);

    // Pictures saved and loaded by name; null names do nothing.
    Run("A", "str f; PaintClear(\"Canvas\"); PaintSaveImage(\"Canvas\", \"C:/Pics/saved.bmp\"); "
             "PaintSaveImage(\"Canvas\", f); PaintLoadImage(\"Canvas\", f); PaintLoadImage(\"Canvas\", \"C:/Pics/pic.bmp\");");
    EXPECT_NE(sb.Get(sb.Host("Pics/saved.bmp")), "<missing>");
    EXPECT_EQ(pic->GetPixel(0, 0), kPic) << "loaded over the cleared picture";
    // The loaded picture is only 10 x 10, so this pixel still shows what PaintClear left.
    EXPECT_EQ(pic->GetPixel(20, 20), kClear);
}

TEST_F(DecoNatives, TheModalLevelDecidesWhoAnswersTheMouse)
{
    // One character for each spot, from left to right: the name of the object that answers there,
    // or a dash.
    auto hits = [&] {
        std::string out;
        for (i16 x : {310, 360, 410}) {
            const TPoint p{x, 310};
            CVVisualObject* o = Room()->ObjectAtPoint(&p, &p, nullptr);
            out += o ? o->GetName() : "-";
        }
        return out;
    };
    // A spot answers when its level equals the current one or is -1. At level 0 that is A by its
    // own level and C by its -1, while B waits for level 2. C stops answering once ChangeModal
    // gives it level 7, so at -3 none is left.
    EXPECT_EQ(hits(), "A-C");
    Run("A", "SetModal(2); N = GetModal();");
    EXPECT_EQ(N(), 2);
    EXPECT_EQ(hits(), "-BC");
    Run("B", "ChangeModal(\"A\", 2); ChangeModal(\"Nobody\", 5);");
    EXPECT_EQ(hits(), "ABC");
    Run("C", "ChangeModal(7);");
    EXPECT_EQ(hits(), "AB-");
    Run("Room", "SetModal(-3); N = GetModal();");
    EXPECT_EQ(N(), -3);
    EXPECT_EQ(hits(), "---");
}

TEST_F(DecoNatives, AnimationsStartStopAndRescale)
{
    sb.Put("Pics/clip.rlm", Fixture("anim/clip.rlm"));
    Object("Clip", "Animation", TRect{500, 10, 547, 41});
    SetString("/World/Room/Clip/", "ImageName", "C:\\Pics\\clip.rlm");
    // Each handler notes its own name, so the notes show which handlers ran and how often.
    for (const char* h : {"OnStart", "OnStop"})
        PutScript("/World/Room/Clip/", h, std::string("Note(\"") + h + "\");");
    ASSERT_NO_FATAL_FAILURE(Enter());
    auto* clip = Find<CAnim>("Clip");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetStream(), nullptr);
    Run("A", "AnimRescale(\"Clip\", 3, 2); PlayAnimation(\"Clip\", 1); PlayAnimation(\"A\", 1);");
    EXPECT_EQ(TakeNotes(), Strings{"OnStart"});
    EXPECT_FALSE(clip->IsStopped());
    EXPECT_EQ(clip->GetStream()->m_dwScaleNum, 3u);
    EXPECT_EQ(clip->GetStream()->m_dwScaleDen, 2u);
    // Without a name the natives act on the object whose script is running, here the clip.
    Run("Clip", "AnimRescale(1, 4); PlayAnimation(0);");
    EXPECT_EQ(TakeNotes(), Strings{"OnStop"});
    EXPECT_TRUE(clip->IsStopped());
    EXPECT_EQ(clip->GetStream()->m_dwScaleDen, 4u);
    // While activity is disabled nothing starts.
    g_bActivityDisabled = 1;
    // The clip is already stopped at this point, so a start by either form would show in both
    // checks.
    Run("Clip", "PlayAnimation(1); PlayAnimation(\"Clip\", 1);");
    EXPECT_TRUE(clip->IsStopped());
    EXPECT_EQ(TakeNotes(), Strings{});
}

TEST_F(DecoNatives, SpriteColumns)
{
    auto* strip = Find<CVSprite>("Strip");
    ASSERT_NE(strip, nullptr);
    // The steps build on each other: a column outside 0 to 3 leaves the one set before, so 2 stays
    // through the next two steps. GetColumn gives 0 for an object that is no sprite, an unknown
    // name or a null name, which is why the last sum is just the strip's 3.
    struct Step {
        const char* by;
        const char* script;
        i32 column;  // GetColumn afterwards
    } steps[] = {
        {"A", "SetColumn(\"Strip\", 2); N = GetColumn(\"Strip\");", 2},
        {"A", "SetColumn(\"Strip\", 4); N = GetColumn(\"Strip\");", 2},  // past the last
        {"A", "SetColumn(\"Strip\", -1); N = GetColumn(\"Strip\");", 2},
        {"Strip", "SetColumn(3); N = GetColumn();", 3},
        {"A", "SetColumn(1); N = GetColumn() + GetColumn(\"A\") + GetColumn(\"Nobody\");", 0},
        {"A", "str s; N = GetColumn(s) + GetColumn(\"Strip\");", 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.script);
        Run(s.by, s.script);
        EXPECT_EQ(N(), s.column);
    }
    EXPECT_EQ(strip->GetImage()->GetPixel(0, 0), 23u) << "column 3 shown";
}

TEST_F(DecoNatives, ColourReplacement)
{
    auto* pic = Find<CVSprite>("Pic");
    auto* strip = Find<CVSprite>("Strip");
    auto count = [](CBitmap* b, u32 colour) {
        int n = 0;
        for (i16 y = 0; y < b->GetHeight(); ++y)
            for (i16 x = 0; x < b->GetWidth(); ++x)
                n += b->GetPixel(x, y) == colour;
        return n;
    };
    // The cases run on the same picture in turn. 286 is 256 + 30, so an index cut to a byte would
    // match all 100 pixels. The last case turns the picture back to 30, which the areas below
    // start from.
    struct Case {
        const char* by;
        const char* script;
        int changed;  // pixels of the picture now 31
    } cases[] = {
        {"Pic", "ReplaceColor(30, 30);", 0},
        {"Pic", "ReplaceColor(286, 31);", 0},  // no pixel has index 286
        {"A", "ReplaceColor(30, 31);", 0},      // A is no sprite
        {"A", "ReplaceColor(\"Pic\", 30, 31);", 100},
        {"Pic", "ReplaceColor(31, 30);", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Run(c.by, c.script);
        EXPECT_EQ(count(pic->GetImage(), 31), c.changed);
    }
    // Areas, by the stack (a script has no rectangle literal).
    struct Area {
        TRect rc;
        int changed;
    } areas[] = {{{10, 10, 5, 5}, 0}, {{2, 2, 4, 4}, 9}, {{-5, 8, 20, 30}, 9 + 20}};
    // Edges are inclusive and the counts add up. The first area starts past the picture's last
    // pixel, 9,9, and changes nothing; 2 to 4 both ways is 3 x 3 = 9 pixels; the last is clipped
    // to columns 0 to 9 and rows 8 and 9, 20 more.
    for (const Area& a : areas) {
        NativeStack().Str("Pic").Int(kPic).Int(31).Rect(a.rc.left, a.rc.top, a.rc.right, a.rc.bottom).CallVoid(N376_RReplaceColor);
        EXPECT_EQ(count(pic->GetImage(), 31), a.changed);
    }
    CVObject* cur = g_pCurObject;
    g_pCurObject = pic;
    // A single column, x = 0, over all ten rows. Only rows 8 and 9 of it were turned to 31 by the
    // last area, hence 2 pixels.
    NativeStack().Int(31).Int(32).Rect(0, 0, 0, 9).CallVoid(N375_RReplaceColor);
    g_pCurObject = cur;
    EXPECT_EQ(count(pic->GetImage(), 32), 2);
    // The strip as a whole (the shown column is a copy, left as it was),
    // and any kind's own image.
    Run("A", "BReplaceColor(\"Strip\", 20, 50); PReplaceColor(\"Pic\", 32, 33); PReplaceColor(\"A\", 1, 2);");
    // One column of the strip is 4 x 4, so 16 pixels change.
    EXPECT_EQ(count(strip->GetStrip(), 50), 16);
    EXPECT_EQ(count(strip->GetImage(), 50), 0);
    EXPECT_EQ(count(pic->GetImage(), 33), 2);
}

}  // namespace
