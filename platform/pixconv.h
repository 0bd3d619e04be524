// Inside the window system: turning rows of 8-bit palette indices into
// 32-bit pixels through a table, the one conversion every presented frame
// of the 8-bit mode goes through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace winimpl {

// Rows of width indices, each row's pixels stored at dst (strides in bytes
// and pixels). Where the processor can look bytes up in registers the rows
// are done 64 pixels at a time, with AVX2 8 at a time; elsewhere four
// indices are read at once.
void IndexedToPixels(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                     int height, const uint32_t lut[256]);
// A table of 256 pixels made ready once for many conversions: the byte
// look-ups need it split into its four byte planes, which costs about as
// much as converting 256 pixels, so a frame that hands over many small
// blocks through the same colours splits it once rather than for each.
struct PixelTable {
    alignas(64) uint8_t planes[4][256];
    uint32_t lut[256];
};
void MakePixelTable(const uint32_t lut[256], PixelTable* table);
// The same conversion through a table made ready; it gives the same pixels.
void IndexedToPixels(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                     int height, const PixelTable& table);
// The plain loop, for processors without the byte look-ups (and to check
// the fast one against).
void IndexedToPixelsPlain(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                          int height, const uint32_t lut[256]);

// Which path IndexedToPixels takes: the fastest the processor has (chosen
// by its features), at most the AVX2 path, or the plain loop whatever it has,
// so that one machine can measure what processors without the byte look-ups
// (or without AVX2) get. A path the processor lacks gives way to the next
// slower one. All give the same pixels.
enum class PixelPath { Fastest, Avx2, Plain };
void UsePixelPath(PixelPath path);
// What runs now: "vbmi" (byte look-ups), "avx2" or "plain".
const char* PixelPathName();

}  // namespace winimpl
