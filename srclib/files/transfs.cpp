/*
 * Forwards file system calls to another service with a stored prefix put in front of each path, so
 * that a mount name can stand for a place inside another mount. Calls that take a path go through
 * Translate, which normalises it and lets MakePath join it to the prefix in a stack buffer.
 * TransMount sets this up: it looks up the service behind a path, keeps the rest of that path as
 * the prefix and mounts the new object under the given name.
 */
#include "srclib/files/transfs.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

#include <new>

IMPLEMENT_GAME_CLASS(CTransFS, CFileService)

CTransFS::CTransFS(const char* pPrefix, CFileService* pTarget) : m_pTarget(pTarget)
{
    // After a prefix that does not fit, MakePath refuses every path, so nothing reaches the target
    // without its prefix.
    if (SetPrefix(pPrefix ? pPrefix : ""))
        m_bValid = FALSE;
}

// The target is only borrowed and stays alive. The mount table points at the name, so the object
// must leave the table before it is deleted.
CTransFS::~CTransFS() { g_pPtrPool->Free(m_pszName); }

ERR CTransFS::SetPrefix(const char* pPrefix)
{
    u32 n = StrLen(pPrefix);
    // A refused prefix leaves the previous one and m_bValid as they were.
    if (n >= TRANS_PREFIX_MAX)
        return BUFFERTOOSMALL;
    MemCpy(m_szPrefix, pPrefix, n + 1);
    m_bValid = TRUE;
    return ERR_NOERR;
}

char* CTransFS::MakePath(char* pBuf, const char* pPath, u32 dwSize) const
{
    if (dwSize == 0)
        return nullptr;
    pBuf[0] = 0;
    if (!m_bValid)
        return nullptr;
    u32 nPrefix = StrLen(m_szPrefix);
    u32 nPath = StrLen(pPath);
    // The sum is taken in 64 bits so it cannot wrap, and equality is refused because the
    // terminator needs a byte: 10 and 20 characters need a size of 31. No separator is added
    // between the two parts.
    if (static_cast<u64>(nPrefix) + nPath >= dwSize)
        return nullptr;
    MemCpy(pBuf, m_szPrefix, nPrefix);
    MemCpy(pBuf + nPrefix, pPath, nPath + 1);
    return pBuf;
}

char* CTransFS::GetPrefix(char* pBuf, u32 dwSize) const
{
    u32 n = StrLen(m_szPrefix);
    if (n >= dwSize)
        return nullptr;
    MemCpy(pBuf, m_szPrefix, n + 1);
    return pBuf;
}

// A path that cannot be translated is refused with BUFFERTOOSMALL: cutting
// it short would name another file.
ERR CTransFS::Translate(char* pBuf, const char* pPath) const
{
    if (!m_pTarget)
        return ERR_FILE;
    // ".." never climbs above the prefix, whoever calls.
    std::string norm;
    // pPath may now point into norm, which therefore has to live until MakePath has copied the
    // text.
    if (FSNormaliseRest(pPath, &norm))
        pPath = norm.c_str();
    return MakePath(pBuf, pPath) ? ERR_NOERR : BUFFERTOOSMALL;
}

CFile* CTransFS::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath)) {
        if (pErr)
            *pErr = err;
        return nullptr;
    }
    return m_pTarget->Open(buf, wMode, pErr);
}

BOOL CTransFS::Exists(const char* pPath)
{
    char buf[TRANS_PATH_MAX];
    // A path that cannot be translated counts as not existing.
    return Translate(buf, pPath) ? FALSE : m_pTarget->Exists(buf);
}

ERR CTransFS::Delete(const char* pPath)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath))
        return err;
    return m_pTarget->Delete(buf);
}

ERR CTransFS::Rename(const char* pOld, const char* pNew)
{
    return TranslateBoth(pOld, pNew, &CFileService::Rename);
}

ERR CTransFS::Replace(const char* pNew, const char* pTarget)
{
    return TranslateBoth(pNew, pTarget, &CFileService::Replace);
}

ERR CTransFS::TranslateBoth(const char* pA, const char* pB, ERR (CFileService::*pfn)(const char*, const char*))
{
    char bufA[TRANS_PATH_MAX], bufB[TRANS_PATH_MAX];
    // Both paths are translated before the target is called, so a failure in either changes
    // nothing.
    ERR err = Translate(bufA, pA);
    if (!err)
        err = Translate(bufB, pB);
    if (err)
        return err;
    return (m_pTarget->*pfn)(bufA, bufB);
}

ERR CTransFS::MakeDir(const char* pPath, const char* pDirName)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath))
        return err;
    return m_pTarget->MakeDir(buf, pDirName);
}

ERR CTransFS::RemoveDir(const char* pPath, const char* pDirName)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath))
        return err;
    return m_pTarget->RemoveDir(buf, pDirName);
}

ERR CTransFS::FindFirst(TFileFind* pFind, const char* pPath)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath))
        return err;
    return m_pTarget->FindFirst(pFind, buf);
}

ERR CTransFS::FindNext(TFileFind* pFind)
{
    // The search was started by the target's FindFirst, so it goes on there without a path; the
    // null check stands in for the one in Translate.
    return m_pTarget ? m_pTarget->FindNext(pFind) : ERR_FILE;
}

ERR CTransFS::FindClose(TFileFind* pFind)
{
    return m_pTarget ? m_pTarget->FindClose(pFind) : ERR_FILE;
}

ERR CTransFS::GetInfo(const char* pPath, u32 dwId, void* pOut)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath))
        return err;
    return m_pTarget->GetInfo(buf, dwId, pOut);
}

ERR CTransFS::SetInfo(const char* pPath, u32 dwId, u32 dwValue)
{
    char buf[TRANS_PATH_MAX];
    if (ERR err = Translate(buf, pPath))
        return err;
    return m_pTarget->SetInfo(buf, dwId, dwValue);
}

ERR TransMount(const char* pName, const char* pPath)
{
    if (!pName)
        return BADPARAMS;
    const char* pRest = pPath;
    u16 wMaxLen = 0xFFFF, wIndex = 0;
    CFileService* pTarget = FSFindService(&pRest, &wMaxLen, &wIndex);
    if (!pTarget)
        return NOTFOUND;
    // Checked here because the constructor cannot return an error and would leave an object that
    // refuses every path.
    if (StrLen(pRest) >= TRANS_PREFIX_MAX)
        return BUFFERTOOSMALL;
    CTransFS* pTrans = new (std::nothrow) CTransFS(pRest, pTarget);
    if (!pTrans)
        return ALLOCFAIL;
    // The mount table keeps the prefix pointer: the file system owns the text,
    // so a caller's buffer may go.
    const u32 n = StrLen(pName);
    pTrans->m_pszName = static_cast<char*>(g_pPtrPool->Alloc(n + 1));
    if (!pTrans->m_pszName) {
        delete pTrans;
        return ALLOCFAIL;
    }
    MemCpy(pTrans->m_pszName, pName, n + 1);
    if (ERR err = FSMount(pTrans->m_pszName, pTrans, 0)) {
        // The destructor frees the name as well.
        delete pTrans;
        return err;
    }
    return ERR_NOERR;
}
