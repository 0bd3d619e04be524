#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "srclib/gfx/dct.h"
#include "support/vecfile.h"

using testsupport::CVecFile;

namespace {

std::vector<u8> Fixture(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/dct/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name << " (tests/data/dct/make_dct.py makes it)";
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// The AC codes of the module's table, as bit texts by symbol.
std::map<int, std::string> AcCodes()
{
    std::map<int, std::string> out;
    u32 code = 0;
    int i = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int n = 0; n < DCT_AC_COUNTS[len]; ++n, ++code, ++i) {
            std::string s;
            for (int b = len - 1; b >= 0; --b)
                s += (code >> b) & 1 ? '1' : '0';
            out[DCT_AC_SYMBOLS[i]] = s;
        }
        code <<= 1;
    }
    return out;
}

// Hand-made block data, a bit text at a time.
struct Bits {
    std::string s;

    static std::string Value(int v, int* size)
    {
        int n = 0;
        for (int a = v < 0 ? -v : v; a; a >>= 1)
            ++n;
        *size = n;
        const int b = v >= 0 ? v : v + (1 << n) - 1;
        std::string t;
        for (int i = n - 1; i >= 0; --i)
            t += (b >> i) & 1 ? '1' : '0';
        return t;
    }
    Bits& Dc(int v)
    {
        static const char* codes[] = {"010",  "011",   "100",    "00",      "101",     "110",
                                      "1110", "11110", "111110", "1111110", "11111110"};
        int n;
        std::string t = Value(v, &n);
        s += codes[n] + t;
        return *this;
    }
    Bits& Ac(int run, int v)
    {
        int n;
        std::string t = Value(v, &n);
        s += AcCodes().at(run << 4 | n) + t;
        return *this;
    }
    Bits& Zrl()
    {
        s += AcCodes().at(0xF0);
        return *this;
    }
    Bits& Eob()
    {
        s += AcCodes().at(0x00);
        return *this;
    }
    Bits& Raw(const std::string& t)
    {
        s += t;
        return *this;
    }
    // A coefficient block of DC v and nothing else.
    Bits& Flat(int v) { return Dc(v).Eob(); }
    std::vector<u8> Bytes() const
    {
        std::vector<u8> out((s.size() + 7) / 8, 0);
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == '1')
                out[i / 8] |= static_cast<u8>(0x80 >> (i % 8));
        return out;
    }
};

std::vector<u8> File(int w, int h, int scale, const Bits& bits, const char* sig = "DCT")
{
    std::vector<u8> f = {u8(sig[0]), u8(sig[1]), u8(sig[2]), u8(sig[3]), u8(w), u8(w >> 8), u8(h), u8(h >> 8),
                         u8(scale), u8(scale >> 8)};
    std::vector<u8> b = bits.Bytes();
    f.insert(f.end(), b.begin(), b.end());
    return f;
}

struct Decoder {
    CDCTDecoder d{DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS};

    std::unique_ptr<CBitmap> Read(const std::vector<u8>& bytes, i16 format, ERR* err)
    {
        CVecFile f(bytes);
        f.pos = 3;  // the reader seeks to the start itself
        CBitmap* out = reinterpret_cast<CBitmap*>(1);
        *err = d.DCTRead(&out, &f, format);
        return std::unique_ptr<CBitmap>(out);
    }
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

Rgb At(CBitmap& b, int x, int y)
{
    const u32 v = b.GetPixel(i16(x), i16(y));
    if (b.GetFormat() == PF_24)
        return {int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)};
    return {int(v >> 10 & 31), int(v >> 5 & 31), int(v & 31)};
}

// ---- The file: signature, scale, format -----------------------------------------

TEST(DctRead, SignatureScaleAndFormat)
{
    Bits flat;
    flat.Flat(0).Flat(0).Flat(0);
    struct Case {
        const char* name;
        std::vector<u8> file;
        i16 format;
        ERR err;
        bool bitmap;
    } cases[] = {
        {"scale 16", File(8, 8, 16, flat), PF_24, ERR_NOERR, true},
        {"scale 5000", File(8, 8, 5000, flat), PF_555, ERR_NOERR, true},
        {"scale 15", File(8, 8, 15, flat), PF_24, OUTOFRANGE, true},
        {"scale 5001", File(8, 8, 5001, flat), PF_24, OUTOFRANGE, true},
        {"signature", File(8, 8, 64, flat, "DCT1"), PF_24, DCT_NOSIGNATURE, false},
        {"lower case", File(8, 8, 64, flat, "dct"), PF_24, DCT_NOSIGNATURE, false},
        {"short file", {'D', 'C'}, PF_24, ERR_EOF, false},
        {"8-bit", File(8, 8, 64, flat), PF_8, ERR_NOTIMPLEMENTED, false},
        {"5-6-5", File(8, 8, 64, flat), PF_565, ERR_NOTIMPLEMENTED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d;
        ERR err;
        auto b = d.Read(c.file, c.format, &err);
        EXPECT_EQ(err, c.err);
        ASSERT_EQ(b != nullptr, c.bitmap);
        if (b) {
            EXPECT_EQ(b->GetWidth(), 8);
            EXPECT_EQ(b->GetFormat(), c.format);
        }
        if (b && c.err == OUTOFRANGE) {
            // Nothing decoded, and nothing left undefined either.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(b->GetPixel(i16(x), i16(y)), 0u);
        }
    }
    // Read errors come back as they are, with no bitmap.
    for (int after : {0, 1}) {
        Decoder d;
        CVecFile f(File(8, 8, 64, flat));
        f.failReadsAfter = after;
        CBitmap* out = nullptr;
        EXPECT_EQ(d.d.DCTRead(&out, &f, PF_24), READFAIL);
        EXPECT_EQ(out, nullptr);
    }
    // The signature error is the module's own, distinct from its group.
    EXPECT_NE(static_cast<ERR>(DCT_NOSIGNATURE), static_cast<ERR>(DCTCOMPRESS));
}

TEST(DctRead, FlatBlocksAndRangeTable)
{
    Bits flat;
    flat.Flat(0).Flat(0).Flat(0);
    Decoder d;
    ERR err;
    auto b24 = d.Read(File(8, 8, 64, flat), PF_24, &err);
    ASSERT_EQ(err, ERR_NOERR);
    auto b16 = d.Read(File(8, 8, 64, flat), PF_555, &err);
    ASSERT_EQ(err, ERR_NOERR);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(At(*b24, x, y), (Rgb{128, 128, 128}));
            ASSERT_EQ(At(*b16, x, y), (Rgb{16, 16, 16}));
        }
    EXPECT_EQ(d.d.GetTableFormat(), PF_555);

    // 8-bit channels at scale 64: one level per unit, limited at both ends.
    ASSERT_EQ(d.Read(File(8, 8, 64, flat), PF_24, &err)->GetWidth(), 8);
    struct {
        int v, level;
    } table24[] = {{127, 255}, {-128, 0}, {0, 128}, {1, 129}, {-1, 127}, {2047, 255}, {-2048, 0}};
    for (auto c : table24)
        EXPECT_EQ(d.d.Range(c.v), c.level) << c.v;
    // 5-bit channels: (|v| x q + 256) >> 9 either side of 16.
    ASSERT_EQ(d.Read(File(8, 8, 64, flat), PF_555, &err)->GetWidth(), 8);
    struct {
        int v, level;
    } table16[] = {{0, 16}, {3, 16}, {4, 17}, {-4, 15}, {119, 31}, {127, 31}, {-128, 0}};
    for (auto c : table16)
        EXPECT_EQ(d.d.Range(c.v), c.level) << c.v;
}

TEST(DctRead, CroppedEdgeBlocks)
{
    // 9 x 9: four blocks, each with its own red DC; green and blue equal red.
    const int dc[4] = {10, 20, -30, 40};
    Bits bits;
    for (int v : dc)
        bits.Flat(v).Flat(0).Flat(0);
    bits.Flat(99).Flat(0).Flat(0);  // a fifth block that must stay unread
    Decoder d;
    ERR err;
    auto b = d.Read(File(9, 9, 64, bits), PF_24, &err);
    ASSERT_EQ(err, ERR_NOERR);
    std::map<int, int> count;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const int block = (y / 8) * 2 + x / 8;
            const int level = 128 + dc[block];
            ASSERT_EQ(At(*b, x, y), (Rgb{level, level, level})) << x << "," << y;
            ++count[block];
        }
    EXPECT_EQ(count, (std::map<int, int>{{0, 64}, {1, 8}, {2, 8}, {3, 1}}));
}

TEST(DctRead, GreenAndBlueAreDifferencesFromRed)
{
    Bits red;
    red.Dc(5).Ac(0, 7).Ac(3, -12).Zrl().Ac(2, 1).Eob();
    struct Case {
        const char* name;
        Bits green, blue;
        bool equal;
    } cases[] = {
        {"no AC, DC 0", Bits().Flat(0), Bits().Flat(0), true},
        {"a DC difference", Bits().Flat(3), Bits().Flat(-3), false},
        {"an AC difference", Bits().Dc(0).Ac(1, 4).Eob(), Bits().Flat(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bits all = red;
        all.Raw(c.green.s).Raw(c.blue.s);
        Decoder d;
        ERR err;
        auto b = d.Read(File(8, 8, 64, all), PF_24, &err);
        ASSERT_EQ(err, ERR_NOERR);
        bool same = true, varies = false;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Rgb p = At(*b, x, y);
                same = same && p.r == p.g && p.r == p.b;
                varies = varies || p.r != At(*b, 0, 0).r;
            }
        EXPECT_EQ(same, c.equal);
        EXPECT_TRUE(varies);  // red's AC values did arrive
    }
}

// ---- The inverse transform against the model --------------------------------------

TEST(DctTransform, EqualsTheIntegerModel)
{
    const std::vector<u8> f = Fixture("idct.bin");
    ASSERT_EQ(f.size() % 256, 0u);
    ASSERT_GT(f.size(), 0u);
    for (size_t at = 0; at < f.size(); at += 256) {
        i16 block[64], want[64];
        for (int i = 0; i < 64; ++i) {
            block[i] = ReadI16LE(&f[at + 2 * i]);
            want[i] = ReadI16LE(&f[at + 128 + 2 * i]);
        }
        DCTInverseTransform(block);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(block[i], want[i]) << "case " << at / 256 << " sample " << i;
    }
}

double Psnr(CBitmap& b, const std::vector<u8>& rgb)
{
    double err = 0;
    const int w = b.GetWidth(), h = b.GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb p = At(b, x, y);
            const u8* q = &rgb[3 * (y * w + x)];
            err += std::pow(p.r - q[0], 2) + std::pow(p.g - q[1], 2) + std::pow(p.b - q[2], 2);
        }
    const double mse = err / (3.0 * w * h);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(DctRead, EncodedPicturesDecode)
{
    struct Case {
        const char* name;
        int w, h;
        double minPsnr;
    } cases[] = {{"gradient", 24, 16, 30}, {"odd", 13, 11, 30}, {"coarse", 24, 16, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> file = Fixture(std::string(c.name) + ".dct");
        const std::vector<u8> rgb = Fixture(std::string(c.name) + ".rgb");
        ASSERT_EQ(rgb.size(), size_t(3 * c.w * c.h));
        Decoder d;
        ERR err;
        auto b = d.Read(file, PF_24, &err);
        ASSERT_EQ(err, ERR_NOERR);
        ASSERT_EQ(b->GetWidth(), c.w);
        ASSERT_EQ(b->GetHeight(), c.h);
        EXPECT_GT(Psnr(*b, rgb), c.minPsnr);

        // The same picture at 5 bits a channel: every channel within a step
        // and a half of the 8-bit one.
        auto b16 = d.Read(file, PF_555, &err);
        ASSERT_EQ(err, ERR_NOERR);
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const Rgb p = At(*b, x, y), q = At(*b16, x, y);
                worst = std::max({worst, std::abs(p.r - q.r * 8 - 4), std::abs(p.g - q.g * 8 - 4),
                                  std::abs(p.b - q.b * 8 - 4)});
            }
        EXPECT_LE(worst, 12);
    }
}

// ---- Damaged data ---------------------------------------------------------------------

TEST(DctRead, DamagedDataStaysInside)
{
    // Each case decodes an 8 x 8 picture (16 x 8 where the damage should
    // reach the second block) and says what the first block's red is.
    struct Case {
        const char* name;
        Bits bits;
        int w;
        Rgb first;
    } cases[] = {
        // Runs that pass the 64th coefficient end the coded block there; the
        // next coded block starts after the symbol.
        {"run past the end", Bits().Dc(0).Zrl().Zrl().Zrl().Ac(15, 1).Flat(6).Flat(-6), 8, {128, 134, 122}},
        // Eight 1 bits are no DC code: every coded block stops at them.
        {"DC of eight 1 bits", Bits().Raw("11111111111111111111"), 16, {128, 128, 128}},
        // Sixteen 1 bits where an AC code is due end the block unread; green
        // then reads them as its DC code and stops too.
        {"sixteen 1 bits", Bits().Dc(20).Raw("1111111111111111"), 16, {148, 148, 148}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder d;
        ERR err;
        auto b = d.Read(File(c.w, 8, 64, c.bits), PF_24, &err);
        ASSERT_EQ(err, ERR_NOERR);
        EXPECT_EQ(At(*b, 0, 0), c.first);
    }

    // A stream that ends early reads as zeros past its end: the same pixels
    // as the file with the zeros written out.
    Bits one;
    one.Flat(10).Flat(0).Flat(0);
    std::vector<u8> cut = File(32, 16, 64, one), padded = cut;
    padded.resize(padded.size() + 4096, 0);
    Decoder d;
    ERR e1, e2;
    auto a = d.Read(cut, PF_24, &e1), b = d.Read(padded, PF_24, &e2);
    ASSERT_EQ(e1, ERR_NOERR);
    ASSERT_EQ(e2, ERR_NOERR);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(a->GetPixel(i16(x), i16(y)), b->GetPixel(i16(x), i16(y)));
    EXPECT_EQ(At(*a, 0, 0), (Rgb{138, 138, 138}));

    // A file with its header cut off has no valid scale.
    auto h = d.Read({'D', 'C', 'T', 0, 8, 0, 8, 0}, PF_24, &e1);
    EXPECT_EQ(e1, OUTOFRANGE);
}

// ---- The shared decoder and its dither --------------------------------------------------

TEST(DctShared, DitherBiasBuiltOnlyOnChange)
{
    DCTDone();
    Bits flat;
    flat.Flat(0).Flat(0).Flat(0);
    const std::vector<u8> file = File(8, 8, 64, flat);
    CBitmap* out = nullptr;
    CVecFile f(file);
    EXPECT_EQ(DCTReadFile(&out, &f, PF_24, 0), DCTCOMPRESS);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(DCTInit(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS), ERR_NOERR);
    auto read = [&](i16 strength) {
        CVecFile file2(file);
        CBitmap* bmp = nullptr;
        EXPECT_EQ(DCTReadFile(&bmp, &file2, PF_24, strength), ERR_NOERR);
        return std::unique_ptr<CBitmap>(bmp);
    };
    auto plain = read(0);
    EXPECT_EQ(DCTSharedDecoder()->GetBiasBuilds(), 0u);
    auto d1 = read(64);
    auto d2 = read(64);
    EXPECT_EQ(DCTSharedDecoder()->GetBiasBuilds(), 1u);
    // The bias is the ordered matrix less 32, times the strength / 64.
    EXPECT_EQ(At(*d1, 0, 0).r, 128 - 32);
    EXPECT_EQ(At(*d1, 1, 0).r, 128 + 0);
    EXPECT_EQ(At(*d1, 7, 7).r, 128 + 21 - 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(d1->GetPixel(i16(x), i16(y)), d2->GetPixel(i16(x), i16(y)));
    auto off = read(0);
    EXPECT_EQ(off->GetPixel(0, 0), plain->GetPixel(0, 0));
    EXPECT_EQ(DCTSharedDecoder()->GetBiasBuilds(), 1u);

    // A new decoder starts without dither: any strength builds it again.
    ASSERT_EQ(DCTInit(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS), ERR_NOERR);
    EXPECT_EQ(DCTSharedDecoder()->GetDither(), 0);
    read(64);
    EXPECT_EQ(DCTSharedDecoder()->GetBiasBuilds(), 1u);
    DCTDone();
    EXPECT_EQ(DCTSharedDecoder(), nullptr);
}

// ---- The block interface -----------------------------------------------------------------

TEST(DctBlocks, BlocksStartOnAByte)
{
    // Two blocks, each padded to a byte: 21 bits, then 3 + 21 + ... bits.
    Bits first, second;
    first.Flat(10).Flat(0).Flat(0);  // 21 bits: 3 bytes
    second.Flat(-20).Dc(0).Ac(0, 40).Eob().Flat(0);
    std::vector<u8> stream = {64, 0};
    for (const Bits* b : {&first, &second}) {
        std::vector<u8> bytes = b->Bytes();
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    const size_t firstEnd = 2 + first.Bytes().size(), secondEnd = firstEnd + second.Bytes().size();
    stream.resize(stream.size() + 8, 0);  // the look-ahead the interface allows

    for (i16 format : {PF_24, PF_555}) {
        CDCTDecoder d(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS);
        CBitmap bmp;
        ASSERT_EQ(bmp.Create(12, 6, format, nullptr), ERR_NOERR);
        const u8* p = stream.data();
        ASSERT_EQ(d.ReadHeader(&p), ERR_NOERR);
        ASSERT_EQ(p, stream.data() + 2);
        ASSERT_EQ(d.SetBitmap(&bmp, 0x1234), ERR_NOERR);
        ASSERT_NE(bmp.LockBits(), nullptr);
        EXPECT_EQ(d.DecodeBlock(&p, TRect{0, 0, 7, 5}), ERR_NOERR);
        EXPECT_EQ(p, stream.data() + firstEnd);
        // The second block is cut by the bitmap's right edge.
        EXPECT_EQ(d.DecodeBlock(&p, TRect{8, 0, 15, 5}), ERR_NOERR);
        EXPECT_EQ(p, stream.data() + secondEnd);
        bmp.UnlockBits();
        d.EndBitmap();
        EXPECT_EQ(d.GetBitmap(), &bmp);  // this decoder keeps it

        const int lvl = format == PF_24 ? 138 : 16 + ((10 * 64 + 256) >> 9);
        EXPECT_EQ(At(bmp, 0, 0), (Rgb{lvl, lvl, lvl}));
        EXPECT_EQ(At(bmp, 7, 5), (Rgb{lvl, lvl, lvl}));
        const Rgb second00 = At(bmp, 8, 0);
        EXPECT_EQ(second00.r, second00.b);
        EXPECT_NE(second00.r, second00.g);  // green's AC value
    }

    // Scale and format checks of the block form.
    CDCTDecoder d(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS);
    CBitmap b8, b24;
    ASSERT_EQ(b8.Create(8, 8, PF_8, nullptr), ERR_NOERR);
    ASSERT_EQ(b24.Create(8, 8, PF_24, nullptr), ERR_NOERR);
    const u8 bad[] = {15, 0}, good[] = {0x88, 0x13};
    const u8* p = bad;
    EXPECT_EQ(d.ReadHeader(&p), OUTOFRANGE);
    EXPECT_EQ(d.SetBitmap(&b24, 0), OUTOFRANGE);
    p = good;
    EXPECT_EQ(d.ReadHeader(&p), ERR_NOERR);
    EXPECT_EQ(d.SetBitmap(&b8, 0), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(d.SetBitmap(&b24, 0), ERR_NOERR);
    EXPECT_EQ(d.GetTableScale(), 5000);

    // The base only keeps the bitmap.
    CImageDecoder base;
    EXPECT_EQ(base.ReadHeader(&p), ERR_NOERR);
    EXPECT_EQ(base.SetBitmap(&b8, 0), ERR_NOERR);
    EXPECT_EQ(base.GetBitmap(), &b8);
    EXPECT_EQ(base.DecodeBlock(&p, TRect{0, 0, 7, 7}), ERR_NOERR);
    base.EndBitmap();
    EXPECT_EQ(base.GetBitmap(), nullptr);
}

TEST(DctBlocks, SkipBlockPassesWhatTheDecoderReads)
{
    // The table-driven skip walks the stored code sets through the limits
    // built at creation; over a whole encoded picture it must end where the
    // data does.
    for (const char* name : {"gradient.dct", "odd.dct", "coarse.dct"}) {
        SCOPED_TRACE(name);
        std::vector<u8> f = Fixture(name);
        const int w = ReadU16LE(&f[4]), h = ReadU16LE(&f[6]);
        const size_t end = f.size();
        f.resize(f.size() + 8, 0);
        CDCTDecoder d(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS);
        const u8* p = f.data() + 10;
        i16 bit = 0;
        for (int n = 0; n < ((w + 7) / 8) * ((h + 7) / 8); ++n)
            d.SkipBlock(&p, &bit);
        const size_t used = (p - f.data()) * 8 + bit;
        EXPECT_LE(used, end * 8);
        EXPECT_GT(used, end * 8 - 8);
    }
    // Damage ends the skip as it ends decoding: sixteen 1 bits stay.
    Bits b;
    b.Dc(3).Raw("1111111111111111");
    std::vector<u8> s = b.Bytes();
    s.resize(s.size() + 8, 0xFF);
    CDCTDecoder d(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS);
    const u8* p = s.data();
    i16 bit = 0;
    d.SkipBlock(&p, &bit);
    EXPECT_EQ((p - s.data()) * 8 + bit, 5);
}

TEST(DctBlocks, PutBlockCropsToTheBitmap)
{
    u8 red[64], green[64], blue[64];
    for (int i = 0; i < 64; ++i) {
        red[i] = u8(i % 32);
        green[i] = u8(1);
        blue[i] = u8(31 - i % 32);
    }
    for (i16 format : {PF_24, PF_555}) {
        CDCTDecoder d(DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS);
        CBitmap bmp;
        ASSERT_EQ(bmp.Create(10, 10, format, nullptr), ERR_NOERR);
        ASSERT_NE(bmp.LockBits(), nullptr);
        for (int y = 0; y < 10; ++y)
            std::memset(bmp.GetPixelAddress(0, i16(y)), 0, 10 * bmp.GetBytesPerPixel());
        d.PutBlock(&bmp, red, green, blue, 0, 0);
        d.PutBlock(&bmp, red, green, blue, 8, 8);
        bmp.UnlockBits();
        EXPECT_EQ(At(bmp, 3, 2), (Rgb{19, 1, 12}));
        EXPECT_EQ(At(bmp, 9, 9), (Rgb{9, 1, 22}));
        EXPECT_EQ(At(bmp, 8, 0), (Rgb{0, 0, 0}));
    }
}

}  // namespace
