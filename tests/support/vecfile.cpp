/*
 * Keeps a file's bytes in a vector with one position that reads, writes, seeks and truncation
 * share. Seek may leave that position past the end: a read there delivers nothing, while a write
 * or Truncate grows the vector with zeros up to it. The free helpers drive a CFile through its
 * interface and report mismatches to GoogleTest.
 */
#include "support/vecfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace testsupport {

CVecFile::CVecFile(std::vector<u8> d) : data(std::move(d)) { m_bOpen = 1; }

ERR CVecFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    // A refused read is neither counted nor logged, and leaves pos and *pRead untouched, so once
    // the limit is reached later reads fail too.
    if (failReadsAfter >= 0 && reads >= failReadsAfter)
        return READFAIL;
    ++reads;
    readLog.push_back({pos, dwCount});
    // Testing pos first keeps the unsigned subtraction from wrapping. With 10 bytes, pos 8 and
    // dwCount 5, n is 2 and the result ERR_EOF.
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
    writeLog.push_back({pos, dwCount});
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
    // Signed 64-bit arithmetic lets a target before the start show as negative, before the cast to
    // u32.
    i64 base = wOrigin == 0 ? 0 : wOrigin == 1 ? pos : static_cast<i64>(data.size());
    if (base + lOffset < 0)
        return SEEKFAIL;
    pos = static_cast<u32>(base + lOffset);
    return ERR_NOERR;
}

u32 CVecFile::GetSize() { return static_cast<u32>(data.size()); }
u32 CVecFile::GetPos() { return pos; }

ERR CVecFile::Flush()
{
    ++flushes;
    return ERR_NOERR;
}

// Past the end the file grows with zeros, as a system file does.
ERR CVecFile::Truncate()
{
    data.resize(pos);
    return ERR_NOERR;
}

std::vector<u8> ReadBytes(CFile& f, u32 dwPos, u32 dwCount, ERR expect)
{
    std::vector<u8> out(dwCount, 0xEE);
    u32 got = 0xDEAD;
    ERR err = f.ReadAt(out.data(), dwPos, dwCount, &got);
    EXPECT_EQ(err, expect) << "at " << dwPos << " for " << dwCount << ": " << testing::PrintToString(err);
    // The clamp keeps an oversized or unset count from growing the result beyond the request.
    out.resize(std::min(got, dwCount));
    return out;
}

void WriteBytes(CFile& f, u32 dwPos, const std::vector<u8>& bytes)
{
    u32 put = 0;
    ERR err = f.WriteAt(bytes.data(), dwPos, static_cast<u32>(bytes.size()), &put);
    ASSERT_EQ(err, ERR_NOERR) << "at " << dwPos << ": " << testing::PrintToString(err);
    ASSERT_EQ(put, bytes.size());
}

void TruncateAt(CFile& f, u32 dwPos)
{
    ASSERT_EQ(f.Seek(static_cast<i32>(dwPos), 0), ERR_NOERR);
    ASSERT_EQ(f.Truncate(), ERR_NOERR);
}

void MoveBytes(std::vector<u8>& bytes, u32 dwDest, u32 dwSrc, u32 dwSize)
{
    if (dwSrc >= bytes.size())
        return;
    dwSize = std::min<u32>(dwSize, static_cast<u32>(bytes.size()) - dwSrc);
    if (dwSize == 0)
        return;
    // Growing comes before data() is taken, since resize may move the storage.
    if (bytes.size() < static_cast<size_t>(dwDest) + dwSize)
        bytes.resize(static_cast<size_t>(dwDest) + dwSize, 0);
    std::memmove(bytes.data() + dwDest, bytes.data() + dwSrc, dwSize);
}

}  // namespace testsupport
