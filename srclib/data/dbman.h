// Table sets: a hashed ini file whose sections define tables by name. The
// set creates, opens and imports the tables; each table it gives out lives
// until the set's user hands it back with ReleaseTable.
//
// Section keys: "Media" (data file), "Descr" (index file), "Writeable"
// (not 0: open for reading and writing), "Source" and "Delimiter" (the
// delimited text a missing table is made from), "RowTDT", "DefColTDT" and
// keys that begin with a digit (a column number, valued with its type).
#pragma once

#include "srclib/data/hashini.h"
#include "srclib/data/table.h"
#include "srclib/data/tabletext.h"

inline constexpr u32 DBOPEN_WRITE = 1;     // open for reading and writing
inline constexpr u32 DBOPEN_NOIMPORT = 2;  // never import from "Source"

class CDBMan : public CObject {
    DECLARE_CLASS(CDBMan, 0)
public:
    // An ini that cannot be read leaves the set without definitions.
    explicit CDBMan(const char* pszDefPath);
    // Takes an ini that the set owns from then on.
    explicit CDBMan(CHashIni* pDefIni);
    virtual ~CDBMan();
    CDBMan(const CDBMan&) = delete;
    CDBMan& operator=(const CDBMan&) = delete;

    // Both files anew from the definition. NOTFOUND for a missing key,
    // INVALIDFORMAT for a type text that does not read or a column beyond a
    // "FIXEDCOLS" row, BUFFERTOOSMALL for a 33rd column type, the open's
    // error as it is.
    virtual CTable* CreateTable(const char* pszName, ERR* pErr);
    // Creates the table and fills it from its "Source" file; ERR_UNKNOWN
    // when the filling fails.
    virtual CTable* ImportTable(const char* pszName, ERR* pErr);
    // DBOPEN_ flags. INVALIDFORMAT (and no table) when the index does not
    // read; a missing data or index file is imported from "Source" unless
    // DBOPEN_NOIMPORT is given, else FILENOTFOUND.
    virtual CTable* OpenTable(const char* pszName, u32 dwFlags, ERR* pErr);
    virtual void ReleaseTable(CTable* pTable);

    CHashIni* GetDefIni() const { return m_pDefIni; }

    // The user's hooks, each null until set.
    TTableCellProc m_pfnImport = nullptr;
    void (*m_pfnAfterOpen)(const char* pszName, CTable* pTable) = nullptr;
    CTable* (*m_pfnBeforeOpen)(const char* pszName) = nullptr;
    void (*m_pfnRelease)(CTable* pTable) = nullptr;
    void (*m_pfnBeforeCreate)(const char* pszName) = nullptr;

private:
    CHashIni* m_pDefIni;
};
