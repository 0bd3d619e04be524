/*
 * Converts source frames to the device's rate, channels and sample width with volume applied, and
 * reduces 32-bit sums to device samples. The template kernels cover a fixed set of rate pairs and
 * take volume from lookup tables; SelectKernels finds the add, set and output versions through one
 * shared index. The Generic functions serve other rates with a phase accumulator and multiplied
 * volumes. In add and set modes both families write values on the 16-bit scale, so their results
 * can share a buffer until MixToPcm16x2 or MixToPcm8x4 clamps it.
 */
#include "sound/kernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Add and set work on 32-bit sums; out stores finished device samples.
enum Mode { kAdd = 0, kSet = 1, kOut = 2 };

// Copying the bytes avoids any alignment demand on the source pointer.
inline i32 LoadS16(const u8* p)
{
    i16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// One kernel of the family, for one ratio case R, channel case C, source
// width, mode and (for output) destination width. Each destination side is
// rendered in its own pass: its table, its source samples, its slot.
//
// Values are computed in the working domain: 16-bit values for the add and
// set kernels and for 16-bit output, 8-bit values for 8-bit output.
template <int R, int C, bool Src16, int M, bool Dst16>
void Kernel(void* pDst, const void* pSrc, const void* pTable, u32 n, u32 s)
{
    // C is 0 for stereo to stereo, 1 for mono to mono, 2 for mono to stereo and 3 for stereo to
    // mono. R is 0 and 1 for a half and a quarter of the source rate, 2 for the same rate, 3 and 4
    // for double and fourfold.
    constexpr u32 srcCh = (C == 0 || C == 3) ? 2 : 1;
    constexpr u32 dstCh = (C == 0 || C == 2) ? 2 : 1;
    constexpr u32 srcFrame = srcCh * (Src16 ? 2 : 1);
    constexpr bool domain16 = M != kOut || Dst16;
    if (n == 0 || s == 0)
        return;
    const u8* src = static_cast<const u8*>(pSrc);

    for (u32 side = 0; side < dstCh; ++side) {
        // Stereo to stereo reads the side's own samples; every other case
        // the first (the only one, or the left one).
        const u8* in = src + (C == 0 ? side * (Src16 ? 2 : 1) : 0);
        // The left table comes first and the right one directly after it. Both pointers view the
        // same memory; look uses only the one that fits the source width.
        const i16* t16 = static_cast<const i16*>(pTable) + side * VOLTABLE16_ENTRIES;
        const u8* t8 = static_cast<const u8*>(pTable) + side * VOLTABLE8_ENTRIES;

        auto raw = [&](u32 j) -> i32 {
            if constexpr (Src16)
                return LoadS16(in + j * srcFrame);
            else
                return in[j * srcFrame];
        };
        auto look = [&](i32 x) -> i32 {
            i32 v;
            // The top 12 bits pick the entry. The cast keeps the index positive: -1 is 0xFFFF,
            // which reads entry 4095.
            if constexpr (Src16)
                v = t16[static_cast<u16>(x) >> 4];
            else
                v = t8[x];
            // Moves a sample centred on 128 to the 16-bit scale: 192 becomes 64 × 256 = 16384.
            if constexpr (domain16 && !Src16)
                v = (v - 128) * 256;
            // The reverse step: -32768 becomes 0 and 32767 becomes 255.
            if constexpr (!domain16 && Src16)
                v = (v >> 8) + 128;
            return v;
        };
        auto put = [&](u32 k, i32 v) {
            // Sums are not clamped here, since a later channel may bring them back into range.
            if constexpr (M == kAdd)
                static_cast<i32*>(pDst)[k * dstCh + side] += v;
            else if constexpr (M == kSet)
                static_cast<i32*>(pDst)[k * dstCh + side] = v;
            else if constexpr (Dst16)
                static_cast<i16*>(pDst)[k * dstCh + side] = static_cast<i16>(v);
            else
                static_cast<u8*>(pDst)[k * dstCh + side] = static_cast<u8>(v);
        };
        // Cannot wrap, because s == 0 has already returned.
        const u32 last = s - 1;

        if constexpr (R == 2) {
            const u32 full = std::min(n, s);
            for (u32 k = 0; k < full; ++k)
                put(k, look(raw(k)));
            // Holds the last source frame instead of reading past the source.
            for (u32 k = full; k < n; ++k)
                put(k, look(raw(last)));
        } else if constexpr (R == 0 || R == 1) {
            constexpr u32 step = R == 0 ? 2 : 4;
            constexpr u32 shift = R == 0 ? 1 : 2;
            // Counts the outputs whose whole group lies within the source. With s = 7 and step 2
            // that is 3; a fourth output then averages frame 6 with itself through the min below.
            const u32 full = std::min(n, s / step);
            for (u32 k = 0; k < full; ++k) {
                i32 sum = 0;
                for (u32 i = 0; i < step; ++i)
                    sum += raw(k * step + i);
                // The mean is taken before the lookup, so volume costs one table access per
                // output.
                put(k, look(sum >> shift));
            }
            for (u32 k = full; k < n; ++k) {
                i32 sum = 0;
                for (u32 i = 0; i < step; ++i)
                    sum += raw(std::min(k * step + i, last));
                put(k, look(sum >> shift));
            }
        } else if constexpr (R == 3) {
            // Frames 2j and 2j + 1 are v(j) and the mean of v(j) and v(j + 1).
            const u32 pairs = n / 2;
            i32 a = look(raw(0));
            for (u32 j = 0; j < pairs; ++j) {
                // Past the last source frame b repeats a, so the output levels off at the final
                // value.
                const i32 b = j + 1 <= last ? look(raw(j + 1)) : a;
                put(2 * j, a);
                // With a = 100 and b = 200 the pair is 100, 150; the 200 opens the next pair.
                put(2 * j + 1, (a + b) >> 1);
                a = b;
            }
            // An odd n leaves one frame that falls on a source frame: for n = 5, frame 4 is v(2).
            if (n & 1)
                put(n - 1, look(raw(std::min(n / 2, last))));
        } else {
            // Frames 4j .. 4j + 3 step from v(j) toward v(j + 1) in quarters.
            const u32 groups = n / 4;
            i32 a = look(raw(0));
            for (u32 j = 0; j < groups; ++j) {
                const i32 b = j + 1 <= last ? look(raw(j + 1)) : a;
                // Built from halvings only: a = 0 and b = 80 give 0, 20, 40, 60.
                const i32 m = (a + b) >> 1;
                put(4 * j, a);
                put(4 * j + 1, (a + m) >> 1);
                put(4 * j + 2, m);
                put(4 * j + 3, (m + b) >> 1);
                a = b;
            }
            // The last one to three frames hold v(n / 4) without interpolation.
            if (n % 4) {
                const i32 v = look(raw(std::min(n / 4, last)));
                for (u32 k = groups * 4; k < n; ++k)
                    put(k, v);
            }
        }
    }
}

// Undoes the index formula of SelectKernels, so the two must change together. Entry 58 gives r =
// 3, c = 2 and w = 2: double rate, mono to stereo, 8-bit to 16-bit.
template <int M, size_t I>
constexpr PFNSNDKERNEL Entry()
{
    constexpr int r = static_cast<int>(I / 16), c = static_cast<int>(I / 4 % 4), w = static_cast<int>(I % 4);
    constexpr bool src16 = w == 0 || w == 3;
    // The add and set kernels write sums of 16-bit values whatever the
    // destination width: one routine serves both width cases of a source width.
    constexpr bool dst16 = M != kOut || w == 0 || w == 2;
    return &Kernel<r, c, src16, M, dst16>;
}

// Expands to one Entry per index, in index order, which is what lets the three tables share an
// index.
template <int M, size_t... I>
constexpr std::array<PFNSNDKERNEL, KERNEL_COUNT> MakeTable(std::index_sequence<I...>)
{
    return {Entry<M, I>()...};
}

// The ratio case of a rate pair, or -1 when the pair has no kernels.
int RatioCase(u32 dstRate, u32 srcRate)
{
    // Equal rates qualify whatever they are; the rates below matter only when the two differ.
    if (dstRate == srcRate)
        return 2;
    switch (srcRate) {
    case 44100:
        return dstRate == 22050 ? 0 : dstRate == 11025 ? 1 : -1;
    case 22050:
        return dstRate == 11025 ? 0 : dstRate == 44100 ? 3 : -1;
    case 11025:
        return dstRate == 22050 ? 3 : dstRate == 44100 ? 4 : -1;
    default:
        return -1;
    }
}

}  // namespace

const std::array<PFNSNDKERNEL, KERNEL_COUNT> g_apfnMixAdd = MakeTable<kAdd>(std::make_index_sequence<KERNEL_COUNT>());
const std::array<PFNSNDKERNEL, KERNEL_COUNT> g_apfnMixSet = MakeTable<kSet>(std::make_index_sequence<KERNEL_COUNT>());
const std::array<PFNSNDKERNEL, KERNEL_COUNT> g_apfnMixOut = MakeTable<kOut>(std::make_index_sequence<KERNEL_COUNT>());

u32 SelectKernels(SoundFormat dst, SoundFormat src, PFNSNDKERNEL* ppfnAdd, PFNSNDKERNEL* ppfnSet,
                  PFNSNDKERNEL* ppfnOut)
{
    MixerStep(1009);
    *ppfnAdd = *ppfnSet = *ppfnOut = nullptr;
    const int ratio = RatioCase(SoundRate(dst), SoundRate(src));
    if (ratio < 0)
        return 0;
    static constexpr u32 kChannelCase[2][2] = {
        // [source stereo][destination stereo]
        {1, 2},
        {3, 0},
    };
    static constexpr u32 kWidthCase[2][2] = {
        // [source 16-bit][destination 16-bit]
        {1, 2},
        {3, 0},
    };
    // The stereo bit indexes the array directly, so SF_STEREO has to be 1; the 16-bit flag is
    // reduced to 0 or 1 first.
    const u32 c = kChannelCase[src & SF_STEREO][dst & SF_STEREO];
    const u32 w = kWidthCase[(src & SF_16BIT) != 0][(dst & SF_16BIT) != 0];
    // From 22050 Hz mono 8-bit to 44100 Hz stereo 16-bit the ratio is 3, c is 2 and w is 2, giving
    // 48 + 8 + 2 = 58.
    const u32 i = static_cast<u32>(ratio) * 16 + c * 4 + w;
    *ppfnAdd = g_apfnMixAdd[i];
    *ppfnSet = g_apfnMixSet[i];
    *ppfnOut = g_apfnMixOut[i];
    return 1;
}

// ---------------------------------------------------------------------------
// Generic converters

namespace {

// Runs the phase accumulator over the source and hands each destination
// frame's value(s) to emit(frame, left, right); a mono destination gets its
// value as left.
template <class Emit>
void GenericRun(const void* pSrc, u32 n, u32 s, const SoundConverter* pConv, Emit emit)
{
    const SoundFormat src = pConv->dwSrcFormat, dst = pConv->dwDstFormat;
    const i64 sr = SoundRate(src), dr = SoundRate(dst);
    if (n == 0 || s == 0 || sr == 0 || dr == 0)
        return;
    const u8* in = static_cast<const u8*>(pSrc);
    const bool src16 = src & SF_16BIT, srcStereo = src & SF_STEREO, dstStereo = dst & SF_STEREO;
    const u32 frameBytes = BytesPerFrame(src);
    const i32 volL = static_cast<i16>(pConv->wLeft), volR = static_cast<i16>(pConv->wRight);
    // 4096 is full volume, because the products below are shifted right by 12. Skipping the
    // multiplication then changes no sample.
    const bool unity = pConv->wLeft == 4096 && pConv->wRight == 4096;
    // A mono destination has one volume, the mean of the two sides.
    const i32 volMono = (volL + volR) >> 1;

    // Moving on one source frame adds dr and writing one output subtracts sr, so frames are
    // repeated or skipped without interpolation. From 22050 to 44100 Hz, a starts at 11025: source
    // frame 0 is written once and each later one twice. From 44100 to 22050 Hz it starts at -11025
    // and frames 1, 3, 5 are taken.
    i64 a = dr / 2 - sr / 2;
    u32 idx = 0;
    u32 k = 0;
    while (k < n) {
        while (a <= 0) {
            a += dr;
            ++idx;
        }
        // A phase that runs past the frames given repeats the last one.
        const u8* f = in + static_cast<size_t>(std::min(idx, s - 1)) * frameBytes;
        auto sample = [&](u32 ch) -> i32 {
            return src16 ? LoadS16(f + ch * 2) : (static_cast<i32>(f[ch]) - 128) * 256;
        };
        i32 l, r;
        if (dstStereo) {
            l = sample(0);
            r = srcStereo ? sample(1) : l;
            if (!unity) {
                // Both factors are 16-bit values, so the product fits 32 bits.
                l = (l * volL) >> 12;
                r = (r * volR) >> 12;
            }
        } else {
            // Only 16-bit stereo is averaged to mono; 8-bit stereo supplies its left sample.
            l = srcStereo && src16 ? (sample(0) + sample(1)) >> 1 : sample(0);
            if (!unity)
                l = (l * volMono) >> 12;
            r = l;
        }
        // The test of k is needed here too, because one source frame may be repeated beyond the
        // end of the request.
        while (a > 0 && k < n) {
            emit(k, l, r);
            a -= sr;
            ++k;
        }
    }
}

inline i32 Clamp16(i32 v) { return std::clamp(v, -32768, 32767); }

}  // namespace

// Adds to what pDst already holds and does not clamp, so the buffer must contain valid sums
// beforehand.
void GenericAdd(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv)
{
    MixerStep(1085);
    i32* out = static_cast<i32*>(pDst);
    if (pConv->dwDstFormat & SF_STEREO)
        GenericRun(pSrc, dwFrames, dwSrcFrames, pConv, [out](u32 k, i32 l, i32 r) {
            out[2 * k] += l;
            out[2 * k + 1] += r;
        });
    else
        GenericRun(pSrc, dwFrames, dwSrcFrames, pConv, [out](u32 k, i32 l, i32) { out[k] += l; });
}

void GenericSet(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv)
{
    MixerStep(1079);
    // Clearing first makes the addition a plain store, and leaves zeros when there are no source
    // frames to run over.
    std::memset(pDst, 0, static_cast<size_t>(dwFrames) * 4 * SoundChannels(pConv->dwDstFormat));
    GenericAdd(pDst, pSrc, dwFrames, dwSrcFrames, pConv);
}

void GenericOut(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv)
{
    MixerStep(1150);
    const SoundFormat dst = pConv->dwDstFormat;
    // With equal formats at full volume the frames can be copied as bytes, without the phase loop.
    if (pConv->dwSrcFormat == dst && pConv->wLeft == 4096 && pConv->wRight == 4096) {
        if (dwFrames == 0 || dwSrcFrames == 0)
            return;
        const u32 fb = BytesPerFrame(dst);
        const u32 copy = std::min(dwFrames, dwSrcFrames);
        std::memcpy(pDst, pSrc, static_cast<size_t>(copy) * fb);
        u8* out = static_cast<u8*>(pDst);
        // Repeats the last copied frame: 100 source frames for 104 wanted fill frames 100 to 103
        // with frame 99. The zero test above ensures that copy - 1 is valid.
        for (u32 k = copy; k < dwFrames; ++k)
            std::memcpy(out + static_cast<size_t>(k) * fb, out + static_cast<size_t>(copy - 1) * fb, fb);
        return;
    }
    const u32 ch = SoundChannels(dst);
    if (dst & SF_16BIT) {
        i16* out = static_cast<i16*>(pDst);
        GenericRun(pSrc, dwFrames, dwSrcFrames, pConv, [out, ch](u32 k, i32 l, i32 r) {
            // Volumes above 4096 can push a value out of 16-bit range, where a bare cast would
            // wrap it.
            out[k * ch] = static_cast<i16>(Clamp16(l));
            if (ch == 2)
                out[k * ch + 1] = static_cast<i16>(Clamp16(r));
        });
    } else {
        u8* out = static_cast<u8*>(pDst);
        GenericRun(pSrc, dwFrames, dwSrcFrames, pConv, [out, ch](u32 k, i32 l, i32 r) {
            // Shifts the signed range up before dropping the low byte: -32768 gives 0, 0 gives 128
            // and 32767 gives 255.
            out[k * ch] = static_cast<u8>((Clamp16(l) + 32768) >> 8);
            if (ch == 2)
                out[k * ch + 1] = static_cast<u8>((Clamp16(r) + 32768) >> 8);
        });
    }
}

// ---------------------------------------------------------------------------
// Volume tables and sums to device samples

void BuildVolumeTable16(i16* pTable, u16 wVolume)
{
    const i32 vol = wVolume;
    for (i32 i = 0; i < static_cast<i32>(VOLTABLE16_ENTRIES); ++i) {
        // Entries from 2048 up stand for negative samples, matching the 12-bit index used in
        // Kernel. At volume 4096 sample 0x1234 reads entry 0x123 and returns 0x1230, so the low
        // four bits are lost.
        const i32 x = i < 2048 ? i : i - 4096;
        // x × vol fits 32 bits: |x| ≤ 2048 and vol < 65536.
        pTable[i] = static_cast<i16>(std::clamp((x * vol) >> 8, -32768, 32767));
    }
}

void BuildVolumeTable8(u8* pTable, u16 wVolume)
{
    // Volume scales the distance from the centre 128: entry 192 at volume 2048 becomes 32 + 128 =
    // 160.
    const i32 vol = wVolume;
    for (i32 i = 0; i < static_cast<i32>(VOLTABLE8_ENTRIES); ++i)
        pTable[i] = static_cast<u8>(std::clamp(((i - 128) * vol >> 12) + 128, 0, 255));
}

void MixToPcm8x4(u8* pOut, const i32* pIn, u32 dwCount)
{
    // Clamps after scaling, so overlapping loud channels saturate: a sum of 40000 gives 156 + 128
    // = 284, stored as 255.
    auto one = [](i32 v) { return static_cast<u8>(std::clamp((v >> 8) + 128, 0, 255)); };
    u32 i = 0;
    // Takes four samples a turn; the loop after it handles the zero to three left over.
    for (; i + 4 <= dwCount; i += 4) {
        pOut[i] = one(pIn[i]);
        pOut[i + 1] = one(pIn[i + 1]);
        pOut[i + 2] = one(pIn[i + 2]);
        pOut[i + 3] = one(pIn[i + 3]);
    }
    for (; i < dwCount; ++i)
        pOut[i] = one(pIn[i]);
}

void MixToPcm16x2(i16* pOut, const i32* pIn, u32 dwCount)
{
    u32 i = 0;
    // Takes samples in pairs, and the test after the loop catches the single one left when dwCount
    // is odd. A sum of 40000 is stored as 32767.
    for (; i + 2 <= dwCount; i += 2) {
        pOut[i] = static_cast<i16>(Clamp16(pIn[i]));
        pOut[i + 1] = static_cast<i16>(Clamp16(pIn[i + 1]));
    }
    if (i < dwCount)
        pOut[i] = static_cast<i16>(Clamp16(pIn[i]));
}
