// The file layer on the platform's file service: files on system handles,
// the file system mounted under the empty prefix (every path nothing else
// claims), the drive table and the special folders, and free space.
#pragma once

#include "platform/hostfile.h"
#include "srclib/files/file.h"

// A file on a system handle. Reports the CFile class record.
class CWinFile final : public CFile {
public:
    CWinFile(PLATFILE hFile, u16 wMode);
    ~CWinFile() override;

    // A game opens and closes files by the thousand (each picture and sound
    // when it is needed): the block of the file closed last is kept for the
    // next one, so that the common open takes nothing from the heap.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;

    // Fewer bytes than asked (the end of the file) is EOF, with the bytes
    // that did arrive in the buffer and counted.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    // Anything less than the whole count is a failure (DISKFULL when the
    // device took no more).
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // At any 32-bit position, 2 GB and up included (Seek's offset is signed);
    // the file pointer ends after what was read or written, as with
    // Seek and Read.
    ERR ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead) override;
    ERR WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten) override;
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    // 0xFFFFFFFF for a file of 4 GB or more.
    u32 GetSize() override;
    u32 GetPos() override;
    ERR Flush() override;
    ERR Truncate() override;
    // FILEINFO_HANDLE: the system handle.
    ERR GetInfo(u32 dwId, u32* pOut, u32 dwSpare) override;

    PLATFILE m_hFile;
};

// The file system of Windows-form paths. Reports the CFileService record.
class CWinFileService : public CFileService {
public:
    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
    BOOL Exists(const char* pPath) override;
    ERR Delete(const char* pPath) override;
    ERR Rename(const char* pOld, const char* pNew) override;
    ERR Replace(const char* pNew, const char* pTarget) override;
    ERR MakeDir(const char* pPath, const char* pDirName) override;
    ERR RemoveDir(const char* pPath, const char* pDirName) override;
    ERR FindFirst(TFileFind* pFind, const char* pPath) override;
    ERR FindNext(TFileFind* pFind) override;
    ERR FindClose(TFileFind* pFind) override;
    // FSINFO_FULLPATH: the full path into a buffer of 257 characters.
    ERR GetInfo(const char* pPath, u32 dwId, void* pOut) override;
};

// The file layer's error for a system error code; codes without an error of
// their own give `own`, and 0 counts as success.
ERR FSMapSysError(u32 dwSysErr, ERR own);

// Mounts a CWinFileService under the empty prefix / unmounts and deletes it.
ERR WinFSInit();
ERR WinFSDone();
// Fills the drive table and the three special folder records; answers the
// number of drives.
u8 FSInitVolumes();
// Names the program folder record's folder from now on, in place of the
// running program's own, also when the drive table is filled again (the
// installer's command line names the folder of its CD files); a trailing
// backslash is added. Cleared by WinFSDone.
void FSSetProgramFolder(const char* pPath);
// Sizes of drive record btNum; each out pointer may be 0. Values that pass
// 32 bits are given as 0xFFFFFFFF.
ERR FSGetDiskFree(u8 btNum, u32* pTotalKB, u32* pFreeKB, u32* pClusterBytes, u32* pFreeClusters);
// The root path of drive record btNum into a buffer of 256 characters.
ERR FSGetVolumePath(u8 btNum, char* pBuf);
