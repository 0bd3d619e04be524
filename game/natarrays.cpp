// Natives of script arrays.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

// The first string gives the arguments in order: s a string, i an int, a a variable's address, p a
// point, r a rectangle. The letter after it is the result, b a bool and v none. The signature must
// match what the script pushed, or the stack pointer comes back wrong.
u8* N321_ArrDef(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'b'); }
u8* N322_ArrGetSize(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N323_ArrGetInt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sia", 'b'); }
u8* N324_ArrGetStr(u8* sp, ScriptArg) { return NativeStandIn(sp, "sia", 'b'); }
u8* N325_ArrSetInt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'b'); }
u8* N326_ArrSetStr(u8* sp, ScriptArg) { return NativeStandIn(sp, "sis", 'b'); }
u8* N327_ArrUndef(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N328_ArrScramble(u8* sp, ScriptArg) { return NativeStandIn(sp, "siii", 'b'); }
u8* N329_ArrScramble2(u8* sp, ScriptArg) { return NativeStandIn(sp, "siii", 'b'); }
u8* N330_ArrLoad(u8* sp, ScriptArg) { return NativeStandIn(sp, "sss", 'b'); }
u8* N331_ArrGetPt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sia", 'b'); }
u8* N332_ArrSetPt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sip", 'b'); }
u8* N333_ArrFindInt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sia", 'b'); }
u8* N334_ArrFindStr(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssa", 'b'); }
u8* N338_ArrGetRect(u8* sp, ScriptArg) { return NativeStandIn(sp, "sia", 'b'); }
// A rectangle takes 8 bytes and the others here 4, so sir is 16 bytes, while sip above is 12.
u8* N339_ArrSetRect(u8* sp, ScriptArg) { return NativeStandIn(sp, "sir", 'b'); }
