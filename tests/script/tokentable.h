// A token table laid out as the compiler hands it to the lexer: the fixed
// punctuation and keywords, the built-in and game type names, and the
// operator symbols in sorted order (the closing symbol of an index operator
// right after its opening one). Shared by the lexer tests and its fuzz target.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "script/lexer.h"
#include "script/preproc.h"

namespace scripttest {

inline const std::vector<ScriptTokenEntry>& BuiltinTokenTable()
{
    static const std::vector<ScriptTokenEntry> table = [] {
        std::vector<ScriptTokenEntry> t = {
            {".", 0x20001},     {",", 0x20002},    {";", 0x20003},     {"(", 0x20004},     {")", 0x20005},
            {"{", 0x20008},     {"}", 0x20009},    {"if", 0x2000A},    {"then", 0x2000B},  {"else", 0x2000C},
            {"while", 0x2000D}, {"do", 0x2000E},   {"return", 0x2000F}, {"false", 0x20012}, {"true", 0x20013},
            {"break", 0x20014}, {"continue", 0x20015},
            {"int", 0x80001},   {"float", 0x80003}, {"TInvItem", 0x80004}, {"item", 0x80005}, {"TPoint", 0x80006},
            {"bool", 0x80007},  {"TRect", 0x80008}, {"pstr", 0x8000A},  {"str", 0x8000B},
        };
        // In registration order; index operators name their closing symbol.
        struct Op {
            const char* symbol;
            const char* closing;
        };
        static const Op ops[] = {{"*", nullptr},  {"/", nullptr},   {"-", nullptr},  {"+", nullptr},
                                 {"+", nullptr},  {"-", nullptr},   {"==", nullptr}, {"<>", nullptr},
                                 {"<", nullptr},  {">", nullptr},   {"NOT", nullptr}, {"&&", nullptr},
                                 {"||", nullptr}, {"XOR", nullptr}, {"=", nullptr},  {"[", "]"},
                                 {"&", nullptr},  {"|", nullptr},   {"^", nullptr},  {"~", nullptr}};
        std::vector<Op> sorted(std::begin(ops), std::end(ops));
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Op& a, const Op& b) { return std::strcmp(a.symbol, b.symbol) < 0; });
        for (u32 i = 0; i < sorted.size(); ++i) {
            if (i == 0 || std::strcmp(sorted[i].symbol, sorted[i - 1].symbol) != 0)
                t.push_back({sorted[i].symbol, 0x40000 + i});
            if (sorted[i].closing)
                t.push_back({sorted[i].closing, 0x100000 + i});
        }
        t.push_back({nullptr, 0});
        return t;
    }();
    return table;
}

// A table with every entry of pBase followed by the preprocessor's texts
// that pBase lacks (ids 0x700000 + their index), as a caller that puts the
// preprocessor in front of the compiler builds it.
inline std::vector<ScriptTokenEntry> WithPreprocTokens(const ScriptTokenEntry* pBase)
{
    std::vector<ScriptTokenEntry> t;
    for (const ScriptTokenEntry* e = pBase; e->pszText; ++e)
        t.push_back(*e);
    const size_t base = t.size();
    for (u32 i = 0; i < SCRIPT_PP_TOKEN_COUNT; ++i) {
        bool found = false;
        for (size_t k = 0; k < base && !found; ++k)
            found = std::strcmp(t[k].pszText, SCRIPT_PP_TOKENS[i]) == 0;
        if (!found)
            t.push_back({SCRIPT_PP_TOKENS[i], 0x700000 + i});
    }
    t.push_back({nullptr, 0});
    return t;
}

inline const std::vector<ScriptTokenEntry>& PreprocTokenTable()
{
    static const std::vector<ScriptTokenEntry> table = WithPreprocTokens(BuiltinTokenTable().data());
    return table;
}

// The id of a table text, 0 when absent.
inline u32 TokenId(const char* text)
{
    for (const ScriptTokenEntry& e : BuiltinTokenTable())
        if (e.pszText && std::strcmp(e.pszText, text) == 0)
            return e.dwId;
    return 0;
}

}  // namespace scripttest
