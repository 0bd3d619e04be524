// This folder, srclib/files/, holds files and mounts: the file layer and its
// kinds of file, compression, pack files, pool files with the folder trees
// inside them, and mounting. The library's other areas, each a folder of
// srclib/: core/ (memory and pools, and the base every module stands on),
// data/ (tables and containers), gfx/ (drawing and images), win/ (windows and
// desktop), ui/ (controls and dialogs).
//
// The file layer: file objects, file systems, the mount table that chooses a
// file system by path prefix, the replaceable file API and the drive table.
//
// Every byte the programs read or write goes through a CFile. File systems
// (CFileService) are mounted under a path prefix; the one whose prefix is the
// longest match of a path gets the rest of the path. Callers go through the
// g_pfn... pointers, which modules may wrap (keep the old value, call it for
// what they do not do, restore it on removal, newest first).
#pragma once

#include "srclib/core/object.h"

#include <cstdint>
#include <string>

// Errors of the file layer, in their fixed order. FILE is also the answer when
// no mounted file system takes a path.
DECLARE_ERR(ERR_FILE, "FILE", 0x30000000)
DECLARE_ERR(NOTENOUGHMEM, "NOTENOUGHMEM", 0x30000001)
DECLARE_ERR(READFAIL, "READFAIL", 0x30000003)
DECLARE_ERR(WRITEFAIL, "WRITEFAIL", 0x30000004)
DECLARE_ERR(ERR_EOF, "EOF", 0x30000005)
DECLARE_ERR(BADOPENMODE, "BADOPENMODE", 0x30000006)
DECLARE_ERR(SEEKFAIL, "SEEKFAIL", 0x30000007)
DECLARE_ERR(FILENOTFOUND, "FILENOTFOUND", 0x30000008)
DECLARE_ERR(BADFILEFORMAT, "BADFILEFORMAT", 0x30000009)
DECLARE_ERR(OPENFAIL, "OPENFAIL", 0x3000000A)
DECLARE_ERR(TRUNCFAIL, "TRUNCFAIL", 0x3000000B)
DECLARE_ERR(FLUSHFAIL, "FLUSHFAIL", 0x3000000C)
DECLARE_ERR(PATHNOTFOUND, "PATHNOTFOUND", 0x3000000D)
DECLARE_ERR(ACCESSDENIED, "ACCESSDENIED", 0x3000000E)
DECLARE_ERR(FILEEXIST, "FILEEXIST", 0x3000000F)
DECLARE_ERR(NOMOREFILES, "NOMOREFILES", 0x30000010)
DECLARE_ERR(NOTREADY, "NOTREADY", 0x30000011)
DECLARE_ERR(VOLUMENOTFOUND, "VOLUMENOTFOUND", 0x30000012)
DECLARE_ERR(TOOMANYOPENFILES, "TOOMANYOPENFILES", 0x30000013)
DECLARE_ERR(WRITEPROTECTED, "WRITEPROTECTED", 0x30000014)
DECLARE_ERR(BADVOLUME, "BADVOLUME", 0x30000016)
DECLARE_ERR(DISKFULL, "DISKFULL", 0x30000017)
DECLARE_ERR(SHARING, "SHARING", 0x30000018)
DECLARE_ERR(ALREADYEXISTS, "ALREADYEXISTS", 0x30000019)
DECLARE_ERR(UNKNOWNPID, "UNKNOWNPID", 0x3000001A)
// A file whose size does not fit the layer's 32-bit sizes (4 GB and more):
// refused whole rather than taken for its low 32 bits. Files that large did
// not exist for the original layer, so its texts have none for this number.
DECLARE_ERR(FILETOOLARGE, "FILETOOLARGE", 0x3000001B)

// The texts the installer's error registry shows for the file layer's numbers
// (module 0x3000 "FILES"), in number order. The game's library registers
// them too, with a registry that keeps nothing (zpvmerr.h).
struct TFileErrText {
    ERR dwErr;
    const char* pText;  // 0: the number has no text of its own
};
inline constexpr u16 FILE_ERR_MODULE = 0x3000;
inline constexpr const char FILE_ERR_MODULE_NAME[] = "FILES";
extern const TFileErrText g_FileErrTexts[];
extern const u32 g_nFileErrTexts;

// Open-mode bits (one 16-bit word given to every open).
enum : u16 {
    FM_READ = 0x01,
    FM_WRITE = 0x02,
    FM_CREATE = 0x04,       // new file; fails when it exists unless FM_TRUNCATE is set too
    FM_TRUNCATE = 0x08,     // with FM_CREATE: create or overwrite
    FM_SEQUENTIAL = 0x10,   // access hint; wins over FM_RANDOM
    FM_RANDOM = 0x20,       // access hint
    FM_SHAREREAD = 0x40,    // others may read while the file is open
    FM_SHAREWRITE = 0x80,   // others may write while the file is open
};

// Information ids.
inline constexpr u32 FILEINFO_HANDLE = 0x10000001;    // CFile::GetInfo: the system handle
inline constexpr u32 FSINFO_FULLPATH = 0x2DF88EF;     // CFileService::GetInfo: the full path (257-byte buffer)

// Callers that move the rest of a file pass this as the size to CopyWithin.
inline constexpr u32 FILE_TO_END = 0x7FFFFFFF;

// A file: one object per open, deleted by whoever opened it. Layered files sit
// on another CFile (m_pMedia) and delete it when they own it.
class CFile : public CObject {
    DECLARE_GAME_CLASS(CFile)
public:
    explicit CFile(CFile* pMedia = nullptr, BOOL bOwnMedia = FALSE);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual ERR Read(void* pBuf, u32 dwCount, u32* pRead);
    virtual ERR ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead);
    virtual ERR Write(const void* pBuf, u32 dwCount, u32* pWritten);
    virtual ERR WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten);
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    virtual ERR Seek(i32 lOffset, u16 wOrigin);
    virtual u32 GetSize();
    virtual u32 GetPos();
    virtual ERR Flush();
    // The file ends at the current position.
    virtual ERR Truncate();
    // Moves dwSize bytes from dwSrc to dwDest inside the file (ranges may
    // overlap) through a buffer of dwBufSize bytes; pBuf may be 0.
    virtual ERR CopyWithin(u32 dwDest, u32 dwSrc, u32 dwSize, u32 dwBufSize, void* pBuf);
    // dwSize bytes from dwPos as one block; give it back with ReleaseMemImage.
    virtual ERR GetMemImage(u32 dwPos, u32 dwSize, void** ppImage);
    virtual ERR ReleaseMemImage(void* pImage);
    virtual u32 QueryBase();
    virtual u32 Reserved();
    virtual ERR GetInfo(u32 dwId, u32* pOut, u32 dwSpare);
    virtual ERR SetInfo(u32 dwId, u32 dwValue, u32 dwSpare);

    u16 m_wMode = 0;        // open-mode bits; 0 where a class does not record them
    u32 m_bOpen = 0;        // 1 once the concrete class is set up
    u16 m_nMemImages = 0;   // memory images handed out and not yet released
    CFile* m_pMedia;        // the underlying file of a layered file
    BOOL m_bOwnMedia;       // the destructor deletes m_pMedia
};

// An owner of a file taking pNew in place of pOld: what pOld still holds is
// flushed, the owner forgets its state, and pOld is deleted unless the owner
// is being handed the same file again.
template <class FnFlush, class FnDrop>
inline void ReplaceOwnedFile(CFile* pOld, CFile* pNew, FnFlush flush, FnDrop drop)
{
    if (pOld)
        flush();
    drop();
    if (pOld != pNew)
        delete pOld;
}

class CFileService;

// One folder enumeration, owned by the caller and filled by the file system.
struct TFileFind {
    CFileService* pService;  // the file system running it (FSFindNext/FSFindClose dispatch through it)
    uintptr_t dwParam;       // the file system's own value
    void* pData;             // the file system's own block
    u32 dwAttrib;            // FA_... bits of the current entry
    const char* pName;       // name of the current entry, inside pData
};

// Attribute bits of enumerated entries.
enum : u32 {
    FA_READONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_DIRECTORY = 0x10,
    FA_ARCHIVE = 0x20,
    FA_NORMAL = 0x80,
    FA_TEMPORARY = 0x100,
    FA_REPARSE = 0x400,     // a symbolic link; the other bits are those of what it leads to
    FA_COMPRESSED = 0x800,
};

// A file system. pPath always arrives with the mount prefix cut off.
class CFileService : public CObject {
    DECLARE_GAME_CLASS(CFileService)
public:
    CFileService() = default;
    virtual ~CFileService() = default;
    CFileService(const CFileService&) = delete;
    CFileService& operator=(const CFileService&) = delete;

    // A new file the caller deletes, or 0 with the reason in *pErr (pErr may be 0).
    virtual CFile* Open(const char* pPath, u16 wMode, ERR* pErr);
    virtual BOOL Exists(const char* pPath);
    virtual ERR Delete(const char* pPath);
    virtual ERR Rename(const char* pOld, const char* pNew);
    // Puts pNew in the place of pTarget at once (pTarget may exist): a crash
    // leaves one of the two files whole. ERR_NOTIMPLEMENTED where the file
    // system cannot.
    virtual ERR Replace(const char* pNew, const char* pTarget);
    // Creates / removes the folder pDirName inside the folder pPath.
    virtual ERR MakeDir(const char* pPath, const char* pDirName);
    virtual ERR RemoveDir(const char* pPath, const char* pDirName);
    virtual ERR FindFirst(TFileFind* pFind, const char* pPath);
    virtual ERR FindNext(TFileFind* pFind);
    virtual ERR FindClose(TFileFind* pFind);
    virtual ERR GetInfo(const char* pPath, u32 dwId, void* pOut);
    virtual ERR SetInfo(const char* pPath, u32 dwId, u32 dwValue);
    virtual u32 GetFileOffset(const char* pPath, ERR* pErr);
};

// The mount table: g_wCount records in use out of g_wMaxFS, sorted by prefix
// (StrCmpI). Prefix texts belong to whoever mounted them.
struct TMountEntry {
    u32 dwFlags;
    const char* pPrefix;
    CFileService* pService;
};
extern TMountEntry* g_pFS;
extern u16 g_wMaxFS;
extern u16 g_wCount;

// A drive or special-folder record.
struct TVolume {
    i32 chDrive;      // character code of the drive letter
    u16 wFlags;       // VF_... bits
    u16 wReserved;
    char chPath[256]; // "X:\" for a drive, a folder ending in '\' for the special records
};

enum : u16 {
    VF_REMOVABLE = 0x02,
    VF_FIXED = 0x04,
    VF_REMOTE = 0x08,
    VF_CDROM = 0x10,
    VF_RAMDISK = 0x20,
    VF_PROGRAM = 0x80,   // the program's folder is on this drive
    VF_WINDOWS = 0x100,  // the Windows folder is on this drive
    VF_CURRENT = 0x200,  // the current folder at start-up is on this drive
};

inline constexpr u32 MAX_VOLUMES = variant::kMaxVolumes;
inline constexpr u32 SPECIAL_PATH_MAX = 128;
extern TVolume g_Volumes[MAX_VOLUMES];
extern u8 g_btVNum;
extern TVolume* g_pPrgVol;  // the program's folder
extern TVolume* g_pSysVol;  // the Windows folder
extern TVolume* g_pCurVol;  // the current folder at start-up

// Set-up and take-down, once per run.
ERR FSInit(u16 wCapacity);
ERR FSDone();

// Mounting. FSMount keeps the prefix pointer; the table must have room
// (OUTOFRANGE otherwise, and nothing changes).
ERR FSMount(const char* pPrefix, CFileService* pService, u32 dwFlags);
// Longest-prefix lookup; advances *ppPath past the prefix on a match.
CFileService* FSFindService(const char** ppPath, u16* pMaxLen, u16* pIndex);
// Removes the record whose prefix is exactly pName and returns its service (not deleted).
CFileService* FSUnmount(const char* pName);

// The file API.
using PFNFILEOPEN = CFile* (*)(const char* pPath, u16 wMode, ERR* pErr);
using PFNFILEDELETE = ERR (*)(const char* pPath);
using PFNFILERENAME = ERR (*)(const char* pOld, const char* pNew);
using PFNFINDFIRST = ERR (*)(TFileFind* pFind, const char* pPath);
using PFNFINDNEXT = ERR (*)(TFileFind* pFind);
using PFNFINDCLOSE = ERR (*)(TFileFind* pFind);
using PFNMAKEDIR = ERR (*)(const char* pPath, const char* pDirName);
using PFNREMOVEDIR = ERR (*)(const char* pPath, const char* pDirName);
using PFNFILEEXISTS = BOOL (*)(const char* pPath);
using PFNGETINFO = ERR (*)(const char* pPath, u32 dwId, void* pOut);
using PFNSETINFO = ERR (*)(const char* pPath, u32 dwId, u32 dwValue);

extern PFNFILEOPEN g_pfnFileOpen;
extern PFNFILEDELETE g_pfnFileDelete;
extern PFNFILERENAME g_pfnFileRename;
extern PFNFINDFIRST g_pfnFindFirst;
extern PFNFINDNEXT g_pfnFindNext;
extern PFNFINDCLOSE g_pfnFindClose;
extern PFNMAKEDIR g_pfnMakeDir;
extern PFNREMOVEDIR g_pfnRemoveDir;
extern PFNFILEEXISTS g_pfnFileExists;
extern PFNGETINFO g_pfnGetInfo;
extern PFNSETINFO g_pfnSetInfo;

// The defaults of the file API: resolve the path through the mount table.
CFile* FSOpen(const char* pPath, u16 wMode, ERR* pErr);
ERR FSDelete(const char* pPath);
ERR FSRename(const char* pOld, const char* pNew);
// Writers that replace a file (write the new one beside it, then this) go
// straight to the file system of both paths; ERR_NOTIMPLEMENTED when they
// lie on different ones or it has no atomic replace.
ERR FSReplace(const char* pNew, const char* pTarget);
ERR FSFindFirst(TFileFind* pFind, const char* pPath);
ERR FSFindNext(TFileFind* pFind);
ERR FSFindClose(TFileFind* pFind);
ERR FSMakeDir(const char* pPath, const char* pDirName);
ERR FSRemoveDir(const char* pPath, const char* pDirName);
BOOL FSFileExists(const char* pPath);
ERR FSGetInfo(const char* pPath, u32 dwId, void* pOut);
ERR FSSetInfo(const char* pPath, u32 dwId, u32 dwValue);

// Moves the file's end to dwPos (cutting or growing it). Seek's offset is
// signed, so positions past 2 GiB take two steps.
ERR FileTruncateAt(CFile* pFile, u32 dwPos);

// The position a Seek of lOffset from wOrigin (0 start, 1 current, 2 end)
// lands on, for files that keep their position and size themselves.
// SEEKFAIL, and *pNewPos untouched, for an unknown origin or a position
// before the start or past 4 GiB - 1.
ERR FileSeekPos(i32 lOffset, u16 wOrigin, u32 dwPos, u32 dwSize, u32* pNewPos);

// Applies "." and ".." to a path below a mount point so that none climbs
// above it (".." at the top stays there). Both separators count; the result
// separates with '\' and keeps a leading and a closing separator. FALSE, and
// *pOut untouched, for a path without such names: it is right as it is.
// The file API does this for every path below a non-empty prefix before it
// dispatches (the file system under the empty prefix confines its drives
// itself and keeps relative paths relative).
BOOL FSNormaliseRest(const char* pPath, std::string* pOut);

// Copies drive record btNum (below g_btVNum; BADPARAMS otherwise).
ERR FSGetVolume(u8 btNum, TVolume* pVolume);

// The whole file plus a 0 byte in one block from g_pPtrPool (the caller
// frees it), or 0 with the reason in *pErr (FILETOOLARGE for a file of 4 GB
// or more).
void* FSLoadFile(const char* pPath, u32 dwSpare, ERR* pErr);

// Reads or writes exactly dwCount bytes at the file's position: the file's
// own error, else a short read is ERR_EOF (whatever the file kind reports)
// and a short write WRITEFAIL.
ERR FSReadAll(CFile* pFile, void* pBuf, u32 dwCount);
ERR FSWriteAll(CFile* pFile, const void* pBuf, u32 dwCount);
