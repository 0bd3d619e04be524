#include "game/inistr.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What the ini reader gives back of the text as a value: up to the first
// ';', without the blanks and tabs at either end.
std::string AsRead(const std::string& text)
{
    const size_t end = text.find(';');
    std::string v = text.substr(0, end);
    size_t b = 0, e = v.size();
    while (b < e && IsBlank(v[b]))
        ++b;
    while (e > b && IsBlank(v[e - 1]))
        --e;
    return v.substr(b, e - b);
}

// The length of the line IniPutStr writes for the text under a key of that
// length, and the value in it.
size_t LineOf(size_t key, const std::string& text, std::string* pValue)
{
    *pValue = AsRead(text);
    return key + 1 + pValue->size() + (*pValue == text ? 0 : 2 + text.size() + 2);
}

}  // namespace

ERR IniPutStr(CHashIni* pIni, const char* pszSection, const char* pszKey, const char* pszText, u32* pKept)
{
    std::string text = pszText ? pszText : "";
    // No line holds more than this, so the search below stays short.
    text = text.substr(0, std::min<size_t>(text.find_first_of("\r\n"), HASHINI_LINE_MAX));
    const size_t key = std::strlen(pszKey);
    // "key=value" alone, or with " ;" and the quoted text; shortened until
    // the line fits.
    std::string value;
    for (;;) {
        const size_t line = LineOf(key, text, &value);
        const bool whole = value == text;
        if (line <= HASHINI_LINE_MAX || text.empty()) {
            if (pKept)
                *pKept = static_cast<u32>(text.size());
            const std::string quoted = whole ? std::string() : "\"" + text + "\"";
            return pIni->SetEntry(pszSection, pszKey, value.c_str(), whole ? nullptr : quoted.c_str(), nullptr);
        }
        text.pop_back();
    }
}

std::string IniGetStr(CHashIni* pIni, THashIniEntry* pEntry)
{
    const char* value = pIni->GetEntryValue(pEntry);
    const char* comment = pIni->GetEntryComment(pEntry);
    if (!value)
        return std::string();
    const size_t n = comment ? std::strlen(comment) : 0;
    // Only a text that IniPutStr would write whole again counts, so what a
    // file gives is saved as it came.
    if (n >= 2 && comment[0] == '"' && comment[n - 1] == '"') {
        std::string text(comment + 1, n - 2), again;
        if (LineOf(std::strlen(pIni->GetEntryName(pEntry)), text, &again) <= HASHINI_LINE_MAX && again == value)
            return text;
    }
    return value;
}
