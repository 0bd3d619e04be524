// A 20 MB file copied by the installer's file manager, one 32 KB step per
// call as the message loop drives it (with the [FILES] record, the progress
// figures and two change points), against a plain loop of 32 KB read() and
// write() calls on the same files. Both write a new file each iteration.
// Goal: the steps at most 1.2x the plain loop that puts its file in place as
// the installer does (written under a temporary name, synced, renamed, the
// folder synced, so that neither a kill nor a crash leaves a part file under
// the real name); the loop that writes in place is shown beside it.
#include <benchmark/benchmark.h>

#include "bench/hostdrive.h"
#include "bench/ratio.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "install/filemgr.h"
#include "install/setupapp.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

namespace {

constexpr u32 kSize = 20u * 1024 * 1024;

struct Setup {
    HostDrive drive;
    CDesktopQueue queue{100, 10};
    COSTerminal terminal{&queue};
    COSWindow* window = new COSWindow(&terminal);  // the terminal's to delete
    CDesktop* desktop = nullptr;
    CSetupApp* app = nullptr;

    Setup()
    {
        std::filesystem::create_directories(drive.root + "/CD");
        std::filesystem::create_directories(drive.root + "/Game");
        std::vector<char> data(kSize);
        for (u32 i = 0; i < kSize; ++i)
            data[i] = static_cast<char>(i * 31 + i / 4099);
        std::ofstream(drive.root + "/CD/big.bin", std::ios::binary).write(data.data(), kSize);
        FSInitVolumes();
        desktop = new CDesktop(window);
        app = new CSetupApp(desktop, "install.ini");
        g_pMain = app;
        app->m_pIni = std::make_unique<CIniText>();
        const std::string entry = "big.bin USERDEFINED\\ " + std::to_string(kSize);
        app->m_pIni->WriteString("CD1.Common", "1.big", entry.c_str());
        app->m_nCDs = 1;
        app->m_CDEmulation.assign(1, std::string());
        app->m_chSourceDir = "C:\\CD\\";
        app->m_chDestination = "Game\\";
        app->m_btDestVolume = 0;
        g_dwClusterBytes = 4096;
    }
    ~Setup()
    {
        delete desktop;  // and the application with it
        g_pMain = nullptr;
    }
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

void FileMenagerSteps(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        s.app->m_pUninstIni = std::make_unique<CIniText>();
        CFileMenager fm(s.app, s.app->m_pIni.get());
        fm.AddFile("1.big");
        fm.SetChangePoints("33 66");
        fm.SetBackgroundChanger([] { return 0u; });
        fm.Start();
        while (fm.IsCopying())
            if (fm.Step() != 0)
                state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// The plain loop: 32 KB read() and write() calls from one file into a new
// one, which stays open for the caller.
int PlainCopy(const std::string& from, const std::string& to, std::vector<char>* buf, benchmark::State& state)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (;;) {
        ssize_t n = read(in, buf->data(), buf->size());
        if (n <= 0)
            break;
        if (write(out, buf->data(), static_cast<size_t>(n)) != n)
            state.SkipWithError("write failed");
    }
    close(in);
    return out;
}

void PlainReadWrite(benchmark::State& state)
{
    Setup& s = TheSetup();
    std::vector<char> buf(32768);
    for (auto _ : state)
        close(PlainCopy(s.drive.root + "/CD/big.bin", s.drive.root + "/Game/plain.bin", &buf, state));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

// The same loop into a temporary name, then the replace as the platform
// makes it: the file synced, renamed over the real name, the folder synced.
void PlainReadWriteReplace(benchmark::State& state)
{
    Setup& s = TheSetup();
    const std::string folder = s.drive.root + "/Game";
    const std::string part = folder + "/placed.bin.new~", to = folder + "/placed.bin";
    std::vector<char> buf(32768);
    for (auto _ : state) {
        const int out = PlainCopy(s.drive.root + "/CD/big.bin", part, &buf, state);
        if (fsync(out) != 0 || rename(part.c_str(), to.c_str()) != 0)
            state.SkipWithError("replace failed");
        close(out);
        const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0)
            state.SkipWithError("folder sync failed");
        close(dir);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}

BENCHMARK(PlainReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReadWriteReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(FileMenagerSteps)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    TheSetup();
    return RunWithRatios(argc, argv,
                         {{"FileMenagerSteps", "PlainReadWriteReplace",
                           "file manager steps / plain 32 KB loop put in place, 20 MB (goal 1.2)"},
                          {"FileMenagerSteps", "PlainReadWrite",
                           "file manager steps / plain 32 KB loop in place, 20 MB"}});
}
