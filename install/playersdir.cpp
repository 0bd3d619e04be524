/*
 * Resolves the folder behind the "/out/" mount and tests whether a path lies in a folder.
 * PlayersFolder takes the Trans value of "/out/" and passes it to Follow, which calls itself for
 * as long as a value leads to another mount of the FS section. An empty string is the failure
 * result and passes up through each level unchanged. PathInFolder reads no ini and compares split
 * names.
 */
#include "install/playersdir.h"

#include <vector>

#include "install/tokens.h"
#include "platform/hostpath.h"
#include "srclib/files/mount.h"

namespace {

constexpr char kPlayersMount[] = "/out/";
constexpr int kMaxMounts = 8;

// The Windows folder a mount argument leads to, or empty.
std::string Follow(CIniText* pIni, const std::string& arg, const std::string& installDir, int depth)
{
    // PlayersFolder starts at depth 1, so the ninth nested call gives up; this ends mounts that
    // lead to each other.
    if (depth > kMaxMounts || arg.empty())
        return std::string();
    TPlatNames n = PlatSplitNames(arg.c_str());
    std::string base;
    if (!n.drive && n.rooted) {
        // A mount of the section: the longest prefix it begins with.
        std::string unixArg = arg;
        for (char& c : unixArg)
            if (c == '\\')
                c = '/';
        std::string best, bestValue;
        ForEachIniValue(pIni, "FS", [&](const char* key, const std::string& value) {
            const std::string k = key;
            // Demanding a longer key also rejects an empty one before k.back() reads it. For
            // "/hdd/out", "/HDD/" wins over "/".
            if (k.size() > best.size() && k.size() <= unixArg.size() && k.back() == '/' &&
                PlatFold(unixArg.substr(0, k.size())) == PlatFold(k)) {
                best = k;
                bestValue = value;
            }
        });
        const char* rest = nullptr;
        if (best.empty() || !MatchKeyword(bestValue.c_str(), "Trans", &rest))
            return std::string();
        base = Follow(pIni, rest, installDir, depth + 1);
        if (base.empty())
            return base;
        // base ends in a backslash, so the rest joins directly: "C:\Game\" and "out" give
        // "C:\Game\out".
        n = PlatSplitNames((base + unixArg.substr(best.size())).c_str());
    } else if (!n.drive) {
        n = PlatSplitNames((installDir + "\\" + arg).c_str());
    }
    if (!n.drive || !n.rooted)
        return std::string();
    std::string out(1, n.drive);
    out += ":\\";
    for (const std::string& name : n.names) {
        if (name == ".")
            continue;
        if (name == "..")
            return std::string();
        out += name + "\\";
    }
    return out;
}

}  // namespace

std::string PlayersFolder(CIniText* pToolIni, const std::string& installDir)
{
    std::string value;
    const char* rest = nullptr;
    if (!pToolIni || ReadIniValue(pToolIni, "FS", kPlayersMount, &value) != ERR_NOERR ||
        !MatchKeyword(value.c_str(), "Trans", &rest))
        return std::string();
    const std::string folder = Follow(pToolIni, rest, installDir, 1);
    // A players' folder that is the drive's root would hold everything.
    return PlatSplitNames(folder.c_str()).names.empty() ? std::string() : folder;
}

bool PathInFolder(const std::string& path, const std::string& folder)
{
    // Comparing whole names keeps "C:\Game\outer" out of "C:\Game\out\", which a plain text prefix
    // would not.
    const TPlatNames p = PlatSplitNames(path.c_str()), f = PlatSplitNames(folder.c_str());
    if (!f.drive || !p.drive || f.drive != p.drive || !f.rooted || !p.rooted || p.names.size() < f.names.size())
        return false;
    for (size_t i = 0; i < f.names.size(); ++i)
        if (PlatFold(p.names[i]) != PlatFold(f.names[i]))
            return false;
    return true;
}
