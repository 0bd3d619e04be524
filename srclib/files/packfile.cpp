#include "srclib/files/packfile.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/files/winfile.h"

IMPLEMENT_CLASS(CPackFS, CFileService)

namespace {

constexpr u8 kSignature[18] = {'Z', 'E', 'P', 'S', 'Y', 'S', ' ', 'P', 'a', 'c',
                               'k', 'F', 'i', 'l', 'e', '\n', 0x1A, 0x00};
constexpr u32 kHeaderSize = 40;
constexpr u16 kUserSize = 8;      // u32 offset, u32 size
constexpr u32 kIndexStep = 100;
constexpr u32 kPathMax = 256;     // a normalised path, terminator included

// The enumeration block: the current word, then the reported folder's name.
constexpr u32 kFindWord = 0;
constexpr u32 kFindFolder = 256;
constexpr u32 kFindBlock = 320;

// How each variant answers. The game's: not a pack at all (or no file to
// read) is the mount's answer for a missing CD, and a failed read passes the
// file's own error on. The installer's has numbers of its own for its packs,
// takes a pack without words for no pack, and mounts its packs under names
// such as pak1:\ that it finds again with or without the closing backslash.
#ifndef VARIANT_SETUP
constexpr ERR kErrNotPack = ERR_UNKNOWN;
constexpr ERR kErrDamaged = BADFILEFORMAT;
constexpr ERR kErrMemory = ALLOCFAIL;
constexpr ERR kErrLock = LOCKFAIL;
constexpr ERR ReadFailure(ERR err) { return err; }
constexpr bool kEmptyIsNoPack = false;
constexpr bool kNameEndsInBackslash = false;
#else
constexpr ERR kErrMode = 8001;
constexpr ERR kErrNotPack = 8005;
constexpr ERR kErrDamaged = 8005;
constexpr ERR kErrMemory = 8006;
constexpr ERR kErrLock = 8006;
constexpr ERR ReadFailure(ERR) { return 8004; }
constexpr bool kEmptyIsNoPack = true;
constexpr bool kNameEndsInBackslash = true;
#endif

// Copies a path into out (kPathMax bytes) in the directory's form: upper
// case, '\' between the parts. FALSE when it does not fit: no word could
// match it then.
BOOL Normalise(const char* pPath, char* out)
{
    u32 n = 0;
    for (; pPath[n]; ++n) {
        if (n + 1 >= kPathMax)
            return FALSE;
        const u8 c = static_cast<u8>(pPath[n]);
        out[n] = c == '/' ? '\\' : static_cast<char>(AsciiToUpper(c));
    }
    out[n] = 0;
    return TRUE;
}

BOOL EndsInSlash(const char* s, u32 n) { return n > 0 && s[n - 1] == '\\'; }

struct TEntry {
    u32 dwOffset;
    u32 dwSize;
};

BOOL Lookup(CDiction* pDir, const char* pPath, TEntry* pEntry)
{
    char path[kPathMax];
    u8 user[kUserSize];
    if (!pDir || !Normalise(pPath, path) || EndsInSlash(path, StrLen(path)) || !pDir->Find(path, user))
        return FALSE;
    pEntry->dwOffset = ReadU32LE(user);
    pEntry->dwSize = ReadU32LE(user + 4);
    return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPackFS

CPackFS::~CPackFS()
{
    Clear();
    g_pPtrPool->Free(m_pszName);
}

void CPackFS::Clear()
{
    delete m_pDir;
    m_pDir = nullptr;
    delete m_pFile;
    m_pFile = nullptr;
    m_hSys = -1;
}

ERR CPackFS::ReadPack(void* pBuf, u32 dwPos, u32 dwCount)
{
    if (m_hSys < 0)
        return m_pFile->ReadAt(pBuf, dwPos, dwCount, nullptr);
    u32 got = 0;
    if (!PlatReadFileAt(static_cast<PLATFILE>(m_hSys), dwPos, pBuf, dwCount, &got))
        return FSMapSysError(PlatGetLastError(), READFAIL);
    return got == dwCount ? ERR_NOERR : ERR_EOF;
}

ERR CPackFS::Attach(CFile* pFile)
{
    Clear();
    m_pFile = pFile;
    if (!pFile)
        return kErrNotPack;
    // A file on a system handle is read with positioned reads: one call per
    // read, and the pack's own file pointer never moves.
    u32 h = 0;
    if (pFile->GetInfo(FILEINFO_HANDLE, &h, 0) == ERR_NOERR)
        m_hSys = static_cast<i32>(h);

    u8 header[kHeaderSize];
    ERR err = ReadPack(header, 0, kHeaderSize);
    if (err != ERR_NOERR)
        return ReadFailure(err);
    if (MemCmp(header, kSignature, sizeof(kSignature)) != 0)
        return kErrNotPack;
    const u32 count = ReadU32LE(header + 32);
    const u32 dirSize = ReadU32LE(header + 36);
    if (kEmptyIsNoPack && (count == 0 || dirSize == 0))
        return kErrNotPack;
    // Checked before anything is allocated for it.
    if (static_cast<u64>(dirSize) + kHeaderSize > pFile->GetSize())
        return kErrDamaged;

    HMEM hDir = 0;
    if (dirSize > 0) {
        hDir = HAlloc(dirSize);
        if (!hDir)
            return kErrMemory;
        void* p = HLock(hDir);
        if (!p) {
            HFree(hDir);
            return kErrLock;
        }
        err = ReadPack(p, kHeaderSize, dirSize);
        HUnlock(hDir);
        if (err != ERR_NOERR) {
            HFree(hDir);
            return ReadFailure(err);
        }
    }
    m_pDir = new (std::nothrow) CDiction(kUserSize, 4, hDir, dirSize, count, 0, 0, kIndexStep);
    if (!m_pDir) {
        HFree(hDir);
        return kErrMemory;
    }
    // A word count of 0 over data lets the dictionary count the records.
    if (!m_pDir->IsValid() || (dirSize == 0 && count != 0))
        err = kErrDamaged;
    else
        err = CheckDirectory();
    if (err != ERR_NOERR) {
        delete m_pDir;
        m_pDir = nullptr;
    }
    return err;
}

// The dictionary has made sure the records are well formed; what it cannot
// know is what they mean here: every file must lie inside the pack, and every
// folder name must fit the enumeration block.
ERR CPackFS::CheckDirectory()
{
    const u32 packSize = m_pFile->GetSize();
    char word[DICT_MAXWORD + 1];
    for (BOOL more = m_pDir->GetWord(0, word); more; more = m_pDir->NextWord(word, word)) {
        u32 part = 0;
        for (const char* c = word; *c; ++c) {
            if (*c != '\\') {
                ++part;
                continue;
            }
            if (part > PACK_MAXFOLDERNAME)
                return kErrDamaged;
            part = 0;
        }
        if (EndsInSlash(word, StrLen(word)))
            continue;
        u8 user[kUserSize];
        if (!m_pDir->Find(word, user))
            return kErrDamaged;
        const u64 end = static_cast<u64>(ReadU32LE(user)) + ReadU32LE(user + 4);
        if (end > packSize)
            return kErrDamaged;
    }
    return ERR_NOERR;
}

CFile* CPackFS::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    // The variants judge the mode apart: the game's library refuses writing
    // only, the installer's anything but reading with any sharing.
#ifndef VARIANT_SETUP
    if (wMode & FM_WRITE) {
        if (pErr)
            *pErr = BADOPENMODE;
        return nullptr;
    }
#else
    // Sharing means nothing for a slice of a pack that is only read; what
    // counts is what the opener wants to do with it (the picture, font, ini
    // and sound readers all ask for shared reading).
    if ((wMode & ~(FM_SHAREREAD | FM_SHAREWRITE)) > 1) {
        if (pErr)
            *pErr = kErrMode;
        return nullptr;
    }
#endif
    TEntry e;
    if (!Lookup(m_pDir, pPath, &e)) {
        if (pErr)
            *pErr = FILENOTFOUND;
        return nullptr;
    }
    CPackFile* f = new (std::nothrow) CPackFile(this, e.dwOffset, e.dwSize);
    if (pErr)
        *pErr = f ? ERR_NOERR : kErrMemory;
    return f;
}

BOOL CPackFS::Exists(const char* pPath)
{
    char path[kPathMax + 1];
    if (!m_pDir || !m_pDir->GetCount() || !Normalise(pPath, path))
        return FALSE;
    u32 n = StrLen(path);
    // The pack's own root.
    if (n == 0)
        return TRUE;
    if (!EndsInSlash(path, n) && m_pDir->Find(path, nullptr))
        return TRUE;
    // A folder: some word continues the path with a backslash.
    if (!EndsInSlash(path, n)) {
        path[n++] = '\\';
        path[n] = 0;
    }
    char word[DICT_MAXWORD + 1];
    return m_pDir->FindPrefix(path, word, nullptr);
}

u32 CPackFS::GetFileOffset(const char* pPath, ERR* pErr)
{
    TEntry e;
    if (!Lookup(m_pDir, pPath, &e)) {
        if (pErr)
            *pErr = FILENOTFOUND;
        return 0;
    }
    if (pErr)
        *pErr = ERR_NOERR;
    return e.dwOffset;
}

ERR CPackFS::FindFirst(TFileFind* pFind, const char* pPath)
{
    if (!pFind)
        return BADPARAMS;
    pFind->pService = this;
    pFind->pData = nullptr;
    pFind->pName = nullptr;
    pFind->dwAttrib = 0;
    char folder[kPathMax + 1];
    if (!Normalise(pPath ? pPath : "", folder))
        return NOTFOUND;
    u32 n = StrLen(folder);
    if (n > 0 && !EndsInSlash(folder, n)) {
        folder[n++] = '\\';
        folder[n] = 0;
    }
    // Only a word of at most DICT_MAXWORD characters can lie inside it.
    if (n >= DICT_MAXWORD)
        return NOTFOUND;
    pFind->dwParam = n;
    char* block = static_cast<char*>(g_pPtrPool->Alloc(kFindBlock));
    if (!block)
        return ALLOCFAIL;
    pFind->pData = block;
    ERR err = NOTFOUND;
    if (m_pDir && m_pDir->FindPrefix(folder, block + kFindWord, nullptr) &&
        MemCmp(block + kFindWord, folder, n) == 0)
        err = Report(pFind);
    if (err != ERR_NOERR) {
        // Nothing to close: the caller may or may not call FindClose.
        g_pPtrPool->Free(block);
        pFind->pData = nullptr;
    }
    return err;
}

ERR CPackFS::FindNext(TFileFind* pFind)
{
    if (!pFind || !pFind->pData)
        return ALLOCFAIL;
    char* word = static_cast<char*>(pFind->pData) + kFindWord;
    char next[DICT_MAXWORD + 1];
    if (!m_pDir || !m_pDir->NextWord(word, next) || MemCmp(next, word, static_cast<u32>(pFind->dwParam)) != 0)
        return NOTFOUND;
    StrCpy(word, next);
    return Report(pFind);
}

// Reports the block's current word. The folder is the word's first dwParam
// characters; entries further down are reported as the folder they lie in.
ERR CPackFS::Report(TFileFind* pFind)
{
    char* block = static_cast<char*>(pFind->pData);
    char* word = block + kFindWord;
    const u32 n = static_cast<u32>(pFind->dwParam);
    // A folder record of the enumerated folder itself names nothing in it.
    while (word[n] == 0) {
        char next[DICT_MAXWORD + 1];
        if (!m_pDir->NextWord(word, next) || MemCmp(next, word, n) != 0)
            return NOTFOUND;
        StrCpy(word, next);
    }
    const char* rest = word + n;
    const char* slash = StrChr(rest, '\\');
    if (!slash) {
        pFind->dwAttrib = FA_READONLY;
        pFind->pName = rest;
        return ERR_NOERR;
    }
    // Skip every word inside that folder, so it is reported once.
    const u32 upTo = static_cast<u32>(slash - word) + 1;
    char next[DICT_MAXWORD + 1];
    while (m_pDir->NextWord(word, next) && MemCmp(next, word, upTo) == 0)
        StrCpy(word, next);
    const u32 nameLen = upTo - 1 - n;  // at most PACK_MAXFOLDERNAME (checked on attach)
    char* name = block + kFindFolder;
    MemCpy(name, word + n, nameLen);
    name[nameLen] = 0;
    pFind->dwAttrib = FA_DIRECTORY | FA_READONLY;
    pFind->pName = name;
    return ERR_NOERR;
}

ERR CPackFS::FindClose(TFileFind* pFind)
{
    if (!pFind)
        return BADPARAMS;
    g_pPtrPool->Free(pFind->pData);
    pFind->pData = nullptr;
    return ERR_NOERR;
}

// ---------------------------------------------------------------------------
// CPackFile

CPackFile::CPackFile(CPackFS* pFS, u32 dwOffset, u32 dwSize)
    : CFile(pFS->m_pFile, FALSE), m_dwOffset(dwOffset), m_dwSize(dwSize), m_pFS(pFS)
{
    m_bOpen = 1;
}

ERR CPackFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    if (m_dwPos >= m_dwSize)
        return ERR_EOF;
    if (static_cast<u64>(m_dwPos) + dwCount > m_dwSize) {
        if (!pRead)
            return ERR_EOF;
        dwCount = m_dwSize - m_dwPos;
    }
    // The slice lies inside the pack (checked on attach), so this stays
    // below 4 GB.
    ERR err = m_pFS->ReadPack(pBuf, m_dwOffset + m_dwPos, dwCount);
    if (err != ERR_NOERR)
        return err;
    m_dwPos += dwCount;
    if (pRead)
        *pRead = dwCount;
    return ERR_NOERR;
}

ERR CPackFile::Write(const void*, u32, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    return ERR_NOTIMPLEMENTED;
}

ERR CPackFile::Seek(i32 lOffset, u16 wOrigin)
{
    i64 base = wOrigin == 1 ? m_dwPos : wOrigin == 2 ? m_dwSize : 0;
    i64 pos = base + lOffset;
    if (pos < 0 || pos > 0xFFFFFFFF)
        return ERR_UNKNOWN;
    m_dwPos = static_cast<u32>(pos);
    return ERR_NOERR;
}

u32 CPackFile::GetSize() { return m_dwSize; }
u32 CPackFile::GetPos() { return m_dwPos; }
ERR CPackFile::Flush() { return m_pMedia ? m_pMedia->Flush() : ERR_NOERR; }
ERR CPackFile::Truncate() { return ERR_NOTIMPLEMENTED; }

// ---------------------------------------------------------------------------
// Mounting

namespace {

// A copy of a mount name; see kNameEndsInBackslash.
char* CopyName(const char* pName)
{
    u32 n = StrLen(pName);
    const bool add = kNameEndsInBackslash && (n == 0 || pName[n - 1] != '\\');
    char* copy = static_cast<char*>(g_pPtrPool->Alloc(n + (add ? 2 : 1)));
    if (copy) {
        MemCpy(copy, pName, n);
        if (add)
            copy[n++] = '\\';
        copy[n] = 0;
    }
    return copy;
}

}  // namespace

ERR PackMount(CFile* pFile, const char* pName)
{
    if (!pFile)
        return kErrNotPack;
    if (!pFile->m_bOpen || !pName) {
        delete pFile;
        return pName ? kErrNotPack : BADPARAMS;
    }
    CPackFS* fs = new (std::nothrow) CPackFS;
    if (!fs) {
        delete pFile;
        return kErrMemory;
    }
    ERR err = fs->Attach(pFile);
    if (err == ERR_NOERR) {
        fs->m_pszName = CopyName(pName);
        if (!fs->m_pszName)
            err = kErrMemory;
    }
    if (err == ERR_NOERR)
        err = FSMount(fs->m_pszName, fs, 0);
    if (err != ERR_NOERR)
        delete fs;
    return err;
}

void PackUnmount(const char* pName)
{
    if (!pName || !g_pFS)
        return;
    char* name = CopyName(pName);
    if (!name)
        return;
    for (u16 i = 0; i < g_wCount; ++i) {
        CFileService* s = g_pFS[i].pService;
        if (StrCmpI(g_pFS[i].pPrefix, name) != 0 || !s || !s->IsKindOf(CPackFS::s_ClassId))
            continue;
        MemMove(&g_pFS[i], &g_pFS[i + 1], static_cast<u32>(g_wCount - i - 1) * sizeof(TMountEntry));
        --g_wCount;
        MemSet(&g_pFS[g_wCount], 0, sizeof(TMountEntry));
        // The prefix text is the file system's own copy and goes with it.
        delete s;
        break;
    }
    g_pPtrPool->Free(name);
}
