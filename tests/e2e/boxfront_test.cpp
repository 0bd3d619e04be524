// The boxes of setup and the uninstaller as a parent meets them on a real X
// display with a window manager (Xvfb and openbox), driven by the real
// pointer and keyboard (xdotool): a box stays in front of the product's
// full-screen window when that window is clicked, a box with a long path
// fits the screen, and Enter at the question whether to remove the players'
// files keeps them.
//
// The screenshots of the run stay in the build folder
// (artefacts/boxfront_*.png) for people to look at.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "setuprun.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// A folder path long enough that its question is wider than the screen on
// one line.
const char kLongRel[] = "Games/Marbleby Games For The Whole Family/The Little House With The Garden/Marble Game";
const char kLongFolder[] =
    "Games\\Marbleby Games For The Whole Family\\The Little House With The Garden\\Marble Game";
const char kLongDir[] =
    "C:\\Games\\Marbleby Games For The Whole Family\\The Little House With The Garden\\Marble Game\\";

// What the run does on the display, in its own shell: setup's command line
// comes as the arguments. Each check writes a line "name value" to
// $OUT/results.txt; pictures go to $OUT.
const char kDriver[] = R"SH(set -u
exec 2> "$OUT/driver-trace.txt"
set -x
results="$OUT/results.txt"
: > "$results"
note() { echo "$*" >> "$results"; }
# A shown window of that exact name, other than $2, within 20 s. (SDL's
# boxes name themselves in UTF-8 only, which xdotool does not read.)
find_box() {
    i=0
    while [ $i -lt 200 ]; do
        for id in $(xwininfo -root -tree | grep -F "\"$1\":" | awk '{ print $1 }'); do
            [ $((id)) != $((${2:-0})) ] || continue
            xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && { echo "$id"; return 0; }
        done
        sleep 0.1; i=$((i + 1))
    done
    return 1
}
# The screen's picture of the window, cut from the whole screen.
shot() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root "$OUT/$2-screen.png"
    convert "$OUT/$2-screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/$2.png"
}
# Clicks the full-screen window away from the box (the box is centred),
# then tells whether the box shows as it did before (the pointer is moved
# off it first, so that no button of it lights up in one picture only).
click_beside() {
    xdotool mousemove 5 5
    sleep 0.5
    shot "$1" "$2-before"
    xdotool click 1
    sleep 1.5
    shot "$1" "$2-after"
    differ=$(convert "$OUT/$2-before.png" "$OUT/$2-after.png" -compose difference -composite \
        -colorspace gray -threshold 0 -format "%[fx:mean]" info:)
    if awk "BEGIN { exit !($differ < 0.02) }"; then note "$2" front; else note "$2" behind; fi
}
# Waits up to 15 s for the program to end, then ends it.
finish() {
    i=0
    while [ $i -lt 150 ]; do
        state=$(ps -o stat= -p "$1" 2>/dev/null)
        [ -n "$state" ] && [ "${state#Z}" = "$state" ] || break
        sleep 0.1; i=$((i + 1))
    done
    kill "$1" 2>/dev/null
    sleep 3
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
answer() { xdotool windowactivate "$1" >/dev/null 2>&1; sleep 0.5; xdotool key "$2"; }
gone() { i=0; while [ $i -lt 100 ] && xwininfo -id "$1" >/dev/null 2>&1; do sleep 0.1; i=$((i + 1)); done; }

"$@" &
setup=$!
i=0; main=""
while [ -z "$main" ] && [ $i -lt 300 ]; do main=$(xdotool search --onlyvisible --pid $setup 2>/dev/null | head -1); sleep 0.1; i=$((i + 1)); done
[ -n "$main" ] || { note setup-window missing; kill $setup; exit 1; }
sleep 2

# The uninstaller while setup runs: its box asks to close the product.
env -u PLAT_SCRIPT "$UNINST" "$TARGET" &
uninst=$!
box=$(find_box 'Marbleby Uninstall') || { note uninstaller-box missing; kill $uninst $setup; exit 1; }
sleep 1
click_beside "$box" uninstaller-box
answer "$box" Escape
gone "$box"
box=$(find_box 'Marbleby Uninstall') && answer "$box" Return
finish $uninst

# Setup started a second time: its box says the product runs.
env -u PLAT_SCRIPT "$@" &
second=$!
box=$(find_box 'Marbleby Setup' "$main") || { note setup-box missing; kill $second $setup; exit 1; }
sleep 1
click_beside "$box" setup-box
answer "$box" Return
finish $second

# Setup ends: Quit, then Stop on the Exit screen.
xdotool mousemove 190 315 click 1
sleep 1.5
xdotool mousemove 430 315 click 1
finish $setup

# The uninstaller alone: OK to remove, then the question about the files
# left in the folder, answered by Enter.
env -u PLAT_SCRIPT "$UNINST" "$TARGET" &
uninst=$!
box=$(find_box 'Marbleby Uninstall') || { note ask-box missing; kill $uninst; exit 1; }
answer "$box" Return
gone "$box"
box=$(find_box 'Marbleby Uninstall') || { note folder-box missing; kill $uninst; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$box")"
note folder-box-width "$WIDTH"
import -window root "$OUT/folder-box.png"
answer "$box" Return
gone "$box"
box=$(find_box 'Marbleby Uninstall') && answer "$box" Return
finish $uninst
note done 1
)SH";

class BoxFront : public e2e::SetupRun {
protected:
    std::map<std::string, std::string> Results() const
    {
        std::map<std::string, std::string> out;
        std::ifstream in(work.path + "/results.txt");
        std::string name, value;
        while (in >> name >> value)
            out[name] = value;
        return out;
    }
    ~BoxFront() override
    {
        const std::string keep = std::string(TEST_BINARY_DIR) + "/artefacts";
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& e : fs::directory_iterator(work.path, ec))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), keep + "/boxfront_" + e.path().filename().string(),
                              fs::copy_options::overwrite_existing, ec);
    }
};

TEST_F(BoxFront, BoxesStayInFrontFitTheScreenAndEnterKeepsThePlayersFiles)
{
    for (const char* tool : {"xvfb-run", "openbox", "xdotool", "xwininfo", "convert", "import"})
        ASSERT_TRUE(testsupport::OnPath(tool))
            << tool << " is needed (Debian packages xvfb, openbox, xdotool, x11-utils, imagemagick)";
    // Installed headless into the long folder, with a player's game saved.
    PatchInstallIni("DEFPATHPC = Games\\Marble Game", std::string("DEFPATHPC = ") + kLongFolder);
    const e2e::TRunResult installed = RunSetup(InstallClicks(e2e::kNo));
    ASSERT_EQ(installed.exitCode, 0) << e2e::Describe(installed);
    ASSERT_TRUE(fs::exists(sb.Host(std::string(kLongRel) + "/Marbleby.exe")));
    sb.Put(std::string(kLongRel) + "/Saves/Anna/game1.sav", "saved");

    const std::string driver = work.path + "/driver.sh";
    std::ofstream(driver) << kDriver;
    // SDL's X11 video opens the session bus, and libdbus keeps a buffer to
    // the end.
    const std::string suppressions = work.path + "/lsan.txt";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    environment = {"SDL_VIDEODRIVER=x11", "LSAN_OPTIONS=suppressions=" + suppressions, "OUT=" + work.path,
                   "UNINST=" + sb.Host(std::string(kLongRel) + "/uninst.exe"), std::string("TARGET=") + kLongDir};
    wrapper = testsupport::UnderWindowManager("640x480x24", {"sh", driver});
    const e2e::TRunResult r = RunSetup({});
    wrapper.clear();
    environment.clear();
    const std::map<std::string, std::string> results = Results();
    std::ostringstream all;
    for (const auto& [name, value] : results)
        all << name << " " << value << "\n";
    ASSERT_EQ(results.count("done"), 1u) << all.str() << e2e::Describe(r);

    // Clicked, the full-screen setup stays behind the boxes.
    EXPECT_EQ(results.at("uninstaller-box"), "front") << all.str();
    EXPECT_EQ(results.at("setup-box"), "front") << all.str();
    // The question with the long path wraps to fit the screen of 640.
    EXPECT_LE(std::stoi(results.at("folder-box-width")), 640) << all.str();
    // Enter kept the player's game; the rest of the product went.
    EXPECT_TRUE(fs::exists(sb.Host(std::string(kLongRel) + "/Saves/Anna/game1.sav")));
    EXPECT_FALSE(fs::exists(sb.Host(std::string(kLongRel) + "/Marbleby.exe")));
}

}  // namespace
