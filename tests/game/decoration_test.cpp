// Decorations built through the world's loaders in a room: items placed,
// stepped frame by frame on the clock in every mode, picked off by a point,
// saved as the block the python writer writes (tests/data/deco) and loaded
// back as still items named by their stem, and damaged blocks that leave
// the items as they were.
#include "game/decoration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "roomfixture.h"
#include "support/vecfile.h"

namespace {

using roomtest::Rgb;

constexpr u8 kStar1 = 11, kStar2 = 12, kStar3 = 13, kStem = 14, kDot = 21, kClear = 3;
constexpr TRect kDecoRect{100, 50, 163, 97};  // 64 by 48

std::vector<u8> Fixture(const char* name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/deco/" + name, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DecorationTest : public roomtest::RoomTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        Solid("star1.bmp", 6, 4, kStar1);
        Solid("star2.bmp", 6, 4, kStar2);
        Solid("star3.bmp", 6, 4, kStar3);
        Solid("star", 5, 5, kStem);  // a saved animated item's stem, as a file of its own
        // A dot with a hole of the transparent colour at (1, 1).
        Picture("dot.bmp", 4, 4, [](int x, int y) { return x == 1 && y == 1 ? kClear : kDot; });
        Object("Deco", "Decoration", kDecoRect);
        SetLong("/World/Room/Deco/", "TColor", kClear);
        ASSERT_NO_FATAL_FAILURE(Enter());
        deco = Find<CDecoration>("Deco");
        ASSERT_NE(deco, nullptr);
    }

    u32 At(int x, int y) { return deco->GetImage()->GetPixel(static_cast<i16>(x), static_cast<i16>(y)); }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const TDecoItem* i = deco->GetFirstItem(); i; i = i->pNext)
            names.push_back(i->szName);
        return names;
    }
    // Later than now by ms, then the update the object's AutoUpdate runs.
    void Later(u32 ms)
    {
        AutoClockAdvance(static_cast<u64>(ms) * 1000);
        deco->Update();
    }

    CDecoration* deco = nullptr;
};

TEST_F(DecorationTest, TheLoaderMakesAPictureOfTheRectangleClearedToTheTransparentColour)
{
    CBitmap* picture = deco->GetImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 64);
    EXPECT_EQ(picture->GetHeight(), 48);
    EXPECT_EQ(deco->GetTransparent(), kClear);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 5)
            EXPECT_EQ(At(x, y), kClear);
}

TEST_F(DecorationTest, ItemsStepFrameByFrameInEveryMode)
{
    struct Step {
        u32 ms;      // clock advance before the update (0: the adding itself)
        u32 colour;  // at the item's place in the picture
        u32 items;
    };
    const struct {
        const char* name;
        i16 mode;
        u16 frames;
        std::vector<Step> steps;
    } cases[] = {
        // A loop of three every 100 ms; a late step keeps the rhythm.
        {"C:\\Pics\\star", DECO_LOOP, 3,
         {{0, kStar1, 1}, {99, kStar1, 1}, {1, kStar2, 1}, {100, kStar3, 1}, {100, kStar1, 1}, {150, kStar2, 1},
          {50, kStar3, 1}}},
        // Once, then still on the last frame.
        {"C:\\Pics\\star", DECO_ONCE, 3,
         {{0, kStar1, 1}, {100, kStar2, 1}, {100, kStar3, 1}, {100, kStar3, 1}, {100, kStar3, 1}, {1000, kStar3, 1}}},
        // Once, then the item goes and the picture is redrawn without it.
        {"C:\\Pics\\star", DECO_ONCE_REMOVE, 3, {{0, kStar1, 1}, {100, kStar2, 1}, {100, kStar3, 1}, {100, kClear, 0}}},
        // No frames: a still item named exactly by its name.
        {"C:\\Pics\\star1.bmp", DECO_LOOP, 0, {{0, kStar1, 1}, {100, kStar1, 1}, {1000, kStar1, 1}}},
        // A frame that cannot be had keeps the one before.
        {"C:\\Pics\\star", DECO_LOOP, 5,
         {{0, kStar1, 1}, {100, kStar2, 1}, {100, kStar3, 1}, {100, kStar3, 1}, {100, kStar3, 1}, {100, kStar1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " frames " + std::to_string(c.frames));
        deco->Clear();
        ASSERT_EQ(deco->AddItem(c.name, 4, 6, c.mode, c.frames, 100), ERR_NOERR);
        int n = 0;
        for (const Step& s : c.steps) {
            if (s.ms)
                Later(s.ms);
            EXPECT_EQ(At(5, 7), s.colour) << "step " << n;
            EXPECT_EQ(deco->GetItemCount(), s.items) << "step " << n;
            ++n;
        }
    }
}

TEST_F(DecorationTest, ItemsThatCannotBeHadAreNotPlaced)
{
    const struct {
        std::string name;
        i16 mode;
        u16 frames;
        ERR err;
    } cases[] = {
        {"C:\\Pics\\nothing.bmp", DECO_STILL, 0, NOTFOUND},
        {"C:\\Pics\\nothing", DECO_LOOP, 3, NOTFOUND},
        {"C:\\Pics\\star", DECO_STILL, 0, ERR_NOERR},  // the stem as a file of its own
        {"C:\\Pics\\" + std::string(55, 'x'), DECO_STILL, 0, NOTFOUND},  // 63 characters
        {"C:\\Pics\\" + std::string(56, 'x'), DECO_STILL, 0, BADPARAMS},  // 64: no room for the end
    };
    for (const auto& c : cases) {
        deco->Clear();
        EXPECT_EQ(deco->AddItem(c.name.c_str(), 1, 1, c.mode, c.frames, 100), c.err) << c.name;
        EXPECT_EQ(deco->GetItemCount(), c.err == ERR_NOERR ? 1u : 0u) << c.name;
    }
}

TEST_F(DecorationTest, APickTakesTheEarliestItemWithAPixelThere)
{
    ASSERT_EQ(deco->AddItem("C:\\Pics\\dot.bmp", 10, 10, DECO_STILL, 0, 0), ERR_NOERR);
    ASSERT_EQ(deco->AddItem("C:\\Pics\\star1.bmp", 11, 11, DECO_STILL, 0, 0), ERR_NOERR);
    EXPECT_EQ(At(11, 11), kStar1) << "the later item covers the earlier";
    const struct {
        i16 x, y;
        const char* picked;
        u32 left;
        u32 colour;  // at (12, 12) afterwards
    } picks[] = {
        {40, 40, nullptr, 2, kStar1},              // nothing there
        {11, 11, "C:\\Pics\\star1.bmp", 1, kDot},  // through the dot's hole to the star
        {11, 11, nullptr, 1, kDot},                // the dot's hole alone
        {10, 10, "C:\\Pics\\dot.bmp", 0, kClear},
    };
    for (const auto& p : picks) {
        const char* got = deco->RemoveItemAt(p.x, p.y);
        EXPECT_STREQ(got, p.picked) << p.x << "," << p.y;
        EXPECT_EQ(deco->GetItemCount(), p.left);
        EXPECT_EQ(At(12, 12), p.colour);
    }
}

TEST_F(DecorationTest, SavedItemsMakeThePythonWritersBlockAndLoadBackAsStems)
{
    ASSERT_EQ(deco->AddItem("C:\\Pics\\star", 4, 6, DECO_LOOP, 3, 100), ERR_NOERR);
    ASSERT_EQ(deco->AddItem("C:\\Pics\\dot.bmp", 30, 2, DECO_STILL, 0, 0), ERR_NOERR);
    Later(100);
    testsupport::CVecFile out;
    ASSERT_EQ(deco->WriteItems(&out), ERR_NOERR);
    EXPECT_EQ(out.data, Fixture("placed.dcrn"));

    // Loaded back, the animated item is still and named by its stem, whose
    // own file it shows.
    deco->Clear();
    testsupport::CVecFile in(Fixture("placed.dcrn"));
    ASSERT_EQ(deco->ReadItems(&in), ERR_NOERR);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\Pics\\star", "C:\\Pics\\dot.bmp"}));
    const TDecoItem* star = deco->GetFirstItem();
    EXPECT_EQ(star->wMode, DECO_STILL);
    EXPECT_EQ(star->rcItem.left, 4);
    EXPECT_EQ(star->rcItem.bottom, 6 + 5 - 1);
    EXPECT_EQ(At(4, 6), kStem);
    EXPECT_EQ(At(30, 2), kDot);
    Later(1000);
    EXPECT_EQ(At(4, 6), kStem);

    // And written again, the same bytes.
    testsupport::CVecFile again;
    ASSERT_EQ(deco->WriteItems(&again), ERR_NOERR);
    EXPECT_EQ(again.data, Fixture("placed.dcrn"));
}

TEST_F(DecorationTest, DamagedBlocksLeaveTheItemsAsTheyWere)
{
    ASSERT_EQ(deco->AddItem("C:\\Pics\\star1.bmp", 4, 6, DECO_STILL, 0, 0), ERR_NOERR);
    ASSERT_EQ(deco->AddItem("C:\\Pics\\dot.bmp", 30, 2, DECO_STILL, 0, 0), ERR_NOERR);
    for (const char* file : {"badtag.dcrn", "overcount.dcrn", "hugecount.dcrn", "unended.dcrn", "short.dcrn"}) {
        testsupport::CVecFile in(Fixture(file));
        EXPECT_EQ(deco->ReadItems(&in), INVALIDFORMAT) << file;
        EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\Pics\\star1.bmp", "C:\\Pics\\dot.bmp"})) << file;
        EXPECT_EQ(At(4, 6), kStar1) << file;
    }
    // A file that fails answers its error, the items stay too.
    testsupport::CVecFile failing(Fixture("placed.dcrn"));
    failing.failReadsAfter = 1;
    EXPECT_EQ(deco->ReadItems(&failing), READFAIL);
    EXPECT_EQ(deco->GetItemCount(), 2u);
    // An empty block empties the decoration.
    testsupport::CVecFile empty(Fixture("empty.dcrn"));
    EXPECT_EQ(deco->ReadItems(&empty), ERR_NOERR);
    EXPECT_EQ(deco->GetItemCount(), 0u);
    EXPECT_EQ(At(4, 6), kClear);
}

TEST_F(DecorationTest, TheRoomShowsTheItemsAndTheirFramesOnTheAutoUpdate)
{
    SetLong("/World/Room/Deco/", "AutoUpdate", 20);
    ASSERT_NO_FATAL_FAILURE(Enter());
    deco = Find<CDecoration>("Deco");
    ASSERT_NE(deco, nullptr);
    ASSERT_EQ(deco->AddItem("C:\\Pics\\star", 4, 6, DECO_LOOP, 3, 100), ERR_NOERR);
    ASSERT_EQ(deco->AddItem("C:\\Pics\\dot.bmp", 30, 2, DECO_STILL, 0, 0), ERR_NOERR);
    auto at = [](const std::vector<u32>& f, int x, int y) { return f[static_cast<size_t>(y) * 640 + x]; };
    std::vector<u32> frame = Frame("decoration_first.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(at(frame, 100 + 5, 50 + 7), Rgb(kStar1));
    EXPECT_EQ(at(frame, 100 + 31, 50 + 2), Rgb(kDot));
    EXPECT_EQ(at(frame, 100 + 31, 50 + 3), Rgb(roomtest::RoomTest::kBackground)) << "the dot's hole";
    EXPECT_EQ(at(frame, 100 + 40, 50 + 40), Rgb(roomtest::RoomTest::kBackground)) << "the empty picture";
    // The queue's update messages step the star.
    for (int i = 0; i < 6; ++i) {
        AutoClockAdvance(20 * 1000);
        md.Pump();
    }
    frame = Frame("decoration_second.png");
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_EQ(at(frame, 100 + 5, 50 + 7), Rgb(kStar2));
}

}  // namespace
