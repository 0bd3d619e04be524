/*
 * Keeps a tree of reference-counted containers in a handle pool, with a dictionary that turns
 * value names into 4-byte ids. Containers and raw blocks are loaded through the pointer cache: Get
 * and Lock calls hand out locked entries that the matching Release call must give back. While a
 * container is cached its count lives in the object, otherwise in its block. Save writes the root
 * block, then the changed containers, then flushes the pool. CVBWalker goes through the tree depth
 * first and can stop at a value and resume later.
 */
#include "game/valuebase.h"

#include <algorithm>
#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/files/hpfs.h"

IMPLEMENT_CLASS(CValueBase, CObject)

namespace {

// Serves as the "not found" index of the dictionary, the "unchanged" answer for counts, and the
// one id that is not handed out.
constexpr u32 kNone = 0xFFFFFFFF;

// Copies a text cut to dwSize bytes with its terminator.
void CopyCut(char* pszOut, const char* pszText, u32 dwSize)
{
    // A size of 4 turns "hello" into "hel" and its terminator. A size of 0 leaves the output
    // untouched, as not even the terminator fits.
    if (dwSize)
        *StrNCpy(pszOut, pszText, dwSize - 1) = 0;
}

}  // namespace

CValueBase::CValueBase(std::unique_ptr<CHandlePool> storage, CPtrCache* pCache)
    : m_pStorage(std::move(storage)), m_pNames(new CHashDict(VB_NAME_BUCKETS, VB_NAME_GROW)), m_pCache(pCache)
{
    m_hRootBlock = m_pStorage->GetRoot();
}

std::unique_ptr<CValueBase> CValueBase::Open(std::unique_ptr<CHandlePool>& storage, CPtrCache* pCache, ERR* pErr)
{
    if (!storage || !pCache) {
        *pErr = BADPARAMS;
        return nullptr;
    }
    // From here the value base owns the storage, and the caller's pointer is null unless opening
    // fails.
    std::unique_ptr<CValueBase> vb(new CValueBase(std::move(storage), pCache));
    *pErr = vb->m_hRootBlock ? vb->Load() : vb->Create();
    if (*pErr != ERR_NOERR) {
        // The storage goes back to the caller before vb is destroyed; the destructor then finds
        // none and leaves the cache alone.
        storage = std::move(vb->m_pStorage);
        return nullptr;
    }
    return vb;
}

CValueBase::~CValueBase()
{
    // The kept containers write themselves back (or free themselves) while
    // their storage is still here.
    if (m_pStorage)
        m_pCache->Purge(0);
}

ERR CValueBase::Create()
{
    u8 zero[8] = {};
    // Eight bytes hold the root container's handle and the next free id. They stay zero, and the
    // pool does not learn of this block as its root, until Save runs.
    m_hRootBlock = m_pStorage->Alloc(8);
    if (!m_hRootBlock)
        return ALLOCFAIL;
    ERR err = m_pStorage->Write(m_hRootBlock, zero, 0, 8);
    if (err == ERR_NOERR) {
        m_hRoot = NewContainer();
        if (!m_hRoot)
            err = ALLOCFAIL;
    }
    // The root counts as referenced once by the value base itself, since no parent record refers
    // to it.
    if (err == ERR_NOERR)
        err = AddRef(m_hRoot);
    if (err == ERR_NOERR)
        err = m_pNames->Init(4);
    m_dwNextId = VB_FIRSTID;
    if (err != ERR_NOERR) {
        // Undoes the allocations, so a failed creation leaves no blocks behind in the storage that
        // Open returns.
        if (m_hRoot)
            m_pStorage->Free(m_hRoot);
        m_pStorage->Free(m_hRootBlock);
        m_hRoot = m_hRootBlock = 0;
    }
    return err;
}

ERR CValueBase::Load()
{
    u32 dwSize;
    u8 head[8];
    ERR err = VBReadHead(m_pStorage.get(), m_hRootBlock, head, &dwSize);
    if (err != ERR_NOERR)
        return err;
    CHPFile f(m_pStorage.get(), m_hRootBlock, FM_READ);
    // The name dictionary follows the 8-byte head directly, in the order Save writes them.
    err = f.Seek(8, 0);
    if (err == ERR_NOERR)
        err = m_pNames->Load(&f);
    // Ids are read as 4-byte values throughout, so a dictionary with another value size cannot be
    // used.
    if (err == ERR_NOERR && m_pNames->GetValueSize() != 4)
        err = INVALIDFORMAT;
    if (err != ERR_NOERR)
        return err;
    m_hRoot = ReadU32LE(head);
    // A damaged counter must not hand out an id that a name already has.
    u32 next = std::max(ReadU32LE(head + 4), VB_FIRSTID);
    for (u32 i = 0; i < m_pNames->GetCount(); ++i) {
        // An id of kNone is passed over because one more would wrap the counter to 0.
        const u32 id = ReadU32LE(m_pNames->ValueAt(i));
        if (id >= next && id != kNone)
            next = id + 1;
    }
    m_dwNextId = next;
    return ERR_NOERR;
}

ERR CValueBase::Save()
{
    if (!m_pStorage)
        return ERR_UNKNOWN;
    ERR first = ERR_NOERR;
    // Keeps the first error while the later steps still run, so one failure does not stop the
    // containers from being flushed.
    auto note = [&first](ERR e) {
        if (first == ERR_NOERR)
            first = e;
    };
    {
        CHPFile f(m_pStorage.get(), m_hRootBlock, FM_WRITE | FM_CREATE | FM_TRUNCATE);
        u8 head[8];
        WriteU32LE(head, m_hRoot);
        WriteU32LE(head + 4, m_dwNextId);
        note(f.Write(head, 8, nullptr));
        if (first == ERR_NOERR)
            note(m_pNames->Save(&f));
        if (first == ERR_NOERR)
            note(f.Truncate());
        // The handle is taken back from the file, which may have created the block anew; SetRoot
        // then records the one in use.
        m_hRootBlock = f.GetHandle();
    }
    m_pStorage->SetRoot(m_hRootBlock);
    note(m_pStorage->GetLastError());
    struct TFlush {
        ERR* pFirst;
    } flush{&first};
    m_pCache->ForEach(
        [](TCacheEntry* e, uintptr_t arg) {
            // Blocks are plain copies for reading and have nothing to write back.
            if (e->dwType != VB_CACHE_CONTAINER)
                return;
            ERR err = reinterpret_cast<CVBContainer*>(e->data)->Flush();
            ERR* pFirst = reinterpret_cast<TFlush*>(arg)->pFirst;
            if (*pFirst == ERR_NOERR)
                *pFirst = err;
        },
        reinterpret_cast<uintptr_t>(&flush));
    // Comes last, so that what the containers have just written is flushed with the rest.
    note(m_pStorage->Flush());
    return first;
}

CVBContainer* CValueBase::Cached(u32 h)
{
    // Finds without locking, so the pointer is for immediate use only and must not be kept across
    // calls that may empty the cache.
    TCacheEntry* e = m_pCache->FindByKey(VB_CACHE_CONTAINER, h, "");
    return e ? reinterpret_cast<CVBContainer*>(e->data) : nullptr;
}

bool CValueBase::IsDying(u32 h) const { return std::find(m_dying.begin(), m_dying.end(), h) != m_dying.end(); }

void CValueBase::EndDestroy(u32 h)
{
    auto it = std::find(m_dying.begin(), m_dying.end(), h);
    if (it != m_dying.end())
        m_dying.erase(it);
}

CContainer* CValueBase::GetContainer(u32 h)
{
    if (!h)
        return nullptr;
    uintptr_t data;
    // Found or freshly read, the container comes back with a lock that the caller gives back
    // through ReleaseContainer.
    if (m_pCache->FindLock(VB_CACHE_CONTAINER, h, "", &data) == ERR_NOERR)
        return reinterpret_cast<CVBContainer*>(data);
    // A container being freed is not brought back from its block.
    if (IsDying(h))
        return nullptr;
    ERR err;
    CVBContainer* c = CVBContainer::Read(this, h, m_pNames.get(), &err);
    if (!c)
        return nullptr;
    if (m_pCache->Insert(VB_CACHE_CONTAINER, h, "", reinterpret_cast<uintptr_t>(c), c->GetBufferSize(), 0, 1) !=
        ERR_NOERR) {
        c->Forget();
        delete c;
        return nullptr;
    }
    return c;
}

void CValueBase::ReleaseContainer(CContainer* pContainer)
{
    CVBContainer* c = KindCast<CVBContainer>(pContainer);
    if (c)
        m_pCache->Unlock(VB_CACHE_CONTAINER, reinterpret_cast<uintptr_t>(c));
}

const void* CValueBase::LockBlock(u32 h)
{
    if (!h)
        return nullptr;
    uintptr_t data;
    if (m_pCache->FindLock(VB_CACHE_BLOCK, h, "", &data) == ERR_NOERR)
        return reinterpret_cast<const void*>(data);
    const u32 dwSize = m_pStorage->GetSize(h);
    if (m_pStorage->GetLastError() != ERR_NOERR || !dwSize)
        return nullptr;
    void* copy = g_pPtrPool->Alloc(dwSize);
    if (!copy)
        return nullptr;
    // Until the insert succeeds the copy belongs to this method, which frees it on failure;
    // afterwards ReleaseCacheEntry does that.
    if (m_pStorage->Read(h, copy, 0, dwSize) != ERR_NOERR ||
        m_pCache->Insert(VB_CACHE_BLOCK, h, "", reinterpret_cast<uintptr_t>(copy), dwSize, 0, 1) != ERR_NOERR) {
        g_pPtrPool->Free(copy);
        return nullptr;
    }
    return copy;
}

void CValueBase::ReleaseBlock(const void* p)
{
    if (p)
        m_pCache->Unlock(VB_CACHE_BLOCK, reinterpret_cast<uintptr_t>(p));
}

ERR CValueBase::ChangeStoredCount(u32 h, int delta, u32* pdwNew)
{
    u32 dwSize;
    u8 head[8];
    ERR err = VBReadHead(m_pStorage.get(), h, head, &dwSize);
    if (err != ERR_NOERR)
        return err;
    u32 n = ReadU32LE(head + 4);
    // A count at its limit is not written. Answering kNone instead of 0 keeps Release from
    // treating a count that was already 0 as one that has just dropped there.
    if (delta < 0 ? n == 0 : n == kNone) {
        *pdwNew = kNone;  // unchanged: a count stays within 0 and its largest value
        return ERR_NOERR;
    }
    n = delta < 0 ? n - 1 : n + 1;
    WriteU32LE(head + 4, n);
    *pdwNew = n;
    // Writes only the four count bytes at offset 4 and leaves the rest of the block alone.
    return m_pStorage->Write(h, head + 4, 4, 4);
}

ERR CValueBase::AddRef(u32 h)
{
    if (!h || IsDying(h))
        return ERR_NOERR;
    // A cached container's own count is the current one. Changing the stored block instead would
    // be lost when the container writes itself back, so the object is changed and marked.
    if (CVBContainer* c = Cached(h)) {
        if (c->m_dwRefs != kNone)
            ++c->m_dwRefs;
        c->SetModified();
        return ERR_NOERR;
    }
    u32 n;
    return ChangeStoredCount(h, +1, &n);
}

ERR CValueBase::Release(u32 h)
{
    if (!h || IsDying(h))
        return ERR_NOERR;
    // A cached container that drops to 0 is not freed here; it stays usable until the cache lets
    // it go, and an AddRef before then raises the count again.
    if (CVBContainer* c = Cached(h)) {
        if (c->m_dwRefs) {
            --c->m_dwRefs;
            c->SetModified();
        }
        return ERR_NOERR;
    }
    u32 n;
    ERR err = ChangeStoredCount(h, -1, &n);
    if (err == ERR_NOERR && n == 0) {
        // Loaded and let go, so that its destruction (now, or when the cache
        // lets it go) frees it and releases its children.
        if (CContainer* c = GetContainer(h))
            ReleaseContainer(c);
    }
    return err;
}

u32 CValueBase::FindPath(const char* pszPath, u32 dwLength, u32 hStart)
{
    if (!pszPath)
        return 0;
    u32 h = hStart;
    const char* p = pszPath;
    const char* end = pszPath + dwLength;
    // A leading slash or a start of 0 means the root. An empty path gives the start container
    // itself.
    if (!hStart || *p == '/')
        h = m_hRoot;
    if (*p == '/')
        ++p;
    // The length is tested only where a name begins, and that name is then read up to its slash,
    // so callers should cut a path at a separator.
    while (*p && p < end) {
        const char* e = std::strchr(p, '/');
        if (!e)
            e = p + std::strlen(p);
        u32 id;
        if (FindChild(h, p, static_cast<size_t>(e - p), &id, &h) != ERR_NOERR || !h)
            return 0;
        p = *e ? e + 1 : e;
    }
    return h;
}

// A missing name or child is not an error: the result is ERR_NOERR with a child of 0. NOTFOUND
// means that the container h itself could not be had. The id is set even when the value is no
// container, which the walker uses to find its place.
ERR CValueBase::FindChild(u32 h, const char* pszName, size_t n, u32* pdwId, u32* phChild)
{
    *pdwId = *phChild = 0;
    // A name too long to be stored has no id.
    if (n >= HDIC_NAMEFIELD)
        return ERR_NOERR;
    char name[HDIC_NAMEFIELD];
    std::memcpy(name, pszName, n);
    name[n] = 0;
    u32 id;
    if (NameToId(name, FALSE, &id) != ERR_NOERR)
        return ERR_NOERR;
    *pdwId = id;
    CContainer* c = GetContainer(h);
    if (!c)
        return NOTFOUND;
    // The record lies inside the container, so its handle is read before the lock is given back.
    const TVBRecord* r = c->FindById(id, VBT_CONTAINER);
    *phChild = r ? r->Handle() : 0;
    ReleaseContainer(c);
    return ERR_NOERR;
}

u32 CValueBase::NewContainer()
{
    const u32 h = m_pStorage->Alloc(8);
    if (!h)
        return 0;
    // Eight zero bytes are an empty container with a count of 0; whoever links it must add the
    // reference.
    const u8 zero[8] = {};
    if (m_pStorage->Write(h, zero, 0, 8) != ERR_NOERR) {
        m_pStorage->Free(h);
        return 0;
    }
    return h;
}

ERR CValueBase::AddChild(u32 hChild, u32 hParent, const char* pszName)
{
    u32 id;
    ERR err = NameToId(pszName, TRUE, &id);
    if (err != ERR_NOERR)
        return err;
    // With a parent of 0 no record is made; the name still gets an id and the child a reference.
    if (hParent) {
        CContainer* c = GetContainer(hParent);
        if (!c)
            return NOTFOUND;
        err = c->SetById(id, TVBRecordBuf::Container(hChild));
        ReleaseContainer(c);
        if (err != ERR_NOERR)
            return err;
    }
    return AddRef(hChild);
}

CContainer* CValueBase::GetContainerByPath(const char* pszPath, u32 hStart)
{
    if (!pszPath)
        return nullptr;
    return GetContainer(FindPath(pszPath, static_cast<u32>(std::strlen(pszPath)), hStart));
}

CContainer* CValueBase::ContainerOfValue(const char* pszPath, u32 hStart, const char** ppszName)
{
    if (!pszPath)
        return nullptr;
    const char* slash = std::strrchr(pszPath, '/');
    // "/a/b/x" is cut into the path "/a/b/" (5 characters) and the name "x". A plain "x" has a
    // path length of 0, so the value is looked for in the start container, or in the root when
    // there is none.
    const u32 len = slash ? static_cast<u32>(slash - pszPath + 1) : 0;
    *ppszName = pszPath + len;
    return GetContainer(FindPath(pszPath, len, hStart));
}

ERR CValueBase::SetValueAtPath(const char* pszPath, const TVBRecord* pRec, u32 hStart)
{
    const char* name;
    CContainer* c = ContainerOfValue(pszPath, hStart, &name);
    if (!c)
        return NOTFOUND;
    ERR err = c->SetByName(name, pRec);
    ReleaseContainer(c);
    return err;
}

ERR CValueBase::GetValueAtPath(const char* pszPath, void* pBuf, u32 dwSize, u32 hStart)
{
    const char* name;
    CContainer* c = ContainerOfValue(pszPath, hStart, &name);
    if (!c)
        return NOTFOUND;
    const TVBRecord* r = c->FindByName(name, 0);
    // Copies the smaller of buffer and record; a shorter record leaves the rest of the buffer as
    // it was, and the size is not reported.
    if (r)
        std::memcpy(pBuf, r->raw, std::min<u32>(dwSize, r->Size()));
    ReleaseContainer(c);
    // The record's memory is no longer ours after the release; only whether there was one is
    // asked.
    return r ? ERR_NOERR : NOTFOUND;
}

ERR CValueBase::NameToId(const char* pszName, BOOL bCreate, u32* pdwId)
{
    u8 v[4];
    if (m_pNames->Get(pszName, v) == ERR_NOERR) {
        *pdwId = ReadU32LE(v);
        return ERR_NOERR;
    }
    if (!bCreate)
        return NOTFOUND;
    // Once the counter reaches kNone no more names can be added, though known ones are still
    // found.
    if (m_dwNextId == kNone)
        return OUTOFRANGE;
    WriteU32LE(v, m_dwNextId);
    // The counter moves on only after the name is stored, so a failed Put uses up no id.
    ERR err = m_pNames->Put(pszName, v, nullptr);
    if (err != ERR_NOERR)
        return err;
    *pdwId = m_dwNextId++;
    return ERR_NOERR;
}

void CValueBase::ReleaseCacheEntry(u32 dwKind, uintptr_t data)
{
    if (dwKind == VB_CACHE_CONTAINER)
        delete reinterpret_cast<CVBContainer*>(data);
    else if (dwKind == VB_CACHE_BLOCK)
        g_pPtrPool->Free(reinterpret_cast<void*>(data));
}

ERR GetValueName(CValueBase* pVB, u32 dwId, char* pszName, u32 dwSize)
{
    CHashDict* names = pVB->GetNames();
    u8 key[4];
    WriteU32LE(key, dwId);
    const u32 i = names->FindValue(key);
    if (i != kNone) {
        CopyCut(pszName, names->NameAt(i), dwSize);
        return ERR_NOERR;
    }
    // An unknown id still fills the buffer, with the dictionary's last name or an empty text, so
    // only the return value tells the cases apart.
    CopyCut(pszName, names->GetCount() ? names->NameAt(names->GetCount() - 1) : "", dwSize);
    return NOTFOUND;
}

char* LookupVBName(CHashDict* pNames, u32 dwId, char* pszOut)
{
    u8 key[4];
    WriteU32LE(key, dwId);
    // The key is 4 bytes long, so a dictionary with another value size is not searched. The output
    // must have room for 100 bytes.
    const u32 i = pNames->GetValueSize() == 4 ? pNames->FindValue(key) : kNone;
    CopyCut(pszOut, i != kNone ? pNames->NameAt(i) : "unknown", 100);
    return pszOut;
}

// ---------------------------------------------------------------- CVBWalker

namespace {

// The record at place k among the records in use, or null.
TVBRecord* RecordAt(CContainer* c, u32 k)
{
    TVBRecord* r = nullptr;
    u32 id;
    while (c->Next(&r, &id) == ERR_NOERR)
        if (k-- == 0)
            return r;
    return nullptr;
}

// The nth (from 0) of the records in use that have the id, and its place
// among them; null when there is none.
TVBRecord* NthOfId(CContainer* c, u32 dwId, u32 nth, u32* pdwPlace)
{
    TVBRecord* r = nullptr;
    u32 id;
    // The count nth goes down only on matching ids. With ids 7, 9, 7, asking for id 7 and nth 1
    // gives place 2.
    for (u32 place = 0; c->Next(&r, &id) == ERR_NOERR; ++place)
        if (id == dwId && nth-- == 0) {
            *pdwPlace = place;
            return r;
        }
    return nullptr;
}

// How many of the first k records in use have the id.
u32 CountId(CContainer* c, u32 k, u32 dwId)
{
    TVBRecord* r = nullptr;
    u32 id, n = 0;
    while (k-- > 0 && c->Next(&r, &id) == ERR_NOERR)
        n += id == dwId;
    return n;
}

}  // namespace

CVBWalker::CVBWalker(CValueBase* pVB) : m_pVB(pVB) {}

// Returning 0 lets the walk pass on; a derived walker returns nonzero to stop at the value.
int CVBWalker::Visit(CContainer*, const char*, const TVBRecord*) { return 0; }

int CVBWalker::Report(const TVBRecord*)
{
    TracePrintf("Processing Value: %s\n", m_szPath);
    return 0;
}

ERR CVBWalker::SetPath(const char* pszPath, int bNoWalk)
{
    m_bResume = false;
    if (pszPath && pszPath[0] == '/') {
        CopyCut(m_szPath, pszPath, VB_PATH_MAX);
        const size_t n = std::strlen(m_szPath);
        // A trailing slash is dropped, because Append adds its own separator; the root's single
        // "/" stays.
        if (n > 1 && m_szPath[n - 1] == '/')
            m_szPath[n - 1] = 0;
    } else {
        std::strcpy(m_szPath, "/");
    }
    return bNoWalk ? ERR_NOERR : Walk();
}

bool CVBWalker::OnWay(u32 h) const
{
    // Checks the containers from the root down to the current one. Without this a container that
    // holds one of its ancestors would send the walk round in circles.
    for (u32 k = 0; k <= m_dwDepth; ++k)
        if (m_frames[k].h == h)
            return true;
    return false;
}

bool CVBWalker::Append(const char* pszName, u32 dwBaseLen)
{
    // The root's path is "/" and takes no second separator.
    const bool bSep = !(dwBaseLen == 1 && m_szPath[0] == '/');
    const size_t n = std::strlen(pszName);
    // The sum must stay below the limit to leave room for the terminator. On failure the path is
    // cut back to its base, so no partial name remains.
    if (dwBaseLen + bSep + n >= VB_PATH_MAX) {
        m_szPath[dwBaseLen] = 0;
        return false;
    }
    char* p = m_szPath + dwBaseLen;
    if (bSep)
        *p++ = '/';
    std::memcpy(p, pszName, n + 1);
    return true;
}

ERR CVBWalker::Start()
{
    m_dwDepth = 0;
    // A frame holds the container, the length of its path, and the id and occurrence of the record
    // it stands on; id 0 means before the first.
    m_frames[0] = {m_pVB->GetRootContainer(), 1, 0, 0};
    const char* p = m_szPath + 1;
    while (*p) {
        const char* e = std::strchr(p, '/');
        if (!e)
            e = p + std::strlen(p);
        const bool bLast = *e == 0;
        TFrame& f = m_frames[m_dwDepth];
        u32 hChild;
        if (m_pVB->FindChild(f.h, p, static_cast<size_t>(e - p), &f.dwId, &hChild) != ERR_NOERR)
            return NOTFOUND;
        f.dwNth = 0;
        if (!hChild || OnWay(hChild) || m_dwDepth + 1 >= kMaxDepth) {
            // The rest must be a container; the walk goes on after the
            // value of the last name (from the first when it is gone).
            return bLast ? ERR_NOERR : NOTFOUND;
        }
        // For "/a/b" with b a plain value, the root frame stands on a, and the frame of a has path
        // length 2 and stands on b.
        m_frames[++m_dwDepth] = {hChild, static_cast<u32>(e - m_szPath), 0, 0};
        p = *e ? e + 1 : e;
    }
    return ERR_NOERR;
}

ERR CVBWalker::Walk()
{
    // An empty path marks a finished walk; SetPath is needed before another can begin.
    if (!m_szPath[0])
        return NOTFOUND;
    if (!m_bResume) {
        m_bEnter = false;
        if (Start() != ERR_NOERR)
            return NOTFOUND;
    }
    m_bResume = false;
    if (m_bEnter) {
        // The last walk stopped at a container: its values come next.
        m_bEnter = false;
        const TFrame& f = m_frames[m_dwDepth];
        CContainer* c = m_pVB->GetContainer(f.h);
        u32 place;
        TVBRecord* r = c ? NthOfId(c, f.dwId, f.dwNth, &place) : nullptr;
        // The record is looked up and tested again, since it may have been changed or removed
        // since the last call stopped here.
        if (r && r->Type() == VBT_CONTAINER && !OnWay(r->Handle()) && m_dwDepth + 1 < kMaxDepth)
            m_frames[++m_dwDepth] = {r->Handle(), static_cast<u32>(std::strlen(m_szPath)), 0, 0};
        if (c)
            m_pVB->ReleaseContainer(c);
    }

    for (;;) {
        TFrame& f = m_frames[m_dwDepth];
        CContainer* c = m_pVB->GetContainer(f.h);
        bool bDown = false;
        if (c) {
            // On from the record the walk stands on (from the first when
            // it is gone); k counts the records passed.
            u32 id, k = 0;
            // k becomes the place of the next record: standing on place 2, the loop starts with k
            // at 3.
            TVBRecord* r = f.dwId ? NthOfId(c, f.dwId, f.dwNth, &k) : nullptr;
            if (r)
                ++k;
            for (; c->Next(&r, &id) == ERR_NOERR; ++k) {
                char name[HDIC_NAMEFIELD];
                GetValueName(m_pVB, id, name, sizeof name);
                if (!Append(name, f.dwPathLen))
                    continue;  // its path would not fit
                const bool bContainer = r->Type() == VBT_CONTAINER;
                // Read before Visit, which may change the record.
                const u32 hChild = bContainer ? r->Handle() : 0;
                if (Visit(c, name, r)) {
                    // Taken again by its place: Visit may have changed the
                    // container under the pointer it was given.
                    f.dwId = id;
                    // The position is kept as id and occurrence instead of a pointer, as the
                    // container is released between calls and other records may come or go.
                    f.dwNth = CountId(c, k, id);
                    TVBRecord* at = RecordAt(c, k);
                    // A nonzero Report says that the value was changed, so the container is marked
                    // for writing.
                    if (at && Report(at))
                        c->SetModified();
                    m_bEnter = bContainer;
                    m_bResume = true;
                    m_pVB->ReleaseContainer(c);
                    return ERR_NOERR;
                }
                if (bContainer && !OnWay(hChild) && m_dwDepth + 1 < kMaxDepth) {
                    f.dwId = id;
                    f.dwNth = CountId(c, k, id);
                    // The path now ends in this container's name, and its length becomes the base
                    // for the names below it. The depth goes up only after the release, so the
                    // walk holds one container at a time.
                    m_frames[m_dwDepth + 1] = {hChild, static_cast<u32>(std::strlen(m_szPath)), 0, 0};
                    bDown = true;
                    break;
                }
            }
            m_pVB->ReleaseContainer(c);
        }
        if (bDown) {
            ++m_dwDepth;
            continue;
        }
        // The root has no more records, so the whole walk is over; NOTFOUND is its normal end.
        if (m_dwDepth == 0) {
            m_szPath[0] = 0;
            return NOTFOUND;
        }
        // Back up: the parent stands on the record that led here.
        --m_dwDepth;
        // Cuts the path back to the parent's own, ready for its next name.
        m_szPath[m_frames[m_dwDepth].dwPathLen] = 0;
    }
}
