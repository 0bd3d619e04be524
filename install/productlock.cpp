/*
 * Joins the lock's file name to the path in g_pSysVol and hands it to the path-taking lock
 * functions. Without g_pSysVol, taking fails with PATHNOTFOUND.
 */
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

CFile* TakeProductLock(ERR* pErr, EProductProgram who)
{
    std::string path;
    if (ProductLockPath(&path))
        return OpenProductLock(path.c_str(), who, pErr);
    if (pErr)
        *pErr = PATHNOTFOUND;
    return nullptr;
}

EProductProgram ProductLockHolder()
{
    std::string path;
    return ProductLockPath(&path) ? ProductLockHolder(path.c_str()) : EProductProgram::Unknown;
}

void ReleaseProductLock(CFile* pLock)
{
    // A caller that got no lock passes null, and the file, perhaps another program's, stays.
    if (!pLock)
        return;
    delete pLock;
    std::string path;
    if (ProductLockPath(&path))
        g_pfnFileDelete(path.c_str());
}
