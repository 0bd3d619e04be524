// Pieces the two LZ codecs share: the bit writer of their streams, the
// byte comparison of the match finders and the back-reference copy.
#pragma once

#include <cstring>

#include "srclib/core/types.h"

namespace lzcommon {

// Bits go out most significant first. A byte counts as used as soon as one of
// its bits is written; nothing is ever stored past the capacity. Put refuses a
// field that would pass it (the bytes before it are kept).
class BitWriter {
public:
    BitWriter(u8* dst, u32 cap) : m_dst(dst), m_cap(cap) {}

    // value holds at most 32 bits.
    bool Put(u32 value, u32 bits)
    {
        if (((m_bits + bits + 7) >> 3) > m_cap)
            return false;
        m_acc = (m_acc << bits) | value;
        m_pending += bits;
        m_bits += bits;
        while (m_pending >= 8) {
            m_pending -= 8;
            m_dst[m_pos++] = static_cast<u8>(m_acc >> m_pending);
        }
        return true;
    }
    // Stores the last, partly filled byte (the rest of it stays zero).
    void Finish()
    {
        if (m_pending)
            m_dst[m_pos++] = static_cast<u8>(m_acc << (8 - m_pending));
        m_pending = 0;
    }
    u32 Used() const { return m_pos; }

private:
    u8* m_dst;
    u32 m_cap;
    u32 m_pos = 0;
    u64 m_bits = 0;
    u64 m_acc = 0;
    u32 m_pending = 0;
};

// Number of equal leading bytes of a and b, at most limit.
inline u32 CommonLength(const u8* a, const u8* b, u32 limit)
{
    u32 i = 0;
    while (i + 8 <= limit) {
        u64 x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + (static_cast<u32>(__builtin_ctzll(x ^ y)) >> 3);
        i += 8;
    }
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

// Copies n bytes from dist bytes back. The source may overlap the bytes it
// produces, which then repeat with period dist.
inline void CopyBack(u8* out, u32 dist, u32 n)
{
    if (dist >= n) {
        std::memcpy(out, out - dist, n);
    } else if (dist == 1) {
        std::memset(out, out[-1], n);
    } else if (dist >= 4) {
        // Each chunk reads only bytes written before it.
        while (n) {
            const u32 c = n < dist ? n : dist;
            std::memcpy(out, out - dist, c);
            out += c;
            n -= c;
        }
    } else {
        const u8* from = out - dist;
        for (u32 i = 0; i < n; ++i)
            out[i] = from[i];
    }
}

}  // namespace lzcommon
