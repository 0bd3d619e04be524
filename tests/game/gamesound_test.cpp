// The game's sound services on the real wave-output device: the mixer's
// start and stop, fixed-channel plays and their cache locks, the free upper
// channels, sounds as cache resources, the switch to a voice recording and
// back (SDL's disk driver feeding the capture), the discarding device of
// [main] NoSound, the self-posting mixer step and the pointer move.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/gamerl.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/mainloop.h"
#include "game/runstate.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "script/callscript.h"
#include "sound/mixtest.h"
#include "sound/soundtest.h"
#include "srclib/data/hashini.h"
#include "srclib/files/replacefile.h"
#include "srclib/win/desktop.h"
#include "support/memterm.h"
#include "support/testsupport.h"

namespace {

using namespace soundtest;

// 16-bit mono samples of one value at the game's rate.
Bytes Tone(u32 frames, i16 value)
{
    Bytes b(frames * 2);
    for (u32 i = 0; i < frames; ++i)
        WriteU16LE(&b[2 * i], static_cast<u16>(value));
    return b;
}

// Whether the 16-bit stream holds a run of that sample, as the mixer's
// volume tables give it back (within 2 %).
bool Holds(const Bytes& stream, i16 value, size_t run)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < stream.size(); i += 2) {
        n = std::abs(ReadI16LE(&stream[i]) - value) <= std::abs(value) / 50 ? n + 1 : 0;
        if (n >= run)
            return true;
    }
    return false;
}

class GameSound : public FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        AutoReset();
        AutoAudioKeepWritten(true);
        AutoClockSet(1000 * 1000);
        FreeLogBuffer();
        g_bGameMode = 0;  // lines are kept in the log's buffer
        g_pDesktopQueue = &queue;
        g_pRLCache = &cache;
        g_dwSoundFormat = 0;
        g_dwSoundBufSize = 0;
        Put("a.wav", Wav(1, 1, 22050, 16, Tone(2205, 1000)));  // 100 ms
        Put("b.wav", Wav(1, 1, 22050, 16, Tone(2205, -2000)));
    }
    void TearDown() override
    {
        if (g_pRecorder)
            StopRecording();
        StopGameSound();
        // Here, not at a test's end: one that leaves early must not hand its
        // driver to the tests after it.
        if (m_bDriverChosen)
            AutoAudioDriver("dummy");
        cache.Purge(0);
        g_pRLCache = nullptr;
        g_pDesktopQueue = nullptr;
        g_dwSoundFormat = 0;
        g_dwSoundBufSize = 0;
        FreeLogBuffer();
        AutoReset();
        FileLayerTest::TearDown();
    }
    // SDL's audio driver for this test; the dummy driver comes back after it.
    void UseAudioDriver(const char* name)
    {
        AutoAudioDriver(name);
        m_bDriverChosen = true;
    }
    static std::string Log() { return g_pszLogBuffer ? g_pszLogBuffer : ""; }
    u16 Locks(const char* name)
    {
        u16 locks = 0xFFFF;
        return cache.Peek(RT_SOUNDSTREAM, name, &locks, nullptr) ? locks : 0xFFFF;
    }
    static CSound* Source(u16 ch) { return g_pMixer->m_pChannels[ch].pSource; }
    // Steps the mixer and runs what it posted, the clock moved on by ms.
    void Step(u32 ms)
    {
        AutoClockAdvance(u64{ms} * 1000);
        g_pMixer->Process();
        queue.RunDue(PlatTickCount(), 100);
    }

    bool m_bDriverChosen = false;
    CDesktopQueue queue{100, 10};
    CGameRL loader;
    CRLCache cache{&loader, 500, 0x106000, GetGameResourceSize};
};

TEST_F(GameSound, StartsThePolledMixerAndPlaysOnAFixedChannel)
{
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    EXPECT_EQ(g_dwSoundFormat, GAME_SOUND_FORMAT);
    EXPECT_EQ(g_pMixer->m_dwFormat, GAME_SOUND_FORMAT);
    EXPECT_EQ(g_pMixer->m_nChannels, 16);
    EXPECT_EQ(g_pMixer->m_bPolled, 1u);
    EXPECT_EQ(g_pMixer->m_bRunning, 1u);
    EXPECT_EQ(g_pMixer->m_pQueue, &queue);
    ASSERT_FALSE(AutoAudioWritten().empty());
    EXPECT_FALSE(AutoAudioWritten().back().discarded);

    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 3), ERR_NOERR);
    ASSERT_NE(Source(3), nullptr);
    EXPECT_TRUE(g_pMixer->m_pChannels[3].dwFlags & SCF_PLAYING);
    EXPECT_EQ(Locks("C:\\a.wav"), 1);
    EXPECT_EQ(PlaySoundOn7("C:\\b.wav"), 7);
    EXPECT_EQ(Locks("C:\\b.wav"), 1);
    EXPECT_EQ(PlaySoundOn7("C:\\none.wav"), NO_CHANNEL);
    EXPECT_EQ(Log(), "");

    // Stopping gives back every channel's lock.
    StopGameSound();
    EXPECT_EQ(g_pMixer, nullptr);
    EXPECT_EQ(Locks("C:\\a.wav"), 0);
    EXPECT_EQ(Locks("C:\\b.wav"), 0);
}

TEST_F(GameSound, FixedPlaysThatDoNotPlay)
{
    // Before the mixer exists.
    EXPECT_EQ(PlaySoundFixed("C:\\a.wav", 0), ERR_UNKNOWN);
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    Put("text.wav", Bytes(100, 'x'));
    struct Case {
        const char* file;
        u16 channel;
        bool ok;
        const char* log;
    } cases[] = {
        // Upper channels belong to sound objects: logged, success, nothing.
        {"C:\\a.wav", 9, true, "\n!!!! VplaySoundFixed(\"C:\\a.wav\",9);\n"},
        {"C:\\b.wav", 15, true, "\n!!!! VplaySoundFixed(\"C:\\b.wav\",15);\n"},
        {"C:\\none.wav", 2, false, ""},
        {"C:\\text.wav", 2, false, ""},
    };
    for (const Case& c : cases) {
        FreeLogBuffer();
        SCOPED_TRACE(std::string(c.file) + " on " + std::to_string(c.channel));
        const ERR err = PlaySoundFixed(c.file, c.channel);
        EXPECT_EQ(err == ERR_NOERR, c.ok) << ErrText(err);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(Source(c.channel), nullptr);
        EXPECT_EQ(Locks(c.file), 0xFFFF);
    }
}

namespace {

// A window that says something when pressed, as a talking object does.
struct Talker : CWindow {
    Talker(CWindow* parent, const TRect& r, const char* file) : CWindow(parent, &r, WS_VISIBLE), file(file) {}
    void OnMouse(u32 code, const TPoint&) override
    {
        if (code != EV_LBUTTONDOWN && code != EV_LBUTTONDBLCLK)
            return;
        ++presses;
        if (file)
            PlaySoundFixed(file, 1);
    }
    const char* file;
    int presses = 0;
};

}  // namespace

// What a click started that the child hears is its doing as much as what
// it shows: a double click on a window whose press says something is one
// press, the second saying nothing again. A press whose sound cannot play,
// a silent press and a sound no click started (between the presses) leave
// the double click two presses.
TEST_F(GameSound, ADoubleClickOnSomethingThatSpeaksIsOnePress)
{
    struct Case {
        const char* what;
        const char* file;  // said on a press
        bool between;      // a sound starts between the presses, by no click
        int presses;
    };
    const Case cases[] = {
        {"the press says a word", "C:\\a.wav", false, 1},
        {"the press's sound cannot play", "C:\\none.wav", false, 2},
        {"a silent press", nullptr, false, 2},
        {"a sound no click started", nullptr, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::MemDesktop d(64, 48);
        g_pDesktopQueue = &d.queue;
        ASSERT_EQ(StartGameSound(), ERR_NOERR);
        auto* talker = new Talker(d.desktop, TRect{10, 10, 29, 29}, c.file);
        d.Move(20, 20);
        d.Input(testsupport::MemInputKind::LeftDown, 20, 20);
        AutoClockAdvance(60'000);
        d.Input(testsupport::MemInputKind::LeftUp, 20, 20);
        if (c.between) {
            EXPECT_EQ(PlaySoundFixed("C:\\b.wav", 2), ERR_NOERR);
        }
        AutoClockAdvance(60'000);
        d.Input(testsupport::MemInputKind::LeftDoubleClick, 20, 20);
        AutoClockAdvance(60'000);
        d.Input(testsupport::MemInputKind::LeftUp, 20, 20);
        EXPECT_EQ(talker->presses, c.presses);
        StopGameSound();
        g_pDesktopQueue = &queue;
        AutoClockSet(1000 * 1000);
    }
}

TEST_F(GameSound, ReplacingASoundReleasesTheOldLock)
{
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 4), ERR_NOERR);
    CSound* a = Source(4);
    Step(200);
    ASSERT_EQ(PlaySoundFixed("C:\\b.wav", 4), ERR_NOERR);
    EXPECT_NE(Source(4), a);
    EXPECT_TRUE(g_pMixer->m_pChannels[4].dwFlags & SCF_PLAYING);
    EXPECT_EQ(Locks("C:\\a.wav"), 0);  // kept unlocked for the next play
    EXPECT_EQ(Locks("C:\\b.wav"), 1);
    EXPECT_EQ(cache.GetMem(), static_cast<CFileSound*>(static_cast<void*>(a))->m_dwRingSize + 90);

    // The same sound again on its channel keeps one lock; on a second
    // channel the cached sound is shared.
    ASSERT_EQ(PlaySoundFixed("C:\\b.wav", 4), ERR_NOERR);
    EXPECT_EQ(Locks("C:\\b.wav"), 1);
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 5), ERR_NOERR);
    EXPECT_EQ(Source(5), a);
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 6), ERR_NOERR);
    EXPECT_EQ(Source(6), a);
    EXPECT_EQ(Locks("C:\\a.wav"), 2);
    EXPECT_EQ(cache.GetMem(), 0u);
}

TEST_F(GameSound, FreeChannelsAreTheUpperOnes)
{
    EXPECT_EQ(FindFreeChannel(), NO_CHANNEL);  // no mixer
    EXPECT_EQ(Log(), "");
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    std::vector<std::unique_ptr<CMemSound>> sounds;
    auto busy = [&](u16 from, u16 to) {
        for (u16 ch = 0; ch < 16; ++ch)
            g_pMixer->SetChannelSource(ch, nullptr, 0);
        for (u16 ch = from; ch <= to; ++ch) {
            sounds.push_back(std::unique_ptr<CMemSound>(CMemSound::Mono16({1, 2, 3})));
            g_pMixer->SetChannelSource(ch, sounds.back().get(), 0);
        }
    };
    struct Case {
        u16 from, to;  // channels with a source
        u16 found;
    } cases[] = {
        {1, 0, 9},  // none busy
        {0, 8, 9},
        {9, 14, 15},
        {9, 15, NO_CHANNEL},
        {0, 15, NO_CHANNEL},
    };
    for (const Case& c : cases) {
        busy(c.from, c.to);
        FreeLogBuffer();
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_EQ(FindFreeChannel(), c.found);
        const char* line = "No free upper channels!";
        EXPECT_EQ(Log(), c.found == NO_CHANNEL ? line : "");
        // Logged again at each call.
        FindFreeChannel();
        EXPECT_EQ(Log(), c.found == NO_CHANNEL ? std::string(line) + line : "");
    }
    busy(1, 0);
}

TEST_F(GameSound, SoundsAreResourcesOfTheGamesLoader)
{
    // The first load sets the default stream buffer.
    void* data = nullptr;
    ASSERT_EQ(cache.Load(RT_SOUNDSTREAM, "C:\\a.wav", &data, -1), ERR_NOERR);
    EXPECT_EQ(g_dwSoundBufSize, 32000u);
    auto* a = static_cast<CFileSound*>(data);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsResident());

    // A given buffer size is used; streaming shows in the ring's size.
    g_dwSoundBufSize = 1024;
    void* b = nullptr;
    ASSERT_EQ(cache.Load(RT_SOUNDSTREAM, "C:\\b.wav", &b, -1), ERR_NOERR);
    EXPECT_FALSE(static_cast<CFileSound*>(b)->IsResident());
    u32 size = 7;
    u16 flags = 0xFF;
    EXPECT_TRUE(GetGameResourceSize(RT_SOUNDSTREAM, b, &size, &flags));
    EXPECT_EQ(size, static_cast<CFileSound*>(b)->m_dwRingSize + 90);
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(GetGameResourceSize(RT_SOUNDSTREAM, nullptr, &size, &flags));
    EXPECT_EQ(size, static_cast<CFileSound*>(b)->m_dwRingSize + 90);
    EXPECT_EQ(cache.Unload(RT_SOUNDSTREAM, &b), ERR_NOERR);
    EXPECT_EQ(cache.Unload(RT_SOUNDSTREAM, &data), ERR_NOERR);

    // Failures: the file layer's error, or a header that breaks a rule.
    Put("text.wav", Bytes(100, 'x'));
    for (const char* name : {"C:\\none.wav", "C:\\text.wav"}) {
        void* out = reinterpret_cast<void*>(1);
        SCOPED_TRACE(name);
        EXPECT_NE(loader.Load(RT_SOUNDSTREAM, name, &out, -1), ERR_NOERR);
        EXPECT_EQ(out, nullptr);
    }

    // Every other type is the default loader's.
    sb.Put("x.ini", "[a]\r\nb=c\r\n");
    void* ini = nullptr;
    ASSERT_EQ(loader.Load(RT_INI, "C:\\x.ini", &ini, -1), ERR_NOERR);
    ASSERT_NE(ini, nullptr);
    EXPECT_STREQ(static_cast<CHashIni*>(ini)->GetString("a", "b"), "c");
    EXPECT_EQ(loader.Unload(RT_INI, &ini), ERR_NOERR);
    EXPECT_EQ(ini, nullptr);
}

// Sounds end and notify as on a real device, at its pace, while nothing is
// heard.
TEST_F(GameSound, NoSoundPlaysIntoTheDiscardingDevice)
{
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    EXPECT_EQ(g_dwSoundFormat, GAME_SOUND_FORMAT);
    EXPECT_EQ(g_pMixer->m_dwDevice, WAVE_DISCARD_ID);
    ASSERT_EQ(AutoAudioWritten().size(), 1u);
    EXPECT_TRUE(AutoAudioWritten()[0].discarded);

    static std::vector<u32> codes;
    codes.clear();
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 0), ERR_NOERR);
    g_pMixer->SetChannelTarget(0, MSGKIND_CALL, MsgFuncWord([](TMessage* m) -> uintptr_t {
                                   codes.push_back(m->dwCode);
                                   return 0;
                               }),
                               0);
    // Both buffers were queued when the device opened; the sound is mixed
    // into the first one the device finishes, after 200 ms.
    Step(0);
    Step(199);
    EXPECT_TRUE(codes.empty());
    Step(1);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<u32>{SNDMSG_ENDED, SNDMSG_STARTED}));
    EXPECT_TRUE(Holds(AutoAudioWritten()[0].bytes, 1000, 2000));
}

// A recording through SDL's disk driver: the output closes while it runs,
// a second start does nothing, and the stop writes the file and opens the
// output again.
TEST_F(GameSound, RecordsTheMicrophoneWhileTheOutputIsClosed)
{
    testsupport::TempDir dir("gamerecord");
    Bytes ramp(40000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<u8>(i * 7 + i / 300);
    std::ofstream(dir.path + "/in.raw", std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), ramp.size());
    testsupport::ScopedEnv in("SDL_DISKAUDIOFILEIN", (dir.path + "/in.raw").c_str());
    testsupport::ScopedEnv out("SDL_DISKAUDIOFILE", (dir.path + "/out.raw").c_str());
    UseAudioDriver("disk");
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    ASSERT_EQ(PlaySoundFixed("C:\\a.wav", 1), ERR_NOERR);
    ASSERT_EQ(PlaySoundFixed("C:\\b.wav", 2), ERR_NOERR);
    // b is no longer held: the start purges it.
    void* b = KindCast<CFileSound>(Source(2));
    g_pMixer->SetChannelSource(2, nullptr, 0);
    ASSERT_EQ(cache.Unload(RT_SOUNDSTREAM, &b), ERR_NOERR);
    EXPECT_EQ(Locks("C:\\b.wav"), 0);

    const u32 clock = PlatTickCount();
    StartRecording("C:\\voice.wav");
    ASSERT_NE(g_pRecorder, nullptr);
    EXPECT_EQ(g_bRecordingVoice, 1);
    EXPECT_GE(PlatTickCount() - clock, 300u);  // the device settles first
    EXPECT_EQ(g_dwRecordStart, PlatTickCount());
    EXPECT_EQ(g_pMixer->m_bRunning, 0u);
    EXPECT_EQ(Locks("C:\\a.wav"), 1);
    EXPECT_EQ(Locks("C:\\b.wav"), 0xFFFF);

    CWaveRecorder* recorder = g_pRecorder;
    StartRecording("C:\\other.wav");
    EXPECT_EQ(g_pRecorder, recorder);
    EXPECT_FALSE(std::filesystem::exists(sb.Host("other.wav")));

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_pRecorder->m_dwBytesWritten < 3 * 2000 && std::chrono::steady_clock::now() < end) {
        g_pRecorder->Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopRecording();
    EXPECT_EQ(g_pRecorder, nullptr);
    EXPECT_EQ(g_bRecordingVoice, 0);
    EXPECT_EQ(g_pMixer->m_bRunning, 1u);
    StopGameSound();

    const Bytes wav = Get("voice.wav");
    ASSERT_GE(wav.size(), 44u + 3 * 2000);
    EXPECT_EQ(ReadU32LE(&wav[40]), wav.size() - 44);
    EXPECT_EQ(ReadU32LE(&wav[24]), 11025u);
    EXPECT_EQ(ReadU16LE(&wav[34]), 8);
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), ramp.begin())) << "not a prefix of the input";
}

// No input device (the disk driver's input file is missing): nothing
// records, the recording that was there stays, and the output plays again
// at once.
TEST_F(GameSound, ARecordingThatCannotStartLeavesTheOutputPlaying)
{
    testsupport::TempDir dir("gamenoinput");
    testsupport::ScopedEnv in("SDL_DISKAUDIOFILEIN", (dir.path + "/missing.raw").c_str());
    testsupport::ScopedEnv out("SDL_DISKAUDIOFILE", (dir.path + "/out.raw").c_str());
    testsupport::ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    UseAudioDriver("disk");
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    const Bytes before = Wav(1, 1, 11025, 8, Bytes(100, 0x90));
    Put("voice.wav", before);
    StartRecording("C:\\voice.wav");
    EXPECT_EQ(g_pRecorder, nullptr);
    EXPECT_EQ(g_bRecordingVoice, 0);
    EXPECT_EQ(g_pMixer->m_bRunning, 1u);
    // The recording before stays as it was, and no part file is left.
    EXPECT_EQ(Get("voice.wav"), before);
    EXPECT_FALSE(std::filesystem::exists(sb.Host("voice.wav" + std::string(FS_TEMP_SUFFIX))));
    ASSERT_EQ(AutoAudioWritten().size(), 2u);  // opened again

    static bool ended;
    ended = false;
    ASSERT_EQ(PlaySoundFixed("C:\\b.wav", 0), ERR_NOERR);
    g_pMixer->SetChannelTarget(0, MSGKIND_CALL, MsgFuncWord([](TMessage* m) -> uintptr_t {
                                   ended = ended || m->dwCode == SNDMSG_ENDED;
                                   return 0;
                               }),
                               0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < end) {
        g_pMixer->Process();
        queue.RunDue(PlatTickCount(), 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Holds(AutoAudioWritten()[1].bytes, -2000, 2000));
    StopGameSound();
}

TEST_F(GameSound, PumpMixerPostsItselfAndStepsARunningMixer)
{
    g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    ASSERT_EQ(StartGameSound(), ERR_NOERR);
    CMemSound sound(GAME_SOUND_FORMAT, Bytes(64));
    g_pMixer->SetChannelSource(9, &sound, 0);
    TMessage m{};
    m.wKind = MSGKIND_CALL;
    m.dwTarget = MsgFuncWord(PumpMixer);
    m.dwParam1 = 77;
    queue.Post(&m);
    const u32 now = PlatTickCount();
    queue.RunDue(now, 100);
    EXPECT_EQ(sound.m_nFills, 1);
    EXPECT_EQ(g_bInMixerStep, 0);
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.GetNextTime(), now + 5);
    EXPECT_EQ(queue.GetAt(1)->dwParam1, 77u);

    // A closed device is not stepped; the message goes on.
    g_pMixer->Close();
    AutoClockAdvance(5 * 1000);
    queue.RunDue(now + 5, 100);
    EXPECT_EQ(sound.m_nFills, 1);
    EXPECT_EQ(queue.GetNextTime(), now + 10);
    queue.CancelTarget(MsgFuncWord(PumpMixer));
    g_pMixer->SetChannelSource(9, nullptr, 0);
}

TEST(GamePointer, MovesOnlyWhenNotThereAlready)
{
    testsupport::MemDesktop d;
    TRect r;
    SetRectWH(&r, 100, 50, 64, 48);
    d.window->SetPlacement(&r, true);
    TRect child;
    SetRectWH(&child, 10, 10, 20, 20);
    auto* w = new CWindow(d.desktop, &child, WS_VISIBLE);
    TPoint expected{15, 20};
    d.window->ClientToScreen(&expected);
    ASSERT_NE(expected.x, 15);

    const size_t before = AutoCursorWarps().size();
    MoveCursorToPoint(w, TPoint{15, 20});
    ASSERT_EQ(AutoCursorWarps().size(), before + 1);
    EXPECT_EQ(AutoCursorWarps().back().x, expected.x);
    EXPECT_EQ(AutoCursorWarps().back().y, expected.y);
    MoveCursorToPoint(w, TPoint{15, 20});
    EXPECT_EQ(AutoCursorWarps().size(), before + 1);
    MoveCursorToPoint(d.desktop, TPoint{16, 20});
    EXPECT_EQ(AutoCursorWarps().size(), before + 2);
}

}  // namespace
