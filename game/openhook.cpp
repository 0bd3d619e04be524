#include "game/openhook.h"

#include <cstdio>
#include <string>

#include "game/log.h"
#include "game/runstate.h"
#include "srclib/core/primitives.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/packfile.h"
#include "srclib/files/transfs.h"

CFile* g_pLockFile = nullptr;

namespace {

// The open function that was installed before the hook; 0 while none is.
PFNFILEOPEN s_pfnPrevOpen = nullptr;

// The file system mounted at "/HDD/": its paths are opened as they are, even
// when it is a translated folder. Looked up at the first use after the hook
// was installed.
CFileService* s_pHDDService = nullptr;
bool s_bHDDLooked = false;

CFileService* HDDService()
{
    if (!s_bHDDLooked) {
        s_bHDDLooked = true;
        for (u16 i = 0; g_pFS && i < g_wCount; ++i)
            if (StrCmpI(g_pFS[i].pPrefix, "/HDD/") == 0)
                s_pHDDService = g_pFS[i].pService;
    }
    return s_pHDDService;
}

// The prefix of the first mount entry of the service.
const char* MountPrefixOf(CFileService* pService)
{
    for (u16 i = 0; g_pFS && i < g_wCount; ++i)
        if (g_pFS[i].pService == pService)
            return g_pFS[i].pPrefix;
    return nullptr;
}

bool IsPlainName(const char* pPath) { return pPath[0] != '/' && pPath[0] && pPath[1] != ':' && g_pPrgVol; }

std::string InProgramFolder(const char* pPath)
{
    const char* name = StrCmpI(pPath, "shutup.wav") == 0 ? "silence.wav" : pPath;
    return std::string(g_pPrgVol->chPath) + name;
}

CFile* OpenRelative(const char* pPath, u16 wMode, ERR* pErr)
{
    const std::string full = InProgramFolder(pPath);
    CFile* f = s_pfnPrevOpen(full.c_str(), wMode, pErr);
    if (!f)
        LogPrintf(LOG_ENGINE, "File Not Found: %s\n", pPath);
    return f;
}

// A loose copy of a packed file under the folder mounted at pRoot.
CFile* OpenLoose(const char* pRoot, const char* pPrefix, const char* pRest, u16 wMode, ERR* pErr)
{
    const std::string path = std::string(pRoot) + pPrefix + pRest;
    return s_pfnPrevOpen(path.c_str(), wMode, pErr);
}

}  // namespace

void InstallOpenFileHook()
{
    if (g_pfnFileOpen == OpenFileHook)
        return;
    s_pfnPrevOpen = g_pfnFileOpen;
    g_pfnFileOpen = OpenFileHook;
    s_pHDDService = nullptr;
    s_bHDDLooked = false;
}

void RemoveOpenFileHook()
{
    if (!s_pfnPrevOpen)
        return;
    g_pfnFileOpen = s_pfnPrevOpen;
    s_pfnPrevOpen = nullptr;
}

CFile* OpenFileHook(const char* pPath, u16 wMode, ERR* pErr)
{
    if (!s_pfnPrevOpen || !pPath || !*pPath)
        return nullptr;
    if (IsPlainName(pPath))
        return OpenRelative(pPath, wMode, pErr);

    const char* rest = pPath;
    CFileService* service = FSFindService(&rest, nullptr, nullptr);
    // A translated folder leads to a place on another file system; follow
    // it to the file system that really holds the file. Two buffers, as
    // each step's path is made from the one before.
    char translated[2][TRANS_PATH_MAX];
    int turn = 0;
    while (service && service != HDDService()) {
        CTransFS* trans = KindCast<CTransFS>(service);
        if (!trans || !trans->MakePath(translated[turn], rest, TRANS_PATH_MAX))
            break;
        rest = translated[turn];
        turn ^= 1;
        service = trans->m_pTarget;
    }
    if (service && KindCast<CPackFS>(service)) {
        if (const char* prefix = MountPrefixOf(service)) {
            CFile* f = nullptr;
            if (g_bOutsidePAKFirst)
                f = OpenLoose("/Current", prefix, rest, wMode, pErr);
            if (!f) {
                if (pErr)
                    *pErr = ERR_NOERR;
                f = OpenLoose("/HDD1", prefix, rest, wMode, pErr);
            }
            if (f)
                return f;
            if (pErr)
                *pErr = ERR_NOERR;
        }
    }
    CFile* f = s_pfnPrevOpen(pPath, wMode, pErr);
    if (!f)
        LogPrintf(LOG_ENGINE, "File Not Found: %s\n", pPath);
    return f;
}

bool CreateLockFile()
{
    if (g_pLockFile)
        return true;
    if (!g_pSysVol)
        return false;
    const std::string path = std::string(g_pSysVol->chPath) + PRODUCT_LOCK_NAME;
    g_pLockFile = OpenProductLock(path.c_str(), EProductProgram::Game, nullptr);
    return g_pLockFile != nullptr;
}

EProductProgram LockHolder()
{
    if (!g_pSysVol)
        return EProductProgram::Unknown;
    return ProductLockHolder((std::string(g_pSysVol->chPath) + PRODUCT_LOCK_NAME).c_str());
}

void DeleteLockFile()
{
    delete g_pLockFile;
    g_pLockFile = nullptr;
    if (!g_pSysVol)
        return;
    const std::string path = std::string(g_pSysVol->chPath) + PRODUCT_LOCK_NAME;
    g_pfnFileDelete(path.c_str());
}

const char* GetMessageText(const char* pszKey)
{
    static char s_szText[MESSAGE_TEXT_SIZE];
    if (!g_pEngineIni)
        return pszKey;
    const char* text = g_pEngineIni->GetString("Messages", pszKey);
    if (!text)
        text = pszKey;
    // Cut to leave room for the line feed, so every text ends with one.
    std::snprintf(s_szText, sizeof s_szText, "%.*s\n", static_cast<int>(MESSAGE_TEXT_SIZE - 2), text);
    return s_szText;
}

CFile* OpenPastHook(const char* pPath, u16 wMode, ERR* pErr)
{
    return (s_pfnPrevOpen ? s_pfnPrevOpen : g_pfnFileOpen)(pPath, wMode, pErr);
}

std::string OpenedPath(const char* pPath)
{
    if (!pPath)
        return std::string();
    return g_pfnFileOpen == OpenFileHook && s_pfnPrevOpen && IsPlainName(pPath) ? InProgramFolder(pPath)
                                                                                 : std::string(pPath);
}
