/*
 * Builds a throwaway drive map in a temporary folder and points the environment and the current
 * folder of the whole process at it. The constructor notes what was there, sets the variables and
 * only then calls PlatReloadDrives; the destructor puts the old values back and calls it again.
 * Since that state is shared by the whole process, two such objects must nest, not overlap.
 */
#include "support/sandbox.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/hostpath.h"

namespace testsupport {

namespace {

void SetOrUnset(const char* name, bool had, const std::string& value)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

SandboxDrives::SandboxDrives(const std::string& extraDrives, bool hostRoot) : dir("mbdrive")
{
    c = dir.path + "/c";
    std::filesystem::create_directories(c + "/Windows");
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof(buf)))
        oldCwd_ = buf;
    // A flag stands beside each saved value because a variable set to nothing and one not set at
    // all must come back differently.
    if (const char* v = std::getenv("PLAT_DRIVES")) {
        hadDrives_ = true;
        oldDrives_ = v;
    }
    if (const char* v = std::getenv("PLAT_WINDIR")) {
        hadWindir_ = true;
        oldWindir_ = v;
    }
    // The shell's folders and the registry belong to the map too; a blank in
    // the Programs folder's path keeps every user of it honest about quoting.
    std::filesystem::create_directories(dir.path + "/registry");
    // An empty value unsets the variable, as for PLAT_SYSDIR here. These objects restore theirs
    // only after the destructor's body has run.
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"PLAT_PROGRAMS", c + "/Users/Start Menu/Programs"},
                                      {"PLAT_DESKTOP", c + "/Users/Desktop"},
                                      {"PLAT_REGISTRY", dir.path + "/registry/store"},
                                      {"PLAT_SYSDIR", std::string()}})
        folderVars_.push_back(std::make_unique<ScopedEnv>(name, value.empty() ? nullptr : value.c_str()));
    // With "D=/x:cdrom" as the extra drive and hostRoot set, the list ends up as
    // C=.../c:fixed;D=/x:cdrom;Z=/.
    std::string drives = "C=" + c + ":fixed";
    if (!extraDrives.empty())
        drives += ";" + extraDrives;
    if (hostRoot)
        drives += ";Z=/";
    setenv("PLAT_DRIVES", drives.c_str(), 1);
    setenv("PLAT_WINDIR", (c + "/Windows").c_str(), 1);
    PlatReloadDrives();
    ChangeDir("");
}

SandboxDrives::~SandboxDrives()
{
    // The process leaves the sandbox before dir, destroyed after this body, removes the folder.
    if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0)
        std::abort();
    SetOrUnset("PLAT_DRIVES", hadDrives_, oldDrives_);
    SetOrUnset("PLAT_WINDIR", hadWindir_, oldWindir_);
    PlatReloadDrives();
}

std::string SandboxDrives::Host(const std::string& rel) const { return rel.empty() ? c : c + "/" + rel; }

void SandboxDrives::Put(const std::string& rel, const std::string& contents) const
{
    std::filesystem::path p(Host(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
}

std::string SandboxDrives::Get(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void SandboxDrives::ChangeDir(const std::string& rel) const
{
    if (chdir(Host(rel).c_str()) != 0)
        std::abort();
}

}  // namespace testsupport
