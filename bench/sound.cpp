// The sound system's inner loops against their peers in the same run:
// ADPCM decoding against ffmpeg's adpcm_ima_ssi decoder (libavcodec) on the
// same code stream, and the mixing kernels against SDL_MixAudioFormat on the
// same buffers (one channel added into a mix at a volume). A table of ratios
// follows the runs.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef HAVE_AVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

#include "sound/adpcm.h"
#include "sound/kernels.h"
#include "tests/support/corpus.h"

namespace {

// A second of the game's sound: 22050 16-bit samples of tones and noise,
// and its codes.
struct Stream {
    // 22050 * 8 = 176,400 samples, which take 352,800 bytes as 16-bit values.
    std::vector<i16> pcm;
    // Two 4-bit codes share a byte, so 176,400 samples become 88,200 bytes.
    std::vector<u8> codes;
    Stream()
    {
        corpus::Rng r(4);
        pcm.resize(22050 * 8);
        // The ramp runs from -8000 to 7996 and the noise adds at most 1000 either way, so a sample
        // stays within -9000 to 8996 and the cast to i16 loses nothing. At i = 1 the ramp gives 37
        // * 4 - 8000 = -7852.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<i16>(static_cast<i32>((i * 37) % 4000) * 4 - 8000 + static_cast<i32>(r.Next() % 2001) - 1000);
        codes.resize(pcm.size() / 2);
        CAdpcmCodec c;
        // The length passed is that of the PCM in bytes, not in samples or codes.
        c.EncodeBuffer(pcm.data(), codes.data(), static_cast<u32>(pcm.size() * 2), nullptr);
    }
};
const Stream& S()
{
    // Built on the first call and const from then on. The benchmarks fetch it before their timed
    // loops, so making and encoding the samples is not measured.
    static const Stream s;
    return s;
}

void Adpcm_Decode_Ours(benchmark::State& state)
{
    const Stream& s = S();
    std::vector<i16> out(s.codes.size() * 2);
    for (auto _ : state) {
        // A new codec for each pass, so that decoding starts from the same state every time and
        // nothing carries over from the end of the previous pass.
        CAdpcmCodec c;
        c.DecodeBuffer(s.codes.data(), out.data(), static_cast<u32>(s.codes.size()));
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the PCM bytes produced, 352,800 a pass, not the code bytes read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * out.size() * 2);
}
BENCHMARK(Adpcm_Decode_Ours);

void Adpcm_Encode_Ours(benchmark::State& state)
{
    const Stream& s = S();
    std::vector<u8> out(s.codes.size());
    for (auto _ : state) {
        CAdpcmCodec c;
        c.EncodeBuffer(s.pcm.data(), out.data(), static_cast<u32>(s.pcm.size() * 2), nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // The rate is in PCM bytes consumed, so it can be set beside the decoder's figure, which is in
    // PCM bytes too.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.pcm.size() * 2);
}
BENCHMARK(Adpcm_Encode_Ours);

#ifdef HAVE_AVCODEC
void Adpcm_Decode_Ffmpeg(benchmark::State& state)
{
    const Stream& s = S();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_SSI);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 22050;
    av_channel_layout_default(&ctx->ch_layout, 1);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (!codec || !ctx || avcodec_open2(ctx, codec, nullptr) < 0 || !pkt || !frame) {
        state.SkipWithError("ffmpeg's adpcm_ima_ssi decoder cannot be opened");
        return;
    }
    // One packet holding the whole stream, as our decoder gets it; the same
    // samples come out (checked once).
    bool checked = false;
    for (auto _ : state) {
        // The packet gets a new buffer each pass because the unref at the end of the loop releases
        // it. The allocation and the copy of 88,200 bytes are therefore part of the time measured
        // for ffmpeg.
        av_new_packet(pkt, static_cast<int>(s.codes.size()));
        std::memcpy(pkt->data, s.codes.data(), s.codes.size());
        // Clears the decoder's predictor and step from the previous pass; without it the second
        // pass would start from the last state and give other samples.
        avcodec_flush_buffers(ctx);
        if (avcodec_send_packet(ctx, pkt) < 0 || avcodec_receive_frame(ctx, frame) < 0) {
            state.SkipWithError("ffmpeg did not decode the stream");
            break;
        }
        if (!checked) {
            std::vector<i16> ours(s.codes.size() * 2);
            CAdpcmCodec c;
            c.DecodeBuffer(s.codes.data(), ours.data(), static_cast<u32>(s.codes.size()));
            // The sample count is compared first, so memcmp runs only when the frame holds as many
            // samples as our output.
            if (frame->nb_samples != static_cast<int>(ours.size()) ||
                std::memcmp(frame->data[0], ours.data(), ours.size() * 2) != 0) {
                state.SkipWithError("ffmpeg decoded other samples");
                break;
            }
            // The comparison falls inside the timed loop, so it is done on the first pass only.
            checked = true;
        }
        benchmark::DoNotOptimize(frame->data[0]);
        av_frame_unref(frame);
        av_packet_unref(pkt);
    }
    // Each code byte gives two samples of two bytes, hence the 4: 88,200 * 4 = 352,800, the same
    // figure as for our decoder.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.codes.size() * 4);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}
BENCHMARK(Adpcm_Decode_Ffmpeg);
#endif

// ---------------------------------------------------------------------------
// One channel added into a 200 ms mix buffer at 22050 Hz.

constexpr u32 kFrames = 4410;

// Buffers sized for the largest case, 16-bit stereo: 4410 frames * 4 bytes = 17,640 bytes. The
// mono cases use only the front part of the same buffers.
struct MixSet {
    std::vector<u8> src16, src8;
    std::vector<i16> table16;
    std::vector<u8> table8;
    std::vector<i32> sums;
    std::vector<u8> out;
    MixSet() : src16(corpus::Random(kFrames * 4, 7)), src8(corpus::Random(kFrames * 2, 8)),
               table16(2 * VOLTABLE16_ENTRIES), table8(2 * VOLTABLE8_ENTRIES), sums(kFrames * 2), out(kFrames * 4)
    {
        // Two tables lie back to back for each sample width, both built with the same value, so
        // either half gives the same volume.
        BuildVolumeTable16(table16.data(), 3000);
        BuildVolumeTable16(table16.data() + VOLTABLE16_ENTRIES, 3000);
        BuildVolumeTable8(table8.data(), 3000);
        BuildVolumeTable8(table8.data() + VOLTABLE8_ENTRIES, 3000);
    }
};
MixSet& M()
{
    // Shared and writable: nothing clears the sums or the output between passes or benchmarks, so
    // each run starts from what the one before it left.
    static MixSet m;
    return m;
}

// Kernel table index: ratio × 16 + channel case × 4 + width case.
template <u32 Index, bool Src16, u32 Channels>
void Mix_Kernel(benchmark::State& state)
{
    MixSet& m = M();
    // Ratio 3 reads half as many source frames as it writes: index 54 / 16 = 3 gives 2205 frames
    // for 4410, while index 36 / 16 = 2 reads all 4410.
    const u32 srcFrames = Index / 16 == 3 ? kFrames / 2 : kFrames;
    for (auto _ : state) {
        // The source and table go in as untyped pointers, so the compiler cannot tell whether
        // Src16 fits the kernel that Index picks; the two must be kept in step by hand.
        g_apfnMixAdd[Index](m.sums.data(), Src16 ? m.src16.data() : m.src8.data(),
                            Src16 ? static_cast<const void*>(m.table16.data()) : m.table8.data(), kFrames,
                            srcFrames);
        benchmark::DoNotOptimize(m.sums.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames * Channels);
}
// The four indices come to 36, 32, 37 and 54.
BENCHMARK_TEMPLATE(Mix_Kernel, 2 * 16 + 1 * 4 + 0, true, 1)->Name("Mix_Add16Mono_Ours");
BENCHMARK_TEMPLATE(Mix_Kernel, 2 * 16 + 0 * 4 + 0, true, 2)->Name("Mix_Add16Stereo_Ours");
BENCHMARK_TEMPLATE(Mix_Kernel, 2 * 16 + 1 * 4 + 1, false, 1)->Name("Mix_Add8Mono_Ours");
BENCHMARK_TEMPLATE(Mix_Kernel, 3 * 16 + 1 * 4 + 2, false, 1)->Name("Mix_Add8Mono11k_Ours");

template <SDL_AudioFormat Format, u32 Channels>
void Mix_Sdl(benchmark::State& state)
{
    MixSet& m = M();
    const bool wide = Format == AUDIO_S16LSB;
    // SDL takes a length in bytes: 16-bit stereo is 4410 * 2 * 2 = 17,640, 8-bit mono 4410.
    const u32 bytes = kFrames * Channels * (wide ? 2 : 1);
    for (auto _ : state) {
        // The volume is on SDL's scale of 0 to 128. SDL adds into the output and clips at the
        // format's limits, whereas our kernels add into 32-bit sums and leave the conversion to
        // MixToPcm16x2.
        SDL_MixAudioFormat(m.out.data(), wide ? m.src16.data() : m.src8.data(), Format, bytes, 47);
        benchmark::DoNotOptimize(m.out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames * Channels);
}
BENCHMARK_TEMPLATE(Mix_Sdl, AUDIO_S16LSB, 1)->Name("Mix_Add16Mono_SDL");
BENCHMARK_TEMPLATE(Mix_Sdl, AUDIO_S16LSB, 2)->Name("Mix_Add16Stereo_SDL");
BENCHMARK_TEMPLATE(Mix_Sdl, AUDIO_U8, 1)->Name("Mix_Add8Mono_SDL");

// The sums of a buffer to device samples.
void Mix_ToPcm16_Ours(benchmark::State& state)
{
    MixSet& m = M();
    for (auto _ : state) {
        // Converts whatever the mix kernels left in the sums, or zeros when none of them ran
        // before it.
        MixToPcm16x2(reinterpret_cast<i16*>(m.out.data()), m.sums.data(), kFrames);
        benchmark::DoNotOptimize(m.out.data());
    }
    // Items here are frames, not frames times channels as in the mixing benchmarks.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(Mix_ToPcm16_Ours);

}  // namespace

int main(int argc, char** argv)
{
#ifndef HAVE_AVCODEC
    std::printf("libavcodec was not found at build time: the ffmpeg decoder is left out\n");
#endif
    // The first two strings of each row are benchmark names, so renaming a benchmark means
    // changing its row too. The ADPCM row stays in the list even when the ffmpeg benchmark is not
    // built.
    return RunWithRatios(argc, argv,
                         {
                             {"Adpcm_Decode_Ours", "Adpcm_Decode_Ffmpeg", "ADPCM decode / ffmpeg adpcm_ima_ssi"},
                             {"Mix_Add16Mono_Ours", "Mix_Add16Mono_SDL", "16-bit mono add / SDL_MixAudioFormat"},
                             {"Mix_Add16Stereo_Ours", "Mix_Add16Stereo_SDL",
                              "16-bit stereo add / SDL_MixAudioFormat"},
                             {"Mix_Add8Mono_Ours", "Mix_Add8Mono_SDL", "8-bit mono add / SDL_MixAudioFormat"},
                             {"Mix_Add8Mono11k_Ours", "Mix_Add8Mono_SDL",
                              "8-bit 11025 Hz into 22050 Hz add / SDL_MixAudioFormat at equal rates"},
                         });
}
