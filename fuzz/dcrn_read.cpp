// A decoration block is read from a file that scripts name, so it may hold
// anything. Input: the file's bytes. A block is taken whole or not at all:
// on refusal the entries given stay; an accepted block fits the input, has
// every name ended inside its 64 bytes, and written again it gives the
// input's bytes with the name tails zeroed, which read back as the same
// entries.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "game/dcrnblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    std::unique_ptr<CMemFile> in(fuzz::MemFileOf(data, size, static_cast<u32>(size)));
    fuzz::Check(in != nullptr);
    std::vector<TDcrnEntry> entries(1);
    std::strcpy(entries[0].szName, "kept");
    if (DcrnRead(in.get(), &entries) != ERR_NOERR) {
        fuzz::Check(entries.size() == 1 && std::strcmp(entries[0].szName, "kept") == 0);
        return 0;
    }
    const size_t used = DCRN_HEADER_SIZE + entries.size() * DCRN_ITEM_SIZE;
    fuzz::Check(used <= size && in->GetPos() == used);

    std::vector<u8> expect(data, data + used);
    for (size_t i = 0; i < entries.size(); ++i) {
        u8* name = expect.data() + DCRN_HEADER_SIZE + i * DCRN_ITEM_SIZE + 4;
        const size_t len = strnlen(entries[i].szName, DCRN_NAME_SIZE);
        fuzz::Check(len < DCRN_NAME_SIZE && std::memcmp(name, entries[i].szName, len) == 0);
        std::memset(name + len, 0, DCRN_NAME_SIZE - len);
    }
    std::unique_ptr<CMemFile> out(CMemFile::CMemFile2(0, 0, 0xFFFFFFFF, 4096, TRUE));
    fuzz::Check(DcrnWrite(out.get(), entries.data(), static_cast<u32>(entries.size())) == ERR_NOERR);
    fuzz::Check(out->GetSize() == used);
    std::vector<u8> written(used);
    fuzz::Check(out->Seek(0, 0) == ERR_NOERR && FSReadAll(out.get(), written.data(), static_cast<u32>(used)) == ERR_NOERR);
    fuzz::Check(written == expect);

    fuzz::Check(out->Seek(0, 0) == ERR_NOERR);
    std::vector<TDcrnEntry> again;
    fuzz::Check(DcrnRead(out.get(), &again) == ERR_NOERR && again.size() == entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        fuzz::Check(again[i].x == entries[i].x && again[i].y == entries[i].y &&
                    std::strcmp(again[i].szName, entries[i].szName) == 0);
    return 0;
}
