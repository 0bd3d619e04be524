// A name table ("HDIC" block) comes from a project file. Input: the block's
// bytes. The table must refuse it or load it; a loaded table saves to bytes
// that load again to the same bytes, answers a look-up of every name it
// enumerates, and keeps working under adding and removing.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "game/dict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    CMemFile* f = fuzz::MemFileOf(data, size, static_cast<u32>(size));
    if (!f)
        return 0;
    CHashDict d(64, 16);
    const ERR err = d.Load(f);
    delete f;
    // An empty table may claim values of any size; buffers for them are
    // the caller's, so only sizes a caller could have are asked about.
    if (err != ERR_NOERR || d.GetValueSize() > 0x10000)
        return 0;

    CMemFile* out = fuzz::MemFileOf(nullptr, 0);
    fuzz::Check(out && d.Save(out) == ERR_NOERR);
    const std::string saved = fuzz::MemFileContent(*out);
    fuzz::Check(saved.size() == 16 + static_cast<size_t>(d.GetCount()) * (d.GetValueSize() + 70));
    out->Seek(0, 0);
    CHashDict again(64, 16);
    fuzz::Check(again.Load(out) == ERR_NOERR);
    delete out;
    fuzz::Check(again.GetCount() == d.GetCount());

    std::vector<u8> value(d.GetValueSize() + 1);
    char name[64] = "";
    u32 n = 0;
    while (d.Enumerate(name, sizeof name, value.data(), nullptr, 0) == ERR_NOERR) {
        fuzz::Check(std::strlen(name) < 64);
        ++n;
        fuzz::Check(d.IndexOf(name) == n - 1 && n <= d.GetCount());
    }
    fuzz::Check(n == d.GetCount());
    std::vector<u8> zero(d.GetValueSize() + 1, 0);
    d.Put("added", zero.data(), nullptr);
    d.FindValue(zero.data());
    for (u32 i = 0; i < 4 && d.GetCount(); ++i) {
        const std::string first = d.NameAt(0);
        fuzz::Check(d.Remove(first.c_str()) == ERR_NOERR);
    }
    return 0;
}
