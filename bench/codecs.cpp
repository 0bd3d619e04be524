// The block codecs against zlib (levels 1 and 6) and memcpy on the same data,
// in one run. Synthetic samples (word text, 8- and 24-bit pictures) stand
// beside real ones: the system's license texts and the bytes of a shared
// library, which no generator of ours shaped. Every figure after the table is
// ours over the peer's: time per run for decoding and encoding, then the
// packed size.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "srclib/files/lzis.h"
#include "srclib/files/lzssfunc.h"
#include "tests/support/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Real samples are cut to this, so one run stays short.
constexpr size_t kRealLimit = 1 << 20;

struct Data {
    std::string name;
    Bytes plain;
};

// The whole file is read before the cut, so limit bounds what is returned, not what is read. A
// file that can't be opened gives an empty vector, which Samples() takes as "leave this sample
// out".
Bytes ReadFile(const std::filesystem::path& p, size_t limit)
{
    std::ifstream in(p, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() > limit)
        b.resize(limit);
    return b;
}

// Every license text of the system, in name order, one after another.
Bytes LicenseTexts()
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code passed in, a missing directory gives an iterator already at its end, so
    // the result is empty and nothing is thrown. Symbolic links are skipped so that a text
    // reachable under a second name is not taken twice, which would make the sample pack better
    // than it should.
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
        if (e.is_regular_file() && !e.is_symlink())
            files.push_back(e.path());
    // Directory order is unspecified; sorting gives the same bytes from run to run on the same
    // system.
    std::sort(files.begin(), files.end());
    Bytes all;
    for (const auto& f : files) {
        Bytes b = ReadFile(f, kRealLimit);
        all.insert(all.end(), b.begin(), b.end());
    }
    if (all.size() > kRealLimit)
        all.resize(kRealLimit);
    return all;
}

// The C++ runtime this program runs on: machine code, tables and strings.
Bytes SharedLibrary()
{
    Dl_info info{};
    // Asks the dynamic loader which file holds the code of std::terminate, so no library path has
    // to be written here. A failed lookup gives an empty sample.
    if (!dladdr(reinterpret_cast<void*>(&std::terminate), &info) || !info.dli_fname)
        return {};
    return ReadFile(info.dli_fname, kRealLimit);
}

const std::vector<Data>& Samples()
{
    // Built on the first call and const from then on. Register() hands out pointers to these
    // elements, so the vector must not grow or be replaced while benchmarks can still run.
    static const std::vector<Data> s = [] {
        std::vector<Data> v = {
            {"text", corpus::Text(1 << 20)},
            {"pixels", corpus::Pixels(640, 480, 1)},
            {"pixels24", corpus::Pixels(320, 240, 3)},
        };
        Bytes licenses = LicenseTexts();
        if (!licenses.empty())
            v.push_back({"licenses", std::move(licenses)});
        else
            std::fprintf(stderr, "no license texts under /usr/share/common-licenses: that sample is left out\n");
        Bytes library = SharedLibrary();
        if (!library.empty())
            v.push_back({"library", std::move(library)});
        else
            std::fprintf(stderr, "the C++ runtime's file was not found: that sample is left out\n");
        return v;
    }();
    return s;
}

Bytes Lzss(const Bytes& in, u8 mode)
{
    // Leaves room for one extra bit per input byte: 1,048,576 bytes get 1,048,576 + 131,072 + 2 =
    // 1,179,650. n goes in as the room available and comes back as the packed size, to which the
    // buffer is then cut.
    Bytes out(in.size() + in.size() / 8 + 2);
    u32 n = static_cast<u32>(out.size());
    if (LzssCompress(in.data(), static_cast<u32>(in.size()), out.data(), &n, mode, nullptr) != ERR_NOERR)
        std::abort();
    out.resize(n);
    return out;
}

Bytes Lzis(const Bytes& in, int level)
{
    // Levels count from 1 and the table from 0, so level 3 uses entry 2. Level 0 would index
    // before the table.
    const TLzisLevel& lv = g_LzisLevels[level - 1];
    Bytes out(in.size() * 2 + 400);
    u32 n = static_cast<u32>(out.size());
    if (LzisCompress(in.data(), static_cast<u32>(in.size()), out.data(), &n, lv.btChainBits, lv.btGoodLength,
                     lv.btLazyLimit) != ERR_NOERR)
        std::abort();
    out.resize(n);
    return out;
}

Bytes Deflate(const Bytes& in, int level)
{
    // compressBound gives the worst case for this input, so a lack of room can't make compress2
    // fail. n then changes from capacity to packed length.
    uLongf n = compressBound(in.size());
    Bytes out(n);
    if (compress2(out.data(), &n, in.data(), in.size(), level) != Z_OK)
        std::abort();
    out.resize(n);
    return out;
}

// Our codecs by name: "lzss_A2", "lzss_C4", "lzis_1" to "lzis_3".
struct Codec {
    const char* name;
    bool lzis;
    int param;  // LZSS mode or LZIS level

    Bytes Pack(const Bytes& in) const { return lzis ? Lzis(in, param) : Lzss(in, static_cast<u8>(param)); }
    // The caller must size out to the plain length beforehand, since that size is passed as the
    // room available. The status and the length written are dropped here; BM_Decode finds a bad
    // result by comparing the bytes.
    void Unpack(const Bytes& packed, Bytes& out) const
    {
        u32 n = static_cast<u32>(out.size());
        if (lzis)
            LzisDecompress(packed.data(), static_cast<u32>(packed.size()), out.data(), &n);
        else
            LzssDecompress(packed.data(), static_cast<u32>(packed.size()), out.data(), &n, static_cast<u8>(param));
    }
};
const Codec kCodecs[] = {{"lzss_A2", false, 0xA2}, {"lzss_C4", false, 0xC4}, {"lzis_1", true, 1},
                         {"lzis_2", true, 2},       {"lzis_3", true, 3}};
const int kZlibLevels[] = {1, 6};

void Throughput(benchmark::State& st, size_t bytes)
{
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

void BM_Decode(benchmark::State& st, const Data* d, const Codec* c)
{
    // Packing stays outside the timed loop. The comparison after the loop sees what the last pass
    // left in out, and the rate counts plain bytes, so codecs with different packed sizes can be
    // compared.
    const Bytes packed = c->Pack(d->plain);
    Bytes out(d->plain.size());
    for (auto _ : st) {
        c->Unpack(packed, out);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != d->plain)
        st.SkipWithError("round trip failed");
    Throughput(st, out.size());
}

void BM_Inflate(benchmark::State& st, const Data* d, int level)
{
    const Bytes packed = Deflate(d->plain, level);
    Bytes out(d->plain.size());
    for (auto _ : st) {
        // uncompress overwrites n with the length it produced, so it is set back to the full room
        // before every call.
        uLongf n = out.size();
        uncompress(out.data(), &n, packed.data(), packed.size());
        benchmark::DoNotOptimize(out.data());
    }
    if (out != d->plain)
        st.SkipWithError("round trip failed");
    Throughput(st, out.size());
}

void BM_Memcpy(benchmark::State& st, const Data* d)
{
    Bytes out(d->plain.size());
    for (auto _ : st) {
        std::memcpy(out.data(), d->plain.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Throughput(st, out.size());
}

// A pass includes allocating and zero-filling the output buffer as well as packing. BM_Deflate
// does the same through Deflate(), so both sides of the ratio carry that cost, though their
// buffers differ in size.
void BM_Encode(benchmark::State& st, const Data* d, const Codec* c)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(c->Pack(d->plain).data());
    Throughput(st, d->plain.size());
}

void BM_Deflate(benchmark::State& st, const Data* d, int level)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(Deflate(d->plain, level).data());
    Throughput(st, d->plain.size());
}

std::string ZlibName(int level) { return "zlib_" + std::to_string(level); }

// Registers every run and the time ratios printed after them.
std::vector<TRatio> Register()
{
    std::vector<TRatio> ratios;
    for (const Data& d : Samples()) {
        // These prefixes give names such as "decode/text/lzss_A2". The ratios below and
        // PrintSizes() look runs up by the same spelling, so a change to the scheme must be made
        // in all three places.
        const std::string dec = "decode/" + d.name + "/", enc = "encode/" + d.name + "/";
        for (const Codec& c : kCodecs) {
            // The benchmark keeps the pointers and uses them after this function has returned.
            // That works because the samples are in a function-local static and the codecs in a
            // namespace-scope array.
            benchmark::RegisterBenchmark((dec + c.name).c_str(), BM_Decode, &d, &c);
            benchmark::RegisterBenchmark((enc + c.name).c_str(), BM_Encode, &d, &c);
        }
        for (int level : kZlibLevels) {
            benchmark::RegisterBenchmark((dec + ZlibName(level)).c_str(), BM_Inflate, &d, level);
            benchmark::RegisterBenchmark((enc + ZlibName(level)).c_str(), BM_Deflate, &d, level);
        }
        benchmark::RegisterBenchmark((dec + "memcpy").c_str(), BM_Memcpy, &d);

        // One codec adds five ratios per sample: two against inflate, one against memcpy and two
        // against zlib's encoder. Five codecs make 25 per sample.
        for (const Codec& c : kCodecs) {
            for (int level : kZlibLevels)
                ratios.push_back({dec + c.name, dec + ZlibName(level),
                                  "decode " + d.name + " " + c.name + " / inflate of zlib " + std::to_string(level)});
            ratios.push_back({dec + c.name, dec + "memcpy", "decode " + d.name + " " + c.name + " / memcpy"});
            for (int level : kZlibLevels)
                ratios.push_back({enc + c.name, enc + ZlibName(level),
                                  "encode " + d.name + " " + c.name + " / zlib " + std::to_string(level)});
        }
    }
    return ratios;
}

// Packed sizes need no timing: worked out once, ours over zlib's, for the
// codecs and samples that ran.
void PrintSizes(const RatioReporter& r)
{
    std::printf("\npacked size, ours / peer (below 1: ours is smaller)\n");
    for (const Data& d : Samples()) {
        double zlib[2] = {0, 0};
        for (const Codec& c : kCodecs) {
            // Either time is enough, so a run filtered to decoding alone still prints its sizes.
            if (!r.Time("decode/" + d.name + "/" + c.name) && !r.Time("encode/" + d.name + "/" + c.name))
                continue;
            // Zero means "not worked out yet", as a zlib stream is never empty. The two peer sizes
            // are made for the first codec that ran on this sample and reused for the others; a
            // sample with no runs costs no packing.
            if (!zlib[0])
                for (int i = 0; i < 2; ++i)
                    zlib[i] = static_cast<double>(Deflate(d.plain, kZlibLevels[i]).size());
            const double ours = static_cast<double>(c.Pack(d.plain).size());
            // With ours at 500,000 bytes and zlib's at 400,000 this prints 1.25.
            for (int i = 0; i < 2; ++i)
                std::printf("size %s %s / zlib %d: %.2f\n", d.name.c_str(), c.name, kZlibLevels[i], ours / zlib[i]);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<TRatio> ratios = Register();
    return RunWithRatios(argc, argv, ratios, PrintSizes);
}
