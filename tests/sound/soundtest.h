// Helpers of the sound tests: fixtures, sample views, WAV bytes made in
// memory, and the file layer on the test's own drive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/soundfmt.h"
#include "sound/testconv.h"
#include "support/filelayer.h"
#include "srclib/core/memalloc.h"
#include "srclib/files/winfile.h"

namespace soundtest {

using Bytes = std::vector<u8>;

inline Bytes Fixture(const std::string& name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/sound/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name << " (python3 tests/data/sound/make_sound.py)";
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<i16> Samples(const Bytes& b)
{
    std::vector<i16> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = ReadI16LE(&b[2 * i]);
    return s;
}

// A WAV file written field by field with a plain 44-byte header.
inline Bytes Wav(u16 tag, u16 channels, u32 rate, u16 bits, const Bytes& data)
{
    Bytes h(44);
    std::memcpy(h.data(), "RIFF", 4);
    WriteU32LE(&h[4], static_cast<u32>(36 + data.size()));
    std::memcpy(&h[8], "WAVEfmt ", 8);
    WriteU32LE(&h[16], 16);
    WriteU16LE(&h[20], tag);
    WriteU16LE(&h[22], channels);
    WriteU32LE(&h[24], rate);
    WriteU32LE(&h[28], rate * channels * bits / 8);
    WriteU16LE(&h[32], static_cast<u16>(channels * bits / 8));
    WriteU16LE(&h[34], bits);
    std::memcpy(&h[36], "data", 4);
    WriteU32LE(&h[40], static_cast<u32>(data.size()));
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// The file layer as a program sets it up, on the test's own drive C:, with
// sample bytes in and out.
class FileLayerTest : public testsupport::FileLayerTest {
protected:
    void Put(const std::string& rel, const Bytes& b) { sb.Put(rel, std::string(b.begin(), b.end())); }
    Bytes Get(const std::string& rel) const
    {
        const std::string s = testsupport::SandboxDrives::Get(sb.Host(rel));
        return Bytes(s.begin(), s.end());
    }
};

}  // namespace soundtest
