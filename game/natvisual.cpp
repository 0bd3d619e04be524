// Natives of visual objects: image, z value, visibility, animation frame,
// attaching to the pointer and a sound object's file.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

u8* N300_SetObjImage(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N301_SetImage(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N302_GetID(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 's'); }
u8* N303_SetZ(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
u8* N304_SetObjZ(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N305_GetZ(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i', 100); }
u8* N306_GetZ(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'i', 100); }
u8* N307_SetVisible(u8* sp, ScriptArg) { return NativeStandIn(sp, "b", 'v'); }
u8* N308_SetObjVisible(u8* sp, ScriptArg) { return NativeStandIn(sp, "sb", 'v'); }
u8* N309_IsVisible(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'b'); }
u8* N310_IsObjVisible(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
u8* N313_SetFrame(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
u8* N314_SetObjFrame(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N315_AttachToCursor(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'b'); }
u8* N316_IsAttached(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'b'); }
u8* N317_IsAttached(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'b'); }
u8* N318_DetachFromCursor(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N319_SetSnd(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
