/*
 * Checks how picture colours are placed in a shared 256-entry palette, and how backgrounds and
 * transition effects follow one another. Backgrounds supplies the base palette; Effects builds on
 * it with saved pictures and an ini script. The sequence tests set both lists first, then call
 * ChangeBackground and pump the desktop, because a picture brought in by an effect stays the next
 * picture until the effect has run or another change cuts it short. Time comes from a simulated
 * clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/effects.h"
#include "setupfixture.h"

namespace {

using setuptest::MakePicture;
using setuptest::SetupTest;

// The clock counts microseconds, hence the factor of 1000. A wait of 0 still counts as 1 ms, so a
// loop that polls with empty waits sees time pass.
void AdvanceClock(u32 ms) { AutoClockAdvance(static_cast<u64>(ms ? ms : 1) * 1000); }

class Backgrounds : public SetupTest {
protected:
    void SetBase(u32 colours)
    {
        // One pixel is enough, as only the palette matters here. A failed ASSERT leaves just this
        // helper; the calling test runs on.
        auto base = MakePicture(1, 1, colours, [](int, int) -> u8 { return 0; });
        ASSERT_EQ(app->SetBasePalette(base.get()), ERR_NOERR);
    }
};

// Each picture's colours go beside the last picture's, never over the base
// colours, and never past entry 255; its pixels follow them.
TEST_F(Backgrounds, PaletteplacementsAlternateAndStayInside)
{
    struct Case {
        u32 base;
        std::vector<u32> pictures;             // colours of each picture, placed in turn
        std::vector<std::pair<u32, u32>> want; // start and end after each
    };
    // With base 16, 100 colours take 16 to 115; the next 100 go to the top end, 255 - 100 + 1 =
    // 156. A picture of 140 still fits there exactly, from 116, and the 141 after it starts again
    // at 16 and ends at 156.
    const Case cases[] = {
        {16, {100, 100, 100}, {{16, 115}, {156, 255}, {16, 115}}},
        {16, {200, 200}, {{16, 215}, {16, 215}}},
        {16, {100, 140, 141}, {{16, 115}, {116, 255}, {16, 156}}},
        {16, {250}, {{16, 255}}},  // only 240 fit
        {200, {100, 10}, {{200, 255}, {200, 209}}},
        {0, {256, 1}, {{0, 255}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Start("[MAIN]\r\n");
        SetBase(c.base);
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            auto pic = MakePicture(4, 2, c.pictures[i], [](int x, int y) -> u8 { return static_cast<u8>(x * 60 + y); });
            app->PlacePictureColours(pic.get());
            EXPECT_EQ(app->m_nPalStart, c.want[i].first) << c.base << " picture " << i;
            EXPECT_EQ(app->m_nPalEnd, c.want[i].second) << c.base << " picture " << i;
            const u32 placed = c.want[i].second - c.want[i].first + 1;
            for (int x = 0; x < 4; ++x) {
                const u32 v = static_cast<u32>(x * 60 + 1), got = pic->GetPixel(static_cast<i16>(x), 1);
                // Row 1 holds the values 1, 61, 121 and 181. With 100 entries placed, only 1 and
                // 61 have an exact target; the other two need only land inside the placed range.
                if (v < placed) {
                    EXPECT_EQ(got, c.want[i].first + v) << c.base << " picture " << i << " x " << x;
                }
                EXPECT_GE(got, c.want[i].first);
                EXPECT_LE(got, c.want[i].second);
            }
            // The entries hold the picture's colours.
            TColorRec c0{}, p0{};
            app->m_pPalette->GetEntry(c.want[i].first, &c0);
            pic->GetPalette()->GetEntry(0, &p0);
            EXPECT_EQ(c0.green, p0.green);
        }
        // The base colours stay.
        if (c.base > 0) {
            TColorRec e{};
            // The last base entry borders the placed range, so an overrun by one would show here.
            // For base 16, entry 15 must keep green 240. Base 0 has no such entry, and c.base - 1
            // would wrap.
            app->m_pPalette->GetEntry(c.base - 1, &e);
            EXPECT_EQ(e.green, 255 - (c.base - 1));
        }
    }
}

class Effects : public Backgrounds {
protected:
    void SetUp() override
    {
        Backgrounds::SetUp();
        SetSetupWait(AdvanceClock);
        // Each picture has its own width, so the tests can tell by width alone which one is shown.
        for (int w : {10, 20, 30, 40})
            setuptest::SavePicture("C:\\p" + std::to_string(w) + ".bmp", static_cast<i16>(w), 10, 8,
                                   [](int, int) -> u8 { return 3; });
        Start("[CD1.BACKGROUNDS]\r\n1.a = C:\\p10.bmp \"0 0\"\r\n1.b = C:\\p20.bmp \"5 6\"\r\n"
              "[CD2.BACKGROUNDS]\r\n2.c = C:\\p30.bmp \"0 0\"\r\n2.d = C:\\p40.bmp \"0 0\"\r\n"
              "[EFFECTS]\r\ncut = 1 5 2000 0\r\nslow = 2 7 8 9\r\nthird = 3 0 0 0\r\nshort = 1 2 3\r\n",
              2);
        SetBase(16);
    }
    i16 ShownWidth() const { return app->ShownPicture() ? app->ShownPicture()->GetWidth() : 0; }
};

TEST_F(Effects, ChangesRunTheRingsInOrder)
{
    ASSERT_EQ(app->SetEffectList("cut slow"), 0u);
    // 2.c belongs to CD 2, so it never turns up among the widths below while CD 1 is current.
    ASSERT_EQ(app->SetBackgroundLists("1.a 1.b 2.c"), 0u);
    ASSERT_EQ(app->ChangeBackground(), 0u);  // nothing shown yet: no effect
    EXPECT_EQ(ShownWidth(), 10);
    EXPECT_EQ(app->EffectWindow(), nullptr);
    std::vector<std::string> effects;
    std::vector<i16> widths;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(app->ChangeBackground(), 0u);
        ASSERT_NE(app->EffectWindow(), nullptr);
        effects.push_back(app->LastEffect()->name);
        // The effect's name is read before pumping and the width after it, once the new picture
        // has replaced the old.
        mem.Pump(3);
        widths.push_back(ShownWidth());
    }
    EXPECT_EQ(effects, (std::vector<std::string>{"cut", "slow", "cut"}));
    EXPECT_EQ(widths, (std::vector<i16>{20, 10, 20}));
    // The shown picture is on the screen at its place, its pixels re-pointed.
    mem.Pump(2);
    EXPECT_EQ(mem.Screen(5, 6), app->ShownPicture()->GetPixel(0, 0));
    // 1.a lies at 0 0 and would cover this point, so 0 here means the earlier picture is gone.
    EXPECT_EQ(mem.Screen(4, 6), 0u);
}

TEST_F(Effects, RandomChoiceFollowsTheClock)
{
    ASSERT_EQ(app->SetEffectList("cut slow third"), 0u);
    ASSERT_EQ(app->SetBackgroundLists("1.a 1.b"), 0u);
    app->SetEffectRandom(true);
    app->ChangeBackground();
    AutoClockSet(5000 * 1000ull);  // 5000 ms: 5000 % 3 = 2 entries on
    app->ChangeBackground();
    EXPECT_EQ(app->LastEffect()->name, "third");
    AutoClockSet(5001 * 1000ull);  // 0 entries on from there
    app->ChangeBackground();
    // The remainder is a step from the last effect, not an index: 5001 % 3 = 0 as an index would
    // give "cut".
    EXPECT_EQ(app->LastEffect()->name, "third");
    AutoClockSet(5002 * 1000ull);  // 1 on, round the ring
    app->ChangeBackground();
    EXPECT_EQ(app->LastEffect()->name, "cut");
}

// A change before the last effect ended: the running effect goes, and the
// picture it was bringing in is shown at once.
TEST_F(Effects, ChangeBeforeTheLastEffectEnded)
{
    ASSERT_EQ(app->SetEffectList("cut"), 0u);
    ASSERT_EQ(app->SetBackgroundLists("1.a 1.b"), 0u);
    app->ChangeBackground();
    app->ChangeBackground();
    ASSERT_EQ(app->NextPicture()->GetWidth(), 20);
    app->ChangeBackground();
    EXPECT_EQ(ShownWidth(), 20);
    EXPECT_EQ(app->NextPicture()->GetWidth(), 10);
    mem.Pump(3);
    EXPECT_EQ(ShownWidth(), 10);
    EXPECT_EQ(app->NextPicture(), nullptr);
}

TEST_F(Effects, EachCDHasItsRing)
{
    ASSERT_EQ(app->SetEffectList("cut"), 0u);
    ASSERT_EQ(app->SetBackgroundLists("2.c 2.d"), 0u);
    EXPECT_EQ(app->ChangeBackground(), 0u);
    EXPECT_EQ(app->ShownPicture(), nullptr);  // CD 1 has no backgrounds
    // The current CD selects the ring. Its first picture needs no pumping, since nothing is shown
    // yet and no effect runs.
    app->m_nCurrentCD = 2;
    app->ChangeBackground();
    EXPECT_EQ(ShownWidth(), 30);
    app->ChangeBackground();
    mem.Pump(3);
    EXPECT_EQ(ShownWidth(), 40);
}

TEST_F(Effects, BadListsAreReported)
{
    EXPECT_EQ(app->SetEffectList("missing"), SETUP_CANCEL);
    EXPECT_EQ(app->SetEffectList("short"), SETUP_CANCEL);
    EXPECT_EQ(app->SetBackgroundLists("3.x"), SETUP_CANCEL);
    // 2.c is defined, but the first background must come from CD 1. The section name passed in
    // reappears in the message.
    EXPECT_EQ(app->SetFirstBackground("2.c", "SelectWindow.InstallTypes.Full"), SETUP_CANCEL);
    const auto boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Missing Section:\"EFFECTS\" Entry:missing.");
    EXPECT_EQ(boxes[1].text, "Invalid Effect format :1 2 3, Section \"EFFECTS\" Entry \"short\"");
    EXPECT_EQ(boxes[2].text, "CD 3 is not defined.(I don't know how to handle this \"3.x\")");
    EXPECT_EQ(boxes[3].text,
              "The bitmap 2.c have to be on the first CD. Section:\"SelectWindow.InstallTypes.Full\", Entry:\"EFFECTS\"");
    EXPECT_EQ(app->SetFirstBackground("1.b", "S"), 0u);
    EXPECT_EQ(ShownWidth(), 20);
    EXPECT_EQ(app->SetFirstBackground("0", "S"), 0u);
    EXPECT_EQ(app->ShownPicture(), nullptr);
    // "0" lists leave the rings empty: no change happens.
    EXPECT_EQ(app->SetEffectList("0"), 0u);
    EXPECT_EQ(app->SetBackgroundLists("0"), 0u);
    EXPECT_EQ(app->ChangeBackground(), 0u);
    EXPECT_EQ(app->ShownPicture(), nullptr);
}

}  // namespace
