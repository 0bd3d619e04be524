/*
 * Builds an installed product on the sandbox drives, runs the uninstaller over it in this process
 * and looks at what is left. Links and registry entry are made through the install code, while the
 * product's files are written directly and gathered into a TIni. That TIni is turned into text by
 * Text and stored by WriteIni, after which Run queues the answers, calls UninstMain and returns
 * the boxes. Canaries are planted before a run and compared after it. The box automation and the
 * command line pointer are global, so Run resets the first and restores the second.
 */
#include "uninstfixture.h"

#include <cstring>

#include "install/pagedlzss.h"
#include "install/shortcut.h"
#include "install/uninstentry.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/winfile.h"
#include "uninstall/uninstall.h"

namespace fs = std::filesystem;

namespace uninsttest {

namespace {

// An empty text is written as "0", so a field whose real text is 0 reads the same as an empty one.
// Quotes inside the text are not escaped.
std::string Field(const std::string& s) { return "\"" + (s.empty() ? std::string("0") : s) + "\""; }

TShortcut Record(const std::string& args, const std::string& name, const std::string& target,
                 const std::string& group, bool desktop)
{
    TShortcut s;
    // Members not filled in below have to be zero, not leftovers from the stack.
    std::memset(&s, 0, sizeof(s));
    std::strcpy(s.chArgs, args.c_str());
    std::strcpy(s.chDescr, name.c_str());
    std::strcpy(s.chPath, target.c_str());
    std::strcpy(s.chGroup, group.c_str());
    s.dwDesktop = desktop;
    return s;
}

// Makes the links as the installer does: the desktop one first, then the
// group's.
void MakeLinks(const TShortcut& sct)
{
    ASSERT_EQ(ShortcutInit(), 0u);
    ShortcutMakeGroup(sct.chGroup);
    // Works on a copy, because the flag is cleared between the two calls: the same record makes
    // the desktop link first and then the link in the group.
    TShortcut s = sct;
    if (s.dwDesktop) {
        ASSERT_EQ(ShortcutCreate(&s), 0u);
        s.dwDesktop = 0;
    }
    ASSERT_EQ(ShortcutCreate(&s), 0u);
    ShortcutDone();
}

// Each file's content is built from its own path, so a canary that was overwritten or swapped with
// another fails as surely as a deleted one.
const char* const kCanaryFiles[] = {
    "Games/Other/keep.txt", "Games/Other/Data/save.dat", "Windows/other.ini", "Windows/SYSTEM/shared.dll",
    "Users/Desktop/user.txt", "Users/notes.txt", "zuninst-free.txt",
};

}  // namespace

// The fields in order are args, name, two zeros, target, workDir, group, two zeros and the desktop
// flag. For Read.me the line starts "0" "Read.me" "0" "0", the first zero being the empty args.
std::string ShortcutLine(const std::string& args, const std::string& name, const std::string& target,
                         const std::string& workDir, const std::string& group, bool desktop)
{
    return Field(args) + " " + Field(name) + " \"0\" \"0\" " + Field(target) + " " + Field(workDir) + " " +
           Field(group) + " \"0\" \"0\" \"" + (desktop ? "1" : "0") + "\"";
}

// Each value is two quoted parts, the box's text and its caption. As the map sorts its keys, the
// messages are written in alphabetical order.
std::map<std::string, std::string> DefaultMessages()
{
    return {
        {"ASKFORUNINSTALL", "\"Remove Prod and all of its parts?\" \"Prod Uninstall\""},
        {"UNINSTALLNOTCOMPLEATED", "\"Prod was not removed.\" \"Prod Uninstall\""},
        {"REMOVEDIRECTORY", "\"The folder %s still holds files. Remove them too?\" \"Prod Uninstall\""},
        {"CANNOTREMOVESHORTCUT", "\"Cannot remove the shortcut %s.\" \"Prod Uninstall\""},
        {"UNINSTALLCOMPLEATED", "\"Prod has been removed.\" \"Prod Uninstall\""},
        {"ERRORNOTSECTION", "\"Missing in zuninst.ini: %s\" \"Prod Uninstall\""},
    };
}

std::string KeptList(int made, const std::vector<std::string>& folders, const std::string& target)
{
    std::string t = "[Uninstall]\r\n";
    for (const auto& [k, v] : DefaultMessages())
        t += k + " = " + v + "\r\n";
    // Later sections are set off by a blank line here, unlike in TIni::Text, and MADE is written
    // whatever its value.
    t += "\r\n[DESTINATION]\r\nTARGET = " + target + "\r\nMADE = " + std::to_string(made) + "\r\n";
    if (!folders.empty())
        t += "\r\n[FOLDERS]\r\n";
    for (size_t i = 0; i < folders.size(); ++i)
        t += std::to_string(i) + " = " + folders[i] + "\r\n";
    return t;
}

std::string TIni::Text() const
{
    // The headings of the first three sections are written even when their lists are empty.
    // Entries are numbered from 0 without gaps.
    std::string t = "[FILES]\r\n";
    for (size_t i = 0; i < files.size(); ++i)
        t += std::to_string(i) + " = " + files[i] + "\r\n";
    t += "[SHORTCUTS]\r\n";
    for (size_t i = 0; i < shortcuts.size(); ++i)
        t += std::to_string(i) + " = " + shortcuts[i] + "\r\n";
    t += "[Uninstall]\r\n";
    for (const auto& [k, v] : messages)
        t += k + " = " + v + "\r\n";
    if (hasTarget)
        t += "[DESTINATION]\r\nTARGET = " + target + "\r\n";
    // MADE and PLAYERS belong to [DESTINATION], so they depend on hasTarget and must follow TARGET
    // before another section starts. Without a target, the 2 that Install sets is not written.
    if (hasTarget && made >= 0)
        t += "MADE = " + std::to_string(made) + "\r\n";
    if (hasTarget && !players.empty())
        t += "PLAYERS = " + players + "\r\n";
    if (!folders.empty())
        t += "[FOLDERS]\r\n";
    for (size_t i = 0; i < folders.size(); ++i)
        t += std::to_string(i) + " = " + folders[i] + "\r\n";
    if (hasKey)
        t += "[REGISTER]\r\nKEYNAME = " + keyName + "\r\n";
    return t;
}

// The automation is not held in the fixture object, so it is reset on both sides of a test to keep
// queued answers and recorded boxes from reaching the next one.
void UninstTest::SetUp() { AutoReset(); }
void UninstTest::TearDown() { AutoReset(); }

TIni UninstTest::Install()
{
    TIni ini;
    // Setup made C:\Games and C:\Games\Prod.
    ini.made = 2;
    for (const char* f : {"Games/Prod/game", "Games/Prod/Data/level1.dat", "Games/Prod/Data/Sub/pic.bmp",
                          "Games/Prod/readme.txt", "Windows/prod.ini", "Windows/SYSTEM/prodsnd.dll"}) {
        sb.Put(f, std::string("installed ") + f);
        // The list needs the drive and backslashes: Games/Prod/game is listed as
        // C:\Games\Prod\game.
        std::string win = "C:\\" + std::string(f);
        for (auto& c : win)
            if (c == '/')
                c = '\\';
        ini.files.push_back(win);
    }
    fs::permissions(sb.Host("Games/Prod/game"), fs::perms::owner_exec, fs::perm_options::add);
    // A long argument line (the installer writes fields of up to 255
    // characters), a group with a leading backslash and link names with dots.
    const std::string longArgs = "-data " + std::string(240, 'x');
    // The argument line is 6 + 240 = 246 characters, just under the limit of 255.
    TShortcut play = Record(longArgs, "Play Prod v1.0", "C:\\Games\\Prod\\game", "\\Kids\\Prod", true);
    TShortcut readme = Record("", "Read.me", "C:\\Games\\Prod\\readme.txt", "\\Kids\\Prod", false);
    MakeLinks(play);
    MakeLinks(readme);
    // Name, group and desktop flag must repeat those of the records above; otherwise the list
    // would name links that were never made.
    ini.shortcuts.push_back(ShortcutLine(longArgs, "Play Prod v1.0", "C:\\Games\\Prod\\game", "C:\\Games\\Prod",
                                         "\\Kids\\Prod", true));
    ini.shortcuts.push_back(ShortcutLine("", "Read.me", "C:\\Games\\Prod\\readme.txt", "", "\\Kids\\Prod", false));
    EXPECT_EQ(RegisterUninstall("Prod", "C:\\Games\\Prod\\uninstaller C:\\Games\\Prod\\", "Prod"), 0u);
    // Shows that the links exist before the run, so that their absence afterwards proves a
    // removal.
    EXPECT_TRUE(Exists(ProgramsRel("Kids/Prod/Play Prod v1.0.desktop")));
    EXPECT_TRUE(Exists(DesktopRel("Play Prod v1.0.desktop")));
    return ini;
}

void UninstTest::WriteIni(const TIni& ini, const std::string& folder, bool packed)
{
    // An empty folder means the root of C:, where a joining slash must be left out.
    const std::string rel = folder.empty() ? "zuninst.ini" : folder + "/zuninst.ini";
    const std::string text = ini.Text();
    if (!packed) {
        sb.Put(rel, text);
        return;
    }
    sb.Put(rel, "");
    // The packed form goes through the program's own file services, which must be up before the
    // file is opened.
    ASSERT_EQ(FSInit(5), ERR_NOERR);
    ASSERT_EQ(WinFSInit(), ERR_NOERR);
    ERR err = ERR_NOERR;
    CFile* media = g_pfnFileOpen(PlatHostToZ(sb.Host(rel)).c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    ASSERT_NE(media, nullptr);
    auto* f = new CPagedLzssFile(media, TRUE, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    ASSERT_EQ(err, ERR_NOERR);
    u32 done = 0;
    EXPECT_EQ(f->Write(text.data(), static_cast<u32>(text.size()), &done), ERR_NOERR);
    // The packed file has to be closed while the file services are still up; they are then shut
    // down in the reverse order of their start.
    delete f;
    WinFSDone();
    FSDone();
    // Plain text would start with [FIL, so these four letters show that the packed form reached
    // the disk.
    EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host(rel)).substr(0, 4), "LZSS");
}

std::vector<std::string> UninstTest::Run(const std::string& cmdLine, const std::vector<int>& answers)
{
    // Comes before the answers are queued, so that the boxes returned and the count of answers
    // left belong to this run alone.
    AutoReset();
    for (int a : answers)
        AutoBoxAnswer(a);
    AutoBoxWatch(boxWatch);
    // The global pointer is a plain char*, so it gets a writable, zero-terminated copy. The copy
    // lives until the end of this function, after the old pointer is back.
    std::vector<char> line(cmdLine.begin(), cmdLine.end());
    line.push_back(0);
    char* old = g_lpCmdLine;
    g_lpCmdLine = line.data();
    exitCode = UninstMain();
    g_lpCmdLine = old;
    std::vector<std::string> shown;
    for (const auto& b : AutoBoxesShown()) {
        // Holds for every box of every run, so a box without this style fails a test even if its
        // text is right.
        EXPECT_TRUE(b.style & MB_SYSTEMMODAL) << b.text;
        shown.push_back(b.caption + "|" + b.text);
    }
    // An answer left over means that an expected box never came.
    EXPECT_EQ(AutoBoxAnswersLeft(), 0u) << "fewer boxes than answers";
    return shown;
}

std::string UninstTest::RegValue(const std::string& key)
{
    std::string v;
    uint32_t err = PlatRegGetValue((std::string(UNINSTALL_KEY) + "\\" + key).c_str(), "DisplayName", &v);
    // Any error reads as missing, not only an absent key.
    return err ? "<missing>" : v;
}

void UninstTest::PlantCanaries()
{
    for (const char* f : kCanaryFiles)
        sb.Put(f, std::string("canary ") + f);
    // Another product's links in the same parent group and on the desktop,
    // and its registry entry.
    MakeLinks(Record("", "Other Game", "C:\\Games\\Other\\keep.txt", "Kids", true));
    ASSERT_EQ(RegisterUninstall("Other", "C:\\Games\\Other\\uninstaller C:\\Games\\Other\\", "Other"), 0u);
    // An empty folder would fall to a cleanup of empty folders that strays beyond the product.
    fs::create_directories(sb.Host("Games/Other/Empty"));
}

void UninstTest::ExpectCanaries()
{
    // These are non-fatal checks, so one run reports each damaged canary and not just the first.
    for (const char* f : kCanaryFiles)
        EXPECT_EQ(testsupport::SandboxDrives::Get(sb.Host(f)), std::string("canary ") + f) << f;
    EXPECT_TRUE(Exists(ProgramsRel("Kids/Other Game.desktop")));
    EXPECT_TRUE(Exists(DesktopRel("Other Game.desktop")));
    EXPECT_EQ(RegValue("Other"), "Other");
    EXPECT_TRUE(fs::is_directory(sb.Host("Games/Other/Empty")));
    EXPECT_TRUE(fs::is_directory(sb.Host("Windows/SYSTEM")));
}

}  // namespace uninsttest
