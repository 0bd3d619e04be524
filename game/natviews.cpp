// Natives of views and objects: view changes, the cursor, the examine text,
// objects' state values and data, moving and placing visual objects,
// running handlers by name, switching objects on and off, making objects.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

// Every native here passes its stack pointer to NativeStandIn with a signature and a result
// letter, and returns the resulting pointer unchanged. Many names occur twice, usually because the
// second form takes one more string in front; the number in the C++ name keeps the two apart. The
// forms differ only in their signature, so a letter too many or too few would leave the stack
// pointer wrong for the script that called.
u8* N200_GoToView(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N201_StartConversation(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N202_SetCursor(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N203_UpdateAll(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N204_DissolveToView(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N205_DissolveToImage(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N206_SetExamineText(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N207_GetInt(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N208_GetSubHandle(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N209_GetStr(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N213_UpdateObject(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N214_Update(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N226_GetState(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i'); }
u8* N227_GetState(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'i'); }
u8* N228_SetState(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
u8* N229_SetState(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
// Unlike N206, the second argument is a string, not an integer. It must stay an s, because only
// strings are released after popping.
u8* N243_SetExamineText(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
// A bool is narrower than an integer: the word natives pass NativeArgs 16 for four strings or
// integers and 22 for five strings and two bools. So sb covers 4 + 1 = 5 bytes, where si would
// cover 8.
u8* N244_Activate(u8* sp, ScriptArg) { return NativeStandIn(sp, "sb", 'v'); }
u8* N245_IsActive(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
// Takes one string more than N207, as N256 does against N209.
u8* N255_GetInt(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssa", 'b'); }
u8* N256_GetStr(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssa", 'b'); }
u8* N257_GetPos(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'b'); }
u8* N258_GetPos(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N259_Move(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'b'); }
u8* N260_Move(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'b'); }
u8* N261_GetRect(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N262_GetRect(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssa", 'b'); }
u8* N263_GetPoint(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N264_GetPoint(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssa", 'b'); }
u8* N265_ShowMouse(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N266_HideMouse(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N269_Exec(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N270_Exec(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N272_SetPos(u8* sp, ScriptArg) { return NativeStandIn(sp, "r", 'b'); }
u8* N273_SetPos(u8* sp, ScriptArg) { return NativeStandIn(sp, "sr", 'b'); }
u8* N274_CreateObject(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
