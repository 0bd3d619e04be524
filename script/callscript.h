// The call interface: how C code runs a compiled script and gets its
// by-address arguments (and result) back.
//
// The caller gives one ScriptCallArg per type of the block's header, the
// result first (none for a void script), then the parameters, each tagged
// with the type it answers. Values are pushed onto the new context's stack
// by the header's types; a by-address argument gets a copy of the caller's
// value in a scratch area of the arena (at most SCRIPT_CALL_SCRATCH bytes
// for one call) and the script receives that copy's address; after the run
// the copies go back to the caller's variables. Types the interface does
// not know go to the game's hook, g_pfnScriptMarshal.
//
// Where trust ends: the block may come from a project file and the array
// from any caller. Before anything is made, the array must match the
// header's types one for one, the copies must fit the scratch area, and
// what is pushed (by the header's types) must fit the block's stack;
// anything else is BADPARAMS and runs nothing.
#pragma once

#include <initializer_list>

#include "script/runtime.h"

DECLARE_ERR(SYNTAX, "SYNTAX", 0x050C)                      // the text did not compile
DECLARE_ERR(BAD_PARAM_STRING, "BAD_PARAM_STRING", 0x050D)  // the signature text did not parse

inline constexpr u32 SCRIPT_CALL_SCRATCH = 2048;

// One argument of CallScript. The constructors name the type they answer.
struct ScriptCallArg {
    u16 wType = STYPE_VOID;
    union {
        i32 i;                // int
        double f;             // float
        u32 word;             // TPoint (x low, y high), bool, and the game's 4-byte values
        struct {
            u32 leftTop, rightBottom;
        } rect;               // TRect
        const char* text;     // pstr, str
        void* p;              // int*, float*, TPoint*, bool* (a u32), TRect*; what a hook knows
        struct {
            char* buf;
            u32 size;
        } out;                // pstr*, str*: the caller's text buffer and its size
    };

    ScriptCallArg() : p(nullptr) {}
    static ScriptCallArg Of(u16 wType)
    {
        ScriptCallArg a;
        a.wType = wType;
        return a;
    }
    static ScriptCallArg Int(i32 v) { auto a = Of(STYPE_INT); a.i = v; return a; }
    static ScriptCallArg Float(double v) { auto a = Of(STYPE_FLOAT); a.f = v; return a; }
    static ScriptCallArg Point(TPoint pt)
    {
        auto a = Of(STYPE_TPOINT);
        a.word = static_cast<u16>(pt.x) | static_cast<u32>(static_cast<u16>(pt.y)) << 16;
        return a;
    }
    static ScriptCallArg Bool(u32 v) { auto a = Of(STYPE_BOOL); a.word = v; return a; }
    static ScriptCallArg Rect(TRect rc)
    {
        auto a = Of(STYPE_TRECT);
        a.rect.leftTop = static_cast<u16>(rc.left) | static_cast<u32>(static_cast<u16>(rc.top)) << 16;
        a.rect.rightBottom = static_cast<u16>(rc.right) | static_cast<u32>(static_cast<u16>(rc.bottom)) << 16;
        return a;
    }
    static ScriptCallArg Pstr(const char* s) { auto a = Of(STYPE_PSTR); a.text = s; return a; }
    static ScriptCallArg Str(const char* s) { auto a = Of(STYPE_STR); a.text = s; return a; }
    static ScriptCallArg IntPtr(i32* v) { auto a = Of(STYPE_INT | STYPE_ADDR); a.p = v; return a; }
    static ScriptCallArg FloatPtr(double* v) { auto a = Of(STYPE_FLOAT | STYPE_ADDR); a.p = v; return a; }
    static ScriptCallArg PointPtr(TPoint* v) { auto a = Of(STYPE_TPOINT | STYPE_ADDR); a.p = v; return a; }
    // The script tests the whole word; afterwards it holds 0 or 1.
    static ScriptCallArg BoolPtr(u32* v) { auto a = Of(STYPE_BOOL | STYPE_ADDR); a.p = v; return a; }
    static ScriptCallArg RectPtr(TRect* v) { auto a = Of(STYPE_TRECT | STYPE_ADDR); a.p = v; return a; }
    static ScriptCallArg PstrBuf(char* buf, u32 size) { auto a = Of(STYPE_PSTR | STYPE_ADDR); a.out = {buf, size}; return a; }
    static ScriptCallArg StrBuf(char* buf, u32 size) { auto a = Of(STYPE_STR | STYPE_ADDR); a.out = {buf, size}; return a; }
    // A value of a type only the hook knows.
    static ScriptCallArg Word(u16 wType, u32 v) { auto a = Of(wType); a.word = v; return a; }
};

// The game's hook for its own types: with psp it pushes the argument's
// value at *psp and advances it; with psp null it copies back. pScratch is
// the scratch cursor. It answers 0 for a type it does not handle.
//
// A hook that copies a value into the scratch area (a by-address game
// value) states the bytes it takes per type through
// g_pfnScriptMarshalScratch, asked when a block's call is planned: the
// cursor then points at that much room of its own, laid out in parameter
// order with the other copies, and must stay within it (a hook that goes
// past it has broken the call: nothing runs). A type given no room gets a
// null cursor.
using ScriptMarshal = int (*)(u16 wType, u8** psp, u8** pScratch, const ScriptCallArg* pArg);
using ScriptMarshalScratch = u32 (*)(u16 wType);
extern ScriptMarshal g_pfnScriptMarshal;
extern ScriptMarshalScratch g_pfnScriptMarshalScratch;

// Set by the game while its voice recorder owns the main loop: CallScript
// then runs nothing.
extern BOOL g_bRecordingVoice;

// Runs the block with the arguments and copies the by-address ones back.
// 0 once the context was made, whatever the script did (a machine error
// ends the script silently); BADPARAMS for arguments that do not fit the
// header; the context's error (INVALIDFORMAT, ALLOCFAIL) when it cannot be
// made. dwMax limits the instructions (tests and fuzzing; the game runs to
// the end).
ERR CallScript(const u8* pBlock, u32 dwSize, const ScriptCallArg* pArgs, u32 dwCount, u32 dwMax = 0xFFFFFFFF);
inline ERR CallScript(const u8* pBlock, u32 dwSize, std::initializer_list<ScriptCallArg> args)
{
    return CallScript(pBlock, dwSize, args.begin(), static_cast<u32>(args.size()));
}

// Compiles the text against the signature text ("void, int x"); messages go
// to g_pScriptLog. A block from g_pPtrPool that the caller frees, or null.
u8* CompileScriptText(const char* pszText, const char* pszSignature, u32* pSize);
// TRUE when the text compiles.
BOOL CheckScriptText(const char* pszText, const char* pszSignature);
// Compiles (SYNTAX when it does not) and calls; CallScript's result.
ERR CompileAndCall(const char* pszText, const ScriptSignature* pSig, const ScriptCallArg* pArgs, u32 dwCount);
// BAD_PARAM_STRING when the signature text does not parse, else CompileAndCall.
ERR CallScriptText(const char* pszText, const char* pszSignature, const ScriptCallArg* pArgs, u32 dwCount);
ERR CallScriptText(const char* pszText, const char* pszSignature, std::initializer_list<ScriptCallArg> args);
ERR CallScriptTyped(const char* pszText, const ScriptSignature* pSig, std::initializer_list<ScriptCallArg> args);
