// Tokens as short texts for comparing whole token streams in tests:
// "id:name", "int:31", "real:0.5", "str:text", "tok:<>" (table tokens by
// their text in the preprocessor's table, a superset of the compiler's),
// "bad:@", "eof", library errors by name ("BADPARAMS"), or "err:5020003".
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "script/tokentable.h"

namespace scripttest {

inline std::string DescribeToken(LexResult r, const u8* buf)
{
    char tmp[64];
    if (r == LexErr(ERR_EOF))
        return "eof";
    for (ERR e : {FILENOTFOUND, BADPARAMS, NOTENOUGHMEM, PATHNOTFOUND})
        if (r == LexErr(e))
            return e;
    if (r == LEX_NOTOKEN)
        return std::string("bad:") + reinterpret_cast<const char*>(buf + 4);
    if (r != LEX_OK) {
        std::snprintf(tmp, sizeof tmp, "err:%lx", static_cast<unsigned long>(r));
        return tmp;
    }
    const u32 id = ReadU32LE(buf);
    switch (id) {
    case TOK_INT:
        std::snprintf(tmp, sizeof tmp, "int:%u", ReadU32LE(buf + 4));
        return tmp;
    case TOK_REAL: {
        double d;
        std::memcpy(&d, buf + 4, 8);
        std::snprintf(tmp, sizeof tmp, "real:%.17g", d);
        return tmp;
    }
    case TOK_STRING: {
        const std::string s(reinterpret_cast<const char*>(buf + 8));
        EXPECT_EQ(ReadU32LE(buf + 4), s.size() + 1);
        return "str:" + s;
    }
    case TOK_IDENT:
        return std::string("id:") + reinterpret_cast<const char*>(buf + 4);
    }
    for (const ScriptTokenEntry& e : PreprocTokenTable())
        if (e.pszText && e.dwId == id)
            return std::string("tok:") + e.pszText;
    return "unknown id";
}

}  // namespace scripttest
