// Files and folder trees inside a handle pool: CHPFile shows one handle as a
// CFile; CHPFS is a file system whose every file is a handle and every folder
// a handle holding the list of its entries.
//
// Folder data (the bytes of a folder's handle), one entry after another:
//   0 u32 handle of the file's data or of the sub-folder's entry list
//   4 u16 flags: bit 0 folder (bit 1 marks the root, which has no entry)
//   6 u16 name length n (at most 252)
//   8 n bytes of name, no terminator; the next entry follows at 8 + n.
// Names compare without regard to ASCII case. The root folder is the pool's
// root handle.
//
// Folder data comes from a file that may be damaged: every entry's length is
// checked against the folder's size before its name is read; a folder whose
// entries run past its end, or that claims more than HPFS_MAXFOLDER bytes,
// answers INVALIDFORMAT.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"

inline constexpr u32 kClsHPFile = 0x05070401;
inline constexpr u32 kClsHPFS = 0x05070402;
inline constexpr u32 kClsHPFSFile = 0x05070403;

inline constexpr u32 HPFS_MAXNAME = 252;
// A folder's entries are copied whole into memory (for a look-up or a
// listing), so a folder that claims more than this is taken as damaged.
inline constexpr u32 HPFS_MAXFOLDER = 0x1000000;
inline constexpr u32 HPFS_CACHEPATH = 80;  // room of a cached folder path, terminator included

// One handle of a handle pool as a file. The file grows its handle when
// written past the end; the handle is not freed with the file.
class CHPFile : public CFile {
    DECLARE_CLASS(CHPFile, kClsHPFile)
public:
    CHPFile(CHandlePool* pPool, u32 h, u16 wMode);

    // Without pRead a read past the end gives ERR_UNKNOWN and reads nothing;
    // with it the read is cut at the end.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    // Bytes between the old end and a write beyond it read as zeros.
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // A position before the start gives SEEKFAIL and leaves it alone.
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override { return m_dwSize; }
    u32 GetPos() override { return m_dwPos; }
    // Flushes the whole pool.
    ERR Flush() override;
    ERR Truncate() override;

    u32 GetHandle() const { return m_h; }

protected:
    // Grows the handle to dwEnd, zeroing what lies between the old end and
    // dwFrom.
    ERR GrowTo(u32 dwEnd, u32 dwFrom);

    CHandlePool* m_pPool;
    u32 m_h;
    u32 m_dwPos = 0;
    u32 m_dwSize;
};

class CHPFS;

// A file of a CHPFS, on its list of open files while it exists.
class CHPFSFile : public CHPFile {
    DECLARE_CLASS(CHPFSFile, kClsHPFSFile)
public:
    CHPFSFile(CHandlePool* pPool, u32 h, u16 wMode);
    ~CHPFSFile() override;

    CHPFSFile* m_pNext = nullptr;
    CHPFS* m_pService = nullptr;
};

// One entry of a folder, as looked up.
struct THPFSEntry {
    u32 h;
    u16 wFlags;
    u16 wNameLen;
    const char* pName;  // inside the looked-up path
};

class CHPFS : public CFileService {
    DECLARE_CLASS(CHPFS, kClsHPFS)
public:
    // Takes the pool over (deleted with the service); a pool without a root
    // gets an empty root folder.
    explicit CHPFS(CHandlePool* pPool);
    ~CHPFS() override;

    // A folder gives ERR_UNKNOWN; FM_CREATE makes a missing file, and with
    // FM_TRUNCATE empties an existing one. Sharing between open files of one
    // handle follows the share bits (ERR_UNKNOWN when refused).
    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
    BOOL Exists(const char* pPath) override;
    // A folder, or a file that is open, gives ERR_UNKNOWN.
    ERR Delete(const char* pPath) override;
    // The handle moves to its new name (data is not copied). The root, an
    // existing new name, and a folder moved into its own subtree give
    // ERR_UNKNOWN, and the old entry stays.
    ERR Rename(const char* pOld, const char* pNew) override;
    ERR MakeDir(const char* pPath, const char* pDirName) override;
    // Removes an empty folder (or an empty file that is not open).
    ERR RemoveDir(const char* pPath, const char* pDirName) override;
    // Works on a copy of the folder's entries: files with attributes 0,
    // folders with FA_DIRECTORY, in entry order.
    ERR FindFirst(TFileFind* pFind, const char* pPath) override;
    ERR FindNext(TFileFind* pFind) override;
    ERR FindClose(TFileFind* pFind) override;

    // From the file under *ppCursor onward (the first when null), the next
    // open file of handle h: TRUE with the cursor on it, FALSE at the end.
    BOOL FindOpenFile(CHPFSFile** ppCursor, u32 h);

    CHandlePool* GetPool() const { return m_pPool; }
    u32 GetRootHandle() const { return m_hRoot; }
    u32 GetCacheHits() const { return m_cache.dwHits; }

private:
    friend class CHPFSFile;
    struct TCached {
        u32 h;  // 0: empty
        u32 dwHits;
        char szPath[HPFS_CACHEPATH];
    };

    ERR FindEntry(u32 hFolder, const char* pName, u32 dwLen, THPFSEntry* pEntry, u32* pOffset);
    ERR Lookup(const char* pPath, u32 dwLen, THPFSEntry* pEntry, u32* phFolder, u32* pOffset);
    ERR AddEntry(u32 hFolder, const char* pName, u32 dwLen, u32 h, u16 wFlags);
    ERR CreateEntry(const char* pPath, u32 h, u16 wFlags);
    ERR RemoveEntry(u32 hFolder, u32 dwOffset, const THPFSEntry& e);
    BOOL IsOpen(u32 h);
    // TRUE when a folder on the way to pPath's last component is hFolder.
    BOOL PassesThrough(const char* pPath, u32 hFolder);
    void Cache(u32 hFolder, const char* pPath, u32 dwLen);
    void Uncache(u32 hFolder);
    void EmptyCache();
    ERR Report(TFileFind* pFind, u32 dwOffset);

    CHandlePool* m_pPool;
    u32 m_hRoot = 0;
    CHPFSFile* m_pOpen = nullptr;
    // The folder of the last deep lookup, kept locked while cached.
    TCached m_cache = {};
};
