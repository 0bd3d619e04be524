// Natives of script arrays: each pops its frame, finds the array through
// the registry (game/scriptarrays.h) and answers false for whatever it
// cannot do. Element access to an array that exists with the wrong type or
// an index outside it is reported there; a missing array is not.
#include "game/natives/natives.h"
#include "game/scriptarrays.h"
#include "game/tableset.h"

namespace {

// ArrGet<type> (str name, int index, <type>* out): the element into the
// variable; false for a variable that names no such bytes.
template <u32 nType, class Write>
u8* GetElement(u8* sp, Write write)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const i32 index = a.Int();
    const SRef out = a.Addr();
    const TScriptArray* r = AccessArray(name.Text(), nType, index);
    return a.Bool(r && write(out, *r, static_cast<u32>(index)));
}

// ArrSet<type> (str name, int index, <type> value): the value is popped
// (and a string released) whether or not the array takes it.
template <u32 nType, u32 nValueBytes, class Read, class Put>
u8* SetElement(u8* sp, Read read, Put put)
{
    NativeArgs a(sp, 8 + nValueBytes);
    const NativeStr name = a.Str();
    const i32 index = a.Int();
    auto value = read(a);
    TScriptArray* r = AccessArray(name.Text(), nType, index);
    if (r)
        put(*r, static_cast<u32>(index), value);
    return a.Bool(r != nullptr);
}

}  // namespace

u8* N321_ArrDef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const NativeStr type = a.Str();
    const i32 count = a.Int();
    return a.Bool(name.Text() && type.Text() && DefineArray(name.Text(), type.Text(), count));
}

u8* N322_ArrGetSize(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const NativeStr name = a.Str();
    const SRef count = a.Addr();
    if (const TScriptArray* r = FindArray(name.Text()))
        NativeSetInt(count, r->m_wCount);
    return a.Bool(name.Text() != nullptr);
}

u8* N323_ArrGetInt(u8* sp, ScriptArg)
{
    return GetElement<ARRTYPE_INT>(
        sp, [](SRef out, const TScriptArray& r, u32 i) { return NativeSetInt(out, r.GetInt(i)); });
}

u8* N324_ArrGetStr(u8* sp, ScriptArg)
{
    return GetElement<ARRTYPE_STR>(sp, [](SRef out, const TScriptArray& r, u32 i) {
        u8* var = NativeAt(out, 4);
        if (!var)
            return false;
        // The variable shares the element: a reference more for it, and
        // the one its old string had goes.
        const SRef s = r.GetStr(i);
        ScriptStrAddRef(s);
        const SRef old = ReadU32LE(var);
        WriteU32LE(var, s);
        ScriptStrRelease(old);
        return true;
    });
}

u8* N325_ArrSetInt(u8* sp, ScriptArg)
{
    return SetElement<ARRTYPE_INT, 4>(
        sp, [](NativeArgs& a) { return a.Int(); }, [](TScriptArray& r, u32 i, i32 v) { r.PutInt(i, v); });
}

// The array takes the argument's reference; a failed call releases it.
u8* N326_ArrSetStr(u8* sp, ScriptArg)
{
    return SetElement<ARRTYPE_STR, 4>(
        sp, [](NativeArgs& a) { return a.Str(); },
        [](TScriptArray& r, u32 i, NativeStr& v) { r.PutStr(i, v.Text() ? v.Take() : 0); });
}

u8* N331_ArrGetPt(u8* sp, ScriptArg)
{
    return GetElement<ARRTYPE_TPOINT>(
        sp, [](SRef out, const TScriptArray& r, u32 i) { return NativeSetPoint(out, r.GetPoint(i)); });
}

u8* N332_ArrSetPt(u8* sp, ScriptArg)
{
    return SetElement<ARRTYPE_TPOINT, 4>(
        sp, [](NativeArgs& a) { return a.Point(); }, [](TScriptArray& r, u32 i, TPoint v) { r.PutPoint(i, v); });
}

u8* N338_ArrGetRect(u8* sp, ScriptArg)
{
    return GetElement<ARRTYPE_TRECT>(
        sp, [](SRef out, const TScriptArray& r, u32 i) { return NativeSetRect(out, r.GetRect(i)); });
}

u8* N339_ArrSetRect(u8* sp, ScriptArg)
{
    return SetElement<ARRTYPE_TRECT, 8>(
        sp, [](NativeArgs& a) { return a.Rect(); }, [](TScriptArray& r, u32 i, TRect v) { r.PutRect(i, v); });
}

u8* N327_ArrUndef(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const NativeStr name = a.Str();
    TScriptArray* prev = nullptr;
    if (TScriptArray* r = FindArray(name.Text(), &prev))
        FreeArray(r, prev);
    return a.Void();
}

u8* N328_ArrScramble(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    const NativeStr name = a.Str();
    const i32 start = a.Int();
    const i32 groups = a.Int();
    const i32 length = a.Int();
    TScriptArray* r = FindArray(name.Text());
    return a.Bool(r && ArrScramble(r, start, groups, length, g_ModuleRandom));
}

// Answers false whatever it did: scripts were written against that.
u8* N329_ArrScramble2(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    const NativeStr name = a.Str();
    const i32 start = a.Int();
    const i32 count = a.Int();
    const i32 stride = a.Int();
    if (TScriptArray* r = FindArray(name.Text()))
        ArrScramble2(r, start, count, stride, g_ModuleRandom);
    return a.Bool(false);
}

// ArrLoad (str name, str ini, str section): the section of a loaded ini
// table into the array.
u8* N330_ArrLoad(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const NativeStr ini = a.Str();
    const NativeStr section = a.Str();
    TScriptArray* r = FindArray(name.Text());
    TIniTable* t = ini.Text() ? FindIniTable(ini.Text(), nullptr) : nullptr;
    return a.Bool(r && t && section.Text() && LoadArrayFromIni(r, t->m_pIni.get(), section.Text()));
}

u8* N333_ArrFindInt(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const i32 value = a.Int();
    u8* var = NativeAt(a.Addr(), 4);
    const TScriptArray* r = FindArray(name.Text());
    i32 index = var ? ReadI32LE(var) : 0;
    if (!r || !var || !r->FindInt(value, &index))
        return a.Bool(false);
    WriteI32LE(var, index);
    return a.Bool(true);
}

u8* N334_ArrFindStr(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    const NativeStr name = a.Str();
    const NativeStr text = a.Str();
    u8* var = NativeAt(a.Addr(), 4);
    const TScriptArray* r = FindArray(name.Text());
    i32 index = var ? ReadI32LE(var) : 0;
    if (!r || !var || !text.Text() || !r->FindStr(text.Text(), &index))
        return a.Bool(false);
    WriteI32LE(var, index);
    return a.Bool(true);
}

