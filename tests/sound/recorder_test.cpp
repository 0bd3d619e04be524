// The voice recorder on the platform's SDL capture: a real recording through
// the disk driver checked with sox, the WAV header it writes, the file's
// life (replacing the file before it only when whole, closing once, write
// errors), refusals while recording,
// short buffers and a device whose reset fails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/automation.h"
#include "sound/recorder.h"
#include "sound/soundtest.h"
#include "srclib/files/replacefile.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "support/vecfile.h"

namespace {

using namespace soundtest;

// Mono with 8 bits makes one byte per frame, so in this format byte counts, frame counts and
// sample counts are the same number.
constexpr SoundFormat kVoice = 0x2B1100;  // 11025 Hz, 8-bit, mono

// The automation state is cleared on both sides of a test, so a failure, a driver or samples set
// up by one test do not reach the next.
class Recorder : public FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        AutoReset();
    }
    void TearDown() override
    {
        AutoReset();
        FileLayerTest::TearDown();
    }
    // The recorder moves data on only when Process is called, so waiting alone would not help. The
    // limit of 5 seconds is real time, since the disk driver delivers at its own pace; false means
    // that it ran out.
    static bool PumpUntil(CWaveRecorder& r, u32 bytes)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (r.m_dwBytesWritten < bytes) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            r.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(Recorder, RecordsTheDiskDriversInputIntoAWavFile)
{
    // A missing tool fails the test and does not skip it, so the check cannot drop out unnoticed.
    if (!testsupport::OnPath("soxi"))
        FAIL() << "sox is missing (scripts/deps.sh installs it)";
    testsupport::TempDir dir("diskcapture");
    const std::string in = dir.path + "/in.raw";
    Bytes ramp(40000);
    // Adding i / 256 makes each run of 256 bytes begin one higher than the last. Were a buffer of
    // 2000 bytes lost, byte 0 would be met by byte 2000, which is 208 + 7 = 215, and the
    // comparison with the input would fail.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<u8>(i + i / 256);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the driver opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), ramp.size());
    // SDL's disk driver takes its file names from these variables, so they are set before the
    // driver is chosen and the device opened.
    testsupport::ScopedEnv file("SDL_DISKAUDIOFILEIN", in.c_str());
    testsupport::ScopedEnv out("SDL_DISKAUDIOFILE", (dir.path + "/out.raw").c_str());
    AutoAudioDriver("disk");
    {
        // The recorder lives in a block of its own and is gone before the driver is switched back
        // to the dummy.
        CWaveRecorder r;
        ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
        ASSERT_EQ(r.StartFile("C:\\voice.wav"), 0u);
        ASSERT_EQ(r.Start(), ERR_NOERR);
        EXPECT_EQ(r.IsRecording(), 1u);
        EXPECT_TRUE(PumpUntil(r, 3 * 2000));
        EXPECT_EQ(r.Stop(), ERR_NOERR);
        EXPECT_EQ(r.IsRecording(), 0u);
        EXPECT_EQ(r.CloseFile(), ERR_NOERR);
    }
    AutoAudioDriver("dummy");

    const Bytes wav = Get("voice.wav");
    ASSERT_GE(wav.size(), 44u + 3 * 2000);
    // The number of buffers that arrived depends on timing, so it is worked out from the file. The
    // division drops a remainder, and the next check then fails if a partial buffer was written.
    const u32 n = static_cast<u32>(wav.size() - 44) / 2000;
    EXPECT_EQ(wav.size(), 44u + 2000 * n);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header counts as 36, plus the
    // data.
    EXPECT_EQ(ReadU32LE(&wav[4]), 2000 * n + 36);
    EXPECT_EQ(ReadU32LE(&wav[40]), 2000 * n);
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), ramp.begin())) << "not a prefix of the input";

    const std::string info = dir.path + "/soxi.txt";
    ASSERT_EQ(testsupport::RunProgram({"soxi", sb.Host("voice.wav")}, {}, 30000, info), 0);
    std::ifstream f(info);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(text.find("Sample Rate    : 11025"), std::string::npos) << text;
    EXPECT_NE(text.find("Channels       : 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Precision      : 8-bit"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(2000 * n) + " samples"), std::string::npos) << text;
}

TEST_F(Recorder, HeaderFieldsFollowTheFormat)
{
    // The block size is channels * bits / 8, and the byte rate is that times the sample rate: 2 *
    // 16 / 8 = 4 and 4 * 44100 = 176400. Closing without recording leaves a bare header of 44
    // bytes with a data size of 0.
    struct Case {
        SoundFormat fmt;
        u16 channels;
        u32 rate, avg;
        u16 align, bits;
    } cases[] = {
        {kVoice, 1, 11025, 11025, 1, 8},
        {MakeSoundFormat(22050, 8, 2), 2, 22050, 44100, 2, 8},
        {MakeSoundFormat(44100, 16, 2), 2, 44100, 176400, 4, 16},
    };
    for (const auto& c : cases) {
        CWaveRecorder r;
        ASSERT_EQ(r.Open(c.fmt, 5, RECORDER_MAPPER), ERR_NOERR);
        ASSERT_EQ(r.StartFile("C:\\h.wav"), 0u);
        ASSERT_EQ(r.CloseFile(), ERR_NOERR);
        const Bytes h = Get("h.wav");
        ASSERT_EQ(h.size(), 44u);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
        EXPECT_EQ(ReadU32LE(&h[4]), 36u);
        EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(ReadU32LE(&h[16]), 16u);
        // Format tag 1 is plain PCM.
        EXPECT_EQ(ReadU16LE(&h[20]), 1);
        EXPECT_EQ(ReadU16LE(&h[22]), c.channels);
        EXPECT_EQ(ReadU32LE(&h[24]), c.rate);
        EXPECT_EQ(ReadU32LE(&h[28]), c.avg);
        EXPECT_EQ(ReadU16LE(&h[32]), c.align);
        EXPECT_EQ(ReadU16LE(&h[34]), c.bits);
        EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
        EXPECT_EQ(ReadU32LE(&h[40]), 0u);
    }
}

TEST_F(Recorder, FileLife)
{
    CWaveRecorder r;
    ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
    EXPECT_EQ(r.CloseFile(), ERR_NOERR);  // no file: nothing to do

    // An existing file is cut to the new recording.
    Put("old.wav", Bytes(5000, 0x55));
    ASSERT_EQ(r.StartFile("C:\\old.wav"), 0u);
    EXPECT_EQ(r.CloseFile(), ERR_NOERR);
    EXPECT_EQ(Get("old.wav").size(), 44u);

    // Until the new recording is closed the file before it stays whole, the
    // recording going to a part file beside it; a recording dropped leaves
    // the old file so, and neither leaves a part file.
    const Bytes kept(5000, 0x55);
    Put("kept.wav", kept);
    ASSERT_EQ(r.StartFile("C:\\kept.wav"), 0u);
    EXPECT_EQ(Get("kept.wav"), kept);
    r.DropFile();
    EXPECT_EQ(r.m_pOutFile, nullptr);
    EXPECT_EQ(Get("kept.wav"), kept);
    // A file held open, which the recording could not replace at its end,
    // refuses it at its start.
    Put("held.wav", kept);
    {
        std::unique_ptr<CFile> held(Open("C:\\held.wav"));
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(r.StartFile("C:\\held.wav"), 1u);
        EXPECT_EQ(r.m_pOutFile, nullptr);
    }
    EXPECT_EQ(Get("held.wav"), kept);
    for (const char* name : {"old.wav", "kept.wav", "held.wav"})
        EXPECT_FALSE(std::filesystem::exists(sb.Host(name + std::string(FS_TEMP_SUFFIX)))) << name;

    // Closing twice writes the sizes once.
    ASSERT_EQ(r.StartFile("C:\\twice.wav"), 0u);
    u8 data[100] = {1, 2, 3};
    // The data goes straight into the file, past the recorder, so the counter is set by hand.
    // CloseFile takes the sizes in the header from that counter.
    r.m_pOutFile->Write(data, sizeof data, nullptr);
    r.m_dwBytesWritten = 100;
    EXPECT_EQ(r.CloseFile(), ERR_NOERR);
    // A second close that wrote sizes again would put 7 and 43 into the header in place of 100 and
    // 136.
    r.m_dwBytesWritten = 7;
    EXPECT_EQ(r.CloseFile(), ERR_NOERR);
    Bytes w = Get("twice.wav");
    ASSERT_EQ(w.size(), 144u);
    EXPECT_EQ(ReadU32LE(&w[4]), 136u);
    EXPECT_EQ(ReadU32LE(&w[40]), 100u);

    // A file still open is closed, sizes and all, when the next one starts.
    ASSERT_EQ(r.StartFile("C:\\first.wav"), 0u);
    ASSERT_EQ(r.StartFile("C:\\second.wav"), 0u);
    EXPECT_EQ(Get("first.wav").size(), 44u);
    EXPECT_EQ(r.CloseFile(), ERR_NOERR);

    // A folder that does not exist makes the start fail with 1 and leaves the recorder without a
    // file.
    EXPECT_EQ(r.StartFile("C:\\no\\such\\folder\\x.wav"), 1u);
    EXPECT_EQ(r.m_pOutFile, nullptr);
}

TEST_F(Recorder, CloseFileReportsAFailedWrite)
{
    PFNFILEOPEN saved = g_pfnFileOpen;
    // Each file opened through the hook lives in memory and refuses writes from the first one on.
    g_pfnFileOpen = [](const char*, u16, ERR*) -> CFile* {
        auto* f = new testsupport::CVecFile();
        f->failWritesAfter = 0;
        return f;
    };
    CWaveRecorder r;
    ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
    const u32 started = r.StartFile("C:\\lost.wav");
    // The saved open function goes back before the result is checked, so a failed check here does
    // not leave the hook in place for later tests.
    g_pfnFileOpen = saved;
    // The start still reports success: the failed write comes out only when the file is closed.
    // The recorder lets go of the file even then.
    ASSERT_EQ(started, 0u);
    EXPECT_NE(r.CloseFile(), ERR_NOERR);
    EXPECT_EQ(r.m_pOutFile, nullptr);
}

TEST_F(Recorder, RefusalsWhileRecordingAndWhenNotReady)
{
    {
        CWaveRecorder r;
        ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
        EXPECT_EQ(r.GetFormat(), kVoice);
        // The rate of 8000 is refused even while idle, whereas 22050 is refused only during a
        // recording and accepted after Stop.
        EXPECT_EQ(r.SetFormat(MakeSoundFormat(8000, 8, 1)), ERR_UNKNOWN);
        EXPECT_EQ(r.SetDevice(0x8000), ERR_UNKNOWN);
        // Devices count from 0, so the device count itself is the first number out of range.
        EXPECT_EQ(r.SetDevice(static_cast<u16>(r.GetDeviceCount())), ERR_UNKNOWN);
        ASSERT_EQ(r.Start(), ERR_NOERR);
        EXPECT_EQ(r.Start(), ERR_UNKNOWN);
        EXPECT_EQ(r.SetFormat(MakeSoundFormat(22050, 8, 1)), ERR_UNKNOWN);
        EXPECT_EQ(r.SetDevice(RECORDER_MAPPER), ERR_UNKNOWN);
        EXPECT_EQ(r.AllocBuffers(2000), ERR_UNKNOWN);
        // The refused calls left the format as it was.
        EXPECT_EQ(r.GetFormat(), kVoice);
        EXPECT_EQ(r.Stop(), ERR_NOERR);
        EXPECT_EQ(r.SetFormat(MakeSoundFormat(22050, 8, 1)), ERR_NOERR);
    }

    // The failure is set before the recorder is constructed, because the constructor already
    // decides m_bReady. Open does not make up for it later.
    AutoAudioFail(AutoAudioOp::OutCaps);
    CWaveRecorder notReady;
    EXPECT_EQ(notReady.m_bReady, 0u);
    EXPECT_EQ(notReady.IsRecording(), 0u);  // not "recording"
    EXPECT_EQ(notReady.GetFormat(), 0u);
    EXPECT_EQ(notReady.Open(kVoice, 5, RECORDER_MAPPER), ERR_UNKNOWN);
    EXPECT_EQ(notReady.Start(), ERR_UNKNOWN);

    // A start that cannot open the device or add a buffer leaves the
    // recorder not ready, and closed.
    const AutoAudioOp ops[] = {AutoAudioOp::InOpen, AutoAudioOp::InAdd};
    for (AutoAudioOp op : ops) {
        // A fresh recorder for each failure, since a failed start leaves m_bReady at 0. The
        // failure is set after Open so that it strikes in Start.
        CWaveRecorder r;
        ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
        AutoAudioFail(op);
        EXPECT_EQ(r.Start(), ERR_UNKNOWN);
        EXPECT_EQ(r.m_bReady, 0u);
        EXPECT_EQ(r.m_hWaveIn, nullptr);
    }
}

TEST_F(Recorder, AFailingResetStillClosesTheDevice)
{
    CWaveRecorder r;
    ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
    ASSERT_EQ(r.Start(), ERR_NOERR);
    AutoAudioFail(AutoAudioOp::InReset);
    // Stop reports success although the reset failed; what counts is that the handle is gone,
    // since Start refuses while a recording is on.
    EXPECT_EQ(r.Stop(), ERR_NOERR);
    EXPECT_EQ(r.m_hWaveIn, nullptr);
    EXPECT_EQ(r.IsRecording(), 0u);
    EXPECT_EQ(r.Start(), ERR_NOERR);  // and can record again
}

TEST_F(Recorder, AShortBufferWritesOnlyWhatWasRecorded)
{
    CWaveRecorder r;
    ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
    ASSERT_EQ(r.StartFile("C:\\short.wav"), 0u);
    ASSERT_EQ(r.Start(), ERR_NOERR);
    Bytes buf(2000, 0xEE);  // stale beyond the recorded part
    std::fill(buf.begin(), buf.begin() + 500, 0x42);
    // A finished buffer of 2000 bytes of which only 500 were recorded. The 0xEE behind them would
    // turn up in the file if the full length were written.
    PlatWaveHeader h{buf.data(), 2000, 500, 0, PLAT_WHDR_PREPARED | PLAT_WHDR_DONE};
    // The callback is called directly, as the driver would call it, with the recorder as its
    // instance value. The bytes are counted during this call, without a Process.
    WaveInProc(r.m_hWaveIn, PLAT_WIM_DATA, reinterpret_cast<uintptr_t>(&r), reinterpret_cast<uintptr_t>(&h), 0);
    EXPECT_EQ(r.m_dwBytesWritten, 500u);
    EXPECT_EQ(r.m_nQueued, 3u);
    r.Stop();
    ASSERT_EQ(r.CloseFile(), ERR_NOERR);
    const Bytes w = Get("short.wav");
    // 44 bytes of header and the 500 recorded ones; Stop added nothing more.
    ASSERT_EQ(w.size(), 544u);
    EXPECT_TRUE(std::all_of(w.begin() + 44, w.end(), [](u8 b) { return b == 0x42; }));
}

TEST_F(Recorder, InjectedSamplesFillWholeBuffers)
{
    Bytes voice(5000);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = static_cast<u8>(i * 3);
    // The samples are handed over before Start, and a single Process then delivers them in buffers
    // of 2000: two full ones, with 1000 bytes left over.
    AutoCaptureSamples(voice);
    CWaveRecorder r;
    ASSERT_EQ(r.Open(kVoice, 5, RECORDER_MAPPER), ERR_NOERR);
    ASSERT_EQ(r.StartFile("C:\\inj.wav"), 0u);
    ASSERT_EQ(r.Start(), ERR_NOERR);
    r.Process();
    EXPECT_EQ(r.m_dwBytesWritten, 4000u);  // the last 1000 wait in a buffer
    EXPECT_EQ(r.m_nQueued, 4u);
    // Stopping drops the part-filled buffer, so the file ends after 4000 bytes of sound and its
    // size is 4044.
    r.Stop();
    ASSERT_EQ(r.CloseFile(), ERR_NOERR);
    const Bytes w = Get("inj.wav");
    ASSERT_EQ(w.size(), 4044u);
    EXPECT_TRUE(std::equal(w.begin() + 44, w.end(), voice.begin()));
}

}  // namespace
