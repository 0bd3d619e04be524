// The mixer and the buffered mixer on a device that keeps what it plays, with
// the virtual clock: buffer sizes, silence, ends, loops, notifications and
// their timing, channel rules, volumes and many channels at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/automation.h"
#include "sound/kernels.h"
#include "sound/mixtest.h"
#include "srclib/core/memalloc.h"
#include "support/memterm.h"

namespace {

using namespace soundtest;

// The sample rate sits in the upper digits: 0x5622 is 22050. CMemSound::Mono16 builds its sounds
// at the same rate and width, as its Mix copies frames one for one and does no rate conversion.
constexpr SoundFormat kGame = 0x562202;  // 22050 Hz, 16-bit, mono
constexpr uintptr_t kTarget = 0x1234;

// The values repeat after 1000 frames, so with the defaults they run from 16 to 16000 and stay
// inside 16 bits however long the sound is. Multiples of 16 matter: the volume table drops the low
// four bits of a sample, so these come through full volume unchanged and can be compared exactly.
std::vector<i16> Ramp(u32 n, i16 start = 16, i16 step = 16)
{
    std::vector<i16> s(n);
    for (u32 i = 0; i < n; ++i)
        s[i] = static_cast<i16>(start + step * static_cast<i32>(i % 1000));
    return s;
}

// GetAt counts from 1 and gives the messages in the heap's own order. Sorting the copies by dwSeq
// gives the order of posting, which the tests rely on when they index the result.
std::vector<TMessage> Queued(const CMsgHeap& q)
{
    std::vector<TMessage> v;
    for (u32 i = 1; i <= q.GetCount(); ++i)
        v.push_back(*q.GetAt(i));
    std::sort(v.begin(), v.end(), [](const TMessage& a, const TMessage& b) { return a.dwSeq < b.dwSeq; });
    return v;
}

// Each test gets a 16-channel device with buffers of 200 ms, a queue to post to and a clock that
// moves only when the test sets it. The tests drive the device by hand: one Process mixes one
// buffer into m_played and then services the channels, while Irq only mixes.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is set in microseconds, while message times are in milliseconds, so messages
        // of the first buffer carry the time 5000.
        AutoClockSet(5'000'000);
        g_pTerminal = &terminal;
        ASSERT_EQ(dev.Init(kGame, 16, 200), ERR_NOERR);
        dev.m_pQueue = &queue;
    }
    void TearDown() override
    {
        g_pTerminal = nullptr;
        AutoReset();
    }
    // Attaches a new source to the channel, with notifications to kTarget.
    CMemSound* Attach(u16 ch, CMemSound* s, bool play = true, bool loop = false)
    {
        sources.emplace_back(s);
        EXPECT_EQ(dev.SetChannelSource(ch, s, 0), ERR_NOERR);
        EXPECT_EQ(dev.SetChannelTarget(ch, MSGKIND_CALL, kTarget, 77), ERR_NOERR);
        if (loop) {
            EXPECT_EQ(dev.SetChannelLoop(ch, 1), ERR_NOERR);
        }
        if (play) {
            EXPECT_EQ(dev.PlayChannel(ch), ERR_NOERR);
        }
        return s;
    }

    CMsgHeap queue{64, 4};
    testsupport::CMemTerminal terminal{nullptr};
    std::vector<std::unique_ptr<CMemSound>> sources;
    CFakeDevice dev;  // after the sources: detaches them before they go
};

TEST_F(Mixer, InitSizesTheMixingBuffer)
{
    // 200 ms at 22050 Hz is 4410 frames, rounded down to a multiple of 16: 275 * 16 = 4400.
    EXPECT_EQ(dev.m_dwFrames, 4400u);
    // The mixing buffer takes 4 bytes for a sample whatever the output width, plus 32 bytes: 4400
    // * 1 * 4 = 17600. With 0 ms, in the last case below, only the 32 remain.
    EXPECT_EQ(g_pPtrPool->GetSize(dev.m_pMixBuf), 17600u + 32);
    EXPECT_EQ(dev.m_nChannels, 16);
    EXPECT_EQ(dev.FindFreeChannel(), 0);

    struct Case {
        SoundFormat fmt;
        u32 ms;
        u32 frames;
    } cases[] = {
        {MakeSoundFormat(11025, 8, 1), 200, 2192},  // 2205 rounded down to 16
        {MakeSoundFormat(44100, 16, 2), 100, 4400},
        {MakeSoundFormat(22050, 16, 2), 0, 0},
    };
    for (const auto& c : cases) {
        CFakeDevice d;
        ASSERT_EQ(d.Init(c.fmt, 2, c.ms), ERR_NOERR);
        EXPECT_EQ(d.m_dwFrames, c.frames);
        EXPECT_EQ(g_pPtrPool->GetSize(d.m_pMixBuf), c.frames * SoundChannels(c.fmt) * 4 + 32);
    }
    CFakeDevice refused;
    // The fake device's IsFormatSupported turns down SF_NONE, and a refused Init must leave the
    // mixer marked as not initialised.
    EXPECT_EQ(refused.Init(SF_NONE, 16, 200), ERR_UNKNOWN);
    EXPECT_EQ(refused.m_bInit, 0u);
}

TEST_F(Mixer, NoPlayingChannelGivesSilenceOfTheOutputWidth)
{
    // Samples of 8 bits are unsigned, so their silence is the middle value 0x80 and not 0. MixOne
    // fills the buffer with 0xEE beforehand, so a byte the mixer left alone would fail the
    // comparison.
    struct Case {
        SoundFormat fmt;
        u8 silence;
    } cases[] = {{kGame, 0}, {MakeSoundFormat(22050, 8, 1), 0x80}, {MakeSoundFormat(11025, 8, 2), 0x80}};
    for (const auto& c : cases) {
        CFakeDevice d;
        ASSERT_EQ(d.Init(c.fmt, 4, 200), ERR_NOERR);
        d.Process();
        const auto& b = d.m_played.back();
        EXPECT_EQ(b.size(), d.m_dwFrames * BytesPerFrame(c.fmt));
        EXPECT_TRUE(std::all_of(b.begin(), b.end(), [&](u8 x) { return x == c.silence; })) << std::hex << c.fmt;
        EXPECT_EQ(d.m_dwSilentBuffers, 1u);
    }
}

TEST_F(Mixer, SoundEndingInsideABufferLeavesSilenceAndPostsItsEndAtOnce)
{
    // 1000 frames go into a buffer of 4400, so the last 3400 must be silence.
    auto ramp = Ramp(1000);
    CMemSound* s = Attach(3, CMemSound::Mono16(ramp));
    dev.Process();

    const auto out = dev.Last16();
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](i16 v) { return v == 0; }));
    const SoundChannel& ch = dev.m_pChannels[3];
    EXPECT_EQ(ch.pSource, s);  // stopped at 0, still attached
    EXPECT_EQ(ch.dwPos, 0u);
    EXPECT_EQ(ch.dwFlags & SCF_PLAYING, 0u);
    EXPECT_EQ(ch.dwFlags & SCF_ENDPENDING, 0u);  // posted in the same Process
    // One fill in all, counting the attaching, the start and the Process.
    EXPECT_EQ(s->m_nFills, 1);

    auto msgs = Queued(queue);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].dwCode, SNDMSG_STARTED);
    const TMessage& end = msgs[1];
    EXPECT_EQ(end.dwCode, SNDMSG_ENDED);
    EXPECT_EQ(end.wKind, MSGKIND_CALL);
    EXPECT_EQ(end.dwTarget, kTarget);
    EXPECT_EQ(end.wClass, SNDMSG_CLASS);
    EXPECT_EQ(end.dwSender, reinterpret_cast<uintptr_t>(&dev));
    EXPECT_EQ(end.dwParam1, 77u);
    EXPECT_EQ(end.dwParam2, 0u);
    // The end is due at once, unlike the started message, which waits until its buffer has nearly
    // played out.
    EXPECT_EQ(end.dwDueTime, 0u);
    // Consecutive numbers show that nothing else was posted between the two.
    EXPECT_EQ(end.dwSeq, msgs[0].dwSeq + 1);

    // Played again, it starts from the beginning.
    EXPECT_EQ(dev.PlayChannel(3), ERR_NOERR);
    dev.Process();
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), dev.Last16().begin()));
}

TEST_F(Mixer, LoopFillsTheBufferInFivePasses)
{
    auto ramp = Ramp(1000);
    Attach(0, CMemSound::Mono16(ramp), true, true);
    // FillChannel is called directly, past Process and its silence. The -1 is no value of the
    // ramp, so a frame left unwritten would show.
    std::vector<i16> out(4400, -1);
    const u32 before = g_dwMixerTrailCount;
    const u32 got = dev.FillChannel(&dev.m_pChannels[0], out.data(), 4400, 2, SCM_OUT);
    EXPECT_EQ(got, 4400u);
    // 4400 frames are four whole passes of 1000 and 400 of a fifth, so the next buffer goes on
    // from 400.
    EXPECT_EQ(dev.m_pChannels[0].dwPos, 400u);
    EXPECT_NE(dev.m_pChannels[0].dwFlags & SCF_PLAYING, 0u);
    for (u32 i = 0; i < 4400; ++i)
        ASSERT_EQ(out[i], ramp[i % 1000]) << i;
    ASSERT_GE(g_dwMixerTrailCount - before, 5u);
    // The count is also the index of the next entry, so trail points just past the newest one. The
    // range counted below holds only what this FillChannel call added, with one 825 for each of
    // the five passes.
    const u32* trail = g_adwMixerTrail + g_dwMixerTrailCount;
    EXPECT_EQ(std::count(trail - (g_dwMixerTrailCount - before), trail, 825u), 5);
    // A request for no frames gives 0 even while the channel is playing.
    EXPECT_EQ(dev.FillChannel(&dev.m_pChannels[0], out.data(), 0, 2, SCM_OUT), 0u);
}

TEST_F(Mixer, StartedIsDueWhenTheBufferSounds)
{
    // A 4400-frame loop starts every buffer at 0; a 1000-frame loop only the
    // first (the second starts at 400).
    Attach(0, CMemSound::Mono16(Ramp(4400)), true, true);
    Attach(1, CMemSound::Mono16(Ramp(1000)), true, true);
    const u32 times[] = {5000, 5200, 5400};
    for (u32 t : times) {
        AutoClockSet(static_cast<u64>(t) * 1000);
        dev.Process();
    }
    std::vector<TMessage> started;
    for (const auto& m : Queued(queue))
        if (m.dwCode == SNDMSG_STARTED)
            started.push_back(m);
    // Both channels report the first buffer, then only the 4400-frame loop reports the next two.
    // The short loop also wraps inside its first buffer, but that sends no further message: only a
    // buffer that begins at position 0 does.
    ASSERT_EQ(started.size(), 4u);
    const u32 time[] = {5000, 5000, 5200, 5400};
    for (size_t i = 0; i < started.size(); ++i) {
        EXPECT_EQ(started[i].dwTime, time[i]);
        // The 199 is the length of a buffer in whole milliseconds: 4400 * 1000 / 22050 = 199.5,
        // cut to 199.
        EXPECT_EQ(started[i].dwDueTime, time[i] + 199);
        EXPECT_EQ(started[i].dwTarget, kTarget);
        // A started message does not carry the 77 of SetChannelTarget, as an ended one does.
        EXPECT_EQ(started[i].dwParam1, 0u);
        EXPECT_EQ(started[i].dwParam2, 0u);
    }
}

TEST_F(Mixer, ChannelOperationsAreGuarded)
{
    Attach(1, CMemSound::Mono16(Ramp(100)), false);
    // Each operation runs on a free channel, on an attached one and on 16, the first number past
    // the end. Stopping, setting a target and detaching are allowed on a free channel; playing,
    // looping and volume need a source.
    struct Case {
        const char* what;
        ERR (*op)(CSoundMixer&, u16);
        ERR onFree, onAttached, outOfRange;
    } cases[] = {
        {"Play", [](CSoundMixer& m, u16 c) { return m.PlayChannel(c); }, ERR_UNKNOWN, ERR_NOERR, ERR_UNKNOWN},
        {"Stop", [](CSoundMixer& m, u16 c) { return m.StopChannel(c); }, ERR_NOERR, ERR_NOERR, ERR_UNKNOWN},
        {"Loop", [](CSoundMixer& m, u16 c) { return m.SetChannelLoop(c, 1); }, ERR_UNKNOWN, ERR_NOERR, ERR_UNKNOWN},
        {"Volume", [](CSoundMixer& m, u16 c) { return m.SetChannelVolume(c, 1, 1); }, ERR_UNKNOWN, ERR_NOERR, ERR_UNKNOWN},
        {"Target", [](CSoundMixer& m, u16 c) { return m.SetChannelTarget(c, 2, 1, 1); }, ERR_NOERR, ERR_NOERR, ERR_UNKNOWN},
        {"Source", [](CSoundMixer& m, u16 c) { return m.SetChannelSource(c, nullptr, 0); }, ERR_NOERR, ERR_NOERR, ERR_UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.op(dev, 0), c.onFree) << c.what;
        EXPECT_EQ(c.op(dev, 16), c.outOfRange) << c.what;
        // A device that was never initialised refuses even channel 0, which would otherwise be in
        // range.
        CFakeDevice fresh;
        EXPECT_EQ(c.op(fresh, 0), ERR_UNKNOWN) << c.what;
    }
    // Attached channel last: the Source case detaches it.
    for (const auto& c : cases)
        EXPECT_EQ(c.op(dev, 1), c.onAttached) << c.what;
    EXPECT_EQ(sources[0]->m_nDetached, 1);
    EXPECT_EQ(dev.m_pChannels[1].pSource, nullptr);

    CFakeDevice fresh;
    // Without Init the answer is 0 as well, so a 0 from FindFreeChannel does not by itself mean
    // that there is a channel to use.
    EXPECT_EQ(fresh.FindFreeChannel(), 0);
    for (u16 i = 0; i < 16; ++i)
        Attach(i, CMemSound::Mono16(Ramp(10)), false);
    // None of the sixteen is playing: a channel counts as taken as soon as it has a source. 0xFFFF
    // means that none is free.
    EXPECT_EQ(dev.FindFreeChannel(), 0xFFFF);
}

TEST_F(Mixer, StopPausesAndPlayResumesWhereItStood)
{
    auto ramp = Ramp(8000);
    Attach(0, CMemSound::Mono16(ramp));
    dev.Process();
    EXPECT_EQ(dev.StopChannel(0), ERR_NOERR);
    dev.Process();
    // The buffer mixed while the channel was stopped is silent and does not move the position.
    EXPECT_EQ(dev.m_pChannels[0].dwPos, 4400u);
    EXPECT_EQ(dev.m_dwSilentBuffers, 1u);
    dev.PlayChannel(0);
    dev.Process();
    auto out = dev.Last16();
    // Only 8000 - 4400 = 3600 frames are left, so the comparison covers the front part of the
    // buffer.
    EXPECT_TRUE(std::equal(ramp.begin() + 4400, ramp.end(), out.begin()));
}

TEST_F(Mixer, VolumesScaleThroughTheTableAndAreClamped)
{
    const std::vector<i16> src = {0x1237, -0x1237, 0x7FFF, -0x8000, 1000, 15, -1, 0};
    // Volume 4096 is full. The expected values follow (sample >> 4) * volume >> 8, clamped to 16
    // bits. At 2048, 0x1237 becomes 0x123 * 8 = 0x918. Shifts round down, so -1 gives -16 at full
    // volume, not 0. A volume of 40000 is stored as 32767, where 1000 gives 62 * 32767 >> 8 =
    // 7935.
    struct Case {
        u16 volume;
        u16 stored;
        std::vector<i16> out;
    } cases[] = {
        {4096, 4096, {0x1230, -0x1240, 0x7FF0, -0x8000, 992, 0, -16, 0}},
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {2048, 2048, {0x0918, -0x0920, 0x3FF8, -0x4000, 496, 0, -8, 0}},
        {40000, 32767, {0x7FFF, -0x8000, 0x7FFF, -0x8000, 7935, 0, -128, 0}},
    };
    for (const auto& c : cases) {
        CFakeDevice d;
        ASSERT_EQ(d.Init(kGame, 2, 200), ERR_NOERR);
        std::unique_ptr<CMemSound> s(CMemSound::Mono16(src));
        d.SetChannelSource(0, s.get(), 0);
        d.PlayChannel(0);
        ASSERT_EQ(d.SetChannelVolume(0, c.volume, c.volume), ERR_NOERR);
        EXPECT_EQ(d.m_pChannels[0].wLeft, c.stored);
        EXPECT_EQ(d.m_pChannels[0].wRight, c.stored);
        d.Process();
        auto out = d.Last16();
        for (size_t i = 0; i < src.size(); ++i)
            EXPECT_EQ(out[i], c.out[i]) << "volume " << c.volume << " sample " << i;
        // The source is declared after the device and so is destroyed first. It has to leave the
        // channel here, or the device would be left holding a dead pointer.
        d.SetChannelSource(0, nullptr, 0);
    }
}

TEST_F(Mixer, EndedSurvivesAFullQueue)
{
    // Room for a single message, with no growth. The filler takes it and is due far beyond the
    // clock's 5000 ms.
    CMsgHeap small(1, 0);
    dev.m_pQueue = &small;
    TMessage filler{};
    filler.wKind = MSGKIND_CALL;
    filler.dwTarget = 1;
    filler.dwDueTime = 99999;
    ASSERT_EQ(small.Post(&filler), ERR_NOERR);

    Attach(0, CMemSound::Mono16(Ramp(100)));
    dev.Process();  // its started message does not fit either
    EXPECT_EQ(dev.m_pChannels[0].dwFlags & SCF_ENDPENDING, SCF_ENDPENDING);
    dev.Process();
    EXPECT_EQ(dev.m_pChannels[0].dwFlags & SCF_ENDPENDING, SCF_ENDPENDING);

    // Positions count from 1, so this removes the filler. The next Process posts the pending end
    // into the freed place. The started message is not kept for a later try, so the end is the
    // only one to arrive.
    small.CancelAt(1);
    dev.Process();
    EXPECT_EQ(dev.m_pChannels[0].dwFlags & SCF_ENDPENDING, 0u);
    auto msgs = Queued(small);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].dwCode, SNDMSG_ENDED);
    EXPECT_EQ(msgs[0].dwParam1, 77u);
    // The small queue dies at the end of this body, before the device does.
    dev.m_pQueue = &queue;
}

TEST_F(Mixer, AnEndMixedWhileEndsAreServicedIsNeitherLostNorUndone)
{
    // A sound ends in a callback's buffer and is played again before its
    // ended notice goes. A callback that comes while SndProcess sends that
    // notice must not end it a second time unseen: both ends are told, and
    // the channel is left stopped.
    Attach(0, CMemSound::Mono16(Ramp(100)));
    // Irq mixes without calling SndProcess, so the end stays pending and no notice has gone out
    // yet.
    ASSERT_TRUE(dev.Irq());
    ASSERT_EQ(dev.m_pChannels[0].dwFlags & (SCF_PLAYING | SCF_ENDPENDING), SCF_ENDPENDING);
    ASSERT_EQ(dev.PlayChannel(0), ERR_NOERR);

    // The callback comes at the checkpoint between the test of the ended
    // bits and their clearing.
    static CFakeDevice* s_dev;
    static int s_irqs, s_mixed;
    s_dev = &dev;
    s_irqs = s_mixed = 0;
    g_pfnCheckMixerChannels = [] {
        // The newest trail entry is the one before the count. Raising s_irqs before calling Irq
        // lets this happen only once, even if mixing inside Irq passes checkpoints of its own.
        if (s_irqs == 0 && g_bInSndProcess && g_adwMixerTrail[g_dwMixerTrailCount - 1] == 546) {
            ++s_irqs;
            s_mixed += s_dev->Irq() ? 1 : 0;
        }
    };
    dev.SndProcess();
    g_pfnCheckMixerChannels = nullptr;
    EXPECT_EQ(s_irqs, 1);
    // The buffer the callback left is mixed on its next turn.
    if (!s_mixed) {
        EXPECT_TRUE(dev.Irq());
    }
    dev.SndProcess();

    int ended = 0;
    for (const TMessage& m : Queued(queue))
        ended += m.dwCode == SNDMSG_ENDED ? 1 : 0;
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(dev.m_pChannels[0].dwFlags & (SCF_PLAYING | SCF_ENDPENDING), 0u);
}

TEST_F(Mixer, NotificationsNeedAQueueAndAKind)
{
    // Without a queue nothing is posted and the end is not kept pending.
    dev.m_pQueue = nullptr;
    Attach(0, CMemSound::Mono16(Ramp(100)));
    dev.Process();
    EXPECT_EQ(dev.m_pChannels[0].dwFlags & SCF_ENDPENDING, 0u);
    // The last argument picks the way: 1 posts to the queue, 0 calls the target at once and
    // returns its answer.
    EXPECT_EQ(dev.PostNotify(0, SNDMSG_ENDED, 1), 0u);

    // A channel without a kind, and the mixer-wide notification with the
    // defaults, send nothing.
    dev.m_pQueue = &queue;
    // The target address is still given; the kind of 0 alone keeps the channel quiet.
    dev.SetChannelTarget(0, 0, kTarget, 1);
    dev.PlayChannel(0);
    dev.Process();
    EXPECT_EQ(dev.PostNotify(16, SNDMSG_ENDED, 1), 0u);
    EXPECT_EQ(queue.GetCount(), 0u);

    // Processed at once, the target's answer comes back.
    static u32 s_code;
    TMsgFunc fn = [](TMessage* m) -> uintptr_t {
        s_code = m->dwCode;
        return 0xAB;
    };
    dev.SetChannelTarget(0, MSGKIND_CALL, MsgFuncWord(fn), 5);
    EXPECT_EQ(dev.PostNotify(0, SNDMSG_ENDED, 0), 0xABu);
    EXPECT_EQ(s_code, SNDMSG_ENDED);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(Mixer, SixteenChannelsAtOnce)
{
    // The sounds are 5000 frames long, so after one buffer of 4400 there are 600 left for the
    // second part.
    for (u16 i = 0; i < 16; ++i)
        Attach(i, CMemSound::Mono16(std::vector<i16>(5000, static_cast<i16>(1000 * (i + 1)))));
    dev.Process();
    EXPECT_EQ(g_wMixActive.load(), 16);
    auto out = dev.Last16();
    // 1000 + 2000 + ... + 16000 passes the top: every sample clamps.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](i16 v) { return v == 32767; }));
    size_t started = 0;
    for (const auto& m : Queued(queue))
        started += m.dwCode == SNDMSG_STARTED;
    EXPECT_EQ(started, 16u);

    // Four of them sum without clamping; channels 1 to 3 have 600 frames
    // left, channel 0 (set back to 4000) 1000, and then there is silence.
    for (u16 i = 4; i < 16; ++i)
        dev.StopChannel(i);
    dev.SetChannelSource(0, sources[0].get(), 4000);
    dev.PlayChannel(0);
    dev.Process();
    out = dev.Last16();
    // The table cuts 1000 to 992 and 3000 to 2992, while 2000 and 4000 are multiples of 16 and
    // stay. The sum is 9984, far from the clamp.
    EXPECT_EQ(out[0], 992 + 2000 + 2992 + 4000);  // each through its table
    EXPECT_EQ(out[599], 992 + 2000 + 2992 + 4000);
    EXPECT_EQ(out[600], 992);
    EXPECT_EQ(out[1000], 0);
}

TEST_F(Mixer, VolumeTableThatCannotBeHadFallsBackToTheGenericConverter)
{
    auto ramp = Ramp(1000, 1000, 8);
    Attach(0, CMemSound::Mono16(ramp));
    dev.SetChannelVolume(0, 2048, 2048);
    const u32 oldLimit = g_dwPtrMemLimit;
    // With the limit at what is already in use, the pool can give nothing more. The old limit
    // comes back right after the Process, before the checks.
    g_dwPtrMemLimit = g_dwPtrMemUsed;  // the first render needs a table
    dev.Process();
    g_dwPtrMemLimit = oldLimit;
    const SoundChannel& ch = dev.m_pChannels[0];
    EXPECT_EQ(ch.conv.pVolTable, nullptr);
    EXPECT_EQ(ch.conv.pfnConvert[SCM_OUT], &GenericOut);
    auto out = dev.Last16();
    // The generic converter is not held to the table's exact rounding. One table step of 16 is 8
    // at half volume, which is the difference allowed.
    for (u32 i = 0; i < 1000; ++i)
        ASSERT_NEAR(out[i], ramp[i] / 2, 8) << i;

    // With memory again, a volume change brings the table back.
    dev.PlayChannel(0);
    dev.SetChannelVolume(0, 4096, 4096);
    dev.Process();
    EXPECT_NE(ch.conv.pVolTable, nullptr);
    EXPECT_EQ(ch.conv.pfnConvert[SCM_OUT], &CSoundMixer::ConvertOut);
    EXPECT_EQ(dev.Last16()[0], 1000 & ~15);
}

TEST_F(Mixer, BaseDeviceAnswers)
{
    // Device numbers start at 1. Passing 0 asks for the first, and an answer of 0 ends the list.
    EXPECT_EQ(dev.NextDevice(0), 1u);
    EXPECT_EQ(dev.NextDevice(1), 0u);
    char name[8];
    EXPECT_EQ(dev.GetDeviceName(1, name, sizeof name), ERR_NOERR);
    EXPECT_STREQ(name, "Default");
    // A name too long for the buffer is cut and still terminated: three letters and the zero fill
    // the 4 bytes.
    EXPECT_EQ(dev.GetDeviceName(1, name, 4), ERR_NOERR);
    EXPECT_STREQ(name, "Def");
    EXPECT_EQ(dev.GetDeviceName(2, name, 8), ERR_UNKNOWN);
    EXPECT_EQ(dev.GetDeviceName(1, nullptr, 8), ERR_UNKNOWN);
    EXPECT_EQ(dev.GetDeviceName(1, name, 0), ERR_UNKNOWN);
    EXPECT_EQ(dev.SelectDevice(1), ERR_NOERR);
    EXPECT_EQ(dev.SelectDevice(2), ERR_UNKNOWN);
    EXPECT_EQ(dev.SetVolume(1, 1), ERR_NOTIMPLEMENTED);
}

}  // namespace
