// The scripts' named data: ini tables (hashed ini files loaded whole, named
// by their path) and table sets (a table manager over a definition ini,
// named by its path, with the tables it has opened, named by their table
// name). Two registries, newest first, looked up by exact name.
//
// Everything here is named by script texts; a null name finds nothing and
// defines nothing. The files themselves are read through the file layer,
// whose ini reader and tables check what comes from outside.
#pragma once

#include <memory>
#include <string>

#include "srclib/data/dbman.h"

struct TIniTable {
    TIniTable* m_pNext = nullptr;
    std::unique_ptr<CHashIni> m_pIni;
    std::string m_pszName;
};

struct TTableRef {
    CTable* m_pTable = nullptr;  // handed back through the set's CDBMan
    std::string m_pszName;
    TTableRef* m_pNext = nullptr;
};

struct TTableSet {
    std::unique_ptr<CDBMan> m_pDBMan;
    TTableRef* m_pTables = nullptr;
    std::string m_pszName;
    TTableSet* m_pNext = nullptr;
};

extern TIniTable* g_pIniTables;
extern TTableSet* g_pTableSets;

// Lookups. ppPrev (may be null) gets the record before the one found, null
// when it is the first.
TIniTable* FindIniTable(const char* pszName, TIniTable** ppPrev);
TTableSet* FindTableSet(const char* pszName, TTableSet** ppPrev);
TTableRef* FindTable(const char* pszSet, const char* pszTable, TTableSet** ppSet, TTableRef** ppPrev);
// The open table, or null when a name is null or the table is not open.
CTable* FindOpenTable(const char* pszSet, const char* pszTable);

// Loads the ini file at pszPath as the table of that name (100 section and
// 1,000 entry buckets on a pool of its own). FALSE when the path is null, a
// table of that name is loaded already, or the file does not load; nothing
// is left behind then.
BOOL LoadIniTable(const char* pszPath);
void FreeIniTable(const char* pszName);
// The value of the first entry of the section whose key equals pszKey
// exactly (the ini itself finds names without regard to case, scripts ask
// for the key as written); null when any text is null or nothing matches.
const char* GetIniTableValue(const char* pszName, const char* pszSection, const char* pszKey);

// A set that exists already is ERR_NOERR and stays as it is. Whether the
// definition file loaded is not looked at: its tables then fail to open.
ERR DefineTableSet(const char* pszName);
// Hands back every table of the set, then the set itself.
void FreeTableSet(const char* pszName);
// DBOPEN_ flags. NOTFOUND without the set, BADPARAMS for a table open
// already in it, else the table manager's error.
ERR OpenTableRef(const char* pszSet, const char* pszTable, u32 dwFlags);
void CloseTableRef(const char* pszSet, const char* pszTable);

// The open flags a script names: the whole text "WRITEABLE" or "NOIMPORT",
// anything else none.
u32 TableOpenFlags(const char* pszFlags);

// Everything both registries hold, at shut-down while the file layer is up.
void FreeTableRegistries();

// A cell's text as a script gets it: text cells whole, integer cells as
// decimal text, cut to at most nMax characters. Stops at a 0 byte in the
// cell, as the texts of scripts end there.
std::string TableCellText(CTable* pTable, u32 dwRow, u32 dwColumn, u32 nMax);
// Keeps, in order, the ASCII letters and digits of pszText and the
// characters that occur in pszFilter (null: none).
std::string FilterText(const char* pszText, const char* pszFilter);
