/*
 * Builds a whole PNG in memory, then passes it to the host file writer in one call. Pixels are
 * first unpacked into filtered RGB rows, those rows are wrapped in a zlib stream, and the stream
 * becomes the single IDAT chunk between IHDR and IEND. The helpers append to the caller's buffer,
 * so the order of the calls is the order of the bytes in the file.
 */
#include "platform/pngfile.h"

#include <algorithm>
#include <array>

#include "platform/hostpath.h"
#include "platform/remover.h"

namespace {

// Returns the running register without the final inversion, which Chunk applies.
uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu)
{
    // Made at the first picture (not at every start), once whichever thread
    // writes it.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<uint8_t>* out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out->push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data)
{
    Be32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the checksum covers the type and data but not the
    // length.
    const size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    Be32(out, Crc(out->data() + start, out->size() - start) ^ 0xFFFFFFFFu);
}

}  // namespace

bool PlatWritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    // Widening before the multiplication keeps the product from overflowing int. Surplus pixels
    // are accepted and ignored.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    // The raw rows, each after its filter byte (0: none).
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // A zlib stream of stored blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half of the
        // trailer.
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || raw.empty();) {
        // A stored block's length field has 16 bits. A 640 x 480 picture gives 480 * 1921 = 922080
        // raw bytes: 14 full blocks and a last one of 4590.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length and its complement go low byte first, unlike the big-endian checksum that ends
        // the stream.
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
        if (last)
            break;
    }
    Be32(&z, (b << 16) | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> head;
    Be32(&head, static_cast<uint32_t>(width));
    Be32(&head, static_cast<uint32_t>(height));
    head.insert(head.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter 0, no interlace
    Chunk(&file, "IHDR", head);
    Chunk(&file, "IDAT", z);
    Chunk(&file, "IEND", {});

    return PlatReplaceHostFile(path, std::string(file.begin(), file.end()), 0644) == PLATERR_NONE;
}
