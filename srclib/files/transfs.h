// Translated folders: a file system that shows one place of another file
// system under a mount name of its own, by putting a fixed prefix in front of
// every path and passing the call on.
#pragma once

#include "srclib/files/file.h"

// Room of the prefix, terminator included.
inline constexpr u32 TRANS_PREFIX_MAX = 256;
// Room of a translated path, terminator included.
inline constexpr u32 TRANS_PATH_MAX = 512;

class CTransFS : public CFileService {
    DECLARE_GAME_CLASS(CTransFS)
public:
    // pPrefix may be 0 (no prefix). A prefix that does not fit leaves the
    // object refusing every call (IsValid answers FALSE); it never passes
    // paths on without their prefix.
    CTransFS(const char* pPrefix, CFileService* pTarget);
    ~CTransFS() override;

    BOOL IsValid() const { return m_bValid; }

    // Replaces the prefix; BUFFERTOOSMALL and no change when it does not fit.
    ERR SetPrefix(const char* pPrefix);

    // Writes the prefix followed by pPath into pBuf (dwSize bytes). Answers
    // pBuf, or 0 when the result does not fit (pBuf then holds an empty text)
    // or the object has no valid prefix.
    char* MakePath(char* pBuf, const char* pPath, u32 dwSize = TRANS_PATH_MAX) const;
    // Copies the prefix into pBuf; answers pBuf, or 0 when it does not fit.
    char* GetPrefix(char* pBuf, u32 dwSize = TRANS_PREFIX_MAX) const;

    CFile* Open(const char* pPath, u16 wMode, ERR* pErr) override;
    BOOL Exists(const char* pPath) override;
    ERR Delete(const char* pPath) override;
    ERR Rename(const char* pOld, const char* pNew) override;
    ERR Replace(const char* pNew, const char* pTarget) override;
    ERR MakeDir(const char* pPath, const char* pDirName) override;
    ERR RemoveDir(const char* pPath, const char* pDirName) override;
    // The target fills the record, its pService included, so FSFindNext and
    // FSFindClose go to the target directly.
    ERR FindFirst(TFileFind* pFind, const char* pPath) override;
    ERR FindNext(TFileFind* pFind) override;
    ERR FindClose(TFileFind* pFind) override;
    ERR GetInfo(const char* pPath, u32 dwId, void* pOut) override;
    ERR SetInfo(const char* pPath, u32 dwId, u32 dwValue) override;

    char m_szPrefix[TRANS_PREFIX_MAX] = {};
    CFileService* m_pTarget;  // not owned
    char* m_pszName = nullptr;  // the mount prefix copy made by TransMount

private:
    // The path for the target in pBuf (TRANS_PATH_MAX bytes).
    ERR Translate(char* pBuf, const char* pPath) const;
    // Translates both paths and passes them to the target's pfn.
    ERR TranslateBoth(const char* pA, const char* pB, ERR (CFileService::*pfn)(const char*, const char*));

    BOOL m_bValid = TRUE;
};

// Mounts under a copy of pName a translated folder for pPath: the
// file system that takes pPath, with the rest of the path as prefix.
// NOTFOUND when no file system takes it, BUFFERTOOSMALL when the rest is too
// long for a prefix, ALLOCFAIL when the object or the copy cannot be made;
// nothing is mounted then.
ERR TransMount(const char* pName, const char* pPath);
