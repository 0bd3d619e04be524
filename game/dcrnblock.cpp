/*
 * Turns a list of placed items into a tagged block of bytes and back. Reading goes through local
 * buffers and hands the list over in one swap at the end, so every early return leaves the
 * caller's list alone. Writing builds the whole block in memory first.
 */
#include "game/dcrnblock.h"

#include <cstring>

#include "srclib/core/types.h"

namespace {

constexpr char kTag[4] = {'D', 'C', 'R', 'N'};

// A block that ends early is damaged input, not a failing file.
ERR ReadBlockPart(CFile* pFile, void* pBuf, u32 dwCount)
{
    const ERR err = FSReadAll(pFile, pBuf, dwCount);
    return err == ERR_EOF ? INVALIDFORMAT : err;
}

}  // namespace

ERR DcrnRead(CFile* pFile, std::vector<TDcrnEntry>* pEntries)
{
    const u32 dwStart = pFile->GetPos();
    const u32 dwSize = pFile->GetSize();
    u8 head[DCRN_HEADER_SIZE];
    if (ERR err = ReadBlockPart(pFile, head, sizeof head))
        return err;
    if (std::memcmp(head, kTag, sizeof kTag) != 0)
        return INVALIDFORMAT;
    // The count is checked against what the file holds before anything is
    // allocated for it.
    const u32 dwCount = ReadU32LE(head + 4);
    const u64 qwEnd = static_cast<u64>(dwStart) + DCRN_HEADER_SIZE;
    const u64 qwLeft = dwSize > qwEnd ? dwSize - qwEnd : 0;
    // Dividing what is left avoids a product that could overflow. In a file of 100 bytes with the
    // block at 4, the items start at 12 and 88 bytes are left: 88 / 68 allows one item, so a count
    // of 2 is refused.
    if (dwCount > qwLeft / DCRN_ITEM_SIZE)
        return INVALIDFORMAT;

    std::vector<u8> raw(static_cast<size_t>(dwCount) * DCRN_ITEM_SIZE);
    if (dwCount)
        if (ERR err = ReadBlockPart(pFile, raw.data(), static_cast<u32>(raw.size())))
            return err;
    std::vector<TDcrnEntry> entries(dwCount);
    for (u32 i = 0; i < dwCount; ++i) {
        const u8* p = raw.data() + static_cast<size_t>(i) * DCRN_ITEM_SIZE;
        // Users of szName treat it as a C string, so a name without a zero in its 64 bytes fails
        // the whole block.
        if (!std::memchr(p + 4, 0, DCRN_NAME_SIZE))
            return INVALIDFORMAT;
        entries[i].x = ReadI16LE(p);
        entries[i].y = ReadI16LE(p + 2);
        std::memcpy(entries[i].szName, p + 4, DCRN_NAME_SIZE);
    }
    pEntries->swap(entries);
    return ERR_NOERR;
}

ERR DcrnWrite(CFile* pFile, const TDcrnEntry* pEntries, u32 dwCount)
{
    // Put together field by field, written in one go.
    std::vector<u8> raw(DCRN_HEADER_SIZE + static_cast<size_t>(dwCount) * DCRN_ITEM_SIZE, 0);
    std::memcpy(raw.data(), kTag, sizeof kTag);
    WriteU32LE(raw.data() + 4, dwCount);
    for (u32 i = 0; i < dwCount; ++i) {
        u8* p = raw.data() + DCRN_HEADER_SIZE + static_cast<size_t>(i) * DCRN_ITEM_SIZE;
        WriteI16LE(p, pEntries[i].x);
        WriteI16LE(p + 2, pEntries[i].y);
        // At most 63 characters are copied into the zeroed buffer, so the last byte of the name
        // stays its closing zero.
        const size_t len = strnlen(pEntries[i].szName, DCRN_NAME_SIZE - 1);
        std::memcpy(p + 4, pEntries[i].szName, len);
    }
    return FSWriteAll(pFile, raw.data(), static_cast<u32>(raw.size()));
}
