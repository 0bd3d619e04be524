// Opens any bytes as a paged LZSS media, read only and for writing: a header
// that passes the checks must never lead to a read or write outside the
// media or a page; contents that read whole must survive a write, a truncate
// and a reopen.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "install/pagedlzss.h"

namespace {

using Bytes = std::vector<u8>;

// The whole contents in one read, or false when a page does not decode.
bool ReadWhole(CPagedLzssFile& f, Bytes* out)
{
    out->assign(f.GetSize(), 0);
    if (f.Seek(0, 0) != ERR_NOERR)
        return false;
    u32 got = 0;
    const ERR err = out->empty() ? ERR_NOERR : f.Read(out->data(), f.GetSize(), &got);
    fuzz::Check(got <= out->size());
    return err == ERR_NOERR && got == out->size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20) || size == 0)
        return 0;
    std::unique_ptr<CMemFile> media(fuzz::MemFileOf(data, size));
    if (!media)
        return 0;
    ERR err;
    Bytes whole;
    bool readable = false;
    {
        CPagedLzssFile f(media.get(), FALSE, FM_READ, &err);
        fuzz::Check((err == ERR_NOERR) == (f.IsValid() != 0));
        if (!f.IsValid())
            return 0;
        fuzz::Check(f.GetPagesUsed() < f.GetCapacity());
        if (f.GetPageSize() > (1u << 16) || f.GetSize() > (1u << 22))
            return 0;  // valid, but too slow to walk here
        readable = ReadWhole(f, &whole);
        // Pieces that cross pages read the same bytes.
        Bytes piece(777);
        f.Seek(static_cast<i32>(size % 5000), 0);
        u32 got = 0;
        f.Read(piece.data(), static_cast<u32>(piece.size()), &got);
        fuzz::Check(got <= piece.size());
        if (readable && got)
            fuzz::Check(std::memcmp(piece.data(), whole.data() + size % 5000, got) == 0);
        fuzz::Check(f.Write(data, 1, nullptr) == LZP_READONLY);
        fuzz::Check(f.Truncate() == LZP_READONLY);
    }
    fuzz::Check(media->GetSize() == size);
    if (!readable)
        return 0;

    // Writing: a few bytes over the middle, a cut, then reopened.
    {
        CPagedLzssFile f(media.get(), FALSE, FM_READ | FM_WRITE, &err);
        fuzz::Check(err == ERR_NOERR);
        const u32 at = static_cast<u32>(whole.size() / 2), n = static_cast<u32>(size % 300);
        fuzz::Check(f.Seek(static_cast<i32>(at), 0) == ERR_NOERR);
        fuzz::Check(f.Write(data, n, nullptr) == ERR_NOERR);
        if (whole.size() < at + n)
            whole.resize(at + n);
        if (n)
            std::memcpy(whole.data() + at, data, n);
        const u32 cut = static_cast<u32>((size * 7) % (whole.size() + 50));
        fuzz::Check(f.Seek(static_cast<i32>(cut), 0) == ERR_NOERR);
        fuzz::Check(f.Truncate() == ERR_NOERR);
        whole.resize(cut, 0);
    }
    CPagedLzssFile again(media.get(), FALSE, FM_READ, &err);
    fuzz::Check(err == ERR_NOERR);
    Bytes back;
    fuzz::Check(ReadWhole(again, &back));
    fuzz::Check(back == whole);
    return 0;
}
