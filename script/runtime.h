// The script runtime: the natives table that all byte code calls through,
// the compiler with its tables, and the stamp of the registered set.
//
// Stored byte code names natives and registered variables by their index in
// the table, so the order in which the registrars run and register is part
// of the stored format: the built-ins take 0 to 92, the game's registrars
// start at 200 and 300, the project's variables follow from 430. The stamp
// (the sum of what the registrars return) is the check that the game stores
// with its compiled scripts.
//
// One typed entry serves every native: the stack pointer, then the operand
// of the instruction that calls it (an int, a double, a byte, an SRef, or the
// address of a CONS_S text inside the code). IsTrue natives take the address
// of the stack pointer, pop their value through it and answer its truth. Each
// slot also records how many bytes its native pops and pushes, as its
// registration says, so callers can check a call's stack change.
#pragma once

#include "script/arena.h"
#include "script/compiler.h"
#include "srclib/file.h"

union ScriptArg {
    i32 i;
    double f;
    u8 b;
    SRef ref;
    const char* text;
};

using ScriptNative = u8* (*)(u8* sp, ScriptArg arg);
using ScriptIsTrueNative = BOOL (*)(u8** psp);

enum : u8 {
    NATIVE_FREE = 0,
    NATIVE_CALL = 1,
    NATIVE_ISTRUE = 2,
    NATIVE_VARIABLE = 3,
};

struct ScriptNativeSlot {
    u8 btKind = NATIVE_FREE;
    ScriptNative pfn = nullptr;
    ScriptIsTrueNative pfnIsTrue = nullptr;
    SRef variable = 0;  // the address of a registered variable
    u16 wPopped = 0;    // bytes the native takes off the stack
    u16 wPushed = 0;    // bytes it leaves there
};

inline constexpr u32 SCRIPT_NATIVES = 1024;

class CScriptCompiler;
class CScriptRuntime;

// Registers one module's types, operators and natives; returns its stamp.
using ScriptRegistrar = u32 (*)(CScriptRuntime* rt);

class CScriptRuntime {
public:
    ScriptNativeSlot m_apfnNatives[SCRIPT_NATIVES];
    u16 m_wNativeCount = 0;
    u32 m_dwStamp = 0;
    CScriptCompiler* m_pCompiler = nullptr;

    // Builds the compiler, runs the built-ins and then the registrars in
    // order, sorts the operators and builds the token table. A refused
    // registration would shift every later index unseen, so the first
    // registration error of any registrar fails the start.
    ERR Start(const ScriptRegistrar* pRegistrars, u32 dwCount);
    // Saves a non-empty compile log as "comp_err.txt", frees the compiler
    // and empties the natives table.
    void Stop();

    ERR SetFirstNativeIndex(u16 wIndex);
    ERR RegisterType(const char* pszName, u16 wId, u16 wSize);
    ERR SetVoidConstructor(u16 wType, ScriptNative pfn);
    ERR SetAddrConstructor(u16 wType, ScriptNative pfn);
    ERR SetDestructor(u16 wType, ScriptNative pfn);
    ERR SetIsTrue(u16 wType, ScriptIsTrueNative pfn);
    ERR RegisterCast(u16 wFrom, u16 wTo, ScriptNative pfn, u16 wWeight);
    ERR SetConstantConstructors(ScriptNative pfnInt, ScriptNative pfnFloat, ScriptNative pfnStr, ScriptNative pfnBool);
    ERR SetDefaultNatives(ScriptNative pfnLoad, ScriptNative pfnDrop);
    // An index operator's symbol holds its opening text, a NUL and its
    // closing text ("[\0]").
    ERR RegisterOperator(const char* pszSymbol, u8 btPriority, u8 btKind, u8 btAssoc);
    ERR RegisterNative(ScriptNative pfn, const char* pszName, u16 wResult, u16 wArgCount, const u16* pArgTypes);
    ERR RegisterVariable(const char* pszName, SRef address, u16 wType);
    ERR RegisterGlobal(const char* pszName, SRef address, u16 wType);
    // Empties the second variable table and frees the slots it used; the
    // count of used indexes is the caller's to lower.
    void ClearVariables();
    ERR RegisterNativeBySignature(ScriptNative pfn, const char* pszName, const char* pszSignature);

    const ScriptNativeSlot* Slot(u16 wIndex) const
    {
        return wIndex < SCRIPT_NATIVES ? &m_apfnNatives[wIndex] : nullptr;
    }

private:
    // The next index for a native of the given stack effect, or the error.
    ERR TakeSlot(u8 btKind, ScriptNative pfn, ScriptIsTrueNative pfnIsTrue, u16 wPopped, u16 wPushed, u16* pIndex);
    ERR Note(ERR e);
    ERR AddVariable(BOOL bSecond, const char* pszName, SRef address, u16 wType);
    ERR m_errFirst = ERR_NOERR;  // the first refused registration during Start
    BOOL m_bStarting = FALSE;
};

extern CScriptRuntime g_ScriptRuntime;
// The compile log: messages of every compilation since Start.
extern CFile* g_pScriptLog;
// Where the Write natives put their lines (the game points it at its log,
// scripts category); null drops them.
extern void (*g_pfnScriptWrite)(const char* text);

// The runtime's own registrar.
u32 RegisterBuiltins(CScriptRuntime* rt);

// One execution of a code block, as natives and reports see it; the machine
// that runs it is built on these fields.
class CScriptContext {
public:
    virtual ~CScriptContext() = default;
    u8* m_pStackBase = nullptr;
    u8* m_pSp = nullptr;
    const u8* m_pCodeStart = nullptr;
    const u8* m_pPc = nullptr;  // the instruction running now
    u32 m_bOwnsBlock = 0;
    ScriptCodeHeader m_header;
    u8 m_debugHead[SCRIPT_DEBUG_HEAD] = {};
    u32 m_dwLine = 0;
    u16 m_wNative = 0;
    const ScriptNativeSlot* m_pNatives = nullptr;
    u32 m_dwStackSize = 0;
    ERR m_err = ERR_NOERR;
    u32 m_bStepLines = 0;
};

// The context whose Run is executing, null outside.
extern CScriptContext* g_pScriptContext;
