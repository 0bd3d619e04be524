// A file system held in memory for tests of code that saves through the file
// layer: a byte quota stands for a full disk, and renames can be told to
// refuse an existing target (as the Windows file system does), to replace
// it, or to be missing altogether.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "srclib/files/file.h"

namespace ramdisk {

using Bytes = std::vector<u8>;

class CRamDisk;

class CRamFile : public CFile {
public:
    CRamFile(CRamDisk* disk, std::shared_ptr<Bytes> data, u16 mode);
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override { return static_cast<u32>(data->size()); }
    u32 GetPos() override { return pos; }
    ERR Truncate() override;
    ERR Flush() override { return ERR_NOERR; }

    CRamDisk* disk;
    std::shared_ptr<Bytes> data;
    u32 pos = 0;
};

class CRamDisk : public CFileService {
public:
    enum class RenameMode { Replace, RefuseExisting, Missing };

    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
    BOOL Exists(const char* pPath) override { return files.count(pPath) != 0; }
    ERR Delete(const char* pPath) override;
    ERR Rename(const char* pOld, const char* pNew) override;

    // Bytes held by every file together.
    u64 Used() const;
    // The file's bytes as text ("" when missing).
    std::string Text(const std::string& path) const;
    void Put(const std::string& path, const std::string& text);

    std::map<std::string, std::shared_ptr<Bytes>> files;
    u64 quota = ~0ull;
    RenameMode renameMode = RenameMode::RefuseExisting;
    std::vector<std::string> log;  // "open <path>", "rename <old> <new>", "delete <path>"
};

}  // namespace ramdisk
