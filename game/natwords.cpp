// Natives of the word games.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

u8* N399_TSChooseWords(u8* sp, ScriptArg) { return NativeStandIn(sp, "sssi", 's'); }
u8* N400_ParChooseWords(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssii", 's'); }
u8* N401_ThChooseWords(u8* sp, ScriptArg) { return NativeStandIn(sp, "sssssbb", 's'); }
