// Value-base containers: named, typed values (records) of one block of the
// project's handle-block storage, held in memory while the container is in
// use. A record names its value by a 32-bit id from the name table.
//
// Record, in memory and stored alike, little-endian:
//   0 u32 name id (0: a free record, in memory only)
//   4 u16 size = 4 + payload length   6 u16 type   8 payload
// A record takes 4 + size bytes. Records are handed out by the address of
// their size field (TVBRecord), so that the id lies just before it.
//
// Container block: 0 u32 reserved (written 0)   4 u32 reference count
//   8 the records in use, packed. A block of exactly 8 bytes is empty.
//
// Blocks come from a project file: at load the records must tile the block
// with sizes of at least 4, a string must end with its zero, and the record
// of a container, number, point, rectangle or script must have its type's
// size; a block under 8 bytes is no container. A block that breaks any of
// these gives no container, so nothing is ever read past a record.
#pragma once

#include "game/dict.h"
#include "srclib/core/object.h"
#include "srclib/gfx/rect.h"

inline constexpr u16 VBT_CONTAINER = 1;
inline constexpr u16 VBT_LONG = 2;
inline constexpr u16 VBT_STRING = 3;
inline constexpr u16 VBT_POINT = 4;
inline constexpr u16 VBT_RECT = 5;
inline constexpr u16 VBT_SCRIPT = 0x22;

inline constexpr u32 VB_FIRSTID = 0x1000;  // ids below never occur; 0 marks a free record

// A record from its size field on. Only a pointer to one is ever used.
struct TVBRecord {
    u8 raw[4];

    u16 Size() const { return ReadU16LE(raw); }
    u16 Type() const { return ReadU16LE(raw + 2); }
    u32 PayloadSize() const { return Size() - 4u; }
    const u8* Payload() const { return raw + 4; }
    u8* Payload() { return raw + 4; }
    // The first payload word: a container's block or a script's source.
    u32 Handle() const { return ReadU32LE(raw + 4); }
    // The name id in front of it; only for records inside a container.
    u32 Id() const { return ReadU32LE(raw - 4); }
};

// A record of up to 12 payload bytes built in place.
struct TVBRecordBuf {
    u8 raw[16] = {};

    TVBRecordBuf(u16 type, u16 payloadSize)
    {
        WriteU16LE(raw, static_cast<u16>(payloadSize + 4));
        WriteU16LE(raw + 2, type);
    }
    static TVBRecordBuf Container(u32 h);
    static TVBRecordBuf Long(i32 v);
    static TVBRecordBuf Point(i16 x, i16 y);
    static TVBRecordBuf Rect(i16 left, i16 top, i16 right, i16 bottom);
    static TVBRecordBuf Script(u32 hSource, u32 hCode);

    const TVBRecord* Get() const { return reinterpret_cast<const TVBRecord*>(raw); }
    operator const TVBRecord*() const { return Get(); }
};

// Whether a record of that size and type with that payload may stand in a
// container (the load checks above). bytes: the payload bytes present.
bool VBRecordValid(u32 size, u16 type, const u8* payload);

class CValueBase;
class CHandlePool;

// The first 8 bytes of a block (a container's head, the root block's
// handles) and the block's size. INVALIDFORMAT for a block under 8 bytes.
ERR VBReadHead(CHandlePool* pPool, u32 h, u8 (&head)[8], u32* pdwSize);

class CContainer : public CObject {
    DECLARE_CLASS(CContainer, 0)
public:
    virtual ~CContainer() = default;
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    // Writes the container back when it was changed.
    virtual ERR Flush();
    // Two operations kept free in the interface; nothing calls them.
    virtual ERR ReservedOp1(uintptr_t arg);
    virtual ERR ReservedOp2(uintptr_t arg);

    // The first record in use with the id; null when there is none or when
    // wType is not 0 and that record is of another type. The pointer holds
    // until the container is next changed or released; writing through it
    // does not mark the container changed.
    virtual TVBRecord* FindByName(const char* pszName, u16 wType);
    virtual TVBRecord* FindById(u32 dwId, u16 wType);
    // Types 1 to 5 from the payload bytes (a string: its zero-terminated
    // text); other types ERR_NOTIMPLEMENTED. BADPARAMS for a string whose
    // record would pass 0xFFFF bytes.
    virtual ERR SetTypedById(u32 dwId, u16 wType, const void* pPayload);
    // NOTFOUND when the name has no id: this one makes no ids.
    virtual ERR SetTypedByName(const char* pszName, u16 wType, const void* pPayload);
    virtual ERR SetByName(const char* pszName, const TVBRecord* pRec);
    // Stores a copy under the id, replacing the record with that id (no
    // reference count changes); null removes. A record that could not be
    // read back (VBRecordValid) is refused with BADPARAMS.
    virtual ERR SetById(u32 dwId, const TVBRecord* pRec);
    virtual ERR RemoveByName(const char* pszName);
    // Releases the child of a container record first. NOTFOUND.
    virtual ERR RemoveById(u32 dwId);
    virtual ERR RenameByName(const char* pszOld, const char* pszNew);
    // Does not check whether the new id is taken. NOTFOUND.
    virtual ERR RenameById(u32 dwOldId, u32 dwNewId);
    // From *ppRec (null: the start) to the next record in use; at the end
    // *ppRec becomes null and the answer is NOTFOUND.
    virtual ERR Next(TVBRecord** ppRec, u32* pdwId);

    // Typed readers: the value, or null / -1 / (-1, -1) / (-1, -1, -1, -1).
    const char* GetString(const char* pszName);
    const char* GetStringById(u32 dwId);
    i32 GetLong(const char* pszName);
    i32 GetLongById(u32 dwId);
    TPoint GetPoint(const char* pszName);
    TPoint GetPointById(u32 dwId);
    TRect GetRect(const char* pszName);
    TRect GetRectById(u32 dwId);

    // The name's id, 0 when it has none.
    u32 IdOf(const char* pszName) const;
    BOOL IsModified() const { return m_bModified; }
    void SetModified() { m_bModified = TRUE; }
    u32 GetRefCount() const { return m_dwRefs; }
    CDict* GetNameTable() const { return m_pNames; }

protected:
    explicit CContainer(CDict* pNames) : m_pNames(pNames) {}

    BOOL m_bModified = FALSE;
    u32 m_dwRefs = 0;
    CDict* m_pNames;
};

class CVBContainer : public CContainer {
    DECLARE_CLASS(CVBContainer, 0)
public:
    // The container of block h; null (with the reason in *pErr) when the
    // block cannot be read or is no container.
    static CVBContainer* Read(CValueBase* pVB, u32 h, CDict* pNames, ERR* pErr);
    // At a reference count of 0 releases the children and frees the block;
    // otherwise writes back.
    ~CVBContainer() override;

    ERR Flush() override;
    // The same first record as a walk finds, through an index of the first
    // record of each id that each change keeps up to date.
    TVBRecord* FindById(u32 dwId, u16 wType) override;
    ERR SetByName(const char* pszName, const TVBRecord* pRec) override;
    ERR SetById(u32 dwId, const TVBRecord* pRec) override;
    ERR RemoveById(u32 dwId) override;
    ERR RenameByName(const char* pszOld, const char* pszNew) override;
    ERR RenameById(u32 dwOldId, u32 dwNewId) override;
    ERR Next(TVBRecord** ppRec, u32* pdwId) override;

    CValueBase* GetValueBase() const { return m_pVB; }
    u32 GetHandle() const { return m_hBlock; }
    u32 GetBufferSize() const { return m_dwBufSize; }
    // The bytes the records in use take (4 + size each).
    u32 GetUsedBytes() const;
    // The record buffer, free records included (for checks of its layout).
    const u8* GetBuffer() const { return m_pBuf; }

private:
    friend class CValueBase;
    CVBContainer(CValueBase* pVB, u32 h, CDict* pNames);

    u32 IdAt(u32 off) const { return ReadU32LE(m_pBuf + off); }
    u32 SizeAt(u32 off) const { return ReadU16LE(m_pBuf + off + 4); }
    // The first record of the id at or after from, by a walk.
    u32 FindOffset(u32 dwId, u32 from) const;
    // The first record of the id, through the index; 0xFFFFFFFF for none.
    u32 FirstOffset(u32 dwId);
    // Free records over bytes at off (split where one would pass 0xFFFF).
    void MakeFree(u32 off, u32 bytes);
    void WriteRecord(u32 off, u32 dwId, u16 size, u16 type, const u8* payload);
    // Records in use to the front; answers the bytes they take.
    u32 Compact();
    ERR Reserve(u32 bytes);
    ERR Place(u32 dwId, u16 size, u16 type, const u8* payload);
    // Dropped without writing back or freeing anything (the cache would
    // not take it).
    void Forget();
    // False when there is no memory for the index.
    bool MakeIndex();
    // The id's slot in the index, or the empty slot where it would go.
    u32 Probe(u32 dwId) const;
    // A record at off has come to have the id, or has lost it (its id
    // already changed in the buffer, its size not yet).
    void IndexAdd(u32 dwId, u32 off);
    void IndexDrop(u32 dwId, u32 off);

    CValueBase* m_pVB;
    u32 m_hBlock;
    u32 m_dwBufSize = 0;  // bytes tiled by records
    u32 m_dwAlloc = 0;    // bytes allocated, at least the above
    u8* m_pBuf = nullptr;
    BOOL m_bForgotten = FALSE;
    // Open addressing: pairs of id (0: empty) and the offset of its first
    // record (0xFFFFFFFF once it has none), a power of two of them; valid
    // while m_bIndexed.
    u32* m_pIndex = nullptr;
    u32 m_dwIndexSlots = 0;
    u32 m_dwIndexUsed = 0;  // slots holding an id
    BOOL m_bIndexed = FALSE;
};
