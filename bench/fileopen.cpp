// Opening files by a name whose case differs from the disk's, in a folder of
// 5,000 files, through the file layer, against a plain open() of the exact
// host name. Cold: the folder's listing is read for the open; warm: it is
// already known. The exact-name open through the file layer shows what the
// path translation, the resolution beneath the drive and the share-mode
// checks cost on their own. Goals: exact at most 2.0x a plain open+close,
// case-blind warm at most 3.0x. Beside them, the system calls an exact open
// makes, made directly (open beneath the drive's folder, the look at what
// was opened, placing the share markers, asking for conflicting ones,
// close): what the layer costs on top of its calls, and what the calls
// themselves cost against a plain open. That last ratio is small beside the
// drift of a shared machine's load between two benchmarks, so it is also
// taken in alternating blocks within one benchmark (ExactOpenPaired).
#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/hostpath.h"
#include "srclib/files/winfile.h"

namespace {

constexpr int kFiles = 5000;

struct Folder {
    std::string root;  // host folder of C:
    std::string big;   // host folder with the files
    std::vector<std::string> hostNames, upperNames, exactNames, relNames;
    int rootFd = -1;

    Folder()
    {
        char tmpl[] = "/tmp/mbbench-XXXXXX";
        root = mkdtemp(tmpl);
        big = root + "/Big";
        std::filesystem::create_directories(big);
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "file%04d.dat", i);
            std::ofstream(big + "/" + name) << "x";
            hostNames.push_back(big + "/" + name);
            std::snprintf(name, sizeof(name), "C:\\BIG\\FILE%04d.DAT", i);
            upperNames.push_back(name);
            std::snprintf(name, sizeof(name), "C:\\Big\\file%04d.dat", i);
            exactNames.push_back(name);
            std::snprintf(name, sizeof(name), "Big/file%04d.dat", i);
            relNames.push_back(name);
        }
        rootFd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        setenv("PLAT_DRIVES", ("C=" + root + ":fixed").c_str(), 1);
        PlatReloadDrives();
        FSInit(50);
        WinFSInit();
    }
    ~Folder()
    {
        WinFSDone();
        FSDone();
        close(rootFd);
        std::filesystem::remove_all(root);
    }
};

Folder& TheFolder()
{
    static Folder f;
    return f;
}

void PlainOpen(benchmark::State& state)
{
    Folder& f = TheFolder();
    int i = 0;
    for (auto _ : state) {
        int fd = open(f.hostNames[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            state.SkipWithError("open failed");
        close(fd);
        i = (i + 1) % kFiles;
    }
}

// The layer's calls for an exact name opened for reading with others
// allowed to read, without the layer around them. False when one failed.
bool LayerCallsOnce(const Folder& f, int i)
{
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, f.rootFd, f.relNames[i].c_str(), &how, sizeof(how)));
    struct stat st;
    bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_start = 0x7FFFFFFF00000000LL;
    fl.l_len = 2;
    fcntl(fd, F_OFD_SETLK, &fl);
    fl = {};
    fl.l_type = F_WRLCK;
    fl.l_start = 0x7FFFFFFF00000002LL;
    fl.l_len = 2;
    fcntl(fd, F_OFD_GETLK, &fl);
    close(fd);
    return ok;
}

bool LayerOpenOnce(const std::string& name)
{
    ERR err;
    CFile* file = g_pfnFileOpen(name.c_str(), FM_READ | FM_SHAREREAD, &err);
    delete file;
    return file != nullptr;
}

void LayerCalls(benchmark::State& state)
{
    Folder& f = TheFolder();
    int i = 0;
    for (auto _ : state) {
        if (!LayerCallsOnce(f, i))
            state.SkipWithError("open failed");
        i = (i + 1) % kFiles;
    }
}

void LayerOpen(benchmark::State& state, const std::vector<std::string>& names, bool cold)
{
    Folder& f = TheFolder();
    int i = 0;
    for (auto _ : state) {
        if (cold)
            PlatForgetFolder(f.big);
        if (!LayerOpenOnce(names[i]))
            state.SkipWithError("open failed");
        i = (i + 1) % kFiles;
    }
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double g_pairedRatio = 0;  // the median of ExactOpenPaired's blocks, once it ran

// Each iteration is a block of exact opens through the layer and a block of
// the same opens' five calls, in turns first, each timed on the thread's
// CPU clock; the figure is the median of the blocks' ratios.
void ExactOpenPaired(benchmark::State& state)
{
    constexpr int kBlock = 16;
    Folder& f = TheFolder();
    std::vector<double> ratios;
    int i = 0;
    bool layerFirst = true;
    for (auto _ : state) {
        double layer = 0, calls = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool doLayer = (turn == 0) == layerFirst;
            const double start = ThreadSeconds();
            bool ok = true;
            for (int k = 0; k < kBlock; ++k)
                ok &= doLayer ? LayerOpenOnce(f.exactNames[(i + k) % kFiles]) : LayerCallsOnce(f, (i + k) % kFiles);
            (doLayer ? layer : calls) = ThreadSeconds() - start;
            if (!ok)
                state.SkipWithError("open failed");
        }
        if (calls > 0)
            ratios.push_back(layer / calls);
        layerFirst = !layerFirst;
        i = (i + kBlock) % kFiles;
    }
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
        g_pairedRatio = ratios[ratios.size() / 2];
        state.counters["ratio"] = g_pairedRatio;
    }
}

void CaseBlindOpenWarm(benchmark::State& state) { LayerOpen(state, TheFolder().upperNames, false); }
void CaseBlindOpenCold(benchmark::State& state) { LayerOpen(state, TheFolder().upperNames, true); }
void ExactOpen(benchmark::State& state) { LayerOpen(state, TheFolder().exactNames, false); }

BENCHMARK(PlainOpen);
BENCHMARK(LayerCalls);
BENCHMARK(ExactOpen);
BENCHMARK(CaseBlindOpenWarm);
BENCHMARK(CaseBlindOpenCold);
BENCHMARK(ExactOpenPaired);

}  // namespace

int main(int argc, char** argv)
{
    TheFolder();
    const std::string files = ", " + std::to_string(kFiles) + " files in the folder";
    return RunWithRatios(argc, argv,
                         {
                             {"ExactOpen", "PlainOpen", "ExactOpen / plain open()" + files},
                             {"CaseBlindOpenWarm", "PlainOpen", "CaseBlindOpenWarm / plain open()" + files},
                             {"CaseBlindOpenCold", "PlainOpen", "CaseBlindOpenCold / plain open()" + files},
                             {"LayerCalls", "PlainOpen", "an exact open's five calls made directly / plain open()"},
                             {"ExactOpen", "LayerCalls", "ExactOpen / its five calls made directly"},
                         },
                         [](const RatioReporter&) {
                             if (g_pairedRatio > 0)
                                 std::printf("ExactOpen / its five calls, alternating blocks on the CPU clock "
                                             "(median of the blocks): %.2f\n",
                                             g_pairedRatio);
                         });
}
