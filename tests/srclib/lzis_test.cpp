/*
 * Puts the LZIS codec through streams from two sources: those its own compressor makes, and those
 * put together bit by bit with HandStream. Compress and Decompress wrap the library calls and hand
 * back vectors cut to the reported length; the latter also watches for writes beyond the given
 * capacity. A stream holds the literal/length code lengths, then the distance code lengths, then
 * the coded data up to symbol 285. ReadTables and the bit reader take that front part apart again,
 * so tests can compare code lengths as well as restored bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"
#include "srclib/files/lzis.h"
#include "support/bits.h"
#include "support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Output space for n source bytes. The fixed 400 covers the two code tables, which take at most 2
// * 2 + (286 + 60) * 5 = 1734 bits, or 217 bytes; n / 8 leaves room for data that grows. 300
// source bytes get 300 + 37 + 400 = 737.
u32 Bound(size_t n) { return static_cast<u32>(n + n / 8 + 400); }

// The length argument works both ways: it goes in as the room available and comes back as the
// bytes written, which is what the vector is cut to.
Bytes Compress(const Bytes& src, const TLzisLevel& lv)
{
    Bytes out(Bound(src.size()));
    u32 len = static_cast<u32>(out.size());
    EXPECT_EQ(ERR_NOERR, LzisCompress(src.data(), static_cast<u32>(src.size()), out.data(), &len, lv.btChainBits,
                                      lv.btGoodLength, lv.btLazyLimit));
    out.resize(len);
    return out;
}

// Keeps the output next to the error, because a refused stream still reports how many bytes came
// out before the fault was met.
struct Decoded {
    ERR err;
    Bytes out;
};

Decoded Decompress(const Bytes& stream, u32 cap)
{
    // The 16 bytes behind the capacity hold a known pattern, so a decoder that runs over its limit
    // shows up here and does not damage other memory.
    Bytes dst(cap + 16, 0xEE);
    u32 len = cap;
    ERR err = LzisDecompress(stream.data(), static_cast<u32>(stream.size()), dst.data(), &len);
    for (u32 i = cap; i < dst.size(); ++i)
        EXPECT_EQ(0xEE, dst[i]) << "written past the capacity at " << i;
    EXPECT_LE(len, cap);
    dst.resize(len);
    return {err, dst};
}

// A stream made by hand: code lengths given per symbol (the rest 0), codes
// assigned canonically, then symbols and extra bits written in order.
struct HandStream {
    // The maps are ordered by symbol, which Codes relies on: among equal lengths, the lower symbol
    // must get the lower code.
    std::map<u32, u32> lit, dist;  // symbol -> code length
    MsbBitWriter bw;

    // Hands out codes by rising length and, within a length, by rising symbol, doubling the next
    // code at each step to a longer length. For SmallLit, 'a', 256 and 285 get 00, 01 and 10; the
    // next code, 3, doubles to 6, so 'b' and 257 get 110 and 111.
    static std::map<u32, u32> Codes(const std::map<u32, u32>& lengths)
    {
        std::map<u32, u32> codes;
        u32 code = 0;
        for (u32 len = 1; len < 32; ++len) {
            for (auto [sym, l] : lengths)
                if (l == len)
                    codes[sym] = code++;
            code <<= 1;
        }
        return codes;
    }
    // Writes the 2-bit selector, then one length for each of the n symbols in selector + 2 bits,
    // with 0 for a symbol that has no code. Selector 1 gives 3-bit fields, so lengths up to 7;
    // selector 3 gives 5-bit fields, up to 31.
    static void Table(MsbBitWriter& bw, const std::map<u32, u32>& lengths, u32 n, u32 selector)
    {
        bw.Put(selector, 2);
        for (u32 s = 0; s < n; ++s)
            bw.Put(lengths.count(s) ? lengths.at(s) : 0, selector + 2);
    }
    // Both tables go out at once, literals before distances, so the maps must be final here; what
    // the chained calls add lands behind them. The lengths are not checked, which lets tests build
    // codes that are over-full or incomplete.
    HandStream(std::map<u32, u32> l, std::map<u32, u32> d, u32 selector = 1) : lit(l), dist(d)
    {
        Table(bw, lit, 286, selector);
        Table(bw, dist, 60, selector);
    }
    // Works the codes out anew at each call. A symbol without a length makes at() throw, so a
    // typing error in a test does not turn into a wrong stream.
    HandStream& Sym(u32 s)
    {
        bw.Put(Codes(lit).at(s), lit.at(s));
        return *this;
    }
    HandStream& Dist(u32 s)
    {
        bw.Put(Codes(dist).at(s), dist.at(s));
        return *this;
    }
    // For extra bits, which follow their distance symbol, and for bit patterns that belong to no
    // code.
    HandStream& Bits(u32 v, u32 n)
    {
        bw.Put(v, n);
        return *this;
    }
};

// 'a' and 'b', the length symbols 256 (3 bytes) and 257 (4 bytes) and the end
// symbol: a complete code (2 + 2 + 3 + 3 + 2 bits... see the lengths).
std::map<u32, u32> SmallLit() { return {{'a', 2}, {'b', 3}, {256, 2}, {257, 3}, {285, 2}}; }
// Distance symbols 0 (1 back), 1 (2 back), 8 and 9 (class 4: 5 or 6 back, no
// bits left over) and 16 (class 8: 17 + 2x with two bits x).
std::map<u32, u32> SmallDist() { return {{0, 2}, {1, 2}, {8, 3}, {9, 3}, {16, 2}}; }

// Pins the smallest stream down to the bit: 2 + 286 * 2 bits for the first table, 2 + 60 * 2 for
// the second and 2 of data are 698 bits, stored in 88 bytes.
TEST(LzisCodec, OneByteStreamIsExact)
{
    MsbBitWriter want;
    want.Put(0, 2);
    for (u32 s = 0; s < 286; ++s)
        want.Put(s == 'Q' || s == 285 ? 1 : 0, 2);
    want.Put(0, 2);
    for (u32 s = 0; s < 60; ++s)
        want.Put(0, 2);
    // Both codes are one bit long, and 'Q' (81) comes before 285, so it takes the 0.
    want.Put(0, 1).Put(1, 1);  // 'Q' then the end symbol
    for (const TLzisLevel& lv : g_LzisLevels) {
        const Bytes packed = Compress({'Q'}, lv);
        EXPECT_EQ(want.bytes, packed);
        Decoded d = Decompress(packed, 1);
        EXPECT_EQ(ERR_NOERR, d.err);
        EXPECT_EQ(Bytes{'Q'}, d.out);
    }
}

TEST(LzisCodec, RunUsesDistanceOneAndLongestLength)
{
    // 300 equal bytes at level 1: a literal, a match of 258 and one of 41
    // (length class 16: base 35, three extra bits), both at distance 1.
    const Bytes packed = Compress(Bytes(300, 'r'), g_LzisLevels[0]);
    // Reads the tables back by hand and leaves the reader at the first data bit, which the size
    // check further down starts from.
    MsbBitReader br{packed};
    const u32 t = br.Get(2);
    std::map<u32, u32> lengths;
    for (u32 s = 0; s < 286; ++s)
        if (u32 l = br.Get(t + 2))
            lengths[s] = l;
    EXPECT_EQ((std::map<u32, u32>{{'r', 2}, {256 + 16, 2}, {256 + 28, 2}, {285, 2}}), lengths);
    const u32 td = br.Get(2);
    u32 distCodes = 0;
    for (u32 s = 0; s < 60; ++s)
        distCodes += br.Get(td + 2) != 0;
    EXPECT_EQ(2u, distCodes);  // symbol 0 and the partner every lone code gets
    // Data: literal (2), 258 (2 + 1), 41 (2 + 3 + 1), end (2).
    EXPECT_EQ((br.bit + 2 + 3 + 6 + 2 + 7) / 8, packed.size());
    // The size check before this counts bits; only decoding proves that the matches point to the
    // right place.
    EXPECT_EQ(Bytes(300, 'r'), Decompress(packed, 300).out);
}

// The code lengths an encoded stream starts with: symbol -> length, for the
// symbols that have a code.
struct Tables {
    std::map<u32, u32> lit, dist;
};
// The order of the pairs is the order in the stream: the distance table can only be found by
// reading through all 286 literal lengths first.
Tables ReadTables(const Bytes& packed)
{
    MsbBitReader br{packed};
    Tables t;
    for (auto [table, n] : {std::pair{&t.lit, 286u}, std::pair{&t.dist, 60u}}) {
        const u32 sel = br.Get(2);
        for (u32 s = 0; s < n; ++s)
            if (u32 l = br.Get(sel + 2))
                (*table)[s] = l;
    }
    return t;
}

TEST(LzisCodec, EqualFrequenciesGetTheDefinedCodeLengths)
{
    // Which of the equally frequent symbols ends up last, and so gets the
    // longer code, and which unused distance symbol partners a lone one, is
    // decided by the library's quicksort. Worked out with
    // tests/data/sort/defined_order.py; another sort gives other lengths
    // (and another stream) for every case here.
    Bytes spread;
    // 193 different bytes, so nothing repeats until the 0, 1, 2 added after them, and the single
    // match has to reach back over the whole run.
    for (u32 b = 0; b < 193; ++b)
        spread.push_back(static_cast<u8>(b));
    spread.insert(spread.end(), {0, 1, 2});  // one match at distance 193: symbol 30 (level 1 does not look that far)

    // In "aabbccdd" each letter occurs twice and the end symbol once. The end symbol is joined
    // with one of the letters, and both get 3 bits; which letter that is depends on how the sort
    // leaves equal keys, and the table says 'a'.
    struct Case {
        const char* name;
        Bytes src;
        std::map<u32, u32> lit;  // empty: not checked
        // Checked in each case, so an empty map demands that no distance symbol has a code.
        std::map<u32, u32> dist;
        // Counted from 0, while the messages print level + 1.
        u32 firstLevel = 0;
    } cases[] = {
        {"aabbccdd", {'a', 'a', 'b', 'b', 'c', 'c', 'd', 'd'}, {{'a', 3}, {'b', 2}, {'c', 2}, {'d', 2}, {285, 3}}, {}},
        {"hello world",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
         {{' ', 4}, {'d', 4}, {'e', 4}, {'h', 4}, {'l', 2}, {'o', 2}, {'r', 4}, {'w', 4}, {285, 3}},
         {}},
        {"abcdefgh",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         {{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {'e', 3}, {'f', 4}, {'g', 4}, {'h', 3}, {285, 3}},
         {}},
        {"abcabc", {'a', 'b', 'c', 'a', 'b', 'c'}, {{'a', 3}, {'b', 2}, {'c', 3}, {256, 2}, {285, 2}}, {{0, 1}, {4, 1}}},
        {"300 x r", Bytes(300, 'r'), {}, {{0, 1}, {1, 1}}},
        {"0..192 0 1 2", spread, {}, {{1, 1}, {30, 1}}, 1},
    };
    for (const Case& c : cases) {
        for (u32 level = c.firstLevel; level < 3; ++level) {
            const Bytes packed = Compress(c.src, g_LzisLevels[level]);
            const Tables t = ReadTables(packed);
            if (!c.lit.empty()) {
                EXPECT_EQ(c.lit, t.lit) << c.name << ", level " << level + 1;
            }
            EXPECT_EQ(c.dist, t.dist) << c.name << ", level " << level + 1;
            EXPECT_EQ(c.src, Decompress(packed, static_cast<u32>(c.src.size())).out) << c.name;
        }
    }
}

// Each stream stays within what the format allows but uses one feature on its own, so a failure
// names the rule the decoder got wrong.
TEST(LzisCodec, HandMadeStreamsDecode)
{
    struct Case {
        const char* what;
        Bytes stream;
        Bytes want;
    };
    // In the overlapping copy, 4 bytes are taken from 2 back when only "ab" exists: the copy has
    // to go byte by byte in rising order, reading what it has just written, to give "ababab".
    const Case cases[] = {
        {"literals", HandStream(SmallLit(), SmallDist()).Sym('a').Sym('b').Sym('a').Sym(285).bw.bytes, {'a', 'b', 'a'}},
        {"overlapping copy", HandStream(SmallLit(), SmallDist()).Sym('a').Sym('b').Sym(257).Dist(1).Sym(285).bw.bytes,
         {'a', 'b', 'a', 'b', 'a', 'b'}},
        {"odd distance symbol carries the low extra bit",
         HandStream(SmallLit(), SmallDist())
             .Sym('a').Sym('b').Sym('b').Sym('b').Sym('b').Sym('a')
             .Sym(256).Dist(9)  // class 4, base 5, +1: 6 back
             .Sym(285).bw.bytes,
         {'a', 'b', 'b', 'b', 'b', 'a', 'a', 'b', 'b'}},
        {"remaining distance bits double",
         [] {
             HandStream h(SmallLit(), SmallDist());
             // 24 literals, so that a distance of 23 stays inside the output.
             for (int i = 0; i < 24; ++i)
                 h.Sym(i % 3 ? 'a' : 'b');
             // class 8: 17 + 0 + 2 * 3 = 23 back, from the second byte
             return h.Sym(256).Dist(16).Bits(3, 2).Sym(285).bw.bytes;
         }(),
         [] {
             Bytes b;
             for (int i = 0; i < 24; ++i)
                 b.push_back(i % 3 ? 'a' : 'b');
             // The list copies the three bytes before the insertion can move the vector's storage.
             // They are what 23 back from position 24 means: positions 1, 2 and 3.
             b.insert(b.end(), {b[1], b[2], b[3]});
             return b;
         }()},
        {"lone distance code of length one",
         HandStream({{'a', 2}, {256, 2}, {285, 1}}, {{0, 1}}).Sym('a').Sym(256).Dist(0).Sym(285).bw.bytes,
         {'a', 'a', 'a', 'a'}},
        {"widest length fields",
         HandStream({{'a', 1}, {285, 1}}, {}, 3).Sym('a').Sym(285).bw.bytes, {'a'}},
    };
    for (const Case& c : cases) {
        Decoded d = Decompress(c.stream, 100);
        EXPECT_EQ(ERR_NOERR, d.err) << c.what;
        EXPECT_EQ(c.want, d.out) << c.what;
    }
}

// Besides the error, each case fixes how much output counts as produced. A copy that would overrun
// the capacity counts for nothing: with room for 5, two literals and a copy of 4 give 2.
TEST(LzisCodec, MalformedStreamsAreRefused)
{
    auto ok = [] { return HandStream(SmallLit(), SmallDist()).Sym('a').Sym('b').Sym(257).Dist(1).Sym(285).bw.bytes; };
    Bytes appended = ok();
    appended.push_back(0);
    // The tables take 1042 bits and the data 12, together 132 bytes. Without the last byte 6 data
    // bits remain: 'a' (2), 'b' (3) and the first bit of the length code.
    Bytes cut = ok();
    cut.pop_back();
    struct Case {
        const char* what;
        Bytes stream;
        u32 cap;
        ERR want;
        size_t produced;
    };
    // A code is accepted when its lengths fill the code space exactly: three codes of length 1
    // claim 3/2 of it, two of length 2 only 1/2. The exceptions are a distance table with no
    // codes, as long as no match occurs, and a lone distance code of length 1.
    const Case cases[] = {
        {"three codes of length 1", HandStream({{'a', 1}, {'b', 1}, {285, 1}}, {}).Sym('a').bw.bytes, 100,
         INVALIDFORMAT, 0},
        {"four codes of length 1", HandStream({{'a', 1}, {'b', 1}, {'c', 1}, {285, 1}}, {}).bw.bytes, 100,
         INVALIDFORMAT, 0},
        {"over-full distance code", HandStream(SmallLit(), {{0, 1}, {1, 1}, {2, 2}, {3, 2}}).Sym('a').Sym(285).bw.bytes,
         100, INVALIDFORMAT, 0},
        {"incomplete code", HandStream({{'a', 2}, {285, 2}}, {}).Sym('a').Sym(285).bw.bytes, 100, INVALIDFORMAT, 0},
        {"lone code longer than 1", HandStream({{'a', 1}, {285, 1}}, {{0, 3}}).Sym('a').Sym(285).bw.bytes, 100,
         INVALIDFORMAT, 0},
        {"byte appended after the end", appended, 100, INVALIDFORMAT, 6},
        {"last byte cut off", cut, 100, INVALIDFORMAT, 2},  // inside the copy
        {"copy before the start", HandStream(SmallLit(), SmallDist()).Sym('a').Sym(256).Dist(1).Sym(285).bw.bytes, 100,
         INVALIDFORMAT, 1},
        {"end symbol first", HandStream(SmallLit(), SmallDist()).Sym(285).bw.bytes, 100, INVALIDFORMAT, 0},
        {"bits of no distance code",
         HandStream({{'a', 2}, {256, 2}, {285, 1}}, {{0, 1}}).Sym('a').Sym(256).Bits(1, 1).Sym(285).bw.bytes, 100,
         INVALIDFORMAT, 1},
        {"length symbol without distance code", HandStream(SmallLit(), {}).Sym('a').Sym(256).Sym(285).bw.bytes, 100,
         INVALIDFORMAT, 1},
        {"literal past the capacity", ok(), 1, BUFFERTOOSMALL, 1},
        {"copy past the capacity", ok(), 5, BUFFERTOOSMALL, 2},
        {"shorter than 6 bytes", Bytes{0x00, 0x00, 0x00, 0x00, 0x00}, 100, INVALIDFORMAT, 0},
        {"tables cut off", Bytes(40, 0x55), 100, INVALIDFORMAT, 0},
    };
    for (const Case& c : cases) {
        Decoded d = Decompress(c.stream, c.cap);
        EXPECT_EQ(c.want, d.err) << c.what;
        EXPECT_EQ(c.produced, d.out.size()) << c.what;
    }
}

TEST(LzisCodec, ParametersAndEmptyInputs)
{
    u8 src[16] = "compress me";
    u8 dst[64];
    struct Case {
        const char* what;
        const void* src;
        u32 srcLen;
        void* dst;
        u32 cap;
        // Passed on as chain bits, good length and lazy limit, in that order.
        u8 a, g, z;
        ERR want;
    };
    // A capacity of 40 passes the check for at least 6 bytes but cannot hold even the tables,
    // which need 4 + 346 * 2 = 696 bits, or 87 bytes.
    const Case cases[] = {
        {"empty source", src, 0, dst, 64, 1, 0, 0, ERR_NOERR},
        {"chain bits 0", src, 11, dst, 64, 0, 0, 0, BADPARAMS},
        {"chain bits 9", src, 11, dst, 64, 9, 0, 0, BADPARAMS},
        {"good below lazy", src, 11, dst, 64, 5, 3, 4, BADPARAMS},
        {"no source", nullptr, 11, dst, 64, 1, 0, 0, BADPARAMS},
        {"no destination", src, 11, nullptr, 64, 1, 0, 0, BADPARAMS},
        {"capacity below 6", src, 11, dst, 5, 1, 0, 0, BUFFERTOOSMALL},
        {"stream does not fit", src, 11, dst, 40, 1, 0, 0, BUFFERTOOSMALL},
    };
    for (const Case& c : cases) {
        u32 len = c.cap;
        EXPECT_EQ(c.want, LzisCompress(c.src, c.srcLen, c.dst, &len, c.a, c.g, c.z)) << c.what;
        // The length is looked at only after success; for the failures the test makes no demand on
        // it.
        if (c.want == ERR_NOERR) {
            EXPECT_EQ(0u, len) << c.what;
        }
    }
    // No source bytes at all is valid and gives no output, unlike the streams of 1 to 5 bytes,
    // which are too short to be one.
    u32 len = 64;
    EXPECT_EQ(ERR_NOERR, LzisDecompress(src, 0, dst, &len));
    EXPECT_EQ(0u, len);
    len = 64;
    EXPECT_EQ(BADPARAMS, LzisDecompress(nullptr, 10, dst, &len));
    EXPECT_EQ(BADPARAMS, LzisDecompress(src, 10, nullptr, &len));
}

TEST(LzisCodec, RoundTripsEveryLevelOverTheCorpus)
{
    for (const corpus::Sample& s : corpus::All()) {
        // SIZE_MAX marks the first level, which has no smaller effort to be compared with.
        size_t previous = SIZE_MAX;
        for (const TLzisLevel& lv : g_LzisLevels) {
            const Bytes packed = Compress(s.data, lv);
            const u32 n = static_cast<u32>(s.data.size());
            Decoded d = Decompress(packed, n);
            ASSERT_EQ(ERR_NOERR, d.err) << s.name << " level " << int(lv.btChainBits);
            ASSERT_TRUE(d.out == s.data) << s.name << " level " << int(lv.btChainBits);
            // With one byte less room than the content needs, the decoder must say so. Empty
            // samples are left out because n - 1 would wrap to the largest u32.
            if (n) {
                EXPECT_EQ(BUFFERTOOSMALL, Decompress(packed, n - 1).err) << s.name;
            }
            // More effort never costs much room (and mostly saves some).
            if (previous != SIZE_MAX) {
                // Allows 2 percent and one byte over the level before: after 1000 bytes, up to
                // 1021 pass.
                EXPECT_LE(packed.size(), previous + previous / 50 + 1) << s.name;
            }
            previous = packed.size();
        }
    }
}

TEST(LzisCodec, OtherParameterSetsRoundTrip)
{
    const Bytes text = corpus::Text(30000, 5);
    // The second value is at least the third in each set, since a good length below the lazy limit
    // is refused.
    const TLzisLevel sets[] = {{2, 2, 2}, {3, 10, 0}, {8, 0, 0}, {4, 255, 100}, {6, 30, 30}};
    for (const TLzisLevel& lv : sets) {
        const Bytes packed = Compress(text, lv);
        EXPECT_LT(packed.size(), text.size() / 2);
        EXPECT_EQ(text, Decompress(packed, 30000).out);
    }
}

TEST(LzisCodec, WorkTablesFailCleanly)
{
    const Bytes text = corpus::Text(1000);
    Bytes dst(2000);
    // The limit is shared by the whole program, so it has to be put back. The check in between is
    // an EXPECT, not an ASSERT, because leaving early would keep the low limit for later tests.
    const u32 saved = g_dwPtrMemLimit;
    g_dwPtrMemLimit = g_dwPtrMemUsed + 1000;  // room for no work table
    u32 len = 2000;
    EXPECT_EQ(NOTENOUGHMEM, LzisCompress(text.data(), 1000, dst.data(), &len, 8, 255, 255));
    g_dwPtrMemLimit = saved;
}

}  // namespace
