// Setup killed at random moments between its changes to the machine: after
// each kill either nothing of the run is left, or an installation that the
// uninstaller removes whole, and setup run again completes either way.
//
// The moments are those of a whole run, counted by the automation (each
// change to files, folders, links and the registry): kill N ends the
// program just before its N-th change. The installation's folders appear
// with their first zuninst.ini in them: they are made under a part name
// ("<folder>.new~", as a file is written under one) with the list inside,
// and one rename puts them in place. A kill before that rename leaves the
// part folder at most, which the next setup run takes over as it takes over
// a part file; from the rename on, the list names everything the run makes
// before it makes it, so the uninstaller (the CD's, until the entry names
// the installed one) removes it all. The fixture's CD set counts two CDs,
// so the screens' pak is kept as it is while CDs change: a TEMP folder or
// anything else on a drive would show among what is left.
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "platform/registry.h"
#include "setuprun.h"

namespace {

namespace fs = std::filesystem;

// What a kill before the installation's folder is in place may leave: its
// part folder.
const std::set<std::string> kPartFolder = {
    "+ C/Games/Marble Game.new~",
    "+ C/Games/Marble Game.new~/zuninst.ini.new~",
    "+ C/Games/Marble Game.new~/zuninst.ini",
};

class Kill : public e2e::MachineRun {
protected:
    // What a kill or a removal may leave: the lock file of the killed run
    // (the next setup run removes it).
    std::set<std::string> Left(const e2e::TSnapshot& before)
    {
        return MachineRun::Left(before, {"+ C/Windows/Marbleby.mtx"});
    }

    // Runs the entry's command, answering every question yes.
    void Uninstall()
    {
        const e2e::TRunResult r = RunEntry({"box OK", "box YES", "box OK"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    }

    // The CD's uninstaller on the installation folder, as a user runs it
    // where no entry names one.
    void UninstallFromCd()
    {
        const e2e::TRunResult r =
            RunCommandLine(std::string("D:\\uninst.exe ") + e2e::kInstallDir, {"box OK", "box YES", "box OK"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    }

    void Clean() { fs::remove(sb.Host("Windows/Marbleby.mtx")); }
};

TEST_F(Kill, AtAnyMomentTheRunIsWholeOrGone)
{
    PatchInstallIni("CDNUM = 1", "CDNUM = 2");
    const e2e::TSnapshot before = Snapshot();
    const std::vector<std::string> clicks = InstallClicks(e2e::kNo);

    // A whole run, to know its moments.
    e2e::TRunResult r = RunSetup(clicks);
    ASSERT_EQ(r.exitCode, 0) << e2e::Describe(r);
    const auto ch = r.changes;
    ASSERT_FALSE(ch.empty());
    auto first = [&ch](const std::string& what, size_t from = 0) {
        for (size_t i = from; i < ch.size(); ++i)
            if (ch[i].first == what)
                return i + 1;  // changes count from 1
        return size_t{0};
    };
    const size_t firstFolder = first("mkdir");
    const size_t placed = first("move");
    const size_t entry = first("registry");
    const size_t firstLink = first("link");
    // The end: up to the folder that the shortcut module makes and removes
    // at once when it shuts down, to make the menu look again (a kill
    // between those two leaves that empty folder, outside what an
    // installation makes).
    size_t total = ch.size();
    for (size_t i = firstLink; i < ch.size(); ++i)
        if (ch[i].first == "mkdir" && ch[i].second.size() > 3 &&
            ch[i].second.compare(ch[i].second.size() - 3, 3, "/d1") == 0)
            total = i + 1;
    ASSERT_TRUE(firstFolder > 0 && placed > firstFolder && entry > placed && firstLink > entry && total > firstLink)
        << firstFolder << " " << placed << " " << entry << " " << firstLink << " " << total;
    EXPECT_EQ(ch[firstFolder - 1].second, InstallHost() + ".new~");
    EXPECT_EQ(ch[placed - 1].second, InstallHost());
    // The lock file goes at the shut-down, before the shortcut module's last
    // folder: a kill after its deletion leaves none.
    size_t lockGone = 0;
    for (size_t i = 0; i < ch.size(); ++i)
        if (ch[i].first == "delete" && ch[i].second.size() > 21 &&
            ch[i].second.compare(ch[i].second.size() - 21, 21, "/Windows/Marbleby.mtx") == 0)
            lockGone = i + 1;
    ASSERT_TRUE(lockGone > firstLink && lockGone <= total) << lockGone << " " << total;
    Uninstall();
    Clean();
    ASSERT_EQ(Left(before), std::set<std::string>{});

    // Moments spread over the run: before the installation, while its part
    // folder is made, from the folder in place to the entry, through the
    // copy, and from the links through the question to the end.
    std::mt19937 random(std::random_device{}());
    const unsigned seed = random();
    SCOPED_TRACE("seed " + std::to_string(seed));
    random.seed(seed);
    std::set<size_t> moments;
    auto pick = [&](size_t lo, size_t hi, size_t n) {
        for (size_t tries = 0; n > 0 && tries < 1000; ++tries)
            if (moments.insert(std::uniform_int_distribution<size_t>(lo, hi)(random)).second)
                --n;
    };
    pick(1, firstFolder, std::min<size_t>(3, firstFolder));
    pick(firstFolder + 1, placed, 3);
    pick(placed + 1, entry, std::min<size_t>(2, entry - placed));
    pick(entry + 1, firstLink, 7);
    pick(firstLink + 1, total, 20 - moments.size());
    ASSERT_EQ(moments.size(), 20u);

    int round = 0;
    for (size_t k : moments) {
        SCOPED_TRACE("killed before change " + std::to_string(k) + " of " + std::to_string(total) + ": " +
                     ch[k - 1].first + " " + ch[k - 1].second);
        std::vector<std::string> script = clicks;
        script.push_back("kill " + std::to_string(k));
        r = RunSetup(script);
        EXPECT_EQ(r.exitCode, 128 + 9) << e2e::Describe(r);
        std::string command;
        const bool whole = PlatRegGetValue(e2e::kUninstallKey, "UninstallString", &command) == PLATERR_NONE;
        EXPECT_EQ(whole, k > entry);
        const bool partFolder = k > firstFolder && k <= placed;
        if (partFolder) {
            for (const std::string& d : Left(before)) {
                EXPECT_TRUE(kPartFolder.count(d)) << d;
            }
        } else if (k <= firstFolder) {
            EXPECT_EQ(Left(before), std::set<std::string>{});
        } else if (!whole) {
            // The folder is there with its list: the CD's uninstaller
            // removes everything the run made.
            UninstallFromCd();
            EXPECT_EQ(Left(before), std::set<std::string>{});
        }
        // Every few rounds, and after every kill that left a part folder,
        // setup runs again over what the kill left.
        const bool again = ++round % 5 == 0 || partFolder;
        if (again) {
            // A kill before the lock file's deletion left the file, but no
            // lock: this run takes the file over and removes it at its end.
            EXPECT_EQ(fs::exists(sb.Host("Windows/Marbleby.mtx")), k <= lockGone);
            r = RunSetup(clicks);
            EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
            EXPECT_FALSE(fs::exists(sb.Host("Windows/Marbleby.mtx")));
        }
        if (whole || again)
            Uninstall();
        Clean();
        EXPECT_EQ(Left(before), std::set<std::string>{});
    }
}

}  // namespace
