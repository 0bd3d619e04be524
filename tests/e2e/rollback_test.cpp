// Installations that end early leave the machine as they found it: quit
// during the copy, a file that cannot be written, a program that cannot be
// started. Every run exits non-zero and says why.
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/registry.h"
#include "setuprun.h"
#include "support/loadclock.h"
#include "support/runprog.h"

namespace {

namespace fs = std::filesystem;

std::string Click(e2e::TPoint2 p) { return "click " + std::to_string(p.x) + " " + std::to_string(p.y); }

class Rollback : public e2e::SetupRun {
protected:
    void SetUp() override
    {
        fs::create_directories(sb.Host("Windows/SYSTEM"));
        // What the machine holds already stays as it is.
        sb.Put("Games/keep.txt", "the user's");
    }

    // The clicks up to the copy: Next on Welcome, License, SelectDir and
    // SelectGroup; then the lines given.
    static std::vector<std::string> ToTheCopy(std::initializer_list<std::string> then = {})
    {
        std::vector<std::string> lines(4, Click(e2e::kNext));
        lines.insert(lines.end(), then);
        return lines;
    }

    // Runs setup with the script: the run shows the box of firstBox's text,
    // then ends undone.
    void ExpectUndoneAfter(const std::vector<std::string>& script, const std::string& firstBox)
    {
        const e2e::TSnapshot before = Snapshot();
        const e2e::TRunResult r = RunSetup(script);
        ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
        EXPECT_EQ(r.boxes[0].text, firstBox);
        ExpectNothingLeft(before, r);
    }

    void ExpectNothingLeft(const e2e::TSnapshot& before, const e2e::TRunResult& r)
    {
        EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{}) << e2e::Describe(r);
        ASSERT_FALSE(r.boxes.empty()) << e2e::Describe(r);
        EXPECT_EQ(r.boxes.back().text, "Install is not completed.");
        EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
        EXPECT_TRUE(r.unused.empty()) << e2e::Describe(r);
    }
};

// Stopped over an installation that is there already (on Welcome, or with
// the pause button during the copy): that installation stays as it was, and
// the last box says so instead of "not installed".
TEST_F(Rollback, StopOverAnExistingInstallationKeepsItAndSaysSo)
{
    const e2e::TRunResult first = RunSetup(InstallClicks(e2e::kNo));
    ASSERT_EQ(first.exitCode, 0) << e2e::Describe(first);
    const e2e::TSnapshot installed = Snapshot();
    const std::vector<std::string> runs[] = {
        {Click(e2e::kQuit), Click(e2e::kExit), "box OK"},
        StopClicks(),
    };
    for (const auto& script : runs) {
        SCOPED_TRACE(script.size());
        const e2e::TRunResult r = RunSetup(script);
        EXPECT_EQ(r.exitCode, 1) << e2e::Describe(r);
        ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
        EXPECT_EQ(r.boxes[0].text,
                  "Install is not completed. The installation that was there before is kept as it was.");
        EXPECT_EQ(e2e::Diff(installed, Snapshot()), std::vector<std::string>{}) << e2e::Describe(r);
    }
}

// The pause button while the copy runs, then Exit: what was copied goes.
TEST_F(Rollback, QuitDuringTheCopy)
{
    const e2e::TSnapshot before = Snapshot();
    const e2e::TRunResult r = RunSetup(StopClicks());
    ASSERT_EQ(r.boxes.size(), 1u) << e2e::Describe(r);
    ExpectNothingLeft(before, r);
}

// What a write error says beside the file: a full disk and a size limit
// alike, with what to do.
constexpr char kNoRoom[] =
    "\n\nThere is no room for it: the disk is full, or the file is larger than this computer lets a program write. "
    "Make room on the disk, then click Retry.";

// A file-size limit below the programs' sizes: the first file (the
// uninstaller) cannot be written; Abort undoes the run.
TEST_F(Rollback, AbortOnAWriteError)
{
    wrapper = {"prlimit", "--fsize=100000", "--"};
    ExpectUndoneAfter(ToTheCopy({"box ABORT", "box OK"}),
                      std::string("Cannot write file:") + e2e::kInstallDir + "uninst.exe" + kNoRoom);
}

// A real full disk: the folder the installation goes into is a small file
// system of its own (a tmpfs mounted in a mount namespace of setup's own, so
// no privilege is needed and nothing outside that run sees it). The first
// list fits, the uninstaller does not: the write error is said with the
// file, and Abort leaves nothing on that disk or anywhere else.
TEST_F(Rollback, AFullDisk)
{
    if (testsupport::RunProgram({"unshare", "--user", "--map-root-user", "--mount", "true"}) != 0)
        GTEST_SKIP() << "this machine gives no user and mount namespaces (unshare), so no disk can be filled here";
    const std::string listing = work.path + "/left-on-disk.txt";
    // The run's disk is mounted over the Games folder; after setup ends the
    // wrapper lists what is on it, since it goes with the namespace.
    wrapper = {"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
               "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99; d=$1; l=$2; shift 2; \"$@\"; rc=$?; "
               "(cd \"$d\" && find . | sort) > \"$l\"; exit $rc",
               "sh", sb.Host("Games"), listing};
    ExpectUndoneAfter(ToTheCopy({"box ABORT", "box OK"}),
                      std::string("Cannot write file:") + e2e::kInstallDir + "uninst.exe" + kNoRoom);
    EXPECT_EQ(testsupport::SandboxDrives::Get(listing), ".\n");
}

// The program to start after the copy is not there: its links, the entry
// and every file go again.
TEST_F(Rollback, AProgramThatCannotStart)
{
    PatchInstallIni("GAME = LAUNCHGAME USERDEFINED\\Marbleby.exe 0 1", "GAME = 0 USERDEFINED\\missing.exe 0 1");
    ExpectUndoneAfter(ToTheCopy({"box OK", "box OK"}),
                      std::string("Error launching ") + e2e::kInstallDir + "missing.exe");
}

// Yes to the question of the program to start after the copy, whose CD is
// another: Cancel when that CD is asked for ends the run, and everything
// made goes again.
TEST_F(Rollback, TheProgramQuestionCancelled)
{
    PatchInstallIni("GAME = LAUNCHGAME USERDEFINED\\Marbleby.exe 0 1",
                    "GAME = LAUNCHGAME USERDEFINED\\Marbleby.exe 0 2");
    std::vector<std::string> script = InstallClicks(e2e::kYes);
    script.push_back("box CANCEL");
    script.push_back("box OK");
    ExpectUndoneAfter(script, "Insert CD number 2");
}

using e2e::AwaitFile;

// A signal while the first file is copied or while the first screen waits:
// either is an end in order, with the undo, the message on the error output
// (nobody is asked anything more) and the code of the signal. SIGHUP (the
// terminal went away) ends the run as SIGINT and SIGTERM do.
TEST_F(Rollback, SignalsEndTheRunInOrder)
{
    const struct {
        int sig;
        bool duringCopy;
    } cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGHUP, true}, {SIGHUP, false}};
    const e2e::TSnapshot before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.duringCopy ? " during the copy" : " on the first screen"));
        e2e::SetupRun::TStarted run = StartSetup(c.duringCopy ? ToTheCopy() : std::vector<std::string>{});
        if (c.duringCopy) {
            ASSERT_TRUE(AwaitFile(InstallHost("uninst.exe.new~")));
        } else {
            ASSERT_TRUE(AwaitFile(sb.Host("Windows/Marbleby.mtx")));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        kill(run.child->Pid(), c.sig);
        const e2e::TRunResult r = Finish(&run);
        EXPECT_EQ(r.exitCode, 128 + c.sig) << e2e::Describe(r);
        EXPECT_TRUE(r.boxes.empty()) << e2e::Describe(r);
        if (c.duringCopy) {
            EXPECT_NE(r.output.find("Install is not completed."), std::string::npos) << r.output;
        }
        EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{}) << e2e::Describe(r);
    }
}

// A CD file that is gone when its turn comes: said by name, and the run
// undone.
TEST_F(Rollback, ACdFileRemovedDuringTheCopy)
{
    const e2e::TSnapshot before = Snapshot();
    std::vector<std::string> script = ToTheCopy();
    script.push_back("box OK");
    script.push_back("box OK");
    e2e::SetupRun::TStarted run = StartSetup(script);
    ASSERT_TRUE(AwaitFile(InstallHost("uninst.exe.new~")));
    kill(run.child->Pid(), SIGSTOP);
    fs::remove(CdHost("notes.txt"));
    kill(run.child->Pid(), SIGCONT);
    const e2e::TRunResult r = Finish(&run);
    ASSERT_EQ(r.boxes.size(), 2u) << e2e::Describe(r);
    EXPECT_EQ(r.boxes[0].text, "File not found:D:\\notes.txt");
    EXPECT_EQ(r.boxes[1].text, "Install is not completed.");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(e2e::Diff(before, Snapshot()), std::vector<std::string>{"- D/notes.txt"}) << e2e::Describe(r);
}

}  // namespace
