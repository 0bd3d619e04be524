// Pack files: one read-only archive holding many files, served as a file
// system under a mount prefix.
//
// Layout (numbers little-endian):
//   0   18  "ZEPSYS PackFile\n", 0x1A, 0x00
//   18  14  reserved
//   32  4   number of directory entries
//   36  4   size of the directory in bytes
//   40      the directory: a CDiction word list with 8 bytes of user data per
//           word (u32 offset of the file's bytes in the pack, u32 size)
//   then    the files' bytes, wherever the directory points
//
// Words are paths relative to the mount point in upper case with '\' between
// the parts (ANIM\INTRO.ANI). A folder exists only through the paths that
// begin with it; a word ending in '\' is a folder record, never a file.
//
// The directory comes from outside, so it is checked whole when the pack is
// attached: malformed records, entries that point past the end of the pack
// and folder names longer than an enumeration can hold make the pack refused.
#pragma once

#include "srclib/data/diction.h"
#include "srclib/files/file.h"

// Folder names reported by an enumeration hold at most this many characters.
inline constexpr u32 PACK_MAXFOLDERNAME = 63;

inline constexpr u32 kClsPackFS = 0x30100001;

class CPackFS : public CFileService {
    DECLARE_CLASS(CPackFS, kClsPackFS)
public:
    CPackFS() = default;
    ~CPackFS() override;

    // Takes pFile over (it belongs to the file system from here on, even on
    // failure), reads and checks the header and the directory.
    ERR Attach(CFile* pFile);

    // Read-only: a mode with FM_WRITE gives BADOPENMODE.
    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
    // A file of that name, or a folder that some path lies in.
    BOOL Exists(const char* pPath) override;
    // The entries directly inside pPath: files (FA_READONLY) and folders
    // (FA_DIRECTORY | FA_READONLY, each once), in directory order.
    ERR FindFirst(TFileFind* pFind, const char* pPath) override;
    ERR FindNext(TFileFind* pFind) override;
    ERR FindClose(TFileFind* pFind) override;
    // Where the file's bytes begin inside the pack.
    u32 GetFileOffset(const char* pPath, ERR* pErr) override;

    // Reads dwCount bytes at dwPos of the pack file; a short read is EOF.
    ERR ReadPack(void* pBuf, u32 dwPos, u32 dwCount);

    CFile* m_pFile = nullptr;      // the pack (owned)
    CDiction* m_pDir = nullptr;    // the directory (owned)
    char* m_pszName = nullptr;     // the mount prefix copy made by PackMount

private:
    ERR CheckDirectory();
    ERR Report(TFileFind* pFind);
    void Clear();

    i64 m_hSys = -1;  // the pack's system handle when it has one: reads need no seek
};

// A file inside a pack: a read-only window onto a slice of the pack file.
// Reports the CFile class record.
class CPackFile : public CFile {
public:
    CPackFile(CPackFS* pFS, u32 dwOffset, u32 dwSize);

    // A read that passes the end is cut to what remains when pRead is given,
    // else EOF and nothing is read.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // A position below 0 gives ERR_UNKNOWN; past the end is allowed.
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    ERR Flush() override;
    ERR Truncate() override;

    u32 m_dwOffset;
    u32 m_dwSize;
    u32 m_dwPos = 0;

private:
    CPackFS* m_pFS;
};

// Mounts the pack pFile (which belongs to the pack file system from the call
// on, also when it fails) under a copy of pName.
ERR PackMount(CFile* pFile, const char* pName);
// Unmounts and deletes the pack file system mounted under pName; anything
// else under that name is left alone.
void PackUnmount(const char* pName);
