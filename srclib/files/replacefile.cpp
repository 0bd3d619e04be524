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

// How one file of a save reaches its place. Where the new file cannot be
// written beside the old one because the folder takes no new files
// (ACCESSDENIED before anything was opened), or the file system can neither
// replace nor rename, it is written in place: the file itself may still be
// writeable, and a save that could be done is not refused. Its old content
// is then gone once the write starts, so such files are written only when
// every file that could be written beside its old one is whole.
struct TNewFile {
    const TFSNewFile* pFile = nullptr;
    std::string temp;
    BOOL bMade = FALSE;     // a new file is there under temp
    BOOL bInPlace = FALSE;  // its folder takes no new file
};

ERR WriteBeside(TNewFile* f)
{
    f->temp = FSTempPath(f->pFile->pPath);
    const ERR err = WriteTo(f->temp.c_str(), f->pFile->wMode, f->pFile->pfnWrite, f->pFile->pArg, &f->bMade);
    f->bInPlace = !f->bMade && err == ACCESSDENIED;
    return f->bInPlace ? ERR_NOERR : err;
}

ERR Place(TNewFile* f)
{
    if (!f->bInPlace) {
        const ERR err = FSPutInPlace(f->temp.c_str(), f->pFile->pPath);
        if (err != ERR_NOTIMPLEMENTED) {
            if (!err)
                f->bMade = FALSE;
            return err;
        }
        g_pfnFileDelete(f->temp.c_str());
        f->bMade = FALSE;
    }
    return WriteTo(f->pFile->pPath, f->pFile->wMode, f->pFile->pfnWrite, f->pFile->pArg, nullptr);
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
    const TFSNewFile one = {pPath, wMode, pfnWrite, pArg};
    return FSWriteReplacingSet(&one, 1);
}

ERR FSWriteReplacingSet(const TFSNewFile* pFiles, u32 dwCount)
{
    if (!pFiles && dwCount)
        return BADPARAMS;
    for (u32 i = 0; i < dwCount; ++i)
        if (!pFiles[i].pPath || !pFiles[i].pfnWrite)
            return BADPARAMS;
    std::vector<TNewFile> files(dwCount);
    ERR err = ERR_NOERR;
    for (u32 i = 0; i < dwCount && !err; ++i) {
        files[i].pFile = &pFiles[i];
        err = WriteBeside(&files[i]);
    }
    for (u32 i = 0; i < dwCount && !err; ++i)
        err = Place(&files[i]);
    if (err)
        for (const TNewFile& f : files)
            if (f.bMade)
                g_pfnFileDelete(f.temp.c_str());
    return err;
}

ERR FSWriteReplacingHeld(const char* pPath, u16 wMode, PFNFILEWRITER pfnWrite, PFNLETGO pfnLetGo, void* pArg,
                         BOOL* pbLetGo)
{
    if (pbLetGo)
        *pbLetGo = FALSE;
    if (!pPath || !pfnWrite || !pfnLetGo)
        return BADPARAMS;
    // Never written in place, which would cut what the writer reads.
    const std::string newPath = FSTempPath(pPath);
    BOOL bOpened = FALSE;
    ERR err = WriteTo(newPath.c_str(), wMode, pfnWrite, pArg, &bOpened);
    if (!err) {
        pfnLetGo(pArg);
        if (pbLetGo)
            *pbLetGo = TRUE;
        err = FSPutInPlace(newPath.c_str(), pPath);
    }
    if (err && bOpened)
        g_pfnFileDelete(newPath.c_str());
    return err;
}
