// The LZIS codec: LZ77 matching over hash chains with lazy evaluation, then
// Huffman coding of literals, lengths and distances in one block.
//
// Stream: two code-length tables (a 2-bit selector t, then the lengths in
// t + 2 bits each: 286 for literals/lengths, 60 for distances), then the
// symbols, then zero bits to the byte boundary. Bits are packed from the most
// significant bit of each byte down. Symbols 0-255 are literals, 256 + k a
// length of class k (followed by its extra bits, a distance symbol and the
// rest of the distance's extra bits), 285 the end. A distance symbol s is
// class s / 2 and carries the lowest extra bit of the distance in s & 1.
#pragma once

#include "srclib/core/object.h"

// Effort parameters of the three levels: chain bits, good length, lazy limit.
struct TLzisLevel {
    u8 btChainBits;
    u8 btGoodLength;
    u8 btLazyLimit;
};
inline constexpr TLzisLevel g_LzisLevels[3] = {{1, 0, 0}, {5, 50, 4}, {8, 255, 255}};

// Compresses src into dst; *pdwDst is the capacity in and the bytes written
// out (a last partial byte included). dst is cleared over its capacity first.
// A is the chain bits (1 to 8: each hash value remembers 2^A positions), G
// the length at which the search is content, Z the longest match that is
// still checked against a better one starting a byte later. An empty source
// gives 0 bytes. BADPARAMS for bad parameters or null buffers; BUFFERTOOSMALL
// when the capacity is below 6 or the stream does not fit; NOTENOUGHMEM when
// a work table cannot be allocated.
ERR LzisCompress(const void* src, u32 srcLen, void* dst, u32* pdwDst, u8 A, u8 G, u8 Z);

// Decodes src into dst; *pdwDst is the capacity in and the bytes produced out.
// INVALIDFORMAT for a stream that is short, has an incomplete or over-full
// code, ends before its end symbol, refers to bytes before the start of the
// output, or has input left after the end symbol (the length out is set
// then); BUFFERTOOSMALL when the output would pass the capacity.
ERR LzisDecompress(const void* src, u32 srcLen, void* dst, u32* pdwDst);
