// Basic types of the library and the little-endian field helpers that every
// stored format is read and written through.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The field helpers below work by shifts and would suit either byte order; code that copies whole
// integers as bytes, as GetCPUInfo does for the vendor text, depends on this.
static_assert(std::endian::native == std::endian::little, "the library assumes a little-endian host");

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;
using BOOL = int;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Reading single bytes lets p have any alignment. The bytes 34 12 (hex) give 0x1234.
inline u16 ReadU16LE(const void* p)
{
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u16>(b[0] | (b[1] << 8));
}
inline u32 ReadU32LE(const void* p)
{
    const u8* b = static_cast<const u8*>(p);
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int.
    return static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
           (static_cast<u32>(b[3]) << 24);
}
// The bits are kept and only the type changes: FE FF reads as 0xFFFE, which is -2.
inline i16 ReadI16LE(const void* p) { return static_cast<i16>(ReadU16LE(p)); }
inline i32 ReadI32LE(const void* p) { return static_cast<i32>(ReadU32LE(p)); }

inline void WriteU16LE(void* p, u16 v)
{
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
}
inline void WriteU32LE(void* p, u32 v)
{
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v);
    b[1] = static_cast<u8>(v >> 8);
    b[2] = static_cast<u8>(v >> 16);
    b[3] = static_cast<u8>(v >> 24);
}
inline void WriteI16LE(void* p, i16 v) { WriteU16LE(p, static_cast<u16>(v)); }
inline void WriteI32LE(void* p, i32 v) { WriteU32LE(p, static_cast<u32>(v)); }
