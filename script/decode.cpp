#include "script/decode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

BOOL g_bScriptDecoding = TRUE;

namespace {

constexpr u32 kCacheSlots = 32;
ScriptDecoded* g_cache[kCacheSlots];
u64 g_cacheBytes = 0;  // the cost of the forms in g_cache

// Empties a slot of the cache.
void Evict(ScriptDecoded*& slot)
{
    if (!slot)
        return;
    g_cacheBytes -= slot->cost;
    ScriptDecodedRelease(slot);
    slot = nullptr;
}

// Frees what the cache still holds at exit.
struct TCacheOwner {
    ~TCacheOwner()
    {
        for (ScriptDecoded*& d : g_cache)
            Evict(d);
    }
} g_cacheOwner;

// A stack-depth range [lo, hi] as a record keeps it; false when empty.
bool SetRange(ScriptOp* op, i64 lo, i64 hi)
{
    if (lo < 0)
        lo = 0;
    if (hi < lo)
        return false;
    // Depths beyond any stack (at most SCRIPT_MAX_STACK) are all alike.
    op->lo = static_cast<u32>(std::min<i64>(lo, UINT32_MAX));
    op->span = static_cast<u32>(std::min<i64>(hi - lo, UINT32_MAX));
    return true;
}

// The range of a call of slot s that pops extra bytes itself first: what
// the machine's check before the call accepts.
bool CallRange(ScriptOp* op, const ScriptNativeSlot& s, i64 stackSize, i64 extra)
{
    return SetRange(op, s.wPopped + extra, stackSize + s.wPopped + extra - s.wPushed);
}

u8 FastKind(u8 btFast)
{
    switch (btFast) {
    case FAST_INT_ADD: return SK_ADD;
    case FAST_INT_SUB: return SK_SUB;
    case FAST_INT_MUL: return SK_MUL;
    case FAST_INT_DIV: return SK_DIV;
    case FAST_INT_EQ: return SK_EQ;
    case FAST_INT_NE: return SK_NE;
    case FAST_INT_LT: return SK_LT;
    case FAST_INT_GT: return SK_GT;
    case FAST_ASSIGN4: return SK_ASSIGN4;
    case FAST_POP4: return SK_POP4;
    case FAST_INT_TO_FLT: return SK_I2F;
    case FAST_FLT_ADD: return SK_FADD;
    case FAST_FLT_SUB: return SK_FSUB;
    case FAST_FLT_MUL: return SK_FMUL;
    case FAST_FLT_DIV: return SK_FDIV;
    case FAST_FLT_EQ: return SK_FEQ;
    case FAST_FLT_NE: return SK_FNE;
    case FAST_FLT_LT: return SK_FLT;
    case FAST_FLT_GT: return SK_FGT;
    case FAST_FLT_NEG: return SK_FNEG;
    case FAST_ASSIGN8: return SK_ASSIGN8;
    case FAST_POP8: return SK_POP8;
    default: return SK_CALL;
    }
}

// One instruction into its record; SK_BAIL wherever the byte-code machine
// would stop on a fault (or meets something rare). Jump targets are
// positions here, resolved to records afterwards.
void DecodeOne(const ScriptInstr& in, const ScriptNativeSlot* natives, i64 stackSize, ScriptOp* op)
{
    op->kind = SK_BAIL;
    const u16 f = in.wNative;
    // The slot named, when it is of the kind (or of other: CONS_S takes
    // text natives too).
    auto call = [&](u8 kind, u8 other = 0) -> const ScriptNativeSlot* {
        const u8 k = f < SCRIPT_NATIVES ? natives[f].btKind : u8{NATIVE_FREE};
        if (k == NATIVE_FREE || (k != kind && k != other))
            return nullptr;
        op->f = f;
        op->pfn = natives[f].pfn;
        return &natives[f];
    };
    auto variable = [&](u32 s) -> SRef {
        return s < SCRIPT_NATIVES && natives[s].btKind == NATIVE_VARIABLE ? natives[s].variable : 0;
    };
    auto offsetOk = [&](u32 off) { return static_cast<i32>(off) >= 0 && off <= static_cast<u64>(stackSize); };
    switch (in.btOp) {
    case OP_CALL:
    case OP_CONS_V: {
        const ScriptNativeSlot* s = call(NATIVE_CALL);
        if (!s)
            return;
        // The int kinds are checked as the byte-code machine checks them,
        // by what they pop; the others as it checks a call.
        const u8 kind = FastKind(s->btFast);
        const u16 pops = ScriptFastPops(s->btFast);
        if (pops ? SetRange(op, pops, stackSize) : CallRange(op, *s, stackSize, 0))
            op->kind = kind;
        return;
    }
    case OP_CONS_I:
    case OP_CONS_B: {
        const ScriptNativeSlot* s = call(NATIVE_CALL);
        if (!s || !CallRange(op, *s, stackSize, 0))
            return;
        const bool isInt = in.btOp == OP_CONS_I;
        op->b = in.dwOperand;
        if (isInt)
            op->arg.i = static_cast<i32>(in.dwOperand);
        else
            op->arg.b = static_cast<u8>(in.dwOperand);
        op->kind = isInt ? (s->btFast == FAST_INT_LIT ? SK_CONS_I_LIT : SK_CONS_I)
                         : (s->btFast == FAST_BOOL_LIT ? SK_CONS_B_LIT : SK_CONS_B);
        return;
    }
    case OP_CONS_F: {
        const ScriptNativeSlot* s = call(NATIVE_CALL);
        if (!s || !CallRange(op, *s, stackSize, 0))
            return;
        op->arg.f = in.dValue;
        op->kind = s->btFast == FAST_FLT_LIT ? SK_F_LIT : SK_CONS_F;
        return;
    }
    case OP_CONS_S: {
        const ScriptNativeSlot* s = call(NATIVE_CALL, NATIVE_TEXT);
        if (!s || !CallRange(op, *s, stackSize, 0))
            return;
        op->arg.text = in.pszText;
        op->kind = SK_CONS_S;
        return;
    }
    case OP_CONS_A: {
        const ScriptNativeSlot* s = call(NATIVE_CALL);
        if (!s || !offsetOk(in.dwOperand) || !CallRange(op, *s, stackSize, 0))
            return;
        op->a = in.dwOperand;
        op->kind = s->btFast == FAST_LOAD4 ? SK_CONS_A_LOAD : s->btFast == FAST_LOAD8 ? SK_F_LOAD : SK_CONS_A;
        return;
    }
    case OP_CONS_E: {
        const ScriptNativeSlot* s = call(NATIVE_CALL);
        const SRef v = variable(in.dwOperand);
        if (!s || !v || !CallRange(op, *s, stackSize, 0))
            return;
        op->arg.ref = v;
        op->kind = SK_CONS_E;
        return;
    }
    case OP_DROP_CALL: {
        const ScriptNativeSlot* s = call(NATIVE_CALL);
        if (s && CallRange(op, *s, stackSize, 4))
            op->kind = SK_DROP_CALL;
        return;
    }
    case OP_PUSH_A:
        if (offsetOk(in.dwOperand) && SetRange(op, 0, stackSize - 4)) {
            op->a = in.dwOperand;
            op->kind = SK_PUSH_A;
        }
        return;
    case OP_PUSH_E: {
        const SRef v = variable(in.dwOperand);
        if (v && SetRange(op, 0, stackSize - 4)) {
            op->b = v;
            op->kind = SK_PUSH_E;
        }
        return;
    }
    case OP_JUMP:
        op->kind = SK_JUMP;
        return;
    case OP_JFALSE:
    case OP_JTRUE: {
        const ScriptNativeSlot* s = call(NATIVE_ISTRUE);
        if (!s || !CallRange(op, *s, stackSize, 0))
            return;
        op->pfnIsTrue = s->pfnIsTrue;
        op->when = in.btOp == OP_JTRUE;
        op->kind = s->btFast == FAST_INT_ISTRUE    ? SK_JCOND_INT
                   : s->btFast == FAST_BOOL_ISTRUE ? SK_JCOND_BOOL
                                                   : SK_JCOND_NATIVE;
        return;
    }
    case OP_END: op->kind = SK_END; return;
    case OP_SRC_LINE:
        op->a = in.dwOperand;
        op->kind = SK_SRC_LINE;
        return;
    case OP_NULL_INSTR: op->kind = SK_NULL; return;
    default: return;  // DBG_CALL: rare enough for the byte-code machine
    }
}

bool IsBinop(u8 k) { return k >= SK_ADD && k <= SK_GT; }
bool IsArith(u8 k) { return k >= SK_ADD && k <= SK_DIV; }
bool IsLoadOrLit(u8 k) { return k == SK_CONS_A_LOAD || k == SK_CONS_I_LIT; }
bool IsRealBinop(u8 k) { return k >= SK_FADD && k <= SK_FGT; }
bool IsRealArith(u8 k) { return k >= SK_FADD && k <= SK_FDIV; }
// Bytes a record of these kinds (and of the calls, by their slots) leaves
// on the stack, less what it takes.
i64 Delta(const ScriptOp& o, const ScriptNativeSlot* natives)
{
    switch (o.kind) {
    case SK_CALL:
    case SK_CONS_A:
    case SK_CONS_S: return natives ? i64{natives[o.f].wPushed} - natives[o.f].wPopped : 0;
    case SK_PUSH_A3:
    case SK_CONS_A_LOAD:
    case SK_CONS_I_LIT: return 4;
    case SK_ADD:
    case SK_SUB:
    case SK_MUL:
    case SK_DIV: return -4;
    case SK_EQ:
    case SK_NE:
    case SK_LT:
    case SK_GT: return -7;
    case SK_JCOND_BOOL: return -1;
    case SK_ASSIGN4: return -8;
    case SK_POP4: return -4;
    case SK_F_LIT:
    case SK_F_LOAD: return 8;
    case SK_I2F: return 4;
    case SK_FADD:
    case SK_FSUB:
    case SK_FMUL:
    case SK_FDIV: return -8;
    case SK_FEQ:
    case SK_FNE:
    case SK_FLT:
    case SK_FGT: return -15;
    case SK_ASSIGN8: return -12;
    default: return 0;
    }
}

// Fuses the records ops[i..i+n) (records of the kinds above, PUSH_A3
// standing for its three) into ops[i] when one stack-depth range covers
// the checks of all of them; the others stay for jumps into the middle
// and for runs the limit stops inside the sequence.
bool Fuse(std::vector<ScriptOp>& ops, size_t i, const std::vector<size_t>& parts, u8 kind, u8 len,
          const ScriptNativeSlot* natives = nullptr)
{
    i64 lo = 0, hi = INT64_MAX, d = 0;
    for (size_t p : parts) {
        const ScriptOp& o = ops[p];
        lo = std::max(lo, static_cast<i64>(o.lo) - d);
        hi = std::min(hi, static_cast<i64>(o.lo) + o.span - d);
        d += Delta(o, natives);
    }
    ScriptOp f = ops[i];
    if (!SetRange(&f, lo, hi))
        return false;
    f.kind = kind;
    f.len = len;
    f.f = ops[parts.back()].f;
    ops[i] = f;
    return true;
}

// Operands of a load-or-literal record: the frame offset or the literal.
u32 Operand(const ScriptOp& o) { return o.kind == SK_CONS_A_LOAD ? o.a : o.b; }

// Fuses two operands and the operator of kind ops[i + 2] (first to the
// comparisons from firstCmp) into ops[i]: as kind plain + the operator's
// place, or with the conditional jump after a comparison (jumpNext) as
// jumped + the comparison's place.
bool FuseOperator(std::vector<ScriptOp>& ops, size_t i, bool jumpNext, u8 first, u8 firstCmp, u8 plain, u8 jumped)
{
    const u8 op = ops[i + 2].kind;
    if (op >= firstCmp && jumpNext) {
        const u32 target = ops[i + 3].a;
        const u8 when = ops[i + 3].when;
        if (Fuse(ops, i, {i, i + 1, i + 2, i + 3}, static_cast<u8>(jumped + (op - firstCmp)), 4)) {
            ops[i].c = target;
            ops[i].when = when;
            return true;
        }
    }
    return Fuse(ops, i, {i, i + 1, i + 2}, static_cast<u8>(plain + (op - first)), 3);
}

void FuseAll(std::vector<ScriptOp>& ops, const ScriptNativeSlot* natives)
{
    const size_t n = ops.size() - 1;  // the end record takes no part
    auto k = [&](size_t j) { return j < n ? ops[j].kind : u8{SK_AT_END}; };
    // The built-in a call record of kind want calls, or FAST_NONE.
    auto fast = [&](size_t j, u8 want) { return k(j) == want ? natives[ops[j].f].btFast : u8{FAST_NONE}; };
    // PUSH_A and PUSH_E with their two fillers first: the bigger
    // sequences start with them.
    for (size_t i = 0; i + 2 < n; ++i)
        if ((k(i) == SK_PUSH_A || k(i) == SK_PUSH_E) && k(i + 1) == SK_NULL && k(i + 2) == SK_NULL) {
            ops[i].kind = k(i) == SK_PUSH_A ? SK_PUSH_A3 : SK_PUSH_E3;
            ops[i].len = 3;
        }
    for (size_t i = 0; i < n; ++i) {
        if (k(i) == SK_PUSH_A3 && fast(i + 3, SK_CONS_A) == FAST_STR_COPY && fast(i + 4, SK_CONS_S) == FAST_STR_LIT &&
            fast(i + 5, SK_CALL) == FAST_STR_JOIN && fast(i + 6, SK_CALL) == FAST_STR_ASSIGN) {
            const u32 src = ops[i + 3].a;
            const ScriptArg text = ops[i + 4].arg;
            if (Fuse(ops, i, {i, i + 3, i + 4, i + 5, i + 6}, SK_STR_JOIN_LIT, 7, natives)) {
                ops[i].b = src;
                ops[i].c = static_cast<u32>(std::strlen(text.text));
                ops[i].arg = text;
                continue;
            }
        }
        if (k(i) == SK_PUSH_A3 && k(i + 3) == SK_F_LOAD && (k(i + 4) == SK_F_LOAD || k(i + 4) == SK_F_LIT) &&
            IsRealArith(k(i + 5))) {
            const bool lit = k(i + 4) == SK_F_LIT;
            const u32 b = ops[i + 3].a, c = ops[i + 4].a;
            const ScriptArg arg = ops[i + 4].arg;
            const u8 kind = static_cast<u8>((lit ? SK_A_FLI_ADD : SK_A_FLL_ADD) + (k(i + 5) - SK_FADD));
            if (Fuse(ops, i, {i, i + 3, i + 4, i + 5}, kind, 6)) {
                ops[i].b = b;
                ops[i].c = c;
                ops[i].arg = arg;
                continue;
            }
        }
        {
            // A second operand (or none), an operator and the assignment.
            const bool cast = k(i) == SK_CONS_A_LOAD && k(i + 1) == SK_I2F;
            const size_t n2 = cast ? 2 : k(i) == SK_F_LOAD || k(i) == SK_F_LIT ? 1 : 0;
            if (IsRealArith(k(i + n2)) && k(i + n2 + 1) == SK_ASSIGN8) {
                const u8 base = cast ? SK_IF_ADD_ST : n2 == 0 ? SK_F_ADD_ST : k(i) == SK_F_LOAD ? SK_LF_ADD_ST : SK_CF_ADD_ST;
                const u8 kind = static_cast<u8>(base + (k(i + n2) - SK_FADD));
                std::vector<size_t> parts;
                for (size_t j = i; j <= i + n2 + 1; ++j)
                    parts.push_back(j);
                const u32 a = ops[i].a;
                const ScriptArg arg = ops[i].arg;
                if (Fuse(ops, i, parts, kind, static_cast<u8>(n2 + 2))) {
                    ops[i].a = a;
                    ops[i].arg = arg;
                    continue;
                }
            }
        }
        if (k(i) == SK_F_LOAD && (k(i + 1) == SK_F_LOAD || k(i + 1) == SK_F_LIT) && IsRealBinop(k(i + 2))) {
            const bool lit = k(i + 1) == SK_F_LIT;
            const u32 a = ops[i].a, b = ops[i + 1].a;
            const ScriptArg arg = ops[i + 1].arg;
            if (FuseOperator(ops, i, k(i + 3) == SK_JCOND_BOOL, SK_FADD, SK_FEQ, lit ? SK_FLI_ADD : SK_FLL_ADD,
                             lit ? SK_FLI_EQ_J : SK_FLL_EQ_J)) {
                ops[i].a = a;
                ops[i].b = b;
                ops[i].arg = arg;
                continue;
            }
        }
        if (k(i) == SK_CONS_A_LOAD && k(i + 1) == SK_I2F) {
            const u32 a = ops[i].a;
            if (Fuse(ops, i, {i, i + 1}, SK_LOAD_I2F, 2)) {
                ops[i].a = a;
                continue;
            }
        }
        if (k(i) == SK_POP4 && k(i + 1) == SK_POP4) {
            std::vector<size_t> parts;
            for (size_t j = i; k(j) == SK_POP4 && parts.size() < 64; ++j)
                parts.push_back(j);
            const u32 count = static_cast<u32>(parts.size());
            if (Fuse(ops, i, parts, SK_POP4N, static_cast<u8>(count)))
                ops[i].c = count;
            continue;
        }
        if (k(i) == SK_CONS_A_LOAD && IsLoadOrLit(k(i + 1))) {
            // Through a loaded address.
            const u8 first = k(i + 1);
            if (first == SK_CONS_A_LOAD && IsLoadOrLit(k(i + 2)) && IsArith(k(i + 3)) && k(i + 4) == SK_ASSIGN4) {
                const bool lit = k(i + 2) == SK_CONS_I_LIT;
                const u32 a = ops[i].a, b = ops[i + 1].a, c = Operand(ops[i + 2]);
                const u8 kind = static_cast<u8>((lit ? SK_SP_LI_ADD : SK_SP_LL_ADD) + (k(i + 3) - SK_ADD));
                if (Fuse(ops, i, {i, i + 1, i + 2, i + 3, i + 4}, kind, 5)) {
                    ops[i].a = a;
                    ops[i].b = b;
                    ops[i].c = c;
                    continue;
                }
            }
            if (k(i + 2) == SK_ASSIGN4) {
                const bool lit = first == SK_CONS_I_LIT;
                const u32 a = ops[i].a, b = Operand(ops[i + 1]);
                if (Fuse(ops, i, {i, i + 1, i + 2}, lit ? SK_SP_I : SK_SP_L, 3)) {
                    ops[i].a = a;
                    ops[i].b = b;
                    continue;
                }
            }
        }
        if (k(i) == SK_PUSH_A3 && IsLoadOrLit(k(i + 3))) {
            const u8 first = k(i + 3);
            if (IsLoadOrLit(k(i + 4)) && first == SK_CONS_A_LOAD && IsArith(k(i + 5)) && k(i + 6) == SK_ASSIGN4) {
                const u8 base = k(i + 4) == SK_CONS_A_LOAD ? SK_ST_LL_ADD : SK_ST_LI_ADD;
                const u32 b = ops[i + 3].a, c = Operand(ops[i + 4]);
                const ScriptArg arg = ops[i + 4].arg;
                const u8 kind = static_cast<u8>(base + (k(i + 5) - SK_ADD));
                const bool lit = k(i + 4) == SK_CONS_I_LIT;
                if (Fuse(ops, i, {i, i + 3, i + 4, i + 5, i + 6}, kind, 7)) {
                    ops[i].b = b;
                    ops[i].c = c;
                    if (lit)
                        ops[i].arg = arg;
                    continue;
                }
            }
            if (k(i + 4) == SK_ASSIGN4) {
                const u32 b = Operand(ops[i + 3]);
                const ScriptArg arg = ops[i + 3].arg;
                const bool lit = first == SK_CONS_I_LIT;
                if (Fuse(ops, i, {i, i + 3, i + 4}, lit ? SK_ST_I : SK_ST_L, 5)) {
                    ops[i].b = b;
                    if (lit)
                        ops[i].arg = arg;
                    continue;
                }
            }
        }
        if (k(i) == SK_CONS_A_LOAD && IsLoadOrLit(k(i + 1)) && IsBinop(k(i + 2))) {
            const bool lit = k(i + 1) == SK_CONS_I_LIT;
            const u32 a = ops[i].a, b = Operand(ops[i + 1]);
            const ScriptArg arg = ops[i + 1].arg;
            if (FuseOperator(ops, i, k(i + 3) == SK_JCOND_BOOL, SK_ADD, SK_EQ, lit ? SK_LI_ADD : SK_LL_ADD,
                             lit ? SK_LI_EQ_J : SK_LL_EQ_J)) {
                ops[i].a = a;
                ops[i].b = b;
                if (lit)
                    ops[i].arg = arg;
            }
        }
    }
}

// The records each one can pass to (ops[i].a resolved for the jumps the
// machine runs, jumps[i] for every jump to a record, hand-overs included):
// f(successor index).
template <class F>
void Successors(const std::vector<ScriptOp>& ops, const std::vector<u32>& jumps, size_t i, F f)
{
    const u8 k = ops[i].kind;
    if (k == SK_AT_END || k == SK_END)
        return;
    if (k != SK_JUMP && i + 1 < ops.size())
        f(i + 1);
    if (jumps[i] != ~0u)
        f(jumps[i]);
}

// The line in effect before and after each record, where every path from
// the code's start (which brings the context's own line) agrees; and which
// line records must write the context's line as they run: those from which
// a record that relies on the context's line is reached without another
// line record between. Returns one flag per record.
std::vector<u8> TraceLines(std::vector<ScriptOp>& ops, const std::vector<u32>& jumps)
{
    const size_t n = ops.size();
    enum : u8 { UNSEEN, KNOWN, MIXED };
    std::vector<u8> state(n, UNSEEN);
    std::vector<u32> line(n, 0);
    std::vector<u32> work;
    auto meet = [&](size_t s, u8 st, u32 v) {
        if (state[s] == MIXED || (state[s] == KNOWN && st == KNOWN && line[s] == v))
            return;
        if (state[s] == UNSEEN && st == KNOWN) {
            state[s] = KNOWN;
            line[s] = v;
        } else {
            state[s] = MIXED;
        }
        work.push_back(static_cast<u32>(s));
    };
    meet(0, MIXED, 0);
    while (!work.empty()) {
        const size_t i = work.back();
        work.pop_back();
        const bool sets = ops[i].kind == SK_SRC_LINE;
        const u8 st = sets ? u8{KNOWN} : state[i];
        const u32 v = sets ? ops[i].a : line[i];
        Successors(ops, jumps, i, [&](size_t s) { meet(s, st, v); });
    }
    // The records each one is reached from, in one array by record.
    std::vector<u32> first(n + 1, 0), from;
    for (size_t i = 0; i < n; ++i) {
        ScriptOp& o = ops[i];
        o.lines = 0;
        if (state[i] == KNOWN) {
            o.lines = LINE_IN | LINE_OUT;
            o.lineIn = o.lineOut = line[i];
        }
        if (o.kind == SK_SRC_LINE) {
            o.lines |= LINE_OUT;
            o.lineOut = o.a;
        }
        Successors(ops, jumps, i, [&](size_t s) { ++first[s + 1]; });
    }
    for (size_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    from.resize(first[n]);
    {
        std::vector<u32> at(first.begin(), first.end() - 1);
        for (size_t i = 0; i < n; ++i)
            Successors(ops, jumps, i, [&](size_t s) { from[at[s]++] = static_cast<u32>(i); });
    }
    // Records that rely on the context's line, and those that reach one
    // before any line record.
    std::vector<u8> relies(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (ops[i].kind != SK_SRC_LINE && !(ops[i].lines & LINE_IN)) {
            relies[i] = 1;
            work.push_back(static_cast<u32>(i));
        }
    while (!work.empty()) {
        const u32 i = work.back();
        work.pop_back();
        for (u32 k = first[i]; k < first[i + 1]; ++k) {
            const u32 p = from[k];
            if (ops[p].kind != SK_SRC_LINE && !relies[p]) {
                relies[p] = 1;
                work.push_back(p);
            }
        }
    }
    std::vector<u8> writes(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (ops[i].kind == SK_SRC_LINE)
            Successors(ops, jumps, i, [&](size_t s) { writes[i] |= relies[s]; });
    return writes;
}

// Each line record that need not write folds into the record after it:
// it becomes a copy of that record which counts one more instruction first
// (LINE_FOLDED) and then runs as the record after it, whose line it is.
void FoldLines(std::vector<ScriptOp>& ops, const std::vector<u8>& writes)
{
    for (size_t i = 0; i + 1 < ops.size(); ++i) {
        const ScriptOp& s = ops[i];
        const ScriptOp& r = ops[i + 1];
        if (s.kind != SK_SRC_LINE || writes[i] || r.kind == SK_SRC_LINE || r.kind == SK_BAIL ||
            r.kind == SK_AT_END || r.len == 0xFF)
            continue;
        ScriptOp f = r;
        f.pos = s.pos;
        f.len = static_cast<u8>(r.len + 1);
        f.lineIn = s.lineIn;
        f.lineOut = s.lineOut;
        f.lines = static_cast<u8>((s.lines & LINE_IN) | LINE_OUT | LINE_FOLDED);
        ops[i] = f;
    }
}

bool Build(ScriptDecoded* d, const ScriptNativeSlot* natives, const void* const* handlers)
{
    const u8* code = d->code;
    const u32 size = d->codeSize;
    std::vector<u32> targets;  // per record: the jump's target position, or ~0
    u32 pos = 0;
    while (pos < size) {
        ScriptInstr in;
        const u32 len = ScriptDecode(code + pos, size - pos, &in);
        ScriptOp op;
        op.pos = pos;
        u32 target = ~0u;
        if (len) {
            DecodeOne(in, natives, d->stackSize, &op);
            if (in.btOp == OP_JUMP || in.btOp == OP_JFALSE || in.btOp == OP_JTRUE) {
                const u64 t = static_cast<i32>(in.dwOperand) >= 0 ? u64{pos} + in.dwOperand + len
                                                                  : u64{pos} - (0u - in.dwOperand);
                // Out of the code (either way) stays with the byte-code machine.
                if (static_cast<i32>(in.dwOperand) < 0 && (0u - in.dwOperand) > pos)
                    op.kind = SK_BAIL;
                else if (t > size)
                    op.kind = SK_BAIL;
                else
                    target = static_cast<u32>(t);
            }
        }
        d->ops.push_back(op);
        targets.push_back(target);
        // Past an instruction that does not decode, nothing is reached in
        // order; a jump there is not to a record and hands over.
        if (!len)
            break;
        pos += len;
    }
    // The end record sits at the code's end even when decoding stopped
    // early: only a jump reaches it then, and the machine ends there too.
    ScriptOp end;
    end.kind = SK_AT_END;
    end.pos = size;
    d->ops.push_back(end);
    targets.push_back(~0u);
    std::vector<u32> jumps(d->ops.size(), ~0u);
    for (size_t i = 0; i + 1 < d->ops.size(); ++i) {
        const ScriptOp* t = targets[i] == ~0u ? nullptr : d->At(targets[i]);
        if (t)
            jumps[i] = static_cast<u32>(t - d->ops.data());
        if (targets[i] == ~0u || d->ops[i].kind == SK_BAIL)
            continue;
        if (!t)
            d->ops[i].kind = SK_BAIL;
        else
            d->ops[i].a = jumps[i];
    }
    const std::vector<u8> writes = TraceLines(d->ops, jumps);
    FuseAll(d->ops, natives);
    FoldLines(d->ops, writes);
    for (ScriptOp& op : d->ops)
        op.h = handlers[op.kind + (op.lines & LINE_FOLDED ? SK_KINDS : 0)];
    return true;
}

size_t SlotOf(const u8* code) { return (reinterpret_cast<uintptr_t>(code) >> 4) % kCacheSlots; }

}  // namespace

const ScriptOp* ScriptDecoded::Find(u32 pos) const
{
    auto it = std::lower_bound(ops.begin(), ops.end(), pos, [](const ScriptOp& o, u32 p) { return o.pos < p; });
    return it != ops.end() && it->pos == pos ? &*it : nullptr;
}

ScriptDecoded* ScriptDecodedFor(const u8* code, u32 codeSize, u32 stackSize, const ScriptNativeSlot* natives,
                                const void* const* handlers)
{
    if (!code || !natives || codeSize == 0)
        return nullptr;
    const u64 gen = ScriptNativesGeneration();
    ScriptDecoded*& slot = g_cache[SlotOf(code)];
    ScriptDecoded* d = slot;
    if (d && d->code == code && d->codeSize == codeSize && d->stackSize == stackSize && d->natives == natives &&
        d->gen == gen && std::memcmp(d->bytes.data(), code, codeSize) == 0) {
        ++d->refs;
        return d;
    }
    std::unique_ptr<ScriptDecoded> fresh(new (std::nothrow) ScriptDecoded);
    if (!fresh)
        return nullptr;
    fresh->code = code;
    fresh->codeSize = codeSize;
    fresh->stackSize = stackSize;
    fresh->natives = natives;
    fresh->gen = gen;
    try {
        fresh->bytes.assign(code, code + codeSize);
        fresh->ops.reserve(codeSize / 3 + 2);
        Build(fresh.get(), natives, handlers);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    fresh->cost = fresh->bytes.capacity() + fresh->ops.capacity() * sizeof(ScriptOp);
    Evict(slot);
    if (fresh->cost > SCRIPT_DECODE_CACHE_BYTES) {
        fresh->refs = 1;  // the caller's alone
        return fresh.release();
    }
    for (u32 i = 0; g_cacheBytes + fresh->cost > SCRIPT_DECODE_CACHE_BYTES && i < kCacheSlots; ++i)
        Evict(g_cache[i]);
    slot = fresh.release();
    g_cacheBytes += slot->cost;
    slot->refs = 2;  // the cache's and the caller's
    return slot;
}

