// Windows-form path normalisation: whatever the bytes, the result names no
// "." or "..", holds no separators inside a name, never climbs above its root,
// and normalising its own Windows form gives it back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/hostpath.h"

using fuzz::Check;

namespace {

void CheckPath(const TPlatPath& p, bool wild)
{
    Check(p.drive == 0 || (p.drive >= 'A' && p.drive <= 'Z'));
    for (size_t i = 0; i < p.parts.size(); ++i) {
        const std::string& s = p.parts[i];
        Check(!s.empty() && s != "." && s != ".." && s.size() <= 255);
        for (char c : s) {
            Check(c != '\\' && c != '/' && c != ':' && static_cast<unsigned char>(c) >= 0x20);
            if (c == '*' || c == '?')
                Check(wild && i + 1 == p.parts.size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the process's current folder and whether the last
    // name may hold wildcards.
    const uint8_t sel = data[0];
    TPathContext ctx;
    ctx.cwd.drive = (sel & 1) ? 'C' : 0;
    for (int i = 0; i < ((sel >> 1) & 3); ++i)
        ctx.cwd.parts.push_back("d" + std::to_string(i));
    const bool wild = (sel & 8) != 0;
    std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    path = path.c_str();  // up to the first NUL, as a C caller would pass it

    // A plain path gives what the split gives, and the buffer form of the
    // plain reading what the string form gives, or 0 where it does not fit.
    char drive = 0;
    std::string rel;
    const bool plain = PlatPlainRelPath(path.c_str(), &drive, &rel);
    if (plain) {
        TPlatPath split;
        Check(PlatSplitPath(path.c_str(), ctx, false, &split) == PLATERR_NONE);
        Check(split.drive == drive && PlatRelPath(split) == rel);
    }
    for (size_t cap : {size_t{16}, size_t{512}}) {
        char buf[512];
        char bufDrive = 0;
        const size_t n = PlatPlainRelPath(path.c_str(), &bufDrive, buf, cap);
        if (n)
            Check(plain && bufDrive == drive && std::string(buf, n) == rel && buf[n] == 0);
        else
            Check(!plain || rel.empty() || rel.size() >= cap);
    }

    TPlatPath p;
    if (PlatSplitPath(path.c_str(), ctx, wild, &p) != PLATERR_NONE)
        return 0;
    CheckPath(p, wild);
    // ".." never leaves the root: the result holds at most the current
    // folder's names plus as many names as the text has.
    size_t names = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] != '\\' && path[i] != '/' && (i == 0 || path[i - 1] == '\\' || path[i - 1] == '/'))
            ++names;
    Check(p.parts.size() <= ctx.cwd.parts.size() + names);

    std::string win = PlatJoinWinPath(p);
    TPlatPath again;
    Check(PlatSplitPath(win.c_str(), ctx, wild, &again) == PLATERR_NONE);
    Check(again.drive == p.drive && again.parts == p.parts);

    // The enumeration helpers take any names.
    std::string half = path.substr(0, path.size() / 2), rest = path.substr(path.size() / 2);
    PlatMatchWild(half.c_str(), rest.c_str());
    Check(!PlatNameLess(path, path));
    Check(!(PlatNameLess(half, rest) && PlatNameLess(rest, half)));
    return 0;
}
