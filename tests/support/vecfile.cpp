#include "support/vecfile.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

CVecFile::CVecFile(std::vector<u8> d) : data(std::move(d)) { m_bOpen = 1; }

ERR CVecFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (failReadsAfter >= 0 && reads >= failReadsAfter)
        return READFAIL;
    ++reads;
    u32 n = pos < data.size() ? std::min<u32>(dwCount, static_cast<u32>(data.size()) - pos) : 0;
    if (n)
        std::memcpy(pBuf, data.data() + pos, n);
    pos += n;
    if (pRead)
        *pRead = n;
    return n == dwCount ? ERR_NOERR : ERR_EOF;
}

ERR CVecFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (failWritesAfter >= 0 && writes >= failWritesAfter)
        return WRITEFAIL;
    ++writes;
    if (pos + dwCount > data.size())
        data.resize(pos + dwCount);
    if (dwCount)
        std::memcpy(data.data() + pos, pBuf, dwCount);
    pos += dwCount;
    if (pWritten)
        *pWritten = dwCount;
    return ERR_NOERR;
}

ERR CVecFile::Seek(i32 lOffset, u16 wOrigin)
{
    i64 base = wOrigin == 0 ? 0 : wOrigin == 1 ? pos : static_cast<i64>(data.size());
    if (base + lOffset < 0)
        return SEEKFAIL;
    pos = static_cast<u32>(base + lOffset);
    return ERR_NOERR;
}

u32 CVecFile::GetSize() { return static_cast<u32>(data.size()); }
u32 CVecFile::GetPos() { return pos; }

}  // namespace testsupport
