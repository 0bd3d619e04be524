// The machine over the decoded form of a block (decode.h): each record jumps
// straight to the next record's handler. It does what the byte-code machine
// (machine.cpp) does, instruction for instruction: the same stores to the
// stack, the same operand for natives, the same m_wNative, m_pPc and m_dwLine
// while a native runs and count; the line, which records carry (decode.h),
// reaches the context only where it can be seen: before a native, at a stop
// and at a hand-over. Whatever it is not sure to do the same way (a record
// that hands over, a stack depth outside the record's range, a limit that
// ends inside a fused sequence, m_bStepLines set by a native) it gives to the
// byte-code machine at that instruction, with the state that machine would
// have there; the rest of that Run is the byte-code machine's.
#include <cstring>
#include <iterator>

#include "script/decode.h"

using namespace script_vm;

u32 CScriptContext::RunThreaded(u32 left, ScriptDecoded** keep)
{
    // One label per kind, in the kinds' order; then the same for a record
    // with a line folded in before it, which counts the line and runs the
    // record after it (a copy of this one, with that line).
#define KINDS(K) \
    K(bail) K(at_end) K(call) \
    K(add) K(sub) K(mul) K(div) K(eq) K(ne) K(lt) K(gt) \
    K(assign4) K(pop4) \
    K(cons_i_lit) K(cons_i) K(cons_f) K(cons_s) K(cons_a_load) K(cons_a) K(cons_e) \
    K(cons_b_lit) K(cons_b) K(drop_call) \
    K(f_lit) K(f_load) K(i2f) K(fadd) K(fsub) K(fmul) K(fdiv) K(feq) K(fne) K(flt) K(fgt) K(fneg) \
    K(assign8) K(pop8) \
    K(push_a) K(push_a3) K(push_e) K(push_e3) \
    K(jump) K(jcond_int) K(jcond_bool) K(jcond_native) \
    K(end) K(src_line) K(null) \
    K(ll_add) K(ll_sub) K(ll_mul) K(ll_div) K(ll_eq) K(ll_ne) K(ll_lt) K(ll_gt) \
    K(li_add) K(li_sub) K(li_mul) K(li_div) K(li_eq) K(li_ne) K(li_lt) K(li_gt) \
    K(ll_eq_j) K(ll_ne_j) K(ll_lt_j) K(ll_gt_j) \
    K(li_eq_j) K(li_ne_j) K(li_lt_j) K(li_gt_j) \
    K(st_ll_add) K(st_ll_sub) K(st_ll_mul) K(st_ll_div) \
    K(st_li_add) K(st_li_sub) K(st_li_mul) K(st_li_div) \
    K(st_l) K(st_i) \
    K(sp_ll_add) K(sp_ll_sub) K(sp_ll_mul) K(sp_ll_div) \
    K(sp_li_add) K(sp_li_sub) K(sp_li_mul) K(sp_li_div) \
    K(sp_l) K(sp_i) \
    K(pop4n) \
    K(fll_add) K(fll_sub) K(fll_mul) K(fll_div) K(fll_eq) K(fll_ne) K(fll_lt) K(fll_gt) \
    K(fli_add) K(fli_sub) K(fli_mul) K(fli_div) K(fli_eq) K(fli_ne) K(fli_lt) K(fli_gt) \
    K(fll_eq_j) K(fll_ne_j) K(fll_lt_j) K(fll_gt_j) \
    K(fli_eq_j) K(fli_ne_j) K(fli_lt_j) K(fli_gt_j) \
    K(load_i2f) \
    K(a_fll_add) K(a_fll_sub) K(a_fll_mul) K(a_fll_div) \
    K(a_fli_add) K(a_fli_sub) K(a_fli_mul) K(a_fli_div) \
    K(if_add_st) K(if_sub_st) K(if_mul_st) K(if_div_st) \
    K(lf_add_st) K(lf_sub_st) K(lf_mul_st) K(lf_div_st) \
    K(cf_add_st) K(cf_sub_st) K(cf_mul_st) K(cf_div_st) \
    K(f_add_st) K(f_sub_st) K(f_mul_st) K(f_div_st) \
    K(str_join_lit)
#define PLAIN(x) &&k_##x,
#define FOLDED(x) &&l_##x,
    static const void* const s_handlers[] = {KINDS(PLAIN) KINDS(FOLDED)};
#undef PLAIN
#undef FOLDED
#undef KINDS
    static_assert(std::size(s_handlers) == 2 * SK_KINDS);

    const u8* const code = m_pCodeStart;
    u8* sp = m_pSp;
    ScriptArg arg{};
    // The call interface keeps the form of the block it has just compared;
    // anyone else (and any later Run) looks it up, which compares the code.
    // A kept form of another natives state is given up.
    ScriptDecoded* d = keep ? *keep : nullptr;
    const u64 gen = ScriptNativesGeneration();
    if (d && d->gen == gen) {
        ++d->refs;
    } else {
        if (d) {
            ScriptDecodedRelease(d);
            *keep = nullptr;
        }
        d = ScriptDecodedFor(code, m_header.dwCodeSize, m_dwStackSize, m_pNatives, s_handlers);
        if (keep && d) {
            ++d->refs;
            *keep = d;
        }
    }
    const ScriptOp* op = d ? d->At(static_cast<u32>(m_pPc - code)) : nullptr;
    if (!op) {
        ScriptDecodedRelease(d);
        return Interpret(static_cast<u64>(m_pPc - code), sp, left, arg);
    }
    const ScriptOp* const ops = d->ops.data();
    u8* const base = m_pStackBase;
    const i64 stackSize = m_dwStackSize;
    const SRef stackRef = m_stackRef;
    const u32 stackBytes = m_dwStackSize + kStackSlack;
    ERR err = ERR_NOERR;
    BOOL r;
    // The record that ran last when the run stops (the context's line is
    // the one after it); null where none did or its line is op's.
    const ScriptOp* last = nullptr;
    // The instructions left less kNear: while it is negative, each record
    // is let run only when all its instructions fit in the limit; above,
    // any record fits.
    constexpr i64 kNear = 256;
    static_assert(kNear > 0xFF, "more than a record's count");
    i64 spare = i64{left} - kNear;
#define LEFT() static_cast<u32>(spare + kNear)

    // The record runs only at a stack depth inside its range (sp lies in
    // the stack between records, so its depth fits in 32 bits).
#define IN_RANGE() (static_cast<u32>(sp - base) - op->lo <= op->span)
#define CHECK() \
    if (!IN_RANGE()) \
    goto bail
#define DISPATCH() goto* op->h
    // From op, which ran n instructions, on to the record to.
#define GO(n, to)                    \
    {                                \
        const ScriptOp* to_ = (to);  \
        spare -= (n);                \
        if (spare < 0) {             \
            last = op;               \
            op = to_;                \
            goto near;               \
        }                            \
        op = to_;                    \
        DISPATCH();                  \
    }
#define NEXT(n)                  \
    {                            \
        op += (n);               \
        spare -= (n);            \
        if (spare < 0) {         \
            last = op - (n);     \
            goto near;           \
        }                        \
        DISPATCH();              \
    }
    // A record with a line folded in before it: the line counted, on to
    // the record after it, which the handler runs.
#define ENTRY(name) \
    l_##name:       \
    ++op;           \
    --spare;        \
    k_##name:
#define SHOW()                    \
    m_pPc = code + op->pos;       \
    m_pSp = sp;                   \
    if (op->lines & LINE_OUT)     \
        m_dwLine = op->lineOut
    // After a native: one that left the stack stops the run, counted, with
    // sp where it was; one that set m_bStepLines leaves the rest to the
    // byte-code machine, which stops at the next line; so does one that
    // changed a natives table (registered or dropped variables), since the
    // records hold what the slots held when they were decoded.
#define HAND_OVER() (m_bStepLines || ScriptNativesGeneration() != gen)
#define LEFT_STACK()                                 \
    if (sp < base || sp - base > stackSize) {        \
        sp = m_pSp;                                  \
        --spare;                                     \
        err = STACK_LIMITS;                          \
        last = op;                                   \
        goto stop;                                   \
    }
    // On to the record to after a native ran.
#define AFTER_CALL_TO(to)                            \
    {                                                \
        last = op;                                   \
        op = (to);                                   \
        if (--spare == -kNear)                       \
            goto stop;                               \
        if (HAND_OVER())                             \
            goto bail;                               \
        if (spare < 0)                               \
            goto near;                               \
        DISPATCH();                                  \
    }
#define AFTER_CALL() \
    LEFT_STACK();    \
    AFTER_CALL_TO(op + 1)
#define CALL_NATIVE()            \
    SHOW();                      \
    sp = op->pfn(sp, arg);       \
    AFTER_CALL()

    // The steps of the built-ins, as the byte-code machine does them.
#define S_LOAD(off)                          \
    std::memmove(sp, base + (off), 4);       \
    sp += 4
#define S_LIT(v)                             \
    arg.i = static_cast<i32>(v);             \
    Put32(sp, static_cast<u32>(arg.i));      \
    sp += 4
#define S_PUSH_A(off)                        \
    Put32(sp, stackRef + (off));             \
    sp += 4
#define S_ADD sp = IntStep<FAST_INT_ADD>(sp)
#define S_SUB sp = IntStep<FAST_INT_SUB>(sp)
#define S_MUL sp = IntStep<FAST_INT_MUL>(sp)
#define S_DIV sp = IntStep<FAST_INT_DIV>(sp)
#define S_EQ sp = IntStep<FAST_INT_EQ>(sp)
#define S_NE sp = IntStep<FAST_INT_NE>(sp)
#define S_LT sp = IntStep<FAST_INT_LT>(sp)
#define S_GT sp = IntStep<FAST_INT_GT>(sp)
#define S_ASSIGN4 \
    sp -= 8;      \
    AssignN<4>(sp, base, stackRef, stackBytes)
    // A real loaded from the frame, with the address its native would get
    // (inside this stack's bytes, as the native finds them: the slack covers
    // an offset at its end); the record's real literal (the operand unused).
#define S_FLOAD(off)                         \
    arg.ref = stackRef + (off);              \
    std::memmove(sp, base + (off), 8);       \
    sp += 8
#define S_FLIT(unused)                       \
    arg.f = op->arg.f;                       \
    PutF(sp, arg.f);                         \
    sp += 8

    if (spare < 0)
        goto near;
    DISPATCH();

ENTRY(call)
    CHECK();
    m_wNative = op->f;
    CALL_NATIVE();

#define BUILTIN(name, ...) \
    ENTRY(name)            \
    CHECK();               \
    m_wNative = op->f;     \
    __VA_ARGS__;           \
    NEXT(1);
    BUILTIN(add, S_ADD)
    BUILTIN(sub, S_SUB)
    BUILTIN(mul, S_MUL)
    BUILTIN(div, S_DIV)
    BUILTIN(eq, S_EQ)
    BUILTIN(ne, S_NE)
    BUILTIN(lt, S_LT)
    BUILTIN(gt, S_GT)
    BUILTIN(assign4, S_ASSIGN4)
    BUILTIN(pop4, sp -= 4)
    BUILTIN(cons_i_lit, S_LIT(op->b))
    BUILTIN(cons_a_load, S_LOAD(op->a))

    // The real built-ins: each with the operand its native would get.
    BUILTIN(i2f, sp = IntToReal(sp))
    BUILTIN(fadd, sp = RealStep<FAST_FLT_ADD>(sp))
    BUILTIN(fsub, sp = RealStep<FAST_FLT_SUB>(sp))
    BUILTIN(fmul, sp = RealStep<FAST_FLT_MUL>(sp))
    BUILTIN(fdiv, sp = RealStep<FAST_FLT_DIV>(sp))
    BUILTIN(feq, sp = RealStep<FAST_FLT_EQ>(sp))
    BUILTIN(fne, sp = RealStep<FAST_FLT_NE>(sp))
    BUILTIN(flt, sp = RealStep<FAST_FLT_LT>(sp))
    BUILTIN(fgt, sp = RealStep<FAST_FLT_GT>(sp))
    BUILTIN(fneg, sp = RealStep<FAST_FLT_NEG>(sp))
    BUILTIN(assign8, sp -= 12; AssignN<8>(sp, base, stackRef, stackBytes))
    BUILTIN(pop8, sp -= 8)
    BUILTIN(f_lit, S_FLIT(0))
    BUILTIN(f_load, S_FLOAD(op->a))
#undef BUILTIN

ENTRY(cons_i)
    CHECK();
    m_wNative = op->f;
    arg.i = static_cast<i32>(op->b);
    CALL_NATIVE();
ENTRY(cons_b_lit)
    CHECK();
    m_wNative = op->f;
    arg.b = static_cast<u8>(op->b);
    *sp++ = arg.b ? 1 : 0;
    NEXT(1);
ENTRY(cons_b)
    CHECK();
    m_wNative = op->f;
    arg.b = static_cast<u8>(op->b);
    CALL_NATIVE();
ENTRY(cons_f)
    CHECK();
    m_wNative = op->f;
    arg.f = op->arg.f;
    CALL_NATIVE();
ENTRY(cons_s)
    CHECK();
    m_wNative = op->f;
    arg.text = op->arg.text;
    CALL_NATIVE();
ENTRY(cons_a)
    CHECK();
    m_wNative = op->f;
    arg.ref = stackRef + op->a;
    CALL_NATIVE();
ENTRY(cons_e)
    CHECK();
    m_wNative = op->f;
    arg.ref = op->arg.ref;
    CALL_NATIVE();
ENTRY(drop_call)
    CHECK();
    m_wNative = op->f;
    sp -= 4;
    arg.ref = Get32(sp);
    CALL_NATIVE();

ENTRY(push_a)
    CHECK();
    S_PUSH_A(op->a);
    NEXT(1);
ENTRY(push_a3)
    CHECK();
    S_PUSH_A(op->a);
    NEXT(3);
ENTRY(push_e)
    CHECK();
    Put32(sp, op->b);
    sp += 4;
    NEXT(1);
ENTRY(push_e3)
    CHECK();
    Put32(sp, op->b);
    sp += 4;
    NEXT(3);

ENTRY(jump)
    GO(1, ops + op->a);

#define JUMP_ON(r) GO(1, (r) == op->when ? ops + op->a : op + 1)
ENTRY(jcond_int)
    CHECK();
    m_wNative = op->f;
    sp -= 4;
    r = Get32(sp) != 0;
    JUMP_ON(r);
ENTRY(jcond_bool)
    CHECK();
    m_wNative = op->f;
    r = *--sp != 0;
    JUMP_ON(r);
ENTRY(jcond_native)
    CHECK();
    m_wNative = op->f;
    SHOW();
    {
        // Through a copy: sp itself stays in a register.
        u8* moved = sp;
        r = op->pfnIsTrue(&moved) != 0;
        sp = moved;
    }
    LEFT_STACK();
    if (HAND_OVER())
        AFTER_CALL_TO(r == op->when ? ops + op->a : op + 1);
    JUMP_ON(r);
#undef JUMP_ON

ENTRY(end)
    last = op++;
    --spare;
    goto stop;
ENTRY(src_line)
    m_dwLine = op->a;
    NEXT(1);
ENTRY(null)
    NEXT(1);

    // Fused sequences.
#define FUSED2(name, first, second, step) \
    ENTRY(name)                         \
    CHECK();                            \
    first(op->a);                         \
    second(op->b);                        \
    step;                                 \
    m_wNative = op->f;                    \
    NEXT(3);
    FUSED2(ll_add, S_LOAD, S_LOAD, S_ADD)
    FUSED2(ll_sub, S_LOAD, S_LOAD, S_SUB)
    FUSED2(ll_mul, S_LOAD, S_LOAD, S_MUL)
    FUSED2(ll_div, S_LOAD, S_LOAD, S_DIV)
    FUSED2(ll_eq, S_LOAD, S_LOAD, S_EQ)
    FUSED2(ll_ne, S_LOAD, S_LOAD, S_NE)
    FUSED2(ll_lt, S_LOAD, S_LOAD, S_LT)
    FUSED2(ll_gt, S_LOAD, S_LOAD, S_GT)
    FUSED2(li_add, S_LOAD, S_LIT, S_ADD)
    FUSED2(li_sub, S_LOAD, S_LIT, S_SUB)
    FUSED2(li_mul, S_LOAD, S_LIT, S_MUL)
    FUSED2(li_div, S_LOAD, S_LIT, S_DIV)
    FUSED2(li_eq, S_LOAD, S_LIT, S_EQ)
    FUSED2(li_ne, S_LOAD, S_LIT, S_NE)
    FUSED2(li_lt, S_LOAD, S_LIT, S_LT)
    FUSED2(li_gt, S_LOAD, S_LIT, S_GT)

    // The values stay in registers: the same bytes are stored as the steps
    // store them, but nothing is read back. The second value is read after
    // the first is stored, as the steps read it (its slot may be that one).
    // The end of a fused compare-and-jump of 4 instructions on r.
#define JUMP_AFTER_4() \
    m_wNative = op->f; \
    GO(4, r == op->when ? ops + op->c : op + 4)
#define V_LOAD(off) Get32(base + (off))
#define V_LIT(v) (arg.i = static_cast<i32>(v), static_cast<u32>(arg.i))
#define FUSED_J(name, second, rel)                          \
    ENTRY(name)                                           \
    CHECK();                                              \
    {                                                       \
        const u32 x = Get32(base + op->a);                  \
        Put32(sp, x);                                       \
        const u32 y = second(op->b);                        \
        Put32(sp + 4, y);                                   \
        r = static_cast<i32>(x) rel static_cast<i32>(y);    \
        *sp = static_cast<u8>(r);                           \
    }                                                       \
    JUMP_AFTER_4();
    FUSED_J(ll_eq_j, V_LOAD, ==)
    FUSED_J(ll_ne_j, V_LOAD, !=)
    FUSED_J(ll_lt_j, V_LOAD, <)
    FUSED_J(ll_gt_j, V_LOAD, >)
    FUSED_J(li_eq_j, V_LIT, ==)
    FUSED_J(li_ne_j, V_LIT, !=)
    FUSED_J(li_lt_j, V_LIT, <)
    FUSED_J(li_gt_j, V_LIT, >)
#undef V_LOAD
#undef V_LIT
#undef FUSED_J

    // Stores: the address pushed (PUSH_A and its fillers, 3 instructions)
    // or loaded (1), then the value, then the assignment.
#define FUSED_STORE(name, address, len, second, step) \
    ENTRY(name)                                       \
    CHECK();                                          \
    address(op->a);                                   \
    S_LOAD(op->b);                                    \
    second(op->c);                                    \
    step;                                             \
    S_ASSIGN4;                                        \
    m_wNative = op->f;                                \
    NEXT(len + 4);
#define FUSED_STORE1(name, address, len, value) \
    ENTRY(name)                                 \
    CHECK();                                    \
    address(op->a);                             \
    value(op->b);                               \
    S_ASSIGN4;                                  \
    m_wNative = op->f;                          \
    NEXT(len + 2);
    FUSED_STORE(st_ll_add, S_PUSH_A, 3, S_LOAD, S_ADD)
    FUSED_STORE(st_ll_sub, S_PUSH_A, 3, S_LOAD, S_SUB)
    FUSED_STORE(st_ll_mul, S_PUSH_A, 3, S_LOAD, S_MUL)
    FUSED_STORE(st_ll_div, S_PUSH_A, 3, S_LOAD, S_DIV)
    FUSED_STORE(st_li_add, S_PUSH_A, 3, S_LIT, S_ADD)
    FUSED_STORE(st_li_sub, S_PUSH_A, 3, S_LIT, S_SUB)
    FUSED_STORE(st_li_mul, S_PUSH_A, 3, S_LIT, S_MUL)
    FUSED_STORE(st_li_div, S_PUSH_A, 3, S_LIT, S_DIV)
    FUSED_STORE1(st_l, S_PUSH_A, 3, S_LOAD)
    FUSED_STORE1(st_i, S_PUSH_A, 3, S_LIT)
    FUSED_STORE(sp_ll_add, S_LOAD, 1, S_LOAD, S_ADD)
    FUSED_STORE(sp_ll_sub, S_LOAD, 1, S_LOAD, S_SUB)
    FUSED_STORE(sp_ll_mul, S_LOAD, 1, S_LOAD, S_MUL)
    FUSED_STORE(sp_ll_div, S_LOAD, 1, S_LOAD, S_DIV)
    FUSED_STORE(sp_li_add, S_LOAD, 1, S_LIT, S_ADD)
    FUSED_STORE(sp_li_sub, S_LOAD, 1, S_LIT, S_SUB)
    FUSED_STORE(sp_li_mul, S_LOAD, 1, S_LIT, S_MUL)
    FUSED_STORE(sp_li_div, S_LOAD, 1, S_LIT, S_DIV)
    FUSED_STORE1(sp_l, S_LOAD, 1, S_LOAD)
    FUSED_STORE1(sp_i, S_LOAD, 1, S_LIT)
#undef FUSED_STORE
#undef FUSED_STORE1

ENTRY(pop4n) {
    const u32 n = op->c;
    CHECK();
    sp -= 4 * n;
    m_wNative = op->f;
    NEXT(n);
}

    // Real sequences, step by step as the records they stand for.
    FUSED2(fll_add, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_ADD>(sp))
    FUSED2(fll_sub, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_SUB>(sp))
    FUSED2(fll_mul, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_MUL>(sp))
    FUSED2(fll_div, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_DIV>(sp))
    FUSED2(fll_eq, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_EQ>(sp))
    FUSED2(fll_ne, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_NE>(sp))
    FUSED2(fll_lt, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_LT>(sp))
    FUSED2(fll_gt, S_FLOAD, S_FLOAD, sp = RealStep<FAST_FLT_GT>(sp))
    FUSED2(fli_add, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_ADD>(sp))
    FUSED2(fli_sub, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_SUB>(sp))
    FUSED2(fli_mul, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_MUL>(sp))
    FUSED2(fli_div, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_DIV>(sp))
    FUSED2(fli_eq, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_EQ>(sp))
    FUSED2(fli_ne, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_NE>(sp))
    FUSED2(fli_lt, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_LT>(sp))
    FUSED2(fli_gt, S_FLOAD, S_FLIT, sp = RealStep<FAST_FLT_GT>(sp))
#undef FUSED2
#define FUSED_REAL_J(name, second, k)           \
    ENTRY(name)                               \
    CHECK();                                  \
    S_FLOAD(op->a);                             \
    second(op->b);                              \
    sp = RealStep<k>(sp);                       \
    r = *--sp != 0;                             \
    JUMP_AFTER_4();
    FUSED_REAL_J(fll_eq_j, S_FLOAD, FAST_FLT_EQ)
    FUSED_REAL_J(fll_ne_j, S_FLOAD, FAST_FLT_NE)
    FUSED_REAL_J(fll_lt_j, S_FLOAD, FAST_FLT_LT)
    FUSED_REAL_J(fll_gt_j, S_FLOAD, FAST_FLT_GT)
    FUSED_REAL_J(fli_eq_j, S_FLIT, FAST_FLT_EQ)
    FUSED_REAL_J(fli_ne_j, S_FLIT, FAST_FLT_NE)
    FUSED_REAL_J(fli_lt_j, S_FLIT, FAST_FLT_LT)
    FUSED_REAL_J(fli_gt_j, S_FLIT, FAST_FLT_GT)
#undef FUSED_REAL_J
#undef JUMP_AFTER_4
ENTRY(load_i2f)
    CHECK();
    S_LOAD(op->a);
    sp = IntToReal(sp);
    m_wNative = op->f;
    NEXT(2);

    // Real statements with the values in registers: the same bytes are
    // stored as the steps store them and each value is read where the
    // steps read it (a frame value after the stores before it), but what
    // was just stored is not read back. The second operand of a statement's
    // start, and of its end: an int loaded and cast, a real loaded (with
    // the address its native would get), a real literal.
#define V_FLOAD(off) (arg.ref = stackRef + (off), GetF(base + (off)))
#define V_FLIT(unused) (arg.f = op->arg.f)
#define V_CAST(off) static_cast<double>(GetI32(base + (off)))
#define FUSED_START(name, second, k)               \
    ENTRY(name)                                    \
    CHECK();                                       \
    S_PUSH_A(op->a);                               \
    {                                              \
        const double x = V_FLOAD(op->b);           \
        PutF(sp, x);                               \
        const double y = second(op->c);            \
        PutF(sp + 8, y);                           \
        PutF(sp, RealOp<k>(x, y));                 \
    }                                              \
    sp += 8;                                       \
    m_wNative = op->f;                             \
    NEXT(6);
    FUSED_START(a_fll_add, V_FLOAD, FAST_FLT_ADD)
    FUSED_START(a_fll_sub, V_FLOAD, FAST_FLT_SUB)
    FUSED_START(a_fll_mul, V_FLOAD, FAST_FLT_MUL)
    FUSED_START(a_fll_div, V_FLOAD, FAST_FLT_DIV)
    FUSED_START(a_fli_add, V_FLIT, FAST_FLT_ADD)
    FUSED_START(a_fli_sub, V_FLIT, FAST_FLT_SUB)
    FUSED_START(a_fli_mul, V_FLIT, FAST_FLT_MUL)
    FUSED_START(a_fli_div, V_FLIT, FAST_FLT_DIV)
#undef FUSED_START
    // The end: the operand pushed (n records), the operator on the value
    // below it, the result stored through the address below that.
#define FUSED_END(name, second, n, k)                                   \
    ENTRY(name)                                                         \
    CHECK();                                                            \
    {                                                                   \
        const double y = second(op->a);                                 \
        PutF(sp, y);                                                    \
        const double v = RealOp<k>(GetF(sp - 8), y);                    \
        PutF(sp - 8, v);                                                \
        sp -= 12;                                                       \
        AssignReal(Get32(sp), v, base, stackRef, stackBytes);           \
    }                                                                   \
    m_wNative = op->f;                                                  \
    NEXT(n + 2);
    FUSED_END(if_add_st, V_CAST, 2, FAST_FLT_ADD)
    FUSED_END(if_sub_st, V_CAST, 2, FAST_FLT_SUB)
    FUSED_END(if_mul_st, V_CAST, 2, FAST_FLT_MUL)
    FUSED_END(if_div_st, V_CAST, 2, FAST_FLT_DIV)
    FUSED_END(lf_add_st, V_FLOAD, 1, FAST_FLT_ADD)
    FUSED_END(lf_sub_st, V_FLOAD, 1, FAST_FLT_SUB)
    FUSED_END(lf_mul_st, V_FLOAD, 1, FAST_FLT_MUL)
    FUSED_END(lf_div_st, V_FLOAD, 1, FAST_FLT_DIV)
    FUSED_END(cf_add_st, V_FLIT, 1, FAST_FLT_ADD)
    FUSED_END(cf_sub_st, V_FLIT, 1, FAST_FLT_SUB)
    FUSED_END(cf_mul_st, V_FLIT, 1, FAST_FLT_MUL)
    FUSED_END(cf_div_st, V_FLIT, 1, FAST_FLT_DIV)
#undef FUSED_END
#define FUSED_OP_ST(name, k)                                            \
    ENTRY(name)                                                         \
    CHECK();                                                            \
    {                                                                   \
        const double v = RealOp<k>(GetF(sp - 16), GetF(sp - 8));        \
        PutF(sp - 16, v);                                               \
        sp -= 20;                                                       \
        AssignReal(Get32(sp), v, base, stackRef, stackBytes);           \
    }                                                                   \
    m_wNative = op->f;                                                  \
    NEXT(2);
    FUSED_OP_ST(f_add_st, FAST_FLT_ADD)
    FUSED_OP_ST(f_sub_st, FAST_FLT_SUB)
    FUSED_OP_ST(f_mul_st, FAST_FLT_MUL)
    FUSED_OP_ST(f_div_st, FAST_FLT_DIV)
#undef FUSED_OP_ST
#undef V_FLOAD
#undef V_FLIT
#undef V_CAST

    // "s = x + literal"; where its natives must run one by one, the address
    // is pushed and the records from the copy on run.
ENTRY(str_join_lit)
    CHECK();
    if (!StrJoinLiteralInto(sp, base, stackRef, op->a, op->b, op->arg.text, op->c)) {
        sp += 4;
        NEXT(3);
    }
    arg.text = op->arg.text;
    m_wNative = op->f;
    NEXT(7);

near:
    if (spare == -kNear)
        goto stop;
    if (op->len > spare + kNear)
        goto bail;
    DISPATCH();

ENTRY(bail)
    if (op->lines & LINE_IN)
        m_dwLine = op->lineIn;
    ScriptDecodedRelease(d);
    return Interpret(op->pos, sp, LEFT(), arg);

ENTRY(at_end)
    last = nullptr;
stop:
    if (last ? last->lines & LINE_OUT : op->lines & LINE_IN)
        m_dwLine = last ? last->lineOut : op->lineIn;
    m_pPc = code + op->pos;
    m_pSp = sp;
    if (err != ERR_NOERR)
        m_err = err;
    ScriptDecodedRelease(d);
    return LEFT();

bail:
    if (op->kind != SK_AT_END)
        goto k_bail;
    last = nullptr;
    goto stop;

#undef IN_RANGE
#undef LEFT
#undef CHECK
#undef DISPATCH
#undef GO
#undef NEXT
#undef ENTRY
#undef LEFT_STACK
#undef AFTER_CALL_TO
#undef SHOW
#undef AFTER_CALL
#undef HAND_OVER
#undef CALL_NATIVE
#undef S_LOAD
#undef S_LIT
#undef S_PUSH_A
#undef S_ADD
#undef S_SUB
#undef S_MUL
#undef S_DIV
#undef S_EQ
#undef S_NE
#undef S_LT
#undef S_GT
#undef S_ASSIGN4
#undef S_FLOAD
#undef S_FLIT
}
