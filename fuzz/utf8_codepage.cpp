// Typed text and clipboard text come from the host in UTF-8, any bytes: each
// must become one code-page byte or '?', never more bytes than came in, and a
// byte the conversion gave must come back unchanged from UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    std::string cp = PlatUtf8ToCodePage(text.data());
    if (cp.size() > size)
        __builtin_trap();
    for (char c : cp) {
        if (c == 0)
            __builtin_trap();
        char one[2] = {c, 0};
        if (PlatUtf8ToCodePage(PlatCodePageToUtf8(one).c_str()) != std::string(1, c))
            __builtin_trap();
    }
    return 0;
}
