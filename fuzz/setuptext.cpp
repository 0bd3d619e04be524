// Any text as an install.ini value: split into tokens, read as a rectangle
// of every form, as a colour, and used as a message template with the
// tokens as its arguments. Tokens must lie inside the text and be bounded by
// the maximum; the formatted text stays bounded; a rectangle read is ordered.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "platform/automation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Every failure shows a box: each gets an answer, and the record is
    // dropped before the next input.
    AutoReset();
    for (int i = 0; i < 8; ++i)
        AutoBoxAnswer(1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* line = text.c_str();  // stops at the first NUL, as a value does

    CTokens tokens(line);
    fuzz::Check(tokens.Count() <= CTokens::MAX + 1);
    size_t chars = 0;
    for (u32 i = 0; i < tokens.Count(); ++i)
        chars += std::strlen(tokens[i]);
    fuzz::Check(chars <= std::strlen(line));

    char* own[4] = {};
    u32 n = 0;
    SplitTokens(line, own, &n, 3);
    fuzz::Check(n <= 4);
    FreeTokens(own, &n);

    const TRect parent{10, 20, 209, 119};
    for (const TRect* p : {static_cast<const TRect*>(nullptr), &parent}) {
        for (i32 wh : {0, 1, 50, 5000}) {
            TRect r{};
            if (ParseRect(line, &r, wh, wh, p))
                fuzz::Check(r.right >= r.left && r.bottom >= r.top);
            AutoReset();
            for (int i = 0; i < 2; ++i)
                AutoBoxAnswer(1);
        }
    }
    u8 rgb[4] = {};
    if (ParseRGB(line, rgb) == 0)
        fuzz::Check(rgb[3] == 0);

    std::vector<TMsgArg> args;
    for (u32 i = 0; i < tokens.Count() && i < 8; ++i)
        args.emplace_back(tokens[i]);
    const std::string out = FormatSetupMessage(line, args.data(), static_cast<u32>(args.size()));
    fuzz::Check(out.size() <= SETUP_MSG_MAX);
    AutoReset();
    return 0;
}
