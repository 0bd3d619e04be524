// ADPCM codes come from sound files on the CD. Input: one byte choosing a
// split and a block size, then codes of any length. Decoding gives two
// samples per byte whatever the blocks and calls, keeps the predictor and
// step index in range, and coding those samples again does not depend on
// how the calls cut them either.
#include <vector>

#include "fuzz/support.h"
#include "sound/adpcm.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x40000)
        return 0;
    const u8 choice = data[0];
    const u8* codes = data + 1;
    const u32 n = static_cast<u32>(size - 1);

    CAdpcmCodec whole;
    std::vector<i16> samples(2 * static_cast<size_t>(n) + 1, 0x5A5A);
    Check(whole.DecodeBuffer(codes, samples.data(), n) == ERR_NOERR);
    Check(samples[2 * n] == 0x5A5A);
    Check(whole.m_lDecIndex >= 0 && whole.m_lDecIndex <= 88);
    Check(whole.m_lDecPredictor >= -32768 && whole.m_lDecPredictor <= 32767);
    Check(whole.GetBlockSize() == 1024);

    CAdpcmCodec split;
    Check(split.SetBlockSize(2u * (choice % 16 + 1)) == ERR_NOERR);
    const u32 at = static_cast<u32>(static_cast<u64>(n) * choice / 255);
    std::vector<i16> parts(2 * static_cast<size_t>(n));
    split.DecodeBuffer(codes, parts.data(), at);
    split.DecodeBuffer(codes + at, parts.data() + 2 * at, n - at);
    Check(parts == std::vector<i16>(samples.begin(), samples.end() - 1));
    Check(split.m_lDecPredictor == whole.m_lDecPredictor && split.m_lDecIndex == whole.m_lDecIndex);

    // Whole sample pairs (4 bytes) coded in one call or two.
    CAdpcmCodec enc1, enc2;
    std::vector<u8> a(n + 1, 0xEE), b(n + 1, 0xEE);
    u32 na = 0, nb1 = 0, nb2 = 0;
    enc1.EncodeBuffer(samples.data(), a.data(), 4 * n, &na);
    const u32 cut = at * 4;
    enc2.EncodeBuffer(samples.data(), b.data(), cut, &nb1);
    enc2.EncodeBuffer(samples.data() + 2 * at, b.data() + nb1, 4 * n - cut, &nb2);
    Check(na == n && nb1 + nb2 == n);
    Check(a == b && a[n] == 0xEE);
    return 0;
}
