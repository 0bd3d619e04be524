/*
 * Checks an LZSS coder in both directions: exact bit streams, hand-made good and broken streams,
 * unsupported modes, tight capacities, and round trips with and without a reference buffer.
 * Compress and Decompress wrap the two library calls, while Stream builds token sequences bit by
 * bit to compare with or to feed in. The mode byte sets the layout of a copy token: its high
 * nibble W is the width of the offset field, its low nibble L that of the length field. The length
 * argument carries the capacity in and the produced size out, so it has to be set again before
 * another call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "srclib/files/lzssfunc.h"
#include "support/bits.h"
#include "support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Offset widths 10 to 12, each with length widths 1 to 5.
const u8 kModes[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5};

// Worst case of the stream: every byte a 9-bit literal.
u32 Bound(size_t n) { return static_cast<u32>(n + n / 8 + 2); }

// Works in a buffer of worst-case size, so running out of room counts as a failure: 8 literals
// take 72 bits, or 9 bytes, and Bound gives 11. A ref is the data the decoder is expected to find
// in its destination already.
Bytes Compress(const Bytes& src, u8 mode, const Bytes* ref = nullptr)
{
    Bytes out(Bound(src.size()));
    u32 len = static_cast<u32>(out.size());
    EXPECT_EQ(ERR_NOERR, LzssCompress(src.data(), static_cast<u32>(src.size()), out.data(), &len, mode,
                                      ref ? ref->data() : nullptr));
    out.resize(len);
    return out;
}

struct Decoded {
    ERR err;
    Bytes out;  // the destination, cut to the length reported
};

// The destination is preloaded with initial because skip tokens leave its bytes as they are.
// initial must not be longer than cap, or it would run into the 0xEE guard bytes.
Decoded Decompress(const Bytes& stream, u8 mode, u32 cap, const Bytes& initial = {})
{
    Bytes dst(cap + 16, 0xEE);  // bytes past the capacity must stay untouched
    std::copy(initial.begin(), initial.end(), dst.begin());
    u32 len = cap;
    ERR err = LzssDecompress(stream.data(), static_cast<u32>(stream.size()), dst.data(), &len, mode);
    for (u32 i = cap; i < dst.size(); ++i)
        EXPECT_EQ(0xEE, dst[i]) << "written past the capacity at " << i;
    EXPECT_LE(len, cap);
    // Done after an error too, so tests can see how much was produced before the bad token.
    dst.resize(len);
    return {err, dst};
}

Bytes Str(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Token writers for a mode.
struct Stream {
    // Mode 0xC4 gives w = 12 and l = 4, hence copies of 2 to 17 bytes.
    unsigned w, l;
    MsbBitWriter bw;
    explicit Stream(u8 mode) : w(mode >> 4), l(mode & 15) {}
    Stream& Lit(u8 b)
    {
        // The leading 1 bit marks a literal: 'a' is 0x61 and goes out as 1 0110 0001.
        bw.Put(0x100 | b, 9);
        return *this;
    }
    // A copy of n bytes from dist back (dist = 2^W for a skip).
    Stream& Ref(u32 dist, u32 n)
    {
        // The leading 0 bit marks a copy. Ref(1, 3) in mode 0xA1 writes 0, then 1023 in ten bits,
        // then 1 in one bit. The arguments are not checked: dist must lie in 1..2^W and n in
        // 2..2^L + 1.
        bw.Put(0, 1).Put((1u << w) - dist, w).Put(n - 2, l);
        return *this;
    }
    // This makes the offset field 0, so the longest distance left for a real copy is 2^W - 1.
    Stream& Skip(u32 n) { return Ref(1u << w, n); }
    // Returns a copy, so a chain begun on a temporary Stream can hand its bytes on after the
    // temporary is gone.
    Bytes Bytes_() const { return bw.bytes; }
};

TEST(LzssCodec, OneByteEncodesToLiteralAndPadding)
{
    // 'A' is 0x41: the flag and the byte are 1 0100 0001, and seven zero bits fill up the second
    // byte, which gives A0 80. No copy is involved, so the result is the same in every mode.
    for (u8 mode : kModes) {
        EXPECT_EQ((Bytes{0xA0, 0x80}), Compress(Str("A"), mode)) << std::hex << int(mode);
        Decoded d = Decompress({0xA0, 0x80}, mode, 10);
        EXPECT_EQ(ERR_NOERR, d.err);
        EXPECT_EQ(Str("A"), d.out);
    }
}

TEST(LzssCodec, EncoderStreamsAreExact)
{
    // A match of length 3 at distance 1 in mode 0xA1: o = 1023, l = 1.
    EXPECT_EQ(Stream(0xA1).Lit('a').Ref(1, 3).Bytes_(), Compress(Str("aaaa"), 0xA1));

    // 1000 equal bytes: a literal, then copies of distance 1 and the longest
    // length (17 in mode 0xC4): 58 of them and one of the 13 bytes left.
    Stream run(0xC4);
    // 58 copies of 17 cover 986 of the 999 bytes after the literal, which leaves 13.
    run.Lit('x');
    for (int i = 0; i < 58; ++i)
        run.Ref(1, 17);
    run.Ref(1, 13);
    EXPECT_EQ(run.Bytes_(), Compress(Bytes(1000, 'x'), 0xC4));

    // A repeated phrase is copied from its first occurrence.
    EXPECT_EQ(Stream(0xB3).Lit('a').Lit('b').Lit('c').Lit('d').Ref(4, 6).Bytes_(), Compress(Str("abcdabcdab"), 0xB3));
}

TEST(LzssCodec, HandMadeStreamsDecode)
{
    struct Case {
        const char* what;
        u8 mode;
        Bytes stream;
        Bytes initial;  // destination before decoding
        Bytes want;
    };
    const Case cases[] = {
        {"literals", 0xC4, Stream(0xC4).Lit('h').Lit('i').Bytes_(), {}, Str("hi")},
        {"overlapping copy repeats the period", 0xB2, Stream(0xB2).Lit('a').Lit('b').Ref(2, 5).Bytes_(), {},
         Str("abababa")},
        {"copy from the very start", 0xA5, Stream(0xA5).Lit('x').Lit('y').Lit('z').Ref(3, 33).Bytes_(), {},
         [] {
             // 3 literals and 33 copied bytes make 36, twelve times the period; most of the copy
             // reads bytes it has just written itself.
             Bytes b;
             for (int i = 0; i < 12; ++i)
                 b.insert(b.end(), {'x', 'y', 'z'});
             return b;
         }()},
        {"longest distance of W = 10", 0xA1,
         [] {
             // After 1023 literals the first byte lies exactly 1023 back, so the two copied bytes
             // are those of i = 0 and i = 1, that is 0 and 7.
             Stream s(0xA1);
             for (int i = 0; i < 1023; ++i)
                 s.Lit(static_cast<u8>(i * 7));
             return s.Ref(1023, 2).Bytes_();
         }(),
         {},
         [] {
             Bytes b;
             for (int i = 0; i < 1023; ++i)
                 b.push_back(static_cast<u8>(i * 7));
             b.push_back(0);
             b.push_back(7);
             return b;
         }()},
        {"skip keeps the destination", 0xC1, Stream(0xC1).Lit('A').Skip(3).Lit('E').Bytes_(), Str("-bcd-"),
         Str("Abcd" "E")},
        {"skip at the end counts", 0xB5, Stream(0xB5).Lit('A').Skip(33).Bytes_(), Bytes(40, '.'),
         [] {
             // One literal and 33 skipped bytes: the reported length is 34 although a single byte
             // was written.
             Bytes b(34, '.');
             b[0] = 'A';
             return b;
         }()},
        {"a lone byte holds no token", 0xC4, {0xA0}, {}, {}},
    };
    for (const Case& c : cases) {
        // The longest result is 1025 bytes, so the capacity plays no part here.
        Decoded d = Decompress(c.stream, c.mode, 2000, c.initial);
        EXPECT_EQ(ERR_NOERR, d.err) << c.what;
        EXPECT_EQ(c.want, d.out) << c.what;
    }
}

TEST(LzssCodec, MalformedStreamsAreRefused)
{
    struct Case {
        const char* what;
        u8 mode;
        Bytes stream;
        u32 cap;
        ERR want;
        // Length reported along with the error. A copy that does not fit counts for nothing: one
        // literal and a copy of 10 into 8 bytes give 1, not 8. Literals behind a bad token must
        // not be decoded. In the two cut-off streams 'a' takes 9 of the 24 bits and leaves 15,
        // where a copy in mode 0xC5 needs 1 + 12 + 5 = 18.
        size_t produced;
    };
    const Case cases[] = {
        {"copy from before the start", 0xC4, Stream(0xC4).Lit('a').Ref(2, 3).Lit('b').Bytes_(), 100, INVALIDFORMAT, 1},
        {"copy as first token", 0xA1, Stream(0xA1).Ref(1, 2).Lit('b').Bytes_(), 100, INVALIDFORMAT, 0},
        {"copy past the capacity", 0xC4, Stream(0xC4).Lit('a').Ref(1, 10).Lit('b').Bytes_(), 8, BUFFERTOOSMALL, 1},
        {"literal past the capacity", 0xC4, Stream(0xC4).Lit('a').Lit('b').Lit('c').Bytes_(), 2, BUFFERTOOSMALL, 2},
        {"skip past the capacity", 0xB3, Stream(0xB3).Lit('a').Skip(9).Lit('c').Bytes_(), 5, BUFFERTOOSMALL, 1},
        {"no room at all", 0xB3, Stream(0xB3).Lit('a').Bytes_(), 0, BUFFERTOOSMALL, 0},
        {"token cut off by the end", 0xC5, Bytes{0xB0, 0x80, 0x00}, 100, INVALIDFORMAT, 1},
        {"copy cut off by the end", 0xC5, Bytes{0xB0, 0x80, 0x7F}, 100, INVALIDFORMAT, 1},
    };
    for (const Case& c : cases) {
        Decoded d = Decompress(c.stream, c.mode, c.cap);
        EXPECT_EQ(c.want, d.err) << c.what;
        EXPECT_EQ(c.produced, d.out.size()) << c.what;
    }
}

TEST(LzssCodec, BadModesAreRefusedWithoutWriting)
{
    // Each has a nibble out of range: L is 6 in 0xA6 and 0 in 0xB0 and 0xC0, W is 13 in 0xD1 and 9
    // in 0x91.
    const u8 bad[] = {0xA6, 0xB0, 0x00, 0xD1, 0x91, 0xC0, 0xFF};
    const Bytes stream = {0xA0, 0x80};
    for (u8 mode : bad) {
        Bytes dst(8, 0x33);
        u32 len = 8;
        EXPECT_EQ(NOSUCHBITLENGTHS, LzssDecompress(stream.data(), 2, dst.data(), &len, mode)) << int(mode);
        EXPECT_EQ(Bytes(8, 0x33), dst);
        len = 8;
        EXPECT_EQ(NOSUCHBITLENGTHS, LzssCompress("A", 1, dst.data(), &len, mode, nullptr)) << int(mode);
    }
}

TEST(LzssCodec, EmptyInputs)
{
    u8 dst[4] = {1, 2, 3, 4};
    u32 len = 4;
    EXPECT_EQ(ERR_NOERR, LzssDecompress("", 0, dst, &len, 0xC4));
    EXPECT_EQ(0u, len);
    len = 4;
    EXPECT_EQ(ERR_NOERR, LzssCompress("", 0, dst, &len, 0xC4, nullptr));
    EXPECT_EQ(0u, len);
}

TEST(LzssCodec, RoundTripsEveryModeOverTheCorpus)
{
    for (const corpus::Sample& s : corpus::All()) {
        for (u8 mode : kModes) {
            const Bytes packed = Compress(s.data, mode);
            if (s.data.size() > 1) {
                EXPECT_LT(packed.size(), Bound(s.data.size())) << s.name;
            }
            const u32 n = static_cast<u32>(s.data.size());
            // The capacity is exactly the content size, so the decoder may not ask for spare room.
            Decoded d = Decompress(packed, mode, n);
            ASSERT_EQ(ERR_NOERR, d.err) << s.name << " mode " << std::hex << int(mode);
            ASSERT_TRUE(d.out == s.data) << s.name << " mode " << std::hex << int(mode);
            // For an empty sample n - 1 would wrap to a huge capacity.
            if (n) {
                // One byte less room than the content is refused, not overrun.
                Decoded shortOf = Decompress(packed, mode, n - 1);
                EXPECT_EQ(BUFFERTOOSMALL, shortOf.err) << s.name;
            }
        }
    }
}

TEST(LzssCodec, RedundantDataShrinks)
{
    const Bytes text = corpus::Text(40000);
    const Bytes packed = Compress(text, 0xC4);
    EXPECT_LT(packed.size(), text.size() / 2);
}

TEST(LzssCodec, CapacityTooSmallForTheStream)
{
    const Bytes src = corpus::Random(500);
    const Bytes full = Compress(src, 0xB4);
    // No room, one byte, a cut in the middle and one byte short. The comparison with the full
    // stream leaves out the last byte of the capacity, and its test for 0 keeps cap - 1 from
    // wrapping.
    for (u32 cap : {0u, 1u, 100u, static_cast<u32>(full.size() - 1)}) {
        Bytes dst(cap + 8, 0x77);
        u32 len = cap;
        EXPECT_EQ(BUFFERTOOSMALL, LzssCompress(src.data(), 500, dst.data(), &len, 0xB4, nullptr)) << cap;
        for (u32 i = cap; i < dst.size(); ++i)
            ASSERT_EQ(0x77, dst[i]) << "written past the capacity " << cap;
        // What was written is the start of the full stream.
        EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + (cap ? cap - 1 : 0), full.begin())) << cap;
    }
    // The exact stream size has to be enough for the encoder.
    u32 exact = static_cast<u32>(full.size());
    Bytes dst(exact);
    EXPECT_EQ(ERR_NOERR, LzssCompress(src.data(), 500, dst.data(), &exact, 0xB4, nullptr));
    EXPECT_EQ(full, dst);
}

TEST(LzssCodec, ReferenceBufferGivesSkips)
{
    const Bytes src = corpus::Random(3000, 21);
    // Against itself: after the first literal every token is a skip, so a
    // zeroed destination receives the first byte only.
    for (u8 mode : {u8(0xA3), u8(0xC5)}) {
        const Bytes packed = Compress(src, mode, &src);
        Decoded blank = Decompress(packed, mode, 3000, Bytes(3000, 0));
        ASSERT_EQ(ERR_NOERR, blank.err);
        Bytes want(3000, 0);
        want[0] = src[0];
        EXPECT_EQ(want, blank.out);
        EXPECT_EQ(src, Decompress(packed, mode, 3000, src).out);
    }
    // Against an older version of the data: decoding into a copy of the
    // reference gives the new data back, in less room than without it.
    Bytes edited = src;
    // XOR with a nonzero value is certain to change each of these 60 bytes. The unchanged rest can
    // be skipped: in mode 0xC4 a skip costs 17 bits for up to 17 bytes, while literals cost 9 bits
    // a byte.
    for (size_t i = 400; i < 460; ++i)
        edited[i] ^= 0x5A;
    edited[2000] = 0;
    const Bytes diff = Compress(edited, 0xC4, &src);
    EXPECT_LT(diff.size(), Compress(edited, 0xC4).size() / 4);
    EXPECT_EQ(edited, Decompress(diff, 0xC4, 3000, src).out);
}

}  // namespace
