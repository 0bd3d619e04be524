// A program for tests of scripted whole-program runs (PLAT_SCRIPT): asks the
// machine what the script stands in for and writes what it got to the file
// that SCRIPTPROBE_OUT names, one item a line: "tick", "mhz", "disk",
// "mode", "box" answers, then each message of its pump with the clock at that
// moment ("user", "click X Y", "key VK", "char CH") and "idle TICK" when the
// pump first finds nothing to do. With the argument "nowindow" it makes no
// window, so scripted input has nowhere to go. With "waits" it pumps only
// its window's queue and waits for input whenever that is empty, as the
// installer does, writing "wait @TICK" for each of its first eight waits,
// after a line telling whether PLAT_SCRIPT is still in its environment.
// With "works" it first makes a file C:\probe.txt, writes it and deletes
// it (three changes to the machine), then takes six steps of work
// (PlatBusyStep, "step N"), taking its window's messages after each, before
// its pump runs as without an argument.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/hostfile.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/window.h"
#include "platform/winmsg.h"

namespace {

intptr_t Proc(PlatWindow* w, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_PAINT) {
        PlatPaint paint;
        PlatBeginPaint(w, &paint);
        PlatEndPaint(w, &paint);
        return 0;
    }
    return PlatDefWindowProc(w, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv)
{
    PlatStart(argc, argv);
    const bool window = !(argc > 1 && std::strcmp(argv[1], "nowindow") == 0);
    const bool waits = argc > 1 && std::strcmp(argv[1], "waits") == 0;
    const bool works = argc > 1 && std::strcmp(argv[1], "works") == 0;
    if (works) {
        PLATFILE f = PlatCreateFile("C:\\probe.txt", PLAT_ACCESS_WRITE, 0, PLAT_CREATE_ALWAYS, PLAT_HINT_NONE);
        uint32_t written = 0;
        PlatWriteFile(f, "probe", 5, &written);
        PlatCloseFile(f);
        PlatDeleteFile("C:\\probe.txt");
    }
    std::string out = "tick " + std::to_string(PlatTickCount()) + "\n";
    out += "mhz " + std::to_string(PlatCpuClockMHz()) + "\n";
    TPlatDiskFree disk{};
    if (PlatGetDiskFree("C:\\", &disk))
        out += "disk " + std::to_string(disk.availBytes) + " " + std::to_string(disk.bytesPerCluster) + "\n";
    PlatDisplayMode mode;
    if (PlatGetCurrentDisplayMode(&mode))
        out += "mode " + std::to_string(mode.width) + " " + std::to_string(mode.height) + " " +
               std::to_string(mode.bitsPerPixel) + "\n";
    out += "box " + std::to_string(PlatMessageBox(nullptr, "Probe", "Go on?", MB_YESNO)) + "\n";
    out += "box " + std::to_string(PlatMessageBox(nullptr, "Probe", "Line one\nline two", MB_OKCANCEL)) + "\n";

    PlatWindow* w = nullptr;
    if (window) {
        PlatRegisterClass("ScriptProbe", 0, Proc, 0);
        w = PlatCreateWindow(0, "ScriptProbe", "probe", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr);
        if (!w)
            return 3;
        PlatShowWindow(w, SW_SHOW);
        // Posted before the pump runs: it comes before any scripted input,
        // which waits for the pump to find nothing to do.
        PlatPostMessage(w, WM_USER, 0, 0);
    }
    PlatMsg msg;
    auto take = [&out](const PlatMsg& m) {
        const std::string at = " @" + std::to_string(PlatTickCount());
        switch (m.message) {
        case WM_USER: out += "user" + at + "\n"; break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            out += std::string(m.message == WM_LBUTTONDOWN ? "click " : "rclick ") +
                   std::to_string(m.lParam & 0xFFFF) + " " + std::to_string((m.lParam >> 16) & 0xFFFF) + at + "\n";
            break;
        case WM_KEYDOWN: out += "key " + std::to_string(m.wParam) + at + "\n"; break;
        case WM_CHAR: out += "char " + std::to_string(m.wParam) + at + "\n"; break;
        default: break;
        }
        PlatTranslateMessage(&m);
        PlatDispatchMessage(&m);
    };
    if (waits && window) {
        out += std::string("script env ") + (std::getenv("PLAT_SCRIPT") ? "set" : "unset") + "\n";
        for (int left = 8; left > 0;) {
            if (PlatPeekMessageFor(&msg, w)) {
                take(msg);
                continue;
            }
            out += "wait @" + std::to_string(PlatTickCount()) + "\n";
            --left;
            PlatWaitMessage(100);
        }
    }
    for (int step = 1; works && window && step <= 6; ++step) {
        PlatBusyStep();
        out += "step " + std::to_string(step) + "\n";
        while (PlatPeekMessageFor(&msg, w))
            take(msg);
    }
    for (int pass = 0; !waits && pass < 1000; ++pass) {
        if (!PlatPeekMessage(&msg)) {
            out += "idle " + std::to_string(PlatTickCount()) + "\n";
            break;
        }
        take(msg);
    }
    if (const char* name = std::getenv("SCRIPTPROBE_OUT"))
        if (FILE* f = std::fopen(name, "w")) {
            std::fputs(out.c_str(), f);
            std::fclose(f);
        }
    return 0;
}
