// hosttools/: programs for the host's command line that make fixtures, packs
// and the sample game's project (packwrite, lzsspage, projbuild), one program
// per source; not the authoring tool, which is tool/.
//
// What the host command-line tools share.
//
// Their arguments are host paths whatever drive map the environment holds
// (a map left set for the installer must not hide the host's files), and a
// file they make is written beside its final name and put in its place only
// when it is whole and checked: a failure, or a signal that ends the tool,
// leaves the old file or none under that name, never a part.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/hostpath.h"
#include "platform/process.h"
#include "srclib/files/file.h"
#include "srclib/files/replacefile.h"

namespace hosttool {

inline const char* g_name = "tool";

// The tool's start: its name for messages, and a drive table that holds the
// host's root alone.
inline void Start(const char* name, int argc, char** argv)
{
    g_name = name;
    PlatStart(argc, argv);
    PlatUseHostRootOnly();
}

// "tool: what" on stderr; the tool's exit code for a failure.
inline int Fail(const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", g_name, what.c_str());
    return 1;
}

// The usage text: asked for (--help or -h alone), on stdout with code 0;
// after a wrong command line, on stderr with code 1.
inline bool AsksHelp(int argc, char** argv)
{
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}
inline int Usage(const char* text, bool asked)
{
    std::fputs(text, asked ? stdout : stderr);
    return asked ? 0 : 1;
}

// A host path (a relative one counts from the current folder) as the file
// layer names it: through Z:, the host's root.
inline std::string WinPath(const std::string& host)
{
    return PlatHostToZ(std::filesystem::absolute(host).lexically_normal().string());
}

// The file being made for the host path `target`: written under the file
// layer's temporary name beside it and put in the target's place by the
// atomic replace. Until then a failure (this object's end) or an ending
// signal removes it; a part file that a kill left is taken over by the next
// run.
class CNewFile {
public:
    explicit CNewFile(const std::string& target) : target_(WinPath(target)), temp_(FSTempPath(target_.c_str()))
    {
        TResolved r;
        if (PlatResolve(temp_.c_str(), PlatFind::NewLeaf, &r) == PLATERR_NONE)
            PlatRemoveAtSignal(r.host);
    }
    ~CNewFile()
    {
        if (!placed_)
            g_pfnFileDelete(temp_.c_str());
        PlatRemoveAtSignal(std::string());
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // Where the file is written and checked before it is placed.
    const std::string& Temp() const { return temp_; }
    // The finished file takes the target's place.
    ERR Place()
    {
        const ERR err = FSReplace(temp_.c_str(), target_.c_str());
        placed_ = err == ERR_NOERR;
        return err;
    }

private:
    std::string target_, temp_;
    bool placed_ = false;
};

}  // namespace hosttool
