// Frame arithmetic between formats and the checkpoint trail.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sound/soundfmt.h"

namespace {

// Checks the packed format word, the frame counts converted through it, and mixer state held in
// globals: the checkpoint trail and the busy word. Those globals outlive a test, so the trail test
// empties the trail before and after its work, and the nesting test first requires a busy word of
// 0. The last test runs a second thread in the role of a mixer callback.
constexpr SoundFormat k22m16 = MakeSoundFormat(22050, 16, 1);
constexpr SoundFormat k11m8 = MakeSoundFormat(11025, 8, 1);

TEST(SoundFormat, WordsAndFrameSizes)
{
    // The rate sits above the low byte, where 2 marks 16-bit samples: 22050 is 0x5622, hence
    // 0x562202.
    EXPECT_EQ(k22m16, 0x562202u);
    EXPECT_EQ(k11m8, 0x2B1100u);
    struct Case {
        SoundFormat f;
        u32 rate, channels, bytes;
    } cases[] = {
        {k22m16, 22050, 1, 2},
        {k11m8, 11025, 1, 1},
        {MakeSoundFormat(44100, 16, 2), 44100, 2, 4},
        {MakeSoundFormat(8000, 8, 2), 8000, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SoundRate(c.f), c.rate) << std::hex << c.f;
        EXPECT_EQ(SoundChannels(c.f), c.channels) << std::hex << c.f;
        EXPECT_EQ(BytesPerFrame(c.f), c.bytes) << std::hex << c.f;
    }
}

TEST(SoundFormat, ScaleFramesTruncatesTowardZero)
{
    struct Case {
        u32 count;
        SoundFormat from, to;
        u32 want;
    } cases[] = {
        {100, k11m8, k22m16, 200},
        {101, k22m16, k11m8, 50},
        {0, k22m16, k11m8, 0},
        {7, MakeSoundFormat(16000, 16, 1), k22m16, 9},  // 9.646
        {0xFFFFFFFF, k22m16, k22m16, 0xFFFFFFFF},
        // Out of range or from a rate of 0: defined answers instead of a
        // conversion of a value that does not fit.
        {0xFFFFFFFF, k11m8, MakeSoundFormat(44100, 8, 1), 0xFFFFFFFF},
        {5, 0, k22m16, 0},
    };
    // Halving 101 frames gives 50.5, answered as 50; four times 0xFFFFFFFF does not fit and stays
    // at 0xFFFFFFFF.
    for (const Case& c : cases)
        EXPECT_EQ(ScaleFrames(c.count, c.from, c.to), c.want) << c.count << " " << std::hex << c.from << ">" << c.to;
}

TEST(MixerTrail, KeepsTheNewest512ValuesAndCallsTheChannelCheck)
{
    g_dwMixerTrailCount = 0;
    for (u32 v = 1; v <= 512; ++v)
        EXPECT_EQ(SoundCheckpoint(v), v);
    // The trail is full, so 1 drops out, the rest move down and entry i holds i + 2.
    EXPECT_EQ(SoundCheckpoint(513), 512u);
    EXPECT_EQ(g_dwMixerTrailCount, 512u);
    for (u32 i = 0; i < 512; ++i)
        ASSERT_EQ(g_adwMixerTrail[i], i + 2) << i;

    // Static, because only a lambda without captures converts to a function pointer.
    static int checks;
    checks = 0;
    g_pfnCheckMixerChannels = [] { ++checks; };
    MixerStep(1009);
    g_pfnCheckMixerChannels = nullptr;
    MixerStep(1010);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(g_adwMixerTrail[510], 1009u);
    EXPECT_EQ(g_adwMixerTrail[511], 1010u);
    g_dwMixerTrailCount = 0;
}

TEST(MixerBusy, NestedHoldersPutTheWordBack)
{
    ASSERT_EQ(g_bMixerBusy.load(), 0u);
    {
        CMixerBusy outer;
        EXPECT_EQ(g_bMixerBusy.load(), 1u);
        {
            CMixerBusy inner;
            EXPECT_EQ(g_bMixerBusy.load(), 1u);
        }
        EXPECT_EQ(g_bMixerBusy.load(), 1u);  // the outer holder still holds it
    }
    EXPECT_EQ(g_bMixerBusy.load(), 0u);
}

TEST(MixerBusy, WaitsForARunningCallback)
{
    std::atomic<bool> done{false};
    // Set before the thread starts, or the guard could pass before the callback has run.
    g_bInIrq = 1;
    std::thread callback([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Must precede clearing g_bInIrq, which releases the waiting guard.
        done = true;
        g_bInIrq = 0;
    });
    {
        CMixerBusy busy;
        EXPECT_TRUE(done.load());
    }
    callback.join();
}

}  // namespace
