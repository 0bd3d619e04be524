// Template values come from ini files of the virtual file system: any text
// must cut into tokens and read as numbers, points, colours and styles
// without fault, and every number read must survive being written back.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/support.h"
#include "srclib/ui/uitmpl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* begin = text.data();
    const char* end = begin + size;

    char token[TMPL_VALUE_SIZE];
    const char* p = begin;
    while (p && *p) {
        const char* rest = nullptr;
        TmplNextToken(p, token, sizeof token, &rest);
        fuzz::Check(std::strlen(token) < sizeof token);
        fuzz::Check(rest && rest > p && rest <= end);
        p = rest;

        u32 u = 0;
        if (TmplParseU32(token, &u)) {
            char back[32];
            std::snprintf(back, sizeof back, "%u", u);
            u32 again = ~u;
            fuzz::Check(TmplParseU32(back, &again) && again == u);
            std::snprintf(back, sizeof back, "0x%x", u);
            fuzz::Check(TmplParseU32(back, &again) && again == u);
        }
        i16 h = 0;
        if (TmplParseI16(token, &h)) {
            char back[16];
            std::snprintf(back, sizeof back, "%d", h);
            i16 again = static_cast<i16>(~h);
            fuzz::Check(TmplParseI16(back, &again) && again == h);
        }
        u8 b = 0;
        TmplParseU8(token, &b);
    }

    TPoint pt{};
    TmplParsePoint(begin, &pt);
    TRect r{};
    TmplParseRect(begin, &r);
    TColorRec c{1, 2, 3, 4};
    if (TmplParseColor(begin, &c))
        fuzz::Check(c.reserved == 0);
    u32 style = 0;
    fuzz::Check(TmplParseStyle(begin, &style, g_aTmplStylesText));
    return 0;
}
