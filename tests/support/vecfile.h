// A CFile held in a std::vector, for checking the file layer's algorithms
// against plain memory operations, with faults to order.
#pragma once

#include <utility>
#include <vector>

#include "srclib/files/file.h"

namespace testsupport {

class CVecFile : public CFile {
public:
    explicit CVecFile(std::vector<u8> d = {});
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    ERR Flush() override;
    ERR Truncate() override;

    std::vector<u8> data;
    u32 pos = 0;
    int reads = 0, writes = 0, flushes = 0;
    // Position and count of every read and write that went through, in order.
    std::vector<std::pair<u32, u32>> readLog, writeLog;
    int failReadsAfter = -1;   // reads that succeed before READFAIL; -1 never fails
    int failWritesAfter = -1;  // the same for writes (WRITEFAIL)
};

// Transfers through any CFile, checked as they go (GoogleTest failures).
// ReadBytes gives what the read delivered, by the count it reported.
std::vector<u8> ReadBytes(CFile& f, u32 dwPos, u32 dwCount, ERR expect = ERR_NOERR);
void WriteBytes(CFile& f, u32 dwPos, const std::vector<u8>& bytes);
void TruncateAt(CFile& f, u32 dwPos);
// What CFile::CopyWithin does to a file's bytes: a move that may overlap,
// cut at the end of the source, growing the file (with zeros in a gap) when
// the destination passes its end.
void MoveBytes(std::vector<u8>& bytes, u32 dwDest, u32 dwSrc, u32 dwSize);

}  // namespace testsupport
