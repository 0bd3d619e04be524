// The value base: a tree of containers in the handle-block storage of a
// project file, with one name table for every value name. It owns the
// storage and the name table, hands out containers through the project's
// object cache, gives out name ids, keeps the containers' reference counts
// and resolves paths such as "/Templates/".
//
// Root block (the storage's root handle), little-endian:
//   0 u32 handle of the root container   4 u32 next name id
//   8 the name table as an "HDIC" block of 4-byte values
//
// Name ids start at 0x1000 and only rise; an id is never given back.
//
// Cache entries, keyed by (kind, block handle) with an empty name: kind 0 a
// container object (size: its buffer), kind 5 a copy of a block's bytes
// (script source or compiled code).
//
// The root block comes from a project file: a root block or name table that
// does not read (or whose names carry other than 4-byte values) is refused,
// so a damaged project does not open instead of starting with an empty
// name table that the next save would write over every name.
#pragma once

#include <memory>
#include <vector>

#include "game/container.h"
#include "game/dict.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/ptrcache.h"

inline constexpr u32 VB_CACHE_CONTAINER = 0;
inline constexpr u32 VB_CACHE_BLOCK = 5;
inline constexpr u32 VB_NAME_BUCKETS = 4096;
inline constexpr u32 VB_NAME_GROW = 256;
inline constexpr u32 VB_PATH_MAX = 256;  // a walker's path with its terminator

class CValueBase : public CObject {
    DECLARE_CLASS(CValueBase, 0)
public:
    // A value base on the storage: a storage without a root gets a new root
    // container (written and registered as root by Save). On success the
    // value base takes the storage over (storage becomes null); on refusal
    // (*pErr: the reason) the caller keeps it.
    static std::unique_ptr<CValueBase> Open(std::unique_ptr<CHandlePool>& storage, CPtrCache* pCache, ERR* pErr);
    // Lets the cache write back or free the containers it keeps, then
    // deletes the name table and the storage. Does not save.
    virtual ~CValueBase();
    CValueBase(const CValueBase&) = delete;
    CValueBase& operator=(const CValueBase&) = delete;

    // Writes the root block and the name table, registers the root, writes
    // back every cached container and flushes the storage; the first error.
    virtual ERR Save();
    // Null for handle 0 and for a block that is no container. Pair each
    // container with ReleaseContainer.
    virtual CContainer* GetContainer(u32 h);
    virtual void ReleaseContainer(CContainer* pContainer);
    // A read-only copy of a whole block, null for an empty one. Pair with
    // ReleaseBlock.
    virtual const void* LockBlock(u32 h);
    virtual void ReleaseBlock(const void* p);
    // On the cached container (marking it changed) or in the block. A count
    // never goes below 0; a container not in memory whose count reaches 0
    // is loaded and released, so that its destruction frees it.
    virtual ERR AddRef(u32 h);
    virtual ERR Release(u32 h);
    // The container at the path (names separated by '/'), 0 for any missing
    // part. Starts at the root when start is 0 or the path begins with '/'.
    virtual u32 FindPath(const char* pszPath, u32 dwLength, u32 hStart);
    // One step of a path: the name of n characters at pszName in container
    // h. *pdwId: the name's id (0 when it has none); *phChild: the container
    // it names there (0 when it names none). NOTFOUND when container h
    // cannot be had.
    ERR FindChild(u32 h, const char* pszName, size_t n, u32* pdwId, u32* phChild);
    // An empty container with reference count 0; 0 on failure.
    virtual u32 NewContainer();
    // Stores a reference to the child under the name in the parent (when
    // there is one) and adds a reference to the child. NOTFOUND when the
    // parent cannot be had.
    virtual ERR AddChild(u32 hChild, u32 hParent, const char* pszName);

    CContainer* GetContainerByPath(const char* pszPath, u32 hStart);
    // The text up to the last '/' names the container, the rest the value.
    ERR SetValueAtPath(const char* pszPath, const TVBRecord* pRec, u32 hStart);
    // Copies the record from its size field on, at most dwSize bytes.
    ERR GetValueAtPath(const char* pszPath, void* pBuf, u32 dwSize, u32 hStart);

    // The name's id; with bCreate a name without one gets the next id.
    // BADPARAMS for a name the table refuses.
    ERR NameToId(const char* pszName, BOOL bCreate, u32* pdwId);

    CHandlePool* GetStorage() const { return m_pStorage.get(); }
    CHashDict* GetNames() const { return m_pNames.get(); }
    CPtrCache* GetCache() const { return m_pCache; }
    u32 GetRootContainer() const { return m_hRoot; }
    u32 GetRootBlock() const { return m_hRootBlock; }
    u32 GetNextId() const { return m_dwNextId; }

    // The cache's release routine for the value base's entries: a container
    // is deleted (written back, or freed at count 0), a block copy freed.
    static void ReleaseCacheEntry(u32 dwKind, uintptr_t data);

private:
    friend class CVBContainer;
    CValueBase(std::unique_ptr<CHandlePool> storage, CPtrCache* pCache);
    ERR Load();
    ERR Create();

    // Containers being destroyed at count 0: a reference to one of them met
    // on the way (a cycle in a damaged file) is not followed again.
    void BeginDestroy(u32 h) { m_dying.push_back(h); }
    void EndDestroy(u32 h);
    bool IsDying(u32 h) const;
    CVBContainer* Cached(u32 h);
    ERR ChangeStoredCount(u32 h, int delta, u32* pdwNew);
    // Splits off the value name after the last '/'.
    CContainer* ContainerOfValue(const char* pszPath, u32 hStart, const char** ppszName);

    std::unique_ptr<CHandlePool> m_pStorage;
    std::unique_ptr<CHashDict> m_pNames;
    CPtrCache* m_pCache;
    u32 m_hRoot = 0;
    u32 m_hRootBlock = 0;
    u32 m_dwNextId = VB_FIRSTID;
    std::vector<u32> m_dying;
};

// The name of the id (copied with at most dwSize bytes); NOTFOUND when no
// name has it, the buffer then holding the name of the table's last entry,
// as a walk of the whole table leaves it.
ERR GetValueName(CValueBase* pVB, u32 dwId, char* pszName, u32 dwSize);

// The name of the id, cut to 100 bytes, or "unknown".
char* LookupVBName(CHashDict* pNames, u32 dwId, char* pszOut);

// Visits every value below a path, depth first in record order; a walk
// stops at each value that Visit accepts and continues after it on the next
// call. It never enters a container whose path would not fit its 256
// characters, nor one already on its way down (a damaged file can make a
// cycle); a value whose path would not fit is passed over.
class CVBWalker {
public:
    explicit CVBWalker(CValueBase* pVB);
    virtual ~CVBWalker() = default;

    // A path beginning with '/' (a trailing '/' dropped), else "/"; walks at
    // once unless bNoWalk.
    ERR SetPath(const char* pszPath, int bNoWalk);
    // 0 with the path of the value stopped at; NOTFOUND at the end (the path
    // then empty) or when the path does not resolve.
    ERR Walk();
    // Nonzero stops the walk at the value.
    virtual int Visit(CContainer* pContainer, const char* pszName, const TVBRecord* pRec);
    // Called when the walk stops, with the path set; nonzero marks the
    // value's container changed.
    virtual int Report(const TVBRecord* pRec);

    const char* GetPath() const { return m_szPath; }

protected:
    CValueBase* m_pVB;
    char m_szPath[VB_PATH_MAX] = "";

private:
    // One container on the way down: its handle, the length of its path,
    // and the record where the walk stands in it, as its id and its place
    // among the records of that id (so that two records of one id, which a
    // rename can make, are told apart).
    struct TFrame {
        u32 h;
        u32 dwPathLen;
        u32 dwId;  // 0: before the first record
        u32 dwNth;
    };
    static constexpr u32 kMaxDepth = VB_PATH_MAX / 2 + 1;

    ERR Start();
    bool OnWay(u32 h) const;
    bool Append(const char* pszName, u32 dwBaseLen);

    TFrame m_frames[kMaxDepth];
    u32 m_dwDepth = 0;
    bool m_bResume = false;   // the frames stand where the last walk stopped
    bool m_bEnter = false;    // and it stopped at a container, entered next
};
