// DCT pictures come from outside. Input: a whole DCT file. Whatever its
// header and codes say, the reader must refuse it or give a bitmap of the
// stated size, touching no memory outside its buffers; the block interface
// and the table-driven skip must stay inside the stream they are given
// (plus the 8 bytes of look-ahead the interface allows).
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "srclib/gfx/dct.h"

using fuzz::Check;

// A header word; a header cut short reads as zeros, as in the reader.
static u16 Word(const uint8_t* data, size_t size, size_t at)
{
    return static_cast<u16>((at < size ? data[at] : 0) | (at + 1 < size ? data[at + 1] : 0) << 8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pictures the fuzzer could make huge are kept small: the work grows
    // with the stated size, not with the input.
    const u16 width = Word(data, size, 4), height = Word(data, size, 6);
    if (static_cast<u32>(width) * height > 128 * 128)
        return 0;
    CMemFile* file = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    if (!file)
        return 0;
    static CDCTDecoder decoder(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS);
    decoder.SetDither(size > 10 ? static_cast<i16>(data[size - 1] - 128) : 0);
    for (i16 format : {PF_24, PF_555, PF_8}) {
        CBitmap* out = nullptr;
        ERR err = decoder.DCTRead(&out, file, format);
        std::unique_ptr<CBitmap> b(out);
        if (format == PF_8 || err == DCT_NOSIGNATURE)
            Check(!b);
        if (b) {
            Check(b->GetWidth() == width && b->GetHeight() == height);
            Check(b->GetFormat() == format);
            for (int y = 0; y < b->GetHeight(); ++y)
                for (int x = 0; x < b->GetWidth(); ++x)
                    (void)b->GetPixel(static_cast<i16>(x), static_cast<i16>(y));
        }
    }
    delete file;

    // The block form over the data after the signature, with every block cut
    // to a 12 x 10 bitmap at a place of the input's choosing. A block uses
    // at most 3 x (18 + 63 x 26 + 16) bits, so the slack covers the last one.
    if (size < 6)
        return 0;
    constexpr size_t kSlack = 1024;
    std::vector<u8> stream(data + 4, data + size);
    const size_t end = stream.size();
    stream.resize(end + kSlack, 0);
    CBitmap bmp;
    if (bmp.Create(12, 10, size % 2 ? PF_24 : PF_555, nullptr) != ERR_NOERR)
        return 0;
    const u8* p = stream.data();
    if (decoder.ReadHeader(&p) == ERR_NOERR && decoder.SetBitmap(&bmp, 0) == ERR_NOERR && bmp.LockBits()) {
        for (int n = 0; n < 64 && p < stream.data() + end; ++n) {
            const i16 x = static_cast<i16>(static_cast<int>(*p % 24) - 8), y = static_cast<i16>(*p / 24 % 20 - 8);
            Check(decoder.DecodeBlock(&p, TRect{x, y, static_cast<i16>(x + 9), static_cast<i16>(y + 7)}) ==
                  ERR_NOERR);
        }
        bmp.UnlockBits();
    }
    decoder.EndBitmap();
    p = stream.data() + 2;
    i16 bit = 0;
    for (int n = 0; n < 64 && p < stream.data() + end; ++n) {
        decoder.SkipBlock(&p, &bit);
        Check(bit >= 0 && bit < 8);
    }
    return 0;
}
