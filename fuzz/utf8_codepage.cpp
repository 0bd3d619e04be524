// Typed text and clipboard text come from the host in UTF-8, any bytes: each
// must become one code-page byte or '?', never more bytes than came in, and a
// byte the conversion gave must come back unchanged from UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    std::string cp = PlatUtf8ToCodePage(text.data());
    fuzz::Check(cp.size() <= size);
    for (char c : cp) {
        fuzz::Check(c != 0);
        char one[2] = {c, 0};
        fuzz::Check(PlatUtf8ToCodePage(PlatCodePageToUtf8(one).c_str()) == std::string(1, c));
    }
    return 0;
}
