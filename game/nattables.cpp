// Natives of ini tables, databases and tables.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

u8* N335_GetIni(u8* sp, ScriptArg) { return NativeStandIn(sp, "sssa", 'b'); }
u8* N336_IniDef(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
u8* N337_IniUndef(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N387_DBDef(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
u8* N388_DBUndef(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N389_TblDef(u8* sp, ScriptArg) { return NativeStandIn(sp, "sss", 'b'); }
u8* N390_TblUndef(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N391_TblGetFilterText(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssiis", 's'); }
u8* N392_TblGetText(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssii", 's'); }
u8* N393_TblGetNum(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssii", 'i'); }
u8* N394_TblSetText(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssiis", 'b'); }
u8* N395_TblSetNum(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssiii", 'b'); }
u8* N396_TblDelRow(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'v'); }
u8* N397_TblGetNumRows(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'i'); }
u8* N398_TblGetNumCols(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'i'); }
