// Bitmap blocks come from the clipboard, where any program may have put
// them. Input: one block. Whatever its header says, the reader must refuse
// it or give a bitmap of the announced size, reading nothing outside the
// block; what it gives must write back into a block that reads again.
#include <vector>

#include "fuzz/support.h"
#include "srclib/win/clipboard.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the input's size, so that a read past it is seen.
    std::vector<u8> block(data, data + size);
    CPalette grey;
    grey.SetSize(16);
    for (u32 i = 0; i < 16; ++i) {
        const TColorRec c{u8(i * 16), u8(i * 16), u8(i * 16), 0};
        grey.SetEntry(i, &c);
    }
    for (i16 format : {PF_8, PF_555, PF_24, PF_32, PF_565}) {
        CBitmap b;
        if (DIBToBitmap(block.data(), block.size(), &b, format, &grey) != ERR_NOERR)
            continue;
        Check(b.GetFormat() == format);
        Check(b.GetWidth() == static_cast<i16>(ReadI32LE(block.data() + 4)));
        if (!b.HasBits() || (format == PF_8 && !b.GetPalette()))
            continue;
        std::vector<u8> again;
        Check(BitmapToDIB(&b, &again) == ERR_NOERR);
        CBitmap back;
        Check(DIBToBitmap(again.data(), again.size(), &back, format == PF_565 ? i16(PF_555) : format, nullptr) ==
              ERR_NOERR);
        Check(back.GetWidth() == b.GetWidth() && back.GetHeight() == b.GetHeight());
    }
    return 0;
}
