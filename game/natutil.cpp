// Natives of timers, the game and small utilities: timer times, the game
// clock, saving and quitting, global variables, numbers and texts, bits
// and their operators, rectangles.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

// Each function here hands the script stack pointer, a signature string and a result letter to
// NativeStandIn, and returns the pointer it gets back. The signature has one letter per argument
// in script order, and the last letter gives the kind of the answer, so these constants are a
// native's contract with its script callers. Nothing is stored here and the ScriptArg goes unused,
// so no function depends on another or on call order.
u8* N247_SetInOutTime(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N248_SetTime(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N249_SetIntTime(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N250_Time(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i'); }
u8* N251_SaveGame(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N252_QuitGame(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N253_GGetStr(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N254_GGetInt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
// N291 below has the same script name but takes a second integer. The number in front is what lets
// both exist, since their C++ parameters are identical.
u8* N267_IToA(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 's'); }
u8* N268_AToI(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'i'); }
u8* N271_FileExist(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
u8* N275_TestBit(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'b'); }
u8* N276_And(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'i'); }
u8* N277_Or(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'i'); }
u8* N278_Xor(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'i'); }
u8* N279_Not(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'i'); }
u8* N280_SHL(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'i'); }
u8* N281_SHR(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'i'); }
u8* N282_GetWord(u8* sp, ScriptArg) { return NativeStandIn(sp, "sis", 's'); }
u8* N283_GetNumWords(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'i'); }
// With r as the result letter too, the answer is of the same kind as the first argument.
u8* N284_MoveRect(u8* sp, ScriptArg) { return NativeStandIn(sp, "rii", 'r'); }
u8* N285_OffsetRect(u8* sp, ScriptArg) { return NativeStandIn(sp, "rii", 'r'); }
u8* N286_StrLen(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'i'); }
u8* N287_StrGetChr(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 's'); }
u8* N288_Int(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'i'); }
u8* N289_Chr(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 's'); }
u8* N290_StrCat(u8* sp, ScriptArg) { return NativeStandIn(sp, "ai", 'v'); }
u8* N291_IToA(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 's'); }
u8* N292_ToolMode(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i'); }
