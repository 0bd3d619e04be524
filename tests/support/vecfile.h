// A CFile held in a std::vector, for checking the file layer's algorithms
// against plain memory operations, with faults to order.
#pragma once

#include <vector>

#include "srclib/file.h"

namespace testsupport {

class CVecFile : public CFile {
public:
    explicit CVecFile(std::vector<u8> d = {});
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;

    std::vector<u8> data;
    u32 pos = 0;
    int reads = 0, writes = 0;
    int failReadsAfter = -1;   // reads that succeed before READFAIL; -1 never fails
    int failWritesAfter = -1;  // the same for writes (WRITEFAIL)
};

}  // namespace testsupport
