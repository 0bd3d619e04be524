// DCT picture decoding against libjpeg-turbo decoding a baseline JPEG of
// the same picture and size, both into 24-bit blue-green-red pixels. The
// DCT file comes from the test encoder (python), the JPEG from libjpeg's
// own encoder; both are made once before any timing.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "bench/ratio.h"
#include "srclib/files/memfile.h"
#include "srclib/gfx/dct.h"

namespace {

constexpr int W = 640, H = 480;

// A file that can't be opened gives an empty vector, with no error raised.
std::vector<u8> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// Expects W * H * 3 = 921,600 bytes, red first, in rows with no padding. The standard error
// manager ends the program on a fatal libjpeg error, so there is no failure result to check.
std::vector<u8> CompressJpeg(const std::vector<u8>& rgb, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and enlarges it as needed. buf and size are final
    // after jpeg_finish_compress, and freeing the buffer is left to the caller, hence the copy and
    // the free below.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = W;
    c.image_height = H;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also set a quality
    // of their own, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<u8*>(&rgb[size_t(c.next_scanline) * W * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<u8> out(buf, buf + size);
    jpeg_destroy_compress(&c);
    std::free(buf);
    return out;
}

struct TData {
    std::vector<u8> dct, jpeg, pixels;
    CDCTDecoder decoder{DCT_DC_COUNTS, DCT_AC_COUNTS, DCT_DC_SYMBOLS, DCT_AC_SYMBOLS};

    TData()
    {
        // The process id keeps two runs at the same time out of each other's files.
        const std::string dir = "/tmp/bench-dct-" + std::to_string(getpid());
        const std::string cmd = "mkdir -p " + dir + " && python3 " DCT_SCRIPT " picture 640 480 64 " + dir +
                                "/p.dct " + dir + "/p.rgb";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "could not make the DCT picture (%s)\n", cmd.c_str());
            std::exit(1);
        }
        // Both files must be in memory before the directory is removed. The raw picture goes to
        // the JPEG encoder, so the two decoders work from the same image.
        dct = Slurp(dir + "/p.dct");
        const std::vector<u8> rgb = Slurp(dir + "/p.rgb");
        std::system(("rm -rf " + dir).c_str());
        jpeg = CompressJpeg(rgb, 90);
        pixels.resize(size_t(W) * H * 3);
        std::printf("%dx%d picture: DCT file %zu bytes (scale 64), JPEG %zu bytes (quality 90)\n", W, H,
                    dct.size(), jpeg.size());
    }
};

TData& D()
{
    static TData d;
    return d;
}

void Dct_Ours(benchmark::State& state)
{
    TData& d = D();
    HMEM h = HAlloc(static_cast<u32>(d.dct.size()));
    std::memcpy(HLock(h), d.dct.data(), d.dct.size());
    HUnlock(h);
    CMemFile file(h, static_cast<u32>(d.dct.size()), static_cast<u32>(d.dct.size()), 256, TRUE);
    for (auto _ : state) {
        // The bitmap is made and deleted inside the timed loop; the peer likewise allocates and
        // frees its pixels in every pass.
        CBitmap* out = nullptr;
        if (d.decoder.DCTRead(&out, &file, PF_24) != ERR_NOERR)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
        delete out;
    }
    // One pass is 640 x 480 / 1e6 = 0.3072 megapixels, so 1,000 passes in a second show as 307.2.
    state.counters["Mpixel/s"] = benchmark::Counter(double(W) * H * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void Jpeg_Peer(benchmark::State& state)
{
    TData& d = D();
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, d.jpeg.data(), d.jpeg.size());
        jpeg_read_header(&c, TRUE);
        // Must come after jpeg_read_header, which sets a default output colour space, and before
        // jpeg_start_decompress, which fixes it. This order of bytes is a libjpeg-turbo extension.
        c.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&c);
        // A new picture per run, as DCTRead makes one.
        std::unique_ptr<u8[]> px(new u8[size_t(W) * H * 3]);
        while (c.output_scanline < c.output_height) {
            JSAMPROW row = px.get() + size_t(c.output_scanline) * W * 3;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(px.get());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(W) * H * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
}

BENCHMARK(Dct_Ours);
BENCHMARK(Jpeg_Peer);

}  // namespace

int main(int argc, char** argv)
{
    // Runs the script and the JPEG encoder now, and ends the program here if the script fails.
    D();
    return RunWithRatios(argc, argv, {{"Dct_Ours", "Jpeg_Peer", "640x480 DCT decode / libjpeg-turbo JPEG decode"}});
}
