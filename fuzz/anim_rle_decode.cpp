// RLE frame data comes from outside. Input: u16 width, u8 height, u8
// transparent index (0xFF: none), then the data. Decoding any bytes into a
// frame of any size must read nothing past the data, write nothing outside
// the frame, and leave the frame untouched when it refuses; what it decodes
// encodes and decodes back to the same pixels.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "game/animstream.h"

using fuzz::Check;

namespace {

std::unique_ptr<CBitmap> Frame(i16 w, i16 h)
{
    auto b = std::make_unique<CBitmap>();
    if (b->Create(w, h, PF_8, nullptr) != ERR_NOERR)
        return nullptr;
    std::memset(b->LockBits(), 0x5A, b->m_dwSize);
    b->UnlockBits();
    return b;
}

std::vector<u8> Pixels(CBitmap* b)
{
    u8* p = b->TopRow(b->LockBits());
    std::vector<u8> out;
    for (i16 y = 0; y < b->GetHeight(); ++y)
        out.insert(out.end(), p + y * b->GetPitch(), p + y * b->GetPitch() + b->GetWidth());
    b->UnlockBits();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 0x40000)
        return 0;
    const i16 w = static_cast<i16>(1 + ReadU16LE(data) % 1024);
    const i16 h = static_cast<i16>(1 + data[2] % 64);
    const i32 transparent = data[3] == 0xFF ? ANIM_NO_TRANSPARENT : data[3];
    // The data in a block of its own size, so a read past it is caught.
    std::vector<u8> code(data + 4, data + size);
    auto frame = Frame(w, h);
    if (!frame)
        return 0;
    const std::vector<u8> before = Pixels(frame.get());
    const ERR e = RleDecodeFrame(frame.get(), code.data(), static_cast<u32>(code.size()), transparent);
    if (e) {
        Check(e == INVALIDFORMAT && Pixels(frame.get()) == before);
        return 0;
    }
    std::vector<u8> again(RleEncodeBound(static_cast<u32>(w), static_cast<u32>(h)));
    u32 n = 0;
    Check(RleEncodeFrame(frame.get(), again.data(), &n) == ERR_NOERR && n <= again.size());
    auto back = Frame(w, h);
    Check(RleDecodeFrame(back.get(), again.data(), n, ANIM_NO_TRANSPARENT) == ERR_NOERR);
    Check(Pixels(back.get()) == Pixels(frame.get()));
    return 0;
}
