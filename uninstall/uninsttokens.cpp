/*
 * Splits one line at a time into a single token array shared by all the functions here, and turns
 * a shortcut line into a record. Parsing replaces whatever was split before and leaves its own
 * tokens in place until the next split or UninstFreeTokens.
 */
#include "uninstall/uninsttokens.h"

#include <cstring>

#include "install/tokens.h"
#include "srclib/core/primitives.h"

namespace {

CTokens& Tokens()
{
    static CTokens s_tokens;
    return s_tokens;
}

// A text field (at most 255 characters) into its slot; "0" is the installer's empty text.
void TakeText(u32 i, char* pOut)
{
    const char* t = UninstToken(i);
    size_t len = std::strlen(t);  // at most 255: checked first
    // Only the exact text "0" becomes empty; "00" or "0 " is copied as it stands.
    if (len == 1 && t[0] == '0')
        len = 0;
    std::memcpy(pOut, t, len);
    pOut[len] = 0;
}

}  // namespace

void UninstSplitTokens(const char* pLine) { Tokens().Split(pLine ? pLine : ""); }
void UninstFreeTokens() { Tokens().Free(); }
u32 UninstTokenCount() { return Tokens().Count(); }
const char* UninstToken(u32 i) { return Tokens()[i]; }

u32 UninstParseShortcut(const char* pLine, TShortcut* pSct)
{
    UninstSplitTokens(pLine);
    if (UninstTokenCount() < 9)
        return 4;
    TShortcut s;
    // With nine tokens dwDesktop is never assigned, so this zero is its value.
    std::memset(&s, 0, sizeof(s));
    // Must come before the first TakeText, which copies without a bound of its own. Tokens past
    // the tenth are neither measured nor read.
    for (u32 i = 0; i < UninstTokenCount() && i < 10; ++i)
        if (std::strlen(UninstToken(i)) > 255)
            return 4;
    TakeText(0, s.chArgs);
    TakeText(1, s.chDescr);
    TakeText(2, s.chIcon);
    s.wIconIndex = static_cast<u16>(TextToNum(UninstToken(3)));
    TakeText(4, s.chPath);
    TakeText(5, s.chWorkDir);
    TakeText(6, s.chGroup);
    TakeText(7, s.chSpare);
    s.dwSpare = static_cast<u32>(TextToNum(UninstToken(8)));
    if (UninstTokenCount() > 9)
        s.dwDesktop = static_cast<u32>(TextToNum(UninstToken(9)));
    *pSct = s;
    return 0;
}
