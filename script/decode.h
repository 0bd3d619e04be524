// The machine's pre-decoded form of a code block: one record per
// instruction, its operands read, its native's slot looked up and checked,
// its jump target resolved to a record, and common sequences fused into one
// record that runs them all (threaded.cpp runs it; machine.cpp is the
// definition it must match).
//
// Decoding checks once what the byte-code machine checks per instruction:
// an instruction that does not fit in the code, names no native (or
// variable) of its kind, has a frame offset outside the stack or jumps to
// anything but an instruction or the code's end decodes into a hand-over
// record, where the byte-code machine takes over and meets the fault itself,
// at the same instruction and count. What depends on the stack pointer is
// left to run time as one range of stack depths per record.
//
// Decoded forms are kept in a small cache keyed by the code's address, its
// bytes (compared whole), the stack size, the natives table and the
// runtime's count of changes to natives tables (ScriptNativesGeneration), so
// a freed block whose address is reused, or a table changed between runs,
// is never run from a stale form. One thread; a form in use by a running
// context is counted and outlives its replacement in the cache.
#pragma once

#include <cstring>
#include <vector>

#include "script/runtime.h"

// What both machines share.
namespace script_vm {

// Unaligned little-endian words as single moves (the build is little-endian,
// types.h asserts it); the byte-wise helpers are not always merged into one.
inline u16 Get16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline u32 Get32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline i32 GetI32(const u8* p) { return static_cast<i32>(Get32(p)); }
inline void Put32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

// The int division built-in: division by 0 gives 0; INT_MIN / -1 wraps.
inline i32 IntDiv(i32 a, i32 b)
{
    return b == 0 ? 0 : b == -1 ? static_cast<i32>(0u - static_cast<u32>(a)) : a / b;
}

// The int operators the machines carry out themselves (FAST_INT_ADD to
// FAST_INT_GT), as their natives do them: two ints taken from below sp,
// the result (an int, or a bool for a comparison) in their place; returns
// the new sp.
template <u8 K>
inline u8* IntStep(u8* sp)
{
    const u32 x = Get32(sp - 8), y = Get32(sp - 4);
    if constexpr (K <= FAST_INT_DIV) {
        u32 v;
        if constexpr (K == FAST_INT_ADD)
            v = x + y;
        else if constexpr (K == FAST_INT_SUB)
            v = x - y;
        else if constexpr (K == FAST_INT_MUL)
            v = x * y;
        else
            v = static_cast<u32>(IntDiv(static_cast<i32>(x), static_cast<i32>(y)));
        Put32(sp - 8, v);
        return sp - 4;
    } else {
        static_assert(K >= FAST_INT_EQ && K <= FAST_INT_GT);
        const i32 a = static_cast<i32>(x), b = static_cast<i32>(y);
        sp[-8] = K == FAST_INT_EQ ? a == b : K == FAST_INT_NE ? a != b : K == FAST_INT_LT ? a < b : a > b;
        return sp - 7;
    }
}

inline double GetF(const u8* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void PutF(u8* p, double v) { std::memcpy(p, &v, 8); }

// The real arithmetic operators (FAST_FLT_ADD to FAST_FLT_DIV) on two
// values.
template <u8 K>
inline double RealOp(double a, double b)
{
    static_assert(K >= FAST_FLT_ADD && K <= FAST_FLT_DIV);
    if constexpr (K == FAST_FLT_ADD)
        return a + b;
    else if constexpr (K == FAST_FLT_SUB)
        return a - b;
    else if constexpr (K == FAST_FLT_MUL)
        return a * b;
    else
        return a / b;
}

// The real operators (FAST_FLT_ADD to FAST_FLT_NEG) as their natives do
// them (the natives are these): the operands taken from below sp, the
// result (a real, or a bool for a comparison) in their place; returns the
// new sp. Values that do not compare count as equal and as less, as the
// original comparisons were written.
template <u8 K>
inline u8* RealStep(u8* sp)
{
    if constexpr (K == FAST_FLT_NEG) {
        PutF(sp - 8, -GetF(sp - 8));
        return sp;
    } else {
        const double a = GetF(sp - 16), b = GetF(sp - 8);
        if constexpr (K <= FAST_FLT_DIV) {
            PutF(sp - 16, RealOp<K>(a, b));
            return sp - 8;
        } else {
            static_assert(K >= FAST_FLT_EQ && K <= FAST_FLT_GT);
            bool r;
            if constexpr (K == FAST_FLT_EQ)
                r = !(a < b || a > b);
            else if constexpr (K == FAST_FLT_NE)
                r = a < b || a > b;
            else if constexpr (K == FAST_FLT_LT)
                r = !(a >= b);
            else
                r = a > b;
            sp[-16] = r ? 1 : 0;
            return sp - 15;
        }
    }
}

// The int at sp - 4 cast to a real in its place.
inline u8* IntToReal(u8* sp)
{
    PutF(sp - 4, static_cast<double>(GetI32(sp - 4)));
    return sp + 4;
}

// The N-byte assignment of the address and value at sp (both popped):
// into the running context's stack (base, at stackRef, stackBytes long)
// directly, anywhere else as the native finds it.
template <u32 N>
inline void AssignN(const u8* sp, u8* base, SRef stackRef, u32 stackBytes)
{
    const SRef ref = Get32(sp);
    u8* p = ref - stackRef <= stackBytes - N ? base + (ref - stackRef) : static_cast<u8*>(ScriptPtr(ref, N));
    if (p)
        std::memmove(p, sp + 4, N);
}

// What AssignN<8> stores when the value it finds is v: v, through the
// address ref.
inline void AssignReal(SRef ref, double v, u8* base, SRef stackRef, u32 stackBytes)
{
    u8* p = ref - stackRef <= stackBytes - 8 ? base + (ref - stackRef) : static_cast<u8*>(ScriptPtr(ref, 8));
    if (p)
        PutF(p, v);
}

// "s = x + literal" as the compiler writes it: PUSH_A of s and its fillers,
// the str copy of x (CONS_A at src), the literal (CONS_S), "+" and "=",
// with sp where the address goes. Does what their natives do one after the
// other and leaves the same bytes on the stack above sp; false where they
// must run one by one (x is no string block, or its count would move, or
// the literal cannot be made), with only the address pushed then. nText:
// the literal's length.
bool StrJoinLiteralInto(u8* sp, u8* base, SRef stackRef, u32 dst, u32 src, const char* text, u32 nText);

}  // namespace script_vm

enum ScriptOpKind : u8 {
    SK_BAIL,      // the byte-code machine takes over here
    SK_AT_END,    // the record after the last instruction: a normal end
    SK_CALL,      // CALL and CONS_V of a native
    SK_ADD, SK_SUB, SK_MUL, SK_DIV, SK_EQ, SK_NE, SK_LT, SK_GT,  // built-ins carried out
    SK_ASSIGN4, SK_POP4,
    SK_CONS_I_LIT, SK_CONS_I, SK_CONS_F, SK_CONS_S, SK_CONS_A_LOAD, SK_CONS_A, SK_CONS_E,
    SK_CONS_B_LIT, SK_CONS_B, SK_DROP_CALL,
    // The real built-ins carried out.
    SK_F_LIT, SK_F_LOAD, SK_I2F, SK_FADD, SK_FSUB, SK_FMUL, SK_FDIV, SK_FEQ, SK_FNE, SK_FLT, SK_FGT, SK_FNEG,
    SK_ASSIGN8, SK_POP8,
    SK_PUSH_A, SK_PUSH_A3,  // PUSH_A, and PUSH_A with the two fillers after it
    SK_PUSH_E, SK_PUSH_E3,
    SK_JUMP, SK_JCOND_INT, SK_JCOND_BOOL, SK_JCOND_NATIVE,
    SK_END, SK_SRC_LINE, SK_NULL,
    // Fused sequences. L: a frame value loaded (CONS_A of a 4-byte load),
    // I: an int literal (CONS_I); then a built-in operator of two ints.
    SK_LL_ADD, SK_LL_SUB, SK_LL_MUL, SK_LL_DIV, SK_LL_EQ, SK_LL_NE, SK_LL_LT, SK_LL_GT,
    SK_LI_ADD, SK_LI_SUB, SK_LI_MUL, SK_LI_DIV, SK_LI_EQ, SK_LI_NE, SK_LI_LT, SK_LI_GT,
    // The same comparisons followed by JFALSE or JTRUE on the bool.
    SK_LL_EQ_J, SK_LL_NE_J, SK_LL_LT_J, SK_LL_GT_J,
    SK_LI_EQ_J, SK_LI_NE_J, SK_LI_LT_J, SK_LI_GT_J,
    // Load, operate, store: PUSH_A and its fillers, L or I twice, an
    // arithmetic operator and the 4-byte assignment; or one L or I and the
    // assignment.
    SK_ST_LL_ADD, SK_ST_LL_SUB, SK_ST_LL_MUL, SK_ST_LL_DIV,
    SK_ST_LI_ADD, SK_ST_LI_SUB, SK_ST_LI_MUL, SK_ST_LI_DIV,
    SK_ST_L, SK_ST_I,
    // Store through an address loaded from the frame (a result written
    // through the result's address): L, then L or I twice and an arithmetic
    // operator, or one L or I, then the 4-byte assignment.
    SK_SP_LL_ADD, SK_SP_LL_SUB, SK_SP_LL_MUL, SK_SP_LL_DIV,
    SK_SP_LI_ADD, SK_SP_LI_SUB, SK_SP_LI_MUL, SK_SP_LI_DIV,
    SK_SP_L, SK_SP_I,
    // Built-ins that drop 4 bytes, in a row (destructors at a block's end):
    // c of them.
    SK_POP4N,
    // Real sequences: a real loaded from the frame, then another (FLL) or a
    // real literal (FLI), then a real operator; the comparisons also
    // followed by JFALSE or JTRUE on the bool; an int loaded and cast.
    SK_FLL_ADD, SK_FLL_SUB, SK_FLL_MUL, SK_FLL_DIV, SK_FLL_EQ, SK_FLL_NE, SK_FLL_LT, SK_FLL_GT,
    SK_FLI_ADD, SK_FLI_SUB, SK_FLI_MUL, SK_FLI_DIV, SK_FLI_EQ, SK_FLI_NE, SK_FLI_LT, SK_FLI_GT,
    SK_FLL_EQ_J, SK_FLL_NE_J, SK_FLL_LT_J, SK_FLL_GT_J,
    SK_FLI_EQ_J, SK_FLI_NE_J, SK_FLI_LT_J, SK_FLI_GT_J,
    SK_LOAD_I2F,
    // A real statement's start: PUSH_A3 of the variable (a), then a real
    // loaded (b) and another (c) or a real literal, then an arithmetic
    // operator.
    SK_A_FLL_ADD, SK_A_FLL_SUB, SK_A_FLL_MUL, SK_A_FLL_DIV,
    SK_A_FLI_ADD, SK_A_FLI_SUB, SK_A_FLI_MUL, SK_A_FLI_DIV,
    // Its end: a second operand (an int loaded (a) and cast, a real loaded
    // (a), a real literal, or none: both on the stack), an arithmetic
    // operator and the 8-byte assignment.
    SK_IF_ADD_ST, SK_IF_SUB_ST, SK_IF_MUL_ST, SK_IF_DIV_ST,
    SK_LF_ADD_ST, SK_LF_SUB_ST, SK_LF_MUL_ST, SK_LF_DIV_ST,
    SK_CF_ADD_ST, SK_CF_SUB_ST, SK_CF_MUL_ST, SK_CF_DIV_ST,
    SK_F_ADD_ST, SK_F_SUB_ST, SK_F_MUL_ST, SK_F_DIV_ST,
    // "s = x + literal": PUSH_A3 of s (a), the str copy of x (b), the literal
    // (its length in c), "+" and "=" (StrJoinLiteralInto).
    SK_STR_JOIN_LIT,
    SK_KINDS
};

struct ScriptOp {
    const void* h = nullptr;  // the handler of the kind (threaded dispatch)
    union {
        ScriptNative pfn;
        ScriptIsTrueNative pfnIsTrue;
    };
    ScriptArg arg{};  // the operand as the native (or the machine) takes it
    u32 a = 0;        // frame offset, line, jump target record
    u32 b = 0;        // second frame offset or int literal
    u32 c = 0;        // third operand of the fused kinds; jump target of the fused jumps
    u32 pos = 0;      // where the instruction starts in the code
    u32 lo = 0;       // the record runs when the stack depth d satisfies
    u32 span = ~0u;   //   d - lo <= span (unsigned), else the byte-code machine takes over
    u32 lineIn = 0;   // the line in effect before the record runs and
    u32 lineOut = 0;  //   after it, where every path to it agrees (lines)
    u16 f = 0;        // m_wNative after the record (its last native)
    u8 len = 1;       // instructions it stands for
    u8 kind = SK_BAIL;
    u8 when = 0;      // a conditional jump's jump-when value
    u8 lines = 0;     // LINE_IN, LINE_OUT: which of the two lines is known
    ScriptOp() : pfn(nullptr) {}
};

// A known line is kept in the record and written to the context only where
// it can be seen (before a native runs, at a stop, at a hand-over). Where
// paths bring different lines, the context's line is the truth, so every
// line record that can lead there without another line record between
// writes it as it runs; the others are folded into the record after them.
enum : u8 { LINE_IN = 1, LINE_OUT = 2, LINE_FOLDED = 4 };

struct ScriptDecoded {
    u32 refs = 0;
    u64 cost = 0;                // bytes it holds, as the cache counts them
    const u8* code = nullptr;
    u32 codeSize = 0;
    u32 stackSize = 0;
    const ScriptNativeSlot* natives = nullptr;
    u64 gen = 0;
    std::vector<u8> bytes;       // the code as it was decoded
    std::vector<ScriptOp> ops;   // one per instruction reached in order, then SK_AT_END

    // The record of the instruction starting at pos, or null.
    const ScriptOp* At(u32 pos) const { return pos == 0 ? ops.data() : Find(pos); }

private:
    const ScriptOp* Find(u32 pos) const;
};

// The cache keeps at most 32 forms, each with a copy of the code and a
// record per instruction, and at most this many bytes of them all: a new
// form pushes out others until it fits, and one larger than all of it is
// used by its run alone.
inline constexpr u64 SCRIPT_DECODE_CACHE_BYTES = 32u << 20;

// The decoded form of the code for a context (counted: give it back with
// ScriptDecodedRelease), or null when there is none to be had (no memory).
// handlers: one label per kind, then one per kind for the records with a
// line folded in (LINE_FOLDED).
ScriptDecoded* ScriptDecodedFor(const u8* code, u32 codeSize, u32 stackSize, const ScriptNativeSlot* natives,
                                const void* const* handlers);
inline void ScriptDecodedRelease(ScriptDecoded* d)
{
    if (d && --d->refs == 0)
        delete d;
}

// Whether Run goes through decoded forms (it does unless turned off); the
// tests that hold the two machines against each other turn it off.
extern BOOL g_bScriptDecoding;
