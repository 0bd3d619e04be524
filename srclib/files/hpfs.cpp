/*
 * Keeps a tree of folders and files inside one handle pool: a file is a block holding its bytes, a
 * folder a block of packed entries that give handle, flags and name. Paths are resolved folder by
 * folder, and the pool handle found then serves for opening, deleting or listing. Since entries
 * record handles, a folder or file resized by the file system itself must keep its handle, and a
 * changed one counts as failure. Open files hang in a list on the service, which the sharing and
 * deletion checks walk. One folder may stay locked as a path cache, and that lock must go before
 * the folder is resized.
 */
#include "srclib/files/hpfs.h"

#include <cstring>
#include <new>

#include "platform/hostpath.h"
#include "srclib/core/primitives.h"
#include "srclib/core/ptrpool.h"

IMPLEMENT_CLASS(CHPFile, CFile)
IMPLEMENT_CLASS(CHPFSFile, CHPFile)
IMPLEMENT_CLASS(CHPFS, CFileService)

namespace {

// An entry is u32 handle, u16 flags, u16 name length, then the name without a terminator, so
// "a.txt" takes 8 + 5 = 13 bytes.
constexpr u32 kEntryHead = 8;
constexpr u16 kFolder = 1;
// Lookup reports this for the empty path; no entry written here carries it, as Rename refuses the
// root.
constexpr u16 kRoot = 2;


// Callers take a result equal to dwLen as the last component, and otherwise step over result + 1
// bytes, the name and its separator.
u32 ComponentLength(const char* p, u32 dwLen) { return static_cast<u32>(PlatNameLength(p, dwLen)); }

}  // namespace

// ---------------------------------------------------------------------------
// One handle as a file.

CHPFile::CHPFile(CHandlePool* pPool, u32 h, u16 wMode) : m_pPool(pPool), m_h(h), m_dwSize(pPool->GetSize(h))
{
    m_wMode = wMode;
    m_bOpen = 1;
}

// With pRead a read is cut at the end of the file, without it a short read is refused as a whole.
// At position 8 of 10 bytes, asking for 5 gives 2 with pRead and ERR_UNKNOWN without.
ERR CHPFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    if (pRead)
        *pRead = 0;
    if (!pRead && static_cast<u64>(m_dwPos) + dwCount > m_dwSize)
        return ERR_UNKNOWN;
    const u32 dwLeft = m_dwPos < m_dwSize ? m_dwSize - m_dwPos : 0;
    const u32 n = dwCount < dwLeft ? dwCount : dwLeft;
    if (!n)
        return ERR_NOERR;
    ERR err = m_pPool->Read(m_h, pBuf, m_dwPos, n);
    if (err != ERR_NOERR)
        return err;
    m_dwPos += n;
    if (pRead)
        *pRead = n;
    return ERR_NOERR;
}

// Resizes the block to dwEnd and zeroes the gap between the old end and dwFrom; the bytes from
// dwFrom on are the caller's to fill. Writing 20 bytes at 700 into a file of 10 calls GrowTo(720,
// 700), which zeroes 10 to 699 in steps of 512 and 178.
ERR CHPFile::GrowTo(u32 dwEnd, u32 dwFrom)
{
    const u32 dwOld = m_dwSize;
    const u32 h = m_pPool->Realloc(m_h, dwEnd);
    if (!h) {
        // The pool may fail without leaving an error code, and ERR_NOERR must not reach the caller
        // as the result of a failed resize.
        ERR err = m_pPool->GetLastError();
        return err != ERR_NOERR ? err : ERR_UNKNOWN;
    }
    // Realloc may return another handle, so the file has to follow it before the next pool call.
    m_h = h;
    m_dwSize = m_pPool->GetSize(h);
    // Space a pool hands out may hold bytes of blocks freed before.
    static const u8 kZeros[512] = {};
    for (u32 at = dwOld; at < dwFrom && at < m_dwSize;) {
        const u32 n = dwFrom - at < sizeof kZeros ? dwFrom - at : static_cast<u32>(sizeof kZeros);
        ERR err = m_pPool->Write(m_h, kZeros, at, n);
        if (err != ERR_NOERR)
            return err;
        at += n;
    }
    return ERR_NOERR;
}

ERR CHPFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    // Writing nothing leaves the size alone, even with the position beyond the end.
    if (!dwCount)
        return ERR_NOERR;
    // The end offset must fit in a u32; after this test the additions below cannot wrap.
    if (static_cast<u64>(m_dwPos) + dwCount > 0xFFFFFFFF)
        return WRITEFAIL;
    if (m_dwPos + dwCount > m_dwSize) {
        ERR err = GrowTo(m_dwPos + dwCount, m_dwPos);
        if (err != ERR_NOERR)
            return err;
    }
    ERR err = m_pPool->Write(m_h, pBuf, m_dwPos, dwCount);
    if (err != ERR_NOERR)
        return err;
    m_dwPos += dwCount;
    if (pWritten)
        *pWritten = dwCount;
    return ERR_NOERR;
}

ERR CHPFile::Seek(i32 lOffset, u16 wOrigin)
{
    // An unknown origin is ignored and reported as success, with the position unchanged.
    if (wOrigin > 2)
        return ERR_NOERR;
    // Origins are 0 start, 1 current position, 2 end. The sum is made in 64 bits so that a
    // negative or too large result shows: -10 from the end of 100 bytes gives 90, -110 gives
    // SEEKFAIL. A position past the end is allowed; a later Write fills the gap.
    const i64 base = wOrigin == 0 ? 0 : wOrigin == 1 ? m_dwPos : m_dwSize;
    const i64 pos = base + lOffset;
    if (pos < 0 || pos > 0xFFFFFFFF)
        return SEEKFAIL;
    m_dwPos = static_cast<u32>(pos);
    return ERR_NOERR;
}

// Flushes the whole pool, not just this file's block.
ERR CHPFile::Flush() { return m_pPool->Flush(); }

// Makes the current position the end of the file: the block is cut there, or grown with zeros when
// the position lies beyond the end.
ERR CHPFile::Truncate()
{
    if (m_dwPos > m_dwSize)
        return GrowTo(m_dwPos, m_dwPos) == ERR_NOERR ? ERR_NOERR : ERR_UNKNOWN;
    if (m_dwPos == m_dwSize)
        return ERR_NOERR;
    const u32 h = m_pPool->Realloc(m_h, m_dwPos);
    if (!h)
        return ERR_UNKNOWN;
    m_h = h;
    m_dwSize = m_dwPos;
    return ERR_NOERR;
}

CHPFSFile::CHPFSFile(CHandlePool* pPool, u32 h, u16 wMode) : CHPFile(pPool, h, wMode) {}

CHPFSFile::~CHPFSFile()
{
    if (!m_pService)
        return;
    // Walks the links rather than the files, so the head of the list and a later link are mended
    // by the same assignment.
    for (CHPFSFile** pp = &m_pService->m_pOpen; *pp; pp = &(*pp)->m_pNext)
        if (*pp == this) {
            *pp = m_pNext;
            break;
        }
}

// ---------------------------------------------------------------------------
// The file system.

CHPFS::CHPFS(CHandlePool* pPool) : m_pPool(pPool)
{
    // A pool without a root gets an empty folder as one; a folder with no entries is simply a
    // block of size 0.
    m_hRoot = m_pPool->GetRoot();
    if (!m_hRoot) {
        m_hRoot = m_pPool->Alloc(0);
        m_pPool->SetRoot(m_hRoot);
    }
}

CHPFS::~CHPFS()
{
    // The cached folder still holds a lock, which is given back while the pool exists.
    EmptyCache();
    // Files still open lose their service rather than reach a freed one.
    for (CHPFSFile* f = m_pOpen; f; f = f->m_pNext)
        f->m_pService = nullptr;
    delete m_pPool;
}

// Gives back the lock Cache took, if hFolder is the cached folder; another handle, or 0, changes
// nothing. It must run before a folder is resized, since a pool such as CFileHandlePool refuses to
// resize a locked block.
void CHPFS::Uncache(u32 hFolder)
{
    if (m_cache.h && m_cache.h == hFolder) {
        m_pPool->Unlock(m_cache.h, FALSE);
        m_cache.h = 0;
        m_cache.dwHits = 0;
    }
}

void CHPFS::EmptyCache() { Uncache(m_cache.h); }

void CHPFS::Cache(u32 hFolder, const char* pPath, u32 dwLen)
{
    if (!hFolder || dwLen >= HPFS_CACHEPATH || !m_pPool->GetSize(hFolder))
        return;
    if (m_cache.dwHits > 4)
        m_cache.dwHits -= 1;
    if (m_cache.h == hFolder)
        return;
    // The new folder is locked before the old one is let go, so a failed lock leaves the cache as
    // it was.
    if (!m_pPool->Lock(hFolder))
        return;
    Uncache(m_cache.h);
    m_cache.h = hFolder;
    m_cache.dwHits = 0;
    std::memcpy(m_cache.szPath, pPath, dwLen);
    m_cache.szPath[dwLen] = 0;
}

// Walks the folder's entries, each checked to lie inside the folder.
ERR CHPFS::FindEntry(u32 hFolder, const char* pName, u32 dwLen, THPFSEntry* pEntry, u32* pOffset)
{
    const u32 dwSize = m_pPool->GetSize(hFolder);
    if (dwSize > HPFS_MAXFOLDER)
        return INVALIDFORMAT;
    auto* p = static_cast<const u8*>(m_pPool->Lock(hFolder));
    if (!p)
        return NOTFOUND;
    ERR err = NOTFOUND;
    for (u32 at = 0; at < dwSize;) {
        // The head must fit before its length word at +6 may be read, and then the name must fit
        // in what is left. With 20 bytes in the folder and an entry due at 13, only 7 remain and
        // the folder is INVALIDFORMAT.
        if (dwSize - at < kEntryHead || ReadU16LE(p + at + 6) > dwSize - at - kEntryHead) {
            err = INVALIDFORMAT;
            break;
        }
        const u16 n = ReadU16LE(p + at + 6);
        // The result's pName points at the caller's text, not into the folder, whose lock ends
        // below; it need not be terminated after wNameLen bytes.
        if (n == dwLen && MemCmpI(p + at + kEntryHead, pName, n) == 0) {
            *pEntry = {ReadU32LE(p + at), ReadU16LE(p + at + 4), n, pName};
            *pOffset = at;
            err = ERR_NOERR;
            break;
        }
        at += kEntryHead + n;
    }
    // Errors inside the loop leave it by break so that this unlock is reached each time.
    m_pPool->Unlock(hFolder, FALSE);
    return err;
}

// Finds the entry of a path, the folder that holds it and its offset there, which RemoveEntry
// needs. The root has no entry, so it yields folder 0 and offset 0. For "/a/b/c" it searches the
// root for "a", that folder for "b" and the next for "c", then caches the last folder as "a/b".
ERR CHPFS::Lookup(const char* pPath, u32 dwLen, THPFSEntry* pEntry, u32* phFolder, u32* pOffset)
{
    *phFolder = 0;
    *pOffset = 0;
    if (dwLen && PlatIsSep(*pPath)) {
        ++pPath;
        --dwLen;
    }
    if (!dwLen) {
        *pEntry = {m_hRoot, kFolder | kRoot, 0, pPath};
        return ERR_NOERR;
    }
    const char* const pStart = pPath;
    u32 hCur = m_hRoot;
    if (m_cache.h) {
        const u32 L = StrLen(m_cache.szPath);
        // The length test comes first, so pPath[L] lies inside the path; the separator test keeps
        // a cached "ab" from matching "abc/x". With "a/b" cached, "a/b/c" passes as 4 < 5 and only
        // "c" is left to find.
        if (L + 1 < dwLen && PlatIsSep(pPath[L]) && MemCmpI(m_cache.szPath, pPath, L) == 0) {
            ++m_cache.dwHits;
            hCur = m_cache.h;
            pPath += L + 1;
            dwLen -= L + 1;
        }
    }
    bool bEntered = false;
    for (;;) {
        const u32 c = ComponentLength(pPath, dwLen);
        u32 dwOffset;
        ERR err = FindEntry(hCur, pPath, c, pEntry, &dwOffset);
        if (err != ERR_NOERR)
            return err;
        // A folder's name may be followed by one final separator, as in "a/"; a file's may not and
        // ends in ERR_UNKNOWN below.
        if (c == dwLen || ((pEntry->wFlags & kFolder) && c + 1 == dwLen)) {
            *phFolder = hCur;
            *pOffset = dwOffset;
            // Only a walk that entered a folder has a separator before pPath to leave out: for
            // "a/b/c" pPath is at 4 and the cached length is 3. Without the test, a name directly
            // in the root would give a length of -1.
            if (bEntered)
                Cache(hCur, pStart, static_cast<u32>(pPath - 1 - pStart));
            return ERR_NOERR;
        }
        if (!(pEntry->wFlags & kFolder))
            return ERR_UNKNOWN;
        hCur = pEntry->h;
        bEntered = true;
        pPath += c + 1;
        dwLen -= c + 1;
    }
}

// Appends an entry to a folder after making sure that the name is not there yet; an existing name
// gives ERR_UNKNOWN, a damaged folder its own error.
ERR CHPFS::AddEntry(u32 hFolder, const char* pName, u32 dwLen, u32 h, u16 wFlags)
{
    if (!dwLen || !hFolder)
        return ERR_UNKNOWN;
    if (dwLen > HPFS_MAXNAME)
        return BADPARAMS;
    THPFSEntry e;
    u32 dwOffset;
    ERR err = FindEntry(hFolder, pName, dwLen, &e, &dwOffset);
    if (err != NOTFOUND)
        return err == ERR_NOERR ? ERR_UNKNOWN : err;
    Uncache(hFolder);
    const u32 dwOld = m_pPool->GetSize(hFolder);
    // The parent's entry, or the pool's root record, names this folder by handle, so a resize that
    // returns a different one is treated as failed.
    if (dwOld + kEntryHead + dwLen > HPFS_MAXFOLDER || m_pPool->Realloc(hFolder, dwOld + kEntryHead + dwLen) != hFolder)
        return ERR_UNKNOWN;
    u8 buf[kEntryHead + HPFS_MAXNAME];
    WriteU32LE(buf, h);
    WriteU16LE(buf + 4, wFlags);
    WriteU16LE(buf + 6, static_cast<u16>(dwLen));
    std::memcpy(buf + kEntryHead, pName, dwLen);
    return m_pPool->Write(hFolder, buf, dwOld, kEntryHead + dwLen);
}

ERR CHPFS::CreateEntry(const char* pPath, u32 h, u16 wFlags)
{
    u32 dwLen = StrLen(pPath);
    if (dwLen && PlatIsSep(*pPath)) {
        ++pPath;
        --dwLen;
    }
    // Start of the last name, 0 when there is no folder part. For "a/b/c.txt" it is 4: Lookup gets
    // the 3 bytes "a/b" and the new name is the 5 bytes from 4 on.
    const u32 sep = static_cast<u32>(PlatLastNameAt(pPath, dwLen));
    u32 hFolder = m_hRoot;
    if (sep) {
        THPFSEntry f;
        u32 hParent, dwOffset;
        ERR err = Lookup(pPath, sep - 1, &f, &hParent, &dwOffset);
        if (err != ERR_NOERR)
            return err;
        if (!(f.wFlags & kFolder))
            return ERR_UNKNOWN;
        hFolder = f.h;
    }
    return AddEntry(hFolder, pPath + sep, dwLen - sep, h, wFlags);
}

// Cuts one entry out of its folder. The offset and entry must come from a lookup made since the
// folder last changed.
ERR CHPFS::RemoveEntry(u32 hFolder, u32 dwOffset, const THPFSEntry& e)
{
    const u32 dwSize = m_pPool->GetSize(hFolder);
    auto* p = static_cast<u8*>(m_pPool->Lock(hFolder));
    if (!p)
        return ERR_UNKNOWN;
    const u32 dwEntry = kEntryHead + e.wNameLen;
    // Closes the gap; source and target may overlap, hence memmove. Removing 13 bytes at 13 from a
    // folder of 39 moves the last 13 bytes from 26 to 13, and the folder shrinks to 26.
    std::memmove(p + dwOffset, p + dwOffset + dwEntry, dwSize - dwOffset - dwEntry);
    m_pPool->Unlock(hFolder, TRUE);
    // Both this method's lock and the one of the cache have to be gone before the resize.
    Uncache(hFolder);
    return m_pPool->Realloc(hFolder, dwSize - dwEntry) == hFolder ? ERR_NOERR : ERR_UNKNOWN;
}

BOOL CHPFS::IsOpen(u32 h)
{
    CHPFSFile* f = nullptr;
    return FindOpenFile(&f, h);
}

// The search starts with the file at *ppCursor itself, or at the head of the list for null, so a
// caller wanting the next match must first step on to m_pNext. Without a match the cursor is
// unchanged.
BOOL CHPFS::FindOpenFile(CHPFSFile** ppCursor, u32 h)
{
    for (CHPFSFile* f = *ppCursor ? *ppCursor : m_pOpen; f; f = f->m_pNext)
        if (f->GetHandle() == h) {
            *ppCursor = f;
            return TRUE;
        }
    return FALSE;
}

// Tells whether pPath leads through hFolder, which keeps Rename from hanging a folder below
// itself: moving "a" to "a/b" gives TRUE. The last name is not entered, so "a" to "a" gives FALSE.
BOOL CHPFS::PassesThrough(const char* pPath, u32 hFolder)
{
    u32 dwLen = StrLen(pPath);
    if (dwLen && PlatIsSep(*pPath)) {
        ++pPath;
        --dwLen;
    }
    u32 hCur = m_hRoot;
    for (;;) {
        if (hCur == hFolder)
            return TRUE;
        const u32 c = ComponentLength(pPath, dwLen);
        if (c == dwLen)
            return FALSE;
        THPFSEntry e;
        u32 dwOffset;
        if (FindEntry(hCur, pPath, c, &e, &dwOffset) != ERR_NOERR || !(e.wFlags & kFolder))
            return FALSE;
        hCur = e.h;
        pPath += c + 1;
        dwLen -= c + 1;
    }
}

CFile* CHPFS::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    ERR dummy;
    ERR& err = pErr ? *pErr : dummy;
    THPFSEntry e;
    u32 hFolder, dwOffset;
    err = Lookup(pPath, StrLen(pPath), &e, &hFolder, &dwOffset);
    u32 h;
    if (err == ERR_NOERR) {
        if (e.wFlags & kFolder) {
            err = ERR_UNKNOWN;
            return nullptr;
        }
        h = e.h;
    } else if (err == NOTFOUND && (wMode & FM_CREATE)) {
        h = m_pPool->Alloc(0);
        if (!h) {
            err = m_pPool->GetLastError();
            return nullptr;
        }
        err = CreateEntry(pPath, h, 0);
        if (err != ERR_NOERR) {
            // With no entry made, nothing would refer to the new block.
            m_pPool->Free(h);
            return nullptr;
        }
    } else {
        return nullptr;
    }
    // Collects the sharing that every open file on this block grants, and the union of their
    // modes. The test below works both ways: the new mode must be granted by the others, and must
    // itself grant what they use. If one reader shares only reading, a writer is refused. With no
    // file open, all grants both and the test passes.
    u16 all = FM_SHAREREAD | FM_SHAREWRITE, any = 0;
    for (CHPFSFile* f = m_pOpen; f; f = f->m_pNext)
        if (f->GetHandle() == h) {
            all &= f->m_wMode;
            any |= f->m_wMode;
        }
    if (((wMode & FM_WRITE) && !(all & FM_SHAREWRITE)) || ((wMode & FM_READ) && !(all & FM_SHAREREAD)) ||
        ((any & FM_WRITE) && !(wMode & FM_SHAREWRITE)) || ((any & FM_READ) && !(wMode & FM_SHAREREAD))) {
        err = ERR_UNKNOWN;
        return nullptr;
    }
    // Contents are dropped only after the sharing test, so a refused open leaves them intact. The
    // folder entry keeps the handle, so it must not change.
    if ((wMode & (FM_CREATE | FM_TRUNCATE)) && m_pPool->GetSize(h) && m_pPool->Realloc(h, 0) != h) {
        err = m_pPool->GetLastError() != ERR_NOERR ? m_pPool->GetLastError() : ERR_UNKNOWN;
        return nullptr;
    }
    auto* f = new (std::nothrow) CHPFSFile(m_pPool, h, wMode);
    if (!f) {
        err = ALLOCFAIL;
        return nullptr;
    }
    // From here on IsOpen and later sharing tests see the file, until its destructor unlinks it.
    f->m_pService = this;
    f->m_pNext = m_pOpen;
    m_pOpen = f;
    err = ERR_NOERR;
    return f;
}

BOOL CHPFS::Exists(const char* pPath)
{
    THPFSEntry e;
    u32 hFolder, dwOffset;
    return Lookup(pPath, StrLen(pPath), &e, &hFolder, &dwOffset) == ERR_NOERR;
}

ERR CHPFS::Delete(const char* pPath)
{
    THPFSEntry e;
    u32 hFolder, dwOffset;
    ERR err = Lookup(pPath, StrLen(pPath), &e, &hFolder, &dwOffset);
    if (err != ERR_NOERR)
        return err;
    if ((e.wFlags & kFolder) || IsOpen(e.h))
        return ERR_UNKNOWN;
    m_pPool->Free(e.h);
    return RemoveEntry(hFolder, dwOffset, e);
}

// Moves only the entry; the block and its handle stay, so the contents are not touched.
ERR CHPFS::Rename(const char* pOld, const char* pNew)
{
    THPFSEntry e;
    u32 hFolder, dwOffset;
    ERR err = Lookup(pOld, StrLen(pOld), &e, &hFolder, &dwOffset);
    if (err != ERR_NOERR)
        return err;
    if ((e.wFlags & kRoot) || ((e.wFlags & kFolder) && PassesThrough(pNew, e.h)))
        return ERR_UNKNOWN;
    // A cached path below a renamed folder would name the old place.
    EmptyCache();
    // The old entry goes first, since AddEntry would otherwise refuse a new name that matches it.
    // If the new entry cannot be made, the old path is entered again, at the end of its folder.
    if ((err = RemoveEntry(hFolder, dwOffset, e)) != ERR_NOERR)
        return err;
    if (CreateEntry(pNew, e.h, e.wFlags) != ERR_NOERR) {
        CreateEntry(pOld, e.h, e.wFlags);
        return ERR_UNKNOWN;
    }
    return ERR_NOERR;
}

ERR CHPFS::MakeDir(const char* pPath, const char* pDirName)
{
    THPFSEntry e;
    u32 hFolder, dwOffset;
    ERR err = Lookup(pPath, StrLen(pPath), &e, &hFolder, &dwOffset);
    if (err != ERR_NOERR)
        return err;
    if (!(e.wFlags & kFolder))
        return ERR_UNKNOWN;
    const u32 h = m_pPool->Alloc(0);
    if (!h)
        return m_pPool->GetLastError();
    err = AddEntry(e.h, pDirName, StrLen(pDirName), h, kFolder);
    if (err != ERR_NOERR)
        m_pPool->Free(h);
    return err;
}

ERR CHPFS::RemoveDir(const char* pPath, const char* pDirName)
{
    THPFSEntry folder, e;
    u32 hFolder, dwOffset;
    ERR err = Lookup(pPath, StrLen(pPath), &folder, &hFolder, &dwOffset);
    if (err != ERR_NOERR)
        return err;
    if (!(folder.wFlags & kFolder))
        return ERR_UNKNOWN;
    // This replaces the offset from Lookup with the one inside folder.h, the folder RemoveEntry is
    // to shrink.
    if ((err = FindEntry(folder.h, pDirName, StrLen(pDirName), &e, &dwOffset)) != ERR_NOERR)
        return err;
    // Size 0 means no entries are left. Cache takes no such folder, and RemoveEntry uncaches a
    // folder as it shrinks.
    if (m_pPool->GetSize(e.h) || IsOpen(e.h))
        return ERR_UNKNOWN;
    m_pPool->Free(e.h);
    return RemoveEntry(folder.h, dwOffset, e);
}

// The entry at dwOffset of the copy, or NOMOREFILES when none fits there.
ERR CHPFS::Report(TFileFind* pFind, u32 dwOffset)
{
    const u32 dwSize = static_cast<u32>(pFind->dwParam);
    u8* p = static_cast<u8*>(pFind->pData);
    // The offset is compared first so that the subtractions cannot wrap.
    if (dwOffset >= dwSize || dwSize - dwOffset < kEntryHead ||
        ReadU16LE(p + dwOffset + 6) > dwSize - dwOffset - kEntryHead)
        return NOMOREFILES;
    const u16 n = ReadU16LE(p + dwOffset + 6);
    pFind->dwAttrib = (ReadU16LE(p + dwOffset + 4) & kFolder) ? static_cast<u32>(FA_DIRECTORY) : 0u;
    pFind->pName = reinterpret_cast<char*>(p + dwOffset + kEntryHead);
    // For an inner entry this overwrites the first byte of the next one's handle: a 5-byte name at
    // 8 is ended at 13. The listing goes on unharmed, as it reads only flags, length and name.
    p[dwOffset + kEntryHead + n] = 0;  // the copy's extra byte ends the last name
    return ERR_NOERR;
}

// Lists from a copy of the folder, so later changes to the folder do not disturb the search. On
// success FindClose has to release the copy; on failure nothing is left to release.
ERR CHPFS::FindFirst(TFileFind* pFind, const char* pPath)
{
    pFind->pData = nullptr;
    THPFSEntry e;
    u32 hFolder, dwOffset;
    ERR err = Lookup(pPath, StrLen(pPath), &e, &hFolder, &dwOffset);
    if (err != ERR_NOERR)
        return err;
    if (!(e.wFlags & kFolder))
        return ERR_UNKNOWN;
    const u32 dwSize = m_pPool->GetSize(e.h);
    pFind->pService = this;
    pFind->dwParam = dwSize;
    if (!dwSize)
        return NOMOREFILES;
    if (dwSize > HPFS_MAXFOLDER)
        return INVALIDFORMAT;
    auto* p = static_cast<u8*>(g_pPtrPool->Alloc(dwSize + 1));
    if (!p)
        return ALLOCFAIL;
    if ((err = m_pPool->Read(e.h, p, 0, dwSize)) != ERR_NOERR) {
        g_pPtrPool->Free(p);
        return err;
    }
    pFind->pData = p;
    if ((err = Report(pFind, 0)) != ERR_NOERR) {
        g_pPtrPool->Free(p);
        pFind->pData = nullptr;
    }
    return err;
}

ERR CHPFS::FindNext(TFileFind* pFind)
{
    if (!pFind->pData)
        return NOMOREFILES;
    const u8* p = static_cast<const u8*>(pFind->pData);
    // The name pointer is the cursor, so it must be unchanged since the last call. The length word
    // lies in the 2 bytes before the name: a name at 8 with length 5 puts the next entry at 13.
    const u32 dwName = static_cast<u32>(reinterpret_cast<const u8*>(pFind->pName) - p);
    return Report(pFind, dwName + ReadU16LE(p + dwName - 2));
}

ERR CHPFS::FindClose(TFileFind* pFind)
{
    g_pPtrPool->Free(pFind->pData);
    // A FindNext after closing then finds no copy and answers NOMOREFILES.
    pFind->pData = nullptr;
    return ERR_NOERR;
}
