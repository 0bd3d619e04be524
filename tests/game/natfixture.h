// The room of the picture kinds with the game's own natives: the runtime
// starts with both modules of the game API (and Note(str), through which
// scripts report), and a test runs a script as the handler "Run" of one of
// the room's objects, as the object's own event would. The globals N (int)
// and S (str) carry results back. ProbedRoom starts the runtime with
// probes that note an int, a bool, a rectangle, a point and the object whose
// handler runs, and runs handlers of any object of the current view, the
// view itself included, checking that each leaves no string behind.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/crash.h"
#include "game/natives/natives.h"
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
    explicit NativesRoom(const ScriptRegistrar* pRegistrars = kGameRegistrars, u32 dwRegistrars = 3)
        : RoomTest(pRegistrars, dwRegistrars)
    {
    }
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

inline void Said(const std::string& text) { worldtest::Notes().push_back(text); }
inline u8* NoteInt(u8* sp, ScriptArg)
{
    Said(std::to_string(ReadI32LE(sp - 4)));
    return sp - 4;
}
inline u8* NoteBool(u8* sp, ScriptArg)
{
    Said(sp[-1] ? "true" : "false");
    return sp - 1;
}
inline u8* NoteRect(u8* sp, ScriptArg)
{
    const u8* p = sp - 8;
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6));
    Said(text);
    return sp - 8;
}
inline u8* NotePoint(u8* sp, ScriptArg)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", ReadI16LE(sp - 4), ReadI16LE(sp - 2));
    Said(text);
    return sp - 4;
}
// The name of the object whose handler runs.
inline u8* NoteCurrent(u8* sp, ScriptArg)
{
    Said(g_pCurObject ? g_pCurObject->GetName() : "<none>");
    return sp;
}
inline u32 RegisterProbes(CScriptRuntime* rt)
{
    RegisterNoteOnly(rt);
    rt->RegisterNativeBySignature(NoteInt, "NoteInt", "void, int n");
    rt->RegisterNativeBySignature(NoteBool, "NoteBool", "void, bool b");
    rt->RegisterNativeBySignature(NoteRect, "NoteRect", "void, TRect r");
    rt->RegisterNativeBySignature(NotePoint, "NotePoint", "void, TPoint pt");
    rt->RegisterNativeBySignature(NoteCurrent, "NoteCurrent", "void");
    return 0;
}
inline const ScriptRegistrar kProbeRegistrars[] = {RegisterNativesModule2, RegisterNativesModule1, RegisterProbes};

class ProbedRoom : public NativesRoom {
protected:
    ProbedRoom() : NativesRoom(kProbeRegistrars, 3) {}

    // A handler of the object at the path (below "/World/").
    static void Handler(const std::string& path, const char* name, const std::string& text)
    {
        PutScript("/World/" + path + "/", name, text);
    }
    // What the compiler said since the runtime started.
    static std::string CompileLog()
    {
        std::string s(g_pScriptLog ? g_pScriptLog->GetSize() : 0, '\0');
        if (!s.empty())
            g_pScriptLog->ReadAt(s.data(), 0, static_cast<u32>(s.size()), nullptr);
        return s;
    }
    // The live object's handler run with signature "void"; what it noted.
    static std::vector<std::string> RunHandler(const char* object, const char* handler)
    {
        worldtest::Notes().clear();
        CVObject* o = worldtest::LiveObject(object);
        EXPECT_NE(o, nullptr) << object;
        const u32 blocks = ScriptArena()->GetHeapBlocks();
        const ERR err = CVObject::CallHandler(o, handler, "void", nullptr, 0);
        EXPECT_EQ(err, ERR_NOERR) << object << "::" << handler << ": " << (err ? err : "") << "\n" << CompileLog();
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks) << "strings left behind by " << object << "::" << handler;
        return worldtest::Notes();
    }
    // The path below "/World/" of an object of the current view, or of the
    // view itself (its name is its path).
    static std::string PathOf(const std::string& object)
    {
        const std::string view = g_pWorld->GetCurrentView()->GetName();
        return object == view ? view : view + "/" + object;
    }
    // A script of one handler run on the object of the current view.
    static std::vector<std::string> RunText(const std::string& object, const std::string& text)
    {
        Handler(PathOf(object), "OnProbe", text);
        return RunHandler(object.c_str(), "OnProbe");
    }
    // Scripts run on objects of the current view and what each noted.
    struct TCase {
        std::string object;
        std::string text;
        std::vector<std::string> expect;
    };
    static void RunCases(const std::vector<TCase>& cases)
    {
        for (const TCase& c : cases)
            EXPECT_EQ(RunText(c.object, c.text), c.expect) << c.object << ": " << c.text;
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
