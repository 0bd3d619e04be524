// Builds bitstreams by hand for codec tests: fields are packed from the most
// significant bit of each byte down, and the last byte is padded with zeros.
#pragma once

#include <cstdint>
#include <vector>

struct MsbBitWriter {
    std::vector<uint8_t> bytes;
    uint64_t bits = 0;

    MsbBitWriter& Put(uint32_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
        return *this;
    }
};

// Reads fields back in the same order.
struct MsbBitReader {
    const std::vector<uint8_t>& bytes;
    uint64_t bit = 0;

    uint32_t Get(unsigned count)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i, ++bit)
            v = (v << 1) | ((bytes.at(bit / 8) >> (7 - bit % 8)) & 1);
        return v;
    }
};
