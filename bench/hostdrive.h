// A fresh temporary folder as drive C:, with the host's file system mounted
// behind the file layer, for benchmarks that go through g_pfnFileOpen. The
// folder goes with everything in it when the object does.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/hostpath.h"
#include "srclib/files/winfile.h"

struct HostDrive {
    std::string root;
    HostDrive()
    {
        char tmpl[] = "/tmp/mbbench-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("PLAT_DRIVES", ("C=" + root + ":fixed").c_str(), 1);
        PlatReloadDrives();
        FSInit(50);
        WinFSInit();
    }
    ~HostDrive()
    {
        WinFSDone();
        FSDone();
        std::filesystem::remove_all(root);
    }
    HostDrive(const HostDrive&) = delete;
    HostDrive& operator=(const HostDrive&) = delete;
};
