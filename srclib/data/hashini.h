// Hashed ini files: an ini text held in memory as a list of sections, each
// with a list of entries, indexed by hash tables so that a lookup by section
// and key costs a hash and a short chain walk. Comments survive, and so does
// the file order of sections and entries.
//
// Text form: lines end at CR or LF (runs of them separate lines, so empty
// lines vanish); the first ';' starts a comment; the part before it splits at
// its first '=' into key and value, both trimmed of blanks and tabs; a key
// "[name]" starts a section. Names compare without regard to the case of A-Z.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"

class CHashTable;

// The installer's error registry names no module number for ini files; this
// one is unused by every other module.
inline constexpr u32 HASHINI_SETUP_MODULE = 0x0510;
DECLARE_ERR(HASHINI, "HASHINI", HASHINI_SETUP_MODULE << 16)
DECLARE_ERR(BADFILE, "BADFILE", (HASHINI_SETUP_MODULE << 16) | 1)
DECLARE_ERR(NOTINLIST, "NOTINLIST", (HASHINI_SETUP_MODULE << 16) | 2)

inline constexpr u32 HASHINI_LINE_MAX = variant::kIniLineMax;  // longer lines are cut (see ReadLine)
// The first character of pText that is neither a blank nor a tab.
const char* SkipBlanks(const char* pText);
inline constexpr u32 HASHINI_READ_BUFFER = 4097;

struct THashIniEntry;

// One allocation from the node pool: the fields, then the name and the
// comment text, each zero-terminated.
struct THashIniSection {
    THashIniSection* pHashNext;  // chain of the section table
    THashIniSection* pNext;
    THashIniSection* pPrev;
    THashIniEntry* pFirst;
    THashIniEntry* pLast;
    const char* pName;
};

// One allocation from the node pool: the fields, then the key, the value and
// the comment text, each zero-terminated. A comment line has an empty key and
// is not in the entry table.
struct THashIniEntry {
    THashIniEntry* pHashNext;  // chain of the entry table
    THashIniEntry* pNext;
    THashIniEntry* pPrev;
    THashIniSection* pSection;
    const char* pKey;
};

// A {name, value} pair of a flag table; the table ends with a null name.
struct TIniFlag {
    const char* pName;
    u32 dwValue;
};

class CHashIni {
public:
    // pPool 0: the nodes come from the ini's own node pool (NewNodePool).
    CHashIni(u32 dwSectionBuckets, u32 dwEntryBuckets, CPtrPool* pPool = nullptr, BOOL bOwnPool = FALSE);
    virtual ~CHashIni();
    CHashIni(const CHashIni&) = delete;
    CHashIni& operator=(const CHashIni&) = delete;

    // The pool an ini makes for itself when the caller gives none: a new
    // CSizedPtrPool that the ini owns (0 when there is no memory).
    static CPtrPool* NewNodePool();

    // Opens pPath (read, others may read and write) and reads it; the open's
    // error when it cannot be opened, and the ini is left as it was.
    ERR Load(const char* pPath);
    // Replaces the content by the parsed file. BADPARAMS for a null file; a
    // read error (end of file is none) empties the ini and is returned.
    ERR Read(CFile* pFile);
    // Writes the text into a new file beside pPath and then puts it in the
    // place of the old one, so a failed save leaves the old file whole.
    // Answers the first error.
    ERR Save(const char* pPath);
    // Writes the text; BADPARAMS for a null file, else the first write error.
    ERR Write(CFile* pFile);
    void Clear();

    THashIniSection* FindSection(const char* pSection);
    THashIniEntry* FindEntry(const char* pSection, const char* pKey);
    const char* GetString(const char* pSection, const char* pKey);
    // Copies at most nSize - 1 characters, zero-fills the rest of the buffer
    // and always ends it with a 0. NOTFOUND; ERR_UNKNOWN for a null buffer or
    // size 0, BADPARAMS for a negative size.
    ERR GetStringCopy(const char* pSection, const char* pKey, char* pBuf, i32 nSize);
    // An optional sign, then "0x" and hexadecimal digits or decimal digits.
    // INVALIDFORMAT at the first other character, with the value read so far
    // stored.
    ERR GetInt(const char* pSection, const char* pKey, i32* pValue);

    // Adds an entry in front of pBefore (which must belong to that section)
    // or at the section's end, making the section at the end when missing.
    // Entries with the same key are left alone.
    ERR SetEntry(const char* pSection, const char* pKey, const char* pValue, const char* pComment,
                 THashIniEntry* pBefore);
    // Replaces the value of an existing entry in place, keeping its comment,
    // or appends the entry.
    ERR SetString(const char* pSection, const char* pKey, const char* pValue);
    ERR SetInt(const char* pSection, const char* pKey, i32 nValue);
    ERR DeleteEntry(const char* pSection, const char* pKey);
    ERR DeleteSection(const char* pSection);
    void RemoveEntry(THashIniEntry* pEntry);
    // Removes the section node; entries still in it go first.
    void RemoveSection(THashIniSection* pSection);

    // Enumeration; every one accepts null and then answers null.
    THashIniSection* GetFirstSection() { return m_pFirst; }
    THashIniSection* GetNextSection(THashIniSection* pSection);
    THashIniEntry* GetFirstEntryOf(const char* pSection);
    THashIniEntry* GetFirstEntry(THashIniSection* pSection);
    THashIniEntry* GetNextEntry(THashIniEntry* pEntry);
    const char* GetSectionName(THashIniSection* pSection);
    const char* GetEntryName(THashIniEntry* pEntry);
    const char* GetEntryValue(THashIniEntry* pEntry);
    // The text after the entry's ';', as written (empty when it has none).
    const char* GetEntryComment(THashIniEntry* pEntry);

    // Comma lists. Malformed lists and numbers that do not fit give
    // INVALIDFORMAT.
    // "r, g, b" as the colour record: bytes b, g, r, 0.
    ERR GetColor(const char* pSection, const char* pKey, u8 color[4]);
    ERR GetPoint(const char* pSection, const char* pKey, i16 point[2]);
    // left, top, right, bottom.
    ERR GetRect(const char* pSection, const char* pKey, u16 rect[4]);
    // "x, y, width, height" as left, top, right, bottom.
    ERR GetRectWH(const char* pSection, const char* pKey, u16 rect[4]);
    // Names looked up exactly in pTable and OR-ed; NOTINLIST for a name that
    // is not in it.
    ERR GetFlags(const char* pSection, const char* pKey, const TIniFlag* pTable, u32* pFlags);
    // "name, number, flag, flag...".
    ERR GetNameAndFlags(const char* pSection, const char* pKey, char* pName, i32 nNameSize, i32* pNumber,
                        const TIniFlag* pTable, u32* pFlags);
    // Item n (0 first); NOTFOUND when the list is shorter.
    ERR GetListNumber(const char* pSection, const char* pKey, u32 n, i32* pValue);
    ERR GetListText(const char* pSection, const char* pKey, u32 n, char* pBuf, i32 nSize);
    // A value that starts with a digit is the number; any other names a
    // section whose key "ID" holds it.
    ERR GetId(const char* pSection, const char* pKey, i32* pValue);

    static u32 HashName(const char* pText);

protected:
    // Reads the next line of the file being read into pLine (room for
    // HASHINI_LINE_MAX characters and a 0) and splits it in place. TRUE while
    // the file had data at the last refill; at the end all three outputs
    // point at an empty text.
    virtual BOOL ReadLine(char* pLine, char** ppKey, char** ppValue, char** ppComment);

private:
    int GetByte();
    THashIniSection* NewSection(const char* pName, const char* pComment);
    THashIniEntry* NewEntry(THashIniSection* pSection, const char* pKey, const char* pValue,
                            const char* pComment, THashIniEntry* pBefore);
    void UnhashEntry(THashIniEntry* pEntry);

    CHashTable* m_pSections;
    CHashTable* m_pEntries;
    THashIniSection* m_pFirst = nullptr;
    THashIniSection* m_pLast = nullptr;
    CPtrPool* m_pPool;
    BOOL m_bOwnPool;

    // The line reader, alive during Read only.
    u8* m_pReadBuf = nullptr;
    u32 m_dwReadLen = 0;
    u32 m_dwReadPos = 0;
    CFile* m_pReadFile = nullptr;
    BOOL m_bReadEnd = FALSE;
    ERR m_errRead = ERR_NOERR;
};
