// Whole-program runs of the installer: the fake CD of
// tests/data/make_setup_cd.py on drive D: (a CD drive, so nothing on it can
// change), C: a fixed drive holding the Windows folder, Programs, Desktop
// and, beside them, the registry, all in a sandbox of the test's own; the
// real `setup` and `uninstaller` programs run in it as children under an
// automation script (PLAT_SCRIPT) with the SDL dummy driver.
//
// A snapshot records what a user could see of that machine (every file with
// its hash and mode, every folder, every link and every registry value), so
// a test can say exactly what a run left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/sandbox.h"
#include "support/testsupport.h"

namespace e2e {

// Pixel centres of the fixture's buttons on its 640 x 480 display (see
// make_setup_cd.py: screens 300 x 200 centred, buttons at fixed places).
struct TPoint2 {
    int x, y;
};
inline constexpr TPoint2 kNext{430, 315};   // Next, Exit, a message window's first button
inline constexpr TPoint2 kQuit{190, 315};   // Quit, a message window's second button
inline constexpr TPoint2 kExit = kNext;
inline constexpr TPoint2 kYes = kNext;
inline constexpr TPoint2 kNo = kQuit;

// The script line that clicks the pixel centre (x, y).
inline std::string Click(int x, int y) { return "click " + std::to_string(x) + " " + std::to_string(y); }
// The one that moves the pointer there without a press.
inline std::string Move(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y); }

// The installation the fixture's install.ini makes.
inline constexpr char kInstallDir[] = "C:\\Games\\Marble Game\\";
inline constexpr char kInstallRel[] = "Games/Marble Game";
inline constexpr char kUninstallKey[] =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Marbleby";

// One message box of a run's report.
struct TBox {
    std::string answer, caption, text;
};

// What a program run left: its exit code, the boxes it showed and the
// scripted lines it never used.
struct TRunResult {
    int exitCode = -1;
    std::vector<TBox> boxes;
    std::vector<std::string> unused;
    std::string output;  // stdout and stderr, for failure messages
    // The changes the program made to the machine, in order: what and where.
    std::vector<std::pair<std::string, std::string>> changes;
    // The switches of the display mode, in order: "W H BITS HZ", or
    // "restored W H BITS HZ" for a quiet restore at exit or crash.
    std::vector<std::string> displays;
};

// The boxes and unused lines of a scripted run's report file.
TRunResult ReadRunReport(const std::string& path);

// Runs argv under an automation script of the lines (after a report line),
// from the host folder cwd when one is given, with the extra environment;
// the script, report and output files go to workDir, numbered by run.
TRunResult RunUnderScript(const std::vector<std::string>& argv, const std::vector<std::string>& script,
                          const std::string& workDir, int run, const std::vector<std::string>& extraEnv = {},
                          const std::string& cwd = std::string());

// Waits until the host file exists (up to a quiet machine's minute).
bool AwaitFile(const std::string& host);

// The boxes and the output of a run, for failure messages.
std::string Describe(const TRunResult& r);

// The sample's installation that scripts/play.sh assembles from this build,
// made in `install` for runs in the test's work folder: the environment
// those runs take (data, runtime and home folders of the work folder's own).
// Empty, with the test failed, when the assembly fails.
std::vector<std::string> AssembleSample(const std::string& workDir, const std::string& install);

// Script lines that take the sample game from its start through its intro
// to the sign-in: Escape ends the maker's sign, jumps the intro to its last
// picture and ends that; the idle passes between let the intro's tick open
// what comes next, on a real clock as on a stepped one.
std::vector<std::string> ThroughTheIntro();

// Where a quarter second of a 16-bit WAV file's sound, from `at` seconds
// into it, begins in the samples a run played (raw 16-bit samples, as the
// script's "audio" line keeps them) from sample `from` on; npos when it is
// not there, also when the sound ends before that quarter second. The mixer
// plays a sound alone at unity through its volume table, which keeps the
// top 12 bits of each sample.
size_t FindSound(const std::string& played, const std::string& wavFile, size_t from = 0, double at = 0);

// A PNG's width and height (a run's picture); 0, 0 when the file is none.
std::pair<int, int> PngSize(const std::string& path);

// The value of a launcher's Desktop Entry key as the file spells it,
// escapes undone; empty when the key is missing.
std::string EntryValue(const std::string& file, const std::string& key);
// An Exec line split as launchers split it: quoted arguments with '"', '`',
// '$' and '\' escaped by '\', "%%" for '%'.
std::vector<std::string> ExecArgs(const std::string& exec);

// A picture's pixels as 0xRRGGBB, row by row from the top: a PNG of a run
// (read through ImageMagick) or an 8-bit BMP (through its palette).
struct TPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    bool operator==(const TPixels&) const = default;
};
// Empty when the file cannot be read.
TPixels ReadPng(const std::string& path);
TPixels ReadBmp8(const std::string& path);

struct TEntry {
    char kind = 'f';       // f file, d folder, l link
    std::string content;   // a file's hash, a link's target
    unsigned mode = 0;     // permission bits
    bool operator==(const TEntry&) const = default;
};

// Paths below the snapshot's roots ("C/...", "D/...") and registry values
// ("REG <key>|<name>").
using TSnapshot = std::map<std::string, TEntry>;

// The differences of two snapshots, one readable line each ("+ path" added,
// "- path" gone, "~ path" changed).
std::vector<std::string> Diff(const TSnapshot& before, const TSnapshot& after);

class SetupRun : public ::testing::Test {
public:
    SetupRun();

    // The CD's host folder and the installation's host folder.
    std::string CdHost(const std::string& rel = std::string()) const;
    std::string InstallHost(const std::string& rel = std::string()) const;

    // Runs setup with the command line "D:\" from the host folder cwd (the
    // CD's root, D:\, when empty) with the script's lines after the
    // display, clock, cpu and disk lines every run shares.
    TRunResult RunSetup(const std::vector<std::string>& script, const std::string& cwd = std::string());
    // The clicks that walk the fixture from Welcome to the question after
    // the copy: Next on Welcome, License, SelectDir and SelectGroup (the one
    // install type passes SelectWindow, no component tree), then `answer` at
    // the question. Input waits while the copy runs, as setup waits for
    // nothing then.
    std::vector<std::string> InstallClicks(TPoint2 answer) const;
    // The same clicks up to the copy; while it runs, the progress window's
    // pause button, then Exit in the window it opens, and OK in the box that
    // says the installation did not complete.
    std::vector<std::string> StopClicks() const;
    // Runs a program the way the system runs a command line: the program is
    // the first word (or the quoted text), the rest are its arguments,
    // split at blanks; no shell. The program's path is a Windows path.
    TRunResult RunCommandLine(const std::string& commandLine, const std::vector<std::string>& script);

    // The same run started, not waited for: the test acts on the machine or
    // the program meanwhile, then Finish waits for it (up to four minutes)
    // and reads its report.
    struct TStarted {
        std::unique_ptr<testsupport::ChildProcess> child;
        std::string reportPath, outPath;
    };
    TStarted StartSetup(const std::vector<std::string>& script);
    TRunResult Finish(TStarted* started);
    // Programs setup runs under (prlimit with its options), before its own
    // path; empty: none.
    std::vector<std::string> wrapper;
    // More variables for the programs ("NAME=value"), replacing the map's.
    std::vector<std::string> environment;
    // install.ini of the CD with one text put for another.
    void PatchInstallIni(const std::string& from, const std::string& to);

    // Everything a user could see of the machine: files, folders and links
    // of C: and D:, and the registry.
    TSnapshot Snapshot() const;

    // The probe's report (LOCKPROBE_OUT), waited for up to timeoutMs;
    // "<missing>" when none came.
    std::string ProbeReport(int timeoutMs = 20000) const;
    std::string ProbeOut() const { return probeOut_; }

    // A whole-text ini read back: section -> ordered (key, value) pairs.
    using TIniSections = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;
    static TIniSections ReadIni(const std::string& host);

    testsupport::TempDir cd{"mbsetupcd"};
    testsupport::TempDir work{"mbsetupwork"};
    testsupport::SandboxDrives sb;

private:
    TRunResult RunScripted(const std::vector<std::string>& argv, const std::vector<std::string>& script,
                           const std::string& cwd);
    // The script file of the next run (with its report line); the run's
    // number names its files.
    std::string WriteScript(const std::vector<std::string>& script, std::string* reportPath, std::string* outPath);
    std::vector<std::string> SetupLines(const std::vector<std::string>& script) const;
    // The variables every program run here gets (with environment's).
    std::vector<std::string> RunEnv() const;
    // Setup (under the wrapper) on the CD's folder.
    std::vector<std::string> SetupArgv() const;

    std::string probeOut_;
    int runs_ = 0;
};

// A machine that holds things of its own before the product comes: the
// system folder, another product's files, ini, link and uninstall entry (so
// the registry's Uninstall key is there before and after every run), and the
// user's files beside the installation and on the Desktop. The runs that are
// cut short and the install cycles stand on it.
class MachineRun : public SetupRun {
protected:
    void SetUp() override;
    // What differs from before, less the lines allowed.
    std::set<std::string> Left(const TSnapshot& before, const std::set<std::string>& allowed = {}) const;
    // Runs the command of the installation's uninstall entry with the
    // answers.
    TRunResult RunEntry(const std::vector<std::string>& answers);
};

}  // namespace e2e
