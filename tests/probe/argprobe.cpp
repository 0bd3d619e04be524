// A program for tests of program start: writes what it was given to the file
// that ARGPROBE_OUT names, one item a line ("pid <n>", "arg <text>" for each
// of argv, "fd <n>" for each descriptor above stderr it holds), and ends
// with the code ARGPROBE_EXIT gives (0 without it).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* outName = std::getenv("ARGPROBE_OUT");
    std::string text = "pid " + std::to_string(getpid()) + "\n";
    for (int i = 0; i < argc; ++i)
        text += std::string("arg ") + argv[i] + "\n";
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd > 2 && fd != own)
                text += "fd " + std::to_string(fd) + "\n";
        }
        closedir(d);
    }
    if (outName) {
        // Written beside and renamed, so a reader never sees half of it.
        std::string temp = std::string(outName) + ".part";
        if (FILE* f = std::fopen(temp.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
            std::rename(temp.c_str(), outName);
        }
    }
    const char* code = std::getenv("ARGPROBE_EXIT");
    return code ? std::atoi(code) : 0;
}
