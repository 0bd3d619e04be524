// Outside bytes as a zuninst.ini: packed when they start with "LZSS", as the
// installer and the uninstaller tell the two apart, else plain text. For
// the targets over the setup's library variant.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/support.h"
#include "install/initext.h"
#include "install/pagedlzss.h"

namespace fuzz {

// Loads the bytes into the text; false when they are no list (or unpack to
// more than 4 MB, which no test of the list needs).
inline bool LoadListBytes(const uint8_t* data, size_t size, CIniText* pIni)
{
    std::unique_ptr<CMemFile> media(MemFileOf(data, size));
    if (!media)
        return false;
    if (size >= 4 && std::memcmp(data, "LZSS", 4) == 0) {
        ERR err = ERR_NOERR;
        CPagedLzssFile packed(media.get(), FALSE, FM_READ, &err);
        return err == ERR_NOERR && packed.GetSize() <= (1u << 22) && pIni->Load(&packed) == ERR_NOERR;
    }
    return pIni->Load(media.get()) == ERR_NOERR;
}

}  // namespace fuzz
