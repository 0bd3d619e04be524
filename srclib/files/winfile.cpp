/*
 * Puts the file layer on the platform's file calls. WinFSInit mounts one CWinFileService, whose
 * Open turns mode bits into a platform handle and hands it to a CWinFile, which owns it and closes
 * it when deleted. An enumeration's state lives in the caller's TFileFind from FindFirst until
 * FindClose. Failures are turned into the layer's own codes by FSMapSysError. FSInitVolumes fills
 * the shared drive table and the special folder records, which the free-space and volume-path
 * calls then read by index, so it has to run before them.
 */
#include "srclib/files/winfile.h"

#include "srclib/core/primitives.h"

#include <atomic>
#include <new>
#include <string>

namespace {

// Of the attribute bits only these reach an enumeration.
constexpr u32 kAttribMask = FA_READONLY | FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY | FA_ARCHIVE | FA_NORMAL |
                            FA_TEMPORARY | FA_REPARSE | FA_COMPRESSED;

// Reads the platform's last error, so it has to be called straight after the call that failed,
// before any other call can replace the code.
ERR LastError(ERR own) { return FSMapSysError(PlatGetLastError(), own); }

// The installer's library lists "." and ".." like any other entry.
constexpr bool kSkipDots = !variant::kListDotNames;

// Matches exactly "." and "..": names such as ".cfg" or "..." are ordinary entries. name[2] is
// read only once name[1] is known to be a dot, so the test never runs past the terminator.
bool IsDotName(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// pPath, a backslash unless it is empty or already ends in one, then pName.
std::string JoinPath(const char* pPath, const char* pName)
{
    // "C:\Data" and "*.*" give "C:\Data\*.*". An empty pPath gets no backslash, since that would
    // turn a relative name into one at the root of the drive.
    std::string s = pPath;
    if (!s.empty() && s.back() != '\\')
        s += '\\';
    return s + pName;
}

// 5 GB (0x140000000) becomes 0xFFFFFFFF, where a plain cast would leave 0x40000000, which reads as
// 1 GB.
u32 Clamp32(u64 v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v); }

}  // namespace

ERR FSMapSysError(u32 dwSysErr, ERR own)
{
    // The caller's own code names the operation that failed (READFAIL, OPENFAIL and so on), so an
    // unlisted system code still tells what was being done.
    switch (dwSysErr) {
    case PLATERR_NONE: return ERR_NOERR;
    case PLATERR_FILE_NOT_FOUND: return FILENOTFOUND;
    case PLATERR_PATH_NOT_FOUND: return PATHNOTFOUND;
    case PLATERR_TOO_MANY_OPEN_FILES: return TOOMANYOPENFILES;
    case PLATERR_ACCESS_DENIED: return ACCESSDENIED;
    case PLATERR_INVALID_DRIVE: return VOLUMENOTFOUND;
    case PLATERR_NO_MORE_FILES: return NOMOREFILES;
    case PLATERR_WRITE_PROTECT: return WRITEPROTECTED;
    case PLATERR_NOT_READY: return NOTREADY;
    case PLATERR_BAD_MEDIA: return BADVOLUME;
    case PLATERR_SHARING_VIOLATION: return SHARING;
    case PLATERR_FILE_EXISTS: return FILEEXIST;
    case PLATERR_DISK_FULL: return DISKFULL;
    case PLATERR_NEGATIVE_SEEK: return SEEKFAIL;
    case PLATERR_ALREADY_EXISTS: return ALREADYEXISTS;
    case PLATERR_FILE_TOO_LARGE: return FILETOOLARGE;
    default: return own;
    }
}

// ---------------------------------------------------------------------------
// CWinFile

namespace {

// Only the game's variant keeps a spare block; in the setup's variant every
// use lies in a discarded branch, which clang would report as unneeded.
[[maybe_unused]] std::atomic<void*> s_spareFileBlock{nullptr};

// The setup's library tracks every object block for its leak report (with
// class operators of its own): no block is kept from it there.
template <class Base>
constexpr bool kTrackedObjects = requires(std::size_t n) { Base::operator new(n); };

// Base is CFile, not CWinFile, because CWinFile's own operators call this. A spare block is handed
// out without a look at size; that holds because CWinFile is final, so all blocks that pass
// through here have one size.
template <class Base>
void* NewFileBlock(std::size_t size) noexcept
{
    if constexpr (kTrackedObjects<Base>) {
        return Base::operator new(size);
    } else {
        // The exchange takes the block and empties the slot in one step, so two threads opening
        // files at once cannot get the same block. Acquire pairs with the release in
        // DeleteFileBlock: what the closing thread last did to the block is finished before it is
        // used again.
        if (void* block = s_spareFileBlock.exchange(nullptr, std::memory_order_acquire))
            return block;
        return ::operator new(size, std::nothrow);
    }
}

template <class Base>
void DeleteFileBlock(void* block) noexcept
{
    if constexpr (kTrackedObjects<Base>) {
        Base::operator delete(block);
    } else {
        void* none = nullptr;
        // Stores the block only when the slot is empty. If two files are closed in a row, the
        // first block is kept and the second goes back to the heap, so there is at most one spare.
        if (block && !s_spareFileBlock.compare_exchange_strong(none, block, std::memory_order_release))
            ::operator delete(block);
    }
}

}  // namespace

// [[gnu::hot]]: on the path of every open of a file, kept beside the rest of
// that path (see PlatCreateFile).
[[gnu::hot]] void* CWinFile::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NewFileBlock<CFile>(size);
}

[[gnu::hot]] void CWinFile::operator delete(void* p) noexcept { DeleteFileBlock<CFile>(p); }

[[gnu::hot]] CWinFile::CWinFile(PLATFILE hFile, u16 wMode) : m_hFile(hFile)
{
    m_wMode = wMode;
    m_bOpen = 1;
}

// Deleting the object is what closes the file. The handle belongs to this object alone, so whoever
// gets it through GetInfo must not close it.
[[gnu::hot]] CWinFile::~CWinFile() { PlatCloseFile(m_hFile); }

ERR CWinFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    u32 got = 0;
    bool ok = PlatReadFile(m_hFile, pBuf, dwCount, &got);
    // The count is given on failure too, so a caller can tell how much of the buffer was filled.
    if (pRead)
        *pRead = got;
    // Asked before the short count: a failed read also delivers fewer bytes and would otherwise
    // pass for the end of the file.
    if (!ok)
        return LastError(READFAIL);
    // With 30 bytes left, asking for 100 gives 30 and ERR_EOF, while asking for exactly 30 gives
    // ERR_NOERR and only the next read reports the end.
    return got != dwCount ? ERR_EOF : ERR_NOERR;
}

ERR CWinFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    u32 put = 0;
    bool ok = PlatWriteFile(m_hFile, pBuf, dwCount, &put);
    if (pWritten)
        *pWritten = put;
    if (!ok)
        return LastError(WRITEFAIL);
    // A write that fell short is data lost, never a success.
    return put != dwCount ? DISKFULL : ERR_NOERR;
}

ERR CWinFile::ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead)
{
    if (!PlatSetFilePos(m_hFile, dwPos)) {
        // Read is not reached on this path, so the count has to be cleared here or the caller
        // would see an old value.
        if (pRead)
            *pRead = 0;
        return LastError(SEEKFAIL);
    }
    return Read(pBuf, dwCount, pRead);
}

ERR CWinFile::WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten)
{
    if (!PlatSetFilePos(m_hFile, dwPos)) {
        if (pWritten)
            *pWritten = 0;
        return LastError(SEEKFAIL);
    }
    return Write(pBuf, dwCount, pWritten);
}

ERR CWinFile::Seek(i32 lOffset, u16 wOrigin)
{
    if (PlatSetFilePointer(m_hFile, lOffset, wOrigin) == 0xFFFFFFFFu)
        return LastError(SEEKFAIL);
    return ERR_NOERR;
}

u32 CWinFile::GetSize() { return PlatGetFileSize(m_hFile); }
// A move by 0 from the current position (origin 1) changes nothing and answers where the pointer
// stands.
u32 CWinFile::GetPos() { return PlatSetFilePointer(m_hFile, 0, 1); }

ERR CWinFile::Flush() { return PlatFlushFile(m_hFile) ? ERR_NOERR : LastError(FLUSHFAIL); }
// No length is passed: the file is cut where its pointer stands, so a caller seeks there first.
ERR CWinFile::Truncate() { return PlatSetEndOfFile(m_hFile) ? ERR_NOERR : LastError(TRUNCFAIL); }

ERR CWinFile::GetInfo(u32 dwId, u32* pOut, u32)
{
    if (dwId != FILEINFO_HANDLE)
        return UNKNOWNPID;
    if (!pOut)
        return BADPARAMS;
    *pOut = static_cast<u32>(m_hFile);
    return ERR_NOERR;
}

// ---------------------------------------------------------------------------
// CWinFileService

[[gnu::hot]] CFile* CWinFileService::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    // Set first, so that success needs no further store and each failure below only overwrites it.
    if (pErr)
        *pErr = ERR_NOERR;
    if (!pPath) {
        if (pErr)
            *pErr = BADPARAMS;
        return nullptr;
    }
    u32 access = 0, share = 0;
    if (wMode & FM_READ)
        access |= PLAT_ACCESS_READ;
    if (wMode & FM_WRITE)
        access |= PLAT_ACCESS_WRITE;
    if (wMode & FM_SHAREREAD)
        share |= PLAT_SHARE_READ;
    if (wMode & FM_SHAREWRITE)
        share |= PLAT_SHARE_WRITE;
    // FM_CREATE alone makes a new file and fails if the name is taken; together with FM_TRUNCATE
    // it also replaces an existing one. FM_TRUNCATE without FM_CREATE has no effect here: the
    // existing file is opened with its contents.
    u32 creation = PLAT_OPEN_EXISTING;
    if (wMode & FM_CREATE)
        creation = (wMode & FM_TRUNCATE) ? PLAT_CREATE_ALWAYS : PLAT_CREATE_NEW;
    // Only one hint can be passed on; when both bits are set, FM_SEQUENTIAL wins.
    u32 hint = PLAT_HINT_NONE;
    if (wMode & FM_SEQUENTIAL)
        hint = PLAT_HINT_SEQUENTIAL;
    else if (wMode & FM_RANDOM)
        hint = PLAT_HINT_RANDOM;

    PLATFILE h = PlatCreateFile(pPath, access, share, creation, hint);
    if (h == PLATFILE_INVALID) {
        if (pErr)
            *pErr = LastError(OPENFAIL);
        return nullptr;
    }
    // From here on the object owns the handle. If the allocation fails no constructor has run and
    // no destructor will, so the handle is closed by hand below.
    CWinFile* f = new (std::nothrow) CWinFile(h, wMode);
    if (!f) {
        PlatCloseFile(h);
        if (pErr)
            *pErr = NOTENOUGHMEM;
    }
    return f;
}

BOOL CWinFileService::Exists(const char* pPath) { return pPath && PlatFileExists(pPath) ? TRUE : FALSE; }

ERR CWinFileService::Delete(const char* pPath)
{
    if (!pPath)
        return BADPARAMS;
    return PlatDeleteFile(pPath) ? ERR_NOERR : LastError(ERR_FILE);
}

ERR CWinFileService::Rename(const char* pOld, const char* pNew)
{
    if (!pOld || !pNew)
        return BADPARAMS;
    return PlatMoveFile(pOld, pNew) ? ERR_NOERR : LastError(ERR_FILE);
}

ERR CWinFileService::Replace(const char* pNew, const char* pTarget)
{
    if (!pNew || !pTarget)
        return BADPARAMS;
    return PlatReplaceFile(pNew, pTarget) ? ERR_NOERR : LastError(ERR_FILE);
}

namespace {

// A folder name must be one name: no separator (either kind) and no drive.
bool BadDirName(const char* pPath, const char* pDirName)
{
    return !pPath || !pDirName || StrChr(pDirName, '\\') || StrChr(pDirName, '/') || StrChr(pDirName, ':');
}

}  // namespace

ERR CWinFileService::MakeDir(const char* pPath, const char* pDirName)
{
    if (BadDirName(pPath, pDirName))
        return BADPARAMS;
    return PlatCreateDir(JoinPath(pPath, pDirName).c_str()) ? ERR_NOERR : LastError(ERR_FILE);
}

ERR CWinFileService::RemoveDir(const char* pPath, const char* pDirName)
{
    if (BadDirName(pPath, pDirName))
        return BADPARAMS;
    return PlatRemoveDir(JoinPath(pPath, pDirName).c_str()) ? ERR_NOERR : LastError(ERR_FILE);
}

ERR CWinFileService::FindFirst(TFileFind* pFind, const char* pPath)
{
    if (!pFind || !pPath)
        return BADPARAMS;
    // Cleared before anything can fail, so that pData is 0 after an error and a later FindNext or
    // FindClose answers BADPARAMS instead of following a stray pointer.
    MemSet(pFind, 0, sizeof(TFileFind));
    auto* block = new (std::nothrow) TPlatFindData;
    if (!block)
        return NOTENOUGHMEM;
    PLATFIND h = PlatFindFirst(JoinPath(pPath, "*.*").c_str(), block);
    if (!h) {
        // Taken before the delete, as freeing memory may change the platform's last error.
        ERR err = LastError(ERR_FILE);
        delete block;
        return err;
    }
    pFind->pService = this;
    pFind->dwParam = reinterpret_cast<uintptr_t>(h);
    pFind->pData = block;
    pFind->dwAttrib = block->attrib & kAttribMask;
    // Points into the block, which FindNext refills in place. The pointer therefore stays right
    // without being set again, but its text changes with each step and is gone after FindClose; a
    // caller that needs a name longer copies it.
    pFind->pName = block->name;
    if (kSkipDots && IsDotName(block->name)) {
        // The record is already complete here, as FindNext needs its handle and block. In a folder
        // holding ".", ".." and "a.txt", the first entry is ".", FindNext passes over "..", and
        // the caller sees "a.txt" first.
        ERR err = FindNext(pFind);
        // A folder with nothing but "." and "..": nothing is left open for a
        // caller that, seeing the error, never closes the enumeration.
        if (err != ERR_NOERR)
            FindClose(pFind);
        return err;
    }
    return ERR_NOERR;
}

ERR CWinFileService::FindNext(TFileFind* pFind)
{
    if (!pFind || !pFind->pData)
        return BADPARAMS;
    auto* block = static_cast<TPlatFindData*>(pFind->pData);
    PLATFIND h = reinterpret_cast<PLATFIND>(pFind->dwParam);
    for (;;) {
        // Running out of entries arrives here as an error too, normally NOMOREFILES. The
        // enumeration stays open, so the caller still has to call FindClose.
        if (!PlatFindNext(h, block))
            return LastError(ERR_FILE);
        if (!(kSkipDots && IsDotName(block->name)))
            break;
    }
    pFind->dwAttrib = block->attrib & kAttribMask;
    return ERR_NOERR;
}

ERR CWinFileService::FindClose(TFileFind* pFind)
{
    if (!pFind || !pFind->pData)
        return BADPARAMS;
    bool ok = PlatFindClose(reinterpret_cast<PLATFIND>(pFind->dwParam));
    // The error is read before the block is freed. The block goes and the record is cleared even
    // when the close fails, so a second FindClose answers BADPARAMS.
    ERR err = ok ? ERR_NOERR : LastError(ERR_FILE);
    delete static_cast<TPlatFindData*>(pFind->pData);
    MemSet(pFind, 0, sizeof(TFileFind));
    return err;
}

ERR CWinFileService::GetInfo(const char* pPath, u32 dwId, void* pOut)
{
    if (dwId != FSINFO_FULLPATH)
        return ERR_NOTIMPLEMENTED;
    if (!pPath || !pOut)
        return BADPARAMS;
    std::string full;
    u32 err = PlatGetFullPath(pPath, &full);
    // PlatGetFullPath answers its error code directly, so it is mapped as it is and the last error
    // is not consulted.
    if (err != PLATERR_NONE)
        return FSMapSysError(err, ERR_FILE);
    // 256 characters and the terminator just fill the caller's 257; a longer path is refused with
    // pOut untouched.
    if (full.size() > 256)
        return ERR_UNKNOWN;
    MemCpy(pOut, full.c_str(), static_cast<u32>(full.size()) + 1);
    return ERR_NOERR;
}

// ---------------------------------------------------------------------------
// Set-up and drives

ERR WinFSInit()
{
    auto* service = new (std::nothrow) CWinFileService;
    if (!service)
        return NOTENOUGHMEM;
    ERR err = FSMount("", service, 0);
    // Only a successful mount takes the service over; until then it is still this function's to
    // delete.
    if (err != ERR_NOERR)
        delete service;
    return err;
}

namespace {

// The program folder that replaces the running program's own (empty: none).
std::string s_programFolder;

}  // namespace

ERR WinFSDone()
{
    // The unmounted service comes back to be deleted here. Open enumerations keep a pointer to it
    // in pService, so they must be closed first; open CWinFile objects hold only their handle.
    delete FSUnmount("");
    s_programFolder.clear();
    return ERR_NOERR;
}

namespace {

constexpr size_t kSpecialPathMax = variant::kSetup ? SPECIAL_PATH_MAX : sizeof(TVolume::chPath);

// A special folder's record: its path with a trailing backslash (a path too
// long for the record leaves it empty rather than naming another folder).
void SetSpecial(TVolume* v, std::string path, bool appendSlash)
{
    if (!v)
        return;
    if (appendSlash && !path.empty())
        path += '\\';
    // The >= leaves room for the terminator. The emptied path still gets copied, as one zero byte,
    // so chPath is always a terminated text.
    if (path.size() >= kSpecialPathMax)
        path.clear();
    MemCpy(v->chPath, path.c_str(), static_cast<u32>(path.size()) + 1);
    // An empty path gives drive 0, which matches no letter in the drive loop of FSInitVolumes.
    v->chDrive = static_cast<i32>(static_cast<signed char>(v->chPath[0]));
}

void ClearVolume(TVolume* v)
{
    if (v)
        MemSet(v, 0, sizeof(TVolume));
}

}  // namespace

void FSSetProgramFolder(const char* pPath)
{
    s_programFolder = pPath ? pPath : "";
    if (!s_programFolder.empty() && s_programFolder.back() != '\\' && s_programFolder.back() != '/')
        s_programFolder += '\\';
    // Brings an existing record up to date at once, path and drive only; its flags wait for the
    // next FSInitVolumes. An empty path just drops the override and leaves the record's text until
    // then.
    if (g_pPrgVol && !s_programFolder.empty())
        SetSpecial(g_pPrgVol, s_programFolder, false);
}

u8 FSInitVolumes()
{
    MemSet(g_Volumes, 0, sizeof(g_Volumes));
    g_btVNum = 0;
    ClearVolume(g_pPrgVol);
    ClearVolume(g_pSysVol);
    ClearVolume(g_pCurVol);

    // The special folders come before the drive loop, because the loop compares their drive
    // letters to set the flags.
    SetSpecial(g_pSysVol, PlatGetWindowsDir(), true);
    SetSpecial(g_pCurVol, PlatGetCurrentDir(), true);
    if (!s_programFolder.empty()) {
        SetSpecial(g_pPrgVol, s_programFolder, false);
    } else {
        std::string module = PlatGetModuleFileName();
        // Keeps everything in front of the file name: "C:\Game\play.exe" leaves "C:\Game\". The
        // backslash is already there, so none is appended.
        SetSpecial(g_pPrgVol, module.substr(0, PlatLastNameAt(module.c_str(), module.size())), false);
    }

    u8 count = 0;
    for (char letter = 'A'; letter <= 'Z' && count < MAX_VOLUMES; ++letter) {
        char root[4] = {letter, ':', '\\', 0};
        u32 type = PlatGetDriveType(root);
        if (type == PLAT_DRIVE_UNKNOWN || type == PLAT_DRIVE_NO_ROOT)
            continue;
        // Records are packed without gaps: with only C: and D: present they are numbers 0 and 1. A
        // record number is thus an index into the table, not a drive letter.
        TVolume& v = g_Volumes[count++];
        v.chDrive = letter;
        StrCpy(v.chPath, root);
        v.wReserved = 0;
        switch (type) {
        case PLAT_DRIVE_REMOVABLE: v.wFlags = VF_REMOVABLE; break;
        case PLAT_DRIVE_FIXED: v.wFlags = VF_FIXED; break;
        case PLAT_DRIVE_REMOTE: v.wFlags = VF_REMOTE; break;
        case PLAT_DRIVE_CDROM: v.wFlags = VF_CDROM; break;
        case PLAT_DRIVE_RAMDISK: v.wFlags = VF_RAMDISK; break;
        default: v.wFlags = 0; break;
        }
        if (g_pPrgVol && v.chDrive == g_pPrgVol->chDrive)
            v.wFlags |= VF_PROGRAM;
        if (g_pSysVol && v.chDrive == g_pSysVol->chDrive)
            v.wFlags |= VF_WINDOWS;
        if (g_pCurVol && v.chDrive == g_pCurVol->chDrive)
            v.wFlags |= VF_CURRENT;
        // Has to follow the three tests above, so that a special folder gets its drive's complete
        // flags. If C: is a fixed disk holding both the program and Windows, both records end with
        // VF_FIXED, VF_PROGRAM and VF_WINDOWS. A folder on none of the listed drives keeps the
        // flags 0 from ClearVolume.
        for (TVolume* special : {g_pPrgVol, g_pSysVol, g_pCurVol})
            if (special && special->chDrive == v.chDrive)
                special->wFlags = v.wFlags;
    }
    // Set to 0 at the start and to the real number only here, so a record number is accepted by
    // FSGetDiskFree only once the table is filled.
    g_btVNum = count;
    return count;
}

ERR FSGetDiskFree(u8 btNum, u32* pTotalKB, u32* pFreeKB, u32* pClusterBytes, u32* pFreeClusters)
{
    if (btNum >= g_btVNum)
        return BADPARAMS;
    char root[4] = {g_Volumes[btNum].chPath[0], ':', '\\', 0};
    TPlatDiskFree df{};
    // A cluster size of 0 is refused because it is the divisor below. On this path none of the out
    // values are written.
    if (!PlatGetDiskFree(root, &df) || df.bytesPerCluster == 0)
        return ERR_UNKNOWN;
    // Today's disks pass 4 GB of free space easily: a size that does not fit
    // is given as the largest value, never cut to a small one.
    if (pClusterBytes)
        *pClusterBytes = Clamp32(df.bytesPerCluster);
    // With 20 GB available and clusters of 4096 bytes this gives 5242880, and the free size below
    // is 20971520 KB. Sizes in KB reach the 32-bit limit only at 4 TB.
    if (pFreeClusters)
        *pFreeClusters = Clamp32(df.availBytes / df.bytesPerCluster);
    if (pFreeKB)
        *pFreeKB = Clamp32(df.availBytes / 1024);
    if (pTotalKB)
        *pTotalKB = Clamp32(df.totalBytes / 1024);
    return ERR_NOERR;
}

ERR FSGetVolumePath(u8 btNum, char* pBuf)
{
    if (!pBuf)
        return BADPARAMS;
    // Fetched into a local record first, so that a bad number leaves pBuf as it was.
    TVolume v;
    ERR err = FSGetVolume(btNum, &v);
    if (err != ERR_NOERR)
        return err;
    StrCpy(pBuf, v.chPath);
    return ERR_NOERR;
}
