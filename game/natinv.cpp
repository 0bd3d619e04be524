// Natives of the inventory and of sound: items added, removed, examined
// and used, the inventory window, Wait, and sounds on the mixer's channels.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

u8* N210_InvShow(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N211_InvHide(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N212_Wait(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
u8* N218_InvAdd(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'v'); }
u8* N219_InvRemove(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'v'); }
u8* N220_IsItemInInv(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'b'); }
u8* N221_InvTimesExamined(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'i', -1); }
u8* N222_InvExamine(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'v'); }
u8* N223_InvAddVisual(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'v'); }
u8* N224_IsInvItemUsed(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'b'); }
u8* N225_InvUse(u8* sp, ScriptArg) { return NativeStandIn(sp, "a", 'v'); }
u8* N234_InvItem(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'a'); }
u8* N235_GetInvItem(u8* sp, ScriptArg) { return NativeStandIn(sp, "sa", 'b'); }
u8* N237_PlaySoundCh(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N238_PlaySoundCh(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N239_PlaySoundVol(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'i', 65535); }
u8* N240_IsPlaying(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'b'); }
u8* N241_SetVolume(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'v'); }
u8* N242_SetFixedChannels(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
u8* N246_SetVolume(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
