/*
 * Turns a named ini section into a live table by one of three routes: opening its two files as
 * they are, making both anew, or making them and filling them from delimited text. OpenTable
 * passes to ImportTable when a file is not found, and ImportTable goes through CreateTable, so one
 * call can take all three. Fail stores an error, where the caller asked for one, and gives the
 * null to return with it. The hooks can supply a table, watch one being made or opened, or take
 * over its release.
 */
#include "srclib/data/dbman.h"

#include <new>

#include "srclib/core/primitives.h"
#include "srclib/core/ptrpool.h"
#include "srclib/core/random.h"

IMPLEMENT_CLASS(CDBMan, CObject)

namespace {

// Empties files that already exist, so CreateTable opens with it only after the whole definition
// has been read and accepted.
constexpr u16 kOpenCreate = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;

CTable* Fail(ERR* pErr, ERR err)
{
    if (pErr)
        *pErr = err;
    return nullptr;
}

}  // namespace

CDBMan::CDBMan(const char* pszDefPath) : m_pDefIni(nullptr)
{
    // Without memory for the pool or the ini, m_pDefIni stays null, and the three table calls
    // report NOTFOUND unless m_pfnBeforeOpen supplies a table.
    CPtrPool* pool = new (std::nothrow) CSizedPtrPool;
    if (!pool)
        return;
    m_pDefIni = new (std::nothrow) CHashIni(10, 100, pool, TRUE);
    if (!m_pDefIni) {
        delete pool;
        return;
    }
    m_pDefIni->Load(pszDefPath);
}

CDBMan::CDBMan(CHashIni* pDefIni) : m_pDefIni(pDefIni) {}

CDBMan::~CDBMan() { delete m_pDefIni; }

CTable* CDBMan::CreateTable(const char* pszName, ERR* pErr)
{
    if (m_pfnBeforeCreate)
        m_pfnBeforeCreate(pszName);
    if (!m_pDefIni)
        return Fail(pErr, NOTFOUND);
    const char* media = m_pDefIni->GetString(pszName, "Media");
    const char* descr = m_pDefIni->GetString(pszName, "Descr");
    const char* rowText = m_pDefIni->GetString(pszName, "RowTDT");
    if (!media || !descr || !rowText)
        return Fail(pErr, NOTFOUND);
    const TDT rowType = TableTypeOf(rowText, TRUE);
    if (!rowType)
        return Fail(pErr, INVALIDFORMAT);
    const char* defText = m_pDefIni->GetString(pszName, "DefColTDT");
    if (!defText)
        return Fail(pErr, NOTFOUND);
    const TDT defType = TableTypeOf(defText, FALSE);
    if (!defType)
        return Fail(pErr, INVALIDFORMAT);

    TColumnDescr descr32[TABLE_MAX_COLTYPES];
    u32 count = 0;
    for (THashIniEntry* e = m_pDefIni->GetFirstEntryOf(pszName); e; e = m_pDefIni->GetNextEntry(e)) {
        const char* key = m_pDefIni->GetEntryName(e);
        if (!key || !(g_pLang->abClass[static_cast<u8>(key[0])] & LANG_DIGIT))
            continue;
        const u32 col = static_cast<u32>(TextToNum(key));
        // A fixed row of 4 columns takes the column keys 0 to 3; for other row kinds no upper
        // limit is checked here.
        if (TdtKind(rowType) == TDT_FIXEDCOLS && col >= TdtSize(rowType))
            return Fail(pErr, INVALIDFORMAT);
        const TDT t = TableTypeOf(m_pDefIni->GetEntryValue(e), FALSE);
        if (!t)
            return Fail(pErr, INVALIDFORMAT);
        if (count == TABLE_MAX_COLTYPES)
            return Fail(pErr, BUFFERTOOSMALL);
        descr32[count++] = {col, t};
    }

    ERR err = ERR_NOERR;
    CFile* data = g_pfnFileOpen(media, kOpenCreate, &err);
    if (!data)
        return Fail(pErr, err ? err : ERR_FILE);
    CFile* index = g_pfnFileOpen(descr, kOpenCreate, &err);
    if (!index) {
        delete data;
        return Fail(pErr, err ? err : ERR_FILE);
    }
    CTable* table = CTable::Create(data, index, rowType, defType, TRUE, count, descr32);
    if (!table)
        return Fail(pErr, ERR_NOERR);
    if (pErr)
        *pErr = ERR_NOERR;
    if (m_pfnAfterOpen)
        m_pfnAfterOpen(pszName, table);
    return table;
}

CTable* CDBMan::ImportTable(const char* pszName, ERR* pErr)
{
    const char* source = m_pDefIni ? m_pDefIni->GetString(pszName, "Source") : nullptr;
    if (!source)
        return Fail(pErr, NOTFOUND);
    const char* delimText = m_pDefIni->GetString(pszName, "Delimiter");
    // Only the first character of the value counts; a missing or empty one means tab.
    const u8 delim = delimText && delimText[0] ? static_cast<u8>(delimText[0]) : '\t';
    ERR err = ERR_NOERR;
    // Opened before CreateTable empties the table's files, so a source that cannot be opened
    // leaves them as they were.
    CFile* src = g_pfnFileOpen(source, FM_READ, &err);
    if (!src)
        return Fail(pErr, err ? err : ERR_FILE);
    // CreateTable runs m_pfnAfterOpen itself, so that hook sees the table before any source rows
    // are in it.
    CTable* table = CreateTable(pszName, &err);
    if (!table) {
        delete src;
        return Fail(pErr, err);
    }
    const BOOL ok = TableImportFile(src, table, delim, FALSE, m_pfnImport);
    delete src;
    if (!ok) {
        delete table;
        return Fail(pErr, ERR_UNKNOWN);
    }
    if (pErr)
        *pErr = ERR_NOERR;
    return table;
}

CTable* CDBMan::OpenTable(const char* pszName, u32 dwFlags, ERR* pErr)
{
    // A table from this hook is returned as it is: the ini and dwFlags are not looked at, and
    // m_pfnAfterOpen does not run.
    if (m_pfnBeforeOpen)
        if (CTable* t = m_pfnBeforeOpen(pszName)) {
            if (pErr)
                *pErr = ERR_NOERR;
            return t;
        }
    const char* media = m_pDefIni ? m_pDefIni->GetString(pszName, "Media") : nullptr;
    const char* descr = m_pDefIni ? m_pDefIni->GetString(pszName, "Descr") : nullptr;
    if (!media || !descr)
        return Fail(pErr, NOTFOUND);
    // The key can only add write access; a 0 does not take DBOPEN_WRITE away from a caller who
    // passed it.
    i32 writeable = 0;
    if (m_pDefIni->GetInt(pszName, "Writeable", &writeable) != NOTFOUND && writeable)
        dwFlags |= DBOPEN_WRITE;
    const u16 mode = (dwFlags & DBOPEN_WRITE) ? FM_READ | FM_WRITE : FM_READ;

    // A table whose files are missing is made from its source text, unless
    // the caller asked never to import.
    auto missing = [&](ERR err) -> CTable* {
        // The import makes both files anew, so a missing index alone also gets the data file
        // emptied and refilled.
        if (err == FILENOTFOUND && !(dwFlags & DBOPEN_NOIMPORT) && m_pDefIni->GetString(pszName, "Source"))
            return ImportTable(pszName, pErr);
        return Fail(pErr, err ? err : ERR_FILE);
    };
    ERR err = ERR_NOERR;
    CFile* data = g_pfnFileOpen(media, mode, &err);
    if (!data)
        return missing(err);
    CFile* index = g_pfnFileOpen(descr, mode, &err);
    if (!index) {
        // Let go before missing() runs, since an import opens the same data file again.
        delete data;
        return missing(err);
    }
    CTable* table = new (std::nothrow) CTable(data, index);
    if (!table) {
        delete data;
        delete index;
    } else if (!table->IsIndexRead()) {
        // Handing out a table whose index did not read would let its first
        // change write garbage back.
        delete table;
        // The hook also hears of a table that was refused, so it has to accept null.
        if (m_pfnAfterOpen)
            m_pfnAfterOpen(pszName, nullptr);
        return Fail(pErr, INVALIDFORMAT);
    }
    if (pErr)
        *pErr = ERR_NOERR;
    if (m_pfnAfterOpen)
        m_pfnAfterOpen(pszName, table);
    return table;
}

void CDBMan::ReleaseTable(CTable* pTable)
{
    if (!pTable)
        return;
    // The hook replaces the delete, so disposing of the table is then its job.
    if (m_pfnRelease)
        m_pfnRelease(pTable);
    else
        delete pTable;
}
