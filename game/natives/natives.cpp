// The pieces every family of natives shares: out-arguments, objects by
// name, the current object and view, the item hook of the call interface,
// and the stand-in of a native not built yet.
#include "game/natives/natives.h"

#include <algorithm>
#include <cstring>

#include "game/crash.h"
#include "game/planeview.h"
#include "game/world.h"

BOOL NativeSetInt(SRef ref, i32 value)
{
    u8* p = NativeAt(ref, 4);
    if (!p)
        return FALSE;
    WriteI32LE(p, value);
    return TRUE;
}

BOOL NativeSetPoint(SRef ref, const TPoint& pt)
{
    u8* p = NativeAt(ref, 4);
    if (!p)
        return FALSE;
    WriteU16LE(p, static_cast<u16>(pt.x));
    WriteU16LE(p + 2, static_cast<u16>(pt.y));
    return TRUE;
}

BOOL NativeSetRect(SRef ref, const TRect& rc)
{
    u8* p = NativeAt(ref, 8);
    if (!p)
        return FALSE;
    WriteU16LE(p, static_cast<u16>(rc.left));
    WriteU16LE(p + 2, static_cast<u16>(rc.top));
    WriteU16LE(p + 4, static_cast<u16>(rc.right));
    WriteU16LE(p + 6, static_cast<u16>(rc.bottom));
    return TRUE;
}

BOOL NativeSetStr(SRef ref, const char* pszText)
{
    u8* var = NativeAt(ref, 4);
    if (!var)
        return FALSE;
    const u32 len = static_cast<u32>(std::strlen(pszText));
    if (len + 6 > 0xFFFF)
        return FALSE;
    const SRef old = ReadU32LE(var);
    // The text may lie in the variable's own string, which a resize that
    // copies would free before the text is read: held across it then.
    const char* oldText = ScriptStrText(old);
    const bool own = ScriptStrSize(old) && pszText >= oldText && pszText < oldText + ScriptStrSize(old);
    if (own)
        ScriptStrAddRef(old);
    const SRef s = ScriptStrResize(old, static_cast<u16>(len + 6));
    // The resize took the old reference in every case: the variable holds
    // what it gave back, also when that is nothing.
    WriteU32LE(var, s);
    u8* block = NativeAt(s, len + 5);
    if (block)
        std::memmove(block + SCRIPTSTR_HEAD, pszText, len + 1);
    if (own)
        ScriptStrRelease(old);
    return block != nullptr;
}

CVObject* FindWorldObject(const char* pszName, CVObject* pAfter)
{
    if (!g_pWorld || !pszName)
        return nullptr;
    for (CVObject* o = pAfter ? pAfter->GetNext() : g_pWorld->GetFirstObject(); o; o = o->GetNext())
        if (std::strcmp(o->GetName(), pszName) == 0)
            return o;
    return nullptr;
}

bool IsLive(const CVObject* pObject) { return g_pWorld && g_pWorld->HasObject(pObject); }

i32 g_bActivityDisabled = 0;

NativeProbe* g_pNativeProbe = nullptr;

NativeProbe* NativeProbe::Frame(u32 dwArgBytes)
{
    if (dwFrames++)
        return nullptr;
    dwDeclared = dwArgBytes;
    return this;
}

void NativeProbe::Read(char cKind, u32 dwOffset)
{
    if (dwReads < kMaxReads) {
        acKinds[dwReads] = cKind;
        adwOffsets[dwReads] = dwOffset;
    }
    ++dwReads;
}

CVObject* CurrentObject() { return g_pCurObject; }

CVPlaneViewWindow* CurrentPlaneView()
{
    return g_pWorld ? KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()) : nullptr;
}

int PushItemArgument(u16 wType, u8** psp, u8**, const ScriptCallArg* pArg)
{
    if (wType != STYPE_ITEM)
        return 0;
    if (psp)
        ScriptPushAddr(psp, pArg->word);
    return 1;
}

u8* NativeStandIn(u8* sp, const char* pszArgs, char cResult, i32 nDefault)
{
    u32 bytes = 0;
    for (const char* c = pszArgs; *c; ++c)
        bytes += *c == 'b' ? 1 : *c == 'r' ? 8 : 4;
    NativeArgs a(sp, bytes);
    for (const char* c = pszArgs; *c; ++c) {
        switch (*c) {
        case 's': a.Str(); break;
        case 'b': a.Bool(); break;
        case 'r': a.Rect(); break;
        case 'i': a.Int(); break;
        case 'p': a.Point(); break;
        default: a.Addr(); break;
        }
    }
    switch (cResult) {
    case 'i': return a.Int(nDefault);
    case 'b': return a.Bool(false);
    case 's':
    case 'a': return a.Ref(0);
    case 'e': return a.Str(ScriptStrCreate(""));
    case 'r': return a.Rect(TRect{0, 0, 0, 0});
    default: return a.Void();
    }
}
