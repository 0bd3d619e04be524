/*
 * Checks colour reduction from pixels to palette: counting the colours of a bitmap, cutting them
 * into boxes, merging nearest colours, turning the result into a palette, and the separate
 * neural-net quantizer. The counted lists hold weighted channels, red times 2, green times 3 and
 * blue times 1, and the palette step divides these weights out again. Small helpers convert
 * between the library's records and a plain comparable struct, and build bitmaps from pixel lists.
 * Expected values are worked out by hand, except for the neural-net model cases, which come from
 * binary data files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "drawtest.h"
#include "srclib/data/quicksort.h"
#include "srclib/gfx/quantize.h"

namespace {

// Mirror of TQuantColor that can be compared and printed. Equality includes the count, so a colour
// with the wrong number of pixels fails too; entries written without a count get 0.
struct Q {
    u16 r, g, b;
    u32 count = 0;
    bool operator==(const Q&) const = default;
};

// Lets the test library show the colour values when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Q& q)
{
    return o << "(" << q.r << ", " << q.g << ", " << q.b << ", " << q.count << ")";
}

// Copies the entries out, so the result stays valid after the list itself has been freed.
std::vector<Q> Plain(const TQuantColor* list, u32 n)
{
    std::vector<Q> v;
    for (u32 i = 0; i < n; ++i)
        v.push_back({list[i].wRed, list[i].wGreen, list[i].wBlue, list[i].dwCount});
    return v;
}

std::vector<TQuantColor> Packed(const std::vector<Q>& v)
{
    std::vector<TQuantColor> out;
    for (const Q& q : v)
        out.push_back(TQuantColor{q.r, q.g, q.b, q.count});
    return out;
}

// Takes the pixels row by row: with w = 4, index 5 lands at column 1, row 1. With an empty px no
// pixel is set, which is enough for tests where only size and format matter. Sizes and positions
// are cast to 16 bits and must fit there.
std::unique_ptr<CBitmap> Make(int w, int h, i16 format, const std::vector<u32>& px)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(i16(w), i16(h), format, nullptr), ERR_NOERR);
    for (size_t i = 0; i < px.size(); ++i)
        b->SetPixel(i16(i % w), i16(i / w), px[i]);
    return b;
}

using Counter = ERR (*)(TQuantColor**, u32*, CBitmap*, const TRect*);

// Runs one counter, checks its result code and returns a copy of the list. The list goes back to
// g_pPtrPool here, so callers have nothing to release. A null list gives an empty vector.
std::vector<Q> Count(Counter f, CBitmap* b, const TRect* r, ERR want = ERR_NOERR)
{
    TQuantColor* list = nullptr;
    u32 n = 0;
    EXPECT_EQ(f(&list, &n, b, r), want);
    std::vector<Q> v = list ? Plain(list, n) : std::vector<Q>{};
    g_pPtrPool->Free(list);
    return v;
}

TEST(Quantize, ColourCountersListAsTheTextSays)
{
    TRect inner;
    // Right and bottom are part of the rectangle: columns 1 to 2 and rows 0 to 1, four pixels. In
    // the 15-bit case these are 2, 2, 3 and 2, hence counts of 3 and 1.
    SetRect(&inner, 1, 0, 2, 1);
    struct Case {
        const char* name;
        Counter f;
        int w, h;
        i16 format;
        std::vector<u32> px;
        const TRect* rect;
        std::vector<Q> want;
    };
    // The 15-bit counter widens each 5-bit channel by 8 before weighting: red 31 gives 31 * 8 * 2
    // = 496, blue 31 gives 248. The 24-bit counter weights the bytes directly, so 0x0A0B0C becomes
    // 20, 33, 12. The two also differ in order: ascending pixel value against last found colour
    // first.
    std::vector<Case> cases = {
        {"15: ascending value", CountColors15, 2, 1, PF_555, {0x7C00, 0x001F}, nullptr,
         {{0, 0, 248, 1}, {496, 0, 0, 1}}},
        {"15: bit 15 ignored", CountColors15, 2, 1, PF_565, {0x8000, 0x0000}, nullptr, {{0, 0, 0, 2}}},
        {"15: rectangle only", CountColors15, 4, 2, PF_555, {1, 2, 2, 1, 1, 3, 2, 1}, &inner,
         {{0, 0, 16, 3}, {0, 0, 24, 1}}},
        {"24: newest first", CountColors24, 3, 1, PF_24, {0x0A0B0C, 0x010203, 0x0A0B0C}, nullptr,
         {{2, 6, 3, 1}, {20, 33, 12, 2}}},
        {"32: fourth byte ignored", CountColors24, 2, 1, PF_32, {0x01FFFFFF, 0xFFFFFF}, nullptr,
         {{510, 765, 255, 2}}},
        {"24: rectangle", CountColors24, 4, 2, PF_24, {1, 2, 3, 4, 5, 3, 2, 8}, &inner,
         {{0, 0, 3, 2}, {0, 0, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Make(c.w, c.h, c.format, c.px);
        EXPECT_EQ(Count(c.f, b.get(), c.rect), c.want);
    }
}

TEST(Quantize, CountersRefuseWhatTheyCannotRead)
{
    auto b8 = Make(2, 2, PF_8, {});
    auto b24 = Make(3, 2, PF_24, {});
    auto b16 = Make(3, 2, PF_555, {});
    // Never created, so it has no pixel memory; both counters answer that with ERR_UNKNOWN.
    CBitmap none;
    TRect outside, empty, negative;
    // The bitmaps are three pixels wide, so the last valid column is 2 and a right edge of 3 is
    // just outside.
    SetRect(&outside, 1, 0, 3, 1);
    // Left lies beyond right. Because the edges are inclusive, left equal to right would still be
    // one column.
    SetRect(&empty, 2, 0, 1, 1);
    SetRect(&negative, -1, 0, 1, 1);
    struct Case {
        const char* name;
        Counter f;
        CBitmap* b;
        const TRect* r;
        ERR err;
    } cases[] = {
        {"24 on 8 bits", CountColors24, b8.get(), nullptr, ERR_NOTIMPLEMENTED},
        {"24 without bits", CountColors24, &none, nullptr, ERR_UNKNOWN},
        {"15 without bits", CountColors15, &none, nullptr, ERR_UNKNOWN},
        {"15 on 8 bits", CountColors15, b8.get(), nullptr, BADPARAMS},
        {"15 outside", CountColors15, b16.get(), &outside, BADPARAMS},
        {"24 outside", CountColors24, b24.get(), &outside, BADPARAMS},
        {"15 empty", CountColors15, b16.get(), &empty, BADPARAMS},
        {"24 empty", CountColors24, b24.get(), &empty, BADPARAMS},
        {"24 left of 0", CountColors24, b24.get(), &negative, BADPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dummy address and 77 are markers that show whether a failing counter wrote to its
        // output parameters.
        TQuantColor dummy{};
        TQuantColor* list = &dummy;
        u32 n = 77;
        EXPECT_EQ(c.f(&list, &n, c.b, c.r), c.err);
        if (c.f == CountColors24) {  // cleared first
            EXPECT_EQ(list, nullptr);
            EXPECT_EQ(n, 0u);
        } else {  // set only once counted
            EXPECT_EQ(list, &dummy);
            EXPECT_EQ(n, 77u);
        }
    }
}

// Runs MedianCut with the given chooser and returns the boxes in the order they came out. The list
// is passed by reference because MedianCut takes it as writable memory. The output is released
// through g_pPtrPool, as with the counters.
std::vector<Q> Cut(std::vector<TQuantColor>& list, u32 max, PFNPICKBOX pick, ERR want = ERR_NOERR)
{
    TQuantColor* out = nullptr;
    u32 n = 0;
    EXPECT_EQ(MedianCut(&out, &n, list.data(), u32(list.size()), max, pick), want);
    std::vector<Q> v = out ? Plain(out, n) : std::vector<Q>{};
    g_pPtrPool->Free(out);
    return v;
}

TEST(Quantize, MedianCutSplitsDownToTheColoursThemselves)
{
    std::vector<Q> colors = {{10, 30, 5, 4}, {200, 600, 100, 1}, {12, 33, 250, 2}, {400, 90, 0, 7},
                             {100, 100, 100, 3}};
    for (PFNPICKBOX pick : {PickBoxByCount, PickBoxBySpread, PickBoxByProduct, PickBoxMixed}) {
        // Packed anew for each chooser, so that no run sees a list the previous one may have
        // changed.
        std::vector<TQuantColor> list = Packed(colors);
        // Nine boxes are allowed for five colours. Splitting stops once each box holds a single
        // colour, whose average is the colour itself.
        std::vector<Q> got = Cut(list, 9, pick);
        ASSERT_EQ(got.size(), colors.size());
        std::vector<Q> sortedGot = got, sortedIn = colors;
        // The order of the boxes depends on the chooser, so both sides are sorted before they are
        // compared. The colours are distinct, which makes the count unnecessary as a key.
        auto byColor = [](const Q& a, const Q& b) { return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b); };
        std::sort(sortedGot.begin(), sortedGot.end(), byColor);
        std::sort(sortedIn.begin(), sortedIn.end(), byColor);
        EXPECT_EQ(sortedGot, sortedIn);
    }
}

TEST(Quantize, MedianCutCutsGreenOnATieAndAverages)
{
    // Red and green both span 100: green is cut at 50, so the two green-low
    // colours form box 0 and the others box 1.
    std::vector<TQuantColor> list =
        Packed({{0, 100, 0, 1}, {100, 0, 0, 3}, {0, 0, 0, 1}, {100, 100, 0, 1}});
    // Averages are weighted by count: box 0 has red (3 * 100 + 1 * 0) / 4 = 75 and count 4.
    EXPECT_EQ(Cut(list, 2, PickBoxBySpread), (std::vector<Q>{{75, 0, 0, 4}, {50, 100, 0, 2}}));
    // Blue must be strictly wider than the channel chosen to be cut.
    list = Packed({{0, 0, 0, 1}, {0, 0, 9, 1}, {8, 0, 0, 1}});
    // Blue spans 9 against 8 for red, so blue is cut and the two colours with blue 0 share box 0.
    EXPECT_EQ(Cut(list, 2, PickBoxBySpread), (std::vector<Q>{{4, 0, 0, 2}, {0, 0, 9, 1}}));
    list = Packed({{0, 0, 0, 1}, {0, 0, 8, 1}, {8, 0, 0, 1}});
    // With both spans at 8 red keeps the cut: the two colours with red 0 are averaged to blue 4.
    EXPECT_EQ(Cut(list, 2, PickBoxBySpread), (std::vector<Q>{{0, 0, 4, 2}, {8, 0, 0, 1}}));
}

TEST(Quantize, ChoosersKeepTheFirstBoxOnTies)
{
    // Of the last three values in each box, the first is what the spread chooser compares, here
    // the squared width (3 gives 9, 4 gives 16), and the second is the count. Box 0 has a count of
    // 9 but no spread, so the choosers must skip it.
    TQuantBox boxes[4] = {};
    boxes[0] = {0, 0, 0, 0, 0, 0, 0, 9, 0};    // cannot be split
    boxes[1] = {0, 3, 0, 0, 0, 0, 9, 2, 9};
    boxes[2] = {0, 4, 0, 0, 0, 0, 16, 2, 11};
    boxes[3] = {0, 1, 0, 0, 0, 0, 1, 18, 13};
    // Boxes 1 and 2 both count 2, and the earlier one wins.
    EXPECT_EQ(PickBoxByCount(boxes, 3, 0), boxes + 1);
    EXPECT_EQ(PickBoxByCount(boxes, 4, 0), boxes + 3);
    EXPECT_EQ(PickBoxBySpread(boxes, 4, 0), boxes + 2);
    EXPECT_EQ(PickBoxByProduct(boxes, 4, 0), boxes + 2);  // 32 beats 18 and 18
    EXPECT_EQ(PickBoxByProduct(boxes, 2, 0), boxes + 1);
    // With 4 boxes, a maximum of 8 still selects by count (18 in box 3), while 7 already selects
    // by spread (16 in box 2).
    EXPECT_EQ(PickBoxMixed(boxes, 4, 8), boxes + 3);       // 8 <= 8: by count
    EXPECT_EQ(PickBoxMixed(boxes, 4, 7), boxes + 2);       // then by spread
    // Only box 0 is offered and it cannot be split, so there is nothing to choose and the result
    // is null.
    EXPECT_EQ(PickBoxBySpread(boxes, 1, 0), nullptr);
    EXPECT_EQ(PickBoxByCount(boxes, 1, 0), nullptr);
}

TEST(Quantize, MedianCutRefusesWhatCannotBeCut)
{
    std::vector<TQuantColor> same = Packed({{1, 1, 1, 1}, {1, 1, 1, 5}});  // repeated: no box to split
    EXPECT_TRUE(Cut(same, 2, PickBoxByCount, BADPARAMS).empty());
    std::vector<TQuantColor> list = Packed({{1, 1, 1, 1}, {2, 2, 2, 5}});
    EXPECT_TRUE(Cut(list, 0, PickBoxByCount, BADPARAMS).empty());
    EXPECT_TRUE(Cut(list, 2, nullptr, BADPARAMS).empty());
    // Returns the address one past the last box. MedianCut has to check the chooser's answer
    // against the boxes in use and refuse this one.
    PFNPICKBOX past = [](TQuantBox* b, u32 k, u32) { return b + k; };
    EXPECT_TRUE(Cut(list, 2, past, BADPARAMS).empty());
}

TEST(Quantize, CompareQuantColorsOrdersRedGreenBlue)
{
    // The result is exactly -1, 0 or 1, and the count plays no part: 1 against 9 compares equal.
    // 40000 does not fit in a signed 16-bit value, so that case fails if the channels are compared
    // as signed.
    struct Case {
        Q a, b;
        int want;
    } cases[] = {{{1, 9, 9}, {2, 0, 0}, -1}, {{2, 1, 9}, {2, 2, 0}, -1}, {{2, 2, 3}, {2, 2, 1}, 1},
                 {{5, 5, 5, 1}, {5, 5, 5, 9}, 0}, {{40000, 0, 0}, {1, 0, 0}, 1}};
    for (const Case& c : cases) {
        std::vector<TQuantColor> p = Packed({c.a, c.b});
        EXPECT_EQ(CompareQuantColors(&p[0], &p[1]), c.want) << c.a << c.b;
    }
}

TEST(Quantize, MergeNearestColors)
{
    struct Case {
        const char* name;
        std::vector<Q> in;
        u32 target;
        std::vector<Q> want;
    };
    // Merged channels are count-weighted and rounded down. In the third case red is (50 * 4 + 60 *
    // 2) / 6 = 53 and green 20 / 6 = 3; the new count of 6 then passes the 5 of the entry before
    // it.
    std::vector<Case> cases = {
        {"merge", {{100, 0, 0, 3}, {200, 0, 0, 1}}, 1, {{125, 0, 0, 4}}},
        {"target not below: only sorted", {{1, 0, 0, 1}, {2, 0, 0, 5}, {3, 0, 0, 2}}, 3,
         {{2, 0, 0, 5}, {3, 0, 0, 2}, {1, 0, 0, 1}}},
        // The last (least) goes to the first entry at the smallest distance,
        // which then moves forward past the smaller counts.
        {"nearest, moved forward", {{0, 0, 0, 9}, {300, 0, 0, 5}, {50, 0, 0, 4}, {60, 10, 0, 2}}, 3,
         {{0, 0, 0, 9}, {53, 3, 0, 6}, {300, 0, 0, 5}}},
        // (70, 20) and (50, 0) are both 10 away from (60, 10): the first wins.
        {"first of equal distance", {{70, 20, 0, 5}, {50, 0, 0, 4}, {60, 10, 0, 1}}, 2,
         {{68, 18, 0, 6}, {50, 0, 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TQuantColor> list = Packed(c.in);
        // Goes in as the length of the list and comes back as the number of entries left.
        u32 n = u32(list.size());
        EXPECT_EQ(MergeNearestColors(list.data(), &n, c.target), ERR_NOERR);
        EXPECT_EQ(Plain(list.data(), n), c.want);
    }
    std::vector<TQuantColor> list = Packed({{1, 0, 0, 1}});
    u32 n = 1;
    // Zero colours cannot be reached by merging; the call is refused and n keeps its value.
    EXPECT_EQ(MergeNearestColors(list.data(), &n, 0), BADPARAMS);
    EXPECT_EQ(n, 1u);
}

TEST(Quantize, MergeKeepsQuickSortsOrderOfEqualCounts)
{
    // Equal counts stay where the library's sort leaves them; the same sort
    // over the same list gives the reference order.
    std::mt19937 rng(4);
    // 40 entries share only four possible counts, so ties are certain. Red holds the index, which
    // makes each entry unique and any change in the order of equal counts visible. The fixed seed
    // keeps the list the same in each run.
    std::vector<TQuantColor> list;
    for (u16 i = 0; i < 40; ++i)
        list.push_back(TQuantColor{i, u16(rng() % 700), 0, u32(rng() % 4)});
    std::vector<TQuantColor> want = list;
    // Descending by count and 0 for equal counts, so the order within a tie is left to the sort
    // alone.
    QuickSortOf(want.data(), u32(want.size()), [](const TQuantColor* a, const TQuantColor* b) {
        return a->dwCount > b->dwCount ? -1 : a->dwCount < b->dwCount ? 1 : 0;
    });
    u32 n = u32(list.size());
    // With the target equal to the length nothing is merged, and only the sorting step is seen.
    MergeNearestColors(list.data(), &n, n);
    EXPECT_EQ(Plain(list.data(), n), Plain(want.data(), n));
}

TEST(Quantize, ColoursToPalette)
{
    // Dividing by the weights drops the remainder: 510 / 2, 765 / 3 and 255 give white, while 3,
    // 5, 7 give 1, 1, 7.
    std::vector<TQuantColor> list = Packed({{510, 765, 255, 3}, {3, 5, 7, 1}});
    CPalette* pal = nullptr;
    ASSERT_EQ(QuantColorsToPalette(&pal, list.data(), 2), ERR_NOERR);
    // The palette belongs to the caller after the call, hence the owner that deletes it.
    std::unique_ptr<CPalette> own(pal);
    TColorRec c;
    pal->GetEntry(0, &c);
    EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue, c.reserved}), (std::vector<int>{255, 255, 255, 0}));
    pal->GetEntry(1, &c);
    EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue}), (std::vector<int>{1, 1, 7}));
}

// ---- Neural net ------------------------------------------------------------

TEST(Quantize, NeuralNetStartsAndSteps)
{
    // Two neurons share 65,536 equally. One contest takes 1/1,024 of each share, 32768 / 1024 =
    // 32, and gives the winner 64. The winner's bias falls by 1,024 times its net gain of 32,
    // which is 32 * 1024 - 65536 = -32768.
    TColorNet net{};
    net.count = 2;
    net.network[0][0] = 0;
    net.network[1][0] = net.network[1][1] = net.network[1][2] = 2048;
    net.freq[0] = net.freq[1] = 32768;
    // A sample nearer neuron 1 wins it; its share grows.
    EXPECT_EQ(net.Contest(3000, 3000, 3000), 1);
    EXPECT_EQ(net.freq[1], 32768 - 32 + 64);
    EXPECT_EQ(net.bias[1], 32 * 1024 - 65536);
    EXPECT_EQ(net.freq[0], 32768 - 32);

    // Without a starting palette and n = 2 the neurons start at 0 and 2,048,
    // which a one-pixel grey picture between them learns from: with one
    // cycle the only sample pulls neuron 0 all the way (alpha 1,024).
    auto b = Make(1, 1, PF_24, {0x101010});
    CPalette* pal = nullptr;
    ASSERT_EQ(NeuralQuantize(&pal, 2, b.get(), 1), ERR_NOERR);
    std::unique_ptr<CPalette> own(pal);
    TColorRec c0, c1;
    pal->GetEntry(0, &c0);
    pal->GetEntry(1, &c1);
    EXPECT_EQ(c0.red, 0x10);
    // Neuron 1 starts at 2,048 and moves as its neighbour at distance 1.
    const i32 weight = ((1024 - 1) * 256 / 1024) * 1024;
    EXPECT_EQ(c1.red, (2048 - (((2048 - 256) * weight) >> 18)) >> 4);
}

// One recorded run of the neural quantizer: its inputs, an optional starting palette and the
// palette expected from it.
struct NeuralCase {
    int w, h;
    u32 n;
    i32 cycles;
    std::vector<TColorRec> start;
    std::vector<u8> pixels;
    std::vector<TColorRec> want;
};

// Reads a little-endian data file: width and height as 16 bits, colour count and cycles as 32
// bits, and a flag byte at offset 12. After these 13 bytes come the starting palette if the flag
// is set, three bytes per pixel, and the expected palette.
NeuralCase ReadCase(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/quantize/" + name, std::ios::binary);
    std::vector<u8> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NeuralCase c;
    EXPECT_GE(d.size(), 13u) << name;
    // ASSERT macros work only in functions that return nothing, so the length is checked with
    // EXPECT and the early return is written out.
    if (d.size() < 13)
        return c;
    c.w = ReadU16LE(&d[0]);
    c.h = ReadU16LE(&d[2]);
    c.n = ReadU32LE(&d[4]);
    c.cycles = ReadI32LE(&d[8]);
    size_t at = 13;
    // Reads n entries of four bytes and moves the shared position on, so the calls must follow the
    // order of the file.
    auto colors = [&](u32 n) {
        std::vector<TColorRec> v(n);
        for (auto& e : v) {
            e = TColorRec{d[at], d[at + 1], d[at + 2], d[at + 3]};
            at += 4;
        }
        return v;
    };
    if (d[12])
        c.start = colors(c.n);
    c.pixels.assign(d.begin() + at, d.begin() + at + 3 * c.w * c.h);
    at += 3 * c.w * c.h;
    c.want = colors(c.n);
    return c;
}

TEST(Quantize, NeuralQuantizeEqualsTheModel)
{
    for (const char* name :
         {"neural_gradient.bin", "neural_blobs.bin", "neural_start.bin", "neural_256.bin", "neural_one.bin"}) {
        SCOPED_TRACE(name);
        NeuralCase c = ReadCase(name);
        ASSERT_EQ(c.want.size(), c.n);
        std::vector<u32> px;
        // The file stores blue, green, red; blue goes into the low byte, as SetPixel expects for
        // 24 bits.
        for (size_t i = 0; i < c.pixels.size(); i += 3)
            px.push_back(c.pixels[i] | u32(c.pixels[i + 1]) << 8 | u32(c.pixels[i + 2]) << 16);
        auto b = Make(c.w, c.h, PF_24, px);
        CPalette* pal = c.start.empty() ? nullptr : drawtest::MakePalette(c.start);
        ASSERT_EQ(NeuralQuantize(&pal, c.n, b.get(), c.cycles), ERR_NOERR);
        // Takes whatever pal points to after the call, so the test deletes just that one palette.
        std::unique_ptr<CPalette> own(pal);
        ASSERT_EQ(pal->GetCount(), c.n);
        for (u32 i = 0; i < c.n; ++i) {
            TColorRec e;
            pal->GetEntry(i, &e);
            // The fourth byte must come out as 0 whatever the file holds there.
            EXPECT_EQ((std::vector<int>{e.blue, e.green, e.red, e.reserved}),
                      (std::vector<int>{c.want[i].blue, c.want[i].green, c.want[i].red, 0}))
                << "entry " << i;
        }
    }
}

TEST(Quantize, NeuralQuantizeSamplingStep)
{
    // 503 pixels: 503 divides the count, so the step is 499 and the pass
    // still visits every pixel once; 1,000 pixels take 503. A picture whose
    // pixels are all one colour except one shows the visit: with n = 1 and
    // cycles = count, the last sample decides the colour most.
    for (int count : {503, 1000}) {
        SCOPED_TRACE(count);
        int step = count % 503 ? 503 : 499;
        // Position of the final sample when the walk starts at pixel 0 and wraps around: for 503
        // pixels (502 * 499) % 503 = 4, for 1,000 pixels (999 * 503) % 1000 = 497.
        int last = int((u64(count - 1) * step) % count);
        std::vector<u32> px(count, 0x000000);
        px[last] = 0xF0F0F0;
        auto b = Make(count, 1, PF_24, px);
        CPalette* pal = nullptr;
        ASSERT_EQ(NeuralQuantize(&pal, 1, b.get(), 1), ERR_NOERR);
        std::unique_ptr<CPalette> own(pal);
        TColorRec e;
        pal->GetEntry(0, &e);
        EXPECT_EQ(e.red, 0xF0);  // alpha still 1,024 at the last sample: the neuron is the sample
    }
}

TEST(Quantize, NeuralQuantizeRefusesBadArguments)
{
    // Sixteen pixels, so 16 is the highest cycle count the picture allows and 17 the first one
    // refused. Likewise 0 and 257 lie just outside the accepted colour counts.
    auto b = Make(4, 4, PF_24, {});
    auto b8 = Make(4, 4, PF_8, {});
    struct Case {
        const char* name;
        u32 n;
        CBitmap* bitmap;
        i32 cycles;
        u32 startColors;
    } cases[] = {
        {"n 0", 0, b.get(), 1, 0},          {"n 257", 257, b.get(), 1, 0},
        {"cycles 0", 4, b.get(), 0, 0},     {"cycles past the pixels", 4, b.get(), 17, 0},
        {"8-bit picture", 4, b8.get(), 1, 0}, {"short starting palette", 4, b.get(), 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette* pal = c.startColors ? drawtest::MakePalette(std::vector<TColorRec>(c.startColors)) : nullptr;
        CPalette* given = pal;
        EXPECT_EQ(NeuralQuantize(&pal, c.n, c.bitmap, c.cycles), BADPARAMS);
        // After a refusal the starting palette still belongs to the caller, which is why the test
        // deletes it; where none was given, deleting null does nothing.
        EXPECT_EQ(pal, given);  // nothing consumed
        delete pal;
    }
}

}  // namespace
