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

#include <cstring>

#include "script/arena.h"
#include "script/compiler.h"
#include "srclib/files/file.h"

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
    // A native whose operand is the text of a CONS_S (the string literal
    // constructor): only CONS_S may call it, no other operand is a pointer.
    NATIVE_TEXT = 4,
};

// Built-ins the machine may carry out itself instead of calling them, with
// exactly their effect on the stack and on memory (machine.cpp); the slot's
// native stays the definition.
enum : u8 {
    FAST_NONE = 0,
    FAST_LOAD4,       // the 4 bytes at the operand's address (Load, int and TPoint copies)
    FAST_INT_LIT,     // push the operand
    FAST_BOOL_LIT,
    FAST_INT_ADD,
    FAST_INT_SUB,
    FAST_INT_MUL,
    FAST_INT_DIV,
    FAST_INT_EQ,
    FAST_INT_NE,
    FAST_INT_LT,
    FAST_INT_GT,
    FAST_ASSIGN4,     // (T*, T) of 4 bytes
    FAST_POP4,        // drop 4 bytes (Drop, int and TPoint destructors)
    FAST_INT_ISTRUE,
    FAST_BOOL_ISTRUE,
    // The real built-ins, carried out by the decoded machine only (the
    // byte-code machine calls their natives), with the slot's own check.
    FAST_FLT_LIT,     // push the operand (CONS_F)
    FAST_LOAD8,       // the 8 bytes at the operand's address (CONS_A of a real)
    FAST_INT_TO_FLT,  // the int cast to a real
    FAST_FLT_ADD,
    FAST_FLT_SUB,
    FAST_FLT_MUL,
    FAST_FLT_DIV,
    FAST_FLT_EQ,
    FAST_FLT_NE,
    FAST_FLT_LT,
    FAST_FLT_GT,
    FAST_FLT_NEG,
    FAST_ASSIGN8,     // (double*, double)
    FAST_POP8,        // the real destructor
    // The str natives of "s = x + literal", which the decoded machine runs
    // as one step when they come in that order (the byte-code machine calls
    // them).
    FAST_STR_COPY,    // the str copy constructor (CONS_A of a str)
    FAST_STR_LIT,     // the str literal (CONS_S)
    FAST_STR_JOIN,    // "+" of two strs
    FAST_STR_ASSIGN,  // "=" of a str
    FAST_KINDS
};

// Bytes popped by the kinds the machine checks by this figure alone (they
// push less than they pop); 0 for the others, checked by the slot's figures.
constexpr u16 ScriptFastPops(u8 btFast)
{
    return btFast >= FAST_INT_ADD && btFast <= FAST_ASSIGN4 ? 8 : btFast == FAST_POP4 ? 4 : 0;
}

// What a real kind pops and pushes: its slot must say exactly that.
struct ScriptFastEffect {
    u16 wPopped, wPushed;
};
constexpr ScriptFastEffect ScriptRealEffect(u8 btFast)
{
    switch (btFast) {
    case FAST_FLT_LIT:
    case FAST_LOAD8: return {0, 8};
    case FAST_INT_TO_FLT: return {4, 8};
    case FAST_FLT_ADD:
    case FAST_FLT_SUB:
    case FAST_FLT_MUL:
    case FAST_FLT_DIV: return {16, 8};
    case FAST_FLT_EQ:
    case FAST_FLT_NE:
    case FAST_FLT_LT:
    case FAST_FLT_GT: return {16, 1};
    case FAST_FLT_NEG: return {8, 8};
    case FAST_ASSIGN8: return {12, 0};
    case FAST_POP8: return {8, 0};
    default: return {0xFFFF, 0xFFFF};
    }
}
constexpr bool ScriptIsRealKind(u8 btFast) { return btFast >= FAST_FLT_LIT && btFast <= FAST_POP8; }
// The same for the str kinds.
constexpr ScriptFastEffect ScriptStrEffect(u8 btFast)
{
    switch (btFast) {
    case FAST_STR_COPY:
    case FAST_STR_LIT: return {0, 4};
    case FAST_STR_JOIN: return {8, 4};
    case FAST_STR_ASSIGN: return {8, 0};
    default: return {0xFFFF, 0xFFFF};
    }
}
constexpr bool ScriptIsStrKind(u8 btFast) { return btFast >= FAST_STR_COPY && btFast <= FAST_STR_ASSIGN; }

struct ScriptNativeSlot {
    u8 btKind = NATIVE_FREE;
    u8 btFast = FAST_NONE;
    ScriptNative pfn = nullptr;
    ScriptIsTrueNative pfnIsTrue = nullptr;
    SRef variable = 0;  // the address of a registered variable
    u16 wPopped = 0;    // bytes the native takes off the stack
    u16 wPushed = 0;    // bytes it leaves there
};

inline constexpr u32 SCRIPT_NATIVES = 1024;

class CScriptCompiler;
class CScriptRuntime;

// How many times any natives table has changed: the decoded-code cache and
// the call interface's plans are kept per count, and the decoded machine
// compares it after every native call. Read in line by every script call;
// only CScriptRuntime's operations move it, each as it changes a table.
class CScriptNativesCount {
public:
    static u64 Get() { return s_qwCount; }

private:
    friend class CScriptRuntime;
    static void Moved() { ++s_qwCount; }
    static inline u64 s_qwCount = 0;
};
inline u64 ScriptNativesGeneration() { return CScriptNativesCount::Get(); }

// Registers one module's types, operators and natives; returns its stamp.
using ScriptRegistrar = u32 (*)(CScriptRuntime* rt);

class CScriptRuntime {
public:
    CScriptRuntime() { CScriptNativesCount::Moved(); }
    ~CScriptRuntime() { CScriptNativesCount::Moved(); }
    CScriptRuntime(const CScriptRuntime&) = delete;
    CScriptRuntime& operator=(const CScriptRuntime&) = delete;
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

    // The table contexts call through: read-only outside the runtime, whose
    // operations alone change it.
    const ScriptNativeSlot* Natives() const { return m_apfnNatives; }
    const ScriptNativeSlot* Slot(u16 wIndex) const
    {
        return wIndex < SCRIPT_NATIVES ? &m_apfnNatives[wIndex] : nullptr;
    }
    // The next index a registration takes.
    u16 NativeCount() const { return m_wNativeCount; }

    ERR SetFirstNativeIndex(u16 wIndex);
    // Lets the machine carry out the native registered last (wBack = 1)
    // or wBack - 1 before it itself.
    // A kind the machine runs without the slot's own stack check must pop
    // what the slot says and push no more: otherwise the slot stays called.
    void MarkFast(u8 btFast, u16 wBack = 1)
    {
        if (m_wNativeCount < wBack || wBack == 0)
            return;
        ScriptNativeSlot& s = m_apfnNatives[m_wNativeCount - wBack];
        const u16 pops = ScriptFastPops(btFast);
        if (pops && (s.wPopped != pops || s.wPushed > pops))
            return;
        const ScriptFastEffect real = ScriptRealEffect(btFast);
        if (ScriptIsRealKind(btFast) && (s.wPopped != real.wPopped || s.wPushed != real.wPushed))
            return;
        const ScriptFastEffect str = ScriptStrEffect(btFast);
        if (ScriptIsStrKind(btFast) && (s.wPopped != str.wPopped || s.wPushed != str.wPushed))
            return;
        s.btFast = btFast;
        CScriptNativesCount::Moved();
    }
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
    // Empties the second variable table and frees the slots it used; when
    // they are the last slots taken (as the game registers its variables
    // after all its natives), the next index goes back to the first of them,
    // so the next registration of variables takes the same indexes.
    void ClearVariables();
    ERR RegisterNativeBySignature(ScriptNative pfn, const char* pszName, const char* pszSignature);

private:
    // The next index for a native of the given stack effect, or the error.
    ERR TakeSlot(u8 btKind, ScriptNative pfn, ScriptIsTrueNative pfnIsTrue, u16 wPopped, u16 wPushed, u16* pIndex);
    ERR Note(ERR e);
    ERR AddVariable(BOOL bSecond, const char* pszName, SRef address, u16 wType);
    void ClearNatives();  // every slot free, the next index 0
    ScriptNativeSlot m_apfnNatives[SCRIPT_NATIVES];
    u16 m_wNativeCount = 0;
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

// Errors of an execution, kept in CScriptContext::m_err.
DECLARE_ERR(CODE_LIMITS, "CODE_LIMITS", 0x0507)      // pc left the code, or an instruction does not fit in it
DECLARE_ERR(STACK_LIMITS, "STACK_LIMITS", 0x0508)    // sp left the stack, or a call would take it out
DECLARE_ERR(INVALID_COP, "INVALID_COP", 0x0509)      // no such opcode
DECLARE_ERR(INVALID_INDEX, "INVALID_INDEX", 0x050A)  // no native (or variable) of that kind at the index
DECLARE_ERR(INVALID_STOFF, "INVALID_STOFF", 0x050B)  // a frame offset outside the stack

// The largest stack a block may ask for; more is taken as a failed allocation.
inline constexpr u32 SCRIPT_MAX_STACK = 0x100000;

// One execution of a code block: a stack in the script arena and the
// machine that runs the byte code over it (machine.cpp).
//
// Where trust ends: blocks come from project files. The constructor checks
// the block whole (ScriptCheckBlock); the machine checks that each
// instruction lies in the code before it reads an operand, that an index
// names a native (or variable) of the kind the instruction needs, and that
// the stack holds what a call pops and has room for what it pushes before
// the call runs, as the slot's registration says. Natives themselves are
// trusted to move sp as registered; sp is checked again after each call.
//
// Stacks come from the arena's stack region, so contexts are made and
// deleted last in, first out (as nested calls do).
struct ScriptDecoded;

class CScriptContext {
public:
    // No block and no stack: what natives see in tests that call them alone.
    CScriptContext() = default;
    // An execution of the block (kept by the caller while the context
    // lives). m_err tells whether it can run: INVALIDFORMAT for a block
    // that does not pass the check, ALLOCFAIL for a stack over
    // SCRIPT_MAX_STACK or one that cannot be had. The stack starts cleared.
    CScriptContext(const u8* pBlock, u32 dwSize, const ScriptNativeSlot* pNatives);
    // The call interface's context: a block the caller has checked
    // (ScriptCheckBlock) and whose header it has read, on a stack the caller
    // took from the arena (the header's stack size and kStackSlack more, in
    // the caller's hands before and after: this context does not release
    // it) and cleared. *ppDecoded, when ppDecoded is given, is the
    // caller's keep for the code's decoded form: a form there is current
    // for the first Run (the caller has compared the code and the natives'
    // state), and an empty keep gets the form that Run looks up.
    CScriptContext(const u8* pBlock, const ScriptCodeHeader& header, const ScriptNativeSlot* pNatives, u8* pStack,
                   SRef stackRef, ScriptDecoded** ppDecoded)
        : m_pStackBase(pStack), m_pSp(pStack), m_header(header), m_pNatives(pNatives),
          m_dwStackSize(header.dwStackSize), m_pBlock(pBlock), m_stackRef(stackRef), m_ppDecoded(ppDecoded)
    {
        SetCode(pBlock);
        m_pPc = m_pCodeStart;
    }
    // The block read from a file through the file layer, with the
    // parameter area's bytes already on the stack: BADPARAMS for a file of
    // less than a header or arguments of another size than the header's.
    CScriptContext(const char* pszPath, const u8* pArgs, u32 dwArgSize, const ScriptNativeSlot* pNatives);
    virtual ~CScriptContext()
    {
        if (m_bStackTaken || m_bOwnsBlock)
            Free();
    }
    CScriptContext(const CScriptContext&) = delete;
    CScriptContext& operator=(const CScriptContext&) = delete;

    // Runs up to dwMax instructions (0xFFFFFFFF: to the end) and returns how
    // many ran. A stop by the limit or by m_bStepLines can be continued by
    // another Run; an error stays in m_err.
    u32 Run(u32 dwMax);
    // Back to the first instruction with an empty stack; m_err is kept.
    void Reset()
    {
        m_pSp = m_pStackBase;
        m_pPc = m_pCodeStart;
        m_dwLine = 0;
    }

    // The arena address of a stack byte (what PUSH_A pushes).
    SRef StackRef(u32 dwOffset) const { return m_stackRef + dwOffset; }

    // Room after the stack, so that a value at an address equal to the
    // stack's end (a frame offset the machine accepts) still lies in the
    // context's own bytes: no built-in value is larger than a pstr.
    static constexpr u32 kStackSlack = PSTR_SIZE;
    // Clears a new stack of size bytes; of the slack only what a word read
    // at the stack's end would see.
    static void ClearStack(u8* pStack, u32 dwSize) { std::memset(pStack, 0, dwSize + 8); }

    u8* m_pStackBase = nullptr;
    u8* m_pSp = nullptr;
    const u8* m_pCodeStart = nullptr;
    const u8* m_pPc = nullptr;  // the next instruction; while a native runs, its own
    u32 m_bOwnsBlock = 0;
    ScriptCodeHeader m_header;
    u8 m_debugHead[SCRIPT_DEBUG_HEAD];  // set only when the block has a debug table
    u32 m_dwLine = 0;
    u16 m_wNative = 0;
    const ScriptNativeSlot* m_pNatives = nullptr;
    u32 m_dwStackSize = 0;
    ERR m_err = ERR_NOERR;
    u32 m_bStepLines = 0;

private:
    ERR Load(const u8* pBlock, u32 dwSize);
    ERR Setup(const u8* pBlock);  // stack and code of a checked block whose header is in m_header
    // The debug table's head and the code's start of a checked block whose
    // header is in m_header.
    void SetCode(const u8* pBlock)
    {
        if (m_header.btDebug)
            std::memcpy(m_debugHead, pBlock + SCRIPT_HEADER_SIZE, SCRIPT_DEBUG_HEAD);
        m_pCodeStart = pBlock + (m_header.btDebug ? ScriptCodeOffset(pBlock) : SCRIPT_HEADER_SIZE);
    }
    void Free();                  // the stack and the block, when this context took them

    // The byte-code machine from pos with sp, left instructions allowed
    // and the operand last given to a native; returns what is left of the
    // limit (machine.cpp).
    u32 Interpret(u64 pos, u8* sp, u32 left, ScriptArg arg);
    // The same over the block's decoded form, handing over to Interpret
    // where that form cannot go on (threaded.cpp); keep as m_ppDecoded.
    u32 RunThreaded(u32 left, ScriptDecoded** keep);

    const u8* m_pBlock = nullptr;  // freed through g_pPtrPool when owned
    SRef m_stackRef = 0;
    u32 m_dwArenaMark = 0;
    BOOL m_bStackTaken = FALSE;
    ScriptDecoded** m_ppDecoded = nullptr;  // the call interface's keep, for the first Run
};

// The context whose Run is executing, null outside.
extern CScriptContext* g_pScriptContext;
