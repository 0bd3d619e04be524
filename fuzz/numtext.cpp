// Number texts come from ini files, tables and script sources: any bytes must
// read without fault, and the value read must survive a write and re-read.
#include <vector>

#include "fuzz/support.h"
#include "srclib/core/primitives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    i32 n = TextToNum(text.data());
    char buf[NUMTEXT_MAX];
    NumToText(n, buf);
    fuzz::Check(StrLen(buf) < NUMTEXT_MAX && TextToNum(buf) == n);
    return 0;
}
