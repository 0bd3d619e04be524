// Natives of printing.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

u8* N385_PrintBook(u8* sp, ScriptArg) { return NativeStandIn(sp, "sssi", 'b'); }
u8* N386_RedrawView(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N413_HavePrinter(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'b'); }
u8* N414_Print(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N426_Print2(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssii", 'b'); }
