// Decoration files are read from wherever the scripts saved them, so they
// may hold anything. Input: a whole decoration file (the scripts' value,
// then the block), loaded into a decoration that holds two placed items.
// A file too short for the value gives no value; a refused block leaves the
// items as they were; an accepted file gives its first 4 bytes as the value
// and items of the pictures it names that exist, which saved with the value
// and loaded again stay the same.
#include <vector>

#include "fuzz/decofixture.h"
#include "game/decofile.h"

using fuzz::Item;
using fuzz::Items;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::DecoFixture fx("mbfuzz-decofile");
    if (size > 0x10000)
        return 0;
    CDecoration& d = *fx.deco;
    const std::vector<Item> before = fx.Reset();

    fx.files.Put("in.dat", data, size);
    i32 value = 12345;
    bool read = false;
    const ERR err = LoadDecorationFile(&d, "C:\\in.dat", &value, &read);
    fuzz::Check(read == (size >= 4));
    fuzz::Check(value == (read ? static_cast<i32>(ReadU32LE(data)) : 12345));
    if (err != ERR_NOERR) {
        fuzz::Check(Items(d) == before);
        return 0;
    }
    const std::vector<Item> loaded = Items(d);
    fuzz::Check(loaded.size() <= (size - 4 - DCRN_HEADER_SIZE) / DCRN_ITEM_SIZE);

    fuzz::Check(SaveDecorationFile(&d, "C:\\out.dat", ~value) == ERR_NOERR);
    d.Clear();
    i32 again = 0;
    fuzz::Check(LoadDecorationFile(&d, "C:\\out.dat", &again, &read) == ERR_NOERR);
    fuzz::Check(read && again == ~value);
    fuzz::Check(Items(d) == loaded);
    return 0;
}
