#include "srclib/files/file.h"

#include "platform/hostpath.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/core/zpvmerr.h"

#include <algorithm>
#include <cstring>
#include <vector>

IMPLEMENT_GAME_CLASS(CFile, CObject)
IMPLEMENT_GAME_CLASS(CFileService, CObject)

// Blocks handed out by the file layer (memory images, copy buffers, loaded
// files, the mount table) come from the library's pointer pool.
namespace {

void* PoolAlloc(u32 size) { return g_pPtrPool->Alloc(size); }
void PoolFree(void* p) { g_pPtrPool->Free(p); }

}  // namespace

// ---------------------------------------------------------------------------
// CFile

// [[gnu::hot]]: on the path of every open of a file, kept beside the rest of
// that path (see PlatCreateFile).
[[gnu::hot]] CFile::CFile(CFile* pMedia, BOOL bOwnMedia) : m_pMedia(pMedia), m_bOwnMedia(bOwnMedia) {}

[[gnu::hot]] CFile::~CFile()
{
    if (m_bOwnMedia && m_pMedia)
        delete m_pMedia;
}

ERR CFile::Read(void*, u32, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    return ERR_NOERR;
}

ERR CFile::ReadAt(void* pBuf, u32 dwPos, u32 dwCount, u32* pRead)
{
    ERR err = Seek(static_cast<i32>(dwPos), 0);
    if (err != ERR_NOERR)
        return err;
    return Read(pBuf, dwCount, pRead);
}

ERR CFile::Write(const void*, u32, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    return ERR_NOERR;
}

ERR CFile::WriteAt(const void* pBuf, u32 dwPos, u32 dwCount, u32* pWritten)
{
    ERR err = Seek(static_cast<i32>(dwPos), 0);
    if (err != ERR_NOERR)
        return err;
    return Write(pBuf, dwCount, pWritten);
}

ERR CFile::Seek(i32, u16) { return ERR_NOERR; }
u32 CFile::GetSize() { return 0; }
u32 CFile::GetPos() { return 0; }
ERR CFile::Flush() { return ERR_NOERR; }
ERR CFile::Truncate() { return ERR_NOERR; }

ERR CFile::CopyWithin(u32 dwDest, u32 dwSrc, u32 dwSize, u32 dwBufSize, void* pBuf)
{
    u32 fileSize = GetSize();
    if (dwSrc > fileSize)
        return ERR_NOERR;
    if (static_cast<u64>(dwSrc) + dwSize > fileSize)
        dwSize = fileSize - dwSrc;
    if (dwSize == 0)
        return ERR_NOERR;
    // A zero-sized buffer would never make progress.
    if (dwBufSize == 0)
        return BADPARAMS;

    void* pOwn = nullptr;
    if (!pBuf) {
        pOwn = PoolAlloc(dwBufSize);
        if (!pOwn)
            return NOTENOUGHMEM;
        pBuf = pOwn;
    }

    // Copy from the far end first when the destination lies after the source,
    // so that an overlapping source is read before it is overwritten.
    const bool backwards = dwSrc < dwDest;
    u32 src = dwSrc, dest = dwDest;
    if (backwards) {
        src += dwSize;
        dest += dwSize;
    }
    ERR err = ERR_NOERR;
    u32 remaining = dwSize;
    while (remaining > 0) {
        u32 chunk = remaining < dwBufSize ? remaining : dwBufSize;
        if (backwards) {
            src -= chunk;
            dest -= chunk;
        }
        err = ReadAt(pBuf, src, chunk, nullptr);
        if (err != ERR_NOERR)
            break;
        err = WriteAt(pBuf, dest, chunk, nullptr);
        if (err != ERR_NOERR)
            break;
        if (!backwards) {
            src += chunk;
            dest += chunk;
        }
        remaining -= chunk;
    }
    PoolFree(pOwn);
    return err;
}

ERR CFile::GetMemImage(u32 dwPos, u32 dwSize, void** ppImage)
{
    if (!ppImage)
        return BADPARAMS;
    void* p = PoolAlloc(dwSize);
    *ppImage = p;
    if (!p)
        return NOTENOUGHMEM;
    ERR err = ReadAt(p, dwPos, dwSize, nullptr);
    if (err != ERR_NOERR) {
        PoolFree(p);
        *ppImage = nullptr;
        return err;
    }
    ++m_nMemImages;
    return ERR_NOERR;
}

ERR CFile::ReleaseMemImage(void* pImage)
{
    if (!pImage)
        return ERR_NOERR;
    PoolFree(pImage);
    if (m_nMemImages > 0)
        --m_nMemImages;
    return ERR_NOERR;
}

u32 CFile::QueryBase() { return 0; }
u32 CFile::Reserved() { return 0; }
ERR CFile::GetInfo(u32, u32*, u32) { return UNKNOWNPID; }
ERR CFile::SetInfo(u32, u32, u32) { return UNKNOWNPID; }

ERR FileSeekPos(i32 lOffset, u16 wOrigin, u32 dwPos, u32 dwSize, u32* pNewPos)
{
    i64 base;
    switch (wOrigin) {
    case 0: base = 0; break;
    case 1: base = dwPos; break;
    case 2: base = dwSize; break;
    default: return SEEKFAIL;
    }
    i64 pos = base + lOffset;
    if (pos < 0 || pos > 0xFFFFFFFF)
        return SEEKFAIL;
    *pNewPos = static_cast<u32>(pos);
    return ERR_NOERR;
}

ERR FileTruncateAt(CFile* pFile, u32 dwPos)
{
    ERR err = pFile->Seek(static_cast<i32>(std::min<u32>(dwPos, 0x7FFFFFFF)), 0);
    if (!err && dwPos > 0x7FFFFFFF)
        err = pFile->Seek(static_cast<i32>(dwPos - 0x7FFFFFFF), 1);
    return err ? err : pFile->Truncate();
}

// ---------------------------------------------------------------------------
// CFileService defaults

CFile* CFileService::Open(const char*, u16, ERR*) { return nullptr; }
BOOL CFileService::Exists(const char*) { return FALSE; }
ERR CFileService::Delete(const char*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::Rename(const char*, const char*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::Replace(const char*, const char*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::MakeDir(const char*, const char*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::RemoveDir(const char*, const char*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::FindFirst(TFileFind*, const char*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::FindNext(TFileFind*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::FindClose(TFileFind*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::GetInfo(const char*, u32, void*) { return ERR_NOTIMPLEMENTED; }
ERR CFileService::SetInfo(const char*, u32, u32) { return ERR_NOTIMPLEMENTED; }

u32 CFileService::GetFileOffset(const char*, ERR* pErr)
{
    if (pErr)
        *pErr = ERR_NOERR;
    return 0;
}

// ---------------------------------------------------------------------------
// Mount table and volumes

TMountEntry* g_pFS = nullptr;
u16 g_wMaxFS = 0;
u16 g_wCount = 0;

TVolume g_Volumes[MAX_VOLUMES];
u8 g_btVNum = 0;
TVolume* g_pPrgVol = nullptr;
TVolume* g_pSysVol = nullptr;
TVolume* g_pCurVol = nullptr;

const TFileErrText g_FileErrTexts[] = {
    {ERR_FILE, "General file service error"},
    {NOTENOUGHMEM, "Not enough memory"},
    {READFAIL, "Read fail"},
    {WRITEFAIL, "Write fail"},
    {ERR_EOF, "End of file"},
    {BADOPENMODE, "Bad open mode"},
    {SEEKFAIL, "Seek fail"},
    {FILENOTFOUND, "File not found"},
    {BADFILEFORMAT, "Bad file format"},
    {OPENFAIL, "Open file"},
    {TRUNCFAIL, "File truncation fail"},
    {FLUSHFAIL, "File flush fail"},
    {PATHNOTFOUND, "Path not found"},
    {ACCESSDENIED, "File access denied"},
    {FILEEXIST, "File exist"},
    {NOMOREFILES, "No more files"},
    {NOTREADY, "Drive not ready"},
    {VOLUMENOTFOUND, "Volume not found"},
    {TOOMANYOPENFILES, "Too many open files"},
    {WRITEPROTECTED, "Write protected"},
    {BADVOLUME, "Bad volume"},
    {DISKFULL, "Disk full"},
    {SHARING, "Sharing violation"},
    {ALREADYEXISTS, nullptr},
    {UNKNOWNPID, "Unknown PID"},
};
const u32 g_nFileErrTexts = sizeof(g_FileErrTexts) / sizeof(g_FileErrTexts[0]);

namespace {

// The registry keeps its entries for the whole run, so a second start-up of
// the file layer finds them there already.
void RegisterFileErrTexts()
{
    if (ErrGetModule(static_cast<u32>(FILE_ERR_MODULE) << 16))
        return;
    ErrRegisterModule(FILE_ERR_MODULE, FILE_ERR_MODULE_NAME);
    for (u32 i = 0; i < g_nFileErrTexts; ++i)
        if (g_FileErrTexts[i].pText)
            ErrRegisterText(g_FileErrTexts[i].dwErr, g_FileErrTexts[i].pText);
}

}  // namespace

namespace {

TVolume* NewVolume()
{
    TVolume* v = static_cast<TVolume*>(PoolAlloc(sizeof(TVolume)));
    if (v)
        std::memset(v, 0, sizeof(TVolume));
    return v;
}

void FreeVolume(TVolume*& v)
{
    PoolFree(v);
    v = nullptr;
}

}  // namespace

ERR FSInit(u16 wCapacity)
{
    RegisterFileErrTexts();
    g_wMaxFS = wCapacity;
    g_wCount = 0;
    g_pFS = static_cast<TMountEntry*>(PoolAlloc(static_cast<u32>(wCapacity) * sizeof(TMountEntry)));
    if (g_pFS)
        std::memset(g_pFS, 0, static_cast<size_t>(wCapacity) * sizeof(TMountEntry));
    else
        g_wMaxFS = 0;
    std::memset(g_Volumes, 0, sizeof(g_Volumes));
    g_btVNum = 0;
    g_pPrgVol = NewVolume();
    g_pSysVol = NewVolume();
    g_pCurVol = NewVolume();
    return ERR_NOERR;
}

ERR FSDone()
{
    FreeVolume(g_pPrgVol);
    FreeVolume(g_pSysVol);
    FreeVolume(g_pCurVol);
    if (g_pFS) {
        for (u16 i = 0; i < g_wCount; ++i) {
            delete g_pFS[i].pService;
            g_pFS[i].pService = nullptr;
        }
        PoolFree(g_pFS);
        g_pFS = nullptr;
    }
    // The table is gone: nothing may look at stale records or mount into it.
    g_wCount = 0;
    g_wMaxFS = 0;
    return ERR_NOERR;
}

ERR FSMount(const char* pPrefix, CFileService* pService, u32 dwFlags)
{
    if (!pPrefix || !pService)
        return BADPARAMS;
    if (!g_pFS || g_wCount >= g_wMaxFS)
        return OUTOFRANGE;
    u16 at = 0;
    while (at < g_wCount && StrCmpI(pPrefix, g_pFS[at].pPrefix) >= 0)
        ++at;
    std::memmove(&g_pFS[at + 1], &g_pFS[at], (g_wCount - at) * sizeof(TMountEntry));
    g_pFS[at].dwFlags = dwFlags;
    g_pFS[at].pPrefix = pPrefix;
    g_pFS[at].pService = pService;
    ++g_wCount;
    return ERR_NOERR;
}

[[gnu::hot]] CFileService* FSFindService(const char** ppPath, u16* pMaxLen, u16* pIndex)
{
    const u16 start = pIndex ? *pIndex : 0;
    const u32 maxLen = pMaxLen ? *pMaxLen : 0xFFFF;
    if (!ppPath || !*ppPath || !g_pFS)
        return nullptr;
    const char* path = *ppPath;
    long bestLen = -1;
    u16 best = start;
    for (u16 i = start; i < g_wCount; ++i) {
        // MemCmpI stops at the first difference, so a path shorter than the
        // prefix ends the comparison at its terminator.
        // Every open asks for the file system under the empty prefix.
        const char* prefix = g_pFS[i].pPrefix;
        u32 n = prefix[0] ? StrLen(prefix) : 0;
        if (n > 0 && MemCmpI(path, prefix, n) != 0)
            continue;
        if (static_cast<long>(n) <= bestLen)
            continue;
        // Sorted prefixes that match one path come in order of growing length.
        if (n > maxLen)
            break;
        bestLen = static_cast<long>(n);
        best = i;
    }
    if (bestLen < 0) {
        if (pIndex)
            *pIndex = start;
        return nullptr;
    }
    *ppPath = path + bestLen;
    if (pMaxLen)
        *pMaxLen = static_cast<u16>(bestLen);
    if (pIndex)
        *pIndex = best;
    return g_pFS[best].pService;
}

CFileService* FSUnmount(const char* pName)
{
    if (!pName)
        return nullptr;
    const char* rest = pName;
    u16 maxLen = 0xFFFF, index = 0;
    CFileService* service = FSFindService(&rest, &maxLen, &index);
    if (!service || *rest != 0)
        return nullptr;
    std::memmove(&g_pFS[index], &g_pFS[index + 1], (g_wCount - index - 1) * sizeof(TMountEntry));
    --g_wCount;
    std::memset(&g_pFS[g_wCount], 0, sizeof(TMountEntry));
    return service;
}

// ---------------------------------------------------------------------------
// The file API

BOOL FSNormaliseRest(const char* pPath, std::string* pOut)
{
    auto isDots = [](const char* b, const char* e) {
        return (e - b == 1 && b[0] == '.') || (e - b == 2 && b[0] == '.' && b[1] == '.');
    };
    bool dots = false;
    for (const char* s = pPath; *s && !dots;) {
        while (PlatIsSep(*s))
            ++s;
        const char* e = s + PlatNameLength(s, std::strlen(s));
        dots = isDots(s, e);
        s = e;
    }
    if (!dots)
        return FALSE;
    std::vector<std::string> parts;
    for (const char* s = pPath; *s;) {
        while (PlatIsSep(*s))
            ++s;
        const char* e = s + PlatNameLength(s, std::strlen(s));
        if (e - s == 2 && isDots(s, e)) {
            if (!parts.empty())
                parts.pop_back();
        } else if (e > s && !isDots(s, e)) {
            parts.emplace_back(s, e);
        }
        s = e;
    }
    std::string out = PlatIsSep(pPath[0]) ? "\\" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "\\" : "") + parts[i];
    size_t n = std::strlen(pPath);
    if (!parts.empty() && PlatIsSep(pPath[n - 1]))
        out += '\\';
    *pOut = std::move(out);
    return TRUE;
}

namespace {

// The file system of a path, *ppPath moved past its prefix. Below a
// non-empty prefix "." and ".." are applied first (into *pNorm, which then
// holds the path), so no path climbs above what a mount shows.
[[gnu::hot]] CFileService* Resolve(const char** ppPath, std::string* pNorm)
{
    u16 maxLen = 0xFFFF, index = 0;
    const char* before = *ppPath;
    CFileService* s = FSFindService(ppPath, &maxLen, &index);
    if (s && *ppPath != before && FSNormaliseRest(*ppPath, pNorm))
        *ppPath = pNorm->c_str();
    return s;
}

}  // namespace

[[gnu::hot]] CFile* FSOpen(const char* pPath, u16 wMode, ERR* pErr)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->Open(pPath, wMode, pErr) : nullptr;
}

ERR FSDelete(const char* pPath)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->Delete(pPath) : ERR_FILE;
}

ERR FSRename(const char* pOld, const char* pNew)
{
    std::string normA, normB;
    CFileService* a = Resolve(&pOld, &normA);
    CFileService* b = Resolve(&pNew, &normB);
    if (!a || a != b)
        return ERR_NOTIMPLEMENTED;
    return a->Rename(pOld, pNew);
}

ERR FSReplace(const char* pNew, const char* pTarget)
{
    std::string normA, normB;
    CFileService* a = Resolve(&pNew, &normA);
    CFileService* b = Resolve(&pTarget, &normB);
    if (!a || a != b)
        return ERR_NOTIMPLEMENTED;
    return a->Replace(pNew, pTarget);
}

ERR FSFindFirst(TFileFind* pFind, const char* pPath)
{
    if (!pFind)
        return BADPARAMS;
    pFind->pService = nullptr;
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->FindFirst(pFind, pPath) : ERR_FILE;
}

ERR FSFindNext(TFileFind* pFind)
{
    if (!pFind || !pFind->pService)
        return ERR_FILE;
    return pFind->pService->FindNext(pFind);
}

ERR FSFindClose(TFileFind* pFind)
{
    if (!pFind || !pFind->pService)
        return ERR_FILE;
    return pFind->pService->FindClose(pFind);
}

ERR FSMakeDir(const char* pPath, const char* pDirName)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->MakeDir(pPath, pDirName) : ERR_FILE;
}

ERR FSRemoveDir(const char* pPath, const char* pDirName)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->RemoveDir(pPath, pDirName) : ERR_FILE;
}

BOOL FSFileExists(const char* pPath)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->Exists(pPath) : FALSE;
}

ERR FSGetInfo(const char* pPath, u32 dwId, void* pOut)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->GetInfo(pPath, dwId, pOut) : ERR_FILE;
}

ERR FSSetInfo(const char* pPath, u32 dwId, u32 dwValue)
{
    std::string norm;
    CFileService* s = Resolve(&pPath, &norm);
    return s ? s->SetInfo(pPath, dwId, dwValue) : ERR_FILE;
}

PFNFILEOPEN g_pfnFileOpen = FSOpen;
PFNFILEDELETE g_pfnFileDelete = FSDelete;
PFNFILERENAME g_pfnFileRename = FSRename;
PFNFINDFIRST g_pfnFindFirst = FSFindFirst;
PFNFINDNEXT g_pfnFindNext = FSFindNext;
PFNFINDCLOSE g_pfnFindClose = FSFindClose;
PFNMAKEDIR g_pfnMakeDir = FSMakeDir;
PFNREMOVEDIR g_pfnRemoveDir = FSRemoveDir;
PFNFILEEXISTS g_pfnFileExists = FSFileExists;
PFNGETINFO g_pfnGetInfo = FSGetInfo;
PFNSETINFO g_pfnSetInfo = FSSetInfo;

// ---------------------------------------------------------------------------

ERR FSGetVolume(u8 btNum, TVolume* pVolume)
{
    if (!pVolume || btNum >= g_btVNum)
        return BADPARAMS;
    *pVolume = g_Volumes[btNum];
    return ERR_NOERR;
}

ERR FSReadAll(CFile* pFile, void* pBuf, u32 dwCount)
{
    u32 got = 0;
    const ERR err = pFile->Read(pBuf, dwCount, &got);
    return err != ERR_NOERR ? err : got == dwCount ? ERR_NOERR : ERR_EOF;
}

ERR FSWriteAll(CFile* pFile, const void* pBuf, u32 dwCount)
{
    u32 put = 0;
    const ERR err = pFile->Write(pBuf, dwCount, &put);
    return err != ERR_NOERR ? err : put == dwCount ? ERR_NOERR : WRITEFAIL;
}

void* FSLoadFile(const char* pPath, u32, ERR* pErr)
{
    // An open that no file system takes leaves the error untouched.
    ERR err = ERR_FILE;
    CFile* f = g_pfnFileOpen(pPath, FM_READ | FM_SHAREREAD, &err);
    if (!f) {
        if (pErr)
            *pErr = err != ERR_NOERR ? err : ERR_FILE;
        return nullptr;
    }
    u32 size = f->GetSize();
    // 0xFFFFFFFF is the answer for a file too large for a 32-bit size.
    char* block = size < 0xFFFFFFFFu ? static_cast<char*>(PoolAlloc(size + 1)) : nullptr;
    if (!block) {
        delete f;
        if (pErr)
            *pErr = size == 0xFFFFFFFFu ? FILETOOLARGE : ALLOCFAIL;
        return nullptr;
    }
    u32 got = 0;
    err = f->Read(block, size, &got);
    delete f;
    if (err == ERR_NOERR && got != size)
        err = ERR_EOF;
    if (err != ERR_NOERR) {
        PoolFree(block);
        if (pErr)
            *pErr = err;
        return nullptr;
    }
    block[size] = 0;
    if (pErr)
        *pErr = ERR_NOERR;
    return block;
}
