// The LZSS codec: a small LZ77 coder with fixed-width tokens.
//
// A mode byte chooses the widths: the high nibble W is the number of offset
// bits (10, 11 or 12), the low nibble L the number of length bits (1 to 5).
// Bits are packed from the most significant bit of each byte down. A token is
// either a literal (1, then 8 bits) or a back-reference (0, W bits o, L bits l)
// that copies l + 2 bytes from 2^W - o bytes back; o = 0 instead skips l + 2
// bytes of the destination, leaving what it already holds (a difference
// against a reference buffer). The stream has no end marker: decoding stops
// when the next token would start in the last byte of the input.
#pragma once

#include "srclib/core/object.h"

DECLARE_ERR(NOSUCHBITLENGTHS, "NOSUCHBITLENGTHS", 0xFFB0)

// The accepted modes are 0xA1-0xA5, 0xB1-0xB5 and 0xC1-0xC5.

// Compresses src into dst. *pdwDst is the capacity in and the bytes used out
// (a last, partly filled byte included). dst is cleared over its whole
// capacity first. pRef, when not null, is a buffer of srcLen bytes read in
// parallel with the source: runs equal to it become skips, so the stream must
// be decoded into a copy of the reference. BUFFERTOOSMALL when the capacity
// runs out (dst then holds a partial stream); NOSUCHBITLENGTHS for a bad mode.
// An empty source gives an empty stream.
ERR LzssCompress(const void* src, u32 srcLen, void* dst, u32* pdwDst, u8 mode, const void* pRef);

// Decodes the whole of src into dst. *pdwDst is the destination's capacity in
// and the bytes produced out (skips included). A token that would write past
// the capacity gives BUFFERTOOSMALL; a copy from before the start of dst or a
// token cut off by the end of the input gives INVALIDFORMAT; *pdwDst then
// holds what was produced before it. A bad mode gives NOSUCHBITLENGTHS and
// writes nothing.
ERR LzssDecompress(const void* src, u32 srcLen, void* dst, u32* pdwDst, u8 mode);
