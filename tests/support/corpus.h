// Sample data for codec tests and benchmarks, made the same way on every
// run: word text, an 8-bit picture, a 24-bit picture, random bytes, runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

// xorshift32: a fixed sequence for a given seed.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Words drawn with a skewed choice, sentences and line breaks: compresses
// roughly as prose does.
inline std::vector<uint8_t> Text(size_t size, uint32_t seed = 7)
{
    static const char* const kWords[] = {
        "the",    "a",      "and",     "of",     "to",      "in",     "is",     "it",     "that",   "was",
        "rabbit", "garden", "picture", "window", "morning", "yellow", "friend", "basket", "button", "little",
        "jumped", "found",  "played",  "under",  "behind",  "carrot", "across", "sleepy", "painted", "sound"};
    const size_t n = sizeof(kWords) / sizeof(kWords[0]);
    Rng r(seed);
    std::string out;
    bool capital = true;
    while (out.size() < size) {
        const uint32_t x = r.Next();
        // Small indexes far more often than large ones.
        size_t i = (x % n) * ((x >> 8) % n) / n;
        std::string w = kWords[i];
        if (capital)
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
        out += w;
        capital = false;
        const uint32_t y = (x >> 16) % 16;
        if (y == 0) {
            out += ".\n";
            capital = true;
        } else if (y == 1) {
            out += ". ";
            capital = true;
        } else if (y == 2) {
            out += ", ";
        } else {
            out += ' ';
        }
    }
    out.resize(size);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// A picture of bands, a circle and some noise, one byte per pixel (palette
// indexes) or three (blue, green, red).
inline std::vector<uint8_t> Pixels(uint32_t width, uint32_t height, uint32_t bytesPerPixel, uint32_t seed = 11)
{
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(width) * height * bytesPerPixel);
    Rng r(seed);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const int dx = static_cast<int>(x) - static_cast<int>(width / 2);
            const int dy = static_cast<int>(y) - static_cast<int>(height / 2);
            const bool inCircle = dx * dx + dy * dy < static_cast<int>(width * height / 8);
            uint32_t v = inCircle ? 200 : (y * 4 / (height ? height : 1)) * 40 + (x / 32) % 3;
            if (r.Next() % 23 == 0)
                v += r.Next() % 7;
            for (uint32_t c = 0; c < bytesPerPixel; ++c)
                out.push_back(static_cast<uint8_t>(v + c * 30 + (bytesPerPixel > 1 ? x / 8 : 0)));
        }
    }
    return out;
}

inline std::vector<uint8_t> Random(size_t size, uint32_t seed = 3)
{
    Rng r(seed);
    std::vector<uint8_t> out(size);
    for (auto& b : out)
        b = static_cast<uint8_t>(r.Next() >> 24);
    return out;
}

inline std::vector<uint8_t> Run(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

struct Sample {
    const char* name;
    std::vector<uint8_t> data;
};

// The set every round-trip test goes through.
inline std::vector<Sample> All()
{
    std::vector<Sample> s;
    s.push_back({"empty", {}});
    s.push_back({"one byte", {0x5A}});
    s.push_back({"two bytes", {0x00, 0xFF}});
    s.push_back({"text", Text(40000)});
    s.push_back({"pixels8", Pixels(160, 120, 1)});
    s.push_back({"pixels24", Pixels(96, 64, 3)});
    s.push_back({"random", Random(20000)});
    s.push_back({"run", Run(5000, 0x41)});
    // Random data with copies at the longest distances the codecs reach
    // (1023, 4095 and 32768 bytes back).
    std::vector<uint8_t> far = Random(33200, 9);
    for (size_t i = 0; i < 40; ++i)
        far[1123 + i] = far[100 + i];
    for (size_t i = 0; i < 100; ++i)
        far[4195 + i] = far[100 + i];
    for (size_t i = 0; i < 300; ++i)
        far[32768 + i] = far[i];
    s.push_back({"far copies", far});
    return s;
}

}  // namespace corpus
