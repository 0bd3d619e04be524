// The wave-output device on the platform's SDL output (dummy driver, and the
// disk driver for what really comes out): devices, formats, states, the
// buffer cycle in both modes, failures on the way and the volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/automation.h"
#include "sound/mixtest.h"
#include "sound/soundtest.h"
#include "sound/waveout.h"
#include "srclib/core/memalloc.h"
#include "support/testsupport.h"
#include "srclib/core/debug.h"
#include "support/vecfile.h"

namespace {

using namespace soundtest;

constexpr SoundFormat kGame = 0x562202;

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        AutoReset();
        AutoAudioKeepWritten(true);
    }
    void TearDown() override { AutoReset(); }

    // Runs Process until pred holds or two seconds pass.
    template <typename Pred>
    bool PumpUntil(CWaveOutDevice& d, Pred pred)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            d.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static size_t Written()
    {
        auto w = AutoAudioWritten();
        return w.empty() ? 0 : w.back().bytes.size();
    }
};

TEST_F(WaveOut, InitAllocatesTwoOutputBuffers)
{
    CWaveOutDevice d;
    EXPECT_EQ(d.m_dwDevice, WAVE_MAPPER_ID);
    ASSERT_EQ(d.Init(kGame, 16, 200), ERR_NOERR);
    EXPECT_EQ(d.m_dwFrames, 4400u);
    EXPECT_EQ(g_pPtrPool->GetSize(d.m_pOutBuf[0]), 8800u + 32);
    EXPECT_EQ(g_pPtrPool->GetSize(d.m_pOutBuf[1]), 8800u + 32);
    EXPECT_EQ(g_pPtrPool->GetSize(d.m_pMixBuf), 17600u + 32);
    ASSERT_EQ(d.Init(MakeSoundFormat(44100, 8, 2), 2, 100), ERR_NOERR);
    EXPECT_EQ(g_pPtrPool->GetSize(d.m_pOutBuf[1]), 4400u * 2 + 32);
}

TEST_F(WaveOut, DevicesAndFormats)
{
    AutoAudioOutputs({"Speakers", "Headphones"});
    CWaveOutDevice d;
    std::vector<u32> ids;
    for (u32 id = d.NextDevice(0); id != 0 && ids.size() < 10; id = d.NextDevice(id))
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<u32>{WAVE_MAPPER_ID, 1, 2}));

    struct Name {
        u32 id, size;
        ERR err;
        const char* name;
    } names[] = {
        {WAVE_MAPPER_ID, 32, ERR_NOERR, "Wave mapper"},
        {1, 32, ERR_NOERR, "Speakers"},
        {2, 5, ERR_NOERR, "Head"},
        {0, 32, ERR_UNKNOWN, ""},
        {3, 32, ERR_UNKNOWN, ""},
        {1, 0, ERR_UNKNOWN, ""},
    };
    for (const auto& n : names) {
        char buf[32] = "";
        EXPECT_EQ(d.GetDeviceName(n.id, buf, n.size), n.err) << n.id;
        if (n.err == ERR_NOERR) {
            EXPECT_STREQ(buf, n.name);
        }
    }
    EXPECT_EQ(d.GetDeviceName(1, nullptr, 8), ERR_UNKNOWN);
    AutoAudioFail(AutoAudioOp::OutCaps);
    char buf[8];
    EXPECT_EQ(d.GetDeviceName(1, buf, 8), ERR_UNKNOWN);

    EXPECT_EQ(d.SelectDevice(0), ERR_UNKNOWN);
    EXPECT_EQ(d.SelectDevice(3), ERR_UNKNOWN);
    EXPECT_EQ(d.SelectDevice(2), ERR_NOERR);
    EXPECT_EQ(d.m_dwDevice, 2u);
    EXPECT_EQ(d.HasCapability(SNDCAP_VOLUME), 1u);
    EXPECT_EQ(d.HasCapability(SNDCAP_LRVOLUME), 1u);
    EXPECT_EQ(d.HasCapability(2), 0u);

    for (u32 rate : {11025u, 22050u, 44100u})
        for (u32 bits : {8u, 16u})
            for (u32 ch : {1u, 2u})
                EXPECT_EQ(d.IsFormatSupported(MakeSoundFormat(rate, bits, ch)), 1u) << rate << " " << bits << " " << ch;
    for (SoundFormat f : {SoundFormat{0}, SF_NONE, MakeSoundFormat(8000, 16, 1), MakeSoundFormat(48000, 16, 2),
                          MakeSoundFormat(22050, 16, 1) | 4})
        EXPECT_EQ(d.IsFormatSupported(f), 0u) << std::hex << f;
    AutoAudioFail(AutoAudioOp::OutCaps);
    EXPECT_EQ(d.IsFormatSupported(kGame), 0u);
    AutoAudioFail(AutoAudioOp::OutCaps);
    EXPECT_EQ(d.HasCapability(SNDCAP_VOLUME), 0u);
}

TEST_F(WaveOut, OpenCloseAndInitRefusedInTheWrongState)
{
    CWaveOutDevice d;
    d.m_bPolled = 1;
    EXPECT_EQ(d.Open(), ERR_UNKNOWN);
    EXPECT_EQ(d.Close(), ERR_UNKNOWN);
    ASSERT_EQ(d.Init(kGame, 16, 20), ERR_NOERR);
    EXPECT_EQ(d.Close(), ERR_UNKNOWN);
    ASSERT_EQ(d.Open(), ERR_NOERR);
    EXPECT_EQ(d.m_bRunning, 1u);
    EXPECT_EQ(d.Open(), ERR_UNKNOWN);
    u8* before = d.m_pOutBuf[0];
    EXPECT_EQ(d.Init(MakeSoundFormat(11025, 8, 1), 4, 200), ERR_UNKNOWN);
    EXPECT_EQ(d.m_dwFormat, kGame);
    EXPECT_EQ(d.m_pOutBuf[0], before);
    EXPECT_EQ(d.m_nChannels, 16);
    EXPECT_EQ(d.Close(), ERR_NOERR);
    EXPECT_EQ(d.m_bRunning, 0u);
    EXPECT_EQ(d.m_hWaveOut, nullptr);
    EXPECT_EQ(d.Open(), ERR_NOERR);  // again after a close
    EXPECT_EQ(d.Init(SF_NONE, 16, 200), ERR_UNKNOWN);
}

TEST_F(WaveOut, OpenUndoesItsWorkWhenAStepFails)
{
    const AutoAudioOp ops[] = {AutoAudioOp::OutOpen, AutoAudioOp::OutPrepare, AutoAudioOp::OutWrite};
    for (AutoAudioOp op : ops) {
        AutoReset();
        CWaveOutDevice d;
        d.m_bPolled = 1;
        ASSERT_EQ(d.Init(kGame, 4, 20), ERR_NOERR);
        AutoAudioFail(op);
        EXPECT_EQ(d.Open(), ERR_UNKNOWN) << static_cast<int>(op);
        EXPECT_EQ(d.m_bRunning, 0u);
        EXPECT_EQ(d.m_hWaveOut, nullptr);
        EXPECT_EQ(d.m_dwSilentBuffers, 0u);
        EXPECT_EQ(d.Open(), ERR_NOERR) << static_cast<int>(op);
    }
}

// A driver that starts but cannot open its default output (here the disk
// driver with its file in a folder that is not there, as ALSA without a
// card) gives way to the dummy driver, unless a test chose that driver.
TEST_F(WaveOut, ADefaultOutputThatCannotOpenPlaysIntoNothing)
{
    {
        testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", "/nonexistent-folder/out.raw");
        CWaveOutDevice d;
        d.m_bPolled = 1;
        ASSERT_EQ(d.Init(kGame, 4, 20), ERR_NOERR);
        AutoAudioDriver("disk");
        EXPECT_EQ(d.Open(), ERR_UNKNOWN);
        AutoAudioDriver("");  // the environment's choice, as on a user's machine
        ASSERT_EQ(d.Open(), ERR_NOERR);
        // Its buffers are consumed as on a card.
        EXPECT_TRUE(PumpUntil(d, [&] { return !d.Draining(); }));
        EXPECT_EQ(d.Close(), ERR_NOERR);
    }
    AutoAudioDriver("");
}

// The device a program without sound plays on: selectable, not listed,
// taking each buffer at the stream's rate by the program's clock.
// Two buffers of 100 ms each (8-bit mono at 11025 Hz: 1102 bytes, less half
// a byte) on a stream of the device that plays by the clock, the run's only
// stream (null when it does not open).
struct TwoBuffers {
    explicit TwoBuffers(uint32_t device) : s(PlatWaveOutOpen(device, PlatWaveFormat{1, 11025, 8}, nullptr, 0))
    {
        EXPECT_EQ(AutoAudioWritten().size(), s ? 1u : 0u);
        EXPECT_TRUE(!s || (PlatWaveOutPrepare(s, &ha) && PlatWaveOutPrepare(s, &hb)));
    }
    bool Discarded() const { return !AutoAudioWritten().empty() && AutoAudioWritten()[0].discarded; }
    bool Done(PlatWaveHeader& h)
    {
        PlatWaveOutPoll(s);
        return (PlatWaveOutFlags(s, &h) & PLAT_WHDR_DONE) != 0;
    }
    // Both written, then (after `meanwhile`) the first is done when the
    // clock has moved on by 100 ms and not before, the second by 200 ms.
    void PlayBoth(const std::function<void()>& meanwhile = {})
    {
        ASSERT_TRUE(PlatWaveOutWrite(s, &ha));
        ASSERT_TRUE(PlatWaveOutWrite(s, &hb));
        if (meanwhile)
            meanwhile();
        AutoClockAdvance(99 * 1000);
        EXPECT_FALSE(Done(ha));
        AutoClockAdvance(1000);
        EXPECT_TRUE(Done(ha));
        EXPECT_FALSE(Done(hb));
        AutoClockAdvance(100 * 1000);
        EXPECT_TRUE(Done(hb));
    }
    PlatWaveOut* s;
    std::vector<u8> a = std::vector<u8>(1102, 1), b = std::vector<u8>(1102, 2);
    PlatWaveHeader ha{a.data(), 1102, 0, 0, 0}, hb{b.data(), 1102, 0, 0, 0};
};

TEST_F(WaveOut, TheDiscardingDeviceConsumesAtTheStreamsPace)
{
    AutoClockSet(5000 * 1000);
    CWaveOutDevice d;
    for (u32 id = d.NextDevice(0); id != 0; id = d.NextDevice(id))
        EXPECT_NE(id, WAVE_DISCARD_ID);
    ASSERT_EQ(d.SelectDevice(WAVE_DISCARD_ID), ERR_NOERR);
    char name[32];
    ASSERT_EQ(d.GetDeviceName(WAVE_DISCARD_ID, name, sizeof name), ERR_NOERR);
    EXPECT_STREQ(name, "No sound");
    EXPECT_EQ(d.IsFormatSupported(kGame), 1u);

    TwoBuffers t(PLAT_WAVE_DISCARD);
    PlatWaveOut* s = t.s;
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(t.Discarded());
    PlatWaveHeader &ha = t.ha, &hb = t.hb;
    auto done = [&](PlatWaveHeader& h) { return t.Done(h); };
    t.PlayBoth();

    // Time spent with nothing to play is not owed to the next write.
    AutoClockAdvance(1000 * 1000);
    ASSERT_TRUE(PlatWaveOutWrite(s, &ha));
    EXPECT_FALSE(done(ha));
    AutoClockAdvance(99 * 1000);
    EXPECT_FALSE(done(ha));
    AutoClockAdvance(1000);
    EXPECT_TRUE(done(ha));

    // A reset drops what is queued; then the stream closes.
    ASSERT_TRUE(PlatWaveOutWrite(s, &hb));
    EXPECT_FALSE(PlatWaveOutClose(s));
    ASSERT_TRUE(PlatWaveOutReset(s));
    EXPECT_TRUE(done(hb));
    EXPECT_EQ(AutoAudioWritten()[0].bytes.size(), 4u * 1102);
    ASSERT_TRUE(PlatWaveOutUnprepare(s, &ha) && PlatWaveOutUnprepare(s, &hb));
    EXPECT_TRUE(PlatWaveOutClose(s));
}

// On a virtual clock that a run steps, the device plays by that clock, not
// by the wall clock, however long the wall clock takes; the device still
// gets every byte.
TEST_F(WaveOut, ADeviceThatFollowsTheClockPlaysAtItsPace)
{
    AutoClockSet(5000 * 1000);
    AutoAudioFollowClock(true);
    TwoBuffers t(PLAT_WAVE_MAPPER);
    PlatWaveOut* s = t.s;
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(t.Discarded());
    // Both buffers' time passes on the wall clock, not on the run's.
    t.PlayBoth([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    EXPECT_EQ(AutoAudioWritten()[0].bytes.size(), 2u * 1102);
    ASSERT_TRUE(PlatWaveOutUnprepare(s, &t.ha) && PlatWaveOutUnprepare(s, &t.hb));
    EXPECT_TRUE(PlatWaveOutClose(s));
}

// A reset drops what the device had not taken yet. The record of what was
// played loses those bytes too, the last ones written, so that what is
// written after the reset follows what was heard before it, once; the
// record of what was written keeps every byte. On the devices that play by
// the run's clock the cut lies where the clock says; SDL's device (the dummy
// driver, in real time) is reset once it has taken the first buffer and long
// before it can have taken the second.
TEST_F(WaveOut, WhatAResetDropsUnplayedIsLeftOutOfThePlayedRecord)
{
    const struct {
        const char* name;
        uint32_t device;
        bool followClock;
    } cases[] = {
        {"discarding", PLAT_WAVE_DISCARD, false},
        {"following the clock", PLAT_WAVE_MAPPER, true},
        {"SDL's own pace", PLAT_WAVE_MAPPER, false},
    };
    // 8-bit mono at 11025 Hz: 100 ms, then 5 s that tell each byte's place,
    // then after the reset another 100 ms.
    std::vector<u8> a(1102, 1), b(55125), c(1102, 3);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<u8>(10 + i % 200);
    std::vector<u8> before = a;
    before.insert(before.end(), b.begin(), b.end());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AutoReset();
        AutoClockSet(5000 * 1000);
        AutoAudioFollowClock(k.followClock);
        const bool byClock = k.device == PLAT_WAVE_DISCARD || k.followClock;
        PlatWaveOut* s = PlatWaveOutOpen(k.device, PlatWaveFormat{1, 11025, 8}, nullptr, 0);
        ASSERT_NE(s, nullptr);
        PlatWaveHeader ha{a.data(), 1102, 0, 0, 0}, hb{b.data(), 55125, 0, 0, 0}, hc{c.data(), 1102, 0, 0, 0};
        ASSERT_TRUE(PlatWaveOutPrepare(s, &ha) && PlatWaveOutPrepare(s, &hb) && PlatWaveOutPrepare(s, &hc));
        auto playedOut = [&](PlatWaveHeader& h) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;) {
                PlatWaveOutPoll(s);
                if ((PlatWaveOutFlags(s, &h) & PLAT_WHDR_DONE) || std::chrono::steady_clock::now() > end)
                    return (PlatWaveOutFlags(s, &h) & PLAT_WHDR_DONE) != 0;
                if (byClock)
                    AutoClockAdvance(10 * 1000);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        };
        ASSERT_TRUE(PlatWaveOutWrite(s, &ha) && PlatWaveOutWrite(s, &hb));
        if (byClock)
            AutoClockAdvance(150 * 1000);  // a whole and 551 bytes of b
        else
            ASSERT_TRUE(playedOut(ha));
        ASSERT_TRUE(PlatWaveOutReset(s));
        ASSERT_TRUE(PlatWaveOutWrite(s, &hc));
        ASSERT_TRUE(playedOut(hc));

        const AutoAudioStream rec = AutoAudioWritten().at(0);
        std::vector<u8> written = before;
        written.insert(written.end(), c.begin(), c.end());
        EXPECT_TRUE(rec.bytes == written) << "every byte written stays in the written record";
        ASSERT_GE(rec.played.size(), a.size() + c.size());
        const size_t heard = rec.played.size() - c.size();
        EXPECT_LT(heard, before.size()) << "the reset dropped nothing";
        if (byClock) {
            EXPECT_EQ(heard, 1102u + 551u);
        }
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(std::min(heard, before.size())),
                               rec.played.begin()))
            << "what was heard before the reset is not the start of what was written";
        EXPECT_TRUE(std::equal(c.begin(), c.end(), rec.played.end() - static_cast<std::ptrdiff_t>(c.size())))
            << "what was written after the reset does not follow it";
        ASSERT_TRUE(PlatWaveOutUnprepare(s, &ha) && PlatWaveOutUnprepare(s, &hb) && PlatWaveOutUnprepare(s, &hc));
        EXPECT_TRUE(PlatWaveOutClose(s));
    }
}

// A program run without automation keeps no record of what it plays, or it
// would hold every byte of a long game; its streams play, reset and finish
// their buffers all the same. Asked for, the record takes the streams opened
// from then on.
TEST_F(WaveOut, WhatIsPlayedIsRecordedOnlyWhenAsked)
{
    AutoAudioKeepWritten(false);
    AutoClockSet(1000 * 1000);
    std::vector<u8> a(1102, 1);
    PlatWaveHeader h{a.data(), 1102, 0, 0, 0};
    PlatWaveOut* unrecorded = PlatWaveOutOpen(PLAT_WAVE_DISCARD, PlatWaveFormat{1, 11025, 8}, nullptr, 0);
    ASSERT_NE(unrecorded, nullptr);
    ASSERT_TRUE(PlatWaveOutPrepare(unrecorded, &h));
    ASSERT_TRUE(PlatWaveOutWrite(unrecorded, &h));
    ASSERT_TRUE(PlatWaveOutReset(unrecorded));
    ASSERT_TRUE(PlatWaveOutWrite(unrecorded, &h));
    AutoClockAdvance(200 * 1000);
    PlatWaveOutPoll(unrecorded);
    EXPECT_TRUE(PlatWaveOutFlags(unrecorded, &h) & PLAT_WHDR_DONE);
    EXPECT_TRUE(AutoAudioWritten().empty());

    AutoAudioKeepWritten(true);
    ASSERT_TRUE(PlatWaveOutWrite(unrecorded, &h));
    EXPECT_TRUE(AutoAudioWritten().empty()) << "a stream opened before the record was asked for is in it";
    PlatWaveOut* recorded = PlatWaveOutOpen(PLAT_WAVE_DISCARD, PlatWaveFormat{1, 11025, 8}, nullptr, 0);
    ASSERT_NE(recorded, nullptr);
    PlatWaveHeader h2{a.data(), 1102, 0, 0, 0};
    ASSERT_TRUE(PlatWaveOutPrepare(recorded, &h2));
    ASSERT_TRUE(PlatWaveOutWrite(recorded, &h2));
    ASSERT_EQ(AutoAudioWritten().size(), 1u);
    EXPECT_TRUE(AutoAudioWritten()[0].bytes == a);
    EXPECT_TRUE(AutoAudioWritten()[0].played == a);
    for (PlatWaveOut* s : {unrecorded, recorded})
        PlatWaveOutReset(s);
    EXPECT_TRUE(PlatWaveOutUnprepare(unrecorded, &h) && PlatWaveOutUnprepare(recorded, &h2));
    EXPECT_TRUE(PlatWaveOutClose(unrecorded) && PlatWaveOutClose(recorded));
}

TEST_F(WaveOut, PolledProcessRefillsEachFinishedBufferWhileASoundPlays)
{
    std::unique_ptr<CMemSound> s(CMemSound::Mono16(std::vector<i16>(2000, 0x1230)));
    CWaveOutDevice d;
    d.m_bPolled = 1;
    ASSERT_EQ(d.Init(kGame, 4, 20), ERR_NOERR);  // 432 frames
    const u32 bytes = d.m_dwFrames * 2;
    d.SetChannelSource(0, s.get(), 0);
    d.PlayChannel(0);
    ASSERT_EQ(d.Open(), ERR_NOERR);
    EXPECT_EQ(Written(), 2u * bytes);  // both buffers queued at once
    EXPECT_TRUE(d.Draining());

    // The sound's 2000 frames fill five buffers, the last one up with
    // silence; then the device runs dry and nothing more is mixed or written.
    ASSERT_TRUE(PumpUntil(d, [&] { return !d.Draining(); }));
    EXPECT_EQ(Written(), 5u * bytes);
    const auto w = AutoAudioWritten().back();
    EXPECT_EQ(w.rate, 22050u);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    const auto all = Samples(w.bytes);
    EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 2000, [](i16 v) { return v == 0x1230; }));
    EXPECT_TRUE(std::all_of(all.begin() + 2000, all.end(), [](i16 v) { return v == 0; }));
    EXPECT_EQ(d.m_pChannels[0].dwFlags & SCF_PLAYING, 0u);
    const u32 silent = d.m_dwSilentBuffers;
    for (int i = 0; i < 20; ++i) {
        d.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Written(), 5u * bytes);
    EXPECT_EQ(d.m_dwSilentBuffers, silent);

    // The next sound is mixed into both finished buffers in the first pass
    // after it starts, and its start is due at once: it sounds at once.
    d.SetChannelSource(0, s.get(), 0);
    d.SetChannelTarget(0, MSGKIND_EVENT, 7, 0);
    d.SetChannelLoop(0, 1);
    d.PlayChannel(0);
    CMsgHeap queue(10, 10);
    d.m_pQueue = &queue;
    d.Process();
    EXPECT_EQ(Written(), 7u * bytes);
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.GetAt(1)->dwCode, SNDMSG_STARTED);
    EXPECT_EQ(queue.GetAt(1)->dwDueTime, queue.GetAt(1)->dwTime);

    // A refill that cannot be written is traced and tried again at the next
    // finished buffer.
    g_chDebugBuf[0] = 0;
    AutoAudioFail(AutoAudioOp::OutWrite);
    const size_t before = Written();
    ASSERT_TRUE(PumpUntil(d, [&] { return std::string(g_chDebugBuf) == "Error in Process.\n"; }));
    ASSERT_TRUE(PumpUntil(d, [&] { return Written() >= before + 3 * bytes; }));
    d.Process();
    for (u32 i = 0; i < 2; ++i)
        EXPECT_NE(PlatWaveOutFlags(d.m_hWaveOut, &d.m_pHeader[i]) & (PLAT_WHDR_INQUEUE | PLAT_WHDR_DONE), 0u) << i;
    d.m_pQueue = nullptr;
    EXPECT_EQ(d.Close(), ERR_NOERR);
}

TEST_F(WaveOut, CallbackModeMixesFromThePlatformThread)
{
    CWaveOutDevice d;
    ASSERT_EQ(d.Init(kGame, 4, 20), ERR_NOERR);
    const u32 bytes = d.m_dwFrames * 2;
    ASSERT_EQ(d.Open(), ERR_NOERR);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Written() < 4u * bytes && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(Written(), 4u * bytes);
    EXPECT_EQ(d.Close(), ERR_NOERR);
}

TEST_F(WaveOut, CallbackModeTellsEveryEndOnceWhileThePlatformThreadMixes)
{
    // The platform's thread ends a short sound in the buffers it mixes while
    // the main thread services the channels and plays the sound again each
    // time its end has been told: every end is told once and the channel
    // stays stopped after it. (The flags are read under the mixer's guard,
    // as the thread writes them.)
    CWaveOutDevice d;
    CMsgHeap queue{64, 4};
    ASSERT_EQ(d.Init(kGame, 4, 20), ERR_NOERR);
    d.m_pQueue = &queue;
    std::unique_ptr<CMemSound> sound(CMemSound::Mono16(std::vector<i16>(300, 1000)));
    ASSERT_EQ(d.SetChannelSource(0, sound.get(), 0), ERR_NOERR);
    ASSERT_EQ(d.SetChannelTarget(0, MSGKIND_CALL, 1, 0), ERR_NOERR);
    auto flags = [&] {
        CMixerBusy busy;
        return d.m_pChannels[0].dwFlags & (SCF_PLAYING | SCF_ENDPENDING);
    };
    ASSERT_EQ(d.Open(), ERR_NOERR);
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(d.PlayChannel(0), ERR_NOERR);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The channels are serviced over and over while the thread mixes;
        // Process now and then mixes what the thread left to it.
        while (flags() != 0 && std::chrono::steady_clock::now() < end) {
            const auto pass = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
            while (std::chrono::steady_clock::now() < pass)
                d.SndProcess();
            d.Process();
        }
        ASSERT_EQ(flags(), 0u) << "round " << round;
    }
    EXPECT_EQ(d.Close(), ERR_NOERR);
    int ended = 0;
    for (u32 i = 1; i <= queue.GetCount(); ++i)
        ended += queue.GetAt(i)->dwCode == SNDMSG_ENDED ? 1 : 0;
    EXPECT_EQ(ended, kRounds);
    d.SetChannelSource(0, nullptr, 0);
}

TEST_F(WaveOut, VolumeIsAGainOnWhatIsWritten)
{
    std::vector<u8> frames;
    for (int i = 0; i < 4000; ++i)
        for (i16 v : {i16(0x4000), i16(-0x4000)})
            frames.insert(frames.end(), {static_cast<u8>(v & 0xFF), static_cast<u8>((v >> 8) & 0xFF)});
    std::unique_ptr<CMemSound> s(new CMemSound(MakeSoundFormat(22050, 16, 2), frames));
    CWaveOutDevice d;
    d.m_bPolled = 1;
    u16 l = 1, r = 1;
    EXPECT_EQ(d.GetVolume(&l, &r), ERR_UNKNOWN);
    ASSERT_EQ(d.Init(MakeSoundFormat(22050, 16, 2), 2, 20), ERR_NOERR);
    d.SetChannelSource(0, s.get(), 0);
    d.PlayChannel(0);
    ASSERT_EQ(d.Open(), ERR_NOERR);
    ASSERT_EQ(d.SetVolume(0xFFFF, 0x8000), ERR_NOERR);
    ASSERT_EQ(d.GetVolume(&l, &r), ERR_NOERR);
    EXPECT_EQ(l, 0xFFFF);
    EXPECT_EQ(r, 0x8000);
    const size_t opened = Written();
    ASSERT_TRUE(PumpUntil(d, [&] { return Written() > opened; }));
    const auto all = Samples(AutoAudioWritten().back().bytes);
    const size_t first = opened / 2;
    EXPECT_EQ(all[0], 0x4000);  // written before the change
    EXPECT_EQ(all[1], -0x4000);
    EXPECT_EQ(all[first], 0x4000);
    EXPECT_EQ(all[first + 1], -0x4000 * 0x8000 / 0xFFFF);

    AutoAudioFail(AutoAudioOp::OutGetVolume);
    EXPECT_EQ(d.GetVolume(&l, &r), ERR_UNKNOWN);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    AutoAudioFail(AutoAudioOp::OutSetVolume);
    EXPECT_EQ(d.SetVolume(1, 1), ERR_UNKNOWN);
}

TEST_F(WaveOut, DestructorClosesARunningDevice)
{
    std::unique_ptr<CMemSound> s(CMemSound::Mono16(std::vector<i16>(100, 5)));
    {
        CWaveOutDevice d;
        d.m_bPolled = 1;
        ASSERT_EQ(d.Init(kGame, 2, 20), ERR_NOERR);
        d.SetChannelSource(1, s.get(), 0);
        ASSERT_EQ(d.Open(), ERR_NOERR);
    }
    EXPECT_EQ(s->m_nDetached, 1);
}

// The disk driver writes what the device plays into a file: the sound comes
// out whole, in order, with no gap between buffers.
TEST_F(WaveOut, DiskDriverPlaysTheWholeSoundWithoutGaps)
{
    testsupport::TempDir dir("diskaudio");
    const std::string out = dir.path + "/out.raw";
    testsupport::ScopedEnv file("SDL_DISKAUDIOFILE", out.c_str());
    testsupport::ScopedEnv delay("SDL_DISKAUDIODELAY", nullptr);
    AutoAudioDriver("disk");
    {
        Bytes wav = Fixture("pcm16_sox.wav");
        auto* vf = new testsupport::CVecFile(wav);
        ERR err = ERR_NOERR;
        std::unique_ptr<CFileSound> snd(CreateWavSound(vf, 0, &err));
        ASSERT_TRUE(snd) << ErrText(err);
        snd->Open(vf, 1, snd->m_dwDataStart, snd->GetDataEnd(), snd->m_dwFormat, 0);

        CWaveOutDevice d;
        d.m_bPolled = 1;
        ASSERT_EQ(d.Init(kGame, 16, 200), ERR_NOERR);
        d.SetChannelSource(0, snd.get(), 0);
        d.PlayChannel(0);
        ASSERT_EQ(d.Open(), ERR_NOERR);
        // Until the end has been played and the device runs dry.
        ASSERT_TRUE(PumpUntil(d, [&] { return !(d.m_pChannels[0].dwFlags & SCF_PLAYING) && !d.Draining(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        d.Process();
        EXPECT_EQ(d.Close(), ERR_NOERR);
    }
    AutoAudioDriver("dummy");

    std::ifstream in(out, std::ios::binary);
    ASSERT_TRUE(in.good()) << out;
    const auto played = Samples(Bytes(std::istreambuf_iterator<char>(in), {}));
    std::vector<i16> tone = Samples(Fixture("tone.raw"));
    for (i16& v : tone)
        v = static_cast<i16>(v & ~15);  // unity through the volume table
    ASSERT_GE(played.size(), tone.size());
    const auto at = std::search(played.begin(), played.end(), tone.begin(), tone.end());
    EXPECT_NE(at, played.end()) << "the sound does not come out whole and in order";
}

}  // namespace
