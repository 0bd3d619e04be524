// The WAV file header as the sound system reads and writes it.
//
// Layout (little-endian; the first 36 bytes come in one piece):
//   0  "RIFF"        4  RIFF size (not used)     8  "WAVEfmt "
//   16 fmt size (at least 16; bytes beyond 16 are skipped)
//   20 format tag    22 channels    24 sample rate    28 bytes per second
//   32 block align   34 bits per sample
// then chunks of {char[4] id, u32 size, data} up to the first "data" chunk.
// Other chunks are skipped by their size and, when that is odd, the padding
// byte RIFF puts after them (the fmt chunk's bytes beyond 16 likewise).
//
// Header bytes come from outside: sizes are trusted only as far as the file
// goes, and a chunk can only move the reader forward.
#pragma once

#include "srclib/files/file.h"

inline constexpr u32 WAV_HEADER_FIXED = 36;  // read in one piece
inline constexpr u32 WAV_HEADER_PLAIN = 44;  // the header as written: fmt of 16 bytes, then "data"

// The first 16 bytes of the fmt chunk.
struct TWavFormat {
    u16 wTag;
    u16 wChannels;
    u32 dwRate;
    u32 dwAvgBytes;
    u16 wBlockAlign;
    u16 wBits;
};

// Reads from the file's current position to the data of the first "data"
// chunk. *pdwDataPos is the file position of the data; *pdwDataSize the
// chunk's size cut to what the file holds from there. A read or seek error of
// the file is passed on; a header that is not a WAV header (no "RIFF" or
// "WAVEfmt ", a fmt chunk under 16 bytes, a chunk that would take the reader
// past 2 GiB) is ERR_UNKNOWN.
ERR ReadWavHeader(CFile* pFile, TWavFormat* pFmt, u32* pdwDataPos, u32* pdwDataSize);

// Writes the 44-byte header with a 16-byte fmt chunk and the data chunk's
// header for dwDataSize bytes, at the file's current position.
ERR WriteWavHeader(CFile* pFile, const TWavFormat& fmt, u32 dwDataSize);
