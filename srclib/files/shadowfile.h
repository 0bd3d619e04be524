// Shadow files: a base file seen with changes laid over it, without the base
// being touched until Commit.
//
// Every write goes to a second file, the store; a sorted table of extents
// says which ranges of the logical file live in the store and where. Reads
// take each range from the store where an extent covers it, from the base
// below the part of it still visible, and zeros elsewhere (gaps left by
// writing past the end, and what a truncation cut off the base). Commit
// copies the extents into the base in place, gives the base the logical
// length and empties the store. Nothing of the table is kept on disk: a
// shadow that is destroyed without a commit leaves the base as it was.
//
// With a block size above 1 every new extent is widened to whole blocks, the
// widening filled with the bytes the file shows there, so that the store
// holds few, aligned records. The widening never reaches over a neighbouring
// extent: after a truncation inside a block that keeps the bytes written
// before it.
#pragma once

#include "srclib/files/file.h"

// One record of the table: bytes dwOffset .. dwOffset + dwLength of the
// logical file stand in the store at dwStoreOffset. Records are sorted by
// offset, never overlap and are never empty.
struct TShadowExtent {
    u32 dwOffset;
    u32 dwLength;
    u32 dwStoreOffset;
};

class CShadowFile : public CFile {
    DECLARE_GAME_CLASS(CShadowFile)
public:
    // pStore always belongs to the shadow file; pBase does when bOwnBase is
    // set. A block size of 0 or 1 keeps extents exact. m_bOpen stays 0 when
    // a file is missing or the table cannot be allocated.
    CShadowFile(CFile* pStore, CFile* pBase, u32 dwBlockSize, BOOL bOwnBase);
    ~CShadowFile() override;

    // Ends at the size: a read that passes it delivers the bytes up to it
    // and answers EOF, as does a read starting at or beyond it.
    ERR Read(void* pBuf, u32 dwCount, u32* pRead) override;
    // Past the size the file grows; the gap reads as zeros. On an error the
    // count says what was written before the failing piece.
    ERR Write(const void* pBuf, u32 dwCount, u32* pWritten) override;
    // A negative result becomes 0, an unknown origin leaves the position;
    // always 0.
    ERR Seek(i32 lOffset, u16 wOrigin) override;
    u32 GetSize() override;
    u32 GetPos() override;
    // Flushes the store; the base is left alone.
    ERR Flush() override;
    ERR Truncate() override;

    // Exchanges the base for a file of the same length, only while nothing
    // is shadowed; BADPARAMS otherwise (the old base stays). A shadow whose
    // base was closed takes its base back (a file of the base's length)
    // whatever it shadows.
    virtual ERR SetBase(CFile* pNewBase, BOOL bOwnNewBase);
    // Closes the base (deleted when owned) while another file takes its
    // place on disk; until SetBase or TakeCopy gives one again, reading what
    // is not shadowed, and committing, fail with ERR_FILE.
    void CloseBase();
    // Takes a file that holds the whole file as it shows now (a copy written
    // from it) as the new base: nothing is shadowed any longer and the store
    // is emptied. BADPARAMS for a file of another length (nothing changes).
    ERR TakeCopy(CFile* pCopy, BOOL bOwnCopy);
    BOOL HasBase() const { return m_pMedia != nullptr; }
    // Writes the extents into the base, gives it the logical length, flushes
    // it and empties the store. A failed commit stops at the failing piece
    // and keeps what is not yet written back, so a later commit goes on.
    virtual ERR Commit();

    // True when the file shows anything its base does not hold: another
    // length, or an extent whose bytes differ from the base's under it
    // (records written back unchanged differ in nothing). A read that fails
    // counts as a difference.
    bool DiffersFromBase();

    u32 GetExtentCount() const { return m_dwCount; }
    const TShadowExtent& GetExtent(u32 i) const { return m_pExtents[i]; }
    CFile* GetStore() const { return m_pStore; }

private:
    // The first record that ends after dwPos: the one holding it, else the
    // first after it, else the count.
    u32 FindExtent(u32 dwPos) const;
    // Adds a record for dwLength bytes at dwOffset in front of record
    // *pIndex (widened to blocks); *pIndex becomes the record that holds
    // dwOffset and *pUndo what takes it back.
    struct TUndo {
        u32 dwIndex;
        BOOL bMerged;
        u32 dwLength;
        u32 dwStoreEnd;
    };
    ERR AddExtent(u32* pIndex, u32 dwOffset, u32 dwLength, TUndo* pUndo);
    void UndoExtent(const TUndo& undo);
    // The bytes the file shows at dwPos where no extent lies: the base's
    // below the visible part of it, zeros after.
    ERR ReadGap(u8* p, u32 dwPos, u32 dwCount);
    void DropEmptyExtents();
    // The base becomes pBase (null: none); an owned old one is deleted.
    void PutBase(CFile* pBase, BOOL bOwn);
    // Nothing shadowed, the store cut to nothing.
    void EmptyStore();

    CFile* m_pStore;
    TShadowExtent* m_pExtents = nullptr;
    u32 m_dwCount = 0;
    u32 m_dwRoom = 0;
    u32 m_dwBaseSize = 0;   // the base's length as last known
    // Base bytes from here on are no longer part of the file: a truncation
    // cut them. Never above the base size or the size.
    u32 m_dwBaseVisible = 0;
    u32 m_dwSize = 0;
    u32 m_dwPos = 0;
    u32 m_dwStoreEnd = 0;
    u32 m_dwBlockSize;
    u8* m_pBlock = nullptr;
    // Nothing reads these; they show how a shadow is used in a debugger.
    u32 m_dwWidened = 0;
    u32 m_dwReadCalls = 0;
    u32 m_dwWriteCalls = 0;
    u32 m_dwStoreAccesses = 0;
    u32 m_dwBaseAccesses = 0;
};
