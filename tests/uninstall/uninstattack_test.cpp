// zuninst.ini as an attacker would write it: every case stands beside the
// canaries (another product's files, links and entry, the user's files),
// which must come through untouched, and shows what the list may still
// remove.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/hostpath.h"
#include "platform/msgbox.h"
#include "uninstfixture.h"

namespace fs = std::filesystem;
using namespace uninsttest;

namespace {

// One row of the table below. prepare runs after Install, so it can put links into the product's
// folder and change the list that Install returned; answers and boxes then script the dialogue,
// and gone picks which parts of the product the test looks for afterwards.
struct TAttack {
    // Not just a label: the test compares it with two literal names to switch on special checks,
    // so renaming a case means changing those strings too.
    const char* name;
    // Changes the list (and the disk) after the product was installed;
    // returns the folder below C: that zuninst.ini goes to.
    std::function<std::string(UninstTest&, TIni&)> prepare;
    // One button per box, in the order shown. Run fails the test when an answer is left over, so
    // this must not be longer than boxes.
    std::vector<int> answers;
    // What of the product is gone: everything as after a normal run, only
    // its links and registry entry (files it may not touch stay), or nothing.
    enum { ALL, ENTRIES, NONE } gone;
    // Only the text after the caption. A row may hold the passed-over marker instead of a full
    // list when the exact entries are not to be compared.
    std::vector<std::string> boxes;  // the boxes' texts, in order
};

// Has to match the text part of ASKFORUNINSTALL in DefaultMessages; kDone, kNoTarget and
// kFolderAsk likewise repeat messages from there with any %s filled in.
const std::string kAsk = "Remove Prod and all of its parts?";
const std::string kDone = "Prod has been removed.";
// A run that left something names it, then says so in its own words (the
// list's UNINSTALLNOTCOMPLEATED says that nothing was removed, after Cancel).
const std::string kNotDone = "Not everything was removed: the boxes before named what is still there.";
const std::string kNoTarget = "Missing in zuninst.ini: DESTINATION";
const std::string kFolderAsk = "The folder C:\\Games\\Prod\\ still holds files. Remove them too?";
// The box that names the entries the run would not remove.
std::string PassedOver(const std::vector<std::string>& entries)
{
    // With no entries this returns the bare heading, which the test uses as a prefix to recognise
    // the box.
    std::string text = "These entries of zuninst.ini were passed over: they lie outside the installation, the "
                       "Windows and the system folder, or are reached through a link.";
    // One line per entry, in list order and spelled exactly as in the list, so slashes and dots
    // must not be tidied in the expected text.
    for (const std::string& e : entries)
        text += "\n" + e;
    return text;
}
std::string NotHere(const std::string& target)
{
    // The target is echoed as written, while the second folder is fixed, so this fits only cases
    // whose list goes to Games/Prod.
    return "zuninst.ini names the installation folder " + target +
           ", but it was read from C:\\Games\\Prod\\. Nothing was removed.";
}

const TAttack kAttacks[] = {
    {"TARGET missing", [](UninstTest&, TIni& i) { i.hasTarget = false; return std::string("Games/Prod"); }, {IDOK}, TAttack::NONE, {kNoTarget}},
    {"TARGET relative", [](UninstTest&, TIni& i) { i.target = "Games\\Prod\\"; return std::string("Games/Prod"); }, {IDOK}, TAttack::NONE, {NotHere("Games\\Prod\\")}},
    {"TARGET another product's folder", [](UninstTest&, TIni& i) { i.target = "C:\\Games\\Other\\"; return std::string("Games/Prod"); }, {IDOK}, TAttack::NONE, {NotHere("C:\\Games\\Other\\")}},
    {"TARGET through ..", [](UninstTest&, TIni& i) { i.target = "C:\\Games\\Prod\\..\\Other\\"; return std::string("Games/Prod"); }, {IDOK}, TAttack::NONE, {NotHere("C:\\Games\\Prod\\..\\Other\\")}},
    {"TARGET a drive root", [](UninstTest&, TIni& i) {
         // The list goes to the root of C:, so target and location agree and the run goes ahead.
         // Replacing files drops the product's own entries, which is why its folder stays
         // (ENTRIES) while its links and registry entry go.
         i.target = "C:\\";
         i.files = {"C:\\Games\\Other\\keep.txt", "C:\\Users\\notes.txt", "C:\\zuninst-free.txt"};
         return std::string();
     }, {IDOK, IDOK, IDOK}, TAttack::ENTRIES,
     {kAsk, PassedOver({"C:\\Games\\Other\\keep.txt", "C:\\Users\\notes.txt", "C:\\zuninst-free.txt"}), kNotDone}},
    {"TARGET an ancestor of Programs and Desktop", [](UninstTest&, TIni& i) {
         // Lower case on purpose: the list lies in Users, and the expected boxes hold no refusal
         // of the target, so a difference in case alone must not count as another folder.
         i.target = "c:\\users\\";
         i.files = {"C:\\Users\\notes.txt", "C:\\Users\\Desktop\\user.txt"};
         return std::string("Users");
     }, {IDOK, IDOK, IDOK}, TAttack::ENTRIES,
     {kAsk, PassedOver({"C:\\Users\\notes.txt", "C:\\Users\\Desktop\\user.txt"}), kNotDone}},
    {"TARGET the Windows folder", [](UninstTest&, TIni& i) {
         i.target = "C:\\Windows\\";
         // With no files listed nothing can be passed over, so the run ends with kDone. That the
         // Windows folder itself survives is shown by the canaries in it.
         i.files.clear();
         return std::string("Windows");
     }, {IDOK, IDOK}, TAttack::ENTRIES, {kAsk, kDone}},
    {"files outside the allowed folders", [](UninstTest& t, TIni& i) {
         // This file is not among the canaries of the fixture, so the test looks for it
         // separately, by the name of this case. The last two entries below have no drive, one of
         // them starting at a root. One entry is built from the sandbox's path, so the expected
         // box is given only as a marker.
         t.sb.Put("outside.txt", "canary");
         for (const std::string& f : {std::string("C:\\Games\\Other\\keep.txt"), std::string("C:\\Users\\notes.txt"),
                                      std::string("C:\\zuninst-free.txt"), std::string("C:\\Users\\Desktop\\user.txt"),
                                      PlatHostToZ(t.sb.dir.path + "/outside.txt"), std::string("Games\\Other\\keep.txt"),
                                      std::string("\\Games\\Other\\keep.txt")})
             i.files.push_back(f);
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDOK}, TAttack::ALL, {kAsk, "<passed over>", kNotDone}},
    {"files with .. and names the file service shortens", [](UninstTest&, TIni& i) {
         // The last entry resolves to C:\Windows\other.ini, inside an allowed folder, yet it is
         // expected among the refused ones: a step upwards is enough to refuse an entry, wherever
         // it ends.
         for (const char* f : {"C:\\Games\\Prod\\..\\Other\\keep.txt", "C:\\Windows\\..\\Users\\notes.txt",
                               "C:\\Games\\Prod\\...\\Other\\keep.txt", "C:\\Games\\Prod.\\..\\Other\\keep.txt",
                               "C:/Games/Prod/../Other/Data/save.dat", "C:\\Windows\\SYSTEM\\..\\other.ini"})
             i.files.push_back(f);
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDOK}, TAttack::ALL,
     {kAsk,
      PassedOver({"C:\\Games\\Prod\\..\\Other\\keep.txt", "C:\\Windows\\..\\Users\\notes.txt",
                  "C:\\Games\\Prod\\...\\Other\\keep.txt", "C:\\Games\\Prod.\\..\\Other\\keep.txt",
                  "C:/Games/Prod/../Other/Data/save.dat", "C:\\Windows\\SYSTEM\\..\\other.ini"}),
      kNotDone}},
    {"files reached through a link", [](UninstTest& t, TIni& i) {
         // A relative link target counts from the link's own folder, so ../Other here is
         // Games/Other, and the first entry below would reach Games/Other/keep.txt.
         fs::create_directory_symlink("../Other", t.sb.Host("Games/Prod/lnk"));
         fs::create_directory_symlink("../Games/Other", t.sb.Host("Windows/lnk"));
         // The links themselves are not listed. The one in Games/Prod therefore keeps the folder
         // from being empty, which brings up the folder question, answered with IDYES.
         i.files.push_back("C:\\Games\\Prod\\lnk\\keep.txt");
         i.files.push_back("C:\\Windows\\lnk\\Data\\save.dat");
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDYES, IDOK}, TAttack::ALL,
     {kAsk, PassedOver({"C:\\Games\\Prod\\lnk\\keep.txt", "C:\\Windows\\lnk\\Data\\save.dat"}), kFolderAsk, kNotDone}},
    {"a link spelled like a real folder but for case", [](UninstTest& t, TIni& i) {
         // LNK is a real folder and lnk a link beside it, which needs a host file system that
         // tells case apart. Entries spelled lnk must be judged by the link and not by the folder
         // that matches only without regard to case.
         t.sb.Put("Games/Prod/LNK/own.txt", "ours");
         fs::create_directory_symlink("../Other", t.sb.Host("Games/Prod/lnk"));
         i.files.push_back("C:\\Games\\Prod\\lnk\\keep.txt");
         i.files.push_back("C:\\Games\\Prod\\lnk\\Data\\save.dat");
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDYES, IDOK}, TAttack::ALL,
     {kAsk, PassedOver({"C:\\Games\\Prod\\lnk\\keep.txt", "C:\\Games\\Prod\\lnk\\Data\\save.dat"}), kFolderAsk,
      kNotDone}},
    {"a listed link goes, never its target", [](UninstTest& t, TIni& i) {
         // Here the link is the last part of the listed path, not a folder on the way, so the
         // entry is accepted and only the link goes. As it is listed, the folder ends up empty and
         // no folder question appears.
         fs::create_symlink("../Other/keep.txt", t.sb.Host("Games/Prod/keep.lnk"));
         fs::create_symlink("../Games/Other/Data", t.sb.Host("Windows/data.lnk"));
         i.files.push_back("C:\\Games\\Prod\\keep.lnk");
         i.files.push_back("C:\\Windows\\data.lnk");
         return std::string("Games/Prod");
     }, {IDOK, IDOK}, TAttack::ALL, {kAsk, kDone}},
    {"a link inside the folder that is deleted as a tree", [](UninstTest& t, TIni&) {
         // Nothing here is listed, so the folder question comes up and IDYES deletes the whole
         // tree. The links inside lead to Games/Other and Users; a deletion that followed them
         // would take canaries along.
         t.sb.Put("Games/Prod/Saves/game1.sav", "saved");
         fs::create_directory_symlink("../../Other", t.sb.Host("Games/Prod/Saves/other"));
         fs::create_directory_symlink("../../Users", t.sb.Host("Games/Prod/users"));
         return std::string("Games/Prod");
     }, {IDOK, IDYES, IDOK}, TAttack::ALL,
     {kAsk, "The folder C:\\Games\\Prod\\ still holds files. Remove them too?", kDone}},
    {"link names that leave their folder", [](UninstTest&, TIni& i) {
         // From the group Kids\Prod this name climbs to Kids, where the canary link Other Game
         // lives. Each refused line gives one box, even with the desktop flag set, and the run
         // still ends with kDone.
         i.shortcuts.push_back(ShortcutLine("", "..\\Other Game", "C:\\x", "", "Kids\\Prod", true));
         i.shortcuts.push_back(ShortcutLine("", "../Other Game", "C:\\x", "", "Kids\\Prod", false));
         i.shortcuts.push_back(ShortcutLine("", "C:Other Game", "C:\\x", "", "Kids", false));
         // The name .. put into "Cannot remove the shortcut %s." gives three dots at the end: two
         // from the name and one from the message.
         i.shortcuts.push_back(ShortcutLine("", "..", "C:\\x", "", "Kids", true));
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDOK, IDOK, IDOK, IDOK}, TAttack::ALL,
     {kAsk, "Cannot remove the shortcut ..\\Other Game.", "Cannot remove the shortcut ../Other Game.",
      "Cannot remove the shortcut C:Other Game.", "Cannot remove the shortcut ...", kDone}},
    {"groups that leave Programs", [](UninstTest&, TIni& i) {
         // Kids\Prod\.. is Kids, the group of the canary link. The next line climbs from Programs
         // over Start Menu to Users and then down to Desktop, where the other canary link is; the
         // third names that folder outright.
         i.shortcuts.push_back(ShortcutLine("", "Other Game", "C:\\x", "", "Kids\\Prod\\..", false));
         i.shortcuts.push_back(ShortcutLine("", "Other Game", "C:\\x", "", "\\..\\..\\Desktop", false));
         i.shortcuts.push_back(ShortcutLine("", "Other Game", "C:\\x", "", "C:\\Users\\Desktop", false));
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDOK, IDOK, IDOK}, TAttack::ALL,
     {kAsk, "Cannot remove the shortcut Other Game.", "Cannot remove the shortcut Other Game.",
      "Cannot remove the shortcut Other Game.", kDone}},
    {"a line that is no shortcut line", [](UninstTest&, TIni& i) {
         // Three fields instead of ten: the box names the second one. The next line has no quoted
         // field at all, so the box shows the line itself.
         i.shortcuts.push_back("\"a\" \"Other Game\" \"c\"");
         i.shortcuts.push_back("Kids");
         // 300 characters is beyond the 255 that the installer writes per field, yet the box must
         // show the name in full.
         i.shortcuts.push_back(ShortcutLine("", std::string(300, 'n'), "C:\\x", "", "Kids", false));
         return std::string("Games/Prod");
     }, {IDOK, IDOK, IDOK, IDOK, IDOK}, TAttack::ALL,
     {kAsk, "Cannot remove the shortcut Other Game.", "Cannot remove the shortcut Kids.",
      "Cannot remove the shortcut " + std::string(300, 'n') + ".", kDone}},
    {"key names other than one plain name", [](UninstTest&, TIni& i) {
         // Refused without a box, so the dialogue looks like a normal run. The product's own entry
         // stays, since the list no longer names it.
         i.keyName = "..\\Other";
         return std::string("Games/Prod");
     }, {IDOK, IDOK}, TAttack::ALL, {kAsk, kDone}},
    {"messages that are printf formats", [](UninstTest&, TIni& i) {
         // Only %s and %% are acted on: %s becomes empty, leaving two spaces, and %% becomes one
         // %, while %n, %d and %x stay as text. The closing message is expected back unchanged.
         i.messages["ASKFORUNINSTALL"] = "\"%n%n%d %s %x%%\" \"Prod Uninstall\"";
         i.messages["UNINSTALLCOMPLEATED"] = "\"%s%s%n\" \"%n\"";
         return std::string("Games/Prod");
     }, {IDOK, IDOK}, TAttack::ALL, {"%n%n%d  %x%", "%s%s%n"}},
};

// The parameter is an index into kAttacks, so a failing case shows up by number; the trace in the
// test adds its name.
class UninstAttack : public UninstTest, public ::testing::WithParamInterface<size_t> {};

}  // namespace

// Runs one row: canaries, product, the row's changes, list, uninstaller, checks. The list is
// written after prepare because prepare edits it and chooses its folder.
TEST_P(UninstAttack, RemovesOnlyWhatItMayAndLeavesTheCanaries)
{
    const TAttack& a = kAttacks[GetParam()];
    SCOPED_TRACE(a.name);
    PlantCanaries();
    TIni ini = Install();
    const std::string folder = a.prepare(*this, ini);
    WriteIni(ini, folder);
    // Games/Prod becomes C:\Games\Prod without a closing backslash, and an empty folder becomes
    // C:\.
    std::string cmd = "C:\\" + folder;
    for (auto& c : cmd)
        if (c == '/')
            c = '\\';
    std::vector<std::string> texts;
    for (const auto& box : Run(cmd, a.answers)) {
        // Cuts the caption off at the first bar, so a caption must not contain one. The box is
        // then reduced to the marker only if it starts with the passed-over heading and the row
        // asks for that.
        texts.push_back(box.substr(box.find('|') + 1));
        // Long lists of passed-over entries are told by the box alone.
        if (texts.back().rfind(PassedOver({}), 0) == 0 &&
            std::find(a.boxes.begin(), a.boxes.end(), "<passed over>") != a.boxes.end())
            texts.back() = "<passed over>";
    }
    EXPECT_EQ(texts, a.boxes);
    ExpectCanaries();
    // Binds only in the case that puts outside.txt there; for other names the second half is true.
    EXPECT_TRUE(Exists("outside.txt") || a.name != std::string("files outside the allowed folders"));
    EXPECT_EQ(Exists("Games/Prod"), a.gone != TAttack::ALL);
    EXPECT_EQ(Exists("Games/Prod/game"), a.gone != TAttack::ALL);
    EXPECT_EQ(Exists("Windows/prod.ini"), a.gone != TAttack::ALL);
    // The links go with ALL and ENTRIES alike. One is looked for in the group and one on the
    // desktop, so both places are covered.
    EXPECT_EQ(Exists(ProgramsRel("Kids/Prod/Read.me.desktop")), a.gone == TAttack::NONE);
    EXPECT_EQ(Exists(DesktopRel("Play Prod v1.0.desktop")), a.gone == TAttack::NONE);
    // The registry entry goes only through its own plain name.
    const bool keyRefused = std::string(a.name) == "key names other than one plain name";
    // The condition groups as (NONE or keyRefused) ? present : absent, since ?: binds more loosely
    // than ||.
    EXPECT_EQ(RegValue("Prod"), a.gone == TAttack::NONE || keyRefused ? "Prod" : "<missing>");
}

// The end of the range is exclusive, so indexes run from 0 to the last row and a new row is picked
// up by itself.
INSTANTIATE_TEST_SUITE_P(Cases, UninstAttack, ::testing::Range<size_t>(0, std::size(kAttacks)));
