// The room of the picture kinds with the game's own natives: the runtime
// starts with both modules of the game API (and Note(str), through which
// scripts report), and a test runs a script as the handler "Run" of one of
// the room's objects, as the object's own event would. The globals N (int)
// and S (str) carry results back.
#pragma once

#include <string>

#include "game/natives.h"
#include "roomfixture.h"

namespace nattest {

inline u32 RegisterNoteOnly(CScriptRuntime* rt)
{
    const u16 s = STYPE_STR;
    rt->RegisterNative(worldtest::NativeNote, "Note", STYPE_VOID, 1, &s);
    return 100;
}
inline const ScriptRegistrar kGameRegistrars[] = {RegisterNativesModule2, RegisterNativesModule1, RegisterNoteOnly};

class NativesRoom : public roomtest::RoomTest {
protected:
    NativesRoom() : RoomTest(kGameRegistrars, 3) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        worldtest::Notes().clear();
        SetLong("/Globals/", "N", 0);
        SetLong("/Globals/", "R", 0);
        SetString("/Globals/", "S", "");
    }

    // The text run as the handler "Run" of the room's object of that name
    // (the room itself for "Room").
    void Run(const char* pszObject, const std::string& text)
    {
        const std::string path =
            std::string(pszObject) == "Room" ? "/World/Room/" : std::string("/World/Room/") + pszObject + "/";
        PutScript(path, "Run", text);
        CVObject* obj = Find<CVObject>(pszObject);
        ASSERT_NE(obj, nullptr) << pszObject;
        ASSERT_EQ(CVObject::CallHandler(obj, "Run", "void", nullptr, 0), ERR_NOERR) << text << "\n" << Log();
    }
    static i32 N() { return ReadI32LE(GameVarValue(g_pWorld->FindGlobal("N"), 4)); }
    static void SetN(i32 n) { WriteI32LE(GameVarValue(g_pWorld->FindGlobal("N"), 4), n); }
    static i32 R() { return ReadI32LE(GameVarValue(g_pWorld->FindGlobal("R"), 4)); }
    static std::string S()
    {
        return ScriptStrText(ReadU32LE(GameVarValue(g_pWorld->FindGlobal("S"), 4)));
    }
    static std::vector<std::string> TakeNotes()
    {
        std::vector<std::string> n;
        n.swap(worldtest::Notes());
        return n;
    }
};

// A stack on which a test calls a native itself: arguments pushed in
// order, the native's answer read where the first one began.
struct NativeStack {
    u8 bytes[128] = {};
    u8* sp = bytes;
    NativeStack& Int(i32 v)
    {
        WriteI32LE(sp, v);
        sp += 4;
        return *this;
    }
    NativeStack& Ref(u32 v)
    {
        WriteU32LE(sp, v);
        sp += 4;
        return *this;
    }
    NativeStack& Str(const char* text) { return Ref(text ? ScriptStrCreate(text) : 0); }
    NativeStack& Rect(i16 l, i16 t, i16 r, i16 b)
    {
        WriteU16LE(sp, static_cast<u16>(l));
        WriteU16LE(sp + 2, static_cast<u16>(t));
        WriteU16LE(sp + 4, static_cast<u16>(r));
        WriteU16LE(sp + 6, static_cast<u16>(b));
        sp += 8;
        return *this;
    }
    // Calls the native; the stack must end where its result does.
    u8* Call(ScriptNative pfn, u32 dwResultBytes)
    {
        u8* end = pfn(sp, ScriptArg{});
        EXPECT_EQ(end, bytes + dwResultBytes);
        return bytes;
    }
    i32 CallInt(ScriptNative pfn) { return ReadI32LE(Call(pfn, 4)); }
    bool CallBool(ScriptNative pfn) { return *Call(pfn, 1) != 0; }
    void CallVoid(ScriptNative pfn) { Call(pfn, 0); }
};

}  // namespace nattest
