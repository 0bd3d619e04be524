// The start-up's readings of the engine configuration and its small
// decisions: switches of [main], the CD check's path, the tool mode's
// command line, the window's place, the start-up messages.
#include <gtest/gtest.h>

#include <string>

#include "game/gamemain.h"
#include "game/openhook.h"
#include "game/runstate.h"

namespace {

// An engine configuration made from text.
struct Ini {
    // Enters each key under the last section line read, so "[main]\nSlow=2" ends as
    // SetEntry("main", "Slow", "2").
    explicit Ini(const std::string& text) : ini(100, 1000, CHashIni::NewNodePool(), TRUE)
    {
        std::string line;
        std::string section;
        // The last line needs no line feed: end becomes text.size() and at one more, which ends
        // the loop. An empty text passes once and enters nothing.
        for (size_t at = 0; at <= text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            line = text.substr(at, end - at);
            at = end + 1;
            if (line.empty())
                continue;
            if (line[0] == '[') {
                section = line.substr(1, line.find(']') - 1);
                continue;
            }
            // Only the first '=' splits. A line without one becomes a key with an empty value, the
            // same entry "Slow=" makes.
            const size_t eq = line.find('=');
            ini.SetEntry(section.c_str(), line.substr(0, eq).c_str(),
                         eq == std::string::npos ? "" : line.substr(eq + 1).c_str(), nullptr, nullptr);
        }
    }
    CHashIni ini;
};

// Three readings differ here. Slow and CrashLog need a wholly numeric value other than 0 and come
// out as 1: 2, -1 and 0x10 switch on, abc and 12abc do not. NoModeSwitch and OutsidePAKFirst count
// by being present, even empty or 0. AnimReadLimit needs a value; 0 marks it as set but leaves the
// limit at 0xFFFFFFFF.
TEST(MainSwitches, ReadAsThePartsSay)
{
    struct Case {
        const char* text;
        i32 slow, crashLog, noModeSwitch, outsideFirst;
        bool limitSet;
        u32 limit;
    } cases[] = {
        {"", 0, 0, 0, 0, false, 0xFFFFFFFF},
        {"[main]\nSlow=abc\nCrashLog=0x10", 0, 1, 0, 0, false, 0xFFFFFFFF},
        {"[main]\nSlow=0\nCrashLog=0", 0, 0, 0, 0, false, 0xFFFFFFFF},
        {"[main]\nSlow=2\nCrashLog=12abc", 1, 0, 0, 0, false, 0xFFFFFFFF},
        {"[MAIN]\nslow=-1\ncrashlog=1", 1, 1, 0, 0, false, 0xFFFFFFFF},
        {"[main]\nNoModeSwitch=\nOutsidePAKFirst=0", 0, 0, 1, 1, false, 0xFFFFFFFF},
        {"[main]\nAnimReadLimit=0", 0, 0, 0, 0, true, 0xFFFFFFFF},
        {"[main]\nAnimReadLimit=32768", 0, 0, 0, 0, true, 32768},
        {"[main]\nAnimReadLimit=", 0, 0, 0, 0, false, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        Ini ini(c.text);
        TMainSwitches sw;
        ReadMainSwitches(&ini.ini, &sw);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sw.bSlow, c.slow);
        EXPECT_EQ(sw.bCrashLog, c.crashLog);
        EXPECT_EQ(sw.bNoModeSwitch, c.noModeSwitch);
        EXPECT_EQ(sw.bOutsidePAKFirst, c.outsideFirst);
        EXPECT_EQ(sw.bAnimReadLimitSet, c.limitSet);
        EXPECT_EQ(sw.dwAnimReadLimit, c.limit);
    }
}

// The value is ignored, so NoSound=0 counts too, but the key must stand in [main].
TEST(MainSwitches, NoSoundCountsWhenPresent)
{
    const struct {
        const char* text;
        i32 noSound;
    } cases[] = {{"", 0}, {"[main]\nNoSound=", 1}, {"[main]\nNoSound=0", 1}, {"[other]\nNoSound=1", 0}};
    for (const auto& c : cases) {
        Ini ini(c.text);
        TMainSwitches sw;
        ReadMainSwitches(&ini.ini, &sw);
        EXPECT_EQ(sw.bNoSound, c.noSound) << c.text;
    }
}

// The file name follows the folder with no separator added, which is why X gives XPack2.pak. The
// base goes in front only when the folder has neither a drive nor a leading backslash.
TEST(CDCheck, SkipsTheKindAndItsBlanks)
{
    struct Case {
        const char* value;
        const char* base;
        const char* path;  // null: no check
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {"", nullptr, nullptr},
        {"Trans,", nullptr, nullptr},
        {"Pack,D", nullptr, nullptr},
        {"Trans,X", nullptr, "XPack2.pak"},
        {"Trans,D:\\", nullptr, "D:\\Pack2.pak"},
        {"Trans,   \tD:\\CD\\", nullptr, "D:\\CD\\Pack2.pak"},
        // A relative folder counts from the program's, as the mounts do.
        {"Trans, Packs\\", "Z:\\game\\", "Z:\\game\\Packs\\Pack2.pak"},
        {"Trans, D:\\CD\\", "Z:\\game\\", "D:\\CD\\Pack2.pak"},
        {"Trans, \\CD\\", "Z:\\game\\", "\\CD\\Pack2.pak"},
    };
    for (const Case& c : cases) {
        char out[64] = "x";
        const bool check = CDCheckPath(c.value, c.base, out, sizeof out);
        SCOPED_TRACE(c.value ? c.value : "(none)");
        EXPECT_EQ(check, c.path != nullptr);
        if (c.path) {
            EXPECT_STREQ(out, c.path);
        }
    }
    // A folder too long for the buffer is no path.
    char small[8];
    // The path would take 24 characters and a terminator, against 8 bytes.
    EXPECT_FALSE(CDCheckPath("Trans,D:\\long\\folder\\", nullptr, small, sizeof small));
}

TEST(ToolMode, OnlyTheExactCommandLine)
{
    EXPECT_TRUE(IsToolCommandLine("-tool"));
    for (const char* line : {"", "-Tool", "-tool ", " -tool", "-TOOL", "-tools", "tool"})
        EXPECT_FALSE(IsToolCommandLine(line)) << '"' << line << '"';
    EXPECT_FALSE(IsToolCommandLine(nullptr));
}

// Screen names match in any case but in full, so "SignIn " with its blank is unknown. An unknown
// name gives NewGame in both modes; they part on a null or empty name.
TEST(FirstScreen, GameModeAlwaysToolModeOnlyWithAutorun)
{
    using F = EFirstScreen;
    struct Case {
        i32 game;
        const char* autorun;
        F want;
    } cases[] = {
        {1, nullptr, F::NewGame}, {1, "", F::NewGame},       {1, "signin", F::SignIn}, {1, "INTRO", F::Intro},
        {1, "Credits", F::NewGame}, {0, nullptr, F::None},   {0, "", F::None},         {0, "SignIn", F::SignIn},
        {0, "Intro", F::Intro},   {0, "anything", F::NewGame}, {1, "SignIn ", F::NewGame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFirstScreen(c.game, c.autorun), c.want) << c.game << " " << (c.autorun ? c.autorun : "-");
}

// The right and bottom edges are inclusive: on a width of 800, left is (800 - 640) / 2 = 80 and
// right is 80 + 639 = 719. A smaller display gives negative corners, not a clamp to 0.
TEST(Placement, CentredOnEveryDisplaySize)
{
    struct Case {
        i16 w, h;
        TRect rc;
    } cases[] = {
        {640, 480, {0, 0, 639, 479}},
        {800, 600, {80, 60, 719, 539}},
        {1024, 768, {192, 144, 831, 623}},
        {1366, 768, {363, 144, 1002, 623}},  // odd halves round down
        {320, 200, {-160, -140, 479, 339}},  // smaller than the window
    };
    for (const Case& c : cases) {
        const TRect rc = CenteredGameRect(c.w, c.h);
        EXPECT_EQ(rc.left, c.rc.left) << c.w << "x" << c.h;
        EXPECT_EQ(rc.top, c.rc.top);
        EXPECT_EQ(rc.right, c.rc.right);
        EXPECT_EQ(rc.bottom, c.rc.bottom);
    }
}

TEST(MessageText, ConfiguredKeyOrTheKeyAlwaysWithALineFeed)
{
    // Needs g_pEngineIni still null; the key then comes back bare, without a line feed.
    EXPECT_STREQ(GetMessageText("CDNotFound"), "CDNotFound");  // no configuration yet
    Ini ini("[Messages]\nCDNotFound=Insert the CD.\nEmpty=\nLong=" + std::string(300, 'x'));
    g_pEngineIni = &ini.ini;
    EXPECT_STREQ(GetMessageText("CDNotFound"), "Insert the CD.\n");
    EXPECT_STREQ(GetMessageText("cdnotfound"), "Insert the CD.\n");
    EXPECT_STREQ(GetMessageText("BadInstall"), "BadInstall\n");
    EXPECT_STREQ(GetMessageText("Empty"), "\n");
    // A text longer than the buffer is cut to it and keeps its line feed.
    const std::string cut = GetMessageText("Long");
    // One byte goes to the terminator and one to the line feed, leaving MESSAGE_TEXT_SIZE - 2 for
    // the text.
    EXPECT_EQ(cut.size(), MESSAGE_TEXT_SIZE - 1);
    EXPECT_EQ(cut, std::string(MESSAGE_TEXT_SIZE - 2, 'x') + "\n");
    // The global points into a local object, so it must be cleared before that is destroyed. The
    // EXPECT checks above carry on after a failure and still reach this.
    g_pEngineIni = nullptr;
}

}  // namespace
