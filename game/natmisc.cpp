// The remaining natives: drawing into sprites, pixels, texts, the user and
// the date, volume, paths, pictures, the pointer, recording, file names,
// the palette, stopping activity, stopwatch, simulated clicks, the build.
//
// Stand-ins (but for the user, the build label and the platform) until the family is
// built: each pops its signature's arguments, releases its strings and
// answers the default.
#include "game/natives.h"
#include "game/signin.h"

u8* N349_StrLeft(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 's'); }
u8* N350_StrRight(u8* sp, ScriptArg) { return NativeStandIn(sp, "si", 's'); }
u8* N402_DrawSprite(u8* sp, ScriptArg) { return NativeStandIn(sp, "ssiiiii", 'v'); }
u8* N403_GetPixel(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'i', -1); }
u8* N404_TextOut(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N405_SetTextHLChar(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
// The signed-in player's name; the null string before anyone signed in.
u8* N406_GetUserID(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Str(g_szUserID ? ScriptStrCreate(g_szUserID) : 0); }
u8* N407_GetDate(u8* sp, ScriptArg) { return NativeStandIn(sp, "aaa", 'v'); }
u8* N408_GetMasterVolume(u8* sp, ScriptArg) { return NativeStandIn(sp, "aa", 'v'); }
u8* N409_SetMasterVolume(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'v'); }
u8* N410_HPathFind(u8* sp, ScriptArg) { return NativeStandIn(sp, "iiii", 'i', -1); }
u8* N411_SaveBmp(u8* sp, ScriptArg) { return NativeStandIn(sp, "ss", 'v'); }
u8* N412_SetMousePos(u8* sp, ScriptArg) { return NativeStandIn(sp, "ii", 'v'); }
u8* N415_Record(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N416_MakeFN(u8* sp, ScriptArg) { return NativeStandIn(sp, "sss", 'e'); }
u8* N417_GetImage(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'e'); }
u8* N418_FixColor(u8* sp, ScriptArg) { return NativeStandIn(sp, "iiii", 'v'); }
u8* N419_DisableAll(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N420_GetMouseOver(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'e'); }
u8* N421_NOP(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N422_Snapshot(u8* sp, ScriptArg) { return NativeStandIn(sp, "s", 'v'); }
u8* N423_Mute(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N424_InitTime(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'v'); }
u8* N425_GetTime(u8* sp, ScriptArg) { return NativeStandIn(sp, "", 'i'); }
u8* N427_SimClick(u8* sp, ScriptArg) { return NativeStandIn(sp, "sii", 'v'); }
// The build label and the platform.
u8* N428_GetExeVer(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Str(ScriptStrCreate("QT GMC6")); }
u8* N429_Platform(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Str(ScriptStrCreate("PC")); }
