// Sound sources over WAV files: header rules, both buffer regimes, ADPCM
// streams, positions, suspension and files that end early.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sound/adpcm.h"
#include "sound/sound.h"
#include "sound/soundtest.h"
#include "support/corpus.h"
#include "support/vecfile.h"

namespace {

using namespace soundtest;
using testsupport::CVecFile;

constexpr SoundFormat kGame = MakeSoundFormat(22050, 16, 1);

// Plays a whole sound in the sound's own format, buffer by buffer as a
// mixer would (with the positions it keeps), and answers the bytes; a buffer
// that renders short ends the play.
Bytes Play(CSound& s, u32 bufferFrames, u32* pShort = nullptr)
{
    Converter copy(s.m_dwFormat, s.m_dwFormat, 4096, true);
    const u32 fb = BytesPerFrame(s.m_dwFormat);
    const u32 length = s.GetLength(s.m_dwFormat);
    Bytes out(static_cast<size_t>(length) * fb);
    u32 pos = 0;
    while (pos < length) {
        const u32 n = std::min(bufferFrames, length - pos);
        s.Fill();
        const u32 got = s.Mix(out.data() + static_cast<size_t>(pos) * fb, pos, n, &copy, SCM_OUT);
        pos += got;
        if (got < n) {
            out.resize(static_cast<size_t>(pos) * fb);
            break;
        }
    }
    if (pShort)
        *pShort = length - pos;
    return out;
}

std::unique_ptr<CFileSound> FromBytes(const Bytes& wav, u32 bufferSize, ERR* pErr = nullptr)
{
    auto* file = new CVecFile(wav);
    CFileSound* s = CreateWavSound(file, bufferSize, pErr);
    if (!s) {
        delete file;
        return nullptr;
    }
    s->Open(file, 1, s->m_dwDataStart, s->GetDataEnd(), s->m_dwFormat, bufferSize);
    return std::unique_ptr<CFileSound>(s);
}

// ---------------------------------------------------------------------------
// WAV files through the file layer

class WavFiles : public FileLayerTest {
protected:
    std::unique_ptr<CFileSound> Open(const char* fixture, u32 bufferSize, ERR* pErr)
    {
        Put(std::string("snd/") + fixture, Fixture(fixture));
        const std::string path = std::string("C:\\snd\\") + fixture;
        return std::unique_ptr<CFileSound>(OpenFileSound(path.c_str(), bufferSize, pErr));
    }
};

TEST_F(WavFiles, PlayTheSamplesTheirMakersWrote)
{
    struct Case {
        const char* file;
        SoundFormat fmt;
        const char* samples;
    } cases[] = {
        {"pcm16_sox.wav", kGame, "tone.raw"},
        {"pcm16_plain.wav", kGame, "tone.raw"},
        {"pcm16_list.wav", kGame, "tone.raw"},     // a LIST chunk before "data"
        {"odd_chunk.wav", kGame, "tone.raw"},      // a 5-byte chunk and its padding byte
        {"pcm8_stereo.wav", MakeSoundFormat(8000, 8, 2), "stereo8.raw"},
        {"adpcm.wav", kGame, "tone.ima.raw"},      // ffmpeg's decode of the same codes
    };
    for (const Case& c : cases) {
        for (u32 bufferSize : {32000u, 0u, 1000u}) {
            ERR err = ERR_UNKNOWN;
            auto s = Open(c.file, bufferSize, &err);
            ASSERT_TRUE(s) << c.file << ": " << ErrText(err);
            EXPECT_EQ(err, ERR_NOERR);
            EXPECT_EQ(s->m_dwFormat, c.fmt) << c.file;
            const Bytes want = Fixture(c.samples);
            EXPECT_EQ(s->GetLength(SF_NONE), want.size() / BytesPerFrame(c.fmt)) << c.file;
            EXPECT_EQ(Play(*s, 441), want) << c.file << " buffer " << bufferSize;
        }
    }
}

TEST_F(WavFiles, AdpcmReadDataOfAnySizeDecodesInPieces)
{
    // A read buffer of 64 bytes (its decode buffer 384) and reads far
    // larger, from code byte boundaries and from inside a code byte. A fresh
    // sound's decoder starts at the first code byte read, so the samples are
    // those codes decoded from the reset state, less the samples skipped.
    const Bytes codes = Fixture("tone.ima");
    struct Case {
        u32 offset, bytes, expect;
        ERR err;
    } cases[] = {
        {0, 8192, 8192, ERR_NOERR},
        {0, 16000, 16000, ERR_NOERR},
        {6, 8192, 8192, ERR_NOERR},
        {3, 97, 97, ERR_NOERR},
        {15000, 8192, 1000, ERR_EOF},  // the data ends first
    };
    for (const Case& c : cases) {
        ERR err = ERR_UNKNOWN;
        auto s = Open("adpcm.wav", 64, &err);
        ASSERT_TRUE(s) << ErrText(err);
        Bytes got(c.bytes + 16, 0xEE);
        u32 n = 0;
        EXPECT_EQ(s->ReadData(got.data(), s->m_dwHeaderSize + c.offset, c.bytes, &n), c.err) << c.offset;
        ASSERT_EQ(n, c.expect) << c.offset;
        EXPECT_EQ(got[c.bytes], 0xEE) << "nothing written past the bytes asked for";

        CAdpcmCodec ref;
        const u32 first = c.offset / 4;
        Bytes want(4 * (codes.size() - first));
        ref.DecodeBuffer(codes.data() + first, reinterpret_cast<i16*>(want.data()), static_cast<u32>(codes.size() - first));
        const u32 skip = c.offset % 4;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + n), Bytes(want.begin() + skip, want.begin() + skip + n)) << c.offset;
    }
}

TEST_F(WavFiles, RefusedHeaders)
{
    struct Case {
        const char* file;
        ERR err;
    } cases[] = {
        {"bad_48k.wav", ERR_UNKNOWN},
        {"bad_24bit.wav", ERR_UNKNOWN},
        {"bad_3ch.wav", ERR_UNKNOWN},
        {"bad_adpcm8.wav", ERR_UNKNOWN},
    };
    for (const Case& c : cases) {
        ERR err = ERR_NOERR;
        EXPECT_FALSE(Open(c.file, 0, &err)) << c.file;
        EXPECT_EQ(err, c.err) << c.file;
    }
    ERR err = ERR_NOERR;
    EXPECT_EQ(OpenFileSound("C:\\snd\\missing.wav", 0, &err), nullptr);
    EXPECT_EQ(err, FILENOTFOUND);
}

TEST(WavHeaders, FieldRules)
{
    const Bytes pcm = corpus::Random(400, 2);
    auto patched = [&](size_t at, u32 value, int bytes) {
        Bytes w = Wav(1, 1, 22050, 16, pcm);
        if (bytes == 2)
            WriteU16LE(&w[at], static_cast<u16>(value));
        else
            WriteU32LE(&w[at], value);
        return w;
    };
    Bytes notRiff = Wav(1, 1, 22050, 16, pcm);
    notRiff[0] = 'X';
    // A fmt chunk of 17 bytes is followed by its padding byte.
    Bytes oddFmt = patched(16, 17, 4);
    oddFmt.insert(oddFmt.begin() + 36, {0x00, 0x00});
    Bytes noData = Wav(1, 1, 22050, 16, {});
    noData.resize(36);
    struct Case {
        const char* what;
        Bytes wav;
        ERR err;  // ERR_NOERR: accepted
    } cases[] = {
        {"4000 Hz", patched(24, 4000, 4), ERR_NOERR},
        {"45000 Hz", patched(24, 45000, 4), ERR_NOERR},
        {"3999 Hz", patched(24, 3999, 4), ERR_UNKNOWN},
        {"45001 Hz", patched(24, 45001, 4), ERR_UNKNOWN},
        {"no channels", patched(22, 0, 2), ERR_UNKNOWN},
        {"12 bits", patched(34, 12, 2), ERR_UNKNOWN},
        {"other tag read as PCM", patched(20, 0x55, 2), ERR_NOERR},
        {"fmt of 15 bytes", patched(16, 15, 4), ERR_UNKNOWN},
        {"fmt of 17 bytes and a pad byte", oddFmt, ERR_NOERR},
        {"not RIFF", notRiff, ERR_UNKNOWN},
        {"no data chunk", noData, ERR_EOF},
        {"header cut short", Bytes(notRiff.begin(), notRiff.begin() + 20), ERR_EOF},
        // A fmt chunk whose size points back to itself must not loop.
        {"fmt size past 2 GiB", patched(16, 0xFFFFFFF8u, 4), ERR_UNKNOWN},
    };
    for (const Case& c : cases) {
        ERR err = ERR_NOERR;
        auto s = FromBytes(c.wav, 0, &err);
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(s != nullptr, c.err == ERR_NOERR) << c.what;
    }
    // A chunk before "data" whose size would step back is refused too.
    Bytes loop = Wav(1, 1, 22050, 16, pcm);
    const Bytes chunk = {'l', 'o', 'o', 'p', 0xF8, 0xFF, 0xFF, 0xFF};
    loop.insert(loop.begin() + 36, chunk.begin(), chunk.end());
    ERR err = ERR_NOERR;
    EXPECT_FALSE(FromBytes(loop, 0, &err));
    EXPECT_EQ(err, ERR_UNKNOWN);
}

// ---------------------------------------------------------------------------
// Buffer regimes

TEST(FileSound, BufferSizesAndRegimes)
{
    const Bytes tone = Fixture("tone.raw");  // 16000 bytes
    auto s = FromBytes(Wav(1, 1, 22050, 16, tone), 1000);
    ASSERT_TRUE(s);
    const u32 before = g_dwPtrMemUsed;
    const u32 old = s->m_dwRingSize;
    ASSERT_EQ(s->SetBufferSize(0), ERR_NOERR);  // an eighth of a second: 5512 bytes asked
    EXPECT_EQ(s->m_dwRingSize, 5536u);
    EXPECT_EQ(g_dwPtrMemUsed - before, 5536u - old);
    EXPECT_FALSE(s->IsResident());

    struct Case {
        u32 dataBytes, bufferSize, ringSize;
        bool resident;
    } cases[] = {
        {20000, 32000, 20032, true},  {40000, 32000, 32032, false}, {20000, 19990, 20000, true},
        {20000, 19900, 19904, false}, {100, 1, 32, false},          {0, 5000, 32, true},
    };
    for (const Case& c : cases) {
        auto t = FromBytes(Wav(1, 1, 22050, 16, Bytes(c.dataBytes, 0)), c.bufferSize);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->m_dwRingSize, c.ringSize) << c.dataBytes << "/" << c.bufferSize;
        EXPECT_EQ(t->IsResident(), c.resident) << c.dataBytes << "/" << c.bufferSize;
    }

    CFileSound closed;
    EXPECT_EQ(closed.SetBufferSize(100), ERR_UNKNOWN);
    EXPECT_EQ(closed.Open(nullptr, 0, 0, 10, kGame, 0), ERR_UNKNOWN);
    CVecFile f;
    EXPECT_EQ(closed.Open(&f, 0, 10, 9, kGame, 0), ERR_UNKNOWN);
}

TEST(FileSound, EveryRegimeAndReadStepPlaysTheSameSamples)
{
    const Bytes tone = Fixture("tone.raw");
    const Bytes codes = Fixture("tone.ima");
    const Bytes decoded = Fixture("tone.ima.raw");
    struct Case {
        u16 tag;
        u32 bufferSize, readStep, bufferFrames;
    } cases[] = {
        {1, 32000, 0xFFFFFFFF, 441}, {1, 1000, 0xFFFFFFFF, 441}, {1, 1000, 333, 441},  {1, 100, 7, 100},
        {1, 64, 0xFFFFFFFF, 1000},   {1, 4000, 1, 50},           {0x104, 32000, 0xFFFFFFFF, 441},
        {0x104, 1000, 0xFFFFFFFF, 441}, {0x104, 998, 333, 441},  {0x104, 100, 7, 100},
        {0x104, 64, 3, 37},          {0x104, 3000, 1, 441},
    };
    for (const Case& c : cases) {
        const bool adpcm = c.tag == 0x104;
        auto s = FromBytes(adpcm ? Wav(0x104, 1, 22050, 16, codes) : Wav(1, 1, 22050, 16, tone), c.bufferSize);
        ASSERT_TRUE(s);
        s->m_dwReadStep = c.readStep;
        const Bytes& want = adpcm ? decoded : tone;
        // Twice: a looping channel starts over at position 0.
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_EQ(Play(*s, c.bufferFrames), want)
                << "tag " << c.tag << " buffer " << c.bufferSize << " step " << c.readStep << " pass " << pass;
    }
}

TEST(FileSound, SeekMixPositionsAndLength)
{
    const Bytes tone = Fixture("tone.raw");
    for (u16 tag : {u16{1}, u16{0x104}}) {
        auto s = FromBytes(tag == 1 ? Wav(1, 1, 22050, 16, tone) : Wav(0x104, 1, 22050, 16, Fixture("tone.ima")),
                           1000);
        ASSERT_TRUE(s);
        const Bytes want = tag == 1 ? tone : Fixture("tone.ima.raw");
        Converter copy(kGame, kGame, 4096, true);
        i16 buf[300];
        EXPECT_EQ(s->Mix(buf, 0, 300, &copy, SCM_OUT), 300u);
        EXPECT_EQ(s->Mix(buf, 500, 10, &copy, SCM_OUT), 0u) << "streaming plays in order only";
        EXPECT_EQ(s->Mix(buf, 300, 300, &copy, SCM_OUT), 300u);
        EXPECT_EQ(std::memcmp(buf, want.data() + 600, 600), 0);
        // Seeking to the start begins the stream again, decoder included.
        s->Seek(kGame, 0);
        EXPECT_EQ(s->GetReadPos(), s->m_dwDataStart);
        EXPECT_EQ(s->Mix(buf, 0, 300, &copy, SCM_OUT), 300u);
        EXPECT_EQ(std::memcmp(buf, want.data(), 600), 0) << tag;
        EXPECT_EQ(s->GetLength(SF_NONE), 8000u);
        EXPECT_EQ(s->GetLength(MakeSoundFormat(11025, 8, 2)), 4000u);
    }
    // PCM seeks anywhere; positions count the caller's frames.
    auto s = FromBytes(Wav(1, 1, 22050, 16, tone), 1000);
    s->Seek(MakeSoundFormat(11025, 16, 1), 1001);
    EXPECT_EQ(s->GetReadPos(), s->m_dwDataStart + 2 * 2002);
    Converter copy(kGame, kGame, 4096, true);
    i16 buf[100];
    EXPECT_EQ(s->Mix(buf, 2002, 100, &copy, SCM_OUT), 100u);
    EXPECT_EQ(std::memcmp(buf, tone.data() + 4004, 200), 0);
    s->Seek(kGame, 999999);  // past the end: at the end
    EXPECT_EQ(s->GetReadPos(), s->GetDataEnd());
}

TEST(FileSound, AdpcmSeekInsideACodeByteDecodesOnFromThatByte)
{
    const Bytes codes = Fixture("tone.ima");
    // A small ring that wraps many times, and read limits that cut refills
    // anywhere: the samples are those of the codes from the seek's byte on,
    // decoded from a fresh state (a fresh sound's decoder), its first sample dropped.
    for (u32 readStep : {0xFFFFFFFFu, 6u, 1u}) {
        auto s = FromBytes(Wav(0x104, 1, 22050, 16, codes), 70);
        ASSERT_TRUE(s);
        ASSERT_FALSE(s->IsResident());
        s->m_dwReadStep = readStep;
        const u32 from = 1001;  // the low nibble of code byte 500
        s->Seek(kGame, from);
        CAdpcmCodec ref;
        std::vector<i16> want((codes.size() - 500) * 2);
        ref.DecodeBuffer(codes.data() + 500, want.data(), static_cast<u32>(codes.size() - 500));
        Converter copy(kGame, kGame, 4096, true);
        std::vector<i16> got(8000 - from);
        for (u32 pos = from; pos < 8000;) {
            const u32 n = std::min(45u, 8000 - pos);
            ASSERT_EQ(s->Mix(got.data() + (pos - from), pos, n, &copy, SCM_OUT), n) << pos;
            pos += n;
        }
        EXPECT_EQ(got, std::vector<i16>(want.begin() + 1, want.end())) << readStep;
    }
}

TEST(FileSound, WhileACallbackMixesOnlyWhatIsBufferedPlays)
{
    auto s = FromBytes(Wav(1, 1, 22050, 16, Fixture("tone.raw")), 1000);
    ASSERT_TRUE(s);
    Converter copy(kGame, kGame, 4096, true);
    std::vector<i16> out(600);
    g_bInIrq = 1;
    EXPECT_EQ(s->Mix(out.data(), 0, 600, &copy, SCM_OUT), 0u);
    g_bInIrq = 0;
    ASSERT_EQ(s->Fill(), ERR_NOERR);
    EXPECT_EQ(s->GetBuffered(), s->m_dwRingSize);
    g_bInIrq = 1;
    EXPECT_EQ(s->Mix(out.data(), 0, 600, &copy, SCM_OUT), s->m_dwRingSize / 2);
    g_bInIrq = 0;
}

TEST(FileSound, SuspendAndResume)
{
    const Bytes tone = Fixture("tone.raw");
    for (u32 bufferSize : {32000u, 1000u}) {
        auto s = FromBytes(Wav(1, 1, 22050, 16, tone), bufferSize);
        ASSERT_TRUE(s);
        Converter copy(kGame, kGame, 4096, true);
        std::vector<i16> out(8000);
        EXPECT_EQ(s->Mix(out.data(), 0, 3000, &copy, SCM_OUT), 3000u);
        EXPECT_EQ(s->Resume(), ERR_UNKNOWN);
        EXPECT_EQ(s->Suspend(), ERR_NOERR);
        EXPECT_EQ(s->Suspend(), ERR_UNKNOWN);
        EXPECT_EQ(s->IsSuspended(), 1u);
        EXPECT_EQ(s->Mix(out.data() + 3000, 3000, 100, &copy, SCM_OUT), 0u);
        EXPECT_EQ(s->Fill(), ERR_NOERR);
        EXPECT_EQ(s->Resume(), ERR_NOERR);
        EXPECT_EQ(s->IsSuspended(), 0u);
        // Play goes on where it stood, from the file again.
        EXPECT_EQ(s->Mix(out.data() + 3000, 3000, 5000, &copy, SCM_OUT), 5000u);
        EXPECT_EQ(std::memcmp(out.data(), tone.data(), tone.size()), 0) << bufferSize;
    }
}

// ---------------------------------------------------------------------------
// Files that end early or cannot be read

TEST_F(WavFiles, DataChunkPastTheFilesEndPlaysWhatThereIsAndEnds)
{
    ERR err = ERR_UNKNOWN;
    auto s = Open("long_data.wav", 1000, &err);
    ASSERT_TRUE(s) << ErrText(err);
    EXPECT_EQ(s->GetLength(SF_NONE), 8000u);
    u32 missing = 1;
    EXPECT_EQ(Play(*s, 441, &missing), Fixture("tone.raw"));
    EXPECT_EQ(missing, 0u);
}

TEST(FileSound, AFileThatShrinksAfterOpeningRendersShort)
{
    const Bytes tone = Fixture("tone.raw");
    for (u32 bufferSize : {32000u, 1000u}) {
        auto* file = new CVecFile(Wav(1, 1, 22050, 16, tone));
        std::unique_ptr<CFileSound> s(CreateWavSound(file, bufferSize, nullptr));
        ASSERT_TRUE(s);
        s->Open(file, 1, s->m_dwDataStart, s->GetDataEnd(), kGame, bufferSize);
        file->data.resize(44 + 6001);  // 3000 frames and a half
        u32 missing = 0;
        const Bytes got = Play(*s, 441, &missing);
        EXPECT_EQ(got, Bytes(tone.begin(), tone.begin() + 6000)) << bufferSize;
        EXPECT_EQ(missing, 5000u);
        EXPECT_EQ(s->Fill(), ERR_EOF);  // what the file no longer holds
    }
}

TEST(FileSound, AReadErrorIsReportedAndCountsNothing)
{
    auto* file = new CVecFile(Wav(1, 1, 22050, 16, Fixture("tone.raw")));
    std::unique_ptr<CFileSound> s(CreateWavSound(file, 1000, nullptr));
    ASSERT_TRUE(s);
    s->Open(file, 1, s->m_dwDataStart, s->GetDataEnd(), kGame, 1000);
    file->failReadsAfter = file->reads;
    EXPECT_EQ(s->Fill(), READFAIL);
    EXPECT_EQ(s->GetBuffered(), 0u);
    EXPECT_EQ(s->m_dwFillPos, s->m_dwDataStart);
    Converter copy(kGame, kGame, 4096, true);
    i16 buf[100];
    EXPECT_EQ(s->Mix(buf, 0, 100, &copy, SCM_OUT), 0u);
}

// ---------------------------------------------------------------------------
// Rendering through kernels

TEST(FileSound, UpsamplingEndsOnCopiesAndStartsOnTheSoundsOwnFrame)
{
    // 11025 Hz bytes into the game's format: two destination frames per byte.
    const Bytes bytes = {0x80, 0xC0, 0x40, 0xA0};
    auto s = FromBytes(Wav(1, 1, 11025, 8, bytes), 0);
    ASSERT_TRUE(s);
    Converter conv(kGame, MakeSoundFormat(11025, 8, 1));
    i16 out[9];
    std::fill(std::begin(out), std::end(out), 0x5555);
    EXPECT_EQ(s->Mix(out, 0, 7, &conv, SCM_OUT), 7u);
    // Frames 0-5 from bytes 0-2 (the third pair's mean from its own last
    // frame), frame 6 less than one byte: a copy of frame 5.
    EXPECT_EQ(std::vector<i16>(out, out + 8),
              (std::vector<i16>{0, 8192, 16384, 0, -16384, -16384, -16384, 0x5555}));
    // One frame at the destination's start: the sound's frame at that position.
    i32 sums[2] = {7, 7};
    EXPECT_EQ(s->Mix(sums, 6, 1, &conv, SCM_SET), 1u);
    EXPECT_EQ(sums[0], 8192);
    EXPECT_EQ(sums[1], 7);
    // Adding: the frames are counted and nothing is written.
    EXPECT_EQ(s->Mix(sums, 6, 1, &conv, SCM_ADD), 1u);
    EXPECT_EQ(sums[0], 8192);
}

TEST(FileSound, KernelsThroughAStreamingRingAgreeWithTheWholeData)
{
    // 44100 Hz stereo into the game's format: the kernel averages pairs of
    // left samples; the ring never splits a pair it is given whole.
    Bytes pcm = corpus::Random(4 * 3000, 17);
    auto s = FromBytes(Wav(1, 2, 44100, 16, pcm), 400);
    ASSERT_TRUE(s);
    Converter conv(kGame, MakeSoundFormat(44100, 16, 2));
    std::vector<i16> got(1500), want(1500);
    u32 pos = 0;
    while (pos < 1500) {
        const u32 n = std::min(128u, 1500 - pos);
        ASSERT_EQ(s->Mix(got.data() + pos, pos, n, &conv, SCM_OUT), n) << pos;
        pos += n;
    }
    conv.pfnKernel[SCM_OUT](want.data(), pcm.data(), conv.pVolTable, 1500, 3000);
    EXPECT_EQ(got, want);
}

TEST(FileSound, RefillLeavesItsCheckpointsInTheTrail)
{
    auto s = FromBytes(Wav(1, 1, 22050, 16, Bytes(4000, 0)), 1000);
    ASSERT_TRUE(s);
    g_dwMixerTrailCount = 0;
    EXPECT_EQ(s->Fill(), ERR_NOERR);
    EXPECT_EQ(std::vector<u32>(g_adwMixerTrail, g_adwMixerTrail + g_dwMixerTrailCount),
              (std::vector<u32>{273, 274, 287, 293, 298, 303, 307, 309, 316}));
    g_dwMixerTrailCount = 0;
}

}  // namespace
