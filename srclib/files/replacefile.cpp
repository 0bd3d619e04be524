#include "srclib/files/replacefile.h"

#include <vector>

namespace {

ERR WriteTo(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, void* pArg, BOOL* pbOpened)
{
    // Preset: an open function that fails without saying why must not
    // answer success.
    ERR err = ERR_FILE;
    CFile* pFile = g_pfnFileOpen(pPath, wMode, &err);
    if (!pFile)
        return err ? err : ERR_FILE;
    if (pbOpened)
        *pbOpened = TRUE;
    err = pfnWrite(pFile, pArg);
    if (!err)
        err = pFile->Flush();
    delete pFile;
    return err;
}

// Without pfnLetGo a file that cannot be replaced is written in place.
ERR Replacing(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, PFNLETGO pfnLetGo, void* pArg, BOOL* pbLetGo)
{
    if (!pPath || !pfnWrite)
        return BADPARAMS;
    const std::string newPath = FSTempPath(pPath);
    const char* pNew = newPath.c_str();

    BOOL bOpened = FALSE;
    ERR err = WriteTo(pNew, wMode, pfnWrite, pArg, &bOpened);
    // A folder that takes no new files, though the file itself may be
    // writeable.
    BOOL bDirect = !bOpened && err == ACCESSDENIED;
    if (!err && pfnLetGo) {
        pfnLetGo(pArg);
        *pbLetGo = TRUE;
    }
    if (!err) {
        err = FSPutInPlace(pNew, pPath);
        // A file system that cannot rename gets the file written in place.
        if (err == ERR_NOTIMPLEMENTED)
            bDirect = TRUE;
    }
    if (err && bOpened)
        g_pfnFileDelete(pNew);
    if (bDirect && !pfnLetGo)
        err = WriteTo(pPath, wMode, pfnWrite, pArg, nullptr);
    return err;
}

}  // namespace

std::string FSTempPath(const char* pPath) { return std::string(pPath ? pPath : "") + FS_TEMP_SUFFIX; }

ERR FSPutInPlace(const char* pNew, const char* pPath)
{
    // The atomic replace: a kill at any moment leaves the old or the new
    // file whole. File systems without one get renames.
    ERR err = FSReplace(pNew, pPath);
    if (err != ERR_NOTIMPLEMENTED)
        return err;
    err = g_pfnFileRename(pNew, pPath);
    if (err && err != ERR_NOTIMPLEMENTED && g_pfnFileExists(pPath)) {
        // The rename does not replace: move the old file aside first and
        // bring it back when the new one cannot take its place.
        const std::string oldPath = std::string(pPath) + ".old~";
        const char* pOld = oldPath.c_str();
        g_pfnFileDelete(pOld);
        err = g_pfnFileRename(pPath, pOld);
        if (!err) {
            err = g_pfnFileRename(pNew, pPath);
            if (err)
                g_pfnFileRename(pOld, pPath);
            else
                g_pfnFileDelete(pOld);
        }
    }
    return err;
}

ERR FSWriteReplacing(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, void* pArg)
{
    return Replacing(pPath, wMode, pfnWrite, nullptr, pArg, nullptr);
}

ERR FSWriteReplacingSet(const TFSNewFile* pFiles, u32 dwCount)
{
    if (!pFiles && dwCount)
        return BADPARAMS;
    for (u32 i = 0; i < dwCount; ++i)
        if (!pFiles[i].pPath || !pFiles[i].pfnWrite)
            return BADPARAMS;
    std::vector<std::string> temps(dwCount);
    // The new files that are there under their temporary names.
    u32 made = 0;
    ERR err = ERR_NOERR;
    for (u32 i = 0; i < dwCount && !err; ++i) {
        temps[i] = FSTempPath(pFiles[i].pPath);
        BOOL bOpened = FALSE;
        err = WriteTo(temps[i].c_str(), pFiles[i].wMode, pFiles[i].pfnWrite, pFiles[i].pArg, &bOpened);
        if (bOpened)
            made = i + 1;
    }
    u32 placed = 0;
    while (!err && placed < dwCount) {
        err = FSPutInPlace(temps[placed].c_str(), pFiles[placed].pPath);
        if (!err)
            ++placed;
    }
    if (err)
        for (u32 i = placed; i < made; ++i)
            g_pfnFileDelete(temps[i].c_str());
    return err;
}

ERR FSWriteReplacingHeld(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, PFNLETGO pfnLetGo, void* pArg,
                         BOOL* pbLetGo)
{
    BOOL bLetGo = FALSE;
    const ERR err = pfnLetGo ? Replacing(pPath, wMode, pfnWrite, pfnLetGo, pArg, &bLetGo) : BADPARAMS;
    if (pbLetGo)
        *pbLetGo = bLetGo;
    return err;
}
