// The compiler's expressions: constants, variables, calls and operators,
// with the conversions that overload resolution asks for inserted between
// operands that are already emitted.
#include <cstdio>
#include <cstring>

#include "script/compiler.h"

namespace {

struct NestGuard {
    u32* depth;
    ~NestGuard() { --*depth; }
};

}  // namespace

i32 CScriptCompiler::ApplyConversion(u32 dwConv, u16 wHave, u16 wWant, u32 dwStart, u32 dwEnd, BOOL bAppend)
{
    if (dwConv == CONV_NONE)
        return TRUE;
    if (dwConv == CONV_MAKEADDR) {
        if (!m_code.MakeAddress(dwStart, dwEnd))
            return -1;
        StackGrow(4 - static_cast<i32>(ValueSize(wHave)));
        return TRUE;
    }
    if (dwConv == CONV_TAKEVALUE) {
        const ScriptTypeInfo* t = TypeOf(wWant);
        if (!t)
            return FALSE;
        StackGrow(static_cast<i32>(ValueSize(wWant)) - 4);
        return Emit(bAppend ? m_code.AppendDropCall(t->wAddrConstr) : m_code.InsertDropCall(dwEnd, t->wAddrConstr));
    }
    StackGrow(static_cast<i32>(ValueSize(wWant)) - static_cast<i32>(ValueSize(wHave)));
    const u16 cast = static_cast<u16>(dwConv);
    return Emit(bAppend ? m_code.AppendCall(cast) : m_code.InsertCall(dwEnd, cast));
}

BOOL CScriptCompiler::CompileMeasured(BOOL (CScriptCompiler::*pfnCompile)(u8, u16*), u8 btLevel, u16* pwType,
                                      u32* pdwPeak)
{
    const u32 dwMax = m_dwStackMax;
    m_dwStackMax = m_lStackDepth > 0 ? static_cast<u32>(m_lStackDepth) : 0;
    const BOOL ok = (this->*pfnCompile)(btLevel, pwType);
    *pdwPeak = m_dwStackMax;
    if (dwMax > m_dwStackMax)
        m_dwStackMax = dwMax;
    return ok;
}

BOOL CScriptCompiler::ApplyBinary(i32 op, const u16* pTypes, u32 dwStart, u32 dwEnd1, u32 dwEnd2, u32 dwPeak2,
                                  const char* pszResolveMsg, u16* pwType)
{
    const char* symbol = m_ops[op].szSymbol;
    ScriptFuncInfo call;
    std::memset(&call, 0, sizeof(call));
    std::strcpy(call.szName, symbol);
    call.wArgCount = 2;
    call.wArgTypes[0] = pTypes[0];
    call.wArgTypes[1] = pTypes[1];
    u32 conv[SCRIPT_MAX_PARAMS + 1] = {};
    const ScriptFuncInfo* f = ResolveFunction(&call, FALSE, conv);
    if (!f)
        return m_bAmbiguous ? FALSE : ReportError(pszResolveMsg, symbol);
    u32 fix[2] = {dwEnd1, dwEnd2};
    BOOL ok = TRUE;
    for (u32 i = 0; ok && i < 2; ++i) {
        m_code.SetFixups(&fix[i], 2 - i);
        const u32 start = i == 0 ? dwStart : fix[0];
        const i32 depth = m_lStackDepth;
        const i32 r = ApplyConversion(conv[i], pTypes[i], f->wArgTypes[i], start, fix[i], FALSE);
        const i32 grown = m_lStackDepth - depth;
        if (i == 0 && r > 0 && grown > 0 && dwPeak2 + static_cast<u32>(grown) > m_dwStackMax)
            m_dwStackMax = dwPeak2 + static_cast<u32>(grown);
        if (r < 0)
            ReportError("Operand %u of %s operator must be address", i + 1, symbol);
        ok = r > 0;
    }
    m_code.ClearFixups();
    return ok && EmitNativeCall(f, pwType);
}

// The call of an operator's or function's native, with the stack and the
// result type it leaves.
BOOL CScriptCompiler::EmitNativeCall(const ScriptFuncInfo* f, u16* pwType)
{
    if (!Emit(m_code.AppendCall(f->wNative)))
        return FALSE;
    StackGrow(CallStackDelta(f));
    *pwType = f->wResultType;
    return TRUE;
}

BOOL CScriptCompiler::ApplyUnary(i32 op, BOOL bPrefix, u16 wType, u32 dwStart, u16* pwType)
{
    const char* symbol = m_ops[op].szSymbol;
    const char* kind = bPrefix ? "Prefix" : "Postfix";
    if (wType == 0)
        return ReportError("Attempt to apply %s operator %s on missing value.", bPrefix ? "prefix" : "postfix",
                           symbol);
    ScriptFuncInfo call;
    std::memset(&call, 0, sizeof(call));
    std::strcpy(call.szName, symbol);
    call.wArgCount = 1;
    call.wArgTypes[0] = wType;
    u32 conv[SCRIPT_MAX_PARAMS + 1] = {};
    const ScriptFuncInfo* f = ResolveFunction(&call, FALSE, conv);
    if (!f && m_bAmbiguous)
        return FALSE;
    if (!f) {
        const ScriptTypeInfo* t = TypeOf(wType);
        const char* name = t ? t->szName : "";
        if (wType & STYPE_ADDR)
            return ReportError("%s operator %s can not be applied to pointer to type %s", kind, symbol, name);
        return ReportError("%s operator %s can not be applied to type %s", kind, symbol, name);
    }
    const i32 r = ApplyConversion(conv[0], wType, f->wArgTypes[0], dwStart, m_code.GetSize(), TRUE);
    if (r < 0)
        return ReportError(bPrefix ? "Prefix operator %s expect address" : "Postfix operator %s expects address", symbol);
    return r != 0 && EmitNativeCall(f, pwType);
}

// An operand at a level runs down to a factor through every level below
// (CompileUnary, then CompileExpression one level lower) and back up
// through the same levels. Where no prefix operator can come at any of them
// (almost always) the way down does nothing but pass the token on, so the
// factor is compiled at once and the levels are walked up in a loop, each
// doing what its two functions do after their operand, where the token
// calls for it.
BOOL CScriptCompiler::CompileExpression(u8 btLevel, u16* pwType)
{
    if (btLevel == 0)
        return CompileFactor(pwType);
    const u32 start = m_code.GetSize();
    u16 type = 0;
    if (PrefixUpTo(btLevel)) {
        if (!CompileUnary(btLevel, &type))
            return FALSE;
        return ExpressionTail(btLevel, start, type, pwType);
    }
    if (!CompileFactor(&type))
        return FALSE;
    for (u32 level = 1; level <= btLevel; ++level) {
        // A token that no level takes stays for all the levels above.
        if (!IsOperatorToken(Token()))
            break;
        const i32 op = static_cast<i32>(Token() - TOK_OPERATOR);
        const u8 at = static_cast<u8>(level);
        if (FindOperatorVariant(op, OPK_POSTFIX, at) < 0 && FindOperatorVariant(op, OPK_INFIX, at) < 0 &&
            FindOperatorVariant(op, OPK_INDEX, 0) < 0)
            continue;
        if (!UnaryTail(at, -1, start, type, &type) || !ExpressionTail(at, start, type, &type))
            return FALSE;
    }
    *pwType = type;
    return TRUE;
}

BOOL CScriptCompiler::PrefixUpTo(u8 btLevel)
{
    if (!IsOperatorToken(Token()))
        return FALSE;
    const i32 op = static_cast<i32>(Token() - TOK_OPERATOR);
    for (u32 level = 1; level <= btLevel; ++level)
        if (FindOperatorVariant(op, OPK_PREFIX, static_cast<u8>(level)) >= 0)
            return TRUE;
    return FALSE;
}

BOOL CScriptCompiler::ExpressionTail(u8 btLevel, u32 start, u16 wFirst, u16* pwType)
{
    u16 types[2] = {wFirst, 0};
    u32 end1 = m_code.GetSize();
    if (!IsOperatorToken(Token())) {
        *pwType = types[0];
        return TRUE;
    }
    const i32 first = static_cast<i32>(Token() - TOK_OPERATOR);
    i32 op = FindOperatorVariant(first, OPK_INFIX, btLevel);
    if (op < 0) {
        const i32 index = FindOperatorVariant(first, OPK_INDEX, 0);
        if (index < 0) {
            *pwType = types[0];
            return TRUE;
        }
        const char* symbol = m_ops[index].szSymbol;
        if (!NextToken())
            return ReportError("Operand expected after opening %s operator", symbol);
        if (!Enter())
            return FALSE;
        NestGuard guard{&m_dwNesting};
        u32 peak = 0;
        if (!CompileMeasured(&CScriptCompiler::CompileExpression, m_btHighestPriority, &types[1], &peak))
            return FALSE;
        if (types[0] == 0 || types[1] == 0)
            return ReportError("Missing operand value for index operator %s.", symbol);
        const u32 end2 = m_code.GetSize();
        if (Token() != TOK_CLOSING + static_cast<u32>(index))
            return ReportError("Can't find closing symbol of %s operator.", symbol);
        if (!NextToken())
            return FALSE;
        return ApplyBinary(index, types, start, end1, end2, peak, "Index operator %s can not be applied.", pwType);
    }
    if (!NextToken())
        return ReportError("Operand expected after %s operator", m_ops[op].szSymbol);
    if (m_ops[op].btAssoc == OPA_RIGHT) {
        if (!Enter())
            return FALSE;
        NestGuard guard{&m_dwNesting};
        u32 peak = 0;
        if (!CompileMeasured(&CScriptCompiler::CompileExpression, btLevel, &types[1], &peak))
            return FALSE;
        if (types[0] == 0 || types[1] == 0)
            return ReportError("Missing operand value for infix operator %s.", m_ops[op].szSymbol);
        return ApplyBinary(op, types, start, end1, m_code.GetSize(), peak, "Infix operator %s can not be applied.", pwType);
    }
    for (;;) {
        u32 peak = 0;
        if (!CompileMeasured(&CScriptCompiler::CompileUnary, btLevel, &types[1], &peak))
            return ReportError("Invalid operand after infix operator %s", m_ops[op].szSymbol);
        if (!ApplyBinary(op, types, start, end1, m_code.GetSize(), peak, "Infix operator %s can not be applied.",
                         &types[0]))
            return FALSE;
        end1 = m_code.GetSize();
        if (!IsOperatorToken(Token()))
            break;
        const i32 next = FindOperatorVariant(static_cast<i32>(Token() - TOK_OPERATOR), OPK_INFIX, btLevel);
        if (next < 0)
            break;
        op = next;
        if (!NextToken())
            return ReportError("Operand expected after %s operator", m_ops[op].szSymbol);
    }
    *pwType = types[0];
    return TRUE;
}

BOOL CScriptCompiler::CompileUnary(u8 btLevel, u16* pwType)
{
    i32 prefix = -1;
    if (IsOperatorToken(Token())) {
        prefix = FindOperatorVariant(static_cast<i32>(Token() - TOK_OPERATOR), OPK_PREFIX, btLevel);
        if (prefix >= 0 && !NextToken())
            return FALSE;
    }
    const u32 start = m_code.GetSize();
    u16 type = 0;
    if (!CompileExpression(static_cast<u8>(btLevel - 1), &type))
        return FALSE;
    return UnaryTail(btLevel, prefix, start, type, pwType);
}

BOOL CScriptCompiler::UnaryTail(u8 btLevel, i32 prefix, u32 start, u16 wFirst, u16* pwType)
{
    u16 type = wFirst;
    i32 postfix = -1;
    if (IsOperatorToken(Token())) {
        postfix = FindOperatorVariant(static_cast<i32>(Token() - TOK_OPERATOR), OPK_POSTFIX, btLevel);
        if (postfix >= 0 && !NextToken())
            return FALSE;
    }
    if (prefix >= 0 && !ApplyUnary(prefix, TRUE, type, start, &type))
        return FALSE;
    if (postfix >= 0 && !ApplyUnary(postfix, FALSE, type, start, &type))
        return FALSE;
    *pwType = type;
    return TRUE;
}

BOOL CScriptCompiler::CompileFactor(u16* pwType)
{
    const u32 tok = Token();
    if (tok == TOK_LPAREN) {
        if (!Enter())
            return FALSE;
        NestGuard guard{&m_dwNesting};
        if (!NextToken() || !CompileExpression(m_btHighestPriority, pwType))
            return FALSE;
        if (Token() != TOK_RPAREN)
            return ReportError("Missing right bracket.");
        return NextToken();
    }
    if (tok == TOK_INT || tok == TOK_REAL || tok == TOK_STRING || tok == TOK_FALSE || tok == TOK_TRUE)
        return CompileConstant(0, pwType);
    if (tok != TOK_IDENT)
        return ReportError("Unexpected starting token for factor.");
    const char* name = TokenText();
    if (std::strlen(name) > SCRIPT_NAME_MAX)
        return ReportError("Too long identifier: %s", name);
    if (const ScriptVarInfo* v = FindVariable(name)) {
        if (v->wType & STYPE_ADDR) {
            if (!Emit(m_code.AppendConsA(m_wLoadNative, v->dwFrameOffset)))
                return FALSE;
            StackGrow(4);
        } else {
            const ScriptTypeInfo* t = TypeOf(v->wType);
            if (!t || !Emit(m_code.AppendConsA(t->wAddrConstr, v->dwFrameOffset)))
                return FALSE;
            StackGrow(t->wSize > 4 ? t->wSize : 4);
        }
        *pwType = v->wType;
        return NextToken();
    }
    if (const ScriptGlobalInfo* g = FindGlobal(name, TRUE)) {
        const ScriptTypeInfo* t = TypeOf(g->wType);
        if (!t || !Emit(m_code.AppendConsE(t->wAddrConstr, g->wSlot)))
            return FALSE;
        StackGrow(t->wSize > 4 ? t->wSize : 4);
        *pwType = g->wType;
        return NextToken();
    }
    return CompileCall(pwType);
}

BOOL CScriptCompiler::CompileConstant(u16 wWanted, u16* pwType)
{
    const u32 tok = Token();
    u16 type = 0;
    BOOL ok = FALSE;
    if (tok == TOK_INT) {
        type = m_constConstr[0].wType;
        ok = Emit(m_code.AppendConsI(m_constConstr[0].wNative, ReadI32LE(m_pTokenBuf + 4)));
    } else if (tok == TOK_REAL) {
        double d;
        std::memcpy(&d, m_pTokenBuf + 4, 8);
        type = m_constConstr[1].wType;
        ok = Emit(m_code.AppendConsF(m_constConstr[1].wNative, d));
    } else if (tok == TOK_STRING) {
        type = m_constConstr[2].wType;
        ok = Emit(m_code.AppendConsS(m_constConstr[2].wNative, reinterpret_cast<const char*>(m_pTokenBuf + 8)));
    } else if (tok == TOK_FALSE || tok == TOK_TRUE) {
        type = m_constConstr[3].wType;
        ok = Emit(m_code.AppendConsB(m_constConstr[3].wNative, tok == TOK_TRUE ? 1 : 0));
    }
    if (!ok)
        return FALSE;
    if (wWanted != 0 && wWanted != type) {
        const ScriptTypeInfo* t = TypeOf(type);
        const ScriptCast* cast = nullptr;
        for (u32 i = 0; t && i < t->wCastCount; ++i)
            if (t->casts[i].wTarget == wWanted) {
                cast = &t->casts[i];
                break;
            }
        if (!cast || !Emit(m_code.AppendCall(cast->wNative)))
            return FALSE;
        type = wWanted;
    }
    StackGrow(static_cast<i32>(ValueSize(type)));
    *pwType = type;
    return NextToken();
}

BOOL CScriptCompiler::CompileCall(u16* pwType)
{
    char name[SCRIPT_NAME_MAX + 1];
    if (std::strlen(TokenText()) > SCRIPT_NAME_MAX)
        return ReportError("Too long identifier: %s", TokenText());
    std::strcpy(name, TokenText());
    if (!NextToken())
        return FALSE;
    if (Token() != TOK_LPAREN)
        return ReportError("Left bracket expected for possible function name %s", name);
    if (!NextToken())
        return FALSE;
    if (!Enter())
        return FALSE;
    NestGuard guard{&m_dwNesting};
    ScriptFuncInfo call;
    std::memset(&call, 0, sizeof(call));
    std::strcpy(call.szName, name);
    u32 pos[SCRIPT_MAX_PARAMS + 1];
    u32 peak[SCRIPT_MAX_PARAMS] = {};
    pos[0] = m_code.GetSize();
    if (Token() != TOK_RPAREN) {
        for (;;) {
            u16 type = 0;
            if (!CompileMeasured(&CScriptCompiler::CompileExpression, m_btHighestPriority, &type,
                                 &peak[call.wArgCount]))
                return FALSE;
            if (type == 0)
                return ReportError("Par %d of function %s has no value.", call.wArgCount + 1, name);
            call.wArgTypes[call.wArgCount++] = type;
            pos[call.wArgCount] = m_code.GetSize();
            if (Token() == TOK_RPAREN)
                break;
            // Whatever follows the last argument a call can take is
            // reported where it stands, a comma before a 17th included.
            if (call.wArgCount == SCRIPT_MAX_PARAMS)
                return ReportError("Too many parameters for function.");
            if (Token() != TOK_COMMA)
                return ReportError("Right bracket or comma expected");
            if (!NextToken())
                return FALSE;
        }
    }
    if (!NextToken())
        return FALSE;
    u32 conv[SCRIPT_MAX_PARAMS + 1] = {};
    const ScriptFuncInfo* f = ResolveFunction(&call, FALSE, conv);
    if (!f)
        return m_bAmbiguous ? FALSE : ReportError("No matching function with name %s", name);
    BOOL ok = TRUE;
    // Conversions of earlier arguments run before the later ones and
    // deepen the stack under them by what they grew.
    i32 grown = 0;
    for (u32 i = 0; ok && i < call.wArgCount; ++i) {
        if (grown > 0 && peak[i] + static_cast<u32>(grown) > m_dwStackMax)
            m_dwStackMax = peak[i] + static_cast<u32>(grown);
        m_code.SetFixups(&pos[i + 1], call.wArgCount - i);
        const i32 depth = m_lStackDepth;
        const i32 r = ApplyConversion(conv[i], call.wArgTypes[i], f->wArgTypes[i], pos[i], pos[i + 1], FALSE);
        grown += m_lStackDepth - depth;
        if (r < 0)
            ReportError("Param %u of %s type mismatch: address is required.", i + 1, name);
        ok = r > 0;
    }
    m_code.ClearFixups();
    return ok && EmitNativeCall(f, pwType);
}
