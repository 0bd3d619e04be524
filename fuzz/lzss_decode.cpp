// LZSS streams come from compressed files and BMP pixel data. Input: a byte
// choosing the mode, a byte choosing the destination's room, then the stream.
// Any stream must decode without touching memory outside the destination;
// what decodes must survive a compress and decompress in the same mode, with
// and without a reference buffer.
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "srclib/files/lzssfunc.h"

using fuzz::Check;

namespace {

const u8 kModes[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const u8 mode = kModes[data[0] % 15];
    const u32 cap = 1u + data[1] * 97u;
    std::vector<u8> out(cap, 0);
    u32 len = cap;
    const ERR err = LzssDecompress(data + 2, static_cast<u32>(size - 2), out.data(), &len, mode);
    Check(len <= cap);
    if (err != ERR_NOERR || len == 0)
        return 0;
    out.resize(len);

    std::vector<u8> packed(len + len / 8 + 2);
    u32 plen = static_cast<u32>(packed.size());
    Check(LzssCompress(out.data(), len, packed.data(), &plen, mode, nullptr) == ERR_NOERR);
    std::vector<u8> back(len);
    u32 blen = len;
    Check(LzssDecompress(packed.data(), plen, back.data(), &blen, mode) == ERR_NOERR);
    Check(blen == len && back == out);

    // Against a reference that shares some of the data.
    std::vector<u8> ref(out.rbegin(), out.rend());
    std::memcpy(ref.data(), out.data(), len / 2);
    plen = static_cast<u32>(packed.size());
    Check(LzssCompress(out.data(), len, packed.data(), &plen, mode, ref.data()) == ERR_NOERR);
    blen = len;
    Check(LzssDecompress(packed.data(), plen, ref.data(), &blen, mode) == ERR_NOERR);
    Check(blen == len && ref == out);
    return 0;
}
