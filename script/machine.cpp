// The virtual machine: CScriptContext runs a code block's instructions over
// its stack and calls natives through the runtime's table.
//
// Run goes through the block's decoded form (threaded.cpp), which hands
// over to the byte-code machine here wherever it cannot do the same; this
// machine is the definition of what an instruction does.
//
// The loop keeps pc as an offset into the code and sp in a register. Each
// instruction is reached by one indirect jump through a table of 256 labels
// (invalid opcodes share one label), checks what it needs before it reads
// or calls anything, and ends with the common tail: count it, stop at the
// code's end or a jump out of it, stop at the limit, dispatch the next one.
// Only the instructions that call natives can move sp out of the stack (a
// native trusted to pop and push as registered may not), so only they check
// sp after the call.
#include <cstring>

#include "script/decode.h"
#include "script/runtime.h"
#include "srclib/core/memalloc.h"

using namespace script_vm;

ERR CScriptContext::Load(const u8* pBlock, u32 dwSize)
{
    const ERR e = ScriptCheckBlock(pBlock, dwSize);
    if (e != ERR_NOERR)
        return e;
    ScriptReadHeader(pBlock, &m_header);
    return Setup(pBlock);
}

ERR CScriptContext::Setup(const u8* pBlock)
{
    SetCode(pBlock);
    m_dwStackSize = m_header.dwStackSize;
    if (m_dwStackSize > SCRIPT_MAX_STACK)
        return ALLOCFAIL;
    CScriptArena* arena = ScriptArena();
    if (!arena)
        return ALLOCFAIL;
    m_dwArenaMark = arena->GetMark();
    m_pStackBase = arena->PushBytes(m_dwStackSize + kStackSlack, &m_stackRef);
    if (!m_pStackBase) {
        arena->Release(m_dwArenaMark);
        m_stackRef = 0;
        return ALLOCFAIL;
    }
    m_bStackTaken = TRUE;
    ClearStack(m_pStackBase, m_dwStackSize);
    m_pPc = m_pCodeStart;
    m_pSp = m_pStackBase;
    return ERR_NOERR;
}

CScriptContext::CScriptContext(const u8* pBlock, u32 dwSize, const ScriptNativeSlot* pNatives) : m_pNatives(pNatives)
{
    m_pBlock = pBlock;
    m_err = Load(pBlock, dwSize);
}

CScriptContext::CScriptContext(const char* pszPath, const u8* pArgs, u32 dwArgSize, const ScriptNativeSlot* pNatives)
    : m_pNatives(pNatives)
{
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen ? g_pfnFileOpen(pszPath, FM_READ, &err) : nullptr;
    if (!f) {
        m_err = err != ERR_NOERR ? err : FILENOTFOUND;
        return;
    }
    const u32 size = f->GetSize();
    if (size < SCRIPT_HEADER_SIZE) {
        delete f;
        m_err = BADPARAMS;
        return;
    }
    u8* block = static_cast<u8*>(g_pPtrPool->Alloc(size));
    if (!block) {
        delete f;
        m_err = ALLOCFAIL;
        return;
    }
    u32 got = 0;
    err = f->ReadAt(block, 0, size, &got);
    delete f;
    m_pBlock = block;
    m_bOwnsBlock = 1;
    if (err == ERR_NOERR && got != size)
        err = READFAIL;
    if (err == ERR_NOERR)
        err = Load(block, size);
    if (err == ERR_NOERR && dwArgSize != m_header.dwParamBytes)
        err = BADPARAMS;
    if (err == ERR_NOERR && dwArgSize) {
        std::memcpy(m_pStackBase, pArgs, dwArgSize);
        m_pSp = m_pStackBase + dwArgSize;
    }
    m_err = err;
}

void CScriptContext::Free()
{
    if (m_bStackTaken)
        ScriptArena()->Release(m_dwArenaMark);
    if (m_bOwnsBlock)
        g_pPtrPool->Free(const_cast<u8*>(m_pBlock));
}

u32 CScriptContext::Run(u32 dwMax)
{
    CScriptContext* const pOuter = g_pScriptContext;
    // The caller's keep vouches for this Run only.
    ScriptDecoded** const keep = m_ppDecoded;
    m_ppDecoded = nullptr;
    if (dwMax == 0 || !m_pCodeStart || !m_pStackBase)
        return 0;
    g_pScriptContext = this;
    const u64 pos = static_cast<u64>(m_pPc - m_pCodeStart);
    // Stepping by lines and a start outside the code are the byte-code
    // machine's alone.
    const u32 left = m_bStepLines || !g_bScriptDecoding || pos >= m_header.dwCodeSize
                         ? Interpret(pos, m_pSp, dwMax, ScriptArg{})
                         : RunThreaded(dwMax, keep);
    g_pScriptContext = pOuter;
    return dwMax - left;
}

u32 CScriptContext::Interpret(u64 pos, u8* sp, u32 left, ScriptArg arg)
{

    // A jump table of labels, one per opcode byte; 0x80 aliases share their
    // instruction's label.
#define L(x) &&op_##x
    static void* const s_labels[256] = {
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 0
        L(bad), L(bad), L(call), L(dbg_call), L(push_a), L(push_e), L(cons_v), L(cons_i),  // 8
        L(cons_f), L(cons_s), L(cons_a), L(cons_e), L(jump), L(jfalse), L(jtrue), L(end),  // 16
        L(src_line), L(cons_b), L(drop_call), L(null_instr), L(bad), L(bad), L(bad), L(bad),  // 24
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 32
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 40
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 48
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 56
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 64
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 72
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 80
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 88
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 96
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 104
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 112
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 120
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 128
        L(bad), L(bad), L(call), L(dbg_call), L(push_a), L(push_e), L(cons_v), L(cons_i),  // 136
        L(cons_f), L(cons_s), L(cons_a), L(cons_e), L(jump), L(jfalse), L(jtrue), L(bad),  // 144
        L(src_line), L(cons_b), L(drop_call), L(bad), L(bad), L(bad), L(bad), L(bad),  // 152
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 160
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 168
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 176
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 184
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 192
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 200
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 208
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 216
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 224
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 232
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 240
        L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad), L(bad),  // 248
    };
#undef L
    // CALL and CONS_V by the native's fast kind.
    static void* const s_callFast[FAST_KINDS] = {
        &&call_native, &&call_native, &&call_native, &&call_native,  // none, load, literals
        &&fast_add, &&fast_sub, &&fast_mul, &&fast_div,
        &&fast_eq, &&fast_ne, &&fast_lt, &&fast_gt,
        &&fast_assign4, &&fast_pop4, &&call_native, &&call_native,  // IsTrue kinds are never called
        // The real kinds: this machine calls their natives.
        &&call_native, &&call_native, &&call_native, &&call_native, &&call_native, &&call_native, &&call_native,
        &&call_native, &&call_native, &&call_native, &&call_native, &&call_native, &&call_native, &&call_native,
        // The str kinds likewise.
        &&call_native, &&call_native, &&call_native, &&call_native,
    };
    static_assert(FAST_KINDS == 34 && FAST_INT_ADD == 4 && FAST_FLT_LIT == 16 && FAST_STR_COPY == 30);

    const u8* const code = m_pCodeStart;
    const u64 codeSize = m_header.dwCodeSize;
    u8* const base = m_pStackBase;
    const i64 stackSize = m_dwStackSize;
    const ScriptNativeSlot* const natives = m_pNatives;
    const SRef stackRef = m_stackRef;
    const u32 stackBytes = m_dwStackSize + kStackSlack;  // all of the context's block
    // left counts down the instructions still allowed: that keeps the
    // limit out of the registers the loop needs.
    ERR err = ERR_NOERR;
    const ScriptNativeSlot* slot = nullptr;
    u16 f;
    u8* spBefore;
    u64 jumpAt = pos;  // the last jump taken

    // Operands are read only once the whole instruction is known to lie in
    // the code; a fault found here stops without counting the instruction.
#define NEED(len)                  \
    if (codeSize - pos < (len)) {  \
        err = CODE_LIMITS;         \
        goto stop;                 \
    }
#define FAIL(e)   \
    do {          \
        err = (e); \
        goto stop; \
    } while (0)
#define DISPATCH() goto* s_labels[code[pos]]
    // The common tail of an instruction whose new pc is in pos.
#define NEXT()                 \
    --left;                    \
    if (pos >= codeSize)       \
        goto at_end;           \
    if (left == 0)             \
        goto stop;             \
    DISPATCH()
    // The native of slot f (any u16: the table has SCRIPT_NATIVES
    // entries) when it is of the kind the instruction calls.
#define NATIVE_OF(kind)                                              \
    m_wNative = f;                                                   \
    if (f >= SCRIPT_NATIVES || natives[f].btKind != (kind))          \
        FAIL(INVALID_INDEX);                                         \
    slot = &natives[f]
    // The stack holds what the native pops (and `extra` bytes the machine
    // pops first) and has room for what it pushes.
#define ROOM(extra)                                                                 \
    {                                                                               \
        const i64 rest = (sp - base) - static_cast<i64>(slot->wPopped) - (extra);   \
        if (rest < 0 || rest + slot->wPushed > stackSize)                           \
            FAIL(STACK_LIMITS);                                                     \
    }
    // What natives and reports see of the instruction while a native runs.
#define SHOW()              \
    m_pPc = code + pos;     \
    m_pSp = sp
#define TAKE_NATIVE(kind, extra) \
    NATIVE_OF(kind);             \
    ROOM(extra)
    // After a call: a native that left the stack stops the run, counted,
    // and sp stays where it was before the call, inside the stack.
#define CHECK_SP()                            \
    if (sp < base || sp - base > stackSize) { \
        sp = m_pSp;                           \
        --left;                               \
        err = STACK_LIMITS;                   \
        goto stop;                            \
    }

    // The compiler turns a copy into an address in place: PUSH_A (PUSH_E)
    // and two NULL_INSTR. Both fillers run here, counted, unless the limit
    // falls on one of them.
#define SKIP_FILLERS()                                                                       \
    if (codeSize - pos >= 2 && code[pos] == OP_NULL_INSTR && code[pos + 1] == OP_NULL_INSTR && \
        left > 2) {                                                                          \
        pos += 2;                                                                            \
        left -= 2;                                                                           \
    }
    // Calls the native taken and goes on after the instruction of len bytes.
#define CALL_AND_NEXT(len)       \
    SHOW();                      \
    sp = slot->pfn(sp, arg);     \
    CHECK_SP();                  \
    pos += (len);                \
    NEXT()

    if (pos >= codeSize) {
        err = CODE_LIMITS;
        goto stop;
    }
    DISPATCH();

op_call:
op_cons_v:
    NEED(3);
    f = Get16(code + pos + 1);
    NATIVE_OF(NATIVE_CALL);
    goto* s_callFast[slot->btFast];
call_native:
    ROOM(0);
    CALL_AND_NEXT(3);

    // Built-ins carried out here, each exactly as its native does it. Their
    // slots pop what the kind pops and push less (MarkFast makes sure), and
    // sp never lies past the stack's end between instructions, so a pop
    // that fits is all the slot's stack check would find.
#define POPS(n)             \
    if (sp - base < (n))    \
        FAIL(STACK_LIMITS)

#define FAST_INT(name, kind)    \
    fast_##name:                \
    POPS(8);                    \
    sp = IntStep<kind>(sp);     \
    pos += 3;                   \
    NEXT();
    FAST_INT(add, FAST_INT_ADD)
    FAST_INT(sub, FAST_INT_SUB)
    FAST_INT(mul, FAST_INT_MUL)
    FAST_INT(div, FAST_INT_DIV)
    FAST_INT(eq, FAST_INT_EQ)
    FAST_INT(ne, FAST_INT_NE)
    FAST_INT(lt, FAST_INT_LT)
    FAST_INT(gt, FAST_INT_GT)
#undef FAST_INT
fast_assign4:
    POPS(8);
    sp -= 8;
    AssignN<4>(sp, base, stackRef, stackBytes);
    pos += 3;
    NEXT();
fast_pop4:
    POPS(4);
    sp -= 4;
    pos += 3;
    NEXT();

op_dbg_call:
    NEED(7);
    f = Get16(code + pos + 1);
    TAKE_NATIVE(NATIVE_CALL, 0);
    SHOW();
    spBefore = sp;
    sp = slot->pfn(sp, arg);
    CHECK_SP();
    if (sp - spBefore != GetI32(code + pos + 3))
        FAIL(INVALID_INDEX);
    pos += 7;
    NEXT();

op_push_a: {
    NEED(5);
    const u32 off = Get32(code + pos + 1);
    if (static_cast<i32>(off) < 0 || off > static_cast<u64>(stackSize))
        FAIL(INVALID_STOFF);
    if (sp - base + 4 > stackSize)
        FAIL(STACK_LIMITS);
    Put32(sp, stackRef + off);
    sp += 4;
    pos += 5;
    SKIP_FILLERS();
    NEXT();
}

op_push_e: {
    NEED(3);
    const u16 s = Get16(code + pos + 1);
    if (s >= SCRIPT_NATIVES || natives[s].btKind != NATIVE_VARIABLE || !natives[s].variable)
        FAIL(INVALID_INDEX);
    if (sp - base + 4 > stackSize)
        FAIL(STACK_LIMITS);
    Put32(sp, natives[s].variable);
    sp += 4;
    pos += 3;
    SKIP_FILLERS();
    NEXT();
}

op_cons_i:
    NEED(7);
    f = Get16(code + pos + 1);
    TAKE_NATIVE(NATIVE_CALL, 0);
    arg.i = GetI32(code + pos + 3);
    if (slot->btFast == FAST_INT_LIT) {
        Put32(sp, static_cast<u32>(arg.i));
        sp += 4;
        pos += 7;
        NEXT();
    }
    CALL_AND_NEXT(7);

op_cons_f:
    NEED(11);
    f = Get16(code + pos + 1);
    TAKE_NATIVE(NATIVE_CALL, 0);
    arg.f = std::bit_cast<double>(static_cast<u64>(Get32(code + pos + 3)) |
                                  static_cast<u64>(Get32(code + pos + 7)) << 32);
    CALL_AND_NEXT(11);

op_cons_s: {
    NEED(4);
    // The text must end inside the code.
    const void* nul = std::memchr(code + pos + 3, 0, codeSize - pos - 3);
    if (!nul)
        FAIL(CODE_LIMITS);
    f = Get16(code + pos + 1);
    m_wNative = f;
    if (f >= SCRIPT_NATIVES || (natives[f].btKind != NATIVE_CALL && natives[f].btKind != NATIVE_TEXT))
        FAIL(INVALID_INDEX);
    slot = &natives[f];
    ROOM(0);
    arg.text = reinterpret_cast<const char*>(code + pos + 3);
    SHOW();
    sp = slot->pfn(sp, arg);
    CHECK_SP();
    pos = static_cast<u64>(static_cast<const u8*>(nul) - code) + 1;
    NEXT();
}

op_cons_a: {
    NEED(7);
    f = Get16(code + pos + 1);
    const u32 off = Get32(code + pos + 3);
    NATIVE_OF(NATIVE_CALL);
    if (static_cast<i32>(off) < 0 || off > static_cast<u64>(stackSize))
        FAIL(INVALID_STOFF);
    ROOM(0);
    if (slot->btFast == FAST_LOAD4) {
        // Inside this stack's bytes (the slack covers an offset at its end).
        std::memmove(sp, base + off, 4);
        sp += 4;
        pos += 7;
        NEXT();
    }
    arg.ref = stackRef + off;
    CALL_AND_NEXT(7);
}

op_cons_e: {
    NEED(5);
    f = Get16(code + pos + 1);
    const u16 s = Get16(code + pos + 3);
    NATIVE_OF(NATIVE_CALL);
    if (s >= SCRIPT_NATIVES || natives[s].btKind != NATIVE_VARIABLE || !natives[s].variable)
        FAIL(INVALID_INDEX);
    ROOM(0);
    arg.ref = natives[s].variable;
    CALL_AND_NEXT(5);
}

op_cons_b:
    NEED(4);
    f = Get16(code + pos + 1);
    TAKE_NATIVE(NATIVE_CALL, 0);
    arg.b = code[pos + 3];
    if (slot->btFast == FAST_BOOL_LIT) {
        *sp++ = arg.b ? 1 : 0;
        pos += 4;
        NEXT();
    }
    CALL_AND_NEXT(4);

op_drop_call:
    NEED(3);
    f = Get16(code + pos + 1);
    // The machine pops the word before the native runs: 4 bytes more.
    TAKE_NATIVE(NATIVE_CALL, 4);
    sp -= 4;
    arg.ref = Get32(sp);
    CALL_AND_NEXT(3);

op_jump: {
    NEED(5);
    jumpAt = pos;
    const i32 d = GetI32(code + pos + 1);
    // Out of the code either way wraps pos past codeSize: CODE_LIMITS.
    pos = d >= 0 ? pos + static_cast<u64>(d) + 5 : pos - static_cast<u64>(-static_cast<i64>(d));
    NEXT();
}

op_jfalse:
op_jtrue: {
    NEED(7);
    const BOOL jumpWhen = (code[pos] & 0x7F) == OP_JTRUE;
    f = Get16(code + pos + 1);
    TAKE_NATIVE(NATIVE_ISTRUE, 0);
    BOOL r;
    if (slot->btFast == FAST_INT_ISTRUE) {
        sp -= 4;
        r = Get32(sp) != 0;
    } else if (slot->btFast == FAST_BOOL_ISTRUE) {
        r = *--sp != 0;
    } else {
        SHOW();
        // Through a copy: sp itself stays in a register.
        u8* moved = sp;
        r = slot->pfnIsTrue(&moved) != 0;
        sp = moved;
        CHECK_SP();
    }
    if (r == jumpWhen) {
        jumpAt = pos;
        const i32 d = GetI32(code + pos + 3);
        pos = d >= 0 ? pos + static_cast<u64>(d) + 7 : pos - static_cast<u64>(-static_cast<i64>(d));
    } else {
        pos += 7;
    }
    NEXT();
}

op_end:
    ++pos;
    --left;
    goto stop;

op_src_line:
    NEED(5);
    m_dwLine = Get32(code + pos + 1);
    pos += 5;
    if (m_bStepLines) {
        --left;
        goto stop;
    }
    NEXT();

op_null_instr:
    ++pos;
    NEXT();

op_bad:
    err = INVALID_COP;
    goto stop;

at_end:
    // pos equal to the code size is a normal end; past it (or below the
    // start, which wrapped) is not.
    if (pos != codeSize)
        err = CODE_LIMITS;

stop:
#undef NEED
#undef FAIL
#undef DISPATCH
#undef NEXT
#undef NATIVE_OF
#undef ROOM
#undef TAKE_NATIVE
#undef CHECK_SP
#undef CALL_AND_NEXT
#undef SHOW
#undef SKIP_FILLERS
#undef POPS
    // Only a jump takes pos out of the code; the failed jump is the place
    // the error names, on this machine and on the decoded one, which hands
    // such a jump over to this one.
    if (pos <= codeSize)
        m_pPc = code + pos;
    else if (jumpAt < codeSize)
        m_pPc = code + jumpAt;
    m_pSp = sp;
    if (err != ERR_NOERR)
        m_err = err;
    return left;
}
