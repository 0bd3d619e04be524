// Natives of ini tables, databases and tables: thin wrappers over the
// registries of game/tableset.h. A row must lie between 0 and the row count
// (writing at the count appends a row): a script's -1, which the table would
// take as a row past four billion, is reported and answers the default.
// Columns go to the table as they come; it answers nothing for cells it does
// not have.
#include <string>

#include "game/natives/natives.h"
#include "game/tableset.h"

namespace {

// The open table the first two str arguments name; null when either is
// null or the table is not open in the set.
CTable* TableOf(const NativeStr& set, const NativeStr& table) { return FindOpenTable(set.Text(), table.Text()); }

u32 Cell(i32 n) { return static_cast<u32>(n); }

// The open table, when the row is one the script may name in it; a row
// outside is reported as a script error.
CTable* TableRow(const NativeStr& set, const NativeStr& table, i32 row)
{
    CTable* t = TableOf(set, table);
    if (t && (row < 0 || Cell(row) > t->GetRowCount())) {
        ReportScriptError("Tbl %s, rows %u, row %d", table.Text(), static_cast<unsigned>(t->GetRowCount()),
                          static_cast<int>(row));
        return nullptr;
    }
    return t;
}

// A new string of the text, or the null string when it cannot be made.
u8* StrResult(const NativeArgs& a, const std::string& text) { return a.Str(ScriptStrCreate(text.c_str())); }

}  // namespace

// bool GetIni(str ini, str section, str key, str* out)
u8* N335_GetIni(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr ini = a.Str(), section = a.Str(), key = a.Str();
    const SRef out = a.Addr();
    const char* value = GetIniTableValue(ini.Text(), section.Text(), key.Text());
    return a.Bool(value && NativeSetStr(out, value));
}

// bool IniDef(str path)
u8* N336_IniDef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr path = a.Str();
    return a.Bool(LoadIniTable(path.Text()));
}

// void IniUndef(str path)
u8* N337_IniUndef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr path = a.Str();
    FreeIniTable(path.Text());
    return a.Void();
}

// bool DBDef(str set)
u8* N387_DBDef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr set = a.Str();
    return a.Bool(set.Text() && DefineTableSet(set.Text()) == ERR_NOERR);
}

// void DBUndef(str set)
u8* N388_DBUndef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr set = a.Str();
    FreeTableSet(set.Text());
    return a.Void();
}

// bool TblDef(str set, str table, str flags)
u8* N389_TblDef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr set = a.Str(), table = a.Str(), flags = a.Str();
    return a.Bool(OpenTableRef(set.Text(), table.Text(), TableOpenFlags(flags.Text())) == ERR_NOERR);
}

// void TblUndef(str set, str table)
u8* N390_TblUndef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr set = a.Str(), table = a.Str();
    CloseTableRef(set.Text(), table.Text());
    return a.Void();
}

// str TblGetFilterText(str set, str table, int row, int col, str filter)
u8* N391_TblGetFilterText(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 20);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int(), col = a.Int();
    NativeStr filter = a.Str();
    CTable* t = TableRow(set, table, row);
    if (!t)
        return a.Str(0);
    const std::string text = TableCellText(t, Cell(row), Cell(col), SCRIPTSTR_MAXLEN);
    return StrResult(a, FilterText(text.c_str(), filter.Text()));
}

// str TblGetText(str set, str table, int row, int col)
u8* N392_TblGetText(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int(), col = a.Int();
    CTable* t = TableRow(set, table, row);
    return t ? StrResult(a, TableCellText(t, Cell(row), Cell(col), SCRIPTSTR_MAXLEN)) : a.Str(0);
}

// int TblGetNum(str set, str table, int row, int col)
u8* N393_TblGetNum(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int(), col = a.Int();
    CTable* t = TableRow(set, table, row);
    return a.Int(t ? t->GetNumber(Cell(row), Cell(col)) : 0);
}

// bool TblSetText(str set, str table, int row, int col, str text)
u8* N394_TblSetText(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 20);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int(), col = a.Int();
    NativeStr text = a.Str();
    CTable* t = TableRow(set, table, row);
    return a.Bool(t && t->SetText(Cell(row), Cell(col), ScriptStrText(text.Ref()), 0xFFFFFFFF) != 0);
}

// bool TblSetNum(str set, str table, int row, int col, int value)
u8* N395_TblSetNum(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 20);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int(), col = a.Int(), value = a.Int();
    CTable* t = TableRow(set, table, row);
    return a.Bool(t && t->SetNumber(Cell(row), Cell(col), value));
}

// void TblDelRow(str set, str table, int row)
u8* N396_TblDelRow(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int();
    if (CTable* t = TableRow(set, table, row))
        t->DeleteRow(Cell(row));
    return a.Void();
}

// int TblGetNumRows(str set, str table)
u8* N397_TblGetNumRows(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr set = a.Str(), table = a.Str();
    CTable* t = TableOf(set, table);
    return a.Int(t ? static_cast<i32>(t->GetRowCount()) : 0);
}

// int TblGetNumCols(str set, str table, int row)
u8* N398_TblGetNumCols(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr set = a.Str(), table = a.Str();
    const i32 row = a.Int();
    CTable* t = TableRow(set, table, row);
    return a.Int(t ? static_cast<i32>(t->GetCellCount(Cell(row))) : 0);
}
