// The ADPCM codec against ffmpeg's adpcm_ima_ssi codec (the same code
// stream), the codec's settings, and the WAV converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/adpcm.h"
#include "sound/soundtest.h"
#include "support/corpus.h"

namespace {

using namespace soundtest;

// Each code byte holds two samples, so the output is twice as long as the input. The codec comes
// in by reference and keeps its predictor and step index, so a second call with it continues the
// stream.
std::vector<i16> Decode(CAdpcmCodec& c, const Bytes& codes)
{
    std::vector<i16> out(codes.size() * 2);
    EXPECT_EQ(c.DecodeBuffer(codes.data(), out.data(), static_cast<u32>(codes.size())), ERR_NOERR);
    return out;
}

TEST(Adpcm, DecodesFfmpegsCodesAsFfmpegDoes)
{
    for (const char* name : {"tone.ima", "noise.ima"}) {
        // A fresh codec for each stream, since decoding must start from the reset predictor and
        // index.
        CAdpcmCodec c;
        const std::vector<i16> got = Decode(c, Fixture(name));
        const std::vector<i16> want = Samples(Fixture(std::string(name) + ".raw"));
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << name << " sample " << i;
    }
}

TEST(Adpcm, EncodesTheCodesFfmpegWrites)
{
    const std::vector<i16> pcm = Samples(Fixture("tone.raw"));
    const Bytes want = Fixture("tone.ima");
    CAdpcmCodec c;
    // Four PCM bytes (two samples) make one code byte. EncodeBuffer takes its input length in
    // bytes, hence size() * 2 below, and reports the code bytes written through n.
    Bytes got(pcm.size() / 2);
    u32 n = 0;
    ASSERT_EQ(c.EncodeBuffer(pcm.data(), got.data(), static_cast<u32>(pcm.size() * 2), &n), ERR_NOERR);
    EXPECT_EQ(n, want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "code byte " << i;
}

TEST(Adpcm, OneByteFromTheResetState)
{
    CAdpcmCodec c;
    // The high nibble comes first. Code 7 at index 0 (step 7) adds 0 + 7 + 3 + 1 = 11 and raises
    // the index by 8; code 0 at index 8 (step 16) adds 16 / 8 = 2, giving 13, and lowers the index
    // to 7.
    const u8 code = 0x70;
    i16 s[2];
    c.DecodeBuffer(&code, s, 1);
    EXPECT_EQ(s[0], 11);
    EXPECT_EQ(s[1], 13);
    EXPECT_EQ(c.m_lDecPredictor, 13);
    EXPECT_EQ(c.m_lDecIndex, 7);
}

TEST(Adpcm, SettingsAndBlocks)
{
    CAdpcmCodec c;
    EXPECT_EQ(c.GetBlockSize(), 1024u);
    EXPECT_EQ(c.GetBlockBytes(), 512u);
    EXPECT_EQ(c.GetSampleFormat(), 1u);
    EXPECT_EQ(c.GetFormat2(), 1u);
    // A refused setting returns its error and leaves the old value in place, which the getter
    // calls after it confirm.
    EXPECT_EQ(c.SetBlockSize(1023), BADSIZE);
    EXPECT_EQ(c.GetBlockSize(), 1024u);
    EXPECT_EQ(c.SetSampleFormat(3), ADPCM_BADFORMAT);
    EXPECT_EQ(c.SetFormat2(7), ADPCM_BADFORMAT);
    EXPECT_EQ(c.GetSampleFormat(), 1u);
    // Zero is accepted and means no change: the block size stays 1024.
    EXPECT_EQ(c.SetBlockSize(0), ERR_NOERR);
    EXPECT_EQ(c.GetBlockSize(), 1024u);
    EXPECT_EQ(c.SetFormat2(2), ERR_NOERR);
    EXPECT_EQ(c.GetFormat2(), 2u);

    // 1000 bytes: a block of 512 bytes (1024 samples), then one of 488 (976).
    const Bytes codes = corpus::Random(1000, 21);
    const std::vector<i16> whole = Decode(c, codes);
    // The buffer ended in a short block, yet the caller's block size is back afterwards.
    EXPECT_EQ(c.GetBlockSize(), 1024u);
    CAdpcmCodec byBlock;
    std::vector<i16> blocks(2000);
    byBlock.Decode(codes.data(), blocks.data());
    // Decode handles one block of the current size, so the second call needs 976 samples (488
    // bytes) set first. Changing the size must not reset the predictor, or the second block would
    // differ from the whole run.
    ASSERT_EQ(byBlock.SetBlockSize(976), ERR_NOERR);
    byBlock.Decode(codes.data() + 512, blocks.data() + 1024);
    EXPECT_EQ(blocks, whole);

    // The abstract codec accepts only zeros and codes nothing.
    struct Abstract : CSoundCodec {};
    Abstract a;
    EXPECT_EQ(a.SetBlockSize(0), ERR_NOERR);
    EXPECT_EQ(a.SetBlockSize(2), BADSIZE);
    EXPECT_EQ(a.SetSampleFormat(1), ADPCM_BADFORMAT);
    EXPECT_EQ(a.GetBlockSize(), 0u);
    i16 s[2];
    u8 b = 0;
    EXPECT_EQ(a.Decode(&b, s), ERR_UNKNOWN);
    EXPECT_EQ(a.Encode(s, &b, nullptr), ERR_UNKNOWN);
}

TEST(Adpcm, ShortLastBlocksKeepTheCallersBlockSize)
{
    const std::vector<i16> pcm = Samples(Fixture("tone.raw"));
    const Bytes codes = Fixture("tone.ima");
    // Whole blocks of the caller's size and a short rest, in both directions;
    // the rest codes as the same stream would in one piece.
    for (u32 size : {512u, 2u, 1024u, 4000u}) {
        // With 512 samples (256 bytes) a block, 700 bytes make two whole blocks and a rest of 188.
        // Three bytes are less than one block for all sizes but 2, where each byte is a block of
        // its own.
        for (u32 bytes : {3u, 700u, 2001u}) {
            CAdpcmCodec c;
            ASSERT_EQ(c.SetBlockSize(size), ERR_NOERR);
            std::vector<i16> got(2 * bytes);
            c.DecodeBuffer(codes.data(), got.data(), bytes);
            EXPECT_EQ(c.GetBlockSize(), size) << "decode " << bytes;
            CAdpcmCodec one;
            // The fixtures must hold at least 2001 code bytes and 4002 samples, as these ranges
            // are taken without a check.
            EXPECT_EQ(got, Decode(one, Bytes(codes.begin(), codes.begin() + bytes))) << size << " " << bytes;

            Bytes out(bytes);
            u32 n = 0;
            c.EncodeBuffer(pcm.data(), out.data(), 4 * bytes, &n);
            EXPECT_EQ(c.GetBlockSize(), size) << "encode " << bytes;
            EXPECT_EQ(n, bytes);
            EXPECT_EQ(out, Bytes(codes.begin(), codes.begin() + bytes)) << size << " " << bytes;
        }
    }
}

TEST(Adpcm, SplitAtAnyByteDecodesAlike)
{
    const Bytes codes = Fixture("noise.ima");
    CAdpcmCodec one;
    const std::vector<i16> whole = Decode(one, codes);
    // The step of 37 is odd, so splits fall on odd and even bytes alike. Split 0 also makes the
    // first call an empty one, which must leave the state alone.
    for (u32 split = 0; split <= codes.size(); split += 37) {
        CAdpcmCodec c;
        std::vector<i16> got(codes.size() * 2);
        c.DecodeBuffer(codes.data(), got.data(), split);
        c.DecodeBuffer(codes.data() + split, got.data() + 2 * split, static_cast<u32>(codes.size() - split));
        ASSERT_EQ(got, whole) << "split at " << split;
    }
}

TEST(Adpcm, OffsetBinarySamplesAndOddEnds)
{
    const std::vector<i16> pcm = Samples(Fixture("tone.raw"));
    std::vector<i16> offset(pcm.size());
    // Flipping the top bit turns signed samples into offset binary: -32768 becomes 0 and 0 becomes
    // 0x8000.
    for (size_t i = 0; i < pcm.size(); ++i)
        offset[i] = static_cast<i16>(static_cast<u16>(pcm[i]) ^ 0x8000);
    CAdpcmCodec s, u;
    ASSERT_EQ(u.SetSampleFormat(2), ERR_NOERR);
    Bytes a(pcm.size() / 2), b(pcm.size() / 2);
    // 2000 bytes are 1000 samples, or 500 code bytes; the rest of both outputs stays zero, so
    // comparing the whole vectors is fair. The count pointer may be null.
    s.EncodeBuffer(pcm.data(), a.data(), 2000, nullptr);
    u.EncodeBuffer(offset.data(), b.data(), 2000, nullptr);
    EXPECT_EQ(a, b);
    std::vector<i16> back(1000);
    u.DecodeBuffer(b.data(), back.data(), 500);
    CAdpcmCodec plain;
    const std::vector<i16> signedBack = Decode(plain, Bytes(a.begin(), a.begin() + 500));
    // The codes do not depend on the sample form: it is undone on encoding and applied again on
    // decoding, so only the top bit of each sample differs.
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(static_cast<u16>(back[i]), static_cast<u16>(signedBack[i]) ^ 0x8000) << i;

    // Seven samples (14 bytes, and a stray byte): three code bytes, the odd
    // sample left out, nothing written past them.
    CAdpcmCodec c;
    Bytes out(5, 0xEE);
    u32 n = 0;
    c.EncodeBuffer(pcm.data(), out.data(), 15, &n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(c.GetBlockSize(), 1024u);
}

// ---------------------------------------------------------------------------
// WAV conversion through the file layer, on the test's own drive.

using AdpcmFiles = FileLayerTest;

TEST_F(AdpcmFiles, EncodeFileWritesTheProgramsAdpcmWav)
{
    Put("snd/tone.wav", Fixture("pcm16_plain.wav"));
    // The output must not depend on how the input is cut up. 1002 and 3 are not multiples of the
    // four PCM bytes behind one code byte, so groups straddle the chunks.
    for (u32 chunk : {0x10000u, 4096u, 1002u, 3u}) {
        CAdpcmWaveConverter conv(chunk);
        ASSERT_EQ(conv.EncodeFile("C:\\snd\\tone.wav", "C:\\snd\\tone.adp"), ERR_NOERR) << chunk;
        EXPECT_EQ(Get("snd/tone.adp"), Fixture("adpcm.wav")) << "chunk " << chunk;
    }
}

TEST_F(AdpcmFiles, DecodeFileWritesFfmpegsSamples)
{
    Put("snd/a.wav", Fixture("adpcm.wav"));
    CAdpcmWaveConverter conv(1000);
    ASSERT_EQ(conv.DecodeFile("C:\\snd\\a.wav", "C:\\snd\\a_pcm.wav"), ERR_NOERR);
    const Bytes got = Get("snd/a_pcm.wav");
    const Bytes samples = Fixture("tone.ima.raw");
    // The size is asserted before the comparison below, which would otherwise read past a short
    // result.
    ASSERT_EQ(got.size(), 44 + samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), got.begin() + 44));
    // The header of the PCM the codes stand for: tag 1, the fields as read.
    const Bytes plain = Fixture("pcm16_plain.wav");
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 44, got.begin()));
}

TEST_F(AdpcmFiles, RefusalsAndErrors)
{
    Put("snd/b8.wav", Fixture("pcm8_stereo.wav"));
    // These 16 bytes stop right after a chunk tag, before any chunk size, so the reader runs out
    // of data.
    Put("snd/junk.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', '!'});
    CAdpcmWaveConverter conv;
    EXPECT_EQ(conv.EncodeFile("C:\\snd\\b8.wav", "C:\\snd\\x.adp"), WAVE);
    EXPECT_EQ(conv.EncodeFile("C:\\snd\\junk.wav", "C:\\snd\\x.adp"), ERR_EOF);
    EXPECT_EQ(conv.EncodeFile("C:\\snd\\none.wav", "C:\\snd\\x.adp"), FILENOTFOUND);
    // The same file that EncodeFile refuses with WAVE gives the path error here, because the
    // target folder does not exist.
    EXPECT_EQ(conv.DecodeFile("C:\\snd\\b8.wav", "C:\\nofolder\\x.wav"), PATHNOTFOUND);
}

}  // namespace
