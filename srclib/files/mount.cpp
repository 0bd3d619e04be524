#include "srclib/files/mount.h"

#include <cstring>
#include <new>

#include "platform/hostpath.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/bfhp.h"
#include "srclib/files/filepool.h"
#include "srclib/files/hpfs.h"
#include "srclib/files/packfile.h"
#include "srclib/files/transfs.h"

void SkipBlanks(const char** ppText)
{
    while (**ppText == ' ' || **ppText == '\t')
        ++*ppText;
}

BOOL MatchKeyword(const char* pText, const char* pKeyword, const char** ppRest)
{
    *ppRest = pText;
    SkipBlanks(&pText);
    // Compared up to the first difference, so a shorter text stops at its end.
    u32 n = 0;
    for (; pKeyword[n]; ++n)
        if (AsciiToUpper(static_cast<u8>(pText[n])) != AsciiToUpper(static_cast<u8>(pKeyword[n])))
            return FALSE;
    pText += n;
    SkipBlanks(&pText);
    if (*pText == ',')
        ++pText;
    SkipBlanks(&pText);
    *ppRest = pText;
    return TRUE;
}

namespace {

// The mount name in a block of its own, which the unmount frees.
char* CopyName(const char* pName)
{
    const u32 n = StrLen(pName);
    auto* p = static_cast<char*>(g_pPtrPool->Alloc(n + 1));
    if (p)
        std::memcpy(p, pName, n + 1);
    return p;
}

// Mounts pService under a copy of pName; on failure the service is deleted.
ERR MountCopy(const char* pName, CFileService* pService)
{
    char* pCopy = CopyName(pName);
    ERR err = pCopy ? FSMount(pCopy, pService, 0) : ALLOCFAIL;
    if (err != ERR_NOERR) {
        g_pPtrPool->Free(pCopy);
        delete pService;
    }
    return err;
}

// A pool over the file, by its first four bytes; the pool owns the file
// from then on. *ppPool stays 0 for a file of another kind (deleted).
ERR OpenPool(CFile* pFile, CHandlePool** ppPool)
{
    *ppPool = nullptr;
    char sig[4] = {};
    pFile->Read(sig, 4, nullptr);
    ERR err = ERR_NOERR;
    if (std::memcmp(sig, "HPFS", 4) == 0) {
        auto* p = new (std::nothrow) CBFHP(nullptr, TRUE);
        err = p ? p->Open(pFile) : ALLOCFAIL;
        if (err == ERR_NOERR) {
            *ppPool = p;
            return ERR_NOERR;
        }
        delete p;
    } else if (std::memcmp(sig, "POOL", 4) == 0) {
        auto* p = new (std::nothrow) CFileHandlePool;
        err = p ? p->Load(pFile, nullptr, nullptr, FALSE) : ALLOCFAIL;
        if (err == ERR_NOERR) {
            auto* c = new (std::nothrow) CCacheHandlePool(p);
            if (!c) {
                delete p;
                return ALLOCFAIL;
            }
            *ppPool = c;
            return ERR_NOERR;
        }
        delete p;
    }
    delete pFile;
    return err;
}

ERR MountPool(const char* pName, const char* pPath)
{
    ERR err = ERR_NOERR;
    CFile* pFile = g_pfnFileOpen(pPath, 0xC3, &err);
    if (!pFile)
        return err != ERR_NOERR ? err : ERR_UNKNOWN;
    CHandlePool* pPool;
    if ((err = OpenPool(pFile, &pPool)) != ERR_NOERR || !pPool)
        return err;
    auto* pFS = new (std::nothrow) CHPFS(pPool);
    if (!pFS) {
        delete pPool;
        return ALLOCFAIL;
    }
    return MountCopy(pName, pFS);
}

ERR MountTrans(const char* pName, const char* pPath)
{
    const char* pRest = pPath;
    CFileService* pTarget = FSFindService(&pRest, nullptr, nullptr);
    if (!pTarget)
        return NOTFOUND;
    auto* pFS = new (std::nothrow) CTransFS(pRest, pTarget);
    if (!pFS)
        return ALLOCFAIL;
    if (!pFS->IsValid()) {
        delete pFS;
        return BUFFERTOOSMALL;
    }
    return MountCopy(pName, pFS);
}

// Calls fn(pName, pValue) for each named entry of the section (a missing
// value read as ""); the result is the last error fn gave, if any.
template <class Fn>
ERR ForEachMountEntry(CHashIni* pIni, const char* pSection, Fn fn)
{
    if (!pIni || !pSection)
        return BADPARAMS;
    ERR result = ERR_NOERR;
    for (THashIniEntry* e = pIni->GetFirstEntryOf(pSection); e; e = pIni->GetNextEntry(e)) {
        const char* pName = pIni->GetEntryName(e);
        if (!pName || !*pName)
            continue;
        const char* pValue = pIni->GetEntryValue(e);
        ERR err = fn(pName, pValue ? pValue : "");
        if (err != ERR_NOERR)
            result = err;
    }
    return result;
}

}  // namespace

std::string FSMountPath(const char* pBase, const char* pArg)
{
    const TPlatNames names = PlatSplitNames(pArg);
    if (!pBase || !*pBase || names.drive || names.rooted)
        return pArg;
    return std::string(pBase) + pArg;
}

ERR FSMountIni(CHashIni* pIni, const char* pSection, const char* pBase)
{
    return ForEachMountEntry(pIni, pSection, [pBase](const char* pName, const char* pValue) {
        const char* pArg;
        if (MatchKeyword(pValue, "Pack", &pArg))
            return PackMount(g_pfnFileOpen(FSMountPath(pBase, pArg).c_str(), 0x41, nullptr), pName);
        if (MatchKeyword(pValue, "HPFS", &pArg))
            return MountPool(pName, FSMountPath(pBase, pArg).c_str());
        if (MatchKeyword(pValue, "Trans", &pArg))
            return MountTrans(pName, FSMountPath(pBase, pArg).c_str());
        return ERR(ERR_NOERR);
    });
}

ERR FSUnmountIni(CHashIni* pIni, const char* pSection)
{
    return ForEachMountEntry(pIni, pSection, [](const char* pName, const char* pValue) {
        const char* pArg;
        if (MatchKeyword(pValue, "Pack", &pArg)) {
            PackUnmount(pName);
            return ERR(ERR_NOERR);
        }
        // Only what an HPFS or Trans entry mounted is taken down here: its
        // prefix is a copy of ours, and its service one that we made.
        const bool bPool = MatchKeyword(pValue, "HPFS", &pArg);
        const bool bTrans = !bPool && MatchKeyword(pValue, "Trans", &pArg);
        const char* pRest = pName;
        u16 wIndex = 0;
        CFileService* pFS = bPool || bTrans ? FSFindService(&pRest, nullptr, &wIndex) : nullptr;
        if (!pFS || *pRest || (bPool ? !KindCast<CHPFS>(pFS) : !KindCast<CTransFS>(pFS)))
            return ERR(NOTFOUND);
        char* pPrefix = const_cast<char*>(g_pFS[wIndex].pPrefix);
        delete FSUnmount(pPrefix);
        g_pPtrPool->Free(pPrefix);
        return ERR(ERR_NOERR);
    });
}
