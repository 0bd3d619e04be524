#include "srclib/files/replacefile.h"

#include <algorithm>
#include <vector>

#include "srclib/files/memfile.h"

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
// writeable, and a save that could be done is not refused. Such files are
// written only when every file that could be written beside its old one is
// whole, and each keeps its old bytes until the whole set has taken its
// places, so that a failure puts them back.
struct TNewFile {
    const TFSNewFile* pFile = nullptr;
    std::string temp;
    BOOL bMade = FALSE;     // a new file is there under temp
    BOOL bInPlace = FALSE;  // its folder takes no new file
    BOOL bWritten = FALSE;  // written in place: old holds what it held
    BOOL bPlaced = FALSE;   // renamed into its place: old holds what it held
    BOOL bExisted = FALSE;  // ... and it was there before
    std::vector<u8> old;
};

ERR WriteBeside(TNewFile* f)
{
    f->temp = FSTempPath(f->pFile->pPath);
    const ERR err = WriteTo(f->temp.c_str(), f->pFile->wMode, f->pFile->pfnWrite, f->pFile->pArg, &f->bMade);
    f->bInPlace = !f->bMade && err == ACCESSDENIED;
    return f->bInPlace ? ERR_NOERR : err;
}

// The whole content the writer makes, made in memory: a writer that fails
// there has touched nothing on the disk.
ERR Render(const TFSNewFile* f, std::vector<u8>* pOut)
{
    CMemFile mem(0, 0, 0xFFFFFFFF, 0x1000, TRUE);
    if (!mem.m_bOpen)
        return NOTENOUGHMEM;
    if (const ERR err = f->pfnWrite(&mem, f->pArg))
        return err;
    pOut->resize(mem.GetSize());
    u32 got = 0;
    return pOut->empty() ? ERR_NOERR : mem.ReadAt(pOut->data(), 0, static_cast<u32>(pOut->size()), &got);
}

ERR WriteWhole(CFile* pFile, const std::vector<u8>& bytes, u32 dwFrom, u32 dwTo)
{
    u32 put = 0;
    return dwTo > dwFrom ? pFile->WriteAt(bytes.data() + dwFrom, dwFrom, dwTo - dwFrom, &put) : ERR_NOERR;
}

ERR EndAt(CFile* pFile, u32 dwSize)
{
    ERR err = pFile->Seek(static_cast<i32>(dwSize), 0);
    if (!err)
        err = pFile->Truncate();
    return err;
}

// Gives pFile the bytes of wanted: growth first, past the old end, which
// is where a full disk or a size limit stops a write while the old bytes
// are still untouched; then the old bytes are overwritten in room the file
// already holds, and the file ends where the new content does.
ERR Overwrite(CFile* pFile, const std::vector<u8>& wanted, u32 dwOldSize)
{
    const u32 size = static_cast<u32>(wanted.size());
    ERR err = WriteWhole(pFile, wanted, dwOldSize, size);
    if (!err)
        err = WriteWhole(pFile, wanted, 0, std::min(size, dwOldSize));
    if (!err && size < dwOldSize)
        err = EndAt(pFile, size);
    if (!err)
        err = pFile->Flush();
    return err;
}

// Puts the old bytes back. A write that failed part way stopped at the same
// place the write of the new bytes did, past which nothing changed, so the
// answer is whether the file now holds the old bytes, read back.
bool PutBack(CFile* pFile, const std::vector<u8>& old)
{
    const u32 size = static_cast<u32>(old.size());
    WriteWhole(pFile, old, 0, size);
    EndAt(pFile, size);
    pFile->Flush();
    if (pFile->GetSize() != size)
        return false;
    std::vector<u8> now(size);
    u32 got = 0;
    return size == 0 || (pFile->ReadAt(now.data(), 0, size, &got) == ERR_NOERR && got == size && now == old);
}

ERR WriteInPlace(TNewFile* f)
{
    std::vector<u8> wanted;
    ERR err = Render(f->pFile, &wanted);
    if (err)
        return err;
    const char* path = f->pFile->pPath;
    const u16 wMode = static_cast<u16>((f->pFile->wMode & ~(FM_CREATE | FM_TRUNCATE)) | FM_READ | FM_WRITE);
    CFile* pFile = g_pfnFileOpen(path, wMode, &err);
    if (!pFile) {
        if (g_pfnFileExists(path))
            return err ? err : ERR_FILE;
        // Not there before: made new, and removed again should the set fail.
        err = ERR_FILE;
        pFile = g_pfnFileOpen(path, f->pFile->wMode, &err);
        if (!pFile)
            return err ? err : ERR_FILE;
    } else {
        f->bExisted = TRUE;
        f->old.resize(pFile->GetSize());
        u32 got = 0;
        if (!f->old.empty()) {
            err = pFile->ReadAt(f->old.data(), 0, static_cast<u32>(f->old.size()), &got);
            if (!err && got != f->old.size())
                err = READFAIL;
        }
        if (err) {
            delete pFile;
            return err;
        }
    }
    f->bWritten = TRUE;
    err = Overwrite(pFile, wanted, static_cast<u32>(f->old.size()));
    if (err && f->bExisted && PutBack(pFile, f->old))
        f->bWritten = FALSE;
    delete pFile;
    return err;
}

// A file written in place takes back what it held before (a file that was
// not there goes again).
void Undo(TNewFile* f)
{
    if (!f->bWritten)
        return;
    if (!f->bExisted) {
        g_pfnFileDelete(f->pFile->pPath);
    } else if (CFile* pFile = g_pfnFileOpen(f->pFile->pPath, FM_READ | FM_WRITE, nullptr)) {
        PutBack(pFile, f->old);
        delete pFile;
    }
    f->bWritten = FALSE;
}

// The old file's bytes, before a new file takes its place while files of
// the set are still to come: should one of those fail, this one goes back.
ERR KeepOld(TNewFile* f)
{
    const char* path = f->pFile->pPath;
    f->bExisted = g_pfnFileExists(path);
    if (!f->bExisted)
        return ERR_NOERR;
    ERR err = ERR_FILE;
    CFile* pFile = g_pfnFileOpen(path, FM_READ | FM_SHAREREAD, &err);
    if (!pFile)
        return err ? err : ERR_FILE;
    const u32 size = pFile->GetSize();
    err = size == 0xFFFFFFFF ? READFAIL : ERR_NOERR;
    if (!err) {
        f->old.resize(size);
        u32 got = 0;
        if (size)
            err = pFile->ReadAt(f->old.data(), 0, size, &got);
        if (!err && got != size)
            err = READFAIL;
    }
    delete pFile;
    return err;
}

ERR WriteOld(CFile* pFile, void* pArg)
{
    const std::vector<u8>* old = static_cast<const std::vector<u8>*>(pArg);
    u32 put = 0;
    return old->empty() ? ERR_NOERR : pFile->Write(old->data(), static_cast<u32>(old->size()), &put);
}

// A file renamed into its place takes back what it held before, the same
// way (written beside and put in place: a kill leaves the one or the other
// whole); a file that was not there goes again.
ERR PutBackPlaced(TNewFile* f)
{
    if (!f->bPlaced)
        return ERR_NOERR;
    f->bPlaced = FALSE;
    if (!f->bExisted)
        return g_pfnFileDelete(f->pFile->pPath);
    const std::string temp = FSTempPath(f->pFile->pPath);
    BOOL bOpened = FALSE;
    ERR err = WriteTo(temp.c_str(), f->pFile->wMode, WriteOld, &f->old, &bOpened);
    if (!err)
        err = FSPutInPlace(temp.c_str(), f->pFile->pPath);
    if (err && bOpened)
        g_pfnFileDelete(temp.c_str());
    return err;
}

ERR Place(TNewFile* f, bool bMoreToCome)
{
    if (!f->bInPlace) {
        if (bMoreToCome)
            if (const ERR err = KeepOld(f))
                return err;
        const ERR err = FSPutInPlace(f->temp.c_str(), f->pFile->pPath);
        if (err != ERR_NOTIMPLEMENTED) {
            if (!err) {
                f->bMade = FALSE;
                f->bPlaced = bMoreToCome;
            }
            return err;
        }
        f->old.clear();
        g_pfnFileDelete(f->temp.c_str());
        f->bMade = FALSE;
    }
    return WriteInPlace(f);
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
        err = Place(&files[i], i + 1 < dwCount);
    if (err)
        for (TNewFile& f : files) {
            if (f.bMade)
                g_pfnFileDelete(f.temp.c_str());
            Undo(&f);
            PutBackPlaced(&f);
        }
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
