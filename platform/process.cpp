#include "platform/process.h"

#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/clock.h"

struct PlatModule {
    int unused;
};

namespace {

PlatModule g_program{0};
char* g_cmdLine = nullptr;

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

void PlatStart(int argc, char** argv)
{
    PlatCounter();  // the clocks count from here
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // Kept for the life of the process, like the system's own copy.
    char* text = static_cast<char*>(std::malloc(line.size() + 1));
    if (!text)
        return;
    std::memcpy(text, line.c_str(), line.size() + 1);
    std::free(g_cmdLine);
    g_cmdLine = text;
}

char* PlatCommandLine()
{
    static char empty[1] = "";
    return g_cmdLine ? g_cmdLine : empty;
}

PlatModule* PlatProgramModule()
{
    return &g_program;
}

std::string PlatModuleFileName(PlatModule* module)
{
    if (module && module != &g_program)
        return std::string();
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string PlatProgramFolder()
{
    std::string exe = PlatModuleFileName(nullptr);
    size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string PlatWindowsFolder()
{
    std::string dir;
    if (const char* windir = std::getenv("PLAT_WINDIR"); windir && *windir) {
        dir = windir;
    } else {
        // Only an absolute XDG_DATA_HOME counts; a relative one is ignored.
        const char* data = std::getenv("XDG_DATA_HOME");
        std::string base = (data && data[0] == '/') ? std::string(data) : HomeFolder() + "/.local/share";
        dir = base + "/" + PLAT_PRODUCT + "/windows";
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    MakeFolders(dir);
    return dir;
}

void PlatExitProcess(int code)
{
    std::fflush(nullptr);
    _exit(code);
}

void PlatDebugBreak()
{
    // A debugger shows itself as the tracer of the process.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            if (std::atoi(line.c_str() + 10) != 0)
                raise(SIGTRAP);
            return;
        }
    }
}

void PlatGetOSVersion(PlatOSVersion* out)
{
    // Linux answers as the last release of the Windows 95 family: 4.10, build
    // 2222, no service pack. Modules that choose between system calls by
    // version then take the newer calls (large disks, above build 1000).
    std::memset(out, 0, sizeof(*out));
    out->platform = 2;
    out->major = 4;
    out->minor = 10;
    out->build = 2222;
}
