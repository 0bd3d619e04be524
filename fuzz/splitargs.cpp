// Reads any bytes as an argument string (the arguments install.ini gives a
// program or a link) and splits it. The arguments never hold more than the
// string did; a string without quotes splits at blanks and tabs alone,
// backslashes kept; and every split, each argument quoted again as the
// command line quotes it, splits to the same arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/spawn.h"

using fuzz::Check;

namespace {

// One argument in quotes: backslashes are doubled where a quote follows
// them (an inner one, escaped, or the closing one) and inner quotes escaped.
std::string Quote(const std::string& arg)
{
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"')
            out.append(2 * slashes + 1, '\\');
        else
            out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

std::vector<std::string> SplitAtBlanks(const std::string& line)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (true) {
        i = line.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            return args;
        size_t end = line.find_first_of(" \t", i);
        args.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
        i = end;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> args = PlatSplitArguments(line);
    size_t total = 0;
    for (const std::string& a : args)
        total += a.size();
    Check(total <= line.size());
    if (line.find('"') == std::string::npos)
        Check(args == SplitAtBlanks(line));
    std::string again;
    for (const std::string& a : args)
        again += (again.empty() ? "" : " ") + Quote(a);
    Check(PlatSplitArguments(again) == args);
    return 0;
}
