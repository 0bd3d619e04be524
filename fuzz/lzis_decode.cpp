// LZIS streams come from compressed files. Input: a byte choosing the level
// for the re-encoding, a byte choosing the destination's room, then the
// stream. Any stream must decode without touching memory outside the
// destination; what decodes must survive a compress and decompress.
#include <vector>

#include "fuzz/support.h"
#include "srclib/files/lzis.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const TLzisLevel& lv = g_LzisLevels[data[0] % 3];
    const u32 cap = 1u + data[1] * 97u;
    std::vector<u8> out(cap, 0);
    u32 len = cap;
    const ERR err = LzisDecompress(data + 2, static_cast<u32>(size - 2), out.data(), &len);
    Check(len <= cap);
    if (err != ERR_NOERR || len == 0)
        return 0;
    out.resize(len);

    // Far matches of three bytes can cost more than the literals would.
    std::vector<u8> packed(len * 2 + 400);
    u32 plen = static_cast<u32>(packed.size());
    Check(LzisCompress(out.data(), len, packed.data(), &plen, lv.btChainBits, lv.btGoodLength, lv.btLazyLimit) ==
          ERR_NOERR);
    std::vector<u8> back(len);
    u32 blen = len;
    Check(LzisDecompress(packed.data(), plen, back.data(), &blen) == ERR_NOERR);
    Check(blen == len && back == out);
    return 0;
}
