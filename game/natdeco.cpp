// Natives of decorations, the mouse restriction, paint objects, the modal
// level, animations, sprite columns and colours.
//
// Stand-ins until the family is built: each pops its signature's
// arguments, releases its strings and answers the default.
#include "game/natives.h"

u8* N340_ClearDecoration(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N341_AddDecoration(u8* sp, ScriptArg) { return NativeStandIn(sp, "siis", 'v'); }
// Three more ints than the form above, 28 bytes against 16, so the two cannot share a signature.
u8* N342_AddDecoration(u8* sp, ScriptArg) { return NativeStandIn(sp, "siisiii", 'v'); }
u8* N343_GetDecoration(u8* sp, ScriptArg) { return NativeStandIn(sp, "siia", 'b'); }
u8* N344_SaveDecoration(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'b'); }
u8* N345_LoadDecoration(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssa", 'b'); }
u8* N346_SetMRHLine(u8* sp, ScriptArg) { return NativeStandIn(sp, "iii", 'v'); }
u8* N347_SetMRMask(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
// An empty signature: there are no arguments to pop.
u8* N348_MRRemove(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N351_PaintReset(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
// The strings name the paint object and a sprite, and the int is a key; PaintSetMap below has no
// key and so pops 8 bytes, not 12.
u8* N352_PaintSetStamp(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'v'); }
u8* N353_PaintSetBrush(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'v'); }
u8* N354_PaintSetFillPattern(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssi", 'v'); }
u8* N355_PaintSetRubber(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N356_PaintSetMap(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N357_PaintSetColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N358_PaintSelectBrush(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N359_PaintSelectStamp(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N360_PaintSelectFill(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N361_PaintSelectRubber(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N362_PaintFill(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N363_SetModal(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
// From here many natives come in pairs: the form with a leading s names its object, the one
// without acts on the current object. The named form therefore pops 4 bytes more, here 8 against
// 4.
u8* N364_ChangeModal(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N365_ChangeModal(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
// The result is an int although nothing is popped.
u8* N366_GetModal(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i'); }
u8* N367_PlayAnimation(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N368_PlayAnimation(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
u8* N369_AnimRescale(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N370_AnimRescale(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'v'); }
u8* N371_SetColumn(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 'v'); }
u8* N372_SetColumn(u8* sp, ScriptArg) { return NativeStandIn(sp, "i", 'v'); }
// The order of the pair turns round here: the current object's form comes first and the named one
// second, unlike PlayAnimation, AnimRescale and SetColumn above. Swapping the signatures would
// shift the stack by 4 bytes.
u8* N373_ReplaceColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'v'); }
u8* N374_ReplaceColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
// Two ints and a rectangle of 8 bytes make 16; the named form below makes 20.
u8* N375_RReplaceColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "iir", 'v'); }
u8* N376_RReplaceColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "siir", 'v'); }
// This one and the next exist only in the named form, so the leading s is always there.
u8* N377_BReplaceColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N378_PReplaceColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
u8* N379_PaintSave(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N380_PaintSaveImage(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N381_PaintLoadImage(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N382_PaintClear(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
// Named form first again, popping 4 bytes where the next pops none; both answer an int.
u8* N383_GetColumn(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'i'); }
u8* N384_GetColumn(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i'); }
