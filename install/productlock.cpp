#include "install/productlock.h"

#include "install/setuputil.h"
#include "srclib/core/sysmain.h"

bool ProductLockPath(std::string* pPath)
{
    if (!g_pSysVol)
        return false;
    *pPath = JoinSetupPath(g_pSysVol->chPath, PRODUCT_LOCK_NAME);
    return true;
}

CFile* TakeProductLock(ERR* pErr)
{
    std::string path;
    ERR err = PATHNOTFOUND;
    CFile* lock = nullptr;
    if (ProductLockPath(&path))
        // No sharing flag: "exclusive" holds across programs as well.
        lock = g_pfnFileOpen(path.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    if (pErr)
        *pErr = lock ? ERR_NOERR : (err ? err : ERR_FILE);
    return lock;
}

void ReleaseProductLock(CFile* pLock)
{
    if (!pLock)
        return;
    delete pLock;
    std::string path;
    if (ProductLockPath(&path))
        g_pfnFileDelete(path.c_str());
}
