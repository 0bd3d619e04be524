// Setup killed at random moments between its changes to the machine: after
// each kill either the installation is whole, and its entry's uninstaller
// removes it all, or nothing of the run is left; and setup run again
// completes either way.
//
// The moments are those of a whole run, counted by the automation (each
// change to files, folders, links and the registry): kill N ends the
// program just before its N-th change. From the moment the entry is in the
// registry to the end the installation is whole; before the first folder of
// the installation is made, nothing of it exists. Between those lie only the
// changes that make the folder, its first zuninst.ini and the uninstaller
// the entry will name (no order of steps closes that span: the folder and
// the registry are two stores with no step that changes both, and an entry
// must never name an uninstaller that is not there yet). A kill there leaves
// just those to the next run of setup, which lists and so removes them with
// its own.
#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "platform/registry.h"
#include "setuprun.h"

namespace {

namespace fs = std::filesystem;

// What a kill in the first steps of the installation may leave.
const std::set<std::string> kFirstSteps = {
    "+ C/Games/Marble Game",
    "+ C/Games/Marble Game/zuninst.ini.new~",
    "+ C/Games/Marble Game/zuninst.ini",
    "+ C/Games/Marble Game/uninst.exe.new~",
    "+ C/Games/Marble Game/uninst.exe",
};

class Kill : public e2e::MachineRun {
protected:
    // What a kill or a removal may leave: the lock file of the killed run
    // (the next setup run removes it) and the product-path ini, which
    // nothing removes.
    std::set<std::string> Left(const e2e::TSnapshot& before)
    {
        return MachineRun::Left(before, {"+ C/Windows/Marbleby.mtx", "+ C/Windows/Marbleby.ini"});
    }

    // Runs the entry's command, answering every question yes.
    void Uninstall()
    {
        const e2e::TRunResult r = RunEntry({"box OK", "box YES", "box OK"});
        EXPECT_EQ(r.exitCode, 0) << e2e::Describe(r);
    }

    void Clean()
    {
        fs::remove(sb.Host("Windows/Marbleby.mtx"));
        fs::remove(sb.Host("Windows/Marbleby.ini"));
    }
};

TEST_F(Kill, AtAnyMomentTheRunIsWholeOrGone)
{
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
    ASSERT_TRUE(firstFolder > 0 && entry > firstFolder && firstLink > entry && total > firstLink)
        << firstFolder << " " << entry << " " << firstLink << " " << total;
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

    // Moments spread over the run: before the installation, through the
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
    pick(firstFolder + 1, entry, 3);
    pick(entry + 1, firstLink, 9);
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
        const bool firstSteps = k > firstFolder && k <= entry;
        if (firstSteps) {
            for (const std::string& d : Left(before)) {
                EXPECT_TRUE(kFirstSteps.count(d)) << d;
            }
        } else if (!whole) {
            EXPECT_EQ(Left(before), std::set<std::string>{});
        }
        // Every few rounds, and after every kill in the first steps, setup
        // runs again over what the kill left.
        const bool again = ++round % 5 == 0 || firstSteps;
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
