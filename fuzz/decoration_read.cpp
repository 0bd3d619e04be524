// Decoration files come from where the scripts save them, so they may hold
// anything. Input: the bytes of a block, read into a decoration that holds
// two placed items. A refused block leaves both items as they were; a read
// one replaces them with still items of the pictures it names that exist
// (a.bmp and b.bmp beside it, under any spelling of their path), which
// written and read again stay the same.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/decofixture.h"

using fuzz::Item;
using fuzz::Items;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::DecoFixture fx("mbfuzz-deco");
    if (size > 0x10000)
        return 0;
    CDecoration& d = *fx.deco;
    const std::vector<Item> before = fx.Reset();

    std::unique_ptr<CMemFile> in(fuzz::MemFileOf(data, size, static_cast<u32>(size)));
    fuzz::Check(in != nullptr);
    if (d.ReadItems(in.get()) != ERR_NOERR) {
        fuzz::Check(Items(d) == before);
        return 0;
    }
    const std::vector<Item> read = Items(d);
    fuzz::Check(read.size() <= (size - DCRN_HEADER_SIZE) / DCRN_ITEM_SIZE);
    // Whatever path named them (case and separators aside), only the two
    // pictures there are can be shown.
    for (const TDecoItem* i = d.GetFirstItem(); i; i = i->pNext)
        fuzz::Check(i->pBitmap && std::strlen(i->szName) < DCRN_NAME_SIZE &&
                    (i->pBitmap->GetWidth() == 4 || i->pBitmap->GetWidth() == 2));

    std::unique_ptr<CMemFile> out(CMemFile::CMemFile2(0, 0, 0xFFFFFFFF, 4096, TRUE));
    fuzz::Check(d.WriteItems(out.get()) == ERR_NOERR);
    fuzz::Check(out->Seek(0, 0) == ERR_NOERR);
    d.Clear();
    fuzz::Check(d.ReadItems(out.get()) == ERR_NOERR);
    fuzz::Check(Items(d) == read);
    return 0;
}
