// Windows BMP files: read into a CBitmap with its palette, written back.
//
// Layout (little-endian):
//   0   2  "BM" (the reader takes "MB" too)
//   2   4  file size
//   6   4  reserved
//   10  4  offset of the pixel data
//   14  4  info header size (40 written; 40 to BMP_MAXINFOHEADER read)
//   18  4  width (1 to 32767)
//   22  4  height: negative for rows top-down, positive for bottom-up (1 to
//          32767 either way)
//   26  2  planes
//   28  2  bits per pixel: 8 (palette), 16 (5-5-5, or 5-6-5 by its masks)
//          or 24
//   30  4  compression: "LZSS"; 3 (bit masks) for 16 bits: red, green, blue
//          masks at offset 54 behind a 40-byte info header, inside a longer
//          one, and only the 5-5-5 and 5-6-5 masks are taken; run-length
//          codes 1 and 2 are refused (no decoder); anything else is read as
//          plain rows
//   34  4  image size: the compressed byte count of "LZSS" pixels
//   38  4  horizontal resolution: the LZSS mode of "LZSS" pixels (0: 0xC4)
//   42 ..  the rest of the info header, not used
//   then   the masks when they follow a 40-byte header (written for a
//          5-6-5 bitmap, which is never written LZSS-compressed)
//   then   the colour table: (pixel offset - info size - 14) / 4 entries of
//          blue, green, red, 0; a palette for 8 bits, skipped otherwise
//   then   the pixel rows (each padded to 4 bytes) in the file's row order,
//          read right behind the colour table, or their LZSS stream
//
// Everything in the headers comes from outside, so sizes and counts are
// checked before anything is allocated for them: at most 256 colours for 8
// bits, pixel data no longer than what is left of the file, and an LZSS
// stream no shorter than its pixels could come from. An "LZSS" bitmap keeps
// its pixels compressed; each first lock decodes them into a fresh block
// (bounded by the pixel size, the rest zeroed when the stream is damaged),
// and the last unlock drops that block, so writes into it are lost: the
// library's own writers give such a bitmap a plain pixel handle first.
#pragma once

#include "srclib/files/file.h"
#include "srclib/gfx/graphics.h"

DECLARE_ERR(NOBMPFILE, "NOBMPFILE", 0x38020008)
DECLARE_ERR(BMP_BADFILEFORMAT, "BMP_BADFILEFORMAT", 0x38020009)

inline constexpr u32 BMP_FILEHEADER = 14;
inline constexpr u32 BMP_INFOHEADER = 40;
// The longest info header taken (the longest known is 124 bytes).
inline constexpr u32 BMP_MAXINFOHEADER = 1024;
inline constexpr i32 BMP_MAXSIZE = 32767;

// Reads a BMP from the file's position. A header-only read makes the
// bitmap's fields (size, format, row order) without a pixel block and
// reads neither colour table nor pixels. On failure nothing is left
// behind and the error goes to *pErr (when given).
CBitmap* BMPRead(CFile* pFile, ERR* pErr, BOOL bHeaderOnly);
// Opens the path through g_pfnFileOpen (FM_READ, FM_SHAREREAD,
// FM_SHAREWRITE) and reads it.
CBitmap* BMPLoad(const char* pPath, ERR* pErr, BOOL bHeaderOnly);
// Writes a plain BMP. A layout other than 0 first turns the bitmap's rows
// to it (it keeps the new order).
ERR BMPWrite(CFile* pFile, CBitmap* pBitmap, i16 nLayout);
// Writes the file beside the old one and puts it in its place, so a failed
// save leaves the old picture.
ERR BMPSave(const char* pPath, CBitmap* pBitmap, i16 nLayout);
// The stored width and height of a BMP file.
ERR BMPGetSize(const char* pPath, u16* pwWidth, u16* pwHeight);

// As BMPWrite with the pixels LZSS-compressed in the given mode; pixels
// that do not get smaller are written plain. The game's pictures only: the
// setup's library neither reads nor writes LZSS pixels.
ERR BMPWriteLzss(CFile* pFile, CBitmap* pBitmap, i16 nLayout, u8 btMode);
ERR BMPSaveLzss(const char* pPath, CBitmap* pBitmap, i16 nLayout, u8 btMode);
// The load callback of a compressed pixel handle (HLOAD_... codes).
BOOL BMPLzssCallback(u32 dwCode, THandleInfo* pInfo, u32 dwArg);
