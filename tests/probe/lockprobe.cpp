// A stand-in for the game in whole-program runs of the installer: it tries
// the product's lock as the game does ("Marbleby.mtx" in the Windows folder,
// opened for reading and writing with no sharing) and writes what it found to
// the file that LOCKPROBE_OUT names, one item a line:
//   "cmdline <text>"   the command line as the program sees it
//   "lock taken"       the lock was free and is now this program's
//   "lock busy <n>"    another program holds it (n: the platform's error)
// Without arguments it lets the lock go again at once, deleting the file as
// the game does at its end. With the argument "hold" it keeps the lock: it
// writes "held" (or "busy") to stdout and waits for a line on stdin (or its
// end) before it lets go, so a test can keep another program out meanwhile.
// "hold NAME" holds it as the program NAME ("setup", "uninstaller") does:
// shared for reading, with NAME written into it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/hostfile.h"
#include "platform/process.h"

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    const bool hold = argc > 1 && std::strcmp(argv[1], "hold") == 0;
    const std::string lock = PlatGetWindowsDir() + "\\Marbleby.mtx";
    std::string text = std::string("cmdline ") + PlatCommandLine() + "\n";
    const char* name = hold && argc > 2 ? argv[2] : nullptr;
    PLATFILE f = PlatCreateFile(lock.c_str(), PLAT_ACCESS_READ | PLAT_ACCESS_WRITE, name ? uint32_t{PLAT_SHARE_READ} : 0u,
                                PLAT_CREATE_ALWAYS, PLAT_HINT_NONE);
    if (f != PLATFILE_INVALID && name) {
        uint32_t written = 0;
        PlatWriteFile(f, name, static_cast<uint32_t>(std::strlen(name)), &written);
    }
    if (f == PLATFILE_INVALID)
        text += "lock busy " + std::to_string(PlatGetLastError()) + "\n";
    else
        text += "lock taken\n";

    if (const char* outName = std::getenv("LOCKPROBE_OUT")) {
        // Written beside and renamed, so a reader never sees half of it.
        const std::string temp = std::string(outName) + ".part";
        if (FILE* out = std::fopen(temp.c_str(), "w")) {
            std::fputs(text.c_str(), out);
            std::fclose(out);
            std::rename(temp.c_str(), outName);
        }
    }
    if (hold) {
        std::cout << (f == PLATFILE_INVALID ? "busy" : "held") << std::endl;
        std::string line;
        std::getline(std::cin, line);
    }
    if (f != PLATFILE_INVALID) {
        PlatCloseFile(f);
        PlatDeleteFile(lock.c_str());
    }
    return 0;
}
