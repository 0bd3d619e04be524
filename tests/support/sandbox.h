// A drive map of its own for one test: a temporary folder stands in as drive
// C: (PLAT_DRIVES), Z: is the host's root as in the default table (host files
// are named "Z:\..." through PlatHostToZ), the Windows folder lies inside C:
// (PLAT_WINDIR) with the system folder in it, Programs and Desktop lie
// inside C: too (PLAT_PROGRAMS, PLAT_DESKTOP; made only when a link needs
// them), the registry is a store of its own (PLAT_REGISTRY), and the current
// folder is C:\ until the object goes.
// Children started meanwhile inherit the map.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace testsupport {

class SandboxDrives {
public:
    // extraDrives: more entries for PLAT_DRIVES ("D=/x:cdrom;..."), or empty.
    // Without hostRoot there is no Z:, so nothing outside the sandbox's
    // drives can be named.
    explicit SandboxDrives(const std::string& extraDrives = std::string(), bool hostRoot = true);
    ~SandboxDrives();
    SandboxDrives(const SandboxDrives&) = delete;
    SandboxDrives& operator=(const SandboxDrives&) = delete;

    // Host path of a path below C:\ given with '/' separators.
    std::string Host(const std::string& rel) const;
    // Makes the file (and its folders) with the given contents.
    void Put(const std::string& rel, const std::string& contents) const;
    // The contents of a host file; "<missing>" when it cannot be read.
    static std::string Get(const std::string& host);
    // Makes C:\<rel> the current folder.
    void ChangeDir(const std::string& rel) const;

    TempDir dir;
    std::string c;  // host folder of C:

private:
    std::vector<std::unique_ptr<ScopedEnv>> folderVars_;
    std::string oldCwd_;
    std::string oldDrives_, oldWindir_;
    bool hadDrives_ = false, hadWindir_ = false;
};

}  // namespace testsupport
