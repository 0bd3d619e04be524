// A compressed file comes from outside (a CD, a download) and is opened by
// the open hook before anything else looks at it. Input: the file's bytes;
// "LZIS" at the start opens it as an LZIS file, anything else as LZSS.
// Whatever the header and the blocks say, opening and reading must stay
// inside the buffers; a file that opens and reads whole must, after a small
// write and a flush, read back as the content with that write applied.
#include <cstring>
#include <memory>
#include <vector>

#include "srclib/files/lzssfile.h"
#include "fuzz/support.h"

using fuzz::Check;

namespace {

// Most of the plain content that is read; beyond it only a few probes.
constexpr u32 kReadLimit = 1 << 20;
// Block sizes above this are only slow to fuzz, not different.
constexpr u32 kFuzzBlockLimit = 1 << 20;

CCompressedFile* OpenOver(CFile* f, bool lzis)
{
    if (lzis)
        return new CLzisFile(f, TRUE);
    return new CLzssFile(f, TRUE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    if (size >= 12 && ReadU32LE(data + 8) > kFuzzBlockLimit)
        return 0;
    const bool lzis = size >= 4 && std::memcmp(data, "LZIS", 4) == 0;
    CFile* mem = fuzz::MemFileOf(data, size);
    if (!mem)
        return 0;
    std::unique_ptr<CCompressedFile> f(OpenOver(mem, lzis));
    if (!f->m_bOpen)
        return 0;

    const u32 plain = f->GetSize();
    std::vector<u8> content(plain < kReadLimit ? plain : kReadLimit);
    u32 got = 0;
    const ERR err = f->Read(content.data(), static_cast<u32>(content.size()), &got);
    Check(got <= content.size());
    // A few positions far into a large content, and past the end.
    u8 probe[64];
    for (u32 at : {plain / 2, plain - plain / 7, plain + 1}) {
        f->Seek(static_cast<i32>(at & 0x7FFFFFFF), 0);
        u32 n = 0;
        f->Read(probe, sizeof(probe), &n);
        Check(n <= sizeof(probe));
    }
    if (err != ERR_NOERR || plain > 0x10000)
        return 0;
    Check(got == plain);

    // Overwrite a few bytes in the middle and append a few.
    static const u8 kPatch[] = "patched!";
    const u32 at = plain / 3;
    std::vector<u8> want = content;
    if (want.size() < at + sizeof(kPatch))
        want.resize(at + sizeof(kPatch));
    std::memcpy(want.data() + at, kPatch, sizeof(kPatch));
    Check(f->Seek(static_cast<i32>(at), 0) == ERR_NOERR);
    if (f->Write(kPatch, sizeof(kPatch), nullptr) != ERR_NOERR || f->Flush() != ERR_NOERR)
        return 0;
    // The codec parameter may not be one the compressor knows: then the
    // write-back fails above and nothing is checked.
    CFile* media = f->m_pMedia;
    f->m_bOwnMedia = FALSE;
    f.reset();
    std::unique_ptr<CCompressedFile> again(OpenOver(media, lzis));
    Check(again->m_bOpen);
    Check(again->GetSize() == want.size());
    std::vector<u8> back(want.size());
    Check(again->Read(back.data(), static_cast<u32>(back.size()), &got) == ERR_NOERR);
    Check(back == want);
    return 0;
}
