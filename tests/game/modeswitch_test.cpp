// The display-mode switch of game mode: on the platform's display (the
// desktop's modes as automation gives them, with the virtual 640 x 480 x 8
// beside them) and on displays of a test's own for the lists the platform
// never offers (no 8-bit mode, a current mode missing from the list, a mode
// refused in the test switch).
#include "game/modeswitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/crash.h"
#include "game/log.h"
#include "game/runstate.h"
#include "platform/automation.h"

namespace {

std::vector<std::string> Switches()
{
    std::vector<std::string> out;
    for (const AutoDisplaySwitch& s : AutoDisplaySwitches())
        out.push_back(std::string(s.quiet ? "restored " : "") + std::to_string(s.mode.width) + "x" +
                      std::to_string(s.mode.height) + "x" + std::to_string(s.mode.bitsPerPixel) + "@" +
                      std::to_string(s.mode.refresh));
    return out;
}

struct ModeSwitchTest : ::testing::Test {
    void SetUp() override
    {
        AutoReset();
        g_wSavedDisplayMode = 0;
    }
    void TearDown() override
    {
        g_wSavedDisplayMode = 0;
        AutoReset();
    }
};

TEST_F(ModeSwitchTest, GameModeSwitchesTo640x480x8AndBack)
{
    AutoDisplayModes({{1024, 768, 32, 60}, {800, 600, 16, 60}});
    EXPECT_EQ(FindDisplayMode(), 1);
    EXPECT_EQ(SetDisplayMode(640, 480, 8, 60), 3);
    EXPECT_EQ(SetDisplayMode(640, 480, 8, 75), 0) << "the refresh rate must match";
    EXPECT_TRUE(Switches().empty()) << "asking switches nothing";

    ASSERT_TRUE(SwitchTo640x480());
    EXPECT_EQ(g_wSavedDisplayMode, 1);
    EXPECT_EQ(FindDisplayMode(), 3);
    RestoreDisplayMode();
    EXPECT_EQ(FindDisplayMode(), 1);
    EXPECT_EQ(Switches(), (std::vector<std::string>{"640x480x8@60", "1024x768x32@60"}));
}

TEST_F(ModeSwitchTest, NothingChangesWhereNothingNeedsTo)
{
    // Already at 640 x 480 x 8: the position found is the current one.
    AutoDisplayModes({{640, 480, 8, 70}});
    EXPECT_TRUE(SwitchTo640x480());
    EXPECT_EQ(g_wSavedDisplayMode, 1);
    RestoreDisplayMode();
    EXPECT_TRUE(Switches().empty());

    // A restore before any switch, and a bad position.
    AutoReset();
    g_wSavedDisplayMode = 0;
    AutoDisplayModes({{1024, 768, 32, 60}});
    RestoreDisplayMode();
    EXPECT_FALSE(ApplyDisplayMode(0));
    EXPECT_FALSE(ApplyDisplayMode(9));
    EXPECT_EQ(FindDisplayMode(), 1);
    EXPECT_TRUE(Switches().empty());
}

TEST_F(ModeSwitchTest, TheCrashFilterPutsTheDesktopsModeBackQuietly)
{
    AutoDisplayModes({{1280, 1024, 32, 60}});
    ASSERT_TRUE(SwitchTo640x480());
    const i32 crashLog = g_bCrashLog, reported = g_bCrashReported;
    g_bCrashLog = 0;
    g_bCrashReported = 0;
    EXPECT_EQ(CrashFilter(), 0);
    g_bCrashLog = crashLog;
    g_bCrashReported = reported;
    EXPECT_EQ(FindDisplayMode(), 1);
    EXPECT_EQ(Switches(), (std::vector<std::string>{"640x480x8@60", "restored 1280x1024x32@60"}));
    // The shut-down's restore then finds the mode in force already.
    RestoreDisplayMode();
    EXPECT_EQ(Switches().size(), 2u);
}

// A display of a test's own: its list, the index of its current mode (-1:
// a mode of its own that the list lacks), and modes the test switch refuses.
struct FakeDisplay {
    std::vector<PlatDisplayMode> modes;
    int current = 0;
    PlatDisplayMode lost{};
    std::vector<int> refused;  // indices
    std::vector<int> switchedTo;
};
FakeDisplay* s_fake = nullptr;

bool Same(const PlatDisplayMode& a, const PlatDisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.refresh == b.refresh;
}

const TDisplayModeSource kFake = {
    [](int index, PlatDisplayMode* m) {
        if (index < 0 || index >= static_cast<int>(s_fake->modes.size()))
            return false;
        *m = s_fake->modes[static_cast<size_t>(index)];
        return true;
    },
    [](int index) {
        const PlatDisplayMode& m =
            s_fake->current < 0 ? s_fake->lost : s_fake->modes[static_cast<size_t>(s_fake->current)];
        switch (index) {
        case HORZRES: return m.width;
        case VERTRES: return m.height;
        // A planar display: four planes of two bits make an 8-bit mode.
        case PLANES: return m.bitsPerPixel == 8 ? 4 : 1;
        case BITSPIXEL: return m.bitsPerPixel == 8 ? 2 : m.bitsPerPixel;
        case VREFRESH: return m.refresh;
        default: return 0;
        }
    },
    [](const PlatDisplayMode* mode, u32 flags) {
        for (size_t i = 0; i < s_fake->modes.size(); ++i) {
            const int index = static_cast<int>(i);
            if (!Same(s_fake->modes[i], *mode))
                continue;
            if (std::find(s_fake->refused.begin(), s_fake->refused.end(), index) != s_fake->refused.end())
                return DISP_CHANGE_BADMODE;
            if (!(flags & CDS_TEST)) {
                s_fake->current = index;
                s_fake->switchedTo.push_back(index + 1);
            }
            return DISP_CHANGE_SUCCESSFUL;
        }
        return DISP_CHANGE_BADMODE;
    },
};

TEST_F(ModeSwitchTest, OnDisplaysOfOtherListsTheSwitchFindsItsModeOrFails)
{
    const PlatDisplayMode desk{1024, 768, 16, 75};
    struct Case {
        const char* what;
        std::vector<PlatDisplayMode> modes;
        int current;
        std::vector<int> refused;
        bool ok;
        u16 saved;
        std::vector<int> switchedTo;
    } cases[] = {
        {"8 bits at the current rate", {desk, {640, 480, 8, 60}, {640, 480, 8, 75}}, 0, {}, true, 1, {3}},
        {"no 8-bit mode at the rate: the current depth",
         {desk, {640, 480, 8, 60}, {640, 480, 16, 75}},
         0,
         {},
         true,
         1,
         {3}},
        {"the 8-bit mode refused in the test switch",
         {desk, {640, 480, 8, 75}, {640, 480, 16, 75}},
         0,
         {1},
         true,
         1,
         {3}},
        {"no 640 x 480 at the rate", {desk, {640, 480, 8, 60}, {640, 480, 16, 60}}, 0, {}, false, 1, {}},
        {"the current mode missing from the list", {{640, 480, 8, 75}}, -1, {}, false, 0, {}},
        {"a planar 8-bit display already at 640 x 480", {desk, {640, 480, 8, 75}}, 1, {}, true, 2, {}},
    };
    for (const Case& c : cases) {
        FakeDisplay fake;
        fake.modes = c.modes;
        fake.current = c.current;
        fake.lost = desk;
        fake.refused = c.refused;
        s_fake = &fake;
        SetDisplayModeSource(&kFake);
        g_wSavedDisplayMode = 0;
        EXPECT_EQ(SwitchTo640x480(), c.ok) << c.what;
        EXPECT_EQ(g_wSavedDisplayMode, c.saved) << c.what;
        EXPECT_EQ(fake.switchedTo, c.switchedTo) << c.what;
        const size_t switched = fake.switchedTo.size();
        RestoreDisplayMode();
        if (c.saved && switched) {
            EXPECT_EQ(fake.current, c.saved - 1) << c.what;
            EXPECT_EQ(fake.switchedTo.size(), switched + 1) << c.what;
        } else {
            EXPECT_EQ(fake.switchedTo.size(), switched) << c.what << ": nothing to restore";
        }
        SetDisplayModeSource(nullptr);
        s_fake = nullptr;
    }
}

}  // namespace
