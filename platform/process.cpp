#include "platform/process.h"
#include "platform/autoscript.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/automation.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/endsignal.h"

struct PlatModule {
    int unused;
};

namespace {

PlatModule g_program{0};
char* g_cmdLine = nullptr;

std::string WithoutTrailingSlashes(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string Made(const std::string& dir, std::string* why)
{
    if (PlatMakeFolders(dir))
        return dir;
    if (why)
        *why = "cannot make the folder " + dir + ": " + std::strerror(errno);
    return std::string();
}

// The file PlatRemoveAtSignal names; the handler reads it, so it is written
// only while the signals are blocked.
char g_removeAtSignal[PATH_MAX];

void RemoveAndEnd(int sig)
{
    if (g_removeAtSignal[0])
        unlink(g_removeAtSignal);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void PlatRemoveAtSignal(const std::string& hostPath)
{
    static bool installed = false;
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : kPlatEndSignals)
        sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, &old);
    if (!installed) {
        PlatHandleEndSignals(RemoveAndEnd);
        installed = true;
    }
    const size_t n = hostPath.size() < sizeof g_removeAtSignal ? hostPath.size() : 0;
    std::memcpy(g_removeAtSignal, hostPath.data(), n);
    g_removeAtSignal[n] = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

namespace {

std::string DataPlace(std::string* why);

// The folders PlatMakeFolders made, oldest first.
std::mutex g_madeLock;
std::vector<std::string> g_made;

// A folder (not a link to one) that holds no entry.
bool EmptyFolder(const std::string& dir)
{
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool empty = true;
    while (const dirent* e = readdir(d))
        empty = empty && (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0);
    closedir(d);
    return empty;
}

}  // namespace

bool PlatMakeFolders(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !PlatMakeFolders(path.substr(0, slash)))
        return false;
    if (mkdir(path.c_str(), 0700) == 0) {
        std::lock_guard<std::mutex> lock(g_madeLock);
        g_made.push_back(path);
        return true;
    }
    return errno == EEXIST;
}

void PlatAdoptFolderMade(const std::string& host)
{
    struct stat st;
    if (host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    std::lock_guard<std::mutex> lock(g_madeLock);
    if (std::find(g_made.begin(), g_made.end(), host) == g_made.end())
        g_made.push_back(host);
}

std::vector<std::string> PlatFoldersMade()
{
    std::lock_guard<std::mutex> lock(g_madeLock);
    return g_made;
}

bool PlatIsOwnFolder(const std::string& host)
{
    struct stat st;
    if (host.empty() || lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const std::string data = DataPlace(nullptr);
    const std::string store = PlatRegistryStore();
    const std::string own[] = {
        data,
        data.empty() ? data : data + "/drive_c",
        PlatWindowsFolder(nullptr, false),
        PlatGetShellFolder(PlatShellFolder::System, false),
        store.empty() ? store : PlatHostFolderOf(store),
    };
    // The same folder, however the paths spell it; or one the place lies in
    // below the home folder (~/.local/share, ~/.config), which the place's
    // maker made too where it was missing.
    const char* home = std::getenv("HOME");
    const std::string below = home && home[0] == '/' ? std::string(home) + "/" : std::string();
    for (std::string o : own) {
        // Past the place itself only folders strictly below the home folder
        // count: nothing at or above it is a place's.
        for (bool first = true; !o.empty() && (first || (!below.empty() && o.compare(0, below.size(), below) == 0));
             first = false) {
            // A place removed already still names the folders it lay in.
            struct stat other;
            if (stat(o.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino)
                return true;
            const std::string up = PlatHostFolderOf(o);
            if (up == o)
                break;
            o = up;
        }
    }
    return false;
}

bool PlatRemoveOwnFolderIfEmpty(const std::string& host)
{
    if (!PlatIsOwnFolder(host) || !EmptyFolder(host))
        return false;
    autoimpl::Change("rmdir", host);
    return rmdir(host.c_str()) == 0;
}

void PlatRemoveEmptyFoldersMade()
{
    std::vector<std::string> made;
    {
        std::lock_guard<std::mutex> lock(g_madeLock);
        made.swap(g_made);
    }
    // Deepest first (newest first among equals): a folder made inside
    // another goes before it, also one taken over from a killed run. rmdir
    // takes only an empty folder and never follows a link in its last name.
    std::stable_sort(made.begin(), made.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        if (!EmptyFolder(*it))
            continue;
        autoimpl::Change("rmdir", *it);
        rmdir(it->c_str());
    }
}

void PlatStart(int argc, char** argv)
{
    PlatCounter();  // the clocks count from here
    // Before anything is written: a write past the file-size limit is a
    // failed write, which every saver answers, not the end of the program.
    PlatIgnoreFileSizeSignal();
    // A whole-program run's script is in effect before the program asks
    // anything of the machine; a bad one ends the run here.
    AutoScriptStart();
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

std::string PlatHostFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string PlatProgramFolder()
{
    // The executable's path from the system is absolute.
    const std::string exe = PlatModuleFileName(nullptr);
    return exe.empty() ? exe : PlatHostFolderOf(exe);
}

namespace {

// Where the per-user data folder is, made or not.
std::string DataPlace(std::string* why)
{
    // Only an absolute XDG_DATA_HOME counts; a relative one is ignored. Without
    // a home folder there is no private place: guessing one (a shared /tmp)
    // would let other users see or plant the user's files.
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        if (why)
            *why = "HOME is not set (or not an absolute path) and XDG_DATA_HOME names no absolute folder: "
                   "there is no per-user folder for " + std::string(PLAT_PRODUCT) + "'s files";
        return std::string();
    }
    return WithoutTrailingSlashes(base) + "/" + PLAT_PRODUCT;
}

}  // namespace

std::string PlatDataFolder(std::string* why)
{
    std::string data = DataPlace(why);
    return data.empty() ? data : Made(data, why);
}

std::string PlatWindowsFolder(std::string* why, bool make)
{
    std::string dir;
    if (const char* windir = std::getenv("PLAT_WINDIR"); windir && *windir) {
        dir = WithoutTrailingSlashes(windir);
    } else {
        // Asked without make, the place is the one a make gives.
        dir = make ? PlatDataFolder(why) : DataPlace(why);
        if (dir.empty())
            return dir;
        dir += "/windows";
    }
    return make ? Made(dir, why) : dir;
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
