#include "sound/wavfile.h"

#include <algorithm>
#include <cstring>

ERR ReadWavHeader(CFile* pFile, TWavFormat* pFmt, u32* pdwDataPos, u32* pdwDataSize)
{
    u8 h[WAV_HEADER_FIXED];
    ERR err = pFile->Read(h, sizeof h, nullptr);
    if (err != ERR_NOERR)
        return err;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0)
        return ERR_UNKNOWN;
    const u32 fmtSize = ReadU32LE(h + 16);
    if (fmtSize < 16)
        return ERR_UNKNOWN;
    pFmt->wTag = ReadU16LE(h + 20);
    pFmt->wChannels = ReadU16LE(h + 22);
    pFmt->dwRate = ReadU32LE(h + 24);
    pFmt->dwAvgBytes = ReadU32LE(h + 28);
    pFmt->wBlockAlign = ReadU16LE(h + 32);
    pFmt->wBits = ReadU16LE(h + 34);

    // A chunk of odd size is followed by a pad byte, as RIFF asks and as the
    // tools that write these files do. A size past what a relative seek can
    // carry would move the reader backwards, into a loop over the same chunks.
    auto skip = [pFile](u32 size, u32 done) -> ERR {
        const u64 bytes = static_cast<u64>(size) + (size & 1) - done;
        if (bytes > 0x7FFFFFFF)
            return ERR_UNKNOWN;
        return bytes ? pFile->Seek(static_cast<i32>(bytes), 1) : ERR_NOERR;
    };
    if ((err = skip(fmtSize, 16)) != ERR_NOERR)
        return err;
    for (;;) {
        u8 c[8];
        if ((err = pFile->Read(c, sizeof c, nullptr)) != ERR_NOERR)
            return err;
        const u32 size = ReadU32LE(c + 4);
        if (std::memcmp(c, "data", 4) == 0) {
            const u32 pos = pFile->GetPos();
            const u32 fileSize = pFile->GetSize();
            *pdwDataPos = pos;
            *pdwDataSize = fileSize > pos ? std::min(size, fileSize - pos) : 0;
            return ERR_NOERR;
        }
        if ((err = skip(size, 0)) != ERR_NOERR)
            return err;
    }
}

ERR WriteWavHeader(CFile* pFile, const TWavFormat& fmt, u32 dwDataSize)
{
    u8 h[WAV_HEADER_PLAIN];
    std::memcpy(h, "RIFF", 4);
    WriteU32LE(h + 4, WAV_HEADER_PLAIN - 8 + dwDataSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    WriteU32LE(h + 16, 16);
    WriteU16LE(h + 20, fmt.wTag);
    WriteU16LE(h + 22, fmt.wChannels);
    WriteU32LE(h + 24, fmt.dwRate);
    WriteU32LE(h + 28, fmt.dwAvgBytes);
    WriteU16LE(h + 32, fmt.wBlockAlign);
    WriteU16LE(h + 34, fmt.wBits);
    std::memcpy(h + 36, "data", 4);
    WriteU32LE(h + 40, dwDataSize);
    return pFile->Write(h, sizeof h, nullptr);
}
