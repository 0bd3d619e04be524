// A file of the file layer on a C-runtime stream, and its file system. The
// stream comes from the platform (Windows-form paths, close-on-exec), so
// "C:\x" means the same here as in every other file system.
#pragma once

#include <cstdio>

#include "srclib/files/file.h"

// Errors of the stdio file (module 0x0005).
DECLARE_ERR(STD_BADMODE, "STD_BADMODE", 0x50001)    // an open mode the service does not know
DECLARE_ERR(STD_OPENFAIL, "STD_OPENFAIL", 0x50002)  // the stream could not be opened
DECLARE_ERR(STD_READFAIL, "STD_READFAIL", 0x50003)  // a short read before the end
DECLARE_ERR(STD_WRITEFAIL, "STD_WRITEFAIL", 0x50004)

inline constexpr u32 kClsStdFile = 0x00050001;
inline constexpr u32 kClsStdFileService = 0x00050002;

class CStdFile : public CFile {
    DECLARE_CLASS(CStdFile, kClsStdFile)
public:
    // Reads and writes go to the stream in pieces of at most this.
    static constexpr u32 PIECE = 61440;

    // Takes the stream (required); the destructor closes it.
    CStdFile(std::FILE* pFile, u16 wMode);
    ~CStdFile() override;

    // A short piece ends the read: ERR_EOF at the end of the stream, else
    // STD_READFAIL; *pRead has what came.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    // A short piece gives STD_WRITEFAIL.
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // Origins 0, 1 and 2; another origin does nothing.
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    ERR Flush() override;
    // A stream cannot be cut: nothing happens.
    ERR Truncate() override;

private:
    std::FILE* m_pFile;
};

class CStdFileService : public CFileService {
    DECLARE_CLASS(CStdFileService, kClsStdFileService)
public:
    // Mode 1 reads an existing file, 3 reads and writes one, 15 creates or
    // empties one for reading and writing; other modes give STD_BADMODE.
    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
};

// Mounts a CStdFileService under the empty prefix / unmounts and deletes it.
ERR MountStdFiles();
ERR UnmountStdFiles();
